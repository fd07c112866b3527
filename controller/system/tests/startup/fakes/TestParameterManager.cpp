/*
 * Provides the parameter dictionary the tests run with and takes a parameter manager apart
 * completely afterwards. The dictionary source is installed during program start; when it is
 * called for a manager, it builds the parameters from the editable test table and remembers them
 * under that manager. The destroy function uses this record to free what the manager's own
 * destruction is not relied on to free. Changes to the table must be made before the parameters
 * are built.
 */
#include "TestParameterManager.h"

#include <map>
#include <mutex>

#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"
#include "model/CParameterDictionary.h"
#include "system/errors/ErrorHandlerTypes.h"

namespace {

using TS = TestSegment;

// Parameters the dictionary made, per manager.
std::mutex gMadeMutex;
// Looked up by the manager's address and guarded by gMadeMutex. The parameters listed here are
// destroyed by testParameterManagerDestroy.
std::map<CParameterManager*, std::vector<CParameter*>> gMade;

// Builds a new table on each call, so edits made to the working table never reach the defaults.
// Values are matched to fields by position. Entry 461, for example, is a UINT8 command with 3
// elements, no segment, read and write level 3, range 1 to 6, default 1 and always notifying.
// VECTOR and TIME96 entries have no limits and pass nullptr for both. The counters 601, 603 and
// 611 lie in Sram, each with its backup under the next index in Flash.
std::vector<TestDictionaryEntry> defaultDictionary() {
    // index, name, type, count, segment, kind, read, write, min, max, default, always notify
    return {
        {1, "DEVICETYPEZQ", UINT32, 1, TS::EepromRegion1, eResult, 1, 6, "0", "0xFFFFFFFF", "18", 0},
        {2, "PRODUCTCODE", UINT32, 1, TS::EepromRegion1, eResult, 1, 6, "0", "0xFFFFFFFF", "4711", 0},
        {3, "SERIALNUMBER", UINT32, 1, TS::EepromRegion1, eResult, 1, 6, "0", "0xFFFFFFFF", "123456", 0},
        {5, "BUILDNUMBER_APPL", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0", 1},
        {11, "HARDWAREVERSION", UINT32, 1, TS::EepromRegion1, eResult, 1, 6, "0", "0xFFFFFFFF", "3", 0},
        {13, "KM09_BUILDNUMBER_KM09", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0", 0},
        {14, "KM09_REALBUILDNUMBER_KM09", VECTOR, 1, TS::None, eResult, 1, 6, nullptr, nullptr, "-", 0},
        {16, "KM09_RESCUE_SYSTEM_ACTIVITY", UINT8, 1, TS::None, eResult, 1, 6, "0", "255", "7", 0},
        {17, "KM09_LINUX_VERSION", VECTOR, 1, TS::None, eResult, 1, 6, nullptr, nullptr, "-", 0},
        {18, "KM09_LINUX_RELEASE", VECTOR, 1, TS::None, eResult, 1, 6, nullptr, nullptr, "-", 0},
        {kParamOverallErrorState, "KM09_OVERALL_ERRORSTATE", UINT16, 1, TS::None, eResult, 1, 6, "0", "65535", "1", 0},
        {kParamNumberOfAlarms, "KM09_NUMBER_OF_ALARMS", UINT16, 1, TS::None, eResult, 1, 6, "0", "65535", "0", 0},
        {kParamNumberOfWarnings, "KM09_NUMBER_OF_WARNINGS", UINT16, 1, TS::None, eResult, 1, 6, "0", "65535", "0", 0},
        {kParamNumberOfInformations, "KM09_NUMBER_OF_INFORMATIONS", UINT16, 1, TS::None, eResult, 1, 6, "0", "65535",
         "0", 0},
        {337, "KM09_SYSTEM_TIME", TIME96, 1, TS::None, eCommand, 1, 5, nullptr, nullptr, "0", 1},
        {338, "KM09_SYSTEM_TIME_STORAGE", TIME96, 1, TS::EepromRegion2, eResult, 1, 6, nullptr, nullptr, "0", 0},
        {396, "SOFTWAREVERSION", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0", 1},
        {460, "KM09_WRITE_DEVICEID", UINT8, 1, TS::None, eCommand, 1, 5, "0", "255", "0", 1},
        {461, "KM09_ERASE_MEMORY", UINT8, 1, TS::None, eCommand, 3, 3, "1", "6", "1", 1},
        {462, "KM09_ERASE_MEMORY_RESULT", UINT8, 1, TS::None, eResult, 3, 6, "0", "255", "0", 0},
        {480, "KM09_PARAMETERSET_LIST", VECTOR, 10, TS::None, eResult, 1, 6, nullptr, nullptr, "empty", 1},
        {490, "KM09_RECIPE_LIST", VECTOR, 10, TS::None, eResult, 1, 6, nullptr, nullptr, "empty", 1},
        {600, "KM09_VUVUD_ON_TIME_COUNTER_RESET", UINT8, 1, TS::None, eCommand, 1, 4, "0", "1", "0", 1},
        {601, "KM09_VUVUD_ON_TIME_COUNTER", UINT32, 1, TS::Sram, eDiagnostic, 1, 6, "0", "0xFFFFFFFF", "0", 0},
        {602, "KM09_VUVUD_ON_TIME_COUNTER_BACKUP", UINT32, 1, TS::Flash, eDiagnostic, 1, 6, "0", "0xFFFFFFFF", "0", 0},
        {603, "KM09_VUVUD_CYCLE_COUNTER", UINT32, 1, TS::Sram, eDiagnostic, 1, 6, "0", "0xFFFFFFFF", "0", 0},
        {604, "KM09_VUVUD_CYCLE_COUNTER_BACKUP", UINT32, 1, TS::Flash, eDiagnostic, 1, 6, "0", "0xFFFFFFFF", "0", 0},
        {605, "KM09_VUVUD_CYCLE_COUNTER_RESET", UINT8, 1, TS::None, eCommand, 1, 4, "0", "1", "0", 1},
        {610, "KM09_OPERATING_HOUR_COUNTER_RESET", UINT8, 1, TS::None, eCommand, 1, 4, "0", "1", "0", 1},
        {611, "KM09_OPERATING_HOUR_COUNTER", UINT32, 1, TS::Sram, eDiagnostic, 1, 6, "0", "0xFFFFFFFF", "0", 0},
        {612, "KM09_OPERATING_HOUR_COUNTER_BACKUP", UINT32, 1, TS::Flash, eDiagnostic, 1, 6, "0", "0xFFFFFFFF", "0", 0},
    };
}

}  // namespace

// The table is a local static, so it is built on first use and is ready even if another file asks
// for it during static initialisation. The caller gets the table itself and may add, change or
// remove entries.
std::vector<TestDictionaryEntry>& testDictionary() {
    static std::vector<TestDictionaryEntry> table = defaultDictionary();
    return table;
}

// Assigns into the existing table, so a reference to the vector stays valid, but references and
// iterators to its entries do not.
void testDictionaryReset() { testDictionary() = defaultDictionary(); }

// The parameters are built before the lock is taken, so the mutex covers only the bookkeeping.
// They are appended to the manager's list, so a second build for the same manager does not lose
// the first set.
static std::uint16_t createTestParameters(CParameterManager* manager) {
    std::vector<CParameter*> made;
    std::uint16_t count = testDictionaryBuild(manager, testDictionary(), &made);
    std::lock_guard<std::mutex> lock(gMadeMutex);
    std::vector<CParameter*>& kept = gMade[manager];
    kept.insert(kept.end(), made.begin(), made.end());
    return count;
}

// The dictionary of this program, installed when it starts.
static const ParameterDictionarySource kTestDictionary = {createTestParameters};
// The comma expression installs the source and then yields true, which makes the call part of
// static initialisation.
[[maybe_unused]] static const bool kTestDictionaryInstalled =
    (CParameterDictionary_setSource(&kTestDictionary), true);

// --- TestParameterManager -----------------------------------------------------------------

void testParameterManagerDestroy(CParameterManager* manager) {
    if (manager == nullptr) {
        return;
    }
    // The segments are fetched first because the getters need a manager that still exists. The
    // order after that is manager, parameters, segments, so no segment is freed while the manager
    // or one of the recorded parameters is still alive.
    CFileSegment* files[] = {CParameterManager_getPowerFailSegment(manager), CParameterManager_getSramSegment(manager),
                             CParameterManager_getFlashSegment(manager)};
    CEepromSegment* regions[] = {CParameterManager_getEepromRegion1(manager),
                                 CParameterManager_getEepromRegion2(manager),
                                 CParameterManager_getEepromRegion3(manager)};
    std::vector<CParameter*> parameters;
    {
        std::lock_guard<std::mutex> lock(gMadeMutex);
        // Indexing adds an empty list if the manager has none, which makes the swap valid in that
        // case too. The erase then removes the entry, so a later manager allocated at the same
        // address does not inherit pointers to destroyed parameters.
        parameters.swap(gMade[manager]);
        gMade.erase(manager);
    }
    CParameterManager_Destroy(manager);
    for (CParameter* parameter : parameters) {
        CParameter_Destroy(parameter);
    }
    for (CFileSegment* segment : files) {
        CFileSegment_Destroy(segment);
    }
    for (CEepromSegment* segment : regions) {
        CEepromSegment_Destroy(segment);
    }
}

// Repeated calls return the same manager until destroy is called. If the creation gave null, the
// next call tries again.
CParameterManager* TestParameterManager::create() {
    if (manager_ == nullptr) {
        manager_ = CParameterManager_Create();
    }
    return manager_;
}

void TestParameterManager::destroy() {
    testParameterManagerDestroy(manager_);
    // Clearing the pointer makes a second destroy do nothing and lets create make a new manager.
    manager_ = nullptr;
}
