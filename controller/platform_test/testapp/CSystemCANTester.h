#ifndef C_SYSTEMCAN_TESTER_H
#define C_SYSTEMCAN_TESTER_H

// The CANopen test of CAN line 1 ("can0"): sets the line to 500 kbit/s
// with the controller as node 1 when created, and drives the line's network
// to operational from "/opt/ZQ/prog/config/network.xml" (CanNetworkTester.h). Waits before
// the requests: load 50 ms, configure 50 ms, operational 50 ms.

#include <cstdint>

#include "platform_test/testapp/CanNetworkTester.h"

struct CSystemCANTester {
    CanNetworkTester tester;
};

extern const CanNetworkTesterConfig kCSystemCANTesterConfig;

// A new tester on the task (null: the framework's main task); null when out of memory.
CSystemCANTester* CSystemCANTester_Create(RiCTask* task);
void CSystemCANTester_Init(CSystemCANTester* me, RiCTask* task);
// Unbinds the statechart and clears both relations; the call-back stays
// registered at the network manager.
void CSystemCANTester_Cleanup(CSystemCANTester* me);
// Cleanup, then frees. Null does nothing.
void CSystemCANTester_Destroy(CSystemCANTester* me);
// Default transition (WaitingForNetwork) in the caller's thread; the
// framework's result (1 started), 0 for null. Starts no task.
int CSystemCANTester_startBehavior(CSystemCANTester* me);

CSystemStartup* CSystemCANTester_getItsCSystemStartup(const CSystemCANTester* me);
void CSystemCANTester_setItsCSystemStartup(CSystemCANTester* me, CSystemStartup* startup);
CCANopenNetworkManager* CSystemCANTester_getItsCCANopenNetworkManager(const CSystemCANTester* me);
void CSystemCANTester_setItsCCANopenNetworkManager(CSystemCANTester* me, CCANopenNetworkManager* manager);

void CSystemCANTester_initialTransition(CSystemCANTester* me);
int CSystemCANTester_dispatchEvent(CSystemCANTester* me, std::int16_t id);
// The network-state call-back (instance: the tester), on the manager's thread.
void CSystemCANTester_networkCallback(void* instance, std::int32_t oldState, std::int32_t newState, std::int32_t result);

int CSystemCANTester_isInWaitingForNetwork(const CSystemCANTester* me);
int CSystemCANTester_isInLoadingAssignment(const CSystemCANTester* me);
int CSystemCANTester_isInConfiguringNodes(const CSystemCANTester* me);
int CSystemCANTester_isInSwitchingOperational(const CSystemCANTester* me);

#endif
