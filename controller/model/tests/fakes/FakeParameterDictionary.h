#ifndef FAKE_PARAMETER_DICTIONARY_H
#define FAKE_PARAMETER_DICTIONARY_H

// A small test dictionary in place of the firmware's generated table: the
// parameter manager's own parameters with their dictionary rows, the two
// identity parameters and a few parameters of every kind, segment and type.
// CParameterDictionary_createParameters builds them the way the generated
// table does; tests may change the table before the manager is created.

#include <cstdint>
#include <vector>

#include "model/CParameter.h"
#include "testsupport/dictionary/TestDictionary.h"

// Rows of the shared test dictionary (testsupport/dictionary/TestDictionary.h).
using FakeSegment = TestSegment;
using DictionaryEntry = TestDictionaryRow;

// Test parameters of the default table.
constexpr std::uint16_t kTestConfig = 500;          // UINT16, flash, kind 2, write level 2
constexpr std::uint16_t kTestSetPoint = 501;        // SINT32, no segment, kind 3, write level 3, in recipes
constexpr std::uint16_t kTestArray = 502;           // 4 x UINT16, flash, kind 2, write level 1
constexpr std::uint16_t kTestServiceConfig = 503;   // UINT8, kind 2, write level 4 (not in sets)
constexpr std::uint16_t kTestLinked = 504;          // UINT16, kind 2, linked to 500
constexpr std::uint16_t kTestResult = 505;          // UINT32, kind 4
constexpr std::uint16_t kTestReal = 506;            // FLOAT32, kind 3, in recipes
constexpr std::uint16_t kTestText = 507;            // VECTOR, flash, kind 2
constexpr std::uint16_t kTestLocked = 520;          // UINT8, kind 3, write-lock mask 0x02
constexpr std::uint16_t kTestLogin = 401;           // UINT16, kind 6, writable without control
constexpr std::uint16_t kTestCounter = 610;         // UINT32, SRAM segment
constexpr std::uint16_t kTestPowerFailCounter = 612;  // UINT32, power-fail segment
constexpr std::uint16_t kTestIntegrationLevel = 15;   // UINT8, EEPROM region 2
constexpr std::uint16_t kTestSystemTime = 338;        // TIME96, EEPROM region 2
constexpr std::uint16_t kTestRegion3Value = 800;      // UINT16, EEPROM region 3
constexpr std::uint16_t kTestRemote = 700;            // UINT16, bound to CANopen line 1

// The table CParameterDictionary_createParameters builds (the default one
// after fakeDictionaryReset()).
std::vector<DictionaryEntry>& fakeDictionary();
// The default table.
std::vector<DictionaryEntry> fakeDictionaryDefault();
// Parameters created by every run so far (the test destroys them).
std::vector<CParameter*>& fakeDictionaryParameters();
// Count answered instead of the number registered (-1: the number registered).
int& fakeDictionaryCountOverride();
void fakeDictionaryReset();
// Destroys every parameter the dictionary created.
void fakeDictionaryDestroyParameters();

#endif
