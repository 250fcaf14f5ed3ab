// The word processor's pane of a preview card: CSS for what the host shows of a record,
// from its fixed fields, items and table format alone. Twips become points exactly
// (1/20 pt), colours 0x00BBGGRR become #rrggbb.
#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "cli/encoding.h"
#include "cli/preview.h"
#include "hostformat/record_fields.h"
#include "hostformat/style_records.h"

namespace cssfilter::cli {

namespace hf = cssfilter::hostformat;

namespace {

// Twips as points, exactly: a twentieth of a point has at most two decimals.
std::string points(int64_t twips) {
    // One twip is five hundredths of a point, so the whole conversion stays in integers: 230 twips
    // are 1150 hundredths and give "11.5pt". The sign is taken off first because division
    // truncates toward zero: -1 twip would otherwise print its whole part as a plain 0, where this
    // gives "-0.05pt". Zero gives "0pt".
    const bool negative = twips < 0;
    const int64_t hundredths = (negative ? -twips : twips) * 5;
    std::string text = (negative ? "-" : "") + std::to_string(hundredths / 100);
    const int64_t rest = hundredths % 100;
    if (rest != 0) {
        text += '.';
        // The tens digit is written even when it is 0, since a remainder of 5 means .05 and not
        // .5; a last digit of 0 is dropped, so 50 becomes .5.
        text += static_cast<char>('0' + rest / 10);
        if (rest % 10 != 0) text += static_cast<char>('0' + rest % 10);
    }
    return text + "pt";
}

// The lowest byte is red, so 0x000080FF gives "#ff8000". Each part is masked to one byte and
// therefore prints as exactly two digits, which with the '#' and the terminator fills the eight
// characters; the top byte is ignored.
std::string colour(uint32_t bgr) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    return text;
}

// Two decimals are kept even when they are zeros: 150 gives "1.50".
std::string hundredths(int64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value) / 100.0);
    return text;
}

// A length item's payload in its unit: twips, hundredths of an em, percent.
std::string itemLength(uint32_t unit, int32_t payload) {
    // The same payload means a different length in each unit: 150 is "7.5pt" as twips, "1.50em" as
    // hundredths of an em and "150%" as a percentage.
    switch (unit) {
        case hf::kAttrUnitTwips: return points(payload);
        case hf::kAttrUnitEm100: return hundredths(payload) + "em";
        case hf::kAttrUnitPercent: return std::to_string(payload) + "%";
        default: return {};
    }
}

// Null means the value is none of the break words; the caller then adds neither a declaration nor
// a badge.
const char* breakWord(uint32_t value) {
    switch (value) {
        case hf::kAttrRight: return "right";
        case hf::kAttrLeft: return "left";
        case hf::kAttrAlways: return "always";
        case hf::kAttrAvoid: return "avoid";
        case hf::kAttrAuto: return "auto";
        default: return nullptr;
    }
}

// The bullet character matters only for a bullet list: 'o' gives circle, 0x7F gives square and
// every other character gives disc. Null for an unknown list type makes the caller leave
// list-style-type out.
const char* listStyleOf(uint16_t listType, uint8_t bullet) {
    switch (listType) {
        case hf::rec::kListNone: return "none";
        case hf::rec::kListBullet: return bullet == 'o' ? "circle" : bullet == 0x7F ? "square" : "disc";
        case hf::rec::kListDecimal: return "decimal";
        case hf::rec::kListLowerAlpha: return "lower-alpha";
        case hf::rec::kListUpperAlpha: return "upper-alpha";
        case hf::rec::kListUpperRoman: return "upper-roman";
        case hf::rec::kListLowerRoman: return "lower-roman";
        default: return nullptr;
    }
}

// Collects declarations and badges into a pane it only refers to, so the pane must outlive it.
// Declarations are appended and never replaced: when a property is set twice, the later one wins
// by the CSS cascade, which makes the order of the calls part of the result.
class PaneBuilder {
public:
    explicit PaneBuilder(HostPane& pane) : pane_(pane) {}

    // Pass `held` as false for a declaration the pane needs to look right but whose value the
    // record does not hold; it is then drawn without being counted as a value that arrived.
    void set(const std::string& property, const std::string& value, bool held = true) {
        pane_.targetStyle += property + ": " + value + "; ";
        if (held) pane_.held.insert(property);
    }

