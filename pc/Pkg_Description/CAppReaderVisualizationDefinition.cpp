/*
 * Reads a visualization definition from XML into a description model. Each read method handles one
 * element: it copies the attributes, loops over the children with nextChild and returns the
 * finished object to its caller, which puts it into its parent. A loop that ends without reaching
 * the element's end tag leaves closed false; the method then frees its part with everything below
 * it and mostly returns null, so nothing half read enters the model. Parts replaced by a later
 * duplicate are freed through the release helpers. The error itself is raised once, in
 * readFromDevice, and createVisuDefFromFile then releases the model.
 */
#include "Pkg_Description/CAppReaderVisualizationDefinition.h"

#include "Pkg_Description/CAppXmlCrcGenerator.h"
#include "Pkg_Description/DescriptionXml.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CException.h"
#include "Source_App/NumberList.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/CComVariant.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include <QFile>
#include <QSet>
#include <QStringList>

const char VISUDEF_ROOT_ELEMENT[] = "VisualizationDefinition";

namespace {
const QString kVisualizationSourceFile = QStringLiteral("Pkg_Description\\CAppReaderVisualizationDefinition");

// --- attribute values -----------------------------------------------------------------------

QString text(const QXmlStreamAttributes& attributes, const char* name)
{
    return attributes.value(QLatin1String(name)).toString();
}

bool present(const QXmlStreamAttributes& attributes, const char* name)
{
    // Tells an absent attribute from an empty one, which text() cannot do, since it gives an empty
    // string for both.
    return attributes.hasAttribute(QLatin1String(name));
}

// Signed 32-bit decimal; 0 for an empty or unparsable text.
int decimal(const QString& value) { return value.toInt(nullptr, 10); }

// Case does not matter, so "True" counts, but "1", "yes" and an empty text are all false.
bool trueWord(const QString& value) { return value.toLower() == QLatin1String("true"); }

// A signed 16-bit number in automatic base ("0x" hexadecimal, leading "0"
// octal); its 16 bits, or 0 when it is out of range or no number.
quint16 accessMask(const QString& value)
{
    // The range is -32768 to 32767: "-1" gives 0xFFFF and "010" gives 8, while "65535" lies
    // outside and gives 0.
    bool ok = false;
    const short mask = value.toShort(&ok, 0);
    return ok ? quint16(mask) : 0;
}

// "0x" (lower-case x) and unsigned 32-bit hexadecimal, else a decimal
// floating-point number; 0 when unparsable.
double limitNumber(const QString& value)
{
    if (value.startsWith(QLatin1String("0x")))
        return double(value.mid(2).toUInt(nullptr, 16));
    return value.toDouble();
}

// Each run between dots a byte, first run highest: "1.2.3" is 0x010203.
qint32 dottedVersion(const QString& value)
{
    // Unsigned, so that a fifth run pushes the highest byte out without signed overflow. A run is
    // cut to its low byte, so 300 counts as 44, and a run that is no number counts as 0.
    quint32 result = 0;
    for (const QString& run : value.split(QLatin1Char('.'), Qt::SkipEmptyParts))
        result = result * 256u + (quint32(run.toInt(nullptr, 10)) & 0xFFu);
    return qint32(result);
}

// Ids without spaces, split at ",", empty and repeated ones dropped.
QStringList deviceIds(QString value)
{
    value.remove(QLatin1Char(' '));
    // Ids are compared as text and keep their order: "7, 3,7" gives "7" and "3", whereas "7" and
    // "07" are two ids.
    QStringList ids;
    for (const QString& id : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!ids.contains(id))
            ids.append(id);
    }
    return ids;
}

// --- freeing parts no model holds any longer ------------------------------------------------
// Each hands the orphan to a throw-away model and frees that whole, so that
// exactly the parts releaseDescriptionModel knows of are freed.

void releaseDevice(CAppStorageDev* device)
{
    // Every release helper ends here. The id is only a place to hang the device in the short-lived
    // model and has no meaning of its own.
    auto* root = new CAppStorageVisuDef;
    root->addDev(QStringLiteral("0"), device);
    releaseDescriptionModel(root);
}

