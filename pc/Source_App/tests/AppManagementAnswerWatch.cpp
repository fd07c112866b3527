// The application management's no-answer decision on a test clock: every
// exchange the device answers counts (the poll's status read and lists, a
// history download in the GUI thread or in the transfer thread), nothing a
// backend answers without an exchange does (a failure its master forgives, a
// parameter the program computes); and what a time-out of a value list or
// of the device-status parameter leaves reaches the widgets as unanswered.
#include "Source_App/CAppManagement.h"
#include "Source_Com/ComAnswerClock.h"
#include "fakes/FakeDeviceBackend.h"
#include "ManagementHarness.h"
#include "ReportRecorder.h"
#include "testsupport/WindowTestSupport.h"

#include <QMetaObject>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

std::atomic<qint64> g_nowMs{1000000};

qint64 testNow() { return g_nowMs.load(); }

// How long one download takes on the test clock, and its answers' spacing.
constexpr qint64 kDownloadMs = 2 * CAppManagement::kNoAnswerLimitMs;
constexpr qint64 kBlockMs = 3000;
// The device-status parameter the program computes (no exchange).
constexpr int kComputedParameter = 900;

// The fake device with the roads the decision must tell apart.
class WatchBackend : public FakeDeviceBackend
{
public:
    enum class Download { none, guiThread, transferThread };

    E_ComErrorCode readGeneratorStatus(CComGeneratorStatus* status) override
    {
        // a master that forgives a failed read: success, but nothing came
        if (statusForgiven)
            return TOOL_ERROR_COM_NONE;
        return FakeDeviceBackend::readGeneratorStatus(status);
    }
    E_ComErrorCode readParameter(const CComParamDef& definition, CComParamVal* value) override
    {
        if (definition.getId() != kComputedParameter)
            return FakeDeviceBackend::readParameter(definition, value);
        *value = CComParamVal(definition);
        value->setValue(CComVariant(qint32(7), CComVariant::sint32));
        return TOOL_ERROR_COM_NONE;
    }
    E_ComErrorCode readParameterValues(const CComParamDefList& definitions, CComParamValList* values) override
    {
        // a link's time-out: no value came
        if (comIsNoAnswer(valuesResult))
            return valuesResult;
        return FakeDeviceBackend::readParameterValues(definitions, values);
    }
    E_ComErrorCode readMessageHistory(int, CComMessageList*) override
    {
        // blocks of a download, each answered, longer than the bound all
        // together; the calling (GUI) thread waits meanwhile
        auto blocks = [this] {
            for (qint64 done = 0; done < kDownloadMs; done += kBlockMs) {
                g_nowMs += kBlockMs;
                answerClock().noteAnswer();
            }
        };
        if (download == Download::guiThread) {
            blocks();
        } else if (download == Download::transferThread) {
            transferActive = true;
            std::thread transfer(blocks);
            transfer.join();
            transferActive = false;
        }
        return TOOL_ERROR_COM_NONE;
    }

    bool statusForgiven = false;
    Download download = Download::none;
};

CAppParamVal watchEntry(int id, int tabId, int widget)
{
    CAppParamVal value(id, 1);
    value.setValue(CComVariant(qint32(0), CComVariant::sint32));
    value.setTabId(tabId);
    value.setWidgetIndex(widget);
    return value;
}

CAppParamValList valueList(int tabId, const std::vector<CAppParamVal>& entries)
{
    CAppParamValList list;
    list.setListKind(CAppParamValList::e_values);
    list.setTabId(tabId);
    for (const CAppParamVal& entry : entries)
        list.append(entry);
    return list;
}

