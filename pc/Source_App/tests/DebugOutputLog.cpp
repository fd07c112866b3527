// Debug output: numbered lines in two alternating log files, console echo.
#include "Source_Com/PcConstants.h"
#include "Source_App/CAppDebugWriter.h"

#include "testsupport/PcTestEnvironment.h"
#include "testsupport/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// The number is 1 or 2, for the two files the writer alternates between.
QString logPath(int number)
{
    return appDataFolderPath() + QStringLiteral("/PulvO_debug_%1.log").arg(number);
}

// The empty piece after the final line feed is dropped, so the size is the number of written
// lines: "a\nb\n" gives 2. A file that does not exist gives an empty list, the same as an empty
// file.
QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromLocal8Bit(file.readAll()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Flushes what the writer has put into the stream and reads from its start, so each call returns
// the whole echo so far and may be repeated. Call settle() first, or the writer's thread may still
// be writing.
QString readStream(FILE* stream)
{
    std::fflush(stream);
    std::rewind(stream);
    QByteArray bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), stream)) > 0)
        bytes.append(buffer, int(n));
    return QString::fromLocal8Bit(bytes);
}

// The writer in its own thread behind the installed message handler, as
// the application object sets it up; console echo into temporary files.
class DebugOutputLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(appDataFolderPath());
        // The writer appends to files it finds, so logs left by an earlier test would add to the
        // line counts.
        QFile::remove(logPath(1));
        QFile::remove(logPath(2));
        out = std::tmpfile();
        err = std::tmpfile();
        // The streams and the new run are set before the handler is installed, so the first
        // message already meets temporary files and a count that starts at 1.
        CAppDebugWriter::setConsoleStreams(out, err);
        CAppDebugWriter::startNewRun();
        writer = CAppDebugWriter::getInstance();
        previous = qInstallMessageHandler(appDebugMessageHandler);
        thread = new QThread();
        // The writer is freed through its own thread: Qt carries out deferred deletions when a
        // thread finishes, so quit and wait in TearDown also delete the writer. No test may delete
        // it directly.
        QObject::connect(thread, &QThread::finished, writer, &QObject::deleteLater);
        writer->moveToThread(thread);
        thread->start();
    }
    void TearDown() override
    {
        // The order matters. First the queued messages are handled, while the streams are open;
        // then the old handler returns, so no new message goes to a writer whose thread is ending;
        // the streams are closed last, when nothing uses them.
        settle();
        qInstallMessageHandler(previous);
        thread->quit();
        thread->wait();
        delete thread;
        CAppDebugWriter::setConsoleStreams(nullptr, nullptr);
        std::fclose(out);
        std::fclose(err);
    }
    // Waits until the writer has handled every message queued so far.
    void settle()
    {
        // An empty call is queued behind the messages already posted to the writer, and the caller
        // blocks until it has run. It must not be called from the writer's own thread, where it
        // would wait for itself.
        QMetaObject::invokeMethod(writer, [] {}, Qt::BlockingQueuedConnection);
    }

    CAppDebugWriter* writer = nullptr;
    QThread* thread = nullptr;
    QtMessageHandler previous = nullptr;
    FILE* out = nullptr;
    FILE* err = nullptr;
};

// The file changes at each multiple of 200: 1 to 199 go to the first, 200 to 399 to the second,
// and 400 empties the first and starts it again. After 450 messages the first holds 51 lines and
// the second 200.
TEST_F(DebugOutputLog, LinesAreNumberedAndFilesAlternateEvery200)
{
    for (int i = 1; i <= 450; ++i)
        qDebug("message %d", i);
    settle();
    const QStringList first = readLines(logPath(1));
    const QStringList second = readLines(logPath(2));
    // 1..199 went to the first file, which was emptied when 400 arrived.
    ASSERT_EQ(first.size(), 51);
    EXPECT_EQ(first.first(), "400  message 400");
    EXPECT_EQ(first.last(), "450  message 450");
    ASSERT_EQ(second.size(), 200);
    EXPECT_EQ(second.first(), "200  message 200");
    EXPECT_EQ(second.at(1), "201  message 201");
    EXPECT_EQ(second.last(), "399  message 399");
}

