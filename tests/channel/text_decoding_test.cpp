/*
 * Checks how decodeInputText turns the host's text into zero-terminated 8-bit text, and when it
 * refuses. The helper decode puts the input right before a no-access page, runs a fresh importer
 * on it and copies the outcome into a Decoded, so reading past the end faults instead of passing
 * unnoticed. Text that needs no conversion must come back at the caller's own address; marked or
 * declared Unicode comes back converted. The expected bytes, 0xE9 for an accented e and 0x80 for
 * the euro sign, hold for a system code page such as Windows-1252.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "channel/channels.h"
#include "channel_test_support.h"
#include "common/utf8.h"

namespace cssfilter {
namespace {

using test::Bytes;
using test::codeOf;
using test::GuardedBytes;
using test::HostSlot;
using test::Place;

// Adds no terminating zero. Callers append it as a separate string, because a zero inside a
// literal would end the conversion to std::string there.
Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// UTF-16 with its byte-order mark and terminating zero unit.
Bytes utf16(std::u16string_view text, bool bigEndian) {
    Bytes out;
    std::u16string units = u"\xFEFF";
    units.append(text);
    units.push_back(u'\0');
    // The mark goes through the same byte split as the text, so 0xFEFF becomes FF FE in
    // little-endian and FE FF in big-endian output.
    for (char16_t u : units) {
        const auto hi = static_cast<uint8_t>(u >> 8), lo = static_cast<uint8_t>(u & 0xFF);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    }
    return out;
}

// The fields other than the code are filled in only when decoding succeeds.
struct Decoded {
    int code = 0;
    std::string text;
    // True when text() is the very pointer passed in, so nothing was converted or copied.
    bool inPlace = false;
    // Holds the record buffer's size(), not its capacity().
    size_t bufferCapacity = 0;
};

// Decodes `input` placed so that it ends where a no-access page begins, `offset` bytes into
// its region (so that UTF-16 input is also tried at an odd address).
Decoded decode(const Bytes& input, size_t offset = 0) {
    GuardedBytes memory(input.size() + offset);
    std::memcpy(memory.data() + offset, input.data(), input.size());
    const char* text = reinterpret_cast<const char*>(memory.data() + offset);
    HostSlot styles(Place::Valid);
    CssImporter importer(0, 0, text, static_cast<HGLOBAL*>(styles.get()), 0, 0);
    Decoded d;
    d.code = codeOf([&] { importer.decodeInputText(); });
    if (d.code == 0) {
        // Copied here because the pointer is of use only while the importer and the guarded memory
        // exist.
        d.text = importer.text();
        d.inPlace = importer.text() == text;
        d.bufferCapacity = importer.buffer.size();
    }
    // Holds on success as well as on failure: decoding alone must not write to the host's slot.
    EXPECT_TRUE(styles.untouched());
    return d;
}

TEST(DecodeInputText, GivesTheReaderEightBitTextInTheSystemCodePage) {
    struct Case {
        const char* name;
        Bytes input;
        std::string expected;
        bool inPlace;
    };
    const std::string sheet = "p { color: red }";
    // A broken sequence and a character outside the code page both end as '?'. In the case of
    // mixed runs, C3 before '(' gives one '?', C3 A9 gives E9, E2 82 AC gives 80, and the cut-off
    // E2 82 at the end gives a single '?' for its two bytes.
    const Case cases[] = {
        {"8-bit text as it stands", bytesOf(sheet + '\0'), sheet, true},
        {"8-bit bytes above 0x7F untouched", bytesOf("h\xE9\xC3\xA9{}" + std::string(1, '\0')), "h\xE9\xC3\xA9{}", true},
        {"UTF-16LE", utf16(u"p{}\u00E9\u20AC", false), "p{}\xE9\x80", false},
        {"UTF-16BE", utf16(u"p{}\u00E9\u20AC", true), "p{}\xE9\x80", false},
        {"UTF-16LE, a character the code page lacks", utf16(u"a\u4E2Db", false), "a?b", false},
        {"UTF-16BE, a character the code page lacks", utf16(u"a\u4E2Db", true), "a?b", false},
        {"UTF-16LE empty", utf16(u"", false), "", false},
        {"UTF-16BE empty", utf16(u"", true), "", false},
        {"UTF-16 ends at its first zero unit", Bytes{0xFF, 0xFE, 'a', 0, 0, 0, 'b', 0, 0, 0}, "a", false},
        {"UTF-8 with its mark", bytesOf("\xEF\xBB\xBFh1 { }" + std::string(1, '\0')), "h1 { }", false},
        {"UTF-8 with its mark, accented letter", bytesOf("\xEF\xBB\xBF\xC3\xA9t\xC3\xA9" + std::string(1, '\0')),
         "\xE9t\xE9", false},
        {"UTF-8 with its mark, euro sign", bytesOf("\xEF\xBB\xBF\xE2\x82\xAC" + std::string(1, '\0')), "\x80", false},
        {"UTF-8 with its mark, a character the code page lacks",
         bytesOf("\xEF\xBB\xBF\xE4\xB8\xAD!" + std::string(1, '\0')), "?!", false},
        {"UTF-8 with its mark, invalid sequence", bytesOf("\xEF\xBB\xBF\xC3(" + std::string(1, '\0')), "?(", false},
        {"UTF-8 mark alone", Bytes{0xEF, 0xBB, 0xBF, 0}, "", false},
        {"two bytes of a mark only", bytesOf("\xEF\xBBp{}" + std::string(1, '\0')), "\xEF\xBBp{}", true},
        // A sheet that opens with its UTF-8 charset rule is decoded as UTF-8 (the rule stays in it).
        {"UTF-8 declared by its charset rule", bytesOf("@charset \"UTF-8\";p{font-family:S\xC3\xA9goe}" + std::string(1, '\0')),
         "@charset \"UTF-8\";p{font-family:S\xE9goe}", false},
        {"the charset rule's name in any case", bytesOf("@charset \"utf-8\";\xC3\xA9" + std::string(1, '\0')),
         "@charset \"utf-8\";\xE9", false},
        // Plain ASCII is the same text in the code page, so it is read where it lies.
        {"a charset rule alone", bytesOf("@charset \"UTF-8\";" + std::string(1, '\0')), "@charset \"UTF-8\";", true},
        {"UTF-8 runs between ASCII, broken sequences at their edges",
         bytesOf("\xEF\xBB\xBF\xC3(\xC3\xA9\xE2\x82\xACx\xE2\x82" + std::string(1, '\0')), "?(\xE9\x80x?", false},
        // Anything but the exact rule at the very start is no declaration.
        {"another charset stays 8-bit", bytesOf("@charset \"ISO-8859-1\";\xC3\xA9" + std::string(1, '\0')),
         "@charset \"ISO-8859-1\";\xC3\xA9", true},
        {"a blank before the rule", bytesOf(" @charset \"UTF-8\";\xC3\xA9" + std::string(1, '\0')),
         " @charset \"UTF-8\";\xC3\xA9", true},
        {"single quotes", bytesOf("@charset 'UTF-8';\xC3\xA9" + std::string(1, '\0')), "@charset 'UTF-8';\xC3\xA9", true},
        {"no blank after @charset", bytesOf("@charset\"UTF-8\";\xC3\xA9" + std::string(1, '\0')),
         "@charset\"UTF-8\";\xC3\xA9", true},
        {"the at-keyword in capitals", bytesOf("@CHARSET \"UTF-8\";\xC3\xA9" + std::string(1, '\0')),
         "@CHARSET \"UTF-8\";\xC3\xA9", true},
    };
    for (const Case& c : cases) {
        for (size_t offset : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << c.name << " at offset " << offset);
            const Decoded d = decode(c.input, offset);
            ASSERT_EQ(d.code, 0);
            EXPECT_EQ(d.text, c.expected);
            EXPECT_EQ(d.inPlace, c.inPlace);
            // The record buffer is ready at its full size after any successful decoding, even when
            // the text itself was left in place.
            EXPECT_EQ(d.bufferCapacity, CssImporter::kRecordBufferSize);
        }
    }
}

// The text between ASCII bytes is converted run by run; the whole text converted at once
// must give the same bytes, whatever the mix of valid and broken sequences.
TEST(DecodeInputText, Utf8ConvertedRunByRunEqualsTheWholeTextConverted) {
    // Whole characters of one to four bytes, sequences cut short, lone continuation bytes, an
    // encoded surrogate and a byte that UTF-8 never uses. Neighbours can join up: C3 followed by
    // 80 is a valid character, so the pieces have to be judged after joining, not one by one.
    const std::string pieces[] = {"a", " {", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC3", "\xE2\x82",
                                  "\x80", "\xBF", "\xFF", "\xED\xA0\x80", "\xE4\xB8\xAD", "z;"};
    // A fixed seed gives the same 300 texts in every run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (int round = 0; round < 300; ++round) {
        std::string body;
        for (int i = 0; i < 12; ++i) {
            // Unsigned overflow wraps by definition here. The index comes from the upper half of
            // the value because the low bits of such a generator repeat after a few steps.
            seed = seed * 1103515245u + 12345u;
            body += pieces[(seed >> 16) % std::size(pieces)];
        }
        const std::u16string wide = utf16FromUtf8(body);
        const WideString units(wide.begin(), wide.end());
        // Two bytes a unit are enough for a single-byte or double-byte code page.
        std::string whole(units.size() * 2, '\0');
        const int n = WideCharToMultiByte(CP_ACP, 0, units.data(), static_cast<int>(units.size()), whole.data(),
                                          static_cast<int>(whole.size()), nullptr, nullptr);
        // The body is never empty, so 0 can only mean that the reference conversion itself failed.
        ASSERT_GT(n, 0);
        whole.resize(static_cast<size_t>(n));
        SCOPED_TRACE(body);
        // The mark is what makes the body count as UTF-8; without it the bytes would be handed
        // back unconverted.
        const Decoded d = decode(bytesOf("\xEF\xBB\xBF" + body + std::string(1, '\0')));
        ASSERT_EQ(d.code, 0);
        EXPECT_EQ(d.text, whole);
    }
}

// A converted text of several megabytes lives in a region of its own rather than on the
// heap: every byte of it must still be the conversion's, from either form of input.
TEST(DecodeInputText, LargeConvertedTextsKeepEveryByte) {
    std::string body, expected;
    std::u16string wide;
    // Stops once the body has reached 5,242,880 bytes. The line number in each rule makes lines
    // differ, so a lost or repeated stretch changes the text.
    for (size_t line = 0; body.size() < (size_t{5} << 20); ++line) {
        const std::string plain = ".c" + std::to_string(line) + " { color: red }";
        body += plain;
        expected += plain;
        wide.append(plain.begin(), plain.end());
        // Every 997th line, starting with the first, has an accented letter of two bytes in UTF-8
        // and one in the result. From there on input and output offsets drift apart.
        if (line % 997 == 0) {
            body += "/* \xC3\xA9 */";
            expected += "/* \xE9 */";
            wide += u"/* \u00E9 */";
        }
        body += '\n';
        expected += '\n';
        wide += u'\n';
    }
    const Decoded fromUtf8 = decode(bytesOf("\xEF\xBB\xBF" + body + std::string(1, '\0')));
    ASSERT_EQ(fromUtf8.code, 0);
    EXPECT_FALSE(fromUtf8.inPlace);
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
    EXPECT_TRUE(fromUtf8.text == expected);
    const Decoded fromUtf16 = decode(utf16(wide, false));
    ASSERT_EQ(fromUtf16.code, 0);
    EXPECT_TRUE(fromUtf16.text == expected);
}

