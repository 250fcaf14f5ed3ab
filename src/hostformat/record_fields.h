#pragma once
// Descriptions of the named fields of the host layouts, for tools that show records to
// people: every field of the StyleRecord fixed part and of the TableFormat with its offset,
// width, presence bit and the way to show its value, and the names of the item types,
// AttributeValue and ElementKind codes. Built from the offsets of style_records.h.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/bytes.h"

namespace cssfilter::hostformat {

// The flag word that holds a field's presence bit.
enum class FlagWord : uint8_t { None, CharFlags, ParaPresence };

enum class FieldShow : uint8_t {
    Number,        // a plain count or host parameter
    StyleKind,     // 1 paragraph, 2 character
    Position,      // 1-based record position; 1 or less: none
    FontSize,      // twips, negated
    Twips,         // a length in twips
    FontWeight,    // 400 normal, 700 bold
    Switch,        // an 8-bit 0/1 flag
    Text8,         // zero-padded text in the system code page
    Text16,        // zero-padded UTF-16 text
    Color,         // 0x00BBGGRR
    ParaFlags,     // alignment in bits 14-15 and named flags
    LineSpacing,   // 0x8000: exact twips, else percent
    BorderFlags,   // named sides and line kinds
    ListType,      // named list types
    Character,     // an 8-bit character code
    CharFlagWord,  // the charFlags word, as names
    ParaPresenceWord,  // the paraPresence word, as names
    TableFlagWord,     // the TableFormat's tableFlags word, as names
    VerticalAlign,     // 0 top, 1 middle, 2 bottom
};

struct RecordField {
    const char* name;
    size_t offset;
    uint8_t width;  // 1, 2, 4, or the byte length of a text field
    bool isSigned;
    FlagWord flagWord;
    uint32_t presenceBits;  // in flagWord; 0 when the field has none
    FieldShow show;
    bool frame;  // part of the record's frame (size, kind, based-on, name size), not an attribute
};

// The named fields of the 274-byte fixed part, in offset order.
std::span<const RecordField> recordFields();

struct TableField {
    const char* name;
    size_t offset;
    uint8_t width;
    uint32_t flag;  // in tableFlags; 0 for tableFlags itself
    FieldShow show;
    uint32_t defaultValue;  // what the field holds when its flag is clear
};

// The fields of the 84-byte TableFormat, in offset order.
std::span<const TableField> tableFormatFields();

struct FlagName {
    uint32_t bits;
    const char* name;
};

std::span<const FlagName> charFlagNames();
std::span<const FlagName> paraPresenceNames();
// The paraFlags bits other than the alignment.
std::span<const FlagName> paraFlagNames();
std::span<const FlagName> borderFlagNames();
std::span<const FlagName> tableFlagNames();

// Names of codes; null for a code without a name.
const char* styleKindName(uint32_t kind);
const char* alignmentName(uint16_t paraFlags);
const char* listTypeName(uint32_t listType);
const char* itemTypeName(uint32_t itemType);
const char* attributeValueName(uint32_t value);  // element kinds included
const char* elementKindName(uint32_t kind);
const char* payloadTypeName(uint32_t payloadType);
const char* verticalAlignName(uint32_t align);

// The value of a numeric field (width 1, 2 or 4), sign-extended when the field is signed.
int64_t fieldValue(ByteView bytes, size_t offset, uint8_t width, bool isSigned);

// Whether a field holds a value: nonzero numbers, a colour whose high byte is 0,
// a text whose first unit is not NUL.
bool fieldIsSet(const RecordField& field, ByteView fixedPart);

// Set names of a flag word joined by ", "; bits without a name follow as one hex number.
std::string flagWordNames(uint32_t word, std::span<const FlagName> names);

// "#rrggbb" for a colour 0x00BBGGRR, else the raw word in hex with "unset" or "invalid".
std::string colorText(uint32_t color);
// "720 twips (36 pt)".
std::string twipsText(int64_t twips);
// A number of hundredths as a decimal: 150 gives "1.5", -5 gives "-0.05".
std::string hundredthsText(int64_t hundredths);
// Points of a twips value, exact: "36", "0.75", "-12.05".
std::string pointsText(int64_t twips);
// A numeric field's value as people read it, by its FieldShow.
std::string showNumber(FieldShow show, int64_t value);
// paraFlags with its named bits; the alignment is named when it is present or not left.
std::string showParaFlags(uint16_t paraFlags, bool alignmentPresent);

}  // namespace cssfilter::hostformat
