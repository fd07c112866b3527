// The navigator on an active window: a rectangle dragged with the left
// button zooms in, backspace steps back, space returns to the zoom base, a
// right click alone does nothing, the right button pans (not yRight), the
// wheel zooms by 1.1 about the centre. Each zoom of the zoomer is announced
// once; panning and the wheel announce none.
#include "ScreenTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_scale_div.h>

#include <gtest/gtest.h>

namespace {

// Builds Qt mouse, wheel and key input by hand, delivers it to the plot canvas and reads back the
// zoom signal, the zoom stack and the axis scales. Delivery is synchronous through
// QApplication::sendEvent, so a test can check the outcome on the next line. The fixture first
// shows and activates a window and focuses the canvas, which the key presses need. The tests then
// compare the scales before and after an action as one rectangle, and count announcements with a
// signal spy. Each test gets its own fixture, so no zoom carries over to the next.
void sendMouse(QWidget* target, QEvent::Type type, QPoint position, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, position, target->mapToGlobal(position), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Plays a whole drag: press, a move to the halfway point, a move to the end, release. From (50,
// 50) to (150, 120) the halfway point is (100, 85).
void drag(QWidget* target, Qt::MouseButton button, QPoint from, QPoint to)
{
    sendMouse(target, QEvent::MouseButtonPress, from, button, button);
    // In Qt a move names no button as its cause, but still lists the held one; the release below
    // names its button and lists none as held.
    sendMouse(target, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, button);
    sendMouse(target, QEvent::MouseMove, to, Qt::NoButton, button);
    sendMouse(target, QEvent::MouseButtonRelease, to, button, Qt::NoButton);
}

// Sends one wheel event for all notches. Qt counts the angle in eighths of a degree, and a usual
// notch is 15 degrees, hence 120; two notches make 240, and a negative count turns the wheel back.
void wheel(QWidget* target, QPoint position, int notches)
{
    QWheelEvent event(QPointF(position), QPointF(target->mapToGlobal(position)), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// Packs both scales into one rectangle. Its top() is the lower bound of yLeft, so top() grows when
// the y scale moves up, although a QRectF's top is usually thought of as the upper edge on a
// screen.
QRectF axes(const QwtPlot* plot)
{
    const QwtScaleDiv& x = plot->axisScaleDiv(QwtPlot::xBottom);
    const QwtScaleDiv& y = plot->axisScaleDiv(QwtPlot::yLeft);
    return QRectF(x.lowerBound(), y.lowerBound(), x.range(), y.range());
}

class NavigatorOnAnActiveWindow : public ::testing::Test
{
protected:
    // A failed ASSERT here also keeps the test body from running, so no test sends input to a
    // window that was not exposed.
    void SetUp() override
    {
        h.host.resize(1000, 700);
        h.host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.host));
        // Keyboard focus takes effect in an active window, so activation comes before setFocus.
        QApplication::setActiveWindow(&h.host);
        h.screen->resetScreen();
        canvas = h.screen->plot()->canvas();
        canvas->setFocus();
        // The zoom drags go as far as (160, 160); this makes sure they end inside the canvas.
        ASSERT_GT(canvas->width(), 200);
        ASSERT_GT(canvas->height(), 200);
    }

    ScreenHost h;
    QWidget* canvas = nullptr;
};

TEST_F(NavigatorOnAnActiveWindow, DragBackspaceAndSpaceZoomOnceEach)
{
    // Created after SetUp has reset the screen, so nothing announced during the setup is counted.
    QSignalSpy zooms(h.navigator(), &C_UiDataVisuPlotterScreenNavigator::signalZoomChanged);
    drag(canvas, Qt::LeftButton, QPoint(50, 50), QPoint(150, 120));
    ASSERT_EQ(zooms.count(), 1);
    const QRectF dragged = zooms.at(0).at(0).toRectF();
    EXPECT_EQ(h.navigator()->zoomRectIndex(), 1u);
    // Just a bound, because the exact rectangle depends on the canvas size in pixels, which varies
    // with the platform's style and fonts.
    EXPECT_LT(dragged.width(), 50.0);
    EXPECT_TRUE(C_UiDataVisuPlotterScreenNavigator::kDefaultRect.contains(dragged));
    EXPECT_EQ(h.navigator()->zoomRect(), dragged);

    // A right click alone leaves the zoom where it is.
    sendMouse(canvas, QEvent::MouseButtonPress, QPoint(100, 100), Qt::RightButton, Qt::RightButton);
    sendMouse(canvas, QEvent::MouseButtonRelease, QPoint(100, 100), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(zooms.count(), 1);
    EXPECT_EQ(h.navigator()->zoomRect(), dragged);

    QTest::keyClick(canvas, Qt::Key_Backspace);
    ASSERT_EQ(zooms.count(), 2);
    EXPECT_EQ(h.navigator()->zoomRect(), C_UiDataVisuPlotterScreenNavigator::kDefaultRect);

    // The same pixels cover a smaller part of the scales the second time, so the second drag is a
    // real zoom and the stack grows to index 2.
    drag(canvas, Qt::LeftButton, QPoint(60, 60), QPoint(160, 160));
    drag(canvas, Qt::LeftButton, QPoint(60, 60), QPoint(160, 160));
    ASSERT_EQ(zooms.count(), 4);
    EXPECT_EQ(h.navigator()->zoomRectIndex(), 2u);
    // One key press goes from index 2 straight to 0 and counts as one zoom: 1 drag, 1 undo, 2
    // drags and this one make 5.
    QTest::keyClick(canvas, Qt::Key_Space);
    ASSERT_EQ(zooms.count(), 5);
    EXPECT_EQ(h.navigator()->zoomRectIndex(), 0u);
    EXPECT_EQ(zooms.at(4).at(0).toRectF(), C_UiDataVisuPlotterScreenNavigator::kDefaultRect);
}

TEST_F(NavigatorOnAnActiveWindow, TheRightButtonPansWithoutAZoomNotice)
{
    // Gives yRight a fixed scale to compare with later; replot makes the new scale division take
    // effect before it is read.
    h.screen->plot()->setAxisScale(QwtPlot::yRight, 0.0, 10.0);
    h.screen->plot()->replot();
    QSignalSpy zooms(h.navigator(), &C_UiDataVisuPlotterScreenNavigator::signalZoomChanged);
    const QRectF before = axes(h.screen->plot());
    drag(canvas, Qt::RightButton, QPoint(300, 200), QPoint(400, 250));
    QApplication::processEvents();
    const QRectF after = axes(h.screen->plot());
    // Dragged right and down: the scales move left and up by as much.
    EXPECT_LT(after.left(), before.left() - 1.0);
    // Unchanged widths and heights show that the scales were moved and not zoomed.
    EXPECT_NEAR(after.width(), before.width(), 1e-9);
    EXPECT_GT(after.top(), before.top() + 1.0);
    EXPECT_NEAR(after.height(), before.height(), 1e-9);
    EXPECT_EQ(h.screen->plot()->axisScaleDiv(QwtPlot::yRight).lowerBound(), 0.0);
    EXPECT_EQ(h.screen->plot()->axisScaleDiv(QwtPlot::yRight).upperBound(), 10.0);
    EXPECT_EQ(zooms.count(), 0);
    // The zoom stack is untouched: space returns to the base.
    QTest::keyClick(canvas, Qt::Key_Space);
    // No zoom has happened, so the key has to put back the scales of the base that is already
    // current, not merely step through the stack.
    EXPECT_EQ(axes(h.screen->plot()), C_UiDataVisuPlotterScreenNavigator::kDefaultRect);
}

TEST_F(NavigatorOnAnActiveWindow, TheWheelZoomsByTheFactorAboutTheCentre)
{
    QSignalSpy zooms(h.navigator(), &C_UiDataVisuPlotterScreenNavigator::signalZoomChanged);
    // The rows build on each other without a reset: from a width W they give W / 1.1, then W
    // again, then W / 1.21. Each row is compared with the scales read just before it.
    const struct {
        int notches;
        double widthFactor;
    } rows[] = {{1, 1.0 / 1.1}, {-1, 1.1}, {2, 1.0 / (1.1 * 1.1)}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.notches);
        const QRectF before = axes(h.screen->plot());
        // The pointer is at (100, 100), away from the middle of the canvas, so an unchanged centre
        // shows that the zoom does not follow the pointer.
        wheel(canvas, QPoint(100, 100), row.notches);
        const QRectF after = axes(h.screen->plot());
        EXPECT_NEAR(after.width(), before.width() * row.widthFactor, 1e-9);
        EXPECT_NEAR(after.height(), before.height() * row.widthFactor, 1e-9);
        EXPECT_NEAR(after.center().x(), before.center().x(), 1e-9);
        EXPECT_NEAR(after.center().y(), before.center().y(), 1e-9);
    }
    EXPECT_EQ(zooms.count(), 0);
}

} // namespace
