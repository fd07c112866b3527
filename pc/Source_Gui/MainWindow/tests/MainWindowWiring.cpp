// The main window's wiring: every connection of the start-up, static,
// dynamic and generated-tab tables exists; one that cannot be made gives one
// report and the later rows still connect; the dynamic rows are undone with
// the dynamic part; connections whose arguments carry pointers stay direct
// across threads, value connections are queued.
#include "MainWindowTestSupport.h"
#include "Pkg_Language/CGuiMessagePanel.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticEventLog.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticPendingMessages.h"
#include "Source_Gui/CGuiButtonPanel.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "Source_Gui/CGuiLabel.h"
#include "Source_Gui/CGuiVuvudButtons.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "Pkg_SoftwareUpdate/CGuiFrameSoftwareUpdate.h"

#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace mainwindowtest;

namespace {

// A status indicator and a generated tab as the wiring meets them.
class WiringStatusIndicator : public QWidget
{
    Q_OBJECT
signals:
    // Connections written with SIGNAL() and SLOT() are matched by their text at run time. Renaming
    // this signal or changing its parameter would still compile, and the row would then fail to
    // connect.
    void signalRegisterDeviceStatusParameter(CAppParamVal value);
public slots:
    // Empty because only its presence counts: the row needs a slot of this signature to connect
    // to.
    void slotShowReadOutcome(CAppParamVal) {}
};

class WiringGeneratedTab : public QWidget
{
    Q_OBJECT
signals:
    void signalSendParameterValue(CAppParamVal value);
    void signalCheckParameterValue(CAppParamVal value);
    // Unlike the two signals above, this one is a target: the management's signal of the same name
    // is forwarded to it, so the tab passes the answer on without a slot of its own.
    void signalCheckResponseParam(CAppParamVal value);
    void signalUploadFileToDevice(QFileInfo file);
    void signalDownloadFileFromDevice(QFileInfo file);
    // Carries a pointer through which the progress value is handed back.
    void signalGetFileTransferStatus(int* progress);
    void signalInitRcpParameters(QList<CAppStorageParameter*> parameters);
    void signalRegisterParameterValues(CAppParamValList values);
    void signalRegisterUpperLimitsOnce(CAppParamValList values);
    void signalRegisterUpperLimitsCyclic(CAppParamValList values);
    void signalRegisterLowerLimitsOnce(CAppParamValList values);
    void signalRegisterLowerLimitsCyclic(CAppParamValList values);
    void signalReqSaveAllParams();
    void signalReqWriteParams();
    // Qt normalises signatures before it compares them: `const CAppParamValList&` becomes
    // `CAppParamValList`, which is how the row in kWiringTab writes it.
    void signalReqParamLimits(const CAppParamValList& values);
    void signalStartWriteParam(bool noErr);
    // The `const` before a value type is dropped in the same way, so this matches
    // `signalStartSaveParam(qint32, bool)`.
    void signalStartSaveParam(const qint32 total, bool noErr);
    void signalEndSaveParam(bool noErr);
    void signalSaveParamList(const CAppParamValList& values);
public slots:
    // The only slot among the tab's rows. The other connections that end at the tab go to signals.
    void slotGetParamLimits(const CAppParamValList&) {}
};

// One expected connection. `sender` and `receiver` are names that WiringObjects resolves; `signal`
// and `member` are the texts made by SIGNAL() and SLOT(), each with a leading digit that tells Qt
// which of the two it is.
struct WiringRow {
    const char* sender;
    const char* signal;
    const char* receiver;
    const char* member;
};

// Resolves the names of the tables to the objects of a built window.
class WiringObjects
{
public:
    // Takes the objects as they are at this moment, so build it after the window has made the part
    // under test. What is not there yet stays null, and the rows that name it then count as
    // missing. `indicator` and `tab` are needed only by the dynamic and the generated-tab table.
    WiringObjects(CGuiMainWindow& window, QObject& management, QObject* indicator = nullptr, QObject* tab = nullptr)
    {
        // The tabs are known by their place in this list. value() gives null for an index outside
        // the list where operator[] would not be allowed, so a window without its static part can
        // be passed too.
        const QList<C_UiTab*> tabs = window.staticTabs();
        m_objects = {
            {"window", &window},
            {"management", &management},
            {"handler", CMessageHandler::getInstance()},
            {"control", window.controlButton()},
            {"disconnect", window.findChild<QToolButton*>("m_pPushButtonDisconnect")},
            {"vuvud", window.findChild<CGuiVuvudButtons*>("m_pGuiVuvud")},
            {"panel", window.findChild<CGuiButtonPanel*>("m_pGuiButtonPanel")},
            {"startup", window.frameStartup()},
            {"update", window.taskInfo(CGuiMainTaskInfo::kTaskSoftwareUpdate)
                           ? window.taskInfo(CGuiMainTaskInfo::kTaskSoftwareUpdate)->m_pTaskFrame.data()
                           : nullptr},
            {"messages", window.findChild<CGuiMessagePanel*>("m_pMessagePanel")},
            {"logo", window.findChild<CGuiLabel*>("m_pLabelOrvantaLogo")},
            {"pending", tabs.value(0)},
            {"history", tabs.value(1)},
            {"events", tabs.value(2)},
            {"fingerprint", tabs.value(3)},
            {"trending", tabs.value(7)},
            {"softosci", tabs.value(8)},
            {"saveload", tabs.value(9)},
            {"indicator", indicator},
            {"tab", tab},
        };
    }
    // Compares the text of the names, not their addresses, since equal literals need not share one
    // address. An unknown name gives null, so a misspelt row shows up as missing.
    QObject* operator()(const char* name) const
    {
        for (const auto& entry : m_objects) {
            if (qstrcmp(entry.first, name) == 0)
                return entry.second;
        }
        return nullptr;
    }

private:
    // Borrowed pointers: the window, the management and the test keep the objects, and the list
    // must not be used after one of them is gone.
    QList<QPair<const char*, QObject*>> m_objects;
};

// The connections as the window must have made them. A member written as a
// signal ("2...") is a forwarded signal.
const WiringRow kWiringStartup[] = {
    {"management", SIGNAL(signalStateChanged(CAppStateDescriptor)), "window", SLOT(slotSetStateGui(CAppStateDescriptor))},
    {"window", SIGNAL(signalRequestStateChange(CAppStateDescriptor)), "management",
     SLOT(slotSetStateApplication(CAppStateDescriptor))},
    {"handler", SIGNAL(signalShowGuiMessage(CGuiMessage)), "window", SLOT(slotShowGuiMessage(CGuiMessage))},
    {"window", SIGNAL(signalGuiLanguageChanged()), "window", SLOT(slotRetranslate())},
};

// Several signals occur in more than one row, for instance signalShowMessageList for the message
// panel and for the pending tab. Each row names its own receiver, so the rows are checked and
// removed independently. A row added here also changes the expected count of 41, and the 40 of the
// test with the failing row.
const WiringRow kWiringStatic[] = {
    {"management", SIGNAL(signalDisableCurrentTabWidget()), "window", SLOT(slotDisableCurrentTabWidget())},
    {"management", SIGNAL(signalCommandNotSent(int, QString)), "window", SLOT(slotCommandNotSent(int, QString))},
    {"control", SIGNAL(toggled(bool)), "management", SLOT(slotSetInterfaceActive(bool))},
    {"vuvud", SIGNAL(signalChangeVuvudStatus(bool)), "management", SLOT(slotSetVuvud(bool))},
    {"management", SIGNAL(signalSendProgressBarValue(CAppProgressInformation)), "update",
     SIGNAL(signalShowProgress(CAppProgressInformation))},
    {"management", SIGNAL(signalSetDeviceId(CComDeviceInfo)), "window", SLOT(slotSetSelectedDevInfo(CComDeviceInfo))},
    {"startup", SIGNAL(signalRequestStateChange(TeStatesLayerTwo)), "window",
     SLOT(slotRequestChangeStateLayerTwo(TeStatesLayerTwo))},
    {"panel", SIGNAL(signalRequestStateChange(TeStatesLayerThree)), "window",
     SLOT(slotRequestChangeStateLayerThree(TeStatesLayerThree))},
    {"update", SIGNAL(signalRequestStateChange(TeStatesLayerFour)), "window",
     SLOT(slotRequestChangeStateLayerFour(TeStatesLayerFour))},
    {"update", SIGNAL(signalSendFileInformationSoftwareUpdate(CAppFileInformation)), "management",
     SLOT(slotSetFileInformationSoftwareUpdate(CAppFileInformation))},
    {"management", SIGNAL(signalSendVersionDevice(CAppUpdateSWCatalog)), "update",
     SLOT(slotUpdateViewSwVersionCurrDev(CAppUpdateSWCatalog))},
    {"management", SIGNAL(signalSendVersionUpdate(CAppUpdateSWCatalog)), "update",
     SLOT(slotUpdateViewSwVersionUpdate(CAppUpdateSWCatalog))},
    {"window", SIGNAL(signalSendConnectionSettings(CAppConnectionSettings)), "management",
     SLOT(slotSetConnectionSettings(CAppConnectionSettings))},
    {"disconnect", SIGNAL(clicked()), "window", SLOT(slotRequestChangeStateReset())},
    {"logo", SIGNAL(clicked()), "window", SLOT(slotOpenAboutDialog())},
    {"management", SIGNAL(signalShowMessageList(CComMessageList)), "messages",
     SLOT(slotShowDeviceMessage(CComMessageList))},
    {"messages", SIGNAL(signalRequestShowMessageTab()), "window", SLOT(slotShowMessagesTab())},
    {"management", SIGNAL(signalNewParameterInformation(CAppParamValList)), "window",
     SLOT(slotNewParameterInformation(CAppParamValList))},
    {"history", SIGNAL(signalStaticTabButtonAction()), "management", SLOT(slotSendRequestMessageHistory())},
    {"pending", SIGNAL(signalStaticTabButtonAction()), "management", SLOT(slotResetCurrentMessages())},
    {"events", SIGNAL(signalStaticTabButtonAction()), "management", SLOT(slotSendRequestEventLog())},
    {"management", SIGNAL(signalShowMessageList(CComMessageList)), "pending", SLOT(slotShowMessages(CComMessageList))},
    {"management", SIGNAL(signalShowMessageHistory(CComMessageList)), "history",
     SLOT(slotShowMessages(CComMessageList))},
    {"management", SIGNAL(signalShowEventLog(CComEventList)), "events", SLOT(slotShowEvents(CComEventList))},
    {"management", SIGNAL(signalReceivedParameterList(CComParamValList, QObject*, int)), "fingerprint",
     SLOT(slotProcessParameterResponse(CComParamValList, QObject*, int))},
    {"fingerprint", SIGNAL(signalRequestParamValues(CComParamDefList, int)), "management",
     SLOT(slotGetParameters(CComParamDefList, int))},
    {"pending", SIGNAL(signalSaveData(QFileInfo, CComMessageList*)), "management",
     SLOT(slotSaveMessageListToCsvFile(QFileInfo, CComMessageList*))},
    {"history", SIGNAL(signalSaveData(QFileInfo, CComMessageList*)), "management",
     SLOT(slotSaveMessageListToCsvFile(QFileInfo, CComMessageList*))},
    {"events", SIGNAL(signalSaveData(QFileInfo, CComEventList*)), "management",
     SLOT(slotSaveEventListToCsvFile(QFileInfo, CComEventList*))},
    {"window", SIGNAL(signalGuiLanguageChanged()), "pending", SLOT(slotRetranslate())},
    {"window", SIGNAL(signalGuiLanguageChanged()), "history", SLOT(slotRetranslate())},
    {"window", SIGNAL(signalGuiLanguageChanged()), "events", SLOT(slotRetranslate())},
    {"window", SIGNAL(signalGuiLanguageChanged()), "fingerprint", SLOT(slotRetranslate())},
    {"window", SIGNAL(signalGuiLanguageChanged()), "saveload", SLOT(slotRetranslate())},
    {"window", SIGNAL(signalGuiLanguageChanged()), "trending", SLOT(slotRetranslate())},
    {"window", SIGNAL(signalGuiLanguageChanged()), "softosci", SLOT(slotRetranslate())},
    {"window", SIGNAL(signalGuiLanguageChanged()), "update", SLOT(slotRetranslate())},
    {"management", SIGNAL(signalReqAllDynTabs()), "window", SLOT(slotReqAllDynTabs())},
    {"window", SIGNAL(signalGetAllDynTabs(QList<CAppDynTabRequests*>)), "management",
     SLOT(slotSaveParamOfDynTabs(QList<CAppDynTabRequests*>))},
    // The data visualisation tabs always hear of the current backend.
    {"management", SIGNAL(signalBackendChanged(CComAbstractBackend*)), "trending",
     SLOT(slotSetPBackend(CComAbstractBackend*))},
    {"management", SIGNAL(signalBackendChanged(CComAbstractBackend*)), "softosci",
     SLOT(slotSetPBackend(CComAbstractBackend*))},
};

// The first two rows end with the indicator, as Qt drops the connections of a deleted object. The
// third joins the management and the window, which both outlive it, so clearDynamicPart() has to
// undo that one explicitly. Otherwise a second indicator would leave it connected twice.
const WiringRow kWiringDynamic[] = {
    {"indicator", SIGNAL(signalRegisterDeviceStatusParameter(CAppParamVal)), "management",
     SLOT(slotRegisterDeviceStatusParameter(CAppParamVal))},
    {"management", SIGNAL(signalShowDeviceStatus(CAppParamVal)), "indicator", SLOT(slotShowReadOutcome(CAppParamVal))},
    {"management", SIGNAL(signalDeviceStatus(CComGeneratorStatus)), "window", SLOT(slotDeviceStatus(CComGeneratorStatus))},
};

// The rows run both ways: requests go from the tab to the management, while answers and the
// progress of saving come back, mostly from signal to signal. One row starts at the window itself.
// With 20 rows, a tab that offers none of these members must give 20 reports.
const WiringRow kWiringTab[] = {
    {"tab", SIGNAL(signalSendParameterValue(CAppParamVal)), "management", SLOT(slotSendParameterValue(CAppParamVal))},
    {"tab", SIGNAL(signalCheckParameterValue(CAppParamVal)), "management", SLOT(slotCheckParameterValue(CAppParamVal))},
    {"management", SIGNAL(signalCheckResponseParam(CAppParamVal)), "tab", SIGNAL(signalCheckResponseParam(CAppParamVal))},
    {"tab", SIGNAL(signalUploadFileToDevice(QFileInfo)), "management", SLOT(slotUploadFileToDevice(QFileInfo))},
    {"tab", SIGNAL(signalDownloadFileFromDevice(QFileInfo)), "management", SLOT(slotLoadFileFromDevice(QFileInfo))},
    {"tab", SIGNAL(signalGetFileTransferStatus(int*)), "management", SLOT(slotGetFileTransferProgressValue(int*))},
    {"window", SIGNAL(signalInitRcpParameters(QList<CAppStorageParameter*>)), "tab",
     SIGNAL(signalInitRcpParameters(QList<CAppStorageParameter*>))},
    {"tab", SIGNAL(signalRegisterParameterValues(CAppParamValList)), "management",
     SLOT(slotRegisterParameterValues(CAppParamValList))},
    {"tab", SIGNAL(signalRegisterUpperLimitsOnce(CAppParamValList)), "management",
     SLOT(slotRegisterParameterUpperLimitsOnce(CAppParamValList))},
    {"tab", SIGNAL(signalRegisterUpperLimitsCyclic(CAppParamValList)), "management",
     SLOT(slotRegisterParameterUpperLimitsCyclic(CAppParamValList))},
    {"tab", SIGNAL(signalRegisterLowerLimitsOnce(CAppParamValList)), "management",
     SLOT(slotRegisterParameterLowerLimitsOnce(CAppParamValList))},
    {"tab", SIGNAL(signalRegisterLowerLimitsCyclic(CAppParamValList)), "management",
     SLOT(slotRegisterParameterLowerLimitsCyclic(CAppParamValList))},
    {"tab", SIGNAL(signalReqSaveAllParams()), "management", SLOT(slotReqSaveAllParams())},
    {"tab", SIGNAL(signalReqWriteParams()), "management", SLOT(slotReqWriteParams())},
    {"tab", SIGNAL(signalReqParamLimits(CAppParamValList)), "management", SLOT(slotReqParamLimits(CAppParamValList))},
    {"management", SIGNAL(signalGetParamLimits(CAppParamValList)), "tab", SLOT(slotGetParamLimits(CAppParamValList))},
    {"management", SIGNAL(signalStartWriteParam(bool)), "tab", SIGNAL(signalStartWriteParam(bool))},
    {"management", SIGNAL(signalStartSaveParam(qint32, bool)), "tab", SIGNAL(signalStartSaveParam(qint32, bool))},
    {"management", SIGNAL(signalEndSaveParam(bool)), "tab", SIGNAL(signalEndSaveParam(bool))},
    {"management", SIGNAL(signalSaveParamList(CAppParamValList)), "tab", SIGNAL(signalSaveParamList(CAppParamValList))},
};

// How many rows of the table are connected (each found connection is
// removed in passing).
template <size_t N>
int wiringConnectedRows(const WiringRow (&rows)[N], const WiringObjects& objects, QStringList* missing)
{
    // The result and the entries added to `missing` together make up the N rows. `missing` is
    // added to, not cleared, so one list can collect the gaps of several tables; it must not be
    // null.
    int connected = 0;
    for (const WiringRow& row : rows) {
        QObject* sender = objects(row.sender);
        QObject* receiver = objects(row.receiver);
        // The null checks come first, because Qt answers a null sender or receiver with a warning.
        // disconnect() is the test itself: true means that a connection was there. It takes away
        // all that match, so a row made twice still counts once, and a second pass over the same
        // table would find nothing.
        if (sender && receiver && QObject::disconnect(sender, row.signal, receiver, row.member))
            ++connected;
        else
            missing->append(QString("%1 %2").arg(row.sender, row.signal + 1));
    }
    return connected;
}

// The management is not a member here, as one test needs the base class instead. The tests declare
// it before the window, so that the window is destroyed first.
class MainWindowWiringTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(copyData()); }
    ReportLog reports;
};

