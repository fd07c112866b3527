/*
 * Brings a CANopen network up step by step by answering each state the network manager reports
 * with the request for the next one. onNetworkState turns a report into an event for the tester's
 * own statechart; dispatchEvent then enters a request state and waits, and on the time-out sends
 * the request to the manager and returns to WaitingForNetwork. A report with equal old and new
 * state counts as a refused request and lengthens later waits. Calls to the platform go through a
 * replaceable table of services, which has to be in place before Init, since Init already uses it.
 */
#include "platform_test/testapp/CanNetworkTester.h"

#include <cstdio>

#include "adapter/OHardware.h"
#include "platform_test/testapp/TestApplicationEvents.h"
#include "system/startup/CSystemStartup.h"
#include "update/CANopenNetworkDefs.h"
#include "update/CCANopenNetworkManager.h"

namespace {

constexpr char kNoAccessText[] = "+++ error: access to the SystemCAN not granted!\n";
constexpr char kCallbackName[] = "networkCallback";

// --- the platform's services ----------------------------------------------------------------

CCANopenNetworkManager* platformManager(std::uint8_t line) {
    return line == 2 ? CCANopenNetworkManager_getInstanceOfLine2() : CCANopenNetworkManager_getInstanceOfLine1();
}

void platformConnect(CSystemStartup* startup, std::uint8_t line) {
    if (line == 2) {
        CSystemStartup_connectNetworkManagerOfLine2(startup);
    } else {
        CSystemStartup_connectNetworkManager(startup);
    }
}

void platformSetCallback(CCANopenNetworkManager* manager, void* instance,
                         void (*callback)(void*, std::int32_t, std::int32_t, std::int32_t)) {
    CCANopenNetworkManager_setStateChangeCallback(manager, instance, callback);
}

// Adapts the call to the table's signature: the event is addressed to the reactive part inside the
// manager, not to the manager itself.
void platformSend(CCANopenNetworkManager* manager, CModelEvent* event, void* sender) {
    frameworkSendEvent(&manager->ric_reactive, event, sender);
}

const CanNetworkTesterServices kPlatformServices = {
    OHardware_setCanLineConfig, CSystemStartup_getInstance, platformConnect, platformManager,
    platformSetCallback,        platformSend};

std::atomic<const CanNetworkTesterServices*> g_services{&kPlatformServices};

// Reads the pointer on every call, so a table set by setServices takes effect from the next call
// on.
const CanNetworkTesterServices& services() { return *g_services.load(); }

// The - 1 leaves out the terminating zero, which fwrite would otherwise write as a byte.
void writeNoAccess() { std::fwrite(kNoAccessText, 1, sizeof kNoAccessText - 1, stderr); }

// --- the statechart ----------------------------------------------------------------------------

void enterWaitingForNetwork(CanNetworkTester* me) {
    // Stored before the callback is bound, so an event raised by an early report meets the state
    // that accepts it.
    me->rootState.store(eCanTesterWaitingForNetwork);
    me->itsCSystemStartup = services().getSystemStartup();
    if (me->itsCSystemStartup != nullptr) {
        services().connectNetworkManager(me->itsCSystemStartup, me->config->line);
    }
    me->itsCCANopenNetworkManager = services().getNetworkManager(me->config->line);
    // Without a manager no callback is bound and no timer is armed; the tester stays in
    // WaitingForNetwork until an event reaches it some other way.
    if (me->itsCCANopenNetworkManager == nullptr) {
        writeNoAccess();
        return;
    }
    // The callback gets the owner given to Init, not this struct, so the config's networkCallback
    // has to expect that type.
    services().setStateChangeCallback(me->itsCCANopenNetworkManager, me->ric_reactive.owner,
                                      me->config->networkCallback);
}

void enterRequestState(CanNetworkTester* me, CanNetworkTesterState state, long stateWaitMs) {
    me->rootState.store(state);
    // The count is read once on entry, so a refusal reported during the wait affects the next
    // wait, not this one.
    me->lastWaitMs = CanNetworkTester_requestWaitMs(stateWaitMs, me->refusedInARow.load());
    frameworkScheduleTimeout(me->ric_reactive.task, me->lastWaitMs, kCanTesterRequestTimeoutId, &me->ric_reactive);
}

// Builds the request that belongs to a request state. The null test comes before the embedded
// ric_event's address is taken, so a failed creation gives null. The default branch stands for
// SwitchingOperational; dispatchEvent has already ruled out none and WaitingForNetwork.
CModelEvent* requestOf(const CanNetworkTester* me, int state) {
    switch (state) {
    case eCanTesterLoadingAssignment: {
        evLoadNetworkAssignment* event = evLoadNetworkAssignment_Create(me->config->assignmentFile);
        return event == nullptr ? nullptr : &event->ric_event;
    }
    case eCanTesterConfiguringNodes: {
        evNetworkConfigure* event = evNetworkConfigure_Create();
        return event == nullptr ? nullptr : &event->ric_event;
    }
    default: {
        evNetworkOperational* event = evNetworkOperational_Create();
        return event == nullptr ? nullptr : &event->ric_event;
    }
    }
}

}  // namespace

