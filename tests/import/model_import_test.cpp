// Records from style sheets built directly in the model, for declarations the reader
// never makes: shorthand properties under their own names, keywords its checks refuse,
// texts it would trim, and null selectors.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "css/model/stylesheet_model.h"
#include "channel/channels.h"
#include "hostformat/style_records.h"
#include "import/import_internal.h"
#include "record_expectations.h"

namespace cssfilter::test {
namespace {

namespace rec = hostformat::rec;
namespace table = hostformat::table;

using Declarations = std::vector<std::pair<PropertyId, std::string>>;

// An import whose Stylesheet is filled by the test instead of the reader.
class ModelImport {
public:
    // Takes the decoding step that comes before parsing in an import. The text "x" only stands in
    // for a sheet: this class calls no parser, so the rules come from addRule alone.
    ModelImport() { importer_.decodeInputText(); }
    // The handle stays null when run was not called or produced no block, hence the check. The
    // block belongs to this object; run hands out only decoded copies of its bytes.
    ~ModelImport() {
        if (styles_ != nullptr) GlobalFree(styles_);
    }
    // A copy would free the same block a second time, and its importer could still point at the
    // styles_ of the object it was copied from.
    ModelImport(const ModelImport&) = delete;
    ModelImport& operator=(const ModelImport&) = delete;

    // Builds one rule through the same factory interface for selectors and declarations, with no
    // reader in between. The value texts therefore reach the model as written, such as " Arial, x"
    // with its leading blank. Call it before run, which emits whatever rules the stylesheet holds
    // by then.
    void addRule(const std::vector<const char*>& selectors, const Declarations& declarations) {
        const StyleFactory& factory = styleFactory();
        SelectorList list;
        // A null text becomes a null entry in the list, not a selector with an empty name; the
        // last test needs the two kept apart.
        for (const char* text : selectors) list.push_back(text == nullptr ? nullptr : factory.newSimpleSelector(text));
        DeclarationList values;
        for (const auto& [id, value] : declarations) values.push_back(factory.newDeclaration(id, value));
        importer_.stylesheet.addRule(factory.newRule(&list, &values));
    }

