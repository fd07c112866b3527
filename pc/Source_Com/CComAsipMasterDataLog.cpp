// Data-log reading of CComAsipMaster: the "SoftOszi" object and its parser.
//
// File: log type, byte order (1 most significant byte first, 2 least),
// trigger set type, trigger event type, trigger offset, sample rate (ns),
// trigger reserve, channel count n (16 bits), sample record size s (16
// bits), sample count m; n channel entries (index 16 bits, subindex, type);
// m samples of a 12-byte time stamp and one value per channel.
#include "Source_Com/CComAsipMaster.h"

#include "Pkg_Com/Pkg_ComProtocols/Pkg_ComProtocolAsip/C_ComDataLog.h"
#include "Source_Com/CComBufferReader.h"

#include <QFile>

#include <cstring>

namespace {
constexpr qint64 kHeaderBytes = 27;
constexpr qint64 kTimeStampBytes = 12;

template <bool BigEndian>
quint64 number(const quint8* p, int count)
{
    quint64 value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | p[BigEndian ? i : count - 1 - i];
    return value;
}

template <bool BigEndian>
double value(const quint8* p, int type)
{
    switch (type) {
    case 1:
        return p[0] != 0 ? 1.0 : 0.0;
    case 2:
        return static_cast<qint8>(p[0]);
    case 3:
        return static_cast<qint16>(number<BigEndian>(p, 2));
    case 4:
        return static_cast<qint32>(number<BigEndian>(p, 4));
    case 5:
        return p[0];
    case 6:
        return static_cast<double>(number<BigEndian>(p, 2));
    case 7:
        return static_cast<double>(number<BigEndian>(p, 4));
    case 8: {
        const quint32 bits = static_cast<quint32>(number<BigEndian>(p, 4));
        float f = 0;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    default: {
        const quint64 bits = number<BigEndian>(p, 8);
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    }
}

template <bool BigEndian>
void fillSamples(const quint8* p, qint64 samples, const QVector<int>& types, const QVector<double*>& columns,
                 qint64* stamps)
{
    const int channels = types.size();
    QVector<int> sizes(channels);
    for (int c = 0; c < channels; ++c)
        sizes[c] = CComBufferReaderAsip::valueSize(types.at(c));
    for (qint64 row = 0; row < samples; ++row) {
        const qint64 seconds = static_cast<qint64>(number<BigEndian>(p, 8));
        const qint64 micro = static_cast<qint64>(number<BigEndian>(p + 8, 4));
        stamps[row] = (seconds * 1000000 + micro) * 1000;
        p += kTimeStampBytes;
        for (int c = 0; c < channels; ++c) {
            columns.at(c)[row] = value<BigEndian>(p, types.at(c));
            p += sizes.at(c);
        }
    }
}
}

E_ComErrorCode CComAsipMaster::readDataLog(const QString& localPath, C_ComDataLog* dataLog)
{
    if (isFileTransferActive())
        return TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS;
    if (!dataLog)
        return TOOL_ERROR_PROTOCOL_UNINITIALIZED_POINTER;
    const E_ComErrorCode result = readDataTransferObject(QStringLiteral("SoftOszi"), localPath);
    if (!comIsSuccess(result))
        return result;
    return parseDataLogFile(localPath, dataLog);
}

E_ComErrorCode CComAsipMaster::parseDataLogFile(const QString& path, C_ComDataLog* dataLog)
{
    if (!dataLog)
        return TOOL_ERROR_PROTOCOL_UNINITIALIZED_POINTER;
    dataLog->m_channels.clear();
    dataLog->m_timeStamps.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return TOOL_ERROR_ETHERNET_OPEN_FILE_NOT_POSSIBLE;
    const QByteArray data = file.readAll();
    file.close();
    return parseDataLog(data, dataLog);
}

E_ComErrorCode CComAsipMaster::parseDataLog(const QByteArray& data, C_ComDataLog* dataLog)
{
    if (!dataLog)
        return TOOL_ERROR_PROTOCOL_UNINITIALIZED_POINTER;
    dataLog->m_channels.clear();
    dataLog->m_timeStamps.clear();
    CComBufferReaderAsip reader(&data);
    const quint8 logType = static_cast<quint8>(reader.readUnsigned(1, 1));
    const quint8 order = static_cast<quint8>(reader.readUnsigned(1, 1));
    const bool known = order == 1 || order == 2;
    const quint8 triggerSetType = known ? static_cast<quint8>(reader.readUnsigned(1, order)) : 0;
    const quint32 triggerEventType = reader.readUnsigned(4, order);
    const quint32 triggerOffset = reader.readUnsigned(4, order);
    const quint32 sampleRate = reader.readUnsigned(4, order);
    const quint32 triggerReserve = reader.readUnsigned(4, order);
    const qint64 channels = reader.readUnsigned(2, order);
    const qint64 sampleBytes = reader.readUnsigned(2, order);
    const qint64 samples = reader.readUnsigned(4, order);

    dataLog->m_logType = logType;
    dataLog->m_byteOrder = order;
    dataLog->m_triggerSetType = triggerSetType;
    dataLog->m_triggerEventType = triggerEventType;
    dataLog->m_triggerOffset = triggerOffset;
    dataLog->m_sampleRateNs = sampleRate;
    dataLog->m_triggerReserve = triggerReserve;

    if (!known || reader.overrun() || reader.position() != kHeaderBytes)
        return TOOL_ERROR_DATA_LOG_BLOCK_SIZE_ERROR;
    // The channel entries must be there before their types can be used.
    if (data.size() < kHeaderBytes + 4 * channels)
        return TOOL_ERROR_DATA_LOG_BLOCK_SIZE_ERROR;
    QList<C_ComDataLogChannel> parsed;
    qint64 rowBytes = kTimeStampBytes;
    for (qint64 i = 0; i < channels; ++i) {
        const int index = static_cast<int>(reader.readUnsigned(2, order));
        const int subindex = static_cast<int>(reader.readUnsigned(1, order));
        const int type = static_cast<int>(reader.readUnsigned(1, order));
        const int size = CComBufferReaderAsip::valueSize(type);
        if (size == 0)
            return TOOL_ERROR_DATA_LOG_BLOCK_SIZE_ERROR;
        rowBytes += size;
        parsed.append(C_ComDataLogChannel(CComParamDef(index, subindex, static_cast<CComVariant::E_Type>(type))));
    }
    // Sizes in 64 bits, from the channel types: the announced record size
    // and the file size must both agree.
    if (sampleBytes != rowBytes || static_cast<qint64>(data.size()) != kHeaderBytes + 4 * channels + samples * rowBytes)
        return TOOL_ERROR_DATA_LOG_BLOCK_SIZE_ERROR;
    // One pass over the samples, straight into the vectors. The size test
    // above guarantees every byte read here lies inside the data.
    QVector<qint64> stamps(static_cast<int>(samples));
    QVector<double*> columns;
    QVector<int> types;
    for (C_ComDataLogChannel& channel : parsed) {
        channel.m_samples.resize(static_cast<int>(samples));
        columns.append(channel.m_samples.data());
        types.append(static_cast<int>(channel.m_paramDef.getDataType()));
    }
    const auto* bytes = reinterpret_cast<const quint8*>(data.constData()) + kHeaderBytes + 4 * channels;
    if (order == 1)
        fillSamples<true>(bytes, samples, types, columns, stamps.data());
    else
        fillSamples<false>(bytes, samples, types, columns, stamps.data());
    dataLog->m_channels = parsed;
    dataLog->m_timeStamps = stamps;
    return TOOL_ERROR_COM_NONE;
}
