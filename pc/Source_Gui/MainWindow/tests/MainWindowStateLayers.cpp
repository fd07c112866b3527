// The main window's state road, offscreen, against a stand-in management
// that enters every requested state and announces it (a connect announces
// the connected device): each request and announcement is logged and
// compared with the road as it must be, from the start frame through the
// dialogs of the start frame, the connect, the log-on, the build of the
// device's tabs, the task pages and their fall-backs, to the disconnect and
// the reset. Dialogs are answered by the test. Then the bad roads: unknown
// announcements, cancelled and failing dialogs, a cancelled log-on, layer-four
// requests from other senders.
#include "MainWindowTestSupport.h"

#include "Pkg_Connection/CGuiDialogConnectionSettings.h"
#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"
#include "Source_App/CAppSettings.h"
#include "Source_Gui/CGuiButtonPanel.h"
#include "Source_Gui/CGuiDialogWait.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "Pkg_SoftwareUpdate/CGuiFrameSoftwareUpdate.h"

#include <QBitArray>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringList>
#include <QTabWidget>
#include <QToolButton>

using namespace mainwindowtest;

namespace {

constexpr int kStateRoadDeviceType = 2;

QString stateRoadText(const char* kind, const CAppStateDescriptor& s)
{
    return QStringLiteral("%1 %2 %3 %4").arg(kind).arg(s.getStateLayerOne()).arg(s.getStateLayerTwo()).arg(
        s.getStateLayerThree());
}

CAppStateDescriptor stateRoadState(int one, int two, int three)
{
    CAppStateDescriptor state;
    state.setStateLayerOne(one);
    state.setStateLayerTwo(two);
    state.setStateLayerThree(three);
    return state;
}

// Enters what the window requests and announces it; a connect (109, 108)
// identifies the device and announces the connected state a moment later.
class StateRoadManagement : public FakeWindowManagement
{
    Q_OBJECT
public:
    QStringList log;
    bool autoAnnounce = true;
    CComDeviceInfo device;
    QPointer<CGuiMainWindow> window;

    void announce(const CAppStateDescriptor& state)
    {
        log.append(stateRoadText("A", state));
        emit signalStateChanged(state);
    }

public slots:
    void slotSetStateApplication(CAppStateDescriptor request)
    {
        requests.append(request);
        log.append(stateRoadText("R", request));
        if (!autoAnnounce)
            return;
        if (request.getStateLayerOne() == kStateLayerOneReset) {
            announce(stateRoadState(kStateLayerOneReset, kStateLayerTwoDisconnected, kStateLayerThreeDefault));
            return;
        }
        announce(request);
        const int two = request.getStateLayerTwo();
        if (request.getStateLayerOne() == kStateLayerOneDisconnected &&
            (two == kStateLayerTwoConnectDevice || two == kStateLayerTwoConnectDemo)) {
            QTimer::singleShot(20, this, [this, two] {
                if (window && window->waitDialog() && !window->waitDialog()->isHidden())
                    log.append(QStringLiteral("wait dialog shown"));
                emit signalSetDeviceId(device);
                announce(stateRoadState(kStateLayerOneConnected,
                                        two == kStateLayerTwoConnectDevice ? kStateLayerTwoConnectedDevice
                                                                           : kStateLayerTwoConnectedDemo,
                                        kStateLayerThreeUserRoleLogon));
            });
        }
    }
};

class MainWindowStateLayersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(copyData());
        management.device.devType = kStateRoadDeviceType;
        management.device.il = 0;
        management.device.swVersionPart1 = QStringLiteral("device-2");
        CAppConnectionSettings settings;
        settings.setSelectedInterface(CAppConnectionSettings::e_si_Ethernet);
        settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
        settings.setIpAddress(QStringLiteral("127.0.0.1"));
        ASSERT_EQ(writeInterfaceSettings(&settings), TOOL_ERROR_SETTINGS_NONE);
        CGuiMainWindow::setDialogRunner([this](QDialog* dialog) {
            const QString name = QString::fromLatin1(dialog->metaObject()->className());
            management.log.append(QStringLiteral("dialog %1 %2").arg(name).arg(dialogAnswers.value(name, 0)));
            if (dialogFailure.contains(name))
                throw CException(QStringLiteral("test"), "dialog", __LINE__, dialogFailure.value(name), QString());
            return dialogAnswers.value(name, 0);
        });
        reports.answer = [this](QWidget* modal) {
            auto* logon = qobject_cast<CGuiDialogUserRoleLogon*>(modal);
            if (!logon)
                return false;
            // while the log-on is open the task buttons show the
            // disconnected state
            if (window->buttonPanel()->isEnabled())
                management.log.append(QStringLiteral("task buttons enabled during the log-on"));
            management.log.append(QStringLiteral("log-on %1").arg(logonAccepts ? "accepted" : "cancelled"));
            if (logonAccepts)
                QMetaObject::invokeMethod(logon, "slotBtnOkClicked");
            else
                logon->reject();
            return true;
        };
        window = std::make_unique<CGuiMainWindow>(&management);
        management.window = window.get();
    }
    void TearDown() override
    {
        window.reset();
        CGuiMainWindow::setDialogRunner(nullptr);
    }

    bool settle(const QString& lastEntry)
    {
        return pcWaitFor([&] { return !management.log.isEmpty() && management.log.last() == lastEntry; });
    }
    QList<bool> startButtons() const
    {
        QList<bool> enabled;
        for (QPushButton* button : window->frameStartup()->findChildren<QPushButton*>())
            enabled.append(button->isEnabled());
        return enabled;
    }
    void pressStartButton(int bit)
    {
        // the frame disables every button on a click
        window->frameStartup()->setButtonStates(QBitArray(CGuiFrameStartup::kButtonCount, false));
        window->slotRequestChangeStateLayerTwo(bit);
    }

    ReportLog reports;
    StateRoadManagement management;
    std::unique_ptr<CGuiMainWindow> window;
    QMap<QString, int> dialogAnswers;
    QMap<QString, int> dialogFailure;
    bool logonAccepts = true;
};

