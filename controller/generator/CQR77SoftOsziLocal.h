#ifndef C_QR77_SOFT_OSZI_LOCAL_H
#define C_QR77_SOFT_OSZI_LOCAL_H

// The local soft oscilloscope: records up to 20 controller parameters
// through the logging manager's cyclic parameter set (channels in 560/561,
// cycle time from 5132 into 562) and, on a trigger, freezes what the cyclic
// history holds into the dataset file "/tmp/GenericReadFileLocal"
// (SoftOsziDataset.h). Commands come through the log command 379 (1 arm,
// 2 stop, 3 trigger); the error state selected by 5134 and the remote
// oscilloscope's flag 5137 trigger it as well. A finished dataset is
// announced with 5138 = 2; a dataset written on the error-state trigger also
// sets 5136 = 2.
//
// An active object with its own thread; the observers run in the writer's
// thread and only store values and queue events.
//
// Records are built per sampling period: each history item goes to the
// channel slot whose index and subindex it carries; a period missing a
// channel's sample is dropped, and only complete records are written and
// counted. Every channel is written at its type's size; a channel whose
// type a record cannot hold refuses the arming.

#include <atomic>
#include <cstdint>

#include "base/HistoryEventCodes.h"
#include "framework/Framework.h"
#include "model/ParameterTypes.h"
#include "system/errors/ErrorHandlerTypes.h"

struct CAdapter;
struct CErrorHandler;
struct CLoggingManager;
struct CParameterManager;

constexpr int kSoftOsziLocalChannels = 20;
constexpr char kSoftOsziLocalPath[] = "/tmp/GenericReadFileLocal";

// Parameters the object reads, writes and observes.
constexpr std::uint16_t kParamLogCommand = 379;                    // INTEGER32: 1 arm, 2 stop, 3 trigger
constexpr std::uint16_t kParamLogCycleTimeLocal = 5132;            // UNSIGNED32, ms
constexpr std::uint16_t kParamLogTriggerEventLocal = 5134;         // UNSIGNED16: 1 alarm, 2 warning
constexpr std::uint16_t kParamLogTriggeredEventLocal = 5136;       // UNSIGNED8, 2 written
constexpr std::uint16_t kParamLogTriggeredEventRemote = 5137;      // UNSIGNED8, 1 = remote triggered
constexpr std::uint16_t kParamLogDatasetReadyLocal = 5138;         // UNSIGNED8, 2 written

enum SoftOsziLogCommand : std::int32_t { eLogCommandStart = 1, eLogCommandStop = 2, eLogCommandTrigger = 3 };
// A new event for a log command written to kParamLogCommand (start, stop or
// trigger); null for any other value.
CModelEvent* SoftOsziLogCommand_createEvent(std::int32_t command);
// A command written to kParamLogCommand, as its observers take it: stored
// in logCommand, and its event (if any) queued to the reactive of owner.
void SoftOsziLogCommand_forward(RiCReactive* reactive, void* owner, std::atomic<std::int32_t>* logCommand,
                                const void* value);
enum SoftOsziTriggerEvent : std::uint8_t { eTriggerOnAlarm = 1, eTriggerOnWarning = 2 };
constexpr std::uint8_t kSoftOsziTriggeredValue = 2;     // 5136 after an error-state trigger
constexpr std::uint8_t kSoftOsziDatasetReadyValue = 2;  // 5138 for a finished dataset
constexpr std::uint8_t kSoftOsziRemoteTriggered = 1;    // 5137 from the remote oscilloscope

// Cyclic history record kind of the set's samples.
constexpr std::int32_t kSoftOsziHistorySelector = 7;
// Pause after each item copied or written, so that writing a dataset leaves
// the processor to the other threads.
constexpr std::uint32_t kSoftOsziItemPauseNs = 2000000;

// Places (source) of the internal failure 61501 that the object reports:
// faults of the program only. A recording the user asks for that cannot be
// made (no channel at the arming, a trigger before the first sample, no
// channel left at the trigger) is said on the output and not reported.
enum SoftOsziLocalPlace : std::uint32_t {
    eSoftOsziPlaceUnknownObserver = 29,
    eSoftOsziPlaceActivateLogger = 77,
    eSoftOsziPlaceWriteRecords = 80,
    eSoftOsziPlaceReleaseList = 82,
    eSoftOsziPlaceHeaderBlock = 83,
    eSoftOsziPlaceClearLogger = 84,
    eSoftOsziPlaceChannelType = 87,    // a channel's type cannot be recorded: arming refused
    eSoftOsziPlaceCreateFile = 88,     // the dataset file could not be created (e.g. something planted at the path)
    eSoftOsziPlaceNotInitialised = 89  // start refused: the initialisation was incomplete
};

enum SoftOsziLocalState : std::int32_t {
    eSoftOsziNone = 0,
    eSoftOsziRecording = 1,
    eSoftOsziIdle = 2,
    eSoftOsziWriting = 3,
    eSoftOsziDatasetReady = 4
};

