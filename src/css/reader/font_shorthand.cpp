// The font shorthand: style, variant and weight keywords, a size with an optional line
// height, and the first family.
#include <string>
#include <string_view>

#include "common/chars.h"
#include "common/text.h"
#include "css/model/accepted_values.h"
#include "css/model/lowered_text.h"
#include "css/reader/reader_internal.h"

namespace cssfilter::reader {
namespace {

bool isDigitsOnly(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!isDigitByte(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// A quoted family runs to its closing quote, so the spaces inside it do not cut it up.
std::string_view familyCandidate(std::string_view value, std::string_view word) {
    if (word.empty() || (word[0] != '"' && word[0] != '\'')) return word;
    const size_t begin = static_cast<size_t>(word.data() - value.data()) + 1;
    const size_t close = value.find(word[0], begin);
    return value.substr(begin, close == std::string_view::npos ? std::string_view::npos : close - begin);
}

}  // namespace

void expandFont(DeclarationTarget list, std::string_view value, ReaderObserver* observer) {
    bool familyDone = false;
    for (const std::string_view word : splitWordsKeepingGroups(value)) {
        const LoweredText lowered(word);
        const std::string_view lower = lowered;
        const ValueId id = valueIdOf(lower);
        if (id == val::kItalic || id == val::kOblique || id == val::kNormal) {
            addDeclaration(list, prop::kFontStyle, lower, observer);
        } else if (id == val::kSmallCaps) {
            addDeclaration(list, prop::kFontVariant, lower, observer);
        } else if (accepted::kWeightsBesideNormal.holds(id)) {
            addDeclaration(list, prop::kFontWeight, lower, observer);
        } else if (isDigitsOnly(lower) || isLength(lower)) {
            const std::string_view size = lower;
            const size_t slash = size.find('/');
            if (slash == std::string_view::npos) {
                addDeclaration(list, prop::kFontSize, size, observer);
            } else {
                addDeclaration(list, prop::kFontSize, size.substr(0, slash), observer);
                addDeclaration(list, prop::kLineHeight, size.substr(slash + 1), observer);
            }
        } else if (!familyDone) {
            // The words after the first family are the other families, which the host does not take.
            const std::string_view candidate = familyCandidate(value, word);
            // A stack led by a faceless family is read on to its first face.
            if (leadsWithFacelessFamily(candidate)) {
                expandFontFamily(list, value.substr(static_cast<size_t>(word.data() - value.data())), observer);
            } else {
                expandFontFamily(list, candidate, observer);
            }
            familyDone = true;
        }
    }
}

}  // namespace cssfilter::reader
