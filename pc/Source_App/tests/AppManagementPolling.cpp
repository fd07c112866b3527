// The application management's device polling and parameter traffic against
// a recording fake device: the poll cycle over status, device-status
// parameter and registered lists, its timing and its one timer, the merge of
// answers into the registered lists, writes, reads for a requester, the
// single check, limits and the parameter dump, and the failures of each.
#include "Source_App/CAppManagement.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "fakes/FakeDeviceBackend.h"
#include "fakes/FakeParamRequester.h"
#include "ManagementHarness.h"
#include "ReportRecorder.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/WindowTestSupport.h"

#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Keeps the codes in the order they were reported, so comparing the whole vector checks how many
// reports there were, which ones, and their sequence. An empty result means nothing was reported
// since the recorder was last cleared.
std::vector<int> pollCodes(const ReportRecorder& recorder)
{
    std::vector<int> codes;
    for (const RecordedReport& r : recorder.reports)
        codes.push_back(r.code);
    return codes;
}

// The value starts as a typed zero: sint32 is the type the answer is read as, and 0 differs from
// everything the fake device holds, so a number such as 1100 in an answer can't be the registered
// one. Tab id and widget index are the routing data the tests expect back with the answers.
CAppParamVal pollEntry(int id, int subId, int tabId, int widget)
{
    CAppParamVal value(id, subId);
    value.setValue(CComVariant(qint32(0), CComVariant::sint32));
    value.setTabId(tabId);
    value.setWidgetIndex(widget);
    return value;
}

// The list's kind and tab id are set apart from the entries and needn't agree with the slot the
// list is registered through. OneCallPerNonEmptyListAndOnceListsOnlyInTheFirstCycle uses that to
// register a kind 0 list as cyclic lower limits.
CAppParamValList pollList(int kind, int tabId, const std::vector<CAppParamVal>& entries)
{
    CAppParamValList list;
    list.setListKind(kind);
    list.setTabId(tabId);
    for (const CAppParamVal& entry : entries)
        list.append(entry);
    return list;
}

// A dynamic tab for the dump; `onRequest` runs inside getRequestList.
class PollDumpTab : public CAppDynTabRequests
{
public:
    // Takes the list by value and keeps it, so one tab object can serve several dumps in a row
    // with the same entries.
    PollDumpTab(int id, CAppParamValList list) : id_(id), list_(std::move(list)) {}
    int getTabId() const override { return id_; }
    // The dump's announced total is the sum over the tabs: 2, 1 and 2 entries give the "start 5"
    // expected below.
    qint32 getRequestCount() override { return list_.count(); }
    CAppParamValList getRequestList() override
    {
        // Calling an empty std::function throws, and most tabs set no hook. The hook runs before
        // the list is returned, so it can change the backend's behaviour before this tab's entries
        // are read.
        if (onRequest)
            onRequest();
        return list_;
    }
    std::function<void()> onRequest;

private:
    int id_;
    CAppParamValList list_;
};

// A management connected (109) to the fake device, with everything it
// emits recorded.
class AppManagementPolling : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Created with plain new and not deleted by the fixture: slotBackendChanged hands it to
        // the management, which destroys it when the backend is changed to null.
        backend = new FakeDeviceBackend();
        backend->system.deviceType = 2;
        backend->system.integrationLevel = 3;
        // The fields are value, lower limit and upper limit, all derived from the id: parameter
        // 11.1 gets 1100, 11 and 11000. Each number in an expectation thus tells which parameter
        // and which of the three fields it came from.
        for (int id = 10; id <= 14; ++id)
            backend->params[{id, 1}] = {id * 100, id, id * 1000};
        // Shares its id and limits with 12.1 but has the value 1202 instead of 1200, so an answer
        // matched by id alone, without the sub id, shows up as a wrong value.
        backend->params[{12, 2}] = {1202, 12, 12000};
        CAppConnectionSettings settings;
        settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
        management->slotSetConnectionSettings(settings);
        management->slotBackendChanged(backend);
        // The recorders are attached before the connection is requested, so nothing emitted while
        // connecting is missed; forgetEarlierPolls then drops it. The lambdas write into fixture
        // members and rely on running in the test's own thread.
        QObject::connect(management.get(), &CAppManagement::signalNewParameterInformation,
                         [this](CAppParamValList l) { lists.push_back(l); });
        QObject::connect(management.get(), &CAppManagement::signalDeviceStatus,
                         [this](CComGeneratorStatus s) { statuses.push_back(s); });
        QObject::connect(management.get(), &CAppManagement::signalShowMessageList,
                         [this](CComMessageList m) { messageLists.push_back(m); });
        QObject::connect(management.get(), &CAppManagement::signalShowDeviceStatus,
                         [this](CAppParamVal v) { deviceStatus.push_back(v); });
        QObject::connect(management.get(), &CAppManagement::signalDisableCurrentTabWidget, [this] { ++disabled; });
        management->slotSetStateApplication(mgmtRequest(kStateLayerOneDisconnected, kStateLayerTwoConnectDevice));
        // The state change arrives through the event loop, so it has to be waited for. A failed
        // ASSERT in SetUp makes the framework skip the test body, so no test runs against a
        // half-connected management.
        ASSERT_TRUE(pcWaitFor([&] { return !states.states.empty(); }));
        ASSERT_EQ(states.states.back(), mgmtState(2, 202, 302));
        forgetEarlierPolls();
    }
    void TearDown() override
    {
        // Destroys the backend while the fixture's recorders still exist, since anything emitted
        // on the way writes into them. After BackendDeletedWhileAPollIsArmed this is the second
        // change to null in a row, so the slot has to accept that too.
        if (management)
            management->slotBackendChanged(nullptr);
    }

    // The connection armed the poll timer, and it fires whenever events run
    // half a second later: on a busy host that can be before the cycle a
    // test runs itself. Clears what such a cycle read, emitted and reported.
    void forgetEarlierPolls()
    {
        // Needs a live backend, so it can't be called once a test has changed the backend to null.
        // The disabled counter and the recorded states are left as they are.
        backend->calls.clear();
        lists.clear();
        statuses.clear();
        messageLists.clear();
        deviceStatus.clear();
        reports.reports.clear();
    }

    // One poll cycle as the timer runs it.
    void cycle()
    {
        // A direct call that returns when the cycle is done: the backend calls, emitted lists and
        // reports can be checked on the next line without running events. As no events run in
        // between, the armed timer can't add a cycle of its own.
        management->slotCheckCyclicDeviceParams();
    }

    // Kinds in the order of emission, which lets one comparison check both which lists were
    // announced and their sequence within and across cycles.
    std::vector<int> kinds() const
    {
        std::vector<int> k;
        for (const CAppParamValList& l : lists)
            k.push_back(l.getListKind());
        return k;
    }

    // Declaration order matters from here on. Members are constructed from top to bottom and
    // destroyed in reverse, so the guard and the watchdog are in place before the management is
    // created and still there after it is gone.
    windowtest::QtWarningGuard warnings;
    GuiThreadWatchdog watchdog;
    ReportRecorder reports;
    std::unique_ptr<CAppManagement> management = std::make_unique<CAppManagement>();
    // Takes the management's pointer in its initialiser, so it has to stay declared after the
    // management.
    MgmtStateRecorder states{management.get()};
    // Not owned. It dangles as soon as the management has been given another backend or null.
    FakeDeviceBackend* backend = nullptr;
    std::vector<CAppParamValList> lists;
    std::vector<CComGeneratorStatus> statuses;
    std::vector<CComMessageList> messageLists;
    std::vector<CAppParamVal> deviceStatus;
    // Counts the requests to disable the current tab. It runs on through a test, so a test that
    // checks it row by row sets it to zero itself.
    int disabled = 0;
};

