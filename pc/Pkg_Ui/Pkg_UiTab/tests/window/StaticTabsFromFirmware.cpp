// The pending-messages, message-history and event-log tabs as real windows
// filled from the running ctrl_generator on a temporary board (TCP, free
// service port): the pending list through the application management's
// device-status poll, the histories and the error reset through a relay
// that reads them with the management's backend; a screenshot of each tab
// into build/screenshots.
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticEventLog.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticMessageHistory.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticPendingMessages.h"
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppConnectionSettings.h"
#include "Source_App/CAppManagement.h"
#include "Source_Com/CComAsipMaster.h"
#include "Source_Gui/CAppStateDescriptor.h"
#include "fakes/TabFakeTextHandler.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/TimeScale.h"
#include "testsupport/WindowTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Stands in for the management's history reads and error reset: reads
// with the management's current backend and answers inside the request.
class FirmwareTabRelay : public QObject
{
    Q_OBJECT
public:
    int resets = 0;
    E_ComErrorCode lastHistoryRead = TOOL_ERROR_COM_NONE;
    E_ComErrorCode lastEventRead = TOOL_ERROR_COM_NONE;

signals:
    void signalShowMessageHistory(CComMessageList messages);
    void signalShowEventLog(CComEventList events);

public slots:
    void slotResetCurrentMessages()
    {
        ++resets;
        if (CAppManagement::s_pBackend)
            CAppManagement::s_pBackend->resetErrors();
    }
    void slotSendRequestMessageHistory()
    {
        CComMessageList list;
        if (CAppManagement::s_pBackend)
            lastHistoryRead = CAppManagement::s_pBackend->readMessageHistory(1, &list);
        emit signalShowMessageHistory(list);
    }
    void slotSendRequestEventLog()
    {
        CComEventList list;
        if (CAppManagement::s_pBackend)
            lastEventRead = CAppManagement::s_pBackend->readEventHistory(&list);
        emit signalShowEventLog(list);
    }
};

