// The plotter screen's curves, zoom base, view button, reset, trigger
// marker, help box and axis scales, on a screen hosted in a plain widget;
// and one table of bad input, after which the zoom base is never corrupted.
#include "ScreenTestSupport.h"

#include "Source_Gui/CGuiErrorCodes.h"
#include "testsupport/TestTextCatalog.h"

#include <QCheckBox>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

#include <qwt_plot.h>
#include <qwt_scale_div.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

// Position and size, not two corners: the area runs from -1 to 99 on both axes. QRectF's top is
// the smaller y, which is the lower edge in the plot.
const QRectF kDefault(-1, -1, 100, 100);

// Rectangles equal up to rounding of the scale arithmetic.
::testing::AssertionResult sameRect(const QRectF& actual, const QRectF& expected)
{
    // The tolerance grows with the size of the expected rectangle, 2e-7 for the 100 by 100
    // default, and does not fall below 1e-9, so tiny rectangles are not held to an impossible
    // precision.
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(expected.width()) + std::fabs(expected.height()));
    // The four edges are compared, not the sizes. A NaN edge makes its comparison false, so a
    // corrupted rectangle can't pass as equal.
    if (std::fabs(actual.left() - expected.left()) <= tolerance && std::fabs(actual.top() - expected.top()) <= tolerance &&
        std::fabs(actual.right() - expected.right()) <= tolerance &&
        std::fabs(actual.bottom() - expected.bottom()) <= tolerance)
        return ::testing::AssertionSuccess();
    auto text = [](const QRectF& r) {
        return QStringLiteral("(%1, %2, %3 x %4)").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height()).toStdString();
    };
    return ::testing::AssertionFailure() << text(actual) << " instead of " << text(expected);
}

// One curve shown on a freshly reset screen, with the zoom base and the view expected afterwards.
// The two are kept apart because a curve may widen the base while the user's view stays.
struct ShowRow {
    const char* name;
    QVector<QPointF> points;
    bool fit;
    QRectF zoomedInFirst; // a view zoomed to before the curve comes; null: none
    QRectF base;
    QRectF view;
};

TEST(PlotterScreenZoom, ShowingACurveWidensTheBaseAndFitsTheViewOnlyWithFit)
{
    // The default base joined with a curve from (0, 0) to (200, 50): x runs from -1 to 200, which
    // is 201 wide, and y stays at -1 to 99 because 50 lies inside.
    const QRectF wide(-1, -1, 201, 100);
    // With fit the view is joined with the curve, not replaced by it: (0, 0, 10, 10) and points
    // from 20 to 30 give (0, 0, 30, 30). A flat line still widens the base, at y = 150 to a height
    // of 151. Two equal points span nothing, so they leave the zoom alone even at (500, 500).
    const ShowRow rows[] = {
        {"inside the base, fit", {{0, 0}, {5, 5}, {10, 10}}, true, QRectF(), kDefault, kDefault},
        {"inside the base, no fit", {{0, 0}, {10, 10}}, false, QRectF(), kDefault, kDefault},
        {"past the base, no fit: the user's view stays", {{0, 0}, {200, 50}}, false, QRectF(), wide, kDefault},
        {"past the base, fit", {{0, 0}, {200, 50}}, true, QRectF(), wide, wide},
        {"inside the base, outside a zoomed view, fit: the view grows", {{20, 20}, {30, 30}}, true,
         QRectF(0, 0, 10, 10), kDefault, QRectF(0, 0, 30, 30)},
        {"inside the base, outside a zoomed view, no fit", {{20, 20}, {30, 30}}, false, QRectF(0, 0, 10, 10), kDefault,
         QRectF(0, 0, 10, 10)},
        {"flat, inside", {{10, 50}, {50, 50}}, false, QRectF(), kDefault, kDefault},
        {"flat, past the right edge", {{10, 50}, {150, 50}}, true, QRectF(), QRectF(-1, -1, 151, 100),
         QRectF(-1, -1, 151, 100)},
        {"flat, above the base", {{10, 150}, {50, 150}}, true, QRectF(), QRectF(-1, -1, 100, 151),
         QRectF(-1, -1, 100, 151)},
        {"one point only: not shown", {{500, 500}}, true, QRectF(), kDefault, kDefault},
        {"two equal points: shown, zoom unchanged", {{500, 500}, {500, 500}}, true, QRectF(), kDefault, kDefault},
    };
    for (const ShowRow& row : rows) {
        SCOPED_TRACE(row.name);
        ScreenHost h;
        h.screen->resetScreen();
        // The expected values below are worked out from the default base, so a reset that fails to
        // restore it ends the test here.
        ASSERT_TRUE(sameRect(h.navigator()->zoomBase(), kDefault));
        if (!row.zoomedInFirst.isNull())
            h.navigator()->zoom(row.zoomedInFirst);
        // Declared after the host and so destroyed before it: a QwtPlotItem leaves its plot in its
        // destructor, and the plot must still exist then.
        auto curve = makeCurve(row.points);
        h.screen->showCurve(curve.get(), row.fit);
        // Two points are the least that is shown. The plot and the screen's own list have to agree
        // on it, hence both checks.
        EXPECT_EQ(curve->plot() != nullptr, row.points.size() >= 2);
        EXPECT_EQ(h.screen->shownCurves().contains(curve.get()), row.points.size() >= 2);
        EXPECT_TRUE(sameRect(h.navigator()->zoomBase(), row.base));
        EXPECT_TRUE(sameRect(h.navigator()->zoomRect(), row.view));
    }
}

