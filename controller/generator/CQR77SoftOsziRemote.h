#ifndef C_QR77_SOFT_OSZI_REMOTE_H
#define C_QR77_SOFT_OSZI_REMOTE_H

// The remote soft oscilloscope: records on the DSPs of the power modules
// (module k is CANopen node 9 + k on CAN line 1). It passes the logging
// settings 5133 (cycle-time code) and 5135 (trigger event) to every module,
// commands the modules' logging through the SPI logging word 5143 (8 start,
// 16 stop, 24 trigger) and the synchronisation word 5144, and on the
// modules' trigger report (5145 bit 0x0020) reads every module's log
// records over CANopen and writes them side by side in time-stamped rows
// to the dataset file "/tmp/GenericReadFileRemote" (SoftOsziDataset.h),
// announced with 5139 = 1. A trigger that the modules report while
// recording sets 5137 = 1 and 5142 (the node whose trigger fired); the
// local oscilloscope's trigger (5136 = 2) triggers the modules.
//
// An active object with its own thread: the statechart, the CANopen reads
// and the file run there; the observer runs in the writer's thread and only
// stores values, queues events and (5133, 5135, 5147) writes parameters.
//
// Each module's records are read with its own record count; every record is
// one SDO upload of exactly kDspLogBlockSize(n) bytes into a cleared buffer
// (n samples per channel from the cycle-time code), and an upload of any
// other length fails the dataset. A failed dataset is said with its cause
// ("no recording: ..."), its file removed, the object returns to Idle
// (busy 0) and tells the owner through the dataset-failed callback. A
// module that does not answer or logs at a code outside 1 to 5 is no fault
// of the program and raises no software-fault report.

#include <atomic>
#include <cstdint>

#include "base/HistoryEventCodes.h"
#include "framework/Framework.h"
#include "generator/CQR77TimeStampCalc.h"
#include "model/ParameterTypes.h"

struct CAdapter;
struct CErrorHandler;
struct CLoggingManager;
struct CParameterManager;
struct CCANopenNetworkManager;

constexpr char kSoftOsziRemotePath[] = "/tmp/GenericReadFileRemote";
constexpr int kSoftOsziRemoteMaxModules = 8;
constexpr int kSoftOsziRemoteChannelsPerModule = 4;

// Parameters of the remote oscilloscope (see also CQR77SoftOsziLocal.h).
constexpr std::uint16_t kParamLogCycleTimeRemote = 5133;     // UNSIGNED32: cycle-time code for the modules
constexpr std::uint16_t kParamLogTriggerEventRemote = 5135;  // UNSIGNED16
constexpr std::uint16_t kParamLogDatasetReadyRemote = 5139;  // UNSIGNED8, 1 written
constexpr std::uint16_t kParamLogModuleIdTriggered = 5142;   // UNSIGNED16: node id
constexpr std::uint16_t kParamLogFirstDspChannel = 5148;     // QR77_LOG_PARAM_PI_1_DSP_1; 4 per module
// Module 1's DSP logging parameters; module k: + kModuleDspParameterStride (k - 1).
constexpr std::uint16_t kParamDspLoggingCycleTime = 5793;    // UNSIGNED32, object 0x5110
constexpr std::uint16_t kParamDspLoggingTriggerEvent = 5794; // UNSIGNED16, object 0x5111
constexpr std::uint16_t kParamDspLoggingTriggerReason = 5795;// UNSIGNED16, object 0x5112
constexpr std::uint16_t kParamDspLoggingRecordCount = 5796;  // UNSIGNED16, object 0x5113 sub 1
constexpr std::uint16_t kModuleDspParameterStride = 330;
constexpr std::uint8_t kFirstModuleDspNodeId = 10;
// The log records: DOMAIN object of the module's node.
constexpr std::uint16_t kDspLogRecordObject = 0x5113;
constexpr std::uint8_t kDspLogRecordSubindex = 2;

// The logging command word (bits 3 and 4) and the synchronisation word.
constexpr std::uint16_t kSoftOsziLoggingCmdShift = 3;
constexpr std::uint16_t kSoftOsziSyncRequest = 0x0400;
constexpr std::uint16_t kSoftOsziSyncDone = 0x0400;          // 5147
constexpr std::uint16_t kSoftOsziModulesTriggered = 0x0020;  // 5145
constexpr std::uint8_t kSoftOsziRemoteDatasetReady = 1;      // 5139
constexpr std::uint8_t kSoftOsziRemoteTriggeredValue = 1;    // 5137
constexpr std::uint8_t kSoftOsziLocalTriggeredValue = 2;     // 5136 as the local oscilloscope writes it
// Trigger reasons by which a module says that its trigger did not fire.
constexpr std::uint16_t kDspTriggerReasonNone = 0;
constexpr std::uint16_t kDspTriggerReasonNotFired = 4;
// Sample spacing of a cycle-time code: 2 x code microseconds.
constexpr std::int32_t kDspSampleSpacingPerCodeUs = 2;

