// The plotter as a real window (under xvfb-run) showing the soft
// oscilloscope's recording of ctrl_generator on the generator's test board
// (a module DSP simulated as a CANopen slave with its logging), fetched by
// the PC library's TCP backend as "SoftOszi" and parsed by its data-log
// reader; a screenshot of it.
#include "window/PlotterWindowSupport.h"

#include "Source_Com/CComAsipEthernetBackend.h"
#include "Source_Com/CComAsipMaster.h"
#include "generator/CQR77LoggingCtrl.h"
#include "generator/CQR77SoftOsziLocal.h"
#include "generator/CQR77SoftOsziRemote.h"
#include "testsupport/GeneratorTestBoard.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace {

// Makes a simulated board record its signals, fetches the recording over TCP and shows it in a
// plotter window. The board is steered through parameters alone: the test waits until logging
// runs, takes control, writes the cycle time and the trigger command, and waits until the datasets
// are ready. reaches() does the waiting by comparing recordingParameter() with the wanted state,
// and this limit applies to each wait separately. Only then is the log read, and the plotter works
// on that parsed copy.
constexpr long kRecordingStepLimitMs = 30000;

// The board's state parameter (sub-id 1), -1 when it cannot be read.
long recordingParameter(CComAsipEthernetBackend& backend, int index)
{
    CComParamVal read;
    // A failed read yields -1 instead of ending the test, so a wait counts it as a state not
    // reached yet.
    if (backend.readParameter(CComParamDef(index, 1, CComVariant::uint32), &read) != TOOL_ERROR_COM_NONE)
        return -1;
    bool ok = false;
    const quint32 value = read.getValue().toUint32(&ok);
    return ok ? static_cast<long>(value) : -1;
}

TEST(PlotterFirmwareRecordingWindow, TheRecordingOfCtrlGenerator)
{
    GeneratorTestBoard board(1, 0, 125000, true);
    ASSERT_TRUE(board.ok());
    const QString root = QString::fromStdString(board.root());
    const QString settings = QStringLiteral(KM_SOURCE_DIR) + "/controller/interfaces/config/AccessCode.conf";
    ASSERT_TRUE(QDir().mkpath(root + "/opt/ZQ/prog/config"));
    // The board's tree gets its copy before start(), and the PC library is pointed at the same
    // source file, so both ends work with the same settings.
    ASSERT_TRUE(QFile::copy(settings, root + "/opt/ZQ/prog/config/AccessCode.conf"));
    QFile::setPermissions(root + "/opt/ZQ/prog/config/AccessCode.conf", QFile::ReadOwner | QFile::WriteOwner);
    CComAsipMaster::setAccessCodeSettingsFile(settings);
    board.start();
    ASSERT_NE(board.servicePort(), 0);
    CComAsipEthernetBackend backend;
    ASSERT_EQ(backend.setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", board.servicePort())),
              TOOL_ERROR_COM_NONE);
    ASSERT_EQ(backend.connectDevice(), TOOL_ERROR_COM_NONE);
    ASSERT_TRUE(board.systemReadyPrinted());
    auto reaches = [&backend](int index, long expected) {
        return GeneratorTestBoard::within(kRecordingStepLimitMs,
                                          [&] { return recordingParameter(backend, index) == expected; });
    };
    // The trigger is written only after logging is seen running.
    ASSERT_TRUE(reaches(kParamLogState, eLogStateRunning));
    ASSERT_EQ(backend.takeControl(), TOOL_ERROR_COM_NONE);
    ASSERT_EQ(backend.writeParameter(
                  CComParamVal(kParamLogCycleTimeRemote, 1, CComVariant(quint32(3), CComVariant::uint32), 0)),
              TOOL_ERROR_COM_NONE);
    ASSERT_EQ(backend.writeParameter(
                  CComParamVal(kParamLogCommand, 1, CComVariant(qint32(eLogCommandTrigger), CComVariant::sint32), 0)),
              TOOL_ERROR_COM_NONE);
    ASSERT_TRUE(reaches(kParamLogState, eLogStateDatasetsReady));

    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    C_ComDataLog log;
    ASSERT_EQ(backend.readDataLog(local.filePath("SoftOszi.bin"), &log), TOOL_ERROR_COM_NONE);
    // The parsed log lives in this test, so the window needs no connection any more.
    EXPECT_EQ(backend.disconnectDevice(), TOOL_ERROR_COM_NONE);
    CComAsipMaster::setAccessCodeSettingsFile(QString());
    ASSERT_EQ(log.m_channels.size(), 4);

    // Created only here, so it covers the window part and not the fetch.
    windowtest::QtWarningGuard guard;
    ASSERT_NO_FATAL_FAILURE(plotterWindowTexts());
    showInPlotterWindow(&log, QStringLiteral("plotter_ctrl_generator_softoszi"));
    qApp->setStyleSheet(QString());
    testTextsClear();
}

} // namespace
