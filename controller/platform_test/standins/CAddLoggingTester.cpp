/*
 * Keeps a heap record with a logging manager pointer and a started flag; no logging call is made
 * through the pointer.
 */
#include "platform_test/standins/CAddLoggingTester.h"

#include "framework/FrameworkMemory.h"

// The memory is cast from a raw allocation, so the value-initialised assignment is what makes the
// link null and the flag 0.
CAddLoggingTester* CAddLoggingTester_Create(RiCTask* /*task*/) {
    auto* me = static_cast<CAddLoggingTester*>(frameworkAlloc(sizeof(CAddLoggingTester)));
    if (me == nullptr) {
        return nullptr;
    }
    *me = CAddLoggingTester{};
    return me;
}

void CAddLoggingTester_Destroy(CAddLoggingTester* me) { frameworkFree(me); }

void CAddLoggingTester_setItsCLoggingManager(CAddLoggingTester* me, CLoggingManager* loggingManager) {
    if (me != nullptr) {
        me->itsCLoggingManager = loggingManager;
    }
}

CLoggingManager* CAddLoggingTester_getItsCLoggingManager(const CAddLoggingTester* me) { return me == nullptr ? nullptr : me->itsCLoggingManager; }

int CAddLoggingTester_startBehavior(CAddLoggingTester* me) {
    if (me == nullptr) {
        return 0;
    }
    me->started = 1;
    return 1;
}