TEST(PlotterScreenZoom, ACurveShownTwiceIsAttachedOnceAndHidingNeverNarrowsTheBase)
{
    ScreenHost h;
    h.screen->resetScreen();
    auto wide = makeCurve(0, 0, 200, 50);
    auto small = makeCurve(0, 0, 10, 10);
    h.screen->showCurve(wide.get(), true);
    // Showing the same curve again must not add a second entry, or one hideCurve would leave a
    // stale one behind.
    h.screen->showCurve(wide.get(), true);
    h.screen->showCurve(small.get(), false);
    EXPECT_EQ(h.screen->shownCurves().size(), 2);
    // Asks the plot itself, not the screen's list, which the line above has covered.
    EXPECT_EQ(h.screen->plot()->itemList(QwtPlotItem::Rtti_PlotCurve).count(wide.get()), 1);

    h.screen->hideCurve(wide.get(), false);
    EXPECT_EQ(wide->plot(), nullptr);
    EXPECT_EQ(h.screen->shownCurves().size(), 1);
    // The base still reaches to x = 200 although the curve that widened it is gone; hiding a curve
    // does not take back room the user may be looking at.
    EXPECT_TRUE(sameRect(h.navigator()->zoomBase(), QRectF(-1, -1, 201, 100)));

    // Only the view button fits the base to the curves themselves.
    h.screen->slotSwitchPresetView();
    // Only the small curve is left. Its (0, 0, 10, 10) gets a margin of 2.5 % per side, -0.25 to
    // 10.25, and is joined with the minimum rectangle that starts at -1: 10.25 + 1 = 11.25.
    EXPECT_TRUE(sameRect(h.navigator()->zoomBase(), QRectF(-1, -1, 11.25, 11.25)));
    EXPECT_TRUE(sameRect(h.navigator()->zoomRect(), QRectF(-1, -1, 11.25, 11.25)));
}

