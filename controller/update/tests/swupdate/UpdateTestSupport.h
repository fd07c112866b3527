/*
 * Supplies the fixture and helpers shared by the update tests. A test calls startUpdate, which
 * brings up the base line, creates the updater record and links it to the network manager;
 * TearDown undoes this in reverse order. SubComponent and componentObjects describe a slave's
 * sub-components as object text, one line per object. ProgressLog gathers callback calls under its
 * own lock, so a test can read them while another thread still reports.
 */
#ifndef UPDATE_TEST_SUPPORT_H
#define UPDATE_TEST_SUPPORT_H

// The software update's tests: the network manager's line
// (network/NetworkTestSupport.h, whose simulated slaves run as
// KM_CANOPEN_SLAVE_SIM_TOOL) with an updater record on it, slaves with
// sub-components and boot loaders, and a recording progress callback.

#include <fstream>
#include <iterator>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "network/NetworkTestSupport.h"
#include "update/CCANopenSlaveNode.h"
#include "update/CGenericSoftwareUpdaterRecord.h"
#include "update/CUpdateProgress.h"

// One sub-component of a simulated slave.
struct SubComponent {
    std::uint32_t status;  // bit 31 boot loader, device type
    std::uint32_t productCode;
    std::uint32_t softwareVersion;
    std::uint32_t buildNumber;
    std::uint32_t hardwareVersion;
    // Adds the objects 0x1F50 and 0x1F51 at this sub-component's subindex.
    bool bootLoader;       // with program download objects
};

inline std::string hex32(std::uint32_t value) {
    char text[16];
    // Fixed width, so 16 comes out as "0x00000010"; ten characters and the terminator fit the
    // buffer.
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Objects of a slave with sub-components (0x5F60-0x5F64) and, where asked,
// the program download objects of each.
inline std::string componentObjects(const std::vector<SubComponent>& subs, const std::string& skip = "") {
    std::ostringstream out;
    out << "0x5F60 0 UNSIGNED8 ro " << subs.size() << "\n";
    for (std::size_t i = 0; i < subs.size(); ++i) {
        // Subindex 0 holds the number of sub-components, so the first of them is at 1.
        const std::size_t j = i + 1;
        const SubComponent& s = subs[i];
        const std::pair<std::string, std::uint32_t> rows[] = {{"0x5F60", s.status},
                                                              {"0x5F61", s.productCode},
                                                              {"0x5F62", s.softwareVersion},
                                                              {"0x5F63", s.buildNumber},
                                                              {"0x5F64", s.hardwareVersion}};
        for (const auto& row : rows) {
            const std::string name = row.first + " " + std::to_string(j);
            // The name to skip is index and subindex as written here: "0x5F61 2" leaves out the
            // product code of the second sub-component. The empty default matches no row. The
            // count and the download objects cannot be skipped.
            if (name != skip) {
                out << name << " UNSIGNED32 rw " << hex32(row.second) << "\n";
            }
        }
        if (s.bootLoader) {
            out << "0x1F50 " << j << " DOMAIN rw\n0x1F51 " << j << " UNSIGNED8 rw 1\n";
        }
    }
    return out.str();
}

inline std::string fileText(const std::string& hostPath) {
    // Binary mode keeps CR LF as it is. A file that cannot be opened gives an empty string, the
    // same as an empty file.
    std::ifstream in(hostPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool fileExists(const std::string& hostPath) { return std::ifstream(hostPath).good(); }

// The calls of a progress callback.
struct ProgressLog {
    // Guards calls, since the callback runs on the tracker's task while the test thread reads.
    std::mutex lock;
    std::vector<std::pair<int, std::uint32_t>> calls;
    // Static, so that it fits a plain callback pointer; the context must be the ProgressLog and
    // must outlive the reports.
    static void record(void* context, std::int32_t type, std::uint32_t value) {
        auto* me = static_cast<ProgressLog*>(context);
        std::lock_guard<std::mutex> guard(me->lock);
        me->calls.emplace_back(type, value);
    }
    // Returns a copy made under the lock, which later calls cannot change.
    std::vector<std::pair<int, std::uint32_t>> list() {
        std::lock_guard<std::mutex> guard(lock);
        return calls;
    }
    // The last value of the type; -1 when none came.
    long long last(int type) {
        std::lock_guard<std::mutex> guard(lock);
        // Wider than the 32-bit values, so -1 cannot be mistaken for a reported 0xFFFFFFFF.
        long long value = -1;
        for (const auto& call : calls) {
            if (call.first == type) {
                value = call.second;
            }
        }
        return value;
    }
    int count(int type) {
        std::lock_guard<std::mutex> guard(lock);
        int n = 0;
        for (const auto& call : calls) {
            n += call.first == type ? 1 : 0;
        }
        return n;
    }
};

class UpdateLine : public NetworkLine {
protected:
    void startUpdate(bool withLine, const std::vector<std::pair<int, std::string>>& nodes = {}) {
        // Comes first, because the updater is linked to manager_ at the end.
        start(withLine, nodes);
        // Stored before the assertion, so TearDown still frees the record if its initialisation
        // fails.
        updater_ = new CGenericSoftwareUpdater();
        ASSERT_EQ(1, CGenericSoftwareUpdater_initUpdateData(updater_));
        updater_->itsCCANopenNetworkManager = manager_;
    }
    void TearDown() override {
        // Null when startUpdate was never reached. The updater points to the manager, so it goes
        // before the base class takes the line down.
        if (updater_ != nullptr) {
            CGenericSoftwareUpdater_cleanupUpdateData(updater_);
            delete updater_;
            updater_ = nullptr;
        }
        NetworkLine::TearDown();
    }
    // A slave node record of line 1 with its update flag.
    CCANopenSlaveNode* addSlaveNode(int id, std::uint8_t updateFlag) {
        CCANopenSlaveNode* slave = CCANopenSlaveNode_Create(1, static_cast<std::uint8_t>(id));
        // The flag is set before the manager gets the record, so the node is never listed without
        // it.
        CCANopenSlaveNode_setUpdateFlag(slave, updateFlag);
        CCANopenNetworkManager_addSlave(manager_, slave);
        CCANopenSlaveNode_ensureSdoClient(slave);
        return slave;
    }
    void writeU8(std::uint16_t index, std::uint8_t sub, std::uint8_t value) {
        EXPECT_EQ(0, CParameterManager_setValue(parameters_, index, sub, &value, sizeof value));
    }

    CGenericSoftwareUpdater* updater_ = nullptr;
};

#endif
