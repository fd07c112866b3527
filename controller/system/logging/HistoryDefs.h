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

#include "base/HistoryEntries.h"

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

// --- the undo record ----------------------------------------------------------------
//
// Before a record changes the history file, the bytes it is about to change
// are kept in "<file>.undo"; the undo record is removed once the file's CRC
// word is renewed. At the next start a file that fails its CRC while a sound
// undo record lies beside it (the program ended in the middle of a record)
// is put back as it was before that record and then checked as usual.
// Big-endian words:
//   0   CRC word: CRC-16 over the bytes 4 .. 40 + slot bytes in the low half
//   4   size of the file before the record
//   8   offset of the slot the record goes to
//   12  slot bytes kept: the record size when the record overwrites a slot,
//       0 when it goes behind the old end of the file
//   16  the 24 header bytes before the record
//   40  the slot's bytes before the record
constexpr char kHistoryUndoSuffix[] = ".undo";
constexpr std::uint32_t kHistoryUndoCrcOffset = 0;
constexpr std::uint32_t kHistoryUndoFileSizeOffset = 4;
constexpr std::uint32_t kHistoryUndoSlotOffsetOffset = 8;
constexpr std::uint32_t kHistoryUndoSlotSizeOffset = 12;
constexpr std::uint32_t kHistoryUndoHeaderOffset = 16;
constexpr std::uint32_t kHistoryUndoSize = 40;  // before the slot's bytes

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

// Selector of CCyclicParameterHistory_getItems.
enum CyclicHistorySelector : int {
    eCyclicHistoryAll = 5,
    eCyclicHistorySingles = 6,     // samples of single cyclic parameters
    eCyclicHistorySetMembers = 7   // samples of members of the parameter set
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
// of one of them is recorded with its value field left zero; the cyclic
// history neither takes them as members nor samples them.
constexpr std::uint16_t kHistorySecretParameters[] = {404, 405, 406};

// Reads of a busy remote parameter before the change goes unrecorded, and
// the longest wait for its completion after each busy answer in microseconds.
constexpr int kParameterReadBackTries = 100;
constexpr int kParameterReadBackPauseUs = 1000;

// --- the cyclic parameter history ------------------------------------------------

// Slots of the set table and of the single table.
constexpr int kCyclicSlotCount = 20;
// Cycle times the cyclic history takes, in milliseconds (0 stops the set).
constexpr std::uint32_t kCyclicMinCycleTimeMs = 100;
constexpr std::uint32_t kCyclicMaxCycleTimeMs = 100000;
// The single parameters' clock: one tick per 100 ms; the tick counter runs
// 1..1000 and starts again, so the pattern of samples repeats every 100 s.
constexpr std::uint32_t kCyclicTickMs = 100;
constexpr std::uint32_t kCyclicTicksPerRound = 1000;
// Timer ids of the two clocks.
constexpr int kCyclicSingleTimerId = 1;
constexpr int kCyclicSetTimerId = 2;

// Results of the table operations.
enum CyclicTableResult : int {
    eCyclicTableDone = 0,      // added, removed or changed
    eCyclicTableRefused = 1,   // zero argument, out of range, table full or not there
    eCyclicTableUnchanged = 4  // already there; or not there in a full table
};

// --- the logging settings parameters -------------------------------------------------

// Members of the cyclic parameter set: index and subindex of slot n (element n).
constexpr std::uint16_t kParamLogSetIds = 560;           // unsigned 16-bit x 20
constexpr std::uint16_t kParamLogSetSubIds = 561;        // unsigned 8-bit x 20
// Cycle time of the whole set in milliseconds (0 stopped).
constexpr std::uint16_t kParamLogSetCycleTime = 562;     // unsigned 32-bit x 1
// Single cyclic parameters: index, subindex and cycle time in ms of slot n.
constexpr std::uint16_t kParamLogSingleIds = 563;        // unsigned 16-bit x 20
constexpr std::uint16_t kParamLogSingleSubIds = 564;     // unsigned 8-bit x 20
constexpr std::uint16_t kParamLogSingleCycleTimes = 565; // unsigned 32-bit x 20

#endif