void releaseVersion(CAppStorageSwVersion* version)
{
    auto* device = new CAppStorageDev;
    // The level is just as arbitrary, since the device exists only to be freed with the version.
    // The version must no longer be held by any other device, or that one would be left with a
    // dangling pointer.
    device->insertSwVersion(0, version);
    releaseDevice(device);
}

void releaseTab(CAppStorageTab* tab)
{
    auto* version = new CAppStorageSwVersion;
    version->insertTab(tab);
    releaseVersion(version);
}

void releaseIndicator(CAppStorageStatusInd* indicator)
{
    auto* version = new CAppStorageSwVersion;
    version->setStatusIndicator(indicator);
    releaseVersion(version);
}

void releaseWidget(CAppStorageWidget* widget)
{
    auto* tab = new CAppStorageTab;
    tab->addWidget(widget);
    releaseTab(tab);
}

// The parameter with its text slots, values and the parts of its slots.
void releaseParameter(CAppStorageParameter* parameter)
{
    auto* tab = new CAppStorageTab;
    tab->addParameter(parameter);
    releaseTab(tab);
}

// The parts of a parameter whose object someone else deletes (a widget
// deletes its parameter, but not the parts).
void releaseParameterParts(const CAppStorageParameter& parameter)
{
    // Needed before the owner deletes the parameter, as its parts cannot be reached through it
    // afterwards. Releasing the original here instead would delete it twice.
    releaseParameter(new CAppStorageParameter(parameter)); // the copy shares the parts
}

void releaseSlotParts(const QList<CAppStorageSlotPtr>& slotList)
{
    // The bits and text slots hanging on the slots are freed by giving the list to an empty
    // parameter. An empty list is fine, so callers need not ask whether there was a bitfield
    // before.
    auto* holder = new CAppStorageParameter;
    holder->setSlots(slotList);
    releaseParameter(holder);
}
}

CAppReaderVisuDef::CAppReaderVisuDef(const QString& path) : m_path(path), m_pModel(new CAppStorageVisuDef) {}

CAppReaderVisuDef::~CAppReaderVisuDef() = default;

// --- document ---------------------------------------------------------------------------------

CAppStorageVisuDef* CAppReaderVisuDef::createVisuDefFromFile(const QString& path)
{
    m_path = path;
    // The constructor has already made a model for the first read. After a failed read the pointer
    // is null, and a new one is needed.
    if (!m_pModel)
        m_pModel = new CAppStorageVisuDef;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            DescriptionXml::raiseOpenError(
                file, kVisualizationSourceFile, QStringLiteral("createVisuDefFromFile"), __LINE__,
                QStringLiteral("%1: %2").arg(CMessageHandler::getErrorText(TOOL_ERROR_FILE_NONE + int(file.error())), path));
        readFromDevice(&file);
        file.close();
        return m_pModel;
    } catch (const CException&) {
        // Also reached when the file cannot be opened, since the open stands inside the try block.
        // The pointer is cleared because the model is gone and checkAuthenticity tests it.
        releaseDescriptionModel(m_pModel);
        m_pModel = nullptr;
        throw;
    }
}

void CAppReaderVisuDef::readFromDevice(QIODevice* device)
{
    m_reader.setDevice(device);
    // Collected aside from the comments met at document level and stored in the model after the
    // loop.
    CStorageSvnInfo svnInfo;
    const QLatin1String root(VISUDEF_ROOT_ELEMENT);
    while (!m_reader.atEnd()) {
        const QXmlStreamReader::TokenType token = readNextToken();
        if (token == QXmlStreamReader::StartElement) {
            if (m_reader.name() == root)
                readVisualizationDefinition();
            else
                skipUnknownElement();
        } else if (token == QXmlStreamReader::Comment) {
            CStorageSvnInfo::parse(m_reader.text().toString(), &svnInfo);
        }
    }
    m_pModel->svnInfo() = svnInfo;
    if (m_reader.hasError())
        DescriptionXml::raiseXmlError(m_reader, m_path, kVisualizationSourceFile, QStringLiteral("readFromDevice"), __LINE__);
}

