// CAppUpdateSWCatalog: the component versions of one side of a software
// update (the connected device, or an update archive's definition file): a
// list of maps from a component name to its version texts. The software
// update compares both sides at index 0.
//
// Components are keyed by fixed names (kIntegrationLevel,
// kGeneratorSystemId, kSoftwareVersion, componentKey), the same whatever
// language is selected, so that the catalogues of device and archive always
// meet; getComponentText gives the translated name for display only.
// Besides the two components the update check compares, both sides list
// the software version and one entry per program component (a device type
// and product code with its software version): the device what it reports,
// an archive what its definition carries.
//
// A value record, registered as the meta type "CAppUpdateSWCatalog".
#pragma once

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>

class CAppUpdateSWCatalog
{
public:
    using ComponentMap = QMap<QString, QStringList>;

    // The integration levels served by an archive, or the device's one.
    static constexpr char kIntegrationLevel[] = "IntegrationLevel";
    // The generator system ids served by an archive, or the device's type.
    static constexpr char kGeneratorSystemId[] = "GeneratorSystemId";
    // The software version of the device, or the one an archive brings.
    static constexpr char kSoftwareVersion[] = "SoftwareVersion";

    // The key of the program component of a device type and product code
    // ("Component:<device type>:<product code>", both decimal).
    static QString componentKey(quint32 deviceType, quint32 productCode);
    // A 32-bit software version as its four bytes in hexadecimal, most
    // significant first ("01.02.03.04").
    static QString versionText(quint32 version);

    CAppUpdateSWCatalog();
    CAppUpdateSWCatalog(const CAppUpdateSWCatalog& other) = default;
    CAppUpdateSWCatalog& operator=(const CAppUpdateSWCatalog& other) = default;
    virtual ~CAppUpdateSWCatalog();

    // Registers the meta type once; the id.
    static int registerMetaType();

    // The translated name of a component for display ("Integration level",
    // "Component 0x04000001 (product code 0x00020001)"); a name without text key is shown as
    // it is. GUI thread only.
    static QString getComponentText(const QString& component);

    // Removes all maps.
    void clear();
    // Appends a copy of `map`; its index.
    int addCatalog(const ComponentMap& map);
    // false (nothing changed) for an index outside the list. A component the
    // map holds gets its list followed by `versions`, each text kept once
    // (first occurrence); a new one is entered with `versions` as given,
    // repeats included.
    bool addVersions(int index, const QString& component, const QStringList& versions);
    // addVersions with the one text.
    bool addVersion(int index, const QString& component, const QString& version);
    // The versions of the component at index; an empty list with *found
    // false for an index outside the list, an empty component name or a
    // component the map lacks, else *found true (also for an empty list).
    QStringList getVersions(int index, const QString& component, bool* found = nullptr) const;
    // The first text of getVersions (empty when none); *ok true only when
    // the component was found with exactly one text.
    QString getVersion(int index, const QString& component, bool* ok = nullptr) const;
    // A copy of the map at index; empty for an index outside the list.
    ComponentMap getCatalog(int index) const;
    // Number of maps.
    int count() const { return m_catalogs.size(); }

private:
    QList<ComponentMap> m_catalogs;
};

Q_DECLARE_METATYPE(CAppUpdateSWCatalog)
