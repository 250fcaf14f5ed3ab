// The HTML of cssfilter preview: a summary with two inline SVG charts, a card per record
// with the sample in a browser's pane and in the word processor's pane, the losses, a
// filter box and an index of the losses. Self-contained: no network, no other file; the
// script only filters, the page reads without it. Cards are laid out lazily by the browser
// (content-visibility), so a sheet of thousands of styles stays usable.
#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "cli/encoding.h"
#include "cli/preview.h"
#include "cli/sarif.h"
#include "hostformat/record_fields.h"
#include "hostformat/style_records.h"

namespace cssfilter::cli {

namespace hf = cssfilter::hostformat;

namespace {

// Walks a finished PreviewModel once and turns it into HTML text, appending to one buffer that is
// handed to a sink in pieces. Page does the work: summary() counts the losses by reason and by
// property, and the filter box and the loss index read those counts later, so the order of calls
// in render() matters. Sheet text is converted to UTF-8 and escaped on its way into the buffer.
// Links between charts, cards, rules and index hold because both ends build their ids with the
// same helpers. renderPreviewPage() gathers the pieces into one string for callers who want the
// page whole.
constexpr size_t kIndexedLossLimit = 200;  // entries shown per group of the loss index
// Counted in bytes of the sheet, before escaping, so the cut never falls inside an entity such as
// &amp;amp;.
constexpr size_t kRuleTextLimit = 4000;
constexpr size_t kCardLossesShown = 12;

// Both kinds of quotes are escaped as well as the markup characters, so the result can stand in
// element text and in a quoted attribute alike. Bytes from 0x80 up pass unchanged: text in the
// sheet's 8-bit encoding has to be converted before it comes here.
void escapeInto(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
}

std::string html(std::string_view text) {
    std::string out;
    escapeInto(out, text);
    return out;
}

bool isAscii(std::string_view text) {
    // Without the cast, a platform with signed char would see bytes from 0x80 up as negative
    // numbers, and every text would pass as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// 8-bit text of the sheet as UTF-8; ASCII, the most of any sheet, as it stands.
void sheetInto(std::string& out, std::string_view text) {
    if (isAscii(text)) out += text;
    else out += utf8FromCodePage(text);
}

// 8-bit text of the sheet, escaped for the page.
void sheetHtmlInto(std::string& out, std::string_view text) {
    // Conversion comes before escaping; the entities are plain ASCII, so the order keeps them
    // intact.
    if (isAscii(text)) escapeInto(out, text);
    else escapeInto(out, utf8FromCodePage(text));
}

std::string sheetHtml(std::string_view text) {
    std::string out;
    sheetHtmlInto(out, text);
    return out;
}

// An id from any name: letters, digits and "-" stay, every other byte becomes _XX.
std::string idOf(std::string_view prefix, std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string id(prefix);
    for (const char c : name) {
        // The byte must be unsigned for the shift below: a negative char would index before the
        // start of kHex.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '-') {
            id += c;
        } else {
            // The underscore is itself written as _5F, so two different names under one prefix
            // never share an id. For example "p.note" with the prefix "style-" gives
            // "style-p_2Enote".
            id += '_';
            id += kHex[byte >> 4];
            id += kHex[byte & 0xF];
        }
    }
    return id;
}

// The rule's text from its selectors to the end of its block; strings and comments may hold braces.
std::string_view ruleText(const std::string& text, size_t offset) {
    size_t at = offset;
    int depth = 0;
    char quote = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (quote != 0) {
            // Steps onto the escaped character, and the increment at the end of the loop steps
            // past it, so \" does not close the string. A backslash as the last byte leaves the
            // position one past the end, which substr() below clamps.
            if (c == '\\') ++at;
            else if (c == quote) quote = 0;
        } else if (c == '/' && at + 1 < text.size() && text[at + 1] == '*') {
            const size_t end = text.find("*/", at + 2);
            // Lands on the closing slash, which the common increment then passes. An unclosed
            // comment swallows the rest of the text, so braces in it are not counted.
            at = end == std::string::npos ? text.size() : end + 1;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '{') {
            // Nested blocks are counted so that an inner closing brace does not end the rule. In
            // "a{b{c}d}" the depth goes 1, 2, 1, 0 and the text ends after the last brace.
            ++depth;
        } else if (c == '}' && --depth <= 0) {
            // Takes the closing brace into the result. A brace that closes nothing also ends the
            // scan, as the depth is then below zero.
            ++at;
            break;
        }
        ++at;
    }
    return std::string_view(text).substr(offset, std::min(at - offset, kRuleTextLimit));
}

// Serves one page: the counts and the buffer start empty and are not reset. It holds references to
// the model, its explanation, the options and the sink, so all of them must outlive the call to
// render().
class Page {
public:
    Page(const PreviewModel& model, const PreviewOptions& options, const PageSink& sink)
        : model_(model), ex_(*model.explanation), lines_(ex_.text), options_(options), sink_(sink) {}

