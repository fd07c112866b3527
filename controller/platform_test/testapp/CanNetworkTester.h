#ifndef CAN_NETWORK_TESTER_H
#define CAN_NETWORK_TESTER_H

// The common design of the two CAN network testers of ctrl_platform
// (CSystemCANTester on "can0", CModuleCANTester on "can1"): each sets its
// line's bit rate and node id when it is created, connects the line's
// network manager through the system start-up object when started, and
// drives the network from 'initialized' through loading its slave
// assignment file, configuring the nodes and switching to operational,
// printing every network state the manager announces.
//
// A reactive object without a thread of its own: it runs on the task given
// to Create (none: the framework's main task). The network-state call-back
// runs on the network manager's thread; it prints, counts refused steps and
// queues an event to the tester, and touches nothing else of it.
//
// After a refused step the request is repeated: the first retry one of the
// state's own waits later, each further one after twice the wait before, up
// to kCanTesterLongestRetryWaitMs; a step that goes through starts over.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"

struct CCANopenNetworkManager;
struct CSystemStartup;

enum CanNetworkTesterState : int {
    eCanTesterNone = 0,
    eCanTesterWaitingForNetwork = 1,
    eCanTesterLoadingAssignment = 2,
    eCanTesterConfiguringNodes = 3,
    eCanTesterSwitchingOperational = 4
};

// The network states as the testers name them.
enum CanTesterNetworkState : std::int32_t {
    eCanNetNone = 0,
    eCanNetStarted = 4,
    eCanNetInitialized = 5,
    eCanNetConfigured = 7,
    eCanNetBooted = 8,
    eCanNetUnknown = -1
};

constexpr std::int32_t kCanTesterBitRateIndex = 2;  // 500 kbit/s
constexpr long kCanTesterLongestRetryWaitMs = 4000;
constexpr int kCanTesterRequestTimeoutId = 1;
constexpr int kCanTesterNotExecutedRepeats = 3;

// What differs between the two testers.
struct CanNetworkTesterConfig {
    const char* initText;          // printed at creation
    std::uint8_t line;             // 1 "can0", 2 "can1"
    std::uint8_t nodeId;           // the controller's node id on the line
    const char* assignmentFile;    // slave assignment file of the line
    long loadWaitMs;
    long configureWaitMs;
    long operationalWaitMs;
    const char* notExecutedFormat; // "%s" is the call-back's name
    // the class's network-state call-back, registered with the class object as instance
    void (*networkCallback)(void* instance, std::int32_t oldState, std::int32_t newState, std::int32_t result);
};

struct CanNetworkTester {
    RiCReactive ric_reactive;
    const CanNetworkTesterConfig* config;
    CSystemStartup* itsCSystemStartup;
    CCANopenNetworkManager* itsCCANopenNetworkManager;
    std::atomic<int> rootState;                    // CanNetworkTesterState
    std::atomic<std::uint32_t> refusedInARow;      // refused steps since the last one that went through
    long lastWaitMs;                               // the request state's wait last scheduled
};

// What the testers call of the platform; tests install their own (null:
// the platform's).
struct CanNetworkTesterServices {
    int (*setCanLineConfig)(std::uint8_t line, std::int32_t bitRateIndex, std::uint8_t nodeId);
    CSystemStartup* (*getSystemStartup)(void);
    void (*connectNetworkManager)(CSystemStartup* startup, std::uint8_t line);
    CCANopenNetworkManager* (*getNetworkManager)(std::uint8_t line);
    void (*setStateChangeCallback)(CCANopenNetworkManager* manager, void* instance,
                                   void (*callback)(void*, std::int32_t, std::int32_t, std::int32_t));
    // Queues the event to the manager (which then owns it).
    void (*sendToManager)(CCANopenNetworkManager* manager, CModelEvent* event, void* sender);
};
void CanNetworkTester_setServices(const CanNetworkTesterServices* services);

// Statechart on the task, relations null, the creation text and the line's
// settings (printed as taken or refused).
void CanNetworkTester_Init(CanNetworkTester* me, void* owner, RiCTask* task, const RiCReactiveVtbl* vtbl,
                           const CanNetworkTesterConfig* config);
void CanNetworkTester_Cleanup(CanNetworkTester* me);
int CanNetworkTester_startBehavior(CanNetworkTester* me);
void CanNetworkTester_initialTransition(CanNetworkTester* me);
int CanNetworkTester_dispatchEvent(CanNetworkTester* me, std::int16_t id);
// The call-back's work for the tester (instance; may be null).
void CanNetworkTester_onNetworkState(CanNetworkTester* me, const CanNetworkTesterConfig* config,
                                     std::int32_t oldState, std::int32_t newState);
// The network manager's state as the testers name it.
CanTesterNetworkState CanNetworkTester_networkStateOf(std::int32_t managerState);
// The wait before a request after refusedInARow refused steps.
long CanNetworkTester_requestWaitMs(long stateWaitMs, std::uint32_t refusedInARow);

#endif
