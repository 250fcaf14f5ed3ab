// Writes the binary seeds of the export and dump targets: StyleLists imported from sheets of
// the import corpus, those lists wrapped into StyleBlocks, and StyleBlocks built field by field
// to reach what the wrapped ones do not (the second table, first-table entries with data,
// "[NORMAL]", based-on chains and numbers out of range, character styles, fonts, colours).
// Usage: fuzz_make_seeds CORPUS_DIR   (the seeds go to CORPUS_DIR/export and CORPUS_DIR/dump)
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "hostformat/style_records.h"
#include "support/fuzz_support.h"
#include "support/style_block_builder.h"

namespace {

using cssfilter::ByteView;
using cssfilter::fuzz::Bytes;
using cssfilter::test::FirstTableEntry;
using cssfilter::test::RecordBuilder;
using cssfilter::test::StyleBlockBuilder;
namespace rec = cssfilter::hostformat::rec;

// ofstream does not create directories, so the export and dump directories must already exist. A
// failed open is caught by the same test as a failed write, since writing to an unopened stream
// leaves it in a failed state.
bool writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration. A file that cannot be opened reads as empty and yields just the NUL.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // importDirect passes on a bare pointer, so the sheet needs a terminator of its own.
    bytes.push_back(0);
    return bytes;
}

// The basedOn numbers fit the records counted from 1: Heading 2 names 2, Heading 1; the list
// styles name 4, Body Text; Strong names 7, Emphasis. Inserting a record in the middle therefore
// means renumbering those after it.
Bytes styledBlock() {
    // In the two character styles the charFlags match the fields that are set, so add a flag along
    // with a field. The apostrophe in O'Hara puts a quote character into a font name.
    return StyleBlockBuilder()
        .version(1300)
        .firstTable({{2, 4}, {0, 0}})
        .secondTable({0, 6})
        .add(RecordBuilder("[Normal]").fontName("Times New Roman").fontSize(-200).lineSpacing(100))
        .add(RecordBuilder("Heading 1")
                 .basedOn(1)
                 .fontName("Arial")
                 .fontSize(-320)
                 .fontWeight(700)
                 .paraFlags(rec::kAlignCenter | rec::kKeepWithNext)
                 .spaceBefore(240)
                 .spaceAfter(120)
                 .lineSpacing(rec::kLineSpacingExact | 360)
                 .textColor(0x00203040))
        .add(RecordBuilder("Heading 2").basedOn(2).fontName("Arial").fontSize(-280).fontWeight(700).italic(1))
        .add(RecordBuilder("Body Text")
                 .basedOn(1)
                 .leftIndent(720)
                 .rightIndent(-360)
                 .firstLineIndent(-240)
                 .borderFlags(rec::kBorderLeft | rec::kBorderBottom | rec::kBorderDouble)
                 .borderWidth(30)
                 .borderDistance(60)
                 .backColor(0x00F0F0F0))
        .add(RecordBuilder("List Bullet").basedOn(4).listType(rec::kListBullet).bulletChar(0xB7))
        .add(RecordBuilder("List Number").basedOn(4).listType(rec::kListUpperRoman))
        .add(RecordBuilder("Emphasis", rec::kStyleCharacter)
                 .charFlags(rec::kCharItalic | rec::kCharUnderline | rec::kCharTextColor | rec::kCharFontName)
                 .italic(1)
                 .underline(1)
                 .fontName("O'Hara")
                 .textColor(0x000000FF))
        .add(RecordBuilder("Strong", rec::kStyleCharacter).charFlags(rec::kCharFontWeight).fontWeight(700).basedOn(7))
        .bytes();
}

// Counted from 1, C names B, B names D further down, and D, the fifth, names itself, so following
// the chain from C never reaches an end. E has a negative number and F one far beyond the nine
// records.
Bytes basedOnBlock() {
    // The first five records share a spaceBefore of 20, so A repeats its base's value there, while
    // the Georgia of Body is absent from A. Keep these equalities when editing, or the inherited
    // and repeated cases disappear.
    return StyleBlockBuilder()
        .add(RecordBuilder("Body").spaceBefore(20).fontName("Georgia"))
        .add(RecordBuilder("A").basedOn(1).spaceBefore(20))
        .add(RecordBuilder("B").basedOn(5).spaceBefore(20).fontName("Georgia"))
        .add(RecordBuilder("C").basedOn(3).spaceBefore(20).lineSpacing(100))
        .add(RecordBuilder("D").basedOn(5).spaceBefore(20).listType(rec::kListDecimal))
        .add(RecordBuilder("E").basedOn(-3).spaceBefore(40))
        .add(RecordBuilder("F").basedOn(32767).spaceBefore(40))
        .add(RecordBuilder("[NORMAL]").spaceBefore(60))
        .add(RecordBuilder("G", 0).spaceBefore(60))
        .bytes();
}

// The gap, the uneven table entries and the trailing bytes keep the parts from lying back to back,
// so a reader has to go by the block's own offsets and sizes. The escapes in the second name keep
// this source plain ASCII while the record gets letters outside it.
Bytes firstTableBlock() {
    return StyleBlockBuilder()
        .version(900)
        .gapBeforeFirstTable(10)
        .firstTable({{5, 12}, {1, 0}, {0, 3}})
        .sectionSizes(40, 2, 4)
        .add(RecordBuilder("x").spaceAfter(100).items(20))
        .add(RecordBuilder(u"\u00e9t\u00e9").fontSize(-240))
        .trailingBytes(16)
        .bytes();
}

}  // namespace

int main(int argc, char** argv) {
    // Exit codes: 2 for wrong usage, 1 when a sheet does not import or a seed cannot be written, 0
    // otherwise.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    const std::string corpus = argv[1];
    bool ok = true;
    for (const char* sheet : {"example", "names-and-kinds", "shorthands"}) {
        // The name is made a std::string for the comparison because == on two char pointers
        // compares addresses, not text.
        const std::string source = corpus + (std::string(sheet) == "example" ? "/import/" : "/roundtrip/") + sheet + ".css";
        const cssfilter::fuzz::Outcome list = cssfilter::fuzz::importDirect(readFile(source));
        // Ends the run at once, as there is no list to write or wrap; seeds written for earlier
        // sheets stay on disk.
        if (list.code != 0) {
            std::fprintf(stderr, "%s does not import: %u\n", source.c_str(), list.code);
            return 1;
        }
        // styleListRecords may be used here without a further check, since importDirect aborts on
        // a malformed list.
        const Bytes block = cssfilter::fuzz::wrapInStyleBlock(
            cssfilter::fuzz::styleListRecords(ByteView(list.bytes.data(), list.bytes.size())));
        // The write stands to the left of && so that it runs even after an earlier failure. With
        // ok first, one failed file would silently skip the rest.
        ok = writeFile(corpus + "/dump/" + sheet + ".stylelist", list.bytes) && ok;
        ok = writeFile(corpus + "/export/" + sheet + "-wrapped.styleblock", block) && ok;
    }
    // The builder functions take no input, so calling one twice puts identical bytes into the
    // export and dump directories.
    ok = writeFile(corpus + "/export/second-table.styleblock", styledBlock()) && ok;
    ok = writeFile(corpus + "/dump/second-table.styleblock", styledBlock()) && ok;
    ok = writeFile(corpus + "/export/based-on.styleblock", basedOnBlock()) && ok;
    ok = writeFile(corpus + "/export/first-table.styleblock", firstTableBlock()) && ok;
    ok = writeFile(corpus + "/dump/first-table.styleblock", firstTableBlock()) && ok;
    return ok ? 0 : 1;
}