bool CAppReaderVisuDef::checkAuthenticity()
{
    // After a failed read there is no model to compare with. Otherwise this works on the very
    // model createVisuDefFromFile returned, so it must be called while that model still exists and
    // m_path still names its file.
    if (!m_pModel)
        return false;
    QString key;
    quint16 checksum = 0;
    int options = 0;
    // The checksum is computed from the file at m_path, not from the parsed objects. Any result
    // other than e_rc_CrcOk counts as not verified, whatever value the checksum has.
    const int result = CAppXmlCrcGenerator::generateCrc(m_path, QLatin1String(VISUDEF_ROOT_ELEMENT), key,
                                                        checksum, options);
    // The model keeps authCode in 16 signed bits; the checksum is unsigned.
    const bool verified = result == CAppXmlCrcGenerator::e_rc_CrcOk && checksum == quint16(m_pModel->getAuthCode());
    m_pModel->setChecksumVerified(verified);
    return verified;
}

// --- token helpers -------------------------------------------------------------------------

QXmlStreamReader::TokenType CAppReaderVisuDef::readNextToken() { return m_reader.readNext(); }

void CAppReaderVisuDef::skipUnknownElement() { DescriptionXml::skipElement(m_reader); }

bool CAppReaderVisuDef::skipToEndElement() { return DescriptionXml::skipToEnd(m_reader); }

bool CAppReaderVisuDef::nextChild(bool* closed) { return DescriptionXml::nextChild(m_reader, closed); }

// --- upper elements --------------------------------------------------------------------------

void CAppReaderVisuDef::readVisualizationDefinition()
{
    const QXmlStreamAttributes attributes = m_reader.attributes();
    // A value above 32767 turns negative here: "40000" is kept as -25536. checkAuthenticity casts
    // it back to 40000 before it compares.
    m_pModel->setAuthCode(qint16(decimal(text(attributes, "authCode")))); // its low 16 bits
    m_pModel->setVersion(dottedVersion(text(attributes, "version")));
    bool closed = false;
    while (nextChild(&closed)) {
        if (m_reader.name() == QLatin1String("Generator"))
            readGenerator();
        else
            skipUnknownElement();
    }
}

CAppStorageDev* CAppReaderVisuDef::readGenerator()
{
    const QXmlStreamAttributes attributes = m_reader.attributes();
    auto* device = new CAppStorageDev;
    // Taken from the start tag now but used only after the children are read, so that an
    // unfinished device never enters the model.
    const QStringList ids = deviceIds(text(attributes, "id"));
    device->setName(text(attributes, "description"));
    bool closed = false;
    while (nextChild(&closed)) {
        if (m_reader.name() != QLatin1String("SoftwareVersion")) {
            skipUnknownElement();
            continue;
        }
        CAppStorageSwVersion* version = readSoftwareVersion();
        if (!version || m_reader.hasError())
            continue; // a version cut short frees itself
        // Empty when the integrationLevel list was absent or held a part that is no number, as
        // readSoftwareVersion then sets no levels.
        const QList<int> levels = version->getIntegrationLevels();
        if (levels.isEmpty()) {
            releaseVersion(version); // stands under no level: nobody could reach it
            continue;
        }
        // Compared with the list after the insert to find versions that lost their last level. Say
        // A stands under 1 and 2: a new version for 2 leaves A reachable under 1, and only another
        // one for 1 makes it an orphan.
        const QList<CAppStorageSwVersion*> before = device->getSwVersions().values();
        device->addSwVersion(levels, version);
        const QList<CAppStorageSwVersion*> after = device->getSwVersions().values();
        // A version occurs in the list once per level it stands under; the set makes sure it is
        // released no more than once.
        for (CAppStorageSwVersion* earlier : QSet<CAppStorageSwVersion*>(before.begin(), before.end())) {
            if (!after.contains(earlier))
                releaseVersion(earlier); // replaced under every level it had
        }
    }
    // Versions already added are freed along with the device, so the model stays as it was before
    // this element.
    if (!closed) {
        releaseDevice(device);
        return nullptr;
    }
    // The same comparison as for versions, one step higher: a device may stand under several ids
    // and is freed only when the last of them has gone to a newer one.
    const QList<CAppStorageDev*> before = m_pModel->getDevices().values();
    for (const QString& id : ids) {
        // An id that is no decimal number gives device type 0 but is still passed to the model
        // under its text.
        device->setDeviceType(decimal(id));
        m_pModel->addDev(id, device);
    }
    const QList<CAppStorageDev*> after = m_pModel->getDevices().values();
    for (CAppStorageDev* earlier : QSet<CAppStorageDev*>(before.begin(), before.end())) {
        if (earlier != device && !after.contains(earlier))
            releaseDevice(earlier); // replaced under every id it had
    }
    // This happens, for instance, with an absent or empty id list. The device must be freed here,
    // as nothing else refers to it.
    if (!after.contains(device)) {
        releaseDevice(device); // no id that enters it
        return nullptr;
    }
    return device;
}

