// Main of the program's tests: HOME and the current folder are a temporary
// folder (removed at the end), TZ=UTC, offscreen. Each test that needs the
// application object runs it in a child process (a death test's child runs
// this main again), which must not find an application object: only the
// parent creates one.
#include "ProgramTestMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace {
bool g_child = false;
}

// The leak checker (in a sanitizer build): the offscreen platform keeps its
// screen objects until the process ends. With GCC's sanitizer it finds them
// only through the plugin's frames, and Qt's libraries have no frame
// pointers, so allocations are unwound in full there (clang's finds them
// without). The same for the program started as a process (LSAN_OPTIONS
// below).
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\nleak:libQt5XmlPatterns.so\nleak:libQt5Script.so\n";
}
#if defined(__SANITIZE_ADDRESS__)
#define KM_PROGRAM_TEST_UNWIND ":fast_unwind_on_malloc=0"
extern "C" const char* __lsan_default_options();
extern "C" const char* __lsan_default_options() { return "fast_unwind_on_malloc=0"; }
#else
#define KM_PROGRAM_TEST_UNWIND ""
#endif

bool programTestIsChild() { return g_child; }

int main(int argc, char** argv)
{
    setenv("LSAN_OPTIONS", "suppressions=" KM_PROGRAM_LSAN_SUPPRESSIONS KM_PROGRAM_TEST_UNWIND, 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "UTC", 0);
    tzset();
    bool child = false;
    for (int i = 1; i < argc; ++i)
        child = child || std::strstr(argv[i], "internal_run_death_test") != nullptr;
    g_child = child;
    std::unique_ptr<QTemporaryDir> ownHome;
    if (child) {
        // GoogleTest starts the child in the folder where the parent
        // started; the parent's temporary HOME is the current folder.
        if (!QDir::setCurrent(QString::fromLocal8Bit(qgetenv("HOME")))) {
            std::fprintf(stderr, "cannot enter HOME\n");
            return 2;
        }
    } else {
        ownHome = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/km-pc-program-XXXXXX");
        if (!ownHome->isValid()) {
            std::fprintf(stderr, "cannot create a temporary HOME\n");
            return 2;
        }
        qputenv("HOME", ownHome->path().toLocal8Bit());
        if (!QDir::setCurrent(ownHome->path())) {
            std::fprintf(stderr, "cannot enter the temporary HOME\n");
            return 2;
        }
        const QString runtime = ownHome->path() + "/.runtime";
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    }
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    std::unique_ptr<QCoreApplication> app;
    if (!child)
        app = std::make_unique<QCoreApplication>(argc, argv);
    return RUN_ALL_TESTS();
}
