// The bundled example sheet, read from the source tree through wine's mapping of Unix
// paths, imported by the DLL into a StyleList whose records fill it exactly.
#include <fstream>
#include <iterator>

#include "common/bytes.h"
#include "host_loader.h"
#include "hostformat/style_records.h"

namespace cssfilter::host {
namespace {

TEST_F(HostTest, BundledExampleImportsIntoAWellFormedStyleList) {
    std::ifstream in(CSSFILTER_SOURCE_DIR "/examples/example.css", std::ios::binary);
    ASSERT_TRUE(in) << "cannot read " CSSFILTER_SOURCE_DIR "/examples/example.css";
    const std::string css((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(css.empty());

    HGLOBAL styles = nullptr;
    ASSERT_EQ(filter.qvImport(0, 0, css.c_str(), &styles, 0, 0), 0);
    ASSERT_NE(styles, nullptr);
    const std::vector<uint8_t> bytes = GlobalBlock::blockBytes(styles);
    GlobalFree(styles);

    const ByteView list(bytes.data(), bytes.size());
    ASSERT_GE(bytes.size(), hostformat::list::kHeaderSize);
    EXPECT_EQ(list.u32(hostformat::list::kBlockSize), bytes.size());
    EXPECT_EQ(list.u32(hostformat::list::kFirstRecordOffset), hostformat::list::kHeaderSize);
    const uint32_t count = list.u32(hostformat::list::kRecordCount);
    EXPECT_GT(count, 0u);

    size_t offset = hostformat::list::kHeaderSize;
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        ASSERT_TRUE(list.contains(offset, hostformat::rec::kFixedSize));
        const uint32_t size = list.u32(offset + hostformat::rec::kRecordSize);
        const uint16_t nameSize = list.u16(offset + hostformat::rec::kNameSize);
        ASSERT_GE(size, hostformat::rec::kFixedSize + nameSize);
        ASSERT_TRUE(list.contains(offset, size));
        // The name is NUL-terminated UTF-16 and not empty.
        ASSERT_GE(nameSize, 4u);
        EXPECT_EQ(list.u16(offset + hostformat::rec::kName + nameSize - 2), 0u);
        EXPECT_NE(list.u16(offset + hostformat::rec::kName), 0u);
        offset += size;
    }
    EXPECT_EQ(offset, bytes.size());
}

}  // namespace
}  // namespace cssfilter::host
