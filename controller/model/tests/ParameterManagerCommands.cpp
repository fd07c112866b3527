// The manager's own parameters: reset (99) and save (452) commands, the
// flags and switches 451, 453, 454 and 470, the start-up reports, the
// power-fail fan-out and a restart that brings flushed values back.

#include <filesystem>

#include "StorageTestSupport.h"

namespace {

constexpr std::uint8_t kPanel = 2;  // interface id of a session whose level a test sets

// Fixture for writes to the manager's own parameters. The panel session holds control throughout,
// so a refused write shows the level or value check and not the missing control.
class ManagerCommands : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        fakeInterfaceManager().controlHolder = kPanel;
        createManager();
    }

    // Writes through the panel interface at the given session level.
    template <typename T>
    int writeAtLevel(int level, std::uint16_t index, T value) {
        if (level >= 7) {
            return set<T>(index, value);
        }
        fakeInterfaceManager().levels[kPanel] = level;
        return setFrom<T>(kPanel, index, value);
    }

    // Returns a copy, which a later clearing of the fake log does not touch.
    std::vector<FakeLoggedEvent> events() { return fakeLoggingManager().events; }

    // Gives the reset command something to reset.
    void changeSettings() {
        ASSERT_EQ(0, set<std::uint16_t>(kTestConfig, 100));       // kind 2, write level 2, default 5
        ASSERT_EQ(0, set<std::int32_t>(kTestSetPoint, 50));       // kind 3, write level 3, default -7
        ASSERT_EQ(0, set<std::uint8_t>(kTestServiceConfig, 9));   // kind 2, write level 4, default 1
        ASSERT_EQ(0, set<std::uint16_t>(kTestLinked, 1));         // kind 2, linked to 500, default 9
        ASSERT_EQ(0, set<std::uint32_t>(kTestResult, 4));         // kind 4, default 0
        // The reset test expects exactly one event per accepted command, so anything logged
        // earlier has to go.
        fakeLoggingManager().events.clear();
    }
};

// Each case starts from the same changed settings, runs one command and then compares all five
// parameters, the command's answer and the logged event.
TEST_F(ManagerCommands, TheResetCommandResetsByValueAndLevel) {
    struct Case {
        std::int32_t command;
        int level;
        int result;
        int event;  // -1: none
        std::uint16_t config;
        std::int32_t setPoint;
        std::uint8_t serviceConfig;
        std::uint16_t linked;
    };
    // Command 1 at level 2 puts 500 back to 5, and the linked parameter follows with 5 instead of
    // its own default 9. The set point (write level 3) stays 50 and the service parameter (4)
    // stays 9. Command 3 needs no higher session level than 1 but also resets the set point. Too
    // low a level answers 4, an unknown command 1, and both change nothing.
    const Case cases[] = {
        {1, 2, 0, 0, 5, 50, 9, 5},        // write level <= 2, linked value of 500 (now 5)
        {1, 1, 4, -1, 100, 50, 9, 1},
        {3, 2, 0, 1, 5, -7, 9, 5},        // write level <= 3
        {2, 3, 4, -1, 100, 50, 9, 1},
        {2, 4, 0, 2, 5, -7, 1, 5},        // all kinds 2 and 3
        {255, 4, 0, 3, 5, -7, 1, 9},      // defaults only, also for the linked parameter
        {255, 7, 0, 3, 5, -7, 1, 9},
        {7, 7, 1, -1, 100, 50, 9, 1},     // no such command
        {0, 7, 1, -1, 100, 50, 9, 1},
    };
    for (const Case& c : cases) {
        changeSettings();
        const std::string what = "command " + std::to_string(c.command) + " at level " + std::to_string(c.level);
        EXPECT_EQ(c.result, writeAtLevel<std::int32_t>(c.level, kParamResetParameters, c.command)) << what;
        // The command parameter reads 0 again after an accepted as well as after a refused
        // command.
        EXPECT_EQ(0, get<std::int32_t>(kParamResetParameters)) << what;
        EXPECT_EQ(c.config, get<std::uint16_t>(kTestConfig)) << what;
        EXPECT_EQ(c.setPoint, get<std::int32_t>(kTestSetPoint)) << what;
        EXPECT_EQ(c.serviceConfig, get<std::uint8_t>(kTestServiceConfig)) << what;
        EXPECT_EQ(c.linked, get<std::uint16_t>(kTestLinked)) << what;
        EXPECT_EQ(4u, get<std::uint32_t>(kTestResult)) << what << ": kind 4 is never reset";
        std::vector<FakeLoggedEvent> logged = events();
        // A refused command leaves no event, so there is no record to compare.
        if (c.event < 0) {
            EXPECT_TRUE(logged.empty()) << what;
            continue;
        }
        ASSERT_EQ(1u, logged.size()) << what;
        // The event numbers do not follow the command numbers: command 3 logs 0x30001 and command
        // 2 logs 0x30002.
        EXPECT_EQ(0x30000u + static_cast<std::uint32_t>(c.event), logged[0].code) << what;
        EXPECT_EQ(c.level, logged[0].value1) << what;
        // The second value names the writing interface, 0 for the application.
        EXPECT_EQ(c.level >= 7 ? 0 : kPanel, logged[0].value2) << what;
    }
}