TEST(DecodeInputText, BigAndLittleEndianGiveIdenticalText) {
    std::u16string text = u"body { font-family: \"Gill Sans\" }\r\n";
    // 224 characters, many of them outside the code page, so the replacements must agree between
    // the two byte orders too.
    for (char16_t c = 0xA0; c < 0x180; ++c) text.push_back(c);
    const Decoded le = decode(utf16(text, false)), be = decode(utf16(text, true));
    ASSERT_EQ(le.code, 0);
    ASSERT_EQ(be.code, 0);
    EXPECT_EQ(le.text, be.text);
    // Each unit gives exactly one byte, replaced or not, in a single-byte code page.
    EXPECT_EQ(le.text.size(), text.size());
}

// Texts of many pages end right at a no-access page, so the long probes of the readable
// stretch fail and the shorter ones must still reach the text's last page, and no further.
TEST(DecodeInputText, FindsTheEndOfLongTextsRightBeforeUnreadableMemory) {
    // Just under a page, three pages and a bit, a length that is no multiple of a page, and one
    // byte over 3 MiB.
    for (const size_t length : {size_t{4095}, size_t{4096 * 3 + 17}, size_t{1000000}, size_t{3 * 1048576 + 1}}) {
        Bytes input(length, 'a');
        for (size_t offset : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << length << " bytes at offset " << offset);
            input.back() = 0;
            const Decoded terminated = decode(input, offset);
            ASSERT_EQ(terminated.code, 0);
            EXPECT_EQ(terminated.text.size(), length - 1);
            EXPECT_TRUE(terminated.inPlace);
            // The same bytes without their zero: the search reaches the no-access page and has to
            // report that instead of faulting.
            input.back() = 'a';
            EXPECT_EQ(decode(input, offset).code, 1);

            Bytes wide = {0xFF, 0xFE};
            // For a length of 4095 this adds 2046 units, which makes 4096 bytes with the mark and
            // the zero unit.
            for (size_t i = 2; i + 1 < length; i += 2) wide.insert(wide.end(), {'b', 0});
            wide.insert(wide.end(), {0, 0});
            const Decoded units = decode(wide, offset);
            ASSERT_EQ(units.code, 0);
            // The mark and the terminating unit are no part of the text: 4096 / 2 - 2 = 2046.
            EXPECT_EQ(units.text.size(), wide.size() / 2 - 2);
            // The tail becomes 'b' 0, 0 'b': two zero bytes side by side, but in different units.
            // Only a whole zero unit ends the text, so a search by bytes would stop here wrongly.
            wide.back() = 'b';
            wide[wide.size() - 2] = 0;
            EXPECT_EQ(decode(wide, offset).code, 1);
        }
    }
}

