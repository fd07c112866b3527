// The main window's error box against the running ctrl_generator on a
// temporary board, connected over the serial link as a user connects (start
// frame, Connect, log-on): a failure reported from inside an exchange with
// the device opens its box one turn later, once the exchange has ended, so
// that the event loop of the open box can run the poll over the same link.
// A tick of its own (as the trending tab's) reads through the link; the
// link's wait inside the locked exchange reports a read-count mismatch; the
// box stays open until a 500 ms poll has run. A watchdog aborts the program
// when the GUI thread stands still for 10 s.
#include "MainWindowTestSupport.h"

#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppSettings.h"
#include "Source_Com/CComAsipMaster.h"
#include "Source_Com/CComAsipSerialBackend.h"
#include "Source_Com/CComAsipSerialMaster.h"
#include "Source_Com/CComSerialLinkLayer.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Com/ComParameterIndices.h"
#include "Source_Com/ComSerialDriver.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "testsupport/CtrlGeneratorProcess.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>


#include <memory>

using namespace mainwindowtest;

namespace {

// The serial port's clock, whose wait for input reports once, when armed:
// that wait runs inside the link's locked exchange.
class DeadlockReportingClock : public ComSerialClock
{
public:
    qint64 nowMs() override { return ComSerialClock::system()->nowMs(); }
    void waitReadable(int fd, int timeoutMs) override
    {
        if (armed) {
            armed = false;
            ++reported;
            CMessageHandler::getInstance()->handleException(
                CException(QStringLiteral("Source_Com\\CComSerialLinkLayer"), QStringLiteral("readData"), 1,
                           TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR, QStringLiteral("read count mismatch")),
                nullptr, "", 3, true);
        }
        ComSerialClock::system()->waitReadable(fd, timeoutMs);
    }
    bool armed = false;
    int reported = 0;
};

class MainWindowDeadlocksAgainstFirmware : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        ASSERT_TRUE(copyData());
        const QString pcSettings = folder.filePath("pc-AccessCode.conf");
        ASSERT_TRUE(QFile::copy(KM_ACCESS_CODE_SETTINGS, pcSettings));
        CComAsipMaster::setAccessCodeSettingsFile(pcSettings);
        generator = CtrlGeneratorProcess::startOnTemporaryBoard();
        ASSERT_TRUE(generator && generator->started());
        ASSERT_NE(generator->servicePort(), 0) << generator->text();
        // The log-on as operator; each error box stays open while boxOpen
        // runs (the event loop runs on meanwhile), then it is closed.
        reports.answer = [this](QWidget* modal) {
            if (auto* logon = qobject_cast<CGuiDialogUserRoleLogon*>(modal)) {
                QMetaObject::invokeMethod(logon, "slotBtnOkClicked");
                return true;
            }
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box)
                return false;
            if (box == openBox)
                return true;
            openBox = box;
            ++boxes;
            if (boxOpen)
                boxOpen();
            openBox = nullptr;
            return false;
        };
    }
    void TearDown() override
    {
        reports.answer = nullptr;
        window.reset();
        management.reset();
        factory.reset();
        generator.reset();
        CComAsipMaster::setAccessCodeSettingsFile(QString());
        QDir::setCurrent(previous);
    }

    // The window at its start frame with the connection of "state.ini",
    // Connect clicked, logged on: the operate page with polled values.
    bool connectWindow(const CAppConnectionSettings& settings)
    {
        if (writeInterfaceSettings(&settings) != TOOL_ERROR_SETTINGS_NONE)
            return false;
        window = std::make_unique<CGuiMainWindow>(management.get());
        management->setMainWindow(window.get());
        QObject::connect(factory.get(), &CAppBackendFactory::signalBackendChanged, management.get(),
                         &CAppManagement::slotBackendChanged);
        QObject::connect(factory.get(), &CAppBackendFactory::signalBackendChanged, management.get(),
                         &CAppManagement::signalBackendChanged);
        QObject::connect(window.get(), &CGuiMainWindow::signalBackendSelected, factory.get(),
                         &CAppBackendFactory::slotChangeBackend);
        QObject::connect(management.get(), &CAppManagement::signalDeviceStatus, window.get(),
                         [this](CComGeneratorStatus) { ++polls; });
        window->show();
        window->slotSetStateGui(disconnectedState(kStateLayerTwoInit));
        if (!waitFor([&] { return atStartFrame(); }))
            return false;
        connectButton()->click();
        return waitFor([&] { return window->stateGui().getStateLayerThree() == kStateLayerThreeOperate && polls > 0; },
                       30000);
    }
    QPushButton* connectButton() const
    {
        return window->frameStartup()->findChildren<QPushButton*>().value(CGuiFrameStartup::kButtonConnect);
    }
    bool atStartFrame() const
    {
        return window->stateGui().getStateLayerOne() == kStateLayerOneDisconnected &&
               window->stateGui().getStateLayerTwo() == kStateLayerTwoDisconnected && connectButton() &&
               connectButton()->isEnabled();
    }

    QTemporaryDir folder;
    QString previous;
    GuiWatchdog watchdog;
    ReportLog reports;
    std::unique_ptr<CtrlGeneratorProcess> generator;
    std::unique_ptr<CAppBackendFactory> factory = std::make_unique<CAppBackendFactory>();
    std::unique_ptr<CAppManagement> management = std::make_unique<CAppManagement>();
    std::unique_ptr<CGuiMainWindow> window;
    int polls = 0;
    int boxes = 0;
    QWidget* openBox = nullptr;
    std::function<void()> boxOpen;
};

