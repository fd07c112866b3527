// The device families end to end through the parameter manager, against
// the simulated slaves of the master DSP (node 2) and module DSP 1 (node
// 10) in their own process, with their generated objects files: a value
// the master DSP sends by TPDO reaches its process-image row (a refused one
// is counted and leaves the row as it was); an SDO row read and written
// reaches the node's object, the Unsigned32 object of an UNSIGNED16 setting
// with its range check; and the write levels of an interface at level 1.
//
// The master's receive PDO is set up through the stack's own dictionary
// (SDO to the master's own node), as the network manager does from the
// module configuration file; the node states come from a small table that
// answers for the network manager.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GeneratorCanLine.h"
#include "base/ByteOrder.h"
#include "framework/Framework.h"
#include "generator/GeneratorConfigFiles.h"
#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"
#include "model/CParameter.h"
#include "model/CParameterManager.h"
#include "model/ModelServices.h"
#include "model/ParameterManagerDefs.h"
#include "sim/SimBoard.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TestBoardRoot.h"
#include "testsupport/TimeScale.h"
#include "testsupport/services/ManagerTeardown.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kPiA = 1000;                 // S_DSP_MDF_AI_PI_A, A580/01
constexpr std::uint16_t kPulseFrequency = 5201;      // S_DSP_NV_PULSE_FREQUENCY, 5102/00 Unsigned32
constexpr std::uint16_t kCorrectionFactor = 5419;    // S_DSP_MDF_AO_PI_CORRECTION_FACTOR, write level 2
constexpr std::uint16_t kQ1 = 1004;                  // S_DSP_MDF_AI_Q_1, write level 6
constexpr std::uint16_t kModule1PiFlag = 5467 + 67 + 8;  // M_DSP_1_MDF_AI_PI_1_FLAG, node 10, 5204/09

// SDO time-out of the parameters' transfers in these tests: the slaves'
// process, which a busy host may starve for longer than the product's 100 ms,
// still answers within it, so a transfer to an answering node never times out.
// A node that does not answer still fails the test.
constexpr long kPatientSdoTimeoutMs = 5000;

// The network manager as the parameters ask it: every node operational,
// the master is node 1.
int gDummy;
CCANopenNetworkManager* line1Manager() { return reinterpret_cast<CCANopenNetworkManager*>(&gDummy); }
CCANopenNetworkManager* noManager() { return nullptr; }
CCANopenMasterNode* masterOf(CCANopenNetworkManager*) { return reinterpret_cast<CCANopenMasterNode*>(&gDummy); }
std::uint8_t operational(CCANopenNetworkManager*, std::uint8_t) { return 4; }
std::uint8_t masterNodeId(CCANopenMasterNode*) { return 1; }
const CANopenNetworkServices kNetwork = {line1Manager, noManager, masterOf, operational, masterNodeId};

// An interface at level 1 that holds control access.
CInterfaceManager* interfaces() { return reinterpret_cast<CInterfaceManager*>(&gDummy); }
int inControl(CInterfaceManager*, std::uint8_t) { return 0; }
int levelOne(CInterfaceManager*, std::uint8_t) { return 1; }
const ModelInterfaceServices kInterfaces = {interfaces, inControl, levelOne};

template <typename F>
bool waitFor(F done, int ms = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// Reads lines until one holds text; ms (3 s by default) is stretched by the
// test time scale.
bool readUntil(ChildProcess& child, const std::string& text, std::string* found = nullptr, int ms = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(ms));
    std::string line;
    while (std::chrono::steady_clock::now() < end) {
        if (child.readLine(&line, 100) && line.find(text) != std::string::npos) {
            if (found != nullptr) {
                *found = line;
            }
            return true;
        }
    }
    return false;
}

// One SDO write to the master's own dictionary through its front.
int ownWrite(CCANopenFront* front, std::uint16_t index, std::uint8_t subindex, std::uint32_t value, int size) {
    std::uint8_t data[4] = {};
    std::uint8_t got = 0;
    if (size == 4) {
        putBe32(data, value);
    } else if (size == 2) {
        putBe16(data, static_cast<std::uint16_t>(value));
    } else {
        data[0] = static_cast<std::uint8_t>(value);
    }
    CCANopenSdoRequest request{};
    request.nodeId = 1;
    request.index = index;
    request.subindex = subindex;
    request.direction = kSdoWrite;
    request.dataType = size == 4 ? 7 : size == 2 ? 6 : 5;
    request.status = &got;
    request.data = data;
    request.size = static_cast<std::uint8_t>(size);
    request.timeout = 1000;
    CCANopenFront_lock(front);
    const int slot = CCANopenFront_sdoRequest(front, &request);
    int result = slot < 0 ? -1 : CCANopenFront_sdoResult(front, slot, 2000, nullptr);
    CCANopenFront_unlock(front);
    return result;
}

class DeviceFamiliesEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, simBoardSetRoot(root_.dir()));
        CParameter_setSdoTimeout(static_cast<int>(std::min(scaledMs(kPatientSdoTimeoutMs), 0x7FFFL)));
        frameworkInit();
        objects_ = root_.dir() + "/objects";
        ASSERT_EQ(0, GeneratorConfigFiles_write(root_.dir() + "/opt/ZQ/prog/config", objects_));
        line_ = std::make_unique<GeneratorCanLine>(4);
        ASSERT_TRUE(line_->hosted()) << line_->error();
        sim_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{KM_CANOPEN_SLAVE_SIM_TOOL, "--root", root_.dir(), "can0", "--node", "2",
                                     "--objects", objects_ + "/node2.objects", "--node", "10", "--objects",
                                     objects_ + "/node10.objects"},
            true, true);
        ASSERT_TRUE(sim_->started());
        ASSERT_TRUE(readUntil(*sim_, "ready"));
        CANopenAccess_setNetwork(&kNetwork);
        ModelServices_setInterfaces(&kInterfaces);
        manager = CParameterManager_Create();
        ASSERT_NE(nullptr, manager);
        CParameterManager_start(manager);
        front = OHardware_getCanLine(1);
        ASSERT_NE(nullptr, front);
        ASSERT_TRUE(waitFor([&] { return CCANopenFront_isRunning(front) == 1; }));
    }

    void TearDown() override {
        if (sim_) {
            sim_->killNow();
        }
        testDestroyParameterManager(manager);
        OHardware_destroyAdapter();
        line_.reset();
        CANopenAccess_setNetwork(nullptr);
        ModelServices_setInterfaces(nullptr);
        CParameter_setSdoTimeout(0);
    }

    // The master's receive PDO 1 takes the master DSP's first transmit PDO
    // (COB-ID 0x182) onto A580 subindexes 1..4, as its module configuration says.
    void setUpMasterReceivePdo() {
        ASSERT_EQ(0, ownWrite(front, 0x1400, 1, 0x80000182u, 4));
        ASSERT_EQ(0, ownWrite(front, 0x1600, 0, 0, 1));
        for (std::uint32_t k = 1; k <= 4; ++k) {
            ASSERT_EQ(0, ownWrite(front, 0x1600, static_cast<std::uint8_t>(k), 0xA5800010u | k << 8, 4)) << k;
        }
        ASSERT_EQ(0, ownWrite(front, 0x1600, 0, 4, 1));
        ASSERT_EQ(0, ownWrite(front, 0x1400, 2, 255, 1));
        ASSERT_EQ(0, ownWrite(front, 0x1400, 1, 0x182u, 4));
    }

    // Registers the node with the NMT master and starts it, as the network
    // manager does once the node is configured.
    void startNode(std::uint8_t node) {
        CCANopenNodeConfig config{node, 1500};
        ASSERT_EQ(0, CCANopenFront_addNode(front, &config));
        ASSERT_EQ(0, CCANopenFront_nmtCommand(front, kCoFrontNmtStart, node, 0));
        ASSERT_TRUE(waitFor([&] {
            sim_->writeInput("state " + std::to_string(node) + "\n");
            return readUntil(*sim_, "ok 5 operational", nullptr, 100);
        })) << "node " << int(node);
    }

    std::uint16_t u16(std::uint16_t index, int* result = nullptr) {
        std::uint16_t value = 0;
        const int r = CParameterManager_getValue(manager, index, 1, &value, sizeof value);
        if (result != nullptr) {
            *result = r;
        }
        return value;
    }

    TestBoardRoot root_;
    std::string objects_;
    std::unique_ptr<GeneratorCanLine> line_;
    std::unique_ptr<ChildProcess> sim_;
    CParameterManager* manager = nullptr;
    CCANopenFront* front = nullptr;
};

