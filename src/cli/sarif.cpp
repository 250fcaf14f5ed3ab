/*
 * Writes the losses of an explanation as a SARIF log with a single run. The table of loss kinds
 * serves three ends: it is listed as the run's rules, its positions are the indexes by which
 * results refer to those rules, and lossKindDescription reads its texts. renderExplainSarif writes
 * the document from start to end through one JsonWriter, so each object and array must be closed
 * in the reverse order of its opening. A failed import adds an invocation entry and still leaves
 * the results in place.
 */
#include "cli/sarif.h"

#include <iterator>
#include <string_view>

#include "cli/encoding.h"
#include "cli/json_writer.h"

#ifndef CSSFILTER_VERSION
// Stands in when the build defines no version, so that the driver's version is still written.
#define CSSFILTER_VERSION "0"
#endif

namespace cssfilter::cli {

namespace {

// The id is compared with ExplainLoss::kind and written as the rule's id, so it has to match that
// word exactly.
struct LossKind {
    const char* id;
    const char* description;
};

// Every kind explanationLosses gives, in the order the rules are listed.
constexpr LossKind kLossKinds[] = {
    {"unknown-property", "The property is not one the filter knows."},
    {"rejected-value", "The value is not one the property accepts."},
    {"unplaced-word", "A word of a shorthand fits none of the properties it sets."},
    {"too-many-words", "A shorthand has more values than it takes."},
    {"no-value", "The declaration has no value."},
    {"unresolved-var", "A var() of the value gives no text."},
    {"var-undefined", "A var() names a custom property that no scope of the style defines, and has no fallback."},
    {"var-cycle", "A var() names a custom property that refers to itself through others, and has no fallback."},
    {"var-too-large", "The value with its var() substituted outgrows the limit of its size."},
    {"var-too-deep", "The var() of the value are nested beyond the limit."},
    {"var-malformed", "A var() without its closing parenthesis or its custom property name."},
    {"var-fallback-failed", "A var() gives no value, and neither does its fallback."},
    {"not-carried", "Valid CSS that no attribute of the style's record carries."},
    {"element-kind-only", "The style's display gives only an element kind, no attributes."},
    {"table-parts-only", "Only table parts carry the property."},
    {"table-part-indent", "A table part carries no first-line indent."},
    {"no-calc", "The host has no calc()."},
    {"no-oblique", "The host has italic but no oblique."},
    {"no-relative-size", "The host has no smaller or larger font size."},
    {"no-vertical-align", "The host has no field for vertical-align outside table parts' top, middle and bottom."},
    {"no-border-line", "The host has no such border line; it draws solid and double lines."},
    {"relative-length", "Margins, indents and paddings in em, ex or a percentage give no field."},
    {"auto-unchanged", "auto leaves the record as it is without the declaration."},
    {"transparent-background", "transparent as a background is no back colour, as without it."},
    {"unchanged", "The record is the same without the declaration."},
    {"nothing-kept", "Nothing in the declaration is kept."},
    {"name-too-long", "The style name is too long for the host."},
    {"empty-block", "A rule with an empty block makes no style."},
    {"unfinished-rule", "The text ends before the rule's block."},
    {"no-selector", "A rule without a selector name makes no style."},
    {"at-rule", "The filter passes over at-rules and their blocks."},
    {"stray-text", "Text outside any rule."},
    {"block-without-selector", "A block without a selector."},
};

// A path as a relative URI reference: bytes outside the unreserved set and "/" escaped.
std::string uriOf(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri;
    for (const char c : path) {
        // Plain char may be signed; without the cast a byte such as 0xC3 could be negative and
        // index kHex out of its range.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                           byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
        if (plain) {
            uri += c;
        } else if (byte == '\\') {
            // A Windows path separator becomes the one that URIs use.
            uri += '/';
        } else {
            // Each byte is escaped by itself, high half first: a space (0x20) becomes %20, and a
            // two-byte UTF-8 character C3 A9 becomes %C3%A9. A colon is escaped too, so that
            // "C:\a.css" gives "C%3A/a.css" and the drive letter does not read as a URI scheme.
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0xF];
        }
    }
    return uri;
}

}  // namespace

