#include "platform_test/standins/CModuleCANTester.h"

#include "framework/FrameworkMemory.h"
#include "adapter/OHardware.h"
#include "platform_test/dictionary/PlatformParameterDictionary.h"

namespace {

// 500 kbit/s in the CANopen bit-rate table.
constexpr std::int32_t kStandInCanBitRateIndex = 2;

}  // namespace

CModuleCANTester* CModuleCANTester_Create(RiCTask* /*task*/) {
    auto* me = static_cast<CModuleCANTester*>(frameworkAlloc(sizeof(CModuleCANTester)));
    if (me == nullptr) {
        return nullptr;
    }
    *me = CModuleCANTester{};
    OHardware_setCanLineConfig(kPlatformModuleCanLine, kStandInCanBitRateIndex, kPlatformModuleSopNode);
    return me;
}

void CModuleCANTester_Destroy(CModuleCANTester* me) { frameworkFree(me); }

int CModuleCANTester_startBehavior(CModuleCANTester* me) {
    if (me == nullptr) {
        return 0;
    }
    // the line's front with its start parameters; it runs once the
    // application has started the master's root task
    OHardware_getCanLine(kPlatformModuleCanLine);
    me->started = 1;
    return 1;
}
