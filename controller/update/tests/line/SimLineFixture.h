#ifndef SIM_LINE_FIXTURE_H
#define SIM_LINE_FIXTURE_H

// CAN line 1 of the controller (the real CANopen stack behind its front,
// master node 1) with the simulated slaves of canopen-slave-sim as nodes 5,
// 6 and 7 in a process of their own. The hub is hosted here, so the line
// stays when the simulator's process ends. The simulator's SDO access log
// goes to a file that the tests read back.
//
// Node 5: a complete module (identity, versions, heartbeat consumer, objects
//         to map, two writable domains 0x2010 and 0x2011). Node 6: no
//         maker-specific objects, but an NMT master's assignment entries for
//         node 5. Node 7: boot loader active (0x5000 with its top bit).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adapter/OHardware.h"
#include "canopen/CANDriver.h"
#include "canopen/CCANopenFront.h"
#include "canopen/NmtOwnNode.h"
#include "canopen/OCANopenPackage.h"
#include "canopen/USRHooks.h"
#include "canopen/USRMaster.h"
#include "fakes/RecordingLog.h"
#include "sim/SimCanLine.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/SimTestRoot.h"
#include "testsupport/TimeScale.h"

template <typename F>
bool waitFor(F done, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// One access of the simulator's SDO log.
struct SdoAccess {
    bool write;
    std::uint16_t index;
    std::uint8_t sub;
    std::uint32_t value;  // the first four data bytes, CANopen (little-endian) order
    bool ok;
    bool operator==(const SdoAccess& o) const {
        return write == o.write && index == o.index && sub == o.sub && ok == o.ok && (!ok || value == o.value);
    }
};

inline std::ostream& operator<<(std::ostream& os, const SdoAccess& a) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %04X:%02X = 0x%X%s", a.write ? "write" : "read", a.index, a.sub, a.value,
                  a.ok ? "" : " (aborted)");
    return os << text;
}

inline SdoAccess W(std::uint16_t index, std::uint8_t sub, std::uint32_t value) { return {true, index, sub, value, true}; }

class SimLine : public ::testing::Test {
protected:
    static constexpr std::uint8_t kMaster = 1;

    void SetUp() override {
        unsetenv("KM09_CAN_BACKEND");
        std::string error;
        hub_ = SimCanHub_start("can0", -1, 125000, &error);
        ASSERT_NE(nullptr, hub_) << error;
        const std::string dir = root_.dir();
        write(dir + "/node5.txt",
              "0x1000 0 UNSIGNED32 ro 0x00020191\n"
              "0x5000 0 UNSIGNED32 ro 0x24\n"
              "0x1018 0 UNSIGNED8 ro 4\n0x1018 1 UNSIGNED32 ro 0x5A51\n0x1018 2 UNSIGNED32 ro 0x77\n"
              "0x1018 3 UNSIGNED32 ro 0x10002\n0x1018 4 UNSIGNED32 ro 0x1234\n"
              "0x5F50 0 UNSIGNED32 ro 3\n0x5F51 0 UNSIGNED32 ro 0x01020304\n0x5F52 0 UNSIGNED32 ro 77\n"
              "0x5F53 0 UNSIGNED8 ro 1\n"
              "0x1016 0 UNSIGNED8 ro 1\n0x1016 1 UNSIGNED32 rw 0\n"
              "0x1017 0 UNSIGNED16 rw 100\n"
              "0x2000 0 UNSIGNED8 ro 2\n0x2000 1 UNSIGNED8 rw 0\n0x2000 2 UNSIGNED16 rw 0\n"
              "0x2001 0 UNSIGNED32 rw 0\n"
              "0x2010 0 DOMAIN rw\n0x2011 0 DOMAIN rw\n");
        write(dir + "/node6.txt",
              "0x1000 0 UNSIGNED32 ro 0x00020192\n"
              "0x1F81 0 UNSIGNED8 ro 127\n0x1F81 5 UNSIGNED32 rw 0\n"
              "0x1F84 0 UNSIGNED8 ro 127\n0x1F84 5 UNSIGNED32 rw 0\n"
              "0x5F84 0 UNSIGNED8 ro 127\n0x5F84 5 UNSIGNED32 rw 0\n"
              "0x1F85 0 UNSIGNED8 ro 127\n0x1F85 5 UNSIGNED32 rw 0\n"
              "0x1F86 0 UNSIGNED8 ro 127\n0x1F86 5 UNSIGNED32 rw 0\n"
              "0x1F87 0 UNSIGNED8 ro 127\n0x1F87 5 UNSIGNED32 rw 0\n"
              "0x1F88 0 UNSIGNED8 ro 127\n0x1F88 5 UNSIGNED32 rw 0\n");
        write(dir + "/node7.txt", "0x1000 0 UNSIGNED32 ro 0x00020191\n0x5000 0 UNSIGNED32 ro 0x80000024\n");
        logPath_ = dir + "/sdo.log";
        sim_.reset(new ChildProcess({KM_CANOPEN_SLAVE_SIM_TOOL, "--root", dir, "--log", logPath_, "can0", "--node",
                                     "5", "--objects", dir + "/node5.txt", "--node", "6", "--objects",
                                     dir + "/node6.txt", "--node", "7", "--objects", dir + "/node7.txt"},
                                    true, true));
        ASSERT_TRUE(sim_->started());
        ASSERT_TRUE(readUntil("ready"));

        OHardware_init();
        NMT_ResetLines();
        OCANopenPackage_init();
        ASSERT_EQ(1, OHardware_setCanLineConfig(1, 4, kMaster));
        front_ = OHardware_getCanLine(1);
        ASSERT_NE(nullptr, front_);
        ASSERT_TRUE(waitFor([&] { return CCANopenFront_isRunning(front_) == 1; }));
        clearRecordedEvents();
    }

