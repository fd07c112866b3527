/*
 * Reads and writes the INI settings through one helper, withGroup, which opens the file, enters a
 * group, runs the caller's function on it and turns Qt's status into a result code. The public
 * functions check their pointer or key first, so a null target or an empty key does not open the
 * file. Window geometry and interface settings pass functions of their own; the update path goes
 * through the single-value pair readSettingsValue and writeSettingsValue.
 */
#include "Source_App/CAppSettings.h"

#include "Source_App/CAppConnectionSettings.h"
#include "Source_App/CAppSettingsKeys.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include <QSettings>

#include <functional>

namespace {

constexpr int kDone = TOOL_ERROR_SETTINGS_NONE;
constexpr int kNoTarget = kSettingsNoTarget;

// The three Qt states have their cases; the return after the switch covers a value outside the
// enumeration and answers it as an access error.
int statusCode(const QSettings& settings)
{
    switch (settings.status()) {
    case QSettings::NoError: return kDone;
    case QSettings::AccessError: return TOOL_ERROR_SETTINGS_ACCESS;
    case QSettings::FormatError: return TOOL_ERROR_SETTINGS_FORMAT;
    }
    return TOOL_ERROR_SETTINGS_ACCESS;
}

// Opens the file, enters the group and runs body when the file was read
// without error; writes back (sync) when asked and answers the status.
int withGroup(const QString& group, bool write, const std::function<void(QSettings&)>& body)
{
    QSettings settings(AppSettings::kFileName, QSettings::IniFormat);
    // A file that cannot be opened or parsed ends the call before body runs, so targets stay
    // untouched and no value is set. A file that does not exist yet is no error for Qt: a read
    // then just finds no keys.
    if (settings.status() != QSettings::NoError)
        return statusCode(settings);
    if (!group.isEmpty())
        settings.beginGroup(group);
    body(settings);
    if (!group.isEmpty())
        settings.endGroup();
    // sync writes the changes now and brings an error of that write into status(). Without it the
    // code returned below would be taken before the file was written.
    if (write)
        settings.sync();
    return statusCode(settings);
}

void readText(QSettings& settings, QLatin1String key, const std::function<void(const QString&)>& set)
{
    // A missing key gives an invalid QVariant, whose text is empty, so it takes the same path as
    // an empty value: set is not called.
    const QString text = settings.value(key).toString();
    if (!text.isEmpty())
        set(text);
}

void readNumber(QSettings& settings, QLatin1String key, const std::function<void(int)>& set)
{
    // Going through readText keeps a missing number from becoming 0. "9600" gives 9600, while
    // "abc" is present but no number and gives 0.
    readText(settings, key, [&](const QString& text) { set(text.toInt()); });
}

} // namespace

int readSettingsValue(const QString& key, const QString& group, QVariant* target)
{
    if (target == nullptr || key.isEmpty())
        return kNoTarget;
    return withGroup(group, false, [&](QSettings& settings) { *target = settings.value(key, QVariant()); });
}

int writeSettingsValue(const QString& key, const QString& group, const QVariant& value)
{
    if (key.isEmpty())
        return kNoTarget;
    return withGroup(group, true, [&](QSettings& settings) { settings.setValue(key, value); });
}

int readInterfaceSettings(CAppConnectionSettings* target)
{
    using namespace AppSettings;
    if (target == nullptr)
        return kNoTarget;
    // Each field is set by a call of its own, so a file that holds only some of the keys changes
    // just those fields and the rest keep what the caller put there.
    return withGroup(kGroupInterfaceSettings, false, [target](QSettings& s) {
        CAppConnectionSettings& t = *target;
        readNumber(s, kSelectedInterface, [&](int v) { t.setSelectedInterface(v); });
        readText(s, kComPort, [&](const QString& v) { t.setComPort(v); });
        readNumber(s, kBaudRate, [&](int v) { t.setBaudRate(v); });
        readNumber(s, kSerialProtocol, [&](int v) { t.setSerialProtocol(v); });
        readText(s, kIpAddress, [&](const QString& v) { t.setIpAddress(v); });
        readNumber(s, kPort, [&](int v) { t.setPort(v); });
        readText(s, kGeneratorDescription, [&](const QString& v) { t.setGeneratorDescription(v); });
        readNumber(s, kGeneratorType, [&](int v) { t.setGeneratorType(v); });
        readNumber(s, kGeneratorIntegrationLevel, [&](int v) { t.setGeneratorIntegrationLevel(v); });
        readNumber(s, kBackendType, [&](int v) { t.setBackendType(v); });
    });
}

int writeInterfaceSettings(const CAppConnectionSettings* settings)
{
    using namespace AppSettings;
    if (settings == nullptr)
        return kNoTarget;
    // Empty texts are written as well. readInterfaceSettings skips them later, so an empty port
    // name in the file does not clear a name already in the target.
    return withGroup(kGroupInterfaceSettings, true, [settings](QSettings& s) {
        s.setValue(kSelectedInterface, settings->getSelectedInterface());
        s.setValue(kComPort, settings->getComPort());
        s.setValue(kBaudRate, settings->getBaudRate());
        s.setValue(kSerialProtocol, settings->getSerialProtocol());
        s.setValue(kIpAddress, settings->getIpAddress());
        s.setValue(kPort, settings->getPort());
        s.setValue(kGeneratorDescription, settings->getGeneratorDescription());
        s.setValue(kGeneratorType, settings->getGeneratorType());
        s.setValue(kGeneratorIntegrationLevel, settings->getGeneratorIntegrationLevel());
        s.setValue(kBackendType, settings->getBackendType());
    });
}

int readWindowGeometry(QRect* target)
{
    using namespace AppSettings;
    if (target == nullptr)
        return kNoTarget;
    return withGroup(kGroupWindowGeometry, false, [target](QSettings& s) {
        *target = QRect(s.value(kPosX).toInt(), s.value(kPosY).toInt(), s.value(kWidthX).toInt(),
                        s.value(kHeightY).toInt());
    });
}

int writeWindowGeometry(const QRect* rectangle)
{
    using namespace AppSettings;
    if (rectangle == nullptr)
        return kNoTarget;
    return withGroup(kGroupWindowGeometry, true, [rectangle](QSettings& s) {
        s.setValue(kPosX, rectangle->left());
        s.setValue(kPosY, rectangle->top());
        // QRect's right edge is left + width - 1, so the 1 is added back: left 100 and width 800
        // have the right edge 899, and 899 - 100 + 1 stores 800. The same holds for the height,
        // and readWindowGeometry rebuilds the same rectangle.
        s.setValue(kWidthX, rectangle->right() - rectangle->left() + 1);
        s.setValue(kHeightY, rectangle->bottom() - rectangle->top() + 1);
    });
}

int readUpdatePath(QString* target)
{
    if (target == nullptr)
        return kNoTarget;
    // The local value takes whatever the read delivers, even when the status turns bad afterwards;
    // it reaches the target only with kDone.
    QVariant value;
    const int code = readSettingsValue(AppSettings::kPath, AppSettings::kGroupUpdatePath, &value);
    if (code == kDone)
        *target = value.toString();
    return code;
}

int writeUpdatePath(const QString& path)
{
    return writeSettingsValue(AppSettings::kPath, AppSettings::kGroupUpdatePath, path);
}
