// Opening rules for files whose name may be taken: overwrite, auto-rename
// and append against missing, existing, read-only and unremovable files in
// a temporary folder; failures reach the message handler with their codes.
#include "Pkg_File/CAppFile.h"

#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <unistd.h>

namespace {
// Time in seconds as the message handler sees it; no test sets it back, so it only grows.
qint64 g_seconds = 0;
// Ten seconds per report: the handler never holds back a repeated code.
qint64 advancingSeconds() { return g_seconds += 10; }

// Gives each test an empty temporary folder and collects what the message handler would show.
// Reports arrive through a signal, so tests read them with takeReports() and not from the list
// directly.
class FileOpeningRules : public ::testing::Test
{
protected:
    // The handler is deleted first, so that the time source and the connection are in place for
    // the instance this test uses. A failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        CMessageHandler::deleteInstance();
        CMessageHandler::setSecondsSource(&advancingSeconds);
        QObject::connect(CMessageHandler::getInstance(), &CMessageHandler::signalShowGuiMessage, &receiver,
                         [this](CGuiMessage m) { reports.append(m.getDetails().join(QString())); });
        // Delivers what may already be queued and drops it, so that a test starts with an empty
        // list.
        QCoreApplication::processEvents();
        reports.clear();
    }
    // Runs before the members are destroyed, so the handler is gone before the list its connection
    // writes to.
    void TearDown() override
    {
        CMessageHandler::deleteInstance();
        CMessageHandler::setSecondsSource(nullptr);
    }

    QString path(const QString& name) const { return dir.path() + '/' + name; }
    // Creates the file or replaces its content; the QFile closes at the end of the function, so
    // the bytes are on disk when the caller goes on. The folder must exist.
    void write(const QString& name, const QByteArray& content)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The marker text tells a file that cannot be opened from an empty one, which gives an empty
    // array.
    QByteArray read(const QString& name)
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Handles pending events first, so that queued reports are counted, then empties the list:
    // each call returns only the reports since the call before.
    QStringList takeReports()
    {
        QCoreApplication::processEvents();
        QStringList taken = reports;
        reports.clear();
        return taken;
    }

    QTemporaryDir dir;
    QObject receiver;
    // One entry per message, its detail parts joined without a separator.
    QStringList reports;
};

const int kNone = 0;
const int kOverwrite = CAppFile::e_ff_overwrite;
const int kRename = CAppFile::e_ff_autoRename;
const int kAppend = CAppFile::e_ff_append;
}

