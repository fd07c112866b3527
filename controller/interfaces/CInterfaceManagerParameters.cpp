// The interface manager as the server of its parameters: control access
// (400), access levels and log-on of every interface (403-407, 410, 411),
// the supervision time (409) and the controller's Ethernet settings
// (500-502, applied at start).

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/CDataType.h"
#include "interfaces/CAccessCodeCalculator.h"
#include "interfaces/CAccessLevelSession.h"
#include "interfaces/CEthernetCustomerInterface.h"
#include "interfaces/CInterfaceManager.h"
#include "interfaces/CInterfaceSupervision.h"
#include "model/CParameterManager.h"
#include "sim/SimCommand.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"
#include "system/services/OSystemServicesPackage.h"

namespace {

using Lock = std::lock_guard<std::mutex>;

constexpr int kVeto = 1;
// Told apart from kVeto so that the requester sees a lack of rights and not a bad value.
constexpr int kNotYours = 4;  // the parameter manager's "level too low"
// Registered ids begin at 1, so 0 cannot be mistaken for an interface.
constexpr std::uint8_t kInternalId = 0;
// Four numbers of up to three digits and three points: 4 * 3 + 3 = 15.
constexpr std::size_t kLongestAddressText = 15;

CParameterManager* parameterManagerOf(CInterfaceManager* me) {
    // Null is possible before the package has a parameter manager. The registration functions
    // return early then, so no observer is registered without one, and the observers use the
    // result without a test.
    if (me->itsParameterManager != nullptr) {
        return me->itsParameterManager;
    }
    return static_cast<CParameterManager*>(packageSingletonGet(eSlotParameterManager));
}

CInterfaceManager* manager(void* context) { return static_cast<CInterfaceManager*>(context); }

// 404, 405 and 407 serve an interface only at its own element; the firmware
// itself (id 0) may use any.
int ownElementOnly(std::uint8_t subindex, std::uint8_t interfaceId) {
    // Interface 3 gets 0 at element 3 and 4 at element 5, while id 0 gets 0 at both.
    return interfaceId != kInternalId && subindex != interfaceId ? kNotYours : 0;
}

// A write of 405 or 407 is a log-on step only when the interface writes its
// own element. The firmware's own writes (a parameter reset puts the
// defaults back into every element) leave the sessions as they are: a reset
// must not log any interface on or off, nor count against its attempts.
bool isOwnLogOn(std::uint8_t subindex, std::uint8_t interfaceId) {
    // Differs from ownElementOnly for id 0: the firmware may write the element, yet the write does
    // not count as a log-on.
    return interfaceId != kInternalId && subindex == interfaceId;
}

// The text of a type-95 value, when it is one (length byte within the value,
// NUL after the text).
bool vectorText(const std::uint8_t* value, std::string* text) {
    // The length is checked first, so that value[length] stays in front of the length byte. Length
    // 0 with a NUL at the start is a valid empty text; the callers tell it apart from an unusable
    // value by the result.
    const std::size_t length = value[kVectorLengthByte];
    if (length >= kVectorLengthByte || value[length] != 0) {
        return false;
    }
    text->assign(reinterpret_cast<const char*>(value), length);
    return true;
}

// A dotted IPv4 address of four decimal numbers 0..255, nothing else.
bool isIpv4(const std::string& text) {
    in_addr address{};
    // inet_pton returns 1 only for a complete address, so "1.2.3" fails. An empty text fails too,
    // which is why the callers look for empty settings before they ask here.
    return text.size() <= kLongestAddressText && inet_pton(AF_INET, text.c_str(), &address) == 1;
}

void reportEthernet(CInterfaceManager* me, ErrorClass errorClass, std::uint32_t number) {
    CErrorHandler_reportError(me->itsErrorHandler, errorClass, number, 0, 0);
}

// Serves both a text that is no address and a command that failed, so the warning alone does not
// tell which of the two happened.
void ethernetSettingsRefused(CInterfaceManager* me) {
    std::printf("\n CEthernetServiceHandler: applyEthernetConfigurationParameters() ERROR [invalid settings -> "
                "report error] \n");
    reportEthernet(me, kErrorClassWarning, kErrorEthernetSettings);
}

// Runs a command of the settings: 0 done; a failure is reported.
void runSettingsCommand(CInterfaceManager* me, const std::vector<std::string>& argv) {
    if (simRunCommand(argv) != 0) {
        ethernetSettingsRefused(me);
    }
}

}  // namespace

