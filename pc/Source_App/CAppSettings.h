// Access functions of the settings file "state.ini" (Qt's INI format, in the
// current working folder; groups and keys in CAppSettingsKeys.h). Each call
// opens the file through a settings object of its own, writes changed
// values back with sync() and drops it; no lock.
//
// Result codes (program error codes of the GUI table):
//   20592 TOOL_ERROR_SETTINGS_NONE    done
//   20593 TOOL_ERROR_SETTINGS_ACCESS  the file could not be read or written
//   20594 TOOL_ERROR_SETTINGS_FORMAT  the file is no valid INI file
//   20741 null target or empty key; nothing was read or written
// The status is taken after the reads, and after sync() for writes, so a
// file that cannot be written back is reported.
#pragma once

#include <QRect>
#include <QString>
#include <QVariant>

class CAppConnectionSettings;

// The target is null or the key is empty (a code without text key).
constexpr int kSettingsNoTarget = 20741;

// The key of the group (an empty group is the general section); the target
// receives the stored value, an invalid QVariant when the key is missing.
int readSettingsValue(const QString& key, const QString& group, QVariant* target);
int writeSettingsValue(const QString& key, const QString& group, const QVariant& value);

// The ten keys of "InterfaceSettings". An empty or missing value leaves its
// field as it was; a number field takes the text read as a decimal integer
// (0 for a text that is no number). Data bits, parity, stop bit and flow
// control are not stored.
int readInterfaceSettings(CAppConnectionSettings* target);
int writeInterfaceSettings(const CAppConnectionSettings* settings);

// "WindowGeometry": left, top, width and height; missing keys read 0.
int readWindowGeometry(QRect* target);
int writeWindowGeometry(const QRect* rectangle);

// "UpdatePath"/"--Path". The target becomes the text (empty when missing)
// only when the read succeeded; a failed read answers its code and leaves
// the target as it was.
int readUpdatePath(QString* target);
int writeUpdatePath(const QString& path);
