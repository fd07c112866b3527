// C_UiDataVisuPlotterScreen_Gui: the plotter screen, the one implementation
// of C_UiDataVisuPlotterScreen_Abstr. A Qwt plot on a black canvas with a
// dotted grid, the zoom navigator (C_UiDataVisuPlotterScreenNavigator) and
// the trigger point as a dashed yellow vertical line; around it the eight
// curve-control places, the place of the owning view's own controls and the
// group of buttons (help, view, save, scale correction) and check boxes
// (samples, trigger point, lines) of its designed form. Clicks are passed on
// as signals; setting a state through the interface emits nothing.
//
// The screen builds its form on itself and hands the form's outer layout to
// its parent widget, which then holds the whole form while the screen stays
// an empty child of it. A parent must be a widget without a layout; any
// other parent is reported and the form stays on the screen itself (as
// without a parent).
//
// Zoom: the zoom base grows with every curve shown (hideCurve never narrows
// it) and reaches left to the trigger point while it is shown; the view
// button fits base and view to all shown curves with a margin of 5 %. Data
// with bounds that are not finite numbers never reach the zoom base.
//
// Painting: a replot asks for a paint of the canvas, which Qt does once
// the event loop runs, so that the replots of one update (each curve shown,
// the zoom moved) cost one paint; grabbing the widget paints at once.
//
// Ownership: the screen owns the grid and the trigger marker; curves stay
// their callers' (the plot detaches its items when it goes, it never deletes
// them). GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreen_Abstr.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>

class C_UiDataVisuPlotterScreenNavigator;
class C_UiDataVisuPlotterScreen_Gui_ui;
class QMessageBox;
class QwtPlot;
class QwtPlotGrid;

class C_UiDataVisuPlotterScreen_Gui : public QWidget, public C_UiDataVisuPlotterScreen_Abstr
{
    Q_OBJECT
public:
    // Width of the help box in pixels.
    static constexpr int kHelpBoxWidth = 450;

    explicit C_UiDataVisuPlotterScreen_Gui(QObject* parent = nullptr);
    // Deletes the grid and the trigger marker; the form's widgets go with
    // the widget that holds them, the navigator with the plot's canvas.
    ~C_UiDataVisuPlotterScreen_Gui() override;

    bool isScaleCorrEnabled() const override;
    void setScaleCorrEnabled(bool enabled) override;
    bool isShowSamples() const override;
    void setShowSamples(bool show) override;
    bool isShowLines() const override;
    void setShowLines(bool show) override;
    bool isShowTriggerPt() const override;
    void setShowTriggerPt(bool show) override;
    void setCurveControlsEnabled(bool enabled) override;
    bool isCurveControlsEnabled() const override;
    void setSaveEnabled(bool enabled) override;
    bool isSaveEnabled() const override;

    void setAxisLabelAlignment(int axis, Qt::Alignment alignment) override;
    void setAxisLabelRotation(int axis, double degrees) override;
    // A range that is not minimum < maximum, a bound or step that is not a
    // finite number, a negative step or an unknown axis is refused and
    // reported. On the zoom axes the range becomes the view and the zoom
    // base (the zoom stack then holds the one rectangle).
    void setAxisScale(int axis, double minimum, double maximum, double step) override;
    void setAxisTitle(int axis, const QString& title) override;
    void setCanvasBackground(const QBrush& brush) override;
    void setItemVisible(QwtPlotItem* item, bool visible) override;
    void setTitle(const QString& title) override;

    QWidget* getFrameControlsSpecific() const override;
    QWidget* getFrameControlsCurve(unsigned int slot) const override;

    // A curve that is null, has fewer than two points or bounds that are
    // not finite numbers (refused and reported) is left as it is.
    void showCurve(QwtPlotCurve* curve, bool fit) override;
    void hideCurve(QwtPlotCurve* curve, bool fit) override;
    // Base and view become the union of the shown curves' bounds, widened by
    // 5 %, at least the navigator's minimum size and, when the trigger point
    // is shown, reaching left to it; without a shown curve nothing changes.
    void fitToCurves() override;
    // The navigator's zoom stack stands above its base.
    bool isZoomedIn() const override;
    void retranslate() override;

    void enableTriggerPoint(bool enable) override;
    void setTriggerPointPosition(double position) override;
    void showTriggerPoint(const bool* show) override;

    // What tests and the plotter read.
    QwtPlot* plot() const;
    // Defined beside the navigator's class: its guarded pointer needs it whole.
    C_UiDataVisuPlotterScreenNavigator* navigator() const;
    QwtPlotCurve* triggerMarker() const { return m_pTriggerMarker; }
    QList<QwtPlotItem*> shownCurves() const { return m_shownCurves; }
    double triggerPointPosition() const { return m_triggerPosition; }

    // Runs the help box (modal, no parent) and returns once it is closed;
    // installs `runner` and returns the one it replaces. Without one (the
    // default) the box runs with exec(). The box is deleted afterwards.
    using HelpBoxRunner = std::function<void(QMessageBox* box)>;
    static HelpBoxRunner setHelpBoxRunner(HelpBoxRunner runner);

public slots:
    void slotSwitchPresetView() override;
    void slotShowHelp();
    void slotScaleCorrEnbldChanged(bool shown);
    void resetScreen() override;

signals:
    void signalButtonHelpClicked();
    void signalButtonViewClicked();
    void signalButtonScaleCorrClicked(bool checked);
    void signalButtonSaveClicked();
    void signalCheckBoxSamplesClicked(bool checked);
    void signalCheckBoxLinesClicked(bool checked);
    void signalCheckBoxTrgPtClicked(bool checked);

protected slots:
    void slotZoomed(const QRectF& rect);

private:
    void preparePlot();
    void connectSignals();
    // Brings the zoom base (and with fit the view) up to date after a
    // curve was added or removed; rect null: the union of the shown curves.
    void updateZoom(bool added, const QRectF* rect, bool fit);
    void restoreView(const QRectF& view);
    void replot();

    double m_triggerPosition = 0.0;
    C_UiDataVisuPlotterScreen_Gui_ui* m_pUi = nullptr;
    QPointer<QwtPlot> m_pPlot;
    QwtPlotGrid* m_pGrid = nullptr;
    QPointer<C_UiDataVisuPlotterScreenNavigator> m_pNavigator;
    QwtPlotCurve* m_pTriggerMarker = nullptr;
    QList<QwtPlotItem*> m_shownCurves;
};
