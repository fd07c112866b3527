// The application management's device operations against a scripted
// device: message history and event log, the error reset, the CSV export
// inside the tab's emit, file-transfer starts and the progress query whose
// exception reaches its emitter, and the software-update services (the
// archive transfer's state 807, the readers of the update state and total
// amount, the progress getters).
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppSoftwareUpdate.h"
#include "Source_App/CException.h"
#include "Source_Com/ComParameterIndices.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "fakes/DevOpsFakeBackend.h"
#include "ManagementHarness.h"
#include "ReportRecorder.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/WindowTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>
#include <vector>

namespace {

// A failure that no filter of the message handler drops.
constexpr E_ComErrorCode kDevOpsFailure = TOOL_ERROR_ETHERNET_REMOTE_HOST_CLOSED;

// Drives the management through its slots and plain calls while the test keeps a pointer to the
// backend behind it. A test sets the result the backend is to give, makes one call and then
// compares three records: the backend's call list, the codes of the reports and the announced
// states. SetUp brings the link to the connected state and empties the first two records, but not
// the states. The records grow until cleared, so a test that repeats a call clears them before
// each round.
class AppManagementDeviceOperations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fixture keeps only a plain pointer and never deletes the backend. The pointer is
        // good until slotBackendChanged(nullptr), after which a test must not use it.
        backend = new DevOpsFakeBackend();
        backend->system.deviceType = 2;
        backend->system.integrationLevel = 3;
        CAppConnectionSettings settings;
        settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
        management->slotSetConnectionSettings(settings);
        management->slotBackendChanged(backend);
        // The new state is not there when this call returns, so the next line waits for it. That
        // wait is an ASSERT because back() on an empty vector would be undefined.
        management->slotSetStateApplication(mgmtRequest(kStateLayerOneDisconnected, kStateLayerTwoConnectDevice));
        ASSERT_TRUE(pcWaitFor([&] { return !states.states.empty(); }));
        ASSERT_EQ(states.states.back(), mgmtState(2, 202, 302));
        // Connecting talks to the device too. Without this the exact call lists and report lists
        // in the tests would begin with entries from the connect.
        backend->calls.clear();
        reports.reports.clear();
    }
    void TearDown() override
    {
        // Runs also when an ASSERT in SetUp failed, and a second time for a test that has already
        // removed its backend.
        if (management)
            management->slotBackendChanged(nullptr);
    }

    // Gives the codes in the order of arrival, so comparing the whole vector also catches a report
    // too many, one missing or two swapped.
    std::vector<int> codes() const
    {
        std::vector<int> c;
        for (const RecordedReport& r : reports.reports)
            c.push_back(r.code);
        return c;
    }

    windowtest::QtWarningGuard warnings;
    GuiThreadWatchdog watchdog;
    // Declared before the management and therefore destroyed after it: a report made while the
    // management goes down still finds its recorder.
    ReportRecorder reports;
    std::unique_ptr<CAppManagement> management = std::make_unique<CAppManagement>();
    // Takes the pointer from the member above, so the order of these two declarations must stay.
    MgmtStateRecorder states{management.get()};
    DevOpsFakeBackend* backend = nullptr;
};

// --- message history, event log, reset ------------------------------------------------

