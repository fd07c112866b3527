#ifndef PROFIBUS_DATA_HANDLERS_FIXTURE_H
#define PROFIBUS_DATA_HANDLERS_FIXTURE_H

// The Profibus data handlers on the user-space CAN line: the real
// singletons (GeneratorSupportPlatform) on the test clock, the simulated
// master DSP (node 2) and module DSPs (10 .. 9 + modules) with their
// generated objects files in a process of their own, logging every SDO
// access, and the process-data table of the module count. The network
// manager is left out: a small table answers that every node is
// operational, so each item write is one SDO transfer to its node.

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "GeneratorSupportPlatform.h"
#include "base/ErrorNumbers.h"
#include "canopen/CCANopenFront.h"
#include "generator/GeneratorConfigFiles.h"
#include "generator/GeneratorDeviceFamilies.h"
#include "generator/GeneratorEvents.h"
#include "generator/GeneratorSupportDefs.h"
#include "generator/QR77ApplicationDefs.h"
#include "generator/profibus/CQR77ProcessDataTable.h"
#include "generator/profibus/CQR77ProfibusInputHandler.h"
#include "generator/profibus/CQR77ProfibusOutputHandler.h"
#include "generator/profibus/ProfibusHandlerDefs.h"
#include "model/CANopenAccess.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TimeScale.h"

namespace pdfixture {

constexpr std::uint8_t kInterfaceId = 5;

// Every node operational, the master is node 1.
inline int gAnchor;
inline CCANopenNetworkManager* line1Manager() { return reinterpret_cast<CCANopenNetworkManager*>(&gAnchor); }
inline CCANopenNetworkManager* noManager() { return nullptr; }
inline CCANopenMasterNode* masterOf(CCANopenNetworkManager*) { return reinterpret_cast<CCANopenMasterNode*>(&gAnchor); }
inline std::uint8_t operational(CCANopenNetworkManager*, std::uint8_t) { return 4; }
inline std::uint8_t masterNodeId(CCANopenMasterNode*) { return 1; }
inline const CANopenNetworkServices kNetwork = {line1Manager, noManager, masterOf, operational, masterNodeId};

// Where a parameter's object lives.
struct NodeObject {
    int node;
    std::uint16_t object;
    std::uint8_t subindex;
    int canopenType;
};

inline int objectSize(int canopenType) {
    switch (canopenType) {
    case 2:
    case 5: return 1;
    case 3:
    case 6: return 2;
    default: return 4;
    }
}

inline std::string objectName(std::uint16_t object, std::uint8_t subindex) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X:%02X", object, subindex);
    return text;
}

}  // namespace pdfixture

class ProfibusDataHandlersFixture : public GeneratorSupportPlatform {
protected:
    // Platform, 5112 = modules, the slaves of that count (when asked) and
    // the table built for that count.
    void startLine(int modules, bool slaves = true) {
        Options options;
        options.testClock = true;
        options.networkManager = false;
        ASSERT_NO_FATAL_FAILURE(startPlatform(options));
        CANopenAccess_setNetwork(&pdfixture::kNetwork);
        networkSet_ = true;
        root_ = simBoardPath("/");
        objects_ = root_ + "/sim/canopen";
        ASSERT_EQ(0, GeneratorConfigFiles_write(root_ + "/opt/ZQ/prog/config", objects_));
        ASSERT_TRUE(waitUntil([] { return CCANopenFront_isRunning(OHardware_getCanLine(1)) == 1; }));
        setU8(kParamNrOf12kWModules, static_cast<std::uint8_t>(modules));
        for (const GeneratorSlave& slave : GeneratorDeviceFamilies_slaves(modules < 1 || modules > 8 ? 1 : modules)) {
            for (const GeneratorSlaveObject& o : slave.objects) {
                where_[o.parameterIndex] = {slave.nodeId, o.object, o.subindex, o.canopenType};
            }
        }
        if (slaves) {
            ASSERT_NO_FATAL_FAILURE(startSlaves(modules < 1 || modules > 8 ? 1 : modules));
        }
        table = CQR77ProcessDataTable_Create(pdfixture::kInterfaceId);
        ASSERT_NE(nullptr, table);
        settle();
    }