// Compares by content, and the text returned is a literal that the caller need not free or copy.
const char* lossKindDescription(std::string_view kind) {
    for (const LossKind& known : kLossKinds)
        if (kind == known.id) return known.description;
    return nullptr;
}

std::string renderExplainSarif(const Explanation& explanation, const std::string& file) {
    const LineIndex lines(explanation.text);
    // Without this case the angle brackets would be escaped and the name would show as
    // %3Cstdin%3E.
    const std::string uri = file == "<stdin>" ? "stdin" : uriOf(file);
    JsonWriter json;
    json.beginObject();
    json.key("$schema").value("https://json.schemastore.org/sarif-2.1.0.json");
    json.key("version").value("2.1.0");
    json.key("runs").beginArray().beginObject();

    json.key("tool").beginObject().key("driver").beginObject();
    json.key("name").value("cssfilter");
    json.key("version").value(CSSFILTER_VERSION);
    json.key("rules").beginArray();
    // Every kind is listed, whether or not it occurs in this sheet, and in table order, because
    // ruleIndex below is the position in this array.
    for (const LossKind& kind : kLossKinds) {
        json.beginObject();
        json.key("id").value(kind.id);
        json.key("shortDescription").beginObject().key("text").value(kind.description).endObject();
        json.key("defaultConfiguration").beginObject().key("level").value("warning").endObject();
        json.endObject();
    }
    json.endArray();
    json.endObject().endObject();

    // Tells readers how to count startColumn: a character outside the basic plane is one column
    // here and would be two in UTF-16 units. It has to agree with the columns that LineIndex
    // gives.
    json.key("columnKind").value("unicodeCodePoints");
    // The sheet is the only artifact, which is why each result refers to index 0.
    json.key("artifacts").beginArray().beginObject();
    json.key("location").beginObject().key("uri").value(uri).endObject();
    json.endObject().endArray();

    json.key("results").beginArray();
    for (const ExplainLoss& loss : explanationLosses(explanation)) {
        // The search ends at the table's size when the kind is not listed, and the two tests below
        // take that value as "not found".
        int index = 0;
        while (index < static_cast<int>(std::size(kLossKinds)) && loss.kind != kLossKinds[index].id) ++index;
        const TextPosition at = lines.at(loss.offset);
        json.beginObject();
        // An unlisted kind is still reported, under the general id "dropped". It gets no
        // ruleIndex, since no entry of the rules array belongs to it.
        json.key("ruleId").value(index < static_cast<int>(std::size(kLossKinds)) ? kLossKinds[index].id : "dropped");
        if (index < static_cast<int>(std::size(kLossKinds))) json.key("ruleIndex").value(index);
        json.key("level").value("warning");
        // JSON text is Unicode, so the message is converted from the code page before it is
        // written.
        json.key("message").beginObject().key("text").value("dropped: " + utf8FromCodePage(loss.message)).endObject();
        json.key("locations").beginArray().beginObject();
        json.key("physicalLocation").beginObject();
        json.key("artifactLocation").beginObject().key("uri").value(uri).key("index").value(0).endObject();
        json.key("region").beginObject();
        json.key("startLine").value(static_cast<uint64_t>(at.line));
        json.key("startColumn").value(static_cast<uint64_t>(at.column));
        json.endObject();
        json.endObject();
        json.endObject().endArray();
        json.endObject();
    }
    json.endArray();

    // The entry is written only on failure; a successful run has no "invocations" key.
    if (explanation.result != 0) {
        // The import itself failed: tools show this as a failed run, not as a finding.
        json.key("invocations").beginArray().beginObject();
        json.key("executionSuccessful").value(false);
        json.endObject().endArray();
    }
    json.endObject().endArray();
    json.endObject();
    return json.finish();
}

}  // namespace cssfilter::cli