// --- the poll cycle ---------------------------------------------------------------

TEST_F(AppManagementPolling, OneCallPerNonEmptyListAndOnceListsOnlyInTheFirstCycle)
{
    // The number after a call name is the count of entries in that list, so this list of two shows
    // as "readParameterValues 2".
    management->slotRegisterParameterValues(
        pollList(0, 7, {pollEntry(10, 1, 7, 1), pollEntry(11, 1, 7, 2)}));
    // Registered as cyclic lower limits but of kind 0: read as values,
    // announced as kind 1.
    management->slotRegisterParameterLowerLimitsCyclic(pollList(0, 7, {pollEntry(12, 1, 7, 3)}));
    // An empty list causes neither a backend call nor an announcement: kind 2 appears nowhere in
    // the expectations below.
    management->slotRegisterParameterUpperLimitsCyclic(pollList(2, 7, {}));
    management->slotRegisterParameterLowerLimitsOnce(pollList(3, 7, {pollEntry(13, 1, 7, 4)}));
    management->slotRegisterParameterUpperLimitsOnce(pollList(4, 7, {pollEntry(13, 1, 7, 4), pollEntry(14, 1, 7, 5)}));
    cycle();
    cycle();
    // The first cycle reads the status, the cyclic lists and then the two once lists. The second
    // starts at the second "readGeneratorStatus" and stops after the cyclic lists, because the
    // once lists have been served.
    EXPECT_EQ(backend->calls, (QStringList{"readGeneratorStatus", "readParameterValues 2", "readParameterValues 1",
                                           "readLowerLimits 1", "readUpperLimits 2", "readGeneratorStatus",
                                           "readParameterValues 2", "readParameterValues 1"}));
    EXPECT_EQ(kinds(), (std::vector<int>{0, 1, 3, 4, 0, 1}));
    ASSERT_EQ(lists.size(), 6u);
    EXPECT_EQ(lists[0].getTabId(), 7);
    EXPECT_EQ(lists[0].getParamVal(1).getValue().toSint32(), 1100);
    // The fourth list is the kind 4 one and its second entry is 14.1, whose upper limit is 14 *
    // 1000 = 14000; its ordinary value would be 1400.
    EXPECT_EQ(lists[3].getParamVal(1).getValue().toSint32(), 14000) << "upper limits travel in the value";
    // Registering a once list again reads both once lists at the next cycle.
    management->slotRegisterParameterUpperLimitsOnce(pollList(4, 7, {pollEntry(14, 1, 7, 5)}));
    lists.clear();
    cycle();
    EXPECT_EQ(kinds(), (std::vector<int>{0, 1, 3, 4}));
    EXPECT_TRUE(pollCodes(reports).empty());
}

