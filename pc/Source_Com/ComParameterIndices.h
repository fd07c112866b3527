// Parameter indices that the PC program reads and writes on the device,
// and the command values it writes to them. Named here once; every other
// file of pc/ uses these names. Each is read or written at subindex 1
// unless noted. The controller's dictionary name follows where the
// controller holds the parameter.
#pragma once

// --- identity (system data) -------------------------------------------------------
constexpr int kParamIntegrationLevel = 15;         // KM09_INTEGRATION_LEVEL
constexpr int kParamDeviceType = 105;              // SYSTEM_DEVICE_IDENTIFICATION; also the status poll
constexpr int kParamExtendedInfo = 106;            // fifth value of the system data
constexpr int kParamExtendedInfoFallback = 621;    // read when kParamExtendedInfo cannot be read
constexpr int kParamSoftwareVersion = 396;         // SOFTWAREVERSION
constexpr int kParamAdditionalId = 459;            // additional identification

// --- software update ----------------------------------------------------------------
constexpr int kParamSoftwareUpdateCommand = 21;    // command of the software updater (UNSIGNED8)
constexpr int kParamSoftwareUpdateState = 22;      // state of the software updater (UNSIGNED8)
constexpr int kParamUpdateTotalAmount = 26;        // KM09_TOTAL_AMOUNT_FOR_DOWNLOAD
constexpr int kParamUpdateCurrentAmount = 27;      // KM09_CURRENT_AMOUNT_FOR_DOWNLOAD
// The updatable components of a run (subindex: the component's number from 1).
constexpr int kParamUpdateComponentCount = 30;            // KM09_COMPONENT_COUNT (UNSIGNED8, subindex 1)
constexpr int kParamUpdateComponentDeviceType = 31;       // KM09_COMPONENT_DEVICETYPEZQ
constexpr int kParamUpdateComponentProductCode = 32;      // KM09_COMPONENT_PRODUCTCODE
constexpr int kParamUpdateComponentActVersion = 33;       // KM09_COMPONENT_ACT_SWVERSION
constexpr int kParamUpdateComponentNewVersion = 34;       // KM09_COMPONENT_NEW_SWVERSION
constexpr int kParamUpdateComponentDue = 35;              // KM09_COMPONENT_UPDATEINDICATION (UNSIGNED8)
constexpr int kParamUpdateComponentBuildNumber = 36;      // KM09_COMPONENT_ACT_BUILDNUMBER
constexpr int kParamUpdateComponentHardwareVersion = 37;  // KM09_COMPONENT_HWVERSION
constexpr int kParamUpdateComponentBootLoader = 38;       // KM09_COMPONENT_BOOTLOADER_ACTIVE (UNSIGNED8)
// The device's own identity as an update definition names it.
constexpr int kParamDeviceTypeZq = 1;                     // DEVICETYPEZQ
constexpr int kParamProductCode = 2;                      // PRODUCTCODE
constexpr int kParamSerialNumber = 3;                     // SERIALNUMBER
constexpr int kParamBuildNumberApplication = 5;           // BUILDNUMBER_APPL
constexpr int kParamHardwareVersion = 11;                 // HARDWAREVERSION

// --- commands -------------------------------------------------------------------------
constexpr int kParamResetErrors = 77;
constexpr int kParamResetErrorsFollowUp = 79;      // written after kParamResetErrors
constexpr int kParamResetParameters = 99;          // KM09_PC_RESET_PARAMETERS
constexpr int kParamVuvud = 111;                   // Vuvud state, low eight bits (UNSIGNED32)
constexpr int kParamSaveParameters = 452;          // KM09_PC_SAVE_PARAMETERS
constexpr int kParamSystemTime = 337;              // KM09_SYSTEM_TIME: a write sets the clock (TIME96)
constexpr int kParamSystemTimeStorage = 338;       // KM09_SYSTEM_TIME_STORAGE: the time last set through 337, kept
constexpr int kParamWriteDeviceId = 460;           // KM09_WRITE_DEVICEID: a write writes the identity record
constexpr int kParamEraseMemory = 461;             // KM09_ERASE_MEMORY: a write erases one area (UNSIGNED8)
constexpr int kParamEraseMemoryResult = 462;       // KM09_ERASE_MEMORY_RESULT: the area while it runs, then 0 or 255

// Values written to the command parameters.
constexpr int kCommandSaveParameters = 31;         // to kParamSaveParameters (INTEGER32)
constexpr int kCommandResetErrors = 170;           // to kParamResetErrors and its follow-up (INTEGER32)
constexpr int kCommandResetParameters = 3;         // to kParamResetParameters (INTEGER32)
constexpr int kCommandStartSoftwareUpdate = 3;     // to kParamSoftwareUpdateCommand (UNSIGNED8)
constexpr int kCommandEraseHistories = 1;          // to kParamEraseMemory: error image and histories

// --- interfaces and user-role log-on ------------------------------------------------
// The log-on parameters 332, 380, 381 and 385 are the PC program's own
// numbers; the controller answers them as aliases of its interface rows.
constexpr int kParamLogOnAccessCode = 332;         // per interface: challenge read, answer written
constexpr int kParamInterfaceNumber = 380;         // interface of this connection
constexpr int kParamUserRole = 381;                // role the device holds for this connection
constexpr int kParamRequestedRole = 385;           // per interface: requested role
constexpr int kParamActiveInterface = 400;         // KM09_ACTIVE_INTERFACE; 255: nobody holds control
constexpr int kNoInterface = 255;                  // kParamActiveInterface: nobody holds control
constexpr int kParamInterfaceNames = 402;          // KM09_INTERFACE_NAMES, per interface (text)
constexpr int kParamSupervisionTime = 409;         // KM09_ACTIVE_IFC_WATCHDOG_TIME, ms; level 2 writes it
constexpr int kParamInterfaceRole = 403;           // KM09_INTERFACE_ROLE, per interface
constexpr int kParamReferenceCode = 404;           // KM09_INTERFACE_REFERENCE_CODE, per interface
constexpr int kParamInterfaceAccessCode = 405;     // KM09_INTERFACE_ACCESSCODE, per interface
constexpr int kParamUserPassword = 406;            // KM09_INTERFACE_USER_PASSWORD

// --- cyclic parameter logging ---------------------------------------------------------
// The sampled set's members: parameter ids and sub-indices, 20 elements each.
constexpr int kParamLogSetIds = 560;               // UNSIGNED16 x 20
constexpr int kParamLogSetSubIds = 561;            // UNSIGNED8 x 20

// --- generator application -------------------------------------------------------------
constexpr int kParamGeneratorSystemState = 5110;   // QR77_SYSTEM_STATUS (kGeneratorSystem...)
constexpr int kParamGeneratorModuleCount = 5112;   // QR77_NR_OF_12KW_MODULES, 1..8
constexpr int kParamGeneratorSystemCanState = 5129; // QR77_APPLICATION_STATUS_SYSTEM_CAN
// Values of kParamGeneratorSystemState and kParamGeneratorSystemCanState.
constexpr int kGeneratorSystemStarting = 2;
constexpr int kGeneratorSystemReady = 3;
constexpr int kGeneratorSystemLocked = 4;   // ready, but locked by safe mode: RF refused
constexpr int kGeneratorSystemCanReady = 1;

// --- pseudo-parameters ------------------------------------------------------------------
// Indices from kFirstPseudoIndex on are handled by the PC program itself and
// never sent to the device.
constexpr int kFirstPseudoIndex = 65000;
constexpr int kParamTraceSwitch = 65000;           // switches the communication trace
