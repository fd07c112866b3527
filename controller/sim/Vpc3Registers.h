#ifndef VPC3_REGISTERS_H
#define VPC3_REGISTERS_H

// The VPC3 Profibus DP slave chip as its driver uses it: byte offsets in the
// chip window (names of the VPC3 data sheet; several offsets mean one
// register when read and another when written), the values the driver
// writes, the bits of the interrupt and status registers, the driver's
// limits and every result code of the driver. This is a hardware format.

#include <cstdint>

// --- chip window --------------------------------------------------------

constexpr std::uint32_t kVpc3WindowSize = 0x1000;  // 4 KB of registers and buffer RAM

constexpr std::uint32_t kVpc3IntReqLow = 0x00;          // W: interrupt request register, low byte
constexpr std::uint32_t kVpc3IntReqHigh = 0x01;         // W: high byte
constexpr std::uint32_t kVpc3IntLow = 0x02;             // R: interrupt register / W: acknowledge, low byte
constexpr std::uint32_t kVpc3IntHigh = 0x03;            // high byte
constexpr std::uint32_t kVpc3StatusLow = 0x04;          // R: status register, low byte
constexpr std::uint32_t kVpc3StatusHigh = 0x05;         // R: status register, high byte (chip release)
constexpr std::uint32_t kVpc3IntMaskLow = 0x04;         // W: interrupt mask, low byte (set bit masks)
constexpr std::uint32_t kVpc3IntMaskHigh = 0x05;        // W: interrupt mask, high byte
constexpr std::uint32_t kVpc3Mode0Low = 0x06;           // R/W: mode register 0, low byte
constexpr std::uint32_t kVpc3Mode0High = 0x07;          // R/W: mode register 0, high byte
constexpr std::uint32_t kVpc3Mode1Set = 0x08;           // W: mode register 1, set bits
constexpr std::uint32_t kVpc3DinBufferSm = 0x08;        // R: DIN buffer state
constexpr std::uint32_t kVpc3Mode1Reset = 0x09;         // W: mode register 1, reset bits
constexpr std::uint32_t kVpc3NewDinBufferCmd = 0x09;    // R: hands the filled input buffer to the chip
constexpr std::uint32_t kVpc3WdBaudControl = 0x0A;      // W: watchdog baud control value
constexpr std::uint32_t kVpc3DoutBufferSm = 0x0A;       // R: DOUT buffer state
constexpr std::uint32_t kVpc3MinTsdr = 0x0B;            // W: minimum station delay
constexpr std::uint32_t kVpc3NextDoutBufferCmd = 0x0B;  // R: gives the driver the newest output buffer
constexpr std::uint32_t kVpc3Mode2 = 0x0C;              // W: mode register 2
constexpr std::uint32_t kVpc3DiagBufferSm = 0x0C;       // R: diagnosis buffer state
constexpr std::uint32_t kVpc3NewDiagBufferCmd = 0x0D;   // R: hands the filled diagnosis buffer to the chip
constexpr std::uint32_t kVpc3UserPrmDataOk = 0x0E;      // R: answer to new parameter data
constexpr std::uint32_t kVpc3UserPrmDataNotOk = 0x0F;
constexpr std::uint32_t kVpc3UserCfgDataOk = 0x10;  // R: answer to new configuration data
constexpr std::uint32_t kVpc3UserCfgDataNotOk = 0x11;

