// The spin box as the user drives it: typed text confirmed with Return or by
// leaving the line edit, steps by buttons, keys and wheel in every number
// base, scale and decimal count; refused texts; the held button's
// repetition on the test clock (the repeat timer's intervals); a spin box
// deleted while repeating; events it does not handle reach QWidget.
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetSpinBox_Gui.h"

#include "Source_App/CAppStorageParameter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The rows below fill this by position, in the order type, scale, decimals, base, lower, upper,
// step, and a field left out keeps its default: {} is a sint32 in base 10 from 0 to 100.
// Reordering the fields could shift a row's numbers without a compile error.
struct SpinBoxSetup {
    CComVariant::E_Type type = CComVariant::sint32;
    double scale = 1.0;
    int decimals = 0;
    int base = 10;
    double lower = 0.0;
    double upper = 100.0;
    // Left at 0, the rows expect a step of one unit in the last shown decimal: 1.25 goes to 1.26
    // with two decimals, 1.0 to 1.1 with one decimal and scale 0.1.
    float step = 0.0f;
};

// A spin box configured through a definition, showing `start` (raw).
std::unique_ptr<C_UiWidgetSpinBox_Gui> spinBoxFrom(const SpinBoxSetup& s, double start)
{
    // QSignalSpy keeps signal arguments as QVariant and needs their types known to the meta-type
    // system, so they are registered before a test attaches its spies. Registering again on later
    // calls does no harm.
    qRegisterMetaType<CComVariant>("CComVariant");
    qRegisterMetaType<CComVariant::E_TypeRangeExceeded>("CComVariant::E_TypeRangeExceeded");
    CAppStorageParameter parameter;
    parameter.setDataType(s.type);
    parameter.setScale(s.scale);
    parameter.setDecimalPlaces(s.decimals);
    parameter.setNumberSystemBase(static_cast<quint8>(s.base));
    parameter.setMinValue(s.lower);
    parameter.setMaxValue(s.upper);
    parameter.setStep(s.step);
    auto spin = std::make_unique<C_UiWidgetSpinBox_Gui>();
    // The definition goes in before the value, so that the raw start is shown under its scale and
    // base: raw 5 reads "0.5" with scale 0.1 and one decimal.
    spin->setParameter(&parameter);
    spin->showValue(CComVariant(start, s.type));
    return spin;
}

