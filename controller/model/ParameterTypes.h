#ifndef PARAMETER_TYPES_H
#define PARAMETER_TYPES_H

// Types shared by every parameter access: access levels, parameter kinds,
// result codes and the observer callback.

#include <cstdint>

// Access level of a parameter access, 1..9; higher is stronger. 1 to 5 are
// the levels of interface sessions.
typedef int AccessLevel;
constexpr AccessLevel kAccessLevelController = 6;   // above every session
constexpr AccessLevel kAccessLevelApplication = 7;
constexpr AccessLevel kAccessLevelPrivileged = 8;   // ignores the write-protect flags
constexpr AccessLevel kAccessLevelInternal = 9;     // no observers, no remote transfer

// Interface id of the controller's own accesses.
constexpr std::uint8_t kInternalInterfaceId = 0;

// Kind of a parameter, 1..6. Kinds 2 and 3 are reset by the reset commands
// and held in parameter sets.
enum ParameterKind {
    eNewParameter = 1,
    eConfigurationParameter = 2,
    eSetPoint = 3,
    eResult = 4,
    eDiagnostic = 5,
    eCommand = 6  // commands, flags and actions
};

// Result of a parameter access. Observers may return further codes, which
// pass through unchanged.
enum ParameterResult {
    eParamDone = 0,
    eParamFailure = 1,                // remote, segment, observer or command failure
    eParamShortCopy = 2,              // fewer bytes than one element copied
    eParamBadReadRequest = 3,         // length not the element size, no buffer, no value
    eParamLevelTooLow = 4,            // or an invalid level
    eParamIncomplete = 5,
    eParamOutOfRange = 6,             // or a write length other than the element size
    eParamIndexZero = 11,
    eParamUnknownIndex = 12,
    eParamRemoteTimeout = 13,         // remote transfer not completed in time
    eParamRemoteNotStarted = 14,
    eParamRemoteAborted = 15,         // aborted by the node
    eParamSegmentTypeClash = 16,      // the segment holds the index with another type
    eParamWriteProtected = 17,
    eParamBadSubindex = 18,
    eParamNotInControl = 19,          // the interface does not hold control access
    eParamRemoteNotOperational = 20,
    eParamChanged = 21                // changed and to be logged; 0 after logging
};

// Parameter observer: called with its context, the parameter index, the
// subindex (1..count), one element (the new element for write observers,
// the caller's read buffer for read observers; write observers must not
// change it), the access level and the interface id (0 internal). Returns 0
// or a result code; a non-zero result ends the observer list.
typedef int (*ParamObserverCallback)(void* context, std::uint16_t index, std::uint8_t subindex,
                                     void* value, AccessLevel level, std::uint8_t interfaceId);

#endif