TEST(PlotterScreenZoom, TheViewButtonFitsAllCurvesWithAMarginAndTheMinimumRectangle)
{
    // In the second row the curves span x 1000 to 1200 and y 1000 to 1015. The margins of 5 and
    // 0.375 move the far edges to 1205 and 1015.375, and joining with the minimum rectangle pulls
    // the near edges to -1: 1206 wide and 1016.375 high.
    const struct {
        const char* name;
        QRectF first;
        QRectF second;
        double trigger; // shown when finite
        QRectF expected;
    } rows[] = {
        // union (0, 0, 10, 10), widened to (-0.25, -0.25, 10.5, 10.5), joined with (-1, -1, 5, 5)
        {"small data", QRectF(0, 0, 10, 10), QRectF(2, 2, 5, 5), std::nan(""), QRectF(-1, -1, 11.25, 11.25)},
        {"far from the origin", QRectF(1000, 1000, 100, 10), QRectF(1100, 1005, 100, 10), std::nan(""),
         QRectF(-1, -1, 1206, 1016.375)},
        // the base reaches left to the trigger: (-20, 0, 30, 10) widened
        {"trigger left of all data", QRectF(0, 0, 10, 10), QRectF(0, 0, 10, 10), -20.0,
         QRectF(-20.75, -1, 31.5, 11.25)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScreenHost h;
        h.screen->resetScreen();
        // NaN in the table stands for "no trigger". It only switches the marker off and is not
        // passed on as a position, which the screen would report as bad input.
        bool show = std::isfinite(row.trigger);
        h.screen->showTriggerPoint(&show);
        if (show)
            h.screen->setTriggerPointPosition(row.trigger);
        // This makeCurve takes two corners, while the table holds position and size, so the far
        // corner is read from right and bottom.
        auto first = makeCurve(row.first.left(), row.first.top(), row.first.right(), row.first.bottom());
        auto second = makeCurve(row.second.left(), row.second.top(), row.second.right(), row.second.bottom());
        h.screen->showCurve(first.get(), false);
        h.screen->showCurve(second.get(), false);
        // Set up after the curves are shown, so that it counts just the zooms of the view button.
        QSignalSpy zooms(h.navigator(), &C_UiDataVisuPlotterScreenNavigator::signalZoomChanged);
        h.screen->slotSwitchPresetView();
        EXPECT_TRUE(sameRect(h.navigator()->zoomBase(), row.expected));
        EXPECT_TRUE(sameRect(h.navigator()->zoomRect(), row.expected));
        // Index 0 is the base of the zoom stack: after the button there is no earlier zoom left to
        // step back through.
        EXPECT_EQ(h.navigator()->zoomRectIndex(), 0u);
        // Base and view both change, yet listeners are told once; a second signal would make them
        // work twice for one press.
        EXPECT_EQ(zooms.count(), 1);
    }
}

// What a new recording shows first: the curves alone, not joined with the
// minimum rectangle, which only gives the least width and height.
TEST(PlotterScreenZoom, FittingToTheCurvesScalesThemIntoThePlotWhereverTheyLie)
{
    // Each side gets 2.5 % of the extent. In "below zero" y runs from -5000 to -4850, so 150
    // becomes 157.5 and starts at -5003.75. Curves of 2 by 2 would become 2.1, less than the
    // minimum of 5, so they get 5 by 5 about their centre (11, 11), starting at 8.5.
    const struct {
        const char* name;
        QRectF first;
        QRectF second;
        double trigger; // shown when finite
        QRectF expected;
    } rows[] = {
        // union (1000, 1000, 200, 15), widened about its centre (1100, 1007.5)
        {"far from the origin", QRectF(1000, 1000, 100, 10), QRectF(1100, 1005, 100, 10), std::nan(""),
         QRectF(995, 999.625, 210, 15.75)},
        {"below zero", QRectF(0, -5000, 100, 100), QRectF(0, -4950, 100, 100), std::nan(""),
         QRectF(-2.5, -5003.75, 105, 157.5)},
        // a flat line at 10600: the minimum height about it
        {"flat far from zero", QRectF(0, 10600, 100, 0), QRectF(0, 10600, 100, 0), std::nan(""),
         QRectF(-2.5, 10597.5, 105, 5)},
        {"smaller than the minimum size", QRectF(10, 10, 1, 1), QRectF(10, 10, 2, 2), std::nan(""),
         QRectF(8.5, 8.5, 5, 5)},
        // the curves reach left to the trigger: (-20, 1000, 30, 10) widened
        {"trigger left of all data", QRectF(0, 1000, 10, 10), QRectF(0, 1000, 10, 10), -20.0,
         QRectF(-20.75, 999.75, 31.5, 10.5)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScreenHost h;
        h.screen->resetScreen();
        bool show = std::isfinite(row.trigger);
        h.screen->showTriggerPoint(&show);
        // The trigger joins the extent of the curves before the margin is added: -20 to 10 is 30
        // wide, which gives 31.5 from -20.75.
        if (show)
            h.screen->setTriggerPointPosition(row.trigger);
        auto first = makeCurve(row.first.left(), row.first.top(), row.first.right(), row.first.bottom());
        auto second = makeCurve(row.second.left(), row.second.top(), row.second.right(), row.second.bottom());
        h.screen->showCurve(first.get(), true);
        h.screen->showCurve(second.get(), true);
        // This puts a second entry on the zoom stack, so the index of 0 below shows that the fit
        // dropped it and did not merely change the view.
        h.navigator()->zoom(QRectF(0, 0, 1, 1)); // a zoom of the user's, given up
        QSignalSpy zooms(h.navigator(), &C_UiDataVisuPlotterScreenNavigator::signalZoomChanged);
        h.screen->fitToCurves();
        EXPECT_TRUE(sameRect(h.navigator()->zoomBase(), row.expected));
        EXPECT_TRUE(sameRect(h.navigator()->zoomRect(), row.expected));
        EXPECT_EQ(h.navigator()->zoomRectIndex(), 0u);
        EXPECT_EQ(zooms.count(), 1);
    }

    // Without a shown curve nothing changes.
    ScreenHost h;
    h.screen->resetScreen();
    // A view that differs from the base, so that a fit falling back to the default would be
    // noticed.
    h.navigator()->zoom(QRectF(10, 10, 20, 20));
    h.screen->fitToCurves();
    EXPECT_TRUE(sameRect(h.navigator()->zoomBase(), kDefault));
    EXPECT_TRUE(sameRect(h.navigator()->zoomRect(), QRectF(10, 10, 20, 20)));
}

// There is nothing to fit to without a curve, so the button has to leave base and view as they are
// and send no signal, rather than fall back to the minimum rectangle.
TEST(PlotterScreenZoom, TheViewButtonWithoutCurvesDoesNothing)
{
    ScreenHost h;
    h.screen->resetScreen();
    h.navigator()->zoom(QRectF(10, 10, 20, 20));
    // Created after the zoom above, whose own signal would otherwise be counted.
    QSignalSpy zooms(h.navigator(), &C_UiDataVisuPlotterScreenNavigator::signalZoomChanged);
    h.screen->slotSwitchPresetView();
    EXPECT_EQ(zooms.count(), 0);
    EXPECT_TRUE(sameRect(h.navigator()->zoomBase(), kDefault));
    EXPECT_TRUE(sameRect(h.navigator()->zoomRect(), QRectF(10, 10, 20, 20)));
}

TEST(PlotterScreenZoom, ResetDetachesEveryCurveAndTheMarkerAndRestoresTheDefaultZoom)
{
    ScreenHost h;
    // Reaches far past the default base, so the reset really has a zoom to undo; the marker's
    // return below depends on that.
    auto curve = makeCurve(0, 0, 500, 500);
    h.screen->showCurve(curve.get(), true);
    bool show = true;
    h.screen->showTriggerPoint(&show);
    h.screen->enableTriggerPoint(true);
    ASSERT_TRUE(h.screen->triggerMarker()->plot());

    h.screen->resetScreen();
    EXPECT_TRUE(h.screen->shownCurves().isEmpty());
    // The reset only detaches. The curve still belongs to the test and can be read afterwards.
    EXPECT_EQ(curve->plot(), nullptr);
    EXPECT_TRUE(sameRect(h.navigator()->zoomBase(), kDefault));
    EXPECT_TRUE(sameRect(h.navigator()->zoomRect(), kDefault));
    EXPECT_EQ(h.navigator()->zoomRectIndex(), 0u);
    // The reset's own zoom brought the marker back (its flag is still set):
    // the one curve on the plot.
    EXPECT_TRUE(h.screen->triggerMarker()->plot());
    // The marker is itself a QwtPlotCurve, so it turns up in the plot's list of curves although
    // the screen's shownCurves is empty. Code that walks the plot's items has to tell them apart.
    EXPECT_EQ(h.screen->plot()->itemList(QwtPlotItem::Rtti_PlotCurve),
              QwtPlotItemList{h.screen->triggerMarker()});
    // The grid stays.
    EXPECT_EQ(h.screen->plot()->itemList(QwtPlotItem::Rtti_PlotGrid).size(), 1);

    // Reset again: the view already is the default, so nothing zooms and the
    // marker stays detached until the next zoom.
    h.screen->resetScreen();
    EXPECT_EQ(h.screen->triggerMarker()->plot(), nullptr);
    h.navigator()->zoom(QRectF(0, 0, 10, 10));
    EXPECT_TRUE(h.screen->triggerMarker()->plot());
}

TEST(PlotterScreenTrigger, TheMarkerIsAVerticalLineOverViewAndBaseFollowingEveryZoom)
{
    ScreenHost h;
    h.screen->resetScreen();
    QwtPlotCurve* marker = h.screen->triggerMarker();
    // Sticks draws a vertical line from the baseline to each sample. With one sample at the lower
    // and one at the upper edge, the two together cover the whole height wherever the baseline
    // lies.
    EXPECT_EQ(marker->style(), QwtPlotCurve::Sticks);
    EXPECT_EQ(marker->pen().color(), QColor(Qt::yellow));
    EXPECT_EQ(marker->pen().style(), Qt::DashLine);

    h.screen->setTriggerPointPosition(30.0);
    ASSERT_EQ(marker->dataSize(), 2u);
    EXPECT_EQ(marker->sample(0), QPointF(30, -1));
    // The default base starts at -1 and is 100 high, so its upper edge is 99.
    EXPECT_EQ(marker->sample(1), QPointF(30, 99));
    EXPECT_EQ(h.screen->triggerPointPosition(), 30.0);

    // A zoom out stretches the line over the new view.
    h.navigator()->zoom(QRectF(-50, -200, 300, 400));
    EXPECT_TRUE(marker->plot());
    EXPECT_EQ(marker->sample(0), QPointF(30, -200));
    EXPECT_EQ(marker->sample(1), QPointF(30, 200));

    // Disabling unchecks the box and hides the marker; enabling shows it
    // although the box stays unchecked.
    auto* box = h.host.findChild<QCheckBox*>("m_pCheckBoxShowTrgPt");
    // Two states are involved: the check box, which the user clicks, and the flag behind
    // isTriggerPointShown, which decides whether the marker is on the plot. They may differ, as
    // the lines after the enabling show.
    h.screen->enableTriggerPoint(false);
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(h.screen->isTriggerPointShown());
    EXPECT_EQ(marker->plot(), nullptr);
    // Each zoom updates the marker, so this one makes sure that it does not bring a disabled
    // marker back.
    h.navigator()->zoom(QRectF(0, 0, 10, 10));
    EXPECT_EQ(marker->plot(), nullptr);
    h.screen->enableTriggerPoint(true);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(h.screen->isTriggerPointShown());
    EXPECT_TRUE(marker->plot());

    // Showing with the flag as it is changes nothing; null applies it again.
    bool hide = false;
    h.screen->showTriggerPoint(&hide);
    EXPECT_EQ(marker->plot(), nullptr);
    // Null brings no new value, so the false stored by the call before stays in force and the
    // marker remains off the plot.
    h.screen->showTriggerPoint(nullptr);
    EXPECT_EQ(marker->plot(), nullptr);
}

TEST(PlotterScreenHelp, TheHelpBoxComesThroughItsRunnerAndIsDeletedAfterwards)
{
    ASSERT_TRUE(testTextsSet("TOOL_DATA_VISU_PLOTTER_HELP_TITLE", "Plotter help"));
    ASSERT_TRUE(testTextsSet("TOOL_DATA_VISU_PLOTTER_HELP_TEXT", "Drag a rectangle to zoom."));
    ScreenHost h;
    int runs = 0;
    // A QPointer turns null when its object is destroyed, so it can show the deletion without
    // touching freed memory.
    QPointer<QMessageBox> shown;
    // The replacement returns at once instead of running the box, so the test does not wait for a
    // user. It refers to local variables and therefore has to be taken out before this function
    // ends.
    const auto previous = C_UiDataVisuPlotterScreen_Gui::setHelpBoxRunner([&](QMessageBox* box) {
        ++runs;
        shown = box;
        // Without a parent no other object deletes the box; its deletion below has to come from
        // the code that called the runner.
        EXPECT_EQ(box->parent(), nullptr);
        // Equal minimum and maximum fix the width of the box.
        EXPECT_EQ(box->minimumWidth(), C_UiDataVisuPlotterScreen_Gui::kHelpBoxWidth);
        EXPECT_EQ(box->maximumWidth(), C_UiDataVisuPlotterScreen_Gui::kHelpBoxWidth);
        EXPECT_EQ(box->text(), "Plotter help");
        EXPECT_EQ(box->informativeText(), "Drag a rectangle to zoom.");
        EXPECT_EQ(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Close));
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Close));
    });
    h.host.findChild<QPushButton*>("m_pButtonHelp")->click();
    C_UiDataVisuPlotterScreen_Gui::setHelpBoxRunner(previous);
    EXPECT_EQ(runs, 1);
    // click() has returned, but no event loop has run in the test since, so the box must have been
    // deleted directly; one merely marked with deleteLater would still be there.
    EXPECT_TRUE(shown.isNull());
    // These tests have no fixture to clear the catalogue for them.
    testTextsClear();
}

