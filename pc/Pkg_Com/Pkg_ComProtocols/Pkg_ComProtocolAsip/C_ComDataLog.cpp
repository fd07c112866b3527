/*
 * Keeps a recording as one list of time stamps and one sample list per channel, where sample i
 * belongs to stamp i. Received values come in through appendReceivedValues, which turns the
 * protocol time into nanoseconds, and appendValues, which adds the row and adds or removes
 * channels as its flags say. For display, getVectTimeStampsRelative scales the stamps to a chosen
 * or derived unit, and correctBlanking puts zero samples into long gaps. The methods that change
 * rows must keep all lists equally long.
 */
#include "Pkg_Com/Pkg_ComProtocols/Pkg_ComProtocolAsip/C_ComDataLog.h"

#include "Source_Com/ComErrorReport.h"

#include <QDateTime>

#include <algorithm>

namespace {
constexpr int kGuiUnexpectedValue = 20751;
}

// With this time base the display unit is derived from the recorded span until another base is
// stored.
C_ComDataLog::C_ComDataLog()
    : m_byteOrder(0)
    , m_logType(0)
    , m_triggerEventType(0)
    , m_triggerOffset(0)
    , m_triggerReserve(0)
    , m_sampleRateNs(0)
    , m_triggerSetType(0)
    , m_timeBase(kUseDisplayTimeUnit)
{
}

C_ComDataLog::~C_ComDataLog() = default;

qint64 C_ComDataLog::getDisplayTimeUnit() const
{
    const qint64 base = m_timeBase;
    // A stored time base is the unit of the relative times, so it is also
    // the unit shown: a long recording is not titled in a smaller one.
    if (base != kUseDisplayTimeUnit)
        return base;
    // The span is in nanoseconds, u in microseconds and s in whole seconds. The largest fitting
    // unit wins: hours from 5 hours, minutes from 5 minutes, seconds from 30 seconds. A span of 45
    // seconds gives s = 45 and so the unit 1000000000, one second.
    const qint64 span = m_timeStamps.isEmpty() ? 0 : m_timeStamps.last() - m_timeStamps.first();
    const qint64 u = span / 1000;
    const qint64 s = u / 1000000;
    if (s >= 18000)
        return 3600000000000LL;
    if (s >= 300)
        return 60000000000LL;
    if (s >= 30)
        return 1000000000LL;
    if (u > 2000999)
        return 1000000;
    if (u > 2000)
        return 1000;
    return 1;
}

// Returns times counted from the first stamp in units of base; the trigger position is in the same
// unit and stays 0.0 when the list is empty or ends early.
QVector<double> C_ComDataLog::getVectTimeStampsRelative(qint64 base, double* triggerPosition) const
{
    QVector<double> result;
    if (triggerPosition)
        *triggerPosition = 0.0;
    if (m_timeStamps.isEmpty())
        return result;
    // The stored base is resolved first because it may itself ask for the display unit, which the
    // next step handles.
    if (base == kUseStoredTimeBase)
        base = m_timeBase;
    if (base == kUseDisplayTimeUnit)
        base = getDisplayTimeUnit();
    // Prevents a division by zero.
    if (base == 0)
        base = 1;
    const double divisor = static_cast<double>(base);
    result.reserve(m_timeStamps.size());
    for (int i = 0; i < m_timeStamps.size(); ++i) {
        const double relative = static_cast<double>(m_timeStamps.at(i) - m_timeStamps.first()) / divisor;
        result.append(relative);
        // Stops at the first stamp that does not increase, with that stamp included: 0, 10, 10, 20
        // with base 10 gives 0, 1, 1. Callers must therefore not expect as many results as stamps.
        if (i > 0 && !(relative > result.at(i - 1)))
            return result;
    }
    if (triggerPosition)
        *triggerPosition = static_cast<double>(m_triggerOffset) / divisor;
    return result;
}

