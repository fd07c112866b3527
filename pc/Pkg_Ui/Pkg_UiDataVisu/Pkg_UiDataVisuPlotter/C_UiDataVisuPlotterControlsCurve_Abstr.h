// C_UiDataVisuPlotterControlsCurve_Abstr: the interface through which the
// plotter reads and sets one curve's controls: the curve's colour, the
// channel of the data log it shows (from a list of selectable channels),
// its gain and Y offset (used while scale correction is on), and values
// that have no widget (the X offset and its step, the curve flag).
//
// The interface keeps every value itself; a widget that implements it holds
// the colour, gain and Y offset (with their steps) in its widgets instead,
// and takes the stored values only as its starting values. GUI thread only.
#pragma once

#include "Source_Com/CComParamDef.h"

#include <QColor>

class C_UiDataVisuPlotterControlsCurve_Abstr
{
public:
    C_UiDataVisuPlotterControlsCurve_Abstr() = default;
    virtual ~C_UiDataVisuPlotterControlsCurve_Abstr();
    C_UiDataVisuPlotterControlsCurve_Abstr(const C_UiDataVisuPlotterControlsCurve_Abstr&) = delete;
    C_UiDataVisuPlotterControlsCurve_Abstr& operator=(const C_UiDataVisuPlotterControlsCurve_Abstr&) = delete;

    virtual double getGain() const { return m_gain; }
    virtual void setGain(double gain) { m_gain = gain; }
    virtual double getGainStep() const { return m_gainStep; }
    virtual void setGainStep(double step) { m_gainStep = step; }
    virtual double getOffsetY() const { return m_offsetY; }
    virtual void setOffsetY(double offset) { m_offsetY = offset; }
    virtual double getOffsetYStep() const { return m_offsetYStep; }
    virtual void setOffsetYStep(double step) { m_offsetYStep = step; }
    // Selects the channel (a definition with id 0, or one not in the list,
    // selects none); notify lets the change signal follow.
    virtual void setCurrParam(const CComParamDef& channel, bool notify) = 0;
    // The selected channel; id -1 (sub-id 1, data type 0) when none is.
    virtual CComParamDef getCurrParam() const = 0;
    // A copy of the selectable channels.
    virtual CComParamDefList getChannelList() const = 0;
    virtual QColor getColor() const { return m_color; }
    virtual void setColor(const QColor& color) { m_color = color; }
    virtual bool isScaleCorrEnbl() const { return m_scaleCorrEnabled; }
    virtual void slotSetScaleCorrEnbl(bool enabled) { m_scaleCorrEnabled = enabled; }
    // The X offset and its step are kept only; nothing shows them.
    virtual double getOffsetX() const { return m_offsetX; }
    virtual void setOffsetX(double offset) { m_offsetX = offset; }
    virtual double getOffsetXStep() const { return m_offsetXStep; }
    virtual void setOffsetXStep(double step) { m_offsetXStep = step; }
    virtual bool isCurveFlagSet() const { return m_curveFlag; }
    virtual void setCurveFlag(bool set) { m_curveFlag = set; }
    // The selectable channels, in order; selects none.
    virtual void setChannelList(const CComParamDefList& channels) = 0;
    virtual void retranslate() = 0;
    virtual void setChannelSelectionEnabled(bool enabled) = 0;

protected:
    int m_currChannelIndex = 0;
    double m_offsetX = 0.0;
    double m_offsetXStep = 1.0;
    double m_offsetY = 0.0;
    double m_offsetYStep = 1.0;
    double m_gain = 1.0;
    double m_gainStep = 0.1;
    bool m_curveFlag = true;
    bool m_scaleCorrEnabled = false;
    QColor m_color = QColor(Qt::black);
    CComParamDefList m_channels;
};
