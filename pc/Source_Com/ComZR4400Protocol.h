// Numbers of the ZR4400 serial protocol: frame layout, groups and commands,
// status words, device types, the process image's parameter numbers and
// control bits. Named once here; the codec and the master use these names.
#pragma once

#include <QtGlobal>

namespace ComZR4400 {

// Frame: L, ~L, two address bytes, two more, group, command, data, checksum
// (sum of the bytes from offset 2 on, low 16 bits, high byte first).
constexpr int kLengthOffset = 0;
constexpr int kComplementOffset = 1;
constexpr int kSumStart = 2;
constexpr int kGroupOffset = 6;     // requests
constexpr int kCommandOffset = 7;   // requests
constexpr int kStatusOffset = 6;    // answers: status word, 2 bytes
constexpr int kAnswerCodeOffset = 8; // answers: group and command, or device type
constexpr int kNumberOffset = 8;    // requests: parameter number
constexpr int kAnswerNumberOffset = 10;
constexpr int kAnswerValueOffset = 12;
constexpr int kRequestValueOffset = 10;
constexpr int kChecksumSize = 2;
constexpr int kHeaderSize = 8; // L, ~L, 4 address bytes, 2 checksum bytes
constexpr quint8 kAddressHigh = 0xFF;
constexpr quint8 kAddressLow = 0x00;

constexpr quint8 kParameterGroup = 0x61;
constexpr quint8 kProcessGroup = 0x60;
constexpr quint8 kDeviceTypeCommand = 0x01;
constexpr quint8 kProcessCommand = 0x40;
constexpr quint8 kRead1 = 0x12;
constexpr quint8 kRead2 = 0x22;
constexpr quint8 kRead4 = 0x42;
constexpr quint8 kWrite1 = 0x11;
constexpr quint8 kWrite2 = 0x21;
constexpr quint8 kWrite4 = 0x41;

// Frame lengths (L).
constexpr int kReadRequestLength = 12;
constexpr int kDeviceTypeRequestLength = 10;
constexpr int kProcessRequestLength = 23;
constexpr int kReadAnswerBase = 14; // plus the value's width
constexpr int kWriteAnswerLength = 14;
constexpr int kDeviceTypeAnswerLength = 12;
constexpr int kProcessAnswerLength = 39;

// Process-data answer offsets.
constexpr int kActual1 = 10;
constexpr int kActual2 = 14;
constexpr int kActual3 = 18;
constexpr int kStatusByte1 = 22;
constexpr int kStatusByte2 = 23;
constexpr int kStatusByte3 = 24;
constexpr int kWord1 = 25;
constexpr int kWord2 = 27;
constexpr int kWord3 = 29;
constexpr int kActual4 = 31;
constexpr int kWord4 = 35;
// Process-data request: three set points of 4 bytes, then the control byte.
constexpr int kSetPointsOffset = 8;

// Status words.
constexpr quint16 kStatusDone = 0x4000;
constexpr quint16 kStatusTransmissionLength = 0x4001;
constexpr quint16 kStatusChecksum = 0x4002;
constexpr quint16 kStatusNotExecutable = 0x4004;
constexpr quint16 kStatusNoChannel = 0x4006;
constexpr quint16 kStatusEepromError = 0x4010;
constexpr quint16 kStatusEepromSlaveMode = 0x4020;
constexpr quint16 kStatusEepromDisabled = 0x4030;

// Device type codes a device-type answer may carry.
constexpr quint16 kDeviceTypes[] = {0x6101, 0x6802, 0x6804, 0x680A, 0x680C, 0x6902, 0x6904};

// Condensed status byte: bits taken from status bytes 1 and 2.
constexpr quint8 kStatusBit2 = 0x04;
constexpr quint8 kControlActiveBit = 0x08; // bit 3
constexpr quint8 kPowerOnBit = 0x10;       // bit 4
constexpr quint8 kStatusBit6 = 0x40;
constexpr quint8 kStatusBit7 = 0x80;

// Control byte bits.
constexpr quint8 kControlPowerOn = 0x02;    // bit 1
constexpr quint8 kControlErrorReset = 0x08; // bit 3
constexpr quint8 kControlRequested = 0x20;  // bit 5

// Parameter number classes (compared unsigned).
constexpr quint32 kLastDeviceParameter = 9000;
// 65000 on: local (CComLegacySerialMaster).
// Process image.
constexpr int kSetPoint1 = 9001;
constexpr int kSetPoint2 = 9002;
constexpr int kSetPoint3 = 9003;
constexpr int kControlByte = 9004;
constexpr int kActualValue1 = 9005;
constexpr int kActualValue2 = 9006;
constexpr int kActualValue3 = 9007;
constexpr int kStatusByte1Param = 9008;
constexpr int kStatusByte2Param = 9009;
constexpr int kStatusByte3Param = 9010;
constexpr int kStatusBytesParam = 9011;
constexpr int kActualWord1 = 9012;
constexpr int kActualWord2 = 9013;
constexpr int kActualWord3 = 9014;
constexpr int kActualValue4 = 9015;
constexpr int kActualWord4 = 9016;

// The forgiven failures: CComLegacySerialMaster.

} // namespace ComZR4400
