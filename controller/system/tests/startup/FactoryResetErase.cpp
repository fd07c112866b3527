// The factory reset by parameter 461: each selector erases only this
// program's own files and EEPROM images under the board root, publishes the
// selector and then the result in 462, needs the highest session level and
// control access, and never runs a shell command.

#include <sys/stat.h>

#include <filesystem>
#include <mutex>

#include "system/startup/CFactoryReset.h"
#include "system/services/SystemServiceTables.h"
#include "system/logging/CLoggingManager.h"
#include "model/ParameterStorageIo.h"
#include "sim/SimCommand.h"
#include "sim/SimEeprom.h"
#include "SystemServicesTestSupport.h"

namespace {

// Records every write of 462 that reaches its observers.
struct ResultRecorder {
    // Guards values, because the handler publishes from its own execution while the test thread
    // takes the list. ResultShowsARequestFromItsAcceptedWriteUntilItsEraseIsDone relies on both
    // running side by side.
    std::mutex mutex;
    std::vector<std::uint8_t> values;

    // Registered in SetUp as a pre-write observer with the recorder itself as context. It reads
    // the value as one byte, the width in which result462() reads the parameter, and returns 0,
    // with which the writes of 462 still take effect.
    static int record(void* context, std::uint16_t, std::uint8_t, void* value, AccessLevel, std::uint8_t) {
        auto* me = static_cast<ResultRecorder*>(context);
        std::lock_guard<std::mutex> lock(me->mutex);
        me->values.push_back(*static_cast<const std::uint8_t*>(value));
        return 0;
    }
    // Hands over what was recorded since the last call and leaves the list empty, so each
    // assertion sees only its own step. SetUp takes the 0 of the start, which is why the logs test
    // afterwards sees {1, 1, 0} and not {0, 1, 1, 0}.
    std::vector<std::uint8_t> take() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::uint8_t> taken;
        taken.swap(values);
        return taken;
    }
};

// Runs the handler against a board root of plain files. A test creates files, writes a selector to
// 461 through request() or requestFrom(), which wait until the erase is over, and then looks at
// the files, at 462 and at the recorded writes of 462.
class FactoryReset : public SystemServicesTest {
protected:
    void SetUp() override {
        SystemServicesTest::SetUp();
        manager = CParameterManager_getInstance();
        ASSERT_NE(nullptr, manager);
        // Must come before the handler starts, or the 0 it writes to 462 at its start would be
        // missed by the check below.
        ASSERT_EQ(0, CParameterManager_addPreWriteObserver(manager, kParamEraseMemoryResult, &results,
                                                           ResultRecorder::record));
        handler = CFactoryReset_Create();
        ASSERT_NE(nullptr, handler);
        ASSERT_EQ(1, CFactoryReset_startBehavior(handler));
        EXPECT_EQ((std::vector<std::uint8_t>{0}), results.take()) << "0 written at start";
        settle();  // the first reports of the start-up have reached the error history
        // Cleared only after settling, so that the check in TearDown covers the test's own erases
        // and not the start-up.
        simCommandLogClear();
    }
    // Waits first so that no erase is still queued when the handler goes. The command log is read
    // after the handler is destroyed, so a command run during its destruction would be seen too.
    void TearDown() override {
        settle();
        CFactoryReset_Destroy(handler);
        EXPECT_TRUE(simCommandLog().empty()) << "no command was run";
        SystemServicesTest::TearDown();
    }

    // A timeout is a fatal failure, but ASSERT leaves only this function and the caller runs on.
    // It also needs a function returning void, so request() and requestFrom(), which return int,
    // call this helper instead of asserting themselves.
    void settle() { ASSERT_EQ(1, frameworkWaitAllIdle(5000)); }
    // Writes the selector to 461 as the application (level 7) and waits for the erase.
    int request(std::uint8_t selector) {
        // The returned value is the answer to the parameter write, not the outcome of the erase,
        // which stands in 462. Selector 5 shows the difference: the write answers 0 and 462 then
        // reads 255.
        int result = CParameterManager_setValue(manager, kParamEraseMemory, 1, &selector, 1);
        settle();
        return result;
    }
    // Goes the way of a write from an interface, where the session level and the control access of
    // interfaceId decide, unlike request(), which writes with the application's level.
    int requestFrom(std::uint8_t interfaceId, std::uint8_t selector) {
        int result = CParameterManager_setValueFromInterface(manager, kParamEraseMemory, 1, interfaceId, &selector, 1);
        settle();
        return result;
    }
    std::uint8_t result462() { return readParameter<std::uint8_t>(manager, kParamEraseMemoryResult); }
    // The three bytes are arbitrary, as the tests only ask whether the file still exists.
    void touch(const std::string& boardPath) { writeBoardFile(boardPath, {1, 2, 3}); }
    FakeInterfaceManager* interfaces() { return fakeInterfaceManager(SystemServices_getInterfaceManager()); }
    // Gives the whole chip one value, so a single changed byte shows up in all().
    void fillEeprom(const char* boardPath, std::uint8_t value) {
        writeBoardFile(boardPath, std::vector<std::uint8_t>(kSimEepromSize, value));
    }
    // Also answers true for an empty vector, so the erased chip's size is checked separately
    // before its content.
    static bool all(const std::vector<std::uint8_t>& bytes, std::uint8_t value) {
        for (std::uint8_t byte : bytes) {
            if (byte != value) {
                return false;
            }
        }
        return true;
    }

