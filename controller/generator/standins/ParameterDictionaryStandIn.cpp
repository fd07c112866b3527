// Stand-in for the generated parameter dictionary until it is built (see
// README.md): the parameters the platform services themselves own and use
// (identity, build and system time, error state, parameter manager
// commands, factory reset, logging settings, operating-time counters). The parameter manager
// reports the dictionary as incomplete (warning 61302) while this one is in
// place.

#include <cstring>

#include "base/CDataType.h"
#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"
#include "model/CParameter.h"
#include "model/CParameterDictionary.h"
#include "model/CParameterManager.h"

namespace {

// Names the storage that a row's value belongs to. None is turned into a null storage segment by
// segmentOf.
enum class Segment { None, Sram, Flash, EepromRegion1, EepromRegion2 };

// One parameter as plain constants. Limits and default are text, so that one row layout serves
// every data type; complete parses them with the row's own type. Row 201, for example, is a UINT16
// with limits "1" and "4" and default "1".
struct Row {
    // Used twice: to create the parameter and as the key under which the manager receives it. It
    // therefore has to be unique in the table.
    std::uint16_t index;
    const char* name;
    int type;
    // Number of elements: 1 for a single value, 10 for the list in row 480, 20 for the logging
    // sets from row 560. Limits and default are still written once per row.
    int count;
    Segment segment;
    int kind;
    AccessLevel readLevel;
    AccessLevel writeLevel;
    // Decides for both limits: complete tests only this pointer. A row with a minimum therefore
    // needs a maximum too, or a null text would go to the parser.
    const char* minimum;  // null: no limits
    const char* maximum;
    // Needed in every row, also in those without limits, because complete parses it
    // unconditionally; rows 14 and 480 use "-" and "empty".
    const char* defaultValue;
    int alwaysNotify;
};

// index, name, type, count, segment, kind, read, write, min, max, default, always notify
const Row kRows[] = {
    {1, "DEVICETYPEZQ", UINT32, 1, Segment::EepromRegion1, eResult, 1, 5, "0", "0xFFFFFFFF", "0", 0},
    {2, "PRODUCTCODE", UINT32, 1, Segment::EepromRegion1, eResult, 1, 5, "0", "0xFFFFFFFF", "0", 0},
    {3, "SERIALNUMBER", UINT32, 1, Segment::EepromRegion1, eResult, 1, 5, "0", "0xFFFFFFFF", "0", 0},
    {5, "BUILDNUMBER_APPL", UINT32, 1, Segment::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0", 1},
    {11, "HARDWAREVERSION", UINT32, 1, Segment::EepromRegion1, eResult, 1, 5, "0", "0xFFFFFFFF", "0", 0},
    {13, "KM09_BUILDNUMBER_KM09", UINT32, 1, Segment::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0", 0},
    {14, "KM09_REALBUILDNUMBER_KM09", VECTOR, 1, Segment::None, eResult, 1, 6, nullptr, nullptr, "-", 0},
    {16, "KM09_RESCUE_SYSTEM_ACTIVITY", UINT8, 1, Segment::None, eResult, 1, 6, "0", "255", "0", 0},
    {17, "KM09_LINUX_VERSION", VECTOR, 1, Segment::None, eResult, 1, 6, nullptr, nullptr, "-", 0},
    {18, "KM09_LINUX_RELEASE", VECTOR, 1, Segment::None, eResult, 1, 6, nullptr, nullptr, "-", 0},
    {99, "KM09_PC_RESET_PARAMETERS", SINT32, 1, Segment::None, eSetPoint, 1, 1, "0", "255", "0", 1},
    {201, "KM09_OVERALL_ERRORSTATE", UINT16, 1, Segment::None, eResult, 1, 6, "1", "4", "1", 0},
    {202, "KM09_NUMBER_OF_ALARMS", UINT16, 1, Segment::None, eResult, 1, 6, "0", "65535", "0", 0},
    {203, "KM09_NUMBER_OF_WARNINGS", UINT16, 1, Segment::None, eResult, 1, 6, "0", "65535", "0", 0},
    {204, "KM09_NUMBER_OF_INFORMATIONS", UINT16, 1, Segment::None, eResult, 1, 6, "0", "65535", "0", 0},
    {337, "KM09_SYSTEM_TIME", TIME96, 1, Segment::None, eCommand, 1, 5, nullptr, nullptr, "0", 1},
    {338, "KM09_SYSTEM_TIME_STORAGE", TIME96, 1, Segment::EepromRegion2, eResult, 1, 6, nullptr, nullptr, "0", 0},
    {396, "SOFTWAREVERSION", UINT32, 1, Segment::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0", 1},
    {451, "KM09_PC_WRITEPROTECT_FLAGS", UINT8, 1, Segment::None, eCommand, 1, 6, "0", "255", "0", 1},
    {452, "KM09_PC_SAVE_PARAMETERS", UINT8, 1, Segment::None, eResult, 1, 2, "0", "255", "0", 1},
    {453, "KM09_PC_OMIT_REMOTE_ACCESS", UINT8, 1, Segment::None, eSetPoint, 1, 2, "0", "1", "0", 0},
    {454, "KM09_PC_MAX_SAVE_TIME", UINT32, 1, Segment::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0", 0},
    {460, "KM09_WRITE_DEVICEID", UINT8, 1, Segment::None, eCommand, 1, 5, "0", "1", "0", 1},
    {461, "KM09_ERASE_MEMORY", UINT8, 1, Segment::None, eCommand, 3, 3, "1", "6", "1", 1},
    {462, "KM09_ERASE_MEMORY_RESULT", UINT8, 1, Segment::None, eResult, 3, 6, "0", "255", "0", 0},
    {470, "KM09_LOG_ACTIVATION_FLAGS", UINT16, 1, Segment::None, eCommand, 1, 2, "0", "65535", "0", 0},
    {480, "KM09_PARAMETERSET_LIST", VECTOR, 10, Segment::None, eResult, 1, 6, nullptr, nullptr, "empty", 1},
    {481, "KM09_SAVE_PARAMETER_SET", UINT8, 1, Segment::None, eCommand, 1, 2, "0", "10", "0", 1},
    {482, "KM09_LOAD_PARAMETER_SET", UINT8, 1, Segment::None, eCommand, 1, 2, "0", "10", "0", 1},
    {483, "KM09_DELETE_PARAMETER_SET", UINT8, 1, Segment::None, eCommand, 1, 2, "0", "10", "0", 1},
    {490, "KM09_RECIPE_LIST", VECTOR, 10, Segment::None, eResult, 1, 6, nullptr, nullptr, "empty", 1},
    {491, "KM09_SAVE_RECIPE", UINT8, 1, Segment::None, eCommand, 1, 2, "0", "10", "0", 1},
    {492, "KM09_LOAD_RECIPE", UINT8, 1, Segment::None, eCommand, 1, 2, "0", "10", "0", 1},
    {493, "KM09_DELETE_RECIPE", UINT8, 1, Segment::None, eCommand, 1, 2, "0", "10", "0", 1},
    {560, "KM09_LOG_PARAM_SET_IDs", UINT16, 20, Segment::Flash, eConfigurationParameter, 1, 1, "0", "65535", "0", 0},
    {561, "KM09_LOG_PARAM_SET_SUBIDs", UINT8, 20, Segment::Flash, eConfigurationParameter, 1, 1, "0", "255", "0", 0},
    {562, "KM09_LOG_PARAM_SET_MSCYCLETIME", UINT32, 1, Segment::Flash, eConfigurationParameter, 1, 1, "0", "100000",
     "0", 0},
    {563, "KM09_LOG_PARAM_IDs", UINT16, 20, Segment::Flash, eConfigurationParameter, 1, 1, "0", "65535", "0", 0},
    {564, "KM09_LOG_PARAM_SUBIDs", UINT8, 20, Segment::Flash, eConfigurationParameter, 1, 1, "0", "255", "0", 0},
    {565, "KM09_LOG_PARAM_MSCYCLETIMEs", UINT32, 20, Segment::Flash, eConfigurationParameter, 1, 1, "0", "100000", "0",
     0},
    {600, "KM09_VUVUD_ON_TIME_COUNTER_RESET", UINT8, 1, Segment::None, eCommand, 1, 4, "0", "1", "0", 1},
    {601, "KM09_VUVUD_ON_TIME_COUNTER", UINT32, 1, Segment::Sram, eDiagnostic, 1, 6, "0", "0xFFFFFFFF", "0", 0},
    {602, "KM09_VUVUD_ON_TIME_COUNTER_BACKUP", UINT32, 1, Segment::Flash, eDiagnostic, 1, 6, "0", "0xFFFFFFFF", "0", 0},
    {603, "KM09_VUVUD_CYCLE_COUNTER", UINT32, 1, Segment::Sram, eDiagnostic, 1, 6, "0", "0xFFFFFFFF", "0", 0},
    {604, "KM09_VUVUD_CYCLE_COUNTER_BACKUP", UINT32, 1, Segment::Flash, eDiagnostic, 1, 6, "0", "0xFFFFFFFF", "0", 0},
    {605, "KM09_VUVUD_CYCLE_COUNTER_RESET", UINT8, 1, Segment::None, eCommand, 1, 4, "0", "1", "0", 1},
    {610, "KM09_OPERATING_HOUR_COUNTER_RESET", UINT8, 1, Segment::None, eCommand, 1, 4, "0", "1", "0", 1},
    {611, "KM09_OPERATING_HOUR_COUNTER", UINT32, 1, Segment::Sram, eDiagnostic, 1, 6, "0", "0xFFFFFFFF", "0", 0},
    {612, "KM09_OPERATING_HOUR_COUNTER_BACKUP", UINT32, 1, Segment::Flash, eDiagnostic, 1, 6, "0", "0xFFFFFFFF", "0",
     0},
};

// Fetches the segment from the manager for each row, so the manager's segments must exist before
// the parameters are created. Sram and Flash are file segments and the two EEPROM regions have
// their own class, hence the two different accessors.
StorageSegment* segmentOf(CParameterManager* manager, Segment segment) {
    switch (segment) {
    case Segment::Sram:
        return CFileSegment_getStorageSegment(CParameterManager_getSramSegment(manager));
    case Segment::Flash:
        return CFileSegment_getStorageSegment(CParameterManager_getFlashSegment(manager));
    case Segment::EepromRegion1:
        return CEepromSegment_getStorageSegment(CParameterManager_getEepromRegion1(manager));
    case Segment::EepromRegion2:
        return CEepromSegment_getStorageSegment(CParameterManager_getEepromRegion2(manager));
    // Segment::None ends here: the parameter is given no storage segment, which is intended and
    // not treated as a failure.
    default:
        return nullptr;
    }
}

// Completes one entry as the generated table does: 0, or non-zero when a step failed.
int complete(CParameter* parameter, CParameterManager* manager, const Row& row) {
    CParameter_setSegment(parameter, segmentOf(manager, row.segment));
    // Either both limits or none: row 451 with "0" and "255" gives 2, row 14 with null pointers
    // gives 0. The number is passed with the attributes before the limits themselves are added, so
    // the two must agree.
    const int limitCount = row.minimum != nullptr ? 2 : 0;
    if (CParameter_setAttributes(parameter, row.name, row.kind, row.readLevel, row.writeLevel, nullptr, 0, limitCount,
                                 0, 0, 0, row.alwaysNotify, 1) != 0) {
        return 1;
    }
    // One buffer takes minimum, maximum and default in turn. It has the size of a vector value,
    // because the table holds VECTOR rows as well as numbers.
    std::uint8_t value[kVectorSize] = {};
    // Size of one element, not of the whole parameter: for the ten elements of row 480 the default
    // is still passed as a single element.
    const std::uint16_t size = CParameter_getElementSize(parameter);
    // The chain stops at the first failing step. Both limits go through the same call, so only the
    // order tells them apart: for row 202 "0" is parsed and added first, then "65535". With
    // limitCount 0 nothing of this runs and the null texts are not touched.
    if (limitCount == 2 && (CDataType_parseLiteral(row.type, row.minimum, value) != 0 ||
                            CParameter_addLimit(parameter, value, size) != 0 ||
                            CDataType_parseLiteral(row.type, row.maximum, value) != 0 ||
                            CParameter_addLimit(parameter, value, size) != 0)) {
        return 1;
    }
    // Removes the maximum left in the buffer, so that bytes which parsing the default does not
    // write are zero.
    std::memset(value, 0, sizeof value);
    if (CDataType_parseLiteral(row.type, row.defaultValue, value) != 0) {
        return 1;
    }
    // The result of the last step is the result of the function, so a refused default makes the
    // caller drop the parameter like any earlier failure.
    return CParameter_setDefault(parameter, value, size);
}

}  // namespace

// Builds the parameters row by row and returns how many were handed to the manager. A row that
// fails is skipped and the rest are still created, so the result can be lower than the number of
// rows.
std::uint16_t CParameterDictionary_createParameters(CParameterManager* manager) {
    std::uint16_t count = 0;
    for (const Row& row : kRows) {
        CParameter* parameter = CParameter_Create(row.index, row.type, row.count);
        if (parameter == nullptr) {
            continue;
        }
        // Completeness is asked only after all steps succeeded. A rejected parameter has not been
        // given to the manager yet, so it must be destroyed here or it would leak.
        if (complete(parameter, manager, row) != 0 || CParameter_isIncomplete(parameter) != 0) {
            CParameter_Destroy(parameter);
            continue;
        }
        // From here on the parameter is left to the manager; this function does not touch it
        // again.
        CParameterManager_addParameter(manager, row.index, parameter);
        ++count;
    }
    return count;
}