TEST_F(AppManagementDeviceOperations, HistoryAndEventLogAreShownAfterEveryReadAndEachFailureIsReported)
{
    CComMessage message;
    message.setMessageId(7);
    backend->history.addMessage(message);
    CComEvent event;
    // Needs more than 16 bits: 0x10005 cut to 16 bits would come out as 5 and fail the comparison
    // below.
    event.setEventId(0x10005);
    backend->events.addEvent(event);
    std::vector<CComMessageList> histories;
    std::vector<CComEventList> logs;
    // A connection to a lambda without a context object is direct, so the list is recorded within
    // the emit. The size checks after the slot calls need no waiting for that reason.
    QObject::connect(management.get(), &CAppManagement::signalShowMessageHistory,
                     [&](CComMessageList l) { histories.push_back(l); });
    QObject::connect(management.get(), &CAppManagement::signalShowEventLog,
                     [&](CComEventList l) { logs.push_back(l); });

    // The result of both reads; the codes shown (5, not connected, is muted
    // by the message handler; a time-out is shown: an empty history must not
    // look like the device's own).
    struct Row {
        E_ComErrorCode result;
        std::vector<int> shown;
    };
    // The same four results are given to both reads. Only the time-out and the closed connection
    // are to appear as codes, while the lists are expected in every row.
    const Row rows[] = {{TOOL_ERROR_COM_NONE, {}},
                        {TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT, {TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT}},
                        {kDevOpsFailure, {kDevOpsFailure}},
                        {TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED, {}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.result);
        histories.clear();
        logs.clear();
        backend->historyResult = row.result;
        backend->eventsResult = row.result;
        backend->calls.clear();
        reports.reports.clear();
        management->slotSendRequestMessageHistory();
        EXPECT_EQ(codes(), row.shown);
        // Cleared between the two slots, so that a code shown by the history read cannot count for
        // the event log.
        reports.reports.clear();
        management->slotSendRequestEventLog();
        EXPECT_EQ(codes(), row.shown);
        // One read per slot, in the order of the clicks: a failed or timed-out read is not
        // repeated.
        EXPECT_EQ(backend->calls, QStringList({"readMessageHistory 4", "readEventHistory"}));
        // Shown inside the call, with what the backend had read.
        ASSERT_EQ(histories.size(), 1u);
        // Holds for the failing rows as well: the list goes out whatever code the read returned.
        ASSERT_EQ(histories[0].count(), 1);
        EXPECT_EQ(histories[0].getMessage(0).getMessageId(), 7);
        ASSERT_EQ(logs.size(), 1u);
        ASSERT_EQ(logs[0].count(), 1);
        EXPECT_EQ(logs[0].getEvent(0).getEventId(), 0x10005u);
    }

    // Without a backend: empty lists and no box.
    management->slotBackendChanged(nullptr);
    // The backend has been given up by the line above; dropping the pointer keeps later lines from
    // using it.
    backend = nullptr;
    histories.clear();
    logs.clear();
    reports.reports.clear();
    management->slotSendRequestMessageHistory();
    management->slotSendRequestEventLog();
    ASSERT_EQ(histories.size(), 1u);
    EXPECT_EQ(histories[0].count(), 0);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].count(), 0);
    EXPECT_TRUE(reports.reports.empty());
}

// (a reset that timed out was sent: the generator may still carry it out,
// 13, with the link's code in the details)
TEST_F(AppManagementDeviceOperations, AFailedResetIsReportedWithItsPlace)
{
    for (E_ComErrorCode result : {TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT, kDevOpsFailure}) {
        SCOPED_TRACE(result);
        reports.reports.clear();
        backend->resetResult = result;
        management->slotResetCurrentMessages();
        // Only the time-out changes its code on the way to the report; the closed connection is
        // shown as it came.
        const int shown = result == TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT ? TOOL_ERROR_COM_SENT_NOT_ANSWERED : result;
        ASSERT_EQ(codes(), std::vector<int>({shown}));
        // The report's own code is 13 here, so the details are the one place where the time-out
        // can still be recognised.
        if (shown == TOOL_ERROR_COM_SENT_NOT_ANSWERED)
            EXPECT_TRUE(reports.reports[0].details.contains("(0x0185)")) << reports.reports[0].details.toStdString();
        EXPECT_TRUE(reports.reports[0].details.contains("- function: slotResetCurrentMessages"));
        // A fixed number compared with the place named in the report. When that place moves, this
        // text has to move with it; the same goes for the other line numbers in these tests.
        EXPECT_TRUE(reports.reports[0].details.contains("- line: 1880"));
    }
    reports.reports.clear();
    backend->resetResult = TOOL_ERROR_COM_NONE;
    management->slotResetCurrentMessages();
    EXPECT_TRUE(reports.reports.empty());
}

// --- CSV export inside the emit -----------------------------------------------------------