    CParameterManager* manager = nullptr;
    CFactoryReset* handler = nullptr;
    // Context of the observer, which is not removed again. As a member it outlives TearDown, so
    // writes of 462 during the take-down still find it.
    ResultRecorder results;
};

TEST_F(FactoryReset, LogsSelectorRemovesTheErrorImageAndTheHistoryFiles) {
    std::vector<std::string> files = CFactoryReset_logFiles();
    // Pins the length of the handler's list, since the loops below would pass without checking
    // anything if the list were empty.
    ASSERT_EQ(5U, files.size());
    for (const std::string& file : files) {
        touch(file);
    }
    // A file in the same folder that is not on the list: it must stay, which shows that names are
    // erased and not the folder.
    touch("./log/Other.log");
    EXPECT_EQ(0, request(eEraseLogs));
    for (const std::string& file : files) {
        EXPECT_FALSE(boardFileExists(file)) << file;
    }
    EXPECT_TRUE(boardFileExists("./log/Other.log"));
    EXPECT_EQ((std::vector<std::uint8_t>{1, 1, 0}), results.take())
        << "the selector from the accepted write and as the erase begins, then the result";
    EXPECT_EQ(0, result462());
}

TEST_F(FactoryReset, ResultShowsARequestFromItsAcceptedWriteUntilItsEraseIsDone) {
    // The handler is held inside an EEPROM erase while a second request
    // queues behind it: neither that erase's end nor anything before the
    // second erase's own end may read as done.
    parameterStorageLockEeprom();
    std::uint8_t selector = eEraseBoardEeprom;
    // Written directly and not through request(), which would wait for an erase that cannot end
    // while the EEPROM is locked.
    EXPECT_EQ(0, CParameterManager_setValue(manager, kParamEraseMemory, 1, &selector, 1));
    EXPECT_EQ(eEraseBoardEeprom, result462()) << "at once after the accepted write";
    selector = eEraseLogs;
    EXPECT_EQ(0, CParameterManager_setValue(manager, kParamEraseMemory, 1, &selector, 1));
    EXPECT_EQ(eEraseLogs, result462()) << "at once after the accepted write";
    // Only now can the first erase finish and the second one begin, so the values read above did
    // not depend on timing.
    parameterStorageUnlockEeprom();
    settle();
    EXPECT_EQ(kEraseDone, result462());
    const std::vector<std::uint8_t> published = results.take();
    ASSERT_FALSE(published.empty());
    EXPECT_EQ(kEraseDone, published.back());
    // Goes over all values but the last. A 0 published at the end of the first erase, with the
    // second still waiting, would be found here. Writing i + 1 on the left avoids a subtraction on
    // an unsigned size.
    for (std::size_t i = 0; i + 1 < published.size(); ++i) {
        EXPECT_TRUE(published[i] == eEraseBoardEeprom || published[i] == eEraseLogs)
            << "value " << i << " of " << ::testing::PrintToString(published);
    }
}

TEST_F(FactoryReset, LogsSelectorReportsFailureWhenPowerFailingKeepsTheFiles) {
    for (const std::string& file : CFactoryReset_logFiles()) {
        touch(file);
    }
    // The power failure is signalled to the error handler and to the logging manager, and below it
    // is taken back from both before the same request succeeds.
    CErrorHandler_signalVuvudFail(CErrorHandler_getInstance());
    CLoggingManager_signalVuvudFail(CLoggingManager_getInstance());
    // The write is accepted with 0 all the same; the refusal to delete shows only in 462.
    EXPECT_EQ(0, request(eEraseLogs));
    EXPECT_TRUE(boardFileExists("./log/Error.image"));
    EXPECT_EQ(kEraseFailed, result462()) << "nothing was deleted";
    CErrorHandler_unreportVuvudFail(CErrorHandler_getInstance());
    CLoggingManager_unreportVuvudFail(CLoggingManager_getInstance());
    EXPECT_EQ(0, request(eEraseLogs));
    EXPECT_EQ(kEraseDone, result462());
    EXPECT_FALSE(boardFileExists("./log/Error.image"));
}

