#ifndef CQR77_PROFIBUS_APPLICATION_H
#define CQR77_PROFIBUS_APPLICATION_H

// The application side of the generator's Profibus DP slave interface,
// through which the customer's PLC (the DP master) controls and watches the
// generator. It registers the interface "profibusDP_WOLK3" (its id in
// 5114), creates the process-data table and the output and input data
// handlers, and serves the DP link: the link hands it, synchronously on the
// link's thread, each request record the master submits
// (dispatchOutputDataReceived: the decoding, which carries out writing
// requests), each request whose response the master fetches
// (dispatchInputDataRequest: the response building) and the four bytes of
// state information of every package (dispatchStateInfo: the master's
// operating state into 5102 and the PI set point, and the state answer).
//
// Records (offsets from package byte 7): request = 6 header bytes, kind,
// L, D[0..L-1]; response = header bytes (byte 3 the status), L, D[0..79].
// Data are little-endian. The link zeroes the response data before each
// decoding. A request with L above 80 is refused (response status 16,
// nothing decoded or answered) but for the MDF request, whose L then
// counts 0; items are taken only when all their 5 bytes lie within L.
//
// Control of the generator (5102's operating-state bits 11, 8, 2, its
// bit 5, the set points 5100, 5101, 5106, 5107) is applied only while the
// Profibus interface holds control access or nobody does; otherwise the
// change is ignored, controlRefused is set and kTracePbApplicationControlRefused
// logged once per refusal; the first state information once control is
// allowed again recomputes the operating-state bits.
//
// Threads: the DP link's thread runs the three dispatches, one package at
// a time, under dpMutex. Observers run in the writer's thread (77: the
// acknowledge; 5110 rising to 3 or 4: enterOperation; 5130; 396 queues
// evSoftwareVersionChanged to the object's own thread). The error
// handler's thread runs the error-report callback (flags only). Every
// read-change-write of controlMode with its write of 5102 holds the
// generator's control-word lock (QR77ControlModeLock.h), which the root's
// power bridge shares, and starts from the current value of 5102.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "framework/Framework.h"
#include "generator/profibus/CQR77ProfibusErrorReader.h"
#include "generator/profibus/ProfibusApplicationDefs.h"
#include "model/ModelServices.h"
#include "model/ParameterTypes.h"

struct CErrorHandler;
struct CLoggingManager;
struct CParameterManager;
struct CInterfaceManager;
struct CQR77ProcessDataTable;
struct CQR77ProfibusInputHandler;
struct CQR77ProfibusOutputHandler;
struct CQR77SafeModeHandler;
struct CQR77ProfibusLink;

enum ProfibusApplicationState : std::int32_t { ePbApplicationNone = 0, ePbApplicationRunning = 1 };

