/*
 * Builds up to two serial protocol chains, each made of a service interface, an application layer,
 * a link layer and an optional bus logger, and keeps their line and logging settings in step with
 * the parameters. The interface index, 0 for service and 1 for customer, selects the entry in
 * kInterfaces and in each per-interface array. Parameter writes reach the observer callbacks,
 * which judge a value beforehand and queue an event afterwards; dispatchEvent then reads the
 * stored values again and applies them. The parts table has to be set before an interface is
 * started, because the chain is built and later taken down through it.
 */
#include "interfaces/CSerialComHandler.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/FrameworkActiveObject.h"
#include "interfaces/CInterfaceManager.h"
#include "interfaces/CSerialLinkLayer.h"
#include "interfaces/CServiceApplicationLayer.h"
#include "interfaces/ServiceProtocol.h"
#include "base/CDataType.h"
#include "model/CParameterManager.h"
#include "base/ModelEvents.h"
#include "system/errors/CErrorHandler.h"

namespace {

// What differs between the two interfaces.
struct SerialInterfaceInfo {
    // Name under which the interface is registered; the id returned for it is handed to the
    // service interface.
    const char* registeredName;
    const char* interfaceName;
    std::int32_t interfaceType;
    const char* busLogPath;
    // Used in console messages only.
    const char* messageName;
    std::uint16_t firstParameter;  // the setting; then rate, address, highest address
    std::uint16_t logParameter;
    std::uint32_t settingsWarning;
    std::uint32_t busLogWarning;
};

// The order is fixed: the position is the interface index that startInterface, the observers, the
// events and the bus log callback all use.
const SerialInterfaceInfo kInterfaces[kSerialInterfaceCount] = {
    {"SerialServiceInterface", "ServiceIFC", ServiceIFC, "/tmp/ServiceIfc.busLog", "ServiceIfc",
     kParamServiceIfcSetting, kParamLogSerialServiceIfc, kErrorServiceIfcSettings, kErrorServiceIfcBusLog},
    {"SerialCustomerInterface", "CustomerIFC", CustomerIFC, "/tmp/CustomerIfc.busLog", "CustomerIfc",
     kParamCustomerIfcSetting, kParamLogSerialCustomerIfc, kErrorCustomerIfcSettings, kErrorCustomerIfcBusLog},
};

// Line modes (texts of 550/554).
struct LineMode {
    const char* text;
    // 1 for RS485, 0 for RS232. Only an RS485 mode leaves the slave address free; see
    // setInterfaceSettings and the pre-write observer.
    std::int32_t rs485;
    std::uint8_t fixedRate;
};
const LineMode kLineModes[] = {
    {"RS232:flex", 0, 0},
    {"RS232:fix", 0, 1},
    {"RS485:flex", 1, 0},
    {"RS485:fix", 1, 1},
};

// Fixed baud rates that a write of 551/555 may set.
const std::uint32_t kStandardRates[] = {9600, 19200, 38400, 57600, 115200};

constexpr std::uint32_t kDefaultBaudRate = 115200;

// Compares all five values, since a difference in a single one has to reach the link layer.
bool sameLineSettings(const SerialLineSettings& a, const SerialLineSettings& b) {
    return a.baudRate == b.baudRate && a.fixedRate == b.fixedRate && a.rs485 == b.rs485 &&
           a.slaveAddress == b.slaveAddress && a.maxSlaveAddress == b.maxSlaveAddress;
}

// The mode of a VECTOR value (characters, zero-filled, length in the last byte); null for none.
const LineMode* lineModeOf(const std::uint8_t* value) {
    // The length comes from the value itself, so it is checked before use. Text and length must
    // both match: "RS232:fix" is found with length 9, while "RS232:f" with length 7 matches no
    // mode although two modes begin that way.
    const std::size_t length = value[kVectorLengthByte];
    if (length > kVectorMaxLength) {
        return nullptr;
    }
    for (const LineMode& mode : kLineModes) {
        if (std::strlen(mode.text) == length && std::memcmp(mode.text, value, length) == 0) {
            return &mode;
        }
    }
    return nullptr;
}

// The interface of a line parameter (550..557), or -1.
int interfaceOfLineParameter(std::uint16_t index) {
    // Each interface owns a block of four consecutive parameters. Index 556 lies in the block that
    // begins at 554, so it gives interface 1, and its offset 2 there is the slave address.
    if (index >= kParamServiceIfcSetting && index < kParamServiceIfcSetting + kSerialIfcParameterStride) {
        return 0;
    }
    if (index >= kParamCustomerIfcSetting && index < kParamCustomerIfcSetting + kSerialIfcParameterStride) {
        return 1;
    }
    return -1;
}

// True once startInterface has built the whole chain. The observers use it to queue events only
// for an interface that has something to apply them to. An index other than 0 is taken as the
// customer interface.
bool started(const CSerialComHandler* me, int interfaceIndex) {
    return (interfaceIndex == 0 ? me->serviceInterfaceStarted : me->customerInterfaceStarted).load() != 0;
}

void reportWarning(CSerialComHandler* me, std::uint32_t errorNumber) {
    if (me->errorHandler != nullptr) {
        CErrorHandler_reportError(me->errorHandler, kErrorClassWarning, errorNumber, 0, 0);
    }
}

// The format must hold exactly one %s, which takes the name.
void say(const char* format, const char* name) {
    std::printf(format, name);
    std::fflush(stdout);
}

// The framework table needs a function taking void*. This one cleans up the reactive part only;
// the chains are taken down in CSerialComHandler_Destroy.
void serialComHandlerCleanupOperation(void* owner) { frameworkReactiveCleanup(&static_cast<CSerialComHandler*>(owner)->reactive); }

const RiCReactiveVtbl kSerialComHandlerReactiveVtbl =
    frameworkReactiveTable<CSerialComHandler_dispatchEvent, CSerialComHandler_initialTransition,
                           CSerialComHandler_Destroy, serialComHandlerCleanupOperation, frameworkFreeConstructed<CSerialComHandler>>;

// Each line parameter gets an observer before the write, which may refuse the value, and one after
// it, which applies it. The two logging switches are observed only after the write. The handler
// itself is the context of every registration.
void registerObservers(CSerialComHandler* me) {
    CParameterManager* pm = me->parameterManager;
    if (pm == nullptr) {
        return;
    }
    CParameterManager_addPostWriteObserver(pm, kParamLogSerialServiceIfc, me, paramObserverCallbackForPostWrite);
    CParameterManager_addPostWriteObserver(pm, kParamLogSerialCustomerIfc, me, paramObserverCallbackForPostWrite);
    for (const SerialInterfaceInfo& info : kInterfaces) {
        for (std::uint16_t i = 0; i < kSerialIfcParameterStride; ++i) {
            CParameterManager_addPreWriteObserver(pm, static_cast<std::uint16_t>(info.firstParameter + i), me,
                                                  paramOberserverCallbackForPreWrite);
        }
        for (std::uint16_t i = 0; i < kSerialIfcParameterStride; ++i) {
            CParameterManager_addPostWriteObserver(pm, static_cast<std::uint16_t>(info.firstParameter + i), me,
                                                   paramObserverCallbackForPostWrite);
        }
    }
}

// Builds, wires and starts the chain of one interface; 0 started.
int startInterface(CSerialComHandler* me, int i) {
    const SerialInterfaceInfo& info = kInterfaces[i];
    std::atomic<std::uint8_t>& flag = i == 0 ? me->serviceInterfaceStarted : me->customerInterfaceStarted;
    // A second start of the same interface builds nothing and returns 1, as a failed start does.
    if (flag.load() != 0) {
        return 1;
    }
    const SerialComParts& parts = me->parts;
    if (parts.createServiceInterface == nullptr) {
        say("\n CSerialComHandler: start ERROR [%s no service interface] \n", info.messageName);
        return 1;
    }
    // A registration function in the parts takes the place of the interface manager's own
    // registry. With kSerialParts, where that entry is null, the manager's registry is used.
    const std::uint8_t id =
        parts.registerInterface != nullptr
            ? parts.registerInterface(parts.context, info.registeredName, 0)
            : CInterfaceManager_registerInterface(CInterfaceManager_getInstance(), info.registeredName, 0);
    IServiceInterface* serviceInterface =
        parts.createServiceInterface(parts.context, info.interfaceType, info.interfaceName, id);
    CServiceApplicationLayer* app = CServiceApplicationLayer_Create(info.interfaceType);
    CSerialLinkLayer* link = CSerialLinkLayer_Create(static_cast<std::uint8_t>(i));
    if (serviceInterface == nullptr || app == nullptr || link == nullptr) {
        say("\n CSerialComHandler: start ERROR [%s parts missing -> no bootup] \n", info.messageName);
        CSerialLinkLayer_Destroy(link);
        CServiceApplicationLayer_Destroy(app);
        return 1;
    }
    me->busLoggers[i] =
        parts.createBusLogger != nullptr ? parts.createBusLogger(parts.context, info.busLogPath) : nullptr;
    // The pointers are stored before the settings functions are called below, because those take
    // the link layer and the logger from the handler and not from these locals.
    me->serviceInterfaces[i] = serviceInterface;
    me->applicationLayers[i] = app;
    me->linkLayers[i] = link;
    CServiceApplicationLayer_setServiceInterface(app, serviceInterface);
    CServiceApplicationLayer_setLinkLayer(app, CSerialLinkLayer_getILinkLayer(link));
    CServiceApplicationLayer_startBehavior(app);
    CSerialLinkLayer_setBusLogCallback(link, me, CSerialComHandler_busLogCallback);
    CSerialLinkLayer_startBehavior(link);
    // The result is not used: a bus log that cannot be set up gives a warning but does not make
    // the start fail. Only the line settings decide the result.
    CSerialComHandler_setSerialBusComLoggerSettings(me, i);
    const int lineSettings = CSerialComHandler_setInterfaceSettings(me, i);
    flag = 1;  // built: later parameter changes are applied to it
    // refused line settings leave the interface silent: the start has failed
    return lineSettings;
}

}  // namespace

