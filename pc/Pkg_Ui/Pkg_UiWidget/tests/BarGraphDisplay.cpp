// The bar graph fed with values and limits: clamping, the colours and
// "OverMaximum", the format text slot, and the limits and values that can
// go wrong.
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetBarGraph.h"

#include "Source_Com/ComErrorCodes.h"
#include "testsupport/TestTextCatalog.h"

#include <QLinearGradient>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The first stops of the bar's two gradients: red while the value is above the maximum, green
// otherwise. barTopColour() is compared with them.
const QColor kBarRedTop(163, 0, 2);
const QColor kBarGreenTop(88, 174, 57);

// Text slots at the given positions, each with key "BAR_SLOT_<position>".
struct BarDefinition {
    CAppStorageParameter parameter;
    // Each slot is allocated on its own, so its address stays the same when the vector grows. The
    // parameter is given that address.
    std::vector<std::unique_ptr<CAppStorageTextSlot>> textSlots;

    // The positions may have gaps, as in {0, 1, 2, 5}, because the number of slots and their
    // positions matter separately for the format.
    BarDefinition(double minimum, double maximum, std::initializer_list<int> positions)
    {
        parameter.setId(5300);
        parameter.setDataType(CComVariant::sint32);
        parameter.setMinValue(minimum);
        parameter.setMaxValue(maximum);
        for (int position : positions) {
            auto slot = std::make_unique<CAppStorageTextSlot>();
            slot->setPosition(position);
            slot->setTextId(QStringLiteral("BAR_SLOT_%1").arg(position));
            parameter.insertTextSlot(position, slot.get());
            // Moving the pointer does not move the slot, so the address passed one line earlier
            // remains right.
            textSlots.push_back(std::move(slot));
        }
    }
};

// The type matches the sint32 of BarDefinition. A code other than 0 makes the record a failed
// read.
CAppParamVal barValue(qint32 value, int code = 0)
{
    return CAppParamVal(CComParamVal(5300, 1, CComVariant(value, CComVariant::sint32), code));
}

// Limits travel as float64, so that one with a fraction, such as 99.7, reaches the bar unrounded.
CAppParamVal barLimit(double value)
{
    return CAppParamVal(CComParamVal(5300, 1, CComVariant(value, CComVariant::float64), 0));
}

// The bar's colour is in its palette as a gradient brush. For a plain brush gradient() is null,
// and the invalid colour returned then equals neither expected one, so the comparison fails
// instead of the access.
QColor barTopColour(const QProgressBar* bar)
{
    const QGradient* gradient = bar->palette().brush(QPalette::Active, QPalette::Highlight).gradient();
    return gradient ? gradient->stops().first().second : QColor();
}

class BarGraphDisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testTextsClear();
        testTextsSet(QStringLiteral("BAR_SLOT_0"), QStringLiteral("Forward power"));
        testTextsSet(QStringLiteral("BAR_SLOT_1"), QStringLiteral("0 W"));
        testTextsSet(QStringLiteral("BAR_SLOT_2"), QStringLiteral("100 W"));
        // A format for QProgressBar, which puts in the value for %v and, with a minimum of 0, the
        // maximum for %m.
        testTextsSet(QStringLiteral("BAR_SLOT_3"), QStringLiteral("%v of %m W"));
    }
};

