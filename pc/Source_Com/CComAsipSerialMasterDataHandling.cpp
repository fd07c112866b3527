/*
 * Wraps a data unit into a request frame and takes acknowledge bytes and answer frames apart
 * again. The methods change the caller's array in place and report problems by error code. For an
 * answer, the acknowledge has to be removed first, because parseResponseFrame expects the start
 * byte at index 0.
 */
#include "Source_Com/CComAsipSerialMasterDataHandling.h"

void CComAsipSerialMasterDataHandling::buildRequestFrame(QByteArray& dataUnit) const
{
    // The address goes in before the start byte because each prepend pushes the earlier bytes
    // back. The unit 01 20 becomes AA 02 01 20; a CRC of 0x1234 then adds 34 12, and 55 ends the
    // frame. The length byte is taken as given.
    dataUnit.prepend(static_cast<char>(kRequestAddress));
    dataUnit.prepend(static_cast<char>(kStartByte));
    const quint16 crc = m_crc.calculate(dataUnit);
    dataUnit.append(static_cast<char>(crc & 0xFF));
    dataUnit.append(static_cast<char>(crc >> 8));
    dataUnit.append(static_cast<char>(kStopByte));
}

E_ComErrorCode CComAsipSerialMasterDataHandling::checkAcknowledge(QByteArray& received) const
{
    // Nothing received counts as success too, so the code alone does not show that an acknowledge
    // came.
    if (received.isEmpty()) {
        return TOOL_ERROR_COM_NONE;
    }
    const quint8 first = static_cast<quint8>(received.at(0));
    if (first == kAck) {
        received.remove(0, 1);
        return TOOL_ERROR_COM_NONE;
    }
    if (first == kNak && received.size() >= 2) {
        switch (static_cast<quint8>(received.at(1))) {
        case 2:
            return TOOL_ERROR_SERIAL_INCORRECT_LENGTH;
        case 3:
            return TOOL_ERROR_SERIAL_INCORRECT_CHECKSUM;
        case 4:
            return TOOL_ERROR_SERIAL_TIMEOUT_OR_NOT_ENOUGH_DATA;
        default:
            break;
        }
    }
    return TOOL_ERROR_COM_UNKNOWN_BACKEND;
}

E_ComErrorCode CComAsipSerialMasterDataHandling::checkChecksum(const QByteArray& bytes, quint16 receivedCrc) const
{
    return m_crc.calculate(bytes) == receivedCrc ? TOOL_ERROR_COM_NONE : TOOL_ERROR_SERIAL_CHECKSUM_ERROR;
}

E_ComErrorCode CComAsipSerialMasterDataHandling::checkLengthAndChecksum(const QByteArray& bytes, int length,
                                                                        quint16 receivedCrc) const
{
    // The 3 stands for start byte, address and length byte, which are still in front of the body.
    if (bytes.size() != length + 3) {
        return TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR;
    }
    return checkChecksum(bytes, receivedCrc);
}

E_ComErrorCode CComAsipSerialMasterDataHandling::parseResponseFrame(QByteArray& frame) const
{
    if (frame.size() < 6) {
        return TOOL_ERROR_SERIAL_NO_MESSAGE_DATA;
    }
    if (static_cast<quint8>(frame.at(frame.size() - 1)) != kStopByte) {
        return TOOL_ERROR_SERIAL_INCORRECT_STOP_BYTE;
    }
    // Example: AA 01 02 10 20 lo hi 55 has 8 bytes. Without stop byte and CRC 5 remain, which
    // matches length 2 + 3, and removing the first 3 leaves the body 10 20. From here on the array
    // is shortened even when a later check fails, so it cannot be parsed a second time.
    frame.chop(1);
    const quint16 crc = static_cast<quint16>(static_cast<quint8>(frame.at(frame.size() - 2)) |
                                             (static_cast<quint8>(frame.at(frame.size() - 1)) << 8));
    frame.chop(2);
    const E_ComErrorCode check = checkLengthAndChecksum(frame, static_cast<quint8>(frame.at(2)), crc);
    if (!comIsSuccess(check)) {
        return check;
    }
    if (static_cast<quint8>(frame.at(0)) != kStartByte) {
        return TOOL_ERROR_SERIAL_INCORRECT_START_BYTE;
    }
    if (static_cast<quint8>(frame.at(1)) != kAnswerAddress) {
        return TOOL_ERROR_SERIAL_INCORRECT_ADDRESS;
    }
    frame.remove(0, 3);
    return TOOL_ERROR_COM_NONE;
}
