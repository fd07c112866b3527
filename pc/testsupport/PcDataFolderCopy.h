// The program's data folder (pc/data) copied into the folder a test or a
// benchmark runs the program in. Qt Core only, without GoogleTest, so that
// benchmarks include it as the test programs do.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

// Copies every file below `source` into `target`, sub-folders included; a
// file already in `target` is replaced by the one from `source`. false when
// a folder or a file cannot be made.
inline bool pcCopyDataFolder(const QString& source, const QString& target)
{
    const QDir from(source);
    QDirIterator it(from.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString to = target + '/' + from.relativeFilePath(path);
        QFile::remove(to);
        if (!QDir().mkpath(QFileInfo(to).path()) || !QFile::copy(path, to))
            return false;
    }
    return true;
}