CSerialComHandler* CSerialComHandler_Create(RiCTask* task) {
    return CSerialComHandler_CreateWith(task, CParameterManager_getInstance(), CErrorHandler_getInstance());
}

CSerialComHandler* CSerialComHandler_CreateWith(RiCTask* task, CParameterManager* parameterManager,
                                                CErrorHandler* errorHandler) {
    void* memory = frameworkAlloc(sizeof(CSerialComHandler));
    if (memory == nullptr) {
        return nullptr;
    }
    // The braces value-initialise the record, so slots that no start has filled are null and the
    // checks on them in Destroy and in the settings functions hold.
    auto* me = new (memory) CSerialComHandler{};
    frameworkReactiveInit(&me->reactive, me, task, &kSerialComHandlerReactiveVtbl);
    me->parameterManager = parameterManager;
    me->errorHandler = errorHandler;
    // Comes after parameterManager is stored, because registerObservers takes the manager from the
    // handler and registers nothing when it is null.
    registerObservers(me);
    return me;
}

void CSerialComHandler_Destroy(CSerialComHandler* me) {
    if (me == nullptr) {
        return;
    }
    frameworkReactiveCleanup(&me->reactive);
    // the chains it built go with it: each link layer first (its threads end,
    // so nothing reaches the application layer or the bus log afterwards)
    for (int i = 0; i < kSerialInterfaceCount; ++i) {
        CSerialLinkLayer_Destroy(me->linkLayers[i]);
        me->linkLayers[i] = nullptr;
        CServiceApplicationLayer_Destroy(me->applicationLayers[i]);
        me->applicationLayers[i] = nullptr;
        // The service interface ends after the application layer that was given its pointer, and
        // the bus logger goes last. Both are ended through the parts table, so the table has to
        // stay as it was when they were created.
        if (me->serviceInterfaces[i] != nullptr && me->parts.endServiceInterface != nullptr) {
            me->parts.endServiceInterface(me->parts.context, me->serviceInterfaces[i]);
        }
        me->serviceInterfaces[i] = nullptr;
        if (me->busLoggers[i] != nullptr && me->parts.destroyBusLogger != nullptr) {
            me->parts.destroyBusLogger(me->parts.context, me->busLoggers[i]);
        }
        me->busLoggers[i] = nullptr;
    }
    me->parameterManager = nullptr;
    me->errorHandler = nullptr;
    frameworkFreeConstructed<CSerialComHandler>(me);
}