TEST_F(MainWindowWiringTest, EveryRowOfTheStartupAndStaticTablesIsConnected)
{
    FakeWindowManagement management;
    CGuiMainWindow window(&management);
    ASSERT_TRUE(reachStartFrame(window, management));
    EXPECT_EQ(reports.count(TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION), 0);
    const WiringObjects objects(window, management);
    QStringList missing;
    // Counting takes the connections away, so these two lines come last: afterwards the window no
    // longer hears the management.
    EXPECT_EQ(wiringConnectedRows(kWiringStartup, objects, &missing), 4) << missing.join('\n').toStdString();
    EXPECT_EQ(wiringConnectedRows(kWiringStatic, objects, &missing), 41) << missing.join('\n').toStdString();
}

TEST_F(MainWindowWiringTest, DynamicRowsAreMadeWithTheIndicatorAndUndoneWithTheDynamicPart)
{
    FakeWindowManagement management;
    CGuiMainWindow window(&management);
    ASSERT_TRUE(reachStartFrame(window, management));
    // Created with new and never deleted here: the window takes it over in setStatusIndicator()
    // and deletes it in clearDynamicPart(), which the QPointer below makes visible.
    auto* indicator = new WiringStatusIndicator;
    QPointer<QWidget> guard = indicator;
    window.setStatusIndicator(indicator);
    EXPECT_EQ(indicator->objectName(), "m_pGuiStatus");
    // Adding a widget to a layout makes the widget that carries the layout its parent.
    EXPECT_EQ(indicator->parent(), window.findChild<QFrame*>("m_pFrameStatus")) << "in the status frame's layout";
    // The rows work: the status parameter reaches the management.
    emit indicator->signalRegisterDeviceStatusParameter(CAppParamVal());
    // Can be asked at once: sender and receiver live in the same thread, so the slot has run
    // before the emission returns.
    EXPECT_TRUE(management.calls.contains("deviceStatusParameter"));

    window.clearDynamicPart();
    EXPECT_TRUE(guard.isNull()) << "the indicator goes with the dynamic part";
    EXPECT_EQ(reports.count(TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION), 0);
    // Nothing of the three rows is left: the window no longer hears the status.
    EXPECT_FALSE(QObject::disconnect(&management, SIGNAL(signalDeviceStatus(CComGeneratorStatus)), &window,
                                     SLOT(slotDeviceStatus(CComGeneratorStatus))));

    // A second indicator is wired again, row for row.
    auto* second = new WiringStatusIndicator;
    window.setStatusIndicator(second);
    // Built only now, so that "indicator" stands for the second one; the first is already deleted.
    const WiringObjects objects(window, management, second);
    QStringList missing;
    EXPECT_EQ(wiringConnectedRows(kWiringDynamic, objects, &missing), 3) << missing.join('\n').toStdString();
}

