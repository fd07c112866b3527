/*
 * Sets up mouse and key navigation on a plot canvas and installs zoom bases computed from data.
 * The zoomer handles dragged rectangles and the zoom stack, while a separate panner and magnifier
 * take the right button and the wheel. The three methods that set a base share one order: zoom to
 * the target first, then setZoomBase, which takes the scales as they are at that moment.
 * coversRect is independent of this state and tells whether a base already has room for a
 * rectangle.
 */
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreenNavigator.h"

#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/DataVisuPlotterReport.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include <QBrush>
#include <QColor>
#include <QPen>

#include <qwt_picker_machine.h>
#include <qwt_plot.h>

#include <algorithm>
#include <cmath>

namespace {
const QString kNavigatorSource =
    QStringLiteral("Pkg_Ui\\Pkg_UiDataVisu\\Pkg_UiDataVisuPlotter\\C_UiDataVisuPlotterScreenNavigator");
// Alpha of the tracker text's white background.
constexpr int kTrackerBackgroundAlpha = 200;

// a and b equal up to the tolerance, relative to the smaller magnitude.
bool fuzzyEqual(double a, double b)
{
    // Around 100 the tolerance is 1e-10; if either value is zero it is zero too, and only exact
    // equality passes.
    return std::fabs(a - b) <= C_UiDataVisuPlotterScreenNavigator::kTolerance * std::min(std::fabs(a), std::fabs(b));
}
}

const QRectF C_UiDataVisuPlotterScreenNavigator::kDefaultRect(-1.0, -1.0, 100.0, 100.0);
const QRectF C_UiDataVisuPlotterScreenNavigator::kMinimumRect(-1.0, -1.0, 5.0, 5.0);