// A management connected to the fake device on the test clock; the device
// then stops answering the status read (the poll timer's own cycles add
// nothing), and the test runs the exchanges and the watch's ticks itself.
struct WatchRig {
    WatchRig()
    {
        ComAnswerClock::setNowForTest(&testNow);
        backend->params[{10, 1}] = {1000, 0, 0};
        backend->params[{11, 1}] = {1100, 0, 0};
        CAppConnectionSettings settings;
        settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
        management->slotSetConnectionSettings(settings);
        management->slotBackendChanged(backend);
        QObject::connect(management.get(), &CAppManagement::signalGeneratorAnswering,
                         [this](bool answering, QDateTime) { answeringSaid.push_back(answering); });
        QObject::connect(management.get(), &CAppManagement::signalNewParameterInformation,
                         [this](CAppParamValList l) { lists.push_back(l); });
        QObject::connect(management.get(), &CAppManagement::signalShowDeviceStatus,
                         [this](CAppParamVal v) { deviceStatus.push_back(v); });
        management->slotSetStateApplication(mgmtRequest(kStateLayerOneDisconnected, kStateLayerTwoConnectDevice));
        connected = pcWaitFor([&] { return !states.states.empty(); }) &&
                    states.states.back() == mgmtState(2, 202, 302);
        backend->statusResult = TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT;
        lists.clear();
        deviceStatus.clear();
    }
    ~WatchRig()
    {
        management->slotBackendChanged(nullptr);
        // before the vectors its announcements are recorded in: its end
        // announces the reset
        management.reset();
        ComAnswerClock::setNowForTest(nullptr);
    }
    WatchRig(const WatchRig&) = delete;
    WatchRig& operator=(const WatchRig&) = delete;

    void tick() { QMetaObject::invokeMethod(management.get(), "slotWatchAnswers"); }
    bool silent() const { return !answeringSaid.empty() && !answeringSaid.back(); }

    std::unique_ptr<CAppManagement> management = std::make_unique<CAppManagement>();
    MgmtStateRecorder states{management.get()};
    WatchBackend* backend = new WatchBackend();
    bool connected = false;
    std::vector<bool> answeringSaid;
    std::vector<CAppParamValList> lists;
    std::vector<CAppParamVal> deviceStatus;
};

class AppManagementAnswerWatch : public ::testing::Test
{
protected:
    windowtest::QtWarningGuard warnings;
    GuiThreadWatchdog watchdog;
    ReportRecorder reports;
};

