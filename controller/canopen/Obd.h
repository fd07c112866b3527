#ifndef OBD_H
#define OBD_H

// The object dictionary of a CAN line: the CANopen objects of the controller's
// own node. Most objects are rows of three static tables (communication
// objects 0x1000-0x1FFF, manufacturer objects 0x2000-0x5FFF, network
// variables 0x6000-0xFFFF); the SDO channel parameters (0x12xx), the error
// history (0x1003), the NMT start-up object (0x1F80) and the PDO parameters
// (0x1400-0x1BFF) are served by code.
//
// Values are kept in the controller's byte order (big-endian) on any host:
// every variable, default and code-served value is a byte string laid out as
// on the target. Lookup and write run in the stack's main task only; each
// store into a variable holds the line's dictionary lock.

#include <cstdint>

#include "canopen/CanopenBuild.h"
#include "canopen/CanopenResults.h"

// Access bits of a row and of the access record.
constexpr std::uint8_t kObdAccessMappable = 0x01;
constexpr std::uint8_t kObdAccessReadable = 0x04;
constexpr std::uint8_t kObdAccessWritable = 0x08;
constexpr std::uint8_t kObdAccessConstant = 0x20;

// CANopen data types of the dictionary.
constexpr std::uint8_t kObdInteger8 = 2;
constexpr std::uint8_t kObdInteger16 = 3;
constexpr std::uint8_t kObdInteger32 = 4;
constexpr std::uint8_t kObdUnsigned8 = 5;
constexpr std::uint8_t kObdUnsigned16 = 6;
constexpr std::uint8_t kObdUnsigned32 = 7;
constexpr std::uint8_t kObdReal32 = 8;
constexpr std::uint8_t kObdVisibleString = 9;
constexpr std::uint8_t kObdOctetString = 10;
constexpr std::uint8_t kObdDomain = 15;

// Kind of the object found by the last lookup.
constexpr std::uint8_t kObdKindPdoCommunication = 0x01;
constexpr std::uint8_t kObdKindPdoMapping = 0x02;
constexpr std::uint8_t kObdKindPlain = 0x04;
constexpr std::uint8_t kObdKindPdoReceive = 0x08;
constexpr std::uint8_t kObdKindPdoTransmit = 0x10;
constexpr std::uint8_t kObdKindSdoChannel = 0x20;

// Codes of the access callback.
constexpr std::uint8_t kObdCallbackBeforeRead = 0;
constexpr std::uint8_t kObdCallbackBeforeWrite = 1;
constexpr std::uint8_t kObdCallbackAfterWrite = 2;
constexpr std::uint8_t kObdCallbackAfterRead = 3;
constexpr std::uint8_t kObdCallbackPdoReceived = 4;
constexpr std::uint8_t kObdCallbackEntrySize = 8;

// Results of the stepwise initialisation: CO_DONE, CO_FAILED, CO_PENDING.

// The application's access callback named in the rows: (line, offset of the
// variable in the process image modulo 2^16, code) -> SDO error number,
// 0 allows. Codes 1 and 2 come with the line's callback context filled.
typedef std::uint8_t (*OBD_AccessCallbackFunction)(std::uint8_t line, std::uint16_t offset,
                                                   std::uint8_t code);

// One row of a static table. Tables are sorted by (index, subIndex) and end
// with a row of index 0xFFFF, sub-index 0xFF.
struct OBD_Row {
    std::uint16_t index;
    std::uint8_t subIndex;
    std::uint8_t access;
    std::uint8_t dataType;
    std::uint8_t size;
    std::uint16_t reserved;
    std::uint8_t* defaultValue;        // default, or the value of a constant entry; may be null
    std::uint8_t* variable;            // current value; null for a constant entry
    OBD_AccessCallbackFunction accessCallback;   // may be null
};

// Result of the last lookup of a line.
struct OBD_AccessRecord {
    std::uint8_t errorNumber;          // 0 found, 3 no such sub-index, 14 no such object
    std::uint8_t dataType;
    std::uint8_t access;
    std::uint8_t kind;
    std::uint8_t size;                 // bytes
    OBD_AccessCallbackFunction accessCallback;
    std::uint8_t* data;                // where the value is read and written
    void* object;                      // record behind a code-served object
    const OBD_Row* row;                // static row; null for code-served objects
};

