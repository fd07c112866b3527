// The generator's dictionary rows, read back through the parameter manager
// at level 7 against the rows as listed for review (index | name | type |
// count | segment | kind | read/write | limits | default | flags, with N =
// always notify and W = writable without control), and the stored rows
// across a restart of the board.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GeneratorCanLine.h"
#include "generator/GeneratorParameterDictionary.h"
#include "adapter/OHardware.h"
#include "framework/Framework.h"
#include "base/CDataType.h"
#include "model/CParameter.h"
#include "model/CParameterManager.h"
#include "model/ParameterManagerDefs.h"
#include "model/ParameterStorageFormat.h"
#include "sim/SimBoard.h"
#include "sim/SimEeprom.h"
#include "testsupport/TestBoardRoot.h"
#include "testsupport/services/ManagerTeardown.h"

namespace {

namespace fs = std::filesystem;

// Controller identity, platform and system CAN members, in table order.
const char kPlatformRows[] = R"(
1|DEVICETYPEZQ|7|1|EEPROM 1|2|1/4|0 to 4294967295|0|-
2|PRODUCTCODE|7|1|EEPROM 1|2|1/4|0 to 4294967295|0|-
3|SERIALNUMBER|7|1|EEPROM 1|2|1/4|0 to 4294967295|0|-
396|SOFTWAREVERSION|4|1|-|4|1/6|-2147483648 to 2147483647|0|-
5|BUILDNUMBER_APPL|7|1|-|4|1/6|0 to 4294967295|0|-
6|REALBUILDNUMBER_APPL|95|1|-|4|1/6|-|"0"|-
7|DEVICETYPE|7|1|EEPROM 1|2|1/4|0 to 4294967295|0|-
8|DEVICENAME|95|1|EEPROM 1|2|1/4|-|"KM09"|-
9|VENDORID|7|1|EEPROM 1|2|1/4|0 to 4294967295|0x0000029A|-
10|REVISIONNUMBER|7|1|EEPROM 1|2|1/4|0 to 4294967295|0|-
11|HARDWAREVERSION|7|1|EEPROM 1|2|1/4|0 to 4294967295|0|-
12|BUILDDATE|95|1|-|4|1/6|-|"__DATE__ __TIME__"|-
13|KM09_BUILDNUMBER_KM09|7|1|-|4|1/6|0 to 4294967295|0|-
14|KM09_REALBUILDNUMBER_KM09|95|1|-|4|1/6|-|"0"|-
15|KM09_INTEGRATION_LEVEL|7|1|EEPROM 2|4|1/4|0 to 4294967295|0|-
16|KM09_RESCUE_SYSTEM_ACTIVITY|5|1|-|4|1/6|0 to 1|0|-
17|KM09_LINUX_VERSION|95|1|-|4|1/6|-|"0"|-
18|KM09_LINUX_RELEASE|95|1|-|4|1/6|-|"0"|-
21|KM09_SWUPDATE_CMD|5|1|-|3|1/1|0 to 255|0|N
22|KM09_SWUPDATE_STATE|5|1|-|4|1/6|0 to 255|0|-
23|KM09_SWUPDATE_USBFILE|95|1|-|4|1/2|-|"System.tar.bz2"|-
24|KM09_SWUPDATE_TFTPFILE|95|1|-|4|1/2|-|"System.tar.bz2"|-
25|KM09_SWUPDATE_TFTPSERVERIP|95|1|-|4|1/2|-|"192.168.100.2"|-
26|KM09_TOTAL_AMOUNT_FOR_DOWNLOAD|7|1|-|4|1/6|0 to 4294967295|0|-
27|KM09_CURRENT_AMOUNT_FOR_DOWNLOAD|7|1|-|4|1/6|0 to 4294967295|0|-
30|KM09_COMPONENT_COUNT|5|1|-|4|1/6|0 to 255|0|-
31|KM09_COMPONENT_DEVICETYPEZQ|7|200|-|4|1/6|0 to 4294967295|0|-
32|KM09_COMPONENT_PRODUCTCODE|7|200|-|4|1/6|0 to 4294967295|0|-
33|KM09_COMPONENT_ACT_SWVERSION|7|200|-|4|1/6|0 to 4294967295|0|-
34|KM09_COMPONENT_NEW_SWVERSION|7|200|-|4|1/6|0 to 4294967295|0|-
35|KM09_COMPONENT_UPDATEINDICATION|5|200|-|3|1/3|0 to 1|0|-
36|KM09_COMPONENT_ACT_BUILDNUMBER|7|200|-|4|1/6|0 to 4294967295|0|-
37|KM09_COMPONENT_HWVERSION|7|200|-|4|1/6|0 to 4294967295|0|-
38|KM09_COMPONENT_BOOTLOADER_ACTIVE|5|200|-|4|1/6|0 to 1|0|-
40|SYSCAN_NUMBER_OF_MEMBERS|5|1|-|4|1/6|0 to 255|0|-
41|SYSCAN_NODEID|5|127|-|4|1/6|0 to 255|0|-
42|SYSCAN_DEVICETYPE|7|127|-|4|1/6|0 to 4294967295|0|-
43|SYSCAN_DEVICETYPEZQ|7|127|-|4|1/6|0 to 4294967295|0|-
44|SYSCAN_PRODUCTCODE|7|127|-|4|1/6|0 to 4294967295|0|-
45|SYSCAN_REVISIONNUMBER|7|127|-|4|1/6|0 to 4294967295|0|-
46|SYSCAN_SERIALNUMBER|7|127|-|4|1/6|0 to 4294967295|0|-
47|SYSCAN_VENDORID|7|127|-|4|1/6|0 to 4294967295|0|-
48|SYSCAN_SOFTWAREVERSION|7|127|-|4|1/6|0 to 4294967295|0|-
49|SYSCAN_BUILDNUMBER|7|127|-|4|1/6|0 to 4294967295|0|-
50|SYSCAN_HARDWAREVERSION|7|127|-|4|1/6|0 to 4294967295|0|-
51|SYSCAN_NODESTATE|5|127|-|4|1/6|0 to 255|0|-
52|SYSCAN_TASKSTATE|5|1|-|4|1/6|0 to 255|0|-
53|SYSCAN_REAL_NODESTATE|5|127|-|4|1/6|0 to 255|0|-
337|KM09_SYSTEM_TIME|65|1|-|6|1/2|-|0|N
338|KM09_SYSTEM_TIME_STORAGE|65|1|EEPROM 2|2|2/5|-|0|N
105|SYSTEM_DEVICE_IDENTIFICATION|4|1|-|4|1/6|-2147483648 to 2147483647|0|-
77|KM09_RESET_ALL_ERRORS|4|1|-|3|1/1|0 to 255|0|N
79|KM09_RESET_ALL_ERRORS_DUMMY|4|1|-|3|1/1|0 to 255|0|N
201|KM09_OVERALL_ERRORSTATE|6|1|-|4|1/6|0 to 65535|0|-
202|KM09_NUMBER_OF_ALARMS|6|1|-|4|1/6|0 to 65535|0|-
203|KM09_NUMBER_OF_WARNINGS|6|1|-|4|1/6|0 to 65535|0|-
204|KM09_NUMBER_OF_INFORMATIONS|6|1|-|4|1/6|0 to 65535|0|-
377|KM09_LOG_STATE|4|1|-|4|1/6|0 to 4|0|-
379|KM09_LOG_COMMAND|4|1|-|3|1/1|1 to 3|0|N W
400|KM09_ACTIVE_INTERFACE|5|1|-|6|1/3|0 to 255|255|N W
401|KM09_NUMBER_OF_INTERFACE|5|1|-|4|1/6|0 to 255|0|-
402|KM09_INTERFACE_NAMES|95|15|-|4|1/6|-|"No Interface"|-
403|KM09_INTERFACE_ROLE|5|15|-|4|1/6|0 to 255|0|-
404|KM09_INTERFACE_REFERENCE_CODE|6|15|-|4|1/6|0 to 65535|0|-
405|KM09_INTERFACE_ACCESSCODE|6|15|-|3|1/1|0 to 65535|0|N W
406|KM09_INTERFACE_USER_PASSWORD|6|1|flash|2|2/1|0 to 65535|1973|-
407|KM09_INTERFACE_REQUESTED_ROLE|5|15|-|3|1/1|0 to 255|0|N W
408|KM09_START_AS_OPERATOR|5|1|flash|2|1/2|0 to 1|0|-
409|KM09_ACTIVE_IFC_WATCHDOG_TIME|6|1|flash|2|1/2|0 to 30000|0|-
410|KM09_ROLE_OF_INTERFACE|5|1|-|4|1/6|0 to 255|0|-
411|KM09_INTERFACEID_OF_INTERFACE|5|1|-|4|1/6|0 to 255|0|-
99|KM09_PC_RESET_PARAMETERS|4|1|-|3|1/1|0 to 255|0|N
451|KM09_PC_WRITEPROTECT_FLAGS|5|1|-|6|1/1|0 to 255|0|N
452|KM09_PC_SAVE_PARAMETERS|5|1|-|4|1/2|0 to 255|0|N
453|KM09_PC_OMIT_REMOTE_ACCESS|5|1|-|3|1/2|0 to 1|0|-
454|KM09_PC_MAX_SAVE_TIME|7|1|-|4|1/6|0 to 4294967295|0|-
460|KM09_WRITE_DEVICEID|5|1|-|6|4/4|0 to 1|0|N
461|KM09_ERASE_MEMORY|5|1|-|6|3/3|1 to 6|0|N
462|KM09_ERASE_MEMORY_RESULT|5|1|-|4|3/6|0 to 255|0|-
470|KM09_LOG_ACTIVATION_FLAGS|6|1|-|6|1/2|0 to 65535|0|-
480|KM09_PARAMETERSET_LIST|95|10|-|4|1/6|-|"empty"|N
481|KM09_SAVE_PARAMETER_SET|5|1|-|6|1/2|0 to 10|0|N
482|KM09_LOAD_PARAMETER_SET|5|1|-|6|1/2|0 to 10|0|N
483|KM09_DELETE_PARAMETER_SET|5|1|-|6|1/2|0 to 10|0|N
490|KM09_RECIPE_LIST|95|10|-|4|1/6|-|"empty"|N
491|KM09_SAVE_RECIPE|5|1|-|6|1/2|0 to 10|0|N
492|KM09_LOAD_RECIPE|5|1|-|6|1/2|0 to 10|0|N
493|KM09_DELETE_RECIPE|5|1|-|6|1/2|0 to 10|0|N
500|KM09_ETH_IPADRESS|95|1|flash|2|1/2|-|"192.168.100.10"|-
501|KM09_ETH_NETMASK|95|1|flash|2|1/2|-|"255.255.255.0"|-
502|KM09_ETH_GATEWAY|95|1|flash|2|1/2|-|"192.168.100.1"|-
550|KM09_SERVICE_IFC_SETTING|95|1|flash|2|1/1|-|"RS232:flex"|-
551|KM09_SERVICE_IFC_FIXBAUDRATE|7|1|flash|2|1/1|9600 to 115200|115200|-
552|KM09_SERVICE_IFC_SLAVEADDRESS|5|1|flash|2|1/1|0x02 to 0x7F|0x02|-
553|KM09_SERVICE_IFC_MAXSLAVEADDRESS|5|1|flash|2|1/1|0x02 to 0x7F|0x02|-
554|KM09_CUSTOMER_IFC_SETTING|95|1|flash|2|1/1|-|"RS232:flex"|-
555|KM09_CUSTOMER_IFC_FIXBAUDRATE|7|1|flash|2|1/1|9600 to 115200|115200|-
556|KM09_CUSTOMER_IFC_SLAVEADDRESS|5|1|flash|2|1/1|0x02 to 0x7F|0x02|-
557|KM09_CUSTOMER_IFC_MAXSLAVEADDRESS|5|1|flash|2|1/1|0x02 to 0x7F|0x02|-
560|KM09_LOG_PARAM_SET_IDs|6|20|flash|2|1/1|0 to 65535|0|-
561|KM09_LOG_PARAM_SET_SUBIDs|5|20|flash|2|1/1|0 to 255|0|-
562|KM09_LOG_PARAM_SET_MSCYCLETIME|7|1|flash|2|1/1|0 to 100000|0|-
563|KM09_LOG_PARAM_IDs|6|20|flash|2|1/1|0 to 65535|0|-
564|KM09_LOG_PARAM_SUBIDs|5|20|flash|2|1/1|0 to 255|0|-
565|KM09_LOG_PARAM_MSCYCLETIMEs|7|20|flash|2|1/1|0 to 100000|0|-
570|KM09_LOG_SerialServiceIfc|5|1|-|2|1/1|0 to 1|1|-
571|KM09_LOG_SerialCustomerIfc|5|1|-|2|1/1|0 to 1|1|-
572|KM09_LOG_EthernetIfc|5|1|-|2|1/1|0 to 1|1|-
573|KM09_LOG_BusLogFilesize|7|1|-|2|1/1|1000 to 100000|1000|-
111|GENERATOR_VUVUD_STATE|7|1|-|3|1/1|0 to 1|0|N
600|KM09_VUVUD_ON_TIME_COUNTER_RESET|5|1|-|6|1/2|0 to 1|0|N
601|KM09_VUVUD_ON_TIME_COUNTER|7|1|SRAM|4|1/6|0 to 4294967295|0|-
602|KM09_VUVUD_ON_TIME_COUNTER_BACKUP|7|1|flash|4|1/6|0 to 4294967295|0|-
603|KM09_VUVUD_CYCLE_COUNTER|7|1|SRAM|4|1/6|0 to 4294967295|0|-
604|KM09_VUVUD_CYCLE_COUNTER_BACKUP|7|1|flash|4|1/6|0 to 4294967295|0|-
605|KM09_VUVUD_CYCLE_COUNTER_RESET|5|1|-|6|1/2|0 to 1|0|N
610|KM09_OPERATING_HOUR_COUNTER_RESET|5|1|-|6|1/2|0 to 1|0|N
611|KM09_OPERATING_HOUR_COUNTER|7|1|SRAM|4|1/6|0 to 4294967295|0|-
612|KM09_OPERATING_HOUR_COUNTER_BACKUP|7|1|flash|4|1/6|0 to 4294967295|0|-
)";

