/*
 * Saves parameter values to an XML file and reads them back for a device they fit. Both directions
 * start with a file choice, made by a replaceable chooser or by Qt's dialog, and remember the
 * chosen path. Writing streams the document straight to the file. Reading validates the file
 * against the schema first and parses it afterwards, collecting values in a local list that is
 * handed over only when the whole document was accepted. The static functions do the file work and
 * return codes, which the reading path keeps as the last error.
 */
#include "Source_App/CAppParameterConfigurationHandling.h"

#include "Source_App/CAppFileInformation.h"
#include "Source_App/CAppSettings.h"
#include "Source_App/CAppSettingsKeys.h"
#include "Source_App/CAppStorageParameter.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QAbstractMessageHandler>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeView>
#include <QUrl>
#include <QVariant>
#include <QXmlSchema>
#include <QXmlSchemaValidator>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace {

// The writer and the reader share these names, so changing one also makes files written earlier
// unreadable; the schema has to accept the same names.
const QString kElementDevice = QStringLiteral("device");
const QString kElementParameter = QStringLiteral("parameter");
const QString kAttrId = QStringLiteral("id");
const QString kAttrIntegrationLevel = QStringLiteral("integrationLevel");
const QString kAttrSubId = QStringLiteral("sub-id");
const QString kAttrDataType = QStringLiteral("datatype");
const QString kAttrValue = QStringLiteral("value");
const QString kAttrDescription = QStringLiteral("description");
const QString kSuffix = QStringLiteral("xml");
const QString kFilter = QStringLiteral("*.xml");

// Indentation of the written document, in spaces per level.
constexpr int kIndent = 4;
// Digits that give a float back unchanged from its text.
constexpr int kFloat32Digits = 9;
constexpr int kFloat64Digits = 17;
// Decimals of the value text where they keep the value.
constexpr int kDecimals = 3;

// One chooser for the whole program: replacing it affects every handler object, including those
// that already exist. As a function-local static it is constructed on first use, whatever the
// order in which other statics are set up.
CAppParameterConfigurationHandling::FileChooser& fileChooser()
{
    static CAppParameterConfigurationHandling::FileChooser chooser;
    return chooser;
}

// The schema checker's messages are the file's fault, reported by code.
class SilentSchemaMessages : public QAbstractMessageHandler
{
protected:
    void handleMessage(QtMsgType, const QString&, const QUrl&, const QSourceLocation&) override {}
};

int readerErrorCode(QXmlStreamReader::Error error)
{
    switch (error) {
    case QXmlStreamReader::UnexpectedElementError:
        return TOOL_ERROR_XML_UNEXPECTED_ELEMENT;
    case QXmlStreamReader::CustomError:
        return TOOL_ERROR_XML_CUSTOM;
    case QXmlStreamReader::NotWellFormedError:
        return TOOL_ERROR_XML_NOT_WELL_FORMED;
    case QXmlStreamReader::PrematureEndOfDocumentError:
        return TOOL_ERROR_XML_PREMATURE_END_OF_DOCUMENT;
    case QXmlStreamReader::NoError:
        break;
    }
    return TOOL_ERROR_XML_NONE;
}

// These are the types whose text goes through numberValue. Of the others, readDocument takes only
// vector and skips the rest.
bool isNumberType(CComVariant::E_Type type)
{
    switch (type) {
    case CComVariant::bit:
    case CComVariant::sint8:
    case CComVariant::sint16:
    case CComVariant::sint32:
    case CComVariant::uint8:
    case CComVariant::uint16:
    case CComVariant::uint32:
    case CComVariant::float32:
    case CComVariant::float64:
        return true;
    default:
        return false;
    }
}

// The value of a number text in the type; 9473 for no number, a number
// outside the type's range or a fraction for an integer type.
int numberValue(const QString& text, CComVariant::E_Type type, CComVariant* value)
{
    bool ok = false;
    // Surrounding blanks are accepted. The parsed text may still be "inf" or "nan", which the
    // finite check below turns away.
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE;
    // The range is checked before the variant is built, so a value that does not fit is refused
    // and not converted.
    if (CComVariant::isInRange(number, type) != CComVariant::e_tre_InRange)
        return TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE;
    // The writer gives numbers decimals, so integers are parsed as floating point and only a real
    // fraction is refused: "12.000" passes as uint8, "12.5" does not.
    if (!CComVariant::isFloatType(type) && number != std::floor(number))
        return TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE;
    *value = CComVariant(number, type);
    return TOOL_ERROR_XML_NONE;
}

} // namespace