TEST_F(MainWindowDeadlocksAgainstFirmware, SerialTickReportInsideTheLockedExchangeOpensOneBoxWhileThePollRuns)
{
    ASSERT_TRUE(generator->waitForOutput("opened ServiceIFC as RS232")) << generator->text();
    CAppConnectionSettings settings;
    settings.setSelectedInterface(CAppConnectionSettings::e_si_Serial);
    settings.setComPort(QString::fromStdString(generator->serialFarEnd(0)));
    settings.setBaudRate(115200);
    settings.setSerialProtocol(0);
    settings.setBackendType(CAppConnectionSettings::e_bt_AsipSerial);
    ASSERT_TRUE(connectWindow(settings)) << generator->text();
    auto* serial = dynamic_cast<CComAsipSerialBackend*>(CAppManagement::s_pBackend);
    ASSERT_NE(serial, nullptr);
    DeadlockReportingClock clock;
    serial->master()->linkLayer()->setClock(&clock);

    // The tick reads through the link every 100 ms; its third read reports
    // from inside the exchange.
    bool insideTick = false;
    bool boxInsideTick = false;
    int ticks = 0;
    int tickFailures = 0;
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (++ticks == 3)
            clock.armed = true;
        insideTick = true;
        CComParamVal value;
        if (!comIsSuccess(CAppManagement::s_pBackend->readParameter(
                CComParamDef(kParamDeviceType, 1, CComVariant::uint32), &value)))
            ++tickFailures;
        insideTick = false;
    });
    bool pollInsideBox = false;
    boxOpen = [&] {
        boxInsideTick = boxInsideTick || insideTick;
        const int before = polls;
        pollInsideBox = waitFor([&] { return polls > before; }, 5000);
    };
    tick.start();
    ASSERT_TRUE(waitFor([&] { return clock.reported == 1 && boxes == 1 && !openBox; }, 20000));
    tick.stop();
    waitFor([] { return false; }, 300);
    serial->master()->linkLayer()->setClock(nullptr);

    EXPECT_EQ(reports.count(TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR), 1);
    EXPECT_EQ(reports.messages.size(), 1) << reports.messages.value(1).getText().toStdString();
    EXPECT_EQ(boxes, 1) << "one box for the report";
    EXPECT_FALSE(boxInsideTick) << "the box opened inside the exchange that reported";
    EXPECT_TRUE(pollInsideBox) << "the poll ran while the box was open";
    EXPECT_EQ(tickFailures, 0);
    EXPECT_EQ(window->stateGui().getStateLayerOne(), kStateLayerOneConnected);
}

} // namespace