// A bad handle pointer gives 9 even when the text is bad too, and a bad text gives 1.
TEST(DecodeInputText, ChecksTheHandlePointerBeforeTheTextAndAllocatesNothingOnFailure) {
    struct Case {
        const char* name;
        Place styles;
        Bytes text;    // placed right before a no-access page
        int textKind;  // 0 the bytes above, 1 null, 2 a no-access page
        int code;
    };
    const Bytes good = bytesOf(std::string("p{}") + '\0');
    // An empty text is refused with 1, while a lone UTF-8 mark decodes to an empty text. In the
    // last case the final 0 is only half a unit, and its other half would lie in the no-access
    // page, so it does not end the text.
    const Case cases[] = {
        {"handle pointer null", Place::Null, good, 0, 9},
        {"handle pointer read-only", Place::ReadOnly, good, 0, 9},
        {"handle pointer not readable", Place::NoAccess, good, 0, 9},
        {"handle pointer with 2 of its bytes usable", Place::HalfBeforeGuard, good, 0, 9},
        {"handle pointer null decides before a null text", Place::Null, {}, 1, 9},
        {"text null", Place::Valid, {}, 1, 1},
        {"text empty", Place::Valid, Bytes{0}, 0, 1},
        {"text not readable", Place::Valid, {}, 2, 1},
        {"8-bit text runs into unreadable memory", Place::Valid, bytesOf("p { color: red }"), 0, 1},
        {"one byte before unreadable memory", Place::Valid, bytesOf("p"), 0, 1},
        {"UTF-8 marked text runs into unreadable memory", Place::Valid, bytesOf("\xEF\xBB\xBFp{}"), 0, 1},
        {"UTF-16 text runs into unreadable memory", Place::Valid, Bytes{0xFF, 0xFE, 'p', 0, '{', 0}, 0, 1},
        {"UTF-16 text cut inside a unit", Place::Valid, Bytes{0xFE, 0xFF, 0, 'p', 0}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedBytes memory(c.text.size());
        // An empty vector's data() may be null, which memcpy must not be given even for zero
        // bytes.
        if (!c.text.empty()) std::memcpy(memory.data(), c.text.data(), c.text.size());
        test::ProtectedPage noAccess(test::Access::None);
        const char* text = c.textKind == 1   ? nullptr
                           : c.textKind == 2 ? reinterpret_cast<const char*>(noAccess.data())
                                             : reinterpret_cast<const char*>(memory.data());
        HostSlot styles(c.styles);
        CssImporter importer(0, 0, text, static_cast<HGLOBAL*>(styles.get()), 0, 0);
        EXPECT_EQ(codeOf([&] { importer.decodeInputText(); }), c.code);
        // The record buffer is set up only once both checks have passed, so a refusal leaves it
        // empty.
        EXPECT_TRUE(importer.buffer.empty());
        EXPECT_TRUE(styles.untouched());
    }
}

}  // namespace
}  // namespace cssfilter
