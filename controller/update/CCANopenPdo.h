#ifndef C_CANOPEN_PDO_H
#define C_CANOPEN_PDO_H

// A receive or transmit PDO of a master or slave node: its communication
// parameters and up to eight mapping entries. Whether it receives or
// transmits is given by the node list that holds it.

#include <cstdint>
#include <cstdio>

#include "update/CCANopenPdoMapping.h"

constexpr std::uint8_t kCANopenPdoMappings = 8;
constexpr std::uint32_t kCANopenPdoInvalid = 0x80000000;  // COB-ID bit: PDO not valid
constexpr std::uint8_t kCANopenPdoDefaultType = 255;
constexpr std::uint8_t kCANopenPdoDefaultHighestSubIndex = 2;
constexpr std::uint8_t kCANopenPdoEventTimerSubIndex = 5;  // highest sub-index with an event timer
constexpr std::uint16_t kCANopenPdoHighestNumber = 512;

// Communication and mapping objects of PDO n: base + n - 1.
constexpr std::uint16_t kCANopenRxPdoCommBase = 0x1400;
constexpr std::uint16_t kCANopenRxPdoMapBase = 0x1600;
constexpr std::uint16_t kCANopenTxPdoCommBase = 0x1800;
constexpr std::uint16_t kCANopenTxPdoMapBase = 0x1A00;

struct CCANopenPdo {
    std::uint32_t cobId;              // communication sub-index 1; 0x80000000 at creation
    std::uint16_t eventTimer;         // communication sub-index 5 (transmit PDOs)
    std::uint8_t highestSubIndex;     // communication sub-indexes in use; 5 with an event timer
    std::uint16_t number;             // 1..512
    std::uint8_t transmissionType;    // communication sub-index 2; 255 at creation
    CCANopenPdoMapping* mappings[kCANopenPdoMappings];  // by sub-index 1..8; owned
};

// A new PDO number 1..512 with the initial values; null when out of memory.
CCANopenPdo* CCANopenPdo_Create(std::uint16_t number);
void CCANopenPdo_Init(CCANopenPdo* me, std::uint16_t number);
// Destroys the mapping entries.
void CCANopenPdo_Cleanup(CCANopenPdo* me);
// Cleanup, then frees. Null does nothing.
void CCANopenPdo_Destroy(CCANopenPdo* me);

std::uint16_t CCANopenPdo_getNumber(const CCANopenPdo* me);
std::uint32_t CCANopenPdo_getCobId(const CCANopenPdo* me);
void CCANopenPdo_setCobId(CCANopenPdo* me, std::uint32_t cobId);
std::uint8_t CCANopenPdo_getTransmissionType(const CCANopenPdo* me);
void CCANopenPdo_setTransmissionType(CCANopenPdo* me, std::uint8_t transmissionType);
std::uint16_t CCANopenPdo_getEventTimer(const CCANopenPdo* me);
void CCANopenPdo_setEventTimer(CCANopenPdo* me, std::uint16_t eventTimer);
std::uint8_t CCANopenPdo_getHighestSubIndex(const CCANopenPdo* me);
void CCANopenPdo_setHighestSubIndex(CCANopenPdo* me, std::uint8_t highestSubIndex);

// Stores a packed mapping value at sub-index 1..8 (in place when an entry is
// there); other sub-indexes are ignored. An entry that cannot be allocated
// is left out.
void CCANopenPdo_setMapping(CCANopenPdo* me, std::uint8_t subIndex, std::uint32_t value);
// The packed value at sub-index 1..8; 0 for none or another sub-index.
std::uint32_t CCANopenPdo_getMapping(const CCANopenPdo* me, std::uint8_t subIndex);
// The entry at sub-index 1..8, or null.
const CCANopenPdoMapping* CCANopenPdo_getMappingEntry(const CCANopenPdo* me, std::uint8_t subIndex);
// The highest sub-index 1..8 holding an entry (gaps below count); 0 for none.
std::uint8_t CCANopenPdo_getMappingCount(const CCANopenPdo* me);
// Destroys every mapping entry.
void CCANopenPdo_deleteMappings(CCANopenPdo* me);

// 1 when the COB-ID's top bit is clear.
int CCANopenPdo_isValid(const CCANopenPdo* me);
// Clears the top bit for valid != 0, sets it otherwise; the previous validity.
int CCANopenPdo_setValid(CCANopenPdo* me, int valid);

// Writes the "receivePDO" (receive 1) or "transmitPDO" element of the slave
// assignment list with its mappings. 0 written, -1 when the file refused it.
int CCANopenPdo_writeXml(const CCANopenPdo* me, std::FILE* file, int receive);

#endif
