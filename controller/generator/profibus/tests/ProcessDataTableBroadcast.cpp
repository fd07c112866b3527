// Writes of the table: a module channel's item goes to the same position
// of every module, system channels and analog outputs are written alone,
// and bad channels or module counts write nothing and are reported.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "fakes/ProcessDataServicesFake.h"
#include "framework/FrameworkMemory.h"
#include "generator/profibus/CQR77ProcessDataTable.h"

namespace {

// Selects the records a case works on, and with them which of its two readers is set: readAi for
// AnalogMap, readDio for DigitalMap. The other reader is null and must not be called.
enum Map { AnalogMap, DigitalMap };

// Every value of one item, channel by channel, to compare before and after.
std::map<int, int> snapshot(CQR77ProcessDataTable* table, Map map, const std::function<int(int)>& read) {
    std::map<int, int> values;
    // The channels come from the table's own map and not from a computed range, so a record added
    // or lost by a write changes the set of keys and fails the comparison as well.
    RiCMap* records = map == AnalogMap ? &table->analogInputs : &table->digitalIOs;
    RiCMapIterator it;
    for (frameworkMapIterFirst(records, &it); !frameworkMapIterAtEnd(&it); frameworkMapIterNext(&it)) {
        // The reader gets the channel number and looks the record up again, which keeps this
        // function independent of the record type.
        values[frameworkMapIterKey(&it)] = read(frameworkMapIterKey(&it));
    }
    return values;
}

// One write with its complete expected effect: the channels that change, and the report if the
// write is refused.
struct Broadcast {
    const char* name;
    int moduleCount;
    Map map;
    // The table's setters for analog and digital items share this signature, so a case can name
    // any of them directly.
    std::function<void(CQR77ProcessDataTable*, int, std::int32_t)> write;
    std::function<int(CQR77ProcessDataAnalogInput*)> readAi;
    std::function<int(CQR77ProcessDataDigitalIO*)> readDio;
    int channel;
    std::int32_t value;
    // Only the targets are listed; a channel absent here must keep the value it had before the
    // write.
    std::map<int, int> written;  // channel -> value it holds afterwards
    // The report's source carries the module count that was refused, so 0 and 9 are real
    // expectations and -1 has to stand for no report.
    int reported61500Source;     // -1: no report
    int countAfterBuild = -1;    // >= 0: the table's count is changed to it after the build
};

// The readers bring every item to int, whatever its width, so one kind of snapshot serves them
// all. The exponent keeps its sign.
int minValue(CQR77ProcessDataAnalogInput* r) { return CQR77ProcessDataAnalogInput_getMinValue(r); }
int aiIdent(CQR77ProcessDataAnalogInput* r) { return CQR77ProcessDataAnalogInput_getChannelIdent(r); }
int aiExponent(CQR77ProcessDataAnalogInput* r) { return CQR77ProcessDataAnalogInput_getExponent(r); }
int dioTimeValue(CQR77ProcessDataDigitalIO* r) { return CQR77ProcessDataDigitalIO_getTimeValue(r); }
int dioFlag(CQR77ProcessDataDigitalIO* r) { return CQR77ProcessDataDigitalIO_getFlag(r); }
int dioIdent(CQR77ProcessDataDigitalIO* r) { return CQR77ProcessDataDigitalIO_getChannelIdent(r); }

// Analog channels 0 to 13 belong to the system and each module adds 19, so channel 20 repeats at
// 39 and 58. Digital channels 0 to 7 belong to the system and each module adds 8, so channel 9
// repeats up to 65. An ident sent to several modules is replaced by each channel's own number, 20
// and 39 instead of 99, since idents must differ between channels; with one module or a system
// channel the value itself is written.
const Broadcast kCases[] = {
    {"ModuleChannelToEveryModule", 3, AnalogMap, CQR77ProcessDataTable_setAnalogInputMinValue, minValue, nullptr, 20, 500,
     {{20, 500}, {39, 500}, {58, 500}}, -1},
    {"SystemChannelAlone", 3, AnalogMap, CQR77ProcessDataTable_setAnalogInputMinValue, minValue, nullptr, 5, 500,
     {{5, 500}}, -1},
    {"OneModuleAlone", 1, AnalogMap, CQR77ProcessDataTable_setAnalogInputMinValue, minValue, nullptr, 20, 500,
     {{20, 500}}, -1},
    {"IdentOwnChannelNumbers", 2, AnalogMap, CQR77ProcessDataTable_setAnalogInputChannelIdent, aiIdent, nullptr, 20, 99,
     {{20, 20}, {39, 39}}, -1},
    {"IdentOneModuleTakesValue", 1, AnalogMap, CQR77ProcessDataTable_setAnalogInputChannelIdent, aiIdent, nullptr, 20, 99,
     {{20, 99}}, -1},
    {"IdentSystemChannelTakesValue", 8, AnalogMap, CQR77ProcessDataTable_setAnalogInputChannelIdent, aiIdent, nullptr, 3,
     99, {{3, 99}}, -1},
    {"ExponentSigned", 1, AnalogMap, CQR77ProcessDataTable_setAnalogInputExponent, aiExponent, nullptr, 0, -2, {{0, -2}}, -1},
    {"WordCutTo16Bits", 1, AnalogMap, CQR77ProcessDataTable_setAnalogInputMinValue, minValue, nullptr, 1, 70000,
     {{1, 4464}}, -1},
    {"DigitalEightModules", 8, DigitalMap, CQR77ProcessDataTable_setDigitalIOTimeValue, nullptr, dioTimeValue, 9, 7,
     {{9, 7}, {17, 7}, {25, 7}, {33, 7}, {41, 7}, {49, 7}, {57, 7}, {65, 7}}, -1},
    {"DigitalIdentOwnChannelNumbers", 3, DigitalMap, CQR77ProcessDataTable_setDigitalIOChannelIdent, nullptr, dioIdent, 9,
     99, {{9, 9}, {17, 17}, {25, 25}}, -1},
    // the count is read once at the build, which then builds the same
    // blocks; a table whose count no longer fits its blocks refuses them
    {"NoModulesRefusesModuleChannel", 1, DigitalMap, CQR77ProcessDataTable_setDigitalIOFlag, nullptr, dioFlag, 12, 1, {}, 0,
     0},
    {"NoModulesStillWritesSystemChannel", 0, DigitalMap, CQR77ProcessDataTable_setDigitalIOFlag, nullptr, dioFlag, 3, 1,
     {{3, 1}}, -1},
    {"NineModulesRefusesModuleChannel", 1, AnalogMap, CQR77ProcessDataTable_setAnalogInputMinValue, minValue, nullptr, 14,
     1, {}, 9, 9},
};

class ProcessDataTableBroadcast : public ::testing::TestWithParam<Broadcast> {};

TEST_P(ProcessDataTableBroadcast, WritesExactlyTheTargets) {
    const Broadcast& c = GetParam();
    fakeServicesReset(c.moduleCount);
    CQR77ProcessDataTable* table = CQR77ProcessDataTable_Create(0);
    // Done after the build so that the records exist while the count is out of range. This reaches
    // the refusal by count, which a channel without a record would not.
    if (c.countAfterBuild >= 0) {
        table->moduleCount = static_cast<std::uint8_t>(c.countAfterBuild);
    }
    const auto read = [&](int channel) {
        return c.map == AnalogMap ? c.readAi(CQR77ProcessDataTable_getItsAnalogInput(table, channel))
                           : c.readDio(CQR77ProcessDataTable_getItsDigitalIO(table, channel));
    };
    // The expectation is the state before the write with the targets laid over it. It has to be
    // taken before the write.
    std::map<int, int> expected = snapshot(table, c.map, read);
    for (const auto& w : c.written) {
        expected[w.first] = w.second;
    }
    // Reports made while building or reading must not count as the write's.
    fakeReports().clear();
    c.write(table, c.channel, c.value);
    // Comparing all channels also proves that no record outside the targets was touched.
    EXPECT_EQ(snapshot(table, c.map, read), expected);
    if (c.reported61500Source < 0) {
        EXPECT_TRUE(fakeReports().empty());
    } else {
        // ASSERT, since the lines below index the first report.
        ASSERT_EQ(fakeReports().size(), 1u);
        EXPECT_EQ(fakeReports()[0].errorClass, kErrorClassAlarm);
        EXPECT_EQ(fakeReports()[0].number, 61500u);
        EXPECT_EQ(fakeReports()[0].value, 1u);
        EXPECT_EQ(fakeReports()[0].source, static_cast<std::uint32_t>(c.reported61500Source));
    }
    CQR77ProcessDataTable_Destroy(table);
}

// The case name becomes part of the test's name, so it must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Writes, ProcessDataTableBroadcast, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Broadcast>& info) { return std::string(info.param.name); });

// Expects the alarm for a channel without a record. The caller has to clear the reports first. A
// failing ASSERT leaves only this helper, and the calling test continues.
void expectOneNoRecordReport() {
    ASSERT_EQ(fakeReports().size(), 1u);
    EXPECT_EQ(fakeReports()[0].errorClass, kErrorClassAlarm);
    EXPECT_EQ(fakeReports()[0].number, 61501u);
    EXPECT_EQ(fakeReports()[0].value, 1u);
    EXPECT_EQ(fakeReports()[0].source, 74u);
}

// Reads of a channel without a record: one report each, and zeros.
TEST(ProcessDataTableBadInput, ReadsOfMissingChannelsReportAndGiveZeros) {
    // With one module the analog inputs end at 32 (14 + 19) and the digital channels at 15 (8 +
    // 8); analog outputs are 0 to 3. The reads below therefore use the first channel past each
    // end, and -1 for the lower one.
    fakeServicesReset(1);
    CQR77ProcessDataTable* table = CQR77ProcessDataTable_Create(0);
    struct Read {
        const char* name;
        // Performs the read and tells whether the checked part of the result is zero.
        std::function<bool()> zero;
    };
    const Read reads[] = {
        {"AO 4 values", [&] {
             const CQR77AnalogOutputValues v = CQR77ProcessDataTable_getAnalogOutputValues(table, 4);
             return v.minValue == 0 && v.maxValue == 0 && v.exponent == 0 && v.channelIdent == 0 &&
                    v.correctionFactor == 0;
         }},
        {"AO -1 indexes", [&] { return CQR77ProcessDataTable_getAnalogOutputIndexes(table, -1).minValueIndex == 0; }},
        {"AI 33 values", [&] { return CQR77ProcessDataTable_getAnalogInputValues(table, 33).maxValue == 0; }},
        {"AI 33 indexes", [&] { return CQR77ProcessDataTable_getAnalogInputIndexes(table, 33).minValueIndex == 0; }},
        {"AI 33 runtime", [&] { return CQR77ProcessDataTable_getAnalogInputRuntime(table, 33).actualValue == 0; }},
        {"AI 33 source", [&] { return CQR77ProcessDataTable_getActualValueIndex(table, 33) == 0; }},
        {"DIO 16 values", [&] { return CQR77ProcessDataTable_getDigitalIOValues(table, 16).flag == 0; }},
        {"DIO 16 indexes", [&] { return CQR77ProcessDataTable_getDigitalIOIndexes(table, 16).flagIndex == 0; }},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.name);
        fakeReports().clear();
        // This call makes the read that produces the report, so it must stand between the clearing
        // and the check.
        EXPECT_TRUE(r.zero());
        expectOneNoRecordReport();
    }
    CQR77ProcessDataTable_Destroy(table);
}

