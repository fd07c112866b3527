// C_UiDataVisuPlotterScreen_Abstr: the interface through which the plotter
// and the views that own a plotter use the plotter screen (a plot with its
// grid, zoom navigation and trigger-point marker, the eight curve-control
// places, a place for the view's own controls and the screen's buttons and
// check boxes). C_UiDataVisuPlotterScreen_Gui is its implementation; users
// keep this pointer and cast it to the widget class to connect its signals.
//
// The interface holds the trigger-point flag: whether the trigger marker is
// shown. Axis ids are QwtPlot's (yLeft 0, yRight 1, xBottom 2, xTop 3).
// GUI thread only.
#pragma once

#include <QBrush>
#include <QString>
#include <Qt>

class QWidget;
class QwtPlotCurve;
class QwtPlotItem;

class C_UiDataVisuPlotterScreen_Abstr
{
public:
    C_UiDataVisuPlotterScreen_Abstr() = default;
    virtual ~C_UiDataVisuPlotterScreen_Abstr();
    C_UiDataVisuPlotterScreen_Abstr(const C_UiDataVisuPlotterScreen_Abstr&) = delete;
    C_UiDataVisuPlotterScreen_Abstr& operator=(const C_UiDataVisuPlotterScreen_Abstr&) = delete;

    // The check states and enables of the screen's controls; setting them
    // emits none of the screen's click signals.
    virtual bool isScaleCorrEnabled() const = 0;
    virtual void setScaleCorrEnabled(bool enabled) = 0;
    virtual bool isShowSamples() const = 0;
    virtual void setShowSamples(bool show) = 0;
    virtual bool isShowLines() const = 0;
    virtual void setShowLines(bool show) = 0;
    virtual bool isShowTriggerPt() const = 0;
    virtual void setShowTriggerPt(bool show) = 0;
    // The area of the eight curve controls, and with it every control in it.
    virtual void setCurveControlsEnabled(bool enabled) = 0;
    virtual bool isCurveControlsEnabled() const = 0;
    virtual void setSaveEnabled(bool enabled) = 0;
    virtual bool isSaveEnabled() const = 0;

    // The plot's axes, canvas and title; a screen without a plot ignores
    // them.
    virtual void setAxisLabelAlignment(int axis, Qt::Alignment alignment);
    virtual void setAxisLabelRotation(int axis, double degrees);
    // The visible range of an axis from minimum to maximum with a major
    // step (0: chosen by the plot); on the zoom axes (xBottom, yLeft) the
    // range also becomes the zoom base.
    virtual void setAxisScale(int axis, double minimum, double maximum, double step);
    virtual void setAxisTitle(int axis, const QString& title);
    virtual void setCanvasBackground(const QBrush& brush);
    // Shows or hides one plot item; the screen's state is not touched.
    virtual void setItemVisible(QwtPlotItem* item, bool visible);
    virtual void setTitle(const QString& title);

    // The place of the owning view's own controls.
    virtual QWidget* getFrameControlsSpecific() const = 0;
    // The place of the controls of curve slot 0 to 7; null for any other
    // slot.
    virtual QWidget* getFrameControlsCurve(unsigned int slot) const = 0;

    // Attaches a curve of at least two points and takes it into the zoom
    // base; fit also brings it into the view.
    virtual void showCurve(QwtPlotCurve* curve, bool fit) = 0;
    // Detaches a curve; fit keeps the view as it is otherwise restored.
    virtual void hideCurve(QwtPlotCurve* curve, bool fit) = 0;
    // Fits base and view to all shown curves.
    virtual void slotSwitchPresetView() = 0;
    // Fits base and view to all shown curves alone: what a new recording
    // shows first. A screen without a plot does what the view button does.
    virtual void fitToCurves();
    // Whether the user has zoomed in from the fitted view (a screen without
    // a plot never is).
    virtual bool isZoomedIn() const { return false; }
    // Detaches every curve and the trigger marker and resets the zoom.
    virtual void resetScreen() = 0;
    // Reads every text of the screen again from the text handler.
    virtual void retranslate() = 0;

    // Enables or disables the trigger point's check box (disabling a checked
    // box unchecks it) and shows the marker exactly when enable is true.
    virtual void enableTriggerPoint(bool enable) = 0;
    // The marker's time position; not finite positions are refused.
    virtual void setTriggerPointPosition(double position) = 0;
    // show null: applies the flag again; else the flag takes *show.
    virtual void showTriggerPoint(const bool* show) = 0;
    virtual bool isTriggerPointShown() const { return m_triggerPointShown; }

protected:
    bool m_triggerPointShown = false;
};
