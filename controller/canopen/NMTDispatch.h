#ifndef NMT_DISPATCH_H
#define NMT_DISPATCH_H

// Frame dispatch: takes one frame off a line's receive ring and hands it to
// the service its handler code names, by the line's own NMT state. The
// services register their receive functions in the handler table at start
// (NMT_SetDispatchHandlers); an empty field drops its frames.

#include <cstdint>

// Own NMT states of a line.
constexpr std::uint8_t NMT_STATE_INITIALISING = 0;
constexpr std::uint8_t NMT_STATE_STOPPED = 4;
constexpr std::uint8_t NMT_STATE_OPERATIONAL = 5;
constexpr std::uint8_t NMT_STATE_PRE_OPERATIONAL = 127;

// Results of NMT_DispatchFrame.
constexpr std::uint8_t NMT_DISPATCH_DONE = 0;          // a frame was handled or dropped
constexpr std::uint8_t NMT_DISPATCH_HANDLER_FAILED = 1; // a PDO or SYNC handler failed
constexpr std::uint8_t NMT_DISPATCH_EMPTY = 2;

struct NMT_DispatchHandlers {
    // The line's own NMT state (NMT_STATE_...).
    std::uint8_t (*ownState)(std::uint8_t line);
    // Receive PDO (operational): non-zero fails the dispatch.
    std::uint8_t (*pdoReceive)(std::uint8_t line, std::uint16_t handlerCode, std::uint8_t length,
                               const std::uint8_t* data);
    // SYNC while operational: non-zero fails the dispatch.
    std::uint8_t (*pdoOnSync)(std::uint8_t line);
    // SDO request to a server channel (operational or pre-operational).
    std::uint8_t (*sdoServerReceive)(std::uint8_t line, std::uint8_t channel, const std::uint8_t* data);
    // SDO response to a client channel (operational or pre-operational).
    std::uint8_t (*sdoClientReceive)(std::uint8_t line, std::uint8_t channel, const std::uint8_t* data);
    // Boot-up, heartbeat or guarding response (every state): node-table row, first data byte.
    std::uint8_t (*receiveErrorControl)(std::uint8_t line, std::uint8_t row, std::uint8_t state);
    // Emergency (every state): node id - 1, length, data.
    std::uint8_t (*receiveEmergency)(std::uint8_t line, std::uint8_t node, std::uint8_t length,
                                     const std::uint8_t* data);
};

// Copies the table; null empties it.
void NMT_SetDispatchHandlers(const NMT_DispatchHandlers* handlers);

// A copy of the table (the SYNC producer uses the own state and the PDO
// engine's SYNC processing).
NMT_DispatchHandlers NMT_GetDispatchHandlers(void);

// Dispatches one frame of the line: NMT_DISPATCH_EMPTY when there is none
// (or the head frame was dropped), NMT_DISPATCH_HANDLER_FAILED, else
// NMT_DISPATCH_DONE. The handlers get the data only for the call.
std::uint8_t NMT_DispatchFrame(std::uint8_t line);

#endif
