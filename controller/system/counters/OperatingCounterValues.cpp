/*
 * Keeps a counter's value in a parameter and in a backup parameter, so that a count can be
 * restored at start when the first one reads 0. Counts pass through operatingCounterRead and
 * operatingCounterWrite, on which the restore, store and clear steps are built. No state is held
 * here: the caller passes the manager and the indexes each time.
 */
#include "system/counters/OperatingCounterValues.h"

#include "model/CParameterManager.h"
#include "system/counters/OperatingTimeCounterDefs.h"

std::uint32_t operatingCounterRead(CParameterManager* manager, std::uint16_t index) {
    std::uint32_t value = 0;
    // value starts at 0, so a read that stores nothing answers 0.
    CParameterManager_getValue(manager, index, kCounterSubindex, &value, sizeof value);
    return value;
}

void operatingCounterWrite(CParameterManager* manager, std::uint16_t index, std::uint32_t value) {
    CParameterManager_setValue(manager, index, kCounterSubindex, &value, sizeof value);
}

std::uint32_t operatingCounterRestore(CParameterManager* manager, std::uint16_t index, std::uint16_t backupIndex) {
    std::uint32_t value = operatingCounterRead(manager, index);
    // A 0 counts as lost: with 0 in the parameter and 120 in the backup the count resumes at 120.
    return value != 0 ? value : operatingCounterRead(manager, backupIndex);
}

bool operatingCounterResetAsked(const void* value) {
    return value != nullptr && *static_cast<const std::uint8_t*>(value) == kCounterResetCommand;
}

int operatingCounterCommandDone(CParameterManager* manager, std::uint16_t index, std::uint8_t subindex) {
    const std::uint8_t idle = 0;
    return CParameterManager_setValueInternal(manager, index, subindex, &idle, sizeof idle);
}

bool operatingCounterStoreMinutes(CParameterManager* manager, std::uint16_t index, std::uint16_t backupIndex,
                                  std::uint32_t minutes) {
    operatingCounterWrite(manager, index, minutes);
    // Minute 120 goes to both parameters, minute 121 to the first alone; 0 also passes as a
    // multiple.
    if (minutes % kCounterBackupMinutes != 0) {
        return false;
    }
    operatingCounterWrite(manager, backupIndex, minutes);
    return true;
}

void operatingCounterClear(CParameterManager* manager, std::uint16_t index, std::uint16_t backupIndex) {
    operatingCounterWrite(manager, index, 0);
    // Without this, the next restore would bring the old count back from the backup.
    operatingCounterWrite(manager, backupIndex, 0);
}

void operatingCounterStartTimer(RiCTask* task, RiCReactive* reactive, long periodMs) {
    frameworkScheduleTimeout(task, periodMs, kCounterTimerId, reactive);
}

void operatingCounterCancelTimer(RiCTask* task, RiCReactive* reactive) {
    frameworkCancelTimeout(task, kCounterTimerId, reactive);
}

int operatingCounterStartBehavior(RiCReactive* reactive, RiCTask* task) {
    if (frameworkStartBehavior(reactive) != 1) {
        return 0;
    }
    return frameworkTaskStart(task);
}
