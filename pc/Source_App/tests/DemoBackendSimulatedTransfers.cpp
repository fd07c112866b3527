// The demo backend's simulated transfers, software update, soft oscilloscope
// and histories: transfers tick by tick to one end signal, the status from 0
// to 100, the update-state parameter through its update sequence, the
// data-log states from the command through the fetch with the shipped and
// generated demo files, the synthetic log, the fixed message and event
// histories, bad input, and the real management's polls around a transfer.
#include "Pkg_Com/Pkg_ComProtocols/Pkg_ComProtocolAsip/C_ComDataLog.h"
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppTransferBorder.h"
#include "Source_App/CComDemoBackend.h"
#include "Source_Com/CComAsipMaster.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "ManagementHarness.h"
#include "UpdateArchiveFixture.h"
#include "testsupport/DataLogWriter.h"
#include "testsupport/PcWaitFor.h"
#include "testsupport/QtPrinters.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The two file errors are TOOL_ERROR_FILE_ constants, cast here so that they compare directly with
// the results and end signals, which are E_ComErrorCode.
constexpr E_ComErrorCode kAborted = static_cast<E_ComErrorCode>(TOOL_ERROR_FILE_ABORT_ERROR);
constexpr E_ComErrorCode kCopyFailed = static_cast<E_ComErrorCode>(TOOL_ERROR_FILE_COPY_ERROR);
// A time scale under which no simulated timer fires within a test: the
// test turns the simulation by hand.
constexpr double kFrozen = 1000.0;

// Creates the parent folders first, since opening a file for writing does not create them. False
// when the open fails or fewer bytes are written than given; an existing file loses its old
// content.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened and an empty file both give an empty array, so a caller that
// depends on the content has to check for it.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray shippedDemoFile() { return readFile(QStringLiteral(KM_PC_DATA_DIR "/DemoModeFiles/SoftOszi")); }

// A data log of one uint16 channel and `samples` samples 1 s + i * 250 ms
// apart; its header's trigger offset is 100.
QByteArray generatedDemoFile(int samples)
{
    // Sample i gets the whole seconds i / 4 and the rest in microseconds: i = 5 is 1 s and 250000
    // us after the start. The sample value is i itself.
    DataLogWriter writer;
    writer.channels = {{5103, 1, 3}};
    writer.header(quint32(samples));
    for (int i = 0; i < samples; ++i)
        writer.sample(1700000000 + i / 4, quint32((i % 4) * 250000), {double(i)});
    return writer.bytes;
}

// The demo file of the current folder, removed again when the test ends.
class DemoBackendTransfers : public ::testing::Test
{
protected:
    // Clears what an interrupted run may have left: a demo file still there would turn the cases
    // that expect none into successes. The folders are relative to the current one, so two runs in
    // the same folder at once would disturb each other.
    void SetUp() override { QDir(QStringLiteral("DemoModeFiles")).removeRecursively(); }
    void TearDown() override
    {
        // The backend goes first, while `ends` and `completions` still live. Members are destroyed
        // in reverse order of declaration, so without this the backend would outlive the vector
        // that its recorded signals write to.
        demo.reset();
        QDir(QStringLiteral("DemoModeFiles")).removeRecursively();
        QDir(QStringLiteral("transfers")).removeRecursively();
    }

    // The ASSERT leaves this helper but not the calling test, which runs on after a failed write
    // with the failure noted.
    void setDemoFile(const QByteArray& bytes) { ASSERT_TRUE(writeFile(CComDemoBackend::kDemoDataLogFile, bytes)); }
    // Returns the path relative to the current folder and overwrites an earlier file of that name.
    // The check is an EXPECT because ASSERT needs a function that returns void. The content is
    // plain 'x' bytes, so such a file is no update archive, whatever its name.
    QString localFile(const QString& name, int size)
    {
        const QString path = QStringLiteral("transfers/") + name;
        EXPECT_TRUE(writeFile(path, QByteArray(size, 'x')));
        return path;
    }

    // Ticks the running transfer by hand until it ends; the number of ticks,
    // with every status seen after each.
    int tickToEnd(std::vector<int>* statuses = nullptr, int limit = 2000)
    {
        // Works without the event loop, so the count is exact as long as no timer ticks as well.
        // The limit turns a transfer that does not end into a wrong count instead of a hang; the
        // longest case here takes 617 ticks.
        int ticks = 0;
        while (demo->isFileTransferActive() && ticks < limit) {
            demo->slotUpdateTransferProgress();
            ++ticks;
            // -2 is no expected status (those are 0 to 100, and -1 after an abort), so a call that
            // leaves the output untouched shows up.
            int percent = -2;
            // This query has a side effect: the one that finds the transfer complete also emits
            // signalFileTransferComplete, which the tests count.
            EXPECT_EQ(demo->getFileTransferStatus(&percent), TOOL_ERROR_COM_NONE);
            if (statuses)
                statuses->push_back(percent);
        }
        return ticks;
    }

    std::unique_ptr<CComDemoBackend> demo = std::make_unique<CComDemoBackend>();
    std::vector<E_ComErrorCode> ends;
    int completions = 0;

    // Connects to the backend that `demo` holds now. A test that replaces `demo` has to call this
    // again, and a second call on the same backend would count each signal twice. It does not
    // clear `ends` or `completions`.
    void record()
    {
        QObject::connect(demo.get(), &CComAbstractBackend::signalFileTransferEnd,
                         [this](E_ComErrorCode code) { ends.push_back(code); });
        QObject::connect(demo.get(), &CComDemoBackend::signalFileTransferComplete, [this] { ++completions; });
    }
};

// One transfer and its expected arithmetic. The step is the size divided by 500, rounded down but
// at least 1, and the ticks are the size divided by the step, rounded up: 1234 bytes give step 2
// and 617 ticks, 300 bytes give step 1 and 300 ticks. An empty file still needs one tick to end.
struct TransferCase {
    const char* name;
    enum { Download, DownloadOther, Upload, Update } kind;
    // Serves as the size of the demo file, of the local file for an upload or update, and as the
    // total that the backend must report.
    int bytes;
    int step;
    int ticks;
};

