#ifndef C_INTERFACE_MANAGER_H
#define C_INTERFACE_MANAGER_H

// The interface manager as the parameter manager uses it: who holds control
// access and the access level of each interface's session. The interface
// manager implements these operations.

#include <cstdint>

struct CInterfaceManager;

// The interface manager, created and started on first use; null when out of memory.
CInterfaceManager* CInterfaceManager_getInstance(void);

// 1 when the interface (id) does not hold control access, 0 when it does.
int CInterfaceManager_isNotInControl(CInterfaceManager* me, std::uint8_t interfaceId);

// The access level (1..5) of the interface's session; 1 for an id that is
// not registered.
int CInterfaceManager_getAccessLevel(CInterfaceManager* me, std::uint8_t interfaceId);

#endif