TEST(PlotterScreenAxes, AnAxisScaleSetsTheVisibleAreaAndTheZoomBase)
{
    ScreenHost h;
    h.screen->resetScreen();
    // As the plotter sets a visible area: x first, then y.
    h.screen->setAxisScale(QwtPlot::xBottom, 0.0, 500.0, 0.0);
    h.screen->setAxisScale(QwtPlot::yLeft, 0.0, 100.0, 25.0);
    const QwtScaleDiv& x = h.screen->plot()->axisScaleDiv(QwtPlot::xBottom);
    const QwtScaleDiv& y = h.screen->plot()->axisScaleDiv(QwtPlot::yLeft);
    EXPECT_EQ(x.lowerBound(), 0.0);
    EXPECT_EQ(x.upperBound(), 500.0);
    EXPECT_EQ(y.lowerBound(), 0.0);
    EXPECT_EQ(y.upperBound(), 100.0);
    // 75 is a multiple of 25 but not of 10 or 20, so this tick shows that the step that was passed
    // is in use.
    EXPECT_TRUE(y.ticks(QwtScaleDiv::MajorTick).contains(75.0));
    // The new range replaces the base and is not joined with it: the left edge is now 0, where the
    // default had -1.
    EXPECT_TRUE(sameRect(h.navigator()->zoomBase(), QRectF(0, 0, 500, 100)));
    EXPECT_TRUE(sameRect(h.navigator()->zoomRect(), QRectF(0, 0, 500, 100)));
    EXPECT_EQ(h.navigator()->zoomRectIndex(), 0u);

    // Data inside the area keeps it; space returns to it.
    auto curve = makeCurve(10, 10, 400, 90);
    h.screen->showCurve(curve.get(), false);
    EXPECT_TRUE(sameRect(h.navigator()->zoomBase(), QRectF(0, 0, 500, 100)));

    // An axis outside the zoom leaves the base alone.
    h.screen->setAxisScale(QwtPlot::yRight, -5.0, 5.0, 0.0);
    // The scale itself is applied even on an axis that takes no part in the zoom.
    EXPECT_EQ(h.screen->plot()->axisScaleDiv(QwtPlot::yRight).upperBound(), 5.0);
    EXPECT_TRUE(sameRect(h.navigator()->zoomBase(), QRectF(0, 0, 500, 100)));
}

