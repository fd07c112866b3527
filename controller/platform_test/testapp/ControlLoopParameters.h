#ifndef CONTROL_LOOP_PARAMETERS_H
#define CONTROL_LOOP_PARAMETERS_H

// The test firmware's control loop without hardware: the set point that the
// panel steps and a PC may write, and the actual value that the actual-value
// simulator moves toward it. Both UNSIGNED16, one element (subindex 1).

#include <cstdint>

constexpr std::uint16_t kParamSetPoint = 1001;     // SetPoint, limits 0..1000, SRAM segment
constexpr std::uint16_t kParamActualValue = 1002;  // ActualValue, limits 0..65535, default 1000
constexpr std::uint8_t kControlLoopSubindex = 1;

#endif