// A segment the session's level does not reach is left out silently: the command still answers 0,
// even at level 2 where nothing is written.
TEST_F(ManagerCommands, TheSaveCommandFlushesTheSelectedSegmentsByLevel) {
    ASSERT_EQ(0, set<std::uint32_t>(kParamDeviceType, 18));  // EEPROM region 1
    struct Case {
        int level;
        std::uint8_t flags;
        bool region1;
        bool flash;
    };
    // Level 3 writes the flash file but not region 1, although 0x2C contains all bits of 0x24. The
    // same 0x24 writes region 1 at level 4.
    for (Case c : {Case{2, 0x24, false, false}, Case{3, 0x2C, false, true}, Case{4, 0x24, true, false}}) {
        // Wipes the first two bytes of region 1 and, below, the flash file, so that each can only
        // be there again if this round's command wrote it. Removing a file that does not exist is
        // no error.
        writeEeprom(0, hex("FF FF"));
        std::filesystem::remove(hostPath("./param/flash/CFlashSegment.1"));
        const std::string what = "level " + std::to_string(c.level);
        EXPECT_EQ(0, writeAtLevel<std::uint8_t>(c.level, kParamSaveParameters, c.flags)) << what;
        EXPECT_EQ(0, get<std::uint8_t>(kParamSaveParameters)) << what;
        EXPECT_EQ(c.region1, readEeprom(0, 2) == hex("C7 A5")) << what;
        EXPECT_EQ(c.flash, boardFileExists("./param/flash/CFlashSegment.1")) << what;
    }
}

TEST_F(ManagerCommands, AFailedFlushReportsItsErrorAndTheNextSuccessWithdrawsIt) {
    ASSERT_EQ(0, set<std::uint16_t>(kTestConfig, 10));
    std::filesystem::create_directories(hostPath("./param/flash/CFlashSegment.1.tmp"));  // blocks the new file
    // Drops the reports of the start, so that the single report expected below stems from the
    // flush.
    clearReports();
    // The failed flush comes back as the answer of the write, and the command parameter reads 0
    // nevertheless.
    EXPECT_EQ(1, set<std::uint8_t>(kParamSaveParameters, kSegmentFlash));
    EXPECT_EQ(0, get<std::uint8_t>(kParamSaveParameters));
    std::vector<FakeErrorReport> reported = reportsOf(kErrorFlashSegment);
    ASSERT_EQ(1u, reported.size());
    EXPECT_EQ(kErrorClassAlarm, reported[0].errorClass);
    EXPECT_EQ(0u, reported[0].value);
    EXPECT_EQ(kSegmentErrorSourceFlush, reported[0].source);

    // Clears the way for the new file; the directory is empty, so a plain remove is enough.
    std::filesystem::remove(hostPath("./param/flash/CFlashSegment.1.tmp"));
    clearReports();
    EXPECT_EQ(0, set<std::uint8_t>(kParamSaveParameters, kSegmentFlash));
    // With true the helper returns withdrawals, without it the raised errors.
    EXPECT_EQ(1u, reportsOf(kErrorFlashSegment, true).size());
    EXPECT_TRUE(reportsOf(kErrorFlashSegment).empty());
}