TEST_F(DeviceFamiliesEndToEnd, TransmitPdoValueReachesItsProcessImageRow) {
    EXPECT_EQ(kGeneratorDictionaryEntries, CParameterManager_getDictionaryCount(manager));
    setUpMasterReceivePdo();
    startNode(2);
    ASSERT_TRUE(sim_->writeInput("set 2 0x2000 1 1234\n"));
    EXPECT_TRUE(waitFor([&] { return u16(kPiA) == 1234; })) << u16(kPiA);
    // 65335 is the row's maximum: taken; above it refused, counted, value kept
    ASSERT_TRUE(sim_->writeInput("set 2 0x2000 1 65335\n"));
    EXPECT_TRUE(waitFor([&] { return u16(kPiA) == 65335; })) << u16(kPiA);
    ASSERT_TRUE(sim_->writeInput("set 2 0x2000 1 65400\n"));
    EXPECT_TRUE(waitFor([&] { return CParameterManager_getRefusedNetworkValues(manager) == 1; }));
    EXPECT_EQ(65335, u16(kPiA));
    // the neighbouring value of the same PDO reaches its own row
    ASSERT_TRUE(sim_->writeInput("set 2 0x2000 4 77\n"));
    EXPECT_TRUE(waitFor([&] { return u16(1003) == 77; })) << u16(1003);
}

TEST_F(DeviceFamiliesEndToEnd, SdoRowsReadAndWriteTheNodesObjects) {
    startNode(2);
    startNode(10);
    // read: the node's four-byte object into the two-byte row
    ASSERT_TRUE(sim_->writeInput("set 2 0x5102 0 4321\n"));
    ASSERT_TRUE(readUntil(*sim_, "ok"));
    int result = -1;
    EXPECT_EQ(4321, u16(kPulseFrequency, &result));
    EXPECT_EQ(eParamDone, result);
    // write: zero-extended into the object
    const std::uint16_t written = 65535;
    EXPECT_EQ(eParamDone, CParameterManager_setValue(manager, kPulseFrequency, 1, &written, sizeof written));
    ASSERT_TRUE(sim_->writeInput("get 2 0x5102 0\n"));
    std::string line;
    EXPECT_TRUE(readUntil(*sim_, "65535", &line)) << line;
    // an object value above 65535 is refused, never cut; the row keeps its value
    ASSERT_TRUE(sim_->writeInput("set 2 0x5102 0 70000\n"));
    ASSERT_TRUE(readUntil(*sim_, "ok"));
    EXPECT_EQ(65535, u16(kPulseFrequency, &result));
    EXPECT_EQ(eParamOutOfRange, result);
    // a caller's four-byte value stays refused
    const std::uint32_t wide = 5;
    EXPECT_EQ(eParamOutOfRange, CParameterManager_setValue(manager, kPulseFrequency, 1, &wide, sizeof wide));
    // a module row on node 10
    const std::uint16_t flag = 0x0102;
    EXPECT_EQ(eParamDone, CParameterManager_setValue(manager, kModule1PiFlag, 1, &flag, sizeof flag));
    ASSERT_TRUE(sim_->writeInput("get 10 0x5204 9\n"));
    EXPECT_TRUE(readUntil(*sim_, "258", &line)) << line;
}

TEST_F(DeviceFamiliesEndToEnd, AnInterfaceAtLevelOneWritesOnlyTheOperatingSettings) {
    startNode(2);
    struct Case {
        std::uint16_t index;
        int result;
    };
    const Case cases[] = {
        {kPulseFrequency, eParamDone},
        {kCorrectionFactor, eParamLevelTooLow},
        {kQ1, eParamLevelTooLow},
    };
    for (const Case& c : cases) {
        const std::uint16_t value = 12;
        int result = CParameterManager_setValueFromInterface(manager, c.index, 1, 3, &value, sizeof value);
        if (result == eParamChanged) {
            result = eParamDone;
        }
        EXPECT_EQ(c.result, result) << c.index << ", the line's last result " << CCANopenFront_getLastError(front)
                                    << ", abort code 0x" << std::hex << CCANopenFront_getLastAbortCode(front)
                                    << std::dec;
    }
    ASSERT_TRUE(sim_->writeInput("get 2 0x5102 0\n"));
    std::string line;
    EXPECT_TRUE(readUntil(*sim_, "12", &line)) << line;
}

}  // namespace
