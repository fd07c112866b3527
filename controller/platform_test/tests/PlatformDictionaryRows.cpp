// ctrl_platform's dictionary read back through the real parameter manager
// on a temporary board, against its rows as listed for review: index | name
// | type | count | segment | kind | read/write level | limits | default |
// flags (N always notify, W writable without control, M mapped) | linked
// parameter | write-lock mask | recipe excluded. A default of * is not
// compared (the access-code settings give it at start).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "PlatformDictionaryFixture.h"
#include "base/CDataType.h"
#include "base/ErrorNumbers.h"
#include "model/ParameterStorageFormat.h"

namespace {

// The raw string begins with a line break, which parseRows skips as an empty line. Names stand in
// full although the parameter keeps 32 characters, text defaults keep their quotation marks, and
// no cell may contain the separator. The 133 rows here, 28 member rows, 200 rows from 2000 to 2199
// and 16 from 6001 and 7001 on add up to the table's 377.
const char kSingleRows[] = R"(
1|DEVICETYPEZQ|7|1|EEPROM 1|2|1/4|0 to 4294967295|0|-|0|0|1
2|PRODUCTCODE|7|1|EEPROM 1|2|1/4|0 to 4294967295|0|-|0|0|1
3|SERIALNUMBER|7|1|EEPROM 1|2|1/4|0 to 4294967295|0|-|0|0|1
5|BUILDNUMBER_APPL|7|1|-|4|1/6|0 to 4294967295|0|-|0|0|1
6|REALBUILDNUMBER_APPL|95|1|-|4|1/6|-|"0"|-|0|0|1
7|DEVICETYPE|7|1|EEPROM 1|2|1/4|0 to 4294967295|0|-|0|0|1
8|DEVICENAME|95|1|EEPROM 1|2|1/4|-|"KM09"|-|0|0|1
9|VENDORID|7|1|EEPROM 1|2|1/4|0 to 4294967295|0x0000029A|-|0|0|1
10|REVISIONNUMBER|7|1|EEPROM 1|2|1/4|0 to 4294967295|0|-|0|0|1
11|HARDWAREVERSION|7|1|EEPROM 1|2|1/4|0 to 4294967295|0|-|0|0|1
12|BUILDDATE|95|1|-|4|1/6|-|"__DATE__ __TIME__"|-|0|0|1
13|KM09_BUILDNUMBER_KM09|7|1|-|4|1/6|0 to 4294967295|0|-|0|0|1
14|KM09_REALBUILDNUMBER_KM09|95|1|-|4|1/6|-|"0"|-|0|0|1
15|KM09_INTEGRATION_LEVEL|7|1|EEPROM 2|4|1/4|0 to 4294967295|0|-|0|0|1
16|KM09_RESCUE_SYSTEM_ACTIVITY|5|1|-|4|1/6|0 to 1|0|-|0|0|1
17|KM09_LINUX_VERSION|95|1|-|4|1/6|-|"0"|-|0|0|1
18|KM09_LINUX_RELEASE|95|1|-|4|1/6|-|"0"|-|0|0|1
105|SYSTEM_DEVICE_IDENTIFICATION|4|1|-|4|1/6|-2147483648 to 2147483647|0|-|0|0|1
396|SOFTWAREVERSION|4|1|-|4|1/6|-2147483648 to 2147483647|0|-|0|0|1
21|KM09_SWUPDATE_CMD|5|1|-|3|1/1|0 to 255|0|N|0|0|1
22|KM09_SWUPDATE_STATE|5|1|-|4|1/6|0 to 255|0|-|0|0|1
23|KM09_SWUPDATE_USBFILE|95|1|-|4|1/2|-|"System.tar.bz2"|-|0|0|1
24|KM09_SWUPDATE_TFTPFILE|95|1|-|4|1/2|-|"System.tar.bz2"|-|0|0|1
25|KM09_SWUPDATE_TFTPSERVERIP|95|1|-|4|1/2|-|"192.168.100.2"|-|0|0|1
26|KM09_TOTAL_AMOUNT_FOR_DOWNLOAD|7|1|-|4|1/6|0 to 4294967295|0|-|0|0|1
27|KM09_CURRENT_AMOUNT_FOR_DOWNLOAD|7|1|-|4|1/6|0 to 4294967295|0|-|0|0|1
30|KM09_COMPONENT_COUNT|5|1|-|4|1/6|0 to 255|0|-|0|0|1
31|KM09_COMPONENT_DEVICETYPEZQ|7|200|-|4|1/6|0 to 4294967295|0|-|0|0|1
32|KM09_COMPONENT_PRODUCTCODE|7|200|-|4|1/6|0 to 4294967295|0|-|0|0|1
33|KM09_COMPONENT_ACT_SWVERSION|7|200|-|4|1/6|0 to 4294967295|0|-|0|0|1
34|KM09_COMPONENT_NEW_SWVERSION|7|200|-|4|1/6|0 to 4294967295|0|-|0|0|1
35|KM09_COMPONENT_UPDATEINDICATION|5|200|-|3|1/3|0 to 1|0|-|0|0|1
36|KM09_COMPONENT_ACT_BUILDNUMBER|7|200|-|4|1/6|0 to 4294967295|0|-|0|0|1
37|KM09_COMPONENT_HWVERSION|7|200|-|4|1/6|0 to 4294967295|0|-|0|0|1
38|KM09_COMPONENT_BOOTLOADER_ACTIVE|5|200|-|4|1/6|0 to 1|0|-|0|0|1
77|KM09_RESET_ALL_ERRORS|4|1|-|3|1/1|0 to 255|0|N|0|0|1
79|KM09_RESET_ALL_ERRORS_DUMMY|4|1|-|3|1/1|0 to 255|0|N|0|0|1
201|KM09_OVERALL_ERRORSTATE|6|1|-|4|1/6|0 to 65535|0|-|0|0|1
202|KM09_NUMBER_OF_ALARMS|6|1|-|4|1/6|0 to 65535|0|-|0|0|1
203|KM09_NUMBER_OF_WARNINGS|6|1|-|4|1/6|0 to 65535|0|-|0|0|1
204|KM09_NUMBER_OF_INFORMATIONS|6|1|-|4|1/6|0 to 65535|0|-|0|0|1
337|KM09_SYSTEM_TIME|65|1|-|6|1/2|-|0|N|0|0|1
338|KM09_SYSTEM_TIME_STORAGE|65|1|EEPROM 2|2|2/5|-|0|N|0|0|1
377|KM09_LOG_STATE|4|1|-|4|1/6|0 to 4|0|-|0|0|1
379|KM09_LOG_COMMAND|4|1|-|3|1/1|1 to 3|0|W N|0|0|1
470|KM09_LOG_ACTIVATION_FLAGS|6|1|-|6|1/2|0 to 65535|0|-|0|0|1
400|KM09_ACTIVE_INTERFACE|5|1|-|6|1/3|0 to 255|255|W N|0|0|1
401|KM09_NUMBER_OF_INTERFACE|5|1|-|4|1/6|0 to 255|0|-|0|0|1
402|KM09_INTERFACE_NAMES|95|15|-|4|1/6|-|"No Interface"|-|0|0|1
403|KM09_INTERFACE_ROLE|5|15|-|4|1/6|0 to 255|0|-|0|0|1
404|KM09_INTERFACE_REFERENCE_CODE|6|15|-|4|1/6|0 to 65535|0|-|0|0|1
405|KM09_INTERFACE_ACCESSCODE|6|15|-|3|1/1|0 to 65535|0|W N|0|0|1
406|KM09_INTERFACE_USER_PASSWORD|6|1|flash|2|2/1|0 to 65535|*|-|0|0|1
407|KM09_INTERFACE_REQUESTED_ROLE|5|15|-|3|1/1|0 to 255|0|W N|0|0|1
408|KM09_START_AS_OPERATOR|5|1|flash|2|1/2|0 to 1|0|-|0|0|1
409|KM09_ACTIVE_IFC_WATCHDOG_TIME|6|1|flash|2|1/2|0 to 30000|0|-|0|0|1
410|KM09_ROLE_OF_INTERFACE|5|1|-|4|1/6|0 to 255|0|-|0|0|1
411|KM09_INTERFACEID_OF_INTERFACE|5|1|-|4|1/6|0 to 255|0|-|0|0|1
500|KM09_ETH_IPADRESS|95|1|flash|2|1/2|-|"192.168.100.10"|-|0|0|1
501|KM09_ETH_NETMASK|95|1|flash|2|1/2|-|"255.255.255.0"|-|0|0|1
502|KM09_ETH_GATEWAY|95|1|flash|2|1/2|-|"192.168.100.1"|-|0|0|1
550|KM09_SERVICE_IFC_SETTING|95|1|flash|2|1/1|-|"RS232:flex"|-|0|0|1
551|KM09_SERVICE_IFC_FIXBAUDRATE|7|1|flash|2|1/1|9600 to 115200|115200|-|0|0|1
552|KM09_SERVICE_IFC_SLAVEADDRESS|5|1|flash|2|1/1|0x02 to 0x7F|0x02|-|0|0|1
553|KM09_SERVICE_IFC_MAXSLAVEADDRESS|5|1|flash|2|1/1|0x02 to 0x7F|0x02|-|0|0|1
554|KM09_CUSTOMER_IFC_SETTING|95|1|flash|2|1/1|-|"RS232:flex"|-|0|0|1
555|KM09_CUSTOMER_IFC_FIXBAUDRATE|7|1|flash|2|1/1|9600 to 115200|115200|-|0|0|1
556|KM09_CUSTOMER_IFC_SLAVEADDRESS|5|1|flash|2|1/1|0x02 to 0x7F|0x02|-|0|0|1
557|KM09_CUSTOMER_IFC_MAXSLAVEADDRESS|5|1|flash|2|1/1|0x02 to 0x7F|0x02|-|0|0|1
570|KM09_LOG_SerialServiceIfc|5|1|-|2|1/1|0 to 1|1|-|0|0|1
571|KM09_LOG_SerialCustomerIfc|5|1|-|2|1/1|0 to 1|1|-|0|0|1
572|KM09_LOG_EthernetIfc|5|1|-|2|1/1|0 to 1|1|-|0|0|1
573|KM09_LOG_BusLogFilesize|7|1|-|2|1/1|1000 to 100000|1000|-|0|0|1
99|KM09_PC_RESET_PARAMETERS|4|1|-|3|1/1|0 to 255|0|N|0|0|1
451|KM09_PC_WRITEPROTECT_FLAGS|5|1|-|6|1/1|0 to 255|0|N|0|0|1
452|KM09_PC_SAVE_PARAMETERS|5|1|-|4|1/2|0 to 255|0|N|0|0|1
453|KM09_PC_OMIT_REMOTE_ACCESS|5|1|-|3|1/2|0 to 1|0|-|0|0|1
454|KM09_PC_MAX_SAVE_TIME|7|1|-|4|1/6|0 to 4294967295|0|-|0|0|1
460|KM09_WRITE_DEVICEID|5|1|-|6|4/4|0 to 1|0|N|0|0|1
461|KM09_ERASE_MEMORY|5|1|-|6|3/3|1 to 6|0|N|0|0|1
462|KM09_ERASE_MEMORY_RESULT|5|1|-|4|3/6|0 to 255|0|-|0|0|1
480|KM09_PARAMETERSET_LIST|95|10|-|4|1/6|-|"empty"|N|0|0|1
481|KM09_SAVE_PARAMETER_SET|5|1|-|6|1/2|0 to 10|0|N|0|0|1
482|KM09_LOAD_PARAMETER_SET|5|1|-|6|1/2|0 to 10|0|N|0|0|1
483|KM09_DELETE_PARAMETER_SET|5|1|-|6|1/2|0 to 10|0|N|0|0|1
490|KM09_RECIPE_LIST|95|10|-|4|1/6|-|"empty"|N|0|0|1
491|KM09_SAVE_RECIPE|5|1|-|6|1/2|0 to 10|0|N|0|0|1
492|KM09_LOAD_RECIPE|5|1|-|6|1/2|0 to 10|0|N|0|0|1
493|KM09_DELETE_RECIPE|5|1|-|6|1/2|0 to 10|0|N|0|0|1
560|KM09_LOG_PARAM_SET_IDs|6|20|flash|2|1/1|0 to 65535|0|-|0|0|1
561|KM09_LOG_PARAM_SET_SUBIDs|5|20|flash|2|1/1|0 to 255|0|-|0|0|1
562|KM09_LOG_PARAM_SET_MSCYCLETIME|7|1|flash|2|1/1|0 to 100000|0|-|0|0|1
563|KM09_LOG_PARAM_IDs|6|20|flash|2|1/1|0 to 65535|0|-|0|0|1
564|KM09_LOG_PARAM_SUBIDs|5|20|flash|2|1/1|0 to 255|0|-|0|0|1
565|KM09_LOG_PARAM_MSCYCLETIMEs|7|20|flash|2|1/1|0 to 100000|0|-|0|0|1
111|GENERATOR_VUVUD_STATE|7|1|-|3|1/1|0 to 1|0|N|0|0|1
600|KM09_VUVUD_ON_TIME_COUNTER_RESET|5|1|-|6|1/2|0 to 1|0|N|0|0|1
601|KM09_VUVUD_ON_TIME_COUNTER|7|1|SRAM|4|1/6|0 to 4294967295|0|-|0|0|1
602|KM09_VUVUD_ON_TIME_COUNTER_BACKUP|7|1|power-fail|4|1/6|0 to 4294967295|0|-|0|0|1
603|KM09_VUVUD_CYCLE_COUNTER|7|1|SRAM|4|1/6|0 to 4294967295|0|-|0|0|1
604|KM09_VUVUD_CYCLE_COUNTER_BACKUP|7|1|power-fail|4|1/6|0 to 4294967295|0|-|0|0|1
605|KM09_VUVUD_CYCLE_COUNTER_RESET|5|1|-|6|1/2|0 to 1|0|N|0|0|1
610|KM09_OPERATING_HOUR_COUNTER_RESET|5|1|-|6|1/3|0 to 1|0|N|0|0|1
611|KM09_OPERATING_HOUR_COUNTER|7|1|SRAM|4|1/6|0 to 4294967295|0|-|0|0|1
612|KM09_OPERATING_HOUR_COUNTER_BACKUP|7|1|power-fail|4|1/6|0 to 4294967295|0|-|0|0|1
1001|SetPoint|6|1|SRAM|3|1/2|0 to 1000|0|-|0|9|0
1002|ActualValue|6|1|-|4|1/2|0 to 65535|1000|-|0|0|1
1003|GeneratorState|7|1|-|4|1/2|0 to 4294967295|22|M|0|0|1
1005|DateToday|65|1|-|4|1/6|-|1239667200|-|0|0|1
1100|eConfigurationParameter|7|1|flash|2|1/1|0 to 1000|0|-|0|0|1
1101|eSetPoint|7|1|EEPROM 3|3|1/1|0 to 1000|0|-|0|0|1
1102|eNonVolatileSetPoint|7|1|SRAM|3|1/1|0 to 1000|0|-|0|0|1
1103|eResult|7|1|-|4|1/1|0 to 1000|0|-|0|0|1
1104|eDiagnostic|7|1|-|5|1/1|0 to 1000|0|-|0|0|1
1105|eNonVolatileDiagnostic|7|1|SRAM|5|1/1|0 to 1000|0|-|0|0|1
1200|FLASH_SEGMENT_TEST_PARAM|7|1|flash|2|1/1|0 to 1000|0|-|0|0|0
1201|EEPROM_SEGMENT_TEST_PARAM|7|1|EEPROM 3|3|1/1|0 to 1000|0|-|0|0|0
1202|SRAM_SEGMENT_TEST_PARAM|7|1|SRAM|3|1/1|0 to 1000|0|-|0|0|0
1203|DEFAULT_ID_TEST_PARAM|7|1|-|3|1/1|0 to 1000|0|-|1200|0|0
1204|DEFAULT_ID_TEST_RANGE|7|1|-|3|1/1|123 to 432|0|-|0|0|1
3000|TEST_IND|1|1|-|4|1/1|-|0|-|0|0|1
3001|TEST_UINT8|5|1|-|4|1/1|0 to 255|0|-|0|0|1
3002|TEST_UINT16|6|1|-|4|1/1|0 to 65535|0|-|0|0|1
3003|TEST_UINT32|7|1|-|4|1/1|0 to 4294967295|0|-|0|0|1
3004|TEST_SINT8|2|1|-|4|1/1|-128 to 127|0|-|0|0|1
3005|TEST_SINT16|3|1|-|4|1/1|-32768 to 32767|0|-|0|0|1
3006|TEST_SINT32|4|1|-|4|1/1|-2147483648 to 2147483647|0|-|0|0|1
3007|TEST_FLOAT32|8|1|-|4|1/1|-1E+37 to 1E+37|0|-|0|0|1
3008|TEST_FLOAT64|17|1|-|4|1/1|-1E+37 to 1E+37|0|-|0|0|1
3009|TEST_FSIZE|64|1|-|4|1/1|0 to 4294967295|0|-|0|0|1
3010|TEST_TIM96|65|1|-|4|1/1|-|1239667200|-|0|0|1
3011|TEST_VECTOR|95|1|-|4|1/1|-|"0"|-|0|0|1
4000|KM09_GENERATOR_STATUS|5|1|-|4|1/6|0 to 255|0|-|0|0|1
)";