TEST_F(FactoryReset, ParameterFilesSelectorRemovesOnlyThisProgramsStorageFiles) {
    // Holds parameter sets 0 and 10 and recipes 3 and 10, so numbers of one and of two digits are
    // covered, and files from both the flash and the sram folder.
    const std::vector<std::string> ours = {
        "./param/flash/CFlashSegment.1",  "./param/flash/CFlashSegment.1.bak", "./param/flash/CPwrFailSegment.1",
        "./param/sram/CSRAMSegment.1",    "./param/flash/ParameterSet0.1",     "./param/flash/ParameterSet10.1",
        "./param/flash/Recipe3.1",        "./param/flash/Recipe10.1"};
    // Near misses: set 11 lies just past the highest set that is removed, and /tmp/CFlashSegment.1
    // has a matching name in the wrong folder.
    const std::vector<std::string> foreign = {"./param/flash/Foreign.dat", "./param/sram/other",
                                              "./param/flash/ParameterSet11.1", "/tmp/CFlashSegment.1"};
    for (const std::string& file : ours) {
        touch(file);
    }
    for (const std::string& file : foreign) {
        touch(file);
    }
    EXPECT_EQ(0, request(eEraseParameterFiles));
    EXPECT_EQ(kEraseDone, result462());
    for (const std::string& file : ours) {
        EXPECT_FALSE(boardFileExists(file)) << file;
    }
    for (const std::string& file : foreign) {
        EXPECT_TRUE(boardFileExists(file)) << file;
    }
    EXPECT_EQ(0, request(eEraseParameterFiles)) << "nothing left to remove is no failure";
    EXPECT_EQ(kEraseDone, result462());
}

TEST_F(FactoryReset, EepromSelectorsZeroTheirOwnChipOnly) {
    struct Case {
        EraseSelector selector;
        const char* erased;
        const char* kept;
    };
    const Case cases[] = {{eEraseBoardEeprom, kSimEepromBoardPath, kSimEepromExtPath},
                          {eEraseExternalEeprom, kSimEepromExtPath, kSimEepromBoardPath}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        // Two different patterns, neither of them 0: an untouched chip cannot pass for an erased
        // one, and mixing up the two chips would show.
        fillEeprom(c.erased, 0xA5);
        fillEeprom(c.kept, 0x5A);
        EXPECT_EQ(0, request(c.selector));
        EXPECT_EQ((std::vector<std::uint8_t>{c.selector, c.selector, 0}), results.take());
        std::vector<std::uint8_t> erased = readBoardFile(c.erased);
        EXPECT_EQ(static_cast<std::size_t>(kSimEepromSize), erased.size()) << "nothing written past the chip";
        EXPECT_TRUE(all(erased, 0));
        EXPECT_TRUE(all(readBoardFile(c.kept), 0x5A));
    }
}

TEST_F(FactoryReset, EepromSelectorReportsFailureWhenTheChipDoesNotOpen) {
    // The simulated chip is a file under the board root; without it the chip cannot be opened.
    std::filesystem::remove(host(kSimEepromExtPath));
    EXPECT_EQ(0, request(eEraseExternalEeprom));
    EXPECT_EQ(kEraseFailed, result462());
    EXPECT_FALSE(boardFileExists(kSimEepromExtPath)) << "no file made in its place";
}

TEST_F(FactoryReset, TemporarySelectorRemovesOnlyThisProgramsTemporaryFilesEachTime) {
    const std::vector<std::string> ours = CFactoryReset_temporaryFiles();
    ASSERT_EQ(24U, ours.size());
    // Each differs from a temporary file in one respect: a character more at the end, a further
    // suffix, or ./tmp in place of /tmp. Only the exact path may match.
    const std::vector<std::string> foreign = {"/tmp/other.txt", "/tmp/readTempFileX", "/tmp/ServiceIfc.busLog.old",
                                              "./tmp/GenericReadFile"};
    // The second round creates the same files again and shows that the handler takes a further
    // request after a finished one.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (const std::string& file : ours) {
            touch(file);
        }
        for (const std::string& file : foreign) {
            touch(file);
        }
        // the bus logs in their private folder, whatever interface wrote them
        const std::vector<std::string> busLogs = {"/tmp/busLog/EthernetIfc0.busLog", "/tmp/busLog/ServiceIfc.busLog",
                                                  "/tmp/busLog/CustomerIfc.busLog"};
        for (const std::string& file : busLogs) {
            touch(file);
        }
        // Lies in the bus log folder without the .busLog ending and must survive, so the folder is
        // not simply emptied.
        touch("/tmp/busLog/notes.txt");
        EXPECT_EQ(0, request(eEraseTemporaryFiles));
        EXPECT_EQ((std::vector<std::uint8_t>{6, 6, 0}), results.take());
        for (const std::string& file : ours) {
            EXPECT_FALSE(boardFileExists(file)) << file;
        }
        for (const std::string& file : busLogs) {
            EXPECT_FALSE(boardFileExists(file)) << file;
        }
        EXPECT_TRUE(boardFileExists("/tmp/busLog/notes.txt"));
        for (const std::string& file : foreign) {
            EXPECT_TRUE(boardFileExists(file)) << file;
        }
    }
}

