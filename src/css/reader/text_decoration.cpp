// text-decoration: of its words only line-through, underline and none are carried.
#include <string>
#include <string_view>

#include "css/reader/reader_internal.h"

namespace cssfilter::reader {

// Kept words stay in their order, repeats included, and form one declaration; each other word is
// reported singly and does not stop the rest.
void expandTextDecoration(DeclarationTarget list, std::string_view value, ReaderObserver* observer) {
    std::string kept;
    for (const std::string_view word : splitValue(value)) {
        if (word == "line-through" || word == "underline" || word == "none") {
            kept.append(word);
            // The space left after the last word goes when addDeclaration trims the value's end.
            kept.push_back(' ');
        } else if (observer) {
            observer->declarationDropped(ReaderDrop::UnplacedWord, prop::kTextDecoration, word);
        }
    }
    if (!kept.empty()) addDeclaration(list, prop::kTextDecoration, kept, observer);
}

}  // namespace cssfilter::reader
