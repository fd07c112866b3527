// Unpacking a 50 MB update archive through both stages (bzip2 into the tar
// file, the tar into the tar folder) against Debian's `tar xjf` of the same
// archive into a temporary folder, side by side in one run. The counter
// wait_percent is the time of the whole unpack as a share of one stage's
// wait (40 s). Beside them the update's whole archive check (804: the
// device's versions, unpacking, the definition read and compared, the
// unpack folder emptied) of the same archive, against the unpack alone.
#include "Source_App/CAppFileInformation.h"
#include "Source_App/CAppSoftwareUpdate.h"
#include "Source_App/CAppUnpack.h"
#include "Source_App/CException.h"
#include "Source_Com/CComGeneratorStatus.h"

#include "UpdateArchiveFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Measures the unpacking of one large archive by the program's unpacker, by the tar command and as
// part of the full update check. The archive is written on the first call of archive() and shared
// by all three benchmarks, each of which gives up early if its size is 0. The unpacker and the
// check get their paths through CAppFileInformation. The check is driven by a state request to
// CAppSoftwareUpdate, with CheckServices answering in place of a device. Each iteration reports
// its own stopwatch time, so preparation and clean-up outside it do not count.
const int kMembers = 5;
// Five members of 10,485,760 bytes make 52,428,800 bytes before packing. The archive_MB counter
// shows the packed size in units of 1,000,000 bytes.
const int kMemberBytes = 10 * 1024 * 1024;

QCoreApplication* unpackApplication()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object per process, so later calls return the first one.
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return app;
}

// The archive, made once: five members of poorly compressible data and the
// definition.
struct Archive {
    QTemporaryDir dir;
    QString path;
    qint64 bytes = 0;
    Archive()
    {
        path = dir.path() + QStringLiteral("/km09_update_0b.08.03.tar.bz2");
        QVector<updatetest::Member> members{updatetest::file("UpdateFileDefinition.xml", updatetest::definition())};
        // The second argument of noise differs for each member, from 1000 to 1004.
        for (int i = 0; i < kMembers; ++i)
            members.append(updatetest::file(QStringLiteral("firmware/part%1.bin").arg(i),
                                            updatetest::noise(kMemberBytes, quint32(1000 + i))));
        // On a failed write bytes stays 0, which is the sign the benchmarks test before they
        // start.
        if (updatetest::writeArchive(path, members))
            bytes = QFileInfo(path).size();
    }
};

Archive& archive()
{
    // Lives until the program exits; the temporary folder with the archive is removed then.
    static Archive made;
    return made;
}