struct CQR77ProfibusApplication {
    RiCTask ric_task;
    RiCReactive ric_reactive;
    std::atomic<std::int32_t> rootState;  // ProfibusApplicationState
    std::uint8_t unitNumber;
    std::uint8_t creationResult;          // 1 succeeded, 2 failed
    std::atomic<std::uint8_t> inputHandlerStatus;
    std::atomic<std::uint8_t> outputHandlerStatus;
    std::uint16_t controlMode;            // copy of 5102; under the control-word lock
    std::atomic<std::uint16_t> correctionFactorCh3;
    std::atomic<std::uint16_t> correctionFactorCh4;
    std::atomic<std::uint16_t> correctionFactorPI;
    std::atomic<std::uint16_t> correctionFactorPR;
    std::uint8_t acknowledgeWaitCount;    // under the control-word lock
    std::uint8_t firstTimeSync;
    std::uint8_t writeProtectSeen;
    std::int32_t generatorTypeCode;
    std::atomic<std::uint8_t> correctionFactorCh3Set;
    std::atomic<std::uint8_t> correctionFactorCh4Set;
    std::atomic<std::uint8_t> correctionFactorPISet;
    std::atomic<std::uint8_t> correctionFactorPRSet;
    std::atomic<std::uint8_t> moduleCountReceived;
    std::uint8_t interfaceId;
    std::atomic<std::uint8_t> alarmReported;
    std::atomic<std::uint8_t> warningReported;
    std::uint16_t nominalValueCh3;
    std::uint16_t nominalValueCh4;
    std::uint16_t nominalValuePI;
    std::uint16_t nominalValuePR;
    std::uint8_t nrOf12kWModules_FACTORY;
    std::atomic<std::uint8_t> nrOf12kWModulesMaster;
    std::uint8_t pbOpStateGen;
    std::atomic<std::uint8_t> pbOpState;
    std::uint8_t pbOpStateGenShutOff;
    std::atomic<std::uint8_t> pbMdfStatus;
    std::uint8_t acknowledgePending;      // under the control-word lock
    std::atomic<std::uint32_t> softwareVersion;
    std::atomic<std::uint16_t> status;
    std::atomic<std::uint8_t> systemState;
    std::uint8_t nominalValueFromStateInfo;
    std::uint8_t storedItems8[9];         // control items 11..17, 22, 23
    std::uint16_t storedItems16[2];       // control items 18, 19
    std::atomic<std::uint8_t> controlRefused;  // a control change was ignored: another interface held control
    std::atomic<std::uint32_t> controlRefusedCount;
    std::atomic<std::uint32_t> clockRefusedCount;  // clocks of the master outside the plausible range
    RiCList callbacks;                    // CQR77ProfibusApplicationCallbackEntry, newest first
    CErrorHandler* itsCErrorHandler;
    CQR77ProfibusErrorReader itsCQR77ProfibusErrorReader;
    CQR77ProfibusLink* itsCQR77ProfibusLink;
    CQR77ProfibusInputHandler* itsCQR77ProfibusInputHandler;
    CQR77ProcessDataTable* itsCQR77ProcessDataTable;
    CQR77ProfibusOutputHandler* itsCQR77ProfibusOutputHandler;
    CQR77SafeModeHandler* itsCQR77SafeModeHandler;
    CLoggingManager* itsCLoggingManager;
    CParameterManager* itsCParameterManager;
    CInterfaceManager* itsCInterfaceManager;
    std::mutex* dpMutex;                  // one DP dispatch (or queued event) at a time
    std::uint8_t observersRegistered;
};

// --- life ------------------------------------------------------------------------------

// Allocates and initialises; null when out of memory. The creation's
// result is creationResult (1 or 2), handed to the status callbacks at start.
CQR77ProfibusApplication* CQR77ProfibusApplication_Create(CQR77SafeModeHandler* safeModeHandler);
// The creation steps: interface registration, 5114, table, output and input
// handlers (each started, with a status callback), 5102 = 0, the reads of
// 5110, 5105, 396, 5112, 5130, warning 60802 place 62; logs
// kTracePbApplicationCreated. A failed step sets creationResult 2 and ends
// the creation (what was created stays).
void CQR77ProfibusApplication_Init(CQR77ProfibusApplication* me, CQR77SafeModeHandler* safeModeHandler);
// Removes the observers, ends the statechart and the thread, empties the
// callback list, closes the error reader and clears every relation (the
// link's reference too). The table and handlers are not destroyed.
void CQR77ProfibusApplication_Cleanup(CQR77ProfibusApplication* me);
// Cleanup and free; null does nothing.
void CQR77ProfibusApplication_Destroy(CQR77ProfibusApplication* me);
// Default transition in the caller's thread (observers of 396, 5110, 77,
// 5130; the error-report callback; the status callbacks with
// creationResult; Running), then the thread: 1 started; 0 when started
// before or null.
int CQR77ProfibusApplication_startBehavior(CQR77ProfibusApplication* me);

// Adds (function, instance) at the head of the status callbacks: 0; -1 and
// warning 61501 place 38 when either is null or no entry can be made.
int CQR77ProfibusApplication_registerCallback(CQR77ProfibusApplication* me, void* instance,
                                              int (*function)(void*, std::uint8_t));
// Calls the entries from the head with the status until one answers non-zero.
int CQR77ProfibusApplication_notifyCallbacks(CQR77ProfibusApplication* me, std::uint8_t status);

// --- the DP link's dispatches (link thread; records from package byte 7) -------------------

void CQR77ProfibusApplication_dispatchOutputDataReceived(CQR77ProfibusApplication* me, std::uint8_t* request,
                                                         std::uint8_t* response);