TEST(PlotterScreenAxes, AxisTitleTitleBackgroundAndItemVisibilityReachThePlot)
{
    ScreenHost h;
    EXPECT_EQ(h.screen->plot()->canvasBackground().color(), QColor(0, 0, 0, 255));
    // Qwt works out an auto-scaled axis anew from its curves when it replots, which would override
    // the range the zoom has set.
    EXPECT_FALSE(h.screen->plot()->axisAutoScale(QwtPlot::xBottom));
    EXPECT_FALSE(h.screen->plot()->axisAutoScale(QwtPlot::yLeft));
    EXPECT_EQ(h.screen->plot()->axisFont(QwtPlot::xBottom).family(), "Arial");
    EXPECT_EQ(h.screen->plot()->axisFont(QwtPlot::yLeft).pointSize(), 10);
    h.screen->setAxisTitle(QwtPlot::xBottom, "t [ms]");
    h.screen->setTitle("Recording");
    h.screen->setCanvasBackground(QBrush(Qt::darkBlue));
    h.screen->setAxisLabelRotation(QwtPlot::xBottom, -45.0);
    h.screen->setAxisLabelAlignment(QwtPlot::xBottom, Qt::AlignLeft | Qt::AlignBottom);
    EXPECT_EQ(h.screen->plot()->axisTitle(QwtPlot::xBottom).text(), "t [ms]");
    EXPECT_EQ(h.screen->plot()->title().text(), "Recording");
    EXPECT_EQ(h.screen->plot()->canvasBackground().color(), QColor(Qt::darkBlue));

    auto curve = makeCurve(0, 0, 10, 10);
    h.screen->showCurve(curve.get(), false);
    h.screen->setItemVisible(curve.get(), false);
    EXPECT_FALSE(curve->isVisible());
    // Invisible is not hidden: the curve stays attached and listed, so it still counts as shown
    // until hideCurve is called.
    EXPECT_TRUE(h.screen->shownCurves().contains(curve.get()));
    h.screen->setItemVisible(curve.get(), true);
    EXPECT_TRUE(curve->isVisible());
    // Null has to be ignored; getting past this call is the whole check.
    h.screen->setItemVisible(nullptr, true);
}

