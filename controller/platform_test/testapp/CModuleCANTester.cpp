/*
 * Wraps a CanNetworkTester and supplies what is specific to this tester: the configuration, the
 * reactive table and the network call-back. Framework events come in through the table and
 * network-state changes through the call-back, and both are handed to the shared CanNetworkTester
 * functions with the embedded tester. Init has to run before the other calls, since it ties the
 * tester to its table and configuration.
 */
#include "platform_test/testapp/CModuleCANTester.h"

#include "framework/FrameworkActiveObject.h"
#include "framework/FrameworkMemory.h"

const CanNetworkTesterConfig kCModuleCANTesterConfig = {
    "CModuleCANTester_Init", 2, 7, "/opt/ZQ/prog/config/network2.xml", 100, 50, 30,
    "ModCAN +++ %s: requested transision not executed!\n", CModuleCANTester_networkCallback};

namespace {

const RiCReactiveVtbl kModuleCANTesterVtbl =
    frameworkReactiveTable<CModuleCANTester_dispatchEvent, CModuleCANTester_initialTransition, CModuleCANTester_Destroy,
                           CModuleCANTester_Cleanup>;

}  // namespace

CModuleCANTester* CModuleCANTester_Create(RiCTask* task) {
    auto* me = static_cast<CModuleCANTester*>(frameworkAlloc(sizeof(CModuleCANTester)));
    if (me == nullptr) {
        return nullptr;
    }
    CModuleCANTester_Init(me, task);
    // Set here and not in CModuleCANTester_Init, so code that calls Init on its own storage does
    // not go through this step.
    frameworkSetStatusFlag(&me->tester.ric_reactive, 1);
    return me;
}

void CModuleCANTester_Init(CModuleCANTester* me, RiCTask* task) {
    CanNetworkTester_Init(&me->tester, me, task, &kModuleCANTesterVtbl, &kCModuleCANTesterConfig);
}

void CModuleCANTester_Cleanup(CModuleCANTester* me) { CanNetworkTester_Cleanup(&me->tester); }

void CModuleCANTester_Destroy(CModuleCANTester* me) { frameworkDestroy(me, CModuleCANTester_Cleanup); }

int CModuleCANTester_startBehavior(CModuleCANTester* me) { return me == nullptr ? 0 : CanNetworkTester_startBehavior(&me->tester); }

CSystemStartup* CModuleCANTester_getItsCSystemStartup(const CModuleCANTester* me) { return me->tester.itsCSystemStartup; }
void CModuleCANTester_setItsCSystemStartup(CModuleCANTester* me, CSystemStartup* startup) { me->tester.itsCSystemStartup = startup; }
CCANopenNetworkManager* CModuleCANTester_getItsCCANopenNetworkManager(const CModuleCANTester* me) {
    return me->tester.itsCCANopenNetworkManager;
}
void CModuleCANTester_setItsCCANopenNetworkManager(CModuleCANTester* me, CCANopenNetworkManager* manager) {
    me->tester.itsCCANopenNetworkManager = manager;
}

void CModuleCANTester_initialTransition(CModuleCANTester* me) { CanNetworkTester_initialTransition(&me->tester); }

int CModuleCANTester_dispatchEvent(CModuleCANTester* me, std::int16_t id) { return CanNetworkTester_dispatchEvent(&me->tester, id); }

void CModuleCANTester_networkCallback(void* instance, std::int32_t oldState, std::int32_t newState, std::int32_t /*result*/) {
    auto* me = static_cast<CModuleCANTester*>(instance);
    // A null instance is passed on as null, because a member address must not be formed from a
    // null pointer. The configuration travels as its own argument and so reaches the shared
    // function even without a tester.
    CanNetworkTester_onNetworkState(me == nullptr ? nullptr : &me->tester, &kCModuleCANTesterConfig, oldState, newState);
}

int CModuleCANTester_isInWaitingForNetwork(const CModuleCANTester* me) {
    return me->tester.rootState.load() == eCanTesterWaitingForNetwork ? 1 : 0;
}
int CModuleCANTester_isInLoadingAssignment(const CModuleCANTester* me) {
    return me->tester.rootState.load() == eCanTesterLoadingAssignment ? 1 : 0;
}
int CModuleCANTester_isInConfiguringNodes(const CModuleCANTester* me) {
    return me->tester.rootState.load() == eCanTesterConfiguringNodes ? 1 : 0;
}
int CModuleCANTester_isInSwitchingOperational(const CModuleCANTester* me) {
    return me->tester.rootState.load() == eCanTesterSwitchingOperational ? 1 : 0;
}
