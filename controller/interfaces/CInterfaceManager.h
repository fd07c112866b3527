#ifndef C_INTERFACE_MANAGER_H
#define C_INTERFACE_MANAGER_H

// The interface manager as the platform uses it: its creation and start,
// its links to the parameter manager and the error handler, the start of
// the serial and Ethernet interfaces, who holds control access and the
// access level of each interface's session. The interface manager
// implements these operations.

#include <cstdint>

struct CInterfaceManager;
struct CParameterManager;
struct CErrorHandler;

// The interface manager, created and started on first use; null when out of memory.
CInterfaceManager* CInterfaceManager_getInstance(void);

// A new interface manager, not started; null when out of memory.
CInterfaceManager* CInterfaceManager_Create(void);
// Stops the interfaces the manager started and frees it. Null does nothing.
void CInterfaceManager_Destroy(CInterfaceManager* me);
// Second start-up step: access handle, its parameter observers, the
// Ethernet settings. The result is not used.
int CInterfaceManager_start(CInterfaceManager* me);

// Relations, set once by the system start-up object.
void CInterfaceManager_setItsParameterManager(CInterfaceManager* me, CParameterManager* parameterManager);
void CInterfaceManager_setItsErrorHandler(CInterfaceManager* me, CErrorHandler* errorHandler);

// Builds the serial service interface (0 done, non-zero not done: the
// caller may call again), the serial customer interface (likewise), the
// service-protocol server on TCP port 60001 and the customer-protocol server
// on TCP port 60002 (0 done, 1 not done).
int CInterfaceManager_startSerialServiceInterface(CInterfaceManager* me);
int CInterfaceManager_startSerialCustomerInterface(CInterfaceManager* me);
int CInterfaceManager_startEthernetServiceInterface(CInterfaceManager* me);
int CInterfaceManager_startEthernetCustomerInterface(CInterfaceManager* me);

// 1 when the interface (id) does not hold control access, 0 when it does.
int CInterfaceManager_isNotInControl(CInterfaceManager* me, std::uint8_t interfaceId);

// The access level (1..5) of the interface's session; 1 for an id that is
// not registered.
int CInterfaceManager_getAccessLevel(CInterfaceManager* me, std::uint8_t interfaceId);

#endif
