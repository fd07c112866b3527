/*
 * Keeps a list of component-to-versions maps and builds the fixed keys and display texts that go
 * with them. addCatalog hands out the index that the other calls take; addVersions does the
 * writing for addVersion, and getVersions does the lookup for getVersion. Indexes stay valid until
 * clear, since maps are otherwise only appended. An index outside the list is answered with false
 * or an empty result, so callers need not test it first.
 */
#include "Source_App/CAppUpdateSWCatalog.h"

#include "Source_Com/CComVariant.h"
#include "Source_Gui/CGuiTextHandler.h"

CAppUpdateSWCatalog::CAppUpdateSWCatalog() = default;
CAppUpdateSWCatalog::~CAppUpdateSWCatalog() = default;

int CAppUpdateSWCatalog::registerMetaType()
{
    // The local static makes the registration run at the first call; later calls return the stored
    // id.
    static const int id = qRegisterMetaType<CAppUpdateSWCatalog>("CAppUpdateSWCatalog");
    return id;
}

namespace {
constexpr char kSwCatalogComponentPrefix[] = "Component:";
// The prefix ends in the separator, so a whole key splits into the word, the device type and the
// product code.
constexpr int kSwCatalogComponentKeyParts = 3;
} // namespace

QString CAppUpdateSWCatalog::componentKey(quint32 deviceType, quint32 productCode)
{
    return QLatin1String(kSwCatalogComponentPrefix) + QString::number(deviceType) + QLatin1Char(':') +
           QString::number(productCode);
}

QString CAppUpdateSWCatalog::versionText(quint32 version)
{
    // the one form of a version in the program (the information page's too)
    return CComVariant::toDottedText(version, 16);
}

QString CAppUpdateSWCatalog::getComponentText(const QString& component)
{
    CGuiTextHandler* texts = CGuiTextHandler::getInstance();
    if (component == QLatin1String(kIntegrationLevel))
        return texts->getText(QStringLiteral("TOOL_SW_UPDATE_INTEGRATION_LEVEL"));
    if (component == QLatin1String(kGeneratorSystemId))
        return texts->getText(QStringLiteral("TOOL_SW_UPDATE_GENERATOR_SYSTEM_ID"));
    if (component == QLatin1String(kSoftwareVersion))
        return texts->getText(QStringLiteral("TOOL_SW_UPDATE_SOFTWARE_VERSION"));
    if (component.startsWith(QLatin1String(kSwCatalogComponentPrefix))) {
        // "Component:67108865:131073" splits into three parts and is shown with 0x04000001 and
        // 0x00020001.
        const QStringList parts = component.split(QLatin1Char(':'));
        bool typeOk = false;
        bool productOk = false;
        // value() gives an empty text for a part that is missing, which toUInt reports as not ok,
        // so a short key needs no size test before this.
        const quint32 type = parts.value(1).toUInt(&typeOk);
        const quint32 product = parts.value(2).toUInt(&productOk);
        // shown in hexadecimal, as update definitions write them
        const auto hex = [](quint32 value) {
            // Only the eight padded digits are turned to upper case; the "0x" in front stays lower
            // case.
            return QStringLiteral("0x") + QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
        };
        // A key with too few or too many parts, or with a part that is no 32-bit number, falls
        // through and is returned unchanged.
        if (parts.size() == kSwCatalogComponentKeyParts && typeOk && productOk)
            return texts->getText(QStringLiteral("TOOL_SW_UPDATE_COMPONENT")).arg(hex(type), hex(product));
    }
    return component;
}

void CAppUpdateSWCatalog::clear() { m_catalogs.clear(); }

int CAppUpdateSWCatalog::addCatalog(const ComponentMap& map)
{
    m_catalogs.append(map);
    return m_catalogs.size() - 1;
}

bool CAppUpdateSWCatalog::addVersions(int index, const QString& component, const QStringList& versions)
{
    if (index < 0 || index >= m_catalogs.size())
        return false;
    ComponentMap& map = m_catalogs[index];
    auto it = map.find(component);
    if (it == map.end()) {
        map.insert(component, versions);
    } else {
        it.value().append(versions);
        // The whole list is cleared of repeats, including those it was first entered with: a list
        // entered as "1", "1" becomes "1", "2" when "2" is added.
        it.value().removeDuplicates();
    }
    return true;
}

bool CAppUpdateSWCatalog::addVersion(int index, const QString& component, const QString& version)
{
    return addVersions(index, component, QStringList{version});
}

QStringList CAppUpdateSWCatalog::getVersions(int index, const QString& component, bool* found) const
{
    bool present = false;
    QStringList versions;
    if (index >= 0 && index < m_catalogs.size() && !component.isEmpty()) {
        const ComponentMap& map = m_catalogs.at(index);
        auto it = map.constFind(component);
        if (it != map.constEnd()) {
            // Presence is noted apart from the list, because a component may be held with an empty
            // list.
            present = true;
            versions = it.value();
        }
    }
    if (found)
        *found = present;
    return versions;
}

QString CAppUpdateSWCatalog::getVersion(int index, const QString& component, bool* ok) const
{
    bool found = false;
    const QStringList versions = getVersions(index, component, &found);
    // With two versions the first one is still returned, but *ok is false, so a caller that needs
    // a definite version must look at *ok.
    if (ok)
        *ok = found && versions.size() == 1;
    return versions.isEmpty() ? QString() : versions.first();
}

CAppUpdateSWCatalog::ComponentMap CAppUpdateSWCatalog::getCatalog(int index) const
{
    if (index < 0 || index >= m_catalogs.size())
        return ComponentMap();
    return m_catalogs.at(index);
}
