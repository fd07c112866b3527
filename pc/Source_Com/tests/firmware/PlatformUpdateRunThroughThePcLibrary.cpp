// ctrl_platform's update run over the system line, driven and read back
// through the PC library's TCP master: an update archive on the USB stick
// for the controller and the three components of the slave of "can0" (a
// DSP and two programmable-logic parts, each with a boot loader), taken
// and started through parameter 21. The run's states in 22, the components
// in 30 to 38, the amounts in 26 and 27, the integration level in 15, the
// update's entries of the event history, the console lines, the images the
// slave stored and the program unpacked into the program folder.
// The run's steps are taken from the event history, which keeps its
// latest 200 entries (a run logs far fewer): each step logs its entry where
// it sets its state of 22 (the network restart with "restarting network"
// (10), the run's start with "updating" (6), each component, the run's end
// before "finished" (7)). The short states are too short for a poll of 22;
// the parameter history records each change of 22 with its time, but keeps
// only the latest 100 changes of every logged parameter (the amounts, the
// components and the panel's actual value among them), so reads between
// polls may miss any of them on a busy host. What the polls and that
// history show of 22 is checked for what they guarantee: every value is a
// state of the run, in the run's order.
#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/CComAsipMasterProtocol.h"
#include "Source_Com/CComEvent.h"
#include "Source_Com/CComLoggedParameter.h"
#include "Source_Com/CComVariant.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Com/ComParameterIndices.h"
#include "firmware/PlatformLinesPcFixture.h"
#include "firmware/PlatformPcFixture.h"
#include "process/PlatformCanLines.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/TimeScale.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr E_ComErrorCode kUpdateRunPcOk = TOOL_ERROR_COM_NONE;
constexpr int kUpdateRunPcNode = 2;
constexpr int kUpdateRunPcStateWaitMs = 120000;
constexpr int kUpdateRunPcStartedWaitMs = 60000;
constexpr int kUpdateRunPcHistoryWaitMs = 20000;
// The parameter-log flags (470): bit 2 takes the changes of result
// parameters (kind 4), 22 among them, into the parameter history.
constexpr int kUpdateRunPcParamLogFlags = 470;
constexpr quint32 kUpdateRunPcLogResults = 1u << 2;

// ctrl_platform's update numbers (platform_test/update/PlatformSoftwareUpdater.h,
// update/UpdateDefs.h): their headers do not compile beside the PC
// library's (parameter names of another type, Qt's `slots`).
// Commands to 21 and states in 22.
constexpr quint8 kUpdateRunPcCommandStart = 3;
constexpr quint8 kUpdateRunPcCommandRequest = 4;
constexpr quint8 kUpdateRunPcCommandUsbStick = 6;
constexpr long long kUpdateRunPcStateWaitForSource = 2;
constexpr long long kUpdateRunPcStateChecking = 4;
constexpr long long kUpdateRunPcStateIdle = 5;
constexpr long long kUpdateRunPcStateUpdating = 6;
constexpr long long kUpdateRunPcStateFinished = 7;
constexpr long long kUpdateRunPcStateReady = 9;
constexpr long long kUpdateRunPcStateRestartingNetwork = 10;
// The run's states of its components (update/UpdateDefs.h): the controller,
// a DSP (Intel HEX), programmable logic (binary).
constexpr long long kUpdateRunPcStateController = 11;
constexpr long long kUpdateRunPcStateIntelHex = 12;
constexpr long long kUpdateRunPcStateBinary = 13;
// Entries the event history keeps.
constexpr int kUpdateRunPcEventHistoryCapacity = 200;
// The update's event-history codes, with the values named beside them.
constexpr quint32 kUpdateRunPcEventSourceTaken = 0x20000;   // 0, the source
constexpr quint32 kUpdateRunPcEventArchiveInPlace = 0x20001;
constexpr quint32 kUpdateRunPcEventNetworkRestart = 0x20005;
constexpr quint32 kUpdateRunPcEventRunStarts = 0x20008;
constexpr quint32 kUpdateRunPcEventRunEnded = 0x20009;
constexpr quint32 kUpdateRunPcEventComponentStarts = 0x2000a;  // the first value, the component's number
constexpr quint32 kUpdateRunPcEventComponentEnded = 0x2000b;
constexpr quint32 kUpdateRunPcEventComponentFailed = 0x2000c;
constexpr quint32 kUpdateRunPcSourceUsbStick = 2;
constexpr quint32 kUpdateRunPcComponentEventValue = 12;
// The slave's component objects (status, product code, versions, hardware).
constexpr unsigned kUpdateRunPcComponentObjects = 0x5F60;

