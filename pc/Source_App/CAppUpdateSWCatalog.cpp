#include "Source_App/CAppUpdateSWCatalog.h"

#include "Source_Gui/CGuiTextHandler.h"

CAppUpdateSWCatalog::CAppUpdateSWCatalog() = default;
CAppUpdateSWCatalog::~CAppUpdateSWCatalog() = default;

int CAppUpdateSWCatalog::registerMetaType()
{
    static const int id = qRegisterMetaType<CAppUpdateSWCatalog>("CAppUpdateSWCatalog");
    return id;
}

QString CAppUpdateSWCatalog::getComponentText(const QString& component)
{
    if (component == QLatin1String(kIntegrationLevel))
        return CGuiTextHandler::getInstance()->getText(QStringLiteral("TOOL_SW_UPDATE_INTEGRATION_LEVEL"));
    if (component == QLatin1String(kGeneratorSystemId))
        return CGuiTextHandler::getInstance()->getText(QStringLiteral("TOOL_SW_UPDATE_GENERATOR_SYSTEM_ID"));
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