bool firmwareTabsWaitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    const qint64 limit = scaledMs(timeoutMs);
    while (!done()) {
        if (timer.elapsed() > limit)
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

CAppStateDescriptor firmwareTabsRequest(int l1, int l2, int l3)
{
    CAppStateDescriptor state;
    state.setStateLayerOne(l1);
    state.setStateLayerTwo(l2);
    state.setStateLayerThree(l3);
    state.setStateLayerFourSoftwareUpdate(801);
    state.setStateLayerFourOperate(401);
    return state;
}

int firmwareTabRows(QWidget& tab)
{
    return tab.findChild<QTableView*>(QStringLiteral("m_pTableView"))->model()->rowCount();
}

TEST(StaticTabsFromFirmware, TabsShowWhatTheDeviceHolds)
{
    windowtest::QtWarningGuard warnings;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    const QString pcSettings = folder.filePath("pc-AccessCode.conf");
    ASSERT_TRUE(QFile::copy(KM_ACCESS_CODE_SETTINGS, pcSettings));
    CComAsipMaster::setAccessCodeSettingsFile(pcSettings);
    tabFakeTextHandlerSetText("TOOL_MESSAGE_HANDLING_TIMESTAMP", "Time stamp");
    tabFakeTextHandlerSetText("TOOL_MESSAGE_HANDLING_ID", "Id");
    tabFakeTextHandlerSetText("TOOL_MESSAGE_HANDLING_TYPE", "Type");
    tabFakeTextHandlerSetText("TOOL_MESSAGE_HANDLING_DESCRIPTION", "Description");
    tabFakeTextHandlerSetText("TOOL_MESSAGE_HANDLING_MODULE_ID", "Module");
    tabFakeTextHandlerSetText("TOOL_MESSAGE_HANDLING_FUNCTION_ID", "Function");
    tabFakeTextHandlerSetText("TOOL_MESSAGE_HANDLING_ADDITIONAL_INFORAMTION", "Additional information");
    tabFakeTextHandlerSetText("TOOL_MESSAGE_HANDLING_RESET", "Reset");
    tabFakeTextHandlerSetText("TOOL_MESSAGE_HANDLING_REFRESH", "Refresh");
    tabFakeTextHandlerSetText("LABEL_SAVE", "Save");

    auto generator = CtrlGeneratorProcess::startOnTemporaryBoard();
    ASSERT_TRUE(generator && generator->started());
    ASSERT_NE(generator->servicePort(), 0) << generator->text();
    CAppConnectionSettings settings;
    settings.setSelectedInterface(CAppConnectionSettings::e_si_Ethernet);
    settings.setIpAddress("127.0.0.1");
    settings.setPort(generator->servicePort());
    settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);

    auto factory = std::make_unique<CAppBackendFactory>();
    auto management = std::make_unique<CAppManagement>();
    FirmwareTabRelay relay;
    C_UiTabStaticPendingMessages pending;
    C_UiTabStaticMessageHistory history;
    C_UiTabStaticEventLog events;
    // As the main window wires them.
    QObject::connect(factory.get(), &CAppBackendFactory::signalBackendChanged, management.get(),
                     &CAppManagement::slotBackendChanged);
    QObject::connect(management.get(), &CAppManagement::signalShowMessageList, &pending,
                     &CGuiAbstractTabStaticMessage::slotShowMessages);
    QObject::connect(&pending, &C_UiTabStatic::signalStaticTabButtonAction, &relay,
                     &FirmwareTabRelay::slotResetCurrentMessages);
    QObject::connect(&history, &C_UiTabStatic::signalStaticTabButtonAction, &relay,
                     &FirmwareTabRelay::slotSendRequestMessageHistory);
    QObject::connect(&relay, &FirmwareTabRelay::signalShowMessageHistory, &history,
                     &CGuiAbstractTabStaticMessage::slotShowMessages);
    QObject::connect(&events, &C_UiTabStatic::signalStaticTabButtonAction, &relay,
                     &FirmwareTabRelay::slotSendRequestEventLog);
    QObject::connect(&relay, &FirmwareTabRelay::signalShowEventLog, &events, &C_UiTabStaticEventLog::slotShowEvents);
    int pendingLists = 0;
    QObject::connect(management.get(), &CAppManagement::signalShowMessageList, &pending,
                     [&](CComMessageList) { ++pendingLists; });
    CAppStateDescriptor current;
    QObject::connect(management.get(), &CAppManagement::signalStateChanged, &pending,
                     [&](CAppStateDescriptor s) { current = s; });

    management->slotSetConnectionSettings(settings);
    factory->slotChangeBackend(settings);
    ASSERT_NE(CAppManagement::s_pBackend, nullptr);
    management->slotSetStateApplication(firmwareTabsRequest(kStateLayerOneDisconnected, kStateLayerTwoConnectDevice, 300));
    ASSERT_TRUE(firmwareTabsWaitFor([&] { return current.getStateLayerOne() == 2; }, 20000)) << generator->text();
    management->slotSetStateApplication(firmwareTabsRequest(2, 202, 310));

    // Within one poll the device's pending messages are in the tab: as many
    // rows as the device reports pending messages of the three types.
    ASSERT_TRUE(firmwareTabsWaitFor([&] { return pendingLists >= 1; }, 10000));
    CComGeneratorStatus status;
    ASSERT_TRUE(comIsSuccess(CAppManagement::s_pBackend->readGeneratorStatus(&status)));
    CComMessageList devicePending;
    if (status.getStatusBit6()) {
        ASSERT_TRUE(comIsSuccess(CAppManagement::s_pBackend->readPendingMessages(4, &devicePending)));
    }
    const int before = pendingLists;
    ASSERT_TRUE(firmwareTabsWaitFor([&] { return pendingLists > before; }, 10000));
    // A fresh board reports the missing peers (DSP board, CAN slaves).
    EXPECT_GT(devicePending.count(), 0);
    EXPECT_EQ(pending.receivedMessageList().count(), devicePending.count());
    EXPECT_EQ(firmwareTabRows(pending), devicePending.count());

    pending.resize(900, 400);
    pending.setWindowTitle("Pending messages");
    pending.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pending));
    EXPECT_FALSE(windowtest::saveScreenshot(&pending, "tab_pending_messages").isEmpty());

    // The reset: the device clears its errors, the table empties at once
    // and the next poll brings what is still pending.
    pending.enableInputWidgets();
    pending.findChild<QToolButton*>("m_pButton")->click();
    EXPECT_EQ(relay.resets, 1);
    EXPECT_EQ(firmwareTabRows(pending), 0);
    const int afterReset = pendingLists;
    ASSERT_TRUE(firmwareTabsWaitFor([&] { return pendingLists > afterReset + 1; }, 10000));
    CComMessageList stillPending;
    ASSERT_TRUE(comIsSuccess(CAppManagement::s_pBackend->readGeneratorStatus(&status)));
    if (status.getStatusBit6()) {
        ASSERT_TRUE(comIsSuccess(CAppManagement::s_pBackend->readPendingMessages(4, &stillPending)));
    }
    EXPECT_LE(pending.receivedMessageList().count(), devicePending.count());

    // The history and the event log on show.
    history.resize(900, 400);
    history.setWindowTitle("Message history");
    history.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&history));
    EXPECT_TRUE(comIsSuccess(relay.lastHistoryRead) || relay.lastHistoryRead == TOOL_ERROR_PARAM_VALUE_EMPTY_FILE)
        << relay.lastHistoryRead;
    EXPECT_EQ(firmwareTabRows(history), history.receivedMessageList().count());
    EXPECT_FALSE(windowtest::saveScreenshot(&history, "tab_message_history").isEmpty());

    // Taking control leaves an event in the device's history.
    ASSERT_TRUE(comIsSuccess(CAppManagement::s_pBackend->takeControl()));
    ASSERT_TRUE(firmwareTabsWaitFor(
        [&] {
            events.findChild<QToolButton*>("m_pButton")->click();
            for (int i = 0; i < events.eventList().count(); ++i) {
                if (events.eventList().getEvent(i).getEventId() == 0x10004)
                    return true;
            }
            return false;
        },
        10000));
    EXPECT_GT(firmwareTabRows(events), 0);
    EXPECT_EQ(firmwareTabRows(events), events.eventList().count());
    events.resize(900, 400);
    events.setWindowTitle("Event log");
    events.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&events));
    EXPECT_FALSE(windowtest::saveScreenshot(&events, "tab_event_log").isEmpty());
    CAppManagement::s_pBackend->releaseControl();

    management->slotSetStateApplication(firmwareTabsRequest(3, 103, 310));
    firmwareTabsWaitFor([&] { return current.getStateLayerOne() == 3; }, 10000);
    management.reset();
    factory.reset();
    generator.reset();
    CComAsipMaster::setAccessCodeSettingsFile(QString());
    QDir::setCurrent(previous);
    tabFakeTextHandlerClear();
}

} // namespace

#include "StaticTabsFromFirmware.moc"