    void TearDown() override {
        if (output != nullptr) {
            frameworkTaskWaitIdle(&output->ric_task, scaledMs(60000));
            CQR77ProfibusOutputHandler_Destroy(output);
        }
        if (input != nullptr) {
            frameworkTaskWaitIdle(&input->ric_task, scaledMs(10000));
            CQR77ProfibusInputHandler_Destroy(input);
        }
        CQR77ProcessDataTable_Destroy(table);
        slaves_.reset();
        GeneratorSupportPlatform::TearDown();
        if (networkSet_) {
            CANopenAccess_setNetwork(nullptr);
        }
    }

    void startSlaves(int modules) {
        std::vector<std::string> args{KM_CANOPEN_SLAVE_SIM_TOOL, "--root", root_, "--log", sdoLog(), "can0"};
        std::vector<int> nodes{kMasterDspNode};
        for (int m = 1; m <= modules; ++m) {
            nodes.push_back(kFirstModuleDspNode + m - 1);
        }
        for (int node : nodes) {
            args.insert(args.end(), {"--node", std::to_string(node), "--objects",
                                     objects_ + "/" + GeneratorConfigFiles_objectsName(node)});
        }
        slaves_ = std::make_unique<ChildProcess>(args, true, true);
        ASSERT_TRUE(slaves_->started());
        std::string line;
        bool ready = false;
        for (int i = 0; i < 100 && !ready; ++i) {
            ready = slaves_->readLine(&line, 100) && line.find("ready") != std::string::npos;
        }
        ASSERT_TRUE(ready);
    }
    void stopSlaves() {
        if (slaves_ != nullptr) {
            slaves_->killNow();
            slaves_.reset();
        }
    }

    // The node's objects file with one object made read-only (refuse = true)
    // or writable again.
    void setReadOnly(int node, std::uint16_t object, std::uint8_t subindex, bool refuse) {
        const std::string path = objects_ + "/" + GeneratorConfigFiles_objectsName(node);
        std::ifstream in(path);
        std::ostringstream out;
        std::string line;
        char head[32];
        std::snprintf(head, sizeof head, "0x%04X %u ", object, static_cast<unsigned>(subindex));
        bool found = false;
        while (std::getline(in, line)) {
            if (line.rfind(head, 0) == 0) {
                const std::string from = refuse ? " rw " : " ro ";
                const std::size_t at = line.find(from);
                if (at != std::string::npos) {
                    line.replace(at, from.size(), refuse ? " ro " : " rw ");
                    found = true;
                }
            }
            out << line << '\n';
        }
        in.close();
        ASSERT_TRUE(found) << head;
        std::ofstream(path, std::ios::trunc) << out.str();
    }

    void startOutputHandler() {
        output = CQR77ProfibusOutputHandler_Create(table, pdfixture::kInterfaceId);
        ASSERT_NE(nullptr, output);
        ASSERT_EQ(1, CQR77ProfibusOutputHandler_startBehavior(output));
        outputIdle();
    }
    void outputIdle() { ASSERT_EQ(1, frameworkTaskWaitIdle(&output->ric_task, scaledMs(60000))); }
    void errorReset() {
        evPbErrorReset* event = evPbErrorReset_Create();
        ASSERT_EQ(1, frameworkSendEvent(&output->ric_reactive, &event->ric_event, nullptr));
        outputIdle();
    }
    void outputWritten(std::uint16_t channel) {
        evPbOutputWritten* event = evPbOutputWritten_Create(channel);
        ASSERT_EQ(1, frameworkSendEvent(&output->ric_reactive, &event->ric_event, nullptr));
        outputIdle();
    }
    // Moves the test clock; the handler's step (if one falls due) is done on return.
    void elapse(long ms) {
        frameworkTestClockAdvance(ms);
        outputIdle();
        settle();
    }
    // Steps until Idle: three, and one more for each try that a transfer
    // lost on a busy host made fail.
    void downloadUntilIdle() {
        for (int step = 0; step < 12 && CQR77ProfibusOutputHandler_isIn(output, ePbOutputIdle) == 0; ++step) {
            ASSERT_NO_FATAL_FAILURE(elapse(kPbOutputStepDelayMs));
        }
        ASSERT_EQ(1, CQR77ProfibusOutputHandler_isIn(output, ePbOutputIdle));
    }