TEST_F(MainWindowWiringTest, EveryRowOfAGeneratedTabIsConnected)
{
    FakeWindowManagement management;
    CGuiMainWindow window(&management);
    // Declared after the window and so destroyed before it; Qt then drops what is still connected
    // to it.
    WiringGeneratedTab tab;
    // Called directly, without the road to the start frame: the rows need only the window, the
    // management and the tab.
    window.connectSignalsToSlotsDynamicTabs(&tab);
    EXPECT_EQ(reports.count(TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION), 0);
    const WiringObjects objects(window, management, nullptr, &tab);
    QStringList missing;
    EXPECT_EQ(wiringConnectedRows(kWiringTab, objects, &missing), 20) << missing.join('\n').toStdString();
}

TEST_F(MainWindowWiringTest, OneFailedRowIsReportedOnceAndTheLaterRowsStillConnect)
{
    // The missing slot makes one connection fail at run time, while the code still compiles
    // because the slot is named only by its text.
    FakeWindowManagementBase management; // without slotSetVuvud(bool)
    CGuiMainWindow window(&management);
    // The static rows are made on this road, so the report can be expected only after it.
    ASSERT_TRUE(reachStartFrame(window, management));
    ASSERT_EQ(reports.count(TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION), 1);
    // The details name the function that made the connections, which tells a maintainer which
    // table to look at.
    EXPECT_TRUE(reports.detailsOf(TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION).contains("connectSignalsToSlotsStatic"));
    EXPECT_EQ(reports.messages.size(), 1);
    const WiringObjects objects(window, management);
    QStringList missing;
    // 41 rows less the one for vuvud. That row is the fourth of the table, so the 37 rows after it
    // are shown to connect in spite of the failure.
    EXPECT_EQ(wiringConnectedRows(kWiringStatic, objects, &missing), 40);
    // Stops the test on any other size, because the next line reads the first entry.
    ASSERT_EQ(missing.size(), 1);
    EXPECT_TRUE(missing[0].startsWith("vuvud signalChangeVuvudStatus")) << missing[0].toStdString();
}