// Organisational parameters (chip RAM from 0x16 on).
constexpr std::uint32_t kVpc3RamStart = 0x16;
constexpr std::uint32_t kVpc3StationAddress = 0x16;
constexpr std::uint32_t kVpc3SapListPtr = 0x17;
constexpr std::uint32_t kVpc3UserWdLow = 0x18;
constexpr std::uint32_t kVpc3UserWdHigh = 0x19;
constexpr std::uint32_t kVpc3DoutLength = 0x1A;
constexpr std::uint32_t kVpc3DoutPtr1 = 0x1B;  // 0x1B..0x1D: output buffers 1 to 3
constexpr std::uint32_t kVpc3DinLength = 0x1E;
constexpr std::uint32_t kVpc3DinPtr1 = 0x1F;  // 0x1F..0x21: input buffers 1 to 3
constexpr std::uint32_t kVpc3DiagLength1 = 0x24;
constexpr std::uint32_t kVpc3DiagLength2 = 0x25;
constexpr std::uint32_t kVpc3DiagPtr1 = 0x26;
constexpr std::uint32_t kVpc3DiagPtr2 = 0x27;
constexpr std::uint32_t kVpc3AuxLength1 = 0x28;
constexpr std::uint32_t kVpc3AuxLength2 = 0x29;
constexpr std::uint32_t kVpc3AuxSelect = 0x2A;
constexpr std::uint32_t kVpc3AuxPtr1 = 0x2B;
constexpr std::uint32_t kVpc3AuxPtr2 = 0x2C;
constexpr std::uint32_t kVpc3SsaLength = 0x2D;
constexpr std::uint32_t kVpc3SsaPtr = 0x2E;
constexpr std::uint32_t kVpc3PrmLength = 0x2F;
constexpr std::uint32_t kVpc3PrmPtr = 0x30;
constexpr std::uint32_t kVpc3CfgLength = 0x31;
constexpr std::uint32_t kVpc3CfgPtr = 0x32;
constexpr std::uint32_t kVpc3ReadCfgLength = 0x33;
constexpr std::uint32_t kVpc3ReadCfgPtr = 0x34;
constexpr std::uint32_t kVpc3RealNoAddChange = 0x39;
constexpr std::uint32_t kVpc3IdentLow = 0x3A;
constexpr std::uint32_t kVpc3IdentHigh = 0x3B;
constexpr std::uint32_t kVpc3SpecPrmLength = 0x3D;
constexpr std::uint32_t kVpc3SapList = 0x40;
constexpr std::uint32_t kVpc3BufferRam = 0x50;       // buffer RAM, 16-byte segments
constexpr std::uint32_t kVpc3BufferRamSize = 0xFB0;  // 4016 bytes
constexpr std::uint32_t kVpc3SegmentSize = 16;       // a pointer register holds offset / 16
constexpr std::uint32_t kVpc3FirstSegment = kVpc3BufferRam / kVpc3SegmentSize;

// Reset window (UIO map 1): the byte that drives the chip's reset line.
constexpr std::uint32_t kVpc3ResetOffset = 0x643;
constexpr std::uint8_t kVpc3ResetAssert = 0x24;
constexpr std::uint8_t kVpc3ResetRelease = 0x34;

// --- values written at initialisation -----------------------------------

constexpr std::uint8_t kVpc3AfterReset = 0x03;  // to 0x00 right after the reset
constexpr std::uint8_t kVpc3Mode2Value = 0x81;
constexpr std::uint8_t kVpc3Mode0LowValue = 0xC0;
constexpr std::uint8_t kVpc3Mode0HighValue = 0x27;
constexpr std::uint8_t kVpc3IntMaskLowValue = 0x41;
constexpr std::uint8_t kVpc3IntMaskHighValue = 0x03;
constexpr std::uint8_t kVpc3WdBaudControlValue = 0x10;
constexpr std::uint8_t kVpc3MinTsdrValue = 0x0B;
constexpr std::uint8_t kVpc3UserWdLowValue = 0xFF;
constexpr std::uint8_t kVpc3UserWdHighValue = 0x01;
constexpr std::uint8_t kVpc3SapListPtrValue = 0x04;  // the list at 0x40
constexpr std::uint8_t kVpc3SapListEmpty = 0xFF;
constexpr std::uint8_t kVpc3DiagStandardLength = 6;  // standard diagnosis bytes the chip fills

// Mode register 0 high byte: special parameter buffer mode.
constexpr std::uint8_t kVpc3Mode0HighSpecPrmBuf = 0x10;

