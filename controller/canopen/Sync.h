#ifndef SYNC_H
#define SYNC_H

// SYNC object of a line: produced (a frame without data on the COB-ID of
// 0x1005 when its bit 30 is set) or consumed (the COB-ID registered for
// reception with handler code DLL_HANDLER_SYNC). Runs in the stack's main task.

#include <cstdint>

// Results of SYNC_Produce.
constexpr std::uint8_t kSyncSent = 0;
constexpr std::uint8_t kSyncSendRefused = 1;
constexpr std::uint8_t kSyncNotProduced = 2;

// Makes the line a SYNC producer / consumer.
void SYNC_EnableProducer(std::uint8_t line);
void SYNC_DisableProducer(std::uint8_t line);

// Applies a COB-ID (value of 0x1005 in host order). Producer: the COB-ID
// sent on becomes its low 16 bits when bit 30 is set, else none; 0. Consumer:
// registers its low 16 bits for reception: 0, or the registration's refusal.
std::uint8_t SYNC_SetCobId(std::uint8_t line, std::uint32_t cobId);

// Withdraws a COB-ID applied before: unregisters its low 16 bits, none is sent on.
void SYNC_ClearCobId(std::uint8_t line, std::uint32_t cobId);

// Sends a SYNC: 0 sent (while operational the PDO engine then processes the
// SYNC), 1 the frame was refused, 2 the line is no producer, has no COB-ID or
// is neither pre-operational nor operational.
std::uint8_t SYNC_Produce(std::uint8_t line);

// Whether the line produces SYNC, and the COB-ID it sends on (-1 none).
bool SYNC_IsProducer(std::uint8_t line);
std::int16_t SYNC_GetCobId(std::uint8_t line);

#endif