TEST_F(ManagerCommands, SyncSegmentsFlushesInItsOrderAndReportsEachFailure) {
    // Makes every segment fail: the three file segments by a directory in place of their temporary
    // file, the three EEPROM regions by a directory in place of the EEPROM file.
    for (const char* blocked : {"./param/flash/CPwrFailSegment.1.tmp", "./param/sram/CSRAMSegment.1.tmp",
                                "./param/flash/CFlashSegment.1.tmp"}) {
        std::filesystem::create_directories(hostPath(blocked));
    }
    std::filesystem::remove(hostPath(kEepromBoardPath));
    std::filesystem::create_directories(hostPath(kEepromBoardPath));
    clearReports();
    // The mask selects all six segments. A failure does not stop the round, since six reports
    // arrive for the one answer 1.
    EXPECT_EQ(1, CParameterManager_syncSegments(manager, 0x3F));
    std::vector<std::uint32_t> numbers;
    for (const FakeErrorReport& report : fakeErrorReports()) {
        EXPECT_FALSE(report.withdrawn);
        EXPECT_EQ(kSegmentErrorSourceFlush, report.source);
        numbers.push_back(report.errorNumber);
    }
    // The vector compares the order too. The power-fail file reports under the SRAM number, which
    // therefore appears twice, followed by flash and the three EEPROM regions.
    const std::vector<std::uint32_t> expected = {kErrorSramSegment,   kErrorSramSegment,   kErrorFlashSegment,
                                                 kErrorEepromSegment, kErrorEepromSegment, kErrorEepromSegment};
    EXPECT_EQ(expected, numbers);
}

TEST_F(ManagerCommands, WriteProtectFlagsAreReadBackAndLimitWrites) {
    EXPECT_EQ(0x04, CParameterManager_setWriteProtectFlags(manager, 0x04));
    EXPECT_EQ(0x04, get<std::uint8_t>(kParamWriteProtectFlags));
    // Setting adds bits to those in force: 0x04 and 0x02 give 0x06. Clearing takes away only the
    // named bit, which leaves 0x04.
    EXPECT_EQ(0x06, CParameterManager_setWriteProtectFlags(manager, 0x02));
    // kTestLocked carries mask 0x02, so it is refused only while that bit is set; 0x04 alone does
    // not lock it.
    EXPECT_EQ(17, set<std::uint8_t>(kTestLocked, 1));
    EXPECT_EQ(0x04, CParameterManager_clearWriteProtectFlags(manager, 0x02));
    EXPECT_EQ(0x04, get<std::uint8_t>(kParamWriteProtectFlags));
    EXPECT_EQ(0, set<std::uint8_t>(kTestLocked, 1));

    // A write to the parameter replaces the whole mask, unlike the set function: 0x04 becomes 0x02
    // and not 0x06.
    EXPECT_EQ(0, set<std::uint8_t>(kParamWriteProtectFlags, 0x02)) << "the application may write the flags";
    EXPECT_EQ(0x02, CParameterManager_getWriteProtectFlags(manager));
}

TEST_F(ManagerCommands, NoInterfaceSessionCanLiftTheWriteProtection) {
    CParameterManager_setWriteProtectFlags(manager, 0x02);
    // These levels all go through the panel, which holds control, so the 4 is a refusal by level.
    for (int level = 1; level <= 5; ++level) {
        EXPECT_EQ(4, writeAtLevel<std::uint8_t>(level, kParamWriteProtectFlags, 0)) << "level " << level;
        EXPECT_EQ(0x02, CParameterManager_getWriteProtectFlags(manager)) << "level " << level;
    }
}

