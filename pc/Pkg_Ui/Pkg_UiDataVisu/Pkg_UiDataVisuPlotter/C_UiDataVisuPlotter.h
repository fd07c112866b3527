// C_UiDataVisuPlotter: shows one data log as up to eight curves over time.
// The plotter has no widget of its own: the object factory makes its plot
// screen (kind 5) with the plotter's parent and one curve control (kind 6)
// in each of the screen's eight curve places; the plotter keeps one curve
// per control in the slot's colour (cyan, darkRed, green, yellow, white,
// magenta, blue, lightGray), computes its points from the log and the
// control (y * gain * scale + offset; gain and offset only with scale
// correction) and carries out the screen's buttons and check boxes. Lines
// and samples are never both off.
//
// A control without channel (id -1) or whose channel the log does not hold
// has its curve hidden and emptied, so that no earlier log's data stays on
// screen.
//
// The curves read their points from the log (C_UiDataVisuPlotterCurveData):
// a log that only grew since the last update costs the new rows, with the
// curves' bounds widened by them; anything else starts the curves over.
// Another log (or none) empties the curves until the next update, so that
// no curve reads a log its caller may have deleted.
//
// Ownership: the log is the caller's. The plotter deletes its eight curves
// when it goes (hidden on the screen first while the screen lives), and the
// screen when it has no parent widget; the controls go with the screen.
// GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterCurveData.h"
#include "Source_Com/CComParamDef.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QRectF>
#include <QVector>

class C_ComDataLog;
class C_UiDataVisuPlotterControlsCurve_Abstr;
class C_UiDataVisuPlotterScreen_Abstr;
class CAppStorageTab;
class QwtPlotCurve;

class C_UiDataVisuPlotter : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSlotCount = 8;

    // parent: the widget that takes the screen's form (see the factory).
    // A screen or control the factory cannot make throws CException 20705.
    explicit C_UiDataVisuPlotter(QObject* parent = nullptr);
    ~C_UiDataVisuPlotter() override;

    // The colour of slot 0..7 (black for any other).
    static QColor slotColor(int slot);

    // Shows `log`; with apply its channels are offered and drawn, and the
    // view is fitted to its curves alone (the screen's fitToCurves).
    void setDataLog(C_ComDataLog* log, bool apply);
    // For a recording that grows (trending): its curves drawn again and,
    // unless the user has zoomed in, the view fitted to them as a new
    // recording is (the screen's fitToCurves).
    void followCurves();
    C_ComDataLog* getDataLog() const { return m_pDataLog; }
    void reset();
    void updateCurves(bool fit);
    void retranslate();
    void setScaleFactors(const CAppStorageTab* tab);
    void setChannelLists(const CComParamDefList& channels);
    // The channels a view records, offered in every drop-down before a log
    // holds them (none chosen): what the user chooses there is kept when a
    // log with those channels comes; a log without any of them gets the
    // default choice. An empty list offers nothing.
    void offerChannels(const CComParamDefList& channels);
    CComParamDefList getOfferedChannels() const { return m_offeredChannels; }
    void selectDefaultChannels(bool apply);
    CComParamDefList getSelectedChannels() const;
    void enableChannelSelection(bool enable);
    void enableTriggerPoint(bool enable);
    bool isTriggerPointShown() const;
    void updateTriggerPoint(const bool* show, const double* position);
    void resetScreen();
    void setVisibleArea(const QRectF& area, double xStep, double yStep);

    C_UiDataVisuPlotterScreen_Abstr* getScreen() const { return m_pScreen; }
    // The controls in slot order and the curve of each.
    QList<C_UiDataVisuPlotterControlsCurve_Abstr*> getControls() const { return m_controls; }
    QwtPlotCurve* getCurve(int slot) const;
    // Scale factor of (id, sub-id); 1.0 without entry.
    double getScaleFactor(int id, int subId) const;
    bool isBusy() const { return m_busy; }

signals:
    bool signalExportToFile(C_ComDataLog* log);

protected slots:
    void slotCurveSettingsChanged();
    void slotScaleCorrEnbldChanged(bool enabled);
    void slotExportData();
    void slotShowSamples(bool show);
    void slotShowLines(bool show);
    void slotShowTriggerPt(bool show);

private:
    QwtPlotCurve* createCurve(const QColor& color) const;
    void updateCurve(QwtPlotCurve* curve, const CComParamDef& channel, bool fit);
    // The curve's point data, made anew when someone replaced it.
    C_UiDataVisuPlotterCurveData* curveData(QwtPlotCurve* curve) const;
    // Empties every curve and forgets the times of the previous log.
    void unbindCurves();
    void connectSignals();

    QMap<C_UiDataVisuPlotterControlsCurve_Abstr*, QwtPlotCurve*> m_curves;
    QList<C_UiDataVisuPlotterControlsCurve_Abstr*> m_controls;
    C_UiDataVisuPlotterScreen_Abstr* m_pScreen = nullptr;
    C_ComDataLog* m_pDataLog = nullptr;
    // The relative times of the shown log, shared by the eight curves.
    C_UiDataVisuPlotterTimeAxis m_timeAxis;
    bool m_busy = true;
    QMap<QPair<qint32, quint32>, double> m_scaleFactors;
    CComParamDefList m_offeredChannels;
    // The screen as widget: null once Qt deleted it.
    QPointer<QObject> m_screenObject;
};
