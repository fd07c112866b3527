#ifndef SDO_CHANNEL_PARAMS_H
#define SDO_CHANNEL_PARAMS_H

// The communication parameters of a line's SDO server channel (object
// 0x1200) and SDO client channel (object 0x1280), as the dictionary serves
// them. COB-IDs are UNSIGNED32 values in the controller's byte order.

#include <cstdint>

#include "canopen/DLLInterface.h"

struct SDO_ServerChannelParams {
    std::uint8_t cobIdClientToServer[4];   // 0x1200 sub 1, received by the server
    std::uint8_t cobIdServerToClient[4];   // 0x1200 sub 2, sent by the server
    std::uint8_t clientNodeId;
};

struct SDO_ClientChannelParams {
    std::uint8_t cobIdClientToServer[4];   // 0x1280 sub 1, sent by the client
    std::uint8_t cobIdServerToClient[4];   // 0x1280 sub 2, received by the client
    std::uint8_t serverNodeId;             // 0x1280 sub 3
    std::uint16_t txCobId;                 // COB-ID the client sends on; 0 = none
};

// Handler code of the client channel's responses (channel 0, the only one).
constexpr std::uint16_t kSdoClientHandler = DLL_HANDLER_SDO_CLIENT | 0;

// The line's channel records; null for a line the build does not have.
SDO_ServerChannelParams* SDO_GetServerChannelParams(std::uint8_t line);
SDO_ClientChannelParams* SDO_GetClientChannelParams(std::uint8_t line);

#endif
