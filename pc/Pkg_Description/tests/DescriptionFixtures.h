// Fixtures of the description-file tests: the shipped data folder, files
// derived from the shipped definition, a recorder that answers the
// "XML Error" box, and a model holder that frees what a read returned.
#pragma once

#include "Pkg_Description/CAppReaderVisualizationDefinition.h"
#include "Pkg_Description/CAppXmlErrorBox.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "Source_App/CException.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QAbstractMessageHandler>
#include <QUrl>
#include <QXmlSchema>
#include <QXmlSchemaValidator>

#include <gtest/gtest.h>

#include <memory>

namespace descriptiontest {

inline QString shippedDataDir() { return QStringLiteral(KM_PC_DATA_DIR); }

inline QString shippedDefinitionPath()
{
    return shippedDataDir() + QStringLiteral("/VisualizationDefinition/VisualizationDefinition.xml");
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline QString shippedDefinition() { return QString::fromLatin1(readAll(shippedDefinitionPath())); }

// Writes `content` (Latin-1) to `name` in the current folder; its path.
inline QString writeFixture(const QString& name, const QByteArray& content)
{
    const QString path = QDir::current().absoluteFilePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return path;
}

inline QString writeFixture(const QString& name, const QString& content)
{
    return writeFixture(name, content.toLatin1());
}

// The shipped definition with `from` replaced by `to` (the first time).
inline QString shippedWith(const QString& from, const QString& to)
{
    QString text = shippedDefinition();
    const int at = text.indexOf(from);
    if (at >= 0)
        text.replace(at, from.size(), to);
    return text;
}

// The shipped definition with `elements` added to its software version.
inline QString shippedWithVersionContent(const QString& elements)
{
    return shippedWith(QStringLiteral("    </SoftwareVersion>"), elements + QStringLiteral("\n    </SoftwareVersion>"));
}

// The shipped data folder copied into the current folder, as the program
// finds it beside itself.
inline void installShippedData()
{
    const QDir source(shippedDataDir());
    QDirIterator it(source.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = QDir::current().absoluteFilePath(source.relativeFilePath(from));
        QDir().mkpath(QFileInfo(to).path());
        QFile::remove(to);
        QFile::copy(from, to);
    }
}

// Answers every "XML Error" box while it lives and keeps what it showed.
class XmlBoxRecorder
{
public:
    XmlBoxRecorder()
    {
        m_previous = CAppXmlErrorBox::setPresenter(
            [this](const QString& title, const QString& text) { m_shown.append(qMakePair(title, text)); });
    }
    ~XmlBoxRecorder() { CAppXmlErrorBox::setPresenter(m_previous); }
    XmlBoxRecorder(const XmlBoxRecorder&) = delete;
    XmlBoxRecorder& operator=(const XmlBoxRecorder&) = delete;

    const QList<QPair<QString, QString>>& shown() const { return m_shown; }

private:
    CAppXmlErrorBox::Presenter m_previous;
    QList<QPair<QString, QString>> m_shown;
};

struct ModelRelease
{
    void operator()(CAppStorageVisuDef* model) const { releaseDescriptionModel(model); }
};
using ModelPtr = std::unique_ptr<CAppStorageVisuDef, ModelRelease>;

// What one read of a file gave: the model, or the exception's code and text.
struct ReadResult
{
    ModelPtr model;
    int errorCode = 0;
    QString report;
    bool authentic = false;
};

inline ReadResult readDefinition(const QString& path)
{
    ReadResult result;
    CAppReaderVisuDef reader;
    try {
        result.model.reset(reader.createVisuDefFromFile(path));
        // The model records the check's result, and only the check sets it.
        EXPECT_FALSE(result.model && result.model->isChecksumVerified());
        result.authentic = reader.checkAuthenticity();
        EXPECT_EQ(result.model && result.model->isChecksumVerified(), result.authentic);
    } catch (const CException& failure) {
        result.errorCode = failure.getErrorCode();
        result.report = failure.getReport();
    }
    return result;
}

// The one software version of device 2 in a model read from a file derived
// from the shipped definition.
inline CAppStorageSwVersion* shippedVersion(const CAppStorageVisuDef* model)
{
    if (!model)
        return nullptr;
    const CAppStorageDev* device = model->getDevices().value(QStringLiteral("2"), nullptr);
    return device ? device->getSwVersions().value(0, nullptr) : nullptr;
}

inline QString asset(const char* name) { return QStringLiteral(KM_DESCRIPTION_TEST_ASSETS "/") + QLatin1String(name); }

// Keeps the schema processor's messages for the failure output.
class SchemaMessages : public QAbstractMessageHandler
{
public:
    QStringList messages;

protected:
    void handleMessage(QtMsgType, const QString& description, const QUrl&, const QSourceLocation& location) override
    {
        messages.append(QStringLiteral("line %1: %2").arg(location.line()).arg(description));
    }
};

// true when the file at `path` is valid against the test asset `schemaName`.
inline bool validates(const QString& path, const char* schemaName, QStringList* messages)
{
    SchemaMessages handler;
    QXmlSchema schema;
    schema.setMessageHandler(&handler);
    QFile schemaFile(asset(schemaName));
    if (!schemaFile.open(QIODevice::ReadOnly) || !schema.load(&schemaFile, QUrl::fromLocalFile(schemaFile.fileName()))) {
        *messages = handler.messages;
        messages->prepend(QStringLiteral("schema does not load"));
        return false;
    }
    QXmlSchemaValidator validator(schema);
    validator.setMessageHandler(&handler);
    QFile document(path);
    const bool valid = document.open(QIODevice::ReadOnly) && validator.validate(&document, QUrl::fromLocalFile(path));
    *messages = handler.messages;
    return valid;
}

} // namespace descriptiontest