TEST_F(MainWindowWiringTest, GeneratedTabOfAnotherKindReportsEachMissingRow)
{
    FakeWindowManagement management;
    CGuiMainWindow window(&management);
    // A plain QObject has none of the tab's signals and slots, so the rows fail whether the tab
    // would be their sender or their receiver.
    QObject notATab;
    window.connectSignalsToSlotsDynamicTabs(&notATab);
    // The handler shows each of them (its clock moves on between reports).
    EXPECT_EQ(reports.count(TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION), 20);
    // A null tab is handled like a wrong one: 20 more reports, 20 + 20 = 40 in all, and no crash.
    window.connectSignalsToSlotsDynamicTabs(nullptr);
    EXPECT_EQ(reports.count(TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION), 40);
}

TEST_F(MainWindowWiringTest, AnnouncementInsideARequestIsTakenWithoutBlocking)
{
    FakeWindowManagement management;
    CGuiMainWindow window(&management);
    // A management that enters and announces the state inside the request.
    QObject::connect(&window, &CGuiMainWindow::signalRequestStateChange, &window,
                     [&window](CAppStateDescriptor state) { window.slotSetStateGui(state); });
    window.slotRequestChangeStateLayerThree(kStateLayerThreeDiagnosis);
    // Read without waiting or turning the event loop: the state has to be taken over by the time
    // the request returns.
    EXPECT_EQ(window.stateGui().getStateLayerThree(), kStateLayerThreeDiagnosis);
    // The same nesting for a reset, where layer one changes instead of layer three.
    window.slotRequestChangeStateReset();
    EXPECT_EQ(window.stateGui().getStateLayerOne(), kStateLayerOneReset);
}

