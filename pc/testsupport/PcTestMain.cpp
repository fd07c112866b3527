// Common main of the PC test programs: offscreen platform, TZ=UTC, a HOME
// of their own that is also the current folder (files the program keeps in
// its working folder, such as "state.ini", land there) with empty text
// catalogues (testsupport/TestTextCatalog.h), one QCoreApplication (QApplication where KM_PC_TEST_GUI is
// set), GoogleTest. In the window test programs (KM_PC_WINDOW_TEST) a Qt
// warning or critical message fails the running test unless the test expects
// it (testsupport/QtWarningExpectation.h).
#include "testsupport/PcTestEnvironment.h"
#include "testsupport/QtWarningExpectation.h"
#include "testsupport/TestTextCatalog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

namespace {
const char kHomeVariable[] = "KM_PC_TEST_HOME";
QString g_home;
}

QString pcTestHome() { return g_home; }

// GCC names an AddressSanitizer build by a macro, clang by a feature.
#if defined(__SANITIZE_ADDRESS__)
#define KM_PC_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KM_PC_TEST_ASAN 1
#endif
#endif
#if defined(KM_PC_TEST_ASAN)
// Qt's offscreen platform keeps its screen objects past the application's
// end, and Qt's schema processor (XmlPatterns) keeps a loaded schema's
// components in reference cycles that it never frees, and the script
// engine (QtScript) keeps two words of its own for good: none is reported.
// Any other leak still is.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libqoffscreen.so\nleak:libQt5XmlPatterns.so\nleak:libQt5Script.so\n"; }
#endif
#if defined(KM_PC_TEST_GUI) && defined(__SANITIZE_ADDRESS__)
// With GCC's sanitizer the leak checker finds the offscreen plugin's objects
// only through the plugin's frames, so allocations are unwound fully there
// (the plugin has no frame pointers). Clang's finds them without: the full
// unwinder would triple the CPU time of a window test for nothing.
#define KM_PC_TEST_UNWIND_OPTION "fast_unwind_on_malloc=0:"
#else
#define KM_PC_TEST_UNWIND_OPTION ""
#endif
#if defined(KM_PC_TEST_ASAN_QUARANTINE_MB)
// A program that measures how long its GUI thread stands still keeps a
// smaller quarantine of freed blocks: when the quarantine is full, the thread
// whose free overflows it hands a tenth of it back to the allocator in one go
// (about 25 MB of blocks at the default 256 MB, a second of CPU on a busy
// host), and that is mostly the GUI thread.
#define KM_PC_TEST_STRING(x) #x
#define KM_PC_TEST_QUARANTINE_OPTION(mb) "quarantine_size_mb=" KM_PC_TEST_STRING(mb)
#else
#define KM_PC_TEST_QUARANTINE_OPTION(mb) ""
#endif
#if defined(KM_PC_TEST_ASAN) && (defined(KM_PC_TEST_ASAN_QUARANTINE_MB) || (defined(KM_PC_TEST_GUI) && defined(__SANITIZE_ADDRESS__)))
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options()
{
    return KM_PC_TEST_UNWIND_OPTION KM_PC_TEST_QUARANTINE_OPTION(KM_PC_TEST_ASAN_QUARANTINE_MB);
}
#endif

namespace {
// Several cases may run in one process (a suite at a time): a queued call
// that a case left behind (a message box the code under test posted) is
// dropped at its end, as the end of its own process would drop it, instead
// of running in the next case, under that case's stand-ins or none.
class DropLeftCalls : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        QCoreApplication::removePostedEvents(nullptr, QEvent::MetaCall);
    }
};
}  // namespace

namespace {
// The expected messages by their id; the handler runs on whatever thread
// Qt reports from.
struct Expectations
{
    std::mutex lock;
    int nextId = 0;
    std::map<int, std::pair<QString, int>> fragments; // id -> fragment, matches
};
Expectations& expectations()
{
    static Expectations* all = new Expectations; // outlives every static that may still report
    return *all;
}
#if defined(KM_PC_WINDOW_TEST)
QtMessageHandler g_previousHandler = nullptr;

void failOnQtWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The program's own log lines (categories "km.*", such as the messages
    // the main window shows the user) are no Qt warnings.
    const bool ownLog = context.category && std::strncmp(context.category, "km.", 3) == 0;
    if ((type == QtWarningMsg || type == QtCriticalMsg) && !ownLog) {
        bool expected = false;
        {
            Expectations& all = expectations();
            std::lock_guard<std::mutex> hold(all.lock);
            for (auto& entry : all.fragments) {
                if (message.contains(entry.second.first)) {
                    ++entry.second.second;
                    expected = true;
                }
            }
        }
        if (!expected)
            ADD_FAILURE() << "Qt " << (type == QtWarningMsg ? "warning" : "critical message") << ": "
                          << message.toStdString();
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}
#endif
}  // namespace

ExpectedQtWarning::ExpectedQtWarning(const QString& fragment)
{
    Expectations& all = expectations();
    std::lock_guard<std::mutex> hold(all.lock);
    m_Id = all.nextId++;
    all.fragments[m_Id] = {fragment, 0};
}

ExpectedQtWarning::~ExpectedQtWarning()
{
    Expectations& all = expectations();
    std::lock_guard<std::mutex> hold(all.lock);
    all.fragments.erase(m_Id);
}

int ExpectedQtWarning::seen() const
{
    Expectations& all = expectations();
    std::lock_guard<std::mutex> hold(all.lock);
    return all.fragments[m_Id].second;
}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "UTC", 0);
    tzset();

    // A death test's child runs this main again: it keeps its parent's HOME.
    std::unique_ptr<QTemporaryDir> ownHome;
    const QByteArray inherited = qgetenv(kHomeVariable);
    if (!inherited.isEmpty() && QDir(QString::fromLocal8Bit(inherited)).exists()) {
        g_home = QString::fromLocal8Bit(inherited);
    } else {
        ownHome = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/km-pc-test-XXXXXX");
        if (!ownHome->isValid()) {
            fprintf(stderr, "cannot create a temporary HOME\n");
            return 2;
        }
        g_home = ownHome->path();
        qputenv(kHomeVariable, g_home.toLocal8Bit());
    }
    qputenv("HOME", g_home.toLocal8Bit());
    // A temporary folder of this test program's own: the PC program keeps
    // fixed folders below it (the update archive's unpack folder), which
    // programs running side by side must not share.
    const QString temp = g_home + "/tmp";
    if (!QDir().mkpath(temp)) {
        fprintf(stderr, "cannot create the temporary folder\n");
        return 2;
    }
    qputenv("TMPDIR", temp.toLocal8Bit());
    if (!QDir::setCurrent(g_home)) {
        fprintf(stderr, "cannot enter the temporary HOME\n");
        return 2;
    }
    // The text handler's catalogues, empty, for the programs that link it.
    if (ownHome && !testtexts::writeCatalogueFiles({})) {
        fprintf(stderr, "cannot write the text catalogues\n");
        return 2;
    }
    const QString runtime = g_home + "/.runtime";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());

    ::testing::InitGoogleTest(&argc, argv);
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
#if defined(KM_PC_WINDOW_TEST)
    g_previousHandler = qInstallMessageHandler(&failOnQtWarning);
#endif
#if defined(KM_PC_TEST_GUI)
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    ::testing::UnitTest::GetInstance()->listeners().Append(new DropLeftCalls);
    int result = RUN_ALL_TESTS();
    return result;
}
