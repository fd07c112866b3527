/*
 * Unpacks a bzip2-compressed tar into a private, marked folder. unpack() prepares and empties the
 * folder, decompresses the archive to a tar file there, reads through that tar once to refuse
 * unwanted members, and only then reads it again to write the files. Each step reports failure by
 * throwing through raise(), and the two stages poll checkStage() for cancellation and for their
 * time limit. A failure after the folder is prepared empties it again, so the caller finds either
 * a finished result or an exception.
 */
#include "Source_App/CAppUnpack.h"

#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {
const QString kUnpackSource = QStringLiteral("Source_App\\CAppUnpack");
// Read block of both stages, in bytes.
constexpr size_t kReadBlock = 64 * 1024;
// Folder mode bits that others could use.
constexpr mode_t kOthersBits = S_IRWXG | S_IRWXO;

// Frees the reader on every way out, which matters because the raise calls leave by exception.
struct ReaderCloser {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<archive, ReaderCloser>;

QString archiveErrorText(archive* reader)
{
    // libarchive returns null when it has recorded no error text.
    const char* text = archive_error_string(reader);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unreadable");
}

// Why a tar member must not be unpacked; empty when it may.
QString refusal(archive_entry* entry)
{
    // A missing name becomes an empty string here and is refused just below.
    const char* raw = archive_entry_pathname(entry);
    const QString name = raw ? QString::fromUtf8(raw) : QString();
    if (name.isEmpty())
        return QStringLiteral("a member without a name");
    if (name.startsWith(QLatin1Char('/')))
        return QStringLiteral("absolute member name ") + name;
    // Compares whole path parts: "a/../b" is refused, while "a..b/c" passes.
    if (name.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return QStringLiteral("member name with '..': ") + name;
    // Asked before the type, because a hard link has no file type of its own and could pass as a
    // regular file.
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry))
        return QStringLiteral("link member ") + name;
    const mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFDIR)
        return QString();
    if (type != AE_IFREG)
        return QStringLiteral("member ") + name + QStringLiteral(" is neither a file nor a folder");
    // memberFileName() would give an empty name for "dir/", so extraction would have no file to
    // open.
    if (name.endsWith(QLatin1Char('/')))
        return QStringLiteral("file member named like a folder: ") + name;
    return QString();
}

// The file name of a member without its folders.
QString memberFileName(archive_entry* entry)
{
    // Relies on refusal() having passed the member, so the name is neither null nor ends in a
    // slash. "a/b/x.bin" has its last slash at 3 and gives "x.bin"; without a slash the index is
    // -1 and the whole name stays.
    const QString name = QString::fromUtf8(archive_entry_pathname(entry));
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}
}

CAppUnpack::CAppUnpack(const CAppFileInformation& fileInformation) : m_fileInformation(fileInformation)
{
    setClock(nullptr);
}

CAppUnpack::~CAppUnpack() = default;

QString CAppUnpack::defaultUnpackFolder()
{
    // The effective user id in the name gives each user a folder of their own, as
    // createUnpackFolder() demands an owner match.
    return QDir::tempPath() + QStringLiteral("/Zqswu-") + QString::number(geteuid());
}