TEST_F(AppManagementDeviceOperations, TheCsvFileIsCompleteWhenTheEmitReturnsAndItsFailureReachesTheTab)
{
    QTemporaryDir folder;
    DevOpsRequester tab;
    // Two signals share the name signalSaveData, and qOverload picks one by its list type. Sender
    // and receiver live in the same thread, so the slot runs inside the emit, while the pointer to
    // the local list is still good.
    QObject::connect(&tab, qOverload<QFileInfo, CComMessageList*>(&DevOpsRequester::signalSaveData),
                     management.get(), &CAppManagement::slotSaveMessageListToCsvFile);
    QObject::connect(&tab, qOverload<QFileInfo, CComEventList*>(&DevOpsRequester::signalSaveData),
                     management.get(), &CAppManagement::slotSaveEventListToCsvFile);
    CComMessageList messages;
    for (int id = 1; id <= 3; ++id) {
        CComMessage message;
        message.setMessageId(id);
        messages.addMessage(message);
    }
    CComEventList events;
    CComEvent event;
    events.addEvent(event);
    // The same event twice on purpose: equal entries are not merged, each gets its own line.
    events.addEvent(event);

    struct Row {
        const char* name;
        std::function<void(const QFileInfo&)> emitIt;
        int lines; // title and device (6), column names, one line per entry
    };
    const Row rows[] = {
        {"messages.csv", [&](const QFileInfo& f) { emit tab.signalSaveData(f, &messages); }, 7 + 3},
        {"events.csv", [&](const QFileInfo& f) { emit tab.signalSaveData(f, &events); }, 7 + 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QFileInfo target(folder.filePath(row.name));
        row.emitIt(target);
        QFile file(target.absoluteFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
        // The line end after the last entry would give one empty part more, which SkipEmptyParts
        // drops. Three messages thus give 7 + 3 = 10 parts, two events 9.
        EXPECT_EQ(QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts).size(), row.lines);

        // A file that cannot be opened, or a full disk: the writer's
        // exception comes back out of the emit, to the tab, and the file
        // written before is kept.
        file.seek(0);
        // The content to compare with after each failed export; it must be taken before the first
        // of them.
        const QByteArray written = file.readAll();
        for (const bool fullDisk : {false, true}) {
            SCOPED_TRACE(fullDisk ? "full disk" : "no folder");
            int caught = 0;
            try {
                if (fullDisk) {
                    // The limit object lives in this block only. The exception destroys it before
                    // the catch block runs, so the comparison below is done without it.
                    FileSizeLimit disk(16);
                    row.emitIt(target);
                } else {
                    row.emitIt(QFileInfo(folder.filePath("no-such-folder/") + row.name));
                }
            } catch (const CException& failure) {
                caught = failure.getErrorCode();
            }
            EXPECT_EQ(caught, TOOL_ERROR_FILE_WRITE_ERROR);
            QFile kept(target.absoluteFilePath());
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), written);
        }
    }
    EXPECT_TRUE(reports.reports.empty());
}

// --- file transfer ----------------------------------------------------------------------------

TEST_F(AppManagementDeviceOperations, TransferStartsNameTheDeviceObjectByTheFileNameAndFailuresAreReported)
{
    DevOpsRequester tab;
    QObject::connect(&tab, &DevOpsRequester::signalUploadFileToDevice, management.get(),
                     &CAppManagement::slotUploadFileToDevice);
    QObject::connect(&tab, &DevOpsRequester::signalDownloadFileFromDevice, management.get(),
                     &CAppManagement::slotLoadFileFromDevice);
    emit tab.signalUploadFileToDevice(QFileInfo("/data/update.bin"));
    emit tab.signalDownloadFileFromDevice(QFileInfo("/data/log.txt"));
    // Both calls name the source first and the target second. The upload gives the local path and
    // then the bare name, the download the bare name and then the local path.
    EXPECT_EQ(backend->calls,
              QStringList({"uploadFile /data/update.bin update.bin", "downloadFile log.txt /data/log.txt"}));
    EXPECT_TRUE(reports.reports.empty());

    // Every failure to start is shown, a time-out (as sent but not
    // answered, 13) and "not offered" (8) included.
    for (E_ComErrorCode result :
         {TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE, TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT, TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS}) {
        SCOPED_TRACE(result);
        backend->transferResult = result;
        reports.reports.clear();
        emit tab.signalUploadFileToDevice(QFileInfo("/data/update.bin"));
        emit tab.signalDownloadFileFromDevice(QFileInfo("/data/log.txt"));
        const int shown = result == TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT ? TOOL_ERROR_COM_SENT_NOT_ANSWERED : result;
        // One report for each start, upload first, which is why index 0 and index 1 below carry
        // different places.
        ASSERT_EQ(codes(), std::vector<int>({shown, shown}));
        EXPECT_TRUE(reports.reports[0].details.contains("- line: 1713"));
        EXPECT_TRUE(reports.reports[1].details.contains("- line: 1736"));
    }
}

