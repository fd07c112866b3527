#ifndef UPDATE_DEFS_H
#define UPDATE_DEFS_H

// Numbers of the software update: the update and component parameters, the
// slave objects of the components and of the program download, the
// download formats of the update definition, the limits of names, blocks and
// components, and the value types of the progress tracker. The errors are in
// base/ErrorCatalog.def (kErrorUpdate...).

#include <cstdint>

#include "base/HistoryEventCodes.h"

// --- parameters ------------------------------------------------------------------------

constexpr std::uint16_t kParamIntegrationLevel = 15;        // INTEGRATIONLEVEL
constexpr std::uint16_t kParamSwUpdateCommand = 21;         // KM09_SWUPDATE_CMD
constexpr std::uint16_t kParamSwUpdateState = 22;           // KM09_SWUPDATE_STATE
constexpr std::uint16_t kParamTotalDownloadAmount = 26;     // KM09_TOTAL_AMOUNT_FOR_DOWNLOAD
constexpr std::uint16_t kParamCurrentDownloadAmount = 27;   // KM09_CURRENT_AMOUNT_FOR_DOWNLOAD
constexpr std::uint16_t kParamComponentCount = 30;          // KM09_COMPONENT_COUNT
constexpr std::uint16_t kParamComponentDeviceTypeZQ = 31;   // KM09_COMPONENT_DEVICETYPEZQ
constexpr std::uint16_t kParamComponentProductCode = 32;    // KM09_COMPONENT_PRODUCTCODE
constexpr std::uint16_t kParamComponentActSwVersion = 33;   // KM09_COMPONENT_ACT_SWVERSION
constexpr std::uint16_t kParamComponentNewSwVersion = 34;   // KM09_COMPONENT_NEW_SWVERSION
constexpr std::uint16_t kParamComponentUpdateIndication = 35;  // KM09_COMPONENT_UPDATEINDICATION
constexpr std::uint16_t kParamComponentActBuildNumber = 36;  // KM09_COMPONENT_ACT_BUILDNUMBER
constexpr std::uint16_t kParamComponentHwVersion = 37;      // KM09_COMPONENT_HWVERSION
constexpr std::uint16_t kParamComponentBootLoaderActive = 38;  // KM09_COMPONENT_BOOTLOADER_ACTIVE

// --- slave objects -----------------------------------------------------------------------

constexpr std::uint16_t kObjProgramData = 0x1F50;       // DOMAIN, sub n: one line or block per write
constexpr std::uint16_t kObjProgramControl = 0x1F51;    // UNSIGNED8, sub n
constexpr std::uint16_t kObjComponentStatus = 0x5F60;   // sub 0 count; sub n bit 31 boot loader, 0..30 device type
constexpr std::uint16_t kObjComponentProductCode = 0x5F61;
constexpr std::uint16_t kObjComponentSwVersion = 0x5F62;
constexpr std::uint16_t kObjComponentBuildNumber = 0x5F63;
constexpr std::uint16_t kObjComponentHwVersion = 0x5F64;

constexpr std::uint32_t kBootLoaderActiveBit = 0x80000000u;

// Values of the program control object.
constexpr std::uint8_t kProgramControlStop = 0;
constexpr std::uint8_t kProgramControlStart = 2;
constexpr std::uint8_t kProgramControlErase = 3;

// --- update definition --------------------------------------------------------------------

enum UpdateDownloadFormat : std::uint8_t {
    eDownloadNone = 0,
    eDownloadBinary = 1,      // "bin"
    eDownloadIntelHex = 2,    // "hex"
    eDownloadLocalTarBz = 3   // "localTarBz"
};

// Longest file name kept from the definition (characters).
constexpr std::size_t kUpdateFileNameMax = 100;
// The folder into which the archive unpacks; every component file lies below it.
constexpr const char kUpdateFilesFolder[] = "UpdateFiles";
// Expat is handed the definition file in blocks of this size.
constexpr std::size_t kUpdateDefinitionBlock = 8192;