void CSerialComHandler_setParts(CSerialComHandler* me, const SerialComParts* parts) {
    // The table is copied, so the caller's need not outlive the call; what context points to is
    // not copied. Null gives an empty table, with which startInterface refuses to build a chain.
    me->parts = parts != nullptr ? *parts : SerialComParts{};
}

int CSerialComHandler_startBehavior(CSerialComHandler* me) {
    return me == nullptr ? 0 : frameworkStartBehavior(&me->reactive);
}

int CSerialComHandler_startServiceInterface(CSerialComHandler* me) { return startInterface(me, 0); }

int CSerialComHandler_startCustomerInterface(CSerialComHandler* me) { return startInterface(me, 1); }

// Reads the four line parameters, checks them as a set and hands them to the link layer. Returns 0
// when they are in force and 1 when they were refused, which also reports the interface's settings
// warning. It runs during the start and again for each settings event.
int CSerialComHandler_setInterfaceSettings(CSerialComHandler* me, int i) {
    if (i < 0 || i >= kSerialInterfaceCount) {
        return 1;
    }
    const SerialInterfaceInfo& info = kInterfaces[i];
    // These starting values never reach the link layer by themselves: if one read fails, mode
    // stays null and the settings are refused.
    std::uint32_t baudRate = kDefaultBaudRate;
    std::uint8_t slaveAddress = kSerialRs232SlaveAddress;
    std::uint8_t maxSlaveAddress = kSerialRs232SlaveAddress;
    std::uint8_t modeText[kVectorSize] = {};
    const LineMode* mode = nullptr;
    bool usable = me->parameterManager != nullptr;
    if (usable) {
        CParameterManager* pm = me->parameterManager;
        const std::uint16_t first = info.firstParameter;
        usable = CParameterManager_getValueInternal(pm, first, 1, modeText, kVectorSize) == 0 &&
                 CParameterManager_getValueInternal(pm, first + 1, 1, &baudRate, sizeof baudRate) == 0 &&
                 CParameterManager_getValueInternal(pm, first + 2, 1, &slaveAddress, 1) == 0 &&
                 CParameterManager_getValueInternal(pm, first + 3, 1, &maxSlaveAddress, 1) == 0;
        mode = usable ? lineModeOf(modeText) : nullptr;
    }
    int result = 1;
    // The values are judged together because each can be changed on its own. Address 5 with
    // highest address 4 is refused, and so is an RS232 mode with an address other than
    // kSerialRs232SlaveAddress. A null mode stands for a failed read or an unknown text.
    if (mode != nullptr && baudRate >= kSerialMinBaudRate && baudRate <= kSerialMaxBaudRate &&
        maxSlaveAddress >= kSerialMinSlaveAddress && maxSlaveAddress <= kSerialMaxSlaveAddress &&
        slaveAddress >= kSerialMinSlaveAddress && slaveAddress <= maxSlaveAddress &&
        (mode->rs485 == 1 || slaveAddress == kSerialRs232SlaveAddress) && me->linkLayers[i] != nullptr) {
        const SerialLineSettings wanted{baudRate, mode->fixedRate, mode->rs485, slaveAddress, maxSlaveAddress};
        // Also absorbs repeated events. If mode and rate are written in quick succession, the
        // first event may already find both new values, and the second then changes nothing.
        if (me->lineApplied[i] && sameLineSettings(me->appliedLine[i], wanted)) {
            // Reopening would flush the port and lose what is on its way,
            // the answer to the very request that wrote the values included.
            return 0;
        }
        result = CSerialLinkLayer_setSettings(me->linkLayers[i], baudRate, mode->fixedRate, mode->rs485,
                                              slaveAddress, maxSlaveAddress);
        if (result == 0) {
            // Noted only after the link layer has accepted the settings, so refused values are
            // tried again at the next event.
            me->appliedLine[i] = wanted;
            me->lineApplied[i] = true;
        }
    }
    if (result != 0) {
        // The flag is set only after the first call from startInterface, so a refusal during the
        // start gives the "no bootup" text and a later one the shorter text.
        say(started(me, i) ? "\n\n CSerialComHandler: setInterfaceSettings() ERROR [%s invalid settings] \n\n"
                    : "\n\n CSerialComHandler: setInterfaceSettings() ERROR [%s invalid settings -> no bootup] \n\n",
            info.messageName);
        reportWarning(me, info.settingsWarning);
        return 1;
    }
    return 0;
}