// --- observers ----------------------------------------------------------------------------

int CInterfaceManager_preReadActiveInterface(void* context, std::uint16_t index, std::uint8_t /*subindex*/,
                                             void* /*value*/, AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    CInterfaceManager* me = manager(context);
    // The holder lives in the manager, not in the parameter. It is copied into element 1 just
    // before the read, so the reader gets the present holder even after a time-out or a vetoed
    // write left another value there.
    const InterfaceId holder = CInterfaceManager_getControllingInterface(me);
    CParameterManager_setValueInternal(parameterManagerOf(me), index, 1, &holder, sizeof holder);
    return 0;
}

int CInterfaceManager_preWriteActiveInterface(void* context, std::uint16_t /*index*/, std::uint8_t /*subindex*/,
                                              void* value, AccessLevel /*level*/, std::uint8_t interfaceId) {
    CInterfaceManager* me = manager(context);
    const std::uint8_t wanted = *static_cast<const std::uint8_t*>(value);
    // Tested first, so that 255 passes for an interface and for the firmware alike; whether
    // control may really be given up is decided after the write by the calculator's hook.
    if (wanted == kNoInterface) {
        return 0;
    }
    if (interfaceId != kInternalId) {
        return wanted == interfaceId ? 0 : kNotYours;  // an interface takes control only for itself
    }
    // The id counter is read under the mutex because a registration may be raising it. With the
    // next id at 4, the firmware may write 1, 2 or 3, while 0 and 4 are refused.
    Lock lock(me->mutex);
    return wanted >= kFirstInterfaceId && wanted < me->nextInterfaceId ? 0 : kNotYours;
}

int CInterfaceManager_postWriteActiveInterface(void* context, std::uint16_t /*index*/, std::uint8_t /*subindex*/,
                                               void* value, AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    CInterfaceManager* me = manager(context);
    const InterfaceId wanted = *static_cast<const std::uint8_t*>(value);
    // Writing the present holder again changes nothing, so it neither asks the hook nor logs an
    // event.
    if (wanted == CInterfaceManager_getControllingInterface(me)) {
        return 0;
    }
    // The hook is asked for every real change, also when nobody holds control and an interface
    // wants it. Its refusal leaves the manager's holder untouched.
    if (CAccessCodeCalculator_mayReleaseControl(me->itsCAccessCodeCalculator) != 0) {
        return kVeto;
    }
    // The setter locks the mutex itself, so this observer must not hold it here. It also arms the
    // supervision unless the new value is 255.
    CInterfaceManager_setControllingInterface(me, wanted);
    CLoggingManager_logEvent(me->itsCLoggingManager, kEventControlSetByParameter, 0, wanted);
    return 0;
}

int CInterfaceManager_preReadInterfaceRole(void* context, std::uint16_t index, std::uint8_t subindex,
                                           void* /*value*/, AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    CInterfaceManager* me = manager(context);
    // The element number is the interface id. An id without a session shows 0 here, whereas
    // CInterfaceManager_getAccessLevel answers the lowest level for it.
    CAccessLevelSession* session = CInterfaceManager_findSession(me, subindex);
    const std::uint8_t level =
        session != nullptr ? static_cast<std::uint8_t>(CAccessLevelSession_getAccessLevel(session)) : 0;
    CParameterManager_setValueInternal(parameterManagerOf(me), index, subindex, &level, sizeof level);
    return 0;
}

