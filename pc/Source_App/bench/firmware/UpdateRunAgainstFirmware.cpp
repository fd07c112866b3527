// The PC's CPU time during a software update against the running
// ctrl_generator (its own board, service port on loopback), as a share of
// one core over the run (upload, the device's check, the component update,
// until the run reports its end), next to the same management connected
// and idle for as long, in the same run. The update runs through the
// application management and its update state machine, logged on at the
// factory role with control taken; the firmware's finished run is aborted
// (21 = 255) before the next one.
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppConnectionSettings.h"
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppSoftwareUpdate.h"
#include "Source_Com/CComAsipMaster.h"
#include "Source_Com/ComParameterIndices.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/PcDataFolderCopy.h"

#include "UpdateArchiveFixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// The order of the members matters: the generator is declared after its board folder, so on
// destruction the process object goes first and the temporary folders are removed afterwards.
struct UpdateBenchDevice {
    QTemporaryDir work;
    QString previousFolder;
    QTemporaryDir board;
    QTemporaryDir pc;
    QString root;
    std::unique_ptr<CtrlGeneratorProcess> generator;
    CAppConnectionSettings settings;
};
UpdateBenchDevice* g_updateDevice = nullptr;

// Overwrites an existing file. A short write counts as failure, not only a failed open.
bool updateBenchWriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Prepares things in the order they depend on each other: data folder, board tree, access code
// settings, process, and last the connection settings, which need the port of the running process.
bool updateBenchStart()
{
    auto* device = new UpdateBenchDevice;
    g_updateDevice = device;
    // The program's data folder as the current folder: texts and catalogues.
    device->previousFolder = QDir::currentPath();
    if (!pcCopyDataFolder(QStringLiteral(KM_PC_DATA_DIR), device->work.path()) ||
        !QDir::setCurrent(device->work.path()))
        return false;
    device->root = device->board.filePath("board");
    const QString config = device->root + "/opt/ZQ/prog/config";
    // The board gets a bin/program to start with, the same relative path that the archives of
    // updateBenchArchive carry.
    if (!QDir().mkpath(config) || !QDir().mkpath(device->root + "/opt/ZQ/prog/bin") ||
        !updateBenchWriteFile(device->root + "/opt/ZQ/prog/bin/program", "old program") ||
        !QFile::copy(KM_ACCESS_CODE_SETTINGS, config + "/AccessCode.conf"))
        return false;
    // QFile::copy takes over the permissions of the source, so they are set explicitly and do not
    // depend on how the source file is stored.
    QFile::setPermissions(config + "/AccessCode.conf", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString pcSettings = device->pc.filePath("pc-AccessCode.conf");
    if (!QFile::copy(KM_ACCESS_CODE_SETTINGS, pcSettings))
        return false;
    // The PC side reads its own copy, apart from the board's. It has to be set before the first
    // session logs on.
    CComAsipMaster::setAccessCodeSettingsFile(pcSettings);
    // Both ports are passed as 0, and the service port really in use is read back from the
    // process; 0 there counts as a failed start.
    device->generator = std::make_unique<CtrlGeneratorProcess>(
        std::vector<std::string>{"--root", device->root.toStdString(), "--service-port", "0", "--customer-port", "0"},
        std::vector<std::string>{"KM09STARTUPRESULT=0"});
    if (!device->generator->started() || device->generator->servicePort() == 0)
        return false;
    device->settings.setSelectedInterface(CAppConnectionSettings::e_si_Ethernet);
    device->settings.setIpAddress("127.0.0.1");
    device->settings.setPort(device->generator->servicePort());
    device->settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
    return true;
}

// Counts user and system time of all threads of this process. The generator is a process of its
// own and is not included. For example, 2 s and 500000000 ns give 2.5.
double updateBenchCpuSeconds()
{
    timespec t = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Turns the event loop (sleeping in between) until done or the limit.
bool updateBenchWait(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QEventLoop loop;
        // Wakes the loop after 5 ms at the latest, so the condition is tested again even when no
        // event arrives, while the thread sleeps instead of spinning and adding to the measured
        // CPU time.
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Tested once more, so a condition that came true in the last turn still counts although the
    // limit has passed.
    return done();
}

// A connected management at the factory role with control, on the update
// page.
class UpdateBenchSession
{
public:
    UpdateBenchSession()
    {
        // Connected before slotChangeBackend, so that the management hears of the backend the
        // factory announces.
        QObject::connect(&factory, &CAppBackendFactory::signalBackendChanged, &management,
                         &CAppManagement::slotBackendChanged);
        management.slotSetConnectionSettings(g_updateDevice->settings);
        factory.slotChangeBackend(g_updateDevice->settings);
        CAppStateDescriptor request;
        request.setStateLayerOne(kStateLayerOneDisconnected);
        request.setStateLayerTwo(kStateLayerTwoConnectDevice);
        management.slotSetStateApplication(request);
        // The role change is tried only when the connected state was reached within 20 s; a
        // failure of either leaves ready false and ends the setup.
        ready = updateBenchWait([&] { return management.currentState().getStateLayerOne() == kStateLayerOneConnected; },
                                20000) &&
                management.slotChangeUserRoleInDevice(e_ur_Factory);
        if (!ready)
            return;
        // Called by name, so the compiler does not notice a renamed slot. The direct connection
        // runs it before the next line.
        QMetaObject::invokeMethod(&management, "slotSetInterfaceActive", Qt::DirectConnection, Q_ARG(bool, true));
        // Starting from the current state keeps the connected layers; only layers three and four
        // are changed. From here on ready tells whether control became active within 10 s.
        request = management.currentState();
        request.setStateLayerThree(kStateLayerThreeSoftwareUpdate);
        request.setStateLayerFourSoftwareUpdate(CAppSoftwareUpdate::e_swu_Ready);
        management.slotSetStateApplication(request);
        ready = updateBenchWait([&] { return management.generatorStatus().isControlActive(); }, 10000);
    }
    // Asks for the reset and turns the event loop until it is reached, at most 10 s, while
    // management and factory still exist.
    ~UpdateBenchSession()
    {
        CAppStateDescriptor request = management.currentState();
        request.setStateLayerOne(kStateLayerOneReset);
        management.slotSetStateApplication(request);
        updateBenchWait([&] { return management.currentState().getStateLayerOne() == kStateLayerOneReset; }, 10000);
    }
    void requestUpdateState(int value)
    {
        // Builds on the last requested state, not the current one, so a transition still under way
        // is not taken back in the other layers.
        CAppStateDescriptor request = management.requestedState();
        request.setStateLayerThree(kStateLayerThreeSoftwareUpdate);
        request.setStateLayerFourSoftwareUpdate(value);
        management.slotSetStateApplication(request);
    }
    // Returns -1 for a failed read, which no unsigned value can equal because the result is 64
    // bits wide. Every type except sint32 is converted as unsigned, including the uint8 update
    // state.
    qint64 readWord(int index, CComVariant::E_Type type = CComVariant::uint32)
    {
        CComParamVal value;
        if (!comIsSuccess(CAppManagement::s_pBackend->readParameter(CComParamDef(index, 1, type), &value)))
            return -1;
        return type == CComVariant::sint32 ? qint64(value.getValue().toSint32()) : qint64(value.getValue().toUint32());
    }

    // Declared before management, so it is destroyed after it.
    CAppBackendFactory factory;
    CAppManagement management;
    bool ready = false;
};

// An archive for the device at the next integration level.
QString updateBenchArchive(UpdateBenchSession& session, int level, int run)
{
    QTemporaryDir& pc = g_updateDevice->pc;
    // The run number is part of each name, so the files of one run do not mix with those of an
    // earlier one in the shared folder.
    const QString program = pc.filePath(QString("program%1").arg(run));
    const QString system = pc.filePath(QString("system%1").arg(run));
    QDir().mkpath(program + "/bin");
    QDir().mkpath(system);
    updateBenchWriteFile(program + "/bin/program", QByteArray("program of run ") + QByteArray::number(run));
    QProcess tar;
    // With -C the inner archive holds bin/program without the path of the temporary folder.
    tar.start("tar", {"-cjf", system + "/ctrl.tar.bz2", "-C", program, "bin"});
    tar.waitForFinished(30000);
    // Device type, product code and hardware version are read from the device itself, so the
    // definition names exactly the connected one. The software version rises with each run: a
    // version read as 5 in run 2 becomes 5 + 1 + 2 = 8. Each arg call fills the lowest placeholder
    // left, in all its places, so the order of the calls must follow the numbers.
    const QString definition =
        QString("<GenericUpdateInformation version=\"0.1\" IntegrationLevel=\"%5\" GeneratorSystemId=\"%6\" "
                "SystemDeviceTypeZQ=\"%1\" SystemProductCode=\"%2\">\n"
                "<Component DeviceTypeZQ=\"%1\" ProductCode=\"%2\" requestedHardwareVersion=\"%3\" "
                "newSoftwareVersion=\"%4\" downloadFormat=\"localTarBz\" fileName=\"./UpdateFiles/ctrl.tar.bz2\"/>\n"
                "</GenericUpdateInformation>\n")
            .arg(session.readWord(kParamDeviceTypeZq))
            .arg(session.readWord(kParamProductCode))
            .arg(session.readWord(kParamHardwareVersion))
            .arg(session.readWord(kParamSoftwareVersion, CComVariant::sint32) + 1 + run)
            .arg(level)
            .arg(CAppManagement::s_connectedDeviceInfo.devType);
    updateBenchWriteFile(system + "/UpdateFileDefinition.xml", definition.toUtf8());
    const QString archive = pc.filePath(QString("System_%1.tar.bz2").arg(run));
    QProcess outer;
    // The outer archive holds the definition and the inner archive side by side at its top level.
    outer.start("tar", {"-cjf", archive, "-C", system, "UpdateFileDefinition.xml", "ctrl.tar.bz2"});
    outer.waitForFinished(30000);
    return archive;
}

void BM_UpdateRunCpu(benchmark::State& state)
{
    UpdateBenchSession session;
    if (!session.ready) {
        state.SkipWithError("not connected at the factory role with control");
        return;
    }
    // The reader is static and outlives this session, so it is taken back after the loop. The
    // failures inside the loop leave by break, not return, to get there.
    CAppSoftwareUpdate::setUpdateFileReader(updatetest::readDefinitionLists);
    int end = 0;
    QObject::connect(&session.management, &CAppManagement::signalSendProgressBarValue, &session.management,
                     [&](CAppProgressInformation p) {
                         const int type = p.getProcessType();
                         // Types 54, 55 and 57 end a run. Only the first one after end was cleared
                         // is kept, and it sends the state machine back to Ready, which the wait
                         // below needs as well.
                         if (end == 0 && (type == 54 || type == 55 || type == 57)) {
                             end = type;
                             session.requestUpdateState(CAppSoftwareUpdate::e_swu_Ready);
                         }
                     });
    double cpu = 0;
    double wall = 0;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Read afresh in each run, because the archive must lie one above the device's present
        // level: 4 on the device gives 5 in the archive.
        const qint64 level = session.readWord(kParamIntegrationLevel);
        // A copy is changed and handed back, so fields not set here keep their values. This must
        // happen before the file check is requested.
        CAppFileInformation info = session.management.softwareUpdate()->getFileInformation();
        info.setUpdateFilePath(updateBenchArchive(session, int(level) + 1, run++));
        info.setUnpackFolder(g_updateDevice->pc.filePath("unpack/Zqswu"));
        info.setTarFolderName("/temp_tar");
        info.setUpdateDefinitionFileName("UpdateFileDefinition.xml");
        session.management.slotSetFileInformationSoftwareUpdate(info);
        session.requestUpdateState(CAppSoftwareUpdate::e_swu_CheckFile);
        // Updating may be requested only after the check has reached UpdatePossible. Building and
        // checking the archive stay outside the measurement.
        if (!updateBenchWait([&] {
                return session.management.currentState().getStateLayerFourSoftwareUpdate() ==
                       CAppSoftwareUpdate::e_swu_UpdatePossible;
            }, 30000)) {
            state.SkipWithError("archive not accepted");
            break;
        }
        state.ResumeTiming();
        // Cleared right before the request, so an end reported earlier is not taken for the end of
        // this run.
        end = 0;
        const double cpuBegin = updateBenchCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        session.requestUpdateState(CAppSoftwareUpdate::e_swu_Updating);
        // Waits for both the end report and the return to Ready. If 180 s pass without a report,
        // end is still 0 and the test for 55 below fails.
        updateBenchWait([&] {
            return end != 0 && session.management.currentState().getStateLayerFourSoftwareUpdate() ==
                                   CAppSoftwareUpdate::e_swu_Ready;
        }, 180000);
        cpu += updateBenchCpuSeconds() - cpuBegin;
        wall += timer.nsecsElapsed() / 1e9;
        state.PauseTiming();
        if (end != 55) {
            state.SkipWithError("update did not succeed");
            break;
        }
        // Only an abort leaves the device's finished run.
        CComParamVal abort(kParamSoftwareUpdateCommand, 1, CComVariant(quint8(255), CComVariant::uint8), 0);
        CAppManagement::s_pBackend->writeParameter(abort);
        // Each turn reads the state from the device. The next run starts after the value 2 is seen
        // or 20 s have passed.
        updateBenchWait([&] { return session.readWord(kParamSoftwareUpdateState, CComVariant::uint8) == 2; }, 20000);
        // The timer has to run again here, because the next pass begins by pausing it.
        state.ResumeTiming();
    }
    CAppSoftwareUpdate::setUpdateFileReader(nullptr);
    // The share comes from the sums taken here, not from the benchmark's own timer: 1.5 s of CPU
    // time in 60 s gives 2.5. It is 0 if no run got as far as being measured.
    state.counters["cpu_percent"] = wall > 0 ? 100 * cpu / wall : 0;
    // Mean length of a run; the lower bound of 1 avoids a division by zero.
    state.counters["run_s"] = wall / std::max<double>(1, double(state.iterations()));
}

void BM_Floor_IdleConnectedCpu(benchmark::State& state)
{
    UpdateBenchSession session;
    if (!session.ready) {
        state.SkipWithError("not connected at the factory role with control");
        return;
    }
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double cpuBegin = updateBenchCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        // The condition is never true, so this waits the full 5 s with the same event loop turns
        // as the update run. Their cost is thus in both figures.
        updateBenchWait([] { return false; }, 5000);
        cpu += updateBenchCpuSeconds() - cpuBegin;
        wall += timer.nsecsElapsed() / 1e9;
    }
    state.counters["cpu_percent"] = wall > 0 ? 100 * cpu / wall : 0;
}

// Two passes are fixed, as the library would otherwise choose the number itself. Idling is
// registered first and so runs before an update has changed the device.
BENCHMARK(BM_Floor_IdleConnectedCpu)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_UpdateRunCpu)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    // Created first, since the processes and event loops used below need the application object.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!updateBenchStart()) {
        std::fprintf(stderr, "ctrl_generator did not start or answer\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    // Leaves the temporary data folder before the next line removes it.
    QDir::setCurrent(g_updateDevice->previousFolder);
    delete g_updateDevice;
    // The file set at the start lay in a folder that is now gone, so its path must not stay behind
    // in the static setting.
    CComAsipMaster::setAccessCodeSettingsFile(QString());
    return 0;
}