constexpr long kSoftOsziRemoteStartDelayMs = 10;
constexpr int kSoftOsziRemoteStartTimeoutId = 1;
// Pause after each record read and after each set of rows written.
constexpr std::uint32_t kSoftOsziRemotePauseNs = 2000000;

// Places (source) of the internal failure 61501: faults of the program only.
enum SoftOsziRemotePlace : std::uint32_t {
    eRemotePlaceUnknownObserver = 29,
    eRemotePlaceChannels = 81,
    eRemotePlaceHeaderBlock = 83,
    eRemotePlaceRecordNode = 91,
    eRemotePlaceCalculator = 92,       // alarm
    eRemotePlaceNotInitialised = 93    // start refused: the initialisation was incomplete
};

enum SoftOsziRemoteState : std::int32_t {
    eRemoteNone = 0,
    eRemoteStarting = 1,
    eRemoteRecording = 2,
    eRemoteTriggerRequested = 3,
    eRemoteIdle = 4,
    eRemoteWriting = 5,
    eRemoteDatasetReady = 6
};

// Called on the object's thread when a dataset failed (its file is gone).
typedef void (*SoftOsziRemoteFailedFkt)(void* context);

struct CQR77SoftOsziRemote {
    RiCTask ric_task;
    RiCReactive ric_reactive;
    std::uint16_t loggingCmdWord;                 // own thread only
    std::atomic<std::uint16_t> syncWord;          // Init and the observer
    int fd;                                       // adapter descriptor; -1 none
    std::atomic<std::int32_t> logCommand;
    char path[64];
    std::atomic<std::uint32_t> logParamCycleTimeRemote;
    std::uint8_t channelCount;
    std::uint16_t channelIndex[kSoftOsziRemoteMaxModules * kSoftOsziRemoteChannelsPerModule];
    std::uint8_t channelSubindex[kSoftOsziRemoteMaxModules * kSoftOsziRemoteChannelsPerModule];
    std::atomic<std::uint16_t> logParamTriggerEventRemote;
    std::atomic<std::uint8_t> busy;
    std::uint16_t moduleIdTriggered;
    std::uint8_t recordSize;
    std::uint8_t samplesPerRecord;
    std::uint8_t nrOf12kWModules;
    RiCList* records[kSoftOsziRemoteMaxModules];  // oldest record at the head
    RiCOSMutex listLock;
    std::uint32_t cycleTimeCode;
    std::uint16_t triggerEvent;
    std::atomic<std::uint16_t> loggingCmdCnf;
    std::atomic<std::uint16_t> loggingTriggered;
    std::atomic<std::uint16_t> syncCnf;
    CQR77TimeStamp timeBase;
    std::uint16_t triggerReason;
    std::atomic<std::uint8_t> localTriggered;
    std::uint8_t initialised;
    std::uint32_t rowsWritten;                    // rows of the last dataset
    std::uint32_t uploads;                        // record uploads of the last dataset
    std::int64_t uploadUs;                        // time they took, microseconds
    SoftOsziRemoteFailedFkt failedFkt;
    void* failedContext;
    CAdapter* itsCAdapter;
    CErrorHandler* itsCErrorHandler;
    CQR77TimeStampCalculator* itsCQR77TimeStampCalculator;
    CLoggingManager* itsCLoggingManager;
    CParameterManager* itsCParameterManager;
    CCANopenNetworkManager* itsCCANopenNetworkManager;
    std::atomic<std::int32_t> rootState;
    // Result of the last write of the cycle time and of the trigger event to
    // the modules (0 done): a failure is printed once per change of it.
    std::atomic<std::int32_t> cycleTimeWriteResult;
    std::atomic<std::int32_t> triggerEventWriteResult;
};

// Allocates and initialises; the argument is not used (the object always
// runs on a thread of its own). Null when out of memory.
CQR77SoftOsziRemote* CQR77SoftOsziRemote_Create(void* unused);
void CQR77SoftOsziRemote_Init(CQR77SoftOsziRemote* me);
void CQR77SoftOsziRemote_Cleanup(CQR77SoftOsziRemote* me);
void CQR77SoftOsziRemote_Destroy(CQR77SoftOsziRemote* me);
// Initial transition and the thread. 1 started; 0 not, also (with report 93)
// when the initialisation was incomplete.
int CQR77SoftOsziRemote_startBehavior(CQR77SoftOsziRemote* me);
// 1 from the start of a recording until the next stop or failed dataset.
std::uint8_t CQR77SoftOsziRemote_isBusy(const CQR77SoftOsziRemote* me);
int CQR77SoftOsziRemote_isIn(const CQR77SoftOsziRemote* me, SoftOsziRemoteState state);
// Rows of the last dataset written.
std::uint32_t CQR77SoftOsziRemote_rowsWritten(const CQR77SoftOsziRemote* me);
// The callback of a failed dataset (set before the start).
void CQR77SoftOsziRemote_setDatasetFailedCallback(CQR77SoftOsziRemote* me, SoftOsziRemoteFailedFkt fkt,
                                                   void* context);

