/*
 * Serves curve points straight from a data log and keeps just enough state to notice whether the
 * log merely grew. The time axis has to be synced first: it binds the log, counts the usable times
 * and raises its generation when it starts over. Each curve's sync then takes log, count and
 * generation from the axis and scans the new rows, or all of them if the recorded state no longer
 * fits. After that, sample computes points on demand, while boundingRect works from the stored
 * limits alone.
 */
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterCurveData.h"

#include "Pkg_Com/Pkg_ComProtocols/Pkg_ComProtocolAsip/C_ComDataLog.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {
// The divisor of the relative times, as C_ComDataLog::getVectTimeStampsRelative
// chooses it for the stored time base.
double timeDivisor(const C_ComDataLog& log)
{
    qint64 base = log.m_timeBase;
    if (base == C_ComDataLog::kUseDisplayTimeUnit)
        base = log.getDisplayTimeUnit();
    // A base of zero would make every relative time a division by zero, so it counts as 1.
    if (base == 0)
        base = 1;
    return static_cast<double>(base);
}

bool sameSample(double a, double b)
{
    // NaN never equals itself; without the second test a log whose last known sample is NaN would
    // be scanned again on every sync.
    return a == b || (std::isnan(a) && std::isnan(b));
}
}

void C_UiDataVisuPlotterTimeAxis::restart(const C_ComDataLog* log, double divisor)
{
    m_pLog = log;
    m_divisor = divisor;
    m_first = 0;
    m_last = 0;
    m_stamps = 0;
    m_count = 0;
    m_ascending = true;
    m_lastTime = 0.0;
    // Curves compare this number with the one they stored, and so learn that their limits belong
    // to older times.
    ++m_generation;
}

void C_UiDataVisuPlotterTimeAxis::sync(const C_ComDataLog* log)
{
    if (!log) {
        // Repeated calls with null leave the generation alone once the axis is unbound.
        if (m_pLog || m_stamps != 0)
            restart(nullptr, 1.0);
        return;
    }
    const QVector<qint64>& stamps = log->m_timeStamps;
    const int n = stamps.size();
    const double divisor = timeDivisor(*log);
    // The size tests come before the element accesses, which keeps first() and at(m_stamps - 1)
    // within the vector. Only the first and last known stamps are compared, so a change between
    // them goes unnoticed.
    const bool appended = log == m_pLog && divisor == m_divisor && m_stamps > 0 && n >= m_stamps &&
                          stamps.first() == m_first && stamps.at(m_stamps - 1) == m_last;
    if (!appended)
        restart(log, divisor);
    if (n == 0)
        return;
    m_first = stamps.first();
    // Stamps 100, 110, 105, 120 with divisor 1 give the times 0, 10, 5: the third is still
    // counted, m_count stays 3 and the loop ends. Later stamps add nothing until a restart. An
    // equal stamp ends the times as well.
    for (int i = m_stamps; i < n && m_ascending; ++i) {
        const double time = static_cast<double>(stamps.at(i) - m_first) / m_divisor;
        m_count = i + 1;
        // The times end with the first that does not ascend.
        if (i > 0 && !(time > m_lastTime))
            m_ascending = false;
        m_lastTime = time;
    }
    m_stamps = n;
    m_last = stamps.at(n - 1);
}

double C_UiDataVisuPlotterTimeAxis::at(int i) const
{
    if (!m_pLog || i < 0 || i >= m_pLog->m_timeStamps.size())
        return 0.0;
    const QVector<qint64>& stamps = m_pLog->m_timeStamps;
    // The difference is taken in integers, so large absolute stamps lose no precision before the
    // division.
    return static_cast<double>(stamps.at(i) - stamps.first()) / m_divisor;
}

double C_UiDataVisuPlotterTimeAxis::triggerPosition() const
{
    if (!m_pLog || m_count == 0 || !m_ascending)
        return 0.0;
    return static_cast<double>(m_pLog->m_triggerOffset) / m_divisor;
}

const QVector<double>* C_UiDataVisuPlotterCurveData::samples() const
{
    if (!m_pLog || m_channelIndex < 0 || m_channelIndex >= m_pLog->m_channels.size())
        return nullptr;
    const C_ComDataLogChannel& channel = m_pLog->m_channels.at(m_channelIndex);
    // The position alone is not enough: if the log now holds another parameter there, the curve
    // gets no samples instead of foreign ones.
    return channel.m_paramDef == m_channel ? &channel.m_samples : nullptr;
}

