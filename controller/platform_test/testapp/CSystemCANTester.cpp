/*
 * Binds the shared CAN network tester to one configuration and to the framework's function table.
 * CSystemCANTester only wraps a CanNetworkTester, so life cycle, statechart and relations are
 * forwarded to, or read from, the embedded tester member. Create allocates, runs Init and sets a
 * status flag; startBehavior is a separate, later call. Changes of the network state come in
 * through networkCallback, which turns the untyped instance back into the tester.
 */
#include "platform_test/testapp/CSystemCANTester.h"

#include "framework/FrameworkActiveObject.h"
#include "framework/FrameworkMemory.h"

// This table names networkCallback, and networkCallback passes the same table on, so both
// directions work with one set of values. The extern declaration in the header gives it external
// linkage; a const at namespace scope would otherwise be local to this file.
const CanNetworkTesterConfig kCSystemCANTesterConfig = {
    "CSystemCANTester_Init", 1, 1, "/opt/ZQ/prog/config/network.xml", 50, 50, 50,
    "SysCAN +++ %s: requested transision not executed!\n", CSystemCANTester_networkCallback};

namespace {

const RiCReactiveVtbl kSystemCANTesterVtbl =
    frameworkReactiveTable<CSystemCANTester_dispatchEvent, CSystemCANTester_initialTransition, CSystemCANTester_Destroy,
                           CSystemCANTester_Cleanup>;

}  // namespace

CSystemCANTester* CSystemCANTester_Create(RiCTask* task) {
    auto* me = static_cast<CSystemCANTester*>(frameworkAlloc(sizeof(CSystemCANTester)));
    if (me == nullptr) {
        return nullptr;
    }
    CSystemCANTester_Init(me, task);
    // Comes after Init because the flag lives in ric_reactive, which Init sets up.
    frameworkSetStatusFlag(&me->tester.ric_reactive, 1);
    return me;
}

void CSystemCANTester_Init(CSystemCANTester* me, RiCTask* task) {
    // The outer object is passed beside its member because the functions in the table take a
    // CSystemCANTester.
    CanNetworkTester_Init(&me->tester, me, task, &kSystemCANTesterVtbl, &kCSystemCANTesterConfig);
}

void CSystemCANTester_Cleanup(CSystemCANTester* me) { CanNetworkTester_Cleanup(&me->tester); }

void CSystemCANTester_Destroy(CSystemCANTester* me) { frameworkDestroy(me, CSystemCANTester_Cleanup); }

int CSystemCANTester_startBehavior(CSystemCANTester* me) { return me == nullptr ? 0 : CanNetworkTester_startBehavior(&me->tester); }

CSystemStartup* CSystemCANTester_getItsCSystemStartup(const CSystemCANTester* me) { return me->tester.itsCSystemStartup; }
void CSystemCANTester_setItsCSystemStartup(CSystemCANTester* me, CSystemStartup* startup) { me->tester.itsCSystemStartup = startup; }
CCANopenNetworkManager* CSystemCANTester_getItsCCANopenNetworkManager(const CSystemCANTester* me) {
    return me->tester.itsCCANopenNetworkManager;
}
void CSystemCANTester_setItsCCANopenNetworkManager(CSystemCANTester* me, CCANopenNetworkManager* manager) {
    me->tester.itsCCANopenNetworkManager = manager;
}

void CSystemCANTester_initialTransition(CSystemCANTester* me) { CanNetworkTester_initialTransition(&me->tester); }

int CSystemCANTester_dispatchEvent(CSystemCANTester* me, std::int16_t id) { return CanNetworkTester_dispatchEvent(&me->tester, id); }

void CSystemCANTester_networkCallback(void* instance, std::int32_t oldState, std::int32_t newState, std::int32_t /*result*/) {
    auto* me = static_cast<CSystemCANTester*>(instance);
    // A null instance goes on as a null tester, since a member address must not be formed from a
    // null pointer.
    CanNetworkTester_onNetworkState(me == nullptr ? nullptr : &me->tester, &kCSystemCANTesterConfig, oldState, newState);
}

int CSystemCANTester_isInWaitingForNetwork(const CSystemCANTester* me) {
    // A snapshot: the state may have moved on by the time the caller looks at the answer.
    return me->tester.rootState.load() == eCanTesterWaitingForNetwork ? 1 : 0;
}
int CSystemCANTester_isInLoadingAssignment(const CSystemCANTester* me) {
    return me->tester.rootState.load() == eCanTesterLoadingAssignment ? 1 : 0;
}
int CSystemCANTester_isInConfiguringNodes(const CSystemCANTester* me) {
    return me->tester.rootState.load() == eCanTesterConfiguringNodes ? 1 : 0;
}
int CSystemCANTester_isInSwitchingOperational(const CSystemCANTester* me) {
    return me->tester.rootState.load() == eCanTesterSwitchingOperational ? 1 : 0;
}
