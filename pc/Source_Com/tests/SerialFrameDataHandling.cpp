// Framing, acknowledge and CRC of the service protocol's serial frames.
#include "Source_Com/CComAsipSerialMasterDataHandling.h"
#include "Source_Com/CComCrcCalculation.h"

#include <gtest/gtest.h>

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// An answer frame AA <address> L body CRC 55 with the CRC over its head and body.
QByteArray answerFrame(const QByteArray& body, char address = 0x01)
{
    // For the body 00 01 the result is AA 01 02 00 01, CRC low, CRC high, 55: eight bytes. The CRC
    // covers the start byte up to the end of the body. The length is one byte, so a body may have
    // at most 255.
    QByteArray f;
    f.append('\xAA').append(address).append(static_cast<char>(body.size())).append(body);
    const quint16 crc = CComCrcCalculation().calculate(f);
    return f.append(static_cast<char>(crc & 0xFF)).append(static_cast<char>(crc >> 8)).append('\x55');
}

TEST(SerialFrameCrc, CheckValueAndEmptyInput)
{
    CComCrcCalculation crc;
    // 0x29B1 is the well-known check value of the CRC-16 with polynomial 0x1021 and start value
    // 0xFFFF. Empty input gives the start value back.
    EXPECT_EQ(crc.calculate("123456789"), 0x29B1);
    EXPECT_EQ(crc.calculate(QByteArray()), 0xFFFF);
    EXPECT_EQ(crc.initialValue(), 0xFFFF);
    quint16 running = crc.initialValue();
    // Feeding single bytes through update must give the same result as one call over the whole
    // array.
    for (char c : QByteArray("123456789")) {
        running = crc.update(running, static_cast<quint8>(c));
    }
    EXPECT_EQ(crc.finalValue(running), 0x29B1);
}

TEST(SerialFrameBuild, TheReadRequestOf400Point1)
{
    // Framed in place: AA 02 goes in front, and the unit's own first byte 06 serves as the frame's
    // length. The CRC 0xB718 follows with its low byte first, then 55.
    QByteArray unit = hex("06 00 01 90 01 01 FF");
    CComAsipSerialMasterDataHandling().buildRequestFrame(unit);
    EXPECT_EQ(unit, hex("AA 02 06 00 01 90 01 01 FF 18 B7 55"));
}

TEST(SerialFrameAcknowledge, Table)
{
    struct Row
    {
        const char* bytes;
        E_ComErrorCode code;
        // What must remain in the buffer: an acknowledge is taken off, while a refusal or an
        // unknown byte stays. Empty input is no error.
        const char* left;
    } rows[] = {
        {"", TOOL_ERROR_COM_NONE, ""},
        {"06 AA", TOOL_ERROR_COM_NONE, "AA"},
        {"15 02", TOOL_ERROR_SERIAL_INCORRECT_LENGTH, "15 02"},
        {"15 03", TOOL_ERROR_SERIAL_INCORRECT_CHECKSUM, "15 03"},
        {"15 04", TOOL_ERROR_SERIAL_TIMEOUT_OR_NOT_ENOUGH_DATA, "15 04"},
        {"15 07", TOOL_ERROR_COM_UNKNOWN_BACKEND, "15 07"},
        {"15", TOOL_ERROR_COM_UNKNOWN_BACKEND, "15"},
        {"41 42", TOOL_ERROR_COM_UNKNOWN_BACKEND, "41 42"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        QByteArray bytes = hex(row.bytes);
        EXPECT_EQ(CComAsipSerialMasterDataHandling().checkAcknowledge(bytes), row.code);
        EXPECT_EQ(bytes, hex(row.left));
    }
}

TEST(SerialFrameParse, Table)
{
    QByteArray badCrc = answerFrame(hex("00 01"));
    // Index 5 is the low CRC byte, after three head and two body bytes.
    badCrc[5] = static_cast<char>(badCrc.at(5) ^ 0x10);
    QByteArray noStop = answerFrame(hex("00 01"));
    noStop.chop(1);
    QByteArray badStart = answerFrame(hex("00 01"));
    badStart[0] = '\xAB';
    // keep the CRC right for the changed start byte
    {
        // Recomputed over the changed head, so that the start byte is the one thing wrong with
        // this frame.
        QByteArray head = badStart.left(5);
        const quint16 crc = CComCrcCalculation().calculate(head);
        badStart = head.append(static_cast<char>(crc & 0xFF)).append(static_cast<char>(crc >> 8)).append('\x55');
    }
    QByteArray longer = answerFrame(hex("00 01"));
    // Changed after the CRC was computed, so the CRC is wrong too. The expected length error shows
    // that the length is judged first.
    longer[2] = 0x03; // L says 3, two body bytes came
    struct Row
    {
        const char* name;
        QByteArray frame;
        E_ComErrorCode code;
        QByteArray body;
    } rows[] = {
        {"good", answerFrame(hex("00 01")), TOOL_ERROR_COM_NONE, hex("00 01")},
        {"empty body", answerFrame(QByteArray()), TOOL_ERROR_COM_NONE, QByteArray()},
        {"address 02", answerFrame(hex("00 01"), 0x02), TOOL_ERROR_SERIAL_INCORRECT_ADDRESS, {}},
        {"wrong CRC", badCrc, TOOL_ERROR_SERIAL_CHECKSUM_ERROR, {}},
        {"stop byte missing", noStop, TOOL_ERROR_SERIAL_INCORRECT_STOP_BYTE, {}},
        {"start byte", badStart, TOOL_ERROR_SERIAL_INCORRECT_START_BYTE, {}},
        {"length", longer, TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR, {}},
        {"too short", hex("AA 01 00 55"), TOOL_ERROR_SERIAL_NO_MESSAGE_DATA, {}},
    };
    // Not const, because parsing replaces the frame by its body. After a failure the content is
    // not checked.
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CComAsipSerialMasterDataHandling().parseResponseFrame(row.frame), row.code);
        if (row.code == TOOL_ERROR_COM_NONE) {
            EXPECT_EQ(row.frame, row.body);
        }
    }
}

TEST(SerialFrameParse, LengthAndChecksum)
{
    CComAsipSerialMasterDataHandling handling;
    const QByteArray covered = hex("AA 01 02 00 01");
    const quint16 crc = CComCrcCalculation().calculate(covered);
    EXPECT_EQ(handling.checkLengthAndChecksum(covered, 2, crc), TOOL_ERROR_COM_NONE);
    // The CRC is right here, so the error can come only from the stated length 3 against two body
    // bytes.
    EXPECT_EQ(handling.checkLengthAndChecksum(covered, 3, crc), TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR);
    EXPECT_EQ(handling.checkChecksum(covered, static_cast<quint16>(crc ^ 1)), TOOL_ERROR_SERIAL_CHECKSUM_ERROR);
}

} // namespace
