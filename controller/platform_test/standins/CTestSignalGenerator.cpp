/*
 * Supplies a record that can be created, started and freed, but generates no signal.
 */
#include "platform_test/standins/CTestSignalGenerator.h"

#include "framework/FrameworkMemory.h"

// Clearing the record here matters because the flag must read 0 until the start sets it.
CTestSignalGenerator* CTestSignalGenerator_Create(RiCTask* /*task*/) {
    auto* me = static_cast<CTestSignalGenerator*>(frameworkAlloc(sizeof(CTestSignalGenerator)));
    if (me == nullptr) {
        return nullptr;
    }
    *me = CTestSignalGenerator{};
    return me;
}

void CTestSignalGenerator_Destroy(CTestSignalGenerator* me) { frameworkFree(me); }

int CTestSignalGenerator_startBehavior(CTestSignalGenerator* me) {
    if (me == nullptr) {
        return 0;
    }
    me->started = 1;
    return 1;
}