// One row sets up the backend and the layer four state, then says what a single cycle must read,
// emit and report. The calls leave out the list reads, and the message count is compared only if a
// message list was emitted.
struct PollStatusRow {
    const char* name;
    bool bit6;
    E_ComErrorCode statusResult;
    // 801 stands for "request nothing": neither branch in the test acts on it, and the state stays
    // as SetUp left it.
    int layerFourUpdate;
    bool transfer;
    QStringList calls;
    size_t statuses;
    size_t messageLists;
    size_t messages;
    std::vector<int> reported;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes. It has to stay in the same namespace as PollStatusRow to be found.
void PrintTo(const PollStatusRow& row, std::ostream* os) { *os << row.name; }

class AppManagementPollingStatus : public AppManagementPolling, public ::testing::WithParamInterface<PollStatusRow>
{
};

TEST_P(AppManagementPollingStatus, StatusAndPendingMessages)
{
    const PollStatusRow& row = GetParam();
    backend->statusBit6 = row.bit6;
    backend->statusResult = row.statusResult;
    backend->transferActive = row.transfer;
    // One message is pending in every row, so an emitted list with 0 messages proves that the
    // backend wasn't asked, and not that there was nothing to fetch.
    CComMessage message;
    message.setMessageId(42);
    backend->pending.addMessage(message);
    if (row.layerFourUpdate == kStateLayerFourSoftwareUpdateArchiveTransfer) {
        // The archive transfer's state comes with a started upload.
        backend->uploadResult = TOOL_ERROR_COM_NONE;
        management->startUploadSoftwareUpdate();
    } else if (row.layerFourUpdate != 801) {
        management->slotSetStateApplication(mgmtRequest(2, 202, 320, row.layerFourUpdate));
    }
    // A registered list makes this an ordinary full cycle; its reads are filtered out of the
    // comparison further down.
    management->slotRegisterParameterValues(pollList(0, 3, {pollEntry(10, 1, 3, 1)}));
    // Settling may let the timer run a cycle of its own. Forgetting afterwards, in this order,
    // leaves the explicit cycle as the sole source of the counts checked below.
    mgmtSettle();
    forgetEarlierPolls();
    cycle();
    // Only the status share of the cycle is looked at here.
    QStringList statusCalls;
    for (const QString& call : backend->calls)
        if (!call.startsWith("readParameterValues"))
            statusCalls << call;
    EXPECT_EQ(statusCalls, row.calls);
    EXPECT_EQ(statuses.size(), row.statuses);
    ASSERT_EQ(messageLists.size(), row.messageLists);
    // Rows that expect no message list end up here with an empty vector, on which front() would be
    // undefined.
    if (!messageLists.empty()) {
        EXPECT_EQ(size_t(messageLists.front().count()), row.messages);
    }
    EXPECT_EQ(pollCodes(reports), row.reported);
}

// The first two rows differ in the pending flag alone: both emit one message list, but only the
// set flag leads to a read, giving 0 and 1 messages. A time-out and a refusal both suppress status
// and messages and differ in the report. Where no status read is offered, one status and an empty
// message list still go out, although the flag is set. The last argument turns each name into a
// test name, so the names must be unique and contain no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Rows, AppManagementPollingStatus,
    ::testing::Values(
        PollStatusRow{"NoPendingFlagStillTellsTheGuiNothingIsPending", false, TOOL_ERROR_COM_NONE, 801, false,
                      {"readGeneratorStatus"}, 1, 1, 0, {}},
        PollStatusRow{"PendingFlagReadsTheMessagesNow", true, TOOL_ERROR_COM_NONE, 801, false,
                      {"readGeneratorStatus", "readPendingMessages 4"}, 1, 1, 1, {}},
        PollStatusRow{"TimeOutIsQuiet", true, TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT, 801, false,
                      {"readGeneratorStatus"}, 0, 0, 0, {}},
        PollStatusRow{"RefusalIsReportedAndNothingEmitted", true, comParamValueError(0x05), 801, false,
                      {"readGeneratorStatus"}, 0, 0, 0, {int(comParamValueError(0x05))}},
        // A generator that offers no status read (5-byte types 14, 16).
        PollStatusRow{"NoStatusOfferedIsQuiet", true, TOOL_ERROR_SERIAL_COMMAND_NOT_SUPPORTED, 801, false,
                      {"readGeneratorStatus"}, 1, 1, 0, {}},
        PollStatusRow{"ArchiveTransferPausesTheStatus", true, TOOL_ERROR_COM_NONE, 807, false, {}, 0, 0, 0, {}},
        PollStatusRow{"FileTransferPausesTheStatus", true, TOOL_ERROR_COM_NONE, 801, true, {}, 0, 0, 0, {}}),
    [](const ::testing::TestParamInfo<PollStatusRow>& info) { return std::string(info.param.name); });

// Without a status read the program holds the control (nothing to take)
// and shows the power it last switched, never a state it was refused.
TEST_F(AppManagementPolling, WithoutAStatusReadTheSwitchedPowerIsShown)
{
    backend->statusResult = TOOL_ERROR_SERIAL_COMMAND_NOT_SUPPORTED;
    cycle();
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_TRUE(statuses.back().isControlActive());
    EXPECT_FALSE(statuses.back().isVuvudOn());
    // The slot is called by name, so a renamed slot or a changed signature shows up only at run
    // time; invokeMethod then returns false and the ASSERT stops the test. Within one thread the
    // call is made at once, so the cycle that follows already sees the new power state.
    ASSERT_TRUE(QMetaObject::invokeMethod(management.get(), "slotSetVuvud", Q_ARG(bool, true)));
    cycle();
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_TRUE(statuses.back().isVuvudOn());
    // From here the backend refuses the switch. The management must therefore take over the
    // requested state only after the backend has accepted it; storing it beforehand would show the
    // power as off in the next cycle.
    backend->vuvudResult = TOOL_ERROR_SERIAL_NOT_ACKNOWLEDGE_RESPONSE;
    ASSERT_TRUE(QMetaObject::invokeMethod(management.get(), "slotSetVuvud", Q_ARG(bool, false)));
    cycle();
    EXPECT_TRUE(statuses.back().isVuvudOn()) << "a refused switch changes nothing";
    backend->vuvudResult = TOOL_ERROR_COM_NONE;
    ASSERT_TRUE(QMetaObject::invokeMethod(management.get(), "slotSetVuvud", Q_ARG(bool, false)));
    cycle();
    EXPECT_FALSE(statuses.back().isVuvudOn());
    // The refused switch is the one report: the polls raised none.
    EXPECT_EQ(pollCodes(reports), std::vector<int>{TOOL_ERROR_SERIAL_NOT_ACKNOWLEDGE_RESPONSE});
}