void CQR77ProfibusApplication_dispatchInputDataRequest(CQR77ProfibusApplication* me, std::uint8_t* request,
                                                       std::uint8_t* response);
void CQR77ProfibusApplication_dispatchStateInfo(CQR77ProfibusApplication* me, std::uint8_t* stateInfo,
                                                std::uint8_t* stateAnswer);

// --- behaviour (called by the dispatches and observers; public for tests) ------------------

// The master's operating state into 5123 and the control mode, the set-point word into 5100.
void CQR77ProfibusApplication_evaluateStateInfo(CQR77ProfibusApplication* me, const std::uint8_t* stateInfo);
// The four answer bytes (byte 0 pbOpStateGen), 5124 and 5125; runs a pending release.
void CQR77ProfibusApplication_buildStateAnswer(CQR77ProfibusApplication* me, std::uint8_t* stateAnswer);
// Error reset of the master (kind 6, 77 = 170).
void CQR77ProfibusApplication_acknowledge(CQR77ProfibusApplication* me);
// Clears control-mode bits 0 and 1 once the status word's alarm and warning
// bits are clear, or after kPbAcknowledgeWaitLimit state answers. Holds the
// control-word lock itself.
void CQR77ProfibusApplication_releaseAcknowledge(CQR77ProfibusApplication* me);
// 5110 rising to 3 or 4 (ready, or ready but locked by safe mode) from
// another state: control-mode bit 9, and every correction factor received
// so far into the table again (evPbOutputWritten each). A change between 3
// and 4 (the safe-mode lock set or cleared) enters nothing; readiness lost
// (5110 = 2) and regained enters again.
void CQR77ProfibusApplication_enterOperation(CQR77ProfibusApplication* me);
// 1 while the Profibus interface holds control access or nobody does.
int CQR77ProfibusApplication_mayControl(CQR77ProfibusApplication* me);
// A control change of the master ignored: counted, controlRefused set, the
// trace logged when the flag was clear.
void CQR77ProfibusApplication_noteControlRefused(CQR77ProfibusApplication* me);

// Request kinds (records from package byte 7).
void CQR77ProfibusApplication_decodeOutputData(CQR77ProfibusApplication* me, std::uint8_t* request,
                                               std::uint8_t* response);
void CQR77ProfibusApplication_answerInputDataRequest(CQR77ProfibusApplication* me, const std::uint8_t* request,
                                                     std::uint8_t* response);
void CQR77ProfibusApplication_answerIdentRequest(CQR77ProfibusApplication* me, const std::uint8_t* request,
                                                 std::uint8_t* response);
void CQR77ProfibusApplication_decodeMdfRequest(CQR77ProfibusApplication* me, std::uint8_t* request,
                                               std::uint8_t* response);
void CQR77ProfibusApplication_answerMdfRequest(CQR77ProfibusApplication* me, const std::uint8_t* request,
                                               std::uint8_t* response);
void CQR77ProfibusApplication_decodeTimeRequest(CQR77ProfibusApplication* me, const std::uint8_t* request);
void CQR77ProfibusApplication_answerTimeRequest(CQR77ProfibusApplication* me, const std::uint8_t* request,
                                                std::uint8_t* response);
void CQR77ProfibusApplication_answerErrorCodeRequest(CQR77ProfibusApplication* me, const std::uint8_t* request,
                                                     std::uint8_t* response);
void CQR77ProfibusApplication_decodeAcknowledgeRequest(CQR77ProfibusApplication* me, const std::uint8_t* request);
void CQR77ProfibusApplication_answerAcknowledgeRequest(CQR77ProfibusApplication* me, const std::uint8_t* request,
                                                       std::uint8_t* response);
void CQR77ProfibusApplication_answerChannelValueRequest(CQR77ProfibusApplication* me, const std::uint8_t* request,
                                                        std::uint8_t* response);
void CQR77ProfibusApplication_decodeControlRequest(CQR77ProfibusApplication* me, const std::uint8_t* request);
void CQR77ProfibusApplication_answerControlRequest(CQR77ProfibusApplication* me, const std::uint8_t* request,
                                                   std::uint8_t* response);