// Bad input: each case on a fresh screen after its reset; the reports that
// reach the message handler and the zoom base afterwards.
struct BadInputRow {
    const char* name;
    // Runs on a screen that has just been reset and may hold checks of its own, for states the
    // final comparison can't see.
    std::function<void(ScreenHost&)> act;
    int reports; // of code 20751
    QRectF base;
};

TEST(PlotterScreenBadInput, RefusedWithAReportOrIgnoredAndTheZoomBaseIsNeverCorrupted)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Builds the action for a curve that has to be turned away. The points are captured by value
    // because the parameter is gone by the time the row runs.
    const auto show = [](QVector<QPointF> points) {
        return [points](ScreenHost& h) {
            auto curve = makeCurve(points);
            h.screen->showCurve(curve.get(), true);
            EXPECT_EQ(curve->plot(), nullptr);
            EXPECT_TRUE(h.screen->shownCurves().isEmpty());
        };
    };
    const auto axis = [](int id, double minimum, double maximum, double step) {
        return [=](ScreenHost& h) {
            // A copy, not a reference, so that it keeps the old scale for the comparison after the
            // call. An id outside 0 to 3 is read as axis 0, as the plot has no such axis to ask.
            const QwtScaleDiv before = h.screen->plot()->axisScaleDiv(id < 0 || id > 3 ? 0 : id);
            h.screen->setAxisScale(id, minimum, maximum, step);
            EXPECT_EQ(h.screen->plot()->axisScaleDiv(id < 0 || id > 3 ? 0 : id), before);
        };
    };
    // Two kinds of refusal: null, missing data and unknown slots are ordinary cases and stay
    // silent with 0 reports, while NaN, infinite or senseless values give one report per refused
    // call. A null curve or a single point at 1e9 must not widen the base either.
    const BadInputRow rows[] = {
        {"null curve", [](ScreenHost& h) { h.screen->showCurve(nullptr, true); h.screen->hideCurve(nullptr, true); },
         0, kDefault},
        {"curve without data", show({}), 0, kDefault},
        {"curve of one point", show({{1e9, 1e9}}), 0, kDefault},
        {"NaN in the first sample", show({{nan, 1}, {2, 2}, {3, 3}}), 1, kDefault},
        {"NaN as a y value", show({{1, nan}, {2, 2}}), 1, kDefault},
        {"infinite x", show({{0, 0}, {inf, 2}}), 1, kDefault},
        {"infinite y below", show({{0, -inf}, {1, 2}}), 1, kDefault},
        {"curve slots 8 and -1",
         [](ScreenHost& h) {
             EXPECT_EQ(h.screen->getFrameControlsCurve(8), nullptr);
             EXPECT_EQ(h.screen->getFrameControlsCurve(static_cast<unsigned int>(-1)), nullptr);
         },
         0, kDefault},
        {"zero-size zoom base: the minimum rectangle",
         [](ScreenHost& h) { h.navigator()->applyZoomBase(QRectF(50, 50, 0, 0), true, false); }, 0,
         C_UiDataVisuPlotterScreenNavigator::kMinimumRect},
        {"NaN zoom base", [nan](ScreenHost& h) { h.navigator()->applyZoomBase(QRectF(nan, 0, 10, 10), true, true); }, 1,
         kDefault},
        {"infinite zoom base",
         [inf](ScreenHost& h) { h.navigator()->applyZoomBase(QRectF(0, 0, inf, 10), false, true); }, 1, kDefault},
        {"NaN fitted base", [nan](ScreenHost& h) { h.navigator()->applyFittedBase(QRectF(0, nan, 10, 10), true); }, 1,
         kDefault},
        {"NaN and infinite trigger positions",
         [nan, inf](ScreenHost& h) {
             h.screen->setTriggerPointPosition(7.0);
             h.screen->setTriggerPointPosition(nan);
             h.screen->setTriggerPointPosition(-inf);
             // Both bad positions are refused with a report each, which makes the 2 of this row,
             // and the last good one stays.
             EXPECT_EQ(h.screen->triggerPointPosition(), 7.0);
             auto curve = makeCurve(0, 0, 10, 10);
             h.screen->showCurve(curve.get(), false);
             h.screen->slotSwitchPresetView();
             // The 7 lies within the curve's 0 to 10, so the base is the same as without a
             // trigger. A stored NaN or infinity would have shown up here.
             EXPECT_TRUE(sameRect(h.navigator()->zoomBase(), QRectF(-1, -1, 11.25, 11.25)));
             // The curve ends with this function, so the reset detaches it first and also brings
             // back the default base the row expects.
             h.screen->resetScreen();
         },
         2, kDefault},
        {"trigger left of all data",
         [](ScreenHost& h) {
             h.screen->enableTriggerPoint(true);
             h.screen->setTriggerPointPosition(-1000.0);
             auto curve = makeCurve(0, 0, 200, 50);
             h.screen->showCurve(curve.get(), true);
             // The base stretches left to the trigger at -1000 and right to the curve's end at
             // 200, 1200 in all. In y the default -1 to 99 already holds the curve.
             EXPECT_TRUE(sameRect(h.navigator()->zoomBase(), QRectF(-1000, -1, 1200, 100)));
             h.screen->resetScreen();
         },
         0, kDefault},
        {"axis range NaN", axis(QwtPlot::xBottom, nan, 1, 0), 1, kDefault},
        {"axis range infinite", axis(QwtPlot::yLeft, 0, inf, 0), 1, kDefault},
        {"axis range empty", axis(QwtPlot::xBottom, 5, 5, 0), 1, kDefault},
        {"axis range reversed", axis(QwtPlot::xBottom, 5, 1, 0), 1, kDefault},
        {"axis step negative", axis(QwtPlot::yLeft, 0, 1, -1), 1, kDefault},
        {"axis step NaN", axis(QwtPlot::yLeft, 0, 1, nan), 1, kDefault},
        {"unknown axis", axis(7, 0, 1, 0), 1, kDefault},
    };
    for (const BadInputRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Stands before the host so that reports made while the screen is being built are counted
        // too.
        ScreenReports reports;
        ScreenHost h;
        h.screen->resetScreen();
        row.act(h);
        const std::vector<int>& codes = reports.received();
        EXPECT_EQ(static_cast<int>(codes.size()), row.reports);
        for (int code : codes)
            EXPECT_EQ(code, TOOL_ERROR_GUI_UNEXPECTED_VALUE);
        EXPECT_TRUE(sameRect(h.navigator()->zoomBase(), row.base));
        const QRectF base = h.navigator()->zoomBase();
        // Holds for each row whatever base it expects: a NaN or infinite value in the base would
        // spread into later joins and zooms.
        EXPECT_TRUE(std::isfinite(base.left()) && std::isfinite(base.width()) && std::isfinite(base.top()) &&
                    std::isfinite(base.height()));
    }
}

