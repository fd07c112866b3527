/*
 * Reads numbers one after another from a byte array, each read moving a shared position forward.
 * Every read goes through take, which checks the bounds, and assemble, which puts the bytes
 * together in the requested order. The overrun mark is never cleared, so a caller can do a series
 * of reads and check it once at the end.
 */
#include "Source_Com/CComBufferReader.h"

#include <cstring>

CComBufferReaderGeneral::~CComBufferReaderGeneral() = default;

bool CComBufferReaderGeneral::take(int count, const char** bytes)
{
    // Subtracting from the size avoids an overflow of position + count. With 10 bytes, position 8
    // and count 4, 8 > 6 refuses the read, and the position stays at 8.
    if (!m_data || count < 0 || m_position > m_data->size() - count) {
        m_overrun = true;
        return false;
    }
    *bytes = m_data->constData() + m_position;
    m_position += count;
    return true;
}

CComBufferReaderAsip::~CComBufferReaderAsip() = default;

namespace {
// Shifts the most significant byte in first, whatever the byte order of the machine. The bytes 01
// 02 give 258 for order 1 and 513 for order 2.
quint64 assemble(const char* bytes, int count, int byteOrder)
{
    quint64 value = 0;
    for (int i = 0; i < count; ++i) {
        const quint8 byte = static_cast<quint8>(bytes[byteOrder == 1 ? i : count - 1 - i]);
        value = (value << 8) | byte;
    }
    return value;
}
}

int CComBufferReaderAsip::valueSize(int typeCode)
{
    switch (typeCode) {
    case 1:
    case 2:
    case 5:
        return 1;
    case 3:
    case 6:
        return 2;
    case 4:
    case 7:
    case 8:
        return 4;
    case 17:
        return 8;
    default:
        return 0;
    }
}

double CComBufferReaderAsip::readValue(int typeCode, int byteOrder)
{
    const int size = valueSize(typeCode);
    // Returns without marking an overrun, so a wrong type or order looks like a stored 0.
    if (size == 0 || (byteOrder != 1 && byteOrder != 2))
        return 0.0;
    const char* bytes = nullptr;
    if (!take(size, &bytes))
        return 0.0;
    const quint64 raw = assemble(bytes, size, byteOrder);
    switch (typeCode) {
    case 1:
        return raw != 0 ? 1.0 : 0.0;
    case 2:
        return static_cast<qint8>(raw);
    case 3:
        // The cast restores the sign: FF FE in order 1 is 65534 as raw and -2 as the result.
        return static_cast<qint16>(raw);
    case 4:
        return static_cast<qint32>(raw);
    case 8: {
        const quint32 bits = static_cast<quint32>(raw);
        float value = 0;
        // Copies the bit pattern; a cast would convert the integer's value instead.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case 17: {
        double value = 0;
        std::memcpy(&value, &raw, sizeof value);
        return value;
    }
    // Reached by the unsigned types 5, 6 and 7; the others have returned already.
    default:
        return static_cast<double>(raw);
    }
}

CComTim96 CComBufferReaderAsip::readTimeStamp(int byteOrder, qint64* seconds)
{
    CComTim96 stamp{0, 0};
    if (seconds)
        *seconds = 0;
    if (byteOrder != 1 && byteOrder != 2)
        return stamp;
    const char* bytes = nullptr;
    if (remaining() < 12 || !take(12, &bytes)) {
        m_overrun = true;
        return stamp;
    }
    const qint64 secs = static_cast<qint64>(assemble(bytes, 8, byteOrder));
    // The stamp holds the seconds unsigned, so a negative time is readable only through the
    // seconds pointer.
    stamp.seconds = static_cast<quint64>(secs);
    stamp.microseconds = static_cast<quint32>(assemble(bytes + 8, 4, byteOrder));
    if (seconds)
        *seconds = secs;
    return stamp;
}

quint32 CComBufferReaderAsip::readUnsigned(int bytes, int byteOrder)
{
    // A single byte has no order, so byteOrder is checked only for 2 and 4 bytes.
    if ((bytes != 1 && bytes != 2 && bytes != 4) || (bytes > 1 && byteOrder != 1 && byteOrder != 2))
        return 0;
    const char* data = nullptr;
    if (!take(bytes, &data))
        return 0;
    return static_cast<quint32>(assemble(data, bytes, byteOrder == 2 ? 2 : 1));
}