TEST_F(AppManagementPolling, DeviceStatusParameterAndItsFailures)
{
    // Registered with the value 0, so the 1100 expected after the first cycle can only come from
    // the device, while tab 4 and widget 9 must survive from the registration.
    CAppParamVal shown = pollEntry(11, 1, 4, 9);
    management->slotRegisterDeviceStatusParameter(shown);
    cycle();
    ASSERT_EQ(deviceStatus.size(), 1u);
    EXPECT_EQ(deviceStatus[0].getValue().toSint32(), 1100);
    EXPECT_EQ(deviceStatus[0].getTabId(), 4);
    EXPECT_EQ(deviceStatus[0].getWidgetIndex(), 9);

    // A time-out is shown as such (its widget keeps the value, marked not
    // current), without a box.
    struct Row {
        E_ComErrorCode result;
        int disabledAfter;
        std::vector<int> reported;
        bool shownUnanswered;
    };
    // Three failures, three reactions: a parameter error disables the current tab and reports
    // nothing, a time-out emits the parameter again with the error code set, and a refusal is
    // reported without emitting anything.
    const Row rows[] = {{TOOL_ERROR_ETHERNET_PARAMETER_ERROR_OCCURED, 1, {}, false},
                        {TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT, 0, {}, true},
                        {comParamValueError(0x05), 0, {int(comParamValueError(0x05))}, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.result));
        // All three recorders start empty for each row; otherwise the tab disabled in the first
        // row would be counted in the later ones as well.
        disabled = 0;
        deviceStatus.clear();
        reports.reports.clear();
        backend->readResult = row.result;
        cycle();
        if (row.shownUnanswered) {
            ASSERT_EQ(deviceStatus.size(), 1u);
            EXPECT_EQ(deviceStatus[0].getErrorCode(), int(row.result));
            // The value from the last successful read is kept beside the error code: 1100, not the
            // 0 the parameter was registered with.
            EXPECT_EQ(deviceStatus[0].getValue().toSint32(), 1100);
            EXPECT_EQ(deviceStatus[0].getWidgetIndex(), 9);
        } else {
            EXPECT_TRUE(deviceStatus.empty());
        }
        EXPECT_EQ(disabled, row.disabledAfter);
        EXPECT_EQ(pollCodes(reports), row.reported);
    }
}

// --- failures in the list poll ------------------------------------------------------

TEST_F(AppManagementPolling, ListPollFailures)
{
    management->slotRegisterParameterValues(pollList(0, 1, {pollEntry(10, 1, 1, 1)}));
    management->slotRegisterParameterLowerLimitsOnce(pollList(3, 1, {pollEntry(10, 1, 1, 1)}));
    management->slotRegisterParameterUpperLimitsOnce(pollList(4, 1, {pollEntry(10, 1, 1, 1)}));

    // 260 raised in the first list read: the current tab is disabled, the
    // other lists wait for the next cycle, the once lists stay pending.
    backend->throwCode = TOOL_ERROR_ETHERNET_PARAMETER_ERROR_OCCURED;
    // The exception leaves the first list read, so nothing has been announced by the end of this
    // cycle. The fake raises the code once: the next cycle succeeds without throwCode being reset
    // and delivers kind 0 together with both once lists, 3 and 4.
    cycle();
    EXPECT_EQ(disabled, 1);
    EXPECT_TRUE(lists.empty());
    cycle();
    EXPECT_EQ(kinds(), (std::vector<int>{0, 3, 4}));

    // Results: a time-out stays quiet, a refusal is reported and the cycle
    // goes on, the "none" codes of the groups are success.
    struct Row {
        E_ComErrorCode result;
        std::vector<int> reported;
    };
    const Row rows[] = {{TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT, {}},
                        {comParamValueError(0x05), {int(comParamValueError(0x05))}},
                        {TOOL_ERROR_PARAM_VALUE_NONE, {}},
                        {static_cast<E_ComErrorCode>(256), {}}};
    // Gives the cycle a second list after the one whose result varies. The 2 in the expected kinds
    // is the proof that the cycle went on after a failure of the first.
    management->slotRegisterParameterUpperLimitsCyclic(pollList(2, 1, {pollEntry(11, 1, 1, 2)}));
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.result));
        lists.clear();
        reports.reports.clear();
        backend->valuesResult = row.result;
        cycle();
        // The kind 0 list is announced even after a time-out or a refusal. Kinds 3 and 4 are
        // absent because the cycle before this loop has already served the once lists.
        EXPECT_EQ(kinds(), (std::vector<int>{0, 2}));
        EXPECT_EQ(pollCodes(reports), row.reported);
    }

    // A file transfer: every non-empty list yields an empty list of its kind.
    backend->valuesResult = TOOL_ERROR_COM_NONE;
    // The status isn't read during a transfer either, which is why the calls are expected to be
    // completely empty and not just free of list reads.
    backend->transferActive = true;
    lists.clear();
    backend->calls.clear();
    cycle();
    EXPECT_EQ(kinds(), (std::vector<int>{0, 2}));
    for (const CAppParamValList& l : lists) {
        EXPECT_EQ(l.count(), 0);
        // The tab id is -1 and not the registered 1: what goes out is a blank list with only its
        // kind filled in, so a receiver can't find its tab from it.
        EXPECT_EQ(l.getTabId(), -1);
    }
    EXPECT_TRUE(backend->calls.isEmpty()) << backend->calls.join(", ").toStdString();
}

// --- the merge ------------------------------------------------------------------------

