/*
 * Carries an error handler pointer from the setter to the getter and records the start; the
 * handler itself is not touched.
 */
#include "platform_test/standins/CErrorListTester.h"

#include "framework/FrameworkMemory.h"

CErrorListTester* CErrorListTester_Create(RiCTask* /*task*/) {
    auto* me = static_cast<CErrorListTester*>(frameworkAlloc(sizeof(CErrorListTester)));
    if (me == nullptr) {
        return nullptr;
    }
    *me = CErrorListTester{};
    return me;
}

void CErrorListTester_Destroy(CErrorListTester* me) { frameworkFree(me); }

void CErrorListTester_setItsCErrorHandler(CErrorListTester* me, CErrorHandler* errorHandler) {
    if (me != nullptr) {
        me->itsCErrorHandler = errorHandler;
    }
}

// Null has two meanings here: no record was passed, or the record has no handler linked yet.
CErrorHandler* CErrorListTester_getItsCErrorHandler(const CErrorListTester* me) { return me == nullptr ? nullptr : me->itsCErrorHandler; }

int CErrorListTester_startBehavior(CErrorListTester* me) {
    if (me == nullptr) {
        return 0;
    }
    me->started = 1;
    return 1;
}
