#pragma once
// Custom properties (--name: value): the definitions of a sheet by the selector text of the
// rules that make them, gathered before the sheet is read so that a var() finds a
// definition that comes after it, and the root font size that rem lengths are taken of.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace cssfilter::reader {

// A declaration's text between semicolons defines a custom property: its name, trimmed,
// begins with "--".
bool definesCustomProperty(std::string_view declarationText);
// The name (trimmed) and the value as written: comments are gone already; white space at
// both ends and a trailing "!important" removed.
void cutCustomProperty(std::string_view declarationText, std::string_view& name, std::string_view& value);
// True when the text may use var() or rem: the reader then needs the sheet's definitions.
bool needsSheetDefinitions(std::string_view text);

class CustomProperties {
public:
    // Reads the definitions of every rule of `input` with the reader's own scanner, so that
    // at-rule blocks and comments are passed over as the reader passes over them.
    void collect(std::string_view input);
    // The merged definition of `name` for the style `selector` (the last one wins), or null.
    const std::string* find(std::string_view selector, std::string_view name) const;
    bool empty() const { return scopes_.empty(); }
    // The font size of :root or html in points: 12 unless they declare an absolute length,
    // or a percentage or em of 12 pt.
    double rootFontPoints() const { return rootPoints_; }

    void define(std::string_view selector, std::string_view name, std::string_view value);

private:
    // Looked up by views, without making a string of each.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    template <typename T>
    using TextMap = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;
    TextMap<TextMap<std::string>> scopes_;
    double rootPoints_ = 12.0;
};

class VarResolver;

// What the reader knows of a sheet before it reads its declarations.
struct SheetDefinitions {
    explicit SheetDefinitions(std::string_view input);
    ~SheetDefinitions();
    // The resolver of one style, kept while the declarations of that style follow each other.
    VarResolver& resolverFor(std::string_view selector);

    CustomProperties properties;
    // The bytes the whole sheet may spend on substitution: in proportion to its size, so
    // that a sheet made to expand exponentially is read in time proportional to its size.
    size_t budget;

private:
    std::string resolverScope_;
    std::unique_ptr<VarResolver> resolver_;
};

}  // namespace cssfilter::reader