CAppStorageSwVersion* CAppReaderVisuDef::readSoftwareVersion()
{
    const QXmlStreamAttributes attributes = m_reader.attributes();
    auto* version = new CAppStorageSwVersion;
    version->setVersion(text(attributes, "version"));
    version->setDescription(text(attributes, "description"));
    bool valid = true;
    const QList<int> levels =
        parseNumberList(text(attributes, "integrationLevel"), &valid, QStringLiteral(","), QStringLiteral("-"));
    // With an invalid list no levels are set at all, not even the valid ones among them, and
    // readGenerator then drops the whole version.
    if (valid)
        version->setIntegrationLevels(levels);
    bool closed = false;
    while (nextChild(&closed)) {
        const QStringRef name = m_reader.name();
        if (name == QLatin1String("StatusIndicator")) {
            CAppStorageStatusInd* indicator = readStatusIndicator();
            if (!indicator || m_reader.hasError())
                continue;
            // Fetched before the setter overwrites the pointer. If a version has several
            // indicators, the last one stands and the earlier ones are freed.
            CAppStorageStatusInd* earlier = version->getStatusIndicator();
            version->setStatusIndicator(indicator);
            if (earlier)
                releaseIndicator(earlier);
        } else if (name == QLatin1String("Tab") || name == QLatin1String("SecureTab")) {
            CAppStorageTab* tab = readTab();
            if (!tab || m_reader.hasError())
                continue;
            // Tab and SecureTab share one set of ids, so a tab of either kind replaces an earlier
            // one with the same id. An unreadable id counts as 0 and can collide in the same way.
            CAppStorageTab* earlier = version->getTabs().value(tab->getId(), nullptr);
            version->insertTab(tab);
            if (earlier)
                releaseTab(earlier);
        } else if (name == QLatin1String("Fingerprint")) {
            const CAppSmartStorageFingerprint fingerprint = readFingerprint();
            // readFingerprint gives no sign of its own that it was cut short, so the reader's
            // error state is asked instead.
            if (!m_reader.hasError())
                version->setFingerprint(fingerprint);
        } else {
            skipUnknownElement();
        }
    }
    if (!closed) {
        releaseVersion(version);
        return nullptr;
    }
    return version;
}

CAppStorageTab* CAppReaderVisuDef::readTab()
{
    const QXmlStreamAttributes attributes = m_reader.attributes();
    auto* tab = new CAppStorageTab;
    tab->setId(decimal(text(attributes, "id")));
    tab->setDescription(text(attributes, "description"));
    tab->setTitle(text(attributes, "title"));
    tab->setUserRole(decimal(text(attributes, "userRole")));
    tab->setModuleNumber(decimal(text(attributes, "moduleNumber")));
    const QString readMask = text(attributes, "AccessFlagsRead");
    // The defaults apply only to an absent or empty attribute: 3 for reading, 0 for writing. A
    // text that is present but invalid gives 0 for both.
    tab->setAccessFlagsRead(readMask.isEmpty() ? 3 : accessMask(readMask));
    const QString writeMask = text(attributes, "AccessFlagsWrite");
    tab->setAccessFlagsWrite(writeMask.isEmpty() ? 0 : accessMask(writeMask));
    const QString timeUnit = text(attributes, "timeUnit");
    // Only "ns" in lower case sets the flag and any other text clears it. Without the attribute
    // the tab keeps its initial setting.
    if (!timeUnit.isEmpty())
        tab->setTimeUnit(timeUnit == QLatin1String("ns"));
    bool closed = false;
    while (nextChild(&closed)) {
        const QStringRef name = m_reader.name();
        if (name == QLatin1String("Widget")) {
            // Null means the widget was cut short and has freed itself. The same holds for the
            // parameters below, while the other kinds also give null for an element that lacks a
            // required attribute.
            if (CAppStorageWidget* widget = readWidget())
                tab->addWidget(widget);
        } else if (name == QLatin1String("Parameter")) {
            if (CAppStorageParameter* parameter = readParameter())
                tab->addParameter(parameter);
        } else if (name == QLatin1String("UniversalInfo")) {
            if (CAppStorageUniversalInfo* info = readUniversalInfo())
                tab->addUniversalInfo(info);
        } else if (name == QLatin1String("Condition")) {
            if (const CAppStorageConditionPtr condition = readCondition())
                tab->addCondition(condition);
        } else if (name == QLatin1String("Variable")) {
            if (const CAppStorageVariablePtr variable = readVariable())
                tab->addVariable(variable);
        } else {
            skipUnknownElement();
        }
    }
    // Frees the tab together with the widgets, parameters and other children it has taken over so
    // far.
    if (!closed) {
        releaseTab(tab);
        return nullptr;
    }
    return tab;
}

