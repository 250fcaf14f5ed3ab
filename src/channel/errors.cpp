/*
 * Turns a result code into one line of fixed text. The strings are literals, so the caller may
 * keep the pointer and must not free it.
 */
#include "channel/errors.h"

namespace cssfilter {

const char* errorMeaning(uint16_t code) {
    switch (code) {
        case kOk: return "success";
        case kErrUnusableInput: return "the input is missing, empty, unreadable or not in the accepted form";
        case kErrHostMemory: return "a host memory block could not be allocated, grown or locked";
        case kErrOutputChannel: return "the output file or the place for the output block failed";
        case kErrCannotImport: return "the text is not a style sheet or yields no rule";
        case kErrVersionTooNew: return "the host block's format version is newer than 1900";
        case kErrBadStyleName: return "a style name holds a character that cannot stand in a CSS selector";
        // The codes have gaps, so 2 or 4 lands here, as does 12.
        default: return "unknown error";
    }
}

}  // namespace cssfilter
