#include "generator/CQR77Application.h"

#include <cstdint>

#include "base/ErrorNumbers.h"
#include "generator/CQR77SystemCanApplication.h"
#include "generator/GeneratorSupportDefs.h"
#include "model/CParameterManager.h"
#include "model/CUtilParameterAccessError.h"
#include "system/counters/COperatingTimeCounter.h"
#include "system/errors/CErrorHandler.h"
#include "system/startup/CSignalOutput.h"
#include "system/startup/CSystemStartup.h"
#include "framework/FrameworkMemory.h"
#include "adapter/OHardware.h"

namespace {

enum ApplicationState { kStateNone = 0, kStateRunning = 1 };

// Module-count switch positions that mean one module.
constexpr std::uint32_t kModuleSwitchUnset = 0;
constexpr std::uint32_t kModuleSwitchOne = 9;

// Reads one rotary switch: its position, or -1 when it cannot be read.
std::int64_t readSwitch(CQR77Application* me, int hardware) {
    CAdapter* adapter = OHardware_getAdapter();
    if (adapter == nullptr) {
        return -1;
    }
    me->itsCAdapter = adapter;
    AdapterFd fd = CAdapter_open(adapter, hardware, "", nullptr, me);
    if (fd == -1) {
        return -1;
    }
    std::uint32_t position = 0;
    const int read = CAdapter_read(adapter, fd, &position, sizeof position);
    CAdapter_close(adapter, fd);
    return read < 0 ? -1 : static_cast<std::int64_t>(position);
}

// The module count in 5112; a count the system-CAN application cannot serve
// is reported (alarm 61500, source the count).
void publishModuleCount(CQR77Application* me, CParameterManager* parameters, CErrorHandler* errors) {
    const std::uint8_t count = me->nrOfModules;
    const int result = CParameterManager_setValue(parameters, kParamNrOf12kWModules, kParamSubindex, &count, 1);
    if (result != 0) {
        CUtil_reportParameterAccessError(result, errors);
    }
    if (count == 0 || count > kSystemCanMaxModules) {
        CErrorHandler_reportError(errors, kErrorClassAlarm, kErrorModuleCount, 1, count);
    }
}

void startSystemCan(CQR77Application* me) {
    CQR77SystemCanApplication* application = CQR77SystemCanApplication_Create(0);
    if (application == nullptr) {
        return;
    }
    me->itsCQR77SystemCanApplication = application;
    CQR77SystemCanApplication_registerCallback(application, me, CQR77Application_setApplStatusSystemCAN);
    CQR77SystemCanApplication_startBehavior(application);
}

int dispatchEvent(void* /*owner*/, std::int16_t /*id*/) { return eventNotConsumed; }

// What the generator application asks of the platform at its start.
void startPlatform(CQR77Application* me) {
    me->itsCSystemStartup = CSystemStartup_getInstance();
    if (me->itsCSystemStartup != nullptr) {
        publishModuleCount(me, CSystemStartup_getParameterManager(me->itsCSystemStartup),
                           CSystemStartup_getErrorHandler(me->itsCSystemStartup));
        CSystemStartup_connectNetworkManager(me->itsCSystemStartup);
        startSystemCan(me);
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
    CQR77Application_readNrOfModules(me);
    me->itsCAdapter = OHardware_getAdapter();
    startPlatform(me);
    me->rootState = kStateRunning;
}

void CQR77Application_Cleanup(CQR77Application* me) {
    frameworkReactiveCleanup(&me->reactive);
    frameworkTaskCleanup(&me->task);
    CQR77SystemCanApplication_Destroy(me->itsCQR77SystemCanApplication);
    me->itsCQR77SystemCanApplication = nullptr;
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
    me->nrOfModules = kSystemCanMinModules;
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
    const std::int64_t read = readSwitch(me, kHwQr77NodeIdSystemCan);
    if (read < 0) {
        return;
    }
    const auto position = static_cast<std::uint32_t>(read);
    // The controller is node 1 of the system CAN bus; the first accepted
    // configuration of a line holds, so the result is not looked at.
    OHardware_setCanLineConfig(1, canBitRateCodeOfSwitch(position), kSystemCanMasterNodeId);
}

void CQR77Application_readNrOfModules(CQR77Application* me) {
    const std::int64_t read = readSwitch(me, kHwQr77NrOfModules);
    if (read < 0) {
        return;
    }
    const auto position = static_cast<std::uint32_t>(read);
    me->nrOfModules = position == kModuleSwitchUnset || position == kModuleSwitchOne
                          ? kSystemCanMinModules
                          : static_cast<std::uint8_t>(position);
}

int CQR77Application_setApplStatusSystemCAN(void* root, std::uint8_t status) {
    if (root != nullptr) {
        static_cast<CQR77Application*>(root)->applStatusSystemCAN.store(status);
    }
    return 0;
}

CQR77SystemCanApplication* CQR77Application_getItsCQR77SystemCanApplication(const CQR77Application* me) {
    return me == nullptr ? nullptr : me->itsCQR77SystemCanApplication;
}

CAdapter* CQR77Application_getItsCAdapter(const CQR77Application* me) {
    return me == nullptr ? nullptr : me->itsCAdapter;
}

CSystemStartup* CQR77Application_getItsCSystemStartup(const CQR77Application* me) {
    return me == nullptr ? nullptr : me->itsCSystemStartup;
}
