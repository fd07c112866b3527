#ifndef C_LOGGING_MANAGER_H
#define C_LOGGING_MANAGER_H

// The logging manager: the one object through which the controller writes to
// its histories and switches them on. Only the operations the error handler
// uses are declared so far.

#include <cstdint>

struct CLoggingManager;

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

// Switches the selected history (or all four) on. 0 done, 1 failed.
int CLoggingManager_activateLogger(CLoggingManager* me, LoggerKind kind);

// Enters an error in the error history with the given time stamp (seconds
// and microseconds since 1970 UTC).
void CLoggingManager_logError(CLoggingManager* me, std::int32_t seconds, std::uint32_t microseconds,
                              std::int32_t errorClass, std::uint32_t errorNumber, std::uint32_t value,
                              std::uint32_t source);

#endif
