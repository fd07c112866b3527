#ifndef NMT_TEST_SUPPORT_H
#define NMT_TEST_SUPPORT_H

// Line 0 of the stack started as node 127 on the user-space CAN line, with
// every service entered in the dispatch and the dictionary (as the main task
// puts the stack together) and a peer endpoint playing the slaves. Time
// runs only by hand: cycle() is one 10 ms cycle of the main task (ten timer
// passes, the NMT work step, three supervision steps).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ObdTestSupport.h"
#include "canopen/CRTTimer.h"
#include "canopen/NmtMaster.h"
#include "canopen/NmtOwnNode.h"
#include "canopen/Pdo.h"

struct NodeStateReport {
    std::uint8_t state;
    std::uint8_t node;
    std::uint16_t tick;   // stack time of the report
    bool operator==(const NodeStateReport& o) const { return state == o.state && node == o.node; }
};

inline std::ostream& operator<<(std::ostream& os, const NodeStateReport& r)
{
    return os << "{state " << int(r.state) << " node " << int(r.node) << " at " << r.tick << "}";
}

struct EmergencyReport {
    std::uint8_t node;
    std::uint16_t code;
    std::uint8_t errorRegister;
    std::vector<std::uint8_t> manufacturer;
};

struct NmtReports {
    std::vector<std::uint16_t> lineStatus;
    std::vector<NodeStateReport> nodeStates;
    std::vector<EmergencyReport> emergencies;
};

inline NmtReports& nmtReports()
{
    static NmtReports reports;
    return reports;
}

inline USR_Hooks recordingNmtHooks()
{
    USR_Hooks hooks{};
    hooks.postLineStatus = [](std::uint8_t, std::uint16_t status) { nmtReports().lineStatus.push_back(status); };
    hooks.postNodeState = [](std::uint8_t, std::uint8_t state, std::uint8_t node) {
        nmtReports().nodeStates.push_back({state, node, CRT_Tick.load()});
    };
    hooks.postEmergency = [](std::uint8_t, std::uint8_t node, std::uint16_t code, std::uint8_t reg,
                             const std::uint8_t* bytes) {
        nmtReports().emergencies.push_back({node, code, reg, std::vector<std::uint8_t>(bytes, bytes + 5)});
    };
    return hooks;
}

constexpr std::uint8_t kOwnNode = 127;
constexpr std::uint8_t kStartOptions = NMT_OPTION_MASTER | NMT_OPTION_SYNC_PRODUCER;

class NmtLine : public DataLink {
protected:
    void SetUp() override
    {
        DataLink::SetUp();
        if (HasFatalFailure())
            return;
        createDictionaryLocks();
        nmtReports() = NmtReports{};
        NMT_ResetLines();
        NMT_InstallStackServices();
        USR_Hooks hooks = recordingNmtHooks();
        USR_SetHooks(&hooks);
        image_.assign(kObdProcessImageSize, 0);
        CRT_Tick = 0;
    }

    void TearDown() override
    {
        NMT_ResetLines();
        OBD_SetLineParameters(0, kOwnNode, nullptr);
        OBD_SetStackHooks(nullptr);
        USR_SetHooks(nullptr);
        DataLink::TearDown();
    }

    // Runs the line start to its end: every answer of NMT_StartNetwork.
    std::vector<std::uint8_t> startLine(std::uint8_t options = kStartOptions, std::uint8_t node = kOwnNode)
    {
        NMT_ClearResetPhase(0);
        std::vector<std::uint8_t> answers;
        do {
            answers.push_back(NMT_StartNetwork(0, options, image_.data(), node, kFixtureBitRateIndex));
        } while (answers.back() == CO_PENDING && answers.size() < 20000);
        return answers;
    }

    // Starts the line and takes its boot-up frame off the peer.
    void startAndTakeBootUp()
    {
        std::vector<std::uint8_t> answers = startLine();
        ASSERT_EQ(CO_DONE, answers.back());
        SimCanFrame f{};
        ASSERT_TRUE(peerReceive(0, &f));
        ASSERT_EQ(0x77Fu, f.id);
        nmtReports() = NmtReports{};
    }

