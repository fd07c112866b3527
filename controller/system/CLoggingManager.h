#ifndef C_LOGGING_MANAGER_H
#define C_LOGGING_MANAGER_H

// The logging manager: the one object through which the controller writes to
// its histories and switches them on. Only the operations its callers use so
// far are declared.

#include <cstdint>

struct CLoggingManager;
struct RiCTask;

// Selector of a history.
enum LoggerKind : std::int32_t {
    eEventLogger = 1,
    eErrorHistoryLogger = 2,
    eParameterLogger = 3,
    eCyclicParameterLogger = 4,
    eAllLoggers = 6  // all four, in the order 1, 2, 3, 4
};

// The logging manager, created and started on first use; null when out of memory.
CLoggingManager* CLoggingManager_getInstance(void);

// A new logging manager with its four histories (all switched off); the
// task argument is not used. Null when out of memory.
CLoggingManager* CLoggingManager_Create(RiCTask* task);
// Takes the default transition and starts the manager's thread. 1 started.
int CLoggingManager_startBehavior(CLoggingManager* me);

// Switches the selected history (or all four) on. 0 done, 1 failed.
int CLoggingManager_activateLogger(CLoggingManager* me, LoggerKind kind);

// Switches off and/or deletes the file of the selected history (or all
// four): mode 0 switches off, 1 deletes the file, 2 does both and drops the
// history's buffer. 0 done, 1 failed (always 0 for all four).
int CLoggingManager_clearLogger(CLoggingManager* me, LoggerKind kind, std::int32_t mode);

// Power is failing: the histories keep new entries in memory only.
void CLoggingManager_signalVuvudFail(CLoggingManager* me);
// The power failure is over: the histories write what they kept.
void CLoggingManager_unreportVuvudFail(CLoggingManager* me);

// Enters an error in the error history with the given time stamp (seconds
// and microseconds since 1970 UTC).
void CLoggingManager_logError(CLoggingManager* me, std::int32_t seconds, std::uint32_t microseconds,
                              std::int32_t errorClass, std::uint32_t errorNumber, std::uint32_t value,
                              std::uint32_t source);

// Enters an event in the event history, stamped now: the event code
// (component in the high 16 bits, number in the low 16 bits) and two values.
void CLoggingManager_logEvent(CLoggingManager* me, std::uint32_t code, std::int32_t value1, std::int32_t value2);

// Enters the change of a parameter in the parameter history: reads the new
// value of (index, subindex) back and records it with the writer's
// interface id and access level.
void CLoggingManager_logParameterChange(CLoggingManager* me, std::int32_t interfaceId, std::int32_t accessLevel,
                                        std::uint16_t index, std::uint8_t subindex);

#endif
