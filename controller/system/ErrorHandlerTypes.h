#ifndef ERROR_HANDLER_TYPES_H
#define ERROR_HANDLER_TYPES_H

// Names of the error handler's area: error classes and states, the kinds of
// a report, the callback and hook signatures, the handler's constants, the
// parameters it publishes and the error numbers it reports itself.

#include <cstdint>

#include "model/ModelServices.h"  // ErrorClass and its values, as the model reports them

// Selector of every class in a snapshot list.
constexpr ErrorClass kErrorClassAll = 4;

// Overall error state.
enum ErrorState : std::int32_t {
    NoActiveReport = 1,     // no counted entry
    ActiveInformation = 2,  // only information entries
    ActiveWarning = 3,      // at least one warning, no alarm
    ActiveAlarm = 4         // at least one alarm
};

// Kind of a report as the active list, the image and its queue see it.
enum ErrorReportKind : std::uint32_t {
    eErrorReport = 0,   // reported
    eErrorUnreport = 1  // withdrawn
};

// Operation of an image write.
enum ErrorImageOperation : std::uint8_t {
    eErrorImageAdd = 0,
    eErrorImageModify = 1
};

// Called on every change of the overall state, in the handler's thread.
typedef void (*ErrorStateCallbackFkt)(void* context, ErrorState oldState, ErrorState newState);
// Called for every new report and every escalation, in the handler's thread.
typedef void (*ErrorReportCallbackFkt)(void* context, ErrorClass errorClass, std::uint32_t errorNumber,
                                       std::uint32_t value, std::uint32_t source);
// Sees every report before it is accepted; a non-zero answer drops it.
typedef int (*ErrorFilterHookFkt)(void* context, ErrorClass errorClass, std::uint32_t errorNumber,
                                  std::uint32_t value, std::uint32_t source);

// Counters and state as of the last recount.
struct ErrorCounters {
    std::uint16_t alarmCount;
    std::uint16_t informationCount;
    std::uint16_t warningCount;
    ErrorState errorState;
};

// Result codes of the registration and hook operations.
enum ErrorHandlerResult : int {
    eErrorHandlerDone = 0,
    eErrorHandlerFailed = 1,      // missing argument or no memory
    eErrorHandlerHookState = 4    // a hook is installed already, or none to remove
};

// Capacity of the active list and of the error image.
constexpr std::uint32_t kErrorListCapacity = 40;
constexpr std::uint32_t kErrorImageCapacity = 40;
// The reset window: after an error reset the handler waits this long for the
// reporters to withdraw what they still hold (timer id 1).
constexpr long kErrorResetWindowMs = 500;
constexpr int kErrorResetWindowTimerId = 1;
// The handler's thread and queue.
constexpr int kErrorHandlerPriority = 80;
constexpr int kErrorHandlerStackSize = 256;
constexpr int kErrorHandlerQueueLength = 10;

// Parameters the handler writes after every recount (unsigned 16-bit, subindex 1).
constexpr std::uint16_t kParamOverallErrorState = 201;     // KM09_OVERALL_ERRORSTATE
constexpr std::uint16_t kParamNumberOfAlarms = 202;        // KM09_NUMBER_OF_ALARMS
constexpr std::uint16_t kParamNumberOfWarnings = 203;      // KM09_NUMBER_OF_WARNINGS
constexpr std::uint16_t kParamNumberOfInformations = 204;  // KM09_NUMBER_OF_INFORMATIONS
constexpr std::uint8_t kErrorParameterSubindex = 1;

// Configuration fault: a module count the application cannot serve.
constexpr std::uint32_t kErrorNumberModuleCount = 61500;
// Software fault of the controller; the value tells the kind of fault.
constexpr std::uint32_t kErrorNumberSoftwareFault = 61501;
// The active list was full: a report was refused or an entry of the same or a
// lower class made room. Warning 61501 with this value and source.
constexpr std::uint32_t kErrorListOverflowValue = 2;
constexpr std::uint32_t kErrorListOverflowSource = 0;

// The error image file and its format.
constexpr const char kErrorImagePath[] = "./log/Error.image";
constexpr std::uint32_t kErrorImageVersion = 2;
constexpr std::uint32_t kErrorImageHeaderSize = 12;   // check word, version, capacity
constexpr std::uint32_t kErrorImageRecordSize = 28;   // seven 32-bit words
constexpr std::uint32_t kErrorImageFreedState = 0xFFFFFFFFu;

#endif
