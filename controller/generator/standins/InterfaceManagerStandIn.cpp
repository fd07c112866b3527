// Stand-in for the four start-up steps of the interface manager until the
// serial, Ethernet service and customer interfaces are built (see
// README.md): no interface is started.

#include "interfaces/CInterfaceManager.h"

namespace {
constexpr int kNotStarted = 1;
}  // namespace

int CInterfaceManager_startSerialServiceInterface(CInterfaceManager* /*me*/) { return kNotStarted; }
int CInterfaceManager_startSerialCustomerInterface(CInterfaceManager* /*me*/) { return kNotStarted; }
int CInterfaceManager_startEthernetServiceInterface(CInterfaceManager* /*me*/) { return kNotStarted; }
int CInterfaceManager_startEthernetCustomerInterface(CInterfaceManager* /*me*/) { return kNotStarted; }
