#ifndef PDO_H
#define PDO_H

// PDO engine of a CAN line: 256 receive PDOs (RPDO) and 256 transmit PDOs
// (TPDO). Their parameters (objects 0x1400-0x1BFF) start from default tables
// and change through the dictionary. From them each PDO gets a compiled list
// of process-image byte offsets, one per frame byte; the list also turns the
// big-endian layout of the image into the little-endian order of CAN
// (numbers go least significant byte first), so receiving and sending is a
// byte copy on any host. Everything runs in the stack's main task; image
// bytes are touched only under the line's dictionary lock, callbacks run
// without it.

#include <cstdint>

#include "canopen/CanopenBuild.h"
#include "canopen/CanopenResults.h"
#include "canopen/Obd.h"

constexpr std::uint16_t kPdoCount = 256;
constexpr std::uint8_t kPdoMaxEntries = 8;
constexpr std::uint16_t kPdoNoOffset = 0xFFFF;   // frame byte without a variable

// Results of the stepwise operations: CO_DONE, CO_FAILED, CO_PENDING.

// Line status posted for an RPDO frame shorter than its PDO.
constexpr std::uint16_t kPdoLineStatusShortFrame = 0x8000;

// Map-record flags.
constexpr std::uint8_t kPdoFlagValid = 0x80;
constexpr std::uint8_t kPdoFlagSynchronous = 0x40;
constexpr std::uint8_t kPdoFlagTransmitRequest = 0x20;
constexpr std::uint8_t kPdoFlagReceived = 0x10;
constexpr std::uint8_t kPdoFlagEventDriven = 0x08;
constexpr std::uint8_t kPdoFlagCyclic = 0x04;
constexpr std::uint8_t kPdoFlagRemoteOnly = 0x02;
constexpr std::uint8_t kPdoFlagBlock = 0x01;

enum PDO_Direction : std::uint8_t { kPdoReceive = 0, kPdoTransmit = 1 };
enum PDO_How : std::uint8_t { kPdoBuildAll = 0, kPdoMappingChanged = 1, kPdoCommunicationChanged = 2 };

// Callback of a PDO (block mode): (line, PDO number + 1, code 4); same form
// as the access callback of a dictionary row.
typedef OBD_AccessCallbackFunction PDO_Callback;

// Default communication row. cobIdDescriptor: 0 no COB-ID; else bits 0-10
// base and bits 14-15 mode (0 base + node id, 1 base, 2 base + node id
// invalid, 3 base invalid).
struct PDO_CommDefault {
    std::uint16_t index;
    std::uint16_t cobIdDescriptor;
    std::uint8_t highestSubIndex;
    std::uint8_t transmissionType;
    std::uint16_t inhibitTime;      // 100 us
    std::uint16_t eventTimer;       // ms
};

struct PDO_MapDefaultEntry {
    std::uint16_t index;
    std::uint8_t subIndex;
    std::uint8_t bits;
};

struct PDO_MapDefault {
    std::uint8_t indexHigh;
    std::uint8_t indexLow;
    std::uint8_t count;
    std::uint8_t reserved;
    PDO_MapDefaultEntry entries[kPdoMaxEntries];
    PDO_Callback callback;          // null: the mapped objects' own callbacks
};

// The default tables of a line: 256 rows each.
struct PDO_DefaultTables {
    const PDO_CommDefault* rxComm;
    const PDO_CommDefault* txComm;
    const PDO_MapDefault* rxMap;
    const PDO_MapDefault* txMap;
};

struct PDO_RxParam {
    std::uint32_t cobId;            // bit 31 invalid, bit 30 no remote request, bits 0-10 id
    std::uint8_t highestSubIndex;
    std::uint8_t transmissionType;
    std::uint16_t inhibitTime;
    std::uint16_t eventTimer;
    std::uint8_t count;
    std::uint32_t entries[kPdoMaxEntries];   // index << 16 | sub << 8 | bits
};

struct PDO_TxParam : PDO_RxParam {
    std::uint16_t inhibitCountdown;   // ms
    std::uint16_t eventCountdown;     // ms
};

struct PDO_RxMap {
    std::int16_t pdoNumber;
    std::uint16_t cobId;
    std::uint8_t flags;
    std::uint8_t length;
    std::uint16_t byteOffset[kPdoMaxEntries];
    PDO_Callback callback[kPdoMaxEntries];
};

struct PDO_TxMap {
    std::int16_t pdoNumber;
    std::uint16_t cobId;
    std::uint8_t syncReload;
    std::uint8_t syncCounter;
    std::uint8_t flags;
    std::uint8_t length;
    std::uint16_t byteOffset[kPdoMaxEntries];
};

