#include <cstring>
#include <string>
#include <string_view>

#include "common/chars.h"
#include "common/text.h"
#include "export/export_internal.h"
#include "channel/channels.h"
#include "channel/errors.h"
#include "platform/platform.h"

namespace cssfilter::exporting {

namespace {
namespace rec = hostformat::rec;

constexpr std::string_view kRefusedSelectorChars = "#{}/@\\";
}  // namespace

size_t nameUnitCount(ByteView name) {
    const size_t units = name.size() / 2;
    for (size_t i = 0; i < units; ++i)
        if (name.u16(2 * i) == 0) return i;
    return units;
}

char16_t nameUnit(ByteView name, size_t index) { return static_cast<char16_t>(name.u16(2 * index)); }

void appendSelectorText(ByteView name, std::basic_string<WCHAR>& wide, std::string& out) {
    const size_t start = out.size();
    // The units up to the NUL, read once.
    wide.resize(name.size() / 2);
    size_t units = 0;
    for (; units < wide.size(); ++units) {
        const uint16_t unit = name.u16(2 * units);
        if (unit == 0) break;
        wide[units] = static_cast<WCHAR>(unit);
    }
    if (units > 0) {
        const int wideUnits = static_cast<int>(units);  // nameSize is 16-bit, so this cannot wrap
        const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), wideUnits, nullptr, 0, nullptr, nullptr);
        if (bytes <= 0) fail(kErrUnusableInput);
        out.resize(start + static_cast<size_t>(bytes));
        if (WideCharToMultiByte(CP_ACP, 0, wide.data(), wideUnits, out.data() + start, bytes, nullptr, nullptr) != bytes)
            fail(kErrUnusableInput);
    }
    const std::string_view text = std::string_view(out).substr(start);
    if (text.find_first_of(kRefusedSelectorChars) != std::string_view::npos) fail(kErrBadStyleName);
    for (size_t i = start; i < out.size(); ++i)
        if (out[i] == ' ') out[i] = '_';
}

std::string selectorTextOf(ByteView name) {
    std::basic_string<WCHAR> wide;
    std::string text;
    appendSelectorText(name, wide, text);
    return text;
}

bool isBodyStyle(ByteView fixed, ByteView name) {
    static constexpr char kBody[] = "body";
    if (fixed.u16(rec::kNameSize) != 10 || name.size() < 8) return false;
    for (size_t i = 0; i < 4; ++i) {
        const char16_t unit = nameUnit(name, i);
        if (unit > 0x7F || lowerAscii(static_cast<unsigned char>(unit)) != kBody[i]) return false;
    }
    return true;
}

void appendDeclaration(DeclarationList& list, PropertyId id, std::string_view value) {
    if (auto declaration = styleFactory().newDeclaration(id, value)) list.push_back(std::move(declaration));
}

void appendDeclaration(DeclarationSink& sink, PropertyId id, std::string_view value) { sink.add(id, value); }

namespace {

// The model's way: each declaration a Declaration of the list.
class ListSink final : public DeclarationSink {
public:
    explicit ListSink(DeclarationList& list) : list_(list) {}
    void add(PropertyId id, std::string_view value) override { appendDeclaration(list_, id, value); }

private:
    DeclarationList& list_;
};

// The groups in their order, the paragraph ones only for a paragraph style.
void appendAttributes(const CssExporter& exporter, const ReducedRecord& record, DeclarationSink& sink) {
    if (record.fixed.u16(rec::kStyleKind) == rec::kStyleParagraph) {
        appendParagraphAttributes(record, sink);
        appendBorder(record, exporter.logPixelsX, sink);
        appendListStyle(record, sink);
    }
    appendCharacterAttributes(record, sink);
}

}  // namespace

void appendParagraphAttributes(const ReducedRecord& record, DeclarationList& list) {
    ListSink sink(list);
    appendParagraphAttributes(record, static_cast<DeclarationSink&>(sink));
}

void appendBorder(const ReducedRecord& record, int dotsPerInch, DeclarationList& list) {
    ListSink sink(list);
    appendBorder(record, dotsPerInch, static_cast<DeclarationSink&>(sink));
}

void appendListStyle(const ReducedRecord& record, DeclarationList& list) {
    ListSink sink(list);
    appendListStyle(record, static_cast<DeclarationSink&>(sink));
}

void appendCharacterAttributes(const ReducedRecord& record, DeclarationList& list) {
    ListSink sink(list);
    appendCharacterAttributes(record, static_cast<DeclarationSink&>(sink));
}

void convertStyleRecord(CssExporter& exporter, const ReducedRecord& record) {
    std::string selector = selectorTextOf(record.name);

    DeclarationList declarations;
    ListSink sink(declarations);
    appendAttributes(exporter, record, sink);
    if (declarations.empty()) return;

    const StyleFactory& factory = styleFactory();
    SelectorList selectors = factory.newSelectorList();
    selectors.push_back(factory.newSimpleSelector(std::string_view(selector)));
    exporter.stylesheet.addRule(factory.newRule(&selectors, &declarations));
}

void convertStyleRecord(CssExporter& exporter, const ReducedRecord& record, RuleText& rules) {
    rules.beginRule(record.name);
    appendAttributes(exporter, record, rules);
    rules.endRule();
}

void convertStyleRecord(CssExporter& exporter, const ReducedRecord& record, std::string_view selectorText,
                        RuleText& rules) {
    rules.beginRule(selectorText);
    appendAttributes(exporter, record, rules);
    rules.endRule();
}

void RuleText::beginRule(ByteView name) {
    ruleText_ = text_.size();
    rulePieces_ = pieces_.size();
    declarations_ = 0;
    appendSelectorText(name, wide_, text_);
    text_.append(" {");
    endPiece(ruleText_);
}

void RuleText::beginRule(std::string_view selectorText) {
    ruleText_ = text_.size();
    rulePieces_ = pieces_.size();
    declarations_ = 0;
    text_.append(selectorText).append(" {");
    endPiece(ruleText_);
}

void RuleText::add(PropertyId id, std::string_view value) {
    ++declarations_;
    const char* name = propertyNameOf(id);
    if (name == nullptr) return;  // the writer prints no declaration of an unknown property
    const size_t start = text_.size();
    const std::string_view unquoted = unquote(value);
    const std::string_view property(name);
    const bool quoted = id == prop::kFontFamily;
    // "\r\n\t" name ": " value ";", the value of a face name in quotes
    text_.resize(start + 3 + property.size() + 2 + unquoted.size() + (quoted ? 2 : 0) + 1);
    char* at = text_.data() + start;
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
    endPiece(start);
}

void RuleText::endRule() {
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
    pieces_.push_back(static_cast<uint32_t>(text_.size() - start) | flags);
}

}  // namespace cssfilter::exporting
