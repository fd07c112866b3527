#ifndef INTERFACE_DEFS_H
#define INTERFACE_DEFS_H

// Numbers of the interface manager, the access-level sessions, the access-
// code calculator and the interface supervision: ids, parameters, event-
// history codes, errors and times. Named here once.

#include <cstdint>

#include "base/ErrorNumbers.h"
#include "base/HistoryEventCodes.h"

// --- interface ids --------------------------------------------------------------
typedef std::uint8_t InterfaceId;
constexpr InterfaceId kFirstInterfaceId = 1;
constexpr InterfaceId kNoInterface = 255;  // nobody holds control access; no interface

// --- parameters -----------------------------------------------------------------
constexpr std::uint16_t kParamActiveInterface = 400;         // KM09_ACTIVE_INTERFACE
constexpr std::uint16_t kParamNumberOfInterfaces = 401;      // KM09_NUMBER_OF_INTERFACE
constexpr std::uint16_t kParamInterfaceNames = 402;          // KM09_INTERFACE_NAMES, per id
constexpr std::uint16_t kParamInterfaceRole = 403;           // KM09_INTERFACE_ROLE, per id
constexpr std::uint16_t kParamReferenceCode = 404;           // KM09_INTERFACE_REFERENCE_CODE, per id
constexpr std::uint16_t kParamAccessCode = 405;              // KM09_INTERFACE_ACCESSCODE, per id
constexpr std::uint16_t kParamUserPassword = 406;            // KM09_INTERFACE_USER_PASSWORD
constexpr std::uint16_t kParamRequestedRole = 407;           // KM09_INTERFACE_REQUESTED_ROLE, per id
constexpr std::uint16_t kParamStartAsOperator = 408;         // KM09_START_AS_OPERATOR
constexpr std::uint16_t kParamSupervisionTime = 409;         // KM09_ACTIVE_IFC_WATCHDOG_TIME, ms
constexpr std::uint16_t kParamRoleOfInterface = 410;         // KM09_ROLE_OF_INTERFACE
constexpr std::uint16_t kParamInterfaceIdOfInterface = 411;  // KM09_INTERFACEID_OF_INTERFACE
constexpr std::uint16_t kParamEthAddress = 500;              // KM09_ETH_IPADRESS, text
constexpr std::uint16_t kParamEthNetmask = 501;              // KM09_ETH_NETMASK, text
constexpr std::uint16_t kParamEthGateway = 502;              // KM09_ETH_GATEWAY, text

// --- event-history codes (component 1): base/HistoryEventCatalog.def -----------

// --- errors: kErrorInterfaceSupervision (alarm, source = interface id),
// kErrorEthernetSettings (warning: settings refused or not applied),
// kErrorEthernetNotApplied (information: settings left to the host) ----------------

// --- access levels of a session --------------------------------------------------
constexpr int kSessionLowestLevel = 1;
constexpr int kSessionPasswordLevel = 2;
constexpr int kSessionHighestLevel = 5;

// --- times ---------------------------------------------------------------------------
constexpr std::uint16_t kLevel3TimeoutSeconds = 600;  // fall-back of level 3 after creation
constexpr long kLevel4And5TimeoutMs = 600000;         // fall-back of levels 4 and 5
constexpr int kSessionTimeoutLevel3 = 1;              // framework time-out ids of a session
constexpr int kSessionTimeoutLevel4 = 2;
constexpr int kSessionTimeoutLevel5 = 3;
constexpr int kSupervisionTimeoutId = 1;              // the supervision's timer

// Refusals in a row after which an interface must wait, the first wait and
// the longest (each further refusal doubles the wait).
constexpr int kLogOnRefusalsBeforeLock = 3;
constexpr std::uint64_t kLogOnFirstLockMs = 30000;
constexpr std::uint64_t kLogOnLongestLockMs = 900000;

// --- settings --------------------------------------------------------------------------
// Board path of the access-code settings (constants and the factory default
// of the level-2 password); mode 0600.
constexpr const char kAccessCodeSettingsPath[] = "./config/AccessCode.conf";

#endif
