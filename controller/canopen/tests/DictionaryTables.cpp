// The three tables of each line: their row counts, order, every row found by
// the binary search, the identity constants and the process-image layout.

#include "ObdTestSupport.h"

#include "canopen/ObdIdentity.h"
#include "canopen/ObdTables.h"

namespace {

struct RowCountCase {
    OBD_TableVariant variant;
    std::uint16_t comm;
    std::uint16_t manuf;
    std::uint16_t netVar;
};

TEST(DictionaryTables, RowCountsOfBothFirmwareVariants)
{
    // Only the manufacturer table depends on the variant: the platform build has 26 rows more (411
    // against 385). 15300 is 60 objects of 255 rows, sub-index 0 with the count and 1 to 254 with
    // the variables.
    const RowCountCase cases[] = {
        {kObdGeneratorTables, 1038, 385, 15300},
        {kObdPlatformTables, 1038, 411, 15300},
    };
    for (const RowCountCase& c : cases) {
        OBD_TableSet set;
        OBD_BuildTables(set, c.variant, nullptr);
        EXPECT_EQ(c.comm, OBD_CountRows(set.rows[kObdCommTable].data())) << int(c.variant);
        EXPECT_EQ(c.manuf, OBD_CountRows(set.rows[kObdManufTable].data())) << int(c.variant);
        EXPECT_EQ(c.netVar, OBD_CountRows(set.rows[kObdNetVarTable].data())) << int(c.variant);
    }
}

TEST(DictionaryTables, ThisBuildCarriesItsVariantOnEveryLine)
{
    // The variant follows the number of lines in the build: more than one line means the platform
    // tables, a single line the generator tables.
    const std::uint16_t manuf = CRT_LINE_COUNT > 1 ? 411 : 385;
    std::vector<std::uint8_t> image(kObdProcessImageSize);
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
        startDictionaryLine(line, image.data(), false);
        EXPECT_EQ(1038, OBD_GetRowCount(line, kObdCommTable));
        EXPECT_EQ(manuf, OBD_GetRowCount(line, kObdManufTable));
        EXPECT_EQ(15300, OBD_GetRowCount(line, kObdNetVarTable));
        // The image is a local vector, so the line is given a null image before the vector is
        // destroyed.
        OBD_SetLineParameters(line, kTestNodeId, nullptr);
    }
    // Lines count from 0, so CRT_LINE_COUNT is the first number without a line and must give null
    // instead of a table.
    EXPECT_EQ(nullptr, OBD_GetTable(CRT_LINE_COUNT, kObdCommTable));
}

TEST(DictionaryTables, TablesAreSortedAndEndWithTheEndRow)
{
    for (OBD_TableVariant variant : {kObdGeneratorTables, kObdPlatformTables}) {
        OBD_TableSet set;
        OBD_BuildTables(set, variant, nullptr);
        for (const auto& rows : set.rows) {
            // The last row is the end marker. It is left out of the order check and compared by
            // itself below.
            const std::size_t n = rows.size() - 1;
            for (std::size_t i = 1; i < n; ++i) {
                // Strictly ascending by index, then by sub-index. The binary search depends on
                // this order, and the strict comparison also rules out two rows with the same
                // index and sub-index.
                bool ascending = rows[i - 1].index < rows[i].index ||
                                 (rows[i - 1].index == rows[i].index && rows[i - 1].subIndex < rows[i].subIndex);
                ASSERT_TRUE(ascending) << std::hex << rows[i].index << " sub " << int(rows[i].subIndex);
            }
            EXPECT_EQ(0xFFFF, rows[n].index);
            EXPECT_EQ(0xFF, rows[n].subIndex);
            EXPECT_EQ(nullptr, rows[n].variable);
        }
    }
}

