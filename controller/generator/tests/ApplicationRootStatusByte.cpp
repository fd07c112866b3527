// The application root's view of the generator on the SPI road's fixture
// (real parameter manager, error handler and logging manager, the test
// clock, the simulated DSP board): the generator status byte 5115 built on
// every read, the copies of 5116, 5130 and 5131 that decide readiness, the
// rotary switches, and the power bridge between the PC's power button (111)
// and the control word (5102).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "SpiRoadFixture.h"
#include "adapter/OHardware.h"
#include "base/ErrorNumbers.h"
#include "generator/CQR77Application.h"
#include "generator/CQR77PowerBridge.h"
#include "generator/GeneratorSupportDefs.h"
#include "generator/QR77ApplicationDefs.h"
#include "generator/QR77SpiDefs.h"
#include "model/ParameterManagerDefs.h"
#include "sim/SimBoard.h"
#include "sim/SimPcf8575.h"

namespace {

class ApplicationRootStatusByte : public SpiRoadFixture {
protected:
    void SetUp() override {
        SpiRoadFixture::SetUp();
        // The root is created but its behaviour is not started, so the cases drive it directly
        // through its functions and its parameter observers, without the start-up chain or the
        // readiness tick.
        root = CQR77Application_Create(nullptr);
        ASSERT_NE(nullptr, root);
        CQR77Application_registerObservers(root);
        // Comes last so that reports raised while the fixture and the root were set up do not show
        // as alarm or warning bits in 5115.
        clearErrors();
    }
    // Withdraws the entries a fresh board starts with (no stored segments)
    // and those of a case, and clears the list.
    void clearErrors() {
        // Reports travel through the error handler's own task; without this wait one still on its
        // way would be missing from the snapshot and turn up after the clearing.
        settle();
        if (RiCList* list = CErrorHandler_getErrorSnapshotList(eh, 4)) {
            while (void* item = frameworkListRemoveHead(list)) {
                auto* s = static_cast<CErrorSnapshotItem*>(item);
                // An entry is withdrawn by the same class, number, value and source it was
                // reported with. The snapshot items and the list belong to the caller, who
                // destroys both.
                CErrorHandler_unreportError(eh, s->errorClass, s->errorNumber, s->value, s->source);
                CErrorSnapshotItem_Destroy(s);
            }
            frameworkListDestroy(list);
        }
        // The withdrawals have to be processed before the reset, which is expected to succeed and
        // leave the list empty for the next case.
        settle();
        ASSERT_EQ(0, CErrorHandler_resetErrors(eh));
        settle();
    }
    void TearDown() override {
        // A case that stops at a failed ASSERT may leave the lock set, so it is cleared here
        // whatever the outcome.
        CParameterManager_clearWriteProtectFlags(pm, kSafeModeLockFlag);
        CQR77Application_Destroy(root);  // its observers stay with the parameters, which go next
        SpiRoadFixture::TearDown();
    }
    std::uint8_t status() { return get8(kParamGeneratorStatus); }

