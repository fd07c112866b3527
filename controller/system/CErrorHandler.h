#ifndef C_ERROR_HANDLER_H
#define C_ERROR_HANDLER_H

// Error reporting as the other subsystems use it. The error handler
// implements these operations.

#include <cstdint>

struct CErrorHandler;

// Class of an error report (signed 32-bit): 0 warning, 1 alarm, 3 information.
typedef std::int32_t ErrorClass;
constexpr ErrorClass kErrorClassWarning = 0;
constexpr ErrorClass kErrorClassAlarm = 1;
constexpr ErrorClass kErrorClassInformation = 3;

// Reports the error (number, value, source) with its class: takes the time of
// day and queues the report to the handler's thread. A null handler does
// nothing.
int CErrorHandler_reportError(CErrorHandler* me, ErrorClass errorClass, std::uint32_t errorNumber,
                              std::uint32_t value, std::uint32_t source);
// Withdraws the error; matched by (number, value, source) alone. 0 queued, 1 not.
int CErrorHandler_unreportError(CErrorHandler* me, ErrorClass errorClass, std::uint32_t errorNumber,
                                std::uint32_t value, std::uint32_t source);

// The error handler, created and started on first use; null when out of memory.
CErrorHandler* CErrorHandler_getInstance(void);

#endif
