// Numbers of the variable-length serial protocol of the older generator
// family: telegram layout, command codes, device status bytes, bounds and
// generator types. Named once here; the codec, the master and the profile
// catalogues use these names.
#pragma once

#include <QtGlobal>

namespace ComVl {

// Request: 0x08 | n, command, n data bytes, XOR of all bytes before.
constexpr quint8 kRequestHeader = 0x08;
constexpr int kRequestFrameBytes = 3;   // header, command, checksum
constexpr int kMaxWriteDataBytes = 4;
// Answer: 0x06, h, command, data, XOR of the bytes from h on.
constexpr quint8 kAnswerAck = 0x06;
constexpr quint8 kAcknowledge = 0x06;   // the PC's byte after a complete answer
constexpr quint8 kCountMask = 0x07;
constexpr quint8 kExtendedCount = 0x07; // count byte L follows the command
constexpr int kMaxExtendedCount = 127;  // L beyond this is refused
constexpr int kShortAnswerBytes = 4;    // 06, h, command, checksum
constexpr int kExtendedAnswerBytes = 5; // 06, h, command, L, checksum
constexpr int kHeaderOffset = 1;
constexpr int kCommandOffset = 2;
constexpr int kDataOffset = 3;
constexpr int kExtendedDataOffset = 4;
constexpr int kWideNumberBytes = 8;     // L of a 64-bit number
constexpr int kWriteStatusOffset = 3;

// Read commands have their top bit set; a command below it is a write, and
// its plain read telegram would be that command without data (0x02: power on).
constexpr quint8 kFirstReadCommand = 0x80;

// Commands the master sends itself.
constexpr quint8 kPowerOff = 0x01;
constexpr quint8 kPowerOn = 0x02;
constexpr quint8 kControl = 0x22;       // data byte 1 take, 0 release
constexpr quint8 kControlTake = 1;
constexpr quint8 kControlRelease = 0;
constexpr quint8 kResetErrors = 0x77;
constexpr quint8 kSaveFirst = 0x7C;
constexpr quint8 kSaveSecond = 0x7D;
constexpr quint8 kResetParameters = 0x7E;
constexpr quint8 kResetParametersAll = 2;
constexpr quint8 kStatusWord = 0xA2;
constexpr quint8 kControlOwner = 0x9B;
constexpr quint8 kControlOwnerPc = 1;
constexpr quint8 kAlarmCount = 0xD9;
constexpr quint8 kWarningCount = 0xEA;
constexpr quint8 kAlarms = 0xDA;
constexpr quint8 kWarnings = 0xEB;
constexpr quint8 kAlarmsFrom128 = 0x81;
constexpr quint8 kWarningsFrom128 = 0x92;
constexpr int kFirstMessageFrom128 = 128;
constexpr quint8 kWordAnswerA = 0xA2;   // 0xA2 and 0xA3 answer 16 bits
constexpr quint8 kWordAnswerB = 0xA3;
constexpr quint8 kBigEndian32 = 0x82;   // the one 32-bit answer high byte first

// Device status bytes of a write answer.
constexpr quint8 kStatusAccepted = 0;
constexpr quint8 kStatusPowerOn = 2;
constexpr quint8 kStatusOutOfRange = 4;
constexpr quint8 kStatusImpermissible = 5;
constexpr quint8 kStatusMessagePending = 7;
constexpr quint8 kStatusDataBytes = 9;
constexpr quint8 kStatusUnknownCommand = 0x22;
constexpr quint8 kStatusUnknownCommandB = 0x99;

// Generator types.
constexpr quint32 kType10 = 10;
constexpr quint32 kType11 = 11;
constexpr quint32 kType12 = 12;
constexpr quint32 kType13 = 13;
constexpr quint32 kType17 = 17; // reads 0x8F, 0xCE, 0xEC, 0xED indexed

// Message types, kinds and the forgiven failures: CComLegacySerialMaster.

} // namespace ComVl