// Strips the folders and the last extension: "/data/update.tar.bz2" gives "update.tar". A name
// without a dot stays whole, and ".bz2" gives an empty string, which decompressArchive() refuses.
QString CAppUnpack::tarFileName(const QString& archivePath)
{
    const QString name = archivePath.mid(archivePath.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

void CAppUnpack::setClock(MillisecondClock clock)
{
    if (clock) {
        m_clock = std::move(clock);
        return;
    }
    // The lambda shares ownership of the timer, so it lives as long as any copy of the clock. It
    // counts from this call; only differences between readings are used.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    m_clock = [timer]() { return timer->elapsed(); };
}

QString CAppUnpack::tarFilePath() const
{
    return m_fileInformation.getUnpackFolder() + QLatin1Char('/') + tarFileName(m_fileInformation.getUpdateFilePath());
}

QString CAppUnpack::tarFolderPath() const
{
    // No slash is inserted here, unlike in tarFilePath(), so the folder name is appended exactly
    // as it stands.
    return m_fileInformation.getUnpackFolder() + m_fileInformation.getTarFolderName();
}

// Never returns. Callers depend on this and go on without a return or else branch after their
// checks.
void CAppUnpack::raise(const char* function, qint64 line, int code, const QString& text) const
{
    throw CException(kUnpackSource, QLatin1String(function), line, code, text);
}

// Needs a reader that is still alive, because the error text is fetched from it.
void CAppUnpack::raiseArchiveError(archive* reader, const char* function, qint64 line, const QString& what) const
{
    raise(function, line, TOOL_ERROR_GUI_UNZIPPER, what + QStringLiteral(": ") + archiveErrorText(reader));
}

// stageStart must come from the same m_clock. The limit itself is still allowed: with a start of
// 500 and a wait of 1000, a reading of 1500 passes and 1501 raises. Cancellation is tested first,
// so it wins when both apply.
void CAppUnpack::checkStage(qint64 stageStart, const char* function, qint64 line) const
{
    if (m_cancelled.load())
        raise(function, line, TOOL_ERROR_FILE_ABORT_ERROR, QStringLiteral("Unpacking cancelled"));
    if (m_clock() - stageStart > m_stageWaitMs)
        raise(function, line, TOOL_ERROR_PROCESS_TIMEOUT,
              QStringLiteral("Unpacking took longer than %1 ms").arg(m_stageWaitMs));
}

// Either creates the folder and marks it, or accepts an existing one that passes all checks. The
// mark matters because emptyUnpackFolder() deletes everything else inside: a folder this class did
// not mark must not get that far.
void CAppUnpack::createUnpackFolder()
{
    const QString folder = m_fileInformation.getUnpackFolder();
    // An empty path would be the current folder, with the program's data.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        raise("createUnpackFolder", __LINE__, TOOL_ERROR_GUI_CREATE_UNZIP_DIRECTORY,
              QStringLiteral("Unpack folder must be an absolute path: ") + folder);
    // cleanPath removes a trailing slash, with which lstat would follow a symbolic link instead of
    // describing it.
    const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    const QString mark = folder + QLatin1Char('/') + markFileName();
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0) {
        QFileInfo info(QDir::cleanPath(folder));
        // The result needs no test: if the parent is still absent, mkdir fails and raises.
        QDir().mkpath(info.absolutePath());
        // mkdir also fails when something has appeared at the path since lstat, so a foreign
        // folder is not taken for a new one. The mode gives access to the owner alone.
        if (::mkdir(path.constData(), S_IRWXU) != 0)
            raise("createUnpackFolder", __LINE__, TOOL_ERROR_GUI_CREATE_UNZIP_DIRECTORY,
                  folder + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
        QFile markFile(mark);
        if (!markFile.open(QIODevice::WriteOnly))
            raise("createUnpackFolder", __LINE__, TOOL_ERROR_GUI_CREATE_UNZIP_DIRECTORY,
                  QStringLiteral("Cannot mark the unpack folder ") + folder);
        return;
    }
    // A symbolic link fails the first test, since lstat describes the link. Mode 0700 passes,
    // while 0750 has group bits set and is refused.
    if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid() || (status.st_mode & kOthersBits) != 0)
        raise("createUnpackFolder", __LINE__, TOOL_ERROR_GUI_CREATE_UNZIP_DIRECTORY,
              folder + QStringLiteral(" is not a private folder of this user"));
    if (!QFileInfo(mark).isFile())
        raise("createUnpackFolder", __LINE__, TOOL_ERROR_GUI_CREATE_UNZIP_DIRECTORY,
              folder + QStringLiteral(" is not an unpack folder"));
}

void CAppUnpack::emptyUnpackFolder()
{
    const QString folder = m_fileInformation.getUnpackFolder();
    // Hidden and System entries are included so that dot files and broken links are removed too.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // The mark stays, or the next createUnpackFolder() would refuse this folder.
        if (entry.fileName() == markFileName())
            continue;
        // isDir() follows links, so the second test sends a link to a folder to the plain remove
        // below, which deletes the link and not the contents of its target.
        if (entry.isDir() && !entry.isSymLink()) {
            if (!QDir(entry.filePath()).removeRecursively())
                raise("emptyUnpackFolder", __LINE__, TOOL_ERROR_GUI_TEMP_FOLDER_NOT_DELETED, entry.filePath());
        } else if (!QFile::remove(entry.filePath())) {
            raise("emptyUnpackFolder", __LINE__, TOOL_ERROR_GUI_TEMP_FILE_NOT_DELETED, entry.filePath());
        }
    }
}