void CAppParameterConfigurationHandling::setFileChooser(const FileChooser& chooser) { fileChooser() = chooser; }

const QString& CAppParameterConfigurationHandling::schemaRelativePath()
{
    static const QString path = QStringLiteral("/xsd/ParameterConfiguration.xsd");
    return path;
}

CAppParameterConfigurationHandling::CAppParameterConfigurationHandling()
    : QWidget(nullptr)
    , m_pFileInformation(new CAppFileInformation())
    , m_lastError(TOOL_ERROR_XML_NONE)
{
    // When the setting cannot be read the path stays as it was created, and the object is still
    // usable.
    QVariant path;
    if (readSettingsValue(AppSettings::kPath, AppSettings::kGroupParameterConfigurationFilePath, &path) == TOOL_ERROR_SETTINGS_NONE)
        m_pFileInformation->setUpdateFilePath(path.toString());
}

CAppParameterConfigurationHandling::~CAppParameterConfigurationHandling() { delete m_pFileInformation; }

QString CAppParameterConfigurationHandling::getLastFilePath() const { return m_pFileInformation->getUpdateFilePath(); }

int CAppParameterConfigurationHandling::storeFilePath()
{
    return writeSettingsValue(AppSettings::kPath, AppSettings::kGroupParameterConfigurationFilePath, m_pFileInformation->getUpdateFilePath());
}

// Null tabs, widgets without a parameter and unmarked parameters are passed over. Duplicates are
// not filtered here, so a caller that needs each parameter once must do that itself.
CComParamDefList CAppParameterConfigurationHandling::collectParameterDefinitions(const CAppStorageSwVersion* version)
{
    CComParamDefList definitions;
    if (!version)
        return definitions;
    for (const CAppStorageTab* tab : version->getTabs()) {
        if (!tab)
            continue;
        for (int i = 0; i < tab->getWidgetCount(); ++i) {
            const CAppStorageWidget* widget = tab->getWidget(i);
            const CAppStorageParameter* parameter = widget ? widget->getParameter() : nullptr;
            if (parameter && parameter->isSaveToConfiguration())
                definitions.append(parameter->definition());
        }
    }
    return definitions;
}

QString CAppParameterConfigurationHandling::startFolder() const
{
    const QString last = getLastFilePath();
    // The remembered path may name a file that has since been moved or deleted; the home folder
    // then takes its place. The path returned is that of the file itself, not of its folder.
    return !last.isEmpty() && QFileInfo::exists(last) ? last : QDir::homePath();
}

