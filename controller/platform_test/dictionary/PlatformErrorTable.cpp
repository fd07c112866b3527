#include "platform_test/dictionary/PlatformErrorTable.h"

#include "base/ErrorNumbers.h"

namespace {

constexpr std::uint32_t kKeep = kErrorNeedsNoUnreport;
constexpr std::uint32_t kUnreport = kErrorNeedsUnreport;

}  // namespace

// Only the four states of a CAN network that did not come up stay active
// until withdrawn and reset.
const ErrorDefinitionRow kPlatformErrorTable[kPlatformErrorTableRows] = {
    // parameter manager: segments
    {kErrorFlashSegment, kKeep},
    {kErrorEepromSegment, kKeep},
    {kErrorSramSegment, kKeep},
    // system start-up object
    {kErrorIdentityEeprom, kKeep},
    {kErrorClockImplausible, kKeep},
    // known, reported by no component of ctrl_platform
    {kErrorReserved60416, kKeep},
    {kErrorReserved60510, kKeep},
    // CANopen network manager of a line
    {kErrorCanBusOff, kKeep},
    {kErrorCanRxOverflow, kKeep},
    {kErrorCanTxOverflow, kKeep},
    {kErrorCanErrorPassive, kKeep},
    {kErrorCanWarning, kKeep},
    {kErrorNodeGuarding, kKeep},
    {kErrorCanDriver, kKeep},
    {kErrorNodeBooted, kKeep},
    {kErrorCanAssignmentNotLoaded, kUnreport},
    {kErrorCanLineSetupFailed, kUnreport},
    {kErrorCanConfigurationFailed, kUnreport},
    {kErrorCanNotOperational, kUnreport},
    {kErrorSlaveEmergency, kKeep},
    {kErrorSlaveBootLoader, kKeep},
    {kErrorSlaveIdentity, kKeep},
    // software update and its updaters
    {kErrorReserved61100, kKeep},
    {kErrorReserved61101, kKeep},
    {kErrorReserved61102, kKeep},
    {kErrorReserved61103, kKeep},
    {kErrorReserved61104, kKeep},
    {kErrorReserved61105, kKeep},
    {kErrorReserved61106, kKeep},
    {kErrorReserved61107, kKeep},
    {kErrorReserved61108, kKeep},
    {kErrorReserved61109, kKeep},
    {kErrorReserved61110, kKeep},
    {kErrorStartupWithdrawn, kKeep},
    {kErrorReserved61113, kKeep},
    {kErrorUpdateIdentity, kKeep},
    // software update manager at its start
    {kErrorReserved61300, kKeep},
    {kErrorReserved61301, kKeep},
    // parameter manager: dictionary count
    {kErrorDictionaryIncomplete, kKeep},
    // system start-up object, software watchdog, remote synchronisation
    {kErrorIdentityMismatch, kKeep},
    {kErrorWatchdogClientTimeout, kKeep},
    {kErrorWatchdogNotRegistered, kKeep},
    {kErrorWatchdogTriggerFailed, kKeep},
    {kErrorRemoteSyncFailed, kKeep},
    // service and customer interfaces
    {kErrorInterfaceSupervision, kKeep},
    {kErrorServiceIfcSettings, kKeep},
    {kErrorCustomerIfcSettings, kKeep},
    {kErrorEthernetSettings, kKeep},
    {kErrorServiceLinkDown, kKeep},
    {kErrorCustomerLinkDown, kKeep},
    {kErrorEthServerOpen, kKeep},
    {kErrorServiceIfcBusLog, kKeep},
    {kErrorCustomerIfcBusLog, kKeep},
    {kErrorEthBusLogSettings, kKeep},
    {kErrorEthernetNotApplied, kKeep},
};
