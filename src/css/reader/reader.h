#pragma once
// The CSS reader: a whole CSS text into a Stylesheet, in one forward pass.
#include <cstdint>
#include <string_view>

#include "css/model/stylesheet_model.h"

namespace cssfilter {

class ReaderObserver;

// 0 when the text was read (with or without rules), -1 for an empty text or an HTML
// document. The working state belongs to the call, so imports may run side by side.
int32_t parseStylesheet(const char* cssText, Stylesheet& stylesheet);
// The same, reporting to `observer` (which may be null) what becomes of each part of the text.
int32_t parseStylesheet(const char* cssText, Stylesheet& stylesheet, ReaderObserver* observer);
// The same for a text whose length is known (it ends before any NUL).
int32_t parseStylesheet(std::string_view cssText, Stylesheet& stylesheet, ReaderObserver* observer);

}  // namespace cssfilter