// Filled before each access callback.
struct OBD_CallbackContext {
    std::int16_t index;
    std::uint8_t subIndex;
    std::uint8_t byteCount;            // bytes of a finished SDO download
    std::uint8_t* variable;
    const std::uint8_t* source;        // new value (write only)
};

// Tables of a line.
enum OBD_Table : std::uint8_t { kObdCommTable = 0, kObdManufTable = 1, kObdNetVarTable = 2 };

// Size of the process image of network variables of a line.
constexpr std::uint32_t kObdProcessImageSize = 35560;

// Hands the line its own node id (1..127) and its process image
// (kObdProcessImageSize bytes, owned by the caller, null detaches it); the
// network-variable rows then point into the image. Called by the line start
// before the defaults are copied.
void OBD_SetLineParameters(std::uint8_t line, std::uint8_t nodeId, std::uint8_t* processImage);

// The line's own node id (0 before it was handed over or for a line the
// build lacks).
std::uint8_t OBD_GetNodeId(std::uint8_t line);

// The line's process image, or null.
std::uint8_t* OBD_GetProcessImage(std::uint8_t line);

// First call: counts the rows of the network-variable and manufacturer tables
// and copies the network-variable defaults: CO_PENDING (call again), 1 when the copy
// fails. Second call: copies the manufacturer defaults, 0 or 1.
std::uint8_t OBD_InitTables(std::uint8_t line);

// Sets the sub-step of OBD_InitTables back to its first call (the line
// start does so before and after its table step).
void OBD_ResetInitStep(std::uint8_t line);

// Counts the rows of the communication table and copies its defaults: 0.
std::uint8_t OBD_InitCommTable(std::uint8_t line);

// SDO server channel: receive COB-ID 0x600 + node id, transmit 0x580 + node id: 0.
std::uint8_t OBD_InitSdoServerParams(std::uint8_t line);

// SDO client channel from its default: 0x601, 0x581, server node id = own node id: 0.
std::uint8_t OBD_InitSdoClientParams(std::uint8_t line);

// Applies 0x1005 as SYNC COB-ID (refused registration: 1), sets 0x1014 to
// 0x80 + node id and applies it as emergency COB-ID, then sets the server
// channel again: 0 / 1.
std::uint8_t OBD_InitCommObjects(std::uint8_t line);

// Copies the defaults of a table into its variables (network-variable table:
// only when the line has a process image): 0; 1 when a mappable row has no
// variable.
std::uint8_t OBD_CopyDefaults(std::uint8_t line, OBD_Table table);

// Looks the object up and fills the line's access record.
void OBD_Lookup(std::uint8_t line, std::uint16_t index, std::uint8_t subIndex);

// Checks and stores a new value (source in the controller's byte order, the
// entry's size) for the object of the last lookup of the line: 0 stored, or an
// SDO error number (29 not writable, 23 value not allowed, 5 too high, 6 too
// low, 7 unsupported size, 18 COB-ID registration refused, or the refusal of
// the access callback).
std::uint8_t OBD_Write(std::uint8_t line, std::uint16_t index, std::uint8_t subIndex,
                       const std::uint8_t* source);

// Binary search over n rows of a table (power-of-two steps); fills the
// record on success and answers its error number (0, 3 or 14).
std::uint8_t OBD_SearchTable(const OBD_Row* table, std::uint16_t rowCount, std::uint16_t index,
                             std::uint8_t subIndex, OBD_AccessRecord* record);

// The line's access record, callback context, tables and row counts.
OBD_AccessRecord* OBD_GetAccessRecord(std::uint8_t line);
OBD_CallbackContext* OBD_GetCallbackContext(std::uint8_t line);
const OBD_Row* OBD_GetTable(std::uint8_t line, OBD_Table table);
std::uint16_t OBD_GetRowCount(std::uint8_t line, OBD_Table table);   // 0 before the init counted them

// Stores the error register into the variable of 0x1001 (under the lock).
void OBD_StoreErrorRegister(std::uint8_t line, std::uint8_t value);

// Number of rows of a table without its end row, whether counted yet or not.
std::uint16_t OBD_CountRows(const OBD_Row* table);

#endif