// Emits in a thread of its own and waits for the emission to end.
void wiringEmitInThread(const std::function<void()>& emitter)
{
    // create() only prepares the thread; it belongs to the caller, who has to start and delete it.
    QThread* thread = QThread::create(emitter);
    thread->start();
    thread->wait();
    // Only after wait(), since deleting a QThread that still runs ends the program.
    delete thread;
}

TEST_F(MainWindowWiringTest, PointerRowsAreDirectAndValueRowsQueuedAcrossThreads)
{
    FakeWindowManagement management;
    CGuiMainWindow window(&management);
    ASSERT_TRUE(reachStartFrame(window, management));
    const QList<C_UiTab*> tabs = window.staticTabs();
    auto* pending = qobject_cast<C_UiTabStaticPendingMessages*>(tabs.value(0));
    auto* events = qobject_cast<C_UiTabStaticEventLog*>(tabs.value(2));
    auto* vuvud = window.findChild<CGuiVuvudButtons*>("m_pGuiVuvud");
    // A null here means that a tab is not at the expected index or has another type; the emitters
    // below would use it unchecked.
    ASSERT_TRUE(pending && events && vuvud);

    const struct {
        const char* call;
        std::function<void()> emitter;
        bool direct;
    } cases[] = {
        {"saveMessages", [&] { CComMessageList list; emit pending->signalSaveData(QFileInfo("m.csv"), &list); }, true},
        {"saveEvents", [&] { CComEventList list; emit events->signalSaveData(QFileInfo("e.csv"), &list); }, true},
        {"saveDynTabs", [&] { emit window.signalGetAllDynTabs({}); }, true},
        {"vuvud", [&] { emit vuvud->signalChangeVuvudStatus(true); }, false},
        {"resetMessages", [&] { emit pending->signalStaticTabButtonAction(); }, false},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so that an entry of an earlier one cannot satisfy the check.
        management.calls.clear();
        QThread* emitterThread = nullptr;
        wiringEmitInThread([&] {
            // Noted inside the thread, before the emission. The thread is deleted when the helper
            // returns, so the pointer is good only for comparing.
            emitterThread = QThread::currentThread();
            c.emitter();
        });
        if (c.direct) {
            // No wait here: a direct slot has run within the emission, before the thread ended.
            ASSERT_TRUE(management.calls.contains(c.call)) << c.call << " ran inside the emission";
            // Being logged is not enough; the slot must also have run in the emitting thread.
            EXPECT_EQ(management.lastThread, emitterThread) << c.call;
        } else {
            // Checked before the wait below, as the order is the proof: the call is still queued
            // because this thread has not handled events since the emission.
            EXPECT_FALSE(management.calls.contains(c.call)) << c.call << " waits for the receiver's thread";
            ASSERT_TRUE(pcWaitFor([&] { return management.calls.contains(c.call); })) << c.call;
            // A queued slot runs in the thread its receiver lives in, and the management was
            // created in this one.
            EXPECT_EQ(management.lastThread, QThread::currentThread()) << c.call;
        }
    }
}

} // namespace

#include "MainWindowWiring.moc"
