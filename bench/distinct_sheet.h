#pragma once
// A real sheet made large without merging: copies of one sheet in which every class and id
// name of a selector carries the copy's suffix ("_1", "_2", ...), so the copies' records are
// new names instead of merges into the first copy's. Element-only selectors (h1, body) stay
// as they are in every copy, as they would in a real sheet that large. Declarations, at-rule
// preludes, strings, comments and attribute selectors are copied unchanged. Deterministic.
#include <cstddef>
#include <string>
#include <string_view>

namespace cssfilter::bench {

namespace distinct {

inline bool isIdentByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c >= 0x80;
}

inline bool isHexDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Where a name may start after "." or "#": a digit would be a number (keyframe "12.5%").
inline bool startsIdent(std::string_view s, size_t i) {
    if (i >= s.size()) return false;
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '\\') return i + 1 < s.size() && s[i + 1] != '\n';
    if (c == '-') return i + 1 < s.size() && (startsIdent(s, i + 1) || s[i + 1] == '-');
    return isIdentByte(c) && !(c >= '0' && c <= '9');
}

// The end of the comment or string that starts at i, or i when none does.
inline size_t skipOpaque(std::string_view s, size_t i) {
    if (s.compare(i, 2, "/*") == 0) {
        const size_t end = s.find("*/", i + 2);
        return end == std::string_view::npos ? s.size() : end + 2;
    }
    const char quote = s[i];
    if (quote != '"' && quote != '\'') return i;
    size_t j = i + 1;
    while (j < s.size() && s[j] != quote && s[j] != '\n') j += s[j] == '\\' ? 2 : 1;
    return j < s.size() ? j + 1 : s.size();
}

// The end of a name at i, escapes included (a hex escape takes one white-space byte after it).
inline size_t identEnd(std::string_view s, size_t i) {
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '\\' && i + 1 < s.size()) {
            size_t j = i + 1;
            if (!isHexDigit(static_cast<unsigned char>(s[j]))) {
                i = j + 1;
                continue;
            }
            while (j < s.size() && j < i + 7 && isHexDigit(static_cast<unsigned char>(s[j]))) ++j;
            if (j < s.size() && (s[j] == ' ' || s[j] == '\t' || s[j] == '\n')) ++j;
            i = j;
        } else if (isIdentByte(c)) {
            ++i;
        } else {
            break;
        }
    }
    return i;
}

// The first byte of `s` that is neither white space nor inside a comment, or 0.
inline char firstSignificant(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n' || s[i] == '\f') {
            ++i;
        } else if (s.compare(i, 2, "/*") == 0) {
            i = skipOpaque(s, i);
        } else {
            return s[i];
        }
    }
    return 0;
}

// A selector prelude with `suffix` after every class and id name outside brackets.
inline void appendRenamedSelector(std::string& out, std::string_view s, std::string_view suffix) {
    int brackets = 0;
    size_t i = 0;
    while (i < s.size()) {
        const size_t opaque = skipOpaque(s, i);
        if (opaque != i) {
            out.append(s.substr(i, opaque - i));
            i = opaque;
            continue;
        }
        const char c = s[i];
        if (c == '[') ++brackets;
        if (c == ']' && brackets > 0) --brackets;
        if ((c == '.' || c == '#') && brackets == 0 && startsIdent(s, i + 1)) {
            const size_t end = identEnd(s, i + 1);
            out.append(s.substr(i, end - i));
            out.append(suffix);
            i = end;
            continue;
        }
        out.push_back(c);
        ++i;
    }
}

}  // namespace distinct

// One copy of `css` with `suffix` after every class and id name of its selectors. Each
// statement is read up to "{", ";" or "}": one that opens a block and is not an at-rule is a
// selector; everything else (declarations, at-rule preludes) is copied as it stands.
inline void appendRenamedCopy(std::string& out, std::string_view css, std::string_view suffix) {
    size_t start = 0;
    size_t i = 0;
    while (i < css.size()) {
        const size_t opaque = distinct::skipOpaque(css, i);
        if (opaque != i) {
            i = opaque;
            continue;
        }
        const char c = css[i];
        if (c != '{' && c != ';' && c != '}') {
            ++i;
            continue;
        }
        const std::string_view statement = css.substr(start, i - start);
        const bool atRule = distinct::firstSignificant(statement) == '@';
        if (c == '{' && !atRule) {
            distinct::appendRenamedSelector(out, statement, suffix);
        } else {
            out.append(statement);
        }
        out.push_back(c);
        start = ++i;
    }
    out.append(css.substr(start));
}

// `copies` renamed copies of `css`, the k-th (from 1) with the suffix "_k".
inline std::string distinctSheet(std::string_view css, size_t copies) {
    std::string out;
    out.reserve(copies * (css.size() + css.size() / 32));
    for (size_t k = 1; k <= copies; ++k) {
        appendRenamedCopy(out, css, "_" + std::to_string(k));
        if (!out.empty() && out.back() != '\n') out.push_back('\n');
    }
    return out;
}

}  // namespace cssfilter::bench
