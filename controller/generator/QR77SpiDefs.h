#ifndef QR77_SPI_DEFS_H
#define QR77_SPI_DEFS_H

// The numbers of the road to the master DSP board: the parameters that the
// control-mode arbiter, the SPI link, its supervision and the SPI
// application read and write, the bits of the control and status words,
// the places (sources) of their internal-failure reports, their trace codes
// and their timings. The frame layout itself is in CQR77SpiFrame.h.

#include <cstdint>

#include "base/HistoryEventCodes.h"

// --- parameters --------------------------------------------------------------------
constexpr std::uint16_t kParamSpiNominalValuePI = 5100;      // QR77_SPI_NOMINAL_VALUE_PI, UNSIGNED16
constexpr std::uint16_t kParamSpiNominalValuePR = 5101;      // QR77_SPI_NOMINAL_VALUE_PR, UNSIGNED16
constexpr std::uint16_t kParamSpiControlMode = 5102;         // QR77_SPI_CONTROL_MODE (controlModeProfibus)
constexpr std::uint16_t kParamSpiActualValuePI = 5103;       // QR77_SPI_ACTUAL_VALUE_PI
constexpr std::uint16_t kParamSpiActualValuePR = 5104;       // QR77_SPI_ACTUAL_VALUE_PR
constexpr std::uint16_t kParamSpiStatus = 5105;              // QR77_SPI_STATUS
constexpr std::uint16_t kParamSpiMasterHeader = 5117;        // QR77_SPI_MASTER_HEADER
constexpr std::uint16_t kParamSpiSlaveHeader = 5118;         // QR77_SPI_SLAVE_HEADER
constexpr std::uint16_t kParamSpiMasterChecksum = 5119;      // QR77_SPI_MASTER_CHECKSUM
constexpr std::uint16_t kParamSpiSlaveChecksum = 5120;       // QR77_SPI_SLAVE_CHECKSUM
constexpr std::uint16_t kParamSpiProtocolError = 5121;       // QR77_SPI_PROTOCOL_ERROR_DETECTED, UNSIGNED8
constexpr std::uint16_t kParamSpiChecksumError = 5122;       // QR77_SPI_CHECKSUM_ERROR_DETECTED, UNSIGNED8
constexpr std::uint16_t kParamApplicationStatusSpi = 5128;   // QR77_APPLICATION_STATUS_SPI (applStatusSPI), UNSIGNED8
constexpr std::uint16_t kParamSpiConnectionStatus = 5131;    // QR77_SPI_CONNECTION_STATUS (spiConnStatus), UNSIGNED8
constexpr std::uint16_t kParamSpiLoggingCmd = 5143;          // QR77_SPI_LOGGING_CMD (controlModeLoggingCmd)
constexpr std::uint16_t kParamSpiSync = 5144;                // QR77_SPI_SYNC (controlModeSync)
constexpr std::uint16_t kParamSpiLoggingTriggered = 5145;    // QR77_SPI_LOGGING_TRIGGERED
constexpr std::uint16_t kParamSpiLoggingCmdCnf = 5146;       // QR77_SPI_LOGGING_CMD_CNF
constexpr std::uint16_t kParamSpiSyncCnf = 5147;             // QR77_SPI_SYNC_CNF
constexpr std::uint16_t kParamSpiControlModeTotal = 5180;    // QR77_SPI_CONTROL_MODE_TOTAL
constexpr std::uint16_t kParamSpiStatusTotal = 5181;         // QR77_SPI_STATUS_TOTAL

