// C_UiDataVisuPlotterScreenPlot: the plotter screen's plot. A plain
// QwtPlotCurve drawn as lines (no symbols, fill or fitter) over many more
// points than the canvas has pixel columns is drawn as QwtPlotCurve draws
// it on the canvas (points mapped and rounded to pixels, repeats dropped),
// with each run of points in one pixel column cut to its first, lowest,
// highest and last point in their order: the run is a vertical stroke on
// that column either way. Every other item draws itself as in QwtPlot.
// GUI thread only.
#pragma once

#include <qwt_plot.h>

class QwtPlotCurve;

class C_UiDataVisuPlotterScreenPlot : public QwtPlot
{
public:
    // Above this many points per pixel column a plain curve is thinned.
    static constexpr int kPointsPerColumn = 4;

    explicit C_UiDataVisuPlotterScreenPlot(QWidget* parent = nullptr);

    // The polyline drawn for a plain curve's points, in canvas pixels before
    // clipping; empty when the curve draws itself.
    static QPolygonF thinnedPolyline(const QwtPlotCurve* curve, const QwtScaleMap& xMap, const QwtScaleMap& yMap);

protected:
    void drawItems(QPainter* painter, const QRectF& canvasRect, const QwtScaleMap maps[axisCnt]) const override;
};
