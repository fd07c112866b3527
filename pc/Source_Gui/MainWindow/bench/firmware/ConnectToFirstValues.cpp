// The main window against the running ctrl_generator (temporary board, free
// service port on loopback), in one run on the same device: from the click
// on Connect of the start frame to the first values shown on the operate tab
// (connect, identity, log-on answered at once, the device's tabs built, the
// first poll of the tab's parameters handed to its widgets), next to the
// connection sequence and its first poll through the application management
// alone, with the lists the window's operate tab registers (values, limits,
// status parameter). Both wait for the first poll, which comes 500 ms after
// the connection. The disconnect after each run is not timed.
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabDynamic/C_UiTabDynamic.h"
#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppSettings.h"
#include "Source_Com/CComAsipMaster.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "Source_Gui/MainWindow/CGuiMainWindow.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiStatusIndicator.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/PcDataFolderCopy.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The operate tab of the shipped definition.
constexpr int kFirstValuesTab = 0;

struct FirstValuesDevice {
    std::unique_ptr<CtrlGeneratorProcess> generator;
    CAppConnectionSettings settings;
    // What the window's operate tab registered, by list kind, and its status
    // parameter: the floor polls the same.
    QList<CAppParamValList> lists;
    CAppParamVal statusParameter;
    bool listsKnown = false;
};
FirstValuesDevice* g_firstValuesDevice = nullptr;

bool firstValuesWait(const std::function<bool()>& done, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// Answers the log-on dialog with OK as soon as it shows (the role it
// preselects); closes any other modal window, counting the error boxes.
class FirstValuesModalAnswer : public QObject
{
public:
    FirstValuesModalAnswer() { qApp->installEventFilter(this); }
    ~FirstValuesModalAnswer() override { qApp->removeEventFilter(this); }
    int logons = 0;
    int reports = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isModal())
            return false;
        if (auto* logon = qobject_cast<CGuiDialogUserRoleLogon*>(widget)) {
            ++logons;
            QTimer::singleShot(0, logon, [logon] { QMetaObject::invokeMethod(logon, "slotBtnOkClicked"); });
        } else {
            if (qobject_cast<QMessageBox*>(widget))
                ++reports;
            QTimer::singleShot(0, widget, [widget] { widget->close(); });
        }
        return false;
    }
};

void BM_ConnectToFirstValuesShown(benchmark::State& state)
{
    FirstValuesDevice* device = g_firstValuesDevice;
    FirstValuesModalAnswer modals;
    CAppBackendFactory factory;
    CAppManagement management;
    CGuiMainWindow window(&management);
    management.setMainWindow(&window);
    QObject::connect(&factory, &CAppBackendFactory::signalBackendChanged, &management,
                     &CAppManagement::slotBackendChanged);
    QObject::connect(&factory, &CAppBackendFactory::signalBackendChanged, &management,
                     &CAppManagement::signalBackendChanged);
    QObject::connect(&window, &CGuiMainWindow::signalBackendSelected, &factory, &CAppBackendFactory::slotChangeBackend);
    window.show();

    // The start frame with the connection of "state.ini".
    CAppStateDescriptor start;
    start.setStateLayerOne(kStateLayerOneDisconnected);
    start.setStateLayerTwo(kStateLayerTwoInit);
    window.slotSetStateGui(start);
    QPushButton* connectButton = nullptr;
    if (!firstValuesWait([&] {
            if (window.stateGui().getStateLayerTwo() != kStateLayerTwoDisconnected || !window.frameStartup())
                return false;
            const QList<QPushButton*> buttons = window.frameStartup()->findChildren<QPushButton*>();
            connectButton = buttons.value(CGuiFrameStartup::kButtonConnect, nullptr);
            return connectButton && connectButton->isEnabled();
        })) {
        state.SkipWithError("no start frame with Connect enabled");
        return;
    }

    // The window's own slot runs first (it was connected first): when this
    // one runs, the values are on the widgets.
    bool shown = false;
    std::chrono::steady_clock::time_point shownAt;
    QObject::connect(&management, &CAppManagement::signalNewParameterInformation, &window,
                     [&](CAppParamValList list) {
                         if (shown || list.getTabId() != kFirstValuesTab ||
                             list.getListKind() != CAppParamValList::e_values || list.count() == 0)
                             return;
                         shown = true;
                         shownAt = std::chrono::steady_clock::now();
                     });
    int tabs = 0;
    int values = 0;
    for (auto _ : state) {
        shown = false;
        const auto begin = std::chrono::steady_clock::now();
        connectButton->click();
        if (!firstValuesWait([&] { return shown; })) {
            state.SkipWithError("no values shown");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(shownAt - begin).count());
        tabs = window.tabMap().size();
        auto* operate = qobject_cast<C_UiTabDynamic*>(window.tabMap().value(kFirstValuesTab));
        if (!operate) {
            state.SkipWithError("no operate tab");
            break;
        }
        values = operate->getRegisteredList(CAppParamValList::e_values).count();
        if (!device->listsKnown) {
            for (int kind = CAppParamValList::e_values; kind <= CAppParamValList::e_upperLimitsOnce; ++kind)
                device->lists.append(operate->getRegisteredList(kind));
            if (CGuiStatusIndicator* indicator = window.statusIndicator()) {
                QObject::connect(indicator, &CGuiStatusIndicator::signalRegisterDeviceStatusParameter, indicator,
                                 [device](CAppParamVal value) { device->statusParameter = value; });
                indicator->registerDeviceStatusParameter();
            }
            device->listsKnown = true;
        }
        window.disconnectButton()->click();
        if (!firstValuesWait([&] {
                return window.stateGui().getStateLayerOne() == kStateLayerOneDisconnected &&
                       window.stateGui().getStateLayerTwo() == kStateLayerTwoDisconnected &&
                       connectButton->isEnabled() && window.tabMap().isEmpty();
            })) {
            state.SkipWithError("not back at the start frame");
            break;
        }
    }
    if (modals.reports > 0)
        state.SkipWithError("a report came up");
    state.counters["tabs"] = tabs;
    state.counters["values"] = values;
    state.counters["logons"] = modals.logons;
}

