// One 500 ms poll of a generated tab of 20 double output fields through the
// real application management, on a device that takes 5 ms per read: the
// value list read, its hand-over to the widgets and the 20 partner reads
// each widget's request makes inside the hand-over; against the same reads
// (the value list and the 20 partners) made through the backend alone.
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabDynamic/C_UiTabDynamic.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetCreator.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetDoubleParameterOutputField.h"
#include "Source_App/CAppConnectionSettings.h"
#include "Source_App/CAppManagement.h"
#include "Source_Com/CComMessage.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/CComSystemData.h"
#include "Source_Gui/CAppStateDescriptor.h"
#include "testsupport/StandinBackend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {
constexpr int kPairFields = 20;
constexpr int kPairFirstId = 6000; // pairs 6000:6001, 6002:6003, ...
// Sets the lower bound of one round: one list read and 20 partner reads are 21 waits of 5 ms, at
// least 105 ms.
constexpr unsigned long kReadLatencyMs = 5;

// Widgets need a QApplication first. It keeps references to argc and argv, so these are static
// like the application itself, which is created on the first call and not deleted.
QApplication& pollBenchApplication()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A device that answers every parameter read after 5 ms (the value of a
// parameter is its id); status and messages answer at once.
class SlowPairDevice : public CStandinBackend
{
public:
    E_ComConnectionState getConnectionState() override { return connected ? e_Connected : e_NotConnected; }
    E_ComErrorCode connectDevice() override
    {
        // Set before the signal, so that a slot which asks getConnectionState at once already gets
        // e_Connected.
        connected = true;
        emit signalConnStateChanged(e_Connected);
        return TOOL_ERROR_COM_NONE;
    }
    E_ComErrorCode readSystemData(CComSystemData* data) override
    {
        data->deviceType = 2;
        return TOOL_ERROR_COM_NONE;
    }
    E_ComErrorCode getUserRole(int* role) override
    {
        *role = 0;
        return TOOL_ERROR_COM_NONE;
    }
    E_ComErrorCode readGeneratorStatus(CComGeneratorStatus*) override { return TOOL_ERROR_COM_NONE; }
    E_ComErrorCode readPendingMessages(int, CComMessageList* messages) override
    {
        *messages = CComMessageList();
        return TOOL_ERROR_COM_NONE;
    }
    E_ComErrorCode readParameter(const CComParamDef& definition, CComParamVal* value) override
    {
        // Blocks the calling thread, so the wait counts fully in the time of whoever makes the
        // read.
        QThread::msleep(kReadLatencyMs);
        *value = answerFor(definition);
        return TOOL_ERROR_COM_NONE;
    }
    E_ComErrorCode readParameterValues(const CComParamDefList& definitions, CComParamValList* values) override
    {
        // One wait for the whole list, however long it is: 20 values cost as much here as a single
        // one in readParameter.
        QThread::msleep(kReadLatencyMs);
        *values = CComParamValList();
        // Answers in the order of the definitions, one value for each.
        for (const CComParamDef& definition : definitions)
            values->append(answerFor(definition));
        return TOOL_ERROR_COM_NONE;
    }
    bool connected = false;

private:
    static CComParamVal answerFor(const CComParamDef& definition)
    {
        CComParamVal value(definition);
        // The mask keeps the low 16 bits to fit the uint16 type; the ids used here, 6000 to 6039,
        // pass unchanged.
        value.setValue(CComVariant(quint32(definition.getId() & 0xFFFF), CComVariant::uint16));
        return value;
    }
};

// The tab of 20 double output fields, its values registered with a
// management connected to the slow device; made once.
struct PollRig {
    // Connects first, then builds the fields, then wires the tab to the management, and registers
    // the values last, when the request lists exist and the signals are connected.
    PollRig()
    {
        device = new SlowPairDevice();
        CAppConnectionSettings settings;
        settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
        management.slotSetConnectionSettings(settings);
        management.slotBackendChanged(device);
        CAppStateDescriptor request;
        request.setStateLayerOne(kStateLayerOneDisconnected);
        request.setStateLayerTwo(kStateLayerTwoConnectDevice);
        management.slotSetStateApplication(request);
        QElapsedTimer waited;
        waited.start();
        // Runs the event loop so that queued work of the connection can proceed. After 10 seconds
        // it gives up without an error; the poll benchmark checks the connected flag itself.
        while (!device->connected && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QList<CGuiAbstractWidget*> widgets;
        for (int i = 0; i < kPairFields; ++i) {
            auto* parameter = new CAppStorageParameter();
            // Steps by two to leave the odd ids to the partners: field 3 gets 6006, and its
            // partner is 6007.
            parameter->setId(kPairFirstId + 2 * i);
            parameter->setSubId(1);
            parameter->setDataType(CComVariant::uint16);
            parameter->setDescription(QStringLiteral("pair %1").arg(i));
            definitions.emplace_back(parameter);
            widgets << CGuiWidgetCreator::createWidget(AppWidgetType::e_wt_DoubleParameterOutputField, 1, nullptr,
                                                       parameter);
            // Kept for the check of the shown value after the run. The cast relies on the widget
            // type requested from the creator just above.
            if (i == 0)
                first = static_cast<CGuiWidgetDoubleParameterOutputField*>(widgets.back());
        }
        tab.setTabId(7);
        tab.placeWidgets(widgets);
        tab.generateRequestLists();
        tab.connectWidgets();
        // The three connections close the circle of a poll: the tab's check requests go to the
        // management, and its check responses and new parameter values come back to the tab.
        QObject::connect(&tab, &C_UiTabDynamic::signalCheckParameterValue, &management,
                         &CAppManagement::slotCheckParameterValue);
        QObject::connect(&management, &CAppManagement::signalCheckResponseParam, &tab,
                         &C_UiTabDynamic::signalCheckResponseParam);
        QObject::connect(&management, &CAppManagement::signalNewParameterInformation, &tab,
                         &C_UiTabDynamic::processParameterInformation);
        management.slotRegisterParameterValues(tab.getRequestList());
        // These lists are for the floor benchmark only: values holds 6000, 6002 to 6038, partners
        // 6001, 6003 to 6039. They must follow the ids given to the fields above, or the two
        // benchmarks no longer read the same parameters.
        for (int i = 0; i < kPairFields; ++i) {
            values.append(CComParamDef(kPairFirstId + 2 * i, 1, CComVariant::uint16));
            partners.append(CComParamDef(kPairFirstId + 2 * i + 1, 1, CComVariant::uint16));
        }
    }
    SlowPairDevice* device = nullptr;
    CGuiWidgetDoubleParameterOutputField* first = nullptr;
    CAppManagement management;
    // Owns the parameters whose raw pointers the widgets were created with, so they have to stay
    // alive as long as the widgets are used.
    std::vector<std::unique_ptr<CAppStorageParameter>> definitions;
    C_UiTabDynamic tab;
    CComParamDefList values;
    CComParamDefList partners;
};

// Creates the application before the rig, because the rig's constructor makes widgets. Both
// benchmarks share the one rig, and building it happens outside their timed loops.
PollRig& pollRig()
{
    pollBenchApplication();
    static PollRig* rig = new PollRig();
    return *rig;
}

// Calls the poll slot directly, without waiting for a timer, so one iteration is one poll. The
// final check looks at the first field only: 6000 * 65536 + 6001 makes 393222001.
void BM_DoubleFieldPoll20(benchmark::State& state)
{
    PollRig& rig = pollRig();
    // Without a connection the loop would time something other than the reads, so the run is
    // marked as failed before it starts.
    if (!rig.device->connected) {
        state.SkipWithError("the management did not connect");
        return;
    }
    for (auto _ : state)
        rig.management.slotCheckCyclicDeviceParams();
    // Each poll showed the pairs: 6000 and 6001 joined.
    if (rig.first->valueLabel()->text() != QString::number((6000u << 16) | 6001u))
        state.SkipWithError("the poll did not show the pairs");
}
// The reads sleep and use hardly any processor time, so wall time is what has to be measured.
BENCHMARK(BM_DoubleFieldPoll20)->Unit(benchmark::kMillisecond)->UseRealTime();

// Makes the 21 reads of one round straight on the device. It needs no connection check, as the
// device answers reads whether or not it is connected.
void BM_Floor_DoubleFieldReads20(benchmark::State& state)
{
    PollRig& rig = pollRig();
    for (auto _ : state) {
        CComParamValList read;
        rig.device->readParameterValues(rig.values, &read);
        for (const CComParamDef& partner : rig.partners) {
            CComParamVal value;
            rig.device->readParameter(partner, &value);
            // Keeps the compiler from dropping a result that nothing else uses.
            benchmark::DoNotOptimize(value);
        }
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_Floor_DoubleFieldReads20)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