int CInterfaceManager_preReadReferenceCode(void* context, std::uint16_t index, std::uint8_t subindex,
                                           void* /*value*/, AccessLevel /*level*/, std::uint8_t interfaceId) {
    // The ownership test comes before anything else, because a permitted read makes a new
    // reference code. Without it, another interface's read would replace the code its owner is
    // working with.
    if (ownElementOnly(subindex, interfaceId) != 0) {
        return kNotYours;
    }
    CInterfaceManager* me = manager(context);
    CAccessLevelSession* session = CInterfaceManager_findSession(me, subindex);
    // An element without a session reads as 0.
    std::uint16_t code = 0;
    if (session != nullptr) {
        CAccessLevelSession_newReferenceCode(session);
        code = CAccessLevelSession_getReferenceCode(session);
    }
    CParameterManager_setValueInternal(parameterManagerOf(me), index, subindex, &code, sizeof code);
    return 0;
}

int CInterfaceManager_preWriteOwnElement(void* /*context*/, std::uint16_t /*index*/, std::uint8_t subindex,
                                         void* /*value*/, AccessLevel /*level*/, std::uint8_t interfaceId) {
    // Shared by the requested role and the access code. It refuses before the value is stored, so
    // the post-write observers see only an interface at its own element or the firmware.
    return ownElementOnly(subindex, interfaceId);
}

int CInterfaceManager_postWriteRequestedRole(void* context, std::uint16_t /*index*/, std::uint8_t subindex,
                                             void* value, AccessLevel /*level*/, std::uint8_t interfaceId) {
    CAccessLevelSession* session = CInterfaceManager_findSession(manager(context), subindex);
    // A firmware write to an element gets this far too and is stored, but must not reach the
    // session.
    if (session != nullptr && isOwnLogOn(subindex, interfaceId)) {
        CAccessLevelSession_setRequestedLevel(session, *static_cast<const std::uint8_t*>(value));
    }
    return 0;
}

int CInterfaceManager_postWriteAccessCode(void* context, std::uint16_t /*index*/, std::uint8_t subindex,
                                          void* value, AccessLevel /*level*/, std::uint8_t interfaceId) {
    CAccessLevelSession* session = CInterfaceManager_findSession(manager(context), subindex);
    if (session != nullptr && isOwnLogOn(subindex, interfaceId)) {
        std::uint16_t code = 0;
        // Copied byte by byte since the value pointer need not be aligned for 16 bits.
        std::memcpy(&code, value, sizeof code);
        // The code is handed over first: enterAccessCode takes no code of its own and works on
        // what the session holds.
        CAccessLevelSession_setAccessCode(session, code);
        CAccessLevelSession_enterAccessCode(session);
    }
    return 0;
}

int CInterfaceManager_postWriteWatchdogTime(void* context, std::uint16_t /*index*/, std::uint8_t /*subindex*/,
                                            void* value, AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    CInterfaceManager* me = manager(context);
    std::uint16_t time = 0;
    std::memcpy(&time, value, sizeof time);
    // Held to the end, so that the holder cannot change between reading it and commanding the
    // supervision for it.
    Lock lock(me->mutex);
    me->supervisionTime = time;
    CInterfaceSupervision* supervision = me->itsCInterfaceSupervision;
    const InterfaceId holder = me->controllingInterface.load();
    // A new time acts at once when somebody holds control. With interface 3 in control, writing
    // 500 stores 500 and starts and retriggers the supervision for id 3. Writing 0, or 500 while
    // nobody holds control, stops it; the stored 500 then serves the next grant.
    if (time != 0 && holder != kNoInterface) {
        CInterfaceSupervision_setSupervisionTime(supervision, time);
        CInterfaceSupervision_setInterfaceId(supervision, holder);
        CInterfaceSupervision_start(supervision);
        CInterfaceSupervision_retrigger(supervision);
    } else {
        CInterfaceSupervision_stop(supervision);
    }
    return 0;
}