// Changes the stamps in place with integer division, so 1999 becomes 1 and a second call scales
// them again.
void C_ComDataLog::divideTimeStampsBy1000()
{
    for (qint64& stamp : m_timeStamps)
        stamp /= 1000;
}

CComParamDefList C_ComDataLog::getChannelParamDefs() const
{
    CComParamDefList list;
    for (const C_ComDataLogChannel& channel : m_channels)
        list.append(channel.m_paramDef);
    return list;
}

// The pointer leads into the channel list, so it must not be kept across calls that add or remove
// channels; null means no channel matches.
QVector<double>* C_ComDataLog::getChannelSamples(const CComParamDef& definition)
{
    for (C_ComDataLogChannel& channel : m_channels) {
        if (channel.m_paramDef == definition)
            return &channel.m_samples;
    }
    return nullptr;
}

// Names are looked up by id and sub-id; a channel without an entry keeps its description.
void C_ComDataLog::setChannelNames(const QMap<QPair<qint32, quint32>, QString>& names)
{
    for (C_ComDataLogChannel& channel : m_channels) {
        const auto key = qMakePair(static_cast<qint32>(channel.m_paramDef.getId()),
                                   static_cast<quint32>(channel.m_paramDef.getSubId()));
        const auto found = names.constFind(key);
        if (found != names.constEnd())
            channel.m_paramDef.setDescription(found.value());
    }
}

// The channels and their definitions stay, so recording can go on with the same set.
void C_ComDataLog::clearSamples()
{
    for (C_ComDataLogChannel& channel : m_channels)
        channel.m_samples.clear();
    m_timeStamps.clear();
}

void C_ComDataLog::correctBlanking()
{
    // All channels are checked before anything is inserted, so a size mismatch leaves the log
    // unchanged.
    for (int i = 0; i < m_channels.size(); ++i) {
        if (m_channels.at(i).m_samples.size() != m_timeStamps.size()) {
            comReportError(QStringLiteral("Pkg_Com\\Pkg_ComProtocols\\Pkg_ComProtocolAsip\\C_ComDataLog"),
                           QStringLiteral("correctBlanking"), 0, kGuiUnexpectedValue,
                           QStringLiteral("DataLog channel %1 differs in size (%2)").arg(i).arg(m_channels.at(i).m_samples.size())
                               + QStringLiteral(" from number of time stamps (%3).").arg(m_timeStamps.size()));
            return;
        }
    }
    // The list may be shorter than the stamps when they stop increasing; later rows are then not
    // examined.
    const QVector<double> relative = getVectTimeStampsRelative(1000);
    if (relative.size() < 2)
        return;
    QVector<qint64> gaps(relative.size(), 0);
    qint64 smallest = 3600000000LL;
    for (int i = 1; i < relative.size(); ++i) {
        gaps[i] = static_cast<qint64>((relative.at(i) - relative.at(i - 1)) / 1000.0);
        smallest = std::min(smallest, gaps.at(i));
    }
    const qint64 period = m_sampleRateNs != 0 ? static_cast<qint64>(m_sampleRateNs) : smallest * 1000;
    const qint64 limit = 2000 * period;
    // The gaps are indexed by the old rows, so the old stamps are kept while m_timeStamps grows.
    const QVector<qint64> stamps = m_timeStamps;
    // Counts rows already inserted: gaps before old rows 3 and 5 put their pairs at 3 and 4, then
    // at 7 and 8.
    int offset = 0;
    for (int i = 1; i < relative.size(); ++i) {
        if (gaps.at(i) <= limit)
            continue;
        for (C_ComDataLogChannel& channel : m_channels) {
            channel.m_samples.insert(i + offset, 0.0);
            channel.m_samples.insert(i + offset, 0.0);
        }
        m_timeStamps.insert(i + offset, stamps.at(i - 1) + period);
        m_timeStamps.insert(i + offset + 1, stamps.at(i) - period);
        offset += 2;
    }
}

