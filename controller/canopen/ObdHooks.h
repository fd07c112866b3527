#ifndef OBD_HOOKS_H
#define OBD_HOOKS_H

// Services that the dictionary calls in other units of the stack (PDO
// engine, NMT of the own node) for the objects they serve. Each unit enters
// its services when the stack is put together; tests enter recording ones.
// An empty entry means the unit is absent: its objects do not exist and its
// work is not done. The own NMT state and the PDO engine's SYNC processing
// come from the frame dispatch's handler table (NMTDispatch.h), the
// application's hooks (access callback, error-reset indication) are the
// USR_ hooks (USRHooks.h).

#include <cstdint>

#include "canopen/Obd.h"

struct OBD_StackHooks {
    // PDO parameter objects 0x1400-0x1BFF: fill the line's access record (14
    // for an object the PDO tables do not hold) and write one of them.
    void (*pdoLookup)(std::uint8_t line, std::uint16_t index, std::uint8_t subIndex);
    std::uint8_t (*pdoWrite)(std::uint8_t line, std::uint16_t index, std::uint8_t subIndex,
                             const std::uint8_t* source);
    // NMT start-up object 0x1F80: lookup into the access record, and write
    // (value in host order): 0 / 2.
    void (*nmtStartupLookup)(std::uint8_t line, std::uint8_t subIndex);
    std::uint8_t (*nmtStartupWrite)(std::uint8_t line, std::uint32_t value);
    // Restarts the heartbeat producer from 0x1017.
    void (*nmtLoadHeartbeatTime)(std::uint8_t line);
};

// Enters the services (copied; null empties every entry). Called before the
// stack's tasks run.
void OBD_SetStackHooks(const OBD_StackHooks* hooks);

// The services entered.
const OBD_StackHooks& OBD_GetStackHooks();

#endif
