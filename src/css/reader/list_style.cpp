// The list-style shorthand: a position and a list type; an image is offered but never taken.
#include <string_view>

#include "css/model/accepted_values.h"
#include "css/reader/reader_internal.h"

namespace cssfilter::reader {

// Sorts each word of the value by its kind, not its place, so "inside square" and "square inside"
// give the same declarations in a different order; every match goes through addDeclaration.
void expandListStyle(DeclarationTarget list, std::string_view value, ReaderObserver* observer) {
    // A parenthesised group stays one word, so "url(a b.png) inside" gives two words, not three.
    for (const std::string_view word : splitValueKeepingGroups(value)) {
        const ValueId id = valueIdOf(word);
        if (id == val::kOutside || id == val::kInside) {
            addDeclaration(list, prop::kListStylePosition, word, observer);
        } else if (accepted::kListTypeRange.holds(id) || id == val::kArmenian || id == val::kGeorgian) {
            addDeclaration(list, prop::kListStyleType, word, observer);
        } else if (word.substr(0, 4) == "url(") {
            addDeclaration(list, prop::kListStyleImage, word, observer);
        } else if (observer) {
            // An unplaced word is only reported; the words after it are still read.
            observer->declarationDropped(ReaderDrop::UnplacedWord, prop::kListStyle, word);
        }
    }
}

}  // namespace cssfilter::reader
