/*
 * Manages one record that borrows an error handler: the setter links it, and the start sets the
 * flag without raising an error.
 */
#include "platform_test/standins/CErrorTester.h"

#include "framework/FrameworkMemory.h"

CErrorTester* CErrorTester_Create(RiCTask* /*task*/) {
    auto* me = static_cast<CErrorTester*>(frameworkAlloc(sizeof(CErrorTester)));
    if (me == nullptr) {
        return nullptr;
    }
    *me = CErrorTester{};
    return me;
}

// The linked handler is left alone, so whoever owns it must release it.
void CErrorTester_Destroy(CErrorTester* me) { frameworkFree(me); }

void CErrorTester_setItsCErrorHandler(CErrorTester* me, CErrorHandler* errorHandler) {
    if (me != nullptr) {
        me->itsCErrorHandler = errorHandler;
    }
}

CErrorHandler* CErrorTester_getItsCErrorHandler(const CErrorTester* me) { return me == nullptr ? nullptr : me->itsCErrorHandler; }

int CErrorTester_startBehavior(CErrorTester* me) {
    if (me == nullptr) {
        return 0;
    }
    me->started = 1;
    return 1;
}