struct CQR77SoftOsziLocal {
    RiCTask ric_task;
    RiCReactive ric_reactive;
    int fd;                                   // adapter descriptor of the dataset file; -1 none
    std::int32_t historySelector;
    std::atomic<std::int32_t> logCommand;       // written by the observer in the writer's thread
    char path[64];
    std::atomic<std::uint32_t> logParamCycleTimeLocal;
    std::uint8_t channelCount;
    std::uint16_t paramIndex[kSoftOsziLocalChannels];
    std::uint8_t paramSubindex[kSoftOsziLocalChannels];
    std::atomic<std::uint8_t> triggerEvent;
    std::int32_t logger;
    std::atomic<std::uint8_t> busy;
    RiCList* itemList;                        // newest first
    RiCList* recordList;                      // oldest first
    RiCOSMutex listLock;
    std::atomic<std::uint8_t> remoteTriggered;
    std::uint8_t initialised;                 // 1 once Init got every relation, path and lock
    std::uint32_t recordsWritten;             // records of the last dataset
    CAdapter* itsCAdapter;
    CErrorHandler* itsCErrorHandler;
    CLoggingManager* itsCLoggingManager;
    CParameterManager* itsCParameterManager;
    std::atomic<std::int32_t> rootState;
    // Result of the last write of the cycle time to 562 (0 done): a failure
    // is printed once per change of it.
    std::atomic<std::int32_t> cycleTimeWriteResult;
};

// Allocates and initialises the object; null when out of memory.
CQR77SoftOsziLocal* CQR77SoftOsziLocal_Create(void);
void CQR77SoftOsziLocal_Init(CQR77SoftOsziLocal* me);
void CQR77SoftOsziLocal_Cleanup(CQR77SoftOsziLocal* me);
void CQR77SoftOsziLocal_Destroy(CQR77SoftOsziLocal* me);
// Initial transition and the thread. 1 started; 0 not, also (with a report)
// when the initialisation was incomplete.
int CQR77SoftOsziLocal_startBehavior(CQR77SoftOsziLocal* me);
std::uint8_t CQR77SoftOsziLocal_isBusy(const CQR77SoftOsziLocal* me);
int CQR77SoftOsziLocal_isIn(const CQR77SoftOsziLocal* me, SoftOsziLocalState state);

CAdapter* CQR77SoftOsziLocal_getItsCAdapter(const CQR77SoftOsziLocal* me);
void CQR77SoftOsziLocal_setItsCAdapter(CQR77SoftOsziLocal* me, CAdapter* adapter);
CErrorHandler* CQR77SoftOsziLocal_getItsCErrorHandler(const CQR77SoftOsziLocal* me);
void CQR77SoftOsziLocal_setItsCErrorHandler(CQR77SoftOsziLocal* me, CErrorHandler* handler);
CLoggingManager* CQR77SoftOsziLocal_getItsCLoggingManager(const CQR77SoftOsziLocal* me);
void CQR77SoftOsziLocal_setItsCLoggingManager(CQR77SoftOsziLocal* me, CLoggingManager* manager);
CParameterManager* CQR77SoftOsziLocal_getItsCParameterManager(const CQR77SoftOsziLocal* me);
void CQR77SoftOsziLocal_setItsCParameterManager(CQR77SoftOsziLocal* me, CParameterManager* manager);

// Post-write observer of 379, 5132, 5134 and 5137; 0.
int CQR77SoftOsziLocal_callback_ParameterCatalog(void* context, std::uint16_t index, std::uint8_t subindex,
                                                 void* value, AccessLevel level, std::uint8_t interfaceId);
// Error-state callback.
void CQR77SoftOsziLocal_callback_ErrorState(void* context, ErrorState oldState, ErrorState newState);

// The operations of the statechart; 1 success, 0 failure. A failed write of
// the cycle time to 562 prints its line ("parameter 'logParamCycleTimeLocal'
// has any error %i") only when its result differs from the last write's.
int CQR77SoftOsziLocal_startLogging(CQR77SoftOsziLocal* me);
int CQR77SoftOsziLocal_stopLogging(CQR77SoftOsziLocal* me);
int CQR77SoftOsziLocal_writeDataset(CQR77SoftOsziLocal* me);
int CQR77SoftOsziLocal_createList(CQR77SoftOsziLocal* me);
int CQR77SoftOsziLocal_readChannels(CQR77SoftOsziLocal* me);
int CQR77SoftOsziLocal_writeHeader(CQR77SoftOsziLocal* me);
int CQR77SoftOsziLocal_writeRecords(CQR77SoftOsziLocal* me);
int CQR77SoftOsziLocal_deleteList(CQR77SoftOsziLocal* me);
int CQR77SoftOsziLocal_setTriggeredEventLocal(CQR77SoftOsziLocal* me);
int CQR77SoftOsziLocal_createFile(CQR77SoftOsziLocal* me);
int CQR77SoftOsziLocal_closeFile(CQR77SoftOsziLocal* me);
int CQR77SoftOsziLocal_deleteFile(CQR77SoftOsziLocal* me);

#endif