// One Intel-HEX data record of the bytes at the address.
std::string updateRunPcHexRecord(std::uint16_t address, const std::string& data)
{
    char text[16];
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF);
    std::string record = ":";
    std::snprintf(text, sizeof text, "%02X%04X00", static_cast<unsigned>(data.size()), address);
    record += text;
    for (unsigned char c : data) {
        std::snprintf(text, sizeof text, "%02X", c);
        record += text;
        sum += c;
    }
    std::snprintf(text, sizeof text, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return record + text;
}

// The slave's three updatable components (0x5F53, 0x5F60 to 0x5F64) with
// their program-download objects, as lines of its objects file.
std::string updateRunPcComponentObjects()
{
    struct Part {
        std::uint32_t status, productCode, version, build, hardware;
    };
    const Part parts[] = {{0xA01, 0x100, 7, 11, 2}, {0xB02, 0x200, 7, 12, 1}, {0xB03, 0x300, 7, 13, 1}};
    std::string out = "0x5F53 0 UNSIGNED8 ro 1\n0x5F60 0 UNSIGNED8 ro 3\n";
    for (int j = 1; j <= 3; ++j) {
        const Part& p = parts[j - 1];
        const std::uint32_t values[] = {p.status, p.productCode, p.version, p.build, p.hardware};
        for (int k = 0; k < 5; ++k) {
            char row[64];
            std::snprintf(row, sizeof row, "0x%04X %d UNSIGNED32 rw 0x%08X\n", kUpdateRunPcComponentObjects + k, j, values[k]);
            out += row;
        }
        out += "0x1F50 " + std::to_string(j) + " DOMAIN rw\n0x1F51 " + std::to_string(j) + " UNSIGNED8 rw 1\n";
    }
    return out;
}

std::string updateRunPcReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Whether the values, runs of one value taken as one, appear in the order
// of the sequence (each state of it may be missing).
bool updateRunPcInOrder(const std::vector<long long>& values, const std::vector<long long>& sequence)
{
    auto next = sequence.begin();
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0 && values[i] == values[i - 1])
            continue;
        next = std::find(next, sequence.end(), values[i]);
        if (next == sequence.end())
            return false;
        ++next;
    }
    return true;
}

// One entry of the event history as the test compares it.
struct UpdateRunPcEvent {
    quint32 code;
    quint32 first;
    quint32 second;
    bool operator==(const UpdateRunPcEvent& o) const
    {
        return code == o.code && first == o.first && second == o.second;
    }
};

void PrintTo(const UpdateRunPcEvent& e, std::ostream* os)
{
    *os << std::hex << "{0x" << e.code << std::dec << ", " << e.first << ", " << e.second << "}";
}

class PlatformUpdateRunThroughThePcLibrary : public PlatformLinesPcFixture
{
protected:
    // The board files, the slave of "can0" with its components, both lines.
    void startLines()
    {
        const std::string objects = board + "/sim/canopen";
        ChildProcess config({KM_PLATFORM_CONFIG_TOOL, board + "/opt/ZQ/prog/config", objects});
        ASSERT_TRUE(config.started());
        ASSERT_EQ(0, config.wait(10000));
        std::ofstream(objects + "/node2.objects", std::ios::app) << updateRunPcComponentObjects();
        const std::string failed = lines.start(board, {objects + "/node2.objects", objects + "/node10.objects"});
        ASSERT_TRUE(failed.empty()) << failed;
    }

    // ctrl_platform with the master in control at the factory level.
    void startPlatformInControl()
    {
        givePatientSdoTimeout();  // every read of the run is answered within it
        ASSERT_NO_FATAL_FAILURE(startPlatform());
        ASSERT_EQ(master->takeControl(), kUpdateRunPcOk);
        ASSERT_EQ(master->setUserRole(2), kUpdateRunPcOk);
    }

    // The element's value, or -1 when the read failed.
    long long read(int index, CComVariant::E_Type type, int sub = 1)
    {
        CComParamVal value;
        if (master->readParameter(CComParamDef(index, sub, type), &value) != kUpdateRunPcOk)
            return -1;
        switch (type) {
        case CComVariant::uint8:
            return value.getValue().toUint8();
        case CComVariant::uint16:
            return value.getValue().toUint16();
        default:
            return value.getValue().toUint32();
        }
    }
    long long read32(int index, int sub = 1) { return read(index, CComVariant::uint32, sub); }
    long long read8(int index, int sub = 1) { return read(index, CComVariant::uint8, sub); }

