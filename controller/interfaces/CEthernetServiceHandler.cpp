/*
 * Accepts TCP clients of the service protocol and gives each one a slot with its own chain of
 * service interface, application layer, link layer and bus logger. Init prepares the slot table,
 * subscribes to the bus log parameter, registers one interface per slot and opens the server last.
 * From then on the accept callback fills the lowest free slot and the closed callback empties it,
 * both under the slot mutex. Traffic reaches the slot's logger through the bus log callback, while
 * parameter writes reconfigure the loggers under the logger mutex alone. Shutdown closes the
 * server, ends the connections and waits for their closed callbacks.
 */
#include "interfaces/CEthernetServiceHandler.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "adapter/CAdapter.h"
#include "adapter/OHardware.h"
#include "base/ModelEvents.h"
#include "interfaces/CAccessLevelSession.h"
#include "interfaces/CEthernetDataLinkLayer.h"
#include "interfaces/CInterfaceManager.h"
#include "interfaces/CServiceApplicationLayer.h"
#include "interfaces/CServiceInterface.h"
#include "interfaces/ServiceProtocol.h"
#include "model/CParameterManager.h"
#include "model/ModelServices.h"
#include "system/errors/CErrorHandler.h"
#include "base/DeveloperOutput.h"

namespace {

// The slot's CServiceInterface, on the framework's main task.
const EthServiceInterfaceOps kServiceInterfaceOps = {
    [](std::int32_t interfaceType, const char* name, InterfaceId id) -> void* {
        return CServiceInterface_Create(interfaceType, name, id, nullptr);
    },
    [](void* object) { return CServiceInterface_getIServiceInterface(static_cast<CServiceInterface*>(object)); },
    [](void* object, CServiceApplicationLayer* applicationLayer) {
        CServiceInterface_connect(static_cast<CServiceInterface*>(object), applicationLayer);
    },
    [](void* object) { return CServiceInterface_startBehavior(static_cast<CServiceInterface*>(object)); },
    [](void* object) { CServiceInterface_terminate(static_cast<CServiceInterface*>(object)); },
    [](void* object) { CServiceInterface_Destroy(static_cast<CServiceInterface*>(object)); },
};

// Guards the two process-wide settings below. It is held only long enough to copy or replace a
// value, so it never nests with a handler's own mutexes.
std::mutex gSettingsMutex;
std::string gListenAddress = kEthServiceDefaultAddress;
const EthServiceInterfaceOps* gOps = &kServiceInterfaceOps;

// Copies the pointer, not the table, so an installed table must stay valid for as long as handlers
// use it. Accept and close each fetch it anew: a table swapped in while connections are open must
// also be able to terminate the objects that the former one built.
const EthServiceInterfaceOps* currentOps() {
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    return gOps;
}

// Asks the socket itself for its port, because a listen address ending in ":0" leaves the choice
// to the system. Returns 0 when the descriptor has no open file or the query fails.
std::uint16_t boundPortOf(CAdapter* adapter, AdapterFd fd) {
    FileOp* op = Cfd_getFileOp(CAdapter_getItsCfd(adapter), fd);
    if (op == nullptr || op->fd < 0) {
        return 0;
    }
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(op->fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    // The port arrives in network byte order: 60001 is 0xEA61, stored as the bytes EA 61, and
    // ntohs turns them into the host's number.
    return ntohs(address.sin_port);
}

// Slot 2 gives "EthernetIfc2.busLog" inside the log folder. The cast makes the argument match %lu.
void busLogPath(char* out, std::size_t size, int slot) {
    std::snprintf(out, size, "%s/%s%lu%s", kBusLogFolder, "EthernetIfc", static_cast<unsigned long>(slot),
                  ".busLog");
}

// Applies 572 and 573 to the loggers of one slot or, with kEthServiceSlots,
// of every slot. Takes loggerMutex (the values are read before it).
int applyBusLogSettings(CEthernetServiceHandler* me, int which) {
    std::uint8_t enable = 0;
    std::uint32_t sizeLimit = 0;
    // Starts as refused and turns to 0 only when a logger accepts the setting. A missing parameter
    // manager, a failed read, an enable value other than 0 or 1, or a range without loggers
    // therefore all end in the warning below.
    int result = 1;
    if (me->itsParameterManager != nullptr) {
        // Both parameters are read before loggerMutex is taken, because under that mutex only the
        // loggers' own locks may follow.
        result = CParameterManager_getValueInternal(me->itsParameterManager, kParamLogEthernetIfc, 1, &enable, 1);
        const int sizeResult =
            CParameterManager_getValueInternal(me->itsParameterManager, kParamLogBusLogFilesize, 1, &sizeLimit, 4);
        if (result == 0 && sizeResult == 0) {
            // The reads succeeded, but no logger has been set yet, so the result goes back to
            // refused until one answers.
            result = 1;
            // Turns the selector into an inclusive range: 5 becomes 0 to 4, and 3 becomes 3 to 3.
            // With -1 or 7 the bounds test in the loop stops it at once, and the call reports
            // refused.
            const int first = which == kEthServiceSlots ? 0 : which;
            const int last = which == kEthServiceSlots ? kEthServiceSlots - 1 : which;
            frameworkMutexLock(&me->loggerMutex);
            for (int i = first; i <= last && i >= 0 && i < kEthServiceSlots; ++i) {
                CBusComLogger* logger = me->busLoggers[i];
                if (logger == nullptr) {
                    continue;
                }
                if (enable == 1) {
                    result = CBusComLogger_setLogging(logger, sizeLimit);
                } else if (enable == 0) {
                    result = CBusComLogger_stopLogging(logger);
                }
            }
            frameworkMutexUnlock(&me->loggerMutex);
        } else if (result == 0) {
            // The on/off value was read but the size limit was not; without this line the
            // half-read settings would count as success.
            result = 1;
        }
    }
    if (result != 0) {
        std::printf("\n\n CEthernetServiceHandler: setEthernetBusComLoggerSettings() ERROR [invalid settings] \n\n");
        if (me->itsErrorHandler != nullptr) {
            CErrorHandler_reportError(me->itsErrorHandler, kErrorClassWarning, kErrorEthBusLogSettings, 0, 0);
        }
        return 1;
    }
    return 0;
}

// The slot's interface starts fresh: control access held through it is
// released and its session falls to the default level with a new challenge.
void resetSlotInterface(CEthernetServiceHandler* me, int slot) {
    CInterfaceManager* manager = me->itsInterfaceManager;
    const InterfaceId id = me->interfaceIds[slot];
    // Without a manager or a registered id there is nothing to reset: 0 is the value before
    // registration, and kNoInterface marks a slot set up without a manager.
    if (manager == nullptr || id == 0 || id == kNoInterface) {
        return;
    }
    // Control is released only if this slot holds it, so a client leaving one slot does not take
    // control away from another interface.
    if (CInterfaceManager_getControllingInterface(manager) == id) {
        CInterfaceManager_releaseControl(manager, id);
    }
    CAccessLevelSession* session = CInterfaceManager_findSession(manager, id);
    if (session != nullptr) {
        CAccessLevelSession_newReferenceCode(session);
    }
}

}  // namespace

void CEthernetServiceHandler_setListenAddress(const char* address) {
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    gListenAddress = address != nullptr ? address : kEthServiceDefaultAddress;
}

void CEthernetServiceHandler_setServiceInterfaceOps(const EthServiceInterfaceOps* ops) {
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    gOps = ops != nullptr ? ops : &kServiceInterfaceOps;
}

CEthernetServiceHandler* CEthernetServiceHandler_Create(void) {
    auto* me = static_cast<CEthernetServiceHandler*>(frameworkAlloc(sizeof(CEthernetServiceHandler)));
    if (me != nullptr) {
        CEthernetServiceHandler_Init(me);
    }
    return me;
}

// The order matters: the slot arrays are cleared before the parameter observer is added, since a
// write may call back at once, and the interface ids are registered before the server opens, since
// the first accept needs them.
void CEthernetServiceHandler_Init(CEthernetServiceHandler* me) {
    RiCOSMutex_init(&me->mutex);
    RiCOSMutex_init(&me->loggerMutex);
    me->serverDescriptor = -1;
    me->boundPort = 0;
    for (int i = 0; i < kEthServiceSlots; ++i) {
        me->interfaceIds[i] = 0;
        me->busLoggers[i] = nullptr;
        me->linkLayers[i] = nullptr;
        me->applicationLayers[i] = nullptr;
        me->serviceInterfaces[i] = nullptr;
    }
    me->itsParameterManager = CParameterManager_getInstance();
    me->itsErrorHandler = CErrorHandler_getInstance();
    if (me->itsParameterManager != nullptr) {
        CParameterManager_addPostWriteObserver(me->itsParameterManager, kParamLogEthernetIfc, me,
                                               CEthernetServiceHandler_paramObserverCallback);
    }
    me->itsInterfaceManager = CInterfaceManager_getInstance();
    for (int i = 0; i < kEthServiceSlots; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "EthernetServiceInterface%i", i);
        me->interfaceIds[i] = me->itsInterfaceManager != nullptr
                                  ? CInterfaceManager_registerInterface(me->itsInterfaceManager, name, 0)
                                  : kNoInterface;
    }
    me->itsAdapter = OHardware_getAdapter();
    // Without an adapter the handler stays usable but does not listen: the descriptor remains -1
    // and the port 0.
    if (me->itsAdapter == nullptr) {
        return;
    }
    std::string address;
    {
        // Copied under the lock, which is released before the open, so a concurrent change of the
        // address cannot alter the string in use.
        std::lock_guard<std::mutex> lock(gSettingsMutex);
        address = gListenAddress;
    }
    // From here on the accept callback can run on the server's thread, even before the descriptor
    // is stored below. That is why the following fields are written under the slot mutex.
    const AdapterFd fd = CAdapter_open(me->itsAdapter, kHwEthS, address.c_str(),
                                       CEthernetServiceHandler_acceptCallback, me);
    if (fd < 0) {
        std::printf("\n\n CEthernetServiceHandler: init() [EthernetIfc trouble with open] \n\n");
        if (me->itsErrorHandler != nullptr) {
            CErrorHandler_reportError(me->itsErrorHandler, kErrorClassWarning, kErrorEthServerOpen, 0, 0);
        }
        return;
    }
    frameworkMutexLock(&me->mutex);
    me->serverDescriptor = fd;
    me->boundPort = boundPortOf(me->itsAdapter, fd);
    frameworkMutexUnlock(&me->mutex);
    developerPrint("\n\n CEthernetServiceHandler: init() [opened EthernetIfc and got id:%i] \n\n", fd);
    if (address.size() >= 2 && address.compare(address.size() - 2, 2, ":0") == 0) {
        std::printf("CEthernetServiceHandler: listening on port %u\n", static_cast<unsigned>(me->boundPort));
    }
    std::fflush(stdout);
}