// Generator application rows, in table order.
const char kGeneratorRows[] = R"(
5100|QR77_SPI_NOMINAL_VALUE_PI|6|1|-|4|1/1|0 to 65535|0|N
5101|QR77_SPI_NOMINAL_VALUE_PR|6|1|-|4|1/1|0 to 65535|0|N
5102|QR77_SPI_CONTROL_MODE|6|1|-|4|1/1|0 to 65535|0|N
5103|QR77_SPI_ACTUAL_VALUE_PI|6|1|-|4|1/6|0 to 65535|0|N
5104|QR77_SPI_ACTUAL_VALUE_PR|6|1|-|4|1/6|0 to 65535|0|N
5105|QR77_SPI_STATUS|6|1|-|4|1/6|0 to 65535|0|N
5106|QR77_SPI_NOMINAL_VALUE_CH3|6|1|-|4|1/1|0 to 65535|0|N
5107|QR77_SPI_NOMINAL_VALUE_CH4|6|1|-|4|1/1|0 to 65535|0|N
5108|QR77_PROFIBUS_ADDRESS|6|1|-|4|1/1|0 to 65535|0|N
5109|QR77_CAN_NODE_ID|6|1|-|4|1/1|0 to 65535|0|N
5110|QR77_SYSTEM_STATUS|5|1|-|4|1/6|0 to 255|0|N
5111|QR77_PREV_ILC_IN_SAFE_MODE|6|1|-|4|1/1|0 to 65535|0|N
5112|QR77_NR_OF_12KW_MODULES|5|1|flash|4|1/6|0 to 255|1|N
5113|QR77_NR_OF_DISCARD_PB_PACKAGES|5|1|flash|4|1/1|0 to 255|2|N
5114|QR77_INTERFACE_ID_PB|5|1|-|4|1/1|0 to 255|5|N
5115|QR77_GENERATOR_STATUS|5|1|-|4|1/6|0 to 255|0|N
5116|QR77_PROFIBUS_CONNECTION_STATUS|5|1|-|4|1/6|0 to 255|0|N
5117|QR77_SPI_MASTER_HEADER|6|1|-|4|1/6|0 to 65535|0|N
5118|QR77_SPI_SLAVE_HEADER|6|1|-|4|1/6|0 to 65535|0|N
5119|QR77_SPI_MASTER_CHECKSUM|6|1|-|4|1/6|0 to 65535|0|N
5120|QR77_SPI_SLAVE_CHECKSUM|6|1|-|4|1/6|0 to 65535|0|N
5121|QR77_SPI_PROTOCOL_ERROR_DETECTED|5|1|-|4|1/6|0 to 255|0|N
5122|QR77_SPI_CHECKSUM_ERROR_DETECTED|5|1|-|4|1/6|0 to 255|0|N
5123|QR77_PB_OP_STATE_WOLK3|5|1|-|4|1/6|0 to 255|0|N
5124|QR77_PB_OP_STATE_GEN|5|1|-|4|1/6|0 to 255|0|N
5125|QR77_PB_OP_STATE_GEN_SHUT_OFF|5|1|-|4|1/6|0 to 255|0|N
5126|QR77_PB_ACTIVATE_WATCHDOG|5|1|flash|4|1/1|0 to 255|0|N
5127|QR77_APPLICATION_STATUS_PB|5|1|-|4|1/1|0 to 255|0|N
5128|QR77_APPLICATION_STATUS_SPI|5|1|-|4|1/1|0 to 255|0|N
5129|QR77_APPLICATION_STATUS_SYSTEM_CAN|5|1|-|4|1/1|0 to 255|0|N
5130|QR77_PB_MDF_STATUS|5|1|-|4|1/6|0 to 255|0|N
5131|QR77_SPI_CONNECTION_STATUS|5|1|-|4|1/6|0 to 255|0|N
5132|QR77_LOG_PARAM_CYCLETIME_LOCAL|7|1|-|4|1/1|0 to 4294967295|0|N
5133|QR77_LOG_PARAM_CYCLETIME_REMOTE|7|1|-|4|1/1|0 to 5|0|N
5134|QR77_LOG_PARAM_TRIGGER_EVENT_LOCAL|6|1|-|4|1/1|0 to 65535|0|N
5135|QR77_LOG_PARAM_TRIGGER_EVENT_REMOTE|6|1|-|4|1/1|0 to 65535|0|N
5136|QR77_LOG_PARAM_TRIGGERED_EVENT_OCCURED_LOCAL|5|1|-|4|1/1|0 to 255|0|N
5137|QR77_LOG_PARAM_TRIGGERED_EVENT_OCCURED_REMOTE|5|1|-|4|1/1|0 to 255|0|N
5138|QR77_LOG_PARAM_DATASET_READY_LOCAL|5|1|-|4|1/1|0 to 255|0|N
5139|QR77_LOG_PARAM_DATASET_READY_REMOTE|5|1|-|4|1/1|0 to 255|0|N
5140|QR77_LOG_PARAM_SELECT_FILE|5|1|-|4|1/1|0 to 255|1|N
5141|QR77_LOG_PARAM_FILE_SELECTION_READY|5|1|-|4|1/1|0 to 255|0|N
5142|QR77_LOG_PARAM_MODULE_ID_TRIGGERED|6|1|-|4|1/6|0 to 65535|0|N
5143|QR77_SPI_LOGGING_CMD|6|1|-|4|1/1|0 to 65535|0|N
5144|QR77_SPI_SYNC|6|1|-|4|1/1|0 to 65535|0|N
5145|QR77_SPI_LOGGING_TRIGGERED|6|1|-|4|1/1|0 to 65535|0|N
5146|QR77_SPI_LOGGING_CMD_CNF|6|1|-|4|1/1|0 to 65535|0|N
5147|QR77_SPI_SYNC_CNF|6|1|-|4|1/1|0 to 65535|0|N
5148|QR77_LOG_PARAM_PI_1_DSP_1|6|1|-|4|1/6|0 to 65535|0|N
5149|QR77_LOG_PARAM_PI_2_DSP_1|6|1|-|4|1/6|0 to 65535|0|N
5150|QR77_LOG_PARAM_PR_1_DSP_1|6|1|-|4|1/6|0 to 65535|0|N
5151|QR77_LOG_PARAM_PR_2_DSP_1|6|1|-|4|1/6|0 to 65535|0|N
5152|QR77_LOG_PARAM_PI_1_DSP_2|6|1|-|4|1/6|0 to 65535|0|N
5153|QR77_LOG_PARAM_PI_2_DSP_2|6|1|-|4|1/6|0 to 65535|0|N
5154|QR77_LOG_PARAM_PR_1_DSP_2|6|1|-|4|1/6|0 to 65535|0|N
5155|QR77_LOG_PARAM_PR_2_DSP_2|6|1|-|4|1/6|0 to 65535|0|N
5156|QR77_LOG_PARAM_PI_1_DSP_3|6|1|-|4|1/6|0 to 65535|0|N
5157|QR77_LOG_PARAM_PI_2_DSP_3|6|1|-|4|1/6|0 to 65535|0|N
5158|QR77_LOG_PARAM_PR_1_DSP_3|6|1|-|4|1/6|0 to 65535|0|N
5159|QR77_LOG_PARAM_PR_2_DSP_3|6|1|-|4|1/6|0 to 65535|0|N
5160|QR77_LOG_PARAM_PI_1_DSP_4|6|1|-|4|1/6|0 to 65535|0|N
5161|QR77_LOG_PARAM_PI_2_DSP_4|6|1|-|4|1/6|0 to 65535|0|N
5162|QR77_LOG_PARAM_PR_1_DSP_4|6|1|-|4|1/6|0 to 65535|0|N
5163|QR77_LOG_PARAM_PR_2_DSP_4|6|1|-|4|1/6|0 to 65535|0|N
5164|QR77_LOG_PARAM_PI_1_DSP_5|6|1|-|4|1/6|0 to 65535|0|N
5165|QR77_LOG_PARAM_PI_2_DSP_5|6|1|-|4|1/6|0 to 65535|0|N
5166|QR77_LOG_PARAM_PR_1_DSP_5|6|1|-|4|1/6|0 to 65535|0|N
5167|QR77_LOG_PARAM_PR_2_DSP_5|6|1|-|4|1/6|0 to 65535|0|N
5168|QR77_LOG_PARAM_PI_1_DSP_6|6|1|-|4|1/6|0 to 65535|0|N
5169|QR77_LOG_PARAM_PI_2_DSP_6|6|1|-|4|1/6|0 to 65535|0|N
5170|QR77_LOG_PARAM_PR_1_DSP_6|6|1|-|4|1/6|0 to 65535|0|N
5171|QR77_LOG_PARAM_PR_2_DSP_6|6|1|-|4|1/6|0 to 65535|0|N
5172|QR77_LOG_PARAM_PI_1_DSP_7|6|1|-|4|1/6|0 to 65535|0|N
5173|QR77_LOG_PARAM_PI_2_DSP_7|6|1|-|4|1/6|0 to 65535|0|N
5174|QR77_LOG_PARAM_PR_1_DSP_7|6|1|-|4|1/6|0 to 65535|0|N
5175|QR77_LOG_PARAM_PR_2_DSP_7|6|1|-|4|1/6|0 to 65535|0|N
5176|QR77_LOG_PARAM_PI_1_DSP_8|6|1|-|4|1/6|0 to 65535|0|N
5177|QR77_LOG_PARAM_PI_2_DSP_8|6|1|-|4|1/6|0 to 65535|0|N
5178|QR77_LOG_PARAM_PR_1_DSP_8|6|1|-|4|1/6|0 to 65535|0|N
5179|QR77_LOG_PARAM_PR_2_DSP_8|6|1|-|4|1/6|0 to 65535|0|N
5180|QR77_SPI_CONTROL_MODE_TOTAL|6|1|-|4|1/1|0 to 65535|0|N
5181|QR77_SPI_STATUS_TOTAL|6|1|-|4|1/1|0 to 65535|0|N
5182|QR77_FAN_1_OPERATING_HOUR_COUNTER_RESET|5|1|-|4|1/2|0 to 1|0|N
5183|QR77_FAN_2_OPERATING_HOUR_COUNTER_RESET|5|1|-|4|1/2|0 to 1|0|N
5184|QR77_FAN_3_OPERATING_HOUR_COUNTER_RESET|5|1|-|4|1/2|0 to 1|0|N
5185|QR77_FAN_4_OPERATING_HOUR_COUNTER_RESET|5|1|-|4|1/2|0 to 1|0|N
5186|QR77_FAN_1_OPERATING_HOUR_COUNTER|7|1|SRAM|4|1/6|0 to 4294967295|0|N
5187|QR77_FAN_2_OPERATING_HOUR_COUNTER|7|1|SRAM|4|1/6|0 to 4294967295|0|N
5188|QR77_FAN_3_OPERATING_HOUR_COUNTER|7|1|SRAM|4|1/6|0 to 4294967295|0|N
5189|QR77_FAN_4_OPERATING_HOUR_COUNTER|7|1|SRAM|4|1/6|0 to 4294967295|0|N
5190|QR77_FAN_1_OPERATING_HOUR_COUNTER_BACKUP|7|1|flash|4|1/6|0 to 4294967295|0|N
5191|QR77_FAN_2_OPERATING_HOUR_COUNTER_BACKUP|7|1|flash|4|1/6|0 to 4294967295|0|N
5192|QR77_FAN_3_OPERATING_HOUR_COUNTER_BACKUP|7|1|flash|4|1/6|0 to 4294967295|0|N
5193|QR77_FAN_4_OPERATING_HOUR_COUNTER_BACKUP|7|1|flash|4|1/6|0 to 4294967295|0|N
)";