TEST_F(AppManagementPolling, AnswersReachTheWidgetsThatAskedWhateverTheirOrder)
{
    // Parameter 12.1 is shown by two widgets, 12.2 by one.
    const CAppParamValList registered = pollList(
        0, 6, {pollEntry(10, 1, 6, 1), pollEntry(12, 1, 6, 2), pollEntry(12, 2, 6, 3), pollEntry(12, 1, 6, 4)});
    struct Row {
        const char* name;
        bool reverse;
        bool dropLast;
        std::vector<std::pair<int, int>> idAndWidget; // (id * 10 + sub, widget)
    };
    // The fake drops the last answer before it reverses the rest. From 10.1, 12.1, 12.2, 12.1 the
    // partial row keeps the first three and delivers 12.2, 12.1, 10.1. The single 12.1 answer goes
    // to widget 2, the first that asked for it, and widget 4 gets no entry.
    const Row rows[] = {
        {"in order", false, false, {{101, 1}, {121, 2}, {122, 3}, {121, 4}}},
        {"reversed", true, false, {{121, 4}, {122, 3}, {121, 2}, {101, 1}}},
        {"partial and reversed", true, true, {{122, 3}, {121, 2}, {101, 1}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        backend->reverseAnswers = row.reverse;
        backend->dropLastAnswer = row.dropLast;
        lists.clear();
        // Registering anew gives each row a list untouched by the previous merge. It replaces the
        // earlier registration of the same kind and tab: one list per cycle is expected in every
        // row, with no entries piling up.
        management->slotRegisterParameterValues(registered);
        cycle();
        ASSERT_EQ(lists.size(), 1u);
        const CAppParamValList& got = lists.front();
        // Which of two widgets showing the same parameter gets which of its
        // two answers does not matter; every widget gets its parameter once.
        std::vector<std::pair<int, int>> pairs;
        for (int i = 0; i < got.count(); ++i) {
            const CAppParamVal& e = got.getParamVal(i);
            // Packs id and sub id into one number, so 12.2 becomes 122. This stays unambiguous
            // because the sub ids used here are below 10.
            pairs.emplace_back(e.getId() * 10 + e.getSubId(), e.getWidgetIndex());
            EXPECT_EQ(e.getTabId(), 6);
            EXPECT_EQ(e.getValue().toSint32(), e.getId() == 12 && e.getSubId() == 2 ? 1202 : e.getId() * 100);
        }
        std::vector<std::pair<int, int>> expected = row.idAndWidget;
        // Sorting both sides takes the order of the entries out of the comparison, so only the
        // pairing of parameter and widget counts.
        std::sort(pairs.begin(), pairs.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(pairs, expected);
    }
}

// --- timing and the one timer ---------------------------------------------------------------

TEST_F(AppManagementPolling, PeriodCountsFromTheEndOfACycleWithoutOverlap)
{
    management->slotRegisterParameterValues(pollList(0, 1, {pollEntry(10, 1, 1, 1)}));
    // Makes the list read take 200 ms, long enough to tell a period counted from the end of a
    // cycle from one counted from its start.
    backend->listReadDelayMs = 200;
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> starts;
    std::vector<qint64> ends;
    bool inside = false;
    bool overlapped = false;
    QObject::connect(management.get(), &CAppManagement::signalDeviceStatus, [&](CComGeneratorStatus) {
        // The status signal marks the beginning of a cycle and the list signal its end, which
        // works because exactly one list is registered. A second status before the list has
        // arrived means two cycles ran into each other.
        overlapped = overlapped || inside;
        inside = true;
        starts.push_back(clock.elapsed());
    });
    QObject::connect(management.get(), &CAppManagement::signalNewParameterInformation, [&](CAppParamValList) {
        inside = false;
        ends.push_back(clock.elapsed());
    });
    // Queued, so the first cycle runs from the event loop inside the wait below, as a timer-driven
    // one would.
    QMetaObject::invokeMethod(management.get(), "slotCheckCyclicDeviceParams", Qt::QueuedConnection);
    // Three cycles take about 200 + 2 * 700 = 1600 ms; the 10 seconds leave room for a loaded
    // machine.
    ASSERT_TRUE(pcWaitFor([&] { return ends.size() >= 3; }, 10000));
    EXPECT_FALSE(overlapped);
    // With a 500 ms period, 5 % early is 475 ms from end to start, and 200 + 475 = 675 ms from
    // start to start. The bounds of 450 and 650 lie a little below that. There is no upper bound,
    // as a busy host may delay a timer at will. Both sizes are checked because one vector can be
    // an element ahead of the other.
    for (size_t k = 0; k + 1 < ends.size() && k + 1 < starts.size(); ++k) {
        // A coarse timer may fire up to 5 % early.
        EXPECT_GE(starts[k + 1] - ends[k], 450) << k;
        EXPECT_GE(starts[k + 1] - starts[k], 650) << k;
    }
}

TEST_F(AppManagementPolling, OnePollChainAfterAFastDisconnectAndReconnect)
{
    // The connection armed the poll; a reset and a new connection within
    // the same 500 ms must not leave a second chain behind.
    management->slotSetStateApplication(mgmtRequest(3, 103, 300));
    // The reset has to have taken effect before the new connection is requested, or the wait for
    // the connected state could be satisfied by the old one.
    ASSERT_TRUE(pcWaitFor([&] { return states.states.back().l1 == 3; }));
    management->slotSetStateApplication(mgmtRequest(kStateLayerOneDisconnected, kStateLayerTwoConnectDevice));
    ASSERT_TRUE(pcWaitFor([&] { return states.states.back() == mgmtState(2, 202, 302); }));
    backend->calls.clear();
    QElapsedTimer window;
    window.start();
    // Used as a pause that keeps events running: the condition is the elapsed time itself, so the
    // return value carries no information.
    pcWaitFor([&] { return window.elapsed() >= 2100; }, 2100);
    const int reads = backend->calls.count("readGeneratorStatus");
    // A single chain reads at about 500, 1000, 1500 and 2000 ms. The lower bound only asks that
    // polling goes on at all, since a slow host may lose cycles; the upper bound lies between one
    // chain's four reads and two chains' eight.
    EXPECT_GE(reads, 1);
    EXPECT_LE(reads, 5) << "about four reads in two seconds; two chains make eight";
}

TEST_F(AppManagementPolling, BackendDeletedWhileAPollIsArmed)
{
    management->slotRegisterParameterValues(pollList(0, 1, {pollEntry(10, 1, 1, 1)}));
    // A QPointer turns null when its object is destroyed, so the check after the change shows that
    // the management deletes the backend at once and not later through the event loop. From then
    // on the backend member must not be touched in this test.
    QPointer<FakeDeviceBackend> watched(backend);
    management->slotBackendChanged(nullptr);
    ASSERT_TRUE(watched.isNull());
    // What an armed cycle would do finds no backend: nothing is read,
    // nothing emitted, nothing reported.
    QElapsedTimer window;
    window.start();
    // 700 ms is longer than the 500 ms poll period, so a timer armed before the backend went away
    // has had its chance to fire.
    pcWaitFor([&] { return window.elapsed() >= 700; }, 700);
    cycle();
    management->slotCheckParameterLists();
    EXPECT_TRUE(lists.empty());
    EXPECT_TRUE(statuses.empty());
    // The answer still names the parameter asked for and carries the reason as its error code; the
    // caller gets no exception and no report appears.
    const CAppParamVal answer = management->readParameterValueNow(pollEntry(10, 1, 1, 1));
    EXPECT_EQ(answer.getId(), 10);
    EXPECT_EQ(answer.getErrorCode(), TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED);
    EXPECT_TRUE(pollCodes(reports).empty());
}

// --- writes and reads ----------------------------------------------------------------------

TEST_F(AppManagementPolling, WritesAndTheirFailures)
{
    struct Row {
        E_ComErrorCode result;
        bool list;
        std::vector<int> reported;
    };
    const Row rows[] = {
        {TOOL_ERROR_COM_NONE, false, {}},
        {TOOL_ERROR_PARAM_VALUE_NONE, false, {}},
        {comParamValueError(0x05), false, {int(comParamValueError(0x05))}},
        // A write that timed out was sent and may yet be carried out: the
        // user is told so (13).
        {TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT, false, {TOOL_ERROR_COM_SENT_NOT_ANSWERED}},
        {TOOL_ERROR_COM_NONE, true, {}},
        {TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT, true, {TOOL_ERROR_COM_SENT_NOT_ANSWERED}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.result) * 10 + row.list);
        reports.reports.clear();
        backend->writeResult = row.result;
        // Restores the stored value before each row. Without it, the 77 written by a successful
        // row would still be there and a failed write would look as if it had been carried out.
        backend->params[{10, 1}].value = 1000;
        CAppParamVal value = pollEntry(10, 1, 2, 3);
        value.setValue(CComVariant(qint32(77), CComVariant::sint32));
        if (row.list) {
            CComParamValList values;
            values.append(value);
            management->slotSendParameters(values);
        } else {
            management->slotSendParameterValue(value);
        }
        EXPECT_EQ(pollCodes(reports), row.reported);
        // Both "none" codes count as success here, so the second row must store 77 as well. In the
        // failing rows the fake keeps 1000.
        EXPECT_EQ(backend->params.value(FakeDeviceBackend::Key(10, 1)).value, comIsSuccess(row.result) ? 77 : 1000);
        // Only the single write is checked for its details, and only where a report is expected,
        // because front() needs at least one.
        if (!row.list && !row.reported.empty()) {
            EXPECT_TRUE(reports.reports.front().details.contains("slotSendParameterValue"));
            EXPECT_TRUE(reports.reports.front().details.contains("1009"));
        }
    }
}

TEST_F(AppManagementPolling, ValuesForARequesterAnswerItInsideItsEmit)
{
    FakeParamRequester requester;
    std::vector<std::tuple<CComParamValList, QObject*, int>> answers;
    // Requester and management live in the same thread, so the default connection is a direct
    // call. The answer therefore arrives before the emit returns, which the size check right after
    // the emit relies on.
    QObject::connect(&requester, &FakeParamRequester::signalRequestParamValues, management.get(),
                     &CAppManagement::slotGetParameters);
    QObject::connect(management.get(), &CAppManagement::signalReceivedParameterList,
                     [&](CComParamValList l, QObject* o, int a) { answers.emplace_back(l, o, a); });
    CComParamDefList request;
    request.append(CComParamDef(11, 1, CComVariant::sint32));
    request.append(CComParamDef(12, 2, CComVariant::sint32));
    struct Row {
        E_ComErrorCode result;
        bool transfer;
        int answered;
        std::vector<int> reported;
    };
    // Unlike in the cyclic poll, a time-out is reported here, because somebody asked for these
    // values; the two entries are delivered all the same. During a file transfer the requester
    // gets an empty list, so it is answered in every row and not left waiting.
    const Row rows[] = {{TOOL_ERROR_COM_NONE, false, 2, {}},
                        {TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT, false, 2, {TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT}},
                        {TOOL_ERROR_COM_NONE, true, 0, {}}};
    int additional = 40;
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.result) * 10 + row.transfer);
        answers.clear();
        reports.reports.clear();
        backend->valuesResult = row.result;
        backend->transferActive = row.transfer;
        // Each request carries a new number, 41 to 43, so an answer that returned the number of an
        // earlier request would be noticed.
        emit requester.signalRequestParamValues(request, ++additional);
        ASSERT_EQ(answers.size(), 1u) << "answered inside the request's emit";
        // The request signal passes only the list and the number, yet the answer names the
        // requester: the slot identifies it as the sender of the signal. Receivers can use this to
        // tell their own answers from those meant for others.
        EXPECT_EQ(std::get<1>(answers[0]), &requester);
        EXPECT_EQ(std::get<2>(answers[0]), additional);
        const CComParamValList& values = std::get<0>(answers[0]);
        ASSERT_EQ(values.size(), row.answered);
        if (row.answered == 2) {
            EXPECT_EQ(values[0].getValue().toSint32(), 1100);
            EXPECT_EQ(values[1].getValue().toSint32(), 1202);
        }
        EXPECT_EQ(pollCodes(reports), row.reported);
    }
}

