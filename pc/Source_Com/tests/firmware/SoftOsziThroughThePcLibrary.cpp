// The soft oscilloscope's dataset end to end: ctrl_generator on the
// generator's test board (a module DSP simulated as a CANopen slave with its
// logging, the master DSP board in the program), read by the PC library's
// TCP backend as "SoftOszi" and parsed by its data-log reader.
#include "Source_Com/CComAsipEthernetBackend.h"
#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/CComParamDef.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/CComVariant.h"
#include "Pkg_Com/Pkg_ComProtocols/Pkg_ComProtocolAsip/C_ComDataLog.h"
#include "generator/CQR77LoggingCtrl.h"
#include "generator/CQR77SoftOsziLocal.h"
#include "generator/CQR77SoftOsziRemote.h"
#include "sim/SimDspLogging.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/GeneratorTestBoard.h"
#include "testsupport/TimeScale.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

constexpr long kOsziPcStepLimitMs = 30000;
// A late module's SDO answers: far beyond the firmware's wait (4 x its 100 ms time-out)
constexpr long kOsziPcLateAnswerMs = 3000;

class OsziPcBoard
{
public:
    OsziPcBoard() : board(1, 0, 125000, true) {}
    ~OsziPcBoard() { CComAsipMaster::setAccessCodeSettingsFile(QString()); }

    bool startAndConnect()
    {
        const QString root = QString::fromStdString(board.root());
        const QString settings = QStringLiteral(KM_SOURCE_DIR) + "/controller/interfaces/config/AccessCode.conf";
        if (!QDir().mkpath(root + "/opt/ZQ/prog/config") ||
            !QFile::copy(settings, root + "/opt/ZQ/prog/config/AccessCode.conf"))
            return false;
        QFile::setPermissions(root + "/opt/ZQ/prog/config/AccessCode.conf", QFile::ReadOwner | QFile::WriteOwner);
        CComAsipMaster::setAccessCodeSettingsFile(settings);
        board.start();
        if (board.servicePort() == 0)
            return false;
        backend = std::make_unique<CComAsipEthernetBackend>();
        return backend->setInterfaceConfiguration(
                   CComInterfaceEthernetConfiguration("127.0.0.1", board.servicePort())) == TOOL_ERROR_COM_NONE &&
               backend->connectDevice() == TOOL_ERROR_COM_NONE;
    }
    long value(int index)
    {
        CComParamVal read;
        if (backend->readParameter(CComParamDef(index, 1, CComVariant::uint32), &read) != TOOL_ERROR_COM_NONE)
            return -1;
        bool ok = false;
        const quint32 v = read.getValue().toUint32(&ok);
        return ok ? static_cast<long>(v) : -1;
    }
    E_ComErrorCode command(qint32 c)
    {
        return backend->writeParameter(CComParamVal(kParamLogCommand, 1, CComVariant(c, CComVariant::sint32), 0));
    }
    bool reaches(int index, long expected)
    {
        return GeneratorTestBoard::within(kOsziPcStepLimitMs, [&] { return value(index) == expected; });
    }
    std::string output() const { return board.program() ? board.program()->text() : std::string(); }

    GeneratorTestBoard board;
    std::unique_ptr<CComAsipEthernetBackend> backend;
};

QByteArray osziPcBoardFile(const GeneratorTestBoard& board, const char* path)
{
    std::ifstream in(board.root() + path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return QByteArray(bytes.data(), static_cast<int>(bytes.size()));
}

// The board up, the PC library connected with control, the remote
// oscilloscope recording at code 3 (4 samples per record).
void bringUpRecording(OsziPcBoard& pc, const QString& copy)
{
    ASSERT_TRUE(pc.board.ok());
    ASSERT_TRUE(pc.startAndConnect()) << pc.output();
    ASSERT_TRUE(pc.board.systemReadyPrinted()) << pc.output();
    ASSERT_TRUE(pc.reaches(kParamLogState, eLogStateRunning));

    // running: the read file exists and is empty, which the service refuses
    C_ComDataLog log;
    EXPECT_NE(TOOL_ERROR_COM_NONE, pc.backend->readDataLog(copy, &log));

    ASSERT_EQ(TOOL_ERROR_COM_NONE, pc.backend->takeControl());
    ASSERT_EQ(TOOL_ERROR_COM_NONE, pc.backend->writeParameter(CComParamVal(
                                       kParamLogCycleTimeRemote, 1, CComVariant(quint32(3), CComVariant::uint32), 0)));
}

// The selected dataset read through the PC library: the same bytes as on
// the board, the module's four channels with the simulated module's
// pattern (node << 10 | channel << 8 | sample number), rows in time order.
void expectTheModuleDatasetRead(OsziPcBoard& pc, const QString& copy)
{
    C_ComDataLog log;
    ASSERT_EQ(TOOL_ERROR_COM_NONE, pc.backend->readDataLog(copy, &log));
    QFile got(copy);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(osziPcBoardFile(pc.board, kSoftOsziRemotePath), got.readAll()) << "the same bytes as the dataset";
    // code 3: 4 samples per record of the module's records since its trigger
    const int rows = kSimDspLogDefaultRecords * 4;
    ASSERT_EQ(4, log.m_channels.size());
    ASSERT_EQ(rows, log.m_timeStamps.size());
    const int order[4] = {0, 2, 1, 3};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(kParamLogFirstDspChannel + order[c], log.m_channels[c].m_paramDef.getId());
        ASSERT_EQ(rows, log.m_channels[c].m_samples.size());
        for (int k = 0; k < rows; ++k)
            ASSERT_EQ((kFirstModuleDspNodeId << 10) | (c << 8) | (k & 0xFF), log.m_channels[c].m_samples[k])
                << "channel " << c << " row " << k;
    }
    for (int k = 1; k < rows; ++k)
        EXPECT_GT(log.m_timeStamps[k], log.m_timeStamps[k - 1]) << "rows in time order";
}

