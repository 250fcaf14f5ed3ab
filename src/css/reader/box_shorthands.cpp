// margin, padding, border and its parts: one to four words spread over the four sides.
#include <string>
#include <string_view>
#include <vector>

#include "css/model/lengths.h"
#include "css/reader/reader_internal.h"

namespace cssfilter::reader {
namespace {

// Turns margin, padding and border shorthands into one declaration per side and property. A plain
// box value is cut into words and spread over the sides at once, while a whole border is first
// sorted into widths, styles and colours, each spread on its own. A single side's border skips the
// spreading: its row in the side table names the three properties its words go to.
struct SideProperties {
    std::string_view side;
    PropertyId width;
    PropertyId style;
    PropertyId color;
};

constexpr SideProperties kSideTable[] = {
    {"top", prop::kBorderTopWidth, prop::kBorderTopStyle, prop::kBorderTopColor},
    {"right", prop::kBorderRightWidth, prop::kBorderRightStyle, prop::kBorderRightColor},
    {"bottom", prop::kBorderBottomWidth, prop::kBorderBottomStyle, prop::kBorderBottomColor},
    {"left", prop::kBorderLeftWidth, prop::kBorderLeftStyle, prop::kBorderLeftColor},
};

// Sides without a word of their own borrow one: "1px 2px 3px" gives top 1px, right and left both
// 2px, and bottom 3px. The order in which sides are added differs between the cases.
void spreadWords(DeclarationTarget list, const WordList& words, const BoxSides& sides,
                 ReaderObserver* observer) {
    switch (words.size()) {
        case 1:
            addDeclaration(list, sides.top, words[0], observer);
            addDeclaration(list, sides.bottom, words[0], observer);
            addDeclaration(list, sides.right, words[0], observer);
            addDeclaration(list, sides.left, words[0], observer);
            break;
        case 2:
            addDeclaration(list, sides.top, words[0], observer);
            addDeclaration(list, sides.bottom, words[0], observer);
            addDeclaration(list, sides.right, words[1], observer);
            addDeclaration(list, sides.left, words[1], observer);
            break;
        case 3:
            addDeclaration(list, sides.top, words[0], observer);
            addDeclaration(list, sides.right, words[1], observer);
            addDeclaration(list, sides.left, words[1], observer);
            addDeclaration(list, sides.bottom, words[2], observer);
            break;
        case 4:
            addDeclaration(list, sides.top, words[0], observer);
            addDeclaration(list, sides.right, words[1], observer);
            addDeclaration(list, sides.bottom, words[2], observer);
            addDeclaration(list, sides.left, words[3], observer);
            break;
        // An empty list adds nothing and goes unreported, which expandBorder relies on when a
        // value lacks one kind of word. Five words add nothing either, not even the first four,
        // and make a single report under the top side's property.
        default:
            // No word, or five and more: the shorthand is not understood.
            if (observer && !words.empty()) observer->declarationDropped(ReaderDrop::TooManyWords, sides.top, {});
            break;
    }
}

}  // namespace

// The views returned point at literals, so callers may keep them after the word is gone. An empty
// result means the word is no border width.
std::string_view borderWidthPixelText(std::string_view word) {
    switch (borderWidthPixels(word)) {
        case 2: return "2px";
        case 4: return "4px";
        case 6: return "6px";
        default: return {};
    }
}

void expandBoxShorthand(DeclarationTarget list, std::string_view value, const BoxSides& sides,
                        ReaderObserver* observer) {
    // Only the colours have parenthesised forms whose spaces must not cut them.
    const bool colors = sides.top == kBorderColorSides.top;
    spreadWords(list, colors ? splitValueKeepingGroups(value) : splitValue(value), sides, observer);
}

// Words may come in any order, since each is sorted by kind; within a kind their order picks the
// side. "1px solid 2px" puts 1px on top and bottom, 2px on right and left, and solid on all four.
void expandBorder(DeclarationTarget list, std::string_view value, ReaderObserver* observer) {
    WordList widths;
    WordList styles;
    WordList colors;
    for (const std::string_view word : splitValueKeepingGroups(value)) {
        if (isLength(word)) {
            widths.push_back(word);
        } else if (isBorderStyle(word)) {
            styles.push_back(word);
        } else if (isColor(word)) {
            colors.push_back(word);
        } else if (const std::string_view pixels = borderWidthPixelText(word); !pixels.empty()) {
            widths.push_back(pixels);
        } else if (observer) {
            observer->declarationDropped(ReaderDrop::UnplacedWord, prop::kBorder, word);
        }
    }
    spreadWords(list, widths, kBorderWidthSides, observer);
    spreadWords(list, styles, kBorderStyleSides, observer);
    spreadWords(list, colors, kBorderColorSides, observer);
}

void expandBorderSide(DeclarationTarget list, std::string_view value, std::string_view side,
                      ReaderObserver* observer) {
    const SideProperties* properties = nullptr;
    for (const SideProperties& row : kSideTable) {
        if (row.side == side) properties = &row;
    }
    // An unknown side drops the whole value without a report.
    if (properties == nullptr) return;
    // Nothing is counted here: a second word of the same kind is added to the same property again.
    for (const std::string_view word : splitValueKeepingGroups(value)) {
        if (isLength(word)) {
            addDeclaration(list, properties->width, word, observer);
        } else if (const std::string_view pixels = borderWidthPixelText(word); !pixels.empty()) {
            addDeclaration(list, properties->width, pixels, observer);
        } else if (isBorderStyle(word)) {
            addDeclaration(list, properties->style, word, observer);
        } else if (isColor(word)) {
            addDeclaration(list, properties->color, word, observer);
        } else if (observer) {
            observer->declarationDropped(ReaderDrop::UnplacedWord, propertyIdOf("border-" + std::string(side)), word);
        }
    }
}

}  // namespace cssfilter::reader
