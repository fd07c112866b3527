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
    {kErrorUpdateFetchFailed, kKeep},
    {kErrorUpdateAborted, kKeep},
    {kErrorUpdateUnpackFailed, kKeep},
    {kErrorUpdateDefinitionFile, kKeep},
    {kErrorUpdateDowngrade, kKeep},
    {kErrorUpdateForeignSystem, kKeep},
    {kErrorUpdateBootLoaderNotActive, kKeep},
    {kErrorUpdatePrepareFailed, kKeep},
    {kErrorUpdateTransferFailed, kKeep},
    {kErrorUpdateApplicationNotStarted, kKeep},
    {kErrorUpdateRunEnded, kKeep},
    {kErrorStartupWithdrawn, kKeep},
    {kErrorUpdateFileUnreadable, kKeep},
    {kErrorUpdateIdentity, kKeep},
    // software update manager at its start
    {kErrorStartupResultUnknown, kKeep},
    {kErrorStartupResultFailed, kKeep},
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
