#pragma once
// What the reader makes of a text, reported as it goes, for tools that explain an import.
// The filter's exports never pass an observer; without one the reader works as it always does.
#include <cstddef>
#include <string_view>

#include "css/model/keywords.h"
#include "css/model/stylesheet_model.h"

namespace cssfilter {

// Text the scanner passed over without making a rule of it.
enum class ReaderSkip : int {
    AtRule,             // an at-rule with its block or up to its ";"
    HtmlCommentMarker,  // "<!--" or "-->"
    StrayText,          // text ended by a stray ";", or left at the end without a block
};

// Why a declaration, or part of one, did not reach the sheet.
enum class ReaderDrop : int {
    UnknownProperty,  // `text` is the name
    RejectedValue,    // the property `id` does not take the value `text`
    UnplacedWord,     // `text`, a word of the shorthand `id`, fits none of its properties
    TooManyWords,     // more than four words for the sides of which `id` is the top one
    NoValue,          // the declaration `text` has no value
    UnresolvedVar,    // a var() of the value found no definition and no fallback (see varResolved)
};

// Why a var() gave no text.
enum class VarFailure : int {
    None,
    Undefined,  // no scope of the style defines the name, or its definition is invalid
    Cycle,      // the definitions refer to each other in a cycle
    TooLarge,   // the substituted text outgrows its limit
    TooDeep,    // var() nested beyond the limit
    Malformed,  // var( without its ")" or without a --name
    FallbackFailed,  // the var() gave nothing, and neither did its fallback
};

class ReaderObserver {
public:
    virtual ~ReaderObserver() = default;

    // Offsets count bytes of the text parseStylesheet reads; texts are views valid only
    // during the call.
    virtual void skipped(ReaderSkip what, size_t offset, std::string_view text) = 0;
    // A selector chunk was read; null when it held no selector. The declarations reported
    // next are those of the block that follows it.
    virtual void selectorsRead(const SelectorList* selectors, size_t offset) = 0;
    // One declaration of the block, its name and value filtered as the reader keeps them.
    // What became of it follows as kept and dropped reports, up to the next declaration.
    virtual void declarationRead(std::string_view name, std::string_view value, size_t offset) = 0;
    virtual void declarationKept(PropertyId id, std::string_view value) = 0;
    virtual void declarationDropped(ReaderDrop reason, PropertyId id, std::string_view text) = 0;
    // The block after the selectors ended; `added` when it became a rule of the sheet.
    virtual void ruleRead(bool added) = 0;
    // A custom property defined, its value as written; it is no declaration of the sheet.
    virtual void customPropertyDefined(std::string_view name, std::string_view value, size_t offset) {
        (void)name, (void)value, (void)offset;
    }
    // A var() of the declaration just read: its substituted text and the selector text
    // whose definition gave it (empty for its fallback), or why it gave nothing.
    virtual void varResolved(std::string_view name, std::string_view result, std::string_view scope,
                             VarFailure failure) {
        (void)name, (void)result, (void)scope, (void)failure;
    }
};

}  // namespace cssfilter