TEST_F(ManagerCommands, TheRemoteSwitchStopsTransfersAndIsReadAtCreation) {
    fakeNetworkManager(1).states[2] = 4;
    ASSERT_EQ(1, CParameterManager_isRemoteAccessEnabled(manager));
    get<std::uint16_t>(kTestRemote);
    EXPECT_EQ(1u, fakeFront(1).requests.size());

    // The parameter works the other way round from the query: writing 1 turns remote access off.
    EXPECT_EQ(0, writeAtLevel<std::uint8_t>(2, kParamOmitRemoteAccess, 1));
    EXPECT_EQ(0, CParameterManager_isRemoteAccessEnabled(manager));
    // Forgets the first read's request, so that the empty list below speaks for the second read
    // alone.
    fakeFront(1).requests.clear();
    EXPECT_EQ(0, get<std::uint16_t>(kTestRemote)) << "the local value";
    EXPECT_TRUE(fakeFront(1).requests.empty());

    // The changed default can take effect only in a new manager, so the old one goes before the
    // dictionary is edited.
    destroyManager();
    for (DictionaryEntry& entry : fakeDictionary()) {
        if (entry.index == kParamOmitRemoteAccess) {
            entry.defaultValue = "1";
        }
    }
    createManager();
    EXPECT_EQ(0, CParameterManager_isRemoteAccessEnabled(manager));
}

TEST_F(ManagerCommands, TheSaveTimeIsTheDurationOfTheLastFlush) {
    EXPECT_EQ(0u, get<std::uint32_t>(kParamMaxSaveTime)) << "before any save";
    ASSERT_EQ(0, set<std::uint8_t>(kParamSaveParameters, kSegmentFlash));
    const std::uint32_t measured = CTimeMeasurement_getLastTime(CParameterManager_getFlushTime(manager));
    // Rules out that the comparison below merely finds two zeros, the value the parameter has
    // before any save.
    EXPECT_GT(measured, 0u);
    EXPECT_EQ(measured, get<std::uint32_t>(kParamMaxSaveTime));
}

TEST_F(ManagerCommands, LogFlagsAreReadBackAndSelectTheLoggedTypes) {
    // Bit 0x0008 selects UINT8. Of the two writes below only the one to kTestServiceConfig leaves
    // a record; the UINT16 change goes unlogged.
    ASSERT_EQ(0, set<std::uint16_t>(kParamLogActivationFlags, 0x0008));
    EXPECT_EQ(0x0008, get<std::uint16_t>(kParamLogActivationFlags));
    EXPECT_EQ(0x0008, CParameterManager_getLogActivationFlags(manager));
    fakeLoggingManager().changes.clear();
    ASSERT_EQ(0, set<std::uint8_t>(kTestServiceConfig, 3));
    ASSERT_EQ(0, set<std::uint16_t>(kTestConfig, 3));
    ASSERT_EQ(1u, fakeLoggingManager().changes.size());
    EXPECT_EQ(kTestServiceConfig, fakeLoggingManager().changes[0].index);
}

