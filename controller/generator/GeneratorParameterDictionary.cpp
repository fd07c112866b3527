/*
 * Holds the generator's own parameter rows as constant arrays and joins them with the rows
 * generated for its CAN slaves into one dictionary table. A static initializer at program start
 * registers kGeneratorDictionary, whose callback createGeneratorParameters asks
 * GeneratorParameterDictionary_table for the table and passes its rows and count to
 * CParameterDictionary_build for the given manager. The table is put together on the first request
 * and kept in a function-local static, so later requests use the same one. Its four blocks are
 * appended by ascending index range: platform, process image, application, SDO.
 */
#include "generator/GeneratorParameterDictionary.h"

#include "base/CDataType.h"
#include "generator/GeneratorDeviceFamilies.h"
#include "model/CParameterDictionary.h"
#include "model/ParameterManagerDefs.h"
#include "model/ParameterRowSegments.h"
#include "model/ParameterRowTable.h"
#include "model/ParameterTypes.h"

// The generator's dictionary in table order. Columns as ParameterDefinition:
// index, type, count, segment, name, kind, read level, write level, CANopen
// mapping, remote mode, limit count, linked parameter, write-lock mask,
// writable without control, always notify, recipe excluded, minimum,
// maximum, default.
//
// Defaults chosen for this device: the CANopen vendor id (9), the factory
// password of access level 2 (406, never logged), and the service network
// 192.168.100.0/24 with the device at .10, the gateway at .1 and the TFTP
// server at .2 (500 to 502, 25).
//
// Values that the master DSP board or the application produce (5103 to 5105,
// 5110, 5112) have write level 6, so that no interface session can forge
// them.
const ParameterDefinition kGeneratorPlatformRows[] = {
    // --- controller identity, platform and system CAN members ---------------------------------------------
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
    {40, UINT8, 1, kNoSegment, "SYSCAN_NUMBER_OF_MEMBERS", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "255", "0"},
    {41, UINT8, 127, kNoSegment, "SYSCAN_NODEID", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "255", "0"},
    {42, UINT32, 127, kNoSegment, "SYSCAN_DEVICETYPE", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {43, UINT32, 127, kNoSegment, "SYSCAN_DEVICETYPEZQ", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {44, UINT32, 127, kNoSegment, "SYSCAN_PRODUCTCODE", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {45, UINT32, 127, kNoSegment, "SYSCAN_REVISIONNUMBER", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {46, UINT32, 127, kNoSegment, "SYSCAN_SERIALNUMBER", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {47, UINT32, 127, kNoSegment, "SYSCAN_VENDORID", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {48, UINT32, 127, kNoSegment, "SYSCAN_SOFTWAREVERSION", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {49, UINT32, 127, kNoSegment, "SYSCAN_BUILDNUMBER", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {50, UINT32, 127, kNoSegment, "SYSCAN_HARDWAREVERSION", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {51, UINT8, 127, kNoSegment, "SYSCAN_NODESTATE", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "255", "0"},
    {52, UINT8, 1, kNoSegment, "SYSCAN_TASKSTATE", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "255", "0"},
    {53, UINT8, 127, kNoSegment, "SYSCAN_REAL_NODESTATE", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "255", "0"},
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
    {602, UINT32, 1, kFlash, "KM09_VUVUD_ON_TIME_COUNTER_BACKUP", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {603, UINT32, 1, kSram, "KM09_VUVUD_CYCLE_COUNTER", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {604, UINT32, 1, kFlash, "KM09_VUVUD_CYCLE_COUNTER_BACKUP", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {605, UINT8, 1, kNoSegment, "KM09_VUVUD_CYCLE_COUNTER_RESET", eCommand, 1, 2, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "1", "0"},
    {610, UINT8, 1, kNoSegment, "KM09_OPERATING_HOUR_COUNTER_RESET", eCommand, 1, 2, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "1", "0"},
    {611, UINT32, 1, kSram, "KM09_OPERATING_HOUR_COUNTER", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
    {612, UINT32, 1, kFlash, "KM09_OPERATING_HOUR_COUNTER_BACKUP", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "4294967295", "0"},
};

// The count is taken from the array itself, so adding or removing a platform row changes it
// without a second edit; the block has 119 rows as it stands. The division is done here because
// the array gets its bound from the initializer above, and sizeof needs that bound. It counts
// rows, not stored elements: parameter 31 is one row with 200 elements, parameter 41 one row with
// 127. It is not the highest index either, which is 612, because the numbering has gaps, for
// example 19, 20, 28 and 29.
const std::size_t kGeneratorPlatformRowCount = sizeof kGeneratorPlatformRows / sizeof kGeneratorPlatformRows[0];

// The master DSP, module DSP and high-voltage supply process-image rows
// (1000 to 1179, GeneratorDeviceFamilies.h) stand here in the table.

const ParameterDefinition kGeneratorApplicationRows[] = {
    // --- generator application (SPI, Profibus, soft oscilloscope, fan counters) --------------------------
    {5100, UINT16, 1, kNoSegment, "QR77_SPI_NOMINAL_VALUE_PI", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5101, UINT16, 1, kNoSegment, "QR77_SPI_NOMINAL_VALUE_PR", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5102, UINT16, 1, kNoSegment, "QR77_SPI_CONTROL_MODE", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5103, UINT16, 1, kNoSegment, "QR77_SPI_ACTUAL_VALUE_PI", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5104, UINT16, 1, kNoSegment, "QR77_SPI_ACTUAL_VALUE_PR", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5105, UINT16, 1, kNoSegment, "QR77_SPI_STATUS", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5106, UINT16, 1, kNoSegment, "QR77_SPI_NOMINAL_VALUE_CH3", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5107, UINT16, 1, kNoSegment, "QR77_SPI_NOMINAL_VALUE_CH4", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5108, UINT16, 1, kNoSegment, "QR77_PROFIBUS_ADDRESS", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5109, UINT16, 1, kNoSegment, "QR77_CAN_NODE_ID", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5110, UINT8, 1, kNoSegment, "QR77_SYSTEM_STATUS", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "0"},
    {5111, UINT16, 1, kNoSegment, "QR77_PREV_ILC_IN_SAFE_MODE", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5112, UINT8, 1, kFlash, "QR77_NR_OF_12KW_MODULES", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "1"},
    {5113, UINT8, 1, kFlash, "QR77_NR_OF_DISCARD_PB_PACKAGES", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "2"},
    {5114, UINT8, 1, kNoSegment, "QR77_INTERFACE_ID_PB", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "5"},
    {5115, UINT8, 1, kNoSegment, "QR77_GENERATOR_STATUS", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "0"},
    {5116, UINT8, 1, kNoSegment, "QR77_PROFIBUS_CONNECTION_STATUS", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "0"},
    {5117, UINT16, 1, kNoSegment, "QR77_SPI_MASTER_HEADER", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5118, UINT16, 1, kNoSegment, "QR77_SPI_SLAVE_HEADER", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5119, UINT16, 1, kNoSegment, "QR77_SPI_MASTER_CHECKSUM", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5120, UINT16, 1, kNoSegment, "QR77_SPI_SLAVE_CHECKSUM", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5121, UINT8, 1, kNoSegment, "QR77_SPI_PROTOCOL_ERROR_DETECTED", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "0"},
    {5122, UINT8, 1, kNoSegment, "QR77_SPI_CHECKSUM_ERROR_DETECTED", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "0"},
    {5123, UINT8, 1, kNoSegment, "QR77_PB_OP_STATE_WOLK3", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "0"},
    {5124, UINT8, 1, kNoSegment, "QR77_PB_OP_STATE_GEN", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "0"},
    {5125, UINT8, 1, kNoSegment, "QR77_PB_OP_STATE_GEN_SHUT_OFF", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "0"},
    {5126, UINT8, 1, kFlash, "QR77_PB_ACTIVATE_WATCHDOG", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "0"},
    {5127, UINT8, 1, kNoSegment, "QR77_APPLICATION_STATUS_PB", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "0"},
    {5128, UINT8, 1, kNoSegment, "QR77_APPLICATION_STATUS_SPI", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "0"},
    {5129, UINT8, 1, kNoSegment, "QR77_APPLICATION_STATUS_SYSTEM_CAN", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "0"},
    {5130, UINT8, 1, kNoSegment, "QR77_PB_MDF_STATUS", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "0"},
    {5131, UINT8, 1, kNoSegment, "QR77_SPI_CONNECTION_STATUS", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "0"},
    {5132, UINT32, 1, kNoSegment, "QR77_LOG_PARAM_CYCLETIME_LOCAL", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "4294967295", "0"},
    {5133, UINT32, 1, kNoSegment, "QR77_LOG_PARAM_CYCLETIME_REMOTE", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "5", "0"},
    {5134, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_TRIGGER_EVENT_LOCAL", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5135, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_TRIGGER_EVENT_REMOTE", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5136, UINT8, 1, kNoSegment, "QR77_LOG_PARAM_TRIGGERED_EVENT_OCCURED_LOCAL", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "0"},
    {5137, UINT8, 1, kNoSegment, "QR77_LOG_PARAM_TRIGGERED_EVENT_OCCURED_REMOTE", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "0"},
    {5138, UINT8, 1, kNoSegment, "QR77_LOG_PARAM_DATASET_READY_LOCAL", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "0"},
    {5139, UINT8, 1, kNoSegment, "QR77_LOG_PARAM_DATASET_READY_REMOTE", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "0"},
    {5140, UINT8, 1, kNoSegment, "QR77_LOG_PARAM_SELECT_FILE", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "1"},
    {5141, UINT8, 1, kNoSegment, "QR77_LOG_PARAM_FILE_SELECTION_READY", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "255", "0"},
    {5142, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_MODULE_ID_TRIGGERED", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5143, UINT16, 1, kNoSegment, "QR77_SPI_LOGGING_CMD", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5144, UINT16, 1, kNoSegment, "QR77_SPI_SYNC", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5145, UINT16, 1, kNoSegment, "QR77_SPI_LOGGING_TRIGGERED", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5146, UINT16, 1, kNoSegment, "QR77_SPI_LOGGING_CMD_CNF", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5147, UINT16, 1, kNoSegment, "QR77_SPI_SYNC_CNF", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5148, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PI_1_DSP_1", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5149, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PI_2_DSP_1", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5150, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PR_1_DSP_1", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5151, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PR_2_DSP_1", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5152, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PI_1_DSP_2", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5153, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PI_2_DSP_2", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5154, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PR_1_DSP_2", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5155, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PR_2_DSP_2", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5156, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PI_1_DSP_3", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5157, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PI_2_DSP_3", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5158, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PR_1_DSP_3", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5159, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PR_2_DSP_3", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5160, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PI_1_DSP_4", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5161, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PI_2_DSP_4", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5162, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PR_1_DSP_4", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5163, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PR_2_DSP_4", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5164, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PI_1_DSP_5", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5165, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PI_2_DSP_5", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5166, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PR_1_DSP_5", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5167, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PR_2_DSP_5", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5168, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PI_1_DSP_6", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5169, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PI_2_DSP_6", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5170, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PR_1_DSP_6", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5171, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PR_2_DSP_6", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5172, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PI_1_DSP_7", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5173, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PI_2_DSP_7", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5174, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PR_1_DSP_7", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5175, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PR_2_DSP_7", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5176, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PI_1_DSP_8", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5177, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PI_2_DSP_8", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5178, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PR_1_DSP_8", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5179, UINT16, 1, kNoSegment, "QR77_LOG_PARAM_PR_2_DSP_8", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5180, UINT16, 1, kNoSegment, "QR77_SPI_CONTROL_MODE_TOTAL", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5181, UINT16, 1, kNoSegment, "QR77_SPI_STATUS_TOTAL", eResult, 1, 1, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "65535", "0"},
    {5182, UINT8, 1, kNoSegment, "QR77_FAN_1_OPERATING_HOUR_COUNTER_RESET", eResult, 1, 2, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "1", "0"},
    {5183, UINT8, 1, kNoSegment, "QR77_FAN_2_OPERATING_HOUR_COUNTER_RESET", eResult, 1, 2, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "1", "0"},
    {5184, UINT8, 1, kNoSegment, "QR77_FAN_3_OPERATING_HOUR_COUNTER_RESET", eResult, 1, 2, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "1", "0"},
    {5185, UINT8, 1, kNoSegment, "QR77_FAN_4_OPERATING_HOUR_COUNTER_RESET", eResult, 1, 2, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "1", "0"},
    {5186, UINT32, 1, kSram, "QR77_FAN_1_OPERATING_HOUR_COUNTER", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "4294967295", "0"},
    {5187, UINT32, 1, kSram, "QR77_FAN_2_OPERATING_HOUR_COUNTER", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "4294967295", "0"},
    {5188, UINT32, 1, kSram, "QR77_FAN_3_OPERATING_HOUR_COUNTER", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "4294967295", "0"},
    {5189, UINT32, 1, kSram, "QR77_FAN_4_OPERATING_HOUR_COUNTER", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "4294967295", "0"},
    {5190, UINT32, 1, kFlash, "QR77_FAN_1_OPERATING_HOUR_COUNTER_BACKUP", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "4294967295", "0"},
    {5191, UINT32, 1, kFlash, "QR77_FAN_2_OPERATING_HOUR_COUNTER_BACKUP", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "4294967295", "0"},
    {5192, UINT32, 1, kFlash, "QR77_FAN_3_OPERATING_HOUR_COUNTER_BACKUP", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "4294967295", "0"},
    {5193, UINT32, 1, kFlash, "QR77_FAN_4_OPERATING_HOUR_COUNTER_BACKUP", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 1, 1, "0", "4294967295", "0"},
};

// The indexes run from 5100 to 5193 without a gap, so the count is 5193 - 5100 + 1 = 94. The 32
// rows from 5148 to 5179 keep a fixed pattern of four per DSP: index = 5148 + 4 * (DSP - 1) +
// offset, with offsets 0 to 3 for PI_1, PI_2, PR_1 and PR_2. PR_1 of DSP 3 is thus 5148 + 8 + 2 =
// 5158, and PR_2 of DSP 8 is 5148 + 28 + 3 = 5179. The eight groups match kGeneratorMaxModules, so
// a change of that limit concerns these rows as well.
const std::size_t kGeneratorApplicationRowCount =
    sizeof kGeneratorApplicationRows / sizeof kGeneratorApplicationRows[0];

// The master DSP, module DSP and high-voltage supply SDO rows (5194 to
// 8642) end the table.

GeneratorDictionaryTable GeneratorParameterDictionary_table(void) {
    // The lambda runs on the first call, and callers that arrive at the same time wait until it
    // has finished, so none of them sees a partly filled table. Later calls go straight to the
    // view. If building throws, the static stays uninitialized and the next call runs the lambda
    // again. Nothing called from inside the lambda may call GeneratorParameterDictionary_table,
    // because entering the initialization of a static again while it is running is undefined
    // behaviour. As the table is const, it has to be complete when the lambda returns; rows cannot
    // be added to it afterwards.
    static const ParameterRowTable table = [] {
        // Filling a local object lets the append functions, which need a pointer to a non-const
        // table, do their work while the static itself stays const. It also gives each run of the
        // lambda its own table: should an earlier run have been ended by an exception, the rows it
        // had already appended are gone with its t, and the new run cannot put the same indexes in
        // a second time.
        ParameterRowTable t;
        // The size is requested before the first append, so that it covers all four blocks at
        // once. kGeneratorDictionaryEntries is a figure of its own and is not computed from the
        // arrays in this function. The two arrays above supply 119 + 94 = 213 rows, and the
        // remainder comes from the slave families, so whoever adds or removes a row in one of the
        // four blocks should check this figure too, while the two row counts above adjust by
        // themselves.
        ParameterRowTable_reserve(&t, kGeneratorDictionaryEntries);
        // The platform block opens the table with indexes between 1 and 612, but it is not sorted:
        // 396 stands between 3 and 5, 337 and 338 come before 105, 99 follows 411, and 111 follows
        // 573. A lookup that relies on ascending indexes, such as a binary search, would therefore
        // miss rows in this table. The call passes the array without a count, and the array has no
        // end marker, so the length has to come from the array type; a plain pointer to the first
        // row would lose it.
        ParameterRowTable_append(&t, kGeneratorPlatformRows);
        // The slave families are appended in two steps because the application rows stand between
        // their process-image rows and their SDO rows: 1000 to 1179 here, then 5100 to 5193, then
        // 5194 to 8642. Joining both calls would move the application block out of its place. No
        // module count is passed, since the families define rows for eight module boards and eight
        // supplies however many are fitted. A generator with one module thus gets the same table
        // as one with eight, which is what allows a single static table to serve the whole
        // program.
        GeneratorDeviceFamilies_appendProcessImageRows(&t);
        // In this block the kind does not tell whether a row can be written, as every row is
        // eResult; the write level does. Parameter 5100 has write level 1, while 5103 has level 6.
        // All rows here also have always notify set. The fan rows are tied together by their
        // numbers: for fan n the reset is 5181 + n, the counter in kSram 5185 + n and its backup
        // in kFlash 5189 + n, so fan 3 uses 5184, 5188 and 5192. Keep these three groups in step
        // when fans are added or renumbered.
        ParameterRowTable_append(&t, kGeneratorApplicationRows);
        // The SDO rows close the table and start at 5194, directly after the last application row,
        // 5193. An application row added at the end of its block would take an index that already
        // belongs to a slave, so new application parameters need numbers outside 5194 to 8642.
        // This function only puts the blocks one after the other and compares no indexes; keeping
        // them unique across the four blocks is up to whoever edits the rows.
        GeneratorDeviceFamilies_appendSdoRows(&t);
        // The table is returned by value because t ends with the lambda; a pointer to it, or a
        // view made of it in here, would refer to an object that no longer exists. The static
        // receives the complete result, and only then is a view made of it, outside the lambda.
        return t;
    }();
    // The view is made from the static object, whose address stays the same for the rest of the
    // run, so a caller can keep using the view after this function has returned. Each call makes a
    // new view of the same table, without building any rows again. Treat a view as tied to the
    // static: it should not be used from destructors that run at program exit after the table
    // itself may have been destroyed.
    return ParameterRowTable_view(&table);
}

namespace {

// Reached through the pointer in kGeneratorDictionary, so its signature has to stay the one that
// ParameterDictionarySource expects. It keeps no state of its own and hands the manager on as it
// is, which means that a call for another manager works from the same shared table. The return
// value is the result of CParameterDictionary_build, unchanged; what it means is settled there,
// and a caller should read it by that function's rules.
std::uint16_t createGeneratorParameters(CParameterManager* manager) {
    // If nobody has asked for the table before, this call assembles the whole dictionary, so the
    // first use costs more than later ones. Building is finished before CParameterDictionary_build
    // starts, and the builder therefore never works on a table that is still growing. Rows and
    // count are taken from one view, which makes sure that they describe the same table.
    const GeneratorDictionaryTable table = GeneratorParameterDictionary_table();
    // The count has to be the one from the view, as it covers all four blocks;
    // kGeneratorPlatformRowCount and kGeneratorApplicationRowCount together stand for 213 rows
    // only. A row's position is not its parameter index: 396 is the fourth row and 5 the fifth.
    // Limits and defaults arrive as text, some decimal such as "9600" and some hexadecimal such as
    // "0x7F". In the two arrays above, VECTOR and TIME96 rows have limit count 0 and null limits,
    // while the numeric rows have limit count 2 and both limits set.
    return CParameterDictionary_build(manager, table.rows, table.count);
}

// This object must be defined before kGeneratorDictionaryInstalled, whose initializer passes its
// address on, and it has static storage so that the address stays valid after registration. The
// comma expression below drops the result of the registering call and yields true, which gives the
// constant a value and makes the call run during static initialization. The constant is never
// read, hence maybe_unused; deleting it would remove the registration. If this code is linked from
// a static library, the linker takes its object file only when something refers to a symbol in it,
// and without that the registration does not run.
const ParameterDictionarySource kGeneratorDictionary = {createGeneratorParameters};

// Installed when the program starts, so every program that links the
// dictionary has it before its parameter manager is created.
[[maybe_unused]] const bool kGeneratorDictionaryInstalled =
    (CParameterDictionary_setSource(&kGeneratorDictionary), true);

}  // namespace