// Ten lines stay below the first change at 200, so nothing is emptied: the new lines follow the
// old one in the first file, and the second is not touched. The numbering starts at 1 again
// whatever number the old file ended with.
TEST_F(DebugOutputLog, ShortRunKeepsTheFilesOfThePreviousRun)
{
    {
        QFile old(logPath(1));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("7  from the last run\n");
        QFile older(logPath(2));
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("300  older\n");
    }
    for (int i = 1; i <= 10; ++i)
        qWarning("w%d", i);
    settle();
    const QStringList first = readLines(logPath(1));
    ASSERT_EQ(first.size(), 11);
    EXPECT_EQ(first.first(), "7  from the last run");
    EXPECT_EQ(first.at(1), "1  w1");
    EXPECT_EQ(readLines(logPath(2)), QStringList{"300  older"});
}

TEST_F(DebugOutputLog, ConsoleEchoByLevel)
{
    qDebug("plain");
    qWarning("careful");
    qCritical("broken");
    qInfo("info line");
    settle();
    // Debug goes to the output stream, warnings and critical messages to the error stream, the
    // latter under the name "Error".
    EXPECT_EQ(readStream(out), "Debug: plain\n");
    EXPECT_EQ(readStream(err), "Warning: careful\nError: broken\n");
    // Every level is counted and written, an unknown one only not echoed.
    EXPECT_EQ(readLines(logPath(1)).size(), 4);
}

// Four threads with 40 lines make 160, which stays below the change at 200, so all lines must be
// in the first file.
TEST_F(DebugOutputLog, MessagesFromManyThreadsAreAllWritten)
{
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t)
        producers.emplace_back([t] {
            for (int i = 0; i < 40; ++i)
                qDebug("thread %d line %d", t, i);
        });
    for (std::thread& p : producers)
        p.join();
    settle();
    const QStringList lines = readLines(logPath(1));
    ASSERT_EQ(lines.size(), 160);
    // The order among the threads is open, so only the running number and the start of each text
    // are checked: numbers without a gap or repeat show that no line was lost.
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines.at(i).startsWith(QString::number(i + 1) + "  thread ")) << lines.at(i).toStdString();
}

// The program keeps its debug messages in the log files and off the console
// unless asked for; warnings and errors still reach the console.
TEST_F(DebugOutputLog, DebugEchoOffKeepsDebugMessagesInTheFilesOnly)
{
    CAppDebugWriter::setDebugEcho(false);
    qDebug("quiet");
    qWarning("loud");
    settle();
    // The switch is not part of what SetUp resets, so it is turned on again here for the tests
    // that follow.
    CAppDebugWriter::setDebugEcho(true);
    EXPECT_EQ(readStream(out), "");
    EXPECT_NE(readStream(err).indexOf("Warning: loud"), -1) << readStream(err).toStdString();
    EXPECT_EQ(readLines(logPath(1)), QStringList({"1  quiet", "2  loud"}));
}

TEST_F(DebugOutputLog, UnwritableDataFolderIsReportedOnceAndEchoGoesOn)
{
    const QString home = pcTestHome() + "/blocked-log-home";
    QDir().mkpath(home);
    // A plain file stands where the folder "AppData" would have to be, so the data folder below it
    // cannot be made.
    QFile blocker(home + "/AppData");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.toLocal8Bit());
    // The changed HOME is in force only during this call. The messages below still fail to reach a
    // file, so the run must keep the path it took here.
    CAppDebugWriter::startNewRun();
    qputenv("HOME", savedHome);

    qDebug("one");
    qWarning("two");
    qDebug("three");
    settle();
    EXPECT_EQ(readStream(out), "Debug: one\nDebug: three\n");
    const QString errors = readStream(err);
    EXPECT_EQ(errors.count("cannot be written"), 1) << errors.toStdString();
    EXPECT_TRUE(errors.endsWith("Warning: two\n")) << errors.toStdString();
    // Starts a run with the restored HOME, so that the blocked folder does not carry over into
    // later tests.
    CAppDebugWriter::startNewRun();
}

