// The interface manager's start-up steps: the serial communication handler
// with its two interfaces and the two TCP servers, each built once.

#include <string>

#include "interfaces/CBusComLogger.h"
#include "interfaces/CEthernetCustomerInterface.h"
#include "interfaces/CEthernetHandler.h"
#include "interfaces/CEthernetServiceHandler.h"
#include "interfaces/CInterfaceManager.h"
#include "interfaces/CSerialComHandler.h"
#include "interfaces/CServiceInterface.h"
#include "model/CParameterManager.h"

namespace {

constexpr int kDone = 0;
constexpr int kNotDone = 1;

// What the serial handler needs of the service interface object and the bus
// logger: the real CServiceInterface (on the main task) and CBusComLogger.
IServiceInterface* createSerialServiceInterface(void* /*context*/, std::int32_t interfaceType, const char* name,
                                                std::uint8_t interfaceId) {
    CServiceInterface* serviceInterface = CServiceInterface_Create(interfaceType, name, interfaceId, nullptr);
    if (serviceInterface == nullptr) {
        return nullptr;
    }
    CServiceInterface_startBehavior(serviceInterface);
    return CServiceInterface_getIServiceInterface(serviceInterface);
}

// Bus logs live in the private bus-log folder whatever folder the handler names.
void* createSerialBusLogger(void* /*context*/, const char* path) {
    std::string file = path == nullptr ? std::string() : std::string(path);
    const std::size_t slash = file.rfind('/');
    if (slash != std::string::npos) {
        file.erase(0, slash + 1);
    }
    if (file.empty()) {
        return nullptr;
    }
    return CBusComLogger_Create((std::string(kBusLogFolder) + "/" + file).c_str());
}

int setSerialLogging(void* /*context*/, void* logger, std::uint32_t sizeLimit) {
    return CBusComLogger_setLogging(static_cast<CBusComLogger*>(logger), sizeLimit);
}

int stopSerialLogging(void* /*context*/, void* logger) {
    return CBusComLogger_stopLogging(static_cast<CBusComLogger*>(logger));
}

int logSerialData(void* /*context*/, void* logger, const std::uint8_t* bytes, std::uint16_t count,
                  std::int32_t direction) {
    return CBusComLogger_logData(static_cast<CBusComLogger*>(logger), bytes, count,
                                 static_cast<std::uint8_t>(direction));
}

void destroySerialBusLogger(void* /*context*/, void* logger) {
    CBusComLogger_Destroy(static_cast<CBusComLogger*>(logger));
}

// The interface record is the service interface's first member.
void endSerialServiceInterface(void* /*context*/, IServiceInterface* serviceInterface) {
    CServiceInterface_terminate(reinterpret_cast<CServiceInterface*>(serviceInterface));
}

const SerialComParts kSerialParts = {
    nullptr,          nullptr,           createSerialServiceInterface, createSerialBusLogger,
    setSerialLogging, stopSerialLogging, logSerialData,                destroySerialBusLogger,
    endSerialServiceInterface,
};

// Ends and frees the handlers the steps made: their threads stop before the
// manager's sessions and registry go.
void destroyStartedHandlers(CInterfaceManager* me) {
    CEthernetHandler_Destroy(me->itsCEthernetHandler);
    me->itsCEthernetHandler = nullptr;
    if (me->itsCEthernetServiceHandler != nullptr) {
        CEthernetServiceHandler_shutdown(me->itsCEthernetServiceHandler, 5000);
        CEthernetServiceHandler_Destroy(me->itsCEthernetServiceHandler);
        me->itsCEthernetServiceHandler = nullptr;
    }
    CSerialComHandler_Destroy(me->itsCSerialComHandler);
    me->itsCSerialComHandler = nullptr;
}

// The serial handler shared by both serial steps, created by the first; null
// when it cannot be made.
CSerialComHandler* serialHandler(CInterfaceManager* me, int* result) {
    if (me->itsCSerialComHandler == nullptr) {
        CSerialComHandler* handler = CSerialComHandler_Create(nullptr);
        if (handler == nullptr) {
            return nullptr;
        }
        CSerialComHandler_setParts(handler, &kSerialParts);
        CSerialComHandler_startBehavior(handler);
        me->itsCSerialComHandler = handler;
        me->destroyStartedHandlers = destroyStartedHandlers;
        *result = kDone;
    }
    return me->itsCSerialComHandler;
}

}  // namespace

int CInterfaceManager_startSerialServiceInterface(CInterfaceManager* me) {
    if (me == nullptr) {
        return kNotDone;
    }
    int result = kNotDone;
    CSerialComHandler* handler = serialHandler(me, &result);
    if (handler == nullptr) {
        return kNotDone;
    }
    if (me->serialServiceStarted == 0) {
        result = CSerialComHandler_startServiceInterface(handler);
        if (result == kDone) {
            me->serialServiceStarted = 1;
        }
    }
    return result;
}

int CInterfaceManager_startSerialCustomerInterface(CInterfaceManager* me) {
    if (me == nullptr) {
        return kNotDone;
    }
    int result = kNotDone;
    CSerialComHandler* handler = serialHandler(me, &result);
    if (handler == nullptr) {
        return kNotDone;
    }
    if (me->serialCustomerStarted == 0) {
        result = CSerialComHandler_startCustomerInterface(handler);
        if (result == kDone) {
            me->serialCustomerStarted = 1;
        }
    }
    return result;
}

int CInterfaceManager_startEthernetServiceInterface(CInterfaceManager* me) {
    if (me == nullptr || me->itsCEthernetServiceHandler != nullptr) {
        return kNotDone;
    }
    me->destroyStartedHandlers = destroyStartedHandlers;
    me->itsCEthernetServiceHandler = CEthernetServiceHandler_Create();
    if (me->itsCEthernetServiceHandler == nullptr) {
        return kNotDone;
    }
    me->ethernetServiceStarted = 1;
    return kDone;
}

int CInterfaceManager_startEthernetCustomerInterface(CInterfaceManager* me) {
    if (me == nullptr || me->itsCEthernetHandler != nullptr) {
        return kNotDone;
    }
    if (me->itsCEthernetCustomerInterface == nullptr) {
        // the start could not make it: made now, with the next free id
        me->itsCEthernetCustomerInterface = CEthernetCustomerInterface_CreateWith(me);
        if (me->itsCEthernetCustomerInterface == nullptr) {
            return kNotDone;
        }
    }
    CEthernetCustomerInterface_setItsErrorHandler(me->itsCEthernetCustomerInterface, me->itsErrorHandler);
    CEthernetCustomerInterface_setItsParameterManager(me->itsCEthernetCustomerInterface,
                                                      me->itsParameterManager != nullptr
                                                          ? me->itsParameterManager
                                                          : CParameterManager_getInstance());
    me->destroyStartedHandlers = destroyStartedHandlers;
    me->itsCEthernetHandler = CEthernetHandler_Create(me->itsCEthernetCustomerInterface);
    if (me->itsCEthernetHandler == nullptr) {
        return kNotDone;
    }
    me->ethernetCustomerStarted = 1;
    return kDone;
}