// --- control word (request word 1) and status word (reply word 1) ---------------------
constexpr std::uint16_t kSpiControlModeMask = 0x0B07;   // bits 0, 1, 2, 8, 9, 11 from 5102
constexpr std::uint16_t kSpiLoggingCmdMask = 0x0018;    // bits 3, 4 from 5143
constexpr std::uint16_t kSpiSyncMask = 0x0400;          // bit 10 from 5144
constexpr std::uint16_t kSpiLoggingTriggeredMask = 0x0020;  // status bit 5
constexpr std::uint16_t kSpiErrorResetRequest = 0x0003;  // control bits 0 and 1 together
constexpr std::uint16_t kSpiRfOnRequest = 0x0004;        // control bit 2
constexpr std::uint16_t kSpiCloseInterlockRequest = 0x0100;  // control bit 8
constexpr std::uint16_t kSpiStatusAlarm = 0x0001;        // status bit 0
constexpr std::uint16_t kSpiStatusWarning = 0x0002;      // status bit 1
constexpr std::uint16_t kSpiStatusRfOn = 0x0004;         // status bit 2
constexpr std::uint16_t kSpiStatusInterlockClosed = 0x0100;  // status bit 8

// --- status bytes announced to the observers of the SPI objects ------------------------
constexpr std::uint8_t kSpiStatusReady = 1;   // created (and read) as it should
constexpr std::uint8_t kSpiStatusFailed = 2;  // a creation or an initial read failed

// --- places of the internal failure kErrorSoftwareFault (value 1) ------------------------
enum QR77SpiPlace : std::uint32_t {
    eSpiPlaceUnknownObserver = 29,   // arbiter: observer called for an index it does not serve
    eSpiPlaceReplyLength = 37,       // link: reply not 12 bytes long
    eSpiPlaceRegisterCallback = 39,  // an observer callback could not be registered
    eSpiPlaceNoAdapter = 40,         // link: no adapter facade at the opening
    eSpiPlaceOpenDevice = 41,        // link: hardware 11 could not be opened
    eSpiPlaceCheckWord = 42,         // link: wrong check word
    eSpiPlaceHeader = 43,            // link: right check word, wrong header
    eSpiPlaceFailedChecks = 44,      // link: the 12th failed check (alarm)
    eSpiPlaceWrite = 45,             // link: the transfer failed (alarm)
    eSpiPlaceCreateArbiter = 48,     // SPI application: arbiter not created (alarm)
    eSpiPlaceCreateLink = 49,        // SPI application: link not created (alarm)
    eSpiPlaceBoardAlarm = 63,        // arbiter: the board reports an alarm (alarm)
    eSpiPlaceSupervision = 66,       // supervision: connection lost (error 60610's source)
    eSpiPlaceCreateSupervision = 67, // link: supervision not created (alarm)
    eSpiPlaceInterlockNotOpen = 70   // safe-mode handler: the interlock does not open (alarm)
};

// Failed checks the link lets pass before the alarm (the 12th raises it).
constexpr std::uint8_t kSpiFailedChecksTolerated = 10;

// --- trace codes (CLoggingManager_logEvent): base/HistoryEventCatalog.def --------------

// --- timings -----------------------------------------------------------------------
constexpr long kSpiRequestPeriodMs = 10;        // a request 10 ms after the last handled event
constexpr long kSpiSupervisionTimeoutMs = 5000;  // connection lost 5 s after the last good reply
constexpr int kSpiLinkTimeoutId = 1;
constexpr int kSpiStartingTimeoutId = 1;
constexpr int kSpiConnectedTimeoutId = 2;
constexpr long kSpiStopWaitMs = 5000;  // stopping the road: the arbiter's queue handled

// --- the SPI tester (test aid): its cycle, nominal values and test alarm -----------------
constexpr long kSpiTesterStartDelayMs = 4000;   // before the interlock is closed
constexpr long kSpiTesterStepMs = 1000;         // RF on, RF off
constexpr int kSpiTesterStartTimeoutId = 1;
constexpr int kSpiTesterRfOffTimeoutId = 2;
constexpr int kSpiTesterRfOnTimeoutId = 3;
constexpr std::uint16_t kSpiTesterNominalPI = 34;
constexpr std::uint16_t kSpiTesterNominalPR = 17;
constexpr std::int32_t kSpiTesterCyclesPerAlarm = 5;  // kErrorSpiTesterCycle after every fifth cycle
constexpr std::uint32_t kSpiTesterAlarmValue = 4;
constexpr std::uint32_t kSpiTesterAlarmSource = 0;

#endif
