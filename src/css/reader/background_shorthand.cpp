// The background shorthand: only its first colour is carried.
#include <string_view>

#include "css/reader/reader_internal.h"

namespace cssfilter::reader {

void expandBackground(DeclarationList& list, std::string_view value) {
    for (const std::string_view word : splitValue(value)) {
        if (isColor(word)) {
            addDeclaration(list, prop::kBackgroundColor, word);
            return;
        }
    }
}

}  // namespace cssfilter::reader