int CInterfaceManager_preReadRoleOfInterface(void* context, std::uint16_t index, std::uint8_t /*subindex*/,
                                             void* /*value*/, AccessLevel level, std::uint8_t /*interfaceId*/) {
    // The level passed to the observer is that of the access itself, so an interface learns its
    // own role without knowing its id. No session lookup is needed.
    const std::uint8_t byte = static_cast<std::uint8_t>(level);
    CParameterManager_setValueInternal(parameterManagerOf(manager(context)), index, 1, &byte, sizeof byte);
    return 0;
}

int CInterfaceManager_preReadInterfaceIdOfInterface(void* context, std::uint16_t index, std::uint8_t /*subindex*/,
                                                    void* /*value*/, AccessLevel /*level*/,
                                                    std::uint8_t interfaceId) {
    // Tells the reader which id it has: the id of the access is written to element 1 before the
    // read takes place.
    CParameterManager_setValueInternal(parameterManagerOf(manager(context)), index, 1, &interfaceId,
                                       sizeof interfaceId);
    return 0;
}

int CInterfaceManager_preWriteEthernetSetting(void* /*context*/, std::uint16_t /*index*/, std::uint8_t /*subindex*/,
                                              void* value, AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    const auto* bytes = static_cast<const std::uint8_t*>(value);
    const std::size_t length = bytes[kVectorLengthByte];
    // The length is limited before it is used as an index. Length 0 with a NUL at the start
    // passes, which lets a setting be cleared.
    if (length > kLongestAddressText || bytes[length] != 0) {
        return kVeto;
    }
    // Checks the characters only, not the form: "999.1" is accepted here and refused when the
    // settings are applied.
    for (std::size_t i = 0; i < length; ++i) {
        if ((bytes[i] < '0' || bytes[i] > '9') && bytes[i] != '.') {
            return kVeto;
        }
    }
    return 0;
}

// --- Ethernet settings ----------------------------------------------------------------------

void CInterfaceManager_applyEthernetConfigurationParameters(CInterfaceManager* me) {
    const char* mounted = std::getenv("KM09_MOUNTED_NFS");
    // Only the first character counts. An unset variable is treated like any value not starting
    // with "0": no command is run.
    const bool apply = mounted != nullptr && mounted[0] == '0';
    CParameterManager* parameters = parameterManagerOf(me);
    std::string texts[3];
    bool valid[3] = {false, false, false};
    for (int i = 0; i < 3; ++i) {
        std::uint8_t value[kVectorSize] = {};
        // Counts on the three parameters having consecutive numbers in the order address, netmask,
        // gateway. A flag stays false when there is no parameter manager, the read fails or the
        // text is malformed, which keeps an unreadable setting apart from an empty one.
        if (parameters != nullptr &&
            CParameterManager_getValueInternal(parameters, static_cast<std::uint16_t>(kParamEthAddress + i), 1, value,
                                               kVectorSize) == 0) {
            valid[i] = vectorText(value, &texts[i]);
        }
    }
    const std::string& address = texts[0];
    const std::string& netmask = texts[1];
    const std::string& gateway = texts[2];
    // Values may come from a stored file or a parameter set, past the write
    // check: each text is taken only as a plain IPv4 address, and only as
    // an argument of its own.
    if (!apply) {
        reportEthernet(me, kErrorClassInformation, kErrorEthernetNotApplied);
    } else {
        // Runs whatever the gateway setting holds, so an empty or refused gateway ends with no
        // default route added.
        simRunCommand({"route", "del", "default"});  // its answer does not matter
        // The empty case must come before the address test, which would refuse an empty text and
        // report a warning for a gateway that was simply not configured.
        if (valid[2] && gateway.empty()) {
            // no gateway: nothing to add
        } else if (!valid[2] || !isIpv4(gateway)) {
            ethernetSettingsRefused(me);
        } else {
            runSettingsCommand(me, {"route", "add", "default", "gw", gateway});
        }
    }
    // The address command is decided separately from the route, so a refused gateway does not keep
    // a valid address and netmask from being set.
    if (!apply) {
        reportEthernet(me, kErrorClassInformation, kErrorEthernetNotApplied);
    } else if (valid[0] && valid[1] && address.empty() && netmask.empty()) {
        // nothing configured: the interface stays as it is
    } else if (!valid[0] || !valid[1] || !isIpv4(address) || !isIpv4(netmask)) {
        ethernetSettingsRefused(me);
    } else {
        // Each text is one element of the argument vector, so it is not joined into a command
        // line.
        runSettingsCommand(me, {"ifconfig", "eth0", address, "netmask", netmask});
    }
}