void spinBoxWheel(QWidget* target, int delta)
{
    // The delta goes in as the angle delta, in eighths of a degree, with no pixel delta; 120 is
    // one notch of a common mouse wheel, positive meaning away from the user.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

// Each row gets a fresh spin box and is judged on three results: the value signal, the range-state
// signal and the text left in the line edit. A refused text must send a state but no value, and
// put the previous text back.
TEST(SpinBoxValueEntry, TypedTextConfirmedWithReturnInEveryBaseScaleAndDecimalCount)
{
    const double kNone = -1e300; // nothing announced as a value
    const struct {
        const char* name;
        SpinBoxSetup setup;
        double start;
        const char* typed;
        // The raw value is the typed number divided by the scale: "12.5" at scale 0.1 gives 125,
        // "350" at scale 10 gives 35.
        double sent;       // raw value announced, or kNone
        // The rows expect 1 for a value raised to the lower limit, 2 for one cut to the upper
        // limit and 3 for a text that does not convert.
        int state;         // range state announced, or -1 for none
        const char* shown; // text afterwards
    } cases[] = {
        {"plain sint32", {}, 5, "42", 42, -1, "42"},
        {"above the upper limit", {}, 5, "150", 100, 2, "100"},
        {"below the lower limit", {CComVariant::sint32, 1, 0, 10, 10, 100}, 50, "-3", 10, 1, "10"},
        {"scale 0.1, one decimal", {CComVariant::uint16, 0.1, 1, 10, 0, 1000}, 5, "12.5", 125, -1, "12.5"},
        {"scale 10", {CComVariant::uint32, 10.0, 0, 10, 0, 1000}, 5, "350", 35, -1, "350"},
        {"float32, two decimals", {CComVariant::float32, 1, 2, 10, -10, 10}, 1, "-2.25", -2.25, -1, "-2.25"},
        {"base 16", {CComVariant::uint16, 1, 0, 16, 0, 1000}, 5, "1F", 31, -1, "1F"},
        {"base 8", {CComVariant::uint16, 1, 0, 8, 0, 1000}, 5, "17", 15, -1, "17"},
        {"base 2", {CComVariant::uint8, 1, 0, 2, 0, 255}, 5, "1010", 10, -1, "1010"},
        {"equal value: nothing", {}, 5, "5", kNone, -1, "5"},
        // Texts that do not convert: never a value, the previous one shown.
        {"empty text", {}, 5, "", kNone, 3, "5"},
        {"letters", {}, 5, "abc", kNone, 3, "5"},
        {"decimals in an integer type", {}, 5, "1.5", kNone, 3, "5"},
        {"decimals beyond the scale", {CComVariant::uint16, 0.1, 1, 10, 0, 1000}, 5, "1.25", kNone, 3, "0.5"},
        {"malformed hex", {CComVariant::uint16, 1, 0, 16, 0, 1000}, 5, "1G", kNone, 3, "05"},
        {"outside the type", {CComVariant::uint16, 1, 0, 10, 0, 100}, 5, "99999999", kNone, 3, "5"},
        {"negative in an unsigned type", {CComVariant::uint16, 1, 0, 10, 0, 100}, 5, "-1", kNone, 3, "5"},
        // Unusable limits: the shown value is already in state 3.
        {"lower limit above the upper", {CComVariant::sint32, 1, 0, 10, 100, 10}, 5, "50", kNone, -1, "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto spin = spinBoxFrom(c.setup, c.start);
        // The spies are attached after the start value is shown, so signals sent while setting up
        // are not counted. The row with crossed limits depends on this: its state was reached
        // before, and no further signal is expected.
        QSignalSpy values(spin.get(), &C_UiWidgetSpinBox_Gui::signalValueChanged);
        QSignalSpy states(spin.get(), &C_UiWidgetSpinBox_Gui::signalValueStateChanged);
        spin->lineEdit()->setText(QString::fromLatin1(c.typed)); // past the validator, as a paste could
        QTest::keyClick(spin->lineEdit(), Qt::Key_Return);
        if (c.sent == kNone) {
            EXPECT_EQ(values.count(), 0);
        } else {
            // An ASSERT and not an EXPECT, because at(0) on an empty spy would be invalid; a
            // failure here ends the whole test, not just the row.
            ASSERT_EQ(values.count(), 1);
            EXPECT_DOUBLE_EQ(values.at(0).at(0).value<CComVariant>().toFloat64(), c.sent);
            EXPECT_EQ(values.at(0).at(0).value<CComVariant>().getType(), c.setup.type);
        }
        if (c.state < 0) {
            EXPECT_EQ(states.count(), 0);
        } else {
            ASSERT_EQ(states.count(), 1);
            EXPECT_EQ(states.at(0).at(0).value<CComVariant::E_TypeRangeExceeded>(), c.state);
        }
        EXPECT_EQ(spin->lineEdit()->text(), c.shown);
    }
}

// Runs every row in each of four ways, so that button, key on either widget and wheel must agree
// on the same text and signal count.
TEST(SpinBoxValueEntry, StepsByButtonKeyAndWheelInEveryBaseScaleAndDecimalCount)
{
    const struct {
        const char* name;
        SpinBoxSetup setup;
        double start;
        bool up;
        const char* shown;
        // Not the same as a changed text: at the upper limit 100 stays 100 and a signal is still
        // expected, while a step of 0.01 on an integer shown with two decimals leaves 5.00 and
        // sends none.
        bool announced;
    } cases[] = {
        {"sint32 by one", {CComVariant::sint32, 1, 0, 10, -100, 100}, 0, false, "-1", true},
        {"scale 0.1, one decimal", {CComVariant::sint32, 0.1, 1, 10, 0, 1000}, 10, true, "1.1", true},
        {"a step below the resolution", {CComVariant::sint32, 1, 2, 10, 0, 100}, 5, true, "5.00", false},
        {"explicit step 5", {CComVariant::sint16, 1, 0, 10, 0, 100, 5.0f}, 10, false, "5", true},
        {"float32, two decimals", {CComVariant::float32, 1, 2, 10, 0, 10}, 1.25, true, "1.26", true},
        {"base 16", {CComVariant::uint8, 1, 0, 16, 0, 255}, 0x1F, true, "20", true},
        {"base 8", {CComVariant::uint16, 1, 0, 8, 0, 1000}, 15, true, "20", true},
        {"base 2", {CComVariant::uint8, 1, 0, 2, 0, 255}, 5, false, "100", true},
        {"at the upper limit", {CComVariant::sint32, 1, 0, 10, 0, 100}, 100, true, "100", true},
    };
    enum Way { Button, KeyOnLineEdit, KeyOnSpinBox, Wheel };
    for (Way way : {Button, KeyOnLineEdit, KeyOnSpinBox, Wheel}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " way " << way);
            auto spin = spinBoxFrom(c.setup, c.start);
            QSignalSpy values(spin.get(), &C_UiWidgetSpinBox_Gui::signalValueChanged);
            switch (way) {
            case Button: {
                QToolButton* button = c.up ? spin->upButton() : spin->downButton();
                QTest::mouseClick(button, Qt::LeftButton);
                // The click's press has already started the repetition, so its release must stop
                // the timer; otherwise further steps would follow the single one counted below.
                EXPECT_FALSE(spin->repeatTimer()->isActive());
                break;
            }
            case KeyOnLineEdit:
                QTest::keyClick(spin->lineEdit(), c.up ? Qt::Key_Up : Qt::Key_Down);
                break;
            case KeyOnSpinBox:
                QTest::keyClick(spin.get(), c.up ? Qt::Key_Up : Qt::Key_Down);
                break;
            case Wheel:
                // The wheel rows need this policy for the step to happen. The next test leaves the
                // policy alone and expects the same wheel event to change nothing.
                spin->setFocusPolicy(Qt::WheelFocus);
                spinBoxWheel(spin.get(), c.up ? 120 : -120);
                break;
            }
            EXPECT_EQ(spin->lineEdit()->text(), c.shown);
            EXPECT_EQ(values.count(), c.announced ? 1 : 0);
        }
    }
}

