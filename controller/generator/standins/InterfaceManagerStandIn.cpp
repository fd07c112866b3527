// Stand-in for the interface manager and the access-code calculator until
// the service and customer interfaces are built (see README.md): no
// interface is started, none holds control access, every session is at
// level 1.

#include "CAccessCodeCalculator.h"
#include "CInterfaceManager.h"
#include "FrameworkMemory.h"

struct CInterfaceManager {
    CParameterManager* itsParameterManager;
    CErrorHandler* itsErrorHandler;
};

struct CAccessCodeCalculator {
    int unused;
};

namespace {
constexpr int kNotStarted = 1;
constexpr int kLowestSessionLevel = 1;
}  // namespace

CInterfaceManager* CInterfaceManager_Create(void) {
    return static_cast<CInterfaceManager*>(frameworkAlloc(sizeof(CInterfaceManager)));
}

void CInterfaceManager_Destroy(CInterfaceManager* me) { frameworkFree(me); }

int CInterfaceManager_start(CInterfaceManager* /*me*/) { return 0; }

void CInterfaceManager_setItsParameterManager(CInterfaceManager* me, CParameterManager* parameterManager) {
    if (me != nullptr) {
        me->itsParameterManager = parameterManager;
    }
}

void CInterfaceManager_setItsErrorHandler(CInterfaceManager* me, CErrorHandler* errorHandler) {
    if (me != nullptr) {
        me->itsErrorHandler = errorHandler;
    }
}

int CInterfaceManager_startSerialServiceInterface(CInterfaceManager* /*me*/) { return kNotStarted; }
int CInterfaceManager_startSerialCustomerInterface(CInterfaceManager* /*me*/) { return kNotStarted; }
int CInterfaceManager_startEthernetServiceInterface(CInterfaceManager* /*me*/) { return kNotStarted; }
int CInterfaceManager_startEthernetCustomerInterface(CInterfaceManager* /*me*/) { return kNotStarted; }

int CInterfaceManager_isNotInControl(CInterfaceManager* /*me*/, std::uint8_t /*interfaceId*/) { return 1; }

int CInterfaceManager_getAccessLevel(CInterfaceManager* /*me*/, std::uint8_t /*interfaceId*/) {
    return kLowestSessionLevel;
}

CAccessCodeCalculator* CAccessCodeCalculator_Create(void) {
    return static_cast<CAccessCodeCalculator*>(frameworkAlloc(sizeof(CAccessCodeCalculator)));
}

void CAccessCodeCalculator_Destroy(CAccessCodeCalculator* me) { frameworkFree(me); }
