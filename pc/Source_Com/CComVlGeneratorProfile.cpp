/*
 * Keeps the profile rows and the three parameter tables as constant arrays, filled at compile time
 * by including the .def files under a row macro. A caller looks up a profile by type and level,
 * then passes its table value to vlParameterTable. Profile pointers refer to static storage and
 * are not to be freed.
 */
#include "Source_Com/CComVlGeneratorProfile.h"

#include <iterator>

namespace {

const S_VlProfile kProfiles[] = {
#define VL_PROFILE(type, level, table, layout, alarms, firstAlarm, warnings, firstWarning) \
    {type, level, table, layout, alarms, firstAlarm, warnings, firstWarning},
#include "Source_Com/ComVlProfiles.def"
#undef VL_PROFILE
};

struct Row {
    int index;
    S_VlTableEntry entry;
};

#define VL_ENTRY(index, command, indexByte) {index, {command, indexByte}},
const Row kTable10[] = {
#include "Source_Com/ComVlTable10.def"
};
const Row kTable12[] = {
#include "Source_Com/ComVlTable12.def"
};
const Row kTable13[] = {
#include "Source_Com/ComVlTable13.def"
};
#undef VL_ENTRY

template <std::size_t N>
QMap<int, S_VlTableEntry> mapOf(const Row (&rows)[N])
{
    QMap<int, S_VlTableEntry> map;
    // A repeated index keeps the last row, since insert replaces.
    for (const Row& row : rows)
        map.insert(row.index, row.entry);
    return map;
}

} // namespace

const S_VlProfile* vlProfileFor(quint32 type, int level)
{
    // The first match wins, so a kVlAnyLevel row hides later rows of its type.
    for (const S_VlProfile& profile : kProfiles) {
        if (profile.type == type && (profile.level == kVlAnyLevel || profile.level == level))
            return &profile;
    }
    return nullptr;
}

const S_VlProfile* vlProfiles(int* count)
{
    *count = static_cast<int>(std::size(kProfiles));
    return kProfiles;
}

QMap<int, S_VlTableEntry> vlParameterTable(E_VlTable table)
{
    switch (table) {
    case e_vt_10: return mapOf(kTable10);
    case e_vt_12: return mapOf(kTable12);
    case e_vt_13: return mapOf(kTable13);
    case e_vt_none: break;
    }
    return {};
}
