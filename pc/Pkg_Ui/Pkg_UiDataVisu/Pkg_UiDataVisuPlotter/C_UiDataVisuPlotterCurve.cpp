/*
 * Draws a curve's lines from a reduced set of points when they far outnumber the pixel columns.
 * drawLines asks thinnedPolyline for the reduced line, which gathers consecutive points with the
 * same whole canvas x in one Column and flushes it when that x changes. An empty result hands the
 * drawing to QwtPlotCurve; otherwise the line is clipped, if the paint attribute asks for it, and
 * painted directly.
 */
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterCurve.h"

#include <QPainter>
#include <QPen>

#include <qwt_clipper.h>
#include <qwt_painter.h>
#include <qwt_scale_map.h>

#include <cmath>

namespace {
// The points of one pixel column: first, lowest, highest, last.
struct Column {
    long long index = 0;
    QPointF first;
    QPointF low;
    QPointF high;
    QPointF last;
    int lowAt = 0;
    int highAt = 0;

    void start(long long column, const QPointF& point, int at)
    {
        index = column;
        first = low = high = last = point;
        lowAt = highAt = at;
    }
    void add(const QPointF& point, int at)
    {
        // Screen y grows downwards: the lowest value has the largest y.
        if (point.y() > low.y()) {
            low = point;
            lowAt = at;
        }
        if (point.y() < high.y()) {
            high = point;
            highAt = at;
        }
        last = point;
    }
    void appendTo(QPolygonF* line) const
    {
        const auto append = [line](const QPointF& point) {
            // Equal neighbours collapse: a column with y 5 then 9 appends 5, skips the high (5
            // again), appends 9 and skips the last.
            if (line->isEmpty() || line->last() != point)
                line->append(point);
        };
        append(first);
        append(lowAt <= highAt ? low : high);
        append(lowAt <= highAt ? high : low);
        append(last);
    }
};
}

QPolygonF C_UiDataVisuPlotterCurve::thinnedPolyline(const QwtScaleMap& xMap, const QwtScaleMap& yMap, int from,
                                                    int to) const
{
    QPolygonF line;
    const double columns = std::fabs(xMap.pDist());
    const bool plain = brush().style() == Qt::NoBrush || brush().color().alpha() == 0;
    // With a pDist of 1000 the limit is 4 * 1001 = 4004 points; from 4005 on the line is thinned.
    if (from < 0 || to < from || !plain || testCurveAttribute(Fitted) ||
        static_cast<double>(to - from + 1) <= kPointsPerColumn * (columns + 1.0))
        return line;
    line.reserve(static_cast<int>(4.0 * (columns + 2.0)));
    Column column;
    bool open = false;
    for (int i = from; i <= to; ++i) {
        const QPointF value = sample(i);
        const QPointF point(xMap.transform(value.x()), yMap.transform(value.y()));
        // A NaN or infinite coordinate cannot be converted to a column number, so the point is
        // dropped and its neighbours are joined.
        if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
            continue;
        const long long index = static_cast<long long>(std::floor(point.x()));
        if (open && index == column.index) {
            column.add(point, i);
            continue;
        }
        if (open)
            column.appendTo(&line);
        column.start(index, point, i);
        open = true;
    }
    if (open)
        column.appendTo(&line);
    return line;
}

void C_UiDataVisuPlotterCurve::drawLines(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                                         const QRectF& canvasRect, int from, int to) const
{
    QPolygonF line = thinnedPolyline(xMap, yMap, from, to);
    if (line.isEmpty()) {
        QwtPlotCurve::drawLines(painter, xMap, yMap, canvasRect, from, to);
        return;
    }
    if (testPaintAttribute(ClipPolygons)) {
        // The margin of one pen width keeps edges created by the clipping outside the visible
        // canvas; false leaves the line open.
        const qreal width = qMax(qreal(1.0), painter->pen().widthF());
        line = QwtClipper::clipPolygonF(canvasRect.adjusted(-width, -width, width, width), line, false);
    }
    QwtPainter::drawPolyline(painter, line);
}
