#ifndef STACK_LINES_H
#define STACK_LINES_H

// Number of CAN lines the stack is built for: 1 in ctrl_generator, 2 in
// ctrl_platform (compile definition KM_CAN_LINES). Every per-line table,
// counter and lock exists once per line; lines are numbered from 0.

#include <cstdint>

#ifndef KM_CAN_LINES
#define KM_CAN_LINES 1
#endif

constexpr std::uint8_t kStackLineCount = KM_CAN_LINES;

// Whether the build has this line.
inline bool stackHasLine(std::uint8_t line) { return line < kStackLineCount; }

#endif
