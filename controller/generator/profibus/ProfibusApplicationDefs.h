#ifndef PROFIBUS_APPLICATION_DEFS_H
#define PROFIBUS_APPLICATION_DEFS_H

// Numbers of the Profibus DP application, its active-error reader, the DP
// link and the connection supervision: the
// parameters they read and write, the layout of the request and response
// records, the request kinds and their codes, the bits of the control-mode
// word they change, the places (sources) of the software fault 61501 they
// report and their trace codes (0x05 DP application, 0x06 DP link, 0x0A error reader,
// 0x0B supervision, 0x0F the PLC's error reset and the reset after a lost
// connection). The parameters shared with the rest of
// the generator are named in generator/GeneratorSupportDefs.h,
// generator/QR77SpiDefs.h, generator/QR77SafeModeDefs.h,
// generator/QR77ApplicationDefs.h and update/CANopenNetworkDefs.h (396).

#include <cstdint>

#include "base/HistoryEventCodes.h"

// --- parameters -------------------------------------------------------------------------------

constexpr std::uint16_t kParamPbResetAllErrors = 77;            // KM09_RESET_ALL_ERRORS, INTEGER32
// KM09_SYSTEM_TIME, the board's clock (system/startup/SystemStartupDefs.h
// names it too, but its names collide with the update folder's, which the
// generator's headers bring).
constexpr std::uint16_t kParamPbSystemTime = 337;
constexpr std::uint16_t kParamPbNominalValueCh3 = 5106;         // QR77_SPI_NOMINAL_VALUE_CH3, UNSIGNED16
constexpr std::uint16_t kParamPbNominalValueCh4 = 5107;         // QR77_SPI_NOMINAL_VALUE_CH4, UNSIGNED16
constexpr std::uint16_t kParamPbInterfaceId = 5114;             // QR77_INTERFACE_ID_PB ('interfaceId'), UNSIGNED8
constexpr std::uint16_t kParamPbOpStateGen = 5124;              // QR77_PB_OP_STATE_GEN, UNSIGNED8
constexpr std::uint16_t kParamPbOpStateGenShutOff = 5125;       // QR77_PB_OP_STATE_GEN_SHUT_OFF, UNSIGNED8
constexpr std::uint16_t kParamPbAddress = 5108;                 // QR77_PROFIBUS_ADDRESS, UNSIGNED16 (the switch value)
constexpr std::uint16_t kParamPbDiscardPackages = 5113;         // QR77_NR_OF_DISCARD_PB_PACKAGES ('nrOfDiscardPBPackages')
constexpr std::uint16_t kParamPbActivateWatchdog = 5126;       // QR77_PB_ACTIVATE_WATCHDOG ('watchdogActive'), UNSIGNED8
constexpr std::uint16_t kParamSystemDspNrOf12kWModules = 5204;  // S_DSP_NR_OF_12KW_MODULES, UNSIGNED8 (CANopen)

// 170 written to 77 starts the acknowledge; every write is followed by 0.
constexpr std::int32_t kPbAcknowledgeCode = 170;

// The interface name and the session variant of the Profibus DP interface.
constexpr const char kPbInterfaceName[] = "profibusDP_WOLK3";
constexpr int kPbInterfaceSessionVariant = 1;
// Interface id of nobody holding control access.
constexpr std::uint8_t kPbNoControllingInterface = 255;

// --- request and response records (offsets from package byte 7) ---------------------------------

constexpr int kPbRecordStatus = 3;      // response status
constexpr int kPbRecordKind = 6;        // request kind
constexpr int kPbRecordLength = 7;      // L, data bytes
constexpr int kPbRecordData = 8;        // D[0]
constexpr int kPbRecordMaxData = 80;    // D[0..79]
constexpr int kPbRecordSize = kPbRecordData + kPbRecordMaxData;
constexpr int kPbItemSize = 5;          // code byte and LE32 value
constexpr std::uint8_t kPbResponseRefused = 16;  // response status of a refused request
constexpr int kPbStateInfoSize = 4;     // state information and state answer

