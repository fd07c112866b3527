#include "generator/CQR77Application.h"

#include <cstdint>

#include "system/counters/COperatingTimeCounter.h"
#include "system/startup/CSignalOutput.h"
#include "system/startup/CSystemStartup.h"
#include "framework/FrameworkMemory.h"
#include "adapter/OHardware.h"

namespace {

enum ApplicationState { kStateNone = 0, kStateRunning = 1 };

int dispatchEvent(void* /*owner*/, std::int16_t /*id*/) { return eventNotConsumed; }

// What the generator application asks of the platform at its start.
void startPlatform(CQR77Application* me) {
    me->itsCSystemStartup = CSystemStartup_getInstance();
    if (me->itsCSystemStartup != nullptr) {
        CSystemStartup_connectNetworkManager(me->itsCSystemStartup);
        // the serial interfaces, then the service server and, once it is
        // there, the customer server
        CSystemStartup_createSerialInterfaces(me->itsCSystemStartup);
        if (CSystemStartup_createEthernetServiceInterface(me->itsCSystemStartup) == 0) {
            CSystemStartup_createEthernetCustomerInterface(me->itsCSystemStartup);
        }
    }
    COperatingTimeCounter_getInstance();
    CSignalOutput_getInstance();
}

// Bit-rate code of the CANopen master for a position of the system CAN
// bit-rate switch: 1000, 500, 250 kbit/s for positions 3, 2, 1, else 125 kbit/s.
std::int32_t canBitRateCodeOfSwitch(std::uint32_t position) {
    switch (position) {
    case 1: return 3;
    case 2: return 2;
    case 3: return 0;
    default: return 4;
    }
}

void initialTransition(void* owner) {
    auto* me = static_cast<CQR77Application*>(owner);
    CQR77Application_readSystemCanBaudrate(me);
    me->itsCAdapter = OHardware_getAdapter();
    startPlatform(me);
    me->rootState = kStateRunning;
}

void CQR77Application_Cleanup(CQR77Application* me) {
    frameworkReactiveCleanup(&me->reactive);
    frameworkTaskCleanup(&me->task);
    me->itsCAdapter = nullptr;
    me->itsCSystemStartup = nullptr;
}

void destroyOwner(void* owner) { CQR77Application_Destroy(static_cast<CQR77Application*>(owner)); }
void cleanupOwner(void* owner) { CQR77Application_Cleanup(static_cast<CQR77Application*>(owner)); }

const RiCReactiveVtbl kVtbl = {dispatchEvent, initialTransition, destroyOwner, cleanupOwner, frameworkFree};

}  // namespace

CQR77Application* CQR77Application_Create(RiCTask* /*task*/) {
    auto* me = static_cast<CQR77Application*>(frameworkAlloc(sizeof(CQR77Application)));
    if (me == nullptr) {
        return nullptr;
    }
    if (frameworkTaskInitEx(&me->task, "CQR77Application", 0, 0, 0) == 0) {
        frameworkFree(me);
        return nullptr;
    }
    frameworkReactiveInit(&me->reactive, me, &me->task, &kVtbl);
    frameworkSetStatusFlag(&me->reactive, 1);
    return me;
}

int CQR77Application_startBehavior(CQR77Application* me) {
    if (me == nullptr) {
        return 0;
    }
    int started = frameworkStartBehavior(&me->reactive);
    if (started == 1) {
        frameworkTaskStart(&me->task);
    }
    return started;
}

void CQR77Application_Destroy(CQR77Application* me) {
    if (me == nullptr) {
        return;
    }
    CQR77Application_Cleanup(me);
    frameworkFree(me);
}

void CQR77Application_readSystemCanBaudrate(CQR77Application* me) {
    CAdapter* adapter = OHardware_getAdapter();
    if (adapter == nullptr) {
        return;
    }
    me->itsCAdapter = adapter;
    AdapterFd fd = CAdapter_open(adapter, kHwQr77NodeIdSystemCan, "", nullptr, me);
    if (fd == -1) {
        return;
    }
    std::uint32_t position = 0;
    const int read = CAdapter_read(adapter, fd, &position, sizeof position);
    CAdapter_close(adapter, fd);
    if (read < 0) {
        return;
    }
    // The controller is node 1 of the system CAN bus; the first accepted
    // configuration of a line holds, so the result is not looked at.
    OHardware_setCanLineConfig(1, canBitRateCodeOfSwitch(position), kSystemCanMasterNodeId);
}

CAdapter* CQR77Application_getItsCAdapter(const CQR77Application* me) {
    return me == nullptr ? nullptr : me->itsCAdapter;
}

CSystemStartup* CQR77Application_getItsCSystemStartup(const CQR77Application* me) {
    return me == nullptr ? nullptr : me->itsCSystemStartup;
}
