#ifndef OBD_LINK_DECLARATIONS_H
#define OBD_LINK_DECLARATIONS_H

// Operations of the CAN interface that the
// dictionary, SYNC and emergency services call.

#include <cstdint>

std::uint8_t DLL_RegisterCobId(std::uint8_t line, std::uint16_t cobId, std::uint8_t length, std::uint8_t kind,
                               std::uint16_t handler);
std::uint8_t DLL_UnregisterCobId(std::uint8_t line, std::uint16_t cobId);
std::uint8_t DLL_SendFrame(std::uint8_t line, std::uint16_t cobId, std::uint8_t lengthByte,
                           const std::uint8_t* data);

#endif
