#ifndef C_QR77_LOGGING_CTRL_H
#define C_QR77_LOGGING_CTRL_H

// The log control: creates and starts the local and the remote soft
// oscilloscope, follows the log command 379, their trigger announcements
// (5136 = 2, 5137 = 1) and dataset announcements (5138 = 2, 5139 = 1),
// publishes the log state 377 (0 starting, 1 stopped, 2 running,
// 3 triggered, 4 datasets ready) and copies the dataset that 5140 selects
// (1 remote, 2 local) to the read file "/tmp/GenericReadFile", which the
// service interface hands out as "SoftOszi".
//
// The copy runs in-process: the dataset is opened without following a
// link, copied to a new file beside the read file and renamed over it once
// whole, and 5141 names the copied dataset only after the copy succeeded.
// A selected dataset that its recorder did not make leaves 5141 at 0 and
// an empty read file (said, not reported: the request failed, not the
// program); a copy of an existing dataset that fails is reported (99). 5141 is cleared when a run starts; the log state 4 is
// published after the copy. A remote dataset that fails counts as
// announced, so that the log control still reaches state 4.
//
// An active object with its own thread; the observer runs in the writer's
// thread and only stores values and queues events.

#include <atomic>
#include <cstdint>

#include "base/HistoryEventCodes.h"
#include "framework/Framework.h"
#include "model/ParameterTypes.h"

struct CAdapter;
struct CErrorHandler;
struct CLoggingManager;
struct CParameterManager;
struct CQR77SoftOsziLocal;
struct CQR77SoftOsziRemote;

constexpr char kLoggingCtrlReadPath[] = "/tmp/GenericReadFile";

constexpr std::uint16_t kParamLogState = 377;               // INTEGER32 0..4
constexpr std::uint16_t kParamLogSelectFile = 5140;         // UNSIGNED8: 1 remote, 2 local
constexpr std::uint16_t kParamLogFileSelectionReady = 5141; // UNSIGNED8: the dataset copied, 0 none

enum LoggingCtrlLogState : std::int32_t {
    eLogStateStarting = 0,
    eLogStateStopped = 1,
    eLogStateRunning = 2,
    eLogStateTriggered = 3,
    eLogStateDatasetsReady = 4
};

enum LoggingCtrlSelection : std::uint8_t { eSelectRemoteDataset = 1, eSelectLocalDataset = 2 };

constexpr long kLoggingCtrlStartDelayMs = 10;
constexpr int kLoggingCtrlStartTimeoutId = 1;

enum LoggingCtrlPlace : std::uint32_t {
    eLogCtrlPlaceUnknownObserver = 29,
    eLogCtrlPlaceCreateLocal = 86,     // alarm
    eLogCtrlPlaceCreateRemote = 87,    // alarm
    eLogCtrlPlaceNotInitialised = 95,  // start refused: the initialisation was incomplete
    eLogCtrlPlaceCopy = 99             // an existing dataset could not be copied
};

enum LoggingCtrlState : std::int32_t {
    eLogCtrlNone = 0,
    eLogCtrlStarting = 1,
    eLogCtrlRunning = 2,
    eLogCtrlStopped = 3,
    eLogCtrlTriggered = 4,
    eLogCtrlWaitForRemoteDataset = 5,
    eLogCtrlWaitForLocalDataset = 6,
    eLogCtrlDatasetsReady = 7
};

struct CQR77LoggingCtrl {
    RiCTask ric_task;
    RiCReactive ric_reactive;
    std::atomic<std::uint8_t> datasetReadyLocal;
    std::atomic<std::uint8_t> datasetReadyRemote;
    int fd;                                      // read file; -1 none
    std::uint8_t fileSelectionReady;
    std::atomic<std::int32_t> logCommand;
    char readPath[64];
    char localPath[64];
    char remotePath[64];
    std::atomic<std::int32_t> logState;
    std::uint8_t localBusy;
    std::uint8_t remoteBusy;
    std::atomic<std::uint8_t> selectedFile;
    std::atomic<std::uint8_t> localTriggered;
    std::atomic<std::uint8_t> remoteTriggered;
    std::uint8_t initialised;
    std::uint32_t copies;                        // good copies since the start
    CAdapter* itsCAdapter;
    CErrorHandler* itsCErrorHandler;
    CQR77SoftOsziLocal* itsCQR77SoftOsziLocal;
    CQR77SoftOsziRemote* itsCQR77SoftOsziRemote;
    CLoggingManager* itsCLoggingManager;
    CParameterManager* itsCParameterManager;
    std::atomic<std::int32_t> rootState;
};