TEST_F(AppManagementDeviceOperations, TheProgressQueryWritesThroughThePointerAndItsExceptionReachesTheEmitter)
{
    DevOpsRequester button;
    QObject::connect(&button, &DevOpsRequester::signalGetFileTransferStatus, management.get(),
                     &CAppManagement::slotGetFileTransferProgressValue);
    backend->progress = 40;
    // A value the backend never gives here, so 40 can only have come through the pointer.
    int progress = -7;
    emit button.signalGetFileTransferStatus(&progress);
    EXPECT_EQ(progress, 40);

    // A backend without file transfer answers 8: the exception leaves the
    // emit; nothing is shown by the management.
    backend->progressResult = TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    int caught = 0;
    QString place;
    try {
        emit button.signalGetFileTransferStatus(&progress);
    } catch (const CException& failure) {
        caught = failure.getErrorCode();
        // The lines of the exception are joined into one text, so the search does not depend on
        // which of them names the place.
        place = failure.getLines().join(QString());
    }
    EXPECT_EQ(caught, TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE);
    EXPECT_TRUE(place.contains("- line: 1761"));
    EXPECT_TRUE(reports.reports.empty());
}

TEST_F(AppManagementDeviceOperations, ThePollPausesWhileTheBackendReportsATransfer)
{
    backend->transferActive = true;
    management->slotCheckCyclicDeviceParams();
    // The call list is not cleared between the two polls, so the check for absence has to come
    // first. In the other order the entry of the running poll would still be found.
    EXPECT_FALSE(backend->calls.contains("readGeneratorStatus")) << backend->calls.join(", ").toStdString();
    backend->transferActive = false;
    management->slotCheckCyclicDeviceParams();
    EXPECT_TRUE(backend->calls.contains("readGeneratorStatus"));
}

// --- software update ------------------------------------------------------------------------------

TEST_F(AppManagementDeviceOperations, OnlyAStartedArchiveTransferEntersItsState)
{
    CAppFileInformation information;
    information.setUpdateFilePath("/data/System.tar.bz2");
    management->slotSetFileInformationSoftwareUpdate(information);
    EXPECT_EQ(management->softwareUpdate()->getFileInformation().getUpdateFilePath(), "/data/System.tar.bz2");

    // A failed start: one message, no 807 (the poll would pause for a
    // transfer that never started).
    backend->transferResult = kDevOpsFailure;
    // SetUp leaves the states of the connect in the recorder; they must go before "no state
    // announced" can be checked.
    states.states.clear();
    // Takes no argument: the path comes from the file information stored above, as the backend
    // call shows.
    EXPECT_EQ(management->startUploadSoftwareUpdate(), kDevOpsFailure);
    EXPECT_EQ(backend->calls, QStringList({"updateSoftware /data/System.tar.bz2"}));
    ASSERT_EQ(codes(), std::vector<int>({kDevOpsFailure}));
    EXPECT_TRUE(reports.reports[0].details.contains("- line: 311"));
    EXPECT_TRUE(states.states.empty());
    EXPECT_NE(management->currentState().getStateLayerFourSoftwareUpdate(),
              kStateLayerFourSoftwareUpdateArchiveTransfer);

    backend->transferResult = TOOL_ERROR_COM_NONE;
    reports.reports.clear();
    EXPECT_EQ(management->startUploadSoftwareUpdate(), TOOL_ERROR_COM_NONE);
    // Checked without waiting, so the state has to be announced before the start returns.
    ASSERT_EQ(states.states.size(), 1u);
    EXPECT_EQ(states.states[0].upd, kStateLayerFourSoftwareUpdateArchiveTransfer);
    EXPECT_TRUE(reports.reports.empty());
    // The status poll reads nothing while the archive goes.
    backend->calls.clear();
    // The test does not touch transferActive; the pause is expected from the state just entered.
    management->slotCheckCyclicDeviceParams();
    EXPECT_FALSE(backend->calls.contains("readGeneratorStatus"));
}

