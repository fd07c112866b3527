// CAppUnpack: unpacks one software-update archive (a bzip2-compressed tar
// file, ".tar.bz2") in two stages with libarchive, in-process:
//   stage 1 decompresses the archive into the tar file
//           <unpack folder>/<archive name without its last extension>;
//   stage 2 extracts that tar file into <unpack folder><tarFolderName>,
//           every file member under its own name without the member's
//           folders (later members of the same name replace earlier ones).
// Nothing is executed and no program is written out: the archive program
// fields of CAppFileInformation stay names only.
//
// The unpack folder is private: made with mode 0700 and marked as an
// unpack folder; an existing folder is used only when it is a real folder
// of this user, closed to others and marked. It is emptied before every
// unpack, and emptied again when an unpack fails, so that no file of an
// earlier or a broken archive can be taken for this one's.
//
// An archive is refused whole when a tar member has an absolute name, a
// ".." in its name, or is a link, a device, a pipe or a socket.
//
// Each stage may take at most the stage wait (40 s; measured on a
// replaceable clock) and stops early when cancel() is called.
//
// Failures are raised as CException:
//   20713 (TOOL_ERROR_GUI_CREATE_UNZIP_DIRECTORY) the unpack folder cannot be
//         made, or is not a private marked folder, or its path is empty;
//   20739, 20740 (TEMP_FOLDER/FILE_NOT_DELETED) it cannot be emptied;
//   20709 (TOOL_ERROR_GUI_OPEN_TEMP_FILE) an output file cannot be opened;
//   20710 (TOOL_ERROR_GUI_UNZIPPER) the archive cannot be read: missing,
//         not bzip2, corrupt, truncated, or a stage's output cannot be
//         written;
//   20719 (TOOL_ERROR_GUI_WRONG_UPDATE_FILE) a member is refused;
//   20530 (TOOL_ERROR_PROCESS_TIMEOUT) a stage ran past its wait;
//   20502 (TOOL_ERROR_FILE_ABORT_ERROR) the unpack was cancelled;
//   20708, 20709, 20710 from copyResourceFile as for resources.
//
// Threads: unpack() runs in the unpack thread (CAppThreadFileCheck) on the
// object's own copy of the file information; cancel() may be called from
// any thread.
#pragma once

#include "Source_App/CAppFileInformation.h"

#include <QString>

#include <atomic>
#include <functional>

struct archive;

class CAppUnpack
{
public:
    // Longest time of one stage, in ms.
    static constexpr int kStageWaitMs = 40000;
    // Block of a resource copy, in bytes.
    static constexpr int kCopyBlockSize = 4096;
    // The mark file of an unpack folder (kept when the folder is emptied).
    static QString markFileName() { return QStringLiteral(".unpack-folder"); }

    // A monotonic time in ms.
    using MillisecondClock = std::function<qint64()>;

    // Keeps a copy of the twelve texts.
    explicit CAppUnpack(const CAppFileInformation& fileInformation);
    virtual ~CAppUnpack();
    CAppUnpack(const CAppUnpack&) = delete;
    CAppUnpack& operator=(const CAppUnpack&) = delete;

    // This user's unpack folder below the system temporary folder
    // (<temp>/Zqswu-<user id>).
    static QString defaultUnpackFolder();
    // The archive's file name without its last extension ("fw_1.2.tar.bz2"
    // gives "fw_1.2.tar"); a name without "." stays as it is.
    static QString tarFileName(const QString& archivePath);

    // Makes sure the unpack folder exists as a private marked folder
    // (missing parents are made); 20713 otherwise.
    void createUnpackFolder();
    // Copies the resource (or file) `source` to <unpack folder><name> in
    // blocks of kCopyBlockSize: 20708 source not readable, 20709 target not
    // writable (an existing one is overwritten), 20710 target missing after.
    void copyResourceFile(const QString& name, const QString& source);
    // The whole job: folder, emptying, stage 1, stage 2.
    void unpack();

    // Asks a running unpack to stop at its next block (20502).
    void cancel() { m_cancelled.store(true); }
    // Replace the stage wait (ms) and the clock it is measured on.
    void setStageWait(qint64 milliseconds) { m_stageWaitMs = milliseconds; }
    void setClock(MillisecondClock clock);

    // <unpack folder>/<tarFileName>, and <unpack folder><tarFolderName>.
    QString tarFilePath() const;
    QString tarFolderPath() const;

private:
    void emptyUnpackFolder();
    void decompressArchive();
    // Stage 2 begun at `start`: every member checked, then extracted.
    void checkTarMembers(qint64 start);
    void extractTarMembers(qint64 start);
    // Raises 20530 past the stage's wait, 20502 when cancelled.
    void checkStage(qint64 stageStart, const char* function, qint64 line) const;
    [[noreturn]] void raise(const char* function, qint64 line, int code, const QString& text) const;
    [[noreturn]] void raiseArchiveError(archive* reader, const char* function, qint64 line, const QString& what) const;

    CAppFileInformation m_fileInformation;
    std::atomic<bool> m_cancelled{false};
    qint64 m_stageWaitMs = kStageWaitMs;
    MillisecondClock m_clock;
};
