/*
 * Checks the text a JsonWriter gives and the calls it refuses. Quoting is tested alone, through
 * the static quoted(), and then one nested document is built by chained calls and compared whole
 * with what finish() returns. The last test makes calls out of order and expects std::logic_error.
 */
#include "cli/json_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using cssfilter::cli::JsonWriter;

namespace {

TEST(CliJsonWriter, QuotesEveryCharacterThatJsonForbidsRaw) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"tab\tnl\ncr\r", "\"tab\\tnl\\ncr\\r\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        {"\xff", "\"\\ufffd\""},
        {"\xc0\x80", "\"\\ufffd\\ufffd\""},            // overlong NUL
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a surrogate in UTF-8
        {"\xe2\x82", "\"\\ufffd\\ufffd\""},            // cut short
        {"/", "\"/\""},
    };
    for (const Case& c : cases) EXPECT_EQ(JsonWriter::quoted(c.in), c.out) << c.in;
}

TEST(CliJsonWriter, NestsObjectsAndArraysWithCommasAndIndentation) {
    JsonWriter json;
    json.beginObject();
    json.key("kind").value("StyleList");
    json.key("n").value(int64_t{-3});
    json.key("empty").beginArray().endArray();
    json.key("list").beginArray();
    json.value(true).null();
    // The cast makes the null a C string, which must come out as a bare null and not as a quoted
    // text.
    json.beginObject().key("k").value(static_cast<const char*>(nullptr)).endObject();
    json.endArray();
    json.endObject();
    EXPECT_EQ(json.finish(),
              "{\n"
              "  \"kind\": \"StyleList\",\n"
              "  \"n\": -3,\n"
              "  \"empty\": [],\n"
              "  \"list\": [\n"
              "    true,\n"
              "    null,\n"
              "    {\n"
              "      \"k\": null\n"
              "    }\n"
              "  ]\n"
              "}\n");
}

TEST(CliJsonWriter, RefusesADocumentThatWouldNotParse) {
    {
        JsonWriter json;
        json.beginObject();
        EXPECT_THROW(json.value(1), std::logic_error) << "a member without a key";
    }
    {
        JsonWriter json;
        json.beginArray();
        // The refused key leaves the array open, so the same writer must then refuse endObject()
        // and finish() too.
        EXPECT_THROW(json.key("k"), std::logic_error) << "a key in an array";
        EXPECT_THROW(json.endObject(), std::logic_error);
        EXPECT_THROW(json.finish(), std::logic_error) << "an open array";
    }
    {
        JsonWriter json;
        json.value(1);
        EXPECT_THROW(json.value(2), std::logic_error) << "two top-level values";
    }
}

}  // namespace