    void render() {
        // The extra 64 KiB leaves room for the card that carries the buffer past the flush size,
        // so that it seldom has to grow.
        out_.reserve(kFlushSize + 64 * 1024);
        head();
        summary();
        filterBox();
        out_ += "<main id=\"cards\">\n";
        for (size_t i = 0; i < model_.cards.size(); ++i) {
            card(i);
            // Tested only between cards, so a piece may exceed the flush size by the length of its
            // last card. The head and the summary travel with the first piece.
            if (out_.size() >= kFlushSize) flush();
        }
        out_ += "</main>\n";
        lossIndex();
        script();
        out_ += "</body>\n</html>\n";
        flush();
    }

private:
    std::string where(size_t offset) const {
        // Turns a byte offset of the sheet into the line and column that a reader can look up; the
        // result has the form file:line:column and is not escaped yet.
        const TextPosition at = lines_.at(offset);
        return model_.file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
    }

    std::string cardId(size_t card) const { return idOf("style-", model_.cards[card].name); }
    // The card's number is part of the id because a rule with several selectors is printed in
    // several cards, and an id must occur once in a page. The rule at offset 120 in card 3 becomes
    // "r3-120".
    std::string ruleId(size_t card, size_t offset) const { return "r" + std::to_string(card) + "-" + std::to_string(offset); }

