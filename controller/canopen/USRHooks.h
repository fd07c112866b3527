#ifndef USR_HOOKS_H
#define USR_HOOKS_H

// The application's hooks that the stack calls. The master application
// fills this table at start (USR_SetHooks); tests fill it with recording
// functions. The stack calls the operations below, which forward to the
// table; an empty field has the default named beside it.

#include <cstdint>

struct CCANopenCommandMessage;

struct USR_Hooks {
    // Run-time failure with one failure bit (CRT_ERR_...). Default: nothing.
    void (*runtimeError)(std::uint16_t bit, void* unused);
    // The application's 1 ms tick, called by every pass of the timer task;
    // returns its argument. Default: returns it.
    std::uint16_t (*timerTick)(std::uint16_t arg);
    // Passes of the timer task from now to the first one the application's
    // tick acts on (1: the next pass; USR_TIMER_NOTHING_DUE: none planned).
    // Default: 1 when timerTick is set, else USR_TIMER_NOTHING_DUE.
    std::uint32_t (*timerIdle)(void);
    // SYNC received while the line is pre-operational. Default: returns line.
    std::uint8_t (*syncIndication)(std::uint8_t line);
    // Access callback of the dictionary rows that name it (line,
    // process-image offset, code); 0 allows. Default: 0.
    std::uint8_t (*accessCallback)(std::uint8_t line, std::uint16_t offset, std::uint8_t code);
    // The error history of the line was reset (0x1003 := 0); returns its
    // argument. Default: returns line.
    std::uint8_t (*errorResetIndication)(std::uint8_t line);
    // A line status for the application (0x8000: an RPDO frame shorter than
    // its PDO was dropped). Default: nothing.
    void (*postLineStatus)(std::uint8_t line, std::uint16_t status);
    // An SDO client transfer failed: (line, kind 1, client result code,
    // channel or context). Default: nothing.
    void (*sdoIndication)(std::uint8_t line, std::uint8_t kind, std::uint8_t result, void* pointer);
    // A slave's node state: 0 boot-up, 4, 5, 127, 6 node lost, 12 unexpected
    // state. Default: nothing.
    void (*postNodeState)(std::uint8_t line, std::uint8_t state, std::uint8_t node);
    // A slave's emergency: error code, error register and the five
    // manufacturer-specific bytes (valid for the call only). Default: nothing.
    void (*postEmergency)(std::uint8_t line, std::uint8_t node, std::uint16_t errorCode,
                          std::uint8_t errorRegister, const std::uint8_t* manufacturer);
    // A running line left its running state: 0 a reset of the own node is in
    // progress (answer with command 9), 1 its NMT step failed. Default: nothing.
    void (*postLineEvent)(std::uint8_t line, std::uint32_t value);
    // A message for the application: a failed confirmation of a command
    // without response mailbox, code 241 (a guard request was not sent), or
    // a failed SDO confirmation without mailbox (copied into the parameter
    // record). Valid for the call only. Default: nothing.
    void (*postMessage)(const CCANopenCommandMessage* message);
};

// USR_TimerIdle: no pass of the timer task is planned for the application.
constexpr std::uint32_t USR_TIMER_NOTHING_DUE = 0xFFFFFFFFu;

// Copies the table; null empties it (every hook back to its default).
void USR_SetHooks(const USR_Hooks* hooks);

void USR_RuntimeError(std::uint16_t bit, void* unused);
std::uint16_t USR_TimerTick(std::uint16_t arg);
std::uint32_t USR_TimerIdle(void);
std::uint8_t USR_SyncIndication(std::uint8_t line);
std::uint8_t USR_ErrorResetIndication(std::uint8_t line);
void USR_PostLineStatus(std::uint8_t line, std::uint16_t status);
void USR_SdoIndication(std::uint8_t line, std::uint8_t kind, std::uint8_t result, void* pointer);
void USR_PostLineEvent(std::uint8_t line, std::uint32_t value);
void USR_PostMessage(const CCANopenCommandMessage* message);
void USR_PostNodeState(std::uint8_t line, std::uint8_t state, std::uint8_t node);
void USR_PostEmergency(std::uint8_t line, std::uint8_t node, std::uint16_t errorCode, std::uint8_t errorRegister,
                       const std::uint8_t* manufacturer);
std::uint8_t OBD_AccessCallback(std::uint8_t line, std::uint16_t offset, std::uint8_t code);

#endif
