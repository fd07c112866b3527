#include "platform_test/standins/CSystemCANTester.h"

#include "framework/FrameworkMemory.h"
#include "adapter/OHardware.h"
#include "platform_test/dictionary/PlatformParameterDictionary.h"

namespace {

// 500 kbit/s in the CANopen bit-rate table.
constexpr std::int32_t kStandInCanBitRateIndex = 2;

}  // namespace

CSystemCANTester* CSystemCANTester_Create(RiCTask* /*task*/) {
    auto* me = static_cast<CSystemCANTester*>(frameworkAlloc(sizeof(CSystemCANTester)));
    if (me == nullptr) {
        return nullptr;
    }
    *me = CSystemCANTester{};
    OHardware_setCanLineConfig(kPlatformSystemCanLine, kStandInCanBitRateIndex, kPlatformProcessDataNode);
    return me;
}

void CSystemCANTester_Destroy(CSystemCANTester* me) { frameworkFree(me); }

int CSystemCANTester_startBehavior(CSystemCANTester* me) {
    if (me == nullptr) {
        return 0;
    }
    // the line's front with its start parameters; it runs once the
    // application has started the master's root task
    OHardware_getCanLine(kPlatformSystemCanLine);
    me->started = 1;
    return 1;
}
