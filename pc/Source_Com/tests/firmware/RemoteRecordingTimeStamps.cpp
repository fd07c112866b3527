// The time stamps of a remote recording as the PC reads them (the rows a
// CSV export shows): ctrl_generator on the generator's test board, its
// module DSP simulated as a CANopen slave. A recording carries the time it
// was made on the board's clock, and a later recording a later time.
#include "Source_Com/CComAsipEthernetBackend.h"
#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/CComParamDef.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/CComVariant.h"
#include "Pkg_Com/Pkg_ComProtocols/Pkg_ComProtocolAsip/C_ComDataLog.h"
#include "generator/CQR77LoggingCtrl.h"
#include "generator/CQR77SoftOsziLocal.h"
#include "generator/CQR77SoftOsziRemote.h"
#include "generator/QR77SpiDefs.h"
#include "Source_Com/ComParameterIndices.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/GeneratorTestBoard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr long kRecordingStepLimitMs = 30000;
// How far a recording's stamps may lie before the board time read just
// before its trigger: the module's clock starts at the synchronisation the
// firmware requests at its start, a moment after it took its time base.
constexpr qint64 kRecordingStampSlackNs = 2000000000;

class RecordingBoard
{
public:
    RecordingBoard() : board(1, 0, 125000, true) {}
    ~RecordingBoard() { CComAsipMaster::setAccessCodeSettingsFile(QString()); }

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
    // The board's clock (337) in ns since 1970; -1 when not read.
    qint64 boardTimeNs()
    {
        CComParamVal read;
        if (backend->readParameter(CComParamDef(kParamSystemTime, 1, CComVariant::tim96), &read) != TOOL_ERROR_COM_NONE)
            return -1;
        bool ok = false;
        const CComTim96 t = read.getValue().toTim96(&ok);
        return ok ? (qint64(t.seconds) * 1000000 + t.microseconds) * 1000 : -1;
    }
    E_ComErrorCode command(qint32 c)
    {
        return backend->writeParameter(CComParamVal(kParamLogCommand, 1, CComVariant(c, CComVariant::sint32), 0));
    }
    bool reaches(int index, long expected)
    {
        return GeneratorTestBoard::within(kRecordingStepLimitMs, [&] { return value(index) == expected; });
    }
    std::string output() const { return board.program() ? board.program()->text() : std::string(); }
    // The DSP board has passed the start on to the modules (its control
    // word's logging bits say start): the log state says Running before that.
    bool modulesRecording()
    {
        return GeneratorTestBoard::within(kRecordingStepLimitMs, [&] {
            const std::string status = board.dspBoard("status");
            const std::size_t at = status.find("control=0x");
            return at != std::string::npos &&
                   (std::strtol(status.c_str() + at + 10, nullptr, 16) & kSpiLoggingCmdMask) ==
                       (eLogCommandStart << kSoftOsziLoggingCmdShift);
        });
    }

    // One recording: armed, triggered, read as the PC reads it; the board
    // time just before the trigger and once the dataset was read.
    bool record(const QString& copy, C_ComDataLog* log, qint64* before, qint64* after)
    {
        if (command(eLogCommandStart) != TOOL_ERROR_COM_NONE || !reaches(kParamLogState, eLogStateRunning) ||
            !modulesRecording())
            return false;
        *before = boardTimeNs();
        if (command(eLogCommandTrigger) != TOOL_ERROR_COM_NONE || !reaches(kParamLogState, eLogStateDatasetsReady) ||
            backend->readDataLog(copy, log) != TOOL_ERROR_COM_NONE)
            return false;
        *after = boardTimeNs();
        return *before > 0 && *after > 0 && !log->m_timeStamps.isEmpty();
    }

    GeneratorTestBoard board;
    std::unique_ptr<CComAsipEthernetBackend> backend;
};

TEST(RemoteRecordingTimeStamps, ARecordingCarriesTheTimeItWasMadeAndALaterOneALaterTime)
{
    RecordingBoard pc;
    ASSERT_TRUE(pc.board.ok());
    ASSERT_TRUE(pc.startAndConnect()) << pc.output();
    ASSERT_TRUE(pc.board.systemReadyPrinted()) << pc.output();
    ASSERT_TRUE(pc.reaches(kParamLogState, eLogStateRunning));
    ASSERT_EQ(TOOL_ERROR_COM_NONE, pc.backend->takeControl());
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());

    C_ComDataLog first;
    qint64 firstBefore = 0;
    qint64 firstAfter = 0;
    ASSERT_TRUE(pc.record(local.filePath("first.bin"), &first, &firstBefore, &firstAfter)) << pc.output();
    EXPECT_GE(first.m_timeStamps.first(), firstBefore - kRecordingStampSlackNs)
        << "stamped " << (firstBefore - first.m_timeStamps.first()) / 1000000 << " ms before its trigger";
    EXPECT_LE(first.m_timeStamps.last(), firstAfter) << "stamped after it was read";

    C_ComDataLog second;
    qint64 secondBefore = 0;
    qint64 secondAfter = 0;
    ASSERT_TRUE(pc.record(local.filePath("second.bin"), &second, &secondBefore, &secondAfter)) << pc.output();
    EXPECT_GE(second.m_timeStamps.first(), secondBefore - kRecordingStampSlackNs);
    EXPECT_LE(second.m_timeStamps.last(), secondAfter);
    EXPECT_GT(second.m_timeStamps.first(), first.m_timeStamps.last())
        << "the later recording starts after the earlier one ended";

    ASSERT_EQ(TOOL_ERROR_COM_NONE, pc.command(eLogCommandStop));
    EXPECT_EQ(TOOL_ERROR_COM_NONE, pc.backend->disconnectDevice());
}

} // namespace