    void setU8(std::uint16_t index, std::uint8_t value) {
        ASSERT_EQ(0, CParameterManager_setValue(pm, index, kParamSubindex, &value, 1)) << index;
    }
    std::uint8_t getU8(std::uint16_t index) {
        std::uint8_t value = 0xEE;
        EXPECT_EQ(0, CParameterManager_getValue(pm, index, kParamSubindex, &value, 1)) << index;
        return value;
    }

    std::string sdoLog() const { return objects_ + "/sdo.log"; }
    // The SDO writes logged so far, as "NODE 0xOOOO:SS XX XX" (ok) or
    // "NODE 0xOOOO:SS abort".
    std::vector<std::string> loggedWrites() {
        static const std::regex kWrite(R"(sdo node (\d+) write (0x[0-9A-F]{4}:[0-9A-F]{2})\s+(?:[a-z]+\s+)?(?:\d+ bytes:((?: [0-9A-F]{2})*) ok|(abort)))");
        std::vector<std::string> writes;
        std::ifstream in(sdoLog());
        std::string line;
        std::smatch m;
        while (std::getline(in, line)) {
            if (std::regex_search(line, m, kWrite)) {
                writes.push_back(m[1].str() + " " + m[2].str() + (m[4].matched ? " abort" : m[3].str()));
            }
        }
        return writes;
    }
    // Waits until the log holds at least count writes (its lines follow the answers).
    std::vector<std::string> waitLoggedWrites(std::size_t count) {
        std::vector<std::string> writes;
        waitUntil([&] {
            writes = loggedWrites();
            return writes.size() >= count;
        }, scaledMs(5000));
        return writes;
    }

    pdfixture::NodeObject objectOf(std::uint16_t parameterIndex) {
        auto it = where_.find(parameterIndex);
        return it == where_.end() ? pdfixture::NodeObject{} : it->second;
    }

    // Waits until the log's last write is the given one; the writes then.
    std::vector<std::string> waitLogEndsWith(const std::string& last) {
        std::vector<std::string> writes;
        waitUntil([&] {
            writes = loggedWrites();
            return !writes.empty() && writes.back() == last;
        }, scaledMs(5000));
        return writes;
    }