// Switches the bus log of one interface on or off from its logging parameter. The size limit comes
// from one parameter that serves both interfaces. Returns 0 when done, or 1 after a warning.
int CSerialComHandler_setSerialBusComLoggerSettings(CSerialComHandler* me, int i) {
    if (i < 0 || i >= kSerialInterfaceCount) {
        return 1;
    }
    const SerialInterfaceInfo& info = kInterfaces[i];
    std::uint8_t enable = 0;
    std::uint32_t sizeLimit = 0;
    // Stays 1 unless a logging function reports success, so a missing logger, a failed read or an
    // enable value such as 2 all end in the warning.
    int result = 1;
    void* logger = me->busLoggers[i];
    if (me->parameterManager != nullptr && logger != nullptr &&
        CParameterManager_getValueInternal(me->parameterManager, info.logParameter, 1, &enable, 1) == 0 &&
        CParameterManager_getValueInternal(me->parameterManager, kParamLogBusLogFileSize, 1, &sizeLimit,
                                           sizeof sizeLimit) == 0) {
        if (enable == 1 && me->parts.setLogging != nullptr) {
            result = me->parts.setLogging(me->parts.context, logger, sizeLimit);
        } else if (enable == 0 && me->parts.stopLogging != nullptr) {
            result = me->parts.stopLogging(me->parts.context, logger);
        }
    }
    if (result != 0) {
        say("\n\n CSerialComHandler: setSerialBusComLoggerSettings() ERROR [%s invalid settings] \n\n",
            info.messageName);
        reportWarning(me, info.busLogWarning);
        return 1;
    }
    return 0;
}