TEST_F(BarGraphDisplay, ClampsAndColoursAgainstTheBarsRange)
{
    BarDefinition definition(0, 100, {0, 1, 2});
    CGuiWidgetBarGraph bar;
    bar.initialize(&definition.parameter);
    QProgressBar* progress = bar.progressBar();
    EXPECT_EQ(progress->minimum(), 0);
    EXPECT_EQ(progress->maximum(), 100);
    EXPECT_EQ(progress->format(), "%p%");
    EXPECT_FALSE(bar.descriptionLabel()->isHidden());
    EXPECT_EQ(bar.descriptionLabel()->text(), "Forward power");

    // The rows run on one bar, so red has to be taken back as well as set. The limit itself still
    // counts as within: 100 is green, 101 is red and shown as 100.
    const struct {
        const char* name;
        qint32 value;
        int shown;
        bool over;
        QColor colour;
        const char* text;
    } steps[] = {
        {"above: full and red", 150, 100, true, kBarRedTop, "100%"},
        {"back within: green at half", 50, 50, false, kBarGreenTop, "50%"},
        {"above again", 101, 100, true, kBarRedTop, "100%"},
        {"below the minimum after an overshoot: empty and green", -5, 0, false, kBarGreenTop, "0%"},
        {"at the maximum", 100, 100, false, kBarGreenTop, "100%"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        bar.slotShowParameterValue(barValue(step.value));
        EXPECT_EQ(progress->value(), step.shown);
        EXPECT_EQ(progress->property("OverMaximum").toBool(), step.over);
        EXPECT_EQ(barTopColour(progress), step.colour);
        // The text follows the clamped value: 150 gives "100%" and -5 gives "0%".
        EXPECT_EQ(progress->text(), step.text);
    }
}

TEST_F(BarGraphDisplay, LimitsReceivedChangeTheRangeAndTheClamping)
{
    BarDefinition definition(0, 100, {0});
    CGuiWidgetBarGraph bar;
    bar.initialize(&definition.parameter);
    QProgressBar* progress = bar.progressBar();

    bar.slotSetParamUpperLimit(barLimit(99.7));
    // The fraction is cut off and not rounded: 99.7 gives 99, where rounding would give 100.
    EXPECT_EQ(progress->maximum(), 99);
    // The value 100 was within the definition's range but lies above the received limit, so it is
    // clamped to 99 and marked.
    bar.slotShowParameterValue(barValue(100));
    EXPECT_EQ(progress->value(), 99);
    EXPECT_TRUE(progress->property("OverMaximum").toBool());

    // Limits 0 and 0: the range becomes 0 to 1, values above 1 end at 1.
    CGuiWidgetBarGraph empty;
    BarDefinition none(0, 0, {});
    empty.initialize(&none.parameter);
    // QProgressBar shows a busy indicator when minimum and maximum are both 0, which the range of
    // 0 to 1 avoids. The lower limit is tried here and the upper one on the next bar, since either
    // can complete the pair.
    empty.slotSetParamLowerLimit(barLimit(0));
    EXPECT_EQ(empty.progressBar()->maximum(), 1);
    CGuiWidgetBarGraph zero;
    zero.initialize(&none.parameter);
    zero.slotSetParamUpperLimit(barLimit(0));
    EXPECT_EQ(zero.progressBar()->maximum(), 1);
    zero.slotShowParameterValue(barValue(7));
    EXPECT_EQ(zero.progressBar()->value(), 1);
    // The description label without text is hidden.
    EXPECT_TRUE(zero.descriptionLabel()->isHidden());
}

TEST_F(BarGraphDisplay, FormatFromTheFourthTextSlotOnly)
{
    // The format is taken when there are exactly four slots and one of them is at position 3. Five
    // slots fail by their number although position 3 is filled, and {0, 1, 2, 5} fails by
    // position.
    const struct {
        const char* name;
        std::initializer_list<int> positions;
        const char* format;
    } cases[] = {
        {"four slots", {0, 1, 2, 3}, "%v of %m W"},
        {"three slots", {0, 1, 2}, "%p%"},
        {"five slots", {0, 1, 2, 3, 4}, "%p%"},
        {"four slots, none at 3", {0, 1, 2, 5}, "%p%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BarDefinition definition(0, 100, c.positions);
        CGuiWidgetBarGraph bar;
        bar.initialize(&definition.parameter);
        EXPECT_EQ(bar.progressBar()->format(), c.format);
    }
    BarDefinition definition(0, 100, {0, 1, 2, 3});
    CGuiWidgetBarGraph bar;
    bar.initialize(&definition.parameter);
    bar.slotShowParameterValue(barValue(42));
    EXPECT_EQ(bar.progressBar()->text(), "42 of 100 W");
}

TEST_F(BarGraphDisplay, InvalidValueKeepsTheBarAndShowsTheMarkUntilTheNextGoodValue)
{
    BarDefinition definition(0, 100, {0, 1, 2, 3});
    CGuiWidgetBarGraph bar;
    bar.initialize(&definition.parameter);
    // An overshoot comes first, so that the bar stands at 100 and is marked. The failed 20 after
    // it must change neither, which a bar at 20 could not show.
    bar.slotShowParameterValue(barValue(150));
    bar.slotShowParameterValue(barValue(20, comParamValueError(7)));
    EXPECT_EQ(bar.progressBar()->format(), "#####");
    EXPECT_EQ(bar.progressBar()->value(), 100);
    EXPECT_TRUE(bar.progressBar()->property("OverMaximum").toBool());
    EXPECT_FALSE(bar.isEnabled());
    bar.slotShowParameterValue(barValue(20));
    // The mark replaced the format in the progress bar, so the format from the slot has to be put
    // back with the good value.
    EXPECT_EQ(bar.progressBar()->format(), "%v of %m W");
    EXPECT_EQ(bar.progressBar()->value(), 20);

    // Without a parameter: no crash, range 0 to 0 until limits come.
    CGuiWidgetBarGraph bare;
    bare.initialize(nullptr);
    // A value that comes before any limit must not disturb what follows: after the limit of 10 the
    // same 3 lies in the range and is shown.
    bare.slotShowParameterValue(barValue(3));
    bare.slotSetParamUpperLimit(barLimit(10));
    bare.slotShowParameterValue(barValue(3));
    EXPECT_EQ(bare.progressBar()->value(), 3);
}
} // namespace