// The member tables of both CAN lines at their edges.
const char kMemberRows[] = R"(
40|SYSCAN_NUMBER_OF_MEMBERS|5|1|-|4|1/6|0 to 255|0|-|0|0|1
42|SYSCAN_DEVICETYPE|7|127|-|4|1/6|0 to 4294967295|0|-|0|0|1
53|SYSCAN_REAL_NODESTATE|5|127|-|4|1/6|0 to 255|0|-|0|0|1
60|MODCAN_NUMBER_OF_MEMBERS|5|1|-|4|1/6|0 to 255|0|-|0|0|1
66|MODCAN_SERIALNUMBER|7|127|-|4|1/6|0 to 4294967295|0|-|0|0|1
72|MODCAN_TASKSTATE|5|1|-|4|1/6|0 to 255|0|-|0|0|1
73|MODCAN_REAL_NODESTATE|5|127|-|4|1/6|0 to 255|0|-|0|0|1
)";

// One line of the listings after parsing. Numbers with limits stay text here, because their
// meaning depends on the row's type and is worked out when the row is checked.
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
    // Text defaults still carry their quotation marks, which defaultBytes removes; a lone asterisk
    // means that the default is not compared.
    std::string defaultValue;
    bool alwaysNotify = false;
    bool withoutControl = false;
    bool mapped = false;
    unsigned linked = 0;
    unsigned lockMask = 0;
    int recipeExcluded = 1;
};

