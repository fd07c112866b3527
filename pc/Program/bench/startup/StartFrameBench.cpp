// Pulsaro_Vuvud from its start to the start frame with the shipped data
// (the process started in a copy of the data folder until its main window
// asks for the start frame), next to reading the shipped visualisation
// definition alone (in this process), measured in one run.
#include "Pkg_Description/CAppReaderVisualizationDefinition.h"
#include "Source_App/CAppStorageVisuDef.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The line the main window writes when it is asked for the start frame.
const QByteArray kStartFrameLine = "CGuiMainWindow: state 1 103";

// Both benchmarks share one copy, made on the first call and removed with its static owner when
// the process exits; callers must not delete the pointer.
QTemporaryDir* startFrameDataFolder()
{
    static std::unique_ptr<QTemporaryDir> folder;
    if (folder)
        return folder.get();
    folder = std::make_unique<QTemporaryDir>();
    const QDir source(QStringLiteral(KM_PC_DATA_DIR));
    QDirIterator it(source.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The path below the source folder is kept: <source>/a/b.xml becomes <copy>/a/b.xml. The
        // iterator yields files only, so each file's parent folder is made first.
        const QString to = folder->path() + '/' + source.relativeFilePath(path);
        QDir().mkpath(QFileInfo(to).path());
        QFile::copy(path, to);
    }
    return folder.get();
}

// Times one whole process start per iteration by hand, so that ending the process stays out of the
// figure.
void BM_ProgramStartToStartFrame(benchmark::State& state)
{
    QTemporaryDir* folder = startFrameDataFolder();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", folder->path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    for (auto _ : state) {
        QProcess program;
        program.setWorkingDirectory(folder->path());
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer timer;
        timer.start();
        // Without --debug-console debug messages go only to the log files and would not reach this
        // pipe.
        program.start(QStringLiteral(KM_PULSARO_VUVUD), {"-platform", "offscreen", "--debug-console"});
        QByteArray output;
        bool reached = program.waitForStarted(10000);
        // The search runs over all output gathered so far, so a line split between two reads is
        // still found. The 5 ms wait bounds how long each pass blocks.
        while (reached && !output.contains(kStartFrameLine) && timer.elapsed() < 30000) {
            program.waitForReadyRead(5);
            output += program.readAll();
        }
        const qint64 ns = timer.nsecsElapsed();
        reached = reached && output.contains(kStartFrameLine);
        // SIGTERM makes the program leave its event loop and take itself down; the wait keeps the
        // next iteration from starting beside it in the same folder.
        program.terminate();
        program.waitForFinished(30000);
        if (!reached) {
            state.SkipWithError("the program did not reach the start frame");
            break;
        }
        // The library takes seconds: 850000000 ns is passed as 0.85 and reported as 850 ms.
        state.SetIterationTime(double(ns) / 1e9);
    }
}
BENCHMARK(BM_ProgramStartToStartFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Floor_ReadShippedDefinition(benchmark::State& state)
{
    // The copying happens before the loop, so it is not timed.
    const QString path = startFrameDataFolder()->path() + "/VisualizationDefinition/VisualizationDefinition.xml";
    for (auto _ : state) {
        CAppReaderVisuDef reader(QString{});
        CAppStorageVisuDef* definition = reader.createVisuDefFromFile(path);
        benchmark::DoNotOptimize(definition);
        const bool authentic = reader.checkAuthenticity();
        // Released before the result is looked at, so the failing path frees the model too.
        releaseDescriptionModel(definition);
        if (!authentic) {
            state.SkipWithError("the shipped definition is not authentic");
            break;
        }
    }
}
BENCHMARK(BM_Floor_ReadShippedDefinition)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