enum ProfibusRequestKind : std::uint8_t {
    ePbKindIdent = 1,
    ePbKindMdf = 3,
    ePbKindTime = 4,
    ePbKindErrorCodes = 5,
    ePbKindAcknowledge = 6,
    ePbKindChannelValues = 7,
    ePbKindControl = 9,
    ePbKindErrorDetail = 250
};

// MDF commands (kind 3, D[4]) and the last channel each one serves.
constexpr std::uint8_t kPbMdfCommandAi = 2;
constexpr std::uint8_t kPbMdfCommandAo = 3;
constexpr std::uint8_t kPbMdfCommandDio = 4;
constexpr std::uint8_t kPbMdfCommandEnd = 0xFF;
constexpr int kPbMdfLastAiChannel = 32;
constexpr int kPbMdfLastAoChannel = 3;
constexpr int kPbMdfLastDioChannel = 15;

// Control items (kind 9).
enum ProfibusControlItem : std::uint8_t {
    ePbItemNominalPI = 1,
    ePbItemSpareCh4 = 2,
    ePbItemSpareCh5 = 3,
    ePbItemCorrectionPI = 4,
    ePbItemNominalPR = 5,
    ePbItemCorrectionPR = 6,
    ePbItemNominalCh3 = 7,
    ePbItemCorrectionCh3 = 8,
    ePbItemNominalCh4 = 9,
    ePbItemCorrectionCh4 = 10,
    ePbItemStoredFirst = 11,      // 11..17 eight bits
    ePbItemStored16First = 18,    // 18, 19 sixteen bits
    ePbItemNominalFromState = 20,
    ePbItemGeneratorType = 21,
    ePbItemStored22 = 22,
    ePbItemStored23 = 23,
    ePbItemModuleCount = 24,
    ePbItemUnitNumber = 25
};
constexpr std::uint32_t kPbNominalFromStateReadBack = 0x1234;
constexpr std::uint32_t kPbUnknownItemReadBack = 0xFFFFFFFF;
constexpr int kPbStoredItems = 11;  // items 11..17, 22, 23 (8 bits), 18, 19 (16 bits)

// Control-request mode byte (D[4]).
constexpr std::uint8_t kPbModeSetBit5 = 0;
constexpr std::uint8_t kPbModeClearBit5 = 1;

// Analog-input channels whose spare value 2 items 2 and 3 read back.
constexpr int kPbSpareChannelItem2 = 4;
constexpr int kPbSpareChannelItem3 = 5;
// Bit of an analog input's FLAG that negates its value for the master.
constexpr std::uint16_t kPbNegateValueFlag = 0x0200;
// Values of one kind-7 range answer, channel-list bound, error codes per page.
constexpr int kPbMaxRangeValues = 37;
constexpr int kPbErrorCodeLimit = 76;
// Detail entries (kind 250): three of 25 bytes from D[4].
constexpr int kPbDetailEntrySize = 25;
constexpr int kPbDetailFirstOffset = 4;
constexpr int kPbDetailEntries = 3;
constexpr std::uint8_t kPbDetailEntryMarker = 7;

// The generator type codes item 21 knows.
constexpr std::int32_t kPbGeneratorTypeCodes[] = {1011, 2011, 3011, 4011, 5011, 6011, 7011, 8011};
constexpr std::int32_t kPbInitialGeneratorTypeCode = 12011;

// A clock from the master is taken only within these seconds (UTC
// 2000-01-01 up to, not including, 2100-01-01), and then only when it is
// more than kPbClockTolerance seconds off (but the first after start).
constexpr std::uint32_t kPbClockEarliest = 946684800U;
constexpr std::uint32_t kPbClockLatest = 4102444800U;
constexpr std::int64_t kPbClockTolerance = 2;
// Size of parameter 337's value: i64 seconds, u32 microseconds, 4 spare bytes.
constexpr int kPbSystemTimeSize = 16;