    // One 10 ms cycle of the main task: its answer of NMT_Process.
    std::uint8_t cycle(std::uint8_t flags = NMT_PROCESS_FRAMES | NMT_PROCESS_CYCLIC)
    {
        for (int k = 0; k < 10; ++k)
            USR_TimerPass();
        const std::uint8_t r = NMT_Process(0, flags);
        for (int k = 0; k < 3; ++k)
            supervision_.push_back(NMT_SuperviseNodes(0));
        return r;
    }

    void cycles(int n)
    {
        for (int k = 0; k < n; ++k)
            cycle();
    }

    // Sends a frame from the peer and waits until it is in the stack's ring
    // (only for COB-IDs the stack receives).
    void slaveSends(std::uint16_t id, std::vector<std::uint8_t> data)
    {
        const int before = rxIndications(0);
        peerSend(0, id, static_cast<std::uint8_t>(data.size()), data.data());
        ASSERT_TRUE(waitRxIndications(0, before + 1));
    }

    // Frames the peer receives within waitMs each.
    std::vector<SimCanFrame> peerFrames(int waitMs = 100)
    {
        std::vector<SimCanFrame> frames;
        SimCanFrame f{};
        while (peerReceive(0, &f, waitMs))
            frames.push_back(f);
        return frames;
    }

    static std::string text(const SimCanFrame& f)
    {
        char buffer[64];
        int n = std::snprintf(buffer, sizeof buffer, "%03X#", static_cast<unsigned>(f.id & 0x7FF));
        if (f.id & 0x40000000u)
            return std::string(buffer, n) + "R" + std::to_string(f.dlc);
        std::string s(buffer, n);
        for (int i = 0; i < f.dlc && i < 8; ++i) {
            std::snprintf(buffer, sizeof buffer, "%02X", f.data[i]);
            s += buffer;
        }
        return s;
    }

    std::vector<std::string> peerTexts(int waitMs = 100)
    {
        std::vector<std::string> out;
        for (const SimCanFrame& f : peerFrames(waitMs))
            out.push_back(text(f));
        return out;
    }

    // Object access through the line's dictionary (host values).
    std::uint8_t writeObject(std::uint16_t index, std::uint8_t sub, std::uint32_t value)
    {
        OBD_Lookup(0, index, sub);
        const OBD_AccessRecord* r = OBD_GetAccessRecord(0);
        if (r->errorNumber != 0)
            return r->errorNumber;
        std::uint8_t bytes[4] = {};
        switch (r->size) {
        case 1: bytes[0] = static_cast<std::uint8_t>(value); break;
        case 2: putBe16(bytes, static_cast<std::uint16_t>(value)); break;
        default: putBe32(bytes, value); break;
        }
        return OBD_Write(0, index, sub, bytes);
    }

    // The value (host order) or -1 with the lookup's error.
    std::int64_t readObject(std::uint16_t index, std::uint8_t sub)
    {
        OBD_Lookup(0, index, sub);
        const OBD_AccessRecord* r = OBD_GetAccessRecord(0);
        if (r->errorNumber != 0)
            return -static_cast<std::int64_t>(r->errorNumber);
        std::uint32_t value = 0;
        for (int i = 0; i < r->size && i < 4; ++i)
            value = value << 8 | r->data[i];
        return value;
    }

    // Runs cycles until just before the heartbeat is due: nothing is sent;
    // one more cycle: the heartbeat.
    void expectHeartbeatAfter(int cyclesUntilDue, const std::string& frame)
    {
        for (int k = 0; k < cyclesUntilDue - 1; ++k)
            cycle();
        EXPECT_TRUE(peerFrames(30).empty()) << "early heartbeat at tick " << CRT_Tick.load();
        cycle();
        EXPECT_EQ(std::vector<std::string>{frame}, peerTexts()) << "at tick " << CRT_Tick.load();
    }

    // Waits until line 0 has a bus-off or warning status pending (not read).
    void waitUntilStatusPending()
    {
        for (int i = 0; i < 1500; ++i) {
            {
                std::lock_guard<std::mutex> guard(DLL_Lines[0].statusLock);
                if (DLL_Lines[0].status & (CAN_STATUS_BUS_OFF | CAN_STATUS_WARNING))
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        FAIL() << "no status pending";
    }

    std::vector<std::uint8_t> image_;
    std::vector<std::uint8_t> supervision_;
};

#endif
