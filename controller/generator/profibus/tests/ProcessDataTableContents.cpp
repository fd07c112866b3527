// The table built from the module count: every record's channel, parameter
// indices, source and starting items, against rows written out here from
// the channel lists (module 1) and the module rule, independently of the
// table's own rows.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fakes/ProcessDataServicesFake.h"
#include "generator/profibus/CQR77ProcessDataTable.h"
#include "system/errors/ErrorHandlerTypes.h"
#include "testsupport/StdoutCapture.h"

namespace {

// Module 1 and the system channels, in channel order: name, MIN_VALUE index,
// source, then MIN MAX ALO AUP WLO WUP TIME_VALUE FLAG EXP IDENT FACTOR%.
struct Ai {
    // The name takes part in the checks only through ST3_X and ST4_Y, which expectedAi finds as
    // substrings; in the other rows it just tells the reader whose figures these are.
    const char* name;
    // first is the lowest of 15 consecutive parameter indices, one per item, so channel 0 holds
    // 5205 to 5219 and channel 1 starts at 5220. Four items have no column because every channel
    // has the same value for them: time factor 1 and the three factors 8, 32 and 100.
    int first, source, min, max, alo, aup, wlo, wup, tv, flag, exp, ident, pct;
};
// The row position is the channel number: rows 0 to 13 are the system channels, rows 14 to 32 the
// 19 channels of module 1. Channel order is not index order: the U_B and I_B rows (channels 22 to
// 25, from 5699) stand before the T rows (26 to 32, from 5594), so sorting by index would break
// expectedAi.
const Ai kAi[] = {
    {"S_DSP_MDF_AI_PI", 5205, 5103, 0, 11520, 0, 11520, 2400, 11520, 1, 0x8000, -2, 0, 120},
    {"S_DSP_MDF_AI_PI_A", 5220, 1000, 0, 11520, 0, 11520, 2400, 11520, 1, 0x8000, -2, 1, 120},
    {"S_DSP_MDF_AI_PR_P", 5235, 5104, 0, 11520, 0, 4800, 0, 3840, 1, 0xB004, -2, 2, 120},
    {"S_DSP_MDF_AI_PR_A", 5250, 1001, 0, 11520, 0, 4800, 0, 3840, 1, 0xB004, -2, 3, 120},
    {"S_DSP_MDF_AI_TV", 5265, 1002, 0, 1000, 0, 1000, 0, 1000, 1, 0x9000, -1, 4, 100},
    {"S_DSP_MDF_AI_TF", 5280, 1003, 0, 10000, 0, 10000, 0, 10000, 1, 0x9000, -2, 5, 100},
    {"S_DSP_MDF_AI_Q_1", 5295, 1004, 1000, 1400, 1000, 1400, 1000, 1400, 1000, 0xD205, -2, 6, 100},
    {"S_DSP_MDF_AI_Q_2", 5310, 1005, 1000, 1400, 1000, 1400, 1000, 1400, 1000, 0xD205, -2, 7, 100},
    {"S_DSP_MDF_AI_T_CW_1", 5325, 1006, 15, 20, 15, 20, 15, 20, 200, 0xF000, 0, 8, 120},
    {"S_DSP_MDF_AI_T_CW_2", 5340, 1007, 15, 20, 15, 20, 15, 20, 200, 0xB004, 0, 9, 120},
    {"S_DSP_MDF_AI_T_ENV_1", 5355, 1008, 15, 20, 15, 20, 15, 20, 200, 0xB004, 0, 10, 120},
    {"S_DSP_MDF_AI_T_ENV_2", 5370, 1009, 15, 20, 15, 20, 15, 20, 200, 0xB004, 0, 11, 120},
    {"S_DSP_MDF_AI_T_ENV_3", 5385, 1010, 15, 20, 15, 20, 15, 20, 200, 0xB004, 0, 12, 120},
    {"S_DSP_MDF_AI_T_ENV_4", 5400, 1011, 15, 20, 15, 20, 15, 20, 200, 0xB004, 0, 13, 120},
    {"M_DSP_1_MDF_AI_ST1_DC_1", 5474, 1012, 0, 3400, 0, 0, 0, 0, 1, 0x8000, -1, 14, 120},
    {"M_DSP_1_MDF_AI_ST2_DC_2", 5489, 1013, 0, 3400, 0, 0, 0, 0, 1, 0x8000, -1, 15, 120},
    {"M_DSP_1_MDF_AI_ST3_X", 5504, 5791, 0, 3400, 0, 0, 0, 0, 1, 0x8000, -1, 16, 120},
    {"M_DSP_1_MDF_AI_ST4_Y", 5519, 5792, 0, 3400, 0, 0, 0, 0, 1, 0x8000, -1, 17, 120},
    {"M_DSP_1_MDF_AI_PI_1", 5534, 1014, 0, 7200, 0, 7200, 1800, 6000, 1, 0xC000, -3, 18, 120},
    {"M_DSP_1_MDF_AI_PI_2", 5549, 1015, 0, 7200, 0, 7200, 1800, 6000, 1, 0xC000, -3, 19, 120},
    {"M_DSP_1_MDF_AI_PR_1", 5564, 1016, 0, 7200, 0, 300, 0, 240, 1, 0xB004, -3, 20, 120},
    {"M_DSP_1_MDF_AI_PR_2", 5579, 1017, 0, 7200, 0, 300, 0, 240, 1, 0xB004, -3, 21, 120},
    {"M_DSP_1_MDF_AI_U_B_1", 5699, 1025, 0, 3400, 0, 0, 0, 0, 10, 0xF004, -1, 22, 120},
    {"M_DSP_1_MDF_AI_U_B_2", 5714, 1026, 0, 3400, 0, 0, 0, 0, 10, 0xF004, -1, 23, 120},
    {"M_DSP_1_MDF_AI_I_B_1", 5729, 1027, 0, 3000, 0, 0, 0, 0, 10, 0xB004, -2, 24, 120},
    {"M_DSP_1_MDF_AI_I_B_2", 5744, 1028, 0, 3000, 0, 0, 0, 0, 10, 0xB004, -2, 25, 120},
    {"M_DSP_1_MDF_AI_T_1", 5594, 1018, 4, 108, 5, 70, 10, 35, 200, 0xF000, 0, 28, 120},
    {"M_DSP_1_MDF_AI_T_2", 5609, 1019, 4, 108, 5, 70, 10, 35, 200, 0xF000, 0, 29, 120},
    {"M_DSP_1_MDF_AI_T_3", 5624, 1020, 4, 108, 5, 70, 10, 35, 200, 0xF000, 0, 30, 120},
    {"M_DSP_1_MDF_AI_T_4", 5639, 1021, 4, 108, 5, 70, 10, 35, 200, 0xF000, 0, 31, 120},
    {"M_DSP_1_MDF_AI_T_5", 5654, 1022, 4, 108, 5, 70, 10, 35, 200, 0xF000, 0, 32, 120},
    {"M_DSP_1_MDF_AI_T_6", 5669, 1023, 4, 108, 5, 70, 10, 35, 200, 0xF000, 0, 32, 120},
    {"M_DSP_1_MDF_AI_T_7", 5684, 1024, 4, 108, 5, 70, 10, 35, 200, 0xF000, 0, 32, 120},
};
// name, CHANNEL_IDENT index, IDENT, FLAG, TIME_FACTOR, TIME_VALUE
struct Dio {
    const char* name;
    // first is the lowest of four consecutive indices, in the order ident, flag, time factor, time
    // value; S_DSP_MDF_DIO_ILC holds 5435 to 5438.
    int first, ident, flag, timeFactor, timeValue;
};
// Rows 0 to 7 are the system channels, rows 8 to 15 those of module 1, and expectedDio relies on
// this split. Module 1 starts at 5759, directly after its last analog index, 5744 + 14 = 5758.
const Dio kDio[] = {
    {"S_DSP_MDF_DIO_ILC", 5435, 0, 0x8024, 1, 0},      {"S_DSP_MDF_DIO_ILC_R", 5439, 1, 0x8020, 1, 0},
    {"S_DSP_MDF_DIO_LC_1", 5443, 2, 0x8000, 1, 0},     {"S_DSP_MDF_DIO_LC_2", 5447, 3, 0x8000, 1, 0},
    {"S_DSP_MDF_DIO_FAN_1", 5451, 4, 0, 1, 0},         {"S_DSP_MDF_DIO_FAN_2", 5455, 5, 0, 1, 0},
    {"S_DSP_MDF_DIO_FAN_3", 5459, 6, 0, 1, 0},         {"S_DSP_MDF_DIO_FAN_4", 5463, 7, 0, 1, 0},
    {"M_DSP_1_MDF_DIO_ILC", 5759, 8, 0x8024, 1, 0},    {"M_DSP_1_MDF_DIO_FAN_1", 5763, 9, 0, 1, 0},
    {"M_DSP_1_MDF_DIO_FAN_2", 5767, 10, 0, 1, 0},      {"M_DSP_1_MDF_DIO_FAN_3", 5771, 11, 0, 1, 0},
    {"M_DSP_1_MDF_DIO_FAN_4", 5775, 12, 0, 1, 0},      {"M_DSP_1_MDF_DIO_R_5", 5779, 13, 0, 1, 0},
    {"M_DSP_1_MDF_DIO_R_6", 5783, 14, 0, 1, 0},        {"M_DSP_1_MDF_DIO_R_7", 5787, 15, 0, 1, 0},
};

// The expected analog input of a channel: module m (from 1) repeats module
// 1's position with indices + 330(m-1); ST3_X and ST4_Y sources move with
// the indices, every other source by 17(m-1).
Ai expectedAi(int channel) {
    // The 14 system channels do not depend on the module, so their rows are returned unchanged.
    if (channel < 14) {
        return kAi[channel];
    }
    // The quotient gives the module and the remainder the position in it: channel 36 gives 22 / 19
    // + 1 = 2 and 22 % 19 = 3, which is row 17, ST4_Y, of module 2.
    const int m = (channel - 14) / 19 + 1;
    // This is a copy, so kAi keeps module 1's figures. Limits, flag, exponent and ident are
    // carried over as they are, which means that every module repeats the same idents.
    Ai row = kAi[14 + (channel - 14) % 19];
    const std::string name = row.name;
    const bool followsIndex = name.find("ST3_X") != std::string::npos || name.find("ST4_Y") != std::string::npos;
    row.first += 330 * (m - 1);
    // 17 of the 19 module channels have sources in 1012 to 1028, so the next module's block starts
    // at 1029. In module 2, PR_1 has the source 1016 + 17 = 1033, while ST4_Y has 5792 + 330 =
    // 6122.
    row.source += followsIndex ? 330 * (m - 1) : 17 * (m - 1);
    return row;
}
// The same rule for the digital channels, with 8 system channels and 8 per module, where only the
// indices move. Channel 28 gives 20 / 8 + 1 = 3 and 20 % 8 = 4, so row 12 in module 3: 5775 + 660
// = 6435.
Dio expectedDio(int channel) {
    if (channel < 8) {
        return kDio[channel];
    }
    const int m = (channel - 8) / 8 + 1;
    Dio row = kDio[8 + (channel - 8) % 8];
    row.first += 330 * (m - 1);
    return row;
}

// A module count and the table sizes it must lead to: 14 + 19 per module analog inputs and 8 + 8
// per module digital ones, so 3 modules give 71 and 32.
struct Built {
    int moduleCount;
    int analogInputs;
    int digitalIOs;
    bool reportsCount;  // alarm 61500 with the count
};
// 8 still builds all its modules, while 9 is refused: it gets the sizes of 0 modules and is the
// one row that expects the alarm. A count of 0 is valid and raises nothing.
const Built kCounts[] = {
    {0, 14, 8, false}, {1, 33, 16, false}, {3, 71, 32, false}, {8, 166, 72, false}, {9, 14, 8, true},
};

// The fixture has no state of its own; the fakes are shared by all tests, so each test body starts
// by resetting them.
class ProcessDataTableContents : public ::testing::TestWithParam<Built> {};

TEST_P(ProcessDataTableContents, EveryRecordHasTheRowsOfItsModule) {
    const Built built = GetParam();
    // The count must be in place before the creation, because the records are built from it there.
    fakeServicesReset(built.moduleCount);
    CQR77ProcessDataTable* table = CQR77ProcessDataTable_Create(7);
    ASSERT_NE(table, nullptr);
    // The table keeps the count as it was read, even a refused one: for 9 it still says 9,
    // although only the system channels exist.
    EXPECT_EQ(table->moduleCount, built.moduleCount);
    EXPECT_EQ(table->interfaceId, 7);

    std::vector<FakeReport> expectedReports;
    if (built.reportsCount) {
        expectedReports.push_back({kErrorClassAlarm, 61500, 1, static_cast<std::uint32_t>(built.moduleCount)});
    }
    // A wrong number of reports has to end the test here, because the loop below indexes both
    // lists by the expected size.
    ASSERT_EQ(fakeReports().size(), expectedReports.size());
    for (std::size_t i = 0; i < expectedReports.size(); ++i) {
        EXPECT_EQ(fakeReports()[i].errorClass, expectedReports[i].errorClass);
        EXPECT_EQ(fakeReports()[i].number, expectedReports[i].number);
        EXPECT_EQ(fakeReports()[i].value, expectedReports[i].value);
        EXPECT_EQ(fakeReports()[i].source, expectedReports[i].source);
    }

    EXPECT_EQ(frameworkMapSize(&table->analogInputs), static_cast<std::size_t>(built.analogInputs));
    EXPECT_EQ(frameworkMapSize(&table->analogOutputs), 4u);
    EXPECT_EQ(frameworkMapSize(&table->digitalIOs), static_cast<std::size_t>(built.digitalIOs));
    // Channels count from 0, so the size is the first channel without a record. These three
    // lookups must give null and also stay silent, since the report count is compared again at the
    // end of the test.
    EXPECT_EQ(CQR77ProcessDataTable_getItsAnalogInput(table, built.analogInputs), nullptr);
    EXPECT_EQ(CQR77ProcessDataTable_getItsDigitalIO(table, built.digitalIOs), nullptr);
    EXPECT_EQ(CQR77ProcessDataTable_getItsAnalogOutput(table, 4), nullptr);

    for (int channel = 0; channel < built.analogInputs; ++channel) {
        SCOPED_TRACE("AI " + std::to_string(channel));
        const Ai e = expectedAi(channel);
        // ASSERT leaves the test before the next line would dereference a null record.
        ASSERT_NE(CQR77ProcessDataTable_getItsAnalogInput(table, channel), nullptr);
        EXPECT_EQ(CQR77ProcessDataTable_getItsAnalogInput(table, channel)->channel, static_cast<unsigned>(channel));
        const CQR77AnalogInputIndexes ix = CQR77ProcessDataTable_getAnalogInputIndexes(table, channel);
        // The order of this list is part of the check: the loop below expects entry k at e.first +
        // k, so the entries must stay in the order of the parameter items.
        const int got[] = {ix.minValueIndex, ix.maxValueIndex, ix.alarmLowerLimitIndex, ix.alarmUpperLimitIndex,
                           ix.warningLowerLimitIndex, ix.warningUpperLimitIndex, ix.timeValueIndex,
                           ix.timeFactorIndex, ix.flagIndex, ix.exponentIndex, ix.filfacRealValueIndex,
                           ix.filfacDisplayValueIndex, ix.quadfacDisplayValueIndex, ix.channelIdentIndex,
                           ix.factorPercentIndex};
        for (int k = 0; k < 15; ++k) {
            EXPECT_EQ(got[k], e.first + k) << "item " << k + 1;
        }
        const CQR77ProcessDataEntry v = CQR77ProcessDataTable_getAnalogInputValues(table, channel);
        // These are in the same item order as the indices above. Comparing as int makes sign and
        // width count: a flag of 0x8000 must come out as 32768 and an exponent of -2 must stay
        // negative.
        const int values[] = {v.minValue,  v.maxValue,  v.alarmLowerLimit, v.alarmUpperLimit, v.warningLowerLimit,
                              v.warningUpperLimit, v.timeValue, v.timeFactor, v.flag, v.exponent,
                              v.filfacRealValue, v.filfacDisplayValue, v.quadfacDisplayValue, v.channelIdent,
                              v.factorPercent};
        const int want[] = {e.min, e.max, e.alo, e.aup, e.wlo, e.wup, e.tv, 1, e.flag, e.exp, 8, 32, 100, e.ident,
                            e.pct};
        for (int k = 0; k < 15; ++k) {
            EXPECT_EQ(values[k], want[k]) << "item " << k + 1;
        }
        CQR77ProcessDataAnalogInput* record = CQR77ProcessDataTable_getItsAnalogInput(table, channel);
        // The table and the three record getters must all name the same source; a record that
        // moved only some of them with its module would fail here.
        EXPECT_EQ(CQR77ProcessDataTable_getActualValueIndex(table, channel), e.source);
        EXPECT_EQ(CQR77ProcessDataAnalogInput_getRuntimeValue1Index(record), e.source);
        EXPECT_EQ(CQR77ProcessDataAnalogInput_getRuntimeValue2Index(record), e.source);
        EXPECT_EQ(CQR77ProcessDataAnalogInput_getRuntimeValue4Index(record), e.source);
        // The test gives no source parameter a value, so all runtime values must start at 0, also
        // on channels 0 and 2, whose actual value is read at creation.
        const CQR77AnalogInputRuntime rt = CQR77ProcessDataTable_getAnalogInputRuntime(table, channel);
        EXPECT_EQ(rt.runtimeValue1, 0u);
        EXPECT_EQ(rt.runtimeValue2, 0u);
        EXPECT_EQ(rt.actualValue, 0u);
        EXPECT_EQ(rt.runtimeValue4, 0u);
    }
    // The four outputs do not depend on the module count and take five consecutive indices each;
    // the last one ends at 5434, just before the first digital channel.
    const int aoFirst[] = {5415, 5420, 5425, 5430};
    for (int channel = 0; channel < 4; ++channel) {
        SCOPED_TRACE("AO " + std::to_string(channel));
        const CQR77AnalogOutputIndexes ix = CQR77ProcessDataTable_getAnalogOutputIndexes(table, channel);
        EXPECT_EQ(ix.minValueIndex, aoFirst[channel]);
        EXPECT_EQ(ix.maxValueIndex, aoFirst[channel] + 1);
        EXPECT_EQ(ix.exponentIndex, aoFirst[channel] + 2);
        EXPECT_EQ(ix.channelIdentIndex, aoFirst[channel] + 3);
        EXPECT_EQ(ix.correctionFactorIndex, aoFirst[channel] + 4);
        const CQR77AnalogOutputValues v = CQR77ProcessDataTable_getAnalogOutputValues(table, channel);
        EXPECT_EQ(v.minValue, 0);
        EXPECT_EQ(v.maxValue, 1000);
        EXPECT_EQ(v.exponent, -1);
        EXPECT_EQ(v.channelIdent, channel);
        EXPECT_EQ(v.correctionFactor, 1000);
    }
    for (int channel = 0; channel < built.digitalIOs; ++channel) {
        SCOPED_TRACE("DIO " + std::to_string(channel));
        const Dio e = expectedDio(channel);
        const CQR77DigitalIOIndexes ix = CQR77ProcessDataTable_getDigitalIOIndexes(table, channel);
        EXPECT_EQ(ix.channelIdentIndex, e.first);
        EXPECT_EQ(ix.flagIndex, e.first + 1);
        EXPECT_EQ(ix.timeFactorIndex, e.first + 2);
        EXPECT_EQ(ix.timeValueIndex, e.first + 3);
        const CQR77DigitalIOValues v = CQR77ProcessDataTable_getDigitalIOValues(table, channel);
        EXPECT_EQ(v.channelIdent, e.ident);
        EXPECT_EQ(v.flag, e.flag);
        EXPECT_EQ(v.timeFactor, e.timeFactor);
        EXPECT_EQ(v.timeValue, e.timeValue);
    }
    // no lookup above reported a missing record
    EXPECT_EQ(fakeReports().size(), expectedReports.size());
    // one trace, once the table is built
    ASSERT_EQ(fakeEvents().size(), 1u);
    // The trace is expected for every count in the list, the refused 9 included, and carries no
    // values.
    EXPECT_EQ(fakeEvents()[0].code, 0x0C000000u);
    EXPECT_EQ(fakeEvents()[0].value1, 0);
    EXPECT_EQ(fakeEvents()[0].value2, 0);
    CQR77ProcessDataTable_Destroy(table);
}

INSTANTIATE_TEST_SUITE_P(ModuleCounts, ProcessDataTableContents, ::testing::ValuesIn(kCounts),
                         [](const ::testing::TestParamInfo<Built>& info) {
                             // GoogleTest needs suffixes that are unique and free of blanks and
                             // punctuation; the counts give Modules0, Modules1, Modules3, Modules8
                             // and Modules9.
                             return "Modules" + std::to_string(info.param.moduleCount);
                         });

// Single channels whose numbers are known by heart, so that the module rule
// above is itself held against fixed figures.
TEST(ProcessDataTableKnownChannels, ModuleBlocksLandOnTheirParameters) {
    // With 8 modules the last analog input is 14 + 19 * 8 - 1 = 165, which the cases below need.
    fakeServicesReset(8);
    CQR77ProcessDataTable* table = CQR77ProcessDataTable_Create(0);
    struct Case {
        int channel, first, source;
    };
    // Channel 36 covers the sources that move by 330, the other three those that move by 17. For
    // channel 113, 99 / 19 + 1 = 6 and 99 % 19 = 4 lead to PI_1 in module 6: 5534 + 1650 = 7184
    // and 1014 + 85 = 1099.
    const Case cases[] = {{36, 5849, 6122}, {39, 5894, 1033}, {113, 7184, 1099}, {165, 7994, 1143}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(CQR77ProcessDataTable_getAnalogInputIndexes(table, c.channel).minValueIndex, c.first);
        EXPECT_EQ(CQR77ProcessDataTable_getActualValueIndex(table, c.channel), c.source);
    }
    const CQR77ProcessDataEntry v = CQR77ProcessDataTable_getAnalogInputValues(table, 165);
    const int items[] = {v.minValue, v.maxValue, v.alarmLowerLimit, v.alarmUpperLimit, v.warningLowerLimit,
                         v.warningUpperLimit, v.timeValue, v.timeFactor, v.flag, v.exponent, v.filfacRealValue,
                         v.filfacDisplayValue, v.quadfacDisplayValue, v.channelIdent, v.factorPercent};
    // Channel 165 is T_7 of module 8. Its items are those of module 1's T_7, with ident 32, since
    // only indices and sources depend on the module.
    const int want[] = {4, 108, 5, 70, 10, 35, 200, 1, 0xF000, 0, 8, 32, 100, 32, 120};
    for (int k = 0; k < 15; ++k) {
        EXPECT_EQ(items[k], want[k]) << "item " << k + 1;
    }
    const CQR77DigitalIOIndexes d28 = CQR77ProcessDataTable_getDigitalIOIndexes(table, 28);
    EXPECT_EQ(d28.channelIdentIndex, 6435);
    EXPECT_EQ(d28.timeValueIndex, 6438);
    // Channel 64 is the first digital channel of module 8: 56 / 8 + 1 = 8 and 5759 + 330 * 7 =
    // 8069. It repeats module 1's ident 8 and flag 0x8024.
    const CQR77DigitalIOIndexes d64 = CQR77ProcessDataTable_getDigitalIOIndexes(table, 64);
    EXPECT_EQ(d64.channelIdentIndex, 8069);
    EXPECT_EQ(d64.timeValueIndex, 8072);
    const CQR77DigitalIOValues v64 = CQR77ProcessDataTable_getDigitalIOValues(table, 64);
    EXPECT_EQ(v64.channelIdent, 8);
    EXPECT_EQ(v64.flag, 0x8024);
    // The idents skip 26 and 27: channels 26 to 29 have 28 to 31, and channels 30, 31 and 32 share
    // 32.
    for (int channel = 26; channel <= 32; ++channel) {
        EXPECT_EQ(CQR77ProcessDataTable_getAnalogInputValues(table, channel).channelIdent,
                  channel <= 29 ? channel + 2 : 32);
    }
    CQR77ProcessDataTable_Destroy(table);
}

// The starting actual values of channels 0 and 2 keep all 16 bits of their
// parameters; an unreadable one starts at 0 and is reported.
TEST(ProcessDataTableStart, ActualValuesStartWithTheirWholeParameter) {
    fakeServicesReset(1);
    // The two bytes differ and neither is 0, so a value cut to 8 bits would show as 0x34 and a
    // swapped one as 0x3412.
    fakeSetU16(5103, 0x1234);
    // 5104 is the source of channel 2; the error number 12 must reappear in the printed line.
    fakeFail(5104, 12);
    // The capture must exist before the creation, which is where the error line is printed.
    StdoutCapture out;
    CQR77ProcessDataTable* table = CQR77ProcessDataTable_Create(0);
    EXPECT_EQ(CQR77ProcessDataTable_getAnalogInputRuntime(table, 0).actualValue, 0x1234);
    EXPECT_EQ(CQR77ProcessDataTable_getAnalogInputRuntime(table, 1).actualValue, 0);
    EXPECT_EQ(CQR77ProcessDataTable_getAnalogInputRuntime(table, 2).actualValue, 0);
    EXPECT_NE(out.text().find("parameter 'actualValuePR' has any error 12\n"), std::string::npos);
    // Exactly one report: reading 5103 and starting channel 1 at 0 must add none.
    ASSERT_EQ(fakeReports().size(), 1u);
    EXPECT_EQ(fakeReports()[0].number, 61501u);
    EXPECT_EQ(fakeReports()[0].errorClass, kErrorClassWarning);
    CQR77ProcessDataTable_Destroy(table);
}

TEST(ProcessDataTableStart, UnreadableModuleCountBuildsOneModule) {
    fakeServicesReset(8);
    // The fakes are set up for 8 modules, so the single module found below can only come from the
    // failed read of 5112.
    fakeFail(5112, 4);
    StdoutCapture out;
    CQR77ProcessDataTable* table = CQR77ProcessDataTable_Create(0);
    // The fallback is one module, not none: 14 + 19 = 33 analog inputs and 8 + 8 = 16 digital
    // channels.
    EXPECT_EQ(table->moduleCount, 1);
    EXPECT_EQ(frameworkMapSize(&table->analogInputs), 33u);
    EXPECT_EQ(frameworkMapSize(&table->digitalIOs), 16u);
    EXPECT_NE(out.text().find("parameter 'nrOf12kWModules_FACTORY' has any error 4\n"), std::string::npos);
    // The failed read gives the warning 61501 alone; the alarm 61500 belongs to a count that was
    // read but is out of range.
    ASSERT_EQ(fakeReports().size(), 1u);
    EXPECT_EQ(fakeReports()[0].errorClass, kErrorClassWarning);
    EXPECT_EQ(fakeReports()[0].number, 61501u);
    EXPECT_EQ(fakeEvents().size(), 1u);
    CQR77ProcessDataTable_Destroy(table);
}

}  // namespace