void C_UiDataVisuPlotterCurveData::clear()
{
    m_pLog = nullptr;
    m_channel = CComParamDef();
    m_channelIndex = -1;
    m_size = 0;
    m_finite = true;
}

void C_UiDataVisuPlotterCurveData::rescan()
{
    m_size = 0;
    m_finite = true;
    // The reversed infinite limits let the first finite sample set both; if none comes, m_min
    // stays above m_max, which boundingRect checks.
    m_min = std::numeric_limits<double>::infinity();
    m_max = -std::numeric_limits<double>::infinity();
}

bool C_UiDataVisuPlotterCurveData::sync(const CComParamDef& channel, double gain, double scale, double offset)
{
    const C_ComDataLog* log = m_pAxis->log();
    int index = -1;
    if (log && channel.getId() != -1) {
        // The first channel of that parameter, as the log hands it out.
        for (int i = 0; i < log->m_channels.size() && index < 0; ++i) {
            if (log->m_channels.at(i).m_paramDef == channel)
                index = i;
        }
    }
    if (index < 0) {
        clear();
        return false;
    }
    const QVector<double>& values = log->m_channels.at(index).m_samples;
    // A row counts only if it has both a time and a sample, so the shorter of the two sets the
    // size.
    const int size = qMin(m_pAxis->count(), values.size());
    const bool appended = log == m_pLog && index == m_channelIndex && channel == m_channel &&
                          m_generation == m_pAxis->generation() && size >= m_size &&
                          (m_size == 0 || sameSample(values.at(m_size - 1), m_lastSample));
    m_pLog = log;
    m_channelIndex = index;
    m_channel = channel;
    m_generation = m_pAxis->generation();
    // New factors need no rescan, because the limits are kept for the raw samples and scaled in
    // boundingRect.
    m_gain = gain;
    m_scale = scale;
    m_offset = offset;
    if (!appended || m_size == 0)
        rescan();
    for (int i = m_size; i < size; ++i) {
        const double value = values.at(i);
        if (!std::isfinite(value)) {
            // Stays false until the next rescan, even if all later samples are finite.
            m_finite = false;
            continue;
        }
        if (value < m_min)
            m_min = value;
        if (value > m_max)
            m_max = value;
    }
    m_size = size;
    if (size > 0) {
        m_lastSample = values.at(size - 1);
        // The times ascend from 0 but for the last one shown, which may lie
        // anywhere (the first that does not ascend).
        const double last = m_pAxis->at(size - 1);
        // For the times 0, 10, 5 this gives left 0 and right 10, the last but one being the
        // largest; a last time of -5 would move left to -5.
        m_left = qMin(0.0, last);
        m_right = qMax(size > 1 ? m_pAxis->at(size - 2) : last, last);
    }
    return true;
}

QPointF C_UiDataVisuPlotterCurveData::sample(size_t i) const
{
    // Time comes from the axis and value from the curve's own log, so both must be bound to the
    // same one.
    const QVector<double>* values = m_pAxis->log() == m_pLog ? samples() : nullptr;
    const int row = static_cast<int>(i);
    if (!values || i >= static_cast<size_t>(values->size()) || row >= m_pLog->m_timeStamps.size())
        return QPointF();
    return QPointF(m_pAxis->at(row), values->at(row) * m_gain * m_scale + m_offset);
}

QRectF C_UiDataVisuPlotterCurveData::boundingRect() const
{
    if (m_size == 0)
        return QRectF(1.0, 1.0, -2.0, -2.0); // invalid, as Qwt gives it for no points
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The time range stays usable, while the NaN top and height let a caller recognise the bounds
    // as not finite.
    if (!m_finite || m_min > m_max)
        return QRectF(m_left, nan, m_right - m_left, nan);
    // Multiplying and adding keep the order of the samples, or reverse it
    // for a negative factor.
    double low = m_min * m_gain * m_scale + m_offset;
    double high = m_max * m_gain * m_scale + m_offset;
    // Samples from 1 to 3 with gain -2, scale 1 and offset 10 give low 8 and high 4; swapped, the
    // rectangle starts at 4 with height 4.
    if (low > high)
        std::swap(low, high);
    return QRectF(m_left, low, m_right - m_left, high - low);
}