// Shortly before the bound an exchange runs (some take longer than the
// bound themselves); 2 s after it the generator is silent exactly when
// that exchange brought no answer of the device.
TEST_F(AppManagementAnswerWatch, EveryAnsweredExchangeCountsAndNothingElse)
{
    struct Row {
        const char* what;
        std::function<void(WatchRig&)> exchange;
        bool silent;
    };
    const Row rows[] = {
        {"status read answered",
         [](WatchRig& t) {
             t.backend->statusResult = TOOL_ERROR_COM_NONE;
             t.management->slotCheckCyclicDeviceParams();
         },
         false},
        {"status read timed out", [](WatchRig& t) { t.management->slotCheckCyclicDeviceParams(); }, true},
        {"status read forgiven by the master without an answer",
         [](WatchRig& t) {
             t.backend->statusForgiven = true;
             t.management->slotCheckCyclicDeviceParams();
         },
         true},
        {"value list answered",
         [](WatchRig& t) {
             t.management->slotRegisterParameterValues(valueList(3, {watchEntry(10, 3, 1)}));
             t.management->slotCheckParameterLists();
         },
         false},
        {"value list timed out",
         [](WatchRig& t) {
             t.backend->valuesResult = TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT;
             t.management->slotRegisterParameterValues(valueList(3, {watchEntry(10, 3, 1)}));
             t.management->slotCheckParameterLists();
         },
         true},
        {"device-status parameter the program computes",
         [](WatchRig& t) {
             t.management->slotRegisterDeviceStatusParameter(watchEntry(kComputedParameter, 4, 9));
             t.management->slotCheckCyclicDeviceParams();
         },
         true},
        {"history download in the GUI thread, longer than the bound",
         [](WatchRig& t) {
             t.backend->download = WatchBackend::Download::guiThread;
             t.management->slotSendRequestMessageHistory();
         },
         false},
        {"history download in the transfer thread, longer than the bound",
         [](WatchRig& t) {
             t.backend->download = WatchBackend::Download::transferThread;
             t.management->slotSendRequestMessageHistory();
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        WatchRig rig;
        ASSERT_TRUE(rig.connected);
        rig.tick();
        g_nowMs += CAppManagement::kNoAnswerLimitMs - 1000;
        rig.tick();
        ASSERT_FALSE(rig.silent()) << "not yet at the bound";
        row.exchange(rig);
        g_nowMs += 2000;
        rig.tick();
        EXPECT_EQ(rig.silent(), row.silent);
        // with no answer after it, every road ends in a silence at the bound
        g_nowMs += CAppManagement::kNoAnswerLimitMs;
        rig.tick();
        EXPECT_TRUE(rig.silent());
    }
}

// A value list whose read times out is emitted all the same, each entry
// for its widget without a value and with the time-out; the device-status
// parameter's time-out likewise, its last value kept. The next answer
// brings the values. In a silence the window's own marks stay.
TEST_F(AppManagementAnswerWatch, ATimedOutListOrStatusParameterReachesItsWidgetsAsUnanswered)
{
    WatchRig rig;
    ASSERT_TRUE(rig.connected);
    rig.backend->statusResult = TOOL_ERROR_COM_NONE;
    rig.management->slotRegisterParameterValues(valueList(3, {watchEntry(10, 3, 1), watchEntry(11, 3, 2)}));
    rig.management->slotRegisterDeviceStatusParameter(watchEntry(11, 4, 9));
    struct Step {
        E_ComErrorCode result; // of the list read and the parameter read
        int code;              // the entries carry
        qint32 listValue;      // of the first entry (none when not answered)
        qint32 statusValue;    // of the device-status parameter shown
    };
    const Step steps[] = {
        {TOOL_ERROR_COM_NONE, TOOL_ERROR_PARAM_VALUE_NONE, 1000, 1100},
        {TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT, TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT, 0, 1100},
        {TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT, TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT, 0, 1100},
        {TOOL_ERROR_COM_NONE, TOOL_ERROR_PARAM_VALUE_NONE, 1000, 1100},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(int(step.result));
        rig.lists.clear();
        rig.deviceStatus.clear();
        rig.backend->valuesResult = step.result;
        rig.backend->readResult = step.result;
        rig.management->slotCheckCyclicDeviceParams();
        ASSERT_EQ(rig.lists.size(), 1u);
        const CAppParamValList& list = rig.lists.front();
        EXPECT_EQ(list.getListKind(), CAppParamValList::e_values);
        EXPECT_EQ(list.getTabId(), 3);
        ASSERT_EQ(list.count(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(list.getParamVal(i).getId(), 10 + i);
            EXPECT_EQ(list.getParamVal(i).getWidgetIndex(), 1 + i);
            EXPECT_EQ(list.getParamVal(i).getErrorCode(), step.code);
        }
        EXPECT_EQ(list.getParamVal(0).getValue().toSint32(), step.listValue);
        ASSERT_EQ(rig.deviceStatus.size(), 1u);
        EXPECT_EQ(rig.deviceStatus.front().getErrorCode(), comIsSuccess(step.result) ? 0 : step.code);
        EXPECT_EQ(rig.deviceStatus.front().getValue().toSint32(), step.statusValue);
        EXPECT_EQ(rig.deviceStatus.front().getWidgetIndex(), 9);
    }

    // Reads that time out once a silence is announced (they were waiting
    // when it came) leave the window's marks of the silence alone.
    g_nowMs += CAppManagement::kNoAnswerLimitMs + 1000;
    rig.tick();
    ASSERT_TRUE(rig.silent());
    rig.lists.clear();
    rig.deviceStatus.clear();
    rig.backend->valuesResult = TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT;
    rig.backend->readResult = TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT;
    rig.management->slotCheckParameterLists();
    QMetaObject::invokeMethod(rig.management.get(), "slotCheckDeviceStatusParamter");
    ASSERT_EQ(rig.lists.size(), 1u);
    EXPECT_EQ(rig.lists.front().count(), 0);
    EXPECT_TRUE(rig.deviceStatus.empty());
}

} // namespace
