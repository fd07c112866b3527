// Bad rows in the platform's table: each is dropped without a word, the
// count falls to 376 and the parameter manager's start reports the count
// warning; a mapping on a third CAN line builds and fails only at the first
// remote synchronisation.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "PlatformDictionaryFixture.h"
#include "base/CDataType.h"
#include "base/ErrorNumbers.h"

namespace {

// The row the source changes before it builds the table, and how.
struct BadRow {
    // Also becomes the test's name once blanks are replaced by underscores, so it may hold
    // letters, digits and blanks and must differ from row to row.
    const char* what;
    std::uint16_t index;
    // Edits a copy of the row in place; the platform's own table stays as it is.
    std::function<void(ParameterDefinition&)> change;
};

// Google Test finds this by the argument's type and uses it to print the parameter in its messages
// instead of raw bytes.
void PrintTo(const BadRow& row, std::ostream* out) { *out << row.what << " (" << row.index << ")"; }

// Carries the current case to createWithBadRow, whose signature has room for the manager alone. It
// must be set before the manager is created; while it is null the table is built unchanged.
const BadRow* gBadRow = nullptr;

// Builds from a private copy of the table in which the row with the wanted index has been changed.
// The copy lives until the build returns.
std::uint16_t createWithBadRow(CParameterManager* manager) {
    const PlatformDictionaryTable table = PlatformParameterDictionary_table();
    std::vector<ParameterDefinition> rows(table.rows, table.rows + table.count);
    for (ParameterDefinition& row : rows) {
        if (gBadRow != nullptr && row.index == gBadRow->index) {
            gBadRow->change(row);
        }
    }
    return CParameterDictionary_build(manager, rows.data(), rows.size());
}

const ParameterDictionarySource kBadRowSource = {createWithBadRow};

// Each entry breaks one rule in an otherwise good row. 256 is one above what the eight-bit 3001
// holds, -129 one below the signed 3004, and the mapping of 6001 has lost its sub-index field.
const BadRow kDroppedRows[] = {
    {"name with a blank", 1001, [](ParameterDefinition& r) { r.name = "Set Point"; }},
    {"mapping of four fields", 6001, [](ParameterDefinition& r) { r.mapping = "cop://1/1/A040/Unsigned8"; }},
    {"maximum outside the type", 3001, [](ParameterDefinition& r) { r.maximum = "256"; }},
    {"minimum outside the type", 3004, [](ParameterDefinition& r) { r.minimum = "-129"; }},
    {"unparsable default", 3002, [](ParameterDefinition& r) { r.defaultValue = "12abc"; }},
    {"missing default", 8, [](ParameterDefinition& r) { r.defaultValue = nullptr; }},
    {"limit count for a text", 3011,
     [](ParameterDefinition& r) {
         // Both limits are given along with the count, so the row is complete as a limited one and
         // its text type is what makes it bad.
         r.limitCount = 2;
         r.minimum = "0";
         r.maximum = "1";
     }},
    {"no limits for a number", 3003, [](ParameterDefinition& r) { r.limitCount = 0; }},
};

class PlatformDictionaryBadRow : public PlatformDictionaryTest, public ::testing::WithParamInterface<BadRow> {
protected:
    // The case is set and the capture started before the base class runs, because the base SetUp
    // builds the dictionary. A failed assertion in the base returns only from there, so the
    // captured output is still collected.
    void SetUp() override {
        gBadRow = &GetParam();
        testing::internal::CaptureStdout();
        PlatformDictionaryTest::SetUp();
        buildOutput = testing::internal::GetCapturedStdout();
    }
    // The manager is destroyed by the base class before the case it was built from is cleared.
    void TearDown() override {
        PlatformDictionaryTest::TearDown();
        gBadRow = nullptr;
    }
    const ParameterDictionarySource* source() override { return &kBadRowSource; }

    std::string buildOutput;
};

TEST_P(PlatformDictionaryBadRow, IsDroppedSilentlyAndTheStartReportsTheCount) {
    // One of the table's 377 rows is missing.
    EXPECT_EQ(376, CParameterManager_getDictionaryCount(manager));
    EXPECT_EQ(nullptr, parameter(GetParam().index));
    // nothing of the build on the console (the segments' own loading of a
    // fresh board may speak)
    EXPECT_EQ(std::string::npos, buildOutput.find("CParameterDictionary")) << buildOutput;
    EXPECT_EQ(std::string::npos, buildOutput.find("dropped")) << buildOutput;

    CParameterManager_start(manager);
    const std::vector<RecordedReport> seen = reports();
    // The start may record other reports too, so the one about the count is searched for by its
    // number. True in its reported field means raised; the complete dictionary gives a withdrawal
    // under the same number.
    const auto count = std::find_if(seen.begin(), seen.end(),
                                    [](const RecordedReport& r) { return r.number == kErrorDictionaryIncomplete; });
    ASSERT_NE(seen.end(), count);
    EXPECT_TRUE(count->reported);
    EXPECT_EQ(kErrorClassWarning, count->errorClass);
    EXPECT_EQ(0u, count->value);
    EXPECT_EQ(0u, count->source);
}

INSTANTIATE_TEST_SUITE_P(Rows, PlatformDictionaryBadRow, ::testing::ValuesIn(kDroppedRows),
                         [](const ::testing::TestParamInfo<BadRow>& info) {
                             // Google Test accepts letters, digits and underscores in these names,
                             // hence the replacement of blanks.
                             std::string name = info.param.what;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// 6001 on a third line, beside one unmapped row.
std::uint16_t createThirdLineRow(CParameterManager* manager) {
    const PlatformDictionaryTable table = PlatformParameterDictionary_table();
    std::vector<ParameterDefinition> rows;
    for (std::size_t i = 0; i < table.count; ++i) {
        if (table.rows[i].index == 1 || table.rows[i].index == 6001) {
            rows.push_back(table.rows[i]);
        }
    }
    // The table lists 1 before 6001, so the last row collected is 6001. Only its line changes,
    // from 1 to 3; node, object and type stay valid.
    rows.back().mapping = "cop://3/1/A040/1/Unsigned8";
    return CParameterDictionary_build(manager, rows.data(), rows.size());
}

const ParameterDictionarySource kThirdLineSource = {createThirdLineRow};

class PlatformThirdLine : public PlatformDictionaryTest {
protected:
    const ParameterDictionarySource* source() override { return &kThirdLineSource; }
};

TEST_F(PlatformThirdLine, BuildsAndFailsAtTheFirstSynchronisation) {
    EXPECT_EQ(2, CParameterManager_getDictionaryCount(manager));
    CParameter* sop = parameter(6001);
    ASSERT_NE(nullptr, sop);
    EXPECT_EQ(3, sop->canLine);
    // until then it is a local parameter
    const std::uint8_t value = 5;
    EXPECT_EQ(0, CParameterManager_setValue(manager, 6001, 1, &value, 1));
    // The synchronisation as a whole still returns 0. The failure shows in the recorded report,
    // whose source is the parameter's index, and in the parameter staying unbound.
    EXPECT_EQ(0, CParameterManager_syncRemoteParameters(manager));
    const std::vector<RecordedReport> seen = reports();
    // Exactly one report is allowed: neither the unmapped row nor the local write before may have
    // added another.
    ASSERT_EQ(1u, seen.size());
    EXPECT_TRUE(seen[0].reported);
    EXPECT_EQ(kErrorRemoteSyncFailed, seen[0].number);
    EXPECT_EQ(kErrorClassWarning, seen[0].errorClass);
    EXPECT_EQ(6001u, seen[0].source);
    EXPECT_EQ(0, sop->bound);
}

}  // namespace
