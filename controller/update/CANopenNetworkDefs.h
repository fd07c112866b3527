#ifndef CANOPEN_NETWORK_DEFS_H
#define CANOPEN_NETWORK_DEFS_H

// Numbers of the CANopen network manager: statechart states, node states,
// the errors it reports, the events it logs, the member-table parameters it
// writes and reads, the objects and NMT commands it uses.

#include <cstdint>

#include "base/ErrorNumbers.h"
#include "base/HistoryEventCodes.h"
#include "system/startup/SystemStartupDefs.h"

// --- statechart states ------------------------------------------------------------

enum CANopenNetworkState : std::int32_t {
    eNetworkNotStarted = 0,
    eNetworkWaitOperational = 1,  // all nodes to become operational (5000 ms timer)
    eNetworkNoLine = 2,           // final
    eNetworkOperational = 3,
    eNetworkWaitAssignment = 4,
    eNetworkStarting = 5,
    eNetworkLoaded = 6,           // assignment loaded and line set up
    eNetworkConfigured = 7        // slaves configured, pre-operational
};

// --- node states --------------------------------------------------------------------

enum CANopenNodeState : std::int32_t {
    eNodeNone = 0,             // before the first load
    eNodeUnassigned = 1,       // not assigned, or loaded and not yet examined
    eNodeOptionalPending = 2,  // optional slave not confirmed
    eNodeMandatoryPending = 3, // mandatory slave not confirmed
    eNodeConfigured = 4,       // confirmed and configured, not operational
    eNodeErrorControl = 5,     // heartbeat or guarding event
    eNodeOperational = 6,
    eNodeBooted = 7            // booted while configured or operational
};

// Node state answered for node ids with bit 7 set.
constexpr std::int32_t kNodeStateOutOfRange = 5;

// NMT states and error-control events as the front reports them.
constexpr std::uint8_t kNmtBootUp = 0;
constexpr std::uint8_t kNmtStopped = 4;
constexpr std::uint8_t kNmtOperational = 5;
constexpr std::uint8_t kNmtHeartbeatLost = 6;
constexpr std::uint8_t kNmtGuardingUnexpected = 12;
constexpr std::uint8_t kNmtPreOperational = 127;
// Real NMT state of a node nothing was reported of.
constexpr std::uint8_t kNmtNone = 255;

// --- node ids ------------------------------------------------------------------------

constexpr std::uint8_t kHighestNodeId = 127;
constexpr int kNodeTableSize = 128;  // index = node id, 0 unused

// --- errors: base/ErrorCatalog.def (kErrorCan..., kErrorNode..., kErrorSlave...) ---

// Source of kErrorCanConfigurationFailed when the manager starts without CAN line.
constexpr std::uint32_t kSourceNoLine = 1;

// CAN status flags of the line.
constexpr std::uint16_t kCanFlagBusOff = 0x0001;
constexpr std::uint16_t kCanFlagRxOverflow = 0x0002;
constexpr std::uint16_t kCanFlagTxOverflow = 0x0004;
constexpr std::uint16_t kCanFlagErrorPassive = 0x0008;
constexpr std::uint16_t kCanFlagErrorActive = 0x0010;
constexpr std::uint16_t kCanFlagWarningClear = 0x0020;
constexpr std::uint16_t kCanFlagBusOffState = 0x0040;
constexpr std::uint16_t kCanFlagWarning = 0x0080;
constexpr std::uint16_t kCanFlagGuardingLost = 0x0400;
constexpr std::uint16_t kCanFlagGuardingBack = 0x0800;
constexpr std::uint16_t kCanFlagDriver = 0x8000;

// --- trace codes (event history, component 4): base/HistoryEventCatalog.def -------

// Outcomes logged with kTraceOperational.
constexpr std::int32_t kSyncStarted = 0;
constexpr std::int32_t kSyncSetupFailed = 1;
constexpr std::int32_t kSyncPeriodFailed = 2;

// --- parameters -----------------------------------------------------------------------
// (the identity parameters kParamSerialNumber, kParamApplicationBuild,
// kParamHardwareVersion and kParamSoftwareVersion: system/startup/SystemStartupDefs.h)