CAdapter* CQR77SoftOsziRemote_getItsCAdapter(const CQR77SoftOsziRemote* me);
void CQR77SoftOsziRemote_setItsCAdapter(CQR77SoftOsziRemote* me, CAdapter* adapter);
CErrorHandler* CQR77SoftOsziRemote_getItsCErrorHandler(const CQR77SoftOsziRemote* me);
void CQR77SoftOsziRemote_setItsCErrorHandler(CQR77SoftOsziRemote* me, CErrorHandler* handler);
CLoggingManager* CQR77SoftOsziRemote_getItsCLoggingManager(const CQR77SoftOsziRemote* me);
void CQR77SoftOsziRemote_setItsCLoggingManager(CQR77SoftOsziRemote* me, CLoggingManager* manager);
CParameterManager* CQR77SoftOsziRemote_getItsCParameterManager(const CQR77SoftOsziRemote* me);
void CQR77SoftOsziRemote_setItsCParameterManager(CQR77SoftOsziRemote* me, CParameterManager* manager);
CCANopenNetworkManager* CQR77SoftOsziRemote_getItsCCANopenNetworkManager(const CQR77SoftOsziRemote* me);
void CQR77SoftOsziRemote_setItsCCANopenNetworkManager(CQR77SoftOsziRemote* me, CCANopenNetworkManager* manager);

// Post-write observer of 379, 5133, 5135, 5136, 5145, 5146 and 5147: 0, or
// for 5133 and 5135 the result of the first module write that failed (the
// writer's answer).
int CQR77SoftOsziRemote_callback_ParameterCatalog(void* context, std::uint16_t index, std::uint8_t subindex,
                                                  void* value, AccessLevel level, std::uint8_t interfaceId);

// Operations; 1 success, 0 failure. The two module writes print their
// failure ("parameter 'logParamCycleTimeRemote' has any error %i") only when
// its result differs from the last write's.
int CQR77SoftOsziRemote_writeCycleTime(CQR77SoftOsziRemote* me);
int CQR77SoftOsziRemote_writeTriggerEvent(CQR77SoftOsziRemote* me);
int CQR77SoftOsziRemote_setLoggingCmdStart(CQR77SoftOsziRemote* me);
int CQR77SoftOsziRemote_setLoggingCmdStop(CQR77SoftOsziRemote* me);
int CQR77SoftOsziRemote_setLoggingCmdTrigger(CQR77SoftOsziRemote* me);
int CQR77SoftOsziRemote_setTriggeredEventRemote(CQR77SoftOsziRemote* me);
int CQR77SoftOsziRemote_findTriggeredModule(CQR77SoftOsziRemote* me);
int CQR77SoftOsziRemote_writeDataset(CQR77SoftOsziRemote* me);
int CQR77SoftOsziRemote_buildChannels(CQR77SoftOsziRemote* me);
int CQR77SoftOsziRemote_readAndWriteRecords(CQR77SoftOsziRemote* me);
int CQR77SoftOsziRemote_readLoggingSettings(CQR77SoftOsziRemote* me);
int CQR77SoftOsziRemote_readModuleRecords(CQR77SoftOsziRemote* me, std::uint8_t nodeId);
int CQR77SoftOsziRemote_equaliseLists(CQR77SoftOsziRemote* me);
// The rows of all modules (one writer for every module count 1..8).
int CQR77SoftOsziRemote_writeRecords(CQR77SoftOsziRemote* me);
int CQR77SoftOsziRemote_deleteList(CQR77SoftOsziRemote* me, int module);
int CQR77SoftOsziRemote_createFile(CQR77SoftOsziRemote* me);
int CQR77SoftOsziRemote_writeHeader(CQR77SoftOsziRemote* me);
int CQR77SoftOsziRemote_closeFile(CQR77SoftOsziRemote* me);
int CQR77SoftOsziRemote_deleteFile(CQR77SoftOsziRemote* me);
// Reads the controller's date and time (337) into the time base: the
// parameter access result (0 done).
int CQR77SoftOsziRemote_readTimeBase(CQR77SoftOsziRemote* me);

#endif
