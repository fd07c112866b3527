/*
 * Creates a record, links it to a logging manager and marks it started, with the link and the
 * start independent of each other.
 */
#include "platform_test/standins/CLoggingManagerTester.h"

#include "framework/FrameworkMemory.h"

CLoggingManagerTester* CLoggingManagerTester_Create(RiCTask* /*task*/) {
    auto* me = static_cast<CLoggingManagerTester*>(frameworkAlloc(sizeof(CLoggingManagerTester)));
    if (me == nullptr) {
        return nullptr;
    }
    *me = CLoggingManagerTester{};
    return me;
}

void CLoggingManagerTester_Destroy(CLoggingManagerTester* me) { frameworkFree(me); }

// A null record is ignored without any report, so after a failed Create the link is simply dropped
// and only the 0 from the start shows the failure.
void CLoggingManagerTester_setItsCLoggingManager(CLoggingManagerTester* me, CLoggingManager* loggingManager) {
    if (me != nullptr) {
        me->itsCLoggingManager = loggingManager;
    }
}

CLoggingManager* CLoggingManagerTester_getItsCLoggingManager(const CLoggingManagerTester* me) { return me == nullptr ? nullptr : me->itsCLoggingManager; }

int CLoggingManagerTester_startBehavior(CLoggingManagerTester* me) {
    if (me == nullptr) {
        return 0;
    }
    me->started = 1;
    return 1;
}