// Runs each combination of flags against a folder prepared for it, then checks the name, the open
// mode, the content and the files next to it.
TEST_F(FileOpeningRules, ModesAgainstMissingAndExistingFiles)
{
    // ReadWrite does not truncate. In the row without flags, "new" is written over the three bytes
    // of "old" from the start, so the content is "new" there too.
    const QIODevice::OpenMode readWrite = QIODevice::ReadWrite | QIODevice::Text;
    const struct {
        const char* name;
        QStringList existing;      // files present before the open ("a.log" holds "old")
        int flags;
        QIODevice::OpenMode mode;
        const char* openedAs;
        bool appends;              // the open mode carries Append
        const char* contentAfter;  // of the opened file after writing "new"
    } rows[] = {
        {"missing, overwrite", {}, kOverwrite, readWrite, "a.log", false, "new"},
        {"missing, auto-rename", {}, kRename, readWrite, "a.log", false, "new"},
        {"missing, append", {}, kAppend, readWrite, "a.log", false, "new"},
        {"missing, every flag", {}, kOverwrite | kRename | kAppend, readWrite, "a.log", false, "new"},
        {"existing, overwrite", {"a.log"}, kOverwrite, readWrite, "a.log", false, "new"},
        {"existing, auto-rename", {"a.log"}, kRename, readWrite, "a.log_1", false, "new"},
        {"existing and _1, auto-rename", {"a.log", "a.log_1"}, kRename, readWrite, "a.log_2", false, "new"},
        {"existing, auto-rename and append", {"a.log"}, kRename | kAppend, readWrite, "a.log_1", false, "new"},
        {"existing, overwrite and auto-rename", {"a.log"}, kOverwrite | kRename, readWrite, "a.log", false,
         "new"},
        {"existing, append", {"a.log"}, kAppend, readWrite, "a.log", true, "oldnew"},
        {"existing, no flags", {"a.log"}, kNone, readWrite, "a.log", false, "new"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The folder is emptied for each row because the numbered names depend on what is there:
        // with a.log_1 and a.log_2 left from earlier rows, the row for auto-rename and append
        // would get a.log_3 instead of a.log_1.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        for (const QString& name : row.existing)
            write(name, "old");
        QFile file(path("a.log"));
        ASSERT_TRUE(CAppFile::genericOpen(file, row.flags, row.mode));
        EXPECT_TRUE(file.isOpen());
        EXPECT_EQ(file.fileName(), path(row.openedAs));
        EXPECT_EQ(bool(file.openMode() & QIODevice::Append), row.appends);
        file.write("new");
        file.close();
        EXPECT_EQ(read(row.openedAs), QByteArray(row.contentAfter));
        // Files that were present but not opened must keep their content: when a.log_2 is opened,
        // both a.log and a.log_1 still hold "old".
        for (const QString& name : row.existing) {
            if (name != row.openedAs) {
                EXPECT_EQ(read(name), "old") << name.toStdString();
            }
        }
        EXPECT_EQ(takeReports(), QStringList());
    }
}

TEST_F(FileOpeningRules, ReadingWithoutFlagsLeavesTheFileAlone)
{
    write("a.csv", "1;2\n");
    QFile file(path("a.csv"));
    ASSERT_TRUE(CAppFile::genericOpen(file, kNone, QIODevice::ReadOnly | QIODevice::Text));
    EXPECT_EQ(file.readAll(), "1;2\n");
}

// Each row must fail with exactly one report, leave the file closed and leave its name unchanged.
// The second row shows that a failed removal ends the call before any numbered name is tried.
TEST_F(FileOpeningRules, FailuresAreReportedWithTheirCodes)
{
    // A name that cannot be removed: a folder that holds a file.
    QDir().mkpath(path("busy.log"));
    write("busy.log/inside", "x");
    const QIODevice::OpenMode readWrite = QIODevice::ReadWrite | QIODevice::Text;
    const bool root = geteuid() == 0;
    write("readonly.log", "old");
    // The permission is taken away only after the content is written, since write() needs it.
    QFile::setPermissions(path("readonly.log"), QFileDevice::ReadOwner);
    const struct {
        const char* name;
        QString file;
        int flags;
        int code;
        QString text;
        bool skipAsRoot;  // permission bits do not stop root
    } rows[] = {
        {"unremovable, overwrite", path("busy.log"), kOverwrite, TOOL_ERROR_FILE_REMOVE_ERROR,
         "Couldn't remove _file " + path("busy.log"), false},
        {"unremovable, overwrite and auto-rename", path("busy.log"), kOverwrite | kRename,
         TOOL_ERROR_FILE_REMOVE_ERROR, "Couldn't remove _file " + path("busy.log"), false},
        {"unremovable, append: the open fails", path("busy.log"), kAppend, TOOL_ERROR_FILE_OPEN_ERROR,
         "Couldn't open _file " + path("busy.log"), false},
        {"missing folder", path("no/such/folder/a.log"), kOverwrite, TOOL_ERROR_FILE_OPEN_ERROR,
         "Couldn't open _file " + path("no/such/folder/a.log"), false},
        {"read-only, append", path("readonly.log"), kAppend, TOOL_ERROR_FILE_OPEN_ERROR,
         "Couldn't open _file " + path("readonly.log"), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.skipAsRoot && root)
            continue;
        QFile file(row.file);
        EXPECT_FALSE(CAppFile::genericOpen(file, row.flags, readWrite));
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(file.fileName(), row.file);
        const QStringList shown = takeReports();
        // Stops the test unless there is exactly one report, so the calls of first() below have an
        // element to read.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown.first().startsWith(row.text)) << shown.first().toStdString();
        // The blank at the end of the searched text makes sure the name ends there and is not the
        // start of a longer one.
        EXPECT_TRUE(shown.first().contains("- file: Pkg_File\\C_File "));
        EXPECT_TRUE(shown.first().contains("- function: genericOpen "));
        EXPECT_TRUE(shown.first().contains("- errorcode: " + CException::formatErrorCode(row.code)));
    }
    EXPECT_TRUE(QFile::exists(path("busy.log/inside"))) << "nothing removed below the folder";
    // A read-only file is replaced when it may be removed.
    QFile replaced(path("readonly.log"));
    // Removing a file needs write permission on its folder, not on the file. The size of 0 proves
    // the replacement: the old file, opened in place, would still have its 3 bytes.
    EXPECT_TRUE(CAppFile::genericOpen(replaced, kOverwrite, readWrite));
    EXPECT_EQ(replaced.size(), 0);
}

// Fills every suffix the search may use and expects failure, then frees one and expects the search
// to find it.
TEST_F(FileOpeningRules, AutoRenameGivesUpAfterTheLastSuffix)
{
    write("t.csv", "old");
    // Creates t.csv_1 to t.csv_31999. Each QFile closes at the end of its turn, so the number of
    // open files stays at one.
    for (int n = 1; n < CAppFile::kMaxRenameSuffix; ++n) {
        QFile taken(path("t.csv_" + QString::number(n)));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly)) << n;
    }
    QFile file(path("t.csv"));
    EXPECT_FALSE(CAppFile::genericOpen(file, kRename, QIODevice::ReadWrite));
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.fileName(), path("t.csv_32000"));
    // The name was free and still not used, as the limit itself is no valid suffix.
    EXPECT_FALSE(QFile::exists(path("t.csv_32000")));
    const QStringList shown = takeReports();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith("Couldn't auto rename _file " + path("t.csv_32000")));
    EXPECT_TRUE(shown.first().contains("- errorcode: " + CException::formatErrorCode(TOOL_ERROR_FILE_RENAME_ERROR)));

    // One name freed in the middle is found.
    ASSERT_TRUE(QFile::remove(path("t.csv_17000")));
    // A new QFile is needed: the first one still carries t.csv_32000, which does not exist and
    // would be opened under that name without any search.
    QFile again(path("t.csv"));
    EXPECT_TRUE(CAppFile::genericOpen(again, kRename, QIODevice::ReadWrite));
    // The search counts upward from 1, passes the 16999 taken names and stops at the first gap.
    EXPECT_EQ(again.fileName(), path("t.csv_17000"));
}
