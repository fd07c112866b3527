#ifndef C_UTIL_H
#define C_UTIL_H

// Small routines shared by the parameter object and the application classes.
// Plain functions without state; any thread may call them. The report of a
// failed parameter access is declared in model/CUtilParameterAccessError.h.

#include <cstdint>

// 0 when the count bytes of both ranges are equal; 1 when they differ, when
// a pointer is null or when the count is 0. Stops at the first difference.
int CUtil_compareBytes(const void* first, const void* second, std::uint16_t count);

// Copies count bytes, first byte first (the ranges must not overlap). Returns
// the number of bytes copied; 0 when a pointer is null or the count is 0.
int CUtil_copyBytes(void* destination, const void* source, std::uint16_t count);

// 0 when both levels are valid (1..9) and the given level reaches the
// required one; 1 otherwise.
int CUtil_checkAccessLevel(int requiredLevel, int givenLevel);

// 0 for an access level 1..9, 1 otherwise.
int CUtil_checkLevel(int level);

// 0 for a parameter kind 1..6, 1 otherwise.
int CUtil_checkKind(int kind);

// 0 for a per-parameter reset command 1..4, 1 otherwise.
int CUtil_checkResetCommand(int command);

// 1 when the processor stores the most significant byte first, else 0.
int CUtil_isBigEndianHost(void);

// Sleeps the given nanoseconds on the monotonic clock; clock_nanosleep's result.
int CUtil_sleepNanoseconds(std::uint32_t nanoseconds);

// Does nothing; 0. The generator application asks it as its test switch:
// a test object is made, or a test-only path taken, only on a non-zero
// answer, which only a test gives it (base/CUtilTestSwitch.h).
int CUtil_noOperation(int first, int second);

#endif
