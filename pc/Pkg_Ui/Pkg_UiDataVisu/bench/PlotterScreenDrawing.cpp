// The plotter screen drawing eight curves of 100,000 points: the curves
// shown (resetScreen, showCurve for each), the view fitted to them (a zoom
// with replot) and the canvas painted; side by side with a bare QwtPlot
// given the same curves and scale and painted, and with the same points
// drawn as QPainter polylines on a QImage of the canvas's size. Curves are
// drawn as the plotter draws them: pen width 2, antialiased.
//
// The plotter recomputing its eight curves from a data log of 100,000
// samples per channel (updateCurves with fit, on a shown screen, not
// painted), side by side with building the same Qwt point data alone: the
// relative times, each channel's samples times gain and scale plus offset,
// set on a curve.
#include "Pkg_Com/Pkg_ComProtocols/Pkg_ComProtocolAsip/C_ComDataLog.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotter.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreenNavigator.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreen_Gui.h"

#include "testsupport/TestTextCatalog.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QVector>
#include <QWidget>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kCurves = 8;
constexpr int kPoints = 100000;
const QSize kWindowSize(1000, 640);

// Kept to the end of the process (Qt's thread storage outlives static
// destructors); the screen's texts come from catalogues written into a
// folder of the run's own.
QApplication& plotBenchApplication()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    static QTemporaryDir* folder = [] {
        auto* made = new QTemporaryDir();
        QDir::setCurrent(made->path());
        testTextsSet(QStringLiteral("TOOL_DATA_VISU_PLOTTER_VIEW"), QStringLiteral("View"));
        return made;
    }();
    (void)folder;
    return *app;
}

// The samples of one slot: a sine with noise-like ripple over 100 s.
const QVector<QPointF>& plotBenchSamples(int slot)
{
    static std::vector<QVector<QPointF>> samples;
    if (samples.empty()) {
        for (int c = 0; c < kCurves; ++c) {
            QVector<QPointF> points;
            points.reserve(kPoints);
            for (int i = 0; i < kPoints; ++i) {
                const double t = i * 0.001;
                points.append(QPointF(t, 20.0 * c + 8.0 * std::sin(t / (1.0 + c)) + 0.5 * std::sin(t * 97.0)));
            }
            samples.push_back(points);
        }
    }
    return samples[static_cast<size_t>(slot)];
}