// Allocates and initialises; the argument is not used. Null when out of memory.
CQR77LoggingCtrl* CQR77LoggingCtrl_Create(void* unused);
void CQR77LoggingCtrl_Init(CQR77LoggingCtrl* me);
void CQR77LoggingCtrl_Cleanup(CQR77LoggingCtrl* me);
// Ends the statechart and the thread and frees; the oscilloscopes stay. Null does nothing.
void CQR77LoggingCtrl_Destroy(CQR77LoggingCtrl* me);
// Initial transition (observers, the two oscilloscopes) and the thread. 1
// started; 0 not, also (with report 95) after an incomplete initialisation.
int CQR77LoggingCtrl_startBehavior(CQR77LoggingCtrl* me);
int CQR77LoggingCtrl_isIn(const CQR77LoggingCtrl* me, LoggingCtrlState state);

// Post-write observer of 379 and 5136 to 5140; 0.
int CQR77LoggingCtrl_callback_ParameterCatalog(void* context, std::uint16_t index, std::uint8_t subindex,
                                               void* value, AccessLevel level, std::uint8_t interfaceId);

// Operations of the statechart; 1 success, 0 failure.
int CQR77LoggingCtrl_registerObservers(CQR77LoggingCtrl* me);
int CQR77LoggingCtrl_createSoftOszis(CQR77LoggingCtrl* me);
int CQR77LoggingCtrl_createReadFile(CQR77LoggingCtrl* me);
int CQR77LoggingCtrl_deleteReadFile(CQR77LoggingCtrl* me);
int CQR77LoggingCtrl_closeReadFile(CQR77LoggingCtrl* me);
int CQR77LoggingCtrl_copyLocalFile(CQR77LoggingCtrl* me);
int CQR77LoggingCtrl_copyRemoteFile(CQR77LoggingCtrl* me);
int CQR77LoggingCtrl_isLocalIdle(CQR77LoggingCtrl* me);
int CQR77LoggingCtrl_isRemoteIdle(CQR77LoggingCtrl* me);

CAdapter* CQR77LoggingCtrl_getItsCAdapter(const CQR77LoggingCtrl* me);
void CQR77LoggingCtrl_setItsCAdapter(CQR77LoggingCtrl* me, CAdapter* adapter);
CErrorHandler* CQR77LoggingCtrl_getItsCErrorHandler(const CQR77LoggingCtrl* me);
void CQR77LoggingCtrl_setItsCErrorHandler(CQR77LoggingCtrl* me, CErrorHandler* handler);
CQR77SoftOsziLocal* CQR77LoggingCtrl_getItsCQR77SoftOsziLocal(const CQR77LoggingCtrl* me);
void CQR77LoggingCtrl_setItsCQR77SoftOsziLocal(CQR77LoggingCtrl* me, CQR77SoftOsziLocal* local);
CQR77SoftOsziRemote* CQR77LoggingCtrl_getItsCQR77SoftOsziRemote(const CQR77LoggingCtrl* me);
void CQR77LoggingCtrl_setItsCQR77SoftOsziRemote(CQR77LoggingCtrl* me, CQR77SoftOsziRemote* remote);
CLoggingManager* CQR77LoggingCtrl_getItsCLoggingManager(const CQR77LoggingCtrl* me);
void CQR77LoggingCtrl_setItsCLoggingManager(CQR77LoggingCtrl* me, CLoggingManager* manager);
CParameterManager* CQR77LoggingCtrl_getItsCParameterManager(const CQR77LoggingCtrl* me);
void CQR77LoggingCtrl_setItsCParameterManager(CQR77LoggingCtrl* me, CParameterManager* manager);

#endif