    CQR77Application* root = nullptr;
};

// One build of 5115: the inputs and the byte they give.
struct StatusCase {
    const char* name;
    std::uint16_t spiStatus;  // 5105
    std::uint8_t connection;  // 5116
    std::uint8_t mdf;         // 5130
    bool safeModeLock;
    // Reported to the error handler rather than set in 5105, to show that the alarm and warning
    // bits have a second origin besides the board's status word.
    ErrorClass activeError;  // -1: none
    std::uint8_t systemCan;  // the system-CAN application's status
    std::uint8_t expected;
};

// The ready row gives 0xC8: 0xC0 from the connected PLC and the ready system CAN, 0x08 from the
// finished download (5130 = 2). A running download (1) gives 0x04 instead, hence 0xC4, and a
// failed one (3) adds neither, hence 0xC0. Connection and system CAN count only when they are
// exactly 1; the row with 2 for both gives 0x00.
const StatusCase kStatusCases[] = {
    {"nothing", 0, 0, 0, false, -1, 0, 0x00},
    {"ready generator", 0, 1, 2, false, -1, 1, 0xC8},
    {"download running", 0, 1, 1, false, -1, 1, 0xC4},
    {"download failed counts as neither", 0, 1, 3, false, -1, 1, 0xC0},
    {"connection value other than 1", 0, 2, 0, false, -1, 2, 0x00},
    {"RF on", kSpiStatusRfOn, 0, 0, false, -1, 0, 0x10},
    {"board alarm and warning", kSpiStatusAlarm | kSpiStatusWarning, 0, 0, false, -1, 0, 0x03},
    {"safe-mode lock", 0, 0, 0, true, -1, 0, 0x20},
    {"an active alarm while 5105 is 0", 0, 0, 0, false, kErrorClassAlarm, 0, 0x01},
    {"an active warning while 5105 is 0", 0, 0, 0, false, kErrorClassWarning, 0, 0x02},
    {"an information is neither", 0, 0, 0, false, kErrorClassInformation, 0, 0x00},
};

TEST_F(ApplicationRootStatusByte, EveryReadBuildsTheByteAfreshFromItsInputs) {
    for (const StatusCase& c : kStatusCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, CParameterManager_setValueInternal(pm, kParamSpiStatus, 1, &c.spiStatus, 2));
        ASSERT_EQ(0, set<std::uint8_t>(kParamProfibusConnectionStatus, c.connection));
        ASSERT_EQ(0, set<std::uint8_t>(kParamPbMdfStatus, c.mdf));
        if (c.safeModeLock) {
            CParameterManager_setWriteProtectFlags(pm, kSafeModeLockFlag);
        }
        if (c.activeError >= 0) {
            ASSERT_EQ(0, CErrorHandler_reportError(eh, c.activeError, kErrorModuleCount, 1, 77));
        }
        // The system CAN status has no parameter behind it here; it is handed to the root
        // directly, unlike 5105, 5116 and 5130.
        CQR77Application_setApplStatusSystemCAN(root, c.systemCan);
        settle();
        EXPECT_EQ(c.expected, status());
        EXPECT_EQ(c.expected, status()) << "a second read gives the same byte";

        // back to no input: every bit is cleared again
        clearErrors();
        // Undoing every input keeps the rows independent, and the zero expected afterwards shows
        // that no bit is latched once its cause has gone.
        CParameterManager_clearWriteProtectFlags(pm, kSafeModeLockFlag);
        const std::uint16_t zero = 0;
        ASSERT_EQ(0, CParameterManager_setValueInternal(pm, kParamSpiStatus, 1, &zero, 2));
        ASSERT_EQ(0, set<std::uint8_t>(kParamProfibusConnectionStatus, 0));
        ASSERT_EQ(0, set<std::uint8_t>(kParamPbMdfStatus, 0));
        CQR77Application_setApplStatusSystemCAN(root, 0);
        settle();
        EXPECT_EQ(0, status());
    }
}

TEST_F(ApplicationRootStatusByte, ReadinessNeedsEveryInputAndTheFinishedDownload) {
    // Sets six inputs on each call, so no case depends on the one before. Readiness is asked for
    // without a settle, so the root's observers must have copied the three parameters by the time
    // each set returns.
    auto readyAfter = [&](std::uint8_t spi, std::uint8_t spiConn, std::uint8_t can, std::uint8_t pb,
                          std::uint8_t pbConn, std::uint8_t mdf) {
        CQR77Application_setApplStatusSPI(root, spi);
        CQR77Application_setApplStatusSystemCAN(root, can);
        CQR77Application_setApplStatusPB(root, pb);
        EXPECT_EQ(0, set<std::uint8_t>(kParamSpiConnectionStatus, spiConn));
        EXPECT_EQ(0, set<std::uint8_t>(kParamProfibusConnectionStatus, pbConn));
        EXPECT_EQ(0, set<std::uint8_t>(kParamPbMdfStatus, mdf));
        return CQR77Application_isSystemReady(root);
    };
    // The one combination that is ready: 1 for the three application states and both connections,
    // 2 for the finished download. Each refused case below changes a single value of it.
    EXPECT_TRUE(readyAfter(1, 1, 1, 1, 1, 2));
    EXPECT_FALSE(readyAfter(2, 1, 1, 1, 1, 2)) << "SPI application failed";
    EXPECT_FALSE(readyAfter(1, 0, 1, 1, 1, 2)) << "DSP board silent";
    EXPECT_FALSE(readyAfter(1, 1, 0, 1, 1, 2)) << "system CAN not ready";
    EXPECT_FALSE(readyAfter(1, 1, 1, 2, 1, 2)) << "Profibus application failed";
    EXPECT_FALSE(readyAfter(1, 1, 1, 1, 0, 2)) << "PLC stopped";
    EXPECT_FALSE(readyAfter(1, 1, 1, 1, 1, 1)) << "download still running";
    EXPECT_TRUE(readyAfter(1, 1, 1, 1, 1, 2)) << "all back";
}