TEST_F(DictionaryLine, EveryRowIsFoundByTheBinarySearchAndNeighboursAreNot)
{
    for (OBD_Table table : {kObdCommTable, kObdManufTable, kObdNetVarTable}) {
        const OBD_Row* rows = OBD_GetTable(0, table);
        std::uint16_t n = OBD_GetRowCount(0, table);
        OBD_AccessRecord record{};
        for (std::uint16_t i = 0; i < n; ++i) {
            ASSERT_EQ(0, OBD_SearchTable(rows, n, rows[i].index, rows[i].subIndex, &record))
                << std::hex << rows[i].index << " sub " << int(rows[i].subIndex);
            // The record must point to the row in the table itself, not to an equal one.
            ASSERT_EQ(&rows[i], record.row);
            // A row with a variable gives access to that variable; a row without one is served
            // straight from its default value.
            ASSERT_EQ(rows[i].variable ? rows[i].variable : rows[i].defaultValue, record.data);
            // True on the last row of an object: either the table ends here or the next row has
            // another index. Only there is sub-index + 1 sure to be absent.
            if (i + 1 == n || rows[i + 1].index != rows[i].index) {
                // One past the last sub-index of an object, and the next index up.
                ASSERT_EQ(3, OBD_SearchTable(rows, n, rows[i].index, rows[i].subIndex + 1, &record));
                // The next index up is searched only if no object has it. After 0xA000, for
                // example, 0xA001 follows directly and would be found, while after 0xA004 comes a
                // gap.
                if (i + 1 == n || rows[i + 1].index != rows[i].index + 1) {
                    ASSERT_EQ(14, OBD_SearchTable(rows, n, rows[i].index + 1, 0, &record));
                }
            }
        }
        // Index 0 sorts before the first row, so the search has to run out at the lower end of the
        // table.
        EXPECT_EQ(14, OBD_SearchTable(rows, n, 0x0000, 0, &record));
    }
}

// Sizes 0 to 70 take the halving of the search through even and odd lengths and across the powers
// of two up to 64, including the empty table and the table of one row.
TEST(DictionarySearch, SmallTablesOfEverySizeFindEveryRow)
{
    for (std::uint16_t n = 0; n <= 70; ++n) {
        std::vector<OBD_Row> rows;
        // Indices go up in steps of two (0x2000, 0x2002, ...), so that index + 1 falls in a gap
        // after every row and must give 14.
        for (std::uint16_t i = 0; i < n; ++i)
            rows.push_back(OBD_Row{static_cast<std::uint16_t>(0x2000 + 2 * i), 0, 4, 5, 1, 0, nullptr, nullptr, nullptr});
        // The end row is present as in the real tables but not counted in n, so a search must not
        // need it.
        rows.push_back(OBD_Row{0xFFFF, 0xFF, 0, 0, 0, 0, nullptr, nullptr, nullptr});
        OBD_AccessRecord record{};
        for (std::uint16_t i = 0; i < n; ++i) {
            ASSERT_EQ(0, OBD_SearchTable(rows.data(), n, rows[i].index, 0, &record)) << n << " " << i;
            ASSERT_EQ(14, OBD_SearchTable(rows.data(), n, rows[i].index + 1, 0, &record)) << n << " " << i;
        }
        // Below the first row. For n = 0 this is the only search made, and it must return 14
        // without a row to compare.
        ASSERT_EQ(14, OBD_SearchTable(rows.data(), n, 0x1FFF, 0, &record));
    }
}

// One expected lookup. If error is not 0, the type, access, kind and value columns are not
// compared and are only filled in to complete the row.
struct LookupCase {
    std::uint16_t index;
    std::uint8_t sub;
    std::uint8_t error;
    std::uint8_t type;
    std::uint8_t access;
    std::uint8_t kind;
    std::vector<std::uint8_t> value;   // big-endian, compared when not empty
};