// --- widget and parameter elements ---------------------------------------------------------------

CAppStorageWidget* CAppReaderVisuDef::readWidget()
{
    const QXmlStreamAttributes attributes = m_reader.attributes();
    auto* widget = new CAppStorageWidget;
    widget->setKeyword(text(attributes, "type"));
    widget->setDescription(text(attributes, "description"));
    // Read as unsigned, so a negative number or other text gives 0 and never a negative span.
    widget->setPrefColSpan(int(text(attributes, "prefColSpan").toUInt()));
    bool closed = false;
    while (nextChild(&closed)) {
        const QStringRef name = m_reader.name();
        if (name == QLatin1String("Parameter")) {
            CAppStorageParameter* parameter = readParameter();
            if (!parameter)
                continue;
            // This has to come before setParameter, while the earlier object can still be read.
            // Without it the text slots, values and slot parts of the earlier parameter would be
            // lost.
            if (const CAppStorageParameter* earlier = widget->getParameter())
                releaseParameterParts(*earlier); // the widget deletes the object itself
            widget->setParameter(parameter);
        } else if (name == QLatin1String("TextSlot")) {
            CAppStorageTextSlot* textSlot = readTextSlot();
            if (!textSlot)
                continue;
            // One text slot per widget: the last one stands. Deleting null has no effect, so the
            // first needs no special case.
            delete widget->getTextSlot();
            widget->setTextSlot(textSlot);
        } else if (name == QLatin1String("Condition")) {
            if (const CAppStorageConditionPtr condition = readCondition())
                widget->addCondition(condition);
        } else if (name == QLatin1String("Variable")) {
            if (const CAppStorageVariablePtr variable = readVariable())
                widget->addVariable(variable);
        } else {
            skipUnknownElement();
        }
    }
    if (!closed) {
        releaseWidget(widget);
        return nullptr;
    }
    return widget;
}

