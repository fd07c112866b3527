#ifndef PDO_TRIGGER_H
#define PDO_TRIGGER_H

// Trigger index of a CAN line: from the process-image offset of a variable
// that transmit PDOs map to those TPDOs (at most three per variable). The
// PDO engine fills it while it compiles TPDO mappings; after the application
// wrote a variable, PDO_TriggerByAddress marks the TPDOs that carry it.
// Used by the stack's main task only (no lock).

#include <cstdint>

#include "canopen/CanopenBuild.h"

// Entries of the index: the network variables of one half of the image.
constexpr std::uint16_t kPdoTriggerEntries = 7620;
constexpr std::uint16_t kPdoTriggerFreeKey = 0xFFFF;
constexpr std::uint8_t kPdoTriggerSlots = 3;

struct PDO_TriggerEntry {
    std::uint16_t key;                       // offset of the variable's first byte; 0xFFFF free
    std::uint16_t tpdo[kPdoTriggerSlots];    // TPDO number + 1, used slots first, 0 free
};

struct PDO_TriggerIndex {
    PDO_TriggerEntry entries[kPdoTriggerEntries];
    std::uint16_t last;                      // position of the last used entry (0 when empty)
    std::uint16_t width;                     // power of two, start width of the lookup
};

// The index of a line (null for a line the build lacks).
PDO_TriggerIndex* PDO_GetTriggerIndex(std::uint8_t line);

// First position whose key is the wanted one or free; kPdoTriggerEntries when none.
std::uint16_t PDO_TriggerFind(std::uint8_t line, std::uint16_t key);

// Records that TPDO n maps the variable at offset key: 0, or 15 when the
// index is full or three other TPDOs map the variable already.
std::uint8_t PDO_TriggerAdd(std::uint8_t line, std::uint16_t key, std::uint8_t n);

// t = 0 empties the index (width back to 1); t = n + 1 removes TPDO n from
// every entry.
void PDO_TriggerRemove(std::uint8_t line, std::uint16_t t);

// The position of the entry of key (binary search with power-of-two steps),
// or -1 when no TPDO maps it.
int PDO_TriggerLookup(std::uint8_t line, std::uint16_t key);

// Sets the transmit request of every TPDO that maps the variable at address
// (inside the line's process image). Addresses outside it mark nothing.
void PDO_TriggerByAddress(std::uint8_t line, const std::uint8_t* address);

#endif