// One listed line, split into its cells. Limits and default stay text, because their reading
// depends on the type: numbers may be decimal or hex, and a text default keeps its quotes until
// defaultBytes strips them.
struct Row {
    unsigned index = 0;
    std::string name;
    int type = 0;
    int count = 0;
    std::string segment;
    int kind = 0;
    int readLevel = 0;
    int writeLevel = 0;
    std::string minimum;  // empty: no limits
    std::string maximum;
    std::string defaultValue;
    bool alwaysNotify = false;
    bool withoutControl = false;
};

// Cuts spaces only, not tabs. For "  flash " the first kept position is 2 and the last is 6, so
// five characters remain; a cell of nothing but spaces gives an empty string.
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Turns a table into rows, one per non-empty line. The line for 409 becomes type 6, count 1,
// segment "flash", kind 2, read level 1, write level 2, limits "0" and "30000", default "0" and no
// flag.
std::vector<Row> parseRows(const char* text) {
    std::vector<Row> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The raw string opens with a line break right after its parenthesis, so the first line
        // read is empty.
        if (line.empty()) {
            continue;
        }
        std::vector<std::string> cells;
        std::istringstream cellStream(line);
        std::string cell;
        // getline delivers no cell after a trailing separator. That is why a row without flags has
        // to end in "-": left blank, it would come out with nine cells and be rejected.
        while (std::getline(cellStream, cell, '|')) {
            cells.push_back(trim(cell));
        }
        // A malformed line is reported with its text and then left out, so the conversions below
        // can index all ten cells. The row counts asserted by the first test notice the gap as
        // well.
        EXPECT_EQ(10u, cells.size()) << line;
        if (cells.size() != 10) {
            continue;
        }
        Row row;
        row.index = static_cast<unsigned>(std::stoul(cells[0]));
        row.name = cells[1];
        row.type = std::stoi(cells[2]);
        row.count = std::stoi(cells[3]);
        row.segment = cells[4];
        row.kind = std::stoi(cells[5]);
        // The cell holds read and write level around a slash: "1/6" gives 1 and 6.
        row.readLevel = std::stoi(cells[6].substr(0, cells[6].find('/')));
        row.writeLevel = std::stoi(cells[6].substr(cells[6].find('/') + 1));
        // A lone "-" means no limits and leaves both strings empty, which checkRow takes as the
        // sign for it. Otherwise the cell is cut around " to ", whose four characters the second
        // substr steps over. A negative limit is no problem, as the whole cell is compared with
        // "-".
        if (cells[7] != "-") {
            row.minimum = cells[7].substr(0, cells[7].find(" to "));
            row.maximum = cells[7].substr(cells[7].find(" to ") + 4);
        }
        row.defaultValue = cells[8];
        // The flags are searched as letters, so "N W" sets both and "-" sets neither.
        row.alwaysNotify = cells[9].find('N') != std::string::npos;
        row.withoutControl = cells[9].find('W') != std::string::npos;
        rows.push_back(row);
    }
    return rows;
}