// --- DP link -----------------------------------------------------------------------------------

// The Profibus device's configuration: station address, ident number and
// the three DP configurations the slave accepts (the second, 50 output and
// 50 input words, carries the packages).
constexpr const char kPbDeviceConfigurationFormat[] =
    "0x%x:0x%x:0x3:0x4:0xc1:0x01:0x01:0x06:0x3:0xC0:0x71:0x71:0x3:0xC0:0x8E:0x8E";
constexpr unsigned kPbIdentNumber = 0x0726;

// --- connection supervision -------------------------------------------------------------------

constexpr long kPbSupervisionTimeoutMs = 10000;
constexpr int kPbWaitingTimerId = 1;
constexpr int kPbConnectedTimerId = 2;

// --- control-mode word (5102) bits of the DP application --------------------------------------

constexpr std::uint16_t kPbControlAcknowledge = 0x0003;   // bits 0 and 1
constexpr std::uint16_t kPbControlRfOn = 0x0004;          // bit 2
constexpr std::uint16_t kPbControlExternalSetPoint = 0x0020;  // bit 5
constexpr std::uint16_t kPbControlInterlock = 0x0100;     // bit 8
constexpr std::uint16_t kPbControlOperation = 0x0200;     // bit 9
constexpr std::uint16_t kPbControlStandby = 0x0800;       // bit 11
// Status word bits mirrored into pbOpStateGen.
constexpr std::uint16_t kPbStatusStandby = 0x0800;
constexpr std::uint16_t kPbStatusInterlock = 0x0100;
constexpr std::uint16_t kPbStatusRfOn = 0x0004;
constexpr std::uint16_t kPbStatusAlarmOrWarning = 0x0003;
constexpr std::uint8_t kPbOpStateMask = 0x0F;
// State answers an acknowledge waits for the status word at most.
constexpr std::uint8_t kPbAcknowledgeWaitLimit = 10;

// --- places of the software fault 61501 ---------------------------------------------------------

enum ProfibusApplicationPlace : std::uint32_t {
    ePbPlaceRequestControl = 14,       // warning: control access refused at a return of the connection
    ePbPlaceReleaseControl = 15,       // warning: control access not released at a loss
    ePbPlaceReaderOpen = 16,           // warning: no snapshot for an error class
    ePbPlaceReaderClose = 17,          // warning: a snapshot item could not be taken
    ePbPlaceReaderNoSnapshot = 18,     // warning: next record without an open snapshot
    ePbPlaceNoAdapter = 22,            // warning: the link found no adapter facade
    ePbPlaceOpenSwitch = 23,           // warning: the rotary switch could not be opened
    ePbPlaceReadSwitch = 24,           // warning: the rotary switch could not be read
    ePbPlaceCloseSwitch = 25,          // warning: the rotary switch could not be closed
    ePbPlaceOpenDevice = 26,           // warning: the Profibus device could not be opened
    ePbPlaceConnectionLost = 27,       // the source of alarm 60610 (connection lost)
    ePbPlaceWritePackage = 28,         // warning: the input package could not be written
    ePbPlaceApplUnknownObserver = 30,  // warning: an observer called for an index it does not serve
    ePbPlaceApplRegisterCallback = 38, // warning: a status callback could not be registered
    ePbPlaceCreateSupervision = 56,    // alarm: the link could not create the supervision
    ePbPlaceInputHandler = 57,         // alarm: the input data handler could not be created
    ePbPlaceProcessDataTable = 58,     // alarm: the process-data table could not be created
    ePbPlaceOutputHandler = 59,        // alarm: the output data handler could not be created
    ePbPlaceMdfNotDownloaded = 62      // warning 60802's source
};

// --- trace codes: base/HistoryEventCatalog.def ---------------------------------------------------

#endif