void CanNetworkTester_setServices(const CanNetworkTesterServices* table) {
    // Null brings the platform's table back. Only the pointer is kept, so a table passed in has to
    // outlive its use.
    g_services.store(table == nullptr ? &kPlatformServices : table);
}

// The tester's names run one step ahead of the manager's: eNetworkLoaded becomes Configured and
// eNetworkConfigured becomes Booted. A loaded network is thus printed as 'configured' and answered
// with the configure request.
CanTesterNetworkState CanNetworkTester_networkStateOf(std::int32_t managerState) {
    switch (managerState) {
    case eNetworkNotStarted: return eCanNetNone;
    case eNetworkWaitAssignment: return eCanNetInitialized;
    case eNetworkLoaded: return eCanNetConfigured;
    case eNetworkConfigured: return eCanNetBooted;
    case eNetworkOperational: return eCanNetStarted;
    default: return eCanNetUnknown;
    }
}

long CanNetworkTester_requestWaitMs(long stateWaitMs, std::uint32_t refusedInARow) {
    long wait = stateWaitMs;
    // Starting at 1 leaves the first refusal without a longer wait. With a base of 1000 ms, 0 or 1
    // refusals give 1000, 2 give 2000 and 3 give 4000, as long as the limit is higher. Stopping at
    // the limit also keeps a large count from overflowing the product.
    for (std::uint32_t i = 1; i < refusedInARow && wait < kCanTesterLongestRetryWaitMs; ++i) {
        wait *= 2;
    }
    // Doubling can overshoot, so the result is cut to the limit. A base wait already at or above
    // the limit is returned unchanged, never shortened.
    return wait < kCanTesterLongestRetryWaitMs || stateWaitMs >= kCanTesterLongestRetryWaitMs
               ? wait
               : kCanTesterLongestRetryWaitMs;
}

void CanNetworkTester_Init(CanNetworkTester* me, void* owner, RiCTask* task, const RiCReactiveVtbl* vtbl,
                           const CanNetworkTesterConfig* config) {
    frameworkReactiveInit(&me->ric_reactive, owner, task, vtbl);
    me->config = config;
    me->itsCSystemStartup = nullptr;
    me->itsCCANopenNetworkManager = nullptr;
    me->rootState.store(eCanTesterNone);
    me->refusedInARow.store(0);
    me->lastWaitMs = 0;
    std::printf("=== %s ===\n", config->initText);
    // Only 1 counts as success. A failure is printed and nothing more: Init returns normally and
    // the tester can still be started.
    if (services().setCanLineConfig(config->line, kCanTesterBitRateIndex, config->nodeId) == 1) {
        std::printf("+++ CTesterFactory: CANopen -> new settings, BaudrateIndex = %lu, NodeId = %lu +++\n",
                    static_cast<unsigned long>(kCanTesterBitRateIndex), static_cast<unsigned long>(config->nodeId));
    } else {
        std::printf("%s\n", "+++ CTesterFactory: CANopen !! no possible to set settings !! +++");
    }
}

void CanNetworkTester_Cleanup(CanNetworkTester* me) {
    frameworkReactiveCleanup(&me->ric_reactive);
    // In this state dispatchEvent consumes nothing, so late events have no effect.
    me->rootState.store(eCanTesterNone);
    me->itsCSystemStartup = nullptr;
    me->itsCCANopenNetworkManager = nullptr;
}

int CanNetworkTester_startBehavior(CanNetworkTester* me) {
    return me == nullptr ? 0 : frameworkStartBehavior(&me->ric_reactive);
}

void CanNetworkTester_initialTransition(CanNetworkTester* me) { enterWaitingForNetwork(me); }