// One element of a numeric type in host order.
std::vector<std::uint8_t> numberBytes(int type, long long value) {
    std::vector<std::uint8_t> bytes;
    // The vector takes its size from the type of the argument, so the cast in each case decides
    // the width. 1973 as UINT16 is 0x07B5 and gives two bytes, B5 07 on a little-endian host. A
    // value outside the type is cut to its low bytes, so callers have to stay within typeMinimum
    // and typeMaximum.
    auto put = [&bytes](auto v) {
        bytes.resize(sizeof v);
        std::memcpy(bytes.data(), &v, sizeof v);
    };
    switch (type) {
    case SINT8: put(static_cast<std::int8_t>(value)); break;
    case UINT8: put(static_cast<std::uint8_t>(value)); break;
    case UINT16: put(static_cast<std::uint16_t>(value)); break;
    case SINT32: put(static_cast<std::int32_t>(value)); break;
    case UINT32: put(static_cast<std::uint32_t>(value)); break;
    // A type without a case fails the test and returns no bytes at all; a new numeric type in the
    // tables needs a case here and, where the defaults do not fit, in the two functions below.
    default: ADD_FAILURE() << "type " << type;
    }
    return bytes;
}

// The lowest value numberBytes can encode for the type. checkRow uses it to decide whether a value
// below the listed minimum exists; the unsigned types share the default of 0.
long long typeMinimum(int type) {
    switch (type) {
    case SINT8: return -128;
    case SINT32: return -2147483648LL;
    default: return 0;
    }
}