void BM_UnpackUpdateArchive50MB(benchmark::State& state)
{
    unpackApplication();
    Archive& source = archive();
    if (source.bytes == 0) {
        state.SkipWithError("archive not written");
        return;
    }
    QTemporaryDir work;
    CAppFileInformation info;
    info.setUpdateFilePath(source.path);
    info.setUnpackFolder(work.path() + QStringLiteral("/Zqswu"));
    info.setTarFolderName(QStringLiteral("/temp_tar"));
    double longest = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // A failed unpack arrives as an exception, not as a return value. Building the unpacker
        // counts into the time as well.
        try {
            CAppUnpack unpacker(info);
            unpacker.unpack();
        } catch (const CException& failure) {
            state.SkipWithError(failure.getReport().toLocal8Bit().constData());
            return;
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        longest = std::max(longest, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["archive_MB"] = double(source.bytes) / 1e6;
    // Taken from the slowest iteration, since a wait limit is broken by the worst case and not by
    // the mean. With a wait of 40,000 ms, a longest run of 10 s gives 25 percent.
    state.counters["wait_percent"] = longest * 1000.0 / CAppUnpack::kStageWaitMs * 100.0;
    state.SetBytesProcessed(state.iterations() * source.bytes);
}

void BM_Floor_TarXjf50MB(benchmark::State& state)
{
    unpackApplication();
    Archive& source = archive();
    if (source.bytes == 0) {
        state.SkipWithError("archive not written");
        return;
    }
    for (auto _ : state) {
        // New for each iteration and made before the timer starts. It is removed at the end of the
        // loop body, after the time has been reported, so deleting the files is not measured.
        QTemporaryDir target;
        QElapsedTimer timer;
        timer.start();
        QProcess tar;
        tar.start(QStringLiteral("tar"), {QStringLiteral("-xjf"), source.path, QStringLiteral("-C"), target.path()});
        // The start returns at once, so the exit code has meaning only after this wait. The limit
        // of 120 s replaces Qt's default of 30 s, and a program that could not be started also
        // yields false.
        if (!tar.waitForFinished(120000) || tar.exitCode() != 0) {
            state.SkipWithError("tar xjf failed");
            return;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["archive_MB"] = double(source.bytes) / 1e6;
    state.SetBytesProcessed(state.iterations() * source.bytes);
}

// The management as the check meets it: the device's versions only.
class CheckServices : public CAppSoftwareUpdateServices
{
public:
    CheckServices()
    {
        // The benchmark accepts only the outcome UpdatePossible, so these two versions have to
        // suit the definition packed into the archive.
        const int index = m_device.addCatalog({});
        m_device.addVersion(index, CAppUpdateSWCatalog::kGeneratorSystemId, QStringLiteral("2"));
        m_device.addVersion(index, CAppUpdateSWCatalog::kIntegrationLevel, QStringLiteral("0"));
    }
    void getSystemDataBackend() override {}
    // Points into this object, so the services must outlive whoever holds the catalog.
    CAppUpdateSWCatalog* deviceCatalog() override { return &m_device; }
    // Reports success but leaves the status object as the caller made it. The two progress calls
    // below do the same with their values.
    E_ComErrorCode readGeneratorStatus(CComGeneratorStatus*) override { return TOOL_ERROR_COM_NONE; }
    int readSoftwareUpdateState() override { return 0; }
    void writeUpdateCommand(quint8) override {}
    E_ComErrorCode startUploadSoftwareUpdate() override { return TOOL_ERROR_COM_NONE; }
    E_ComErrorCode getDownloadProgressValue(int*) override { return TOOL_ERROR_COM_NONE; }
    void abortUpload() override {}
    void startSoftwareUpdate() override {}
    E_ComErrorCode getUpdateProgressValue(int*) override { return TOOL_ERROR_COM_NONE; }
    int readComponentNumber() override { return 0; }
    bool isConnected() override { return true; }
    void requestState(const CAppStateDescriptor&) override {}

private:
    CAppUpdateSWCatalog m_device;
};

void BM_SoftwareUpdateCheck50MB(benchmark::State& state)
{
    unpackApplication();
    Archive& source = archive();
    if (source.bytes == 0) {
        state.SkipWithError("archive not written");
        return;
    }
    QTemporaryDir work;
    CAppFileInformation info;
    info.setUpdateFilePath(source.path);
    info.setUnpackFolder(work.path() + QStringLiteral("/Zqswu"));
    info.setTarFolderName(QStringLiteral("/temp_tar"));
    info.setUpdateDefinitionFileName(QStringLiteral("UpdateFileDefinition.xml"));
    // The reader is set for the whole class, not for one object, and is taken back after the loop.
    CAppSoftwareUpdate::setUpdateFileReader(updatetest::readDefinitionLists);
    // Declared before the update object, which holds a pointer to it and is destroyed first.
    CheckServices services;
    CAppSoftwareUpdate update(&services);
    update.setFileInformation(info);
    CAppStateDescriptor requested;
    requested.setStateLayerOne(kStateLayerOneConnected);
    requested.setStateLayerFourSoftwareUpdate(CAppSoftwareUpdate::e_swu_CheckFile);
    for (auto _ : state) {
        // A new descriptor per iteration, so the state tested below comes from this call and not
        // from an earlier one.
        CAppStateDescriptor actual;
        QElapsedTimer timer;
        timer.start();
        update.changeStateLayerFourSoftwareUpdate(&requested, &actual, nullptr);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        if (actual.getStateLayerFourSoftwareUpdate() != CAppSoftwareUpdate::e_swu_UpdatePossible) {
            // Leaves the loop with break, not return, so that the file reader is still reset
            // below.
            state.SkipWithError("archive not accepted");
            break;
        }
    }
    CAppSoftwareUpdate::setUpdateFileReader(nullptr);
    state.counters["archive_MB"] = double(source.bytes) / 1e6;
    state.SetBytesProcessed(state.iterations() * source.bytes);
}

} // namespace

// Benchmarks run in the order of registration, so in a full run this one causes the archive to be
// written, ahead of its timed loop.
BENCHMARK(BM_SoftwareUpdateCheck50MB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackUpdateArchive50MB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_TarXjf50MB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