// The screen normally hands its form to the parent widget. When it can't, it reports once and
// keeps the form in itself, and this test uses it in that state.
TEST(PlotterScreenBadInput, AParentThatIsNoWidgetOrHasALayoutIsReportedAndTheScreenKeepsItsForm)
{
    const struct {
        const char* name;
        bool widget;
    } rows[] = {{"parent is no widget", false}, {"parent has a layout", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScreenReports reports;
        QObject owner;
        QWidget host;
        // A layout made with a widget as its parent is installed there at once, and Qt allows one
        // layout per widget, so the form can't move in.
        auto* own = new QHBoxLayout(&host);
        C_UiDataVisuPlotterScreen_Gui screen(row.widget ? static_cast<QObject*>(&host) : &owner);
        if (row.widget)
            screen.setParent(nullptr); // the stack object is not the host's to delete
        ASSERT_EQ(reports.received().size(), 1u);
        EXPECT_EQ(reports.received().front(), TOOL_ERROR_GUI_UNEXPECTED_VALUE);
        // The layout that was there first must be neither replaced nor deleted.
        EXPECT_EQ(host.layout(), own);
        ASSERT_TRUE(screen.layout());
        // On a usable host this layout belongs to the host and the screen has none; here it stays
        // with the screen.
        EXPECT_EQ(screen.layout()->objectName(), "m_pLayoutVOuter");
        EXPECT_TRUE(screen.findChild<QwtPlot*>("m_pPlotScreen"));
        // The screen still works.
        screen.resetScreen();
        auto curve = makeCurve(0, 0, 200, 50);
        screen.showCurve(curve.get(), true);
        // The same numbers as on a proper host: the base from -1 joined with a curve up to x =
        // 200.
        EXPECT_TRUE(sameRect(screen.navigator()->zoomBase(), QRectF(-1, -1, 201, 100)));
    }
}

} // namespace