    // The logged form of one item write of the table's value.
    std::string expected(std::uint16_t parameterIndex, std::uint32_t value) {
        auto it = where_.find(parameterIndex);
        if (it == where_.end()) {
            return "no object for " + std::to_string(parameterIndex);
        }
        const pdfixture::NodeObject& o = it->second;
        std::string text = std::to_string(o.node) + " " + pdfixture::objectName(o.object, o.subindex);
        for (int b = 0; b < pdfixture::objectSize(o.canopenType); ++b) {
            char byte[4];
            std::snprintf(byte, sizeof byte, " %02X", (value >> (8 * b)) & 0xFFu);
            text += byte;
        }
        return text;
    }
    std::vector<std::string> expectedAi(int channel) {
        const CQR77AnalogInputIndexes at = CQR77ProcessDataTable_getAnalogInputIndexes(table, channel);
        const CQR77ProcessDataEntry v = CQR77ProcessDataTable_getAnalogInputValues(table, channel);
        return {expected(at.minValueIndex, v.minValue),
                expected(at.maxValueIndex, v.maxValue),
                expected(at.alarmLowerLimitIndex, v.alarmLowerLimit),
                expected(at.alarmUpperLimitIndex, v.alarmUpperLimit),
                expected(at.warningLowerLimitIndex, v.warningLowerLimit),
                expected(at.warningUpperLimitIndex, v.warningUpperLimit),
                expected(at.timeValueIndex, v.timeValue),
                expected(at.timeFactorIndex, v.timeFactor),
                expected(at.flagIndex, v.flag),
                expected(at.exponentIndex, static_cast<std::uint8_t>(v.exponent)),
                expected(at.filfacRealValueIndex, v.filfacRealValue),
                expected(at.filfacDisplayValueIndex, v.filfacDisplayValue),
                expected(at.quadfacDisplayValueIndex, v.quadfacDisplayValue),
                expected(at.channelIdentIndex, v.channelIdent),
                expected(at.factorPercentIndex, v.factorPercent)};
    }
    std::vector<std::string> expectedAo(int channel) {
        const CQR77AnalogOutputIndexes at = CQR77ProcessDataTable_getAnalogOutputIndexes(table, channel);
        const CQR77AnalogOutputValues v = CQR77ProcessDataTable_getAnalogOutputValues(table, channel);
        return {expected(at.minValueIndex, v.minValue), expected(at.maxValueIndex, v.maxValue),
                expected(at.exponentIndex, static_cast<std::uint8_t>(v.exponent)),
                expected(at.channelIdentIndex, v.channelIdent),
                expected(at.correctionFactorIndex, v.correctionFactor)};
    }
    std::vector<std::string> expectedDio(int channel) {
        const CQR77DigitalIOIndexes at = CQR77ProcessDataTable_getDigitalIOIndexes(table, channel);
        const CQR77DigitalIOValues v = CQR77ProcessDataTable_getDigitalIOValues(table, channel);
        return {expected(at.channelIdentIndex, v.channelIdent), expected(at.timeValueIndex, v.timeValue),
                expected(at.timeFactorIndex, v.timeFactor), expected(at.flagIndex, v.flag)};
    }
    // The writes of the three steps of a full download of the module count, in order.
    std::vector<std::vector<std::string>> expectedSteps(int modules) {
        std::vector<std::vector<std::string>> steps(3);
        for (int channel = 0; channel < 14 + 19 * modules; ++channel) {
            for (const std::string& item : expectedAi(channel)) {
                steps[0].push_back(item);
            }
        }
        for (int channel = 0; channel < 4; ++channel) {
            for (const std::string& item : expectedAo(channel)) {
                steps[1].push_back(item);
            }
        }
        for (int channel = 0; channel < 8 + 8 * modules; ++channel) {
            for (const std::string& item : expectedDio(channel)) {
                steps[2].push_back(item);
            }
        }
        return steps;
    }
    static std::size_t writesOf(const std::vector<std::vector<std::string>>& steps) {
        std::size_t n = 0;
        for (const auto& step : steps) {
            n += step.size();
        }
        return n;
    }

    // Matches the logged writes against the steps' sequences, where each
    // step may show failed tries before its full run: a try is a prefix of
    // the step, perhaps followed by the failed item's own line, and the
    // next try starts again at the step's first item. The number of failed
    // tries, or -1 when the log does not match.
    static int triesBeforeEachStep(const std::vector<std::string>& log,
                                   const std::vector<std::vector<std::string>>& steps) {
        std::size_t at = 0;
        int failed = 0;
        for (const std::vector<std::string>& step : steps) {
            for (;;) {
                std::size_t k = 0;
                while (k < step.size() && at + k < log.size() && log[at + k] == step[k]) {
                    ++k;
                }
                if (k == step.size()) {
                    at += k;
                    break;
                }
                if (at + k >= log.size() || ++failed > 20) {
                    return -1;
                }
                at += k;
                if (log[at] != step.front()) {
                    ++at;  // the failed item's line
                }
            }
        }
        return at == log.size() ? failed : -1;
    }

    // 1 while the error handler lists the error as active.
    bool listed(std::uint32_t number, std::uint32_t source) {
        settle();
        bool found = false;
        if (RiCList* list = CErrorHandler_getErrorSnapshotList(eh, kErrorClassAll)) {
            while (void* entry = frameworkListRemoveHead(list)) {
                auto* item = static_cast<CErrorSnapshotItem*>(entry);
                found = found || (item->errorNumber == number && item->source == source);
                CErrorSnapshotItem_Destroy(item);
            }
            frameworkListDestroy(list);
        }
        return found;
    }
    // An error reset: what is no longer reported goes (these errors stay
    // listed after their withdrawal until a reset).
    void resetErrors() {
        CErrorHandler_resetErrors(eh);
        settle();
    }

    CQR77ProcessDataTable* table = nullptr;
    CQR77ProfibusOutputHandler* output = nullptr;
    CQR77ProfibusInputHandler* input = nullptr;

private:
    std::string root_;
    std::string objects_;
    std::map<std::uint16_t, pdfixture::NodeObject> where_;
    std::unique_ptr<ChildProcess> slaves_;
    bool networkSet_ = false;
};

#endif
