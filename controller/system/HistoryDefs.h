#ifndef HISTORY_DEFS_H
#define HISTORY_DEFS_H

// Names of the histories and their files: paths, capacities, the format
// version, the layout of the history file header, the file device's open
// flags and the selectors of a read-out.
//
// History file: a 24-byte header of unsigned 32-bit big-endian words, then
// the record slots.
//   0   CRC word: CRC-16 (CCrc16.h) over every byte from offset 4 to the end
//       of the file in the low half, high half 0
//   4   format version
//   8   capacity (number of slots)
//   12  record size in bytes, 0 until the first record is written
//   16  wrapped: 0 until the last slot has been written once, then 1
//   20  next: the slot the next record goes to, 0..capacity-1
//   24 + i * record size: slot i
// When wrapped is 0, slots 0..next-1 hold the records, oldest first; when it
// is 1 every slot holds one and the oldest is in slot next.

#include <cstdint>

#include "HistoryEntries.h"

// --- the histories ------------------------------------------------------------

constexpr char kEventHistoryPath[] = "./log/EventHistory.log";
constexpr char kErrorHistoryPath[] = "./log/ErrorHistory.log";
constexpr char kParameterHistoryPath[] = "./log/ParameterHistory.log";
constexpr char kCyclicParameterHistoryPath[] = "./log/CyclicParameterHistory.log";

constexpr std::uint32_t kEventHistoryCapacity = 200;
constexpr std::uint32_t kErrorHistoryCapacity = 1000;
constexpr std::uint32_t kParameterHistoryCapacity = 100;
constexpr std::uint32_t kCyclicParameterHistoryCapacity = 100;

// Format version of all four history files.
constexpr std::uint32_t kHistoryFormatVersion = 1;

// Longest path a history or buffer keeps, terminator included.
constexpr int kHistoryPathSize = 256;

// --- the file header -------------------------------------------------------------

constexpr std::uint32_t kHistoryHeaderSize = 24;
constexpr std::uint32_t kHistoryCrcOffset = 0;
constexpr std::uint32_t kHistoryVersionOffset = 4;
constexpr std::uint32_t kHistoryCapacityOffset = 8;
constexpr std::uint32_t kHistoryRecordSizeOffset = 12;
constexpr std::uint32_t kHistoryWrappedOffset = 16;
constexpr std::uint32_t kHistoryNextOffset = 20;
// First byte the CRC covers.
constexpr std::uint32_t kHistoryCrcStart = 4;

// Largest record a history file takes: the largest stored entry. A file
// whose header names a larger record size is not one of ours.
constexpr std::uint32_t kHistoryMaxRecordSize = kParameterHistoryEntrySize;

// --- the file device -------------------------------------------------------------

// Address flags: "%s:%i" with kHistoryOpenFlags opens an existing file,
// "%s:%i:%i" with kHistoryCreateFlags and kHistoryCreateMode creates one.
constexpr int kHistoryOpenFlags = 2;      // read and write
constexpr int kHistoryCreateFlags = 66;   // read, write, create
constexpr int kHistoryCreateMode = 448;   // octal 700

// --- read-out ---------------------------------------------------------------------

// Selector of CErrorHistory_getItems.
enum ErrorHistorySelector : int {
    eErrorHistoryAll = 1,
    eErrorHistoryAlarms = 2,       // class 1
    eErrorHistoryWarnings = 3,     // class 0
    eErrorHistoryInformation = 4   // class 3
};

// Modes of a history's clear.
enum HistoryClearMode : int {
    eHistorySwitchOff = 0,         // switch off; buffer, entries and file stay
    eHistoryDeleteFile = 1,        // delete the file; stays on, entries stay readable
    eHistoryDrop = 2               // switch off, drop the buffer, delete the file
};

// --- reading a changed parameter back --------------------------------------------

// Parameters whose values never go into a history: the interface reference
// codes (404), the access codes (405) and the user password (406). A change
// of one of them is recorded with its value field left zero.
constexpr std::uint16_t kHistorySecretParameters[] = {404, 405, 406};

// Reads of a busy remote parameter before the change goes unrecorded, and
// the pause after each busy answer in microseconds.
constexpr int kParameterReadBackTries = 100;
constexpr int kParameterReadBackPauseUs = 1000;

#endif