    void TearDown() override {
        if (front_ != nullptr) {
            USR_Terminate();
            USR_WaitTerminated();
            USR_SetHooks(nullptr);
            CAN_CloseSocket(0);
            CCANopenFront_Destroy(front_);
        }
        OHardware_init();
        sim_.reset();
        if (hub_ != nullptr)
            SimCanHub_stop(hub_);
    }

    static void write(const std::string& path, const std::string& text) {
        std::ofstream out(path);
        out << text;
    }

    // ms is stretched by the test time scale. The sim answers every command:
    // the bound only ends a hang, so a busy host does not run out of it.
    bool readUntil(const std::string& text, int ms = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(ms));
        std::string line;
        while (std::chrono::steady_clock::now() < end)
            if (sim_->readLine(&line, 100) && line.find(text) != std::string::npos)
                return true;
        return false;
    }

    bool command(const std::string& line, const std::string& answer = "ok") {
        return sim_->writeInput(line + "\n") && readUntil(answer);
    }

    // The SDO accesses of a node in the simulator's log so far.
    std::vector<SdoAccess> sdoLog(int node) {
        std::vector<SdoAccess> out;
        std::ifstream in(logPath_);
        std::string line;
        const std::string prefix = "sdo node " + std::to_string(node) + ' ';
        while (std::getline(in, line)) {
            if (line.compare(0, prefix.size(), prefix) != 0)
                continue;
            SdoAccess a{};
            char kind[8] = "";
            unsigned index = 0, sub = 0;
            if (std::sscanf(line.c_str() + prefix.size(), "%7s 0x%x:%x", kind, &index, &sub) != 3)
                continue;
            a.write = std::string(kind) == "write";
            a.index = static_cast<std::uint16_t>(index);
            a.sub = static_cast<std::uint8_t>(sub);
            a.ok = line.size() >= 3 && line.compare(line.size() - 3, 3, " ok") == 0;
            const std::size_t colon = line.find("bytes:");
            if (colon != std::string::npos) {
                unsigned b[4] = {};
                const int n = std::sscanf(line.c_str() + colon + 6, "%x %x %x %x", &b[0], &b[1], &b[2], &b[3]);
                for (int i = 0; i < n; ++i)
                    a.value |= b[i] << (8 * i);
            }
            out.push_back(a);
        }
        return out;
    }

    // The writes of a node logged after the first `skip` accesses.
    std::vector<SdoAccess> writesSince(int node, std::size_t skip) {
        std::vector<SdoAccess> all = sdoLog(node);
        std::vector<SdoAccess> out;
        for (std::size_t i = skip; i < all.size(); ++i)
            if (all[i].write)
                out.push_back(all[i]);
        return out;
    }

    SimTestRoot root_;
    SimCanHub* hub_ = nullptr;
    std::unique_ptr<ChildProcess> sim_;
    std::string logPath_;
    CCANopenFront* front_ = nullptr;
};

#endif
