/*
 * Splits the cycle of a periodic task into work and sleep time from two time stamps. The task
 * calls startWork and stopWork alternately: stopWork measures from the cycle start, and the next
 * startWork measures the sleep from the stored work end and the cycle from the previous start. The
 * clock, the interval arithmetic and the smoothing come from CTimeMeasurement.
 */
#include "base/CTaskMeasurement.h"

#include <cstdio>

#include "base/CTimeMeasurement.h"
#include "framework/FrameworkMemory.h"

void CTaskMeasurement_Init(CTaskMeasurement* me) {
    me->averageSleep = 0;
    me->averageWork = 0;
    me->cycleTime = 0;
    me->lastSleep = 0;
    me->lastWork = 0;
}

void CTaskMeasurement_Cleanup(CTaskMeasurement* me) { (void)me; }

CTaskMeasurement* CTaskMeasurement_Create(void) {
    auto* me = static_cast<CTaskMeasurement*>(frameworkAlloc(sizeof(CTaskMeasurement)));
    if (me != nullptr) {
        CTaskMeasurement_Init(me);
    }
    return me;
}

void CTaskMeasurement_Destroy(CTaskMeasurement* me) {
    if (me == nullptr) {
        return;
    }
    CTaskMeasurement_Cleanup(me);
    frameworkFree(me);
}

void CTaskMeasurement_startWork(CTaskMeasurement* me) {
    // Kept before the clock reading overwrites cycleStart; the cycle time below needs both starts.
    const timespec previousStart = me->cycleStart;
    CTimeMeasurement_now(&me->cycleStart);
    // A lastWork of 0 stands for no finished work phase, when workEnd holds no usable time yet.
    // With starts at 0 and 1000 ns and a work end at 300 ns, the second start gives a sleep of 700
    // and a cycle of 1000.
    if (me->lastWork != 0) {
        me->lastSleep = CTimeMeasurement_interval(&me->cycleStart, &me->workEnd);
        me->averageSleep =
            me->averageSleep == 0 ? me->lastSleep : CTimeMeasurement_smooth(me->averageSleep, me->lastSleep);
        me->cycleTime = CTimeMeasurement_interval(&me->cycleStart, &previousStart);
    }
}

void CTaskMeasurement_stopWork(CTaskMeasurement* me) {
    CTimeMeasurement_now(&me->workEnd);
    me->lastWork = CTimeMeasurement_interval(&me->workEnd, &me->cycleStart);
    // An average of 0 counts as empty and takes the sample whole. Smoothing a first sample of
    // 500000 ns into 0 would give only 5000.
    me->averageWork = me->averageWork == 0 ? me->lastWork : CTimeMeasurement_smooth(me->averageWork, me->lastWork);
}

std::uint32_t CTaskMeasurement_getAverageSleepTime(const CTaskMeasurement* me) { return me->averageSleep; }
std::uint32_t CTaskMeasurement_getAverageWorkTime(const CTaskMeasurement* me) { return me->averageWork; }
std::uint32_t CTaskMeasurement_getCycleTime(const CTaskMeasurement* me) { return me->cycleTime; }
std::uint32_t CTaskMeasurement_getLastSleepTime(const CTaskMeasurement* me) { return me->lastSleep; }
std::uint32_t CTaskMeasurement_getLastWorkTime(const CTaskMeasurement* me) { return me->lastWork; }

void CTaskMeasurement_print(const CTaskMeasurement* me) {
    std::printf("CTaskMeasurement avg=%10luns sleep=%10luns || work=%10luns avg=%10luns\n",
                static_cast<unsigned long>(me->averageSleep), static_cast<unsigned long>(me->lastSleep),
                static_cast<unsigned long>(me->lastWork), static_cast<unsigned long>(me->averageWork));
}