TEST_F(ApplicationRootStatusByte, AnObserverCallForAnotherIndexIsAWarningAndChangesNothing) {
    // The value 1 would count as connected, so a copy stored by mistake would show in the checks
    // after the loop.
    std::uint8_t value = 1;
    for (std::uint16_t index : {kParamSpiStatus, kParamSystemStatus, kParamGeneratorVuvudState}) {
        clearReports();
        // Called directly, because the root does not observe these indexes. The result is still 0:
        // the mistake is reported as a warning, and the caller's parameter access is not refused.
        EXPECT_EQ(0, CQR77Application_callback_ParameterCatalog(root, index, 1, &value, 7, 0));
        settle();
        EXPECT_EQ(1, placeCount(ePlaceRootUnknownObserver, kErrorClassWarning)) << index;
    }
    EXPECT_FALSE(CQR77Application_isSystemReady(root));
    EXPECT_EQ(0, root->profibusConnStatus.load());
    EXPECT_EQ(0, root->pbMdfStatus.load());
    EXPECT_EQ(0, root->spiConnStatus.load());
}

// The readers make 1000 reads in total against one writer. A read may catch some inputs old and
// others new, so any combination of the three expected bits is accepted and only a foreign bit or
// a failed read counts as bad.
TEST_F(ApplicationRootStatusByte, FiveReadersBuildTheByteWhileItsInputsChange) {
    constexpr int kReaders = 5;
    constexpr int kReads = 200;
    std::atomic<int> bad{0};
    std::atomic<bool> writing{true};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&] {
            for (int i = 0; i < kReads; ++i) {
                std::uint8_t byte = 0;
                if (CParameterManager_getValue(pm, kParamGeneratorStatus, 1, &byte, 1) != 0 ||
                    (byte & ~(kGenStatusProfibusConnected | kGenStatusMdfDone | kGenStatusSystemCanReady)) != 0) {
                    ++bad;
                }
            }
        });
    }
    std::thread writer([&] {
        // v alternates between 0 and 1, so 5130 alternates between 0 and 2 and the bit of a
        // running download must not appear.
        for (std::uint8_t v = 0; writing.load(); v = static_cast<std::uint8_t>(v ^ 1)) {
            set<std::uint8_t>(kParamProfibusConnectionStatus, v);
            set<std::uint8_t>(kParamPbMdfStatus, static_cast<std::uint8_t>(v * 2));
            CQR77Application_setApplStatusSystemCAN(root, v);
        }
    });
    // The readers are joined before the writer is told to stop, so the inputs keep changing until
    // the last read is done.
    for (std::thread& t : readers) {
        t.join();
    }
    writing.store(false);
    writer.join();
    EXPECT_EQ(0, bad.load()) << "every read answered with bits of its inputs only";
}

// --- rotary switches ------------------------------------------------------------------------

struct CanSwitchCase {
    unsigned position;
    std::int32_t code;  // 0 1000, 2 500, 3 250, 4 125 kbit/s
};

// Positions 0 to 3 select 125, 250, 500 and 1000 kbit/s; the higher positions tried (4, 9 and 15)
// fall back to 125.
const CanSwitchCase kCanSwitchCases[] = {{0, 4}, {1, 3}, {2, 2}, {3, 0}, {4, 4}, {9, 4}, {15, 4}};