std::vector<std::unique_ptr<QwtPlotCurve>> plotBenchCurves()
{
    std::vector<std::unique_ptr<QwtPlotCurve>> curves;
    for (int c = 0; c < kCurves; ++c) {
        auto curve = std::make_unique<QwtPlotCurve>(QString());
        curve->setPen(QPen(QBrush(QColor::fromHsv(c * 45, 255, 255)), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
        curve->setRenderHint(QwtPlotItem::RenderAntialiased, true);
        curve->setSamples(plotBenchSamples(c));
        curves.push_back(std::move(curve));
    }
    return curves;
}

// Lets the pending paints of the shown windows happen.
void plotBenchPaint()
{
    QApplication::sendPostedEvents();
    QApplication::processEvents();
}

// The sizes of the plot and of its canvas in a screen of the window size,
// so that the floors draw on as many pixels.
struct PlotBenchSizes {
    QSize plot;
    QSize canvas;
};
PlotBenchSizes plotBenchScreenSizes()
{
    QWidget host;
    auto* screen = new C_UiDataVisuPlotterScreen_Gui(&host);
    host.resize(kWindowSize);
    host.show();
    plotBenchPaint();
    return {screen->plot()->size(), screen->plot()->canvas()->size()};
}

void BM_ScreenShowCurvesAndZoom(benchmark::State& state)
{
    plotBenchApplication();
    QWidget host;
    auto* screen = new C_UiDataVisuPlotterScreen_Gui(&host);
    host.resize(kWindowSize);
    host.show();
    plotBenchPaint();
    const auto curves = plotBenchCurves();
    for (auto _ : state) {
        screen->resetScreen();
        for (const auto& curve : curves)
            screen->showCurve(curve.get(), false);
        screen->slotSwitchPresetView();
        plotBenchPaint();
    }
    state.counters["canvas_width"] = screen->plot()->canvas()->width();
    state.counters["canvas_height"] = screen->plot()->canvas()->height();
}
BENCHMARK(BM_ScreenShowCurvesAndZoom)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Floor_BareQwtPlotSameCurves(benchmark::State& state)
{
    plotBenchApplication();
    QwtPlot plot;
    plot.setAutoDelete(false);
    plot.setCanvasBackground(QBrush(Qt::black));
    plot.resize(plotBenchScreenSizes().plot);
    plot.show();
    plotBenchPaint();
    const auto curves = plotBenchCurves();
    QRectF all;
    for (const auto& curve : curves)
        all = all.united(curve->boundingRect());
    for (auto _ : state) {
        plot.detachItems(QwtPlotItem::Rtti_PlotCurve, false);
        for (const auto& curve : curves)
            curve->attach(&plot);
        plot.setAxisScale(QwtPlot::xBottom, all.left(), all.right());
        plot.setAxisScale(QwtPlot::yLeft, all.top(), all.bottom());
        plot.replot();
        plotBenchPaint();
    }
    state.counters["canvas_width"] = plot.canvas()->width();
    state.counters["canvas_height"] = plot.canvas()->height();
}
BENCHMARK(BM_Floor_BareQwtPlotSameCurves)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Floor_PolylineOnImage(benchmark::State& state)
{
    plotBenchApplication();
    QImage image(plotBenchScreenSizes().canvas, QImage::Format_RGB32);
    QRectF all;
    for (int c = 0; c < kCurves; ++c)
        for (const QPointF& point : plotBenchSamples(c)) {
            all.setLeft(std::min(all.left(), point.x()));
            all.setRight(std::max(all.right(), point.x()));
            all.setTop(std::min(all.top(), point.y()));
            all.setBottom(std::max(all.bottom(), point.y()));
        }
    const double sx = image.width() / all.width();
    const double sy = image.height() / all.height();
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (int c = 0; c < kCurves; ++c) {
            painter.setPen(QPen(QBrush(QColor::fromHsv(c * 45, 255, 255)), 2.0, Qt::SolidLine, Qt::SquareCap,
                                Qt::RoundJoin));
            const QVector<QPointF>& points = plotBenchSamples(c);
            QPolygonF polyline(points.size());
            for (int i = 0; i < points.size(); ++i)
                polyline[i] = QPointF((points[i].x() - all.left()) * sx, (all.bottom() - points[i].y()) * sy);
            painter.drawPolyline(polyline);
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_Floor_PolylineOnImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// A data log of eight channels of kPoints samples each, 1 us apart.
const C_ComDataLog& plotBenchDataLog()
{
    static const C_ComDataLog log = [] {
        C_ComDataLog made;
        made.m_timeBase = 1000;
        for (int i = 0; i < kPoints; ++i)
            made.m_timeStamps.append(1000000000LL + i * 1000LL);
        for (int c = 0; c < kCurves; ++c) {
            C_ComDataLogChannel channel(CComParamDef(2000 + c, 0, CComVariant::E_Type(0)));
            channel.m_samples.reserve(kPoints);
            for (const QPointF& point : plotBenchSamples(c))
                channel.m_samples.append(point.y());
            made.m_channels.append(channel);
        }
        return made;
    }();
    return log;
}

void BM_PlotterUpdateCurves8x100k(benchmark::State& state)
{
    plotBenchApplication();
    C_ComDataLog log = plotBenchDataLog();
    QWidget host;
    auto* plotter = new C_UiDataVisuPlotter(&host);
    host.resize(kWindowSize);
    host.show();
    plotter->setDataLog(&log, true);
    plotBenchPaint();
    for (auto _ : state)
        plotter->updateCurves(true);
    state.counters["points"] = static_cast<double>(plotter->getCurve(kCurves - 1)->dataSize());
}
BENCHMARK(BM_PlotterUpdateCurves8x100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Floor_BuildQwtPointData8x100k(benchmark::State& state)
{
    plotBenchApplication();
    C_ComDataLog log = plotBenchDataLog();
    std::vector<std::unique_ptr<QwtPlotCurve>> curves;
    for (int c = 0; c < kCurves; ++c)
        curves.push_back(std::make_unique<QwtPlotCurve>());
    const double gain = 1.0;
    const double scale = 1.0;
    const double offset = 0.0;
    for (auto _ : state) {
        const QVector<double> x = log.getVectTimeStampsRelative(C_ComDataLog::kUseStoredTimeBase);
        for (int c = 0; c < kCurves; ++c) {
            QVector<double> y = log.m_channels.at(c).m_samples;
            const int count = std::min(x.size(), y.size());
            double* data = y.data();
            for (int j = 0; j < count; ++j)
                data[j] = data[j] * gain * scale + offset;
            curves[static_cast<size_t>(c)]->setSamples(x, y);
        }
        benchmark::DoNotOptimize(curves.back()->dataSize());
    }
}
BENCHMARK(BM_Floor_BuildQwtPointData8x100k)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
