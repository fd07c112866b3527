// C_UiDataVisuPlotterCurve: the plotter's curve. Drawn as lines over many
// more points than the canvas has pixel columns (a day of trending holds
// 172,800 rows), it draws per pixel column only the first, the lowest, the
// highest and the last point, in their order: the same pixels are lit as
// by the whole line, at the cost of mapping the points. Fewer points, a
// fitter or a fill are drawn by QwtPlotCurve itself. GUI thread only.
#pragma once

#include <qwt_plot_curve.h>

class C_UiDataVisuPlotterCurve : public QwtPlotCurve
{
public:
    // Above this many points per pixel column the lines are thinned.
    static constexpr int kPointsPerColumn = 4;

    explicit C_UiDataVisuPlotterCurve(const QString& title = QString()) : QwtPlotCurve(title) {}

    // The polyline that drawLines draws for points from..to when they are
    // thinned (in canvas coordinates, before clipping); empty when they
    // are drawn whole.
    QPolygonF thinnedPolyline(const QwtScaleMap& xMap, const QwtScaleMap& yMap, int from, int to) const;

protected:
    void drawLines(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap, const QRectF& canvasRect,
                   int from, int to) const override;
};
