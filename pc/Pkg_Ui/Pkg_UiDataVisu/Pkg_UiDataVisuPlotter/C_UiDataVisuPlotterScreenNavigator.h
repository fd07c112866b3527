// C_UiDataVisuPlotterScreenNavigator: the zoom and pan navigation of the
// plotter screen's plot, a zoomer on the plot's canvas that also owns a
// panner and a magnifier.
//
// Bindings: a rectangle dragged with the left button zooms into it;
// backspace goes one step back on the zoom stack, space returns to the zoom
// base; the right button pans (yRight stays where it is), the wheel zooms
// by the factor 1.1 about the centre. A right click alone does nothing. The
// cursor position follows the mouse over the canvas as "x, y" on a
// translucent white background.
//
// Every zoom of the zoomer (a dragged rectangle, a step on the stack,
// resetZoom, applyZoomBase) is re-emitted once as signalZoomChanged with the
// new view; panning and the wheel move the scales without a zoom notice.
//
// A Qt child of the canvas: it goes with the plot. GUI thread only.
#pragma once

#include <QPointer>
#include <QRectF>

#include <qwt_plot_magnifier.h>
#include <qwt_plot_panner.h>
#include <qwt_plot_zoomer.h>
#include <qwt_text.h>

class C_UiDataVisuPlotterScreenNavigator : public QwtPlotZoomer
{
    Q_OBJECT
public:
    // Target of resetZoom: x and y from -1 to 99.
    static const QRectF kDefaultRect;
    // Joined into every base that applyZoomBase installs: x and y from -1
    // to 4.
    static const QRectF kMinimumRect;
    // applyZoomBase with widening scales width and height by this factor
    // about the centre.
    static constexpr double kWideningFactor = 1.05;
    // The wheel zooms by this factor per notch.
    static constexpr double kWheelFactor = 1.1;
    // Relative tolerance of the fuzzy comparisons of coversRect.
    static constexpr double kTolerance = 1e-12;

    // On the canvas of a plot (the plot is the canvas's parent widget);
    // does not replot.
    explicit C_UiDataVisuPlotterScreenNavigator(QWidget* canvas);
    // Deletes the panner and the magnifier when they still exist.
    ~C_UiDataVisuPlotterScreenNavigator() override;

    // Zooms to kDefaultRect and makes the resulting scale rectangle the
    // zoom base (the stack then holds that one rectangle); doReplot redraws
    // the plot before the base is taken.
    void resetZoom(bool doReplot);
    // Makes `rect` (widened by kWideningFactor with `widen`, then joined
    // with kMinimumRect) both the zoom base and the view. A rectangle with
    // a bound that is not a finite number is refused (reported, nothing
    // changes).
    void applyZoomBase(const QRectF& rect, bool widen, bool doReplot);
    // Makes `rect`, widened by kWideningFactor about its centre and at
    // least as wide and high as kMinimumRect (grown about its centre, not
    // joined with it: data far from the origin fills the plot), both the
    // zoom base and the view. Refused like applyZoomBase.
    void applyFittedBase(const QRectF& rect, bool doReplot);
    // Whether `base` covers `r`: plain containment (QRectF::contains)
    // without `tolerant`; with it, equality up to kTolerance also counts,
    // a flat `r` (height zero, a constant signal) counts when it lies
    // inside the base along x whatever its vertical position, and any other
    // `r` when its intersection with the base has its width and height up
    // to kTolerance.
    static bool coversRect(const QRectF& base, const QRectF& r, bool tolerant);

    // The plot picker's text for the position with a solid white background
    // at alpha 200.
    QwtText trackerText(const QPoint& position) const override;

    QwtPlotPanner* panner() const { return m_pPanner; }
    QwtPlotMagnifier* magnifier() const { return m_pMagnifier; }

signals:
    void signalZoomChanged(const QRectF& rect);

private:
    QPointer<QwtPlotPanner> m_pPanner;
    QPointer<QwtPlotMagnifier> m_pMagnifier;
};