// The firmware's line that module 1 gave no answer to a read of the
// dataset's road within the SDO wait; empty without one.
std::string moduleOneGaveNoAnswer(const std::string& output)
{
    const std::string prefix = "CQR77SoftOsziRemote: no recording: module 1 ";
    for (std::size_t at = output.find(prefix); at != std::string::npos; at = output.find(prefix, at + 1)) {
        const std::string line = output.substr(at, output.find('\n', at) - at);
        if (line.find(" does not answer ") != std::string::npos ||
            line.find(" does not give its ") != std::string::npos)
            return line;
    }
    return std::string();
}

// A trigger whose module did not answer within the firmware's SDO wait:
// no dataset is made, a line names the module, the log control finishes
// with nothing selected and the read file empty (the PC library refuses
// it), and none of it is a software fault.
void expectNoDatasetWithoutTheModulesAnswer(OsziPcBoard& pc, const QString& copy)
{
    ASSERT_TRUE(pc.board.program()->waitForOutput("CQR77SoftOsziRemote: dataset failed, file removed"))
        << pc.output();
    EXPECT_FALSE(moduleOneGaveNoAnswer(pc.output()).empty()) << pc.output();
    EXPECT_TRUE(pc.board.program()->waitForOutput("CQR77LoggingCtrl: no dataset to offer")) << pc.output();
    EXPECT_EQ(0, pc.value(kParamLogFileSelectionReady));
    EXPECT_EQ(std::string::npos, pc.output().find("software fault reported")) << pc.output();
    C_ComDataLog log;
    EXPECT_NE(TOOL_ERROR_COM_NONE, pc.backend->readDataLog(copy, &log)) << "nothing half-read is offered";
}

// The module DSP is a process beside the firmware: on a busy host it may
// answer the dataset's uploads later than the firmware's SDO wait (4 x its
// 100 ms time-out), and then the firmware makes no dataset. After a
// trigger the firmware guarantees the datasets-ready state with either the
// module's dataset selected or that refusal naming the module; the test
// asserts exactly that, and the refusal has its own test below.
TEST(SoftOsziThroughThePcLibrary, TheSelectedDatasetReadsAsSoftOsziAndParsesUntilAStopRemovesIt)
{
    OsziPcBoard pc;
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    const QString copy = local.filePath("SoftOszi.bin");
    ASSERT_NO_FATAL_FAILURE(bringUpRecording(pc, copy));

    ASSERT_EQ(TOOL_ERROR_COM_NONE, pc.command(eLogCommandTrigger));
    ASSERT_TRUE(pc.reaches(kParamLogState, eLogStateDatasetsReady)) << pc.output();
    const long selected = pc.value(kParamLogFileSelectionReady);
    if (selected == eSelectRemoteDataset) {
        ASSERT_NO_FATAL_FAILURE(expectTheModuleDatasetRead(pc, copy));
    } else {
        ASSERT_NO_FATAL_FAILURE(expectNoDatasetWithoutTheModulesAnswer(pc, copy)) << "5141 = " << selected;
    }

    // a stop removes the read file: the read fails
    ASSERT_EQ(TOOL_ERROR_COM_NONE, pc.command(eLogCommandStop));
    ASSERT_TRUE(pc.reaches(kParamLogState, eLogStateStopped));
    C_ComDataLog log;
    EXPECT_NE(TOOL_ERROR_COM_NONE, pc.backend->readDataLog(copy, &log));
    EXPECT_EQ(TOOL_ERROR_COM_NONE, pc.backend->disconnectDevice());
}

// The module answers its SDO reads far later than the firmware waits (the
// simulated slave told to delay them): what a starved slave process does
// on a busy host, made certain. The datasets-ready state comes with 5141 = 0.
TEST(SoftOsziThroughThePcLibrary, AModuleAnsweringLaterThanTheFirmwareWaitsLeavesNothingSelectedAndSaysWhich)
{
    OsziPcBoard pc;
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    const QString copy = local.filePath("SoftOszi.bin");
    ASSERT_NO_FATAL_FAILURE(bringUpRecording(pc, copy));

    const std::string module = std::to_string(kFirstModuleDspNodeId);
    const std::string lateBy = std::to_string(scaledMs(kOsziPcLateAnswerMs));
    ASSERT_EQ("ok", pc.board.slaves("delay " + module + " " + lateBy).substr(0, 2));
    ASSERT_EQ(TOOL_ERROR_COM_NONE, pc.command(eLogCommandTrigger));
    ASSERT_TRUE(pc.reaches(kParamLogState, eLogStateDatasetsReady)) << pc.output();
    ASSERT_NO_FATAL_FAILURE(expectNoDatasetWithoutTheModulesAnswer(pc, copy));

    ASSERT_EQ("ok", pc.board.slaves("delay " + module + " 0").substr(0, 2));
    ASSERT_EQ(TOOL_ERROR_COM_NONE, pc.command(eLogCommandStop));
    ASSERT_TRUE(pc.reaches(kParamLogState, eLogStateStopped));
    EXPECT_EQ(TOOL_ERROR_COM_NONE, pc.backend->disconnectDevice());
}

}  // namespace