// The counterpart for the upper end. The default stands for the 32-bit unsigned range, so any
// narrower type must have its own case, or checkRow would test a value that wraps.
long long typeMaximum(int type) {
    switch (type) {
    case SINT8: return 127;
    case UINT8: return 255;
    case UINT16: return 65535;
    case SINT32: return 2147483647LL;
    default: return 4294967295LL;
    }
}

// The element a default literal stands for.
std::vector<std::uint8_t> defaultBytes(const Row& row) {
    if (row.type == VECTOR) {
        std::vector<std::uint8_t> bytes(kVectorSize, 0);
        // Takes off the quotes at both ends. The listed "KM09" is six characters with them; four
        // are copied, the rest of the element stays zero and the length byte becomes 4. The text
        // is compared as written, so the default of BUILDDATE is expected to be the seventeen
        // characters __DATE__ __TIME__ themselves.
        const std::string text = row.defaultValue.substr(1, row.defaultValue.size() - 2);
        std::copy(text.begin(), text.end(), bytes.begin());
        // Written after the copy, so the length byte holds the length. The text has to fit into
        // the element, as nothing here limits it.
        bytes[kVectorLengthByte] = static_cast<std::uint8_t>(text.size());
        return bytes;
    }
    // Only a zero default is supported for times; any other text in the table is reported here and
    // not converted.
    if (row.type == TIME96) {
        EXPECT_EQ("0", row.defaultValue);
        return std::vector<std::uint8_t>(kTime96ElementSize, 0);
    }
    // Base 0 accepts both notations of the tables: 0x0000029A is read as hex and gives 666. It
    // also reads a leading zero as octal, so a decimal default must not be padded.
    return numberBytes(row.type, std::stoll(row.defaultValue, nullptr, 0));
}