CAppStorageParameter* CAppReaderVisuDef::readParameter()
{
    const QXmlStreamAttributes attributes = m_reader.attributes();
    auto* parameter = new CAppStorageParameter;
    parameter->setDescription(text(attributes, "description"));
    parameter->setId(decimal(text(attributes, "id")));
    parameter->setSubId(decimal(text(attributes, "sub-id")));
    parameter->setDataType(text(attributes, "datatype"));
    parameter->setDecimalPlaces(decimal(text(attributes, "decimalPlaces")));
    parameter->setWritable(text(attributes, "writable"));
    parameter->setMinValue(limitNumber(text(attributes, "min")));
    parameter->setMaxValue(limitNumber(text(attributes, "max")));
    parameter->setDynamicLimitChange(text(attributes, "dynamicLimitChange"));
    // Scale, step and number base are set only when the attribute is there, which leaves the
    // parameter's own defaults in force otherwise. An attribute that is present but unreadable
    // sets 0.
    if (present(attributes, "scale"))
        parameter->setScale(text(attributes, "scale").toDouble());
    if (present(attributes, "step"))
        parameter->setStep(text(attributes, "step").toFloat());
    // The fallback for vectors asks for the data type, so this must come after setDataType. A
    // given number is cut to 8 bits: 16 stays 16, 256 would become 0.
    if (present(attributes, "numberSystemBase"))
        parameter->setNumberSystemBase(quint8(decimal(text(attributes, "numberSystemBase"))));
    else if (parameter->getDataType() == CComVariant::vector)
        parameter->setNumberSystemBase(0);
    // The flag is only ever switched on here; "false" or a missing attribute leaves the initial
    // value alone.
    if (trueWord(text(attributes, "saveToConfiguration")))
        parameter->setSaveToConfiguration(true);
    bool closed = false;
    while (nextChild(&closed)) {
        const QStringRef name = m_reader.name();
        if (name == QLatin1String("Bitfield")) {
            const QList<CAppStorageSlotPtr> slotList = readBitfield();
            // An empty list is also the result of a cut-short bitfield, so the error state tells
            // it apart from a Bitfield that has no slots.
            if (m_reader.hasError())
                continue;
            // A second Bitfield replaces the first one whole. Its parts are freed before setSlots
            // drops the old list, the last place from which they can be reached.
            releaseSlotParts(parameter->getSlots());
            parameter->setSlots(slotList);
        } else if (name == QLatin1String("Enum")) {
            const QPair<QString, int> entry = readEnum();
            if (m_reader.hasError())
                continue;
            // The number becomes the key and the text id the content. The separate order list
            // keeps the sequence of the file, which a lookup by number does not give.
            parameter->enumTexts().insert(entry.second, entry.first);
            parameter->enumOrder().append(entry.second);
        } else if (name == QLatin1String("TextSlot")) {
            CAppStorageTextSlot* textSlot = readTextSlot();
            if (!textSlot)
                continue;
            // The old entry at this position must be deleted before the insert; afterwards the
            // position would lead to the new slot. Different positions stand side by side.
            delete parameter->findTextSlot(textSlot->getPosition());
            parameter->insertTextSlot(textSlot->getPosition(), textSlot);
        } else if (name == QLatin1String("Value")) {
            CAppStorageValue* value = readValue();
            if (!value)
                continue;
            // As with the text slots, a later Value for the same position takes the place of the
            // earlier one.
            delete parameter->findValue(value->getPosition());
            parameter->insertValue(value->getPosition(), value);
        } else if (name == QLatin1String("Bit")) {
            if (CAppStorageBit* bit = readBit())
                parameter->setBit(CAppStorageBitPtr(bit));
        } else {
            skipUnknownElement();
        }
    }
    if (!closed) {
        releaseParameter(parameter);
        return nullptr;
    }
    return parameter;
}

QList<CAppStorageSlotPtr> CAppReaderVisuDef::readBitfield()
{
    QList<CAppStorageSlotPtr> slotList;
    bool closed = false;
    while (nextChild(&closed)) {
        if (m_reader.name() != QLatin1String("Slot")) {
            skipUnknownElement();
            continue;
        }
        CAppStorageSlot* slot = readSlot();
        // A slot without Bit or TextSlot comes back as null and is appended all the same. If the
        // first of two slots is empty, the list is null followed by the second, so each index
        // still matches the slot's place in the file.
        if (!m_reader.hasError())
            slotList.append(CAppStorageSlotPtr(slot)); // an empty slot keeps its place
    }
    if (!closed) {
        releaseSlotParts(slotList);
        return {};
    }
    return slotList;
}

CAppStorageSlot* CAppReaderVisuDef::readSlot()
{
    // Created only when the first usable child arrives. Null can therefore mean an empty slot or a
    // cut-short one, and readBitfield separates the two by the reader's error state.
    CAppStorageSlot* slot = nullptr;
    bool closed = false;
    while (nextChild(&closed)) {
        const QStringRef name = m_reader.name();
        if (name == QLatin1String("Bit")) {
            CAppStorageBit* bit = readBit();
            if (!bit)
                continue;
            if (!slot)
                slot = new CAppStorageSlot;
            // Each slot holds one bit and one text slot at most; a repeated child replaces the
            // earlier one, which is deleted before its pointer is overwritten.
            delete slot->getBit();
            slot->setBit(bit);
        } else if (name == QLatin1String("TextSlot")) {
            CAppStorageTextSlot* textSlot = readTextSlot();
            if (!textSlot)
                continue;
            if (!slot)
                slot = new CAppStorageSlot;
            delete slot->getTextSlot();
            slot->setTextSlot(textSlot);
        } else {
            skipUnknownElement();
        }
    }
    // The slot is not yet in a list, so its two parts are deleted one by one, before the slot
    // through which they are reached.
    if (!closed && slot) {
        delete slot->getBit();
        delete slot->getTextSlot();
        delete slot;
        return nullptr;
    }
    return slot;
}