TEST_F(AppManagementPolling, SingleCheckAnswersForTheParameterAskedForOnly)
{
    std::vector<CAppParamVal> answers;
    QObject::connect(management.get(), &CAppManagement::signalCheckResponseParam,
                     [&](CAppParamVal v) { answers.push_back(v); });
    // Read as the type of the value, not of the definition.
    CAppParamVal asked = pollEntry(13, 1, 5, 6);
    // The two types are made to differ on purpose: sint32 as data type, uint16 in the value. The
    // uint16 expected in the answer shows which one decides.
    asked.setDataType(CComVariant::sint32);
    asked.setValue(CComVariant(quint32(0), CComVariant::uint16));
    management->slotCheckParameterValue(asked);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].getId(), 13);
    EXPECT_EQ(answers[0].getValue().getType(), CComVariant::uint16);
    EXPECT_EQ(answers[0].getValue().toSint32(), 1300);
    // Asked with tab 5, answered with tab 0: the answer doesn't carry the routing data, so a
    // receiver has to recognise it by id and sub id.
    EXPECT_EQ(answers[0].getTabId(), 0);

    // A failed check of another parameter never answers with 13's value.
    backend->readResult = comParamValueError(0x05);
    management->slotCheckParameterValue(pollEntry(14, 1, 5, 7));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].getId(), 14);
    EXPECT_EQ(answers[1].getSubId(), 1);
    EXPECT_EQ(answers[1].getErrorCode(), comParamValueError(0x05));
    // The failed answer has no value type at all, so the 1300 read just before can't be mistaken
    // for a reading of 14.1.
    EXPECT_EQ(answers[1].getValue().getType(), CComVariant::none);
    EXPECT_EQ(pollCodes(reports), (std::vector<int>{int(comParamValueError(0x05))}));

    // Disconnected: not read, and said so for the parameter asked for.
    backend->readResult = TOOL_ERROR_COM_NONE;
    management->slotSetStateApplication(mgmtRequest(3, 103, 300));
    ASSERT_TRUE(pcWaitFor([&] { return states.states.back().l1 == 3; }));
    // Cleared only after the disconnected state has been reached, so a poll that ran during the
    // wait doesn't count as a read by the check.
    backend->calls.clear();
    management->slotCheckParameterValue(pollEntry(12, 2, 5, 8));
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[2].getId(), 12);
    EXPECT_EQ(answers[2].getSubId(), 2);
    EXPECT_EQ(answers[2].getErrorCode(), TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED);
    EXPECT_TRUE(backend->calls.isEmpty());
}