void BM_Floor_ConnectionSequenceAndFirstPoll(benchmark::State& state)
{
    FirstValuesDevice* device = g_firstValuesDevice;
    if (!device->listsKnown) {
        state.SkipWithError("the window's lists are not known (its benchmark did not run)");
        return;
    }
    CAppBackendFactory factory;
    CAppManagement management;
    QObject::connect(&factory, &CAppBackendFactory::signalBackendChanged, &management,
                     &CAppManagement::slotBackendChanged);
    management.slotSetConnectionSettings(device->settings);
    management.slotRegisterDeviceStatusParameter(device->statusParameter);
    bool polled = false;
    std::chrono::steady_clock::time_point polledAt;
    QObject::connect(&management, &CAppManagement::signalNewParameterInformation, &management,
                     [&](CAppParamValList list) {
                         if (polled || list.getListKind() != CAppParamValList::e_values || list.count() == 0)
                             return;
                         polled = true;
                         polledAt = std::chrono::steady_clock::now();
                     });
    int values = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Registered as the window's tab does; the reset forgets them.
        management.slotRegisterParameterValues(device->lists.value(CAppParamValList::e_values));
        management.slotRegisterParameterLowerLimitsCyclic(device->lists.value(CAppParamValList::e_lowerLimitsCyclic));
        management.slotRegisterParameterUpperLimitsCyclic(device->lists.value(CAppParamValList::e_upperLimitsCyclic));
        management.slotRegisterParameterLowerLimitsOnce(device->lists.value(CAppParamValList::e_lowerLimitsOnce));
        management.slotRegisterParameterUpperLimitsOnce(device->lists.value(CAppParamValList::e_upperLimitsOnce));
        state.ResumeTiming();
        polled = false;
        const auto begin = std::chrono::steady_clock::now();
        // As the window's Connect: the backend selected, then 109.
        factory.slotChangeBackend(device->settings);
        CAppStateDescriptor request;
        request.setStateLayerOne(kStateLayerOneDisconnected);
        request.setStateLayerTwo(kStateLayerTwoConnectDevice);
        management.slotSetStateApplication(request);
        if (!firstValuesWait([&] { return polled; })) {
            state.SkipWithError("no poll");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(polledAt - begin).count());
        values = device->lists.value(CAppParamValList::e_values).count();
        request.setStateLayerOne(kStateLayerOneReset);
        management.slotSetStateApplication(request);
        if (!firstValuesWait([&] { return management.currentState().getStateLayerOne() == kStateLayerOneReset; })) {
            state.SkipWithError("no reset");
            break;
        }
    }
    state.counters["values"] = values;
}

BENCHMARK(BM_ConnectToFirstValuesShown)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_Floor_ConnectionSequenceAndFirstPoll)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    // The program's folder: the data files and "state.ini" (also its home).
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    qputenv("HOME", folder.path().toLocal8Bit());
    // A relative output file names a file of the caller's folder, not of the
    // folder the program moves into.
    std::vector<std::string> arguments(argv, argv + argc);
    const std::string outOption = "--benchmark_out=";
    for (std::string& argument : arguments) {
        if (argument.rfind(outOption, 0) == 0 && argument.size() > outOption.size() &&
            argument[outOption.size()] != '/')
            argument = outOption + QDir::current().absoluteFilePath(QString::fromStdString(argument.substr(
                                                                     outOption.size()))).toStdString();
    }
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    argv = pointers.data();
    QDir::setCurrent(folder.path());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!pcCopyDataFolder(QStringLiteral(KM_PC_DATA_DIR), folder.path())) {
        std::fprintf(stderr, "the data folder could not be copied\n");
        return 1;
    }
    const QString accessCodes = folder.filePath("pc-AccessCode.conf");
    QFile::copy(QStringLiteral(KM_ACCESS_CODE_SETTINGS), accessCodes);
    CComAsipMaster::setAccessCodeSettingsFile(accessCodes);
    auto* device = new FirstValuesDevice;
    device->generator = CtrlGeneratorProcess::startOnTemporaryBoard();
    if (!device->generator || !device->generator->started() || device->generator->servicePort() == 0) {
        std::fprintf(stderr, "ctrl_generator did not start or answer\n");
        return 1;
    }
    device->settings.setSelectedInterface(CAppConnectionSettings::e_si_Ethernet);
    device->settings.setIpAddress("127.0.0.1");
    device->settings.setPort(device->generator->servicePort());
    device->settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
    // The window reads its connection from "state.ini".
    writeInterfaceSettings(&device->settings);
    g_firstValuesDevice = device;
    benchmark::RunSpecifiedBenchmarks();
    g_firstValuesDevice = nullptr;
    delete device;
    CComAsipMaster::setAccessCodeSettingsFile(QString());
    return 0;
}
