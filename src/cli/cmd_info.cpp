// cssfilter info: the FilterInfo record as GetFilterInfo fills it.
#include <array>
#include <string>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/filter_binding.h"
#include "cli/io.h"
#include "common/bytes.h"
#include "hostformat/style_records.h"

namespace cssfilter::cli {

namespace {

namespace info = hostformat::info;

// One named field: the bytes from `offset` up to, not including, `offset + width`.
struct InfoField {
    const char* name;
    size_t offset;
    uint8_t width;
};

constexpr InfoField kInfoFields[] = {
    {"cbSize", info::kCbSize, 4},
    {"lowestVersion", info::kLowestVersion, 4},
    {"highestVersion", info::kHighestVersion, 4},
    {"hostConstant32", info::kHostConstant32, 4},
    {"hostConstant16", info::kHostConstant16, 2},
};

// Tests the half-open range of each field: a 4-byte field at offset 8 would claim bytes 8 to 11
// and leave 12 unnamed.
bool isNamedByte(size_t offset) {
    for (const InfoField& field : kInfoFields) {
        if (offset >= field.offset && offset < field.offset + field.width) return true;
    }
    return false;
}

}  // namespace

int runInfo(const Arguments& args) {
    parseArguments("info", args, {}, false);
    const FilterEntryPoints filter = bindFilter();

    std::array<uint8_t, info::kSize> record{};
    // The record starts as zeros and gets its own size before the call, so a nonzero byte found
    // later outside the named fields was put there by the call.
    ByteSpan(record.data(), record.size()).putU32(info::kCbSize, static_cast<uint32_t>(record.size()));
    filter.getFilterInfo(record.data());

    const ByteView fields(record.data(), record.size());
    std::string text;
    for (const InfoField& field : kInfoFields) {
        std::string line = field.name;
        // Pads to 16 columns; the longest names have 14 letters. A name over 16 would be cut here.
        line.resize(16, ' ');
        // Any width but 4 is read as 16 bits, so a field of another width needs its own case here.
        text += line + std::to_string(field.width == 4 ? fields.u32(field.offset) : fields.u16(field.offset)) + "\n";
    }
    // Every other byte of the record is zero; say so only when one is not.
    for (size_t offset = 0; offset < record.size(); ++offset) {
        if (!isNamedByte(offset) && fields.u8(offset) != 0) {
            text += "byte " + std::to_string(offset) + " is " + std::to_string(fields.u8(offset)) + " (expected 0)\n";
        }
    }
    Output out("-");
    out.write(text);
    out.commit();
    return kExitOk;
}

}  // namespace cssfilter::cli
