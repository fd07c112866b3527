/*
 * Supplies the parameter dictionary for the updater's runs and registers it as a side effect of
 * static initialization. Registration hands over only a source object holding a function pointer.
 * The rows come into being when that function is called with a manager, and the shared recording
 * helper then turns them into the dictionary.
 */
#include "fakes/RunBoardServices.h"

#include "model/CParameterDictionary.h"

namespace {

using TS = TestSegment;

// The rows are a local vector, rebuilt on each call, so one call leaves nothing behind for the
// next. Row order does not follow the index: 396 stands before 15. VECTOR rows carry nullptr for
// min and max and hold text defaults. The per-component rows 31 to 38 each have 200 elements, so
// keep their counts equal when changing one. Row 21 alone sets the trailing always-notify value.
std::uint16_t createRunParameters(CParameterManager* manager) {
    // index, name, type, count, segment, kind, read, write, min, max, default[, always notify]
    const std::vector<TestDictionaryRow> rows = {
        {1, "DEVICETYPEZQ", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {2, "PRODUCTCODE", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "4711"},
        {5, "BUILDNUMBER_APPL", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "77"},
        {11, "HARDWAREVERSION", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "2"},
        {396, "SOFTWAREVERSION", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0x01020304"},
        {15, "KM09_INTEGRATION_LEVEL", UINT32, 1, TS::None, eResult, 1, 6, "0", "0xFFFFFFFF", "0"},
        {21, "KM09_SWUPDATE_CMD", UINT8, 1, TS::None, eSetPoint, 1, 1, "0", "255", "0", 1},
        {22, "KM09_SWUPDATE_STATE", UINT8, 1, TS::None, eResult, 1, 6, "0", "255", "0"},
        {23, "KM09_SWUPDATE_USBFILE", VECTOR, 1, TS::None, eResult, 1, 2, nullptr, nullptr, "System.tar.bz2"},
        {24, "KM09_SWUPDATE_TFTPFILE", VECTOR, 1, TS::None, eResult, 1, 2, nullptr, nullptr, "System.tar.bz2"},
        {25, "KM09_SWUPDATE_TFTPSERVERIP", VECTOR, 1, TS::None, eResult, 1, 2, nullptr, nullptr, "192.168.100.2"},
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
    return recordingServicesBuildDictionary(manager, rows);
}

// Has static storage duration because its address, not a copy, is passed to the registration
// below.
const ParameterDictionarySource kRunDictionary = {createRunParameters};
// The comma expression calls the setter and then yields true, so initializing this constant
// performs the registration. Nothing reads the value, hence maybe_unused.
[[maybe_unused]] const bool kRunDictionaryInstalled = (CParameterDictionary_setSource(&kRunDictionary), true);

}  // namespace
