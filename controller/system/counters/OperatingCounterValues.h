#ifndef OPERATING_COUNTER_VALUES_H
#define OPERATING_COUNTER_VALUES_H

// What the operating-hour counter and the operating-time counter share:
// their counts live in parameters (subindex kCounterSubindex) with a backup
// parameter each, and their reset commands are parameters that go back to
// 0 once taken.

#include <cstdint>

#include "framework/Framework.h"

struct CParameterManager;

// The count of the parameter; 0 when it cannot be read.
std::uint32_t operatingCounterRead(CParameterManager* manager, std::uint16_t index);
// Writes the count (application level); a failed write is not reported.
void operatingCounterWrite(CParameterManager* manager, std::uint16_t index, std::uint32_t value);
// The count at start: the parameter's, or the backup's when that is 0.
std::uint32_t operatingCounterRestore(CParameterManager* manager, std::uint16_t index, std::uint16_t backupIndex);
// True when a written reset-command value asks for a reset.
bool operatingCounterResetAsked(const void* value);
// Sets the command parameter back to 0 (internal level): the write's result.
int operatingCounterCommandDone(CParameterManager* manager, std::uint16_t index, std::uint8_t subindex);
// Writes the minutes, and to the backup as well on every
// kCounterBackupMinutes-th minute: true when the backup was written.
bool operatingCounterStoreMinutes(CParameterManager* manager, std::uint16_t index, std::uint16_t backupIndex,
                                  std::uint32_t minutes);
// Writes 0 to the count and to its backup.
void operatingCounterClear(CParameterManager* manager, std::uint16_t index, std::uint16_t backupIndex);
// The counter's tick timer (kCounterTimerId) started and cancelled.
void operatingCounterStartTimer(RiCTask* task, RiCReactive* reactive, long periodMs);
void operatingCounterCancelTimer(RiCTask* task, RiCReactive* reactive);
// Takes the counter's default transition and starts its thread: 1; 0 when
// it was started before.
int operatingCounterStartBehavior(RiCReactive* reactive, RiCTask* task);

#endif
