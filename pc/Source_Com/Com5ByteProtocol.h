// Numbers of the 5-byte serial protocol of the older generator family:
// telegram layout, answer bytes, command parameters and generator types.
// Named once here; the codec and the master use these names.
#pragma once

#include <QtGlobal>

namespace Com5Byte {

constexpr int kTelegramSize = 5;
constexpr int kChecksumIndex = 4;

// Answer byte 1 of a write.
constexpr quint8 kAccepted = 0x06;
constexpr quint8 kRefused = 0x15;

// Reads of a parameter up to this number add kReadOffset to the command.
constexpr int kReadOffsetLimit = 128;
constexpr int kReadOffset = 128;
// The command number a read of a parameter sends (its low eight bits go on
// the wire). Only commands with the top bit set are reads; the others are
// writes.
constexpr int readCommandOf(int parameter) { return parameter <= kReadOffsetLimit ? parameter + kReadOffset : parameter; }
constexpr bool isReadCommand(int command) { return (command & 0x80) != 0; }

// Message queries: byte 2 selects the list, byte 3 the entry.
constexpr quint8 kMessageHundreds = 0xE4;
constexpr quint8 kMessageUnits = 0xE5;
constexpr quint8 kCurrentAlarm = 0xDA;
constexpr int kSelectorList = 2; // list number that selects byte 2 = 1
constexpr quint8 kSelectorOfList2 = 0x01;

// Parameters the master writes or reads itself.
constexpr int kSaveParametersB = 22;    // types 18-20
constexpr int kAcknowledgeWrite = 65;   // message acknowledge word
constexpr int kCommandValue = 75;       // type 9
constexpr int kSaveParametersA = 76;    // types 9, 15
constexpr int kControl = 78;            // types 9, 15: 3 take, 1 release
constexpr int kPowerOnEdge = 79;        // types 18 (19: before a single write of 1)
constexpr int kPower = 80;              // 1 on, 0 off; error reset of types 9, 14-16
constexpr int kResetErrors = 81;        // types 18-20
constexpr int kAcknowledgeRead = 65;    // read with 0xC1
constexpr int kAcknowledgeReadAgain = 193;
constexpr int kControlWord = 206;       // 0xCE
constexpr int kStatusWord = 225;        // 0xE1
constexpr int kMessageCounts = 227;     // 0xE3

constexpr quint16 kControlTaken = 3;
constexpr quint16 kControlReleased = 1;
constexpr quint16 kAcknowledgeBit = 0x0004;
constexpr int kMessageHundredsFactor = 100;

// Generator types and their families.
constexpr quint32 kType9 = 9;
constexpr quint32 kType14 = 14;
constexpr quint32 kType15 = 15;
constexpr quint32 kType16 = 16;
constexpr quint32 kType18 = 18;
constexpr quint32 kType19 = 19;
constexpr quint32 kType20 = 20;

// Message types, kinds and the forgiven failures: CComLegacySerialMaster.

} // namespace Com5Byte