    void command(quint8 value)
    {
        ASSERT_EQ(master->writeParameter(
                      CComParamVal(kParamSoftwareUpdateCommand, 1, CComVariant(value, CComVariant::uint8), 0)),
                  kUpdateRunPcOk)
            << int(value);
    }

    // Polls parameter 22 until it reads the state; the states read on the
    // way. With recorded, each poll also takes the changes of 22 from the
    // parameter history.
    bool waitForState(long long state, bool recorded = false)
    {
        return platformPcWaitFor(
            [&] {
                const long long now = read8(kParamSoftwareUpdateState);
                if (now >= 0 && (states.empty() || states.back() != now))
                    states.push_back(now);
                if (recorded)
                    takeRecordedStates();
                return now == state;
            },
            kUpdateRunPcStateWaitMs);
    }

    // Adds the changes of 22 that the parameter history holds now (it keeps
    // its latest entries only) to recordedStates, by their time; false when
    // the read-out failed or a record did not decode.
    bool takeRecordedStates()
    {
        const QString path = folder.filePath("Histo.Param");
        QFile::remove(path);
        if (master->readDataTransferObject(QStringLiteral("Histo.Param"), path) != kUpdateRunPcOk)
            return false;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // The parameter history is read out in the records of the
        // cyclic-parameter log.
        CComLoggedParameterList records;
        if (CComAsipMasterProtocol().parseParamLog(file.readAll(), &records) != kUpdateRunPcOk)
            return false;
        for (int i = 0; i < records.count(); ++i) {
            const CComLoggedParameter record = records.getLoggedParameter(static_cast<unsigned>(i));
            const CComParamVal value = record.getParamVal();
            if (value.getErrorCode() != 0)
                return false;
            if (value.getId() != kParamSoftwareUpdateState)
                continue;
            if (value.getDataType() != CComVariant::uint8)
                return false;
            const CComTim96 time = record.getTimeStamp();
            recordedStates.insert({time.seconds, time.microseconds, value.getValue().toUint8()});
        }
        return true;
    }

    // The recorded values of 22 in the order of their changes.
    std::vector<long long> recordedStateSequence() const
    {
        std::vector<long long> sequence;
        for (const auto& change : recordedStates)
            sequence.push_back(std::get<2>(change));
        return sequence;
    }

    // The update's entries of the event history (codes 0x20000 to 0x2000c),
    // oldest first; all the number of entries read.
    std::vector<UpdateRunPcEvent> updateEvents(int* all)
    {
        CComEventList events;
        std::vector<UpdateRunPcEvent> found;
        *all = 0;
        if (master->readEventHistory(&events) != kUpdateRunPcOk)
            return found;
        *all = events.count();
        // the device sends its history newest first
        for (int i = events.count() - 1; i >= 0; --i) {
            const CComEvent event = events.getEvent(i);
            if (event.getEventId() >= kUpdateRunPcEventSourceTaken && event.getEventId() <= kUpdateRunPcEventComponentFailed)
                found.push_back({event.getEventId(), event.getModuleId(), event.getFunctionId()});
        }
        return found;
    }

    static void tar(const std::string& archive, const std::string& folder)
    {
        ChildProcess tar({"/usr/bin/tar", "-cjf", archive, "-C", folder, "."});
        ASSERT_TRUE(tar.started());
        ASSERT_EQ(0, tar.wait(30000));
    }

    std::vector<long long> states;
    // Changes of 22 from the parameter history: seconds, microseconds, value.
    std::set<std::tuple<quint64, quint32, long long>> recordedStates;
};

