// The plotter screen's plot against a bare QwtPlot of the same size with the
// same items: plain line curves of many points per pixel column (drawn
// thinned) light the pixels the whole lines light; curves of few points,
// with symbols or of the plotter's own kind draw exactly as in QwtPlot.
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreenPlot.h"

#include <QImage>
#include <QPen>

#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_symbol.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct PixelCurve {
    int points;
    double width;
    bool antialiased;
    bool symbol;
};

// How far the thinned lines may differ from the whole ones: antialiased,
// edge pixels where the pieces that Qwt strokes apart overlap otherwise, by
// a quarter of full intensity; aliased, single pixels beside a stroke where
// Qt's rasterizer steps another way.
struct PixelTolerance {
    double differingShare;
    int largest;
};

// The canvas as drawn with the curves of one row, each of its own colour.
QImage pixelCanvas(QwtPlot& plot, const std::vector<PixelCurve>& rows)
{
    plot.setAutoDelete(true);
    plot.setCanvasBackground(QBrush(Qt::black));
    plot.setAxisScale(QwtPlot::xBottom, 0.0, 100.0);
    plot.setAxisScale(QwtPlot::yLeft, -12.0, 12.0 + 20.0 * double(rows.size()));
    plot.resize(700, 450);
    for (size_t c = 0; c < rows.size(); ++c) {
        auto* curve = new QwtPlotCurve();
        curve->setPen(QPen(QBrush(QColor::fromHsv(int(c) * 45, 255, 255)), rows[c].width, Qt::SolidLine,
                           Qt::SquareCap, Qt::RoundJoin));
        curve->setRenderHint(QwtPlotItem::RenderAntialiased, rows[c].antialiased);
        if (rows[c].symbol)
            curve->setSymbol(new QwtSymbol(QwtSymbol::Ellipse, QBrush(Qt::white), QPen(Qt::white), QSize(3, 3)));
        QVector<QPointF> points;
        for (int i = 0; i < rows[c].points; ++i) {
            const double t = 100.0 * i / (rows[c].points - 1);
            points.append(QPointF(t, 20.0 * double(c) + 8.0 * std::sin(t / (1.0 + double(c))) + 0.5 * std::sin(t * 97.0)));
        }
        curve->setSamples(points);
        curve->attach(&plot);
    }
    plot.replot();
    return plot.canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

struct PixelDifference {
    int differing = 0;
    int largest = 0;
};

PixelDifference compare(const QImage& a, const QImage& b)
{
    PixelDifference difference;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int largest = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                          std::abs(qBlue(p) - qBlue(q))});
            if (largest > 0)
                ++difference.differing;
            difference.largest = std::max(difference.largest, largest);
        }
    }
    return difference;
}

} // namespace

TEST(PlotterScreenPlotPixels, PlainLinesOfManyPointsLightThePixelsOfTheWholeLines)
{
    const struct {
        const char* name;
        std::vector<PixelCurve> curves;
        PixelTolerance tolerance;
    } rows[] = {
        {"eight curves of 100,000 points, pen 2, antialiased", std::vector<PixelCurve>(8, {100000, 2.0, true, false}),
         {0.05, 80}},
        {"one of 50,000 points, pen 1, aliased", {{50000, 1.0, false, false}}, {0.002, 255}},
        {"few points per column: drawn whole", {{1500, 2.0, true, false}}, {0.0, 0}},
        {"with symbols: drawn by the curve", {{30000, 1.0, true, true}}, {0.0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        C_UiDataVisuPlotterScreenPlot screenPlot;
        QwtPlot barePlot;
        const QImage screen = pixelCanvas(screenPlot, row.curves);
        const QImage bare = pixelCanvas(barePlot, row.curves);
        ASSERT_EQ(screen.size(), bare.size());
        const PixelDifference difference = compare(screen, bare);
        const int lit = [&] {
            int count = 0;
            for (int y = 0; y < bare.height(); ++y)
                for (int x = 0; x < bare.width(); ++x)
                    count += (bare.pixel(x, y) & 0xFFFFFF) != 0 ? 1 : 0;
            return count;
        }();
        ASSERT_GT(lit, 1000);
        EXPECT_LE(difference.differing, row.tolerance.differingShare * lit) << "of " << lit;
        EXPECT_LE(difference.largest, row.tolerance.largest);
    }
}