TEST_F(ApplicationRootStatusByte, TheBitRateSwitchConfiguresLineOneWithNodeOne) {
    stopCanLine();
    for (const CanSwitchCase& c : kCanSwitchCases) {
        SCOPED_TRACE(c.position);
        // Puts the line's defaults back, so that the entry read below comes from this position and
        // not from the previous one.
        OHardware_resetCanLines();
        simPcf8575SetPort(simPcf8575PortForSwitches(1, 0, c.position));
        CQR77Application_readSystemCanBaudrate(root);
        CanLineEntry entry{};
        ASSERT_EQ(0, OHardware_getCanLineEntry(1, &entry));
        EXPECT_EQ(c.code, entry.baudCode);
        // Code 4 is also the line's default, so for positions such as 0 or 15 only the node id
        // shows that the line was really configured: an untouched entry has 127.
        EXPECT_EQ(kSystemCanMasterNodeId, entry.nodeId);
    }
    OHardware_resetCanLines();
}

TEST_F(ApplicationRootStatusByte, TheModuleSwitchGivesTheCountOrOne) {
    for (unsigned position = 0; position <= 15; ++position) {
        SCOPED_TRACE(position);
        root->nrOfModules = 1;
        simPcf8575SetPort(simPcf8575PortForSwitches(position, 0, 0));
        CQR77Application_readNrOfModules(root);
        // Positions 0 and 9 mean one module, the others their own number. Position 12 gives 12
        // here too; refusing a count the system cannot serve is not part of reading the switch.
        const unsigned expected = position == 0 || position == 9 ? 1 : position;
        EXPECT_EQ(expected, root->nrOfModules);
    }
}

TEST_F(ApplicationRootStatusByte, AMissingOrUnreadableSwitchDeviceLeavesTheDefaults) {
    stopCanLine();
    const std::string readFile = simBoardPath("/sys/bus/i2c/devices/0-0020/read");
    // Two ways to fail: first the path does not exist, then it exists but is a folder and cannot
    // be read as a file.
    for (bool directory : {false, true}) {
        SCOPED_TRACE(directory ? "a folder in place of the device" : "no device");
        std::filesystem::remove_all(readFile);
        if (directory) {
            ASSERT_TRUE(std::filesystem::create_directory(readFile));
        }
        OHardware_resetCanLines();
        root->nrOfModules = 1;
        CQR77Application_readSystemCanBaudrate(root);
        CQR77Application_readNrOfModules(root);
        CanLineEntry entry{};
        ASSERT_EQ(0, OHardware_getCanLineEntry(1, &entry));
        EXPECT_EQ(4, entry.baudCode) << "the line's default";
        // 127 rather than the master's node id shows that a failed read leaves the line's entry
        // alone instead of configuring it with a fallback position.
        EXPECT_EQ(127, entry.nodeId) << "the line's default";
        EXPECT_EQ(1, root->nrOfModules);
    }
    // The folder left by the second pass has to go before the switch port can be simulated as a
    // file again.
    std::filesystem::remove_all(readFile);
    OHardware_resetCanLines();
    simPcf8575SetPort(simPcf8575PortForSwitches(1, 0, 0));
}

// --- the power bridge -----------------------------------------------------------------------

class PowerBridgeOnTheSpiRoad : public SpiRoadFixture {
protected:
    void SetUp() override {
        SpiRoadFixture::SetUp();
        bridge = CQR77PowerBridge_Create();
        ASSERT_NE(nullptr, bridge);
        // The bridge observes the power button before the application starts, so no button write
        // in a case can pass it by.
        CQR77PowerBridge_connect(bridge, pm, eh);
        startApplication();
    }
    void TearDown() override {
        CParameterManager_clearWriteProtectFlags(pm, kSafeModeLockFlag);
        SpiRoadFixture::TearDown();  // the parameters with the bridge's observer go here
        // The observer registered with the parameters points to the bridge, so the bridge must
        // outlive them.
        CQR77PowerBridge_Destroy(bridge);
    }
    int button(std::uint32_t value) {
        // The result is the bridge's answer to the write itself, such as a refusal in safe mode,
        // and is kept while the clock moves on for three request periods.
        const int result = set<std::uint32_t>(kParamGeneratorVuvudState, value);
        for (int i = 0; i < 3; ++i) {
            advance(kSpiRequestPeriodMs);  // the request out, the reply's status back in 5105
        }
        return result;
    }
    CQR77PowerBridge* bridge = nullptr;
};

