/*
 * Appends one JSON document to a string, with levels_ as the stack of open containers. Each value
 * and each begin call first passes beforeValue, which writes the comma and line break or throws
 * std::logic_error for a misplaced call. key writes its own comma and line break and sets
 * afterKey_, so the value after it stays on the same line. finish hands the text out only once the
 * stack is empty.
 */
#include "cli/json_writer.h"

#include <cstdio>
#include <stdexcept>

#include "common/utf8.h"

namespace cssfilter::cli {

std::string JsonWriter::quoted(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"': out += "\\\""; ++i; continue;
            case '\\': out += "\\\\"; ++i; continue;
            case '\b': out += "\\b"; ++i; continue;
            case '\f': out += "\\f"; ++i; continue;
            case '\n': out += "\\n"; ++i; continue;
            case '\r': out += "\\r"; ++i; continue;
            case '\t': out += "\\t"; ++i; continue;
            default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
            ++i;
            continue;
        }
        const Utf8Sequence sequence = readUtf8(text, i);
        if (!sequence.valid) {
            out += "\\ufffd";
            // Only one byte is passed over, so each bad byte gives its own replacement and a good
            // sequence right after it is kept.
            ++i;
            continue;
        }
        out.append(text.substr(i, sequence.length));
        i += sequence.length;
    }
    out += '"';
    return out;
}

void JsonWriter::newline() {
    out_ += '\n';
    // The end calls pop their level before they come here, so a closing bracket lines up with its
    // opener's line. Two open levels give four spaces.
    out_.append(levels_.size() * 2, ' ');
}

void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) {
        if (!out_.empty()) throw std::logic_error("JSON: a second top-level value");
        return;
    }
    Level& level = levels_.back();
    if (level.isObject) throw std::logic_error("JSON: an object member without a key");
    if (!level.empty) out_ += ',';
    level.empty = false;
    newline();
}

JsonWriter& JsonWriter::key(std::string_view name) {
    // A second key before the first one's value is refused as well.
    if (levels_.empty() || !levels_.back().isObject || afterKey_) throw std::logic_error("JSON: a key outside an object");
    Level& level = levels_.back();
    if (!level.empty) out_ += ',';
    level.empty = false;
    newline();
    out_ += quoted(name);
    out_ += ": ";
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::beginObject() {
    beforeValue();
    out_ += '{';
    levels_.push_back({true, true});
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    beforeValue();
    out_ += '[';
    levels_.push_back({false, true});
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    if (levels_.empty() || !levels_.back().isObject || afterKey_) throw std::logic_error("JSON: unbalanced object");
    // Read before the pop removes it; an empty object stays on one line as {}.
    const bool empty = levels_.back().empty;
    levels_.pop_back();
    if (!empty) newline();
    out_ += '}';
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    // afterKey_ needs no test: it is set only inside an object and cleared by the next value.
    if (levels_.empty() || levels_.back().isObject) throw std::logic_error("JSON: unbalanced array");
    const bool empty = levels_.back().empty;
    levels_.pop_back();
    if (!empty) newline();
    out_ += ']';
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    beforeValue();
    out_ += quoted(text);
    return *this;
}

// Without this overload a char pointer would convert to bool and print true.
JsonWriter& JsonWriter::value(const char* text) {
    if (!text) return null();
    return value(std::string_view(text));
}

JsonWriter& JsonWriter::value(int64_t number) {
    beforeValue();
    out_ += std::to_string(number);
    return *this;
}

JsonWriter& JsonWriter::value(uint64_t number) {
    beforeValue();
    out_ += std::to_string(number);
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    beforeValue();
    out_ += flag ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    beforeValue();
    out_ += "null";
    return *this;
}

std::string JsonWriter::finish() {
    if (!levels_.empty() || afterKey_ || out_.empty()) throw std::logic_error("JSON: unfinished document");
    return out_ + "\n";
}

}  // namespace cssfilter::cli