// Adds one row. With channels A and B, five rows so far and values for A and C, ignoreNew off and
// fillMissing on, C starts with five zeros and its value, B gets 0.0, and all three end with six
// samples.
void C_ComDataLog::appendValues(const CComParamValList& values, bool ignoreNew, bool fillMissing, qint64 timeStamp)
{
    const CComParamDefList fixed = getChannelParamDefs();
    QList<CComParamDef> waiting = fixed;
    QList<CComParamDef> seen;
    bool appended = false;
    for (const CComParamVal& value : values) {
        const CComParamDef definition = value.getParamDef();
        // The first value of a definition counts; a second sample in the same row would shift the
        // channel against the stamps.
        if (seen.contains(definition))
            continue;
        seen.append(definition);
        const int index = fixed.indexOf(definition);
        C_ComDataLogChannel* target = nullptr;
        if (index < 0) {
            if (ignoreNew)
                continue;
            C_ComDataLogChannel channel(CComParamDef(definition.getId(), definition.getSubId(), value.getDataType(),
                                                     definition.getDescription()));
            // Zeros stand for the rows recorded before this channel appeared.
            channel.m_samples.fill(0.0, m_timeStamps.size());
            m_channels.append(channel);
            // Taken after the append, which may move the channels in memory.
            target = &m_channels.last();
        } else {
            // The fixed list may name a channel removed below; look it up
            // by definition in the current list.
            for (C_ComDataLogChannel& channel : m_channels) {
                if (channel.m_paramDef == definition) {
                    target = &channel;
                    break;
                }
            }
            waiting.removeOne(definition);
            if (!target)
                continue;
        }
        CComParamVal copy(value);
        copy.convertValueTo(CComVariant::float64);
        target->m_samples.append(copy.getValue().toFloat64());
        appended = true;
    }
    // What is left in waiting are the channels that got no value in this row.
    for (const CComParamDef& definition : waiting) {
        for (int i = 0; i < m_channels.size(); ++i) {
            if (!(m_channels.at(i).m_paramDef == definition))
                continue;
            if (fillMissing) {
                m_channels[i].m_samples.append(0.0);
                // Filled zeros count as a row too, so an empty value list with fillMissing still
                // adds a stamp if channels exist.
                appended = true;
            } else {
                m_channels.removeAt(i);
            }
            // Leaving the loop right after the removal keeps the shifted indices from mattering.
            break;
        }
    }
    // The stamp comes last because new channels are filled up to the old stamp count, and without
    // samples none is added.
    if (appended)
        m_timeStamps.append(timeStamp);
}

void C_ComDataLog::appendReceivedValues(const CComParamValList& values, bool ignoreNew, bool fillMissing,
                                        const CComTim96& timeStamp)
{
    CComTim96 stamp = timeStamp;
    // An all-zero time is replaced by the host clock: 1336053727125 ms becomes 1336053727 seconds
    // and 125000 microseconds.
    if (stamp.seconds == 0 && stamp.microseconds == 0) {
        const qint64 ms = QDateTime::currentMSecsSinceEpoch();
        stamp.seconds = static_cast<quint64>(ms / 1000);
        stamp.microseconds = static_cast<quint32>((ms % 1000) * 1000);
    }
    appendValues(values, ignoreNew, fillMissing, static_cast<qint64>(CComVariant::tim96ToMicroseconds(stamp) * 1000));
}

void C_ComDataLog::appendReceivedValues(const CComParamValList& values, bool ignoreNew, bool fillMissing,
                                        const CComTim48& timeStamp)
{
    qint64 nanoseconds = 0;
    if (timeStamp.seconds == 0 && timeStamp.nanoseconds == 0) {
        // The full current time: 16-bit seconds would wrap every 18 hours.
        nanoseconds = QDateTime::currentMSecsSinceEpoch() * 1000000;
    } else {
        nanoseconds = static_cast<qint64>(CComVariant::tim48ToNanoseconds(timeStamp));
    }
    appendValues(values, ignoreNew, fillMissing, nanoseconds);
}