TEST_F(PowerBridgeOnTheSpiRoad, OneClosesTheInterlockAndSwitchesRfOnZeroSwitchesItOff) {
    // The sense is inverted: the function returns 1 while status bit 4 is clear (RF off) and 0
    // while it is set.
    ASSERT_EQ(1, CQR77PowerBridge_statusBit4(bridge)) << "RF off: status bit 4 clear";
    ASSERT_EQ(0, button(kPowerButtonOn));
    EXPECT_EQ(kSpiCloseInterlockRequest | kSpiRfOnRequest, get16(kParamSpiControlMode));
    EXPECT_EQ(1, simDspBoardState().rfOn);
    EXPECT_NE(0, get16(kParamSpiStatus) & kSpiStatusRfOn);
    EXPECT_EQ(0, CQR77PowerBridge_statusBit4(bridge)) << "RF on: status bit 4 set";

    ASSERT_EQ(0, button(kPowerButtonOff));
    EXPECT_EQ(kSpiCloseInterlockRequest, get16(kParamSpiControlMode)) << "only the RF request goes";
    EXPECT_EQ(0, simDspBoardState().rfOn);
    EXPECT_EQ(1, CQR77PowerBridge_statusBit4(bridge));
}

TEST_F(PowerBridgeOnTheSpiRoad, OtherBitsOfTheControlWordAreKept) {
    // A bit that belongs to neither request. The bridge has to change the control word bit by bit:
    // on adds two bits, off removes only the RF request, and 0x0800 stays throughout.
    ASSERT_EQ(0, set<std::uint16_t>(kParamSpiControlMode, 0x0800));
    ASSERT_EQ(0, button(kPowerButtonOn));
    EXPECT_EQ(0x0800 | kSpiCloseInterlockRequest | kSpiRfOnRequest, get16(kParamSpiControlMode));
    ASSERT_EQ(0, button(kPowerButtonOff));
    EXPECT_EQ(0x0800 | kSpiCloseInterlockRequest, get16(kParamSpiControlMode));
}

TEST_F(PowerBridgeOnTheSpiRoad, InSafeModeTheBridgeRequestsNothingAndSaysSo) {
    CParameterManager_setWriteProtectFlags(pm, kSafeModeLockFlag);
    EXPECT_EQ(eParamWriteProtected, button(kPowerButtonOn));
    // The word stays 0, so a refused button does not even close the interlock.
    EXPECT_EQ(0, get16(kParamSpiControlMode));
    EXPECT_EQ(0, simDspBoardState().rfOn);
    EXPECT_EQ(1u, bridge->refusedRequests.load());
    EXPECT_EQ(1, CQR77PowerBridge_statusBit4(bridge));

    CParameterManager_clearWriteProtectFlags(pm, kSafeModeLockFlag);
    // The refused value must not be remembered as already handled; otherwise the operator's second
    // press with the same value would do nothing.
    ASSERT_EQ(0, button(kPowerButtonOn)) << "the same value again, once safe mode is over";
    EXPECT_EQ(1, simDspBoardState().rfOn);
}

TEST_F(PowerBridgeOnTheSpiRoad, ACallForAnotherIndexIsAWarning) {
    std::uint32_t one = 1;
    EXPECT_EQ(0, CQR77PowerBridge_callback_ParameterCatalog(bridge, kParamSpiStatus, 1, &one, 7, 0));
    settle();
    EXPECT_EQ(1, placeCount(ePlaceRootUnknownObserver, kErrorClassWarning));
    // The value 1 would be taken as a request to switch on if the bridge did not check the index
    // first.
    EXPECT_EQ(0, get16(kParamSpiControlMode));
}

}  // namespace