// Returns 0 to let the write pass and 1 to refuse it. An index outside the line parameters or a
// null value passes without a check.
int paramOberserverCallbackForPreWrite(void* context, std::uint16_t index, std::uint8_t /*subindex*/, void* value,
                                       AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CSerialComHandler*>(context);
    const int i = interfaceOfLineParameter(index);
    if (me == nullptr || i < 0 || value == nullptr) {
        return 0;
    }
    const std::uint16_t offset = static_cast<std::uint16_t>(index - kInterfaces[i].firstParameter);
    if (offset == 0) {
        // every mode may be set; an RS232 mode takes address 2 once it is written
        return lineModeOf(static_cast<const std::uint8_t*>(value)) != nullptr ? 0 : 1;
    }
    if (offset == 1) {
        std::uint32_t rate = 0;
        // Copied bytewise because value is an untyped pointer that need not be aligned for a
        // 32-bit read. A rate of 19200 passes and 14400 is refused.
        std::memcpy(&rate, value, sizeof rate);
        for (std::uint32_t standard : kStandardRates) {
            if (rate == standard) {
                return 0;
            }
        }
        return 1;
    }
    // addresses only in an RS485 mode
    std::uint8_t modeText[kVectorSize] = {};
    // The value being written is only the address, so the mode has to come from the stored
    // parameter. To move to RS485 with a new address, the mode is therefore written first. Address
    // ranges are checked in setInterfaceSettings.
    if (me->parameterManager == nullptr ||
        CParameterManager_getValueInternal(me->parameterManager, kInterfaces[i].firstParameter, 1, modeText,
                                           kVectorSize) != 0) {
        std::printf("\n CSerialComHandler: paramOberserverCallbackForPreWrite() ERROR [trouble get paramValue] ");
        std::fflush(stdout);
        return 1;
    }
    const LineMode* mode = lineModeOf(modeText);
    return mode != nullptr && mode->rs485 == 1 ? 0 : 1;
}