CAppStorageBit* CAppReaderVisuDef::readBit()
{
    const QXmlStreamAttributes attributes = m_reader.attributes();
    auto* bit = new CAppStorageBit;
    bit->setPosition(decimal(text(attributes, "position")));
    bit->setColor(text(attributes, "color"));
    bit->setDescription(text(attributes, "description"));
    bit->setValue(trueWord(text(attributes, "value")));
    // Children of a Bit are passed over. False means the file broke off before the end tag, and
    // then the attributes read so far are thrown away too.
    if (!skipToEndElement()) {
        delete bit;
        return nullptr;
    }
    return bit;
}

CAppStorageTextSlot* CAppReaderVisuDef::readTextSlot()
{
    const QXmlStreamAttributes attributes = m_reader.attributes();
    auto* textSlot = new CAppStorageTextSlot;
    // The position is the key under which a parameter files this slot; a missing or unreadable one
    // counts as 0.
    textSlot->setPosition(decimal(text(attributes, "position")));
    textSlot->setTextId(text(attributes, "text_id"));
    if (!skipToEndElement()) {
        delete textSlot;
        return nullptr;
    }
    return textSlot;
}

QPair<QString, int> CAppReaderVisuDef::readEnum()
{
    const QXmlStreamAttributes attributes = m_reader.attributes();
    const QPair<QString, int> entry(text(attributes, "text_id"), decimal(text(attributes, "value")));
    // The result is not needed here, because the caller checks the reader's error state before it
    // uses the pair.
    skipToEndElement();
    return entry;
}

CAppStorageValue* CAppReaderVisuDef::readValue()
{
    const QXmlStreamAttributes attributes = m_reader.attributes();
    auto* value = new CAppStorageValue;
    value->setPosition(decimal(text(attributes, "position")));
    // The three numbers are floating point with a dot as decimal separator, whatever the system's
    // locale. Unreadable text gives 0.
    value->setValue(text(attributes, "value").toDouble());
    value->setRangeMinValue(text(attributes, "rangeMinValue").toDouble());
    value->setRangeMaxValue(text(attributes, "rangeMaxValue").toDouble());
    if (!skipToEndElement()) {
        delete value;
        return nullptr;
    }
    return value;
}

CAppStorageStatusInd* CAppReaderVisuDef::readStatusIndicator()
{
    auto* indicator = new CAppStorageStatusInd;
    indicator->setDescription(text(m_reader.attributes(), "description"));
    bool closed = false;
    while (nextChild(&closed)) {
        if (m_reader.name() != QLatin1String("Parameter")) {
            skipUnknownElement();
            continue;
        }
        CAppStorageParameter* parameter = readParameter();
        if (!parameter)
            continue;
        // The indicator does not free the parameter it replaces, unlike a widget, so the earlier
        // one is released whole, object and parts.
        CAppStorageParameter* earlier = indicator->getParameter();
        indicator->setParameter(parameter);
        if (earlier)
            releaseParameter(earlier);
    }
    if (!closed) {
        releaseIndicator(indicator);
        return nullptr;
    }
    return indicator;
}

CAppStorageUniversalInfo* CAppReaderVisuDef::readUniversalInfo()
{
    const QXmlStreamAttributes attributes = m_reader.attributes();
    auto* info = new CAppStorageUniversalInfo;
    info->setName(text(attributes, "name"));
    info->setDescription(text(attributes, "description"));
    info->setValue(text(attributes, "value"));
    // The skip must stay on the left of the condition. If the name were tested first, an empty one
    // would end the method with the reader still inside this element, and the parent's loop would
    // take this element's end tag for its own.
    if (!skipToEndElement() || info->getName().isEmpty()) {
        delete info;
        return nullptr;
    }
    return info;
}