    // `properties` names what is shown by the badge alone. It stays empty where set() has already
    // entered the property as held, or where there is no property to credit.
    void badge(std::string text, std::initializer_list<const char*> properties) {
        pane_.badges.push_back(std::move(text));
        for (const char* property : properties) pane_.badged.insert(property);
    }

private:
    HostPane& pane_;
};

// A field is read only when its bit in the flags is set. A field without its bit yields no
// declaration at all, which differs from one that is present and switched off, such as font-style:
// normal.
void characterFields(ByteView fixed, PaneBuilder& out) {
    const uint32_t flags = fixed.u32(hf::rec::kCharFlags);
    if (flags & hf::rec::kCharFontName) {
        const ByteView name = fixed.sub(hf::rec::kFontName, hf::rec::kFontNameSize);
        std::string face = utf8FromCodePage(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
        std::string quoted = "\"";
        // Quotes and backslashes get a backslash in front, so the face name cannot end the CSS
        // string early: A"B becomes "A\"B".
        for (const char c : face) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        out.set("font-family", quoted + "\"");
    }
    // The size is stored as a negative number of twips, hence the change of sign: -240 gives
    // "12pt".
    if (flags & hf::rec::kCharFontSize) out.set("font-size", points(-static_cast<int64_t>(fixed.i16(hf::rec::kFontSize))));
    // Only a weight of exactly 700 shows as bold; any other stored weight shows as 400.
    if (flags & hf::rec::kCharFontWeight) out.set("font-weight", fixed.i16(hf::rec::kFontWeight) == 700 ? "700" : "400");
    if (flags & hf::rec::kCharItalic) out.set("font-style", fixed.u8(hf::rec::kItalicFlag) == 1 ? "italic" : "normal");
    // Both lines share the one property text-decoration, so they are joined into a single
    // declaration; with two, the second would cancel the first. The flag bit says that the field
    // is present and the byte says that the line is on: both on gives "underline line-through",
    // present but off gives "none". Each word ends in a space, and the last one is cut.
    if (flags & (hf::rec::kCharUnderline | hf::rec::kCharStrikeout)) {
        std::string lines;
        if ((flags & hf::rec::kCharUnderline) && fixed.u8(hf::rec::kUnderlineFlag) == 1) lines += "underline ";
        if ((flags & hf::rec::kCharStrikeout) && fixed.u8(hf::rec::kStrikeoutFlag) == 1) lines += "line-through ";
        out.set("text-decoration", lines.empty() ? "none" : lines.substr(0, lines.size() - 1));
    }
    if (flags & hf::rec::kCharTextColor) out.set("color", colour(fixed.u32(hf::rec::kTextColor)));
    if (flags & hf::rec::kCharBackColor) out.set("background-color", colour(fixed.u32(hf::rec::kBackColor)));
}

// `presence` tells which fields count and `flags` holds the values of the one-bit ones, so a flag
// means nothing without its presence bit. `tablePart` keeps the paragraph borders out, because a
// table part takes its borders from the table format in its element-kind item.
void paragraphFields(ByteView fixed, bool tablePart, PaneBuilder& out) {
    const uint32_t presence = fixed.u32(hf::rec::kParaPresence);
    const uint16_t flags = fixed.u16(hf::rec::kParaFlags);
    if (presence & hf::rec::kParaAlignment) {
        static constexpr const char* kAlign[] = {"left", "right", "center", "justify"};
        // Shifting a 16-bit word right by 14 leaves 0 to 3, so the index stays within the four
        // words; 0x8000 gives 2, center.
        out.set("text-align", kAlign[(flags & hf::rec::kAlignMask) >> 14]);
    }
    // Indents are signed and keep their sign: -360 twips give "-18pt".
    if (presence & hf::rec::kParaLeftIndent) out.set("margin-left", points(fixed.i16(hf::rec::kLeftIndent)));
    if (presence & hf::rec::kParaRightIndent) out.set("margin-right", points(fixed.i16(hf::rec::kRightIndent)));
    if (presence & hf::rec::kParaSpaceBefore) out.set("margin-top", points(fixed.i16(hf::rec::kSpaceBefore)));
    if (presence & hf::rec::kParaSpaceAfter) out.set("margin-bottom", points(fixed.i16(hf::rec::kSpaceAfter)));
    if (presence & hf::rec::kParaFirstLineIndent) out.set("text-indent", points(fixed.i16(hf::rec::kFirstLineIndent)));
    if (presence & hf::rec::kParaLineSpacing) {
        const uint16_t spacing = fixed.u16(hf::rec::kLineSpacing);
        // One field carries two kinds of value. With the exact flag the low 15 bits are twips, so
        // 240 gives "12pt"; without it the number is a percentage of single spacing, so 150 gives
        // "150%".
        if (spacing & hf::rec::kLineSpacingExact) {
            out.set("line-height", points(spacing & 0x7FFF));
        } else {
            // Single spacing is the face's own line height, as the browser's normal.
            out.set("line-height", spacing == 100 ? "normal" : std::to_string(spacing) + "%");
        }
    }
    if (presence & hf::rec::kParaFlagBits) {
        // This one is drawn as well as badged, so the badge names no property; the flags below are
        // only badged and name theirs.
        if (flags & hf::rec::kKeepTogether) {
            out.set("page-break-inside", "avoid");
            out.badge("keep lines together", {});
        }
        if (flags & hf::rec::kKeepWithNext) out.badge("keep with next", {"page-break-after"});
        if (flags & hf::rec::kPageBreakBefore) out.badge("page break before", {"page-break-before"});
        if (flags & hf::rec::kWidow2) out.badge("widows/orphans 2", {"widows", "orphans"});
        if (flags & hf::rec::kWidow3) out.badge("widows/orphans 3", {"widows", "orphans"});
        if (flags & hf::rec::kWidow4) out.badge("widows/orphans 4+", {"widows", "orphans"});
    }
    if (!tablePart && (presence & hf::rec::kParaBorderWidth)) {
        // Without the border flags no side counts as drawn, and all four come out as 0pt. One
        // width and one line style serve every drawn side.
        const uint16_t sides = (presence & hf::rec::kParaBorderFlags) ? fixed.u16(hf::rec::kBorderFlags) : 0;
        const std::string width = points(fixed.u16(hf::rec::kBorderWidth));
        const char* line = (sides & hf::rec::kBorderDouble) ? "double" : "solid";
        static constexpr struct {
            uint16_t bit;
            const char* side;
        } kSides[] = {{hf::rec::kBorderTop, "top"},
                      {hf::rec::kBorderRight, "right"},
                      {hf::rec::kBorderBottom, "bottom"},
                      {hf::rec::kBorderLeft, "left"}};
        for (const auto& side : kSides) {
            const std::string name = std::string("border-") + side.side;
            const bool drawn = (sides & side.bit) != 0;
            // An undrawn side is held as 0pt, since the record does settle that it has no border;
            // the "none" style added further down is for display only.
            out.set(name + "-width", drawn ? width : "0pt");
            if (drawn) out.set(name + "-style", line);
            // The record holds no border colour: the host draws its own.
            out.set(name + "-color", "#000000", false);
            if (!drawn) out.set(name + "-style", "none", false);
        }
    }
    if (presence & hf::rec::kParaListType) {
        const char* style = listStyleOf(fixed.u16(hf::rec::kListType), fixed.u8(hf::rec::kBulletChar));
        if (style != nullptr) out.set("list-style-type", style);
    }
}

// `format` must be a complete table format, which the caller checks before it cuts the payload
// out. Each row of the table below pairs a side's field offsets with the flags that say whether
// those fields were given.
void tableFormat(ByteView format, PaneBuilder& out) {
    const uint32_t flags = format.u32(hf::table::kTableFlags);
    static constexpr struct {
        const char* side;
        size_t width, padding, colour;
        uint32_t widthFlag, paddingFlag, colourFlag;
    } kSides[] = {
        {"top", hf::table::kBorderTopWidth, hf::table::kPaddingTop, hf::table::kBorderTopColor,
         hf::table::kFlagBorderTopWidth, hf::table::kFlagPaddingTop, hf::table::kFlagBorderTopColor},
        {"right", hf::table::kBorderRightWidth, hf::table::kPaddingRight, hf::table::kBorderRightColor,
         hf::table::kFlagBorderRightWidth, hf::table::kFlagPaddingRight, hf::table::kFlagBorderRightColor},
        {"bottom", hf::table::kBorderBottomWidth, hf::table::kPaddingBottom, hf::table::kBorderBottomColor,
         hf::table::kFlagBorderBottomWidth, hf::table::kFlagPaddingBottom, hf::table::kFlagBorderBottomColor},
        {"left", hf::table::kBorderLeftWidth, hf::table::kPaddingLeft, hf::table::kBorderLeftColor,
         hf::table::kFlagBorderLeftWidth, hf::table::kFlagPaddingLeft, hf::table::kFlagBorderLeftColor},
    };
    for (const auto& side : kSides) {
        const std::string border = std::string("border-") + side.side;
        const uint16_t width = format.u16(side.width);
        // Three cases: a given width above zero draws a line, a given zero is held as 0pt without
        // a style, and a width that was not given adds nothing.
        if ((flags & side.widthFlag) && width != 0) {
            // A table part's border has a width and a colour, no line style: the host draws a line.
            out.set(border + "-width", points(width));
            out.set(border + "-style", "solid", false);
        } else if (flags & side.widthFlag) {
            out.set(border + "-width", "0pt");
        }
        if (flags & side.colourFlag) out.set(border + "-color", colour(format.u32(side.colour)));
        // Padding the sheet did not give is the host's default, shown but not the sheet's.
        out.set(std::string("padding-") + side.side, points(format.u16(side.padding)), (flags & side.paddingFlag) != 0);
    }
    if (flags & hf::table::kFlagBackColor) out.set("background-color", colour(format.u32(hf::table::kBackColor)));
    if (flags & hf::table::kFlagVerticalAlign) {
        const uint8_t align = format.u8(hf::table::kVerticalAlign);
        // 0, 1 and 2 are top, middle and bottom; a larger value adds no declaration.
        if (align <= 2) out.set("vertical-align", align == 0 ? "top" : align == 1 ? "middle" : "bottom");
    }
}

// Walks the variable-length items from offset `from` to the end of the record. hostPaneOf calls it
// twice, first only to learn the element kind and then for the real pane, so it must depend on
// nothing but its arguments.
void items(ByteView record, size_t from, HostPane& pane, PaneBuilder& out) {
    for (size_t at = from; at + hf::item::kHeadSize <= record.size();) {
        const uint32_t size = record.u32(at + hf::item::kItemSize);
        // The size includes the item's head, so a smaller one is malformed, and a size of 0 would
        // keep the loop in place for ever. Comparing with the bytes left, rather than adding to
        // `at`, avoids overflow. The walk ends here, and what earlier items gave is kept.
        if (size < hf::item::kHeadSize || size > record.size() - at) break;
        const ByteView item = record.sub(at, size);
        // Moved on before the switch, so an item that is ignored still leads to the next one.
        at += size;
        const uint32_t type = item.u32(hf::item::kItemType);
        const uint32_t value = item.u32(hf::item::kItemValue);
        // A payload counts only when its type tag matches and its bytes lie inside the item.
        // Otherwise both flags are false and the payload reads as 0, which is why the length cases
        // test `i32` first.
        const bool i32 = item.u32(hf::item::kPayloadType) == hf::item::kPayloadI32 && item.contains(hf::item::kPayload, 4);
        const bool u8 = item.u32(hf::item::kPayloadType) == hf::item::kPayloadU8 && item.contains(hf::item::kPayload, 1);
        const int32_t payload = i32 ? item.i32(hf::item::kPayload) : u8 ? item.u8(hf::item::kPayload) : 0;
        switch (type) {
            case hf::kItemElementKind:
                pane.elementKind = value;
                // The table format is read only for a table part whose item is long enough to hold
                // all of it; for any other kind the item gives just the kind.
                if (hf::isTablePart(value) && item.contains(hf::item::kPayload, hf::table::kSize))
                    tableFormat(item.sub(hf::item::kPayload, hf::table::kSize), out);
                break;
            case hf::kItemFontSizeRelative:
                // Comes after the font-size of the fixed fields in the style text, so the relative
                // size is the one that shows.
                if (i32) out.set("font-size", itemLength(value, payload));
                break;
            case hf::kItemFirstLineIndentRelative:
                if (i32) out.set("text-indent", itemLength(value, payload));
                break;
            case hf::kItemWidth:
                if (i32) out.set("width", itemLength(value, payload));
                break;
            case hf::kItemHeight:
                if (i32) out.set("height", itemLength(value, payload));
                break;
            case hf::kItemWhiteSpace:
                // Both ends are checked before the subtraction, because `value` is unsigned and a
                // smaller one would wrap to a huge index.
                if (value >= hf::kAttrWhiteSpaceNormal && value <= hf::kAttrWhiteSpaceNoWrap) {
                    static constexpr const char* kWords[] = {"normal", "pre", "nowrap"};
                    out.set("white-space", kWords[value - hf::kAttrWhiteSpaceNormal]);
                }
                break;
            case hf::kItemPageBreakBefore:
            case hf::kItemPageBreakAfter:
                if (const char* word = breakWord(value)) {
                    const bool before = type == hf::kItemPageBreakBefore;
                    out.set(before ? "page-break-before" : "page-break-after", word);
                    out.badge(std::string(before ? "page break before: " : "page break after: ") + word, {});
                }
                break;
            case hf::kItemPosition: {
                static constexpr const char* kWords[] = {"static", "relative", "absolute", "fixed"};
                // Badged and not declared: the pane shows the element in the normal flow, and the
                // offsets below are treated the same way.
                if (value >= hf::kAttrPositionStatic && value <= hf::kAttrPositionFixed)
                    out.badge(std::string("position: ") + kWords[value - hf::kAttrPositionStatic], {"position"});
                break;
            }
            case hf::kItemTop:
            case hf::kItemRight:
            case hf::kItemBottom:
            case hf::kItemLeft: {
                static constexpr const char* kWords[] = {"top", "left", "right", "bottom"};
                const char* word = kWords[type - hf::kItemTop];
                if (i32) out.badge(std::string(word) + ": " + itemLength(value, payload), {word});
                break;
            }
            case hf::kItemFloat: out.badge(value == hf::kAttrLeft ? "float: left" : "float: right", {"float"}); break;
            case hf::kItemStackingOrder: out.badge("z-index: " + std::to_string(payload), {"z-index"}); break;
            case hf::kItemOpacity:
                if (u8) {
                    char text[16];
                    // A byte from 0 to 255 becomes a fraction with up to four significant digits:
                    // 51 gives "0.2" and 128 gives "0.502".
                    std::snprintf(text, sizeof text, "%.4g", payload / 255.0);
                    out.set("opacity", text);
                }
                break;
            case hf::kItemColorAlpha: out.badge("colour alpha " + std::to_string(payload) + "/255", {}); break;
            default: break;
        }
    }
}

}  // namespace