TEST(SpinBoxValueEntry, AnUnfocusedSpinBoxSwallowsTheWheelWithoutStepping)
{
    // Qt passes a wheel event that a child ignores on to its parent, so this parent counts the
    // events the spin box lets through. Zero means it accepted them, although it did not step.
    struct WheelCounter : QWidget {
        int wheels = 0;
        void wheelEvent(QWheelEvent* e) override
        {
            ++wheels;
            e->accept();
        }
    } tab;
    auto* spin = new C_UiWidgetSpinBox_Gui(&tab);
    spin->showValue(CComVariant(qint32(7), CComVariant::sint32));
    spinBoxWheel(spin, 120);
    spinBoxWheel(spin->lineEdit(), 120); // the line edit without focus
    EXPECT_EQ(spin->lineEdit()->text(), "7");
    EXPECT_EQ(tab.wheels, 0);
}

// The stages build on each other: the text kept after Escape is what leaving the line edit
// commits, and the range and display checks then run on the unfocused spin boxes.
TEST(SpinBoxValueEntry, EscapeKeepsTypedTextEachSpinBoxKeepsItsOwnStateAndInvalidShowsHashes)
{
    QWidget window;
    auto* first = new C_UiWidgetSpinBox_Gui(&window);
    auto* second = new C_UiWidgetSpinBox_Gui(&window);
    second->move(0, 40);
    window.show();
    // A widget has the keyboard focus only in the active window, so without this the focus checks
    // below would fail.
    QApplication::setActiveWindow(&window);
    first->lineEdit()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(first->lineEdit()->hasFocus());
    ASSERT_TRUE(first->isUserEditing());

    // Escape goes no further than the spin box and changes nothing.
    QSignalSpy firstValues(first, &C_UiWidgetSpinBox_Gui::signalValueChanged);
    first->lineEdit()->setText("77");
    QTest::keyClick(first->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(first->lineEdit()->text(), "77");
    first->slotSetValueValid(true); // leaves typed text alone while focused
    EXPECT_EQ(first->lineEdit()->text(), "77");
    EXPECT_EQ(firstValues.count(), 0);

    // Leaving the line edit commits.
    second->lineEdit()->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(firstValues.count(), 1);
    EXPECT_EQ(firstValues.at(0).at(0).value<CComVariant>().toSint32(), 77);
    EXPECT_EQ(first->focusPolicy(), Qt::ClickFocus);

    // Each spin box announces a state it runs into once.
    QSignalSpy firstStates(first, &C_UiWidgetSpinBox_Gui::signalValueStateChanged);
    QSignalSpy secondStates(second, &C_UiWidgetSpinBox_Gui::signalValueStateChanged);
    first->setValue(CComVariant(qint32(500), CComVariant::sint32));
    // Placed between the two calls on the first spin box on purpose: if the last announced state
    // were shared, this one would stay silent and its count would be 0. The 700 meets the state
    // that 500 already announced, so it adds no signal.
    second->setValue(CComVariant(qint32(600), CComVariant::sint32));
    first->setValue(CComVariant(qint32(700), CComVariant::sint32));
    EXPECT_EQ(firstStates.count(), 1);
    EXPECT_EQ(secondStates.count(), 1);

    first->slotSetValueValid(false);
    EXPECT_EQ(first->lineEdit()->text(), "#####");
    first->setNumberBase(5);
    // Base 5 is refused without effect and the earlier base 10 stays.
    EXPECT_EQ(first->getNumberBase(), 10);
    first->setNumberBase(16);
    EXPECT_EQ(first->getValidationPattern(), "^[0-9A-Fa-f]+");
}

// The schedule of a held button, counted from the first step (step 1): 200
// ms before steps 2 and 3, 80 ms after steps 3 to 12, 30 ms after 13 to 32,
// 5 ms after every later one; steps 54 to 103 move by 10, later ones by 30.
double spinBoxExpectedPauseAfter(int step)
{
    if (step == 1)
        return 200;
    // Step 3 comes at the same moment as step 2, both 200 ms after the press; step 4 follows at
    // 280 ms.
    if (step == 2)
        return 0;
    if (step <= 12)
        return 80;
    if (step <= 32)
        return 30;
    // Added up, step 13 falls at 200 + 10 * 80 = 1000 ms, step 33 at 1000 + 20 * 30 = 1600 ms and
    // step 130 at 1600 + 97 * 5 = 2085 ms.
    return 5;
}

// The value is thus 53 after step 53, 53 + 50 * 10 = 553 after step 103 and 553 + 27 * 30 = 1363
// after step 130, far below the limit of 1e6 that would cut it.
int spinBoxExpectedSize(int step) { return step < 54 ? 1 : (step < 104 ? 10 : 30); }

TEST(SpinBoxValueEntry, HeldButtonRepeatsOnTheScheduleUntilReleaseOrLeave)
{
    C_UiWidgetSpinBox_Gui other;
    auto spin = spinBoxFrom({CComVariant::sint32, 1, 0, 10, 0, 1e6}, 0);
    std::vector<std::pair<double, qint32>> steps; // test-clock time, value
    double now = 0.0;
    QObject::connect(spin.get(), &C_UiWidgetSpinBox_Gui::signalValueChanged,
                     [&](const CComVariant& v) { steps.push_back({now, v.toSint32()}); });

    QTest::mousePress(spin->upButton(), Qt::LeftButton);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_TRUE(other.isUserEditing()); // a held button counts for every spin box
    const int kSteps = 130;
    while (static_cast<int>(steps.size()) < kSteps) {
        ASSERT_TRUE(spin->repeatTimer()->isActive());
        // The test clock advances by the interval the timer would have waited. The interval is
        // read before the step, which sets the next one, and the real timer is stopped so that it
        // cannot fire as well; two seconds of repetition run without waiting.
        now += spin->repeatTimer()->interval();
        spin->repeatTimer()->stop();
        spin->slotRepeatStep();
    }
    double expected = 0.0;
    qint32 value = 0;
    for (int step = 1; step <= kSteps; ++step) {
        SCOPED_TRACE(step);
        value += spinBoxExpectedSize(step);
        const auto& got = steps[static_cast<size_t>(step - 1)];
        // The tolerance is a fifth of the time elapsed so far, 40 ms at step 2; at step 1 it is
        // zero, so the first step must come with the press itself.
        EXPECT_NEAR(got.first, expected, 0.2 * expected);
        EXPECT_EQ(got.second, value);
        expected += spinBoxExpectedPauseAfter(step);
    }

    QTest::mouseRelease(spin->upButton(), Qt::LeftButton);
    EXPECT_FALSE(spin->repeatTimer()->isActive());
    EXPECT_FALSE(other.isUserEditing());

    // Leaving the held button ends the repetition like a release.
    QTest::mousePress(spin->downButton(), Qt::LeftButton);
    ASSERT_TRUE(spin->repeatTimer()->isActive());
    QEvent leave(QEvent::Leave);
    // Only the Leave event is sent, with no mouse release, so the button has to be raised and the
    // repetition ended by the leaving alone.
    QApplication::sendEvent(spin->downButton(), &leave);
    EXPECT_FALSE(spin->repeatTimer()->isActive());
    EXPECT_FALSE(spin->downButton()->isDown());
    EXPECT_FALSE(other.isUserEditing());
}

TEST(SpinBoxValueEntry, RepetitionOnARealTimerStepsAndASpinBoxDeletedWhileHeldIsSafe)
{
    C_UiWidgetSpinBox_Gui other;
    // The QPointer does not own the spin box; it turns null when the object is destroyed, which
    // the checks below read.
    QPointer<C_UiWidgetSpinBox_Gui> spin(spinBoxFrom({CComVariant::sint32, 1, 0, 10, 0, 1e6}, 0).release());
    QTest::mousePress(spin->upButton(), Qt::LeftButton);
    // The repetition runs from the event loop, not inside the press.
    QElapsedTimer waited;
    waited.start();
    // The press itself gives the value 1, so reaching 3 proves that the timer stepped. The
    // ten-second bound keeps a timer that never fires from hanging the test.
    while (spin && spin->getValue().toSint32() < 3 && waited.elapsed() < 10000)
        QTest::qWait(10);
    ASSERT_TRUE(spin);
    ASSERT_GE(spin->getValue().toSint32(), 3);
    spin->deleteLater();
    // Outside a running event loop a deferred deletion is not carried out by processEvents, so the
    // event is delivered explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(spin.isNull());
    // The spin box went without a release, so its destruction must also clear the held state that
    // the other one sees.
    EXPECT_FALSE(other.isUserEditing());
    QTest::qWait(300); // a stale repeat step would run here (and fail under ASan)
}

TEST(SpinBoxValueEntry, QueuedCallsAndDeferredDeletionReachTheSpinBox)
{
    QPointer<C_UiWidgetSpinBox_Gui> spin(new C_UiWidgetSpinBox_Gui());
    // The slot is looked up by name and argument type at run time, so renaming it breaks this call
    // without a compile error. It runs only in processEvents below.
    QMetaObject::invokeMethod(spin.data(), "slotIncreaseValue", Qt::QueuedConnection, Q_ARG(int, 4));
    QCoreApplication::processEvents();
    EXPECT_EQ(spin->getValue().toSint32(), 4);
    spin->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(spin.isNull());
}

} // namespace

// Text typed and left by moving the focus is confirmed; text still in the
// line edit when its window goes away is not: the window's tab may already
// be half destroyed.
TEST(SpinBoxValueEntry, LeavingTheFieldConfirmsButAWindowGoingAwaySendsNothing)
{
    for (const bool windowGoes : {false, true}) {
        SCOPED_TRACE(windowGoes ? "window hidden" : "focus moved");
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto spinOwner = spinBoxFrom({}, 5);
        // The layout puts the spin box under the window, which deletes its children; a unique_ptr
        // still holding it would delete it a second time.
        C_UiWidgetSpinBox_Gui* spin = spinOwner.release();
        layout->addWidget(spin);
        auto* other = new QLineEdit(&window);
        layout->addWidget(other);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QSignalSpy values(spin, &C_UiWidgetSpinBox_Gui::signalValueChanged);
        spin->lineEdit()->setFocus();
        // Selected text is replaced by the typing; without this the 42 would be added to the 5
        // already there.
        spin->lineEdit()->selectAll();
        QTest::keyClicks(spin->lineEdit(), QStringLiteral("42"));
        if (windowGoes)
            window.hide();
        else
            other->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(values.count(), windowGoes ? 0 : 1);
    }
}
