/*
 * Translates the words of a description into the codes that parameters and bits store, and turns
 * stored codes back into names and LED picture paths. Each translator has its own answer to an
 * unknown word: a bit keeps its colour, a data type becomes sint32, a limit change becomes static.
 * The name tables are function-local statics, built on first use and shared by all callers.
 * Positions are looked up by rank through one helper that serves both the text slots and the value
 * entries.
 */
#include "Source_App/CAppStorageParameter.h"

#include "Source_Com/PcConstants.h"

#include <utility>

namespace {
// The position at `index` in ascending key order, -1 outside the map.
template <typename T>
int positionAt(const QMap<int, T>& map, int index)
{
    // The check must come first, because stepping an iterator past the end of the map is
    // undefined.
    if (index < 0 || index >= map.size())
        return -1;
    // For the keys 2, 5 and 9, index 1 gives 5. The iterator steps entry by entry, so the cost
    // grows with the index.
    return std::next(map.constBegin(), index).key();
}
}

// --- CAppStorageBit ----------------------------------------------------------------

const QMap<int, QString>& CAppStorageBit::colorNames()
{
    static const QMap<int, QString> names{{e_bc_White, QStringLiteral("white")},   {e_bc_Red, QStringLiteral("red")},
                                          {e_bc_Green, QStringLiteral("green")},   {e_bc_Blue, QStringLiteral("blue")},
                                          {e_bc_Orange, QStringLiteral("orange")}, {e_bc_Yellow, QStringLiteral("yellow")}};
    return names;
}

void CAppStorageBit::setColor(const QString& name)
{
    // The table is keyed by code, so finding a name means scanning the values. An unknown name
    // runs through the loop and leaves m_color as it was.
    const QMap<int, QString>& names = colorNames();
    for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
        if (it.value() == name) {
            m_color = it.key();
            return;
        }
    }
}

QString CAppStorageBit::getLedPixmapPath() const
{
    // The colour code is used directly as an index, so SOFT_LED_COLOURS has to keep the order of
    // E_Color. A code outside the list adds an empty colour part to the path.
    const QString colour = (m_color >= 0 && m_color < SOFT_LED_COLOURS.size()) ? SOFT_LED_COLOURS.at(m_color) : QString();
    // In SOFT_LED_STATES entry 0 is the picture part for a set bit and entry 1 the one for a
    // cleared bit.
    return SOFT_LED_PREFIX + colour + SOFT_LED_STATES.at(m_value ? 0 : 1) + SOFT_LED_EXTENSION;
}

// --- CAppStorageSlot ---------------------------------------------------------------

void CAppStorageSlot::setBitValue(bool value)
{
    if (m_pBit)
        m_pBit->setValue(value);
}

// --- CAppStorageParameter -----------------------------------------------------------

CAppStorageParameter::CAppStorageParameter() { dynamicLimitChangeNames(); }

// Text slots and value entries are left alone here: copies hold the same plain pointers, so
// deleting them would free them once per copy.
CAppStorageParameter::~CAppStorageParameter() = default;

const QMap<int, QString>& CAppStorageParameter::dynamicLimitChangeNames()
{
    static const QMap<int, QString> names{{e_dlc_Static, QStringLiteral("stactic")},
                                          {e_dlc_CyclicUpperLower, QStringLiteral("cyclic upper+lower")},
                                          {e_dlc_CyclicLower, QStringLiteral("cyclic lower")},
                                          {e_dlc_CyclicUpper, QStringLiteral("cyclic upper")},
                                          {e_dlc_UpperLower, QStringLiteral("single upper+lower")},
                                          {e_dlc_Lower, QStringLiteral("single lower")},
                                          {e_dlc_Upper, QStringLiteral("single upper")}};
    return names;
}

void CAppStorageParameter::setDataType(const QString& text)
{
    const CComVariant::E_Type type = CComVariant::typeFromString(text);
    m_definition.setDataType(type == CComVariant::none ? CComVariant::sint32 : type);
}

void CAppStorageParameter::setWritable(bool writable)
{
    m_writable = writable;
    // Lets a reader tell an explicit false from the default false.
    m_writableGiven = true;
}

void CAppStorageParameter::setWritable(const QString& text)
{
    // Returning here also leaves the given mark untouched. Any other text counts as given, so "1"
    // or "yes" stores an explicit false.
    if (text.isEmpty())
        return;
    setWritable(text.toLower() == QLatin1String("true"));
}

void CAppStorageParameter::setDynamicLimitChange(const QString& text)
{
    // Compared in this order; the first equal keyword gives its kind.
    static const std::pair<const char*, int> keywords[] = {
        {"cyclicupperlower", e_dlc_CyclicUpperLower}, {"cycliclower", e_dlc_CyclicLower},
        {"cyclicupper", e_dlc_CyclicUpper},           {"upperlower", e_dlc_UpperLower},
        {"lower", e_dlc_Lower},                       {"upper", e_dlc_Upper}};
    // Reset first, so an empty or unknown keyword also clears a kind set earlier. "CyclicLower"
    // gives 2, while the display name "cyclic lower" with its space matches nothing and gives 0.
    m_dynamicLimitChange = e_dlc_Static;
    if (text.isEmpty())
        return;
    const QString lower = text.toLower();
    for (const auto& keyword : keywords) {
        if (lower == QLatin1String(keyword.first)) {
            m_dynamicLimitChange = keyword.second;
            return;
        }
    }
}

int CAppStorageParameter::getTextSlotPosition(int index) const { return positionAt(m_textSlots, index); }

int CAppStorageParameter::getValuePosition(int index) const { return positionAt(m_values, index); }
