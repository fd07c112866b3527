// The generator event catalogue and the generator package operations.
#include <set>

#include "../../model/tests/EventCatalogCheck.h"
#include "generator/GeneratorEvents.h"
#include "generator/OQR77Package.h"

namespace {

// Pins the generator's event catalogue and two address helpers to literal values, so a changed id,
// name, payload or formula shows up as a failing test. The table below is the expected side of the
// first test. The second merges the platform and generator catalogues into one set of ids, and the
// last two call event constructors and the base functions directly. The tests share no mutable
// state and can run in any order. Argument types are spelled without inner blanks, so a blank
// separates one argument from the next.
const ExpectedEvent kGeneratorEvents[] = {
    {2601, "evControlModeChanged", "-"},
    {2602, "evReserved2602", "-"},
    {2603, "evReserved2603", "-"},
    {2604, "evStatusChanged", "-"},
    {2605, "evNominalValuePIChanged", "-"},
    {2606, "evNominalValuePRChanged", "-"},
    {16401, "evReserved16401", "-"},
    {16402, "evSafeModeTesterError", "-"},
    {16403, "evInterlockOpen", "-"},
    {16404, "evMainsOff", "-"},
    {16405, "evInterlockClosed", "-"},
    {16406, "evMainsOn", "-"},
    {16407, "evReserved16407", "-"},
    {16408, "evInitiateSafeShutdown", "-"},
    {16409, "evRequestErrorReset", "-"},
    {16410, "evResetSMH", "-"},
    {12801, "evTesterInterlockClose", "-"},
    {12802, "evTesterInterlockOpen", "-"},
    {12803, "evTesterMainsOff", "-"},
    {12804, "evTesterMainsOn", "-"},
    {1601, "evSpiFrameReceived", "-"},
    {1602, "evReserved1602", "int32_t"},
    {1603, "evReserved1603", "int32_t"},
    {1604, "evReserved1604", "int32_t"},
    {1605, "evSpiLinkStart", "constuint16_t* constuint16_t* constuint16_t*"},
    {1606, "evSetControlWord", "constuint16_t*"},
    {1607, "evSetNominalPI", "constuint16_t*"},
    {1608, "evSetNominalPR", "constuint16_t*"},
    {1609, "evActualValuesReceived", "constuint16_t*"},
    {1610, "evSpiAlive", "-"},
    {1611, "evArbiterReady", "-"},
    {1612, "evSpiLinkReady", "-"},
    {1613, "evControlModeLoggingCmdChanged", "-"},
    {1614, "evReserved1614", "-"},
    {1615, "evReserved1615", "-"},
    {1616, "evControlModeSyncChanged", "-"},
    {9601, "evNetworkConfigNotification", "int32_t int32_t int32_t"},
    {9602, "evReserved9602", "int32_t void*"},
    {2201, "evSystemReady", "-"},
    {2202, "evIndicateBlink", "-"},
    {2203, "evFatalError", "-"},
    {2204, "evVuvudFailOn", "-"},
    {2205, "evVuvudFailOff", "-"},
    {2206, "evRfOn", "-"},
    {2207, "evRfOff", "-"},
    {7001, "evPbDataReceived", "-"},
    {7002, "evPICorrectionFactorChanged", "-"},
    {7003, "evPRCorrectionFactorChanged", "-"},
    {7004, "evCh3CorrectionFactorChanged", "-"},
    {7005, "evCh4CorrectionFactorChanged", "-"},
    {7006, "evNominalValueCh3Changed", "-"},
    {7007, "evNominalValueCh4Changed", "-"},
    {7008, "evPbErrorReset", "-"},
    {7009, "evReserved7009", "-"},
    {7010, "evReserved7010", "-"},
    {7011, "evReserved7011", "-"},
    {7012, "evReserved7012", "-"},
    {7013, "evReserved7013", "-"},
    {7014, "evReserved7014", "-"},
    {7015, "evPbInputHandlerStart", "-"},
    {7016, "evSoftwareVersionChanged", "-"},
    {7017, "evModuleCountChanged", "-"},
    {7018, "evPbOutputWritten", "uint16_t"},
    {7019, "evPbApplicationReady", "-"},
    {7020, "evPbLinkReady", "-"},
    {9201, "evFan1HourCounterReset", "-"},
    {9202, "evFan2HourCounterReset", "-"},
    {9203, "evFan3HourCounterReset", "-"},
    {9204, "evFan4HourCounterReset", "-"},
    {4201, "evDatasetWritten", "-"},
    {4202, "evLogCmdTrigger", "-"},
    {4203, "evLogCmdStop", "-"},
    {4204, "evLogCmdStart", "-"},
    {4205, "evLogTriggerCondition", "-"},
    {4206, "evLocalDatasetReady", "-"},
    {4207, "evRemoteDatasetReady", "-"},
    {4208, "evSelectLocalFile", "-"},
    {4209, "evSelectRemoteFile", "-"},
    {4210, "evLocalTriggerOccurred", "-"},
    {4211, "evRemoteTriggerOccurred", "-"},
};

TEST(GeneratorEventCatalogue, MatchesTheTableRowByRow) {
    std::size_t count = 0;
    const ModelEventInfo* rows = generatorEventCatalog(&count);
    // The expected length comes from the table itself, so a new row needs no change here, though
    // it does change the total of ids in the next test.
    checkCatalogue(rows, count, kGeneratorEvents, sizeof kGeneratorEvents / sizeof kGeneratorEvents[0]);
}

TEST(GeneratorEventCatalogue, TogetherWithThePlatformHoldsEveryIdOnce) {
    std::size_t platform = 0;
    std::size_t generator = 0;
    const ModelEventInfo* p = modelEventCatalog(&platform);
    const ModelEventInfo* g = generatorEventCatalog(&generator);
    // One set spans both loops, so an id used twice is caught within a catalogue as well as
    // between the two.
    std::set<int> ids;
    for (std::size_t i = 0; i < platform; ++i) {
        // insert() returns false in second when the id is already there; the expectation doesn't
        // stop the loop, so each further clash is also reported by name.
        EXPECT_TRUE(ids.insert(p[i].id).second) << p[i].name;
    }
    // The table above contributes 80 ids, which leaves 90 for the platform to reach the total of
    // 170.
    for (std::size_t i = 0; i < generator; ++i) {
        EXPECT_TRUE(ids.insert(g[i].id).second) << g[i].name;
    }
    // 163 classes in ctrl_generator, plus the test firmware's 22808 and the
    // six events of its update manager
    EXPECT_EQ(170U, ids.size());
    // The total alone can't tell which ids are present, so this one is checked by value.
    EXPECT_EQ(1U, ids.count(22808));
}

// The event keeps the caller's pointer rather than a copy, so the array must outlive it and
// Destroy must leave the array alone.
TEST(GeneratorEvents, PointerPayloadIsBorrowedAndSixteenBitEntryKept) {
    std::uint16_t words[3] = {0x1234, 0x5678, 0x9ABC};
    evActualValuesReceived* actual = evActualValuesReceived_Create(words);
    EXPECT_EQ(words, actual->actualValues);
    evActualValuesReceived_Destroy(actual);
    EXPECT_EQ(0x1234, words[0]);
    // 300 needs more than eight bits; a payload narrowed to one byte would read back as 44.
    evPbOutputWritten* written = evPbOutputWritten_Create(300);
    EXPECT_EQ(300, written->entryNumber);
    EXPECT_EQ(7018, written->ric_event.id);
    evPbOutputWritten_Destroy(written);
}

TEST(OQR77Package, ModuleBasesFollowTheirFormulas) {
    struct Case {
        unsigned int m;
        std::uint16_t channelBase;
        std::uint16_t recordBase;
    };
    // The expected values fit 14 + 19 * m and 8 + 8 * m with m reduced to its low eight bits: 8
    // gives 14 + 152 = 166 and 8 + 64 = 72, while 257 wraps to 1 and gives 33 and 16 again. 255 is
    // the largest module before the wrap.
    const Case cases[] = {{0, 14, 8}, {1, 33, 16}, {8, 166, 72}, {255, 4859, 2048}, {257, 33, 16}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.channelBase, OQR77Package_moduleChannelBase(c.m)) << c.m;
        EXPECT_EQ(c.recordBase, OQR77Package_moduleRecordBase(c.m)) << c.m;
    }
}

}  // namespace
