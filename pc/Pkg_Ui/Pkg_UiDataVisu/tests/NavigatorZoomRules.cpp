// The navigator's rules: which rectangles the zoom base covers (one table,
// lines included), the default and the installed zoom bases, and each zoom
// re-emitted once.
#include "ScreenTestSupport.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <qwt_picker_machine.h>
#include <qwt_plot.h>
#include <qwt_plot_magnifier.h>
#include <qwt_plot_panner.h>

#include <gtest/gtest.h>

namespace {

// Checks the navigator's rectangle rules and settings by direct calls, without simulated input.
// Rows of this type feed the static coversRect, which needs neither a navigator nor a window. The
// other tests take the navigator from a ScreenHost: one sets zoom bases and compares the zoom
// stack, the plot's scales and the emitted rectangles, the other reads the configured patterns,
// panner and magnifier.
struct CoversRow {
    const char* name;
    QRectF base;
    QRectF r;
    bool tolerant;
    bool covered;
};

TEST(NavigatorCoversRect, Table)
{
    const QRectF base(0, 0, 100, 50);
    // Comes to 1e-12, about seventy times the spacing of doubles near 100, so 100 + rounding
    // really differs from 100 and the strict rows have something to reject.
    const double rounding = 100 * 1e-14; // far below the relative tolerance 1e-12
    // Top and bottom follow QRectF, where y grows downwards: y = -5 lies past the top, and 10 + 60
    // = 70 past the bottom at 50. Likewise 50 + 60 = 110 passes the right edge at 100. The pairs
    // that differ just in the tolerant flag show what the tolerance adds: edges off by rounding,
    // and lines, while 100.001 is still too wide.
    const CoversRow rows[] = {
        {"inside", base, QRectF(10, 10, 20, 20), false, true},
        {"inside, tolerant", base, QRectF(10, 10, 20, 20), true, true},
        {"equal", base, base, false, true},
        {"equal up to rounding, strict", base, QRectF(0, 0, 100 + rounding, 50), false, false},
        {"equal up to rounding, tolerant", base, QRectF(0, 0, 100 + rounding, 50), true, true},
        {"wider than rounding, tolerant", base, QRectF(0, 0, 100.001, 50), true, false},
        {"past the right edge", base, QRectF(50, 10, 60, 10), true, false},
        {"past the top", base, QRectF(10, -5, 10, 10), true, false},
        {"apart", base, QRectF(200, 200, 10, 10), true, false},
        {"past the right edge by rounding, tolerant", base, QRectF(10, 10, 90 + rounding, 20), true, true},
        {"past the right edge by rounding, strict", base, QRectF(10, 10, 90 + rounding, 20), false, false},
        // Lines: Qt's containment never holds for them.
        {"flat inside, strict", base, QRectF(10, 25, 50, 0), false, false},
        {"flat inside", base, QRectF(10, 25, 50, 0), true, true},
        {"flat on the top edge", base, QRectF(10, 0, 50, 0), true, true},
        {"flat over the whole width", base, QRectF(0, 25, 100, 0), true, true},
        {"flat past the right edge", base, QRectF(60, 25, 50, 0), true, false},
        {"flat left of the base", base, QRectF(-10, 25, 50, 0), true, false},
        {"flat wider than the base", base, QRectF(-10, 25, 200, 0), true, false},
        {"flat above the base", base, QRectF(10, -20, 50, 0), true, false},
        {"flat below the base", base, QRectF(10, 80, 50, 0), true, false},
        {"flat, right edge up to rounding", base, QRectF(50, 25, 50 + rounding, 0), true, true},
        {"vertical line inside", base, QRectF(30, 10, 0, 20), true, true},
        {"vertical line past the bottom", base, QRectF(30, 10, 0, 60), true, false},
        {"point inside", base, QRectF(30, 10, 0, 0), true, true},
        {"point outside", base, QRectF(300, 10, 0, 0), true, false},
        {"base of zero size", QRectF(5, 5, 0, 0), QRectF(5, 5, 1, 1), true, false},
    };
    for (const CoversRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(C_UiDataVisuPlotterScreenNavigator::coversRect(row.base, row.r, row.tolerant), row.covered);
    }
}

// Follows a base from the call to the zoom stack, the axis scales and the signal, which all have
// to agree. Each rectangle is expected to be announced once, although setting a base may touch
// several of these.
TEST(NavigatorZoomBase, ResetAndInstalledBasesEmitEachZoomOnce)
{
    ScreenHost h;
    C_UiDataVisuPlotterScreenNavigator* navigator = h.navigator();
    QSignalSpy zooms(navigator, &C_UiDataVisuPlotterScreenNavigator::signalZoomChanged);

    navigator->resetZoom(true);
    EXPECT_EQ(navigator->zoomBase(), C_UiDataVisuPlotterScreenNavigator::kDefaultRect);
    EXPECT_EQ(navigator->zoomRect(), C_UiDataVisuPlotterScreenNavigator::kDefaultRect);
    EXPECT_EQ(navigator->zoomRectIndex(), 0u);
    // Read from the plot itself, so the reset is shown to reach the axes and not just the
    // navigator's own stack.
    EXPECT_EQ(h.screen->plot()->axisScaleDiv(QwtPlot::xBottom).lowerBound(), -1.0);
    EXPECT_EQ(h.screen->plot()->axisScaleDiv(QwtPlot::yLeft).upperBound(), 99.0);
    ASSERT_EQ(zooms.count(), 1);
    EXPECT_EQ(zooms.at(0).at(0).toRectF(), C_UiDataVisuPlotterScreenNavigator::kDefaultRect);

    // The expected base is the rectangle united with the minimum, whose corner is at (-1, -1). For
    // (100, 200, 10, 10) the far edges are 110 and 210, so the size becomes 111 x 211. Widening
    // turns 10 into 10.5 about the centre 105, so the far edge is 110.25 and the size 111.25.
    const struct {
        const char* name;
        QRectF rect;
        bool widen;
        QRectF expected;
    } rows[] = {
        {"inside the minimum", QRectF(0, 0, 2, 2), false, C_UiDataVisuPlotterScreenNavigator::kMinimumRect},
        {"far from the origin still reaches over the minimum", QRectF(100, 200, 10, 10), false,
         QRectF(-1, -1, 111, 211)},
        {"widened 10 x 10 about its centre", QRectF(100, 100, 10, 10), true, QRectF(-1, -1, 111.25, 111.25)},
        {"widened, inside the minimum", QRectF(0, 0, 1, 1), true, C_UiDataVisuPlotterScreenNavigator::kMinimumRect},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from the default base, so the previous row's base has no influence. The
        // spy is cleared afterwards, which also drops whatever the reset announced.
        navigator->resetZoom(false);
        zooms.clear();
        navigator->applyZoomBase(row.rect, row.widen, false);
        EXPECT_EQ(navigator->zoomBase(), row.expected);
        EXPECT_EQ(navigator->zoomRect(), row.expected);
        // A new base is the bottom of the stack and is shown at once, so there is nothing to step
        // back to.
        EXPECT_EQ(navigator->zoomRectIndex(), 0u);
        ASSERT_EQ(zooms.count(), 1);
        EXPECT_EQ(zooms.at(0).at(0).toRectF(), row.expected);
    }

    // A zoom to the rectangle already shown is no zoom.
    zooms.clear();
    navigator->zoom(navigator->zoomRect());
    EXPECT_EQ(zooms.count(), 0);
}

// Pins the settings that the mouse and key tests rely on, so a changed binding shows up here by
// name and not just as a failed gesture.
TEST(NavigatorBindings, PatternsPannerAndMagnifierAsConfigured)
{
    ScreenHost h;
    C_UiDataVisuPlotterScreenNavigator* navigator = h.navigator();
    // As a child of the canvas the navigator is deleted with it and receives the canvas's events.
    EXPECT_EQ(navigator->parent(), h.screen->plot()->canvas());
    EXPECT_TRUE(dynamic_cast<const QwtPickerDragRectMachine*>(navigator->stateMachine()));
    EXPECT_EQ(navigator->keyPattern()[QwtEventPattern::KeyHome].key, Qt::Key_Space);
    EXPECT_EQ(navigator->keyPattern()[QwtEventPattern::KeyHome].modifiers, Qt::NoModifier);
    EXPECT_EQ(navigator->keyPattern()[QwtEventPattern::KeyUndo].key, Qt::Key_Backspace);
    // In Qwt's zoomer this pattern leads back to the zoom base, by default on the right button.
    // With no button bound to it, the right button is left to the panner.
    EXPECT_EQ(navigator->mousePattern()[QwtEventPattern::MouseSelect2].button, Qt::NoButton);
    EXPECT_EQ(navigator->trackerMode(), QwtPicker::AlwaysOn);
    EXPECT_EQ(navigator->rubberBandPen().color(), QColor(Qt::white));
    ASSERT_TRUE(navigator->panner());
    EXPECT_FALSE(navigator->panner()->isAxisEnabled(QwtPlot::yRight));
    EXPECT_TRUE(navigator->panner()->isAxisEnabled(QwtPlot::xBottom));
    // Filled in by getMouseButton, first for the panner and then again for the magnifier.
    Qt::MouseButton button;
    Qt::KeyboardModifiers modifiers;
    navigator->panner()->getMouseButton(button, modifiers);
    EXPECT_EQ(button, Qt::RightButton);
    ASSERT_TRUE(navigator->magnifier());
    EXPECT_EQ(navigator->magnifier()->wheelFactor(), 1.1);
    navigator->magnifier()->getMouseButton(button, modifiers);
    // No button starts a magnifying drag, so it does not compete with the panner for the right
    // button.
    EXPECT_EQ(button, Qt::NoButton);

    // The tracker text: the plot position on translucent white.
    h.screen->resetScreen();
    h.host.show();
    const QwtText text = navigator->trackerText(QPoint(0, 0));
    // Checks the form alone, since the values depend on the canvas geometry: two numbers with four
    // decimals each and an optional minus, such as "-1.0000, 99.0000", and nothing before or after
    // them.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^-?\\d+\\.\\d{4}, -?\\d+\\.\\d{4}$")).match(text.text()).hasMatch())
        << text.text().toStdString();
    EXPECT_EQ(text.backgroundBrush().color(), QColor(255, 255, 255, 200));
    EXPECT_EQ(text.backgroundBrush().style(), Qt::SolidPattern);
}

} // namespace