// EXPECT_DEATH runs its block in a child process, so the handler and the thread made there do not
// touch this one. The log file is the part that outlives the child and is read here afterwards;
// the fatal line must be its last.
TEST(DebugOutputFatal, FatalMessageFromAnyThreadIsWrittenBeforeTheProcessEnds)
{
    QDir().mkpath(appDataFolderPath());
    QFile::remove(logPath(1));
    QFile::remove(logPath(2));
    EXPECT_DEATH(
        {
            CAppDebugWriter::startNewRun();
            CAppDebugWriter* writer = CAppDebugWriter::getInstance();
            qInstallMessageHandler(appDebugMessageHandler);
            QThread* thread = new QThread();
            writer->moveToThread(thread);
            thread->start();
            qDebug("before the end");
            std::thread worker([] { qFatal("fatal from a worker %d", 42); });
            worker.join();
        },
        "Fatal: fatal from a worker 42");
    const QStringList lines = readLines(logPath(1));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith("  fatal from a worker 42")) << lines.join('|').toStdString();
}

// Four threads log at once before the GUI thread has logged anything: they
// share one sender, and every line arrives. Run in a fresh process, where no
// message has made the sender yet.
TEST(DebugOutputSender, ThreadsThatLogFirstShareExactlyOneSender)
{
    QDir().mkpath(appDataFolderPath());
    QFile::remove(logPath(1));
    QFile::remove(logPath(2));
    EXPECT_EXIT(
        {
            if (CAppDebugSender::instanceCount() != 0) {
                std::fprintf(stderr, "a sender exists before the first message\n");
                // A status of its own, apart from the 0 and 1 at the end, tells a sender that
                // existed too early from a wrong count.
                std::exit(2);
            }
            CAppDebugWriter::startNewRun();
            CAppDebugWriter* writer = CAppDebugWriter::getInstance();
            qInstallMessageHandler(appDebugMessageHandler);
            QThread* thread = new QThread();
            writer->moveToThread(thread);
            thread->start();
            std::atomic<bool> go{false};
            std::atomic<int> ready{0};
            std::vector<std::thread> producers;
            for (int t = 0; t < 4; ++t)
                producers.emplace_back([t, &go, &ready] {
                    // Each thread reports in and then spins until all four have done so; the
                    // shared start makes it likely that their first messages collide while no
                    // sender exists yet.
                    ++ready;
                    while (!go.load())
                        std::this_thread::yield();
                    qDebug("first from thread %d", t);
                });
            while (ready.load() < 4)
                std::this_thread::yield();
            go = true;
            for (std::thread& p : producers)
                p.join();
            qDebug("then the GUI thread");
            QMetaObject::invokeMethod(writer, [] {}, Qt::BlockingQueuedConnection);
            const int senders = CAppDebugSender::instanceCount();
            const QStringList lines = readLines(logPath(1));
            qInstallMessageHandler(nullptr);
            thread->quit();
            thread->wait();
            delete thread;
            std::fprintf(stderr, "senders %d lines %d\n", senders, int(lines.size()));
            std::exit(senders == 1 && lines.size() == 5 && lines.last().endsWith("  then the GUI thread") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "senders 1 lines 5");
}

TEST(DebugOutputConstants, NamesOfTheProgramsFiles)
{
    // These values fix where the program keeps its files. logPath() above spells out the debug
    // file name itself, so a change to the constants has to be made there too.
    EXPECT_EQ(DATA_FOLDER, "AppData/Local/Pulsaro_Vuvud");
    EXPECT_EQ(appDataFolderPath(), QDir::homePath() + "/AppData/Local/Pulsaro_Vuvud");
    EXPECT_EQ(DEBUG_FILE_NAME + DEBUG_FILE_SUFFIX_1 + LOG_FILE_EXTENSION, "PulvO_debug_1.log");
    // The extension constant holds no dot: it is added here, while in the debug file name it comes
    // from the parts in front.
    EXPECT_EQ(TRACE_FILE_NAME + "." + LOG_FILE_EXTENSION, "DevCommunication.log");
    EXPECT_EQ(TIME_MEASUREMENT_FOLDER, DATA_FOLDER + "/" + TIME_MEASUREMENT_FILE_NAME);
    // Pins the order of both lists as well: colour 2 is green and state 0 is on.
    EXPECT_EQ(SOFT_LED_PREFIX + SOFT_LED_COLOURS.at(2) + SOFT_LED_STATES.at(0) + SOFT_LED_EXTENSION,
              ":/resources/pixmaps/SoftLeds/SoftLed_green_on.png");
    EXPECT_EQ(SOFT_LED_COLOURS.size(), 6);
    EXPECT_TRUE(LOG_TO_FILE);
}

} // namespace