// Writes to a channel without a record change nothing anywhere.
TEST(ProcessDataTableBadInput, WritesToMissingChannelsWriteNothing) {
    // Three modules give analog inputs 0 to 70 (14 + 57) and digital channels 0 to 31 (8 + 24), so
    // 71 and 32 are the first missing ones.
    fakeServicesReset(3);
    CQR77ProcessDataTable* table = CQR77ProcessDataTable_Create(0);
    struct Write {
        const char* name;
        std::function<void()> write;
    };
    const Write writes[] = {
        {"AO 4", [&] { CQR77ProcessDataTable_setAnalogOutputCorrectionFactor(table, 4, 5); }},
        {"AO -1", [&] { CQR77ProcessDataTable_setAnalogOutputMinValue(table, -1, 5); }},
        {"AI 71", [&] { CQR77ProcessDataTable_setAnalogInputMaxValue(table, 71, 5); }},
        {"AI actual 71", [&] { CQR77ProcessDataTable_setActualValue(table, 71, 5); }},
        {"DIO 32", [&] { CQR77ProcessDataTable_setDigitalIOTimeFactor(table, 32, 5); }},
    };
    const auto all = [&] {
        std::map<std::string, int> values;
        for (int ch = 0; ch < 71; ++ch) {
            // The prefix keeps channels of the same number apart, as one map holds all three
            // kinds.
            values["ai" + std::to_string(ch)] = CQR77ProcessDataTable_getItsAnalogInput(table, ch)->maxValue;
        }
        for (int ch = 0; ch < 4; ++ch) {
            // The output cases write two different items. Either one changing alone moves the sum.
            values["ao" + std::to_string(ch)] = CQR77ProcessDataTable_getItsAnalogOutput(table, ch)->correctionFactor +
                                               CQR77ProcessDataTable_getItsAnalogOutput(table, ch)->minValue;
        }
        for (int ch = 0; ch < 32; ++ch) {
            values["dio" + std::to_string(ch)] = CQR77ProcessDataTable_getItsDigitalIO(table, ch)->timeFactor;
        }
        return values;
    };
    // Taken once: as no write may change anything, the same state is expected after each of them.
    const auto before = all();
    for (const Write& w : writes) {
        SCOPED_TRACE(w.name);
        fakeReports().clear();
        w.write();
        expectOneNoRecordReport();
        EXPECT_EQ(all(), before);
    }
    CQR77ProcessDataTable_Destroy(table);
}

