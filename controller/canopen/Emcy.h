#ifndef EMCY_H
#define EMCY_H

// Emergency producer of a line with the error register (0x1001) and the
// pre-defined error field of two entries (0x1003). Runs in the stack's main
// task.
//
// An emergency message is 8 bytes as on the CAN bus: error code (low byte
// first), error register, 5 manufacturer-specific bytes.

#include <cstdint>

#include "canopen/CanopenResults.h"

constexpr std::uint8_t kEmcyMessageSize = 8;
constexpr std::uint8_t kEmcyHistoryLength = 2;

// Results of EMCY_Send and EMCY_Write: CO_DONE, or
constexpr std::uint8_t kEmcyRefused = 2;

// Applies the value of 0x1014 (host order): bit 31 set turns emergencies
// off, else its low 16 bits are the COB-ID.
void EMCY_SetCobId(std::uint8_t line, std::uint32_t value);

// Turns emergencies off.
void EMCY_ClearCobId(std::uint8_t line);

// The COB-ID emergencies are sent on; 0 = off.
std::uint16_t EMCY_GetCobId(std::uint8_t line);

// Sends the 8 bytes unchanged: 0, or 2 when emergencies are off or the frame
// was refused.
std::uint8_t EMCY_Send(std::uint8_t line, const std::uint8_t* message);

// Sends the emergency (when a COB-ID is set; refused: 2 and nothing else
// happens), takes its error register into 0x1001 and, for a non-zero error
// code, enters it into the error history: 0 / 2.
std::uint8_t EMCY_Write(std::uint8_t line, const std::uint8_t* message);

// Empties the error history; with sendReset sends an emergency of 8 zero
// bytes and gives the application its error-reset indication.
void EMCY_ResetHistory(std::uint8_t line, bool sendReset);

// Fills the line's access record for 0x1003 sub-index subIndex: sub 0 the
// number of entries (UNSIGNED8, read/write), subs 1 and 2 the entries, newest
// first (UNSIGNED32, read-only), others 3.
void EMCY_ErrorFieldLookup(std::uint8_t line, std::uint8_t subIndex);

// Error register last given by the application.
std::uint8_t EMCY_GetErrorRegister(std::uint8_t line);

#endif
