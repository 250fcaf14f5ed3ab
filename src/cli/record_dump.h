#pragma once
// A StyleList or StyleBlock decoded for people: what `cssfilter dump` shows, as data, so
// that the text and the JSON form show exactly the same things.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace cssfilter::cli {

struct ShownField {
    std::string name;
    bool isText = false;
    int64_t number = 0;    // the raw value of a numeric field
    std::string text;      // the value as people read it; the text itself for a text field
    std::optional<bool> present;  // the presence bit, for a field that has one
};

struct ShownItem {
    size_t offset = 0;  // from the record's start
    uint32_t size = 0;
    uint32_t type = 0;
    uint32_t value = 0;
    uint32_t payloadType = 0;
    std::optional<int64_t> payload;
    std::string text;  // value and payload as people read them
    bool hasTableFormat = false;
    std::vector<ShownField> tableFormat;
};

struct ShownRecord {
    size_t position = 0;  // 1-based, as basedOn counts
    size_t offset = 0;    // from the container's start
    std::string name;
    uint32_t recordSize = 0;
    uint16_t styleKind = 0;
    int16_t basedOn = 0;
    uint16_t nameSize = 0;
    std::vector<ShownField> fields;
    std::vector<ShownItem> items;
};

struct ShownContainer {
    bool isStyleList = false;
    size_t size = 0;
    // StyleBlock only.
    uint16_t version = 0;
    uint16_t firstTableCount = 0;
    uint32_t firstTableOffset = 0;
    uint16_t secondTableCount = 0;
    uint32_t secondTableOffset = 0;
    size_t sectionOffset = 0;
    uint32_t sectionLength = 0;
    std::vector<ShownRecord> records;
};

// Tells a StyleList from a StyleBlock by its header and decodes it; a file failure when
// it is neither or when anything in it reaches past its bounds.
ShownContainer decodeContainer(ByteView file);

// With `onlyStyle`, only the records of that name are shown; the header counts them all.
std::string renderText(const ShownContainer& container, const std::string& onlyStyle = {});
std::string renderJson(const ShownContainer& container, const std::string& onlyStyle = {});

}  // namespace cssfilter::cli
