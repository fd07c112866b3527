/*
 * Settles what happens to a file that already exists, then opens it. Every failure is thrown as a
 * CException and caught in the same function, so a caller sees only the returned bool while the
 * message handler gets the details. The order is fixed: removal, then the search for a free name
 * or append, and the open last.
 */
#include "Pkg_File/CAppFile.h"

#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"

namespace {
// Where the failures of this file are reported from.
const QString kSourceFile = QStringLiteral("Pkg_File\\C_File");
const QString kFunction = QStringLiteral("genericOpen");
}

CAppFile::CAppFile() : QObject(nullptr) {}

CAppFile::~CAppFile() = default;

bool CAppFile::genericOpen(QFile& file, int flags, QIODevice::OpenMode mode)
{
    try {
        if (file.exists()) {
            if ((flags & e_ff_overwrite) && !file.remove())
                throw CException(kSourceFile, kFunction, __LINE__, TOOL_ERROR_FILE_REMOVE_ERROR,
                                 QStringLiteral("Couldn't remove _file ") + file.fileName());
            // After a successful removal the loop below ends at once, so overwrite with
            // auto-rename opens a.log and not a.log_1.
            if (flags & e_ff_autoRename) {
                const QString base = file.fileName();
                int n = 0;
                while (file.exists()) {
                    ++n;
                    file.setFileName(base + QLatin1Char('_') + QString::number(n));
                    // The limit is tested before the new name is looked up, so suffix 32000 fails
                    // even when that name is free.
                    if (n >= kMaxRenameSuffix)
                        throw CException(kSourceFile, kFunction, __LINE__, TOOL_ERROR_FILE_RENAME_ERROR,
                                         QStringLiteral("Couldn't auto rename _file ") + file.fileName());
                }
            } else if (flags & e_ff_append) {
                mode |= QIODevice::Append;
            }
        }
        if (!file.open(mode))
            throw CException(kSourceFile, kFunction, __LINE__, TOOL_ERROR_FILE_OPEN_ERROR,
                             QStringLiteral("Couldn't open _file ") + file.fileName());
        return true;
    } catch (const CException& failure) {
        CMessageHandler::getInstance()->handleException(failure, nullptr, "", 3, true);
        return false;
    }
}
