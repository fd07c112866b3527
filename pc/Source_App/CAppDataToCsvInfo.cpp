/*
 * Describes one CSV export as a plain value object: where to write, whether to append, which
 * columns to show and which device the header names, with a derived form for data logs. Fixed
 * tables in function-local statics supply the column order, the default shown set and the option
 * keys, and the constructors and reset take their defaults from them. Copying goes through the
 * assignment operators, so a new field has to be added there to survive a copy. The queries then
 * answer from the shown set and the optional scale map.
 */
#include "Source_App/CAppDataToCsvInfo.h"

namespace {

using GPF::e_GPF_FIELD;

const QList<e_GPF_FIELD>& columnOrder()
{
    // A function-local static is built on the first call, so the other tables can rely on it
    // whatever the order of static initialisation.
    static const QList<e_GPF_FIELD> order = {
    GPF::GPF_FIELD_INDEX,  GPF::GPF_FIELD_SUBINDEX,    GPF::GPF_FIELD_VALUE, GPF::GPF_FIELD_LENGTH,
    GPF::GPF_FIELD_DATATYPE, GPF::GPF_FIELD_MINVALUE,  GPF::GPF_FIELD_MAXVALUE, GPF::GPF_FIELD_ACCESS,
    GPF::GPF_FIELD_DESCRIPTION, GPF::GPF_FIELD_TABID, GPF::GPF_FIELD_STATUS,
    };
    return order;
}

const QSet<e_GPF_FIELD>& shownByDefault()
{
    // Derived from the column order, so a column added there is also shown by default.
    static const QSet<e_GPF_FIELD> shown(columnOrder().begin(), columnOrder().end());
    return shown;
}

const QMap<int, QString>& showOptionMap()
{
    static const QMap<int, QString> keys = CAppDataToCsvInfo::buildShowOptionMap();
    return keys;
}

// Built before the application object exists.
[[maybe_unused]] const bool s_tablesBuilt = (columnOrder(), shownByDefault(), showOptionMap(), true);

} // namespace

const QList<GPF::e_GPF_FIELD>& CAppDataToCsvInfo::exportColumnOrder() { return columnOrder(); }

const QSet<GPF::e_GPF_FIELD>& CAppDataToCsvInfo::defaultShownSet() { return shownByDefault(); }

CAppDataToCsvInfo::CAppDataToCsvInfo() : m_appendMode(false), m_showOptions(shownByDefault()) {}

CAppDataToCsvInfo::CAppDataToCsvInfo(const QFileInfo& fileInfo)
    : m_fileInfo(fileInfo), m_appendMode(false), m_showOptions(shownByDefault())
{
}

CAppDataToCsvInfo::CAppDataToCsvInfo(const QFileInfo& fileInfo, const CComDeviceInfo& deviceInfo)
    : m_fileInfo(fileInfo), m_appendMode(false), m_showOptions(shownByDefault()), m_deviceInfo(deviceInfo)
{
}

CAppDataToCsvInfo::CAppDataToCsvInfo(const CAppDataToCsvInfo& other)
    : m_fileInfo(other.m_fileInfo), m_appendMode(false), m_deviceInfo(other.m_deviceInfo)
{
    // Fills the shown set, which the initialiser list leaves empty, and replaces the provisional
    // append flag. The qualified name fixes the call to this class's assignment while the object
    // is still under construction.
    CAppDataToCsvInfo::operator=(other);
}

CAppDataToCsvInfo::~CAppDataToCsvInfo() = default;

bool CAppDataToCsvInfo::isAppendMode() const { return m_appendMode; }

void CAppDataToCsvInfo::setAppendMode(bool append) { m_appendMode = append; }

void CAppDataToCsvInfo::reset()
{
    m_fileInfo = QFileInfo();
    // Differs from the constructors, which start with overwrite: a caller that reuses a reset
    // description for a new file has to call setAppendMode(false).
    m_appendMode = true;
    m_showOptions = shownByDefault();
    m_deviceInfo = CComDeviceInfo();
}

CAppDataToCsvInfo& CAppDataToCsvInfo::operator=(const CAppDataToCsvInfo& other)
{
    if (this != &other) {
        m_fileInfo = other.m_fileInfo;
        m_appendMode = other.m_appendMode;
        m_showOptions = other.m_showOptions;
        m_deviceInfo = other.m_deviceInfo;
    }
    return *this;
}

