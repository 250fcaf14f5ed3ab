/*
 * Builds CSS rules as one run of text plus a list of piece lengths, then passes them on to the
 * exporter piece by piece. beginRule notes where a rule starts, appendDeclaration adds to it, and
 * endRule closes it or cuts everything back to the noted start, so they must be called in that
 * order. The lengths must add up to the text exactly, because writeStylesheet finds a piece only
 * by summing those before it.
 */
#include <cstring>
#include <string>
#include <string_view>

#include "common/text.h"
#include "export/export_internal.h"
#include "channel/channels.h"

namespace cssfilter::exporting {

void RuleText::beginRule(std::string_view selectorText) {
    ruleText_ = text_.size();
    rulePieces_ = pieces_.size();
    declarations_ = 0;
    text_.append(selectorText).append(" {");
    endPiece(ruleText_);
}

void appendDeclaration(RuleText& rules, PropertyId id, std::string_view value) {
    // Counted before the name lookup, so a property without a name still keeps its rule from being
    // taken back.
    ++rules.declarations_;
    const char* name = propertyNameOf(id);
    if (name == nullptr) return;  // the writer prints no declaration of an unknown property
    std::string& text = rules.text_;
    const size_t start = text.size();
    const std::string_view unquoted = unquote(value);
    const std::string_view property(name);
    const bool quoted = id == prop::kFontFamily;
    // "\r\n\t" name ": " value ";", the value of a face name in quotes
    text.resize(start + 3 + property.size() + 2 + unquoted.size() + (quoted ? 2 : 0) + 1);
    // The text already has its final length, "color" with "#ff0000" taking 3 + 5 + 2 + 7 + 1 = 18
    // bytes, so this pointer holds until the last byte is written. `value` must not point into
    // this same text, since the resize may move it.
    char* at = text.data() + start;
    const auto put = [&at](std::string_view piece) {
        if (!piece.empty()) std::memcpy(at, piece.data(), piece.size());
        at += piece.size();
    };
    put("\r\n\t");
    put(property);
    put(": ");
    // A single quote inside the face name would end a single-quoted string early.
    const char quote = quoted && unquoted.find('\'') != std::string_view::npos ? '"' : '\'';
    if (quoted) *at++ = quote;
    put(unquoted);
    if (quoted) *at++ = quote;
    *at = ';';
    rules.endPiece(start);
}

void RuleText::endRule() {
    // Text and pieces are cut back together, or the lengths would no longer match the text.
    if (declarations_ == 0) {
        text_.resize(ruleText_);
        pieces_.resize(rulePieces_);
        return;
    }
    const size_t start = text_.size();
    text_.append("\r\n}\r\n");
    endPiece(start, kRuleEnd);
}

void RuleText::clear() {
    text_.clear();
    pieces_.clear();
    ruleText_ = 0;
    rulePieces_ = 0;
    declarations_ = 0;
}

void RuleText::endPiece(size_t start, uint32_t flags) {
    // The top bit of the word is the rule-end flag, so a piece must stay shorter than 2^31 bytes.
    pieces_.push_back(static_cast<uint32_t>(text_.size() - start) | flags);
}

void writeStylesheet(CssExporter& exporter, const RuleText& rules) {
    const std::string_view text = rules.text();
    size_t at = 0;
    for (const uint32_t piece : rules.pieces()) {
        const size_t length = piece & ~RuleText::kRuleEnd;
        exporter.appendText(text.substr(at, length));
        at += length;
        // The threshold is tested only after a rule's last piece, so this flush never falls
        // between two declarations.
        if ((piece & RuleText::kRuleEnd) != 0 && exporter.fill > CssExporter::kFlushThreshold) exporter.flushOutput();
    }
}

}  // namespace cssfilter::exporting