    // Emits the records from the model and decodes the resulting block. The importer writes its
    // handle to styles_ through the pointer it was given at construction, so styles_ can be read
    // only after emitRecords.
    DecodedList run() {
        importing::ImportState state(importer_, nullptr);
        importing::emitRecords(state);
        const size_t size = GlobalSize(styles_);
        // The pointer holds only while the block is locked, so the bytes are copied out before
        // GlobalUnlock and decoded from the copy.
        const auto* p = static_cast<const uint8_t*>(GlobalLock(styles_));
        const Bytes bytes(p, p + size);
        GlobalUnlock(styles_);
        return decodeStyleList(bytes);
    }

private:
    // Declared before importer_, whose initializer takes its address; members are destroyed in
    // reverse, so the handle also outlives the importer.
    HGLOBAL styles_ = nullptr;
    CssImporter importer_{0, 0, "x", &styles_, 0, 0};
};

// Pairs the expected record with the declarations that should give it. The declarations stand in
// for the CSS text of the RecordCase, which stays empty here.
struct ModelCase {
    RecordCase expected;
    Declarations declarations;
};

// The presence bits that the rows start from, 0x101000. A row adds its own with OR: 0x180 for a
// border gives 0x101180.
constexpr int64_t kBase = 0x100000 | 0x1000;

// Fixes the record name to "p", which must match the selector that the loop below gives to
// addRule.
ModelCase modelCase(std::string what, Declarations declarations, Frame frame, std::vector<Field> fields,
                    std::vector<ExpectedItem> items) {
    return {{std::move(what), "", "p", frame, std::move(fields), std::move(items)}, std::move(declarations)};
}

TEST(ImportFromModel, DeclarationsTheReaderNeverMakes) {
    // Puts display: block ahead of the given declarations. Rows built with it expect the item (1,
    // 7) for that display besides their border fields; the margin row, which has no display,
    // expects no such item.
    const auto blockWith = [](Declarations more) {
        Declarations d = {{prop::kDisplay, "block"}};
        d.insert(d.end(), more.begin(), more.end());
        return d;
    };
    // Lists the expected font name twice, as bytes and as 16-bit units. For " Arial" the A has
    // index 1, so it is looked for at kFontName + 1 and at kFontNameW + 2. The cast keeps a
    // character above 0x7F from turning negative.
    const auto face = [](std::string_view name) {
        std::vector<Field> fields;
        for (size_t i = 0; i < name.size(); ++i) {
            fields.push_back(u8At(rec::kFontName + i, static_cast<unsigned char>(name[i])));
            fields.push_back(u16At(rec::kFontNameW + 2 * i, static_cast<unsigned char>(name[i])));
        }
        // A named face comes with this flag. The row with a text of commas only lists neither a
        // name nor the flag.
        fields.push_back(u32At(rec::kCharFlags, 0x1));
        return fields;
    };
    // Lengths are expected in twentieths of a point: 2pt of padding is 40 on each side, 1pt of
    // margin is 20. The margin row expects each value twice, in a record field and in an item from
    // 4 to 7. After display values such as inherit and compact, color: red must leave no field,
    // because the record ends there. The keywords hebrew and bold both give list type 3, the type
    // that decimal gets.
    const ModelCase cases[] = {
        modelCase("a display keyword outside the table stops the record without an item",
                  {{prop::kDisplay, "inherit"}, {prop::kColor, "red"}}, Frame::Bare, {}, {}),
        modelCase("compact", {{prop::kDisplay, "compact"}, {prop::kColor, "red"}}, Frame::Bare, {}, {plainItem(1, 9)}),
        modelCase("marker", {{prop::kDisplay, "marker"}}, Frame::Bare, {}, {plainItem(1, 10)}),
        modelCase("the border shorthand with a style only", blockWith({{prop::kBorder, "solid"}}), Frame::Mapped,
                  {u16At(rec::kBorderWidth, 1), u16At(rec::kBorderFlags, 0x2F), u32At(rec::kParaPresence, kBase | 0x180)},
                  {plainItem(1, 7)}),
        modelCase("thick in a style position sets a width of 2", blockWith({{prop::kBorder, "thick"}}), Frame::Mapped,
                  {u16At(rec::kBorderWidth, 2), u16At(rec::kBorderFlags, 0x2F), u32At(rec::kParaPresence, kBase | 0x180)},
                  {plainItem(1, 7)}),
        modelCase("a side shorthand with a double line", blockWith({{prop::kBorderTop, "double"}}), Frame::Mapped,
                  {u16At(rec::kBorderWidth, 1), u16At(rec::kBorderFlags, 0x44), u32At(rec::kParaPresence, kBase | 0x180)},
                  {plainItem(1, 7)}),
        modelCase("the border shorthand with a colour on a table cell writes nothing undeclared",
                  {{prop::kDisplay, "table-cell"}, {prop::kBorder, "red"}}, Frame::Mapped, {}, {tablePartItem(19)}),
        modelCase("the padding shorthand", {{prop::kDisplay, "table-cell"}, {prop::kPadding, "2pt"}}, Frame::Mapped, {},
                  {tablePartItem(19, {u16At(table::kPaddingLeft, 40), u16At(table::kPaddingTop, 40),
                                      u16At(table::kPaddingRight, 40), u16At(table::kPaddingBottom, 40),
                                      u32At(table::kTableFlags, 0xF0)})}),
        modelCase("the margin shorthand", {{prop::kMargin, "1pt"}}, Frame::Mapped,
                  {u16At(rec::kLeftIndent, 20), u16At(rec::kSpaceBefore, 20), u16At(rec::kRightIndent, 20),
                   u16At(rec::kSpaceAfter, 20), u32At(rec::kParaPresence, kBase | 0x36)},
                  {i32Item(4, 4, 20), i32Item(5, 4, 20), i32Item(6, 4, 20), i32Item(7, 4, 20)}),
        modelCase("a family whose first piece begins with a blank keeps it", {{prop::kFontFamily, " Arial, x"}},
                  Frame::Mapped, face(" Arial"), {}),
        modelCase("a family text of commas only names no face", {{prop::kFontFamily, ",,"}}, Frame::Mapped, {}, {}),
        modelCase("a list type the reader refuses is numbered", {{prop::kListStyleType, "hebrew"}}, Frame::Mapped,
                  {u16At(rec::kListType, 3), u16At(rec::kListParam6, 32), u16At(rec::kListParam4, 1),
                   u8At(rec::kListParam2, 32), u32At(rec::kParaPresence, kBase | 0x800 | 0x8000 | 0x80000 | 0x40000)},
                  {}),
        modelCase("a keyword of another property is numbered too", {{prop::kListStyleType, "bold"}}, Frame::Mapped,
                  {u16At(rec::kListType, 3), u16At(rec::kListParam6, 32), u16At(rec::kListParam4, 1),
                   u8At(rec::kListParam2, 32), u32At(rec::kParaPresence, kBase | 0x800 | 0x8000 | 0x80000 | 0x40000)},
                  {}),
    };
    // Each case gets an import of its own. The rules are all named p, so in a shared import they
    // would meet under one name and the record would mix several cases.
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.expected.what);
        ModelImport import;
        import.addRule({"p"}, c.declarations);
        const DecodedList list = import.run();
        // An assertion that ends the test, since the next line indexes the first record.
        ASSERT_EQ(list.records.size(), 1u);
        expectRecordMatches(c.expected, list.records[0]);
    }
}

// Two null entries around "p" must add no records and not hide the name between them, while an
// empty name is still a name and gets a record of its own. Three entries and one empty name thus
// give two records, in the order of the rules.
TEST(ImportFromModel, NullSelectorsAndEmptyNamesGiveWhatTheyShould) {
    ModelImport import;
    import.addRule({nullptr, "p", nullptr}, {{prop::kColor, "red"}});
    import.addRule({""}, {{prop::kColor, "red"}});
    const DecodedList list = import.run();
    ASSERT_EQ(list.records.size(), 2u);
    EXPECT_EQ(list.records[0].narrowName(), "p");
    EXPECT_EQ(list.records[1].narrowName(), "");
    // The size is 2 even for a name without characters, so this field is not a plain character
    // count.
    EXPECT_EQ(list.records[1].fixed().u16(rec::kNameSize), 2);
    // Red is 0xFF because the red part sits in the lowest byte. It also shows that the
    // declarations of a nameless rule are still applied.
    EXPECT_EQ(list.records[1].fixed().u32(rec::kTextColor), 0xFFu);
}

}  // namespace
}  // namespace cssfilter::test
