/*
 * Draws a Qwt plot's items and thins long curves on the way. drawItems runs for each repaint and
 * asks screenPlainCurve whether an item is a plain line curve; if so, thinnedPolyline maps its
 * samples to pixels and feeds them to a ScreenColumnRun, which holds one pixel column at a time
 * and appends at most four vertices per run. An empty polyline is the signal that the item must
 * draw itself, whatever the cause. Nothing is cached between repaints, so changed samples or
 * scales need no invalidation.
 */
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreenPlot.h"

#include <QPainter>

#include <qwt_clipper.h>
#include <qwt_painter.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_map.h>

#include <cmath>
#include <typeinfo>

namespace {
// A curve of QwtPlotCurve itself (a derived one may draw otherwise) drawn
// as plain lines: no symbols, no fitter, no fill, repeats filtered.
const QwtPlotCurve* screenPlainCurve(const QwtPlotItem* item)
{
    if (item->rtti() != QwtPlotItem::Rtti_PlotCurve || typeid(*item) != typeid(QwtPlotCurve))
        return nullptr;
    const auto* curve = static_cast<const QwtPlotCurve*>(item);
    const bool filled = curve->brush().style() != Qt::NoBrush && curve->brush().color().alpha() > 0;
    if (curve->style() != QwtPlotCurve::Lines || curve->symbol() != nullptr || filled ||
        curve->testCurveAttribute(QwtPlotCurve::Fitted) || !curve->testPaintAttribute(QwtPlotCurve::FilterPoints))
        return nullptr;
    return curve;
}

// One pixel column's run of points: first, lowest, highest, last.
struct ScreenColumnRun {
    QPointF first;
    QPointF last;
    double top = 0.0;
    double bottom = 0.0;
    // Sample indices of the two extremes; only their order matters, as it decides which one
    // appendTo writes first.
    int topAt = 0;
    int bottomAt = 0;

    void start(const QPointF& point, int at)
    {
        first = last = point;
        top = bottom = point.y();
        topAt = bottomAt = at;
    }
    void add(const QPointF& point, int at)
    {
        // Strict comparisons keep the earliest index when a value repeats. Pixel y grows
        // downwards, so top is the smallest y.
        if (point.y() < top) {
            top = point.y();
            topAt = at;
        }
        if (point.y() > bottom) {
            bottom = point.y();
            bottomAt = at;
        }
        last = point;
    }
    void appendTo(QPolygonF* line) const
    {
        // Equal neighbours are dropped here, so a run of one point gives one vertex instead of
        // four.
        const auto append = [line](const QPointF& point) {
            if (line->isEmpty() || line->last() != point)
                line->append(point);
        };
        const double x = first.x();
        append(first);
        // The extremes go out in sample order: y values 5, 9, 2, 7 have bottomAt 1 and topAt 2, so
        // the vertices are 5, 9, 2, 7.
        append(QPointF(x, topAt <= bottomAt ? top : bottom));
        append(QPointF(x, topAt <= bottomAt ? bottom : top));
        append(last);
    }
};
} // namespace

C_UiDataVisuPlotterScreenPlot::C_UiDataVisuPlotterScreenPlot(QWidget* parent)
    : QwtPlot(parent)
{
}

QPolygonF C_UiDataVisuPlotterScreenPlot::thinnedPolyline(const QwtPlotCurve* curve, const QwtScaleMap& xMap,
                                                         const QwtScaleMap& yMap)
{
    QPolygonF line;
    const int count = static_cast<int>(curve->dataSize());
    const double columns = std::fabs(xMap.pDist());
    // With a map 800 pixels wide the limit is 4 * 801 = 3204: up to 3204 samples return the empty
    // line, 3205 are thinned.
    if (count <= 0 || static_cast<double>(count) <= kPointsPerColumn * (columns + 1.0))
        return line;
    line.reserve(static_cast<int>(4.0 * (columns + 2.0)));
    ScreenColumnRun run;
    for (int i = 0; i < count; ++i) {
        const QPointF value = curve->sample(i);
        const double x = xMap.transform(value.x());
        const double y = yMap.transform(value.y());
        // Qt's rounding is undefined there; QwtPlotCurve draws those itself.
        if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e9 || std::fabs(y) > 1e9)
            return QPolygonF();
        const QPointF point(qRound(x), qRound(y));
        // The test on i keeps the first sample from being compared with the default run.first,
        // whose x of 0 is a real column. Only neighbouring samples are joined, so a curve that
        // comes back to a column starts a new run there.
        if (i > 0 && point.x() == run.first.x()) {
            run.add(point, i);
            continue;
        }
        if (i > 0)
            run.appendTo(&line);
        run.start(point, i);
    }
    // The last run has no following column change to write it out.
    run.appendTo(&line);
    return line;
}

void C_UiDataVisuPlotterScreenPlot::drawItems(QPainter* painter, const QRectF& canvasRect,
                                              const QwtScaleMap maps[axisCnt]) const
{
    // QwtPlot's loop; a plain curve on a painter that aligns to pixels as the
    // canvas's does (not a printer's or a scaled one) is drawn as
    // QwtPlotCurve::drawLines draws it, over its thinned points.
    const bool aligned = QwtPainter::roundingAlignment(painter);
    for (QwtPlotItem* item : itemList()) {
        if (!item || !item->isVisible())
            continue;
        painter->save();
        // (Qt ignores the high-quality hint that QwtPlot sets beside it.)
        painter->setRenderHint(QPainter::Antialiasing, item->testRenderHint(QwtPlotItem::RenderAntialiased));
        const QwtScaleMap& xMap = maps[item->xAxis()];
        const QwtScaleMap& yMap = maps[item->yAxis()];
        const QwtPlotCurve* curve = aligned ? screenPlainCurve(item) : nullptr;
        QPolygonF line = curve ? thinnedPolyline(curve, xMap, yMap) : QPolygonF();
        if (line.isEmpty()) {
            item->draw(painter, xMap, yMap, canvasRect);
        } else {
            painter->setPen(curve->pen());
            if (curve->testPaintAttribute(QwtPlotCurve::ClipPolygons)) {
                // The clip rectangle grows by the pen width so that edges made by clipping fall
                // outside the canvas; a pen of width 0 still counts as one pixel.
                const qreal width = qMax(qreal(1.0), painter->pen().widthF());
                line = QwtClipper::clipPolygonF(canvasRect.adjusted(-width, -width, width, width), line, false);
            }
            QwtPainter::drawPolyline(painter, line);
        }
        painter->restore();
    }
}