void CQR77ProfibusApplication_answerErrorDetailRequest(CQR77ProfibusApplication* me, const std::uint8_t* request,
                                                       std::uint8_t* response);

// --- observers and callbacks ---------------------------------------------------------------

// 396: queues evSoftwareVersionChanged; 5110: keeps the state (rising
// to 3 or 4: enterOperation); 5130: keeps the MDF status; another index: warning
// 61501 place 30. 0.
int CQR77ProfibusApplication_callback_ParameterCatalog(void* context, std::uint16_t index, std::uint8_t subindex,
                                                       void* value, AccessLevel level, std::uint8_t interfaceId);
// 77: 170 runs the acknowledge; then 77 is written 0 internally (the result of that write).
int CQR77ProfibusApplication_callbackResetAllErrors(void* context, std::uint16_t index, std::uint8_t subindex,
                                                    void* value, AccessLevel level, std::uint8_t interfaceId);
// Error handler thread: a warning sets warningReported, an alarm alarmReported.
void CQR77ProfibusApplication_callbackErrorReport(void* context, ErrorClass errorClass, std::uint32_t errorNumber,
                                                  std::uint32_t value, std::uint32_t source);

// --- state and relations -------------------------------------------------------------------

int CQR77ProfibusApplication_isIn(const CQR77ProfibusApplication* me, ProfibusApplicationState state);
// controlMode as last written (under the control-word lock).
std::uint16_t CQR77ProfibusApplication_getControlMode(CQR77ProfibusApplication* me);

CQR77ProfibusLink* CQR77ProfibusApplication_getItsCQR77ProfibusLink(const CQR77ProfibusApplication* me);
// Links the two both ways (CQR77ProfibusLink_setItsCQR77ProfibusApplication);
// null clears the link's reference and this one.
void CQR77ProfibusApplication_setItsCQR77ProfibusLink(CQR77ProfibusApplication* me, CQR77ProfibusLink* link);
CErrorHandler* CQR77ProfibusApplication_getItsCErrorHandler(const CQR77ProfibusApplication* me);
void CQR77ProfibusApplication_setItsCErrorHandler(CQR77ProfibusApplication* me, CErrorHandler* handler);
CQR77ProfibusInputHandler* CQR77ProfibusApplication_getItsCQR77ProfibusInputHandler(const CQR77ProfibusApplication* me);
void CQR77ProfibusApplication_setItsCQR77ProfibusInputHandler(CQR77ProfibusApplication* me,
                                                              CQR77ProfibusInputHandler* handler);
CQR77ProcessDataTable* CQR77ProfibusApplication_getItsCQR77ProcessDataTable(const CQR77ProfibusApplication* me);
void CQR77ProfibusApplication_setItsCQR77ProcessDataTable(CQR77ProfibusApplication* me, CQR77ProcessDataTable* table);
CQR77ProfibusOutputHandler* CQR77ProfibusApplication_getItsCQR77ProfibusOutputHandler(
    const CQR77ProfibusApplication* me);
void CQR77ProfibusApplication_setItsCQR77ProfibusOutputHandler(CQR77ProfibusApplication* me,
                                                               CQR77ProfibusOutputHandler* handler);
CQR77SafeModeHandler* CQR77ProfibusApplication_getItsCQR77SafeModeHandler(const CQR77ProfibusApplication* me);
void CQR77ProfibusApplication_setItsCQR77SafeModeHandler(CQR77ProfibusApplication* me, CQR77SafeModeHandler* handler);
CLoggingManager* CQR77ProfibusApplication_getItsCLoggingManager(const CQR77ProfibusApplication* me);
void CQR77ProfibusApplication_setItsCLoggingManager(CQR77ProfibusApplication* me, CLoggingManager* manager);
CParameterManager* CQR77ProfibusApplication_getItsCParameterManager(const CQR77ProfibusApplication* me);
void CQR77ProfibusApplication_setItsCParameterManager(CQR77ProfibusApplication* me, CParameterManager* manager);
CQR77ProfibusErrorReader* CQR77ProfibusApplication_getItsCQR77ProfibusErrorReader(CQR77ProfibusApplication* me);

#endif