// Goes through three starts: a fresh board, one with all segments written, and one with damaged
// segments.
TEST_F(ManagerCommands, TheStartReportsTheDictionaryCountAndEverySegmentLoad) {
    // A fresh board: no segment was ever written, so none is reported lost;
    // the test dictionary is not the firmware's.
    std::vector<FakeErrorReport> dictionary = reportsOf(kErrorDictionaryIncomplete);
    ASSERT_EQ(1u, dictionary.size());
    EXPECT_EQ(kErrorClassWarning, dictionary[0].errorClass);
    EXPECT_EQ(0u, dictionary[0].source);
    EXPECT_TRUE(reportsOf(kErrorFlashSegment).empty());
    EXPECT_TRUE(reportsOf(kErrorEepromSegment).empty());
    EXPECT_TRUE(reportsOf(kErrorSramSegment).empty());
    EXPECT_EQ(fakeErrorHandlerInstance(), CParameterManager_getItsErrorHandler(manager));

    // Writes all six segments, so that the next start has something to load from each.
    ASSERT_EQ(0, CParameterManager_syncSegments(manager, 0x3F));
    // With the expected number of entries the restart withdraws the dictionary warning instead of
    // raising it.
    fakeDictionaryCountOverride() = kGeneratorDictionaryEntries;
    clearReports();
    restart();
    EXPECT_EQ(1u, reportsOf(kErrorDictionaryIncomplete, true).size());
    EXPECT_TRUE(reportsOf(kErrorDictionaryIncomplete).empty());
    // One withdrawal per loaded segment. The three error numbers are shared among six segments, so
    // only their sum is checked.
    EXPECT_EQ(6u, reportsOf(kErrorFlashSegment, true).size() + reportsOf(kErrorEepromSegment, true).size() +
                      reportsOf(kErrorSramSegment, true).size());
    EXPECT_TRUE(reportsOf(kErrorFlashSegment).empty());
    EXPECT_TRUE(reportsOf(kErrorEepromSegment).empty());
    EXPECT_TRUE(reportsOf(kErrorSramSegment).empty());

    // Written once and now unreadable: each such segment raises its alarm
    // (an EEPROM region only when its copy does not load either).
    const std::vector<std::uint8_t> damaged(24, 0x5A);
    writeBoardFile(std::string(kFlashSegmentPath) + ".1", damaged);
    writeBoardFile(std::string(kSramSegmentPath) + ".1", damaged);
    writeEeprom(kEepromRegion2Offset, damaged);
    // Region 2 has to lose its copy as well, or it would load from there without an alarm, as
    // region 3 does.
    writeEeprom(kEepromRegion2CopyOffset, damaged);
    writeEeprom(kEepromRegion3Offset, damaged);  // its copy still loads
    clearReports();
    restart();
    std::vector<FakeErrorReport> flash = reportsOf(kErrorFlashSegment);
    ASSERT_EQ(1u, flash.size());
    EXPECT_EQ(kErrorClassAlarm, flash[0].errorClass);
    EXPECT_EQ(kSegmentErrorSourceLoad, flash[0].source);
    std::vector<FakeErrorReport> sram = reportsOf(kErrorSramSegment);
    // One report, because the power-fail file, which shares this number, was left intact. A lost
    // SRAM segment is only a warning, while flash and EEPROM raise an alarm.
    ASSERT_EQ(1u, sram.size());
    EXPECT_EQ(kErrorClassWarning, sram[0].errorClass);
    std::vector<FakeErrorReport> eeprom = reportsOf(kErrorEepromSegment);
    ASSERT_EQ(1u, eeprom.size());
    EXPECT_EQ(kErrorClassAlarm, eeprom[0].errorClass);
}

TEST_F(ManagerCommands, ThePlatformExpectsItsOwnDictionarySize) {
    destroyManager();
    CParameter_selectPlatformVariant(1);
    // Variant and count have to be in place before the manager is created, since the count is
    // compared while it starts.
    fakeDictionaryCountOverride() = kPlatformDictionaryEntries;
    clearReports();
    createManager();
    EXPECT_EQ(1u, reportsOf(kErrorDictionaryIncomplete, true).size());
    // Set back because the variant would otherwise still apply to later tests.
    CParameter_selectPlatformVariant(0);
}

TEST_F(ManagerCommands, ARestartBringsFlushedAndWrittenThroughValuesBack) {
    ASSERT_EQ(0, set<std::uint16_t>(kTestConfig, 123));                   // flash, on save
    ASSERT_EQ(0, set<std::uint16_t>(kTestArray, 7, 3));                   // flash, array
    // The value comes before the subindex: 7 goes into element 3, and element 1 keeps its 100.
    std::uint8_t text[kVectorSize] = {};
    ASSERT_EQ(0, CDataType_parseLiteral(VECTOR, "hello", text));
    ASSERT_EQ(0, CParameterManager_setValue(manager, kTestText, 1, text, kVectorSize));
    ASSERT_EQ(0, set<std::uint32_t>(kTestCounter, 4000));                 // SRAM, written through
    ASSERT_EQ(0, set<std::uint8_t>(kTestIntegrationLevel, 2));            // EEPROM region 2, written through
    ASSERT_EQ(0, set<std::uint32_t>(kParamDeviceType, 99));               // EEPROM region 1, on save
    ASSERT_EQ(0, set<std::uint16_t>(kTestRegion3Value, 31));              // EEPROM region 3, on save
    // Saves flash and region 1 only. Counter and integration level return without it because their
    // writes reach the storage at once; the region 3 value is lost and reads 0.
    ASSERT_EQ(0, set<std::uint8_t>(kParamSaveParameters, kSegmentFlash | kSegmentEepromRegion1));
    restart();
    EXPECT_EQ(123, get<std::uint16_t>(kTestConfig));
    EXPECT_EQ(100, get<std::uint16_t>(kTestArray, 1));
    EXPECT_EQ(7, get<std::uint16_t>(kTestArray, 3));
    EXPECT_EQ("hello", listText(kTestText, 1));
    EXPECT_EQ(4000u, get<std::uint32_t>(kTestCounter));
    EXPECT_EQ(2, get<std::uint8_t>(kTestIntegrationLevel));
    EXPECT_EQ(99u, get<std::uint32_t>(kParamDeviceType));
    EXPECT_EQ(0, get<std::uint16_t>(kTestRegion3Value)) << "region 3 was not saved";
}