int CanNetworkTester_dispatchEvent(CanNetworkTester* me, std::int16_t id) {
    const int state = me->rootState.load();
    // A network event picks a request state only from here; one that arrives while a request wait
    // is running is not consumed.
    if (state == eCanTesterWaitingForNetwork) {
        switch (id) {
        case evNetworkInitialized_id:
            enterRequestState(me, eCanTesterLoadingAssignment, me->config->loadWaitMs);
            return eventConsumed;
        case evNetworkConfigured_id:
            enterRequestState(me, eCanTesterConfiguringNodes, me->config->configureWaitMs);
            return eventConsumed;
        case evNetworkBooted_id:
            enterRequestState(me, eCanTesterSwitchingOperational, me->config->operationalWaitMs);
            return eventConsumed;
        default: return eventNotConsumed;
        }
    }
    if (state == eCanTesterNone || id != RiC_TIMEOUT_EVENT_ID ||
        frameworkCurrentTimeoutId(&me->ric_reactive) != kCanTesterRequestTimeoutId) {
        return eventNotConsumed;
    }
    frameworkCancelTimeout(me->ric_reactive.task, kCanTesterRequestTimeoutId, &me->ric_reactive);
    // Without a manager or an event object the request is skipped, yet the tester still returns to
    // WaitingForNetwork, where the manager is looked up again.
    if (me->itsCCANopenNetworkManager != nullptr) {
        CModelEvent* request = requestOf(me, state);
        if (request != nullptr) {
            services().sendToManager(me->itsCCANopenNetworkManager, request, me->ric_reactive.owner);
        }
    }
    enterWaitingForNetwork(me);
    return eventConsumed;
}

// The config comes separately because me may be null: the report is then printed, but nothing is
// counted or sent.
void CanNetworkTester_onNetworkState(CanNetworkTester* me, const CanNetworkTesterConfig* config,
                                     std::int32_t oldState, std::int32_t newState) {
    if (services().getNetworkManager(config->line) == nullptr) {
        writeNoAccess();
        return;
    }
    // An unchanged state means the last request was not carried out. The code below still sends
    // the event for that state, so the request is repeated: two reports of eNetworkLoaded to
    // eNetworkLoaded raise the count to 2, and the next configure wait is doubled, up to the
    // limit.
    if (oldState == newState) {
        for (int i = 0; i < kCanTesterNotExecutedRepeats; ++i) {
            // The format comes from the config and is given one string argument, so it may hold a
            // single %s and no other conversion.
            std::fprintf(stderr, config->notExecutedFormat, kCallbackName);
        }
        if (me != nullptr) {
            me->refusedInARow.fetch_add(1);
        }
    } else if (me != nullptr) {
        // Any real change of state ends the run of refusals, so the next wait is the plain one
        // from the config.
        me->refusedInARow.store(0);
    }
    // Stays null for none, started and unknown, which call for no request; 'started' is where the
    // sequence ends.
    CModelEvent* event = nullptr;
    switch (CanNetworkTester_networkStateOf(newState)) {
    case eCanNetNone: std::printf("%s\n", "SystemCAN Network: '(none)'"); break;
    case eCanNetStarted: std::printf("%s\n", "SystemCAN Network: 'started'"); break;
    case eCanNetInitialized: {
        std::printf("%s\n", "SystemCAN Network: 'initialized'");
        evNetworkInitialized* e = me == nullptr ? nullptr : evNetworkInitialized_Create();
        event = e == nullptr ? nullptr : &e->ric_event;
        break;
    }
    case eCanNetConfigured: {
        std::printf("%s\n", "SystemCAN Network: 'configured'");
        evNetworkConfigured* e = me == nullptr ? nullptr : evNetworkConfigured_Create();
        event = e == nullptr ? nullptr : &e->ric_event;
        break;
    }
    case eCanNetBooted: {
        std::printf("%s\n", "SystemCAN Network: 'booted'");
        evNetworkBooted* e = me == nullptr ? nullptr : evNetworkBooted_Create();
        event = e == nullptr ? nullptr : &e->ric_event;
        break;
    }
    default: std::printf("%s\n", "SystemCAN Network: '(unknown)'"); break;
    }
    std::fflush(stdout);
    if (event != nullptr) {
        // me is not null here, because an event is created only when there is a tester to receive
        // it.
        frameworkSendEvent(&me->ric_reactive, event, nullptr);
    }
}