TEST_F(AppManagementPolling, LimitsRequestStopsAtASerialTimeOut)
{
    std::vector<CAppParamValList> answers;
    QObject::connect(management.get(), &CAppManagement::signalGetParamLimits,
                     [&](CAppParamValList l) { answers.push_back(l); });
    const CAppParamValList asked = pollList(0, 2, {pollEntry(10, 1, 2, 1), pollEntry(11, 1, 2, 2)});
    management->slotReqParamLimits(asked);
    // The first request ran with the default result and read both limits; from here the lower read
    // times out. The upper read isn't attempted then, so a line that doesn't answer costs one
    // time-out per request and not two.
    backend->lowerResult = TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT;
    management->slotReqParamLimits(asked);
    EXPECT_EQ(backend->calls, (QStringList{"readLowerLimits 2", "readUpperLimits 2", "readLowerLimits 2"}));
    ASSERT_EQ(answers.size(), 2u);
    // An answer goes out even after the time-out. Both contain the lower limit 11 and widget 2 for
    // parameter 11.1; only the second lacks the upper limit 11000, since that read was skipped.
    for (const CAppParamValList& answer : answers) {
        EXPECT_EQ(answer.getParamVal(1).getLowerLimit().toSint32(), 11);
        EXPECT_EQ(answer.getParamVal(1).getWidgetIndex(), 2);
    }
    EXPECT_EQ(answers[0].getParamVal(1).getUpperLimit().toSint32(), 11000);
    EXPECT_NE(answers[1].getParamVal(1).getUpperLimit().toSint32(), 11000);
}

// --- the dump and the write-all keep the poll off the lists -----------------------------------