// A module block whose record is missing: the others are still written and
// the missing one is reported.
TEST(ProcessDataTableBadInput, BroadcastSkipsAMissingModuleRecord) {
    // Channel 20 stands for 20, 39 and 58 with three modules; taking out 39 leaves a gap in the
    // middle, so the write has to carry on past it.
    fakeServicesReset(3);
    CQR77ProcessDataTable* table = CQR77ProcessDataTable_Create(0);
    // Fetched before the removal, because the table cannot find it afterwards. Removing only
    // detaches the record and does not free it.
    CQR77ProcessDataAnalogInput* removed = CQR77ProcessDataTable_getItsAnalogInput(table, 39);
    CQR77ProcessDataTable_removeItsAnalogInputByKey(table, 39);
    fakeReports().clear();
    CQR77ProcessDataTable_setAnalogInputMinValue(table, 20, 500);
    EXPECT_EQ(CQR77ProcessDataTable_getItsAnalogInput(table, 20)->minValue, 500);
    EXPECT_EQ(CQR77ProcessDataTable_getItsAnalogInput(table, 58)->minValue, 500);
    // The detached record keeps its starting value, so the table no longer reaches it.
    EXPECT_EQ(removed->minValue, 0);
    expectOneNoRecordReport();

    CQR77ProcessDataDigitalIO* gone = CQR77ProcessDataTable_getItsDigitalIO(table, 17);
    // Removal by record instead of by key; channel 17 is the second module's counterpart of
    // channel 9.
    CQR77ProcessDataTable_removeItsDigitalIO(table, gone);
    fakeReports().clear();
    CQR77ProcessDataTable_setDigitalIOChannelIdent(table, 9, 1);
    // The value 1 is not used: each remaining channel gets its own number, 9 and 25, even with a
    // gap between them.
    EXPECT_EQ(CQR77ProcessDataTable_getItsDigitalIO(table, 9)->channelIdent, 9);
    EXPECT_EQ(CQR77ProcessDataTable_getItsDigitalIO(table, 25)->channelIdent, 25);
    expectOneNoRecordReport();
    // Removed records belong to the test now, and destroying the table would not free them.
    CQR77ProcessDataAnalogInput_Destroy(removed);
    CQR77ProcessDataDigitalIO_Destroy(gone);
    CQR77ProcessDataTable_Destroy(table);
}