void CEthernetServiceHandler_Destroy(CEthernetServiceHandler* me) {
    if (me == nullptr) {
        return;
    }
    me->itsAdapter = nullptr;
    me->itsErrorHandler = nullptr;
    me->itsParameterManager = nullptr;
    frameworkFree(me);
}

// Waits at most timeoutMs, so it can return with slots still in use. With 0 it counts the slots
// once and returns without sleeping.
void CEthernetServiceHandler_shutdown(CEthernetServiceHandler* me, long timeoutMs) {
    frameworkMutexLock(&me->mutex);
    // Taking the descriptor and writing -1 in one locked step means a second shutdown finds
    // nothing to close. The close itself runs with the mutex released, so an accept in progress
    // can still take it and finish.
    const AdapterFd server = me->serverDescriptor;
    me->serverDescriptor = -1;
    frameworkMutexUnlock(&me->mutex);
    if (server >= 0 && me->itsAdapter != nullptr) {
        CAdapter_close(me->itsAdapter, server);
    }
    // every connection ends as if its peer had closed it; a link layer
    // lives until its close callback, which needs this mutex
    frameworkMutexLock(&me->mutex);
    for (int i = 0; i < kEthServiceSlots; ++i) {
        if (me->linkLayers[i] != nullptr) {
            CEthernetDataLinkLayer_receiveCallback(me->linkLayers[i], nullptr, 0);
        }
    }
    frameworkMutexUnlock(&me->mutex);
    // The slots are polled with the mutex released between counts, which lets the closed callbacks
    // empty them. The steady clock keeps the deadline unaffected by changes of the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (CEthernetServiceHandler_countConnections(me) > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Builds the whole chain in local variables first and enters it in the table only when every part
// exists, so a refusal leaves the slot free. The slot mutex is held throughout, which keeps a
// close from seeing a half-built slot.
int CEthernetServiceHandler_acceptCallback(void* instance, void* peerAddress, int connectionDescriptor) {
    auto* me = static_cast<CEthernetServiceHandler*>(instance);
    const EthServiceInterfaceOps* ops = currentOps();
    frameworkMutexLock(&me->mutex);
    int slot = -1;
    for (int i = 0; i < kEthServiceSlots; ++i) {
        // The service interface pointer marks a slot as used. With slots 0 and 2 taken, the new
        // client gets slot 1; with all five taken, slot stays -1 and the connection is refused.
        if (me->serviceInterfaces[i] == nullptr) {
            slot = i;
            break;
        }
    }
    if (slot < 0 || ops == nullptr) {
        frameworkMutexUnlock(&me->mutex);
        return -1;
    }
    char name[40];
    std::snprintf(name, sizeof name, "%s%lu", "EthernetIfc", static_cast<unsigned long>(slot));
    void* serviceInterface = ops->create(EthernetIFC, name, me->interfaceIds[slot]);
    if (serviceInterface == nullptr) {
        frameworkMutexUnlock(&me->mutex);
        return -1;
    }
    CServiceApplicationLayer* applicationLayer = CServiceApplicationLayer_Create(EthernetIFC);
    if (applicationLayer == nullptr) {
        ops->destroy(serviceInterface);
        frameworkMutexUnlock(&me->mutex);
        return -1;
    }
    CEthernetDataLinkLayer* linkLayer =
        CEthernetDataLinkLayer_Create(connectionDescriptor, peerAddress, static_cast<std::uint8_t>(slot));
    char path[80];
    busLogPath(path, sizeof path, slot);
    // The logger is created only after the link layer succeeded, so the failure branch has at most
    // a link layer, the application layer and the service interface to undo.
    CBusComLogger* logger = linkLayer != nullptr ? CBusComLogger_Create(path) : nullptr;
    if (linkLayer == nullptr || logger == nullptr) {
        if (linkLayer != nullptr) {
            // the adapter closes the refused connection: the link layer must not
            CEthernetDataLinkLayer_detachDescriptor(linkLayer);
            CEthernetDataLinkLayer_Destroy(linkLayer);
        }
        CServiceApplicationLayer_Destroy(applicationLayer);
        ops->destroy(serviceInterface);
        frameworkMutexUnlock(&me->mutex);
        return -1;
    }
    me->serviceInterfaces[slot] = serviceInterface;
    me->applicationLayers[slot] = applicationLayer;
    me->linkLayers[slot] = linkLayer;
    // The observer of the log parameter walks busLoggers under loggerMutex alone, so the slot
    // mutex held here would not keep it away from this entry.
    frameworkMutexLock(&me->loggerMutex);
    me->busLoggers[slot] = logger;
    frameworkMutexUnlock(&me->loggerMutex);

    // The layers are joined and the callbacks set before anything starts; a layer started earlier
    // could meet a missing neighbour or end without telling the handler.
    CServiceApplicationLayer_setServiceInterface(applicationLayer, ops->serviceInterface(serviceInterface));
    if (ops->connect != nullptr) {
        ops->connect(serviceInterface, applicationLayer);
    }
    CServiceApplicationLayer_setLinkLayer(applicationLayer, &linkLayer->linkLayer);
    CEthernetDataLinkLayer_setConnectionClosedCallback(linkLayer, me, CEthernetServiceHandler_connectionClosedCallback);
    CEthernetDataLinkLayer_setBusLogCallback(linkLayer, me, CEthernetServiceHandler_busLogCallback);
    // Started from the top of the chain down, with the log settings applied in between. The link
    // layer comes last, so the layers above it and the logger are ready when it begins its work.
    ops->start(serviceInterface);
    applyBusLogSettings(me, slot);
    CServiceApplicationLayer_startBehavior(applicationLayer);
    CEthernetDataLinkLayer_startBehavior(linkLayer);
    frameworkMutexUnlock(&me->mutex);
    return 0;
}

// Empties the slot when its connection has ended. The upper layers are only told to terminate, and
// the handler then drops its pointers to them; the logger is the one part it destroys itself.
void CEthernetServiceHandler_connectionClosedCallback(void* instance, std::uint8_t connectionIndex) {
    auto* me = static_cast<CEthernetServiceHandler*>(instance);
    const EthServiceInterfaceOps* ops = currentOps();
    if (connectionIndex >= kEthServiceSlots) {
        return;
    }
    frameworkMutexLock(&me->mutex);
    const int i = connectionIndex;
    if (me->applicationLayers[i] != nullptr) {
        // The application layer is ended by an event instead of a direct destroy, so it finishes
        // through its own event handling.
        evAppLayerTerminate* event = evAppLayerTerminate_Create();
        if (event != nullptr) {
            frameworkSendEvent(&me->applicationLayers[i]->reactive, &event->ric_event, me);
        }
    }
    if (me->serviceInterfaces[i] != nullptr && ops != nullptr) {
        ops->terminate(me->serviceInterfaces[i]);
    }
    // Destroying the logger and clearing its entry in one locked step keeps the parameter observer
    // from picking up a logger that is already freed.
    frameworkMutexLock(&me->loggerMutex);
    CBusComLogger_Destroy(me->busLoggers[i]);
    me->busLoggers[i] = nullptr;
    frameworkMutexUnlock(&me->loggerMutex);
    // Done before the slot is marked free and still under the mutex, so the next client cannot
    // enter the slot while the former one's control access or session level remains.
    resetSlotInterface(me, i);
    me->linkLayers[i] = nullptr;
    me->applicationLayers[i] = nullptr;
    // Makes the slot available to accept and lowers the connection count that shutdown waits on,
    // both effective once the mutex is released.
    me->serviceInterfaces[i] = nullptr;
    frameworkMutexUnlock(&me->mutex);
}

void CEthernetServiceHandler_busLogCallback(void* instance, std::uint8_t connectionIndex, const std::uint8_t* bytes,
                                            std::uint16_t count, std::uint8_t direction,
                                            const std::uint8_t* secretMask) {
    auto* me = static_cast<CEthernetServiceHandler*>(instance);
    if (connectionIndex >= kEthServiceSlots) {
        return;
    }
    // The slot's logger lives until the link layer's close callback, and
    // every call of this connection comes before that callback.
    CBusComLogger* logger = me->busLoggers[connectionIndex];
    if (logger == nullptr) {
        return;
    }
    // The link layer's direction codes are translated to the logger's own; any other code logs
    // nothing. The mask travels on with the bytes to the logger.
    if (direction == BUS_LOG_CALLBACK_RECEIVED) {
        CBusComLogger_logDataMasked(logger, bytes, count, BUS_LOG_IN, secretMask);
    } else if (direction == BUS_LOG_CALLBACK_SENT) {
        CBusComLogger_logDataMasked(logger, bytes, count, BUS_LOG_OUT, secretMask);
    }
}

int setEthernetBusComLoggerSettings(CEthernetServiceHandler* me, int which) {
    // called from parameter observers, possibly inside a connection's
    // request: the slot mutex would invert the lock order
    return applyBusLogSettings(me, which);
}

// Reacts to the on/off parameter alone; a new size limit takes effect the next time the settings
// are applied. Returns 0 even when they are refused, since that case has already been reported.
int CEthernetServiceHandler_paramObserverCallback(void* context, std::uint16_t index, std::uint8_t /*subindex*/,
                                                  void* /*value*/, std::int32_t /*level*/,
                                                  std::uint8_t /*interfaceId*/) {
    if (index == kParamLogEthernetIfc) {
        setEthernetBusComLoggerSettings(static_cast<CEthernetServiceHandler*>(context), kEthServiceSlots);
    }
    return 0;
}

// Takes the slot mutex, so it must not be called from code that runs under a link layer's locks.
int CEthernetServiceHandler_countConnections(CEthernetServiceHandler* me) {
    frameworkMutexLock(&me->mutex);
    int count = 0;
    for (int i = 0; i < kEthServiceSlots; ++i) {
        count += me->serviceInterfaces[i] != nullptr ? 1 : 0;
    }
    frameworkMutexUnlock(&me->mutex);
    return count;
}

std::uint16_t CEthernetServiceHandler_getBoundPort(const CEthernetServiceHandler* me) { return me->boundPort; }
CAdapter* CEthernetServiceHandler_getItsAdapter(const CEthernetServiceHandler* me) { return me->itsAdapter; }
void CEthernetServiceHandler_setItsAdapter(CEthernetServiceHandler* me, CAdapter* adapter) { me->itsAdapter = adapter; }
CErrorHandler* CEthernetServiceHandler_getItsErrorHandler(const CEthernetServiceHandler* me) {
    return me->itsErrorHandler;
}
void CEthernetServiceHandler_setItsErrorHandler(CEthernetServiceHandler* me, CErrorHandler* errorHandler) {
    me->itsErrorHandler = errorHandler;
}
CParameterManager* CEthernetServiceHandler_getItsParameterManager(const CEthernetServiceHandler* me) {
    return me->itsParameterManager;
}
void CEthernetServiceHandler_setItsParameterManager(CEthernetServiceHandler* me, CParameterManager* manager) {
    me->itsParameterManager = manager;
}