TEST_F(DictionaryLine, LookupsOfTablesAndCodeServedObjects)
{
    const std::vector<std::uint8_t> none;
    // Among the limits covered are the last valid sub-index and the one after it: 0x1F88 sub 127
    // is found and sub 128 gives 3. The COB-IDs of 0x1200 contain the node number 127: 0x600 +
    // 0x7F = 0x67F and 0x580 + 0x7F = 0x5FF. Texts are 15 bytes long and filled with zeros, so the
    // 13 characters of the device name are followed by two.
    const LookupCase cases[] = {
        {0xA000, 0, 0, kObdUnsigned8, 0x04, kObdKindPlain, {254}},
        {0xA000, 255, 3, 0, 0, 0, none},
        {0xA005, 1, 14, 0, 0, 0, none},
        {0xA000, 1, 0, kObdInteger8, 0x05, kObdKindPlain, none},
        {0xA684, 254, 0, kObdUnsigned32, 0x0D, kObdKindPlain, none},
        {0x1201, 0, 14, 0, 0, 0, none},
        {0x1281, 0, 14, 0, 0, 0, none},
        {0x1200, 3, 3, 0, 0, 0, none},
        {0x1200, 0, 0, kObdUnsigned8, 0x04, kObdKindSdoChannel, {2}},
        {0x1200, 1, 0, kObdUnsigned32, 0x04, kObdKindSdoChannel, {0, 0, 0x06, 0x7F}},
        {0x1200, 2, 0, kObdUnsigned32, 0x04, kObdKindSdoChannel, {0, 0, 0x05, 0xFF}},
        {0x1280, 0, 0, kObdUnsigned8, 0x04, kObdKindSdoChannel, {3}},
        {0x1280, 1, 0, kObdUnsigned32, 0x0C, kObdKindSdoChannel, {0, 0, 0x06, 0x01}},
        {0x1280, 2, 0, kObdUnsigned32, 0x0C, kObdKindSdoChannel, {0, 0, 0x05, 0x81}},
        {0x1280, 3, 0, kObdUnsigned8, 0x0C, kObdKindSdoChannel, {127}},
        {0x1280, 4, 3, 0, 0, 0, none},
        {0x1000, 0, 0, kObdUnsigned32, 0x24, kObdKindPlain, {0, 0, 0, 0}},
        {0x1001, 0, 0, kObdUnsigned8, 0x04, kObdKindPlain, {0}},
        {0x1003, 0, 0, kObdUnsigned8, 0x0C, kObdKindPlain, {0}},
        {0x1003, 3, 3, 0, 0, 0, none},
        {0x1005, 0, 0, kObdUnsigned32, 0x0C, kObdKindPlain, {0, 0, 0, 0x80}},
        {0x1006, 0, 0, kObdUnsigned32, 0x0C, kObdKindPlain, {0, 0, 0, 0}},
        {0x1008, 0, 0, kObdVisibleString, 0x24, kObdKindPlain,
         {'K', 'M', '0', '9', ' ', 'M', 'P', 'C', '5', '2', '0', '0', 'B', 0, 0}},
        {0x1009, 0, 0, kObdVisibleString, 0x24, kObdKindPlain, {'(', 'u', 'n', 'k', 'n', 'o', 'w', 'n', ')', 0, 0, 0, 0, 0, 0}},
        {0x1014, 0, 0, kObdUnsigned32, 0x0C, kObdKindPlain, {0, 0, 0, 0xFF}},
        {0x1017, 0, 0, kObdUnsigned16, 0x0C, kObdKindPlain, {0, 0}},
        {0x1018, 0, 0, kObdUnsigned8, 0x04, kObdKindPlain, {4}},
        {0x1018, 2, 0, kObdUnsigned32, 0x04, kObdKindPlain, {0xFF, 0xFF, 0xFF, 0xFF}},
        {0x1018, 5, 3, 0, 0, 0, none},
        {0x1F26, 0, 0, kObdUnsigned8, 0x04, kObdKindPlain, {127}},
        {0x1F88, 127, 0, kObdUnsigned32, 0x0C, kObdKindPlain, {0, 0, 0, 0}},
        {0x1F88, 128, 3, 0, 0, 0, none},
        {0x1F80, 0, 14, 0, 0, 0, none},     // no NMT unit entered
        {0x1400, 0, 14, 0, 0, 0, none},     // no PDO unit entered
        {0x5000, 0, 0, kObdUnsigned32, 0x24, kObdKindPlain, {0, 0, 0x50, 0}},
        {0x5F84, 0, 0, kObdUnsigned8, 0x04, kObdKindPlain, {127}},
        {0x5F87, 1, 0, kObdUnsigned32, 0x0C, kObdKindPlain, {0, 0, 0, 0}},
        {0x2001, 0, 14, 0, 0, 0, none},
        {0x0000, 0, 14, 0, 0, 0, none},
        {0x1002, 0, 14, 0, 0, 0, none},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.index << " sub " << int(c.sub));
        // The lookup leaves its result, including the error number, in the access record of the
        // line, which is fetched afterwards.
        OBD_Lookup(0, c.index, c.sub);
        const OBD_AccessRecord* r = OBD_GetAccessRecord(0);
        ASSERT_EQ(c.error, r->errorNumber);
        if (c.error != 0)
            continue;
        EXPECT_EQ(c.type, r->dataType);
        EXPECT_EQ(c.access, r->access);
        EXPECT_EQ(c.kind, r->kind);
        if (!c.value.empty()) {
            // Must stop the test on a mismatch, because the next line builds a vector from size
            // bytes at data.
            ASSERT_EQ(c.value.size(), r->size);
            EXPECT_EQ(c.value, std::vector<std::uint8_t>(r->data, r->data + r->size));
        }
    }
}