// Presence bits of the definition's attributes: the header's
// (updateInformationFlags of the updater record) and each component's
// (presenceMask of its entry). The bits above the attributes are preset, so
// that a definition with every attribute read as valid gives kUpdatePresenceComplete.
enum UpdateHeaderAttributeBit : std::uint16_t {
    eHeaderDate = 0x0001,
    eHeaderAuthor = 0x0002,
    eHeaderVersion = 0x0004,
    eHeaderIntegrationLevel = 0x0008,
    eHeaderSystemDeviceTypeZQ = 0x0010,
    eHeaderSystemProductCode = 0x0020,
    eHeaderSoftwareVersion = 0x0040,
    eHeaderGeneratorSystemId = 0x0080
};
enum UpdateComponentAttributeBit : std::uint16_t {
    eComponentDeviceTypeZQ = 0x0001,
    eComponentProductCode = 0x0002,
    eComponentRequestedHardwareVersion = 0x0004,
    eComponentNewSoftwareVersion = 0x0008,
    eComponentTimeoutForErase = 0x0010,
    eComponentTimeoutForTransfer = 0x0020,
    eComponentDownloadFormat = 0x0040,
    eComponentFileName = 0x0080,
    eComponentForceUpdate = 0x0100,
    eComponentBlockSize = 0x0200
};
constexpr std::uint16_t kUpdateHeaderFlagsPreset = 0xFF00;
constexpr std::uint16_t kUpdateEntryMaskPreset = 0xFC00;
constexpr std::uint16_t kUpdatePresenceComplete = 0xFFFF;

// --- components ---------------------------------------------------------------------------

constexpr std::uint32_t kControllerComponent = 1;
constexpr std::uint32_t kMaxComponents = 199;

// --- program download -----------------------------------------------------------------------

constexpr int kBootLoaderStatusReads = 20;      // status reads while waiting for the boot loader or the program
constexpr int kBinaryStopAttempts = 40;         // the binary updater repeats the stop command
constexpr int kIntelHexLineRoom = 100;          // line buffer: 99 characters and the terminating zero
constexpr int kReaderBufferSize = 1024;
constexpr std::uint16_t kBinaryBlockMax = 112;  // the binary updater's block buffer
constexpr std::uint16_t kBinaryBlockMin = 1;

// --- progress tracker: value types of the callback ----------------------------------------

enum UpdateProgressType : std::int32_t {
    eProgressReset = 0,
    eProgressSlaves = 1,
    eProgressUpdatedComponents = 2,
    eProgressTotalBytes = 3,
    eProgressDoneBytes = 4,
    eProgressSeconds = 5,
    eProgressRate = 6
};

// --- software updater ----------------------------------------------------------------------

// Commands, the values written to parameter 21.
enum UpdateCommand : std::uint8_t {
    eUpdateCommandServiceInterface = 1,  // an archive will be written over a service interface
    eUpdateCommandFileReceived = 2,      // that archive is in place
    eUpdateCommandStart = 3,             // start the update of the flagged components
    eUpdateCommandSystemSecured = 4,     // the generator is in its safe state
    eUpdateCommandReset = 5,             // empty the update folder, rebuild the component list
    eUpdateCommandUsbStick = 6,          // copy the archive from the USB stick
    eUpdateCommandTftp = 7,              // fetch the archive from the TFTP server
    eUpdateCommandAbort = 255
};

// Update states, the values of parameter 22.
enum UpdateStateValue : std::uint8_t {
    eUpdateStateResetting = 0,
    eUpdateStateListPublished = 1,
    eUpdateStateWaitingForArchive = 2,
    eUpdateStateReceivingArchive = 3,
    eUpdateStateCheckingArchive = 4,
    eUpdateStateWaitingForSafeState = 5,
    eUpdateStateRunStarted = 6,
    eUpdateStateFinished = 7,
    eUpdateStateReadyToUpdate = 9,
    eUpdateStateRestartingNetwork = 10,
    eUpdateStateController = 11,
    eUpdateStateIntelHex = 12,
    eUpdateStateBinary = 13
};

// Event-history codes of the software update (component 2 in the high 16 bits):
// the eUpdateEvent... rows of base/HistoryEventCatalog.def.

// Sources of an archive, the second value of eUpdateEventSourceTaken.
enum UpdateArchiveSource : std::int32_t { eArchiveSourceServiceInterface = 1, eArchiveSourceUsbStick = 2, eArchiveSourceTftp = 3 };

#endif
