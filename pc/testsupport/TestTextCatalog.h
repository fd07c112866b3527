// Texts for the real text handler in tests: what a test sets is written as
// the base language's catalogue (TextCatalogFiles/TextCatalog_EN.xml, locale
// 409) with the error catalogue of the device messages set beside it
// (GeneratorErrorCodes/GeneratorErrorCodes_EN.xml, device type 2) into the
// current folder, the test program's temporary one, and the handler is
// rebuilt on its next use, so that it reads them; while device messages are
// set, it is rebuilt at once for that device type, as after a connection.
// Unknown keys, "##!!" keys and unknown device message codes then give the
// handler's own fallbacks. GUI thread only, as the handler.
//
// A program that sets texts links pc_Pkg_Language, which builds the handler.
#pragma once

#include "Source_Gui/CGuiTextHandler.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

namespace testtexts {

// The device type of the error catalogue's one generator.
inline const QString& deviceType()
{
    static const QString type = QStringLiteral("2");
    return type;
}

inline QMap<QString, QString>& entries()
{
    static QMap<QString, QString> texts;
    return texts;
}

// One device message of the error catalogue: a null effect or reason and
// no solution lines leave their elements out of the file.
struct DeviceMessage {
    QString text;
    QString effect;
    QString reason;
    QStringList solutions;
};

inline QMap<int, DeviceMessage>& deviceMessages()
{
    static QMap<int, DeviceMessage> messages;
    return messages;
}

inline bool writeFile(const QString& folder, const QString& name, const QString& content)
{
    if (!QDir().mkpath(folder))
        return false;
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = content.toUtf8();
    return file.write(bytes) == bytes.size();
}

// Writes both catalogues of `texts` and `messages` (code -> message) into
// the current folder; false when a file could not be written. The test main
// writes empty ones first, so that a test that sets no texts finds the
// handler's catalogues too.
inline bool writeCatalogueFiles(const QMap<QString, QString>& texts, const QMap<int, DeviceMessage>& messages = {})
{
    QString body;
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it) {
        // A line break is written as the catalogue's "\n".
        QString text = it.value().toHtmlEscaped();
        text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        body += QStringLiteral("    <Text text_id=\"%1\" text_content=\"%2\"/>\n").arg(it.key().toHtmlEscaped(), text);
    }
    const QString catalogue =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TextCatalog version=\"1.0\">\n"
                       "  <Locale description=\"English\" description_original=\"English\" short=\"EN\" value=\"409\">\n") +
        body + QStringLiteral("  </Locale>\n</TextCatalog>\n");
    QString messageBody;
    const auto element = [](const char* name, const QString& text) {
        return QStringLiteral("        <%1 text=\"%2\"/>\n").arg(QLatin1String(name), text.toHtmlEscaped());
    };
    for (auto it = messages.constBegin(); it != messages.constEnd(); ++it) {
        const DeviceMessage& message = it.value();
        messageBody += QStringLiteral("      <Message id=\"%1\">\n").arg(it.key()) + element("Text", message.text);
        if (!message.effect.isNull())
            messageBody += element("Effect", message.effect);
        if (!message.reason.isNull())
            messageBody += element("Reason", message.reason);
        if (!message.solutions.isEmpty()) {
            messageBody += QStringLiteral("        <Solution>\n");
            for (const QString& line : message.solutions)
                messageBody += QStringLiteral("  ") + element("Text", line);
            messageBody += QStringLiteral("        </Solution>\n");
        }
        messageBody += QStringLiteral("      </Message>\n");
    }
    const QString errors =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GeneratorErrorCodes version=\"1.0\" locale=\"409\">\n"
                       "  <Generator id=\"%1\" description=\"test\">\n    <SoftwareVersion description=\"all\">\n")
            .arg(deviceType()) +
        messageBody + QStringLiteral("    </SoftwareVersion>\n  </Generator>\n</GeneratorErrorCodes>\n");
    const QString here = QDir::currentPath();
    return writeFile(here + QStringLiteral("/TextCatalogFiles"), QStringLiteral("TextCatalog_EN.xml"), catalogue) &&
           writeFile(here + QStringLiteral("/GeneratorErrorCodes"), QStringLiteral("GeneratorErrorCodes_EN.xml"), errors);
}

// Writes the catalogues of what is set so far and drops the handler (a new
// one selects the device type while device messages are set).
inline bool writeCatalogues()
{
    const bool written = writeCatalogueFiles(entries(), deviceMessages());
    CGuiTextHandler::deleteInstance();
    if (!deviceMessages().isEmpty())
        CGuiTextHandler::getInstance()->setDeviceType(deviceType(), QString());
    return written;
}

} // namespace testtexts

// Enters the catalogue text of a key (an empty text counts as missing, as
// in a catalogue).
inline bool testTextsSet(const QString& key, const QString& text)
{
    testtexts::entries().insert(key, text);
    return testtexts::writeCatalogues();
}

// Enters the text of a device message code in the error catalogue.
inline bool testTextsSetDevMsg(int code, const QString& text)
{
    testtexts::deviceMessages().insert(code, testtexts::DeviceMessage{text, QString(), QString(), QStringList()});
    return testtexts::writeCatalogues();
}

// Enters a device message with its effect, reason and solution lines (a
// null effect or reason, or no lines, leave that element out).
inline bool testTextsSetDevMsg(int code, const QString& text, const QString& effect, const QString& reason,
                               const QStringList& solutions)
{
    testtexts::deviceMessages().insert(code, testtexts::DeviceMessage{text, effect, reason, solutions});
    return testtexts::writeCatalogues();
}

// Empties both catalogues (texts and device messages).
inline bool testTextsClear()
{
    testtexts::entries().clear();
    testtexts::deviceMessages().clear();
    return testtexts::writeCatalogues();
}
