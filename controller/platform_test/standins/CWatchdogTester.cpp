/*
 * Links a record to a software watchdog and flags the start; the watchdog is neither triggered nor
 * configured through the link.
 */
#include "platform_test/standins/CWatchdogTester.h"

#include "framework/FrameworkMemory.h"

CWatchdogTester* CWatchdogTester_Create(RiCTask* /*task*/) {
    auto* me = static_cast<CWatchdogTester*>(frameworkAlloc(sizeof(CWatchdogTester)));
    if (me == nullptr) {
        return nullptr;
    }
    *me = CWatchdogTester{};
    return me;
}

void CWatchdogTester_Destroy(CWatchdogTester* me) { frameworkFree(me); }

// The record keeps a bare pointer, so the watchdog must outlive any use of what the getter
// returns.
void CWatchdogTester_setItsCSoftwareWatchdog(CWatchdogTester* me, CSoftwareWatchdog* watchdog) {
    if (me != nullptr) {
        me->itsCSoftwareWatchdog = watchdog;
    }
}

CSoftwareWatchdog* CWatchdogTester_getItsCSoftwareWatchdog(const CWatchdogTester* me) { return me == nullptr ? nullptr : me->itsCSoftwareWatchdog; }

int CWatchdogTester_startBehavior(CWatchdogTester* me) {
    if (me == nullptr) {
        return 0;
    }
    me->started = 1;
    return 1;
}