// Copies block by block and overwrites an existing target. The name is appended to the folder
// without a slash. A source or target that cannot be opened has its own error code; a short write
// ends the loop and raises after both files are closed.
void CAppUnpack::copyResourceFile(const QString& name, const QString& source)
{
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        raise("copyResourceFile", __LINE__, TOOL_ERROR_GUI_OPEN_RESSOURCE_FILE, source);
    const QString target = m_fileInformation.getUnpackFolder() + name;
    QFile output(target);
    if (!output.open(QIODevice::WriteOnly)) {
        input.close();
        raise("copyResourceFile", __LINE__, TOOL_ERROR_GUI_OPEN_TEMP_FILE, target);
    }
    bool written = true;
    while (written && input.bytesAvailable() > 0) {
        const QByteArray block = input.read(kCopyBlockSize);
        if (block.isEmpty())
            break;
        written = output.write(block) == block.size();
    }
    output.close();
    input.close();
    if (!written || !QFileInfo::exists(target))
        raise("copyResourceFile", __LINE__, TOOL_ERROR_GUI_UNZIPPER, target);
}

void CAppUnpack::unpack()
{
    // These two calls stay outside the try: if the folder is refused, the cleanup below must not
    // delete anything in it.
    createUnpackFolder();
    emptyUnpackFolder();
    try {
        // Takes its own start time, so each of the two stages has the full wait to itself.
        decompressArchive();
        // Checking and extracting the tar are one stage, with one wait.
        const qint64 tarStart = m_clock();
        checkTarMembers(tarStart);
        extractTarMembers(tarStart);
    } catch (...) {
        // A half-unpacked or refused archive leaves nothing to be read.
        try {
            emptyUnpackFolder();
        } catch (const CException&) {
        }
        // Rethrows the original failure; a CException from the cleanup is swallowed above so that
        // it cannot replace it.
        throw;
    }
}

void CAppUnpack::decompressArchive()
{
    const qint64 start = m_clock();
    const QString archivePath = m_fileInformation.getUpdateFilePath();
    if (tarFileName(archivePath).isEmpty())
        raise("decompressArchive", __LINE__, TOOL_ERROR_GUI_UNZIPPER,
              QStringLiteral("No archive name: ") + archivePath);
    Reader reader(archive_read_new());
    if (!reader)
        raise("decompressArchive", __LINE__, TOOL_ERROR_GUI_UNZIPPER, QStringLiteral("No archive reader"));
    // ARCHIVE_WARN would mean an outside bzip2 program: never run one.
    if (archive_read_support_filter_bzip2(reader.get()) != ARCHIVE_OK ||
        archive_read_support_format_raw(reader.get()) != ARCHIVE_OK)
        raiseArchiveError(reader.get(), "decompressArchive", __LINE__, QStringLiteral("No built-in bzip2 reader"));
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), kReadBlock) !=
        ARCHIVE_OK)
        raiseArchiveError(reader.get(), "decompressArchive", __LINE__, archivePath);
    archive_entry* entry = nullptr;
    if (archive_read_next_header(reader.get(), &entry) != ARCHIVE_OK)
        raiseArchiveError(reader.get(), "decompressArchive", __LINE__, archivePath);
    // The raw format also takes uncompressed input, so opening successfully does not prove that
    // the file was bzip2.
    if (archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_BZIP2)
        raise("decompressArchive", __LINE__, TOOL_ERROR_GUI_UNZIPPER,
              archivePath + QStringLiteral(" is not bzip2-compressed"));

    QFile output(tarFilePath());
    if (!output.open(QIODevice::WriteOnly))
        raise("decompressArchive", __LINE__, TOOL_ERROR_GUI_OPEN_TEMP_FILE, output.fileName());
    for (;;) {
        // Polled before each block, so a cancel or timeout takes effect without waiting for the
        // whole archive.
        checkStage(start, "decompressArchive", __LINE__);
        const void* data = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reader.get(), &data, &size, &offset);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            raiseArchiveError(reader.get(), "decompressArchive", __LINE__, archivePath);
        if (output.write(static_cast<const char*>(data), qint64(size)) != qint64(size))
            raise("decompressArchive", __LINE__, TOOL_ERROR_GUI_UNZIPPER,
                  QStringLiteral("Cannot write ") + output.fileName());
    }
    // QFile buffers writes, so a full disk may show only here. Without this test a shortened tar
    // would go on to the next stage.
    if (!output.flush())
        raise("decompressArchive", __LINE__, TOOL_ERROR_GUI_UNZIPPER,
              QStringLiteral("Cannot write ") + output.fileName());
}