// Only queues events, so the port and the log are changed when the event is dispatched and not
// inside the parameter write. The event carries just the interface index. Before the start no
// event is needed, because startInterface reads the parameters itself.
int paramObserverCallbackForPostWrite(void* context, std::uint16_t index, std::uint8_t /*subindex*/, void* value,
                                      AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CSerialComHandler*>(context);
    if (me == nullptr) {
        return 0;
    }
    if (index == kParamLogSerialServiceIfc || index == kParamLogSerialCustomerIfc) {
        const int i = index == kParamLogSerialServiceIfc ? 0 : 1;
        if (started(me, i)) {
            evBusLogSettingsChanged* event = evBusLogSettingsChanged_Create(i);
            frameworkSendEvent(&me->reactive, event == nullptr ? nullptr : &event->ric_event, me);
        }
        return 0;
    }
    const int i = interfaceOfLineParameter(index);
    if (i < 0) {
        return 0;
    }
    if (index == kInterfaces[i].firstParameter && value != nullptr) {
        const LineMode* mode = lineModeOf(static_cast<const std::uint8_t*>(value));
        // setInterfaceSettings refuses an RS232 mode with any other address. After a change from
        // "RS485:flex" with address 7 to "RS232:fix", the 7 is replaced here, before the event
        // below is queued, so the event finds a matching pair.
        if (mode != nullptr && mode->rs485 == 0 && me->parameterManager != nullptr) {
            const std::uint8_t address = kSerialRs232SlaveAddress;
            if (CParameterManager_setValueInternal(me->parameterManager,
                                                   static_cast<std::uint16_t>(kInterfaces[i].firstParameter + 2), 1,
                                                   &address, 1) != 0) {
                std::printf("\n CSerialComHandler: paramObserverCallbackForPostWrite() ERROR [trouble set paramValue] ");
                std::fflush(stdout);
            }
        }
    }
    if (started(me, i)) {
        evInterfaceSettingsChanged* event = evInterfaceSettingsChanged_Create(i);
        frameworkSendEvent(&me->reactive, event == nullptr ? nullptr : &event->ric_event, me);
    }
    return 0;
}

// Called by the link layer with the index it was created with. Direction 0 is logged as kBusLogIn
// and 1 as kBusLogOut; another direction, or an interface without a logger, returns 1 and logs
// nothing.
int CSerialComHandler_busLogCallback(void* handler, std::uint8_t interfaceIndex, const std::uint8_t* bytes,
                                     std::uint16_t count, std::int32_t direction) {
    auto* me = static_cast<CSerialComHandler*>(handler);
    if (me == nullptr || interfaceIndex >= kSerialInterfaceCount || me->busLoggers[interfaceIndex] == nullptr ||
        me->parts.logData == nullptr || (direction != 0 && direction != 1)) {
        return 1;
    }
    return me->parts.logData(me->parts.context, me->busLoggers[interfaceIndex], bytes, count,
                             direction == 0 ? kBusLogIn : kBusLogOut);
}

int CSerialComHandler_dispatchEvent(void* owner, std::int16_t eventId) {
    auto* me = static_cast<CSerialComHandler*>(owner);
    // rootState becomes 1 in the initial transition, so events are not consumed before the
    // behaviour has been started.
    if (me->rootState != 1) {
        return eventNotConsumed;
    }
    CModelEvent* event = frameworkCurrentEvent(&me->reactive);
    if (eventId == evInterfaceSettingsChanged_id && event != nullptr) {
        // The cast back from the general event relies on ric_event lying at the start of the
        // specific event. The index it carries is range-checked by the function called, whose
        // result is not needed here since it reports its own warning.
        CSerialComHandler_setInterfaceSettings(me, reinterpret_cast<evInterfaceSettingsChanged*>(event)->interfaceNumber);
        return eventConsumed;
    }
    if (eventId == evBusLogSettingsChanged_id && event != nullptr) {
        CSerialComHandler_setSerialBusComLoggerSettings(me,
                                                        reinterpret_cast<evBusLogSettingsChanged*>(event)->interfaceNumber);
        return eventConsumed;
    }
    return eventNotConsumed;
}

void CSerialComHandler_initialTransition(void* owner) { static_cast<CSerialComHandler*>(owner)->rootState = 1; }
