// The device's messages in the main window as a real window against the
// running ctrl_generator on a fresh temporary board: after Connect the
// message panel shows the most important pending message with its details
// window open on the four pages of the shipped error catalogue; a row of
// the pending-messages tab opens the tab's own details window; show-all
// brings the pending-messages tab. A screenshot of each page. The details
// window, opened by itself, never takes the click of a user who takes
// control at once, and does not open again at the next connect for the same
// pending message.
#include "FirmwareWindowFixture.h"
#include "MainWindowTestSupport.h"

#include "Pkg_Language/CGuiDialogMessage.h"
#include "Pkg_Language/CGuiMessagePanel.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticPendingMessages.h"
#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"
#include "Source_App/CAppSettings.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "testsupport/QtWarningExpectation.h"
#include "testsupport/RealMouse.h"
#include "testsupport/WindowTestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QPushButton>
#include <QStackedWidget>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace mainwindowtest;

namespace {

class MainWindowMessagesAgainstFirmware : public FirmwareWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FirmwareWindowFixture::SetUp());
        CAppConnectionSettings settings;
        settings.setSelectedInterface(CAppConnectionSettings::e_si_Ethernet);
        settings.setIpAddress("127.0.0.1");
        settings.setPort(generator->servicePort());
        settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
        ASSERT_EQ(writeInterfaceSettings(&settings), TOOL_ERROR_SETTINGS_NONE);
    }
};

QString msgLabel(const QWidget* dialog, const char* name) { return dialog->findChild<QLabel*>(name)->text(); }

void msgShot(QWidget* widget, const QString& name)
{
    QCoreApplication::processEvents();
    const QString shot = windowtest::saveScreenshot(widget, name);
    if (!qEnvironmentVariableIsEmpty("KM_SCREENSHOT_DIR")) {
        EXPECT_FALSE(shot.isEmpty()) << name.toStdString();
    }
}

