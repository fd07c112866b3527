/*
 * Feeds the parameter manager a dictionary that tests can edit. The installed source builds
 * parameters from the current table and gathers them in a shared list, from which they are
 * destroyed later. Changes to the table therefore count only for dictionaries built afterwards.
 * Table, list and count override are program-wide and last from one test to the next until they
 * are reset or destroyed.
 */
#include "FakeParameterDictionary.h"

#include "model/CParameterDictionary.h"
#include "model/CParameterManager.h"
#include "model/ParameterManagerDefs.h"

namespace {

using FS = FakeSegment;

}  // namespace

// Each call builds a fresh table, so edits made to the one in use never reach these defaults.
// Limits and default values are texts: TEST_SETPOINT runs from "-1000" to "1000" and starts at
// "-7". The VECTOR and TIME96 rows have null for both limits. Some rows exist for one column:
// TEST_LINKED names kTestConfig as its link, TEST_LOCKED alone has a lock mask, and TEST_REMOTE
// alone has a mapping and a mode other than 0.
std::vector<DictionaryEntry> fakeDictionaryDefault() {
    // index, name, type, count, segment, kind, read, write, min, max, default,
    // notify, recipe excluded, linked, lock mask, without control, mapping, mode
    return {
        {kParamDeviceType, "DEVICETYPEZQ", UINT32, 1, FS::EepromRegion1, eResult, 1, 6, "0", "0xFFFFFFFF", "18", 0, 1, 0, 0, 0, nullptr, 0},
        {kParamProductCode, "PRODUCTCODE", UINT32, 1, FS::EepromRegion1, eResult, 1, 6, "0", "0xFFFFFFFF", "4711", 0, 1, 0, 0, 0, nullptr, 0},
        {kTestIntegrationLevel, "INTEGRATION_LEVEL", UINT8, 1, FS::EepromRegion2, eCommand, 1, 5, "0", "3", "0", 0, 1, 0, 0, 0, nullptr, 0},
        {kParamResetParameters, "KM09_PC_RESET_PARAMETERS", SINT32, 1, FS::None, eSetPoint, 1, 1, "0", "255", "0", 1, 1, 0, 0, 0, nullptr, 0},
        {kTestSystemTime, "SYSTEM_TIME_STORAGE", TIME96, 1, FS::EepromRegion2, eCommand, 1, 6, nullptr, nullptr, "0", 0, 1, 0, 0, 0, nullptr, 0},
        {kTestLogin, "TEST_LOGIN", UINT16, 1, FS::None, eCommand, 1, 1, "0", "65535", "0", 0, 1, 0, 0, 1, nullptr, 0},
        {kParamWriteProtectFlags, "KM09_PC_WRITEPROTECT_FLAGS", UINT8, 1, FS::None, eCommand, 1, 1, "0", "255", "0", 1, 1, 0, 0, 0, nullptr, 0},
        {kParamSaveParameters, "KM09_PC_SAVE_PARAMETERS", UINT8, 1, FS::None, eResult, 1, 2, "0", "255", "0", 1, 1, 0, 0, 0, nullptr, 0},
        {kParamOmitRemoteAccess, "KM09_PC_OMIT_REMOTE_ACCESS", UINT8, 1, FS::None, eSetPoint, 1, 2, "0", "1", "0", 0, 1, 0, 0, 0, nullptr, 0},
        {kParamMaxSaveTime, "KM09_PC_MAX_SAVE_TIME", UINT32, 1, FS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0", 0, 1, 0, 0, 0, nullptr, 0},
        {kParamLogActivationFlags, "KM09_LOG_ACTIVATION_FLAGS", UINT16, 1, FS::None, eCommand, 1, 2, "0", "65535", "0", 0, 1, 0, 0, 0, nullptr, 0},
        {kParamParameterSetList, "KM09_PARAMETERSET_LIST", VECTOR, 10, FS::None, eResult, 1, 6, nullptr, nullptr, "empty", 1, 1, 0, 0, 0, nullptr, 0},
        {kParamSaveParameterSet, "KM09_SAVE_PARAMETER_SET", UINT8, 1, FS::None, eCommand, 1, 2, "0", "10", "0", 1, 1, 0, 0, 0, nullptr, 0},
        {kParamLoadParameterSet, "KM09_LOAD_PARAMETER_SET", UINT8, 1, FS::None, eCommand, 1, 2, "0", "10", "0", 1, 1, 0, 0, 0, nullptr, 0},
        {kParamDeleteParameterSet, "KM09_DELETE_PARAMETER_SET", UINT8, 1, FS::None, eCommand, 1, 2, "0", "10", "0", 1, 1, 0, 0, 0, nullptr, 0},
        {kParamRecipeList, "KM09_RECIPE_LIST", VECTOR, 10, FS::None, eResult, 1, 6, nullptr, nullptr, "empty", 1, 1, 0, 0, 0, nullptr, 0},
        {kParamSaveRecipe, "KM09_SAVE_RECIPE", UINT8, 1, FS::None, eCommand, 1, 2, "0", "10", "0", 1, 1, 0, 0, 0, nullptr, 0},
        {kParamLoadRecipe, "KM09_LOAD_RECIPE", UINT8, 1, FS::None, eCommand, 1, 2, "0", "10", "0", 1, 1, 0, 0, 0, nullptr, 0},
        {kParamDeleteRecipe, "KM09_DELETE_RECIPE", UINT8, 1, FS::None, eCommand, 1, 2, "0", "10", "0", 1, 1, 0, 0, 0, nullptr, 0},
        {kTestConfig, "TEST_CONFIG", UINT16, 1, FS::Flash, eConfigurationParameter, 1, 2, "0", "1000", "5", 0, 1, 0, 0, 0, nullptr, 0},
        {kTestSetPoint, "TEST_SETPOINT", SINT32, 1, FS::None, eSetPoint, 1, 3, "-1000", "1000", "-7", 0, 0, 0, 0, 0, nullptr, 0},
        {kTestArray, "TEST_ARRAY", UINT16, 4, FS::Flash, eConfigurationParameter, 1, 1, "0", "60000", "100", 0, 1, 0, 0, 0, nullptr, 0},
        {kTestServiceConfig, "TEST_SERVICE_CONFIG", UINT8, 1, FS::None, eConfigurationParameter, 1, 4, "0", "255", "1", 0, 1, 0, 0, 0, nullptr, 0},
        {kTestLinked, "TEST_LINKED", UINT16, 1, FS::None, eConfigurationParameter, 1, 2, "0", "1000", "9", 0, 1, kTestConfig, 0, 0, nullptr, 0},
        {kTestResult, "TEST_RESULT", UINT32, 1, FS::None, eResult, 1, 1, "0", "100", "0", 0, 1, 0, 0, 0, nullptr, 0},
        {kTestReal, "TEST_REAL", FLOAT32, 1, FS::None, eSetPoint, 1, 2, "-100", "100", "1.5", 0, 0, 0, 0, 0, nullptr, 0},
        {kTestText, "TEST_TEXT", VECTOR, 1, FS::Flash, eConfigurationParameter, 1, 3, nullptr, nullptr, "abc", 0, 1, 0, 0, 0, nullptr, 0},
        {kTestLocked, "TEST_LOCKED", UINT8, 1, FS::None, eSetPoint, 1, 1, "0", "255", "3", 0, 1, 0, 0x02, 0, nullptr, 0},
        {kTestCounter, "TEST_COUNTER", UINT32, 1, FS::Sram, eDiagnostic, 1, 6, "0", "0xFFFFFFFF", "0", 0, 1, 0, 0, 0, nullptr, 0},
        {kTestPowerFailCounter, "TEST_PF_COUNTER", UINT32, 1, FS::PowerFail, eDiagnostic, 1, 6, "0", "0xFFFFFFFF", "0", 0, 1, 0, 0, 0, nullptr, 0},
        {kTestRemote, "TEST_REMOTE", UINT16, 1, FS::None, eSetPoint, 1, 1, "0", "65535", "0", 0, 1, 0, 0, 0, "cop://1/2/5000/0/Unsigned16", 2},
        {kTestRegion3Value, "TEST_REGION3", UINT16, 1, FS::EepromRegion3, eConfigurationParameter, 1, 4, "0", "65535", "0", 0, 1, 0, 0, 0, nullptr, 0},
    };
}

std::vector<DictionaryEntry>& fakeDictionary() {
    // The defaults are copied in on the first call only; later calls return the same table with
    // the edits made so far.
    static std::vector<DictionaryEntry> table = fakeDictionaryDefault();
    return table;
}

std::vector<CParameter*>& fakeDictionaryParameters() {
    // Filled by the build and emptied by fakeDictionaryDestroyParameters, which needs these
    // pointers to destroy the parameters.
    static std::vector<CParameter*> parameters;
    return parameters;
}

int& fakeDictionaryCountOverride() {
    // A negative value means no override; 0 is a real override and reports an empty dictionary.
    static int count = -1;
    return count;
}

void fakeDictionaryReset() {
    // The assignment replaces the rows inside the same vector, so a reference to the table stays
    // good while references to single rows do not. Parameters already built are left alone and
    // need fakeDictionaryDestroyParameters.
    fakeDictionary() = fakeDictionaryDefault();
    fakeDictionaryCountOverride() = -1;
}

void fakeDictionaryDestroyParameters() {
    for (CParameter* parameter : fakeDictionaryParameters()) {
        CParameter_Destroy(parameter);
    }
    // Without this the list would keep pointers to destroyed parameters, and a second call would
    // destroy them again. Once it is empty, a repeated call does nothing.
    fakeDictionaryParameters().clear();
}

static std::uint16_t createTestParameters(CParameterManager* manager) {
    // The table is built in full whatever the override says. Only the number reported afterwards
    // changes, so a test can make the count disagree with the parameters that were created.
    std::uint16_t count = testDictionaryBuild(manager, fakeDictionary(), &fakeDictionaryParameters());
    // The override is cut to 16 bits: 5 is reported as 5, but 65536 would arrive as 0.
    return fakeDictionaryCountOverride() >= 0 ? static_cast<std::uint16_t>(fakeDictionaryCountOverride()) : count;
}

// The dictionary of this program, installed when it starts.
static const ParameterDictionarySource kTestDictionary = {createTestParameters};
// The comma expression installs the source during static initialization, before main. Nothing
// reads the constant, hence the attribute against the unused warning. The source is static, so its
// address holds for the whole run.
[[maybe_unused]] static const bool kTestDictionaryInstalled =
    (CParameterDictionary_setSource(&kTestDictionary), true);
