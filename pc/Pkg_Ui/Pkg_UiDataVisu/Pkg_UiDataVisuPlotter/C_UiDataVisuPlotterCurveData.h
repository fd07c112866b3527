// The points of the plotter's curves, read straight from the shown data log
// instead of copied out of it, so that a log that grows by a few rows costs
// the plotter only those rows.
//
// C_UiDataVisuPlotterTimeAxis: the relative times of one log, (t(i) - t(0))
// divided by the log's time base (as C_ComDataLog::getVectTimeStampsRelative
// computes them, with the same cut after the first stamp that does not
// ascend). sync() checks only the stamps appended since the last call;
// another log, fewer stamps, another first or last known stamp or another
// divisor start the check over from the first stamp, and count as a new
// generation.
//
// C_UiDataVisuPlotterCurveData: the QwtSeriesData of one curve: point i is
// (time i, sample i * gain * scale + offset) of one channel of the log, for
// the rows that have both a time and a sample. Its bounding rectangle comes
// from the samples' minimum and maximum, kept up to date by sync() with the
// appended rows; a new time generation, another channel or a changed last
// sample scan the samples again. A sample that is not a finite number makes
// the bounds not finite (the screen refuses such a curve and reports it).
//
// The log stays the caller's and must outlive its binding (sync with null
// or clear() unbinds). size() and boundingRect() never read the log; sample()
// reads it and returns (0, 0) for a row the log no longer holds.
// GUI thread only.
#pragma once

#include "Source_Com/CComParamDef.h"

#include <QPointF>
#include <QRectF>

#include <qwt_series_data.h>

class C_ComDataLog;

class C_UiDataVisuPlotterTimeAxis
{
public:
    // Brings the times up to `log` (null: none).
    void sync(const C_ComDataLog* log);
    const C_ComDataLog* log() const { return m_pLog; }
    // Number of times up to and with the first that does not ascend.
    int count() const { return m_count; }
    // Time of row i (0 <= i < count()), from the log.
    double at(int i) const;
    // The log's trigger offset in the same unit, 0 when a stamp does not ascend.
    double triggerPosition() const;
    // Changes whenever the times start over.
    quint64 generation() const { return m_generation; }

private:
    void restart(const C_ComDataLog* log, double divisor);

    const C_ComDataLog* m_pLog = nullptr;
    double m_divisor = 1.0;
    qint64 m_first = 0;
    qint64 m_last = 0;
    int m_stamps = 0;       // stamps checked
    int m_count = 0;        // times shown
    bool m_ascending = true; // all checked stamps ascend
    double m_lastTime = 0.0;
    quint64 m_generation = 0;
};

class C_UiDataVisuPlotterCurveData : public QwtSeriesData<QPointF>
{
public:
    explicit C_UiDataVisuPlotterCurveData(const C_UiDataVisuPlotterTimeAxis* axis) : m_pAxis(axis) {}

    // Binds the curve to `channel` of the axis' log with the factors of its
    // points and brings it up to date; false (and emptied) when the log does
    // not hold that channel.
    bool sync(const CComParamDef& channel, double gain, double scale, double offset);
    void clear();

    size_t size() const override { return static_cast<size_t>(m_size); }
    QPointF sample(size_t i) const override;
    QRectF boundingRect() const override;

private:
    const QVector<double>* samples() const;
    void rescan();

    const C_UiDataVisuPlotterTimeAxis* m_pAxis;
    const C_ComDataLog* m_pLog = nullptr;
    CComParamDef m_channel;
    int m_channelIndex = -1;
    double m_gain = 1.0;
    double m_scale = 1.0;
    double m_offset = 0.0;
    int m_size = 0;
    // Minimum and maximum of the first m_size samples as recorded.
    double m_min = 0.0;
    double m_max = 0.0;
    bool m_finite = true;
    double m_lastSample = 0.0;
    // The range of the points' times.
    double m_left = 0.0;
    double m_right = 0.0;
    quint64 m_generation = 0;
};