TEST_F(MainWindowMessagesAgainstFirmware, PanelDetailsTabRowAndShowAllAsAUserSeesThem)
{
    // Not mended: while this window connects, the X server (no window
    // manager) refuses the focus Qt asks for two windows (BadMatch on
    // SetInputFocus); which windows is not known yet.
    ExpectedQtWarning focusRefused(QStringLiteral("major code: 42 (SetInputFocus)"));
    ReportLog reports;
    reports.answer = [](QWidget* modal) {
        if (auto* logon = qobject_cast<CGuiDialogUserRoleLogon*>(modal)) {
            QMetaObject::invokeMethod(logon, "slotBtnOkClicked");
            return true;
        }
        // the details windows stay open for the test to read
        return qobject_cast<CGuiDialogMessage*>(modal) != nullptr;
    };
    window = std::make_unique<CGuiMainWindow>(management.get());
    management->setMainWindow(window.get());
    QObject::connect(factory.get(), &CAppBackendFactory::signalBackendChanged, management.get(),
                     &CAppManagement::slotBackendChanged);
    QObject::connect(factory.get(), &CAppBackendFactory::signalBackendChanged, management.get(),
                     &CAppManagement::signalBackendChanged);
    QObject::connect(window.get(), &CGuiMainWindow::signalBackendSelected, factory.get(),
                     &CAppBackendFactory::slotChangeBackend);
    CComMessageList pending;
    QObject::connect(management.get(), &CAppManagement::signalShowMessageList, window.get(),
                     [&pending](CComMessageList list) { pending = list; });
    window->show();
    window->slotSetStateGui(disconnectedState(kStateLayerTwoInit));
    ASSERT_TRUE(pcWaitFor([&] { return window->stateGui().getStateLayerTwo() == kStateLayerTwoDisconnected; }));
    ASSERT_TRUE(pcWaitFor([&] { return window->frameStartup() && window->frameStartup()->isVisible(); }));
    QPushButton* connectButton = window->frameStartup()->findChildren<QPushButton*>().value(0);
    ASSERT_NE(connectButton, nullptr);
    ASSERT_TRUE(pcWaitFor([&] { return connectButton->isEnabled(); }));

    // Connect: the panel's details window opens with the most important
    // pending message of the fresh board.
    CGuiMessagePanel* panel = window->messagePanel();
    ASSERT_NE(panel, nullptr);
    CGuiDialogMessage* details = panel->messageDialog();
    ASSERT_NE(details, nullptr);
    QTest::mouseClick(connectButton, Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->stateGui().getStateLayerThree() == kStateLayerThreeOperate; }, 30000))
        << generator->text();
    ASSERT_TRUE(pcWaitFor([&] { return pending.count() > 0 && details->isVisible(); }, 20000))
        << "pending messages: " << pending.count();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(details));
    const CComMessage shown = pending.getMostImportantMessage();
    const CAppStorageDevMsg entry = CGuiMessagePanel::getDevMsgTexts(shown);
    EXPECT_EQ(msgLabel(details, "m_pLabelIdValue"), QString::number(quint32(shown.getMessageId())));
    EXPECT_FALSE(msgLabel(details, "m_pLabelTypeValue").isEmpty());
    EXPECT_FALSE(entry.getText().startsWith("Errorcode: ")) << "the shipped catalogue holds "
                                                            << shown.getMessageId();
    EXPECT_EQ(panel->findChild<QLabel*>("m_pLabelMessageText")->text(), entry.getText());
    EXPECT_EQ(msgLabel(details, "labelTextError"), entry.getText());
    EXPECT_EQ(msgLabel(details, "labelTextEffect"), entry.getEffect());
    EXPECT_EQ(msgLabel(details, "labelTextReason"), entry.getReason());
    EXPECT_FALSE(entry.getEffect().isEmpty());
    EXPECT_EQ(msgLabel(details, "labelTextSolution"), entry.getSolutions().join("\n") + "\n");
    auto* pages = details->findChild<QTabWidget*>();
    ASSERT_NE(pages, nullptr);
    const char* const shots[] = {"device_message_description", "device_message_effect", "device_message_reason",
                                 "device_message_solution"};
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        msgShot(details, shots[page]);
    }
    pages->setCurrentIndex(0);
    msgShot(window.get(), "main_window_device_message_panel");
    QTest::mouseClick(details->findChild<QPushButton*>("m_pButtonOK"), Qt::LeftButton);
    EXPECT_FALSE(details->isVisible());
    // off the screen before the tab's row shows a window again. A fresh board
    // may raise another message while it starts: its details open by
    // themselves once, for that message only, and are closed the same way.
    auto occurrence = [](const CComMessage& message) {
        return QStringLiteral("%1@%2.%3")
            .arg(quint32(message.getMessageId()))
            .arg(message.getTimeStamp().seconds)
            .arg(message.getTimeStamp().microseconds);
    };
    QSet<QString> opened{occurrence(shown)};
    for (;;) {
        ASSERT_TRUE(pcWaitFor([&] { return windowtest::isOffScreen(details) || details->isVisible(); }));
        ASSERT_LT(opened.size(), 4) << "the details keep opening by themselves";
        if (!details->isVisible())
            break;
        const QString again = occurrence(pending.getMostImportantMessage());
        ASSERT_FALSE(opened.contains(again)) << "the details opened twice for " << again.toStdString();
        opened.insert(again);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(details));
        QTest::mouseClick(details->findChild<QPushButton*>("m_pButtonOK"), Qt::LeftButton);
    }

    // A row of the pending-messages tab opens that tab's own window.
    auto* pendingTab = qobject_cast<C_UiTabStaticPendingMessages*>(window->tabMap().value(CGuiMainWindow::kTabPendingMessages));
    ASSERT_NE(pendingTab, nullptr);
    ASSERT_NO_FATAL_FAILURE(showTask(CGuiMainTaskInfo::kTaskDiagnosis));
    QTabWidget* diagnosis = window->taskInfo(CGuiMainTaskInfo::kTaskDiagnosis)->m_pTabWidget;
    diagnosis->setCurrentWidget(pendingTab);
    auto* table = pendingTab->findChild<QTableView*>("m_pTableView");
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(pcWaitFor([&] { return table->model() && table->model()->rowCount() > 0; }, 15000));
    emit table->activated(table->model()->index(0, 0));
    CGuiDialogMessage* rowDetails = pendingTab->detailDialog();
    ASSERT_NE(rowDetails, nullptr);
    EXPECT_NE(rowDetails, details);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rowDetails));
    EXPECT_FALSE(msgLabel(rowDetails, "m_pLabelIdValue").isEmpty());
    EXPECT_FALSE(msgLabel(rowDetails, "labelTextError").isEmpty());
    msgShot(rowDetails, "device_message_pending_row");
    QTest::mouseClick(rowDetails->findChild<QPushButton*>("m_pButtonOK"), Qt::LeftButton);
    emit table->activated(table->model()->index(0, 0));
    EXPECT_EQ(pendingTab->detailDialog(), rowDetails) << "the tab keeps one window";
    QTest::mouseClick(rowDetails->findChild<QPushButton*>("m_pButtonOK"), Qt::LeftButton);

    // Show all: from another page back to the pending messages.
    ASSERT_NO_FATAL_FAILURE(showTask(CGuiMainTaskInfo::kTaskOperate));
    details->setMessage(shown);
    details->setVisible(true);
    QTest::mouseClick(details->findChild<QPushButton*>("m_pButtonShowAllMessages"), Qt::LeftButton);
    EXPECT_FALSE(details->isVisible());
    ASSERT_TRUE(pcWaitFor([&] { return window->stackedWidget()->currentIndex() == CGuiMainTaskInfo::kTaskDiagnosis; }));
    EXPECT_EQ(diagnosis->currentWidget(), pendingTab);
    msgShot(window.get(), "main_window_show_all_messages");
    EXPECT_EQ(reports.messages.size(), 0) << reports.messages.value(0).getText().toStdString();
}