    void head() {
        out_ += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
        // Nothing the sheet names (url(), fonts) is fetched: the page stands alone.
        out_ += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
                "script-src 'unsafe-inline'; img-src data:\">\n";
        out_ += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
        out_ += "<title>cssfilter preview: " + html(model_.file) + "</title>\n";
        // Some of these rules carry weight. The stage sets its own 12pt font, so relative sizes in
        // a sample do not start from the page's 14px, and its containment keeps positioned samples
        // inside their pane. The !important on [hidden] is needed because .filter sets display:
        // flex, which would otherwise override the hidden attribute.
        out_ += R"(<style>
body { font: 14px/1.4 system-ui, sans-serif; margin: 0 auto; max-width: 1200px; padding: 0 16px 48px; color: #222; background: #f4f4f2; }
h1 { font-size: 22px; margin: 20px 0 4px; }
.summary { background: #fff; border: 1px solid #ddd; border-radius: 6px; padding: 12px 16px; }
.charts { display: flex; flex-wrap: wrap; gap: 24px; }
.charts svg a:hover rect { fill: #b03a2e; }
.filter { position: sticky; top: 0; z-index: 10; background: #f4f4f2; padding: 8px 0; display: flex; gap: 16px; align-items: center; }
.filter input { font: inherit; padding: 3px 6px; }
[hidden] { display: none !important; }
.card { background: #fff; border: 1px solid #ddd; border-radius: 6px; margin: 14px 0; padding: 10px 14px;
        content-visibility: auto; contain-intrinsic-size: auto 360px; }
.card h2 { font-size: 16px; margin: 0 0 8px; }
.card h2 a { color: inherit; text-decoration: none; }
.card h2 .kind { font-weight: normal; color: #666; font-size: 13px; margin-left: 8px; }
.panes { display: grid; grid-template-columns: 1fr 1fr; gap: 12px; }
.pane { margin: 0; border: 1px solid #ccc; border-radius: 4px; overflow: hidden; }
.pane figcaption { font-size: 12px; color: #555; background: #eee; padding: 2px 8px; }
.stage { font: 12pt/normal "Times New Roman", serif; color: #000; background: #fff; padding: 8px 10px;
         position: relative; contain: layout paint; overflow: hidden; min-height: 40px; }
.stage .t, .stage p.plain { margin: 0; }
.stage.list { margin: 0; padding-left: 2.2em; }
.stage.list .t { display: list-item; }
.stage table { border-collapse: separate; }
.badges { margin: 0; padding: 4px 8px 6px; list-style: none; display: flex; flex-wrap: wrap; gap: 4px; }
.badges li { font-size: 11px; background: #e8eef8; border: 1px solid #b8c8e8; border-radius: 9px; padding: 0 7px; }
.note { font-size: 12px; color: #555; margin: 6px 0 0; }
.losses { margin: 6px 0 0; padding-left: 18px; font-size: 13px; }
.losses code, .index code { background: #fbeeee; }
.losses .kind, .index .kind { color: #888; font-size: 12px; }
details { margin-top: 6px; font-size: 13px; }
pre { white-space: pre-wrap; background: #f7f7f7; padding: 6px; margin: 4px 0; font-size: 12px; }
pre:target { outline: 2px solid #b03a2e; }
.index { background: #fff; border: 1px solid #ddd; border-radius: 6px; padding: 8px 16px; margin-top: 20px; }
.index h3 { font-size: 14px; margin: 12px 0 2px; }
.index ul { margin: 0; padding-left: 18px; font-size: 13px; }
.index :target { background: #fff6d6; }
</style>
</head>
<body>
)";
    }

    // Expects the bars sorted with the largest first, and scales the others against it. Each bar
    // links to the id made from idPrefix and its label; lossIndex() must use the same prefixes for
    // the links to land.
    void barChart(const std::string& title, const std::vector<std::pair<std::string, size_t>>& bars,
                  std::string_view idPrefix) {
        constexpr int kLabel = 190, kBarSpace = 230, kRow = 20;
        // Guards both front() on an empty list and a division by zero if the largest count were 0.
        const size_t most = bars.empty() ? 1 : std::max<size_t>(1, bars.front().second);
        // Every bar takes 20 units below the title, so three bars give a height of 86. The 50 for
        // an empty chart leaves room for its one line of text at y 40.
        const int height = bars.empty() ? 50 : static_cast<int>(bars.size()) * kRow + 26;
        out_ += "<figure><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kLabel + kBarSpace + 50) +
                "\" height=\"" + std::to_string(height) + "\" role=\"img\" aria-label=\"" + html(title) + "\">\n";
        out_ += "<text x=\"0\" y=\"14\" font-size=\"13\" font-weight=\"bold\">" + html(title) + "</text>\n";
        int y = 24;
        for (const auto& [label, count] : bars) {
            // With counts of 40 and 10 the widths are 230 and 57. A count too small for one unit,
            // such as 1 beside 1000, still gets 2 so that the bar can be seen.
            const int width = std::max(2, static_cast<int>(count * kBarSpace / most));
            out_ += "<a href=\"#" + idOf(idPrefix, label) + "\"><title>" + html(label) + ": " + std::to_string(count) +
                    "</title><text x=\"" + std::to_string(kLabel - 6) + "\" y=\"" + std::to_string(y + 13) +
                    "\" font-size=\"12\" text-anchor=\"end\">" + html(label) + "</text><rect x=\"" + std::to_string(kLabel) +
                    "\" y=\"" + std::to_string(y + 2) + "\" width=\"" + std::to_string(width) +
                    "\" height=\"14\" fill=\"#c0504d\"/><text x=\"" + std::to_string(kLabel + width + 4) + "\" y=\"" +
                    std::to_string(y + 13) + "\" font-size=\"12\">" + std::to_string(count) + "</text></a>\n";
            y += kRow;
        }
        if (bars.empty()) out_ += "<text x=\"0\" y=\"40\" font-size=\"12\">nothing is lost</text>\n";
        out_ += "</svg></figure>\n";
    }

    static std::vector<std::pair<std::string, size_t>> sortedCounts(const std::map<std::string, size_t>& counts,
                                                                     size_t limit) {
        std::vector<std::pair<std::string, size_t>> bars(counts.begin(), counts.end());
        // The map delivers its keys in alphabetical order and the stable sort keeps that order
        // among equal counts. The cut at the limit is therefore the same at each call, and the
        // chart and the index agree on which entries they show.
        std::stable_sort(bars.begin(), bars.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        if (bars.size() > limit) bars.resize(limit);
        return bars;
    }

    void summary() {
        size_t paragraph = 0, character = 0, other = 0, tableParts = 0, lists = 0;
        for (const PreviewCard& card : model_.cards) {
            if (card.host.styleKind == hf::rec::kStyleParagraph) ++paragraph;
            else if (card.host.styleKind == hf::rec::kStyleCharacter) ++character;
            else ++other;
            if (hf::isTablePart(card.host.elementKind)) ++tableParts;
            if (card.host.listType > hf::rec::kListNone) ++lists;
        }
        // Fills the two maps that the charts, the filter box and the loss index read. A loss that
        // concerns no property counts under its reason only, so the second map's total can be
        // smaller than the first's.
        for (const PreviewLoss& loss : model_.losses) {
            ++byKind_[loss.kind];
            if (!loss.property.empty()) ++byProperty_[loss.property];
        }
        // Integer division rounds down, so 2 of 3 shows as 66%. A sheet without declarations shows
        // 0% instead of dividing by zero.
        const size_t share = model_.declarations == 0 ? 0 : model_.reachingDeclarations * 100 / model_.declarations;
        out_ += "<header>\n<h1>" + html(model_.file) + "</h1>\n</header>\n<section class=\"summary\" id=\"summary\">\n";
        out_ += "<p>" + std::to_string(model_.cards.size()) + " records shown of " + std::to_string(ex_.recordCount) +
                ": " + std::to_string(paragraph) + " paragraph styles, " + std::to_string(character) +
                " character styles, " + std::to_string(other) + " without a style kind; " + std::to_string(tableParts) +
                " table parts, " + std::to_string(lists) + " lists.</p>\n";
        // These figures cover the whole sheet, even when only selected styles have cards; the
        // counts by style kind above cover just the cards shown.
        out_ += "<p>" + std::to_string(model_.reachingDeclarations) + " of " + std::to_string(model_.declarations) +
                " declarations (" + std::to_string(share) + "%) reach a record; " + std::to_string(model_.losses.size()) +
                " losses.</p>\n";
        if (ex_.result != 0) out_ += "<p><strong>The import fails with code " + std::to_string(ex_.result) + ".</strong></p>\n";
        out_ += "<div class=\"charts\">\n";
        barChart("Losses by reason", sortedCounts(byKind_, byKind_.size()), "reason-");
        barChart("Losses by property (top ten)", sortedCounts(byProperty_, 10), "lost-");
        out_ += "</div>\n</section>\n";
    }

    void filterBox() {
        // Starts hidden and is revealed by the script, so a reader without scripting does not see
        // inputs that do nothing.
        out_ += "<nav class=\"filter\" id=\"filter\" hidden>\n<label>Style <input id=\"f-name\" type=\"search\" "
                "placeholder=\"name contains\"></label>\n<label>Lost property <input id=\"f-lost\" type=\"search\" "
                "list=\"f-lost-list\" placeholder=\"e.g. letter-spacing\"></label>\n<datalist id=\"f-lost-list\">";
        for (const auto& [property, count] : byProperty_) out_ += "<option value=\"" + html(property) + "\">";
        out_ += "</datalist>\n<span id=\"f-count\"></span>\n</nav>\n";
    }

    std::string sampleText(std::string_view builtIn) const {
        // A text given in the options replaces each built-in text, in cells and list items too. It
        // is escaped here, so callers insert the result as it is.
        return html(options_.sampleText.empty() ? builtIn : std::string_view(options_.sampleText));
    }

    // The sample for a style; `style` is the attribute text the target elements get.
    void sample(const PreviewCard& card, const std::string& style) { out_ += sampleHtml(card, style); }

    // The shape of the sample follows the record, not the pane. card() calls this twice with
    // different style texts, so what differs between the two panes comes from the style alone. The
    // first matching branch wins: inline, table part, list, heading, then paragraph.
    std::string sampleHtml(const PreviewCard& card, const std::string& style) const {
        // The style is escaped here, once and as a whole. A value such as "Arial" in double quotes
        // would otherwise end the attribute.
        const std::string attr = style.empty() ? "" : " style=\"" + html(style) + "\"";
        const std::string target = " class=\"t\"" + attr;
        const uint32_t kind = card.host.elementKind;
        if (card.host.styleKind == hf::rec::kStyleCharacter || kind == hf::kElementInline) {
            // The styled run sits between unstyled words, so that its difference from ordinary
            // text can be seen.
            return "<div class=\"stage\"><p class=\"plain\">Text around <span" + target + ">" +
                   sampleText("a run of text in this style") + "</span> and after it.</p></div>";
        }
        // The style goes to one level of a two by two table: to each cell, to each row, or to the
        // table itself for the other table parts.
        if (hf::isTablePart(kind)) {
            const std::string cell = sampleText("Cell text");
            const bool isCell = kind == hf::kElementTableCell, isRow = kind == hf::kElementTableRow;
            std::string rows;
            for (int r = 0; r < 2; ++r) {
                rows += "<tr" + std::string(isRow ? target : "") + ">";
                for (int c = 0; c < 2; ++c) rows += "<td" + std::string(isCell ? target : "") + ">" + cell + "</td>";
                rows += "</tr>";
            }
            return "<div class=\"stage\"><table" + std::string(isCell || isRow ? "" : target) + ">" + rows + "</table></div>";
        }
        // Tested before the heading names, so a heading style with a list type is shown as list
        // items.
        if (card.host.listType > hf::rec::kListNone || kind == hf::kElementListItem) {
            std::string items;
            for (const char* text : {"First item of the list", "Second item", "Third item, a little longer than the others"})
                items += "<li" + target + ">" + sampleText(text) + "</li>";
            // A list element of its own, so that each pane numbers its items from 1.
            return "<ul class=\"stage list\">" + items + "</ul>";
        }
        if (headingLike(card.name)) return "<div class=\"stage\"><div" + target + ">" + sampleText("A Heading of a Few Words") + "</div></div>";
        return "<div class=\"stage\"><div" + target + ">" +
               sampleText("The quick brown fox jumps over the lazy dog; a paragraph in this style runs over two lines, "
                          "so that its indents and spacing show.") +
               "</div></div>";
    }

    // Affects only the choice of sample text. "H2.note" matches by its h, digit and separator,
    // while "h10" does not, as its third character is no separator. Beyond that, "head" or "title"
    // anywhere in the name is enough.
    static bool headingLike(const std::string& name) {
        std::string lower;
        for (const char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (lower.size() >= 2 && lower[0] == 'h' && lower[1] >= '1' && lower[1] <= '6' &&
            (lower.size() == 2 || lower[2] == '.' || lower[2] == '#' || lower[2] == ':' || lower[2] == ' '))
            return true;
        return lower.find("head") != std::string::npos || lower.find("title") != std::string::npos;
    }

    std::string kindText(const PreviewCard& card) const {
        std::string text = "record " + std::to_string(card.record) + ", ";
        switch (card.selector->content) {
            // An empty record and one with only an element kind return early, because a style kind
            // would say nothing about them.
            case RecordContent::Nothing: return text + "empty";
            case RecordContent::ElementKindOnly: {
                const char* kind = hf::elementKindName(card.host.elementKind);
                return text + "only its element kind" + (kind != nullptr ? std::string(" ") + kind : "");
            }
            case RecordContent::Attributes: break;
        }
        text += card.host.styleKind == hf::rec::kStyleParagraph   ? "paragraph style"
                : card.host.styleKind == hf::rec::kStyleCharacter ? "character style"
                                                                  : "no style kind";
        if (card.host.elementKind != 0) {
            const char* kind = hf::elementKindName(card.host.elementKind);
            // elementKindName() may return null, and building a string from null is undefined, so
            // such a kind is left out of the text.
            if (kind != nullptr) text += ", " + std::string(kind);
        }
        return text;
    }

    void card(size_t index) {
        const PreviewCard& card = model_.cards[index];
        std::string written;
        for (const WrittenDeclaration& declaration : card.written) {
            // A declaration without a value has nothing to apply and would only leave "name: ;" in
            // the style attribute.
            if (declaration.value.empty()) continue;
            // Converted but not escaped: sampleHtml() escapes the finished attribute, and doing it
            // here as well would show &amp;amp; in place of an ampersand.
            sheetInto(written, declaration.property);
            written += ": ";
            sheetInto(written, declaration.value);
            written += "; ";
        }
        std::string compare, badged, notShown, lost;
        for (const std::string& property : card.reached) {
            // Each property that reached the record falls into one group, tested in this order:
            // held by the record's pane style, shown as a badge, or shown by nothing. Only the
            // first group is joined with spaces, for the data attribute; the others become prose.
            if (card.host.held.count(property) != 0) compare += (compare.empty() ? "" : " ") + property;
            else if (card.host.badged.count(property) != 0) badged += (badged.empty() ? "" : ", ") + property;
            else notShown += (notShown.empty() ? "" : ", ") + property;
        }
        std::set<std::string_view> lostOnce;
        for (const size_t loss : card.losses) {
            const std::string& property = model_.losses[loss].property;
            // Names each lost property once, however many losses it has. The views in the set
            // point into the model's strings, which do not change while the page is written.
            if (property.empty() || !lostOnce.insert(property).second) continue;
            if (!lost.empty()) lost += ' ';
            lost += property;
        }
        const std::string id = cardId(index);
        out_ += "<article class=\"card\" id=\"";
        out_ += id;
        out_ += "\" data-name=\"";
        sheetHtmlInto(out_, card.name);
        out_ += "\" data-lost=\"";
        escapeInto(out_, lost);
        out_ += "\" data-compare=\"";
        escapeInto(out_, compare);
        out_ += "\">\n<h2><a href=\"#";
        out_ += id;
        out_ += "\">";
        sheetHtmlInto(out_, card.name);
        out_ += "</a><span class=\"kind\">";
        escapeInto(out_, kindText(card));
        out_ += "</span></h2>\n<div class=\"panes\">\n<figure class=\"pane\" data-pane=\"browser\"><figcaption>in a browser"
                "</figcaption>";
        sample(card, written);
        out_ += "</figure>\n<figure class=\"pane\" data-pane=\"host\"><figcaption>in the word processor</figcaption>";
        sample(card, card.host.targetStyle);
        if (!card.host.badges.empty()) {
            out_ += "<ul class=\"badges\">";
            for (const std::string& badge : card.host.badges) out_ += "<li>" + html(badge) + "</li>";
            out_ += "</ul>";
        }
        out_ += "</figure>\n</div>\n";
        if (!card.reached.empty()) {
            out_ += "<p class=\"note\">Reached the record: ";
            for (size_t i = 0; i < card.reached.size(); ++i) out_ += (i ? ", " : "") + html(card.reached[i]);
            out_ += ".";
            if (!badged.empty()) out_ += " Shown as badges: " + html(badged) + ".";
            if (!notShown.empty()) out_ += " Read, but nothing in the record shows it: " + html(notShown) + ".";
            out_ += "</p>\n";
        } else {
            out_ += "<p class=\"note\">Nothing of the sheet reached this record's attributes.</p>\n";
        }
        if (!card.losses.empty()) {
            out_ += "<ul class=\"losses\">\n";
            for (size_t i = 0; i < card.losses.size(); ++i) {
                // A long list folds after its first entries, so the panes stay in sight.
                if (i == kCardLossesShown && card.losses.size() > kCardLossesShown + 1)
                    out_ += "</ul>\n<details><summary>" + std::to_string(card.losses.size() - i) +
                            " more losses</summary>\n<ul class=\"losses\">\n";
                const PreviewLoss& shown = model_.losses[card.losses[i]];
                out_ += "<li><a href=\"#";
                // Leads to the rule's text at the foot of this card, so the id must be formed
                // exactly as it is for the pre element there.
                out_ += ruleId(index, ruleOffsetOf(card, shown.offset));
                out_ += "\">";
                escapeInto(out_, where(shown.offset));
                out_ += "</a> <code>";
                sheetHtmlInto(out_, shown.message);
                out_ += "</code> <span class=\"kind\">";
                out_ += shown.kind;
                out_ += "</span></li>\n";
            }
            out_ += "</ul>\n";
            // Must repeat the condition that opened the fold, or the tags would not match. With 13
            // losses all are listed, since folding one entry would save nothing; with 14 the first
            // 12 stay and "2 more losses" fold.
            if (card.losses.size() > kCardLossesShown + 1) out_ += "</details>\n";
        }
        // The rules of the card's losses, where the losses link to.
        std::vector<size_t> lossRules;
        for (const size_t loss : card.losses) {
            const size_t offset = ruleOffsetOf(card, model_.losses[loss].offset);
            // Several losses often belong to one rule, whose text and id may appear only once in
            // the card.
            if (std::find(lossRules.begin(), lossRules.end(), offset) == lossRules.end()) lossRules.push_back(offset);
        }
        if (lossRules.empty()) {
            out_ += "</article>\n";
            return;
        }
        out_ += "<details><summary>The rules of these losses</summary>\n";
        // Going through the card's rules, not the list of offsets, gives the texts in the order
        // the card holds its rules.
        for (const ExplainRule* rule : card.rules) {
            if (std::find(lossRules.begin(), lossRules.end(), rule->offset) == lossRules.end()) continue;
            out_ += "<pre id=\"" + ruleId(index, rule->offset) + "\">" + html(where(rule->offset)) + "\n" +
                    sheetHtml(ruleText(ex_.text, rule->offset)) + "</pre>\n";
        }
        out_ += "</details>\n</article>\n";
    }

    // The rule of a card that holds a loss at `offset`.
    static size_t ruleOffsetOf(const PreviewCard& card, size_t offset) {
        // Picks the last rule that starts at or before the loss, which relies on the card's rules
        // being in sheet order. With rules at 0, 120 and 300, a loss at 150 belongs to 120, and a
        // loss at 120 is the rule's own. A card without rules gives the offset back.
        size_t found = card.rules.empty() ? offset : card.rules.front()->offset;
        for (const ExplainRule* rule : card.rules)
            if (rule->offset <= offset) found = rule->offset;
        return found;
    }

    void lossEntry(const PreviewLoss& loss) {
        out_ += "<li>";
        // The largest size_t marks a loss that no card has claimed, and it is listed as plain
        // text. A loss shown in several cards links to the first that claimed it in
        // buildPreview().
        if (loss.card != static_cast<size_t>(-1)) {
            out_ += "<a href=\"#" + cardId(loss.card) + "\">" + html(where(loss.offset)) + "</a>";
        } else {
            out_ += html(where(loss.offset));
        }
        out_ += " <code>" + sheetHtml(loss.message) + "</code> <span class=\"kind\">" + html(loss.kind) + "</span></li>\n";
    }

    // The title is inserted as markup, so callers escape the names in it beforehand. The heading
    // gives the full count even when the list is cut: of 450 losses 200 are listed, followed by
    // "and 250 more".
    void lossGroup(const std::string& id, const std::string& title, const std::vector<const PreviewLoss*>& losses) {
        out_ += "<h3 id=\"" + id + "\">" + title + " (" + std::to_string(losses.size()) + ")</h3>\n<ul>\n";
        for (size_t i = 0; i < losses.size() && i < kIndexedLossLimit; ++i) lossEntry(*losses[i]);
        if (losses.size() > kIndexedLossLimit)
            out_ += "<li>and " + std::to_string(losses.size() - kIndexedLossLimit) + " more</li>\n";
        out_ += "</ul>\n";
    }

    void lossIndex() {
        out_ += "<section class=\"index\" id=\"losses\">\n<h2>Losses by reason</h2>\n";
        if (model_.losses.empty()) out_ += "<p>Nothing is lost.</p>\n";
        // Each group takes a scan over all losses and keeps them in the model's order. A loss
        // about a property is listed twice on the page if that property is in the top ten: here,
        // and under the property.
        for (const auto& [kind, count] : sortedCounts(byKind_, byKind_.size())) {
            std::vector<const PreviewLoss*> group;
            for (const PreviewLoss& loss : model_.losses)
                if (loss.kind == kind) group.push_back(&loss);
            const char* description = lossKindDescription(kind);
            lossGroup(idOf("reason-", kind),
                      "<code>" + html(kind) + "</code>" + (description != nullptr ? " " + html(description) : ""), group);
        }
        out_ += "<h2>Losses by property (top ten)</h2>\n";
        // The limit must equal the one of the property chart in summary(); with a smaller one
        // here, some bars would link to an id that does not exist.
        for (const auto& [property, count] : sortedCounts(byProperty_, 10)) {
            std::vector<const PreviewLoss*> group;
            for (const PreviewLoss& loss : model_.losses)
                if (loss.property == property) group.push_back(&loss);
            lossGroup(idOf("lost-", property), "<code>" + sheetHtml(property) + "</code>", group);
        }
        out_ += "</section>\n";
    }

    // Written after the cards, because the script collects them as soon as it runs. The name
    // filter matches any part of a name, but the property filter matches whole names: data-lost is
    // searched with spaces around it, so "font" does not find "font-size". A card must pass both
    // filters to stay visible.
    void script() {
        out_ += R"(<script>
(function () {
  var cards = Array.prototype.slice.call(document.querySelectorAll('.card'));
  var box = document.getElementById('filter'), name = document.getElementById('f-name');
  var lost = document.getElementById('f-lost'), count = document.getElementById('f-count');
  box.hidden = false;
  function apply() {
    var n = name.value.trim().toLowerCase(), l = lost.value.trim().toLowerCase(), shown = 0;
    cards.forEach(function (card) {
      var ok = (!n || card.dataset.name.toLowerCase().indexOf(n) >= 0) &&
               (!l || (' ' + card.dataset.lost.toLowerCase() + ' ').indexOf(' ' + l + ' ') >= 0);
      card.hidden = !ok;
      if (ok) shown++;
    });
    count.textContent = shown + ' of ' + cards.length + ' styles';
  }
  name.addEventListener('input', apply);
  lost.addEventListener('input', apply);
  // A link to a hidden card clears the filter, so the card shows.
  window.addEventListener('hashchange', function () {
    var target = document.getElementById(decodeURIComponent(location.hash.slice(1)));
    var card = target && target.closest && target.closest('.card');
    if (card && card.hidden) { name.value = ''; lost.value = ''; apply(); card.scrollIntoView(); }
  });
  apply();
})();
</script>
)";
    }

    const PreviewModel& model_;
    const Explanation& ex_;
    // Built from ex_.text in the constructor. Members are initialised in the order of their
    // declaration, so this one has to stay below ex_.
    const LineIndex lines_;
    // The page leaves in pieces of about this size, so that a page of thousands of cards is
    // never held whole.
    static constexpr size_t kFlushSize = 1 << 20;

    void flush() {
        // The buffer is cleared right after the call, so a sink has to use or copy the piece
        // before it returns.
        sink_(out_);
        out_.clear();
    }

    const PreviewOptions& options_;
    const PageSink& sink_;
    std::map<std::string, size_t> byKind_;
    std::map<std::string, size_t> byProperty_;
    std::string out_;
};

}  // namespace

// The sink is called at least once, since the last flush carries the end of the page, and it is
// not called again after this function returns.
void writePreviewPage(const PreviewModel& model, const PreviewOptions& options, const PageSink& sink) {
    Page(model, options, sink).render();
}

// Holds the whole page in memory, which the version with a sink avoids.
std::string renderPreviewPage(const PreviewModel& model, const PreviewOptions& options) {
    std::string page;
    writePreviewPage(model, options, [&](std::string_view piece) { page += piece; });
    return page;
}

}  // namespace cssfilter::cli
