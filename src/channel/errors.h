#pragma once
// The filter's result codes. Failures inside a call are thrown as a FilterError and
// turned into the call's 16-bit result only by the call frame.
#include <cstdint>

namespace cssfilter {

enum ErrorCode : uint16_t {
    kOk = 0,
    kErrUnusableInput = 1,
    kErrHostMemory = 3,
    kErrOutputChannel = 5,
    kErrCannotImport = 9,
    kErrVersionTooNew = 10,
    kErrBadStyleName = 11,
};

struct FilterError {
    ErrorCode code;
};

[[noreturn]] inline void fail(ErrorCode code) { throw FilterError{code}; }

// One line for people: "the text is not a style sheet or yields no rule" and the like.
const char* errorMeaning(uint16_t code);

}  // namespace cssfilter
