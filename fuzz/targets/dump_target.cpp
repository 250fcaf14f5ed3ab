// The readers behind `cssfilter dump` on arbitrary bytes: the StyleList and StyleBlock readers
// refuse with a BlockFormatError or give records that lie inside the block, and the tool's
// decoding and both renderings end in a file failure or in text, never in anything else.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/cli.h"
#include "cli/record_dump.h"
#include "common/bytes.h"
#include "hostformat/block_readers.h"
#include "hostformat/style_records.h"
#include "support/fuzz_support.h"

using namespace cssfilter;
using namespace cssfilter::fuzz;

namespace {

namespace hf = cssfilter::hostformat;

// The size test comes before the subtraction, which would otherwise wrap for a part larger than
// the block. In a block of 100 bytes, a part of 20 may start at offset 80 at the latest.
bool inside(ByteView block, ByteView part) {
    return part.data() >= block.data() && part.size() <= block.size() &&
           static_cast<size_t>(part.data() - block.data()) <= block.size() - part.size();
}

void readAsStyleList(ByteView block) {
    hf::StyleListView list;
    try {
        list = hf::readStyleList(block);
    } catch (const hf::BlockFormatError&) {
        // A refusal is cross-checked: styleListProblem must find something wrong with the same
        // bytes, so a reader that refuses too much is caught as well.
        check(!styleListProblem(block).empty(), "the StyleList reader refused a well-formed list");
        return;
    } catch (const OutOfBlock&) {
        checkFailed("the StyleList reader read past the block instead of refusing it");
    }
    check(list.records.size() == list.recordCount, "the StyleList reader gave other than recordCount records");
    // The expected start of the next record. Each record has to begin where the one before it
    // ended, which rules out gaps and overlaps.
    size_t pos = hf::list::kHeaderSize;
    for (const ByteView& record : list.records) {
        check(record.data() == block.data() + pos, "the StyleList reader's records do not follow each other");
        check(hf::recordFrameIsSound(record), "the StyleList reader gave a record without its fixed part and name");
        pos += record.size();
    }
    // Header and records together must use up the block, so bytes left over after the last record
    // fail here. With no records, the header alone has to be the whole block.
    check(pos == block.size(), "the StyleList reader's records do not end with the block");
}

void readAsStyleBlock(ByteView block) {
    hf::StyleSectionView section;
    try {
        section = hf::readStyleBlock(block);
    } catch (const hf::BlockFormatError&) {
        return;
    } catch (const OutOfBlock&) {
        checkFailed("the StyleBlock reader read past the block instead of refusing it");
    }
    // Checked whether or not the section holds styles. An offset equal to the block size passes,
    // as it lies at the end and not past it.
    check(section.sectionOffset <= block.size(), "the style section lies past the block");
    if (!section.holdsStyles) {
        check(section.records.empty(), "a section without styles gave records");
        return;
    }
    check(section.records.size() == section.recordCount, "the StyleBlock reader gave other than the count of records");
    // Unlike the list's records, these only have to lie inside the block; their order and the
    // space between them are not checked.
    for (const ByteView& record : section.records) {
        check(inside(block, record), "the StyleBlock reader gave a record outside the block");
        check(hf::recordFrameIsSound(record), "the StyleBlock reader gave a record without its fixed part and name");
    }
}

// Only a CliFailure counts as an orderly refusal; another exception type leaves this function
// uncaught. The renderings run outside the try, so once decoding has succeeded even a CliFailure
// from them escapes.
void decodeAsTheToolDoes(ByteView block) {
    cli::ShownContainer shown;
    try {
        shown = cli::decodeContainer(block);
    } catch (const cli::CliFailure& failure) {
        check(failure.status == cli::kExitBadFile, "the dump decoding failed with other than a file failure");
        check(!failure.message.empty(), "the dump decoding failed without saying why");
        return;
    }
    const std::string text = cli::renderText(shown);
    const std::string json = cli::renderJson(shown);
    check(!text.empty() && !json.empty(), "a decoded container rendered as nothing");
    // Looks only at the first character and the last one before the trailing line ends, so
    // "{...}\r\n" passes; the JSON between is not parsed. front() needs the non-empty text checked
    // just above.
    check(json.front() == '{' && json.find_last_not_of("\r\n") != std::string::npos &&
              json[json.find_last_not_of("\r\n")] == '}',
          "the JSON rendering is not one object");
}

}  // namespace

// The three passes are independent: bytes that one reader refuses still go to the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ByteView block(data, size);
    readAsStyleList(block);
    readAsStyleBlock(block);
    decodeAsTheToolDoes(block);
    return 0;
}