TEST_F(DictionaryLine, TestFirmwareObjectsExistOnlyInItsBuild)
{
    OBD_Lookup(0, 0x3301, 0);
    const OBD_AccessRecord* r = OBD_GetAccessRecord(0);
    // The same test runs in both builds: with the platform tables the objects must exist and take
    // a write, otherwise the lookup must fail with 14.
    if (kObdBuildVariant == kObdPlatformTables) {
        ASSERT_EQ(0, r->errorNumber);
        EXPECT_EQ(kObdUnsigned8, r->dataType);
        EXPECT_EQ(0x0C, r->access);
        EXPECT_EQ(0, writeNumber(0x3004, 0, 0xCAFE0001));
        EXPECT_EQ(0xCAFE0001u, readNumber(0x3004, 0));
    } else {
        EXPECT_EQ(14, r->errorNumber);
    }
}

// Checks the address of the variables against the layout rule: blocks start at their offset, each
// object takes 254 variables, and sub-index 1 is the first of them. Sub-index 0 holds the count
// and has no place in the image.
TEST_F(DictionaryLine, NetworkVariablesLieInTheImageByBlockObjectAndSubIndex)
{
    for (const OBD_NetVarBlock& block : kObdNetVarBlocks) {
        for (unsigned k = 0; k < kObdNetVarObjectsPerBlock; ++k) {
            for (unsigned sub : {1u, 2u, 127u, 254u}) {
                OBD_Lookup(0, static_cast<std::uint16_t>(block.firstIndex + k), static_cast<std::uint8_t>(sub));
                const OBD_AccessRecord* r = OBD_GetAccessRecord(0);
                ASSERT_EQ(0, r->errorNumber);
                EXPECT_EQ(block.size, r->size);
                EXPECT_EQ(block.dataType, r->dataType);
                EXPECT_EQ(block.access, r->access);
                // For 0xA681 sub 2 in the block at 30480, k is 1 and the size 4, which gives 30480
                // + (1 * 254 + 2 - 1) * 4 = 31500.
                EXPECT_EQ(image_.data() + block.offset + (k * 254 + sub - 1) * block.size, r->data);
            }
        }
    }
    // The last output variable ends the image.
    OBD_Lookup(0, 0xA684, 254);
    // With the block at 30480 the last variable lies at 30480 + (4 * 254 + 253) * 4 = 35556, so
    // the image is 35560 bytes long.
    EXPECT_EQ(image_.data() + kObdProcessImageSize - 4, OBD_GetAccessRecord(0)->data);
}

TEST_F(DictionaryLine, WrittenNetworkVariableIsBigEndianInTheImage)
{
    ASSERT_EQ(0, writeNumber(0xA681, 2, 0x12345678));
    // Object 0xA681 is the second of its block, so the 254 variables of 0xA680 come first, then
    // sub-index 1: byte 31500.
    const std::size_t at = 30480 + (254 + 1) * 4;
    EXPECT_EQ((std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78}),
              std::vector<std::uint8_t>(image_.begin() + at, image_.begin() + at + 4));
    // A two-byte variable at the start of its block, to show that the byte order holds for this
    // size too.
    ASSERT_EQ(0, writeNumber(0xA540, 1, 0xBEEF));
    EXPECT_EQ(0xBE, image_[20320]);
    EXPECT_EQ(0xEF, image_[20321]);
}

