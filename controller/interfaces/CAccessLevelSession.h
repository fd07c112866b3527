#ifndef C_ACCESS_LEVEL_SESSION_H
#define C_ACCESS_LEVEL_SESSION_H

// The access-level session of one interface: the level (1 to 5) at which
// the interface's parameter accesses run, and the log-on that changes it.
//
// Log-on: take a new reference code (the challenge), set the requested
// level, set the access code, enter it. Level 1 is always granted, level 2
// needs the user password (parameter 406), levels 3 to 5 a code that the
// access-code calculator accepts for the current reference code. A refusal,
// a new reference code and the fall-back drop the session to its default
// level: 1 when parameter 408 reads 1, else 2. Levels 3 to 5 fall back
// after 600 s without a retrigger.
//
// The reference code is random, never 0 and never the previous one; it is
// renewed at every newReferenceCode and after every evaluation, so a code
// works once. After three refusals in a row (levels 2 to 5) the session
// refuses every evaluation for 30 s, and each further refusal doubles the
// wait up to 900 s; a successful log-on at level 2 to 5 ends the count.
//
// Event history (value 1 the interface id, value 2 the requested level):
// 0x10000 log-on refused, 0x10001 level 3 fell back, 0x10002 accepted.
//
// Threads: the operations run in the callers' threads (the interfaces), the
// fall-back time-outs on the framework's main task; one mutex per session
// serialises them. getAccessLevel and getReferenceCode take no lock.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "framework/Framework.h"
#include "base/CDataType.h"

struct CAccessCodeCalculator;
struct CLoggingManager;
struct CParameterManager;

enum AccessLevelSessionState : int {
    eSessionNotStarted = 0,
    eSessionFixed = 1,
    eSessionLevel1 = 2,
    eSessionLevel2 = 3,
    eSessionLevel3Timed = 4,
    eSessionLevel3Untimed = 5,
    eSessionLevel4 = 6,
    eSessionLevel5 = 7
};

struct CAccessLevelSession {
    RiCReactive ric_reactive;                // time-outs arrive on its task (main task)
    std::atomic<int> accessLevel;            // 1 after creation
    std::uint16_t accessCode;                // last access code set; under mutex
    std::int32_t interfaceId;
    std::uint8_t interfaceName[kVectorSize]; // type-95 text
    std::int32_t requestedLevel;             // under mutex
    std::atomic<std::uint16_t> referenceCode;
    std::uint16_t level3Timeout;             // s; 0: level 3 without fall-back
    std::int32_t fixedLevel;                 // 1: stays at level 2, ignores log-ons
    CAccessCodeCalculator* itsCAccessCodeCalculator;
    CLoggingManager* itsCLoggingManager;
    CParameterManager* itsCParameterManager;  // null: the package's manager

    std::mutex mutex;                        // serialises the statechart and the fields below
    int state;                               // AccessLevelSessionState
    int refusalsInRow;
    std::uint64_t lockedUntilMs;             // framework clock; evaluations refused before it
    std::uint64_t lockMs;                    // the last wait imposed
    std::uint64_t dueMs[4];                  // per time-out id: when it is due, 0 none
};

// A new session, not started: level 1, requested level 1, level-3 time-out
// 600 s, name copied (kVectorSize bytes), calculator and logging manager
// from their getters. task null: the framework's main task. Null when out
// of memory.
CAccessLevelSession* CAccessLevelSession_Create(std::int32_t interfaceId, const std::uint8_t* interfaceName,
                                                RiCTask* task);
int CAccessLevelSession_Init(CAccessLevelSession* me, std::int32_t interfaceId, const std::uint8_t* interfaceName,
                             RiCTask* task);
void CAccessLevelSession_Cleanup(CAccessLevelSession* me);
// Cleanup, then free. Null does nothing.
void CAccessLevelSession_Destroy(CAccessLevelSession* me);

// 0 stored (flag 0 or 1); 1 for any other value (nothing stored).
int CAccessLevelSession_setFixedLevel(CAccessLevelSession* me, std::int32_t flag);
// Draws the first reference code and enters the fixed state (level 2) or the
// default level. 1 started, 0 when started before.
int CAccessLevelSession_startBehavior(CAccessLevelSession* me);

// Current level 1..5.
int CAccessLevelSession_getAccessLevel(CAccessLevelSession* me);
// Current reference code.
std::uint16_t CAccessLevelSession_getReferenceCode(CAccessLevelSession* me);
// Stores the requested level without a check.
void CAccessLevelSession_setRequestedLevel(CAccessLevelSession* me, std::int32_t level);
// Stores the low 16 bits of the code.
void CAccessLevelSession_setAccessCode(CAccessLevelSession* me, std::uint32_t code);
// New reference code, then the default level (not in the fixed state).
void CAccessLevelSession_newReferenceCode(CAccessLevelSession* me);
// Evaluates the requested level with the stored access code, then draws a
// new reference code.
void CAccessLevelSession_enterAccessCode(CAccessLevelSession* me);
// Restarts the fall-back time of levels 3 (timed), 4 and 5.
void CAccessLevelSession_retrigger(CAccessLevelSession* me);

// State (AccessLevelSessionState), for tests and diagnostics.
int CAccessLevelSession_getState(CAccessLevelSession* me);

// Relations.
CAccessCodeCalculator* CAccessLevelSession_getItsCAccessCodeCalculator(const CAccessLevelSession* me);
void CAccessLevelSession_setItsCAccessCodeCalculator(CAccessLevelSession* me, CAccessCodeCalculator* calculator);
CLoggingManager* CAccessLevelSession_getItsCLoggingManager(const CAccessLevelSession* me);
void CAccessLevelSession_setItsCLoggingManager(CAccessLevelSession* me, CLoggingManager* loggingManager);
void CAccessLevelSession_setItsCParameterManager(CAccessLevelSession* me, CParameterManager* parameterManager);

#endif
