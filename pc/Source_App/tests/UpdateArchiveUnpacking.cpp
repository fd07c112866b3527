// Unpacking of update archives in two stages into the private unpack
// folder: the tar folder after a good archive, the tar name of names with
// more dots, the folder emptied before every unpack and after a failure
// (no stale file survives), the refused and broken archives with their
// codes, a stage past its wait, cancelling, the worker thread keeping its
// failure for the GUI thread, and the resource copy.
#include "Source_App/CAppFileInformation.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CAppThreadFileCheck.h"
#include "Source_App/CAppUnpack.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include "UpdateArchiveFixture.h"
#include "testsupport/PcTestEnvironment.h"
#include "testsupport/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <future>

using namespace updatetest;

namespace {

// One constant serves as the configured definition name in m_info, as a member name in the test
// archives and as the file looked up in the tar folder, so the three cannot drift apart.
const QString kDefinitionName = QStringLiteral("UpdateFileDefinition.xml");

// Each test gets a fresh m_dir and a fresh m_info. Archives are written straight into m_dir while
// the unpack folder lies two levels below it, so emptying the unpack folder leaves the archives in
// place for the next unpack. The tests run the unpacker on real files and judge it by the code it
// fails with, the listing of the unpack folder and the bytes of the files.
class UpdateArchiveUnpacking : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Neither "private" nor the folder below it exists in the fresh m_dir, so the first
        // successful unpack of a test has to make both.
        m_info.setUnpackFolder(m_dir.path() + QStringLiteral("/private/Zqswu"));
        // The leading slash is needed: tarFolder() joins this name directly onto the unpack folder
        // without a separator.
        m_info.setTarFolderName(QStringLiteral("/temp_tar"));
        m_info.setUpdateDefinitionFileName(kDefinitionName);
    }

    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
    QString tarFolder() const { return m_info.getUnpackFolder() + m_info.getTarFolderName(); }

    // Unpacks the archive at archivePath; the code of the failure, 0 when done.
    int unpack(const QString& archivePath, CAppUnpack::MillisecondClock clock = nullptr)
    {
        m_info.setUpdateFilePath(archivePath);
        // Every call builds a new unpacker, so one unpack can influence the next only through
        // m_info and through what lies on the disk.
        CAppUnpack unpacker(m_info);
        if (clock)
            unpacker.setClock(clock);
        try {
            unpacker.unpack();
        } catch (const CException& failure) {
            // Kept for the failure messages of the tests. A later success does not clear it, so
            // after a code of 0 it may still hold the text of an earlier failure.
            m_lastReport = failure.getReport();
            return failure.getErrorCode();
        }
        return 0;
    }

    QStringList entries(const QString& folder) const
    {
        // Hidden and system entries are listed too, so a leftover dot file, pipe or dangling link
        // would show up. Sorting by name lets the tests compare with fixed lists.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }

    QByteArray read(const QString& file) const
    {
        QFile f(file);
        // The marker text keeps a file that cannot be opened apart from an empty one, which gives
        // an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // A good archive with the definition, a nested file and folders.
    QString goodArchive(const QString& name = QStringLiteral("fw_1.2.tar.bz2"))
    {
        // The members carry a "./" prefix, and "bin/deep" has no folder entry of its own, so the
        // unpacker has to cope with both. EXPECT is used because ASSERT cannot stand in a function
        // that returns a value.
        const QString archivePath = path(name);
        EXPECT_TRUE(writeArchive(archivePath, {folder("./"), file("./UpdateFileDefinition.xml", definition()),
                                               folder("./bin/"), file("./bin/deep/ctrl_generator.tar.bz2", m_payload)}));
        return archivePath;
    }

    // The X characters are replaced by a unique suffix, and the folder with all archives and
    // unpacked files is removed when the fixture is destroyed.
    QTemporaryDir m_dir{pcTestHome() + QStringLiteral("/unpack-XXXXXX")};
    CAppFileInformation m_info;
    // Long enough that a stage works through several blocks. StagePastItsWaitStops depends on
    // that, because a stage must read the clock several times before its wait can run out.
    QByteArray m_payload = noise(300000);
    QString m_lastReport;
};

// Covers both stages: the bzip2 layer comes off into a tar file in the unpack folder, then the
// members of that tar go into the tar folder. The tar file stays beside the tar folder after
// success.
TEST_F(UpdateArchiveUnpacking, GoodArchiveLandsInTheTarFolderOfThePrivateFolder)
{
    ASSERT_EQ(unpack(goodArchive()), 0) << m_lastReport.toStdString();
    // Only the last extension goes: "fw_1.2.tar.bz2" gives "fw_1.2.tar".
    EXPECT_EQ(entries(m_info.getUnpackFolder()),
              (QStringList{CAppUnpack::markFileName(), "fw_1.2.tar", "temp_tar"}));
    // Members land under their own names, without their folders.
    EXPECT_EQ(entries(tarFolder()), (QStringList{kDefinitionName, "ctrl_generator.tar.bz2"}));
    EXPECT_EQ(read(tarFolder() + "/" + kDefinitionName), definition());
    // The member is itself named like an archive, yet it must arrive byte for byte and not be
    // unpacked in turn.
    EXPECT_EQ(read(tarFolder() + "/ctrl_generator.tar.bz2"), m_payload);

    struct stat status {};
    // lstat does not follow links, so a symbolic link in place of the folder would fail the
    // S_ISDIR check below.
    ASSERT_EQ(::lstat(QFile::encodeName(m_info.getUnpackFolder()).constData(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // The mask strips the file type bits. What remains must be exactly 0700: full access for the
    // owner and none for group or others.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(status.st_uid, geteuid());
    // Nothing unpacked is executable.
    EXPECT_FALSE(QFileInfo(tarFolder() + "/ctrl_generator.tar.bz2").isExecutable());
}

TEST_F(UpdateArchiveUnpacking, TarNameLosesOnlyTheLastExtension)
{
    // A dot in a folder name does not count: "/x.y/fw" gives "fw", not "/x". A path that is empty
    // or ends in a slash has no file name and gives an empty tar name.
    const struct {
        QString archivePath;
        QString tarName;
    } rows[] = {
        {"/x/fw.tar.bz2", "fw.tar"},
        {"/x/fw_1.2.3.tar.bz2", "fw_1.2.3.tar"},
        {"/x.y/fw", "fw"},
        {"fw.bz2", "fw"},
        {"", ""},
        {"/x/", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CAppUnpack::tarFileName(row.archivePath), row.tarName) << row.archivePath.toStdString();
}

TEST_F(UpdateArchiveUnpacking, EveryUnpackStartsFromAnEmptyFolder)
{
    ASSERT_EQ(unpack(goodArchive()), 0);
    // No archive holds this file, so only emptying the folder can remove it. Overwriting members
    // of the same name would leave it behind.
    QFile stray(tarFolder() + "/stray.txt");
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    // A second archive without a definition: the first one's is gone.
    const QString second = path("second.tar.bz2");
    ASSERT_TRUE(writeArchive(second, {file("readme.txt", "second")}));
    // The unpack succeeds although the archive has no definition file: the unpacker does not treat
    // a missing definition as a failure.
    ASSERT_EQ(unpack(second), 0);
    EXPECT_EQ(entries(m_info.getUnpackFolder()),
              (QStringList{CAppUnpack::markFileName(), "second.tar", "temp_tar"}));
    EXPECT_EQ(entries(tarFolder()), QStringList{"readme.txt"});
}

// Two codes are told apart. TOOL_ERROR_GUI_UNZIPPER stands for an archive that cannot be read in
// one of the two stages, TOOL_ERROR_GUI_WRONG_UPDATE_FILE for a readable archive with a member
// that is refused for its name or its type.
TEST_F(UpdateArchiveUnpacking, BadArchivesFailWithTheirCodeAndLeaveNothingBehind)
{
    const QByteArray good = [&] {
        const QString p = goodArchive(QStringLiteral("reference.tar.bz2"));
        return read(p);
    }();
    const QString plainTar = path("plain.tar");
    ASSERT_TRUE(writeArchive(plainTar, {file(kDefinitionName, definition())}, Compression::None));
    const QString gzipTar = path("gzip.tar.gz");
    ASSERT_TRUE(writeArchive(gzipTar, {file(kDefinitionName, definition())}, Compression::Gzip));
    // A tar cut short inside a sound bzip2 stream.
    const QString cutTar = path("cut-tar.tar.bz2");
    {
        QByteArray tar = read(plainTar);
        const QString cut = path("cut.tar");
        // The 20000 bytes of the second member make the tar long enough that cutting it in half
        // loses member data and not just the padding at its end.
        ASSERT_TRUE(writeArchive(cut, {file(kDefinitionName, definition()), file("big.bin", noise(20000))},
                                 Compression::None));
        QByteArray whole = read(cut);
        whole.truncate(whole.size() / 2);
        std::unique_ptr<archive, int (*)(archive*)> writer(archive_write_new(), archive_write_free);
        // The raw format adds no tar structure, so the output is simply the cut bytes under bzip2.
        // The first stage can therefore succeed, and the failure has to come from reading the tar
        // in the second.
        archive_write_set_format_raw(writer.get());
        archive_write_add_filter_bzip2(writer.get());
        ASSERT_EQ(archive_write_open_filename(writer.get(), QFile::encodeName(cutTar).constData()), ARCHIVE_OK);
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(), archive_entry_free);
        // The raw format of libarchive accepts only a regular file entry. The path name is not
        // stored in the output.
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_pathname(entry.get(), "raw");
        archive_entry_set_size(entry.get(), whole.size());
        ASSERT_EQ(archive_write_header(writer.get(), entry.get()), ARCHIVE_OK);
        ASSERT_EQ(archive_write_data(writer.get(), whole.constData(), size_t(whole.size())), la_ssize_t(whole.size()));
        // Closing writes out what the bzip2 filter still holds. It is called explicitly so that an
        // error is seen here and not lost when the writer is freed.
        ASSERT_EQ(archive_write_close(writer.get()), ARCHIVE_OK);
    }
    auto writeBytes = [&](const QString& name, const QByteArray& bytes) {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path(name);
    };
    QByteArray corrupt = good;
    // XOR with a value other than zero changes every one of the 64 bytes. The start of the file
    // stays as it was, so it still looks like bzip2 and the damage is met only while decoding.
    for (int i = corrupt.size() / 3; i < corrupt.size() / 3 + 64; ++i)
        corrupt[i] = char(corrupt[i] ^ 0x5a);
    auto archiveOf = [&](const QString& name, const QVector<Member>& members) {
        const QString p = path(name);
        EXPECT_TRUE(writeArchive(p, members));
        return p;
    };
    // Placed first in each archive with a refused member, so one bad member must fail the whole
    // archive even when a valid one precedes it.
    const Member def = file(kDefinitionName, definition());

    const struct {
        const char* name;
        QString archivePath;
        int code;
    } rows[] = {
        {"missing archive", path("absent.tar.bz2"), TOOL_ERROR_GUI_UNZIPPER},
        {"empty archive path", QString(), TOOL_ERROR_GUI_UNZIPPER},
        {"empty file", writeBytes("empty.tar.bz2", QByteArray()), TOOL_ERROR_GUI_UNZIPPER},
        {"corrupt bzip2", writeBytes("corrupt.tar.bz2", corrupt), TOOL_ERROR_GUI_UNZIPPER},
        {"truncated bzip2", writeBytes("truncated.tar.bz2", good.left(good.size() / 2)), TOOL_ERROR_GUI_UNZIPPER},
        {"plain tar, not bzip2", plainTar, TOOL_ERROR_GUI_UNZIPPER},
        {"gzip, not bzip2", gzipTar, TOOL_ERROR_GUI_UNZIPPER},
        {"text, not an archive", writeBytes("text.tar.bz2", "just text\n"), TOOL_ERROR_GUI_UNZIPPER},
        {"tar cut short inside bzip2", cutTar, TOOL_ERROR_GUI_UNZIPPER},
        {"absolute member", archiveOf("absolute.tar.bz2", {def, file("/etc/evil", "x")}),
         TOOL_ERROR_GUI_WRONG_UPDATE_FILE},
        {"member escaping with ..", archiveOf("dotdot.tar.bz2", {def, file("bin/../../evil", "x")}),
         TOOL_ERROR_GUI_WRONG_UPDATE_FILE},
        {"member named ..", archiveOf("dotdot2.tar.bz2", {def, file("../evil", "x")}),
         TOOL_ERROR_GUI_WRONG_UPDATE_FILE},
        {"symbolic link", archiveOf("symlink.tar.bz2", {def, Member{"link", {}, AE_IFLNK, "/etc/passwd", false}}),
         TOOL_ERROR_GUI_WRONG_UPDATE_FILE},
        {"hard link", archiveOf("hardlink.tar.bz2", {def, Member{"hard", {}, AE_IFREG, kDefinitionName, true}}),
         TOOL_ERROR_GUI_WRONG_UPDATE_FILE},
        {"character device", archiveOf("chr.tar.bz2", {def, Member{"null", {}, AE_IFCHR, {}, false}}),
         TOOL_ERROR_GUI_WRONG_UPDATE_FILE},
        {"block device", archiveOf("blk.tar.bz2", {def, Member{"disk", {}, AE_IFBLK, {}, false}}),
         TOOL_ERROR_GUI_WRONG_UPDATE_FILE},
        {"pipe", archiveOf("fifo.tar.bz2", {def, Member{"pipe", {}, AE_IFIFO, {}, false}}),
         TOOL_ERROR_GUI_WRONG_UPDATE_FILE},
    };
    for (const auto& row : rows) {
        // A good archive first: its files must not survive the bad one.
        ASSERT_EQ(unpack(goodArchive()), 0) << row.name;
        ASSERT_TRUE(QFileInfo::exists(tarFolder() + "/" + kDefinitionName)) << row.name;
        EXPECT_EQ(unpack(row.archivePath), row.code) << row.name << ": " << m_lastReport.toStdString();
        // The tar file of the first stage must be gone as well as the tar folder. The folder
        // itself and its mark stay, and the mark is what lets the next round unpack into it again.
        EXPECT_EQ(entries(m_info.getUnpackFolder()), QStringList{CAppUnpack::markFileName()}) << row.name;
    }
    // Nothing was written outside the unpack folder.
    EXPECT_FALSE(QFileInfo::exists(m_dir.path() + "/private/evil"));
    // These two places lie one and two levels above the unpack folder. From the tar folder,
    // "../evil" would land in the unpack folder itself, which the listing in the loop already
    // covers.
    EXPECT_FALSE(QFileInfo::exists(m_dir.path() + "/evil"));
}

// Unpacking begins by emptying the folder, so a wrong folder has to be refused before anything in
// it is deleted. The files kept in the folders below show that.
TEST_F(UpdateArchiveUnpacking, UnpackFolderThatIsNotOursIsRefusedAndLeftAlone)
{
    const QString base = m_dir.path();
    QFile blocker(base + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QDir().mkpath(base + "/open");
    // This gives mode 0755, in contrast to the 0700 that the unpacker gives its own folder.
    QFile::setPermissions(base + "/open", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                              QFileDevice::ReadOther | QFileDevice::ExeOther);
    QFile(base + "/open/keep.txt").open(QIODevice::WriteOnly);
    QDir().mkpath(base + "/unmarked");
    // Mode 0700 and the right owner, so the missing mark file is what tells this folder from a
    // real unpack folder.
    QFile::setPermissions(base + "/unmarked", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile(base + "/unmarked/keep.txt").open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(base + "/unmarked", base + "/symlinked"));

    const QString archivePath = goodArchive();
    const struct {
        const char* name;
        QString folder;
        QString untouched; // a file that must still be there
    } rows[] = {
        {"empty path (the current folder)", QString(), QString()},
        {"relative path", QStringLiteral("Zqswu"), QString()},
        {"cannot be made: a file in its path", base + "/blocker/Zqswu", base + "/blocker"},
        {"a file, not a folder", base + "/blocker", base + "/blocker"},
        {"open to others", base + "/open", base + "/open/keep.txt"},
        {"not marked as an unpack folder", base + "/unmarked", base + "/unmarked/keep.txt"},
        {"a link to a folder", base + "/symlinked", base + "/unmarked/keep.txt"},
    };
    for (const auto& row : rows) {
        m_info.setUnpackFolder(row.folder);
        EXPECT_EQ(unpack(archivePath), TOOL_ERROR_GUI_CREATE_UNZIP_DIRECTORY) << row.name;
        if (!row.untouched.isEmpty()) {
            EXPECT_TRUE(QFileInfo::exists(row.untouched)) << row.name;
        }
    }
    // Had the empty path been accepted, the tar folder could have appeared in the current folder
    // of the test program.
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/temp_tar"));
}

TEST_F(UpdateArchiveUnpacking, StagePastItsWaitStops)
{
    // Each reading of the clock is 15 s later: a stage of more than three
    // blocks runs past its 40 s.
    auto now = std::make_shared<qint64>(0);
    // Counted from the first reading at 15000 ms, the next ones lie 15, 30 and 45 s later, and 45
    // s is the first beyond 40 s. The counter is shared, so copies of the clock keep counting
    // together.
    const int code = unpack(goodArchive(), [now]() { return *now += 15000; });
    EXPECT_EQ(code, TOOL_ERROR_PROCESS_TIMEOUT) << m_lastReport.toStdString();
    EXPECT_EQ(entries(m_info.getUnpackFolder()), QStringList{CAppUnpack::markFileName()});
}

// The thread stores its failure while it runs, and reportFailure() shows it later from the thread
// that calls it, here the test's own.
TEST_F(UpdateArchiveUnpacking, ThreadKeepsItsFailureForTheGuiThread)
{
    CMessageHandler::setSecondsSource([]() -> qint64 { static qint64 s = 1000000; return s += 10; });
    CAppFileInformation::registerMetaType();
    int shown = 0;
    // Without a context object the lambda runs in the thread that emits the signal. It holds a
    // reference to a local counter, so it has to be disconnected before the test returns.
    const QMetaObject::Connection connection = QObject::connect(
        CMessageHandler::getInstance(), &CMessageHandler::signalShowGuiMessage, [&shown](const CGuiMessage&) { ++shown; });

    // Done: no failure, nothing reported.
    {
        m_info.setUpdateFilePath(goodArchive());
        CAppThreadFileCheck thread;
        thread.setFileInformation(m_info);
        thread.start();
        // The result is read only after the thread has ended. A QThread must also not be destroyed
        // while it still runs.
        ASSERT_TRUE(thread.wait(60000));
        EXPECT_FALSE(thread.hasFailed());
        EXPECT_EQ(thread.getErrorCode(), 0);
        thread.reportFailure();
        EXPECT_EQ(shown, 0);
        EXPECT_TRUE(QFileInfo::exists(tarFolder() + "/" + kDefinitionName));
    }
    const struct {
        const char* name;
        bool withInformation;
        QString archivePath;
        int code;
    } rows[] = {
        {"no file information", false, QString(), TOOL_ERROR_GUI_FILE_INFO_NOT_AVAILABLE},
        {"missing archive", true, path("absent.tar.bz2"), TOOL_ERROR_GUI_UNZIPPER},
    };
    for (const auto& row : rows) {
        m_info.setUpdateFilePath(row.archivePath);
        CAppThreadFileCheck thread;
        if (row.withInformation)
            thread.setFileInformation(m_info);
        thread.start();
        ASSERT_TRUE(thread.wait(60000)) << row.name;
        EXPECT_TRUE(thread.hasFailed()) << row.name;
        EXPECT_EQ(thread.getErrorCode(), row.code) << row.name;
        EXPECT_EQ(thread.getFailure().getErrorCode(), row.code) << row.name;
        // Taken right before the call, so the check below counts exactly one message for one
        // reportFailure().
        const int before = shown;
        thread.reportFailure();
        ASSERT_EQ(shown, before + 1) << row.name;
    }
    QObject::disconnect(connection);
    // The source is set through a static function and would otherwise stay in force for later
    // tests.
    CMessageHandler::setSecondsSource(nullptr);
}

// The clock serves as a meeting point. The worker stops at its first reading, this thread cancels,
// and only then may the worker go on, so the cancel hits a running unpack whatever the scheduling.
TEST_F(UpdateArchiveUnpacking, CancelFromTheGuiThreadStopsTheRunningUnpack)
{
    m_info.setUpdateFilePath(goodArchive());
    CAppThreadFileCheck thread;
    thread.setFileInformation(m_info);
    std::promise<void> started;
    std::promise<void> cancelled;
    std::shared_future<void> cancelDone = cancelled.get_future().share();
    // Only the first reading may signal, because a second set_value() on the same promise would
    // throw.
    auto first = std::make_shared<std::atomic<bool>>(true);
    // A promise cannot be copied, so the lambda holds a pointer to it. The shared future is
    // captured by value for the same reason: it can be copied.
    auto startedPtr = &started;
    thread.getUnpacker()->setClock([first, startedPtr, cancelDone]() -> qint64 {
        if (first->exchange(false)) {
            startedPtr->set_value();
            cancelDone.wait();
        }
        // Time stands still, so the stage cannot run past its wait and the cancel is the only
        // cause of the failure.
        return 0;
    });
    thread.start();
    started.get_future().wait();
    // Must come before cancelled.set_value(). In the other order the worker could finish the
    // unpack before it is cancelled.
    thread.cancel();
    cancelled.set_value();
    ASSERT_TRUE(thread.wait(60000));
    EXPECT_EQ(thread.getErrorCode(), TOOL_ERROR_FILE_ABORT_ERROR);
    EXPECT_EQ(entries(m_info.getUnpackFolder()), QStringList{CAppUnpack::markFileName()});
}

TEST_F(UpdateArchiveUnpacking, ResourceCopyKeepsEveryByte)
{
    CAppUnpack unpacker(m_info);
    // copyResourceFile() writes into the unpack folder, and no unpack() has made it in this test.
    unpacker.createUnpackFolder();
    // One byte longer than two blocks.
    const QByteArray content = noise(2 * CAppUnpack::kCopyBlockSize + 1);
    QFile source(path("resource.bin"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write(content);
    source.close();
    unpacker.copyResourceFile("/copy.bin", source.fileName());
    EXPECT_EQ(read(m_info.getUnpackFolder() + "/copy.bin"), content);
    // An existing target is overwritten.
    unpacker.copyResourceFile("/copy.bin", source.fileName());
    // Appending to the old file would give twice the length here.
    EXPECT_EQ(read(m_info.getUnpackFolder() + "/copy.bin"), content);

    // The second target names a folder that does not exist: the copy does not create folders, it
    // fails with the code for the target file.
    const struct {
        const char* name;
        QString target;
        QString source;
        int code;
    } rows[] = {
        {"missing resource", "/a.bin", ":/no/such/resource", TOOL_ERROR_GUI_OPEN_RESSOURCE_FILE},
        {"target cannot be opened", "/no/such/folder/a.bin", source.fileName(), TOOL_ERROR_GUI_OPEN_TEMP_FILE},
    };
    for (const auto& row : rows) {
        try {
            unpacker.copyResourceFile(row.target, row.source);
            // Reached only when the copy did not throw, which is a failure for each of these rows.
            ADD_FAILURE() << row.name;
        } catch (const CException& failure) {
            EXPECT_EQ(failure.getErrorCode(), row.code) << row.name;
        }
    }
}

} // namespace