// Empty cells in the middle are kept, but getline yields nothing after a separator at the very
// end, so "a||b" gives three cells and "a|b|" gives two. A row therefore needs something in its
// last column.
std::vector<std::string> cellsOf(const std::string& line, char separator) {
    std::vector<std::string> cells;
    std::istringstream stream(line);
    std::string cell;
    while (std::getline(stream, cell, separator)) {
        cells.push_back(cell);
    }
    return cells;
}

// Turns a listing into rows, in order. A line with the wrong number of cells is reported and left
// out; a cell that should be a number but does not start with one makes the standard conversion
// throw and ends the test.
std::vector<Row> parseRows(const char* text) {
    std::vector<Row> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) {
            continue;
        }
        const std::vector<std::string> c = cellsOf(line, '|');
        EXPECT_EQ(13u, c.size()) << line;
        if (c.size() != 13) {
            continue;
        }
        Row row;
        row.index = static_cast<unsigned>(std::stoul(c[0]));
        row.name = c[1];
        row.type = std::stoi(c[2]);
        row.count = std::stoi(c[3]);
        row.segment = c[4];
        row.kind = std::stoi(c[5]);
        // Splits "1/4" at the slash into read level 1 and write level 4.
        row.readLevel = std::stoi(c[6].substr(0, c[6].find('/')));
        row.writeLevel = std::stoi(c[6].substr(c[6].find('/') + 1));
        // The cell must be exactly "-" to mean no limits, so a negative minimum such as "-128 to
        // 127" is still split. The offset of 4 steps over " to ": "123 to 432" gives "123" and
        // "432".
        if (c[7] != "-") {
            row.minimum = c[7].substr(0, c[7].find(" to "));
            row.maximum = c[7].substr(c[7].find(" to ") + 4);
        }
        row.defaultValue = c[8];
        // The flags are looked for anywhere in the cell, so "W N" sets two of them and "-" sets
        // none.
        row.alwaysNotify = c[9].find('N') != std::string::npos;
        row.withoutControl = c[9].find('W') != std::string::npos;
        row.mapped = c[9].find('M') != std::string::npos;
        row.linked = static_cast<unsigned>(std::stoul(c[10]));
        row.lockMask = static_cast<unsigned>(std::stoul(c[11]));
        row.recipeExcluded = std::stoi(c[12]);
        rows.push_back(row);
    }
    return rows;
}

