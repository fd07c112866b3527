// CAppFile: the program's one rule for opening a file whose name may be
// taken already. Before the open, an existing file is removed, replaced by a
// free numbered name, or appended to. Never instantiated; callable from any
// thread whose caller owns the QFile.
#pragma once

#include <QFile>
#include <QObject>

class CAppFile : public QObject
{
    Q_OBJECT
public:
    enum E_fileFlags {
        e_ff_overwrite = 1,  // remove an existing file first
        e_ff_autoRename = 2, // open under a free numbered name instead
        e_ff_append = 4      // append to an existing file
    };
    Q_ENUM(E_fileFlags)

    // Numbered names carry the suffixes 1 to kMaxRenameSuffix - 1.
    static constexpr int kMaxRenameSuffix = 32000;

    // Opens `file` (its name set by the caller) with `mode` after the rule of
    // `flags` (a combination of E_fileFlags) for a file that exists:
    // e_ff_overwrite removes it; e_ff_autoRename then opens the first free
    // name of <name>_1, <name>_2, ... (the suffix after the whole name,
    // extension included: trend.csv_1); without e_ff_autoRename,
    // e_ff_append adds QIODevice::Append to the mode. A missing file is
    // opened under its own name whatever the flags.
    // true when the file is open and carries the name it was opened under.
    // false after a failure, reported to the message handler: 20505 when the
    // file cannot be removed (no open is tried), 20506 when no numbered name
    // is free (the name with suffix kMaxRenameSuffix stays set), 20501 when
    // the open fails. The file stays closed then.
    static bool genericOpen(QFile& file, int flags, QIODevice::OpenMode mode);

private:
    CAppFile();
    ~CAppFile() override;
};