CAppStorageConditionPtr CAppReaderVisuDef::readCondition()
{
    const QXmlStreamAttributes attributes = m_reader.attributes();
    CAppStorageConditionPtr condition(new CAppStorageCondition);
    // The map leads from the word to its number. An unknown or missing word gives 0, and the
    // condition is kept.
    condition->setEffect(CAppStorageCondition::effectMap().value(text(attributes, "effect"), 0));
    condition->setType(CAppStorageCondition::typeMap().value(text(attributes, "type"), 0));
    condition->setExpression(text(attributes, "expression"));
    // A condition without an expression is dropped, which the caller sees as a null pointer. The
    // smart pointer frees the object.
    if (!skipToEndElement() || condition->getExpression().isEmpty())
        return {};
    return condition;
}

CAppStorageVariablePtr CAppReaderVisuDef::readVariable()
{
    const QXmlStreamAttributes attributes = m_reader.attributes();
    CAppStorageVariablePtr variable(new CAppStorageVariable);
    variable->setName(text(attributes, "name"));
    // Here the map leads from number to word, the other way round than for conditions, hence the
    // search by key. An unknown word gives 0.
    variable->setType(CAppStorageVariable::typeMap().key(text(attributes, "type"), 0));
    variable->setValue(text(attributes, "value"));
    // Name and value are both required, but an unknown type is no reason to drop the variable. The
    // end tag is reached first, as in readUniversalInfo.
    if (!skipToEndElement() || variable->getName().isEmpty() || variable->getValue().isEmpty())
        return {};
    return variable;
}

// --- fingerprint elements -----------------------------------------------------------------------

CAppSmartStorageFingerprint CAppReaderVisuDef::readFingerprint()
{
    CAppSmartStorageFingerprint fingerprint;
    bool closed = false;
    while (nextChild(&closed)) {
        const QStringRef name = m_reader.name();
        // Remembered now, because the name belongs to the reader's current element and is no
        // longer valid once the list below has been read.
        const bool service = name == QLatin1String("ServiceParameters");
        if (!service && name != QLatin1String("UserParameters")) {
            skipUnknownElement();
            continue;
        }
        CComParamValList* list = readParameterValueList();
        // An empty or cut-short list is not set, so it cannot displace a list of the same kind
        // that was read earlier.
        if (!list)
            continue;
        if (service)
            fingerprint.setServiceParameters(list);
        else
            fingerprint.setUserParameters(list);
    }
    return fingerprint;
}

CComParamValList* CAppReaderVisuDef::readParameterValueList()
{
    auto* list = new CComParamValList;
    bool closed = false;
    // Every child is read to its own end tag, so the loop ends only at the
    // list's end tag, whatever a Parameter holds.
    while (nextChild(&closed)) {
        if (m_reader.name() != QLatin1String("Parameter")) {
            skipUnknownElement();
            continue;
        }
        // A copy that outlasts the reader's move to the end tag. The attribute is spelled "Value"
        // with a capital here, unlike in the other elements, and XML tells the two apart.
        const QXmlStreamAttributes attributes = m_reader.attributes();
        CComParamDef definition;
        const CComVariant::E_Type type = CComVariant::typeFromString(text(attributes, "datatype"));
        definition.setDataType(type);
        definition.setId(decimal(text(attributes, "id")));
        definition.setSubId(decimal(text(attributes, "sub-id")));
        definition.setDescription(text(attributes, "description"));
        CComVariant value(CComVariant::none);
        // A vector keeps its text through setVectorText, while the other types are converted
        // according to the type just read from the same element.
        if (type == CComVariant::vector)
            value.setVectorText(text(attributes, "Value"));
        else
            CComVariant::fromString(value, type, text(attributes, "Value"), 10, 1.0);
        // Leaves the unfinished entry out; closed is still false at this point, so the whole list
        // is discarded below.
        if (!skipToEndElement())
            break;
        CComParamVal entry(definition);
        entry.setValue(value);
        list->append(entry);
    }
    // Null stands for both cases, so a caller that gets a list can rely on at least one complete
    // entry in it.
    if (!closed || list->isEmpty()) {
        delete list;
        return nullptr;
    }
    return list;
}
