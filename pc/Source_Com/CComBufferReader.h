// Readers of a byte array at a running position. CComBufferReaderAsip reads
// the numbers of a device data-log file in the file's byte order (1 most
// significant byte first, 2 least significant first). A read past the end
// of the data reads nothing, gives 0 and marks the reader overrun.
#pragma once

#include "Source_Com/CComVariant.h"

#include <QByteArray>

class CComBufferReaderGeneral
{
public:
    // data must outlive the reader.
    explicit CComBufferReaderGeneral(const QByteArray* data) : m_position(0), m_data(data) {}
    virtual ~CComBufferReaderGeneral();

    int position() const { return m_position; }
    int remaining() const { return m_data ? m_data->size() - m_position : 0; }
    // A read wanted more bytes than were left.
    bool overrun() const { return m_overrun; }

protected:
    // count bytes at the position, or false (and overrun) when they are not there.
    bool take(int count, const char** bytes);

    int m_position;
    const QByteArray* m_data;
    bool m_overrun = false;
};

class CComBufferReaderAsip : public CComBufferReaderGeneral
{
public:
    explicit CComBufferReaderAsip(const QByteArray* data) : CComBufferReaderGeneral(data) {}
    ~CComBufferReaderAsip() override;

    // Types 1 (one byte, 0 or 1), 2-7, 8 (float), 17 (double); any other type
    // or byte order gives 0.0 and reads nothing.
    double readValue(int typeCode, int byteOrder);
    // 8 bytes of seconds (signed), then 4 bytes of microseconds.
    CComTim96 readTimeStamp(int byteOrder, qint64* seconds = nullptr);
    // An unsigned number of 1, 2 or 4 bytes.
    quint32 readUnsigned(int bytes, int byteOrder);
    // Bytes a value of the type takes in a sample; 0 when it cannot be read.
    static int valueSize(int typeCode);
};
