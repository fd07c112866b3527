/*
 * Gives the test program its parameter dictionary and registers it during static initialisation. A
 * table of rows goes to the row builder of the recording services, together with the parameter
 * manager to be filled. A constant structure holds the pointer to the function that does this, and
 * the initializer of a bool passes that structure's address to the dictionary code. No test calls
 * anything here by name, but the registration has to come before a manager is built from the
 * dictionary.
 */
#include "fakes/NetworkTestServices.h"

#include "model/CParameterDictionary.h"

namespace {

using TS = TestSegment;

// The index in the first column identifies a row, not its place: 396 stands between 11 and 40, and
// 15 to 38 follow 53. Limits and defaults are text, so numbers may be decimal or hexadecimal; the
// VECTOR row has null limits. The 127 entries of the member tables equal the number of node ids
// CANopen allows. Row 35 alone is a set point with its own write level, because the user writes
// the update indication.
std::vector<TestDictionaryRow> networkDictionary() {
    // index, name, type, count, segment, kind, read, write, min, max, default
    return {
        {1, "DEVICETYPEZQ", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {2, "PRODUCTCODE", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "4711"},
        {3, "SERIALNUMBER", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "123456"},
        {5, "BUILDNUMBER_APPL", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "77"},
        {7, "DEVICETYPE", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0x00030191"},
        {8, "DEVICENAME", VECTOR, 1, TS::None, eResult, 1, 6, nullptr, nullptr, "KM09 test master"},
        {9, "VENDORID", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0x0000029A"},
        {10, "REVISIONNUMBER", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "3"},
        {11, "HARDWAREVERSION", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "2"},
        {396, "SOFTWAREVERSION", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0x01020304"},
        {40, "SYSCAN_NUMBER_OF_MEMBERS", UINT8, 1, TS::None, eResult, 1, 6, "0", "255", "0"},
        {41, "SYSCAN_NODEID", UINT8, 127, TS::None, eResult, 1, 6, "0", "255", "0"},
        {42, "SYSCAN_DEVICETYPE", UINT32, 127, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {43, "SYSCAN_DEVICETYPEZQ", UINT32, 127, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {44, "SYSCAN_PRODUCTCODE", UINT32, 127, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {45, "SYSCAN_REVISIONNUMBER", UINT32, 127, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {46, "SYSCAN_SERIALNUMBER", UINT32, 127, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {47, "SYSCAN_VENDORID", UINT32, 127, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {48, "SYSCAN_SOFTWAREVERSION", UINT32, 127, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {49, "SYSCAN_BUILDNUMBER", UINT32, 127, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {50, "SYSCAN_HARDWAREVERSION", UINT32, 127, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {51, "SYSCAN_NODESTATE", UINT8, 127, TS::None, eResult, 1, 6, "0", "255", "0"},
        {52, "SYSCAN_TASKSTATE", UINT8, 1, TS::None, eResult, 1, 6, "0", "255", "0"},
        {53, "SYSCAN_REAL_NODESTATE", UINT8, 127, TS::None, eResult, 1, 6, "0", "255", "0"},
        // the software update's parameters
        {15, "INTEGRATIONLEVEL", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {26, "KM09_TOTAL_AMOUNT_FOR_DOWNLOAD", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {27, "KM09_CURRENT_AMOUNT_FOR_DOWNLOAD", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {30, "KM09_COMPONENT_COUNT", UINT8, 1, TS::None, eResult, 1, 6, "0", "255", "0"},
        {31, "KM09_COMPONENT_DEVICETYPEZQ", UINT32, 200, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {32, "KM09_COMPONENT_PRODUCTCODE", UINT32, 200, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {33, "KM09_COMPONENT_ACT_SWVERSION", UINT32, 200, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {34, "KM09_COMPONENT_NEW_SWVERSION", UINT32, 200, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {35, "KM09_COMPONENT_UPDATEINDICATION", UINT8, 200, TS::None, eSetPoint, 1, 3, "0", "1", "0"},
        {36, "KM09_COMPONENT_ACT_BUILDNUMBER", UINT32, 200, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {37, "KM09_COMPONENT_HWVERSION", UINT32, 200, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {38, "KM09_COMPONENT_BOOTLOADER_ACTIVE", UINT8, 200, TS::None, eResult, 1, 6, "0", "1", "0"},
    };
}

std::uint16_t createTestParameters(CParameterManager* manager) {
    return recordingServicesBuildDictionary(manager, networkDictionary());
}

// The dictionary of this program, installed when it starts.
const ParameterDictionarySource kTestDictionary = {createTestParameters};
// The comma expression calls the setter for its effect and then yields true, so the bool exists
// only to run that call. The pointer stays valid because kTestDictionary has static storage. Order
// against initializers in other source files is not defined, so those must not rely on the
// dictionary yet.
[[maybe_unused]] const bool kTestDictionaryInstalled = (CParameterDictionary_setSource(&kTestDictionary), true);

}  // namespace