TEST_F(ManagerCommands, PowerFailDefersFourSegmentsAndRegion2GoesOnWriting) {
    // These writes still reach their files, so both hold 1 when the power failure is signalled.
    ASSERT_EQ(0, set<std::uint32_t>(kTestCounter, 1));
    ASSERT_EQ(0, set<std::uint32_t>(kTestPowerFailCounter, 1));
    CParameterManager_signalVuvudFail(manager);
    // The 1 tells that the flush did not run. The value itself is taken over, as the 2 that
    // reaches the file later shows.
    EXPECT_EQ(1, set<std::uint32_t>(kTestCounter, 2)) << "SRAM flush deferred";
    EXPECT_EQ(1, set<std::uint32_t>(kTestPowerFailCounter, 2)) << "power-fail file flush deferred";
    EXPECT_EQ(0, set<std::uint8_t>(kTestIntegrationLevel, 3)) << "region 2 is not told";
    EXPECT_EQ(1, CParameterManager_syncSegments(manager, kSegmentFlash));
    EXPECT_EQ(1, CParameterManager_syncSegments(manager, kSegmentEepromRegion1));
    // Region 3 is not held back either, so the four deferred segments are SRAM, power-fail file,
    // flash and region 1.
    EXPECT_EQ(0, CParameterManager_syncSegments(manager, kSegmentEepromRegion3));
    std::vector<std::uint8_t> sram = readBoardFile("./param/sram/CSRAMSegment.1");
    ASSERT_EQ(38u, sram.size());
    // The counter occupies the last four of the 38 bytes, high byte first, and is still the 1 from
    // before the signal.
    EXPECT_EQ(1u, getBe32(&sram[34]));

    // Makes up for the deferred flushes without a further command: both counters are now 2 in
    // their files, and the flash file requested above exists.
    CParameterManager_unreportVuvudFail(manager);
    sram = readBoardFile("./param/sram/CSRAMSegment.1");
    ASSERT_EQ(38u, sram.size());
    EXPECT_EQ(2u, getBe32(&sram[34]));
    std::vector<std::uint8_t> powerFail = readBoardFile("./param/flash/CPwrFailSegment.1");
    ASSERT_EQ(38u, powerFail.size());
    EXPECT_EQ(2u, getBe32(&powerFail[34]));
    EXPECT_TRUE(boardFileExists("./param/flash/CFlashSegment.1")) << "the deferred flash flush ran";
}

TEST_F(ManagerCommands, RemoteSyncReportsEachFailingParameter) {
    fakeNetworkManager(1).states[2] = 4;
    // The first round, with requests accepted, shows that the report below comes from the refusal.
    EXPECT_EQ(0, CParameterManager_syncRemoteParameters(manager));
    EXPECT_TRUE(reportsOf(kErrorRemoteSyncFailed).empty());
    fakeFront(1).refuseRequests = true;
    // The answer stays 0 despite the failure, so the error report is the only sign of it. Its
    // source is the index of the parameter that failed.
    EXPECT_EQ(0, CParameterManager_syncRemoteParameters(manager));
    std::vector<FakeErrorReport> reported = reportsOf(kErrorRemoteSyncFailed);
    ASSERT_EQ(1u, reported.size());
    EXPECT_EQ(kTestRemote, reported[0].source);
    EXPECT_EQ(0u, reported[0].value);
}

}  // namespace
