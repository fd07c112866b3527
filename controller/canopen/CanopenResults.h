#ifndef CANOPEN_RESULTS_H
#define CANOPEN_RESULTS_H

// Results that the parts of the stack share: the object dictionary, PDOs,
// emergencies, the own node's NMT, the SDO access and the main task answer
// CO_DONE when a call finished, CO_PENDING when a step is done or a
// transfer runs and the caller must call again, CO_FAILED for a plain
// failure; other failures are named beside the part that answers them. The
// CAN driver keeps its own results (CANDriver.h).

#include <cstdint>

constexpr std::uint8_t CO_DONE = 0;
constexpr std::uint8_t CO_FAILED = 1;
constexpr std::uint8_t CO_PENDING = 253;

#endif