TEST_F(MainWindowStateLayersTest, RoadFromStartThroughConnectPagesAndDisconnectFollowsTheStateTable)
{
    dialogAnswers["CGuiDialogConnectionSettings"] = QDialog::Accepted;
    // start
    management.announce(disconnectedState(kStateLayerTwoInit));
    ASSERT_TRUE(settle("A 1 103 300"));
    ASSERT_TRUE(pcWaitFor([&] { return window->frameStartup()->isVisibleTo(window.get()); }));
    // the start frame's dialogs: connection settings (accepted), language
    // and demo device (cancelled)
    const int settingsSent = management.settingsReceived;
    pressStartButton(kStateLayerTwoConnectionSettings);
    ASSERT_TRUE(settle("A 1 103 300"));
    EXPECT_GT(management.settingsReceived, settingsSent);
    pressStartButton(kStateLayerTwoLanguageSelection);
    ASSERT_TRUE(settle("A 1 103 300"));
    pressStartButton(kStateLayerTwoDemoSelection);
    ASSERT_TRUE(settle("A 1 103 300"));
    // connect, log on, build, first page
    pressStartButton(kStateLayerTwoConnectDevice);
    ASSERT_TRUE(settle("log-on accepted"));
    ASSERT_TRUE(pcWaitFor([&] { return !window->tabMap().isEmpty(); }));
    ASSERT_TRUE(pcWaitFor([&] { return window->stackedWidget()->isVisibleTo(window.get()); }));
    EXPECT_EQ(window->stackedWidget()->currentIndex(), CGuiMainTaskInfo::kTaskOperate);
    EXPECT_FALSE(window->frameStartup()->isVisibleTo(window.get()));
    EXPECT_TRUE(window->waitDialog()->isHidden());
    EXPECT_EQ(window->stateGui().getStateLayerThree(), kStateLayerThreeOperate);
    EXPECT_TRUE(window->buttonPanel()->isEnabled());
    // task pages by their buttons, then with empty pages the fall-backs
    window->slotRequestChangeStateLayerThree(kStateLayerThreeConfiguration);
    ASSERT_TRUE(settle("A 2 202 340"));
    ASSERT_TRUE(pcWaitFor([&] { return window->stackedWidget()->currentIndex() == CGuiMainTaskInfo::kTaskConfiguration; }));
    window->taskInfo(CGuiMainTaskInfo::kTaskOperate)->m_listTabIds.clear();
    window->taskInfo(CGuiMainTaskInfo::kTaskConfiguration)->m_listTabIds.clear();
    window->slotRequestChangeStateLayerThree(kStateLayerThreeOperate);
    ASSERT_TRUE(settle("A 2 202 330"));
    ASSERT_TRUE(pcWaitFor([&] { return window->stackedWidget()->currentIndex() == CGuiMainTaskInfo::kTaskDiagnosis; }));
    window->taskInfo(CGuiMainTaskInfo::kTaskDiagnosis)->m_listTabIds.clear();
    window->slotRequestChangeStateLayerThree(kStateLayerThreeDiagnosis);
    ASSERT_TRUE(settle("A 2 202 350"));
    // disconnect: reset, then the start frame again
    window->disconnectButton()->click();
    ASSERT_TRUE(settle("A 1 103 310"));
    ASSERT_TRUE(pcWaitFor([&] { return window->frameStartup()->isVisibleTo(window.get()); }));
    EXPECT_TRUE(window->tabMap().isEmpty());
    EXPECT_EQ(window->userRole(), e_ur_Invalid);

    const QStringList road = {
        // start: initialisation, then the start frame
        "A 1 102 300", "R 1 103 300", "A 1 103 300",
        // connection settings: dialog, settings sent, back to the start frame
        "R 1 105 300", "A 1 105 300", "dialog CGuiDialogConnectionSettings 1", "R 1 103 300", "A 1 103 300",
        // language: dialog, back
        "R 1 107 300", "A 1 107 300", "dialog CGuiDialogLanguageSelection 0", "R 1 103 300", "A 1 103 300",
        // demo device selection cancelled: back
        "R 1 106 300", "A 1 106 300", "dialog CGuiDialogGeneratorSelection 0", "R 1 103 300", "A 1 103 300",
        // connect: wait dialog until the management announces the device
        "R 1 109 300", "A 1 109 300", "wait dialog shown", "A 2 202 302",
        // log-on, tabs built, operate page: no request of the window
        "log-on accepted",
        // configuration page by its button
        "R 2 202 340", "A 2 202 340",
        // operate and configuration empty: configuration, then diagnosis
        "R 2 202 310", "A 2 202 310", "R 2 202 340", "A 2 202 340", "R 2 202 330", "A 2 202 330",
        // diagnosis empty: data visualisation
        "R 2 202 330", "A 2 202 330", "R 2 202 350", "A 2 202 350",
        // disconnect: reset announced, the window clears (the update
        // frame's reset asks for its idle state, passed on) and asks for
        // the start frame
        "R 3 202 350", "A 3 103 300", "R 3 103 300", "A 3 103 300", "R 1 103 310", "A 1 103 310",
    };
    EXPECT_EQ(management.log, road) << management.log.join("\n").toStdString();
    EXPECT_EQ(reports.messages.size(), 0) << reports.messages.value(0).getText().toStdString();
}

}  // namespace

#include "MainWindowStateLayers.moc"