// A temporary board root with the parameter manager of the generator's
// dictionary on it; restart() is a power cycle of the controller.
class GeneratorDictionary : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testMakeTempFolder("km09-dictionary");
        ASSERT_FALSE(pattern.empty());
        root_ = pattern;
        // The root is set before anything that keeps files on the board. Each test has a fresh
        // folder, which checkRow relies on: values left from another test would be read back in
        // place of the defaults.
        ASSERT_EQ(0, simBoardSetRoot(root_));
        frameworkInit();
        // The line comes before the manager, because creating the manager starts it.
        line_ = std::make_unique<GeneratorCanLine>();
        ASSERT_TRUE(line_->hosted()) << line_->error();
        createManager();
    }

    void TearDown() override {
        // The reverse of SetUp: the manager lets go of its parameters and segments, then the
        // adapter and the line end, and the folder is removed last.
        destroyManager();
        OHardware_destroyAdapter();
        line_.reset();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    void createManager() {
        // Created directly and owned by this fixture, which is what lets restart() throw it away
        // and make another.
        manager = CParameterManager_Create();
        ASSERT_NE(nullptr, manager);
    }

    // The manager, every parameter of its map and its segments go.
    void destroyManager() {
        testDestroyParameterManager(manager);
        manager = nullptr;
    }

    void restart() {
        // Only the manager is exchanged; the board folder, the CAN line and the adapter stay. A
        // value other than the default that is still there afterwards was therefore taken from the
        // stored segments and not from the old manager's memory.
        destroyManager();
        createManager();
    }

    // Translates the segment cell into the object the current manager holds, so checkRow can
    // compare by pointer. The result belongs to that manager and is stale after restart(). "-"
    // gives null, the expected segment of a row that is not stored; an unknown name gives null
    // too, but fails the test first.
    StorageSegment* segmentNamed(const std::string& name) {
        if (name == "flash") return CFileSegment_getStorageSegment(CParameterManager_getFlashSegment(manager));
        if (name == "SRAM") return CFileSegment_getStorageSegment(CParameterManager_getSramSegment(manager));
        if (name == "EEPROM 1") return CEepromSegment_getStorageSegment(CParameterManager_getEepromRegion1(manager));
        if (name == "EEPROM 2") return CEepromSegment_getStorageSegment(CParameterManager_getEepromRegion2(manager));
        EXPECT_EQ("-", name);
        return nullptr;
    }

    std::vector<std::uint8_t> read(std::uint16_t index, std::uint8_t subindex, std::size_t size) {
        // Filled with 0xEE so that bytes the manager does not write show up in the comparison;
        // zeros would pass for a default of 0.
        std::vector<std::uint8_t> bytes(size, 0xEE);
        EXPECT_EQ(0, CParameterManager_getValue(manager, index, subindex, bytes.data(),
                                                static_cast<std::uint16_t>(size)))
            << index << "." << int(subindex);
        return bytes;
    }

    std::vector<std::uint8_t> boardFile(const std::string& boardPath) {
        // A file that cannot be opened yields an empty vector, and the search for a record in it
        // then fails.
        std::ifstream in(simBoardPath(boardPath), std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Compares one registered parameter with its listed row: attributes first, then the limits by
    // trying values, then the default of each element. A failed ASSERT ends this row only, and the
    // calling loop goes on with the next.
    void checkRow(const Row& row) {
        const auto index = static_cast<std::uint16_t>(row.index);
        // Adds index and name to each failure below, which would otherwise not tell which of the
        // rows it belongs to.
        SCOPED_TRACE("parameter " + std::to_string(row.index) + " " + row.name);
        CParameter* p = CParameterManager_findParameter(manager, index);
        ASSERT_NE(nullptr, p);
        // The listed name is cut to the length the parameter can hold before comparing. strnlen
        // bounds the other side, so a name that fills its array without a terminator is not read
        // past the end.
        EXPECT_EQ(row.name.substr(0, kParameterNameLength), std::string(p->name, strnlen(p->name, sizeof p->name)));
        EXPECT_EQ(row.type, CParameter_getDataType(p));
        // Subindex 0 answers with the number of elements in a single byte; the longest rows have
        // 200.
        std::uint8_t count = 0;
        EXPECT_EQ(0, CParameterManager_getValue(manager, index, 0, &count, 1));
        EXPECT_EQ(row.count, count);
        // For a row listed with "-" both sides have to be null.
        EXPECT_EQ(segmentNamed(row.segment), CParameter_getSegment(p));
        EXPECT_EQ(row.kind, CParameter_getKind(p));
        EXPECT_EQ(row.readLevel, CParameter_getReadLevel(p));
        EXPECT_EQ(row.writeLevel, CParameter_getWriteLevel(p));
        EXPECT_EQ(row.alwaysNotify ? 1 : 0, p->alwaysNotify);
        EXPECT_EQ(row.withoutControl ? 1 : 0, CParameter_isWritableWithoutControl(p));
        // common to every row: local, no linked parameter, no lock, out of recipes
        EXPECT_EQ(0, CParameter_hasRemoteMapping(p));
        EXPECT_EQ(0, p->remoteMode);
        EXPECT_EQ(0, p->linkedIndex);
        EXPECT_EQ(0, p->writeLockMask);
        EXPECT_EQ(1, CParameter_isRecipeExcluded(p));
        EXPECT_EQ(0, CParameter_isIncomplete(p));
        // Limits come as none or as a pair, so the count is either 0 or 2.
        if (row.minimum.empty()) {
            EXPECT_EQ(0, p->limitCount);
        } else {
            EXPECT_EQ(2, p->limitCount);
            // Held in 64 bits so that one below or one above a limit can be formed without
            // overflow, even for 4294967295. Base 0 also takes the hex limits, 0x7F being 127.
            const long long minimum = std::stoll(row.minimum, nullptr, 0);
            const long long maximum = std::stoll(row.maximum, nullptr, 0);
            const auto size = static_cast<std::uint16_t>(CParameter_getElementSize(p));
            // Both limits are inclusive, so the limit values themselves must pass.
            EXPECT_EQ(0, CParameter_checkRange(p, numberBytes(row.type, minimum).data(), size)) << "minimum";
            EXPECT_EQ(0, CParameter_checkRange(p, numberBytes(row.type, maximum).data(), size)) << "maximum";
            // One step outside must be refused, but only where the type can express it. For 9600
            // to 115200 the values 9599 and 115201 are tried. For a UINT8 row of 0 to 255 neither
            // is: 256 would be cut to 0, which is within range, and the check would fail wrongly.
            if (minimum > typeMinimum(row.type)) {
                EXPECT_NE(0, CParameter_checkRange(p, numberBytes(row.type, minimum - 1).data(), size));
            }
            if (maximum < typeMaximum(row.type)) {
                EXPECT_NE(0, CParameter_checkRange(p, numberBytes(row.type, maximum + 1).data(), size));
            }
        }
        const std::vector<std::uint8_t> expected = defaultBytes(row);
        // Elements count from 1, as subindex 0 is the count. The loop variable is an int, so it
        // can pass 255 and end even for the largest count a byte can hold. ASSERT stops at the
        // first wrong element, which spares up to 200 equal messages for one row.
        for (int subindex = 1; subindex <= row.count; ++subindex) {
            ASSERT_EQ(expected, read(index, static_cast<std::uint8_t>(subindex), expected.size()))
                << "default of element " << subindex;
        }
    }

    std::string root_;
    std::unique_ptr<GeneratorCanLine> line_;
    CParameterManager* manager = nullptr;
};

TEST_F(GeneratorDictionary, EveryRowReadsBackAsListed) {
    const std::vector<Row> platform = parseRows(kPlatformRows);
    const std::vector<Row> generator = parseRows(kGeneratorRows);
    // The counts are fixed so that a line lost from a table, or dropped by parseRows, fails here
    // and does not just shrink the check. Adding a row means changing its number too.
    ASSERT_EQ(119u, platform.size());
    ASSERT_EQ(94u, generator.size());
    for (const Row& row : platform) {
        checkRow(row);
    }
    for (const Row& row : generator) {
        checkRow(row);
    }
}

TEST_F(GeneratorDictionary, RowsStandInTableOrderAndAllAreRegistered) {
    const std::vector<Row> platform = parseRows(kPlatformRows);
    const std::vector<Row> generator = parseRows(kGeneratorRows);
    const GeneratorDictionaryTable table = GeneratorParameterDictionary_table();
    // At least, not exactly: the table may hold further rows besides the two listed groups. The
    // assertion also keeps the index in the loop below inside the table.
    ASSERT_GE(table.count, platform.size() + generator.size());
    // the platform rows open the table
    for (std::size_t i = 0; i < platform.size(); ++i) {
        EXPECT_EQ(platform[i].index, table.rows[i].index) << "position " << i;
    }
    // the generator rows stand as one block, in their order
    const ParameterDefinition* end = table.rows + table.count;
    // The block is found by its first index, so rows may stand between the platform group and this
    // one.
    const ParameterDefinition* block =
        std::find_if(table.rows, end,
                     [&](const ParameterDefinition& row) { return row.index == generator.front().index; });
    // If the first index is missing, find_if returns end and this fails, before the loop would
    // read past the table.
    ASSERT_LE(block + generator.size(), end);
    for (std::size_t i = 0; i < generator.size(); ++i) {
        EXPECT_EQ(generator[i].index, block[i].index) << "generator row " << i;
    }
    // each index once, and every row registered
    std::vector<std::uint16_t> indexes;
    for (const ParameterDefinition* row = table.rows; row != end; ++row) {
        indexes.push_back(row->index);
    }
    // Sorting brings equal indexes next to each other, so adjacent_find reaching the end means
    // there are no duplicates.
    std::sort(indexes.begin(), indexes.end());
    EXPECT_EQ(indexes.end(), std::adjacent_find(indexes.begin(), indexes.end()));
    // With the indexes known to be distinct, equal counts show that no row was lost while
    // registering.
    EXPECT_EQ(table.count, CParameterManager_getDictionaryCount(manager));
}

// Bytes of a value in host order, the form the manager takes and returns. T is named at each call
// because it sets the width: bytesOf<std::uint16_t>(0x04D2) has two bytes, while the bare literal
// would give four.
template <typename T>
std::vector<std::uint8_t> bytesOf(T value) {
    std::vector<std::uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

std::vector<std::uint8_t> textOf(const std::string& text) {
    std::vector<std::uint8_t> bytes(kVectorSize, 0);
    std::copy(text.begin(), text.end(), bytes.begin());
    bytes[kVectorLengthByte] = static_cast<std::uint8_t>(text.size());
    return bytes;
}

// A segment record as the board stores it: index, data type, size, value, big-endian.
std::vector<std::uint8_t> recordOf(std::uint32_t index, std::uint32_t type,
                                   const std::vector<std::uint8_t>& bigEndianValue) {
    // For 409 as UINT16 with the value 04 D2 this gives 00 00 01 99, four bytes of type, 00 02 and
    // 04 D2: twelve bytes in all. The shifts take the highest byte first, so the result does not
    // depend on the host; the caller has to pass the value in big-endian order already.
    std::vector<std::uint8_t> record;
    for (int shift = 24; shift >= 0; shift -= 8) {
        record.push_back(static_cast<std::uint8_t>(index >> shift));
    }
    for (int shift = 24; shift >= 0; shift -= 8) {
        record.push_back(static_cast<std::uint8_t>(type >> shift));
    }
    // The size field has two bytes, unlike the four of index and type.
    record.push_back(static_cast<std::uint8_t>(bigEndianValue.size() >> 8));
    record.push_back(static_cast<std::uint8_t>(bigEndianValue.size()));
    for (std::uint8_t byte : bigEndianValue) {
        record.push_back(byte);
    }
    return record;
}

// Finds the record at any position, so the test does not depend on the order of records or on what
// surrounds them.
bool contains(const std::vector<std::uint8_t>& haystack, const std::vector<std::uint8_t>& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// Follows values through both halves of storing: first the raw records on the board, then the same
// values through a new manager. Checking only the second would miss a wrong layout that is written
// and read with the same mistake.
TEST_F(GeneratorDictionary, StoredRowsSurviveARestartInTheirSegments) {
    struct Case {
        std::uint16_t index;
        std::uint8_t subindex;
        std::vector<std::uint8_t> value;
    };
    // A time element has the seconds in its first eight bytes and the microseconds in the four
    // from offset 8, both in host order.
    std::vector<std::uint8_t> time(kTime96ElementSize, 0);
    const std::int64_t seconds = 0x12345678;
    const std::uint32_t microseconds = 0x9ABC;
    std::memcpy(time.data(), &seconds, sizeof seconds);
    std::memcpy(time.data() + 8, &microseconds, sizeof microseconds);
    // Each value differs from the listed default, so a row that falls back to its default after
    // the restart is noticed. 560 is written at its last element, 20, to show that the far end of
    // an array is stored as well.
    const Case cases[] = {
        {409, 1, bytesOf<std::uint16_t>(0x04D2)},      // flash
        {5112, 1, bytesOf<std::uint8_t>(3)},           // flash
        {500, 1, textOf("10.1.2.3")},                  // flash
        {560, 20, bytesOf<std::uint16_t>(4321)},       // flash, last element
        {601, 1, bytesOf<std::uint32_t>(0x01020304)},  // SRAM
        {5186, 1, bytesOf<std::uint32_t>(77)},         // SRAM
        {1, 1, bytesOf<std::uint32_t>(0xA1B2C3D4)},    // EEPROM region 1
        {8, 1, textOf("KM09-test")},                   // EEPROM region 1
        {15, 1, bytesOf<std::uint32_t>(3)},            // EEPROM region 2
        {338, 1, time},                                // EEPROM region 2
    };
    for (const Case& c : cases) {
        // Set through the manager, which also takes rows such as 601 whose listed write level is
        // 6.
        EXPECT_EQ(0, CParameterManager_setValue(manager, c.index, c.subindex, c.value.data(),
                                                static_cast<std::uint16_t>(c.value.size())))
            << c.index;
    }
    // The files are read right below, so the pending values have to be written out first. The mask
    // has to include each segment used in the cases.
    ASSERT_EQ(0, CParameterManager_syncSegments(manager, kSegmentSram | kSegmentPowerFail | kSegmentEepromRegion1 |
                                                             kSegmentFlash | kSegmentEepromRegion3 |
                                                             kSegmentEepromRegion2));
    // big-endian records, byte for byte as the board writes them
    const std::string generation = "." + std::to_string(kSegmentGeneration);
    // The segment file carries the generation number as its suffix. The value was handed over in
    // host order, but is looked for as 04 D2.
    EXPECT_TRUE(contains(boardFile(std::string(kFlashSegmentPath) + generation), recordOf(409, UINT16, {0x04, 0xD2})));
    EXPECT_TRUE(contains(boardFile(std::string(kSramSegmentPath) + generation),
                         recordOf(601, UINT32, {0x01, 0x02, 0x03, 0x04})));
    const std::vector<std::uint8_t> eeprom = boardFile(kSimEepromBoardPath);
    // Makes sure the image reaches to the end of region 2 before the slices below form iterators
    // into it.
    ASSERT_GE(eeprom.size(), std::size_t{kEepromRegion2Offset} + kEepromRegion2Size);
    // Cut out separately so that a record only counts when it lies in its own region; a search
    // over the whole image would accept it in the wrong one.
    const std::vector<std::uint8_t> region1(eeprom.begin() + kEepromRegion1Offset,
                                            eeprom.begin() + kEepromRegion1Offset + kEepromRegion1Size);
    const std::vector<std::uint8_t> region2(eeprom.begin() + kEepromRegion2Offset,
                                            eeprom.begin() + kEepromRegion2Offset + kEepromRegion2Size);
    EXPECT_TRUE(contains(region1, recordOf(1, UINT32, {0xA1, 0xB2, 0xC3, 0xD4})));
    EXPECT_TRUE(contains(region2, recordOf(15, UINT32, {0x00, 0x00, 0x00, 0x03})));

    restart();
    // Read back through the new manager, in host order again, with the same size as was written.
    for (const Case& c : cases) {
        EXPECT_EQ(c.value, read(c.index, c.subindex, c.value.size())) << c.index;
    }
}

TEST_F(GeneratorDictionary, DeviceProducedValuesAreOutOfEveryInterfacesReach) {
    // read-only for every session level; the application writes them
    for (std::uint16_t index : {5103, 5104, 5105, 5110, 5112}) {
        CParameter* p = CParameterManager_findParameter(manager, index);
        ASSERT_NE(nullptr, p) << index;
        // Large enough for the wider rows; the element size decides whether one or both bytes are
        // passed, giving the value 1 on a little-endian host.
        std::uint8_t value[2] = {1, 0};
        const auto size = static_cast<std::uint16_t>(CParameter_getElementSize(p));
        // These rows list write level 6, and the 5 passed here falls short of it. The next call
        // sets the same bytes through the manager and must succeed, so the refusal comes from the
        // level and not from the value or its size.
        EXPECT_EQ(eParamLevelTooLow, CParameter_write(p, 1, 5, 1, value, size)) << index;
        EXPECT_EQ(0, CParameterManager_setValue(manager, index, 1, value, size)) << index;
    }
}

}  // namespace
