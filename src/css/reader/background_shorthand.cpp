// The background shorthand: only its first colour is carried.
#include <string_view>
#include <vector>

#include "css/reader/modern_values.h"
#include "css/reader/reader_internal.h"

namespace cssfilter::reader {

// Splits the value into words, keeping groups whole, and adds the first one that is a colour or
// transparent as the background colour. Words before and after it go to the observer, if there is
// one, as unplaced. A value without a colour adds no declaration.
void expandBackground(DeclarationTarget list, std::string_view value, ReaderObserver* observer) {
    const WordList words = splitValueKeepingGroups(value);
    for (size_t i = 0; i < words.size(); ++i) {
        if (isColor(words[i]) || isTransparent(words[i])) {
            addDeclaration(list, prop::kBackgroundColor, words[i], observer);
            if (observer) {
                for (size_t j = i + 1; j < words.size(); ++j)
                    observer->declarationDropped(ReaderDrop::UnplacedWord, prop::kBackground, words[j]);
            }
            return;
        }
        if (observer) observer->declarationDropped(ReaderDrop::UnplacedWord, prop::kBackground, words[i]);
    }
}

}  // namespace cssfilter::reader
