// Recipe records: field ids by name and back, field and value texts of every
// type, raw fields, the present mask, entry and header assignment, addEntry.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <vector>

#include "GPF/paramFile.h"
#include "TzScope.h"

using namespace GPF;

namespace {

// Pins the records in memory: single entries (paramFileData) and the header that holds them
// (paramFile). Fields can be reached as members, as raw bytes by id or as text by id, and the
// tests often set a field one way and read it another. This helper builds an entry from raw bytes,
// taking the length from the value unless one is given. Value bytes are little-endian, unlike
// those in the binary files. Tests that print a time fix the zone first, because the text could
// otherwise depend on the machine.
paramFileData entry(std::int32_t type, std::vector<std::uint8_t> value, std::uint16_t length = 0) {
    paramFileData data;
    data.m_dataType = type;
    data.m_length = length != 0 ? length : static_cast<std::uint16_t>(value.size());
    data.setValue(value.data(), static_cast<std::uint32_t>(value.size()));
    return data;
}

// Copies the value in the machine's own byte order, which on a little-endian platform is the order
// that entries hold.
template <typename T>
std::vector<std::uint8_t> bytesOf(T value) {
    std::vector<std::uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

TEST(RecordFields, NamesAndIdsBothWays) {
    // Entry fields have the ids 1 to 11 and header fields 13 to 25; 12 between them belongs to
    // neither.
    for (std::int32_t id = 1; id <= 25; ++id) {
        const std::string name = getFieldName(id);
        if (id == 12) {
            EXPECT_EQ("Unknown", name);
            continue;
        }
        // The flag picks the group to search. It is needed because a text can occur in both:
        // "Description" is 10 for an entry and 16 for a header.
        const bool header = id >= 13;
        EXPECT_EQ(static_cast<std::uint32_t>(id), getFieldId(name, header)) << name;
    }
    for (std::int32_t id : {0, 12, 26, -1, 27, 1000}) {
        EXPECT_EQ("Unknown", getFieldName(id));
    }
    // A text matches if it begins with a field name, in any case, so "Time [s]" is 22. Blanks in
    // front are not skipped, and a name further inside does not count: "Real Number of Entries" is
    // not found. A miss gives 12 for entries and 26 for headers, one past the last id of each
    // group.
    const struct {
        const char* text;
        bool header;
        std::uint32_t id;
    } rows[] = {
        {"SubIndex and more words", false, 2}, {"DESCRIPTION", true, 16}, {"Description", false, 10},
        {" Index", false, 12}, {"", true, 26}, {"", false, 12}, {"Time [s]", true, 22},
        {"Real Number of Entries", true, 26}, {"Index", true, 26}, {"Magic number", false, 12},
        {"index", false, 1}, {"Value", false, 5},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.id, getFieldId(row.text, row.header)) << '"' << row.text << '"';
    }
    // The constant has no leading blank, though the title line in a CSV file starts with one.
    EXPECT_EQ("Orvanta Selbrig GmbH - Parameter file", s_csvTitleLine);
}

TEST(RecordFields, DefaultSelection) {
    const std::vector<int> on = {1, 2, 3, 4, 5, 10, 13, 14, 15, 18, 22, 23, 24, 25};
    // Runs past both ends of the id range, where a field must count as not selected.
    for (int id = -1; id <= 27; ++id) {
        const bool expected = std::find(on.begin(), on.end(), id) != on.end();
        EXPECT_EQ(expected, isFieldEnabledByDefault(id)) << id;
    }
}

struct ValueTextRow {
    const char* what;
    std::int32_t type;
    std::vector<std::uint8_t> value;
    // 0 lets the entry helper use the number of value bytes.
    std::uint16_t length;
    bool ok;
    const char* text;
};

TEST(RecordFields, ValueTextsOfEveryType) {
    TzScope zone("UTC");
    std::vector<std::uint8_t> time(12);
    // TIME96 is 8 bytes of seconds followed by 4 bytes of microseconds.
    putLittle(time.data(), 1336053727, 8);
    putLittle(time.data() + 8, 125040, 4);
    std::vector<std::uint8_t> past2038(12);
    // Above 2147483647, the largest signed 32-bit number, so the text is right only if the seconds
    // stay 64 bits wide.
    putLittle(past2038.data(), 4070908800ULL, 8);
    // Types printed as bytes end in an extra 0x00, the zero that setValue appends: {0x01} gives
    // "0x010x00". An empty value gets no such zero and prints nothing. Signed types widen with
    // their sign, so FE FF is 0xFFFE and prints -2. A TIME96 that is too short prints as the epoch
    // instead of failing; of these rows only code 0 is refused.
    const ValueTextRow rows[] = {
        {"BOOLEAN as bytes", 1, {0x01}, 0, true, "0x010x00"},
        {"OCTET_STRING as bytes", 10, {0xAB, 0xCD, 0xEF}, 0, true, "0xab0xcd0xef0x00"},
        {"empty OCTET_STRING", 10, {}, 0, true, ""},
        {"INTEGER8 -1 sign-extended", 2, {0xFF}, 0, true, "-1"},
        {"INTEGER8 127", 2, {0x7F}, 0, true, "127"},
        {"INTEGER8 -128", 2, {0x80}, 0, true, "-128"},
        {"INTEGER16 -2 sign-extended", 3, {0xFE, 0xFF}, 0, true, "-2"},
        {"INTEGER16 32767", 3, {0xFF, 0x7F}, 0, true, "32767"},
        {"INTEGER32 -5", 4, bytesOf<std::int32_t>(-5), 0, true, "-5"},
        {"UNSIGNED8 255", 5, {0xFF}, 0, true, "255"},
        {"UNSIGNED16 65535", 6, {0xFF, 0xFF}, 0, true, "65535"},
        {"UNSIGNED32 max", 7, {0xFF, 0xFF, 0xFF, 0xFF}, 0, true, "4294967295"},
        {"REAL32 1.5", 8, bytesOf(1.5f), 4, true, "1.500000"},
        {"REAL32 -0.25", 8, bytesOf(-0.25f), 4, true, "-0.250000"},
        {"REAL64 2.5", 17, bytesOf(2.5), 8, true, "2.500000"},
        {"TIME96", 65, time, 12, true, "2012-05-03 14:02:07: 125: 40"},
        {"TIME96 after 2038", 65, past2038, 12, true, "2099-01-01 00:00:00: 0: 0"},
        {"TIME96 too short", 65, {1, 2, 3}, 3, true, "1970-01-01 00:00:00: 0: 0"},
        {"VECTOR text", 95, {'a', 'b', 'c'}, 0, true, "abc"},
        {"VECTOR stops at zero", 95, {'a', 0, 'c'}, 0, true, "a"},
        {"empty VECTOR", 95, {}, 0, true, ""},
        {"FILE_SIZE as bytes", 64, {1, 2, 3, 4}, 0, true, "0x010x020x030x040x00"},
        {"negative code as bytes", -3, {9}, 0, true, "0x090x00"},
        {"code 0", 0, {1}, 0, false, ""},
    };
    for (const ValueTextRow& row : rows) {
        const paramFileData data = entry(row.type, row.value, row.length);
        char buffer[300];
        EXPECT_EQ(row.ok, data.getValueText(buffer, sizeof buffer)) << row.what;
        // After a refusal the buffer's content is not checked; the two string forms below must
        // then be empty.
        if (row.ok) {
            EXPECT_STREQ(row.text, buffer) << row.what;
        }
        EXPECT_EQ(row.text, data.getValueText()) << row.what;
        EXPECT_EQ(row.text, data.getFieldText(GPF_FIELD_VALUE)) << row.what;
    }
}

TEST(RecordFields, LongValueTextsAreWholeAsStringsAndCutInBuffers) {
    // The largest double has 309 digits before the point; with the point and six decimals that
    // makes 316 characters, more than the 300-byte buffer takes.
    const paramFileData huge = entry(17, bytesOf(DBL_MAX), 8);
    const std::string text = huge.getValueText();
    EXPECT_GT(text.size(), 300u);
    EXPECT_EQ(".000000", text.substr(text.size() - 7));
    char buffer[300];
    // Filled with x, so that a missing end zero after the cut would show.
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_TRUE(huge.getValueText(buffer, sizeof buffer));
    // 299 characters and the end zero fill the buffer. The cut still counts as success, so a
    // caller cannot tell from the result that text is missing.
    EXPECT_EQ(text.substr(0, 299), std::string(buffer));
    char tiny[4];
    ASSERT_TRUE(huge.getValueText(tiny, sizeof tiny));
    EXPECT_EQ(text.substr(0, 3), std::string(tiny));
    // With no buffer, or no room even for the end zero, the call fails.
    EXPECT_FALSE(huge.getValueText(nullptr, 10));
    EXPECT_FALSE(huge.getValueText(tiny, 0));
}

TEST(RecordFields, ValueAsNumber) {
    // The text of this same byte is "-1", so the text and number forms must not be swapped for
    // each other.
    EXPECT_EQ(255, entry(2, {0xFF}).getValueAsInt());   // the number form is zero-extended
    EXPECT_EQ(4294967295u, entry(7, {0xFF, 0xFF, 0xFF, 0xFF}).getValueAsUInt());
    // Cut towards zero; rounding would give -2.
    EXPECT_EQ(-1, entry(8, bytesOf(-1.75f), 4).getValueAsInt());
    // Above the signed 32-bit range, so the conversion must not pass through a signed int.
    EXPECT_EQ(3000000000u, entry(17, bytesOf(3e9), 8).getValueAsUInt());
    // Held at the largest int. In C++ a plain cast of a double that does not fit is undefined, so
    // the limit has to be applied before the cast.
    EXPECT_EQ(2147483647, entry(17, bytesOf(1e300), 8).getValueAsInt());
    EXPECT_EQ(0, entry(17, bytesOf(2.5), 8).getValueAsDouble() - 2.5);
    // Integer entries have no double form and give 0.0, not 4.0.
    EXPECT_EQ(0.0, entry(4, bytesOf<std::int32_t>(4)).getValueAsDouble());
    EXPECT_EQ(0, entry(65, std::vector<std::uint8_t>(12, 1)).getValueAsInt());
}

TEST(RecordFields, EntryRawFields) {
    paramFileData data;
    const std::uint8_t three[] = {1, 2, 3};
    ASSERT_TRUE(data.setValue(three, 3));
    // Three bytes and the appended zero. That zero counts in the size, which is why the three-byte
    // buffer below is refused.
    EXPECT_EQ(4u, data.m_valueSize);
    std::uint8_t small[3] = {};
    EXPECT_FALSE(data.getField(small, 3, GPF_FIELD_VALUE));
    std::uint8_t four[4] = {9, 9, 9, 9};
    ASSERT_TRUE(data.getField(four, 4, GPF_FIELD_VALUE));
    EXPECT_EQ(0, std::memcmp(four, "\x01\x02\x03\x00", 4));
    // A null source with a length is refused and the old value stays, whereas length 0 is accepted
    // and empties the value.
    EXPECT_FALSE(data.setValue(nullptr, 2));
    EXPECT_EQ(4u, data.m_valueSize);
    ASSERT_TRUE(data.setValue(three, 0));
    EXPECT_EQ(0, data.getFieldSize(GPF_FIELD_VALUE));

    data.m_index = 0x11223344;
    const std::uint8_t two[] = {0xAA, 0xBB};
    // Two bytes replace only the low half of the field: 44 33 22 11 in memory becomes AA BB 22 11,
    // which reads as 0x1122BBAA.
    ASSERT_TRUE(data.setField(two, 2, GPF_FIELD_INDEX));
    EXPECT_EQ(0x1122BBAA, data.m_index);
    data.m_subIndex = 7;
    // Zero bytes count as success and change nothing.
    EXPECT_TRUE(data.setField(two, 0, GPF_FIELD_SUBINDEX));
    EXPECT_EQ(7, data.m_subIndex);
    // These ids are valid entry fields but have nothing to read or write, so isFieldValid alone
    // does not promise that access works.
    for (std::uint32_t id : {6u, 7u, 9u, 11u}) {
        EXPECT_TRUE(data.isFieldValid(id));
        EXPECT_FALSE(data.setField(two, 2, id));
        EXPECT_FALSE(data.getField(four, 4, id));
        EXPECT_EQ(-1, data.getFieldSize(id));
        EXPECT_EQ("", data.getFieldText(id));
    }
    EXPECT_FALSE(data.isFieldValid(13));
    data.m_status = 65535;
    EXPECT_EQ("65535", data.getFieldText(GPF_FIELD_STATUS));
    // Must print as a number; a byte sent to a stream as a character would not.
    data.m_subIndex = 255;
    EXPECT_EQ("255", data.getFieldText(GPF_FIELD_SUBINDEX));
    data.m_dataType = 68;
    EXPECT_EQ("Unknown", data.getFieldText(GPF_FIELD_DATATYPE));
}

TEST(RecordFields, HeaderRawFieldsAndTexts) {
    TzScope zone("UTC");
    paramFile header;
    EXPECT_FALSE(header.isFieldValid(5));
    std::uint8_t time[12] = {};
    putLittle(time, 1336053727, 8);
    // Unlike the index of an entry, the time takes no partial write: all 12 bytes or none.
    EXPECT_FALSE(header.setField(time, 11, GPF_FIELD_TIME));
    ASSERT_TRUE(header.setField(time, 12, GPF_FIELD_TIME));
    EXPECT_EQ("2012-05-03 14:02:07", header.getFieldText(GPF_FIELD_TIME));
    header.m_magicNumber = 0x1234;
    header.m_numberOfEntries = 3;
    // Eight hex digits, though the number fits in four.
    EXPECT_EQ("0x00001234", header.getFieldText(GPF_FIELD_MAGIC_NUMBER));
    EXPECT_EQ("3", header.getFieldText(GPF_FIELD_NUMBER_OF_ENTRIES));
    const std::uint8_t word[] = {1, 2, 3, 4};
    // Fields that can be set but not read back by id; the member checked after the loop shows that
    // the write took effect.
    for (std::uint32_t id : {16u, 20u, 21u}) {
        EXPECT_TRUE(header.setField(word, 4, id)) << id;
        EXPECT_EQ(-1, header.getFieldSize(id));
        EXPECT_EQ("", header.getFieldText(id));
    }
    EXPECT_EQ(0x04030201u, header.m_softwareVersion);
    // 17 and 19 lie in the header's range but cannot be set; 12 and 26 are the ids that stand for
    // no field.
    for (std::uint32_t id : {17u, 19u, 12u, 26u}) {
        EXPECT_FALSE(header.setField(word, 4, id)) << id;
    }
}

TEST(RecordFields, PresentMaskOneBitForEntriesOneBitPerHeaderField) {
    paramFileData data;
    for (std::uint32_t id = 1; id <= 11; ++id) {
        EXPECT_TRUE(data.isFieldPresent(id));
    }
    // All fields of an entry share bit 1 of the mask, so marking field 3 absent marks all eleven:
    // 0xFFFF without 2 is 0xFFFD.
    data.setFieldPresent(3, false);
    for (std::uint32_t id = 1; id <= 11; ++id) {
        EXPECT_FALSE(data.isFieldPresent(id)) << id;
    }
    EXPECT_EQ(0xFFFD, data.m_presentMask);
    data.setFieldPresent(13, false);   // not an entry field
    EXPECT_EQ(0xFFFD, data.m_presentMask);
    paramFile header;
    header.setFieldPresent(22, false);
    // A header has a bit for each field, at id - 13: field 22 uses bit 9, and 23 keeps its own.
    EXPECT_EQ(0xFFFF & ~(1 << 9), header.m_presentMask);
    EXPECT_FALSE(header.isFieldPresent(22));
    EXPECT_TRUE(header.isFieldPresent(23));
    EXPECT_FALSE(header.isFieldPresent(5));
}

TEST(RecordFields, AddEntryReplacesKeepsKeyOrderAndCopiesEveryField) {
    paramFile file;
    paramFileData first = entry(6, {0x34, 0x12});
    first.m_index = 2;
    first.m_subIndex = 0;
    first.m_status = 7;
    first.m_description = "first";
    first.setFieldPresent(1, false);
    file.addEntry(first);
    paramFileData second = entry(5, {9});
    second.m_index = 1;
    second.m_subIndex = 2;
    file.addEntry(second);
    paramFileData replacement = first;
    replacement.m_description = "second";
    replacement.m_status = 9;
    // Has the same index and sub-index as the first entry, so it takes that place and the count
    // stays at two.
    file.addEntry(replacement);

    std::vector<paramFileData*> list;
    file.getEntries(list, false);
    ASSERT_EQ(2u, list.size());
    // Added second but listed first: the order is that of the keys, not of the calls.
    EXPECT_EQ(1, list[0]->m_index);
    EXPECT_EQ(2, list[1]->m_index);
    EXPECT_EQ("second", list[1]->m_description);
    EXPECT_EQ(9, list[1]->m_status);
    // The mark set on the first entry is not carried along; the stored entry has every field
    // present.
    EXPECT_EQ(0xFFFF, list[1]->m_presentMask);
    // Two value bytes and one zero. Copying must not append another zero to a value that already
    // has it.
    EXPECT_EQ(3u, list[1]->m_valueSize);
    // With true the list is added to instead of emptied, so each entry is now in it twice.
    file.getEntries(list, true);
    EXPECT_EQ(4u, list.size());
    // The index sits above the 8 bits of the sub-index: 2 * 256 + 1 is 0x201. Keys therefore sort
    // by index first.
    EXPECT_EQ(0x201u, paramFile::makeEntryKey(2, 1));
}

TEST(RecordFields, HeaderAssignmentAndDescriptionFallback) {
    paramFile source(GPF_FILE_RECIPE);
    source.m_magicNumber = 0x1234;
    source.m_calculatedChecksum = 0xBEEF;
    source.m_softwareVersion = 5;
    source.m_fileDescription = "source";
    source.m_inputFileName = "in.bin";
    paramFileData a = entry(95, {'x'});
    a.m_index = 7;
    a.m_subIndex = 1;
    a.m_description = "seven";
    source.addEntry(a);
    // Same index, other sub-index and no description, which prepares the fallback checked below.
    a.m_subIndex = 3;
    a.m_description.clear();
    source.addEntry(a);

    paramFile target;
    target.m_fileDescription = "kept";
    // Must be gone after the assignment, which replaces the entries and does not merge them.
    target.addEntry(entry(5, {1}));
    target = source;
    EXPECT_EQ(2u, target.m_entries.size());
    EXPECT_EQ(0xBEEF, target.m_calculatedChecksum);
    EXPECT_EQ(GPF_FILE_RECIPE, target.m_fileType);
    // The assignment is selective: the software version and the file description are not taken
    // over, while the checksum, file type and input name are.
    EXPECT_EQ(0u, target.m_softwareVersion);
    EXPECT_EQ("kept", target.m_fileDescription);
    EXPECT_EQ("in.bin", target.m_inputFileName);
    EXPECT_EQ(2u, target.findEntry(7, 3)->m_valueSize);
    // Entry 7.3 has no description of its own and borrows the one from 7.1; index 8 has no entry
    // to borrow from.
    EXPECT_EQ("seven", target.getEntryDescription(7, 3));
    EXPECT_EQ("", target.getEntryDescription(8, 1));
    target.setEntryDescription(7, 1, "");
    EXPECT_EQ("", target.getEntryDescription(7, 1));
    EXPECT_EQ("seven", source.getEntryDescription(7, 1)) << "copies, not shared";

    const paramFile copy(source);
    EXPECT_EQ(2u, copy.m_entries.size());
    // Empties the entries and the header values read from a file, but the input name and file type
    // stay.
    target.clear();
    EXPECT_TRUE(target.m_entries.empty());
    EXPECT_EQ(0, target.m_magicNumber);
    EXPECT_EQ("in.bin", target.m_inputFileName);
    EXPECT_EQ(GPF_FILE_RECIPE, target.m_fileType);
}

TEST(RecordFields, ExceptionTexts) {
    // Codes without a text of their own, even an unknown 99, get the general message. Every text
    // ends in a line break.
    const struct {
        e_GPF_ERROR code;
        const char* text;
    } rows[] = {
        {GPF_NO_ERROR, "Receipt File Parser Error \n"}, {GPF_ERR_DATA_NOT_READY, "Data Not Ready\n"},
        {GPF_ERR_ENTRY_FIELD, "Receipt File Parser Error \n"}, {GPF_ERR_INCOMPLETE_DATA, "Incomplete data\n"},
        {GPF_ERR_INVALID_FILE_HANDLE, "Invalid File Handle (File Handle may be NULL)\n"},
        {GPF_ERR_UNKNOWN_MAGIC_NUMBER, "Unknown Magic Number\n"},
        {GPF_ERR_UNKNOWN_CSV_FORMAT, "Unknown CSV File Format\n"},
        {GPF_ERR_UNSUPPORTED_FORMAT, "Receipt File Parser Error \n"},
        {static_cast<e_GPF_ERROR>(99), "Receipt File Parser Error \n"},
    };
    for (const auto& row : rows) {
        // The temporary exception lives until the whole comparison is done, so the pointer from
        // what() is still valid there.
        EXPECT_STREQ(row.text, GPF_Exception(row.code).what());
    }
    try {
        throw GPF_Exception(GPF_ERR_FILE_READ);
    } catch (const GPF_Exception& caught) {
        // The code must survive the throw next to the text, so that a handler can decide by
        // number.
        EXPECT_EQ(GPF_ERR_FILE_READ, caught.m_error);
        EXPECT_STREQ("File Read Error\n", caught.what());
    }
}

}  // namespace
