#ifndef C_FACTORY_RESET_H
#define C_FACTORY_RESET_H

// The factory-reset handler: erases stored data of the controller on
// request, one area at a time. A service tool writes the area's selector to
// parameter 461 (KM09_ERASE_MEMORY); the handler erases in its own thread
// and publishes progress and outcome in parameter 462
// (KM09_ERASE_MEMORY_RESULT): the selector from the accepted write until the
// erase has run, then 0 (done) or 255 (not done). Requests queue and run one
// after another; while one waits behind another, 462 keeps a selector. The
// handler neither restarts the controller nor tells the owners of the
// erased data; they meet the erased state when they next read it.
//
//   1  error image and the four history files (each history cleared with
//      mode 1 in turn); 255 when the image is still there or a history did
//      not delete its file (for example while power is failing, when the
//      error handler and the histories keep their files)
//   2  the parameter storage files of this program: the three segment files
//      and the parameter-set and recipe files (every generation); 255 when
//      one could not be removed
//   3  the board EEPROM (I2C 0x50): 64 KiB of zeros; 255 when the chip
//      could not be opened or written completely
//   4  the external EEPROM (I2C 0x56): likewise
//   6  this program's own temporary files in /tmp (bus logs, transfer files
//      of the interfaces, soft-oscilloscope datasets); 255 when one could
//      not be removed. Nothing else in /tmp is touched.
//   5, 0, 7..255  nothing; 255
//
// Everything is erased through the simulated board (files under the board
// root, EEPROMs through the adapter), never by a shell command. A write of
// 461 needs access level 5 or above (4 otherwise) and, from an interface,
// that interface's control access (19 otherwise); the parameter's range
// 1..6 refuses other selectors with 6.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/Framework.h"
#include "model/ParameterTypes.h"

struct CErrorHandler;
struct CLoggingManager;
struct CParameterManager;

constexpr std::uint16_t kParamEraseMemory = 461;        // KM09_ERASE_MEMORY, UNSIGNED8, 1..6
constexpr std::uint16_t kParamEraseMemoryResult = 462;  // KM09_ERASE_MEMORY_RESULT, UNSIGNED8
constexpr std::uint8_t kEraseMemorySubindex = 1;

enum EraseSelector : std::uint8_t {
    eEraseLogs = 1,
    eEraseParameterFiles = 2,
    eEraseBoardEeprom = 3,
    eEraseExternalEeprom = 4,
    eEraseNothing = 5,
    eEraseTemporaryFiles = 6
};

// Outcome of an erase in parameter 462.
constexpr std::uint8_t kEraseDone = 0;
constexpr std::uint8_t kEraseFailed = 255;

// Lowest access level that may request an erase: the highest session level.
constexpr AccessLevel kEraseMemoryAccessLevel = 5;

// The EEPROMs are erased in pieces of 1 KiB, 64 of them.
constexpr int kEepromErasePiece = 1024;
constexpr int kEepromErasePieces = 64;

enum FactoryResetState : int { eFactoryResetNone = 0, eFactoryResetReady = 1 };

struct CFactoryReset {
    RiCTask ric_task;
    RiCReactive ric_reactive;
    std::atomic<std::uint8_t> status;  // selector while an erase runs, then its result
    std::atomic<int> pending;          // requests accepted and not yet carried out
    CErrorHandler* itsCErrorHandler;
    CLoggingManager* itsCLoggingManager;
    CParameterManager* itsCParameterManager;
    std::atomic<int> rootState;  // FactoryResetState
};

// A new handler, not started: takes the parameter manager, the error
// handler and the logging manager through their getters. Null when out of
// memory.
CFactoryReset* CFactoryReset_Create(void);
void CFactoryReset_Init(CFactoryReset* me);
// Stops the thread; queued requests are dropped. Not from its own thread.
void CFactoryReset_Cleanup(CFactoryReset* me);
// Cleanup, then frees. Null does nothing.
void CFactoryReset_Destroy(CFactoryReset* me);
// Default transition (in the caller's thread: registers the observers of
// 461 and writes 0 to 462), then starts the thread. 1 started.
int CFactoryReset_startBehavior(CFactoryReset* me);

// Post-write observer of 461 (context: the handler): shows the selector in
// 462, queues evEraseMemory with it and answers 0 at once.
int CFactoryReset_callback_ParameterCatalog(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                            AccessLevel level, std::uint8_t interfaceId);
// Pre-write observer of 461 (context: the handler): 0 allows the write; 4
// below kEraseMemoryAccessLevel; 19 for an interface session without
// control access.
int CFactoryReset_checkEraseAccess(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                   AccessLevel level, std::uint8_t interfaceId);

// Runs one erase in the caller's thread (the handler's, on evEraseMemory):
// 462 := selector, the erase, 462 := its result (0 or 255; the selector
// stays while another request waits).
void CFactoryReset_eraseMemory(CFactoryReset* me, std::uint8_t selector);

// Selector while an erase runs, then the last result.
std::uint8_t CFactoryReset_getStatus(const CFactoryReset* me);

// The board paths of this program's temporary files (selector 6).
std::vector<std::string> CFactoryReset_temporaryFiles(void);
// The board paths of the files selector 1 removes.
std::vector<std::string> CFactoryReset_logFiles(void);

#endif