TEST_F(AppManagementPolling, DumpOverSeveralTabsAndItsEndAtATimeOut)
{
    // One common record for start, list and end signals, so the sequence across the three is
    // checked and not just each one's content.
    std::vector<QString> course;
    QObject::connect(management.get(), &CAppManagement::signalStartSaveParam,
                     [&](qint32 n, bool ok) { course.push_back(QString("start %1 %2").arg(n).arg(ok)); });
    QObject::connect(management.get(), &CAppManagement::signalSaveParamList, [&](CAppParamValList l) {
        QString text = QString("list %1:").arg(l.getTabId());
        for (int i = 0; i < l.count(); ++i)
            text += QString(" %1/%2/%3")
                        .arg(l.getParamVal(i).getLowerLimit().toSint32())
                        .arg(l.getParamVal(i).getValue().toSint32())
                        .arg(l.getParamVal(i).getUpperLimit().toSint32());
        course.push_back(text);
    });
    QObject::connect(management.get(), &CAppManagement::signalEndSaveParam,
                     [&](bool ok) { course.push_back(QString("end %1").arg(ok)); });

    // Gives the poll a list it would normally read. Without it, a cycle during the dump would show
    // no list read whether or not the dump held it back.
    management->slotRegisterParameterValues(pollList(0, 1, {pollEntry(10, 1, 1, 1)}));
    PollDumpTab first(1, pollList(0, 1, {pollEntry(10, 1, 1, 1), pollEntry(11, 1, 1, 2)}));
    PollDumpTab second(2, pollList(0, 2, {pollEntry(12, 2, 2, 1)}));
    PollDumpTab third(3, pollList(0, 3, {pollEntry(13, 1, 3, 1), pollEntry(14, 1, 3, 2)}));
    QStringList callsDuringDump;
    // Runs nested inside slotSaveParamOfDynTabs, when the dump asks the first tab for its entries.
    // The hook stays set, so it runs again in the second dump.
    first.onRequest = [&] {
        // A poll inside the dump reads the status but not the lists.
        backend->calls.clear();
        management->slotCheckCyclicDeviceParams();
        callsDuringDump = backend->calls;
    };
    // The tabs are passed as plain pointers to objects on this stack frame, which is enough
    // because the whole dump finishes before the slot returns.
    management->slotSaveParamOfDynTabs({&first, &second, &third});
    EXPECT_EQ(callsDuringDump, QStringList{"readGeneratorStatus"});
    EXPECT_EQ(course, (std::vector<QString>{"start 5 1", "list 1: 10/1000/10000 11/1100/11000",
                                            "list 2: 12/1202/12000", "list 3: 13/1300/13000 14/1400/14000",
                                            "end 1"}));

    // The second tab times out on a serial line: the dump ends there.
    course.clear();
    // Set when the second tab is asked for its entries, so the first tab is still read and
    // announced. The failing tab sends no list, the third isn't reached, and the end signal
    // carries 0.
    second.onRequest = [&] { backend->lowerResult = TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT; };
    management->slotSaveParamOfDynTabs({&first, &second, &third});
    EXPECT_EQ(course, (std::vector<QString>{"start 5 1", "list 1: 10/1000/10000 11/1100/11000", "end 0"}));

    course.clear();
    // Without tabs the dump still goes through its full course: a total of 0, one blank list with
    // tab -1 and a successful end, so receivers waiting for the end signal are released.
    management->slotSaveParamOfDynTabs({});
    EXPECT_EQ(course, (std::vector<QString>{"start 0 1", "list -1:", "end 1"}));

    // After the dump the poll reads the lists again.
    backend->lowerResult = TOOL_ERROR_COM_NONE;
    backend->calls.clear();
    cycle();
    EXPECT_TRUE(backend->calls.contains("readParameterValues 1"));
}

TEST_F(AppManagementPolling, WriteAllKeepsThePollOffTheLists)
{
    management->slotRegisterParameterValues(pollList(0, 1, {pollEntry(10, 1, 1, 1)}));
    QStringList callsInside;
    // The handler runs while slotReqWriteParams is under way, which puts the poll in the middle of
    // the write. If the signal weren't emitted, callsInside would stay empty and the comparison
    // below would fail.
    QObject::connect(management.get(), &CAppManagement::signalStartWriteParam, [&](bool) {
        backend->calls.clear();
        management->slotCheckCyclicDeviceParams();
        callsInside = backend->calls;
    });
    management->slotReqWriteParams();
    EXPECT_EQ(callsInside, QStringList{"readGeneratorStatus"});
    backend->calls.clear();
    cycle();
    // The same cycle reads the list again once the slot has returned, so the hold on the lists
    // lasts no longer than the write itself.
    EXPECT_EQ(backend->calls, (QStringList{"readGeneratorStatus", "readParameterValues 1"}));
}

} // namespace

namespace {

// Reopening the unnamed namespace continues the same one within a translation unit, so the fixture
// and helpers above are available here.
TEST_F(AppManagementPolling, DeviceIdentityForTheSoftwareUpdate)
{
    std::vector<CAppUpdateSWCatalog> catalogs;
    QObject::connect(management.get(), &CAppManagement::signalSendVersionDevice,
                     [&](CAppUpdateSWCatalog c) { catalogs.push_back(c); });
    management->getSystemDataBackend();
    ASSERT_EQ(catalogs.size(), 1u);
    // device type and integration level in decimal; the software version
    // and the controller's program component (device type and product code
    // as the stand-in answers them: 0) as byte texts
    const CAppUpdateSWCatalog& device = catalogs[0];
    // The 2 and 3 are the device type and integration level that SetUp gave the fake.
    EXPECT_EQ(device.getVersion(0, CAppUpdateSWCatalog::kGeneratorSystemId), "2");
    EXPECT_EQ(device.getVersion(0, CAppUpdateSWCatalog::kIntegrationLevel), "3");
    EXPECT_EQ(device.getVersion(0, CAppUpdateSWCatalog::kSoftwareVersion), "00.00.00.00");
    EXPECT_EQ(device.getVersion(0, CAppUpdateSWCatalog::componentKey(0, 0)), "00.00.00.00");
    // The four entries read above are the complete catalog; an additional component would fail
    // here.
    EXPECT_EQ(device.getCatalog(0).size(), 4);

    // A refused identity read is reported, and nothing is announced.
    backend->systemDataResult = comParamValueError(0x05);
    management->getSystemDataBackend();
    EXPECT_EQ(catalogs.size(), 1u);
    EXPECT_EQ(pollCodes(reports), (std::vector<int>{int(comParamValueError(0x05))}));
}

} // namespace