// Mode register 1 set (0x08).
constexpr std::uint8_t kVpc3Mode1Start = 0x01;
constexpr std::uint8_t kVpc3Mode1Eoi = 0x02;
constexpr std::uint8_t kVpc3Mode1GoOffline = 0x04;
constexpr std::uint8_t kVpc3Mode1ResUserWd = 0x20;

// --- interrupt register bits (low byte at 0x02, high byte at 0x03) --------

constexpr std::uint8_t kVpc3IntLowGoLeaveDataEx = 0x02;
constexpr std::uint8_t kVpc3IntLowBaudDetect = 0x04;
constexpr std::uint8_t kVpc3IntLowWdDpTimeout = 0x08;
constexpr std::uint8_t kVpc3IntLowUserTimerClock = 0x10;
constexpr std::uint8_t kVpc3IntHighNewCfgData = 0x04;
constexpr std::uint8_t kVpc3IntHighNewPrmData = 0x08;
constexpr std::uint8_t kVpc3IntHighDiagBufferChanged = 0x10;
constexpr std::uint8_t kVpc3IntHighNewDoutData = 0x20;

// --- status register low byte (0x04) --------------------------------------

constexpr std::uint8_t kVpc3StatusOnline = 0x01;    // 1 while not offline
constexpr std::uint8_t kVpc3StatusDiagFlag = 0x04;  // the master has not fetched the diagnosis
constexpr std::uint8_t kVpc3StatusDpStateMask = 0x30;
constexpr std::uint8_t kVpc3DpStateWaitPrm = 0x00;
constexpr std::uint8_t kVpc3DpStateWaitCfg = 0x10;
constexpr std::uint8_t kVpc3DpStateDataEx = 0x20;
constexpr std::uint8_t kVpc3DpStateDpError = 0x30;
constexpr std::uint8_t kVpc3StatusWdStateMask = 0xC0;
constexpr std::uint8_t kVpc3WdStateBaudSearch = 0x00;
constexpr std::uint8_t kVpc3WdStateBaudControl = 0x40;
constexpr std::uint8_t kVpc3WdStateDpControl = 0x80;
// Status low bytes in wait-for-parameters after a master had the slave: the
// chip is restarted.
constexpr std::uint8_t kVpc3StatusRestart1 = 0x81;
constexpr std::uint8_t kVpc3StatusRestart2 = 0x85;

// Status register high byte (0x05): chip release in bits 7:4.
constexpr std::uint8_t kVpc3ReleaseB = 0xB;
constexpr std::uint8_t kVpc3ReleaseC = 0xC;
constexpr std::uint8_t kVpc3ReleaseD = 0xD;

// Buffer state registers: bits 5:4 name the buffer the driver owns (1..3).
constexpr std::uint8_t kVpc3BufferSmMask = 0x30;
// Diagnosis buffer state (0x0C): 01 in bits 1:0 / 3:2: buffer 1 / 2 with the driver.
constexpr std::uint8_t kVpc3DiagSmBuffer1Mask = 0x03;
constexpr std::uint8_t kVpc3DiagSmBuffer2Mask = 0x0C;
constexpr std::uint8_t kVpc3DiagSmBuffer1User = 0x01;
constexpr std::uint8_t kVpc3DiagSmBuffer2User = 0x04;
constexpr std::uint8_t kVpc3NewDiagAnswerMask = 0x03;

// Answers of the user parameter / configuration registers: 1 means another
// telegram arrived meanwhile (check again).
constexpr std::uint8_t kVpc3AnswerConflict = 1;

// --- driver limits ----------------------------------------------------------

constexpr std::uint8_t kVpc3MaxDin = 100;   // bytes to the master
constexpr std::uint8_t kVpc3MaxDout = 100;  // bytes from the master
constexpr std::uint8_t kVpc3PrmBufferLength = 64;
constexpr std::uint8_t kVpc3DiagBufferLength = 64;
constexpr std::uint8_t kVpc3CfgBufferLength = 64;
constexpr std::uint8_t kVpc3SsaBufferLength = 0;
constexpr std::uint8_t kVpc3MaxBufferLength = 244;  // upper bound of every buffer length
constexpr std::uint8_t kVpc3MinDiagBufferLength = 6;
constexpr std::uint8_t kVpc3MinPrmBufferLength = 7;
constexpr std::uint8_t kVpc3MinSsaBufferLength = 4;
constexpr int kVpc3ImageSize = 100;  // input and output images

