#ifndef C_MODULECAN_TESTER_H
#define C_MODULECAN_TESTER_H

// The CANopen test of CAN line 2 ("can1"): sets the line to 500 kbit/s
// with the controller as node 7 when created, and drives the line's network
// to operational from "/opt/ZQ/prog/config/network2.xml" (CanNetworkTester.h). Waits before
// the requests: load 100 ms, configure 50 ms, operational 30 ms.

#include <cstdint>

#include "platform_test/testapp/CanNetworkTester.h"

struct CModuleCANTester {
    CanNetworkTester tester;
};

extern const CanNetworkTesterConfig kCModuleCANTesterConfig;

// A new tester on the task (null: the framework's main task); null when out of memory.
CModuleCANTester* CModuleCANTester_Create(RiCTask* task);
void CModuleCANTester_Init(CModuleCANTester* me, RiCTask* task);
// Unbinds the statechart and clears both relations; the call-back stays
// registered at the network manager.
void CModuleCANTester_Cleanup(CModuleCANTester* me);
// Cleanup, then frees. Null does nothing.
void CModuleCANTester_Destroy(CModuleCANTester* me);
// Default transition (WaitingForNetwork) in the caller's thread; the
// framework's result (1 started), 0 for null. Starts no task.
int CModuleCANTester_startBehavior(CModuleCANTester* me);

CSystemStartup* CModuleCANTester_getItsCSystemStartup(const CModuleCANTester* me);
void CModuleCANTester_setItsCSystemStartup(CModuleCANTester* me, CSystemStartup* startup);
CCANopenNetworkManager* CModuleCANTester_getItsCCANopenNetworkManager(const CModuleCANTester* me);
void CModuleCANTester_setItsCCANopenNetworkManager(CModuleCANTester* me, CCANopenNetworkManager* manager);

void CModuleCANTester_initialTransition(CModuleCANTester* me);
int CModuleCANTester_dispatchEvent(CModuleCANTester* me, std::int16_t id);
// The network-state call-back (instance: the tester), on the manager's thread.
void CModuleCANTester_networkCallback(void* instance, std::int32_t oldState, std::int32_t newState, std::int32_t result);

int CModuleCANTester_isInWaitingForNetwork(const CModuleCANTester* me);
int CModuleCANTester_isInLoadingAssignment(const CModuleCANTester* me);
int CModuleCANTester_isInConfiguringNodes(const CModuleCANTester* me);
int CModuleCANTester_isInSwitchingOperational(const CModuleCANTester* me);

#endif