// A table that cannot be allocated is not built; a record that could not
// be allocated is never entered, so its channel is only missing.
TEST(ProcessDataTableBadInput, FailedAllocationsLeaveNothingHalfBuilt) {
    fakeServicesReset(1);
    frameworkTestFailAllocations(1);
    EXPECT_EQ(CQR77ProcessDataTable_Create(0), nullptr);
    // Allocations must work again before the second creation below.
    frameworkTestFailAllocations(0);
    // The failed creation stopped before it called a service that records an event.
    EXPECT_TRUE(fakeEvents().empty());

    CQR77ProcessDataTable* table = CQR77ProcessDataTable_Create(0);
    // Null stands for a record whose allocation failed. Channel 40 is free in a one-module table,
    // which ends at 32.
    CQR77ProcessDataTable_addItsAnalogInput(table, 40, nullptr);
    // Still 14 + 19 records: no empty entry was made that a later lookup could return.
    EXPECT_EQ(frameworkMapSize(&table->analogInputs), 33u);
    fakeReports().clear();
    CQR77ProcessDataTable_setAnalogInputFlag(table, 40, 1);
    expectOneNoRecordReport();
    CQR77ProcessDataTable_Destroy(table);
}

struct Normalise {
    std::uint16_t channel;
    std::uint8_t position;
    bool reported;
};