constexpr std::uint16_t kParamDeviceTypeZQ = 1;       // DEVICETYPEZQ
constexpr std::uint16_t kParamProductCodeOwn = 2;     // PRODUCTCODE
constexpr std::uint16_t kParamDeviceTypeOwn = 7;      // DEVICETYPE
constexpr std::uint16_t kParamDeviceName = 8;         // DEVICENAME
constexpr std::uint16_t kParamVendorId = 9;           // VENDORID
constexpr std::uint16_t kParamRevisionNumber = 10;    // REVISIONNUMBER

constexpr std::uint16_t kParamSyscanMembers = 40;        // SYSCAN_NUMBER_OF_MEMBERS
constexpr std::uint16_t kParamSyscanNodeId = 41;         // SYSCAN_NODEID
constexpr std::uint16_t kParamSyscanDeviceType = 42;     // SYSCAN_DEVICETYPE
constexpr std::uint16_t kParamSyscanDeviceTypeZQ = 43;   // SYSCAN_DEVICETYPEZQ
constexpr std::uint16_t kParamSyscanProductCode = 44;    // SYSCAN_PRODUCTCODE
constexpr std::uint16_t kParamSyscanRevision = 45;       // SYSCAN_REVISIONNUMBER
constexpr std::uint16_t kParamSyscanSerial = 46;         // SYSCAN_SERIALNUMBER
constexpr std::uint16_t kParamSyscanVendorId = 47;       // SYSCAN_VENDORID
constexpr std::uint16_t kParamSyscanSoftware = 48;       // SYSCAN_SOFTWAREVERSION
constexpr std::uint16_t kParamSyscanBuild = 49;          // SYSCAN_BUILDNUMBER
constexpr std::uint16_t kParamSyscanHardware = 50;       // SYSCAN_HARDWAREVERSION
constexpr std::uint16_t kParamSyscanNodeState = 51;      // SYSCAN_NODESTATE
constexpr std::uint16_t kParamSyscanTaskState = 52;      // SYSCAN_TASKSTATE
constexpr std::uint16_t kParamSyscanRealNodeState = 53;  // SYSCAN_REAL_NODESTATE

// Task state answered when the line has no front.
constexpr std::uint8_t kTaskStateNoFront = 240;

// --- objects, values and times ------------------------------------------------------------

constexpr std::uint16_t kObjectResetErrors = 0x5002;
constexpr std::uint8_t kResetErrorsValue = 42;
constexpr std::uint16_t kObjectSlaveHardwareVersion = 0x5F50;
constexpr std::uint16_t kObjectSlaveSoftwareVersion = 0x5F51;
constexpr std::uint16_t kObjectSlaveBuildNumber = 0x5F52;

// NMT commands.
constexpr std::uint32_t kNmtCommandStart = 1;
constexpr std::uint32_t kNmtCommandPreOperational = 128;
constexpr std::uint32_t kNmtCommandResetCommunication = 130;

// Assignment values of the master's 0x1F81.
constexpr std::uint32_t kAssignmentNone = 0;
constexpr std::uint32_t kAssignmentSlave = 10;
constexpr std::uint32_t kAssignmentKeepAlive = 0x10;

constexpr std::uint16_t kPauseAfterOwnPreOperationalMs = 10;
constexpr std::uint16_t kPauseAfterResetAllMs = 100;
// Wait of state 1 for every node to become operational.
constexpr long kWaitOperationalMs = 5000;
constexpr int kWaitOperationalTimeoutId = 1;
// Longest wait for the CAN line to run; afterwards the line counts as missing.
constexpr int kLineWaitLimitMs = 3000;

// Step offsets of the slave configuration, times the node id.
constexpr int kStepMandatoryMissing = 1000;
constexpr int kStepSdoClient = 2000;
constexpr int kStepPdos = 3000;
constexpr int kStepHeartbeat = 8000;
constexpr int kStepAddNode = 9000;

// Domain transfers move at most this many bytes in all (one SDO transfer's size).
constexpr std::uint16_t kDomainMaxTotal = 255;

#endif
