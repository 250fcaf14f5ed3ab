// cssfilter info: the FilterInfo record as GetFilterInfo fills it.
#include <array>
#include <string>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/filter_binding.h"
#include "cli/io.h"
#include "common/bytes.h"
#include "filter/exports.h"

namespace cssfilter::cli {

namespace {

// FilterInfo: cbSize, the accepted host format versions, and two constants the host reads.
constexpr size_t kCbSize = 0;
constexpr size_t kLowestVersion = 4;
constexpr size_t kHighestVersion = 8;
constexpr size_t kConstant12 = 12;
constexpr size_t kConstant22 = 22;

struct InfoField {
    const char* name;
    size_t offset;
    uint8_t width;
};

constexpr InfoField kInfoFields[] = {
    {"cbSize", kCbSize, 4},
    {"lowestVersion", kLowestVersion, 4},
    {"highestVersion", kHighestVersion, 4},
    {"constant12", kConstant12, 4},
    {"constant22", kConstant22, 2},
};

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

    std::array<uint8_t, kFilterInfoSize> record{};
    ByteSpan(record.data(), record.size()).putU32(kCbSize, static_cast<uint32_t>(record.size()));
    filter.getFilterInfo(record.data());

    const ByteView info(record.data(), record.size());
    std::string text;
    for (const InfoField& field : kInfoFields) {
        std::string line = field.name;
        line.resize(16, ' ');
        text += line + std::to_string(field.width == 4 ? info.u32(field.offset) : info.u16(field.offset)) + "\n";
    }
    // Every other byte of the record is zero; say so only when one is not.
    for (size_t offset = 0; offset < record.size(); ++offset) {
        if (!isNamedByte(offset) && info.u8(offset) != 0) {
            text += "byte " + std::to_string(offset) + " is " + std::to_string(info.u8(offset)) + " (expected 0)\n";
        }
    }
    Output out("-");
    out.write(text);
    out.commit();
    return kExitOk;
}

}  // namespace cssfilter::cli
