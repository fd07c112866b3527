#ifndef PLATFORM_PARAMETER_DICTIONARY_H
#define PLATFORM_PARAMETER_DICTIONARY_H

// The parameter dictionary of ctrl_platform: 377 rows that
// CParameterDictionary_build (model/CParameterDictionary.h) turns into
// parameters when the parameter manager is created. The rows are the
// platform services' parameters (identity, software update, the member
// tables of both CAN lines, errors, clock and logging, interfaces, storage
// commands, counters), the test application's parameters, the process data
// of node 1 on the system CAN line and the SOP_ controls of both lines. The
// source installs itself when the program starts.

#include <cstddef>
#include <cstdint>

#include "model/CParameterDictionary.h"
#include "model/ParameterRowTable.h"

// CAN lines and nodes of the mapped rows.
constexpr std::uint8_t kPlatformSystemCanLine = 1;   // "can0"
constexpr std::uint8_t kPlatformModuleCanLine = 2;   // "can1"
constexpr std::uint8_t kPlatformProcessDataNode = 1; // process data and SOP_ controls of line 1
constexpr std::uint8_t kPlatformModuleSopNode = 7;   // SOP_ controls of line 2

// Index ranges of the generated families.
constexpr std::uint16_t kPlatformSystemCanMembersBase = 40;  // SYSCAN_ rows 40..53
constexpr std::uint16_t kPlatformModuleCanMembersBase = 60;  // MODCAN_ rows 60..73
constexpr int kPlatformCanMemberRows = 14;
constexpr std::uint16_t kPlatformProcessDataFirst = 2000;    // 2000..2199
constexpr int kPlatformProcessDataRows = 200;
constexpr int kPlatformRfModules = 8;                        // 19 rows each from 2008
constexpr int kPlatformRfModuleRows = 19;
constexpr int kPlatformDcModules = 8;                        // 5 rows each from 2160
constexpr int kPlatformDcModuleRows = 5;
constexpr std::uint16_t kPlatformSystemSopBase = 6000;       // 6001..6008
constexpr std::uint16_t kPlatformModuleSopBase = 7000;       // 7001..7008
constexpr int kPlatformSopControls = 8;

// Process-data UNSIGNED16 maximum: 65335, so values 65336..65535 that a
// slave sends are refused by the range check (counted and reported by the
// parameter manager's network-variable write).
constexpr const char* kPlatformProcessDataMaximum16 = "65335";

using PlatformDictionaryTable = ParameterDictionaryTable;

// The whole table in the order in which the rows are applied; assembled on
// the first call, lives until the process ends.
PlatformDictionaryTable PlatformParameterDictionary_table(void);

// Builds every row of the table with the manager (CParameterDictionary_build)
// and returns the number registered, 377 when every row is accepted.
std::uint16_t PlatformParameterDictionary_createParameters(CParameterManager* manager);

// The dictionary as the parameter manager calls it; installed when the
// program starts. Test programs that link another dictionary as well install
// it themselves (CParameterDictionary_setSource).
extern const ParameterDictionarySource kPlatformDictionarySource;

#endif