bool CAppDataToCsvInfo::isShown(GPF::e_GPF_FIELD column) const
{
    // An empty set means no restriction. With only GPF_FIELD_VALUE in the set just that column
    // appears, but removing this last entry brings all columns back.
    return m_showOptions.isEmpty() || m_showOptions.contains(column);
}

// Index, subindex and value have no key, so they yield an empty string here.
QString CAppDataToCsvInfo::showOptionKey(int column) { return showOptionMap().value(column); }

QMap<int, QString> CAppDataToCsvInfo::buildShowOptionMap()
{
    // The texts identify stored options, so a changed spelling, even of "--Show_TimeStampe", would
    // no longer match values saved earlier.
    return {
        {GPF::GPF_FIELD_DATATYPE, QStringLiteral("--Show_DataType")},
        {GPF::GPF_FIELD_LENGTH, QStringLiteral("--Show_DataLength")},
        {GPF::GPF_FIELD_MINVALUE, QStringLiteral("--Show_MinValue")},
        {GPF::GPF_FIELD_MAXVALUE, QStringLiteral("--Show_MaxValue")},
        {GPF::GPF_FIELD_STATUS, QStringLiteral("--Show_Status")},
        {GPF::GPF_FIELD_ACCESS, QStringLiteral("--Show_Access")},
        {GPF::GPF_FIELD_DESCRIPTION, QStringLiteral("--Show_DataDescription")},
        {GPF::GPF_FIELD_TABID, QStringLiteral("--Show_TabId")},
        {GPF::GPF_FIELD_DEVICE_TYPE, QStringLiteral("--Show_DeviceType")},
        {GPF::GPF_FIELD_FILE_DESCRIPTION, QStringLiteral("--Show_Description")},
        {GPF::GPF_FIELD_PRODUCT_CODE, QStringLiteral("--Show_ProductCode")},
        {GPF::GPF_FIELD_TIME, QStringLiteral("--Show_TimeStampe")},
        {GPF::GPF_FIELD_NUMBER_OF_ENTRIES, QStringLiteral("--Show_EntryCounter")},
        {GPF::GPF_FIELD_INPUT_FILE_NAME, QStringLiteral("--Show_InputFileName")},
    };
}

// --- data log ---------------------------------------------------------------------------

CAppComDataLogToCsvInfo::CAppComDataLogToCsvInfo(const QFileInfo& fileInfo,
                                                 QSharedPointer<const ScaleFactorMap> scaleFactors,
                                                 bool timeStampsInNs)
    : CAppDataToCsvInfo(fileInfo), m_timeStampsInNs(timeStampsInNs), m_pScaleFactors(std::move(scaleFactors))
{
}

CAppComDataLogToCsvInfo::CAppComDataLogToCsvInfo(const CAppComDataLogToCsvInfo& other)
    : CAppDataToCsvInfo(other.m_fileInfo), m_timeStampsInNs(false)
{
    // The base was built from the file alone; this call brings over the append flag, columns,
    // device, time unit and map.
    CAppComDataLogToCsvInfo::operator=(other);
}

CAppComDataLogToCsvInfo::~CAppComDataLogToCsvInfo() = default;

void CAppComDataLogToCsvInfo::reset()
{
    CAppDataToCsvInfo::reset();
    m_timeStampsInNs = false;
    // Gives up this object's share only; the map lives on while another description holds it.
    m_pScaleFactors.reset();
}

// The parameter type differs from that of the base's virtual assignment, so this does not override
// it. Assigning through a base reference copies the base fields and leaves the time unit and map
// as they were.
CAppComDataLogToCsvInfo& CAppComDataLogToCsvInfo::operator=(const CAppComDataLogToCsvInfo& other)
{
    if (this != &other) {
        CAppDataToCsvInfo::operator=(other);
        m_pScaleFactors = other.m_pScaleFactors;
        m_timeStampsInNs = other.m_timeStampsInNs;
    }
    return *this;
}

double CAppComDataLogToCsvInfo::scaleFactor(qint32 index, quint32 subIndex) const
{
    if (!m_pScaleFactors)
        return 1.0;
    // Index and subindex must both match. With an entry of 0.1 for (100, 1), that parameter gets
    // 0.1, while (100, 2) gets 1.0.
    return m_pScaleFactors->value(qMakePair(index, subIndex), 1.0);
}
