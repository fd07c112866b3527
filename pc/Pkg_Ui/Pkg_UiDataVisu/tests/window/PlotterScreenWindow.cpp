// The plotter screen as a real window (under xvfb-run): hosted in a plain
// widget under the application style sheet, eight curves of the slot
// colours shown and fitted, the trigger point drawn, the scale titles
// shown; a screenshot of it. Then the help box on screen, closed with its
// Close button.
#include "window/PlotterWindowSupport.h"

#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreenNavigator.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreen_Gui.h"
#include "Source_Gui/GuiResources.h"

#include "testsupport/TestTextCatalog.h"
#include "testsupport/WindowTestSupport.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QVector>
#include <QtTest/QTest>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Puts eight computed curves on a plotter screen, fits the view and checks it against the curves'
// known extremes, then opens and closes the help box. The curves belong to the test and the screen
// gets plain pointers to them. The view is fitted after the last curve is added, and the window
// must be exposed before visibility is checked. The handler for the modal box is set before the
// click that opens it. Style sheet and texts are process-wide, so both are reset at the end.
TEST(PlotterScreenWindow, EightCurvesWithTheTriggerPointAndTheHelpBox)
{
    windowtest::QtWarningGuard guard;
    ASSERT_NO_FATAL_FAILURE(plotterWindowTexts());
    ASSERT_TRUE(testTextsSet("TOOL_DATA_VISU_PLOTTER_HELP_TITLE", "Plotter help"));
    ASSERT_TRUE(testTextsSet("TOOL_DATA_VISU_PLOTTER_HELP_TEXT", "Drag a rectangle to zoom in, backspace steps back, "
                                                                 "space shows everything; the right button pans, "
                                                                 "the wheel zooms."));

    QWidget host;
    host.setWindowTitle("Plotter screen");
    auto* screen = new C_UiDataVisuPlotterScreen_Gui(&host);
    host.resize(1000, 640);

    const QColor colours[] = {Qt::red, Qt::green, Qt::cyan, Qt::magenta, Qt::yellow, QColor(255, 128, 0), Qt::white,
                              QColor(128, 128, 255)};
    // Declared after host and so destroyed before it: a QwtPlotItem detaches itself from its plot
    // in its destructor, which needs the plot to be still there.
    std::vector<std::unique_ptr<QwtPlotCurve>> curves;
    for (int slot = 0; slot < 8; ++slot) {
        QVector<QPointF> points;
        for (int i = 0; i <= 400; ++i) {
            const double t = i * 0.25;
            // Each curve swings by 8 around 20 * slot, so the curves stay apart: slot 0 covers -8
            // to 8, slot 1 covers 12 to 28, and slot 7 ends at 148.
            points.append(QPointF(t, 20.0 * slot + 8.0 * std::sin(t / (4.0 + slot))));
        }
        auto curve = std::make_unique<QwtPlotCurve>(QString("Channel %1").arg(slot + 1));
        curve->setPen(QPen(QBrush(colours[slot]), 2.0));
        curve->setRenderHint(QwtPlotItem::RenderAntialiased, true);
        curve->setSamples(points);
        screen->showCurve(curve.get(), false);
        curves.push_back(std::move(curve));
    }
    screen->setTriggerPointPosition(25.0);
    screen->slotSwitchPresetView();
    screen->setScaleCorrEnabled(true);
    screen->slotScaleCorrEnbldChanged(true);
    screen->setAxisTitle(QwtPlot::xBottom, "Time [ms]");
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    EXPECT_EQ(screen->shownCurves().size(), 8);
    EXPECT_TRUE(screen->triggerMarker()->plot());
    // The fitted view reaches over all eight curves with its margin.
    const QRectF view = screen->navigator()->zoomRect();
    // t runs from 0 to 400 * 0.25 = 100 and the values from -8 to 148. The strict comparisons
    // demand a margin on all four sides; top() is the smaller value, since QRectF counts y upwards
    // from it.
    EXPECT_LT(view.left(), 0.0);
    EXPECT_GT(view.right(), 100.0);
    EXPECT_LT(view.top(), -8.0);
    EXPECT_GT(view.bottom(), 148.0);
    for (int slot = 0; slot < 8; ++slot) {
        QWidget* place = screen->getFrameControlsCurve(static_cast<unsigned int>(slot));
        ASSERT_TRUE(place);
        EXPECT_TRUE(place->isVisible());
    }
    const QString shot = windowtest::saveScreenshot(&host, "plotter_screen_eight_curves");
    if (!qEnvironmentVariableIsEmpty("KM_SCREENSHOT_DIR"))
        EXPECT_TRUE(QFileInfo(shot).size() > 0);

    bool boxSeen = false;
    // The box blocks the click below until it is closed, so its answer has to be arranged first.
    // If the modal widget is no message box, the ASSERT leaves the handler and boxSeen stays
    // false.
    windowtest::answerModal([&boxSeen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_TRUE(box);
        boxSeen = true;
        EXPECT_EQ(box->text(), "Plotter help");
        windowtest::saveScreenshot(box, "plotter_screen_help");
        box->button(QMessageBox::Close)->click();
    });
    QTest::mouseClick(host.findChild<QPushButton*>("m_pButtonHelp"), Qt::LeftButton);
    EXPECT_TRUE(boxSeen);
    qApp->setStyleSheet(QString());
    testTextsClear();
}

} // namespace
