// The plotter as a real window (under xvfb-run) showing a data log as the
// data-log reader parses it: the shipped demo recording "SoftOszi"; each
// channel in its slot, its curve attached with one point per sample, the
// time axis titled; a screenshot of it. A table of recordings whose values
// lie far from zero, below it or close to it: each is drawn scaled into the
// plot, its curves inside both axes and filling most of the value axis.
#include "window/PlotterWindowSupport.h"

#include "PlotterTestSupport.h"
#include "Source_Com/CComAsipMaster.h"

#include <cmath>

namespace {

TEST(PlotterDataLogWindow, TheShippedDemoRecording)
{
    windowtest::QtWarningGuard guard;
    ASSERT_NO_FATAL_FAILURE(plotterWindowTexts());
    C_ComDataLog log;
    ASSERT_EQ(CComAsipMaster::parseDataLogFile(QStringLiteral(KM_PC_DATA_DIR "/DemoModeFiles/SoftOszi"), &log),
              TOOL_ERROR_COM_NONE);
    ASSERT_FALSE(log.m_channels.isEmpty());
    showInPlotterWindow(&log, QStringLiteral("plotter_demo_softoszi"));
    qApp->setStyleSheet(QString());
    testTextsClear();
}

// A ripple of `amplitude` around `level` over `count` samples.
QVector<double> ripple(double level, double amplitude, int count)
{
    QVector<double> samples;
    for (int i = 0; i < count; ++i)
        samples.append(level + amplitude * std::sin(i * 0.05));
    return samples;
}

TEST(PlotterDataLogWindow, ARecordingIsScaledIntoThePlot)
{
    windowtest::QtWarningGuard guard;
    ASSERT_NO_FATAL_FAILURE(plotterWindowTexts());
    constexpr int kCount = 1000;
    const struct {
        const char* name;
        std::vector<LogChannel> channels;
    } rows[] = {
        // Forward and reflected power in digits as a module reports them.
        {"plotter_recording_far_from_zero",
         {{5148, 0, ripple(10650.0, 150.0, kCount)}, {5149, 0, ripple(10500.0, 40.0, kCount)}}},
        {"plotter_recording_below_zero", {{5148, 0, ripple(-4950.0, 50.0, kCount)}}},
        {"plotter_recording_near_zero", {{5148, 0, ripple(1.5, 1.5, kCount)}}},
        {"plotter_recording_flat_and_moving",
         {{5148, 0, QVector<double>(kCount, 10600.0)}, {5149, 0, ripple(10600.0, 100.0, kCount)}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        C_ComDataLog log = makeLog(row.channels, kCount, 125);
        QWidget host;
        host.setWindowTitle(row.name);
        auto* plotter = new C_UiDataVisuPlotter(&host);
        host.resize(1000, 640);
        // An earlier recording near zero, zoomed into by the user.
        C_ComDataLog earlier = makeLog({{5148, 0, ripple(20.0, 10.0, kCount)}}, kCount, 125);
        plotter->setDataLog(&earlier, true);
        auto* screen = dynamic_cast<C_UiDataVisuPlotterScreen_Gui*>(plotter->getScreen());
        ASSERT_TRUE(screen);
        screen->navigator()->zoom(QRectF(0.0, 15.0, 50.0, 5.0));
        plotter->setDataLog(&log, true);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        QTest::qWait(50);

        const QwtInterval values = screen->plot()->axisScaleDiv(QwtPlot::yLeft).interval().normalized();
        const QwtInterval times = screen->plot()->axisScaleDiv(QwtPlot::xBottom).interval().normalized();
        QRectF data;
        for (int slot = 0; slot < static_cast<int>(row.channels.size()); ++slot) {
            QwtPlotCurve* curve = plotter->getCurve(slot);
            ASSERT_TRUE(curve->plot());
            data = data.isNull() ? curve->boundingRect() : data.united(curve->boundingRect());
        }
        // Inside both axes, off their edges, the values over most of the
        // value axis.
        EXPECT_GT(data.top(), values.minValue());
        EXPECT_LT(data.bottom(), values.maxValue());
        EXPECT_GE(data.left(), times.minValue());
        EXPECT_LE(data.right(), times.maxValue());
        EXPECT_GT(data.height(), 0.5 * values.width()) << values.minValue() << " .. " << values.maxValue();
        EXPECT_GT(data.width(), 0.5 * times.width()) << times.minValue() << " .. " << times.maxValue();
        const QString shot = windowtest::saveScreenshot(&host, QString::fromLatin1(row.name));
        if (!qEnvironmentVariableIsEmpty("KM_SCREENSHOT_DIR"))
            EXPECT_TRUE(QFileInfo(shot).size() > 0);
    }
    qApp->setStyleSheet(QString());
    testTextsClear();
}

} // namespace
