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
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/GeneratorTestBoard.h"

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

TEST(SoftOsziThroughThePcLibrary, TheSelectedDatasetReadsAsSoftOsziAndParsesUntilAStopRemovesIt)
{
    OsziPcBoard pc;
    ASSERT_TRUE(pc.board.ok());
    ASSERT_TRUE(pc.startAndConnect()) << pc.output();
    ASSERT_TRUE(pc.board.systemReadyPrinted()) << pc.output();
    ASSERT_TRUE(pc.reaches(kParamLogState, eLogStateRunning));
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    const QString copy = local.filePath("SoftOszi.bin");

    // running: the read file exists and is empty, which the service refuses
    C_ComDataLog log;
    EXPECT_NE(TOOL_ERROR_COM_NONE, pc.backend->readDataLog(copy, &log));

    ASSERT_EQ(TOOL_ERROR_COM_NONE, pc.backend->takeControl());
    ASSERT_EQ(TOOL_ERROR_COM_NONE, pc.backend->writeParameter(CComParamVal(
                                       kParamLogCycleTimeRemote, 1, CComVariant(quint32(3), CComVariant::uint32), 0)));
    ASSERT_EQ(TOOL_ERROR_COM_NONE, pc.command(eLogCommandTrigger));
    ASSERT_TRUE(pc.reaches(kParamLogState, eLogStateDatasetsReady)) << pc.output();
    ASSERT_EQ(eSelectRemoteDataset, pc.value(kParamLogFileSelectionReady)) << pc.output();

    ASSERT_EQ(TOOL_ERROR_COM_NONE, pc.backend->readDataLog(copy, &log));
    QFile got(copy);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(osziPcBoardFile(pc.board, kSoftOsziRemotePath), got.readAll()) << "the same bytes as the dataset";
    // code 3: 4 samples per record, the module's four channels; the
    // simulated module's pattern: node << 10 | channel << 8 | sample number
    const long records = pc.value(kParamDspLoggingRecordCount);
    ASSERT_GT(records, 0);
    const int rows = static_cast<int>(records) * 4;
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

    // a stop removes the read file: the read fails
    ASSERT_EQ(TOOL_ERROR_COM_NONE, pc.command(eLogCommandStop));
    ASSERT_TRUE(pc.reaches(kParamLogState, eLogStateStopped));
    EXPECT_NE(TOOL_ERROR_COM_NONE, pc.backend->readDataLog(copy, &log));
    EXPECT_EQ(TOOL_ERROR_COM_NONE, pc.backend->disconnectDevice());
}

}  // namespace
