// The PC library against ctrl_platform with both CAN lines and their
// simulated slaves (the platform process tests' line start-up): while a
// line's slave assignment file is missing the line's error is among the
// active errors, and once both networks are started the line errors are
// withdrawn, so that an error reset clears them; after the booted state the parameter bound to the slave's
// object and the parameter that a slave's transmit PDO feeds read as the
// slave set them.
#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/CComMessage.h"
#include "Source_Com/CComVariant.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Com/ComParameterIndices.h"
#include "base/ErrorNumbers.h"
#include "firmware/PlatformLinesPcFixture.h"
#include "firmware/PlatformPcFixture.h"
#include "process/PlatformCanLines.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/TimeScale.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr E_ComErrorCode kCanPcOk = TOOL_ERROR_COM_NONE;
constexpr int kCanPcAllPending = 4;
constexpr std::uint32_t kCanPcLineErrors[] = {kErrorCanAssignmentNotLoaded, kErrorCanLineSetupFailed,
                                              kErrorCanConfigurationFailed, kErrorCanNotOperational};
constexpr int kCanPcWaitMs = 20000;
constexpr int kCanPcStartedWaitMs = 60000;
// GeneratorState (1003) is read from the slave's 0x5000 at 'booted';
// DspMasterStatus (2005) takes what node 2 sends of its 0x2580/01 in a
// transmit PDO that the manager mapped.
constexpr int kCanPcParamGeneratorState = 1003;
constexpr int kCanPcParamDspMasterStatus = 2005;
constexpr unsigned kCanPcSlaveState = 4660;
constexpr unsigned kCanPcSentStatus = 4321;
constexpr long long kCanPcStatusMapping = 0x25800110;  // 0x2580 sub 1, 16 bits

class PlatformCanNetworksThroughPcLibrary : public PlatformLinesPcFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PlatformLinesPcFixture::SetUp());
        givePatientSdoTimeout();  // the reads of the slaves' objects
        const std::string failed = lines.startWithBoardFiles(board);
        ASSERT_TRUE(failed.empty()) << failed;
    }

    // The line errors among the active errors.
    QList<int> activeLineErrors()
    {
        CComMessageList messages;
        const E_ComErrorCode result = master->readPendingMessages(kCanPcAllPending, &messages);
        // no active error: the device says no data follows
        EXPECT_TRUE(comIsSuccess(result) || result == TOOL_ERROR_PARAM_VALUE_NO_DATA_FOLLOWS) << result;
        QList<int> found;
        for (int i = 0; i < messages.count(); ++i) {
            const int id = messages.getMessage(i).getMessageId();
            for (std::uint32_t lineError : kCanPcLineErrors) {
                if (id == static_cast<int>(lineError))
                    found.append(id);
            }
        }
        return found;
    }

    // The parameter's value, or -1 when the read failed.
    long long readValue(int index, CComVariant::E_Type type)
    {
        CComParamVal value;
        lastReadResult = master->readParameter(CComParamDef(index, 1, type), &value);
        if (lastReadResult != kCanPcOk)
            return -1;
        return type == CComVariant::uint16 ? value.getValue().toUint16() : value.getValue().toUint32();
    }
    E_ComErrorCode lastReadResult = TOOL_ERROR_COM_NONE;
};

TEST_F(PlatformCanNetworksThroughPcLibrary, LineErrorActiveWhileTheAssignmentFileIsMissingWithdrawnOnceStarted)
{
    const std::string config = board + "/opt/ZQ/prog/config/";
    const std::string hidden = folder.path().toStdString() + "/";
    for (const char* name : {"network.xml", "network2.xml"})
        ASSERT_EQ(std::rename((config + name).c_str(), (hidden + name).c_str()), 0) << name;
    ASSERT_NO_FATAL_FAILURE(startPlatform());
    EXPECT_TRUE(platformPcWaitFor(
        [this] { return activeLineErrors().contains(kErrorCanAssignmentNotLoaded); }, kCanPcWaitMs))
        << platform->text();
    for (const char* name : {"network.xml", "network2.xml"})
        ASSERT_EQ(std::rename((hidden + name).c_str(), (config + name).c_str()), 0) << name;
    ASSERT_TRUE(bothStarted(kCanPcStartedWaitMs)) << platform->text();
    // a withdrawn alarm stays active until the next error reset; one that
    // is still reported stays after it
    ASSERT_EQ(master->takeControl(), kCanPcOk);
    ASSERT_EQ(master->writeParameter(CComParamVal(kParamResetErrors, 1,
                                                  CComVariant(qint32(kCommandResetErrors), CComVariant::sint32), 0)),
              kCanPcOk);
    QList<int> left;
    EXPECT_TRUE(platformPcWaitFor(
        [&] {
            left = activeLineErrors();
            return left.isEmpty();
        },
        kCanPcWaitMs))
        << left.size() << " line errors left, the first " << (left.isEmpty() ? 0 : left.first());
}

TEST_F(PlatformCanNetworksThroughPcLibrary, AfterTheBootedStateTheSlaveValuesReadThroughThePcLibrary)
{
    ASSERT_EQ(lines.slaveCommand(0, "set 2 0x5000 0 " + std::to_string(kCanPcSlaveState)).rfind("ok", 0), 0u);
    ASSERT_NO_FATAL_FAILURE(startPlatform());
    ASSERT_TRUE(bothStarted(kCanPcStartedWaitMs)) << platform->text();
    // the mode-3 parameter, read from the slave's object at 'booted'
    EXPECT_EQ(readValue(kCanPcParamGeneratorState, CComVariant::uint32), static_cast<long long>(kCanPcSlaveState))
        << "read result " << lastReadResult;

    // the transmit PDO of node 2 that the manager mapped onto 0x2580/01
    const int pdo = lines.transmitPdoMapping(0, platformprocess::kLines[0].slaveNode, kCanPcStatusMapping);
    ASSERT_NE(pdo, 0) << "no transmit PDO of node 2 maps 0x2580/01";
    ASSERT_EQ(lines.slaveCommand(0, "set 2 0x2580 1 " + std::to_string(kCanPcSentStatus)).rfind("ok", 0), 0u);
    ASSERT_EQ(lines.slaveCommand(0, "tpdo 2 " + std::to_string(pdo)).rfind("ok", 0), 0u);
    long long status = -1;
    EXPECT_TRUE(platformPcWaitFor(
        [&] { return (status = readValue(kCanPcParamDspMasterStatus, CComVariant::uint16)) == kCanPcSentStatus; },
        5000))
        << status;
}

}  // namespace