namespace {
// Returns null when the reader cannot be created or the file cannot be opened. No filter is
// enabled, so the file has to be a plain tar. Both passes open it anew, because a reader only
// moves forward through the members.
Reader openTar(const QString& path)
{
    Reader reader(archive_read_new());
    if (reader) {
        archive_read_support_format_tar(reader.get());
        if (archive_read_open_filename(reader.get(), QFile::encodeName(path).constData(), kReadBlock) != ARCHIVE_OK)
            return Reader();
    }
    return reader;
}
}

// Goes through the complete tar before anything is extracted, so a bad last member also keeps the
// good ones before it from being written. extractTarMembers() does not repeat these checks and
// must run after this.
void CAppUnpack::checkTarMembers(qint64 start)
{
    const QString tarPath = tarFilePath();
    Reader reader = openTar(tarPath);
    if (!reader)
        raise("checkTarMembers", __LINE__, TOOL_ERROR_GUI_UNZIPPER, QStringLiteral("Cannot read ") + tarPath);
    archive_entry* entry = nullptr;
    for (;;) {
        checkStage(start, "checkTarMembers", __LINE__);
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            raiseArchiveError(reader.get(), "checkTarMembers", __LINE__, tarPath);
        const QString why = refusal(entry);
        if (!why.isEmpty())
            raise("checkTarMembers", __LINE__, TOOL_ERROR_GUI_WRONG_UPDATE_FILE,
                  QStringLiteral("Update archive refused: ") + why);
        if (archive_read_data_skip(reader.get()) != ARCHIVE_OK)
            raiseArchiveError(reader.get(), "checkTarMembers", __LINE__, tarPath);
    }
}

// Writes the regular files into one flat folder and drops their paths: "a/b/x.bin" becomes "x.bin"
// under tarFolderPath(). Of two members with the same file name, the later one's content remains.
// The start time is shared with checkTarMembers(), so this pass has only what is left of the wait.
void CAppUnpack::extractTarMembers(qint64 start)
{
    const QString tarPath = tarFilePath();
    const QString folder = tarFolderPath();
    if (!QDir().mkpath(folder))
        raise("extractTarMembers", __LINE__, TOOL_ERROR_GUI_OPEN_TEMP_FILE, folder);
    Reader reader = openTar(tarPath);
    if (!reader)
        raise("extractTarMembers", __LINE__, TOOL_ERROR_GUI_UNZIPPER, QStringLiteral("Cannot read ") + tarPath);
    archive_entry* entry = nullptr;
    for (;;) {
        checkStage(start, "extractTarMembers", __LINE__);
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            raiseArchiveError(reader.get(), "extractTarMembers", __LINE__, tarPath);
        // Folder members need nothing, as the output has no subfolders.
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        QFile output(folder + QLatin1Char('/') + memberFileName(entry));
        if (!output.open(QIODevice::WriteOnly))
            raise("extractTarMembers", __LINE__, TOOL_ERROR_GUI_OPEN_TEMP_FILE, output.fileName());
        for (;;) {
            // Polled inside the member as well, so one huge file cannot delay a cancel or outrun
            // the time limit.
            checkStage(start, "extractTarMembers", __LINE__);
            const void* data = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int dataStatus = archive_read_data_block(reader.get(), &data, &size, &offset);
            if (dataStatus == ARCHIVE_EOF)
                break;
            if (dataStatus != ARCHIVE_OK)
                raiseArchiveError(reader.get(), "extractTarMembers", __LINE__, tarPath);
            // Blocks of a sparse member can leave gaps between them; seeking to each offset keeps
            // the data in place and the gaps read as zeros.
            if (!output.seek(offset) || output.write(static_cast<const char*>(data), qint64(size)) != qint64(size))
                raise("extractTarMembers", __LINE__, TOOL_ERROR_GUI_UNZIPPER,
                      QStringLiteral("Cannot write ") + output.fileName());
        }
        // A sparse member may end in a hole.
        const bool sized = archive_entry_size_is_set(entry) == 0 || output.size() >= archive_entry_size(entry) ||
                           output.resize(archive_entry_size(entry));
        if (!sized || !output.flush())
            raise("extractTarMembers", __LINE__, TOOL_ERROR_GUI_UNZIPPER,
                  QStringLiteral("Cannot write ") + output.fileName());
    }
}
