// The words of a shorthand value.
#include <string_view>
#include <vector>

#include "common/chars.h"
#include "common/text.h"
#include "css/reader/reader_internal.h"

namespace cssfilter::reader {

// A word ends only at a space, though the skip after it takes any white space. Empty text yields
// one empty word, and a leading space yields an empty first word.
WordList splitWords(std::string_view text) {
    WordList words;
    size_t start = 0;
    for (;;) {
        size_t space = text.find(' ', start);
        if (space == std::string_view::npos) space = text.size();
        words.push_back(text.substr(start, space - start));
        if (space == text.size()) break;
        start = space + 1;
        while (start < text.size() && isSpaceByte(static_cast<unsigned char>(text[start]))) ++start;
        // Trailing white space ends the list without adding an empty last word.
        if (start == text.size()) break;
    }
    return words;
}

WordList splitValue(std::string_view value) { return splitWords(unquote(value)); }

WordList splitWordsKeepingGroups(std::string_view text) {
    if (text.find('(') == std::string_view::npos) return splitWords(text);
    WordList words;
    size_t start = 0;
    int depth = 0;
    for (size_t i = 0;; ++i) {
        if (i == text.size() || (text[i] == ' ' && depth == 0)) {
            words.push_back(text.substr(start, i - start));
            if (i == text.size()) break;
            start = i + 1;
            while (start < text.size() && isSpaceByte(static_cast<unsigned char>(text[start]))) ++start;
            if (start == text.size()) break;
            // The loop's ++i lands on `start`, so a bracket opening the next word is still
            // counted.
            i = start - 1;
            continue;
        }
        if (text[i] == '(') ++depth;
        // A stray closing bracket leaves the depth at 0, so later spaces still split; an unclosed
        // opening one keeps the rest as one word.
        if (text[i] == ')' && depth > 0) --depth;
    }
    return words;
}

WordList splitValueKeepingGroups(std::string_view value) {
    return splitWordsKeepingGroups(unquote(value));
}

}  // namespace cssfilter::reader