TEST_F(PlatformUpdateRunThroughThePcLibrary, TheControllerAndTheSlavesComponentsAreUpdatedFromOneArchive)
{
    ASSERT_NO_FATAL_FAILURE(startLines());
    ASSERT_NO_FATAL_FAILURE(startPlatformInControl());
    // both lines started: nothing of the start-up is left when the run begins
    ASSERT_TRUE(bothStarted(kUpdateRunPcStartedWaitMs)) << platform->text();

    // the archive: this controller's identity from its parameters
    const long long deviceType = read32(kParamDeviceTypeZq), productCode = read32(kParamProductCode),
                    hardware = read32(kParamHardwareVersion), version = read32(kParamSoftwareVersion),
                    build = read32(kParamBuildNumberApplication);
    ASSERT_GE(deviceType, 0);
    ASSERT_GE(productCode, 0);
    ASSERT_GE(version, 0);
    const std::string work = folder.path().toStdString();
    const std::string stage = work + "/stage", program = work + "/program";
    std::filesystem::create_directories(stage);
    std::filesystem::create_directories(program);
    std::ofstream(program + "/ctrl_platform.new") << "the new program\n";
    ASSERT_NO_FATAL_FAILURE(tar(stage + "/prog.tar.bz2", program));
    std::string hex;
    std::string hexImage;
    for (int i = 0; i < 40; ++i) {
        const std::string record =
            updateRunPcHexRecord(static_cast<std::uint16_t>(16 * i), std::string(16, char('A' + i % 26)));
        hex += record + "\n";
        hexImage += record;
    }
    hex += ":00000001FF\n";
    hexImage += ":00000001FF";
    std::ofstream(stage + "/dsp.hex") << hex;
    std::string pl2(1000, '\0'), pl3(333, '\0');
    for (std::size_t i = 0; i < pl2.size(); ++i)
        pl2[i] = static_cast<char>(i * 7);
    for (std::size_t i = 0; i < pl3.size(); ++i)
        pl3[i] = static_cast<char>(255 - i);
    std::ofstream(stage + "/pl2.bin", std::ios::binary) << pl2;
    std::ofstream(stage + "/pl3.bin", std::ios::binary) << pl3;
    auto entry = [](long long type, long long product, long long hw, long long newVersion, const char* format,
                    const char* file) {
        return "<Component DeviceTypeZQ=\"" + std::to_string(type) + "\" ProductCode=\"" + std::to_string(product) +
               "\" requestedHardwareVersion=\"" + std::to_string(hw) + "\" newSoftwareVersion=\"" +
               std::to_string(newVersion) + "\" timeoutForErase=\"3000\" timeoutForTransfer=\"1000\" downloadFormat=\"" +
               format + "\" fileName=\"./UpdateFiles/" + file + "\" forceUpdate=\"0\" blockSize=\"64\"/>\n";
    };
    std::ofstream(stage + "/UpdateFileDefinition.xml")
        << "<?xml version=\"1.0\"?>\n<GenericUpdateInformation date=\"2026-12-14\" author=\"km\" version=\"1\" "
           "IntegrationLevel=\"3\" SystemDeviceTypeZQ=\""
        << deviceType << "\" SystemProductCode=\"" << productCode
        << "\" SoftwareVersion=\"1\" GeneratorSystemId=\"2\">\n"
        << entry(deviceType, productCode, hardware, version + 1, "localTarBz", "prog.tar.bz2")
        << entry(0xA01, 0x100, 2, 8, "hex", "dsp.hex") << entry(0xB02, 0x200, 1, 8, "bin", "pl2.bin")
        << entry(0xB03, 0x300, 1, 9, "bin", "pl3.bin") << "</GenericUpdateInformation>\n";
    std::filesystem::create_directories(board + "/mnt/usb-stick");
    ASSERT_NO_FATAL_FAILURE(tar(board + "/mnt/usb-stick/System.tar.bz2", stage));
    const long long total = static_cast<long long>(std::filesystem::file_size(stage + "/prog.tar.bz2") + hex.size() +
                                                   pl2.size() + pl3.size());

    // from here on every change of 22 goes into the parameter history
    ASSERT_EQ(master->writeParameter(CComParamVal(kUpdateRunPcParamLogFlags, 1,
                                                  CComVariant(kUpdateRunPcLogResults, CComVariant::uint16), 0)),
              kUpdateRunPcOk);

    ASSERT_NO_FATAL_FAILURE(command(kUpdateRunPcCommandRequest));
    ASSERT_TRUE(waitForState(kUpdateRunPcStateWaitForSource)) << platform->text();
    ASSERT_NO_FATAL_FAILURE(command(kUpdateRunPcCommandUsbStick));
    ASSERT_TRUE(waitForState(kUpdateRunPcStateReady)) << platform->text();
    ASSERT_NO_FATAL_FAILURE(command(kUpdateRunPcCommandStart));
    ASSERT_TRUE(waitForState(kUpdateRunPcStateFinished, true)) << platform->text();

    // the components, numbered in the order of discovery
    EXPECT_EQ(4, read8(kParamUpdateComponentCount)) << platform->text() << lines.sdoLogTails();
    const struct {
        int number;
        long long type, product, version, build, hardware, bootLoader;
    } published[] = {{1, deviceType, productCode, version + 1, build, hardware, 1},
                     {2, 0xA01, 0x100, 8, 11, 2, 0},
                     {3, 0xB02, 0x200, 8, 12, 1, 0},
                     {4, 0xB03, 0x300, 9, 13, 1, 0}};
    for (const auto& p : published) {
        SCOPED_TRACE(p.number);
        EXPECT_EQ(p.type, read32(kParamUpdateComponentDeviceType, p.number));
        EXPECT_EQ(p.product, read32(kParamUpdateComponentProductCode, p.number));
        EXPECT_EQ(p.version, read32(kParamUpdateComponentActVersion, p.number)) << "the new version once updated";
        EXPECT_EQ(p.version, read32(kParamUpdateComponentNewVersion, p.number));
        EXPECT_EQ(0, read8(kParamUpdateComponentDue, p.number)) << "done: no longer due";
        EXPECT_EQ(p.build, read32(kParamUpdateComponentBuildNumber, p.number));
        EXPECT_EQ(p.hardware, read32(kParamUpdateComponentHardwareVersion, p.number));
        EXPECT_EQ(p.bootLoader, read8(kParamUpdateComponentBootLoader, p.number));
    }
    EXPECT_EQ(total, read32(kParamUpdateTotalAmount));
    EXPECT_EQ(total, read32(kParamUpdateCurrentAmount));
    EXPECT_EQ(3, read32(kParamIntegrationLevel)) << "every component due was updated";

    // the update's history: the source, the archive, the start, and the run
    // with each component started and ended in the order of its number
    std::vector<UpdateRunPcEvent> expected = {{kUpdateRunPcEventSourceTaken, 0, kUpdateRunPcSourceUsbStick},
                                              {kUpdateRunPcEventArchiveInPlace, 0, 0},
                                              {kUpdateRunPcEventNetworkRestart, 0, 0},
                                              {kUpdateRunPcEventRunStarts, 0, 0}};
    for (quint32 number = 1; number <= 4; ++number) {
        expected.push_back({kUpdateRunPcEventComponentStarts, kUpdateRunPcComponentEventValue, number});
        expected.push_back({kUpdateRunPcEventComponentEnded, kUpdateRunPcComponentEventValue, number});
    }
    expected.push_back({kUpdateRunPcEventRunEnded, 0, 0});
    std::vector<UpdateRunPcEvent> history;
    int entries = 0;
    EXPECT_TRUE(platformPcWaitFor(
        [&] {
            history = updateEvents(&entries);
            return history.size() >= expected.size();
        },
        kUpdateRunPcHistoryWaitMs));
    EXPECT_EQ(expected, history);
    EXPECT_LT(entries, kUpdateRunPcEventHistoryCapacity) << "the history has not dropped any of the run's entries";

    const std::string text = platform->text();
    for (const char* line : {"MPC is updating now !!! ", "DSP is updating now !!! [nodeId=2, subIndex=1]",
                             "numberOfUpdatableComponents after DSPUpdate = 3 [nodeId=2]",
                             "CPLD/FPGA is updating now !!! [nodeId=2, subIndex=2]",
                             "CPLD/FPGA is updating now !!! [nodeId=2, subIndex=3]", "Update the System",
                             "byte(s) per second"}) {
        EXPECT_NE(std::string::npos, text.find(line)) << line;
    }
    EXPECT_EQ(std::string::npos, text.find("updateFile failed")) << text;
    // the run read the nodes once line 1 ran again, not after giving up the wait for it
    EXPECT_EQ(std::string::npos, text.find("not booted again")) << text;
    // the images the slave stored and the unpacked program
    const std::string image = board + "/sim/canopen/node" + std::to_string(kUpdateRunPcNode) + "_";
    EXPECT_EQ(hexImage, updateRunPcReadFile(image + "1.image"));
    EXPECT_EQ(pl2, updateRunPcReadFile(image + "2.image"));
    EXPECT_EQ(pl3, updateRunPcReadFile(image + "3.image"));
    EXPECT_EQ("the new program\n", updateRunPcReadFile(board + "/opt/ZQ/prog/ctrl_platform.new"));
    // 22 as the polls and the parameter history showed it: states of the
    // attempt in its order, the polls ending on "finished"
    const std::vector<long long> attempt = {kUpdateRunPcStateIdle,
                                            kUpdateRunPcStateWaitForSource,
                                            kUpdateRunPcStateChecking,
                                            kUpdateRunPcStateReady,
                                            kUpdateRunPcStateRestartingNetwork,
                                            kUpdateRunPcStateUpdating,
                                            kUpdateRunPcStateController,
                                            kUpdateRunPcStateIntelHex,
                                            kUpdateRunPcStateBinary,
                                            kUpdateRunPcStateFinished};
    EXPECT_TRUE(updateRunPcInOrder(states, attempt)) << ::testing::PrintToString(states);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(kUpdateRunPcStateFinished, states.back());
    EXPECT_TRUE(takeRecordedStates());
    const std::vector<long long> recorded = recordedStateSequence();
    EXPECT_TRUE(updateRunPcInOrder(recorded, attempt)) << ::testing::PrintToString(recorded);
}

}  // namespace
