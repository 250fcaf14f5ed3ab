#pragma once
// Texts of host records made readable: UTF-16 names and 8-bit face names in the system
// code page, both to UTF-8.
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace cssfilter::cli {

// UTF-16 little-endian units from `offset`, at most `bytes` bytes, up to the first NUL unit.
// Unpaired surrogates become U+FFFD.
std::string utf8FromUtf16(ByteView block, size_t offset, size_t bytes);
// 8-bit text in the system code page, up to the first NUL byte or the end.
std::string utf8FromCodePage(std::string_view text);

}  // namespace cssfilter::cli