TEST_F(DictionaryLine, DefaultCopyResetsOutputsAndCommunicationObjectsButNotInputs)
{
    // The image is set directly, past the dictionary: 0xA000 is an input, which a dictionary write
    // would refuse with 29.
    image_[0] = 0x11;                       // input 0xA000 sub 1
    image_[17780] = 0x22;                   // output 0xA480 sub 1
    ASSERT_EQ(0, writeNumber(0x1017, 0, 500));
    ASSERT_EQ(0, writeNumber(0x5F84, 3, 77));

    // This reset restores only the communication objects. The manufacturer object 0x5F84 and the
    // output byte must keep their values until the full reset below.
    ASSERT_EQ(CO_DONE, OBD_InitCommTable(0));    // reset of communication
    EXPECT_EQ(0u, readNumber(0x1017, 0));
    EXPECT_EQ(77u, readNumber(0x5F84, 3));
    EXPECT_EQ(0x22, image_[17780]);

    // The full reset works in steps: the first call returns CO_PENDING and the next one CO_DONE.
    ASSERT_EQ(CO_PENDING, OBD_InitTables(0));    // reset of the node, broken off
    // Puts the step back to the start. Without it the following call would carry on the broken-off
    // run and return CO_DONE instead of CO_PENDING.
    OBD_ResetInitStep(0);
    ASSERT_EQ(CO_PENDING, OBD_InitTables(0));    // and started again
    ASSERT_EQ(CO_DONE, OBD_InitTables(0));
    EXPECT_EQ(0u, readNumber(0x5F84, 3));
    EXPECT_EQ(0x00, image_[17780]);
    // The full copy clears outputs but leaves the input bytes as they were received.
    EXPECT_EQ(0x11, image_[0]);
}

TEST(DictionaryStartUp, WithoutProcessImageTheTablesCannotStart)
{
    // This test runs without the fixture, so it creates the locks itself before using the
    // dictionary.
    createDictionaryLocks();
    OBD_SetLineParameters(0, kTestNodeId, nullptr);
    // The network variables live in the process image, so with a null image both the whole start
    // and the copy of that table fail. The communication table does not need the image and can
    // still be copied.
    EXPECT_EQ(CO_FAILED, OBD_InitTables(0));
    EXPECT_EQ(CO_FAILED, OBD_CopyDefaults(0, kObdNetVarTable));
    EXPECT_EQ(CO_DONE, OBD_CopyDefaults(0, kObdCommTable));
}

TEST_F(DictionaryLine, IdentitySettersStoreHostValuesBigEndianAndNamesHoldFifteenCharacters)
{
    EXPECT_EQ(0, OBD_SetIdentityNumber(0, kObdVendorId, 0x11223344));
    EXPECT_EQ((std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44}), read(0x1018, 1));
    EXPECT_EQ(0, OBD_SetIdentityNumber(0, kObdDeviceTypeMaker, 0x00050191));
    EXPECT_EQ(0x00050191u, readNumber(0x5000, 0));

    // Nineteen characters are given and the first fifteen stay, A to O. The field is then full and
    // has no terminating zero, which is why the text is compared by its length.
    EXPECT_EQ(0, OBD_SetIdentityText(0, kObdDeviceName, "ABCDEFGHIJKLMNOPQRS"));
    std::vector<std::uint8_t> name = read(0x1008, 0);
    EXPECT_EQ(std::string("ABCDEFGHIJKLMNO"), std::string(name.begin(), name.end()));
    // A shorter text is filled up with zeros to fifteen bytes, so nothing of a longer earlier text
    // remains.
    EXPECT_EQ(0, OBD_SetIdentityText(0, kObdSoftwareVersion, "1.2"));
    EXPECT_EQ((std::vector<std::uint8_t>{'1', '.', '2', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), read(0x100A, 0));

    // A null text and a line number out of range both give 12, and the lock must be free again
    // after these refusals.
    EXPECT_EQ(12, OBD_SetIdentityText(0, kObdHardwareVersion, nullptr));
    EXPECT_EQ(12, OBD_SetIdentityNumber(CRT_LINE_COUNT, kObdVendorId, 1));
    EXPECT_TRUE(dictionaryLockFree(0));

    // A default copy leaves the identity alone.
    OBD_InitCommTable(0);
    EXPECT_EQ(0x11223344u, readNumber(0x1018, 1));

    // As the identity survives a default copy, the values changed here would still be there for
    // tests that run later in the same process. LookupsOfTablesAndCodeServedObjects, for one,
    // expects this device name and 0x5000.
    OBD_SetIdentityNumber(0, kObdVendorId, kObdDefaultVendorId);
    OBD_SetIdentityNumber(0, kObdDeviceTypeMaker, 0x5000);
    OBD_SetIdentityText(0, kObdDeviceName, "KM09 MPC5200B");
    OBD_SetIdentityText(0, kObdSoftwareVersion, "(unknown)");
}

} // namespace