C_UiDataVisuPlotterScreenNavigator::C_UiDataVisuPlotterScreenNavigator(QWidget* canvas)
    : QwtPlotZoomer(canvas, false)
{
    setStateMachine(new QwtPickerDragRectMachine());
    setKeyPattern(KeyHome, Qt::Key_Space, Qt::NoModifier);
    // Qwt would otherwise use this pattern to return to the zoom base, in conflict with the panner
    // on the right button.
    setMousePattern(MouseSelect2, Qt::NoButton, Qt::NoModifier);
    setKeyPattern(KeyUndo, Qt::Key_Backspace, Qt::NoModifier);
    setRubberBandPen(QPen(Qt::white));
    setTrackerMode(AlwaysOn);
    setTrackerPen(QPen(Qt::black));

    m_pPanner = new QwtPlotPanner(canvas);
    m_pPanner->setAxisEnabled(QwtPlot::yRight, false);
    m_pPanner->setMouseButton(Qt::RightButton, Qt::NoModifier);

    m_pMagnifier = new QwtPlotMagnifier(canvas);
    m_pMagnifier->setWheelFactor(kWheelFactor);
    // The magnifier also reacts to a mouse button by default; without one it leaves dragging to
    // the zoomer and the panner.
    m_pMagnifier->setMouseButton(Qt::NoButton);

    // String-based connections are matched at run time, so a signature that does not fit shows up
    // only in this result.
    if (!connect(this, SIGNAL(zoomed(const QRectF&)), this, SIGNAL(signalZoomChanged(const QRectF&))))
        dataVisuPlotterReport(kNavigatorSource, QStringLiteral("C_UiDataVisuPlotterScreenNavigator"), __LINE__,
                              TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
}

C_UiDataVisuPlotterScreenNavigator::~C_UiDataVisuPlotterScreenNavigator()
{
    // The QPointers turn null if the canvas has already destroyed these objects, and deleting null
    // does nothing.
    delete m_pPanner;
    delete m_pMagnifier;
}

void C_UiDataVisuPlotterScreenNavigator::resetZoom(bool doReplot)
{
    // The zoom must come first: setZoomBase reads the current scales and would otherwise keep the
    // old view as base.
    zoom(kDefaultRect);
    setZoomBase(doReplot);
}

void C_UiDataVisuPlotterScreenNavigator::applyZoomBase(const QRectF& rect, bool widen, bool doReplot)
{
    // Checked before anything is touched, so the NaN bounds of a curve with non-finite samples
    // leave view and stack as they were.
    if (!std::isfinite(rect.left()) || !std::isfinite(rect.top()) || !std::isfinite(rect.width()) ||
        !std::isfinite(rect.height())) {
        dataVisuPlotterReport(kNavigatorSource, QStringLiteral("applyZoomBase"), __LINE__,
                              TOOL_ERROR_GUI_UNEXPECTED_VALUE, QStringLiteral("zoom base without finite bounds"));
        return;
    }
    QRectF r = rect;
    if (widen) {
        const double width = rect.width() * kWideningFactor;
        const double height = rect.height() * kWideningFactor;
        // A rectangle from (0, 0) sized 100 by 20 becomes 105 by 21 from (-2.5, -0.5); joined with
        // kMinimumRect, it then starts at (-2.5, -1) and still ends at (102.5, 20.5).
        r = QRectF(rect.left() + rect.width() / 2.0 - width / 2.0, rect.top() + rect.height() / 2.0 - height / 2.0,
                   width, height);
    }
    r = r.united(kMinimumRect);
    zoom(r);
    setZoomBase(doReplot);
}

void C_UiDataVisuPlotterScreenNavigator::applyFittedBase(const QRectF& rect, bool doReplot)
{
    if (!std::isfinite(rect.left()) || !std::isfinite(rect.top()) || !std::isfinite(rect.width()) ||
        !std::isfinite(rect.height())) {
        dataVisuPlotterReport(kNavigatorSource, QStringLiteral("applyFittedBase"), __LINE__,
                              TOOL_ERROR_GUI_UNEXPECTED_VALUE, QStringLiteral("zoom base without finite bounds"));
        return;
    }
    // Negative widths or heights are turned positive first; otherwise the minimum size would
    // replace them and the real extent would be lost.
    const QRectF normal = rect.normalized();
    const double width = std::max(normal.width() * kWideningFactor, kMinimumRect.width());
    // A flat signal at y 50 has height 0 and gets the minimum of 5, so the view runs from 47.5 to
    // 52.5 with the signal in the middle.
    const double height = std::max(normal.height() * kWideningFactor, kMinimumRect.height());
    const QPointF centre = normal.center();
    zoom(QRectF(centre.x() - width / 2.0, centre.y() - height / 2.0, width, height));
    setZoomBase(doReplot);
}

bool C_UiDataVisuPlotterScreenNavigator::coversRect(const QRectF& base, const QRectF& r, bool tolerant)
{
    if (base.contains(r))
        return true;
    if (!tolerant)
        return false;
    if (fuzzyEqual(base.left(), r.left()) && fuzzyEqual(base.top(), r.top()) &&
        fuzzyEqual(base.width(), r.width()) && fuzzyEqual(base.height(), r.height()))
        return true;
    if (r.height() == 0.0 || r.width() == 0.0) {
        // A line (a constant signal is flat) has no area to intersect: it is
        // covered when it lies inside the base along x and y, its edges
        // compared up to the tolerance.
        const auto inside = [](double low, double high, double baseLow, double baseHigh) {
            return (low >= baseLow || fuzzyEqual(low, baseLow)) && (high <= baseHigh || fuzzyEqual(high, baseHigh));
        };
        return inside(r.left(), r.right(), base.left(), base.right()) &&
               inside(r.top(), r.bottom(), base.top(), base.bottom());
    }
    // Allows an overshoot from rounding: with a base ending at 100, a rectangle from 10 to 100 +
    // 1e-11 loses 1e-11 of its width, less than the tolerance of about 9e-11, and counts as
    // covered.
    const QRectF common = base.intersected(r);
    return fuzzyEqual(common.width(), r.width()) && fuzzyEqual(common.height(), r.height());
}

QwtText C_UiDataVisuPlotterScreenNavigator::trackerText(const QPoint& position) const
{
    // The picker's own text is kept; only the brush is added to the copy returned here.
    QwtText text = QwtPlotPicker::trackerText(position);
    QColor background(Qt::white);
    background.setAlpha(kTrackerBackgroundAlpha);
    text.setBackgroundBrush(QBrush(background));
    return text;
}