// The generator firmware's default tables (every PDO invalid, nothing mapped).
const PDO_DefaultTables& PDO_GeneratorDefaults();

// Sets the default tables of a line (null: the generator firmware's).
// Takes effect at the next PDO_Setup.
void PDO_SetDefaultTables(std::uint8_t line, const PDO_DefaultTables* tables);

// Records of a line (null for a line the build lacks, or n >= 256).
PDO_RxParam* PDO_GetRxParam(std::uint8_t line, std::uint16_t n);
PDO_TxParam* PDO_GetTxParam(std::uint8_t line, std::uint16_t n);
PDO_RxMap* PDO_GetRxMap(std::uint8_t line, std::uint16_t n);
PDO_TxMap* PDO_GetTxMap(std::uint8_t line, std::uint16_t n);

// Start-up step of the line: call until it answers other than CO_PENDING. 0 done,
// 1 communication objects failed, 15 mapping error (bad default mapping,
// full trigger index).
std::uint8_t PDO_Setup(std::uint8_t line);

// Sets PDO_Setup back to its first step (a broken-off line start begins again).
void PDO_ResetSetupStep(std::uint8_t line);
// Parameters and map-record heads from the communication defaults.
void PDO_InitCommParams(std::uint8_t line);

// Copies one default mapping row per call: CO_PENDING more, 0 all done, 15 bad row.
std::uint8_t PDO_CopyMappingDefaults(std::uint8_t line, PDO_Direction direction);

// Builds map records: how = all one PDO per call after a first preparing
// call (CO_PENDING until all are built, then 0); else PDO n. 15 on a mapping error.
std::uint8_t PDO_Build(std::uint8_t line, PDO_Direction direction, PDO_How how, std::uint8_t n);

// Receive: registers every valid RPDO (refused: invalid, result 1).
// Transmit: registers every valid TPDO for remote requests and preloads its
// data (refusals ignored). 0 / 1.
std::uint8_t PDO_ActivateAll(std::uint8_t line, PDO_Direction direction);
void PDO_DeactivateAllTx(std::uint8_t line);
std::uint8_t PDO_EnableRx(std::uint8_t line, std::uint8_t n);   // 0, 2 refused (PDO invalid)
void PDO_DisableRx(std::uint8_t line, std::uint8_t n);
std::uint8_t PDO_EnableTx(std::uint8_t line, std::uint8_t n);   // 0
void PDO_DisableTx(std::uint8_t line, std::uint8_t n);

// Frame of an RPDO (handler code & 0x1FF = RPDO number): 0, 1 not valid.
std::uint8_t PDO_Receive(std::uint8_t line, std::uint16_t handlerCode, std::uint8_t length,
                         const std::uint8_t* data);

// SYNC processing: 0, 1 when a transmission was refused.
std::uint8_t PDO_OnSync(std::uint8_t line);

// Timer work, in this order on every pass of the line processing.
void PDO_TickInhibit(std::uint8_t line);
void PDO_TickEventTimer(std::uint8_t line);
std::uint8_t PDO_SendPending(std::uint8_t line);   // 0, 1 refused send

// For a main task that sleeps through passes in which nothing is due:
// passes k = 0, 1, ... come at tick first + k x period. The first pass at
// which a transmit PDO has work (an event timer running out; with sending
// set, also a send the application requested, waiting for its inhibit time
// or not); limit when none of the passes before it has.
std::uint16_t PDO_FirstDuePass(std::uint8_t line, std::uint16_t first, std::uint16_t period, bool sending,
                               std::uint16_t limit);

// Gathers the TPDO's bytes into its remote-reply data and with sendNow sends
// them: 0, 1 refused.
std::uint8_t PDO_Transmit(std::uint8_t line, std::uint8_t n, bool sendNow);

// Sets the transmit request of TPDO n.
void PDO_RequestTransmit(std::uint8_t line, std::uint8_t n);

// Whether the mapped object can go into a PDO of the mapping object
// mappingIndex (0x16xx needs writable, 0x1Axx readable): 0, 3 missing,
// 10 not mappable, 12 size differs.
std::uint8_t OBD_CheckMappable(std::uint8_t line, std::uint16_t mappingIndex, std::uint16_t index,
                               std::uint8_t subIndex, std::uint8_t lengthBytes);

// Dictionary access to 0x1400-0x1BFF (entered in the dictionary's stack hooks).
void PDO_ObdLookup(std::uint8_t line, std::uint16_t index, std::uint8_t subIndex);
std::uint8_t PDO_ObdWrite(std::uint8_t line, std::uint16_t index, std::uint8_t subIndex,
                          const std::uint8_t* source);

#endif