// Folds a digital channel onto the system's positions 0 to 7 or a module's 8 to 15. Channel 23 is
// the last of the second module: 23 - 8 = 15, remainder 7 by 8, giving 8 + 7 = 15. Channel 71 is
// the last of eight modules, so 72 is refused.
TEST(ProcessDataTableBadInput, NormaliseDigitalChannel) {
    fakeServicesReset(8);
    CQR77ProcessDataTable* table = CQR77ProcessDataTable_Create(0);
    const Normalise cases[] = {{0, 0, false},  {7, 7, false},   {15, 15, false}, {16, 8, false},
                               {23, 15, false}, {71, 15, false}, {72, 0, true},   {65535, 0, true}};
    for (const Normalise& c : cases) {
        SCOPED_TRACE(c.channel);
        fakeReports().clear();
        // A refused channel gives 0, which is also the valid position of channel 0. Only the
        // report tells the two apart.
        EXPECT_EQ(CQR77ProcessDataTable_normaliseDigitalChannel(table, c.channel), c.position);
        if (c.reported) {
            ASSERT_EQ(fakeReports().size(), 1u);
            // A warning, unlike the alarm for a missing record, and with its own source 9.
            EXPECT_EQ(fakeReports()[0].errorClass, kErrorClassWarning);
            EXPECT_EQ(fakeReports()[0].number, 61501u);
            EXPECT_EQ(fakeReports()[0].value, 1u);
            EXPECT_EQ(fakeReports()[0].source, 9u);
        } else {
            EXPECT_TRUE(fakeReports().empty());
        }
    }
    CQR77ProcessDataTable_Destroy(table);
}

}  // namespace

namespace {

// A table built for more than eight modules has the system channels only:
// a module channel is missing, and nothing is written.
TEST(ProcessDataTableBadInput, NineModulesHaveNoModuleChannels) {
    fakeServicesReset(9);
    CQR77ProcessDataTable* table = CQR77ProcessDataTable_Create(0);
    fakeReports().clear();
    // Channel 14 would be the first module channel. Here the missing record is reported as 61501;
    // the refusal by count, 61500, appears when the record exists but the count is out of range.
    CQR77ProcessDataTable_setAnalogInputMinValue(table, 14, 1);
    expectOneNoRecordReport();
    fakeReports().clear();
    // Channel 13 is the last system channel and stays writable whatever the module count.
    CQR77ProcessDataTable_setAnalogInputMinValue(table, 13, 1);
    EXPECT_TRUE(fakeReports().empty());
    EXPECT_EQ(CQR77ProcessDataTable_getAnalogInputValues(table, 13).minValue, 1);
    CQR77ProcessDataTable_Destroy(table);
}

}  // namespace
