/*
 * Builds the platform's table of parameter definitions and offers it to the parameter manager.
 * Rows with fixed content stand in constant arrays; the repetitive ones (CAN member tables,
 * process data, SOP_ controls) are generated by the append functions from short lists of suffixes,
 * types and offsets. platformTable() joins both kinds once, on first use, and later calls share
 * that constant table. A static initialiser registers kPlatformDictionarySource, through which
 * PlatformParameterDictionary_createParameters hands the rows to CParameterDictionary_build. In
 * the generated groups list position decides the parameter index, so an inserted entry renumbers
 * those behind it.
 */
#include "platform_test/dictionary/PlatformParameterDictionary.h"

#include <string>
#include <utility>

#include "base/CDataType.h"
#include "model/CParameter.h"
#include "model/CParameterDictionary.h"
#include "model/ParameterRowSegments.h"
#include "model/ParameterRowTable.h"
#include "model/ParameterTypes.h"

namespace {

// Columns as ParameterDefinition: index, type, count, segment, name, kind,
// read level, write level, CANopen mapping, remote mode, limit count, linked
// parameter, write-lock mask, writable without control, always notify,
// recipe excluded, minimum, maximum, default.
//
// Defaults chosen for this device, as ctrl_generator has them: the CANopen
// vendor id (9) and the service network 192.168.100.0/24 with the device at
// .10, the gateway at .1 and the TFTP server at .2 (500 to 502, 25). The
// password of access level 2 (406) keeps the placeholder that the interface
// manager replaces at start with the factory default of the access-code
// settings file; it is never logged.

// Identity and software update, before the member tables of the CAN lines.
const ParameterDefinition kIdentityAndUpdateRows[] = {
    {1, UINT32, 1, kEeprom1, "DEVICETYPEZQ", eConfigurationParameter, 1, 4, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {2, UINT32, 1, kEeprom1, "PRODUCTCODE", eConfigurationParameter, 1, 4, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {3, UINT32, 1, kEeprom1, "SERIALNUMBER", eConfigurationParameter, 1, 4, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {396, SINT32, 1, kNoSegment, "SOFTWAREVERSION", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "-2147483648", "2147483647", "0"},
    {5, UINT32, 1, kNoSegment, "BUILDNUMBER_APPL", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {6, VECTOR, 1, kNoSegment, "REALBUILDNUMBER_APPL", eResult, 1, 6, nullptr, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr, "0"},
    {7, UINT32, 1, kEeprom1, "DEVICETYPE", eConfigurationParameter, 1, 4, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {8, VECTOR, 1, kEeprom1, "DEVICENAME", eConfigurationParameter, 1, 4, nullptr, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr, "KM09"},
    {9, UINT32, 1, kEeprom1, "VENDORID", eConfigurationParameter, 1, 4, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0x0000029A"},
    {10, UINT32, 1, kEeprom1, "REVISIONNUMBER", eConfigurationParameter, 1, 4, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {11, UINT32, 1, kEeprom1, "HARDWAREVERSION", eConfigurationParameter, 1, 4, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {12, VECTOR, 1, kNoSegment, "BUILDDATE", eResult, 1, 6, nullptr, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr, "__DATE__ __TIME__"},
    {13, UINT32, 1, kNoSegment, "KM09_BUILDNUMBER_KM09", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {14, VECTOR, 1, kNoSegment, "KM09_REALBUILDNUMBER_KM09", eResult, 1, 6, nullptr, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr, "0"},
    {15, UINT32, 1, kEeprom2, "KM09_INTEGRATION_LEVEL", eResult, 1, 4, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {16, UINT8, 1, kNoSegment, "KM09_RESCUE_SYSTEM_ACTIVITY", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "1", "0"},
    {17, VECTOR, 1, kNoSegment, "KM09_LINUX_VERSION", eResult, 1, 6, nullptr, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr, "0"},
    {18, VECTOR, 1, kNoSegment, "KM09_LINUX_RELEASE", eResult, 1, 6, nullptr, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr, "0"},
    {21, UINT8, 1, kNoSegment, "KM09_SWUPDATE_CMD", eSetPoint, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "0"},
    {22, UINT8, 1, kNoSegment, "KM09_SWUPDATE_STATE", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "255", "0"},
    {23, VECTOR, 1, kNoSegment, "KM09_SWUPDATE_USBFILE", eResult, 1, 2, nullptr, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr, "System.tar.bz2"},
    {24, VECTOR, 1, kNoSegment, "KM09_SWUPDATE_TFTPFILE", eResult, 1, 2, nullptr, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr, "System.tar.bz2"},
    {25, VECTOR, 1, kNoSegment, "KM09_SWUPDATE_TFTPSERVERIP", eResult, 1, 2, nullptr, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr, "192.168.100.2"},
    {26, UINT32, 1, kNoSegment, "KM09_TOTAL_AMOUNT_FOR_DOWNLOAD", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {27, UINT32, 1, kNoSegment, "KM09_CURRENT_AMOUNT_FOR_DOWNLOAD", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {30, UINT8, 1, kNoSegment, "KM09_COMPONENT_COUNT", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "255", "0"},
    {31, UINT32, 200, kNoSegment, "KM09_COMPONENT_DEVICETYPEZQ", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {32, UINT32, 200, kNoSegment, "KM09_COMPONENT_PRODUCTCODE", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {33, UINT32, 200, kNoSegment, "KM09_COMPONENT_ACT_SWVERSION", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {34, UINT32, 200, kNoSegment, "KM09_COMPONENT_NEW_SWVERSION", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {35, UINT8, 200, kNoSegment, "KM09_COMPONENT_UPDATEINDICATION", eSetPoint, 1, 3, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "1", "0"},
    {36, UINT32, 200, kNoSegment, "KM09_COMPONENT_ACT_BUILDNUMBER", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {37, UINT32, 200, kNoSegment, "KM09_COMPONENT_HWVERSION", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {38, UINT8, 200, kNoSegment, "KM09_COMPONENT_BOOTLOADER_ACTIVE", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "1", "0"},
};

// Errors, clock, logging, interfaces, storage commands, interface and
// logging settings and counters, after the member tables.
const ParameterDefinition kServiceRows[] = {
    {337, TIME96, 1, kNoSegment, "KM09_SYSTEM_TIME", eCommand, 1, 2, nullptr, 0, 0, 0, 0, 0, 1, 1, nullptr, nullptr, "0"},
    {338, TIME96, 1, kEeprom2, "KM09_SYSTEM_TIME_STORAGE", eConfigurationParameter, 2, 5, nullptr, 0, 0, 0, 0, 0, 1, 1, nullptr, nullptr, "0"},
    {105, SINT32, 1, kNoSegment, "SYSTEM_DEVICE_IDENTIFICATION", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "-2147483648", "2147483647", "0"},
    {77, SINT32, 1, kNoSegment, "KM09_RESET_ALL_ERRORS", eSetPoint, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "0"},
    {79, SINT32, 1, kNoSegment, "KM09_RESET_ALL_ERRORS_DUMMY", eSetPoint, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "0"},
    {201, UINT16, 1, kNoSegment, "KM09_OVERALL_ERRORSTATE", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "65535", "0"},
    {202, UINT16, 1, kNoSegment, "KM09_NUMBER_OF_ALARMS", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "65535", "0"},
    {203, UINT16, 1, kNoSegment, "KM09_NUMBER_OF_WARNINGS", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "65535", "0"},
    {204, UINT16, 1, kNoSegment, "KM09_NUMBER_OF_INFORMATIONS", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "65535", "0"},
    {377, SINT32, 1, kNoSegment, "KM09_LOG_STATE", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4", "0"},
    {379, SINT32, 1, kNoSegment, "KM09_LOG_COMMAND", eSetPoint, 1, 1, nullptr, 0, 2, 0, 0, 1, 1, 1, "1", "3", "0"},
    {400, UINT8, 1, kNoSegment, "KM09_ACTIVE_INTERFACE", eCommand, 1, 3, nullptr, 0, 2, 0, 0, 1, 1, 1, "0", "255", "255"},
    {401, UINT8, 1, kNoSegment, "KM09_NUMBER_OF_INTERFACE", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "255", "0"},
    {402, VECTOR, 15, kNoSegment, "KM09_INTERFACE_NAMES", eResult, 1, 6, nullptr, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr, "No Interface"},
    {403, UINT8, 15, kNoSegment, "KM09_INTERFACE_ROLE", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "255", "0"},
    {404, UINT16, 15, kNoSegment, "KM09_INTERFACE_REFERENCE_CODE", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "65535", "0"},
    {405, UINT16, 15, kNoSegment, "KM09_INTERFACE_ACCESSCODE", eSetPoint, 1, 1, nullptr, 0, 2, 0, 0, 1, 1, 1, "0", "65535", "0"},
    {406, UINT16, 1, kFlash, "KM09_INTERFACE_USER_PASSWORD", eConfigurationParameter, 2, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "65535", "1973"},
    {407, UINT8, 15, kNoSegment, "KM09_INTERFACE_REQUESTED_ROLE", eSetPoint, 1, 1, nullptr, 0, 2, 0, 0, 1, 1, 1, "0", "255", "0"},
    {408, UINT8, 1, kFlash, "KM09_START_AS_OPERATOR", eConfigurationParameter, 1, 2, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "1", "0"},
    {409, UINT16, 1, kFlash, "KM09_ACTIVE_IFC_WATCHDOG_TIME", eConfigurationParameter, 1, 2, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "30000", "0"},
    {410, UINT8, 1, kNoSegment, "KM09_ROLE_OF_INTERFACE", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "255", "0"},
    {411, UINT8, 1, kNoSegment, "KM09_INTERFACEID_OF_INTERFACE", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "255", "0"},
    {99, SINT32, 1, kNoSegment, "KM09_PC_RESET_PARAMETERS", eSetPoint, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "0"},
    {451, UINT8, 1, kNoSegment, "KM09_PC_WRITEPROTECT_FLAGS", eCommand, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "0"},
    {452, UINT8, 1, kNoSegment, "KM09_PC_SAVE_PARAMETERS", eResult, 1, 2, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "0"},
    {453, UINT8, 1, kNoSegment, "KM09_PC_OMIT_REMOTE_ACCESS", eSetPoint, 1, 2, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "1", "0"},
    {454, UINT32, 1, kNoSegment, "KM09_PC_MAX_SAVE_TIME", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {460, UINT8, 1, kNoSegment, "KM09_WRITE_DEVICEID", eCommand, 4, 4, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "1", "0"},
    {461, UINT8, 1, kNoSegment, "KM09_ERASE_MEMORY", eCommand, 3, 3, nullptr, 0, 2, 0, 0, 0, 1, 1, "1", "6", "0"},
    {462, UINT8, 1, kNoSegment, "KM09_ERASE_MEMORY_RESULT", eResult, 3, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "255", "0"},
    {470, UINT16, 1, kNoSegment, "KM09_LOG_ACTIVATION_FLAGS", eCommand, 1, 2, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "65535", "0"},
    {480, VECTOR, 10, kNoSegment, "KM09_PARAMETERSET_LIST", eResult, 1, 6, nullptr, 0, 0, 0, 0, 0, 1, 1, nullptr, nullptr, "empty"},
    {481, UINT8, 1, kNoSegment, "KM09_SAVE_PARAMETER_SET", eCommand, 1, 2, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "10", "0"},
    {482, UINT8, 1, kNoSegment, "KM09_LOAD_PARAMETER_SET", eCommand, 1, 2, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "10", "0"},
    {483, UINT8, 1, kNoSegment, "KM09_DELETE_PARAMETER_SET", eCommand, 1, 2, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "10", "0"},
    {490, VECTOR, 10, kNoSegment, "KM09_RECIPE_LIST", eResult, 1, 6, nullptr, 0, 0, 0, 0, 0, 1, 1, nullptr, nullptr, "empty"},
    {491, UINT8, 1, kNoSegment, "KM09_SAVE_RECIPE", eCommand, 1, 2, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "10", "0"},
    {492, UINT8, 1, kNoSegment, "KM09_LOAD_RECIPE", eCommand, 1, 2, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "10", "0"},
    {493, UINT8, 1, kNoSegment, "KM09_DELETE_RECIPE", eCommand, 1, 2, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "10", "0"},
    {500, VECTOR, 1, kFlash, "KM09_ETH_IPADRESS", eConfigurationParameter, 1, 2, nullptr, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr, "192.168.100.10"},
    {501, VECTOR, 1, kFlash, "KM09_ETH_NETMASK", eConfigurationParameter, 1, 2, nullptr, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr, "255.255.255.0"},
    {502, VECTOR, 1, kFlash, "KM09_ETH_GATEWAY", eConfigurationParameter, 1, 2, nullptr, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr, "192.168.100.1"},
    {550, VECTOR, 1, kFlash, "KM09_SERVICE_IFC_SETTING", eConfigurationParameter, 1, 1, nullptr, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr, "RS232:flex"},
    {551, UINT32, 1, kFlash, "KM09_SERVICE_IFC_FIXBAUDRATE", eConfigurationParameter, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "9600", "115200", "115200"},
    {552, UINT8, 1, kFlash, "KM09_SERVICE_IFC_SLAVEADDRESS", eConfigurationParameter, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0x02", "0x7F", "0x02"},
    {553, UINT8, 1, kFlash, "KM09_SERVICE_IFC_MAXSLAVEADDRESS", eConfigurationParameter, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0x02", "0x7F", "0x02"},
    {554, VECTOR, 1, kFlash, "KM09_CUSTOMER_IFC_SETTING", eConfigurationParameter, 1, 1, nullptr, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr, "RS232:flex"},
    {555, UINT32, 1, kFlash, "KM09_CUSTOMER_IFC_FIXBAUDRATE", eConfigurationParameter, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "9600", "115200", "115200"},
    {556, UINT8, 1, kFlash, "KM09_CUSTOMER_IFC_SLAVEADDRESS", eConfigurationParameter, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0x02", "0x7F", "0x02"},
    {557, UINT8, 1, kFlash, "KM09_CUSTOMER_IFC_MAXSLAVEADDRESS", eConfigurationParameter, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0x02", "0x7F", "0x02"},
    {560, UINT16, 20, kFlash, "KM09_LOG_PARAM_SET_IDs", eConfigurationParameter, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "65535", "0"},
    {561, UINT8, 20, kFlash, "KM09_LOG_PARAM_SET_SUBIDs", eConfigurationParameter, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "255", "0"},
    {562, UINT32, 1, kFlash, "KM09_LOG_PARAM_SET_MSCYCLETIME", eConfigurationParameter, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "100000", "0"},
    {563, UINT16, 20, kFlash, "KM09_LOG_PARAM_IDs", eConfigurationParameter, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "65535", "0"},
    {564, UINT8, 20, kFlash, "KM09_LOG_PARAM_SUBIDs", eConfigurationParameter, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "255", "0"},
    {565, UINT32, 20, kFlash, "KM09_LOG_PARAM_MSCYCLETIMEs", eConfigurationParameter, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "100000", "0"},
    {570, UINT8, 1, kNoSegment, "KM09_LOG_SerialServiceIfc", eConfigurationParameter, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "1", "1"},
    {571, UINT8, 1, kNoSegment, "KM09_LOG_SerialCustomerIfc", eConfigurationParameter, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "1", "1"},
    {572, UINT8, 1, kNoSegment, "KM09_LOG_EthernetIfc", eConfigurationParameter, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "1", "1"},
    {573, UINT32, 1, kNoSegment, "KM09_LOG_BusLogFilesize", eConfigurationParameter, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "1000", "100000", "1000"},
    {111, UINT32, 1, kNoSegment, "GENERATOR_VUVUD_STATE", eSetPoint, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "1", "0"},
    {600, UINT8, 1, kNoSegment, "KM09_VUVUD_ON_TIME_COUNTER_RESET", eCommand, 1, 2, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "1", "0"},
    {601, UINT32, 1, kSram, "KM09_VUVUD_ON_TIME_COUNTER", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {602, UINT32, 1, kPowerFail, "KM09_VUVUD_ON_TIME_COUNTER_BACKUP", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {603, UINT32, 1, kSram, "KM09_VUVUD_CYCLE_COUNTER", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {604, UINT32, 1, kPowerFail, "KM09_VUVUD_CYCLE_COUNTER_BACKUP", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {605, UINT8, 1, kNoSegment, "KM09_VUVUD_CYCLE_COUNTER_RESET", eCommand, 1, 2, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "1", "0"},
    {610, UINT8, 1, kNoSegment, "KM09_OPERATING_HOUR_COUNTER_RESET", eCommand, 1, 3, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "1", "0"},
    {611, UINT32, 1, kSram, "KM09_OPERATING_HOUR_COUNTER", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {612, UINT32, 1, kPowerFail, "KM09_OPERATING_HOUR_COUNTER_BACKUP", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
};

// The test application's own rows: set point and actual value, generator
// state, one test parameter per kind, per storage segment and per data type.
// 1001 is locked by the write-protect flags 0x01 and 0x08; only 1001 and
// 1200 to 1203 go into recipes.
const ParameterDefinition kTestApplicationRows[] = {
    {1001, UINT16, 1, kSram, "SetPoint", eSetPoint, 1, 2, nullptr, 0, 2, 0, 9, 0, 0, 0, "0", "1000", "0"},
    {1002, UINT16, 1, kNoSegment, "ActualValue", eResult, 1, 2, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "65535", "1000"},
    {1003, UINT32, 1, kNoSegment, "GeneratorState", eResult, 1, 2, "cop://1/2/5000/0/Unsigned32", eRemoteSdoSyncRead, 2, 0, 0, 0, 0, 1, "0", "4294967295", "22"},
    {1005, TIME96, 1, kNoSegment, "DateToday", eResult, 1, 6, nullptr, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr, "1239667200"},
    {1100, UINT32, 1, kFlash, "eConfigurationParameter", eConfigurationParameter, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "1000", "0"},
    {1101, UINT32, 1, kEeprom3, "eSetPoint", eSetPoint, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "1000", "0"},
    {1102, UINT32, 1, kSram, "eNonVolatileSetPoint", eSetPoint, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "1000", "0"},
    {1103, UINT32, 1, kNoSegment, "eResult", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "1000", "0"},
    {1104, UINT32, 1, kNoSegment, "eDiagnostic", eDiagnostic, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "1000", "0"},
    {1105, UINT32, 1, kSram, "eNonVolatileDiagnostic", eDiagnostic, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "1000", "0"},
    {1200, UINT32, 1, kFlash, "FLASH_SEGMENT_TEST_PARAM", eConfigurationParameter, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 0, "0", "1000", "0"},
    {1201, UINT32, 1, kEeprom3, "EEPROM_SEGMENT_TEST_PARAM", eSetPoint, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 0, "0", "1000", "0"},
    {1202, UINT32, 1, kSram, "SRAM_SEGMENT_TEST_PARAM", eSetPoint, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 0, "0", "1000", "0"},
    {1203, UINT32, 1, kNoSegment, "DEFAULT_ID_TEST_PARAM", eSetPoint, 1, 1, nullptr, 0, 2, 1200, 0, 0, 0, 0, "0", "1000", "0"},
    {1204, UINT32, 1, kNoSegment, "DEFAULT_ID_TEST_RANGE", eSetPoint, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "123", "432", "0"},
};

// The process data (2000..2199) stand here in the table.

const ParameterDefinition kTestTypeRows[] = {
    {3000, IND, 1, kNoSegment, "TEST_IND", eResult, 1, 1, nullptr, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr, "0"},
    {3001, UINT8, 1, kNoSegment, "TEST_UINT8", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "255", "0"},
    {3002, UINT16, 1, kNoSegment, "TEST_UINT16", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "65535", "0"},
    {3003, UINT32, 1, kNoSegment, "TEST_UINT32", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {3004, SINT8, 1, kNoSegment, "TEST_SINT8", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "-128", "127", "0"},
    {3005, SINT16, 1, kNoSegment, "TEST_SINT16", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "-32768", "32767", "0"},
    {3006, SINT32, 1, kNoSegment, "TEST_SINT32", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "-2147483648", "2147483647", "0"},
    {3007, FLOAT32, 1, kNoSegment, "TEST_FLOAT32", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "-1E+37", "1E+37", "0"},
    {3008, FLOAT64, 1, kNoSegment, "TEST_FLOAT64", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "-1E+37", "1E+37", "0"},
    {3009, FILE_SIZE, 1, kNoSegment, "TEST_FSIZE", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {3010, TIME96, 1, kNoSegment, "TEST_TIM96", eResult, 1, 1, nullptr, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr, "1239667200"},
    {3011, VECTOR, 1, kNoSegment, "TEST_VECTOR", eResult, 1, 1, nullptr, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr, "0"},
    {4000, UINT8, 1, kNoSegment, "KM09_GENERATOR_STATUS", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "255", "0"},
};

// The SOP_ controls (6001..6008, 7001..7008) end the table.

// One member table of a CAN line: base + offset, prefix + suffix.
struct CanMemberRow {
    // Appended to the line's prefix, so that "NODEID" becomes SYSCAN_NODEID on one line and
    // MODCAN_NODEID on the other.
    const char* suffix;
    int dataType;
    // Number of values held under the one parameter index: 127 for the per-node lists, 1 for a
    // value that stands for the whole line.
    int elementCount;
};

// Position counts here: appendPlatformCanMembers adds it to the line's base, so NODEID is base +
// 1, NODESTATE base + 11 and REAL_NODESTATE base + 13. An entry put in the middle moves those
// behind it on both lines at once. The lists of 127 have room for each possible CANopen node id, 1
// to 127.
const CanMemberRow kCanMemberRows[kPlatformCanMemberRows] = {
    {"NUMBER_OF_MEMBERS", UINT8, 1}, {"NODEID", UINT8, 127},         {"DEVICETYPE", UINT32, 127},
    {"DEVICETYPEZQ", UINT32, 127},   {"PRODUCTCODE", UINT32, 127},   {"REVISIONNUMBER", UINT32, 127},
    {"SERIALNUMBER", UINT32, 127},   {"VENDORID", UINT32, 127},      {"SOFTWAREVERSION", UINT32, 127},
    {"BUILDNUMBER", UINT32, 127},    {"HARDWAREVERSION", UINT32, 127}, {"NODESTATE", UINT8, 127},
    {"TASKSTATE", UINT8, 1},         {"REAL_NODESTATE", UINT8, 127},
};

// Objects of node 1 on the system CAN line that carry the process data.
constexpr std::uint16_t kSetValueObject = 0xA100;      // set values, by SDO
// Sub-indices are dealt out in three blocks: 1 to 3 for the DSP_MASTER_ values, 12 for each RF
// module from 4 on, and the DC modules from 0x64 (100). Eight RF modules end exactly at 4 + 12 * 7
// + 11 = 99; a ninth would run into the DC block.
constexpr std::uint16_t kMeasuredValueObject = 0xA580; // 16-bit measured values, process image
// Six sub-indices for each RF module, without gaps: module 1 has 1 to 6, module 2 has 7 to 12.
constexpr std::uint16_t kTemperatureObject = 0xA4C0;   // 8-bit temperatures, process image
// Used on both CAN lines, unlike the other three objects: appendPlatformSopControls is given the
// line and the node, while the process data keep to one node of the system line.
constexpr std::uint16_t kSopControlObject = 0xA040;    // LED, bar and pictogram controls

// One row of an RF module: its suffix, type and where its object lies
// (sub-index base s = 4 + 12 (n - 1) for A580, t = 1 + 6 (n - 1) for A4C0,
// 5 + n for the control mode on A100).
enum class RfSubindex { ControlMode, Measured, Temperature };

// Describes a row once for all RF modules. appendPlatformProcessData supplies the module number,
// which fixes the name prefix and the start of the sub-index block; the row itself adds only what
// is the same in each module.
struct RfModuleRow {
    const char* suffix;
    int dataType;
    // Chooses both the object and the sub-index formula, and through the object also whether the
    // row becomes a set point or a result.
    RfSubindex base;
    // Added to the module's s or t. It is not read for RfSubindex::ControlMode, whose sub-index
    // depends on the module number alone, so a second row of that sort would land on the same
    // sub-index.
    int offset;
};

// Array order gives the parameter index, while offset gives the place in the object; the two are
// independent. ARC_COUNTER1 is the eleventh row but has offset 3, right behind U_ABSORBER2,
// because the temperatures between them lie in another object. Measured offsets have to stay
// within 0 to 11 and temperature offsets within 0 to 5, or a module's values overlap those of the
// next one. CONTROL_MODE_DC is a Measured row and so becomes a result, whereas CONTROL_MODE
// becomes a set point.
const RfModuleRow kRfModuleRows[kPlatformRfModuleRows] = {
    {"CONTROL_MODE", UINT16, RfSubindex::ControlMode, 0},
    {"STATUS", UINT16, RfSubindex::Measured, 0},
    {"U_ABSORBER1", UINT16, RfSubindex::Measured, 1},
    {"U_ABSORBER2", UINT16, RfSubindex::Measured, 2},
    {"T_ABSORBER1", UINT8, RfSubindex::Temperature, 0},
    {"T_ABSORBER2", UINT8, RfSubindex::Temperature, 1},
    {"T_MODULE1", UINT8, RfSubindex::Temperature, 2},
    {"T_MODULE2", UINT8, RfSubindex::Temperature, 3},
    {"T_MODULE3", UINT8, RfSubindex::Temperature, 4},
    {"T_MODULE4", UINT8, RfSubindex::Temperature, 5},
    {"ARC_COUNTER1", UINT16, RfSubindex::Measured, 3},
    {"ARC_ENERGY1", UINT16, RfSubindex::Measured, 4},
    {"ARC_DENSITY1", UINT16, RfSubindex::Measured, 5},
    {"ARC_COUNTER2", UINT16, RfSubindex::Measured, 6},
    {"ARC_ENERGY2", UINT16, RfSubindex::Measured, 7},
    {"ARC_DENSITY2", UINT16, RfSubindex::Measured, 8},
    {"CONTROL_MODE_DC", UINT16, RfSubindex::Measured, 9},
    {"NV_U_DC1", UINT16, RfSubindex::Measured, 10},
    {"NV_U_DC2", UINT16, RfSubindex::Measured, 11},
};

// Position gives both the parameter index and the sub-index within a DC module. The bound has to
// equal the number of names: with a larger one the remaining pointers would be null, and appending
// a null pointer to a std::string is undefined behaviour.
const char* const kDcModuleSuffixes[kPlatformDcModuleRows] = {"STATUS", "AV_U_B1", "AV_U_B2", "AV_I_B1", "AV_I_B2"};

// Entry k - 1 names control k, whose sub-index is k, so the reserved names hold their places:
// without SOP_RESERVED1, SOP_RESERVED2 would move from sub-index 8 to 7. As with the DC suffixes,
// the bound has to match the number of names.
const char* const kSopControlNames[kPlatformSopControls] = {
    "SOP_LED_CTRL",        "SOP_BAR1_CTRL",        "SOP_BAR2_CTRL", "SOP_BAR3_CTRL",
    "SOP_PICTOGRAM1_CTRL", "SOP_PICTOGRAM2_CTRL", "SOP_RESERVED1", "SOP_RESERVED2",
};

// The member table of a CAN line: base + offset, prefix + suffix.
void appendPlatformCanMembers(ParameterRowTable* table, std::uint16_t base, const char* prefix) {
    // Both lines run through the same list, so their tables have the same layout and differ only
    // in base and prefix. The two bases must lie at least kPlatformCanMemberRows apart, or the
    // index ranges overlap.
    for (int offset = 0; offset < kPlatformCanMemberRows; ++offset) {
        const CanMemberRow& member = kCanMemberRows[offset];
        // The sum is computed as int and narrowed to 16 bits again, so the base has to leave room
        // for the last offset below 65536. The closing 6 is the write level, the same as in most
        // fixed result rows.
        ParameterDefinition& row = ParameterRowTable_add(table, static_cast<std::uint16_t>(base + offset),
                                                         member.dataType, std::string(prefix) + member.suffix, 6);
        // Only the element count and the remote mode are set here; the other columns stay as
        // ParameterRowTable_add filled them. The reference is used for the row just added and
        // dropped before the next one is added, so nothing depends on earlier rows keeping their
        // place in memory.
        row.elementCount = member.elementCount;
        // No mapping is set beside it: unlike the process data and the SOP_ controls, these rows
        // are given no CANopen object here.
        row.remoteMode = eRemoteSdo;
    }
}

// One process-data row of node 1 on the system CAN line: set values
// (kind 3, write level 2, by SDO) or measured values (kind 4, write
// level 7, from the process image).
void appendPlatformProcessValue(ParameterRowTable* table, std::uint16_t index, std::string name, int dataType,
                                std::uint16_t object, int subindex) {
    // The object alone decides the direction, and write level, kind and remote mode below all
    // follow from this flag, so they cannot contradict each other. A value moved to or from
    // kSetValueObject changes all three with it.
    const bool setValue = object == kSetValueObject;
    // The name was put together by the caller at run time and is moved in; the caller keeps no
    // copy of it, so the text has to live on in the table.
    ParameterDefinition& row = ParameterRowTable_add(table, index, dataType, std::move(name),
                                                     setValue ? AccessLevel{2} : kAccessLevelApplication);
    // A set value can be commanded from outside, a measured one is only reported; the write levels
    // 2 and 7 chosen above go with that.
    row.kind = setValue ? eSetPoint : eResult;
    row.mapping = ParameterRowTable_mapping(table, kPlatformSystemCanLine, kPlatformProcessDataNode, object,
                                            static_cast<std::uint8_t>(subindex), dataType);
    // The board files are written from these rows (PlatformConfigFiles.h) and sort them into PDO
    // directions by remote mode. A change here therefore also alters the slave assignment list and
    // what the simulated slave sends or receives.
    row.remoteMode = setValue ? eRemoteSdo : eRemoteNetworkVariable;
    // Narrows the 16-bit rows to the limit shared by all process data; the UINT8 temperatures keep
    // the maximum that ParameterRowTable_add gave them.
    if (dataType == UINT16)
        row.maximum = kPlatformProcessDataMaximum16;
}

// Appends the process data as one unbroken run of indices: the master's set values and measured
// values, then all rows of RF module 1, module 2 and so on, then the DC modules in the same
// manner. Indices count straight through while sub-indices start anew for each object, which is
// why the two are tracked separately.
void appendPlatformProcessData(ParameterRowTable* table) {
    // Sub-indices 1 to 5 of the set-value object, in this order. The RF modules' control modes
    // follow from 6 on, so a sixth name here would collide with RF_MODULE1_CONTROL_MODE unless the
    // 5 + n below grows as well.
    static const char* const kMasterSetValues[] = {"CONTROL_MODE", "NV_PI", "NV_PR", "NV_PULSE_FREQUENCY",
                                                   "NV_PULSE_DUTY_CYCLE"};
    // Sub-indices 1 to 3 of the measured-value object; a fourth name would take sub-index 4, which
    // is RF_MODULE1_STATUS.
    static const char* const kMasterMeasured[] = {"STATUS", "AV_PI", "AV_PR"};
    // The only source of parameter indices in this function: each appended row takes the current
    // value and advances it by one. The order of the loops is thus part of the numbering that
    // clients of the parameters see.
    std::uint16_t index = kPlatformProcessDataFirst;
    int subindex = 1;
    // Takes the first five indices, kPlatformProcessDataFirst + 0 to + 4.
    for (const char* suffix : kMasterSetValues) {
        appendPlatformProcessValue(table, index++, std::string("DSP_MASTER_") + suffix, UINT16, kSetValueObject,
                                   subindex++);
    }
    // Measured values lie in another object, so their sub-indices start again at 1, while the
    // parameter index runs on: DSP_MASTER_STATUS is kPlatformProcessDataFirst + 5 with sub-index
    // 1.
    subindex = 1;
    for (const char* suffix : kMasterMeasured) {
        appendPlatformProcessValue(table, index++, std::string("DSP_MASTER_") + suffix, UINT16,
                                   kMeasuredValueObject, subindex++);
    }
    // Each module takes 19 indices. Module 1 starts at kPlatformProcessDataFirst + 8, behind the
    // eight master rows, and module 2 at + 27. More modules would push the DC modules' indices up
    // by 19 each.
    for (int n = 1; n <= kPlatformRfModules; ++n) {
        const std::string prefix = "RF_MODULE" + std::to_string(n) + "_";
        // First measured sub-index of the module, behind the three master values: 4 for module 1,
        // 16 for module 2. The factor 12 is the number of Measured rows in kRfModuleRows and has
        // to grow with them.
        const int s = 4 + 12 * (n - 1);
        // First temperature sub-index: 1 for module 1, 7 for module 2. The factor 6 is the number
        // of Temperature rows.
        const int t = 1 + 6 * (n - 1);
        for (const RfModuleRow& row : kRfModuleRows) {
            // Each case appends exactly one row and advances the index. There is no default, so a
            // new RfSubindex value needs a case of its own here; without it the row would be left
            // out and the indices behind it would move down by one.
            switch (row.base) {
            case RfSubindex::ControlMode:
                // One control mode for each module, behind the master's five set values: module 1
                // has sub-index 6, module 2 has 7.
                appendPlatformProcessValue(table, index++, prefix + row.suffix, row.dataType, kSetValueObject,
                                           5 + n);
                break;
            case RfSubindex::Measured:
                // Worked for ARC_COUNTER1 of module 2: s is 16 and the offset 3, so sub-index 19;
                // its index is kPlatformProcessDataFirst + 27 + 10.
                appendPlatformProcessValue(table, index++, prefix + row.suffix, row.dataType,
                                           kMeasuredValueObject, s + row.offset);
                break;
            case RfSubindex::Temperature:
                // Worked for T_MODULE1 of module 2: t is 7 and the offset 2, so sub-index 9; its
                // index is kPlatformProcessDataFirst + 27 + 6.
                appendPlatformProcessValue(table, index++, prefix + row.suffix, row.dataType, kTemperatureObject,
                                           t + row.offset);
                break;
            }
        }
    }
    // A fixed start rather than one derived from the number of RF modules, so the DC sub-indices
    // stay put when that number changes. It has to stay above the last RF sub-index, 4 + 12 *
    // kPlatformRfModules - 1.
    constexpr int kFirstDcSubindex = 0x64;
    // DC modules carry measured values only, so one formula serves all their rows and no switch is
    // needed.
    for (int n = 1; n <= kPlatformDcModules; ++n) {
        const std::string prefix = "DC_MODULE" + std::to_string(n) + "_";
        for (int offset = 0; offset < kPlatformDcModuleRows; ++offset) {
            // With five rows a module, module 1 has sub-indices 100 to 104 and module 2 has 105 to
            // 109; AV_U_B2 of module 2 is 100 + 5 + 2 = 107.
            appendPlatformProcessValue(table, index++, prefix + kDcModuleSuffixes[offset], UINT16,
                                       kMeasuredValueObject,
                                       kFirstDcSubindex + kPlatformDcModuleRows * (n - 1) + offset);
        }
    }
}

// The SOP_ controls of one line: index base + k, sub-index k.
void appendPlatformSopControls(ParameterRowTable* table, std::uint16_t base, std::uint8_t line, std::uint8_t node,
                               const char* nameSuffix) {
    // Counts from 1 because k is also the sub-index, and sub-index 0 of a CANopen array holds its
    // number of entries. The first parameter is therefore base + 1, and the base itself is not
    // used as an index.
    for (int k = 1; k <= kPlatformSopControls; ++k) {
        // The name suffix keeps the two lines apart: the same entry gives SOP_LED_CTRL with "" and
        // SOP_LED_CTRL2 with "2". The closing 1 is the write level, lower than the 2 of the
        // process set values.
        ParameterDefinition& row =
            ParameterRowTable_add(table, static_cast<std::uint16_t>(base + k), UINT8,
                                  std::string(kSopControlNames[k - 1]) + nameSuffix, 1);
        // Object and sub-index are the same for both lines; only line and node in the mapping tell
        // the two sets of controls apart.
        row.mapping = ParameterRowTable_mapping(table, line, node, kSopControlObject, static_cast<std::uint8_t>(k),
                                                UINT8, 1);
        // Controls are written to the object, so they take the same remote mode as the set values,
        // not the network-variable mode of the measured ones.
        row.remoteMode = eRemoteSdo;
    }
}

// Single owner of the finished rows. They are built on the first call, not at program start, and
// are constant from then on.
const ParameterRowTable& platformTable() {
    // A function-local static: the language has the initialiser run once even when several threads
    // make the first call together, and the table then lasts until the program ends. The views
    // handed out below need that, since they refer to its rows.
    static const ParameterRowTable table = [] {
        ParameterRowTable t;
        // The appends run in table order, and CParameterDictionary_build receives the rows in that
        // order. It is not the order of the indices: 396 stands between 3 and 5, and 337 comes
        // before 105. Code that walks the table must therefore not assume ascending indices.
        ParameterRowTable_append(&t, kIdentityAndUpdateRows);
        appendPlatformCanMembers(&t, kPlatformSystemCanMembersBase, "SYSCAN_");
        appendPlatformCanMembers(&t, kPlatformModuleCanMembersBase, "MODCAN_");
        ParameterRowTable_append(&t, kServiceRows);
        ParameterRowTable_append(&t, kTestApplicationRows);
        // Stands between the test application's rows and the type test rows, where the note among
        // the constant arrays places 2000 to 2199.
        appendPlatformProcessData(&t);
        ParameterRowTable_append(&t, kTestTypeRows);
        // The two calls need bases at least kPlatformSopControls apart, so that their index ranges
        // stay separate.
        appendPlatformSopControls(&t, kPlatformSystemSopBase, kPlatformSystemCanLine, kPlatformProcessDataNode, "");
        appendPlatformSopControls(&t, kPlatformModuleSopBase, kPlatformModuleCanLine, kPlatformModuleSopNode, "2");
        return t;
    }();
    return table;
}

}  // namespace

// Hands out a view of the shared table, not a table of its own, so repeated calls are cheap and
// see the same rows. The first call from anywhere triggers the build.
PlatformDictionaryTable PlatformParameterDictionary_table(void) { return ParameterRowTable_view(&platformTable()); }

// Creates the parameters in the given manager and passes on the result of
// CParameterDictionary_build unchanged. The rows come through the same view that other users of
// the table get, so the dictionary and whatever is derived from the view agree.
std::uint16_t PlatformParameterDictionary_createParameters(CParameterManager* manager) {
    const PlatformDictionaryTable table = PlatformParameterDictionary_table();
    return CParameterDictionary_build(manager, table.rows, table.count);
}

// The installer below registers the address of this object, so it needs static lifetime. It stands
// before the installer because objects of one source file are initialised from top to bottom.
// Registration passes on only this address and the function in it, not the rows.
const ParameterDictionarySource kPlatformDictionarySource = {PlatformParameterDictionary_createParameters};

namespace {

// Installed when the program starts, so that the program has its dictionary
// before its parameter manager is created.
[[maybe_unused]] const bool kPlatformDictionaryInstalled =
    (CParameterDictionary_setSource(&kPlatformDictionarySource), true);

}  // namespace