// A user connects and clicks Take control at once, with the mouse, while
// the details of the board's pending message stand open: the click takes
// control, and the details stay as they are. After a disconnect and a new
// connect the same pending message does not open its details again.
TEST_F(MainWindowMessagesAgainstFirmware, TheDetailsNeverTakeTheFirstClickAfterAConnect)
{
    ReportLog reports;
    CComMessageList pending;
    QObject::connect(management.get(), &CAppManagement::signalShowMessageList, management.get(),
                     [&pending](CComMessageList list) { pending = list; });
    ASSERT_NO_FATAL_FAILURE(connectAsOperator(reports));
    // a details window is left standing, as by a user who does not close it
    reports.answer = [](QWidget* modal) {
        return qobject_cast<CGuiDialogMessage*>(modal) != nullptr;
    };
    CGuiMessagePanel* panel = window->messagePanel();
    ASSERT_NE(panel, nullptr);
    CGuiDialogMessage* details = panel->messageDialog();
    ASSERT_TRUE(pcWaitFor([&] { return pending.count() > 0 && details->isVisible(); }, 20000))
        << "pending messages: " << pending.count();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(details));
    const QString shownId = msgLabel(details, "m_pLabelIdValue");
    const QString panelText = panel->findChild<QLabel*>("m_pLabelMessageText")->text();
    QToolButton* control = window->controlButton();
    ASSERT_TRUE(pcWaitFor([&] { return control->isEnabled(); }, 10000));
    ASSERT_FALSE(window->generatorStatus().isControlActive());

    ASSERT_TRUE(realmouse::click(control));
    ASSERT_TRUE(pcWaitFor([&] { return window->generatorStatus().isControlActive(); }, 10000))
        << "the first click on Take control did not take control";
    EXPECT_TRUE(control->isChecked());
    EXPECT_TRUE(details->isVisible());
    EXPECT_EQ(msgLabel(details, "m_pLabelIdValue"), shownId);
    // the whole screen: the window with the details standing over it
    QCoreApplication::processEvents();
    const QByteArray folder = qgetenv("KM_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
            QDir(QString::fromLocal8Bit(folder)).filePath("screen_control_taken_beside_the_details.png"), "PNG"));
    }

    // Seen and closed; control given back; disconnected.
    QTest::mouseClick(details->findChild<QPushButton*>("m_pButtonOK"), Qt::LeftButton);
    ASSERT_FALSE(details->isVisible());
    ASSERT_TRUE(realmouse::click(control));
    ASSERT_TRUE(pcWaitFor([&] { return !window->generatorStatus().isControlActive(); }, 10000));
    QTest::mouseClick(window->disconnectButton(), Qt::LeftButton);
    QPushButton* connectButton = window->frameStartup()->findChildren<QPushButton*>().value(0);
    ASSERT_NE(connectButton, nullptr);
    ASSERT_TRUE(pcWaitFor([&] { return window->frameStartup()->isVisible() && connectButton->isEnabled(); }, 15000));

    // Connected again with the message still pending: the strip shows it,
    // its details stay closed, and the first click takes control again.
    pending = CComMessageList();
    reports.answer = [](QWidget* modal) {
        auto* logon = qobject_cast<CGuiDialogUserRoleLogon*>(modal);
        if (logon)
            QMetaObject::invokeMethod(logon, "slotBtnOkClicked");
        return logon != nullptr;
    };
    QTest::mouseClick(connectButton, Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->stateGui().getStateLayerThree() == kStateLayerThreeOperate; }, 30000))
        << output();
    // The strip was cleared at the disconnect: a list comes back. A fresh
    // board that is slow to start may have raised a more important message
    // meanwhile: the strip then shows that one, whose details may open once.
    QLabel* strip = panel->findChild<QLabel*>("m_pLabelMessageText");
    ASSERT_TRUE(pcWaitFor([&] { return pending.count() > 0 && !strip->text().isEmpty(); }, 20000));
    const QString nowId = QString::number(quint32(pending.getMostImportantMessage().getMessageId()));
    if (nowId == shownId) {
        ASSERT_TRUE(pcWaitFor([&] { return strip->text() == panelText; }, 20000));
        EXPECT_FALSE(details->isVisible()) << "the details of a message seen in this run opened again";
    } else {
        EXPECT_TRUE(!details->isVisible() || msgLabel(details, "m_pLabelIdValue") == nowId)
            << "the details opened again for " << msgLabel(details, "m_pLabelIdValue").toStdString();
    }
    ASSERT_TRUE(pcWaitFor([&] { return control->isEnabled(); }, 10000));
    ASSERT_TRUE(realmouse::click(control));
    ASSERT_TRUE(pcWaitFor([&] { return window->generatorStatus().isControlActive(); }, 10000));
    msgShot(window.get(), "main_window_connected_again_details_closed");
    EXPECT_EQ(reports.messages.size(), 0) << reports.describe();
}

} // namespace