QString CAppParameterConfigurationHandling::choose(E_FileChoice choice, const QString& captionKey)
{
    const QString caption = CGuiTextHandler::getInstance()->getText(captionKey);
    // An installed chooser replaces the dialog completely: no QFileDialog is created, and its
    // answer is returned unchanged, so it may lack the suffix.
    if (fileChooser())
        return fileChooser()(choice, this, caption, startFolder(), kFilter);
    QFileDialog dialog(this, caption, startFolder(), kFilter);
    dialog.setAcceptMode(choice == e_fc_Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(choice == e_fc_Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(kSuffix);
    dialog.setViewMode(QFileDialog::Detail);
    // Size, type and date are as wide as their texts and the name takes the
    // rest (the window's bold header font left them too narrow for
    // "364 bytes" or a date).
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = list->header();
        // The last column would otherwise be stretched too and take space meant for the name
        // column.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    // value(0) gives an empty string for an empty selection, so callers need to test only for an
    // empty path.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

// For floats the short text is tried first and converted back in the value's own type. 12.0 gives
// "12.000", which reads back the same and is kept. 0.0009765625 gives "0.001", which reads back
// differently, so the text with up to 9 or 17 significant digits is used.
QString CAppParameterConfigurationHandling::valueText(const CComVariant& value)
{
    const CComVariant::E_Type type = value.getType();
    const QString text = CComVariant::toString(value, 10, 1.0, 'f', kDecimals);
    if (!CComVariant::isFloatType(type))
        return text;
    // Three decimals are kept where they give the same value back.
    if (CComVariant(text.toDouble(), type).getNumericValue() == value.getNumericValue())
        return text;
    return type == CComVariant::float32 ? QString::number(double(value.toFloat32()), 'g', kFloat32Digits)
                                        : QString::number(value.toFloat64(), 'g', kFloat64Digits);
}

// The caller opens the device beforehand and checks it for write errors afterwards, since nothing
// is returned here.
void CAppParameterConfigurationHandling::writeDocument(QIODevice* file, const CComParamValList& values,
                                                       const CComDeviceInfo& device)
{
    QXmlStreamWriter writer(file);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(kIndent);
    writer.writeStartDocument(QStringLiteral("1.0"));
    writer.writeStartElement(kElementDevice);
    writer.writeAttribute(kAttrId, QString::number(device.devType));
    writer.writeAttribute(kAttrIntegrationLevel, QString::number(device.il));
    for (const CComParamVal& value : values) {
        // An empty element needs no end call; the attributes that follow belong to it until the
        // next element starts.
        writer.writeEmptyElement(kElementParameter);
        writer.writeAttribute(kAttrId, QString::number(value.getId()));
        writer.writeAttribute(kAttrSubId, QString::number(static_cast<uint>(value.getSubId())));
        writer.writeAttribute(kAttrDataType, value.getValue().typeToString());
        writer.writeAttribute(kAttrValue, valueText(value.getValue()));
    }
    writer.writeEndElement();
    writer.writeEndDocument();
}

// Expects an open device positioned at the start of the document. The first failure returns at
// once and leaves the caller's list untouched.
int CAppParameterConfigurationHandling::readDocument(QIODevice* file, const CComDeviceInfo& device,
                                                     CComParamValList* values)
{
    QXmlStreamReader reader(file);
    // No start element at all is either a reader error, such as an empty file, or a document that
    // does not fit the device.
    if (!reader.readNextStartElement())
        return reader.hasError() ? readerErrorCode(reader.error()) : TOOL_ERROR_XML_DEVICE_DOES_NOT_FIT;
    if (reader.name() != kElementDevice)
        return TOOL_ERROR_XML_DEVICE_DOES_NOT_FIT;
    const QXmlStreamAttributes deviceAttributes = reader.attributes();
    // A missing or non-numeric attribute converts to 0, so it passes only for a device of type 0.
    if (deviceAttributes.value(kAttrId).toInt() != device.devType)
        return TOOL_ERROR_XML_DEVICE_DOES_NOT_FIT;
    // Files from a lower or equal level are accepted: level 3 loads into a device of level 5, but
    // not into one of level 2.
    if (deviceAttributes.value(kAttrIntegrationLevel).toInt() > device.il)
        return TOOL_ERROR_GUI_INTEGRATION_LEVEL;

    // Collected apart from the output, so that an error in the last parameter does not leave the
    // earlier ones with the caller.
    CComParamValList read;
    // The loop visits every element down to the end of the document, so parameters are found at
    // any depth. It also stops on a reader error, which is why the error state is checked after
    // it.
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() != kElementParameter)
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        const QString typeName = attributes.value(kAttrDataType).toString();
        const CComVariant::E_Type type = CComVariant::typeFromString(typeName);
        // A name that is no type rejects the whole file, whereas a known type without a text form
        // only skips its own entry further down.
        if (type == CComVariant::none)
            return TOOL_ERROR_VARIANT_UNKNOWN_DATA_TYPE;
        const QString text = attributes.value(kAttrValue).toString();
        CComVariant value;
        if (isNumberType(type)) {
            const int result = numberValue(text, type, &value);
            if (result != TOOL_ERROR_XML_NONE)
                return result;
        } else if (type == CComVariant::vector) {
            // Text longer than the capacity is rejected here rather than passed on; text of
            // exactly that length is accepted.
            if (text.size() > CComVariant::kVectorCapacity)
                return TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE;
            value.setVectorText(text);
        } else {
            continue; // no text form in the file
        }
        read.append(CComParamVal(attributes.value(kAttrId).toInt(), attributes.value(kAttrSubId).toInt(), value,
                                 0, attributes.value(kAttrDescription).toString()));
    }
    if (reader.hasError())
        return readerErrorCode(reader.error());
    *values = read;
    return TOOL_ERROR_XML_NONE;
}

int CAppParameterConfigurationHandling::validateFile(const QString& filePath, const QString& schemaPath)
{
    // Declared before the schema and the validator because both keep a pointer to it; locals are
    // destroyed in reverse order, so it outlives them.
    SilentSchemaMessages messages;
    QFile schemaFile(schemaPath);
    // A schema that cannot be opened counts as an invalid schema; the open error further down is
    // reserved for the file being checked.
    if (!schemaFile.open(QIODevice::ReadOnly))
        return TOOL_ERROR_XML_INVALID_XSD_FILE;
    QXmlSchema schema;
    schema.setMessageHandler(&messages);
    if (!schema.load(&schemaFile, QUrl::fromLocalFile(schemaPath)) || !schema.isValid())
        return TOOL_ERROR_XML_INVALID_XSD_FILE;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return TOOL_ERROR_FILE_OPEN_ERROR;
    QXmlSchemaValidator validator(schema);
    validator.setMessageHandler(&messages);
    // Only the verdict is used, so the caller learns that the file does not validate, but not
    // where.
    return validator.validate(&file, QUrl::fromLocalFile(filePath)) ? TOOL_ERROR_XML_NONE
                                                                   : TOOL_ERROR_XML_INVALID_SCHEMA;
}

QString CAppParameterConfigurationHandling::writeConfigurationFile(const CComParamValList& values,
                                                                   const CComDeviceInfo& device)
{
    QString path = choose(e_fc_Save, QStringLiteral("TOOL_PARAM_CONF_SAVE_DIALOG"));
    if (path.isEmpty())
        return QString();
    // A name typed without an extension gets the one of the file filter.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + kSuffix;
    // Remembered before the file is opened, so the path is kept in this object even if writing
    // fails; it reaches the settings only after success.
    m_pFileInformation->setUpdateFilePath(path);
    QFile file(path);
    // Truncation empties an existing file at once, so its former content is gone even if a later
    // step fails.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        m_lastError = TOOL_ERROR_FILE_OPEN_ERROR;
        return QString();
    }
    writeDocument(&file, values, device);
    // Closing writes out what is still buffered, so the error state is looked at only afterwards.
    file.close();
    if (file.error() != QFileDevice::NoError) {
        m_lastError = TOOL_ERROR_FILE_OPEN_ERROR;
        return QString();
    }
    // The result is not evaluated: the document is already written, and failing to remember its
    // path does not turn the save into a failure.
    storeFilePath();
    return path;
}

CComParamValList CAppParameterConfigurationHandling::readConfigurationFile(const CComDeviceInfo& device)
{
    CComParamValList values;
    const QString path = choose(e_fc_Open, QStringLiteral("TOOL_PARAM_CONF_LOAD_DIALOG"));
    if (path.isEmpty())
        return values;
    m_pFileInformation->setUpdateFilePath(path);
    QFile file(path);
    // Opened before validation, so an unreadable file is reported as such before the schema is
    // touched.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_lastError = TOOL_ERROR_FILE_OPEN_ERROR;
        return values;
    }
    // The relative path begins with a slash, so the two parts join directly. The schema is looked
    // up below the process's current folder, so changing that folder changes which schema is
    // found. validateFile opens the file through its own object, which leaves this one at the
    // start for readDocument.
    m_lastError = validateFile(path, QDir::currentPath() + schemaRelativePath());
    if (m_lastError != TOOL_ERROR_XML_NONE)
        return values;
    m_lastError = readDocument(&file, device, &values);
    file.close();
    // Reached once the schema check has passed, so the path is stored even when readDocument then
    // refuses the content, for example for another device type. The returned list is empty in that
    // case.
    storeFilePath();
    return values;
}
