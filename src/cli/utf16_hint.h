#pragma once
// UTF-16 text without a byte-order mark: the import reads it as 8-bit text, which ends at its
// first zero byte, so the run is stopped with a hint before the filter is called.
#include <cstdint>
#include <span>
#include <string>

namespace cssfilter::cli {

// "UTF-16LE" or "UTF-16BE" when the bytes look like UTF-16 text without a byte-order mark
// (most of their first characters have one zero byte, always on the same side); else "".
std::string unmarkedUtf16(std::span<const uint8_t> bytes);

// A file failure "SUBJECT: the text looks like UTF-16LE without a byte-order mark ..." for
// such bytes; nothing otherwise.
void refuseUnmarkedUtf16(const std::string& subject, std::span<const uint8_t> bytes);

}  // namespace cssfilter::cli
