#ifndef CANOPEN_BUILD_H
#define CANOPEN_BUILD_H

// Build settings of the CANopen stack. The stack is compiled once per
// firmware: ctrl_generator with one CAN line and normal time-sharing
// scheduling, ctrl_platform with two lines and round-robin real-time
// scheduling. The build defines KM_CAN_LINES (1 or 2) and
// KM_CANOPEN_RT_SCHEDULING (0 or 1).

#include <cstdint>

#if !defined(KM_CAN_LINES) || !defined(KM_CANOPEN_RT_SCHEDULING)
#error "the CANopen stack is built through km_canopen_l1 or km_canopen_l2"
#endif

static_assert(KM_CAN_LINES == 1 || KM_CAN_LINES == 2, "one or two CAN lines");

// Number of CAN lines; every per-line table, counter, lock and task exists once per line.
constexpr std::uint8_t CRT_LINE_COUNT = KM_CAN_LINES;

// Stack tasks run with round-robin real-time scheduling and their requested
// priorities (else normal time-sharing, priorities not applied).
constexpr bool CRT_REALTIME_SCHEDULING = KM_CANOPEN_RT_SCHEDULING != 0;

// Requested priority of the stack timer task USR_TimerHandler.
constexpr std::uint8_t USR_TIMER_PRIORITY = CRT_REALTIME_SCHEDULING ? 55 : 60;

// Requested priority of the receive tasks DLL_RxTask / DLL_RxTask1.
constexpr std::uint8_t DLL_RX_TASK_PRIORITY = CRT_LINE_COUNT == 1 ? 90 : 60;

#endif
