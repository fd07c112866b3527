/*
 * Allocates, flags as started and releases a record whose whole state is one byte.
 */
#include "platform_test/standins/CBusLogTester.h"

#include "framework/FrameworkMemory.h"

CBusLogTester* CBusLogTester_Create(RiCTask* /*task*/) {
    auto* me = static_cast<CBusLogTester*>(frameworkAlloc(sizeof(CBusLogTester)));
    if (me == nullptr) {
        return nullptr;
    }
    *me = CBusLogTester{};
    return me;
}

void CBusLogTester_Destroy(CBusLogTester* me) { frameworkFree(me); }

// A repeated start returns 1 again, since the earlier flag value is not tested.
int CBusLogTester_startBehavior(CBusLogTester* me) {
    if (me == nullptr) {
        return 0;
    }
    me->started = 1;
    return 1;
}