TEST_F(AppManagementDeviceOperations, UpdateCommandAndProgressGettersReportAsTheirRulesSay)
{
    struct Row {
        E_ComErrorCode result;
        std::vector<int> start;    // startSoftwareUpdate
        std::vector<int> download; // getDownloadProgressValue
        std::vector<int> update;   // getUpdateProgressValue: time-outs stay quiet
    };
    // A time-out keeps its own code in the first two columns, unlike the reset, which turns it
    // into 13. Both getters are fed by the same progressResult, so their difference comes from the
    // management.
    const Row rows[] = {
        {TOOL_ERROR_COM_NONE, {}, {}, {}},
        {TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT, {TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT}, {TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT}, {}},
        {kDevOpsFailure, {kDevOpsFailure}, {kDevOpsFailure}, {kDevOpsFailure}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.result);
        backend->updateResult = row.result;
        backend->progressResult = row.result;
        backend->progress = 55;
        reports.reports.clear();
        management->startSoftwareUpdate();
        EXPECT_EQ(codes(), row.start);
        reports.reports.clear();
        int progress = -1;
        management->getDownloadProgressValue(&progress);
        EXPECT_EQ(codes(), row.download);
        // Expected in the failing rows too: the value the backend wrote reaches the caller along
        // with the report.
        EXPECT_EQ(progress, 55);
        reports.reports.clear();
        progress = -1;
        management->getUpdateProgressValue(&progress);
        EXPECT_EQ(codes(), row.update);
        EXPECT_EQ(progress, 55);
    }
    CComGeneratorStatus status;
    backend->controlHeld = true;
    EXPECT_EQ(management->readGeneratorStatus(&status), TOOL_ERROR_COM_NONE);
    EXPECT_TRUE(status.isControlActive());
}

TEST_F(AppManagementDeviceOperations, UpdateStateAndTotalAmountReadersNeverReport)
{
    backend->typed[{kParamSoftwareUpdateState, 1}] = CComVariant(quint32(3), CComVariant::uint8);
    // Above the signed 32-bit limit of 2147483647 but within the unsigned one; read as signed it
    // would become -294967296.
    backend->typed[{kParamUpdateTotalAmount, 1}] = CComVariant(quint32(4000000000u), CComVariant::uint32);
    EXPECT_EQ(management->readSoftwareUpdateState(), 3);
    EXPECT_EQ(management->readSoftwareUpdateTotalAmount(), 4000000000u);
    EXPECT_EQ(backend->calls, QStringList({"readParameter 22.1", "readParameter 26.1"}));

    // A failed read: 0, no message.
    backend->readResult = kDevOpsFailure;
    // The values 3 and 4000000000 are still stored in the backend, so the zeros can only stem from
    // the failed read.
    EXPECT_EQ(management->readSoftwareUpdateState(), 0);
    EXPECT_EQ(management->readSoftwareUpdateTotalAmount(), 0u);
    EXPECT_TRUE(reports.reports.empty());

    // The older serial generators take no update from the program: idle,
    // without asking for their parameter 22 (something else there).
    backend->readResult = TOOL_ERROR_COM_NONE;
    backend->calls.clear();
    for (auto type : {CAppConnectionSettings::e_bt_5ByteSerial, CAppConnectionSettings::e_bt_VlSerial,
                      CAppConnectionSettings::e_bt_ZR4400Serial}) {
        CAppConnectionSettings older;
        older.setBackendType(type);
        management->slotSetConnectionSettings(older);
        // The backend would answer 3 now, so 0 shows that the type alone decided.
        EXPECT_EQ(management->readSoftwareUpdateState(), 0) << type;
    }
    EXPECT_TRUE(backend->calls.isEmpty());
    CAppConnectionSettings service;
    service.setBackendType(CAppConnectionSettings::e_bt_AsipSerial);
    management->slotSetConnectionSettings(service);
    // This type is serial as well but is read normally: the exception covers the three listed
    // types, not serial links as such.
    EXPECT_EQ(management->readSoftwareUpdateState(), 3);

    // Disconnected: the state is 57 without a device read; the total amount
    // still asks the backend, which refuses.
    backend->readResult = TOOL_ERROR_COM_NONE;
    management->slotSetStateApplication(mgmtRequest(3, 103, 310));
    ASSERT_TRUE(pcWaitFor([&] { return states.states.back() == mgmtState(3, 103, 310); }));
    // Cleared only after the state has arrived, so that calls made on the way there do not count.
    backend->calls.clear();
    EXPECT_EQ(management->readSoftwareUpdateState(), 57);
    EXPECT_TRUE(backend->calls.isEmpty());
    EXPECT_EQ(management->readSoftwareUpdateTotalAmount(), 0u);
    EXPECT_EQ(backend->calls, QStringList({"readParameter 26.1"}));
    EXPECT_TRUE(reports.reports.empty());
}

} // namespace