TEST_F(FactoryReset, AFileThatCannotBeRemovedGivesFailure) {
    // A directory with something in it stands where a file is expected. A plain remove fails on
    // it, which gives a deletion error without changing access rights.
    std::filesystem::create_directories(host("/tmp/GenericReadFile/inside"));
    touch("/tmp/ServiceIfc.busLog");
    EXPECT_EQ(0, request(eEraseTemporaryFiles));
    EXPECT_EQ(kEraseFailed, result462());
    EXPECT_FALSE(boardFileExists("/tmp/ServiceIfc.busLog")) << "the others are removed all the same";
    // The same obstacle in the flash folder, while the file that must still go lies in the sram
    // folder.
    std::filesystem::create_directories(host("./param/flash/Recipe4.1/inside"));
    touch("./param/sram/CSRAMSegment.1");
    EXPECT_EQ(0, request(eEraseParameterFiles));
    EXPECT_EQ(kEraseFailed, result462());
    EXPECT_FALSE(boardFileExists("./param/sram/CSRAMSegment.1")) << "both folders are cleared";
}

TEST_F(FactoryReset, SelectorFiveErasesNothingAndOthersAreOutOfRange) {
    touch("/tmp/ServiceIfc.busLog");
    EXPECT_EQ(0, request(eEraseNothing));
    // Selector 5 is within the accepted range, so it is queued and published like the others, but
    // ends in 255, the failure value.
    EXPECT_EQ((std::vector<std::uint8_t>{5, 5, 255}), results.take());
    EXPECT_TRUE(boardFileExists("/tmp/ServiceIfc.busLog"));
    // 0 and 7 lie directly beside the accepted selectors 1 and 6, and 255 is the largest value of
    // the type.
    for (std::uint8_t selector : {0, 7, 255}) {
        EXPECT_EQ(eParamOutOfRange, request(selector)) << int(selector);
    }
    EXPECT_TRUE(results.take().empty()) << "nothing queued";
    for (std::uint8_t selector : {0, 7, 200}) {
        // Calls the handler directly, past the range check of parameter 461. The selector is
        // therefore published once, as the erase begins, and not a second time by an accepted
        // write: {7, 255} for selector 7.
        CFactoryReset_eraseMemory(handler, selector);
        EXPECT_EQ(kEraseFailed, CFactoryReset_getStatus(handler));
        EXPECT_EQ((std::vector<std::uint8_t>{selector, 255}), results.take());
    }
    EXPECT_TRUE(boardFileExists("/tmp/ServiceIfc.busLog"));
}

TEST_F(FactoryReset, RequestNeedsTheHighestSessionLevelAndControlAccess) {
    struct Case {
        int sessionLevel;
        bool inControl;
        int expected;
    };
    const Case cases[] = {{3, true, eParamLevelTooLow},
                          {4, true, eParamLevelTooLow},
                          {5, false, eParamNotInControl},
                          {5, true, eParamDone}};
    const std::uint8_t interfaceId = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sessionLevel);
        touch("/tmp/GenericReadFile");
        interfaces()->sessionLevel = c.sessionLevel;
        // With -1 no interface holds control, so the third case has the needed level 5 and fails
        // on control alone.
        interfaces()->controlHolder = c.inControl ? interfaceId : -1;
        EXPECT_EQ(c.expected, requestFrom(interfaceId, eEraseTemporaryFiles));
        // The file is made anew for each case and must be gone exactly when the request was
        // accepted.
        EXPECT_EQ(c.expected != eParamDone, boardFileExists("/tmp/GenericReadFile"));
    }
    // The last case left control with interface 2, so interface 3 is refused although its level 5
    // is high enough.
    EXPECT_EQ(eParamNotInControl, CFactoryReset_checkEraseAccess(handler, kParamEraseMemory, 1, nullptr, 5, 3))
        << "checked by the handler as well";
    // The application's level 7 passes while interface 2 still holds control.
    EXPECT_EQ(eParamDone, CFactoryReset_checkEraseAccess(handler, kParamEraseMemory, 1, nullptr, 7, 0));
}

}  // namespace