TEST_F(DemoBackendTransfers, TransfersRunTickByTickToOneEndSignalWithTheStatusFromZeroToHundred)
{
    const TransferCase cases[] = {
        {"download of the demo file, 20000 bytes", TransferCase::Download, 20000, 40, 500},
        {"download of another name", TransferCase::DownloadOther, 10000, 20, 500},
        {"upload of 1234 bytes", TransferCase::Upload, 1234, 2, 617},
        {"upload of 300 bytes: a byte a tick", TransferCase::Upload, 300, 1, 300},
        {"upload of one byte", TransferCase::Upload, 1, 1, 1},
        {"upload of an empty file", TransferCase::Upload, 0, 1, 1},
        {"update file of 5000 bytes", TransferCase::Update, 5000, 10, 500},
    };
    for (const TransferCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh backend for each case, as the status of a finished transfer stays at 100. The
        // time scale must be set before the start, so that no timer adds ticks of its own.
        demo = std::make_unique<CComDemoBackend>();
        demo->setTimeScaleForTests(kFrozen);
        ends.clear();
        completions = 0;
        record();
        const QByteArray demoBytes(c.bytes, 'd');
        setDemoFile(demoBytes);
        const QString target = QStringLiteral("transfers/copy");
        // The target must be absent at the start, otherwise the check that a download of another
        // name creates no file would prove nothing. Its folder must exist, because a download into
        // a missing folder is refused.
        QFile::remove(target);
        QDir().mkpath(QStringLiteral("transfers"));
        // Starts as an error, so a kind that the switch does not handle fails at the assertion
        // below instead of passing as started.
        E_ComErrorCode started = TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
        switch (c.kind) {
        case TransferCase::Download: started = demo->downloadFile("SoftOszi", target); break;
        case TransferCase::DownloadOther: started = demo->downloadFile("Histo.Ind", target); break;
        case TransferCase::Upload: started = demo->uploadFile(localFile("up", c.bytes), "remote"); break;
        case TransferCase::Update: started = demo->updateSoftware(localFile("update.tar.bz2", c.bytes)); break;
        }
        ASSERT_EQ(started, TOOL_ERROR_COM_NONE);
        EXPECT_TRUE(demo->isFileTransferActive());
        EXPECT_EQ(demo->getTransferTotal(), c.bytes);
        EXPECT_EQ(demo->getTransferStep(), c.step);
        int percent = -2;
        EXPECT_EQ(demo->getFileTransferStatus(&percent), TOOL_ERROR_COM_NONE);
        EXPECT_EQ(percent, 0);
        std::vector<int> statuses;
        EXPECT_EQ(tickToEnd(&statuses), c.ticks);
        ASSERT_FALSE(statuses.empty());
        // Compares neighbours and leaves out the last status, which alone may be 100. Writing i +
        // 1 < size() avoids the unsigned underflow of size() - 1. Equal neighbours are allowed:
        // 617 ticks spread over 101 percentages must repeat some.
        for (size_t i = 0; i + 1 < statuses.size(); ++i) {
            EXPECT_LE(statuses[i], statuses[i + 1]) << i;
            EXPECT_LT(statuses[i], 100) << "complete only at the end, tick " << i;
        }
        EXPECT_EQ(statuses.back(), 100);
        EXPECT_EQ(ends, std::vector<E_ComErrorCode>{TOOL_ERROR_COM_NONE});
        // The queries below 100 emitted nothing; the count of 1 comes from the last query inside
        // tickToEnd.
        EXPECT_EQ(completions, 1) << "the status call that found it complete";
        EXPECT_EQ(demo->getFileTransferStatus(&percent), TOOL_ERROR_COM_NONE);
        EXPECT_EQ(percent, 100);
        EXPECT_EQ(completions, 2) << "every call that finds it complete signals again";
        // a further tick changes nothing
        demo->slotUpdateTransferProgress();
        EXPECT_EQ(ends.size(), 1u);
        // Only the name SoftOszi yields a real file. For another name the backend counts through
        // the bytes and reports success without writing a target.
        if (c.kind == TransferCase::Download)
            EXPECT_EQ(readFile(target), demoBytes) << "the demo file copied";
        if (c.kind == TransferCase::DownloadOther)
            EXPECT_FALSE(QFile::exists(target));
    }
}