// Builds the pane in an order that matters: element kind, character fields, paragraph fields, then
// items. The items come last so that their declarations override those of the fixed fields for the
// same property.
HostPane hostPaneOf(ByteView record) {
    HostPane pane;
    PaneBuilder out(pane);
    const ByteView fixed = record.sub(0, hf::rec::kFixedSize);
    pane.styleKind = fixed.u16(hf::rec::kStyleKind);
    // The items start directly after the name, whose length varies, so their offset is worked out
    // for each record. If it lies beyond the record's end, both passes over the items are skipped.
    const size_t itemsFrom = hf::rec::kName + fixed.u16(hf::rec::kNameSize);
    // The element kind decides which fields the host reads, so it is found first.
    HostPane kindOnly;
    // This first pass writes into a throwaway pane, of which only the element kind is used;
    // writing into the real one would enter every declaration and badge twice.
    PaneBuilder ignored(kindOnly);
    if (itemsFrom <= record.size()) items(record, itemsFrom, kindOnly, ignored);
    pane.elementKind = kindOnly.elementKind;
    // Kind 0 means that no item gave one, so no name is looked up; a kind without a name gets no
    // badge either.
    if (const char* kind = pane.elementKind != 0 ? hf::elementKindName(pane.elementKind) : nullptr)
        out.badge(std::string("element kind: ") + kind, {"display"});
    const bool tablePart = hf::isTablePart(pane.elementKind);

    characterFields(fixed, out);
    // A character style gets no paragraph declarations, whatever its paragraph fields contain.
    if (pane.styleKind != hf::rec::kStyleCharacter) paragraphFields(fixed, tablePart, out);
    if (fixed.u32(hf::rec::kParaPresence) & hf::rec::kParaListType) pane.listType = fixed.u16(hf::rec::kListType);
    if (itemsFrom <= record.size()) items(record, itemsFrom, pane, out);
    return pane;
}

}  // namespace cssfilter::cli