// --- result codes of the initialisation -------------------------------------

constexpr std::uint8_t kVpc3Ok = 1;
constexpr std::uint8_t kVpc3ErrNotOffline = 0x10;
constexpr std::uint8_t kVpc3ErrAddress = 0x11;
constexpr std::uint8_t kVpc3ErrCalcIoLengths = 0x12;
constexpr std::uint8_t kVpc3ErrDoutLength = 0x13;
constexpr std::uint8_t kVpc3ErrDinLength = 0x14;
constexpr std::uint8_t kVpc3ErrDiagLength = 0x15;
constexpr std::uint8_t kVpc3ErrPrmLength = 0x16;
constexpr std::uint8_t kVpc3ErrSsaLength = 0x17;
constexpr std::uint8_t kVpc3ErrCfgLength = 0x18;
constexpr std::uint8_t kVpc3ErrMemory = 0x19;
constexpr std::uint8_t kVpc3ErrRamTest = 0xF4;
// Not a result of the chip: a bounded wait on a chip register ran out.
constexpr std::uint8_t kVpc3ErrTimeout = 0xF5;

// Station addresses of a DP slave.
constexpr std::uint8_t kVpc3MinStationAddress = 1;
constexpr std::uint8_t kVpc3MaxStationAddress = 125;

// --- run-time result codes ----------------------------------------------

// Parameter check: 1 accepted, 0x25 a DPV1 setting the slave does not support.
constexpr std::uint8_t kVpc3PrmOk = 1;
constexpr std::uint8_t kVpc3PrmErrDpv1 = 0x25;
// Configuration check: 2 a module matches, 1 refused.
constexpr std::uint8_t kVpc3CfgUpdate = 2;
constexpr std::uint8_t kVpc3CfgRefused = 1;
// Results of Vpc3_setUserDiag.
constexpr std::uint8_t kVpc3DiagOk = 1;
constexpr std::uint8_t kVpc3DiagErrBlock = 0x30;
constexpr std::uint8_t kVpc3DiagErrRevision = 0x31;
constexpr std::uint8_t kVpc3DiagErrNotFetched = 0x32;
constexpr std::uint8_t kVpc3DiagErrNoBuffer = 0x34;
constexpr std::uint8_t kVpc3DiagErrLength = 0x35;
constexpr std::uint8_t kVpc3DiagErrNoData = 0x36;

// Diagnosis kinds of Vpc3_sendDiag.
constexpr std::uint8_t kVpc3DiagAlarm = 1;
constexpr std::uint8_t kVpc3DiagUserSlot = 250;
constexpr std::uint8_t kVpc3DiagPrmRefused = 251;
constexpr std::uint8_t kVpc3DiagCfgOk = 253;
constexpr std::uint8_t kVpc3DiagCfgRefused = 254;
constexpr std::uint8_t kVpc3DiagReleased = 255;
// Status byte of a diagnosis (byte 0 of the diagnosis buffer).
constexpr std::uint8_t kVpc3DiagStatusNone = 0;
constexpr std::uint8_t kVpc3DiagStatusExt = 1;
constexpr std::uint8_t kVpc3DiagStatusStatic = 2;

// Driver flags.
constexpr std::uint32_t kVpc3FlagNewInput = 0x8000;
constexpr std::uint32_t kVpc3FlagNewOutput = 0x2000;
constexpr std::uint32_t kVpc3FlagCfgAccepted = 0x0400;

// Fatal reports: file number and lines.
constexpr int kVpc3FatalFile = 16;
constexpr int kVpc3FatalLineStart = 278;
constexpr int kVpc3FatalLineTestMain = 1064;

#endif