// Copies the value's memory, so the result is in the host's byte order, the form in which the
// manager's local reads are compared. T must be trivially copyable, and its size decides the
// length of the result, which is why callers name the type explicitly for plain literals.
template <typename T>
std::vector<std::uint8_t> bytesOf(T value) {
    std::vector<std::uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// One element of a numeric type in host order, from the literal's value.
std::vector<std::uint8_t> numberBytes(int type, long double value) {
    // The cast picks the width: one byte for IND and the 8-bit types, four for UINT32 and
    // FILE_SIZE. Text and time types have no numeric form and end in the default branch, which
    // fails the test and returns no bytes. The value must fit the type, since converting an
    // out-of-range floating value to an integer is undefined.
    switch (type) {
    case IND:
    case UINT8: return bytesOf(static_cast<std::uint8_t>(value));
    case SINT8: return bytesOf(static_cast<std::int8_t>(value));
    case SINT16: return bytesOf(static_cast<std::int16_t>(value));
    case UINT16: return bytesOf(static_cast<std::uint16_t>(value));
    case SINT32: return bytesOf(static_cast<std::int32_t>(value));
    case UINT32:
    case FILE_SIZE: return bytesOf(static_cast<std::uint32_t>(value));
    case FLOAT32: return bytesOf(static_cast<float>(value));
    case FLOAT64: return bytesOf(static_cast<double>(value));
    default: ADD_FAILURE() << "type " << type; return {};
    }
}

// A point or a capital E marks a floating literal, unless the text starts with 0x, because E is
// also a hexadecimal digit. Base 0 lets stoll read both "0x0000029A", which is 666, and "-32768".
long double literalValue(const std::string& text) {
    if (text.find_first_of(".E") != std::string::npos && text.rfind("0x", 0) != 0) {
        return std::stold(text);
    }
    return static_cast<long double>(std::stoll(text, nullptr, 0));
}

// The smallest and largest value an element of the type holds.
long double typeMinimum(int type) {
    // Tells checkRow whether there is room below a listed minimum to try a value. The floating
    // bounds are round figures inside the real range, which is enough for the listed -1E+37; the
    // unsigned types share the 0 of the default branch.
    switch (type) {
    case SINT8: return -128;
    case SINT16: return -32768;
    case SINT32: return -2147483648.0L;
    case FLOAT32: return -3.0e38L;
    case FLOAT64: return -1.0e300L;
    default: return 0;
    }
}

// Counterpart for the upper end. The default branch serves the unsigned 32-bit types, including
// FILE_SIZE; a type added with a smaller range needs its own case, or checkRow would try a value
// it cannot hold.
long double typeMaximum(int type) {
    switch (type) {
    case SINT8: return 127;
    case UINT8: return 255;
    case SINT16: return 32767;
    case UINT16: return 65535;
    case SINT32: return 2147483647.0L;
    case FLOAT32: return 3.0e38L;
    case FLOAT64: return 1.0e300L;
    default: return 4294967295.0L;
    }
}

// The stored form of a text: its characters at the front, zeros behind them and the length in its
// own byte, so "KM09" leaves a 4 there. The text must end before that byte, or the length would
// overwrite a character.
std::vector<std::uint8_t> textOf(const std::string& text) {
    std::vector<std::uint8_t> bytes(kVectorSize, 0);
    std::copy(text.begin(), text.end(), bytes.begin());
    bytes[kVectorLengthByte] = static_cast<std::uint8_t>(text.size());
    return bytes;
}

// The stored form of a time: eight bytes of seconds followed by four of microseconds, both in host
// order, twelve bytes together. The element size must be at least that for the second copy to stay
// inside the vector.
std::vector<std::uint8_t> timeOf(std::int64_t seconds, std::uint32_t microseconds) {
    std::vector<std::uint8_t> bytes(kTime96ElementSize, 0);
    std::memcpy(bytes.data(), &seconds, sizeof seconds);
    std::memcpy(bytes.data() + sizeof seconds, &microseconds, sizeof microseconds);
    return bytes;
}

// The element a default literal stands for.
std::vector<std::uint8_t> defaultBytes(const Row& row) {
    // Drops the first and last character, the quotation marks of the listing: the six characters
    // of "KM09" with its marks become four.
    if (row.type == VECTOR) {
        return textOf(row.defaultValue.substr(1, row.defaultValue.size() - 2));
    }
    if (row.type == TIME96) {
        return timeOf(std::stoll(row.defaultValue), 0);
    }
    return numberBytes(row.type, literalValue(row.defaultValue));
}

class PlatformDictionary : public PlatformDictionaryTest {
protected:
    // Turns a segment cell into the storage segment of the current manager. A dash gives null,
    // which is also what a parameter without storage returns. A misspelt name fails the
    // expectation and then gives null as well. The pointers belong to the manager and change with
    // a restart.
    StorageSegment* segmentNamed(const std::string& name) {
        if (name == "flash") return CFileSegment_getStorageSegment(CParameterManager_getFlashSegment(manager));
        if (name == "SRAM") return CFileSegment_getStorageSegment(CParameterManager_getSramSegment(manager));
        if (name == "power-fail") return CFileSegment_getStorageSegment(CParameterManager_getPowerFailSegment(manager));
        if (name == "EEPROM 1") return CEepromSegment_getStorageSegment(CParameterManager_getEepromRegion1(manager));
        if (name == "EEPROM 2") return CEepromSegment_getStorageSegment(CParameterManager_getEepromRegion2(manager));
        if (name == "EEPROM 3") return CEepromSegment_getStorageSegment(CParameterManager_getEepromRegion3(manager));
        EXPECT_EQ("-", name);
        return nullptr;
    }

    // Compares one listed row with the live parameter, first its attributes, then its limits, then
    // the default of each element. Assertions in here leave this method alone, so the caller goes
    // on to the next row and one run shows the faults of several rows.
    void checkRow(const Row& row) {
        const auto index = static_cast<std::uint16_t>(row.index);
        // Puts index and name in front of each failure message below, since the expectations
        // themselves do not say which row they belong to.
        SCOPED_TRACE("parameter " + std::to_string(row.index) + " " + row.name);
        CParameter* p = parameter(index);
        ASSERT_NE(nullptr, p);
        // The expected name is cut to the field's length. The stored name is read with strnlen
        // because a name that fills the field has no terminating zero.
        EXPECT_EQ(row.name.substr(0, kParameterNameLength), std::string(p->name, strnlen(p->name, sizeof p->name)));
        EXPECT_EQ(row.type, CParameter_getDataType(p));
        // Subindex 0 answers with the number of elements in a single byte; the largest count
        // listed, 200, fits.
        std::uint8_t count = 0;
        EXPECT_EQ(0, CParameterManager_getValue(manager, index, 0, &count, 1));
        EXPECT_EQ(row.count, count);
        // Pointer comparison: the parameter must refer to the very segment of this manager.
        EXPECT_EQ(segmentNamed(row.segment), CParameter_getSegment(p));
        EXPECT_EQ(row.kind, CParameter_getKind(p));
        EXPECT_EQ(row.readLevel, CParameter_getReadLevel(p));
        EXPECT_EQ(row.writeLevel, CParameter_getWriteLevel(p));
        EXPECT_EQ(row.alwaysNotify ? 1 : 0, p->alwaysNotify);
        EXPECT_EQ(row.withoutControl ? 1 : 0, CParameter_isWritableWithoutControl(p));
        EXPECT_EQ(row.mapped ? 1 : 0, CParameter_hasRemoteMapping(p));
        EXPECT_EQ(row.linked, p->linkedIndex);
        EXPECT_EQ(row.lockMask, p->writeLockMask);
        EXPECT_EQ(row.recipeExcluded, CParameter_isRecipeExcluded(p));
        EXPECT_EQ(0, CParameter_isIncomplete(p));
        const auto size = static_cast<std::uint16_t>(CParameter_getElementSize(p));
        if (row.minimum.empty()) {
            EXPECT_EQ(0, p->limitCount);
        } else {
            EXPECT_EQ(2, p->limitCount);
            const long double minimum = literalValue(row.minimum);
            const long double maximum = literalValue(row.maximum);
            // Both limits belong to the allowed range, so each must be accepted.
            EXPECT_EQ(0, CParameter_checkRange(p, numberBytes(row.type, minimum).data(), size)) << "minimum";
            EXPECT_EQ(0, CParameter_checkRange(p, numberBytes(row.type, maximum).data(), size)) << "maximum";
            // One is enough to leave an integer range: 123 to 432 is tried with 122 and 433. At
            // 1E+37 a step of 1 would be lost in rounding, so floating rows go half the maximum
            // further, to 1.5E+37, which FLOAT32 can still hold.
            const long double step = row.type == FLOAT32 || row.type == FLOAT64 ? maximum / 2 : 1;
            // Skipped when the limit is already the type's own: there is no value below 0 in an
            // unsigned byte, and the conversion would not give a usable test value. The upper
            // limit is guarded in the same way.
            if (minimum > typeMinimum(row.type)) {
                EXPECT_NE(0, CParameter_checkRange(p, numberBytes(row.type, minimum - step).data(), size));
            }
            if (maximum < typeMaximum(row.type)) {
                EXPECT_NE(0, CParameter_checkRange(p, numberBytes(row.type, maximum + step).data(), size));
            }
        }
        // All attributes and limits have been checked by now; for such a row just the comparison
        // of the values is left out.
        if (row.defaultValue == "*") {
            return;
        }
        const std::vector<std::uint8_t> expected = defaultBytes(row);
        // Each element starts from the same default. The assertion stops at the first wrong one,
        // so a faulty row of 200 elements gives one message and not 200.
        for (int subindex = 1; subindex <= row.count; ++subindex) {
            ASSERT_EQ(expected, read(index, static_cast<std::uint8_t>(subindex), expected.size()))
                << "default of element " << subindex;
        }
    }
};

TEST_F(PlatformDictionary, EverySingleRowReadsBackAsListed) {
    const std::vector<Row> singles = parseRows(kSingleRows);
    const std::vector<Row> members = parseRows(kMemberRows);
    // Guards the listing itself: a row that parseRows left out would otherwise go unchecked
    // without notice.
    ASSERT_EQ(133u, singles.size());
    for (const Row& row : singles) {
        checkRow(row);
    }
    for (const Row& row : members) {
        checkRow(row);
    }
}

// The order in which the rows are applied, as index ranges.
struct IndexRange {
    // Both ends belong to the range, so a single index is written with the same number twice.
    unsigned first;
    unsigned last;
};

// The order is not numeric: 396 comes before 5, and 105 after 338. The ranges add up to 377
// indexes. A row added to the platform's table needs its place here as well as in the totals of
// the tests below.
const IndexRange kApplicationOrder[] = {
    {1, 3},       {396, 396},   {5, 18},      {21, 27},     {30, 38},     {40, 53},     {60, 73},
    {337, 338},   {105, 105},   {77, 77},     {79, 79},     {201, 204},   {377, 377},   {379, 379},
    {400, 411},   {99, 99},     {451, 454},   {460, 462},   {470, 470},   {480, 483},   {490, 493},
    {500, 502},   {550, 557},   {560, 565},   {570, 573},   {111, 111},   {600, 605},   {610, 612},
    {1001, 1003}, {1005, 1005}, {1100, 1105}, {1200, 1204}, {2000, 2199}, {3000, 3011}, {4000, 4000},
    {6001, 6008}, {7001, 7008},
};

// Writes ranges out as single indexes, in the order given: {1, 3} and {7, 8} become 1, 2, 3, 7, 8.
// Overlapping ranges would give an index twice, which the sets built from the result would hide.
std::vector<unsigned> expand(std::initializer_list<IndexRange> ranges) {
    std::vector<unsigned> indexes;
    for (const IndexRange& range : ranges) {
        for (unsigned index = range.first; index <= range.last; ++index) {
            indexes.push_back(index);
        }
    }
    return indexes;
}

// Compares the table position by position with the ranges, then looks at what the manager says
// about the count when it starts. It is the good case to the test with a dropped row.
TEST_F(PlatformDictionary, AllRowsRegisteredInTheirOrderAndTheStartWithdrawsTheCountWarning) {
    std::vector<unsigned> order;
    for (const IndexRange& range : kApplicationOrder) {
        for (unsigned index = range.first; index <= range.last; ++index) {
            order.push_back(index);
        }
    }
    ASSERT_EQ(377u, order.size());
    const PlatformDictionaryTable table = PlatformParameterDictionary_table();
    // The lengths must agree before the loop, which uses one position for both lists.
    ASSERT_EQ(order.size(), table.count);
    for (std::size_t i = 0; i < table.count; ++i) {
        EXPECT_EQ(order[i], table.rows[i].index) << "position " << i;
        // Being in the table is not enough, as a row can be dropped during the build; each index
        // must also be found in the manager.
        EXPECT_NE(nullptr, parameter(table.rows[i].index)) << table.rows[i].index;
    }
    EXPECT_EQ(377, CParameterManager_getDictionaryCount(manager));

    CParameterManager_start(manager);
    const std::vector<RecordedReport> seen = reports();
    const auto count = std::find_if(seen.begin(), seen.end(),
                                    [](const RecordedReport& r) { return r.number == kErrorDictionaryIncomplete; });
    ASSERT_NE(seen.end(), count);
    // With all 377 rows present the start still sends an entry under this number, but as a
    // withdrawal and not as a report.
    EXPECT_FALSE(count->reported);
    EXPECT_EQ(kErrorClassWarning, count->errorClass);
    EXPECT_EQ(0u, count->value);
    EXPECT_EQ(0u, count->source);
}

// Checks the table as a whole against lists of exceptions, and so also covers rows that the
// listings leave out. The totals at the end catch a row added to or lost from the platform's table
// even if it agrees with its list.
TEST_F(PlatformDictionary, KindsSegmentsRemoteModesAndRecipesAsTheirListsGiveThem) {
    // The lists are disjoint by kind. An index in none of them is expected to be a result, so a
    // new parameter of another kind has to be entered here.
    const std::set<unsigned> configuration = [] {
        std::vector<unsigned> v = expand({{1, 3}, {7, 11}, {338, 338}, {406, 406}, {408, 409}, {500, 502},
                                          {550, 557}, {560, 565}, {570, 573}, {1100, 1100}, {1200, 1200}});
        return std::set<unsigned>(v.begin(), v.end());
    }();
    const std::set<unsigned> setPoints = [] {
        std::vector<unsigned> v = expand({{21, 21}, {35, 35}, {77, 77}, {79, 79}, {99, 99}, {111, 111}, {379, 379},
                                          {405, 405}, {407, 407}, {453, 453}, {1001, 1001}, {1101, 1102},
                                          {1201, 1204}, {2000, 2004}});
        for (unsigned n = 1; n <= 8; ++n) {
            // The modules repeat every 19 indexes: n = 1 gives 2008, n = 2 gives 2027 and n = 8
            // gives 2141.
            v.push_back(2008 + 19 * (n - 1));  // RF_MODULE<n>_CONTROL_MODE
        }
        return std::set<unsigned>(v.begin(), v.end());
    }();
    const std::set<unsigned> diagnostics = {1104, 1105};
    const std::set<unsigned> commands = {337, 400, 451, 460, 461, 470, 481, 482, 483, 491, 492, 493, 600, 605, 610};
    // The sizes check the lists themselves, as a set swallows an index entered twice. For the set
    // points, 22 listed indexes and 8 from the loop make 30.
    EXPECT_EQ(35u, configuration.size());
    EXPECT_EQ(30u, setPoints.size());

    // Keyed by the same names that segmentNamed understands. An index found in none of the sets
    // must have no segment.
    const std::map<std::string, std::set<unsigned>> segments = {
        {"EEPROM 1", {1, 2, 3, 7, 8, 9, 10, 11}},
        {"EEPROM 2", {15, 338}},
        {"EEPROM 3", {1101, 1201}},
        {"flash", [] {
             std::vector<unsigned> v = expand({{406, 406}, {408, 409}, {500, 502}, {550, 557}, {560, 565},
                                               {1100, 1100}, {1200, 1200}});
             return std::set<unsigned>(v.begin(), v.end());
         }()},
        {"power-fail", {602, 604, 612}},
        {"SRAM", {601, 603, 611, 1001, 1102, 1105, 1202}},
    };
    const std::set<unsigned> recipe = {1001, 1200, 1201, 1202, 1203};

    std::map<int, int> kinds;
    std::map<std::string, int> perSegment;
    std::map<int, int> mappedModes;
    int unsegmented = 0;
    const PlatformDictionaryTable table = PlatformParameterDictionary_table();
    for (std::size_t i = 0; i < table.count; ++i) {
        const unsigned index = table.rows[i].index;
        CParameter* p = parameter(static_cast<std::uint16_t>(index));
        ASSERT_NE(nullptr, p) << index;
        const int kind = CParameter_getKind(p);
        ++kinds[kind];
        // The first set that holds the index decides, and eResult is what remains.
        const int expectedKind = configuration.count(index) ? eConfigurationParameter
                                 : setPoints.count(index)   ? eSetPoint
                                 : diagnostics.count(index) ? eDiagnostic
                                 : commands.count(index)    ? eCommand
                                                            : eResult;
        EXPECT_EQ(expectedKind, kind) << index;
        std::string segment = "-";
        for (const auto& entry : segments) {
            if (entry.second.count(index)) {
                segment = entry.first;
            }
        }
        EXPECT_EQ(segmentNamed(segment), CParameter_getSegment(p)) << index;
        // Counts by what the parameter really has, while the name used in the other branch comes
        // from the lists; the two have just been compared.
        if (CParameter_getSegment(p) == nullptr) {
            ++unsegmented;
        } else {
            ++perSegment[segment];
        }
        if (CParameter_hasRemoteMapping(p) != 0) {
            // Modes are counted for mapped parameters alone. An unmapped one must have mode 0,
            // which would otherwise be mixed up with the mapped rows of mode 0.
            ++mappedModes[p->remoteMode];
        } else {
            EXPECT_EQ(0, p->remoteMode) << index;
        }
        EXPECT_EQ(recipe.count(index) ? 0 : 1, CParameter_isRecipeExcluded(p)) << index;
    }
    // Comparing whole maps also fails on a kind that is not listed. The results are the remainder:
    // 377 less 35, 30, 2 and 15 is 295.
    EXPECT_EQ((std::map<int, int>{{2, 35}, {3, 30}, {4, 295}, {5, 2}, {6, 15}}), kinds);
    // The segment lists hold 44 indexes, 22 of them in flash, and 377 less 44 leaves 333.
    EXPECT_EQ(333, unsegmented);
    for (const auto& entry : segments) {
        EXPECT_EQ(static_cast<int>(entry.second.size()), perSegment[entry.first]) << entry.first;
    }
    EXPECT_EQ((std::map<int, int>{{0, 29}, {1, 187}, {3, 1}}), mappedModes);
    EXPECT_EQ(3, parameter(1003)->remoteMode);
}

// A mapped row at each edge of its family: name, type, mapping text, kind,
// write level and remote mode.
struct MappedRow {
    unsigned index;
    const char* name;
    int type;
    // Line and node in decimal, object and sub-index in hexadecimal, then the type's name. The
    // test compares it as text, so a leading zero in the sub-index matters.
    const char* mapping;
    int kind;
    int writeLevel;
    int remoteMode;
};

// First and last rows of each family, where a wrong step would show. In object A580 an RF module
// takes 12 sub-indexes: module 1's status is at 04, module 2's at 10 hexadecimal, and module 8's
// at 4 + 7 * 12 = 88, which is 58. A DC module takes 5, from 64 for module 1 to 100 + 7 * 5 = 135,
// which is 87, for module 8.
const MappedRow kMappedEdges[] = {
    {1003, "GeneratorState", 7, "cop://1/2/5000/0/Unsigned32", 4, 2, 3},
    {2000, "DSP_MASTER_CONTROL_MODE", 6, "cop://1/1/A100/01/Unsigned16", 3, 2, 0},
    {2004, "DSP_MASTER_NV_PULSE_DUTY_CYCLE", 6, "cop://1/1/A100/05/Unsigned16", 3, 2, 0},
    {2005, "DSP_MASTER_STATUS", 6, "cop://1/1/A580/01/Unsigned16", 4, 7, 1},
    {2007, "DSP_MASTER_AV_PR", 6, "cop://1/1/A580/03/Unsigned16", 4, 7, 1},
    {2008, "RF_MODULE1_CONTROL_MODE", 6, "cop://1/1/A100/06/Unsigned16", 3, 2, 0},
    {2009, "RF_MODULE1_STATUS", 6, "cop://1/1/A580/04/Unsigned16", 4, 7, 1},
    {2012, "RF_MODULE1_T_ABSORBER1", 5, "cop://1/1/A4C0/01/Unsigned8", 4, 7, 1},
    {2017, "RF_MODULE1_T_MODULE4", 5, "cop://1/1/A4C0/06/Unsigned8", 4, 7, 1},
    {2018, "RF_MODULE1_ARC_COUNTER1", 6, "cop://1/1/A580/07/Unsigned16", 4, 7, 1},
    {2026, "RF_MODULE1_NV_U_DC2", 6, "cop://1/1/A580/0F/Unsigned16", 4, 7, 1},
    {2027, "RF_MODULE2_CONTROL_MODE", 6, "cop://1/1/A100/07/Unsigned16", 3, 2, 0},
    {2028, "RF_MODULE2_STATUS", 6, "cop://1/1/A580/10/Unsigned16", 4, 7, 1},
    {2031, "RF_MODULE2_T_ABSORBER1", 5, "cop://1/1/A4C0/07/Unsigned8", 4, 7, 1},
    {2141, "RF_MODULE8_CONTROL_MODE", 6, "cop://1/1/A100/0D/Unsigned16", 3, 2, 0},
    {2142, "RF_MODULE8_STATUS", 6, "cop://1/1/A580/58/Unsigned16", 4, 7, 1},
    {2150, "RF_MODULE8_T_MODULE4", 5, "cop://1/1/A4C0/30/Unsigned8", 4, 7, 1},
    {2159, "RF_MODULE8_NV_U_DC2", 6, "cop://1/1/A580/63/Unsigned16", 4, 7, 1},
    {2160, "DC_MODULE1_STATUS", 6, "cop://1/1/A580/64/Unsigned16", 4, 7, 1},
    {2164, "DC_MODULE1_AV_I_B2", 6, "cop://1/1/A580/68/Unsigned16", 4, 7, 1},
    {2195, "DC_MODULE8_STATUS", 6, "cop://1/1/A580/87/Unsigned16", 4, 7, 1},
    {2199, "DC_MODULE8_AV_I_B2", 6, "cop://1/1/A580/8B/Unsigned16", 4, 7, 1},
    {6001, "SOP_LED_CTRL", 5, "cop://1/1/A040/1/Unsigned8", 4, 1, 0},
    {6005, "SOP_PICTOGRAM1_CTRL", 5, "cop://1/1/A040/5/Unsigned8", 4, 1, 0},
    {6008, "SOP_RESERVED2", 5, "cop://1/1/A040/8/Unsigned8", 4, 1, 0},
    {7001, "SOP_LED_CTRL2", 5, "cop://2/7/A040/1/Unsigned8", 4, 1, 0},
    {7007, "SOP_RESERVED12", 5, "cop://2/7/A040/7/Unsigned8", 4, 1, 0},
    {7008, "SOP_RESERVED22", 5, "cop://2/7/A040/8/Unsigned8", 4, 1, 0},
};

// Looks at the mapped rows before any synchronisation, so the mapping text is there but nothing is
// bound and the values are still the defaults.
TEST_F(PlatformDictionary, MappedRowsAtEveryFamilyEdge) {
    for (const MappedRow& row : kMappedEdges) {
        SCOPED_TRACE(std::to_string(row.index) + " " + row.name);
        CParameter* p = parameter(static_cast<std::uint16_t>(row.index));
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(std::string(row.name), std::string(p->name, strnlen(p->name, sizeof p->name)));
        EXPECT_EQ(row.type, CParameter_getDataType(p));
        // Must stop the test on a null text, which the string comparison below would only report
        // as a mismatch.
        ASSERT_NE(nullptr, p->mappingText);
        EXPECT_STREQ(row.mapping, p->mappingText);
        EXPECT_EQ(row.kind, CParameter_getKind(p));
        EXPECT_EQ(1, CParameter_getReadLevel(p));
        EXPECT_EQ(row.writeLevel, CParameter_getWriteLevel(p));
        EXPECT_EQ(row.remoteMode, p->remoteMode);
        EXPECT_EQ(0, p->bound);  // bound at the first synchronisation only
        EXPECT_EQ(1, CParameter_isRecipeExcluded(p));
        const auto size = static_cast<std::uint16_t>(CParameter_getElementSize(p));
        // process data: UNSIGNED16 up to 65335, UNSIGNED8 up to 255
        if (row.type == UINT16) {
            // 65335 is below the 65535 that the type can hold, so the refusal of 65336 comes from
            // the row's own limit. For the 8-bit rows the limit is the end of the type, and there
            // is no higher value to try.
            EXPECT_EQ(0, CParameter_checkRange(p, bytesOf<std::uint16_t>(65335).data(), size));
            EXPECT_NE(0, CParameter_checkRange(p, bytesOf<std::uint16_t>(65336).data(), size));
        } else if (row.type == UINT8) {
            EXPECT_EQ(0, CParameter_checkRange(p, bytesOf<std::uint8_t>(255).data(), size));
        }
        if (row.index == 1003) {
            // The one row of the table with a default other than zero, and the one with four
            // bytes; the others are compared with as many zeros as their element has bytes.
            EXPECT_EQ(bytesOf<std::uint32_t>(22), read(1003, 1, 4));
        } else {
            EXPECT_EQ(std::vector<std::uint8_t>(size, 0), read(static_cast<std::uint16_t>(row.index), 1, size));
        }
    }
}

TEST_F(PlatformDictionary, LongNamesAreCutToTheirFirst32Characters) {
    const std::pair<std::uint16_t, const char*> names[] = {
        {557, "KM09_CUSTOMER_IFC_MAXSLAVEADDRES"},
        {602, "KM09_VUVUD_ON_TIME_COUNTER_BACKU"},
        {610, "KM09_OPERATING_HOUR_COUNTER_RESE"},
        {612, "KM09_OPERATING_HOUR_COUNTER_BACK"},
    };
    for (const auto& entry : names) {
        CParameter* p = parameter(entry.first);
        ASSERT_NE(nullptr, p) << entry.first;
        // Checks the expected text itself, because the comparison below reads exactly 32 bytes
        // from it.
        ASSERT_EQ(32u, std::strlen(entry.second));
        // 32 characters fill the field: no terminating zero
        EXPECT_EQ(0, std::memcmp(entry.second, p->name, 32)) << entry.first;
    }
}

// Shows that the build does not hold a default against the limits: 379 allows 1 to 3, 461 allows 1
// to 6 and 1204 allows 123 to 432, yet each reads 0. The limits apply to writes, so even writing
// back the value that already stands is refused.
TEST_F(PlatformDictionary, DefaultsOutsideTheLimitsStandUntilTheFirstWrite) {
    struct Case {
        std::uint16_t index;
        std::vector<std::uint8_t> zero;
    };
    // The width of each zero must match the parameter's type: four bytes for 379 and 1204, one for
    // 461.
    const Case cases[] = {
        {379, bytesOf<std::int32_t>(0)},
        {461, bytesOf<std::uint8_t>(0)},
        {1204, bytesOf<std::uint32_t>(0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.zero, read(c.index, 1, c.zero.size())) << c.index;
        EXPECT_EQ(eParamOutOfRange, CParameterManager_setValue(manager, c.index, 1, c.zero.data(),
                                                               static_cast<std::uint16_t>(c.zero.size())))
            << c.index;
    }
    // The lowest value inside the limits of 1204, which shows that the refusal above was about the
    // value and not about the parameter.
    const std::uint32_t inside = 123;
    EXPECT_EQ(0, CParameterManager_setValue(manager, 1204, 1, &inside, sizeof inside));
}

// 1203 names 1200 as its linked parameter. Each of the three parts needs a manager in which 1203
// has not been read yet, because it is the first access that fetches the value.
TEST_F(PlatformDictionary, TheLinkedParameterGivesItsValueAtTheFirstAccess) {
    const std::uint32_t stored = 77;
    // Must come before the first read of 1203. The value 77 differs from the default 0 of both
    // parameters, so it can come from 1200 alone.
    ASSERT_EQ(0, CParameterManager_setValue(manager, 1200, 1, &stored, sizeof stored));
    EXPECT_EQ(bytesOf(stored), read(1203, 1, 4));

    // 1200 lives in the flash segment, 1203 in none: after a power cycle
    // 1203 takes the stored value again
    ASSERT_EQ(0, CParameterManager_syncSegments(manager, kSegmentFlash));
    restart();
    EXPECT_EQ(bytesOf(stored), read(1203, 1, 4));

    // without 1200, its own default
    restart();
    CParameter* linked = parameter(1200);
    ASSERT_NE(nullptr, linked);
    // Once removed from the manager, 1200 is no longer in the map that the teardown empties, so
    // the test has to destroy it itself. It must be gone before 1203 is read; the board still
    // holds 77, yet 1203 then starts at 0.
    CParameterManager_removeParameter(manager, 1200);
    CParameter_Destroy(linked);
    EXPECT_EQ(bytesOf<std::uint32_t>(0), read(1203, 1, 4));
}

TEST_F(PlatformDictionary, SubindexZeroReadsTheElementCount) {
    // Covers arrays of each size in the table, including 41 and 61, which the member listing does
    // not contain.
    const std::pair<std::uint16_t, int> counts[] = {{31, 200}, {41, 127}, {61, 127}, {402, 15}, {480, 10}, {1001, 1}};
    for (const auto& entry : counts) {
        std::uint8_t count = 0;
        EXPECT_EQ(0, CParameterManager_getValue(manager, entry.first, 0, &count, 1)) << entry.first;
        EXPECT_EQ(entry.second, count) << entry.first;
    }
}

TEST_F(PlatformDictionary, StringAndTimeDefaultsByteForByte) {
    // the text, zero-filled, its length in the last byte
    std::vector<std::uint8_t> deviceName(kVectorSize, 0);
    deviceName[0] = 'K';
    deviceName[1] = 'M';
    deviceName[2] = '0';
    deviceName[3] = '9';
    // The position is written out as 247 on purpose of the comparison: textOf takes it from
    // kVectorLengthByte and would follow a change of that constant without notice.
    deviceName[247] = 4;
    EXPECT_EQ(deviceName, read(8, 1, kVectorSize));
    std::vector<std::uint8_t> buildDate(kVectorSize, 0);
    // Inside quotation marks the preprocessor leaves these names alone, so the expected default is
    // this literal text of 17 characters and no real date. One is subtracted from sizeof for the
    // terminating zero.
    const char date[] = "__DATE__ __TIME__";
    std::memcpy(buildDate.data(), date, sizeof date - 1);
    buildDate[247] = static_cast<std::uint8_t>(sizeof date - 1);
    EXPECT_EQ(buildDate, read(12, 1, kVectorSize));
    for (std::uint16_t index : {1005, 3010}) {
        EXPECT_EQ(timeOf(1239667200, 0), read(index, 1, kTime96ElementSize)) << index;
    }
}

// The lock mask of 1001 is 9, bits 0 and 3, and a write is locked when the flags share a bit with
// it: 0x08 and 0x09 do, 0x02 and 0x04 do not. The privileged call passes in spite of the flags.
TEST_F(PlatformDictionary, SetPointIsLockedByWriteProtectBitsZeroAndThreeBelowLevelEight) {
    // Selects which of the manager's three write calls a case uses; they differ in the level at
    // which they write.
    enum Writer { Application, Internal, Privileged };
    struct Case {
        std::uint8_t flags;
        Writer writer;
        int result;
    };
    const Case cases[] = {
        {0x01, Application, eParamWriteProtected}, {0x01, Internal, eParamWriteProtected}, {0x01, Privileged, 0},
        {0x08, Application, eParamWriteProtected}, {0x08, Internal, eParamWriteProtected}, {0x08, Privileged, 0},
        {0x09, Application, eParamWriteProtected}, {0x02, Application, 0},              {0x04, Internal, 0},
        {0x00, Application, 0},
    };
    std::uint16_t value = 10;
    for (const Case& c : cases) {
        // 451 holds the flags and has a lock mask of 0, so it can still be changed while an
        // earlier case's flags are set.
        ASSERT_EQ(0, CParameterManager_setValue(manager, 451, 1, &c.flags, 1));
        // Each case writes a number not used before, from 11 to 20. A refused write can then be
        // told from an accepted one by reading back, and all the numbers are within the limits of
        // 1001.
        ++value;
        int result = -1;
        switch (c.writer) {
        case Application: result = CParameterManager_setValue(manager, 1001, 1, &value, sizeof value); break;
        case Internal: result = CParameterManager_setValueInternal(manager, 1001, 1, &value, sizeof value); break;
        case Privileged: result = CParameterManager_setValuePrivileged(manager, 1001, 1, &value, sizeof value); break;
        }
        EXPECT_EQ(c.result, result) << "flags " << int(c.flags) << " writer " << c.writer;
        std::uint16_t held = 0;
        // Reading is not affected by the flags, so the value held can be checked in each case.
        ASSERT_EQ(0, CParameterManager_getValue(manager, 1001, 1, &held, sizeof held));
        if (c.result == 0) {
            EXPECT_EQ(value, held);
        } else {
            EXPECT_NE(value, held);
        }
    }
}

// A segment record as the board stores it: index, data type, size, value, big-endian.
std::vector<std::uint8_t> recordOf(std::uint32_t index, std::uint32_t type,
                                   const std::vector<std::uint8_t>& bigEndianValue) {
    // Four bytes of index, four of type, two of size, then the value, each with the highest byte
    // first. For 602 with a four-byte value that is 14 bytes: the index as 00 00 02 5A, the type,
    // the size as 00 04, and the value.
    std::vector<std::uint8_t> record;
    for (int shift = 24; shift >= 0; shift -= 8) {
        record.push_back(static_cast<std::uint8_t>(index >> shift));
    }
    for (int shift = 24; shift >= 0; shift -= 8) {
        record.push_back(static_cast<std::uint8_t>(type >> shift));
    }
    record.push_back(static_cast<std::uint8_t>(bigEndianValue.size() >> 8));
    record.push_back(static_cast<std::uint8_t>(bigEndianValue.size()));
    record.insert(record.end(), bigEndianValue.begin(), bigEndianValue.end());
    return record;
}

// Reads a whole file of the simulated board by its path on the board. A file that cannot be opened
// gives an empty vector, so a search in it finds nothing and the caller's expectation fails.
std::vector<std::uint8_t> boardFile(const std::string& boardPath) {
    std::ifstream in(simBoardPath(boardPath), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes one parameter in each of the six segments, flushes them, and reads the values through a
// second manager on the same board folder. Between the two, the power-fail file is looked at
// directly, so that a byte order that is wrong in both writing and reading would still be noticed.
TEST_F(PlatformDictionary, OneRowOfEverySegmentSurvivesAFlushAndANewManager) {
    struct Case {
        std::uint16_t index;
        std::uint32_t value;
    };
    // All six are four bytes wide, which lets one loop write and read them. The values differ from
    // the defaults and lie within the limits, 1000 being the highest that 1102 allows. The four
    // bytes of 602's value all differ, so any change of their order shows in the file.
    const Case cases[] = {
        {1, 0xA1B2C3D4},     // EEPROM region 1
        {15, 3},             // EEPROM region 2
        {1101, 432},         // EEPROM region 3
        {1100, 999},         // flash
        {602, 0x01020304},   // power-fail
        {1102, 1000},        // SRAM
    };
    for (const Case& c : cases) {
        EXPECT_EQ(0, CParameterManager_setValue(manager, c.index, 1, &c.value, sizeof c.value)) << c.index;
    }
    // The mask names each segment used above; one left out here would not be flushed by this call.
    ASSERT_EQ(0, CParameterManager_syncSegments(manager, kSegmentSram | kSegmentPowerFail | kSegmentEepromRegion1 |
                                                             kSegmentFlash | kSegmentEepromRegion3 |
                                                             kSegmentEepromRegion2));
    // the power-fail file holds 602 big-endian, as the board writes it
    const std::string generation = "." + std::to_string(kSegmentGeneration);
    const std::vector<std::uint8_t> powerFail = boardFile(std::string(kPowerFailSegmentPath) + generation);
    const std::vector<std::uint8_t> record = recordOf(602, UINT32, {0x01, 0x02, 0x03, 0x04});
    // The record may stand anywhere in the file, since the segment holds other parameters as well.
    EXPECT_NE(powerFail.end(), std::search(powerFail.begin(), powerFail.end(), record.begin(), record.end()));

    // The new manager has nothing but the board's files to take these values from.
    restart();
    for (const Case& c : cases) {
        EXPECT_EQ(bytesOf(c.value), read(c.index, 1, sizeof c.value)) << c.index;
    }
}

TEST_F(PlatformDictionary, ARefusedProcessValueIsCountedAndReported) {
    // big-endian as the line delivers it
    const std::uint8_t tooHigh[2] = {0xFF, 0x78};   // 65400, above the process-data maximum 65335
    const std::uint8_t highest[2] = {0xFF, 0x37};   // 65335
    // The test compares against this starting value, so it does not depend on the counter
    // beginning at zero.
    const std::uint32_t before = CParameterManager_getRefusedNetworkValues(manager);
    testing::internal::CaptureStdout();
    // 2005 is a received status word with a limit of 65335. The bytes FF 78 make 65400, which fits
    // the type, so it is the range check that refuses it.
    EXPECT_EQ(eParamOutOfRange, CParameterManager_writeNetworkVariable(manager, 2005, tooHigh, sizeof tooHigh));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(before + 1, CParameterManager_getRefusedNetworkValues(manager));
    EXPECT_NE(std::string::npos, out.find("process-image parameter 2005 refused by its range check")) << out;
    // The refused value has left the parameter at its default.
    EXPECT_EQ(bytesOf<std::uint16_t>(0), read(2005, 1, 2));

    EXPECT_EQ(0, CParameterManager_writeNetworkVariable(manager, 2005, highest, sizeof highest));
    // The expected bytes are in host order although the line delivered the high byte first, so
    // this also shows that the value was converted on its way in.
    EXPECT_EQ(bytesOf<std::uint16_t>(65335), read(2005, 1, 2));
    const std::uint8_t temperature = 255;
    EXPECT_EQ(0, CParameterManager_writeNetworkVariable(manager, 2012, &temperature, 1));
    // Neither of the two accepted values has moved the counter; it still stands one above the
    // start.
    EXPECT_EQ(before + 1, CParameterManager_getRefusedNetworkValues(manager));
    // A null manager gives an error code of its own, apart from the one for a value out of range.
    EXPECT_EQ(eParamFailure, CParameterManager_writeNetworkVariable(nullptr, 2005, highest, sizeof highest));
}

}  // namespace
