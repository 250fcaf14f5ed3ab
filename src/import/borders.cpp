/*
 * Reduces a record's border declarations to one BorderResult: a width and a colour per side, flags
 * for what was declared, and one common width and style. A compile-time table maps each border
 * property id to its side and to the parts its text is read for. The declarations are walked in
 * list order, so a later one overwrites the slots an earlier one filled. A second pass over the
 * four sides decides which are visible, and so needs the final widths and styles.
 */
#include <array>
#include <optional>

#include "css/model/colors.h"
#include "import/import_internal.h"
#include "import/import_observer.h"

namespace cssfilter::importing {

namespace {

// These codes stay inside this file: they are compared only with one another, and the result
// carries rec::kBorderSingle or rec::kBorderDouble instead.
constexpr int32_t kStyleNone = 2;
constexpr int32_t kStyleSingle = 6;
constexpr int32_t kStyleDouble = 7;
constexpr int kAllSides = -1;

// The three switches tell which parts the text is read for. A shorthand row sets all of them, so
// the same text goes through the width, colour and style readers in turn.
struct BorderProperty {
    PropertyId id;
    int side;  // kAllSides for border
    bool style;
    bool width;
    bool color;
};

constexpr std::array<BorderProperty, 17> kBorderProperties = {{
    {prop::kBorder, kAllSides, true, true, true},
    {prop::kBorderLeft, kSideLeft, true, true, true},
    {prop::kBorderTop, kSideTop, true, true, true},
    {prop::kBorderRight, kSideRight, true, true, true},
    {prop::kBorderBottom, kSideBottom, true, true, true},
    {prop::kBorderLeftStyle, kSideLeft, true, false, false},
    {prop::kBorderTopStyle, kSideTop, true, false, false},
    {prop::kBorderRightStyle, kSideRight, true, false, false},
    {prop::kBorderBottomStyle, kSideBottom, true, false, false},
    {prop::kBorderLeftWidth, kSideLeft, false, true, false},
    {prop::kBorderTopWidth, kSideTop, false, true, false},
    {prop::kBorderRightWidth, kSideRight, false, true, false},
    {prop::kBorderBottomWidth, kSideBottom, false, true, false},
    {prop::kBorderLeftColor, kSideLeft, false, false, true},
    {prop::kBorderTopColor, kSideTop, false, false, true},
    {prop::kBorderRightColor, kSideRight, false, false, true},
    {prop::kBorderBottomColor, kSideBottom, false, false, true},
}};

namespace rec = hostformat::rec;
namespace table = hostformat::table;

constexpr uint32_t kAllColorFlags = table::kFlagBorderLeftColor | table::kFlagBorderTopColor |
                                    table::kFlagBorderRightColor | table::kFlagBorderBottomColor;

// A negative entry marks an id that is no border property. Rows are stored as int8_t, so the table
// above must not outgrow 128 rows.
constexpr std::array<int8_t, kPropertyCount> kBorderRows =
    firstRowsByKey<kPropertyCount>(kBorderProperties, [](const BorderProperty& property) { return property.id; });

static_assert([] {
    for (const BorderProperty& property : kBorderProperties)
        if (!kBorderPropertySet.has(property.id)) return false;
    return true;
}(), "every border property is in the set that lets resolveBorders walk the declarations");

const BorderProperty* borderProperty(PropertyId id) {
    // The range check must come first, because the id indexes an array of exactly kPropertyCount
    // entries.
    if (id < 0 || id >= kPropertyCount) return nullptr;
    const int8_t row = kBorderRows[static_cast<size_t>(id)];
    return row < 0 ? nullptr : &kBorderProperties[static_cast<size_t>(row)];
}


// The width a width text gives. The keywords thin, medium and thick are the pixel widths
// the shorthands give them, not sizes of the font scale.
int32_t widthOf(const ImportState& state, std::string_view text, int32_t otherwise) {
    if (const int pixels = borderWidthPixels(text); pixels != 0) return toTwips(pixels, kUnitPx);
    const Measure length = parsedMeasure(state, text);
    return length.unit == kUnitNone ? otherwise : toTwips(length.value, length.unit);
}

}  // namespace

BorderResult resolveDeclaredBorders(const ImportState& state) {
    BorderResult result;
    const std::vector<const Declaration*>& declarations = recordDeclarations(state);
    if (declarations.empty()) return result;

    // -1 means that no width was declared for the side; the last loop keeps this apart from a
    // declared 0.
    std::array<int32_t, 4> widths{-1, -1, -1, -1};
    std::array<int32_t, 4> styles{kStyleNone, kStyleNone, kStyleNone, kStyleNone};
    std::array<HostColor, 4> colors{};

    for (const Declaration* declaration : declarations) {
        if (declaration == nullptr) continue;
        const BorderProperty* property = borderProperty(declaration->propertyId());
        if (property == nullptr) continue;
        if (state.observer) state.observer->propertyRead(property->id);

        // A width text that gives no length keeps this 1. A left shorthand of solid that parses to
        // no unit thus ends as width 1 with a single line.
        int32_t width = 1;
        int32_t style = kStyleNone;
        HostColor color = 0;
        bool countsAsWidth = property->width;
        const std::string_view text = declaration->value();
        if (!text.empty()) {
            if (property->width) width = widthOf(state, text, width);
            if (property->color) color = parsedColor(state, text);
            if (property->style) {
                switch (valueIdOf(text)) {
                case val::kNone:
                    width = 0;
                    style = kStyleNone;
                    // Stores the 0 even for a property with no width part, so that a left style of
                    // none after a left width of 20 clears that width.
                    countsAsWidth = true;
                    break;
                case val::kDotted:
                case val::kDashed:
                case val::kSolid:
                case val::kGroove:
                case val::kRidge:
                case val::kInset:
                case val::kOutset:
                case val::kMedium:
                case val::kThin: style = kStyleSingle; break;
                case val::kDouble: style = kStyleDouble; break;
                case val::kThick:
                    width = 2;
                    style = kStyleSingle;
                    break;
                default: break;
                }
            }
        }
        // A text that is no colour gives no colour, rather than an invalid one marked as given.
        const bool colorUsable = property->color && color != kNoColor;

        // A border declaration replaces the widths and styles of all sides, but without a usable
        // colour it leaves earlier colours and their flags in place. It does not touch
        // declaredSides, which records single-side declarations.
        if (property->side == kAllSides) {
            widths.fill(width);
            styles.fill(style);
            if (colorUsable) {
                colors.fill(color);
                result.colorFlags = kAllColorFlags;
            }
            continue;
        }
        const int side = property->side;
        if (countsAsWidth) widths[side] = width;
        if (property->style) styles[side] = style;
        if (colorUsable) {
            colors[side] = color;
            result.colorFlags |= kTableBorderColorFlags[side];
        }
        // A style alone marks the side as declared while its width may still be -1.
        if (countsAsWidth || property->style) result.declaredSides |= kTableBorderWidthFlags[side];
    }

    int32_t commonStyle = 0;
    bool anyVisible = false;
    for (int side = kSideLeft; side <= kSideBottom; ++side) {
        if (widths[side] > 0 && styles[side] != kStyleNone) {
            if (!anyVisible) {
                result.commonWidth = widths[side];
                commonStyle = styles[side];
                anyVisible = true;
            } else {
                // The common width is the smallest visible one, and differing styles fall back to
                // single: 40 double and 20 single give 20 and single. A further double side also
                // differs from single, so the result stays single.
                if (widths[side] < result.commonWidth) result.commonWidth = widths[side];
                if (styles[side] != commonStyle) commonStyle = kStyleSingle;
            }
            result.sideFlags |= kParagraphBorderSideFlags[side];
            result.reported = true;
        } else if (widths[side] >= 0) {
            // A declared width without a visible style becomes 0 but still counts as reported; an
            // undeclared side keeps its -1.
            widths[side] = 0;
            result.reported = true;
        }
    }
    // When only colours were declared, this is skipped and just the colours and their flags are
    // returned. With no visible side commonStyle is still 0, which selects the single bit.
    if (result.reported || result.declaredSides != 0) {
        result.sideFlags |= commonStyle == kStyleDouble ? rec::kBorderDouble : rec::kBorderSingle;
        result.widths = widths;
    }
    result.colors = colors;
    return result;
}

}  // namespace cssfilter::importing