TEST_F(DemoBackendTransfers, TimersCarryATransferToItsEndAndTwoTransfersEndOnceEach)
{
    // The scale multiplies the timer periods, so 0.1 runs the simulation ten times faster. Here
    // the event loop inside pcWaitFor drives the ticks, not the test.
    demo->setTimeScaleForTests(0.1);
    record();
    ASSERT_EQ(demo->uploadFile(localFile("big", 2000), "remote"), TOOL_ERROR_COM_NONE);
    ASSERT_TRUE(pcWaitFor([&] { return !ends.empty(); }));
    ASSERT_EQ(demo->uploadFile(localFile("one", 1), "remote"), TOOL_ERROR_COM_NONE);
    ASSERT_TRUE(pcWaitFor([&] { return ends.size() == 2; }));
    // A condition that stays false makes this a plain 50 ms of running time, in which a surplus
    // end signal would still arrive and be recorded.
    pcWaitFor([] { return false; }, 50);
    EXPECT_EQ(ends, (std::vector<E_ComErrorCode>{TOOL_ERROR_COM_NONE, TOOL_ERROR_COM_NONE}));
    int percent = -2;
    EXPECT_EQ(demo->getFileTransferStatus(&percent), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(percent, 100);
}

TEST_F(DemoBackendTransfers, StatusBeforeAnyTransferIsCompleteAndTheCompletionSignalDoesNotNest)
{
    record();
    // The slot queries the status from inside the completion signal. As a query that finds 100
    // emits that signal, an unguarded backend would recurse here without end. The inner call must
    // still deliver 100, just without emitting.
    int nested = 0;
    QObject::connect(demo.get(), &CComDemoBackend::signalFileTransferComplete, [&] {
        int inner = -2;
        demo->getFileTransferStatus(&inner);
        EXPECT_EQ(inner, 100);
        ++nested;
    });
    int percent = -2;
    EXPECT_EQ(demo->getFileTransferStatus(&percent), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(percent, 100);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(nested, 1) << "the call from the slot emits nothing more";
    EXPECT_EQ(demo->getFileTransferStatus(nullptr), TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER);
    // Complete before a transfer was started is a status only: no end signal goes with it.
    EXPECT_TRUE(ends.empty());
}

// The value in the row of parameter 22, as the update sequence wrote it.
QString updateStateRow(const CComDemoBackend& demo)
{
    return CComVariant::toString(demo.getDemoParamData(CComDemoBackend::kParamUpdateState, 1).value, 10, 1.0, 'f', 0);
}

TEST_F(DemoBackendTransfers, UpdateSequenceStepsTheUpdateStateWithItsProgress)
{
    demo->setTimeScaleForTests(kFrozen);
    // The state is 9 as soon as the upload starts, before its first tick. The transfer is left
    // standing; the component steps below are turned by hand and do not wait for it.
    ASSERT_EQ(demo->updateSoftware(localFile("update", 500)), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(updateStateRow(*demo), "9");
    EXPECT_EQ(demo->getUpdateProgressMinimum(), 0);
    EXPECT_EQ(demo->getUpdateProgressMaximum(), 100);
    // The rows sit on both sides of each change: 49 and 50 for 11 to 12, 74 and 75 for 12 to 13,
    // 99 and 100 for 13 to 7.
    const struct {
        int progress;
        const char* state;
    } steps[] = {{1, "11"}, {2, "11"}, {49, "11"}, {50, "12"}, {74, "12"}, {75, "13"}, {99, "13"}, {100, "7"}};
    // Starting at -1 makes the loop step at least once before it compares. A step that jumped over
    // a listed progress would leave the loop too high and fail the comparison below.
    int progress = -1;
    for (const auto& step : steps) {
        while (progress < step.progress) {
            demo->slotUpdateComponents();
            ASSERT_EQ(demo->getSoftwareUpdateProgress(&progress), TOOL_ERROR_COM_NONE);
        }
        EXPECT_EQ(progress, step.progress);
        EXPECT_EQ(updateStateRow(*demo), step.state) << step.progress;
    }
    demo->slotUpdateComponents();
    ASSERT_EQ(demo->getSoftwareUpdateProgress(&progress), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(progress, 100) << "the chain stops at the maximum";
    EXPECT_EQ(updateStateRow(*demo), "7");
    EXPECT_EQ(demo->getSoftwareUpdateProgress(nullptr), TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER);
}

TEST_F(DemoBackendTransfers, UpdateSequenceRunsOnItsTimerAndASecondStartIsIgnored)
{
    demo->setTimeScaleForTests(0.05); // steps of 10 ms
    ASSERT_EQ(demo->updateSoftware(localFile("update", 500)), TOOL_ERROR_COM_NONE);
    QStringList states;
    std::vector<qint64> rewrites;
    QElapsedTimer clock;
    clock.start();
    // Each step replaces the parameter's row, so an inserted row marks one step. The connection
    // comes after updateSoftware, which keeps its write of 9 out of both lists. `states` drops
    // repeats, while `rewrites` keeps the time of each step.
    QObject::connect(demo->parameterModel(), &QAbstractItemModel::rowsInserted, [&] {
        rewrites.push_back(clock.elapsed());
        const QString state = updateStateRow(*demo);
        if (states.isEmpty() || states.last() != state)
            states << state;
    });
    ASSERT_EQ(demo->startSoftwareUpdate(), TOOL_ERROR_COM_NONE);
    ASSERT_EQ(demo->startSoftwareUpdate(), TOOL_ERROR_COM_NONE);
    int progress = 0;
    ASSERT_TRUE(pcWaitFor([&] {
        demo->getSoftwareUpdateProgress(&progress);
        // If the poll meets the middle of the sequence, a further start is tried there, possibly
        // several times. Each must report success and yet neither restart the progress nor add
        // steps.
        if (progress == 50)
            EXPECT_EQ(demo->startSoftwareUpdate(), TOOL_ERROR_COM_NONE);
        return progress == 100;
    }));
    EXPECT_EQ(states, QStringList({"11", "12", "13", "7"}));
    // Stops the test on a wrong count, so that back() is not called on an empty vector. The bound
    // below is 900 ms rather than the nominal 100 * 10 ms = 1000 ms, which allows for timers
    // firing a little early; two chains would need only about 500 ms.
    ASSERT_EQ(rewrites.size(), 100u) << "one row rewrite per step";
    // one timer chain: 100 steps take 100 periods (a second chain would
    // have halved that)
    EXPECT_GE(rewrites.back(), 900);
    // Ten more periods: a chain still running past the maximum would add rewrites here.
    pcWaitFor([] { return false; }, 100);
    demo->getSoftwareUpdateProgress(&progress);
    EXPECT_EQ(progress, 100);
    EXPECT_EQ(rewrites.size(), 100u);
}

// The update state as the program reads it, with a read of another
// parameter before it, as the program's polls do.
QString readUpdateState(CComDemoBackend& demo)
{
    // Only the success of this first read matters; its value is dropped.
    CComParamVal other;
    EXPECT_EQ(demo.readParameter(CComParamDef(5100, 1, CComVariant::uint16), &other), TOOL_ERROR_COM_NONE);
    CComParamVal state;
    // This read can change the state: the one that returns 7 closes the update and the next
    // returns 2. Callers therefore have to keep the value instead of reading again.
    EXPECT_EQ(demo.readParameter(CComParamDef(CComDemoBackend::kParamUpdateState, 1, CComVariant::uint8), &state),
              TOOL_ERROR_COM_NONE);
    return CComVariant::toString(state.getValue(), 10, 1.0, 'f', 0);
}

int demoIntegrationLevel(CComDemoBackend& demo)
{
    CComSystemData data;
    EXPECT_EQ(demo.readSystemData(&data), TOOL_ERROR_COM_NONE);
    return int(data.integrationLevel);
}

// An update archive: its definition names `level`.
QString demoUpdateArchive(const QString& name, const QByteArray& definition)
{
    // `definition` is written as given, so a caller can pass one without a usable level. The
    // second entry gives the archive a payload besides the definition.
    QDir().mkpath(QStringLiteral("transfers"));
    const QString path = QStringLiteral("transfers/") + name;
    EXPECT_TRUE(updatetest::writeArchive(path, {updatetest::file("UpdateFileDefinition.xml", definition),
                                                updatetest::file("ctrl.tar.bz2", updatetest::noise(40000))}));
    return path;
}

TEST_F(DemoBackendTransfers, AnUpdateReportsItsOwnStatesAndEndsWithTheArchivesIntegrationLevel)
{
    CComDeviceInfo identity;
    // The level before the update. It differs from the archive's 9, so the checks can tell which
    // of the two the device reports.
    identity.il = 3;
    demo->setDeviceInfo(identity);
    ASSERT_EQ(demo->connectDevice(), TOOL_ERROR_COM_NONE);
    demo->setTimeScaleForTests(0.02);
    // Before an archive: the device waits for one.
    EXPECT_EQ(readUpdateState(*demo), "2");
    ASSERT_EQ(demo->updateSoftware(demoUpdateArchive("level9.tar.bz2", updatetest::definition("9"))),
              TOOL_ERROR_COM_NONE);
    // The polls between the update's reads no longer turn it back to 2.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readUpdateState(*demo), "9");
    // The state stays 9 after the last tick too. The end of the upload does not start the
    // components; only startSoftwareUpdate below does.
    ASSERT_TRUE(pcWaitFor([&] { return !demo->isFileTransferActive(); }));
    EXPECT_EQ(readUpdateState(*demo), "9");
    EXPECT_EQ(demoIntegrationLevel(*demo), 3) << "not before the update's end";
    ASSERT_EQ(demo->startSoftwareUpdate(), TOOL_ERROR_COM_NONE);
    QStringList seen;
    // The wait must stop at the very read that returns 7. One more read would give 2 and the
    // condition could no longer be met.
    ASSERT_TRUE(pcWaitFor([&] {
        const QString state = readUpdateState(*demo);
        if (seen.isEmpty() || seen.last() != state)
            seen << state;
        return state == "7";
    }, 20000));
    // Whether the first poll comes before the first step is a matter of timing, so a leading 9 is
    // dropped. value(0) gives an empty string for an empty list, where first() would not be
    // allowed.
    if (seen.value(0) == "9")
        seen.removeFirst();
    EXPECT_EQ(seen, QStringList({"11", "12", "13", "7"}));
    EXPECT_EQ(demoIntegrationLevel(*demo), 9);
    // Its end read, the device waits for the next archive.
    EXPECT_EQ(readUpdateState(*demo), "2");

    // A definition without a level, or an archive that is none: the level
    // stays.
    const struct {
        const char* name;
        QString archive;
    } rows[] = {
        {"no level", demoUpdateArchive("nolevel.tar.bz2", "<GenericUpdateInformation GeneratorSystemId=\"2\"/>")},
        {"not a number", demoUpdateArchive("text.tar.bz2", updatetest::definition("ten"))},
        {"not an archive", localFile("plain.tar.bz2", 3000)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(demo->updateSoftware(row.archive), TOOL_ERROR_COM_NONE);
        ASSERT_TRUE(pcWaitFor([&] { return !demo->isFileTransferActive(); }));
        ASSERT_EQ(demo->startSoftwareUpdate(), TOOL_ERROR_COM_NONE);
        // The read of 7 that ends this wait also puts the device back to waiting, ready for the
        // next row.
        ASSERT_TRUE(pcWaitFor([&] { return readUpdateState(*demo) == "7"; }, 20000));
        EXPECT_EQ(demoIntegrationLevel(*demo), 9);
    }
}

TEST_F(DemoBackendTransfers, AnAbortedUploadOfAnUpdateLeavesTheDeviceAsItWas)
{
    CComDeviceInfo identity;
    identity.il = 3;
    demo->setDeviceInfo(identity);
    ASSERT_EQ(demo->connectDevice(), TOOL_ERROR_COM_NONE);
    demo->setTimeScaleForTests(kFrozen);
    record();
    ASSERT_EQ(demo->updateSoftware(demoUpdateArchive("level9.tar.bz2", updatetest::definition("9"))),
              TOOL_ERROR_COM_NONE);
    // Ten ticks leave the upload well short of its end, so the abort meets a running transfer.
    for (int i = 0; i < 10; ++i)
        demo->slotUpdateTransferProgress();
    EXPECT_EQ(readUpdateState(*demo), "9");
    demo->abortFileTransfer();
    EXPECT_FALSE(demo->isFileTransferActive());
    // Checked without running the event loop: the end signal is emitted inside abortFileTransfer.
    EXPECT_EQ(ends, std::vector<E_ComErrorCode>{kAborted});
    int percent = 0;
    // After an abort the query returns the abort code with -1 and does not count as complete, so
    // no completion signal follows.
    EXPECT_EQ(demo->getFileTransferStatus(&percent), kAborted);
    EXPECT_EQ(percent, -1);
    EXPECT_EQ(completions, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readUpdateState(*demo), "2") << "waiting for an archive again";
    // Even a start of the components now keeps the level.
    demo->setTimeScaleForTests(0.02);
    // The archive named level 9 before its upload was aborted. If the backend still kept that
    // level, the run to 100 would apply it; the 3 checked below shows that it was dropped.
    ASSERT_EQ(demo->startSoftwareUpdate(), TOOL_ERROR_COM_NONE);
    ASSERT_TRUE(pcWaitFor([&] {
        int progress = 0;
        demo->getSoftwareUpdateProgress(&progress);
        return progress == 100;
    }, 20000));
    EXPECT_EQ(demoIntegrationLevel(*demo), 3);
    // The components' run reports no transfer end; the one signal is still that of the abort.
    EXPECT_EQ(ends.size(), 1u);
}

// The soft-oscilloscope state as parameter 377 reports it.
int softOsciState(CComDemoBackend& demo)
{
    // Goes through readParameter, the same way as the program, and not through the simulation's
    // own getter.
    CComParamVal value;
    EXPECT_EQ(demo.readParameter(CComParamDef(377, 1, CComVariant::uint8), &value), TOOL_ERROR_COM_NONE);
    return int(value.getValue().toUint16());
}

TEST_F(DemoBackendTransfers, DataLogStatesFromTheCommandThroughTheFetch)
{
    setDemoFile(shippedDemoFile());
    demo->setTimeScaleForTests(0.05); // steps of 100 ms
    EXPECT_EQ(softOsciState(*demo), 1);
    // Writing 1 to parameter 379 is the command. It takes effect within the call: the first state
    // read afterwards is already 2.
    ASSERT_EQ(demo->writeParameter(CComParamVal(379, 1, CComVariant(quint32(1), CComVariant::uint8), 0)),
              TOOL_ERROR_COM_NONE);
    std::vector<int> seen = {softOsciState(*demo)};
    // Notes each change of state until the wanted one. It samples, so a state has to last longer
    // than the polling interval to be seen, which the 100 ms steps provide. `seen` must not be
    // empty because of back().
    const auto follow = [&](int until) {
        return pcWaitFor([&] {
            const int state = softOsciState(*demo);
            if (state != seen.back())
                seen.push_back(state);
            return state == until;
        });
    };
    ASSERT_TRUE(follow(4));
    pcWaitFor([] { return false; }, 100);
    EXPECT_EQ(softOsciState(*demo), 4) << "the simulation waits for the fetch";
    C_ComDataLog log;
    // The fetch itself moves the state from 4 to 5, whatever file name is passed. The 5 is added
    // by hand below, so that follow(1) compares against it and does not list it twice.
    EXPECT_EQ(demo->readDataLog(QStringLiteral("ignored"), &log), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(softOsciState(*demo), 5);
    seen.push_back(5);
    ASSERT_TRUE(follow(1));
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 4, 5, 6, 1}));
    EXPECT_EQ(log.m_channels.size(), 4);
    EXPECT_EQ(log.m_timeStamps.size(), 150);
}

TEST_F(DemoBackendTransfers, TheEndOfATransferEndsAWaitingSoftOscilloscope)
{
    demo->setTimeScaleForTests(kFrozen);
    // Three changes lead from 1 over 2 and 3 to 4, the state that waits for a fetch. With the
    // timers frozen, nothing but the transfer's end can move it from there.
    for (int i = 0; i < 3; ++i)
        demo->slotDataLogSimulationStateChange();
    ASSERT_EQ(demo->getDataLogSimulationState(), 4);
    // This name needs no demo file, and it has nothing to do with the data log: the end of an
    // unrelated transfer is enough to bring the state back to 1.
    ASSERT_EQ(demo->downloadFile("Histo.Ind", "transfers/h"), TOOL_ERROR_COM_NONE);
    tickToEnd();
    EXPECT_EQ(demo->getDataLogSimulationState(), 1);
}

// The trigger index is the number of stamps divided by 3: 150 gives 50, 9 gives 3, 300 gives 100.
// With 2 stamps the division gives 0 and the parsed offset stays.
struct DataLogFileCase {
    const char* name;
    QByteArray file; // empty: no demo file
    E_ComErrorCode result;
    int stamps;
    int triggerIndex; // -1: the trigger offset stays as the parser set it
};

TEST_F(DemoBackendTransfers, DataLogIsTheDemoFileWithItsTriggerOneThirdIn)
{
    demo->setTimeScaleForTests(kFrozen);
    const DataLogFileCase cases[] = {
        {"the shipped file, 150 stamps", shippedDemoFile(), TOOL_ERROR_COM_NONE, 150, 50},
        {"a generated file, 9 stamps", generatedDemoFile(9), TOOL_ERROR_COM_NONE, 9, 3},
        {"a generated file, 2 stamps", generatedDemoFile(2), TOOL_ERROR_COM_NONE, 2, -1},
        {"a generated file, 300 stamps", generatedDemoFile(300), TOOL_ERROR_COM_NONE, 300, 100},
        {"a corrupt file", generatedDemoFile(9).left(40), TOOL_ERROR_DATA_LOG_BLOCK_SIZE_ERROR, 0, -1},
        {"no file", QByteArray(), TOOL_ERROR_PARAM_VALUE_UNKNOWN_FILE_NAME, 0, -1},
    };
    // readFile hides a missing file behind an empty array, and an empty array means "no demo file"
    // in this table. Without this check the first case would silently test something else.
    ASSERT_FALSE(cases[0].file.isEmpty()) << "the shipped demo file";
    for (const DataLogFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QStringLiteral("DemoModeFiles")).removeRecursively();
        if (!c.file.isEmpty())
            setDemoFile(c.file);
        // The reference: the same file read by the master's parser, without the backend's change
        // to the trigger. Its result is not checked, as the corrupt file fails here too.
        C_ComDataLog parsed;
        if (!c.file.isEmpty())
            CComAsipMaster::parseDataLogFile(CComDemoBackend::kDemoDataLogFile, &parsed);
        C_ComDataLog log;
        // a log that held samples before: without the file they go, the
        // channels stay
        log.m_channels.append(C_ComDataLogChannel(CComParamDef(1, 1, CComVariant::uint16)));
        // Recognisable old content. Where there is no demo file, the samples and stamps must go
        // while the channel and the offset of -7 remain.
        log.m_channels[0].m_samples = {1, 2};
        log.m_timeStamps = {10, 20};
        log.m_triggerOffset = -7;
        // The state is 1 here in each case, thanks to the loop at the end. The fetch must advance
        // it by one even when it returns an error.
        const int before = demo->getDataLogSimulationState();
        EXPECT_EQ(demo->readDataLog(QStringLiteral("any"), &log), c.result);
        EXPECT_EQ(demo->getDataLogSimulationState(), before + 1) << "the simulation advances";
        EXPECT_EQ(log.m_timeStamps.size(), c.stamps);
        if (c.file.isEmpty()) {
            ASSERT_EQ(log.m_channels.size(), 1);
            EXPECT_TRUE(log.m_channels[0].m_samples.isEmpty());
            EXPECT_EQ(log.m_triggerOffset, -7);
        } else if (c.triggerIndex >= 0) {
            // The offset counts from the first stamp. For the 9 generated samples, index 3 is the
            // stamp 750 ms after the first.
            EXPECT_EQ(log.m_triggerOffset, log.m_timeStamps[c.triggerIndex] - log.m_timeStamps[0]);
            // Guards the check above: if the file's own offset were already one third in, a
            // backend that changed nothing would pass too.
            EXPECT_NE(log.m_triggerOffset, parsed.m_triggerOffset);
        } else {
            EXPECT_EQ(log.m_triggerOffset, parsed.m_triggerOffset);
        }
        EXPECT_EQ(demo->readDataLog(QStringLiteral("any"), nullptr), TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER);
        // back to the start for the next case
        while (demo->getDataLogSimulationState() != 1)
            demo->slotDataLogSimulationStateChange();
    }
}

TEST_F(DemoBackendTransfers, SyntheticLogTwiceInARowContinuesItsTimeAxis)
{
    C_ComDataLog first;
    C_ComDataLog second;
    // A log that already has a channel: it must be replaced and not added to, hence exactly 3
    // channels in both logs below.
    second.m_channels.append(C_ComDataLogChannel(CComParamDef(7, 7, CComVariant::uint16)));
    demo->fillDemoDataLog(&first);
    demo->fillDemoDataLog(&second);
    for (const C_ComDataLog* log : {&first, &second}) {
        EXPECT_EQ(log->m_byteOrder, 1);
        EXPECT_EQ(log->m_logType, 1);
        ASSERT_EQ(log->m_channels.size(), 3);
        ASSERT_EQ(log->m_timeStamps.size(), 500);
        for (int c = 0; c < 3; ++c) {
            const CComParamDef& def = log->m_channels[c].m_paramDef;
            EXPECT_EQ(def.getId(), 60000 + c);
            EXPECT_EQ(def.getSubId(), 1);
            EXPECT_EQ(int(def.getDataType()), 2);
            EXPECT_EQ(def.getDescription(), QStringLiteral("Descr-%1").arg(c));
            ASSERT_EQ(log->m_channels[c].m_samples.size(), 500);
        }
        for (int i = 0; i < 500; ++i) {
            // A sawtooth: 0, 3, 6 up to 57 at i = 19, then 0 again at i = 20.
            EXPECT_EQ(log->m_channels[0].m_samples[i], (3 * i) % 60) << i;
            // A square wave with a period of 40 samples: 40 for i = 0 to 19, 0 for i = 20 to 39.
            // The third channel has no fixed shape to compare, so only its range is checked.
            EXPECT_EQ(log->m_channels[1].m_samples[i], i % 40 < 20 ? 40.0 : 0.0) << i;
            EXPECT_GE(log->m_channels[2].m_samples[i], 0.0);
            EXPECT_LT(log->m_channels[2].m_samples[i], 50.0);
        }
        for (int i = 1; i < 500; ++i)
            EXPECT_GT(log->m_timeStamps[i], log->m_timeStamps[i - 1]) << i;
    }
    // The backend keeps the time axis between calls. 500 samples span 500000, which is 1000 per
    // sample on average, so the second log starts right where a next sample of the first would be.
    EXPECT_EQ(first.m_timeStamps[0] % 50000, 0);
    EXPECT_EQ(second.m_timeStamps[0], first.m_timeStamps[0] + 500000) << "the second continues the first";
}

TEST_F(DemoBackendTransfers, MessageHistoryDependsOnItsFirstKindAndPendingMessagesCopyIt)
{
    // Kind 4 gives a mixed list of seven messages; kinds 2 and 1 give four messages whose type is
    // the kind asked for.
    const struct {
        int kind;
        std::vector<std::vector<int>> rows; // id, type, additional info
    } cases[] = {
        {4, {{60039, 2, 1}, {60040, 1, 2}, {60041, 3, 3}, {60042, 1, 4}, {60043, 1, 5}, {60044, 2, 6}, {60045, 2, 7}}},
        {2, {{60039, 2, 8}, {60040, 2, 9}, {60041, 2, 10}, {60042, 2, 11}}},
        {1, {{60039, 1, 8}, {60040, 1, 9}, {60041, 1, 10}, {60042, 1, 11}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The first kind read fixes the history for the backend's lifetime, so each case needs a
        // new one.
        demo = std::make_unique<CComDemoBackend>();
        // The stamps are made during the read, in whole seconds. Taking the clock before and after
        // brackets them without assuming how long the read takes.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        CComMessageList list;
        ASSERT_EQ(demo->readMessageHistory(c.kind, &list), TOOL_ERROR_COM_NONE);
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        ASSERT_EQ(list.count(), int(c.rows.size()));
        for (int i = 0; i < list.count(); ++i) {
            const CComMessage m = list.getMessage(uint(i));
            EXPECT_EQ(m.getMessageId(), c.rows[i][0]) << i;
            EXPECT_EQ(m.getMessageType(), c.rows[i][1]) << i;
            EXPECT_EQ(m.getAdditionalInfo(), c.rows[i][2]) << i;
            EXPECT_EQ(m.getModuleId(), 25);
            EXPECT_GE(qint64(m.getTimeStamp().seconds), before);
            EXPECT_LE(qint64(m.getTimeStamp().seconds), after);
            EXPECT_EQ(m.getTimeStamp().microseconds, 0u);
        }
        CComMessageList later;
        // Asks for a kind whose own list has another length, 4 against 7, so that a history built
        // anew would show in the count.
        ASSERT_EQ(demo->readMessageHistory(c.kind == 4 ? 2 : 4, &later), TOOL_ERROR_COM_NONE);
        EXPECT_EQ(later.count(), list.count()) << "the first kind decides for good";
        CComMessageList pending;
        // Reading the history does not fill the pending list; only readPendingMessages does. The
        // same `pending` is reused below, so copying must replace its content: it falls back to 0
        // after the reset.
        demo->copyPendingMessages(&pending);
        EXPECT_EQ(pending.count(), 0);
        CComMessageList read;
        ASSERT_EQ(demo->readPendingMessages(0, &read), TOOL_ERROR_COM_NONE);
        EXPECT_EQ(read.count(), list.count());
        demo->copyPendingMessages(&pending);
        EXPECT_EQ(pending.count(), list.count());
        ASSERT_EQ(demo->resetErrors(), TOOL_ERROR_COM_NONE);
        demo->copyPendingMessages(&pending);
        EXPECT_EQ(pending.count(), 0) << "an error reset empties them";
        ASSERT_EQ(demo->readPendingMessages(0, &read), TOOL_ERROR_COM_NONE);
        demo->copyPendingMessages(&pending);
        EXPECT_EQ(pending.count(), list.count()) << "the next read copies the history again";
        EXPECT_EQ(demo->readMessageHistory(c.kind, nullptr), TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER);
        EXPECT_EQ(demo->readPendingMessages(0, nullptr), TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER);
    }
}

TEST_F(DemoBackendTransfers, EventHistoryIsItsFiveEventsOnEveryRead)
{
    // Event id, function id and module id of each event. The second read shows that the five are
    // not appended to those of the first.
    const quint32 rows[][3] = {{1000, 25, 50}, {1001, 5, 53}, {1010, 2, 55}, {1011, 52, 52}, {1100, 25, 51}};
    for (int read = 0; read < 2; ++read) {
        CComEventList events;
        ASSERT_EQ(demo->readEventHistory(&events), TOOL_ERROR_COM_NONE);
        ASSERT_EQ(events.count(), 5) << read;
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(events.getEvent(i).getEventId(), rows[i][0]);
            EXPECT_EQ(events.getEvent(i).getFunctionId(), rows[i][1]);
            EXPECT_EQ(events.getEvent(i).getModuleId(), rows[i][2]);
            EXPECT_NEAR(double(events.getEvent(i).getTimeStamp().seconds),
                        double(QDateTime::currentSecsSinceEpoch()), 5.0);
        }
    }
    EXPECT_EQ(demo->readEventHistory(nullptr), TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER);
}

// --- bad input -------------------------------------------------------------------

struct BadInputCase {
    const char* name;
    // Takes the fixture as its base type, because DemoBackendBadInput is declared only after this
    // struct. The cases that need its helpers cast the reference back, which holds as they are run
    // with that fixture alone.
    std::function<E_ComErrorCode(DemoBackendTransfers&, CComDemoBackend&)> act;
    E_ComErrorCode result;
    std::vector<E_ComErrorCode> ends; // end signals, the simulation run on
    int status;                       // percentage afterwards
    E_ComErrorCode statusResult;
};

// localFile and setDemoFile are protected in the base, where the lambdas could not reach them
// through a reference. The using-declarations make them public here.
class DemoBackendBadInput : public DemoBackendTransfers
{
public:
    using DemoBackendTransfers::localFile;
    using DemoBackendTransfers::setDemoFile;
};

TEST_F(DemoBackendBadInput, RefusedAndEndedTransfersReportWhatHappened)
{
    // Puts a transfer in its middle: 5000 bytes make steps of 10, and two ticks by hand leave 20
    // of them done. What follows therefore meets a running transfer however the timers behave.
    const auto running = [](DemoBackendBadInput& t, CComDemoBackend& d) {
        EXPECT_EQ(d.uploadFile(t.localFile("running", 5000), "remote"), TOOL_ERROR_COM_NONE);
        d.slotUpdateTransferProgress();
        d.slotUpdateTransferProgress();
    };
    // A refused start leaves no trace: no end signal, and the status stays at the 100 of a backend
    // without a transfer. A start that succeeds first ends the running one as aborted, so two
    // signals come; a start that is refused leaves it to finish normally.
    const BadInputCase cases[] = {
        {"download without a demo file",
         [](DemoBackendTransfers&, CComDemoBackend& d) { return d.downloadFile("SoftOszi", "transfers/out"); },
         TOOL_ERROR_PARAM_VALUE_UNKNOWN_FILE_NAME, {}, 100, TOOL_ERROR_COM_NONE},
        {"upload of a file that does not exist",
         [](DemoBackendTransfers&, CComDemoBackend& d) { return d.uploadFile("transfers/none", "remote"); },
         TOOL_ERROR_ETHERNET_FILE_DOES_NOT_EXISTS, {}, 100, TOOL_ERROR_COM_NONE},
        {"upload of a folder",
         [](DemoBackendTransfers&, CComDemoBackend& d) {
             QDir().mkpath("transfers/folder");
             return d.uploadFile("transfers/folder", "remote");
         },
         TOOL_ERROR_ETHERNET_FILE_DOES_NOT_EXISTS, {}, 100, TOOL_ERROR_COM_NONE},
        {"update file that does not exist",
         [](DemoBackendTransfers&, CComDemoBackend& d) { return d.updateSoftware("transfers/none.tar"); },
         TOOL_ERROR_ETHERNET_FILE_DOES_NOT_EXISTS, {}, 100, TOOL_ERROR_COM_NONE},
        {"download into a folder that does not exist",
         [](DemoBackendTransfers& t, CComDemoBackend& d) {
             // The demo file must exist here, or the call would fail for want of a source before
             // it came to the target.
             static_cast<DemoBackendBadInput&>(t).setDemoFile("demo");
             return d.downloadFile("SoftOszi", "transfers/missing/folder/out");
         },
         kCopyFailed, {}, 100, TOOL_ERROR_COM_NONE},
        {"download onto a folder",
         [](DemoBackendTransfers& t, CComDemoBackend& d) {
             static_cast<DemoBackendBadInput&>(t).setDemoFile("demo");
             QDir().mkpath("transfers/target");
             return d.downloadFile("SoftOszi", "transfers/target");
         },
         kCopyFailed, {}, 100, TOOL_ERROR_COM_NONE},
        {"abort while idle",
         [](DemoBackendTransfers&, CComDemoBackend& d) {
             d.abortFileTransfer();
             return TOOL_ERROR_COM_NONE;
         },
         TOOL_ERROR_COM_NONE, {}, 100, TOOL_ERROR_COM_NONE},
        {"abort while running",
         [&](DemoBackendTransfers& t, CComDemoBackend& d) {
             running(static_cast<DemoBackendBadInput&>(t), d);
             d.abortFileTransfer();
             // The second abort finds nothing running and must not signal again.
             d.abortFileTransfer();
             return TOOL_ERROR_COM_NONE;
         },
         TOOL_ERROR_COM_NONE, {kAborted}, -1, kAborted},
        {"disconnect while running",
         [&](DemoBackendTransfers& t, CComDemoBackend& d) {
             // The disconnect needs a connection to end, and ending it aborts the transfer.
             d.connectDevice();
             running(static_cast<DemoBackendBadInput&>(t), d);
             return d.disconnectDevice();
         },
         TOOL_ERROR_COM_NONE, {kAborted}, -1, kAborted},
        {"a new transfer while one runs",
         [&](DemoBackendTransfers& t, CComDemoBackend& d) {
             running(static_cast<DemoBackendBadInput&>(t), d);
             return d.downloadFile("Histo.Ind", "transfers/h");
         },
         TOOL_ERROR_COM_NONE, {kAborted, TOOL_ERROR_COM_NONE}, 100, TOOL_ERROR_COM_NONE},
        {"a failed transfer start while one runs leaves it running",
         [&](DemoBackendTransfers& t, CComDemoBackend& d) {
             running(static_cast<DemoBackendBadInput&>(t), d);
             return d.uploadFile("transfers/none", "remote");
         },
         TOOL_ERROR_ETHERNET_FILE_DOES_NOT_EXISTS, {TOOL_ERROR_COM_NONE}, 100, TOOL_ERROR_COM_NONE},
    };
    for (const BadInputCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Some cases leave files or folders behind that others need to be absent, so both folders
        // are cleared between cases.
        QDir(QStringLiteral("transfers")).removeRecursively();
        QDir(QStringLiteral("DemoModeFiles")).removeRecursively();
        demo = std::make_unique<CComDemoBackend>();
        demo->setTimeScaleForTests(0.1);
        ends.clear();
        record();
        EXPECT_EQ(c.act(*this, *demo), c.result);
        // whatever still runs, runs to its end
        ASSERT_TRUE(pcWaitFor([&] { return !demo->isFileTransferActive(); }));
        pcWaitFor([] { return false; }, 50);
        EXPECT_EQ(ends, c.ends);
        int percent = -2;
        EXPECT_EQ(demo->getFileTransferStatus(&percent), c.statusResult);
        EXPECT_EQ(percent, c.status);
        // A row that was not written comes back with the id -1. This also covers the refused
        // update, which must not set its state before it has checked the file.
        EXPECT_EQ(demo->getDemoParamData(CComDemoBackend::kParamUpdateState, 1).parameter.getId(), -1)
            << "nothing wrote the update state";
    }
}

TEST_F(DemoBackendBadInput, AnExistingDownloadTargetIsReplaced)
{
    setDemoFile(shippedDemoFile());
    // The target already holds three other bytes. QFile::copy does not overwrite an existing file,
    // so the old one has to be out of the way before the copy.
    const QString target = localFile("existing", 3);
    record();
    ASSERT_EQ(demo->downloadFile("SoftOszi", target), TOOL_ERROR_COM_NONE);
    // Checked before a single tick: the copy is made when the download starts, and the ticks only
    // simulate its duration.
    EXPECT_EQ(readFile(target), shippedDemoFile());
    demo->abortFileTransfer();
    EXPECT_EQ(ends, std::vector<E_ComErrorCode>{kAborted});
}

TEST_F(DemoBackendBadInput, DeletedDuringATransferAnUpdateAndTheSoftOscilloscopeNothingFiresIntoIt)
{
    demo->setTimeScaleForTests(0.1);
    record();
    ASSERT_EQ(demo->updateSoftware(localFile("update", 20000)), TOOL_ERROR_COM_NONE);
    ASSERT_EQ(demo->startSoftwareUpdate(), TOOL_ERROR_COM_NONE);
    ASSERT_EQ(demo->writeParameter(CComParamVal(379, 1, CComVariant(quint32(1), CComVariant::uint8), 0)),
              TOOL_ERROR_COM_NONE);
    int progress = 0;
    // Progress above 2 proves that the timers really run. The assertion after it proves that the
    // transfer is still under way, so the deletion meets live timers.
    ASSERT_TRUE(pcWaitFor([&] {
        demo->getSoftwareUpdateProgress(&progress);
        return progress > 2;
    }));
    ASSERT_TRUE(demo->isFileTransferActive());
    demo.reset();
    // Time for a timer or queued call left behind to fire into the deleted backend. The end signal
    // must stay out too: deleting the backend directly does not report an abort.
    pcWaitFor([] { return false; }, 200);
    EXPECT_TRUE(ends.empty());
}

// --- the real management around a transfer ------------------------------------

TEST(DemoBackendManagement, PollsPauseWhileATransferRunsAndAResetEndsItFirst)
{
    auto management = std::make_unique<CAppManagement>();
    // Attached before the first request, so that no state change is missed.
    MgmtStateRecorder states(management.get());
    // A plain pointer, because the management takes the backend over in slotBackendChanged and
    // deletes it when another one is set, as the end of this test shows.
    auto* demo = new CComDemoBackend();
    demo->setTimeScaleForTests(kFrozen);
    CAppConnectionSettings settings;
    settings.setBackendType(CAppConnectionSettings::e_bt_Demo);
    management->slotSetConnectionSettings(settings);
    management->slotBackendChanged(demo);
    management->slotSetStateApplication(mgmtRequest(kStateLayerOneDisconnected, kStateLayerTwoConnectDemo));
    ASSERT_TRUE(pcWaitFor([&] { return !states.states.empty() && states.states.back().l1 == 2; }));
    // Each poll shows as one signalDeviceStatus. Connected only after the wait, and with the event
    // loop not run by the test until the reset, the counter sees just the polls called by hand.
    int statuses = 0;
    QObject::connect(management.get(), &CAppManagement::signalDeviceStatus, [&] { ++statuses; });
    std::vector<E_ComErrorCode> ends;
    QObject::connect(demo, &CComAbstractBackend::signalFileTransferEnd,
                     [&](E_ComErrorCode code) { ends.push_back(code); });

    management->slotCheckCyclicDeviceParams();
    EXPECT_EQ(statuses, 1) << "a poll before the transfer";
    ASSERT_EQ(demo->downloadFile("Histo.Ind", "h"), TOOL_ERROR_COM_NONE);
    EXPECT_TRUE(AppTransferBorder::transferBusy(demo));
    management->slotCheckCyclicDeviceParams();
    // A tick between two polls shows that the pause lasts through the transfer and not just at its
    // start.
    demo->slotUpdateTransferProgress();
    management->slotCheckCyclicDeviceParams();
    EXPECT_EQ(statuses, 1) << "no poll during the transfer";
    while (demo->isFileTransferActive())
        demo->slotUpdateTransferProgress();
    EXPECT_FALSE(AppTransferBorder::transferBusy(demo));
    management->slotCheckCyclicDeviceParams();
    EXPECT_EQ(statuses, 2) << "polls resume after it";
    EXPECT_EQ(ends, std::vector<E_ComErrorCode>{TOOL_ERROR_COM_NONE});

    // A reset while a transfer runs ends it before the link goes.
    ASSERT_EQ(demo->uploadFile(QStringLiteral(KM_PC_DATA_DIR "/DemoModeFiles/SoftOszi"), "up"), TOOL_ERROR_COM_NONE);
    // -1 means that no signal came, 0 that it came after the link was gone, 1 that the backend was
    // still connected. The state has to be taken inside the slot, since afterwards the link is
    // gone in either order.
    int endedWhileConnected = -1;
    QObject::connect(demo, &CComAbstractBackend::signalFileTransferEnd,
                     [&] { endedWhileConnected = demo->getConnectionState() == CComAbstractBackend::e_Connected; });
    management->slotSetStateApplication(mgmtRequest(kStateLayerOneReset, kStateLayerTwoConnectDevice));
    ASSERT_TRUE(pcWaitFor([&] { return ends.size() == 2; }));
    EXPECT_EQ(ends.back(), kAborted);
    EXPECT_EQ(endedWhileConnected, 1);
    EXPECT_FALSE(demo->isFileTransferActive());

    // The backend deleted while a transfer runs: it is ended first.
    demo->connectDevice();
    ASSERT_EQ(demo->downloadFile("Histo.Ind", "h"), TOOL_ERROR_COM_NONE);
    QPointer<CComDemoBackend> watched(demo);
    // Setting no backend deletes the old one within the call, which the QPointer shows by turning
    // null. `ends` is still alive then; at the end of the test it would be destroyed before
    // `management`.
    management->slotBackendChanged(nullptr);
    EXPECT_TRUE(watched.isNull());
    pcWaitFor([] { return false; }, 50);
}

} // namespace