// --- start --------------------------------------------------------------------------------

void CInterfaceManager_registerParameterObservers(CInterfaceManager* me) {
    // The manager itself is the context of every observer, so it must live as long as the
    // parameter manager may call them. Repeated calls would register them again; the start
    // prevents that with parametersServed.
    CParameterManager* pm = parameterManagerOf(me);
    if (pm == nullptr) {
        return;
    }
    CParameterManager_addPreReadObserver(pm, kParamActiveInterface, me, CInterfaceManager_preReadActiveInterface);
    CParameterManager_addPreWriteObserver(pm, kParamActiveInterface, me, CInterfaceManager_preWriteActiveInterface);
    CParameterManager_addPostWriteObserver(pm, kParamActiveInterface, me, CInterfaceManager_postWriteActiveInterface);
    CParameterManager_addPreReadObserver(pm, kParamInterfaceRole, me, CInterfaceManager_preReadInterfaceRole);
    CParameterManager_addPreReadObserver(pm, kParamReferenceCode, me, CInterfaceManager_preReadReferenceCode);
    CParameterManager_addPreWriteObserver(pm, kParamRequestedRole, me, CInterfaceManager_preWriteOwnElement);
    CParameterManager_addPostWriteObserver(pm, kParamRequestedRole, me, CInterfaceManager_postWriteRequestedRole);
    CParameterManager_addPreWriteObserver(pm, kParamAccessCode, me, CInterfaceManager_preWriteOwnElement);
    CParameterManager_addPostWriteObserver(pm, kParamAccessCode, me, CInterfaceManager_postWriteAccessCode);
    CParameterManager_addPostWriteObserver(pm, kParamSupervisionTime, me, CInterfaceManager_postWriteWatchdogTime);
    std::uint16_t time = 0;
    // The observer above reports later writes only, so the value already stored is fetched once
    // here. If the read fails, the time stays as it was, 0 after Init. The mutex is taken just for
    // the copy, not for the call into the parameter manager.
    if (CParameterManager_getValue(pm, kParamSupervisionTime, 1, &time, sizeof time) == 0) {
        Lock lock(me->mutex);
        me->supervisionTime = time;
    }
    CParameterManager_addPreReadObserver(pm, kParamRoleOfInterface, me, CInterfaceManager_preReadRoleOfInterface);
    CParameterManager_addPreReadObserver(pm, kParamInterfaceIdOfInterface, me,
                                         CInterfaceManager_preReadInterfaceIdOfInterface);
}

void CInterfaceManager_registerEthernetObservers(CInterfaceManager* me) {
    CParameterManager* pm = parameterManagerOf(me);
    if (pm == nullptr) {
        return;
    }
    // Covers address, netmask and gateway with one observer and, like the code that applies them,
    // relies on their numbers being consecutive.
    for (std::uint16_t index = kParamEthAddress; index <= kParamEthGateway; ++index) {
        CParameterManager_addPreWriteObserver(pm, index, me, CInterfaceManager_preWriteEthernetSetting);
    }
}
