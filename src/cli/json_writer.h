#pragma once
// A small writer of one JSON document, indented two spaces per level. Strings are taken
// as UTF-8; bytes that do not form UTF-8 come out as U+FFFD.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cssfilter::cli {

class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    // The name of the next member of the current object.
    JsonWriter& key(std::string_view name);

    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text);  // null gives JSON null
    JsonWriter& value(int64_t number);
    JsonWriter& value(uint64_t number);
    JsonWriter& value(uint32_t number) { return value(static_cast<int64_t>(number)); }
    JsonWriter& value(int number) { return value(static_cast<int64_t>(number)); }
    JsonWriter& value(bool flag);
    JsonWriter& null();

    // The document, with a final line end; every object and array must be closed.
    std::string finish();

    static std::string quoted(std::string_view text);

private:
    void beforeValue();
    void newline();

    struct Level {
        bool isObject;
        bool empty;
    };
    std::string out_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

}  // namespace cssfilter::cli
