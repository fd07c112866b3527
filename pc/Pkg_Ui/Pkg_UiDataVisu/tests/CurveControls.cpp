// One curve's controls in a curve place of the plotter screen: the starting
// values, the channel list and its texts, the channel choice with and
// without its signal, the gain and Y-offset fields and their signals, scale
// correction, the values without a widget, and a parent that cannot take
// the form.
#include "ScreenTestSupport.h"

#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterControlsCurve_Gui.h"
#include "Source_Gui/CGuiColorLed.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A curve place with its controls, as the plotter makes them.
struct ControlsHost {
    // Must stay declared before controls: members are built in this order, and the constructor
    // below hands the address of place to the new controls.
    QWidget place;
    // Not deleted here: place is passed as the parent and takes the controls down with it.
    C_UiDataVisuPlotterControlsCurve_Gui* controls;

    ControlsHost() : controls(new C_UiDataVisuPlotterControlsCurve_Gui(&place)) {}
    // The fields are looked up from place, not from the controls, because the form is built into
    // the place. findChild gives null when no widget has that object name, so a test asserts the
    // pointer before it relies on it.
    QComboBox* combo() const { return place.findChild<QComboBox*>("m_pComboChannel"); }
    QDoubleSpinBox* gain() const { return place.findChild<QDoubleSpinBox*>("m_pSpinBoxGain"); }
    QDoubleSpinBox* offsetY() const { return place.findChild<QDoubleSpinBox*>("m_pSpinBoxOffsetY"); }
};

// Four entries, each chosen for one case of the channel texts or of the search. In the combo box
// they sit one place further down, at indexes 1 to 4, because index 0 is the dashed "no channel"
// entry.
CComParamDefList channels()
{
    CComParamDefList list;
    // The surplus blanks are deliberate: the combo box has to show this as "Set point", trimmed at
    // the ends and with one blank inside.
    list.append(CComParamDef(1001, 1, CComVariant::uint16, QStringLiteral("  Set   point ")));
    // Without a description the text is made from the numbers, here "ParamId 377 [SubId 2]".
    list.append(CComParamDef(377, 2, CComVariant::sint32));
    list.append(CComParamDef(1002, 1, CComVariant::float32, QStringLiteral("Actual value")));
    // The same id and sub-id as the first entry. Both stay in the list, and a search for 1001/1
    // has to end at this one, combo index 4.
    list.append(CComParamDef(1001, 1, CComVariant::uint16, QStringLiteral("Set point again")));
    return list;
}

TEST(CurveControls, StartTheirPlaceWithNoChannelBlackAndHiddenFields)
{
    ControlsHost h;
    ASSERT_TRUE(h.place.layout());
    EXPECT_EQ(h.place.layout()->objectName(), "horizontalLayout");
    // The controls object itself owns no widgets when its parent took the form; layout and fields
    // belong to the place.
    EXPECT_TRUE(h.controls->children().isEmpty());
    ASSERT_TRUE(h.combo());
    EXPECT_EQ(h.combo()->count(), 1);
    EXPECT_EQ(h.combo()->itemText(0), "------------");
    // Id -1 with sub-id 1 is what stands for "no channel"; the other tests compare with this -1.
    EXPECT_EQ(h.controls->getCurrParam().getId(), -1);
    EXPECT_EQ(h.controls->getCurrParam().getSubId(), 1);
    EXPECT_TRUE(h.controls->getChannelList().isEmpty());
    EXPECT_EQ(h.controls->getColor(), QColor(Qt::black));
    EXPECT_EQ(h.controls->getGain(), 1.0);
    EXPECT_EQ(h.controls->getGainStep(), 0.1);
    EXPECT_EQ(h.controls->getOffsetY(), 0.0);
    EXPECT_EQ(h.controls->getOffsetYStep(), 1.0);
    EXPECT_FALSE(h.controls->isScaleCorrEnbl());
    // isHidden is asked, not isVisible: the place is never shown, so isVisible would be false for
    // a field that nobody had hidden.
    EXPECT_TRUE(h.gain()->isHidden());
    EXPECT_TRUE(h.offsetY()->isHidden());
    // One decimal is the reason why 2.34 becomes 2.3 in the gain and offset test.
    EXPECT_EQ(h.gain()->decimals(), 1);
    EXPECT_EQ(h.offsetY()->maximum(), 100000.0);
    EXPECT_EQ(h.offsetY()->minimum(), -100000.0);
    auto* led = h.place.findChild<CGuiColorLed*>("m_pColorLed");
    ASSERT_TRUE(led);
    // One call has to reach both the value the getter returns and the LED widget, so both are
    // checked.
    h.controls->setColor(Qt::cyan);
    EXPECT_EQ(h.controls->getColor(), QColor(Qt::cyan));
    EXPECT_EQ(led->getColor(), QColor(Qt::cyan));
    // The casts give the braced list one common element type; without them the loop could not
    // deduce it from four different widget classes.
    for (QWidget* widget : {static_cast<QWidget*>(led), static_cast<QWidget*>(h.combo()),
                            static_cast<QWidget*>(h.gain()), static_cast<QWidget*>(h.offsetY())})
        EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
}

TEST(CurveControls, TheChannelListNamesEachChannelAndAnnouncesNoChannel)
{
    ControlsHost h;
    // Attached before the list is set, since the signal under test is sent during that call.
    QSignalSpy changes(h.controls, &C_UiDataVisuPlotterControlsCurve_Gui::signalCurrParamChanged);
    h.controls->setChannelList(channels());
    const char* const texts[] = {"------------", "Set point", "ParamId 377 [SubId 2]", "Actual value",
                                 "Set point again"};
    ASSERT_EQ(h.combo()->count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(h.combo()->itemText(i), texts[i]) << i;
    EXPECT_EQ(h.combo()->itemData(2).value<CComParamDef>().getId(), 377);
    // Filling in five entries must give one signal, not one for each entry, and it carries "no
    // channel" because the choice falls back to index 0.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<CComParamDef>().getId(), -1);

    // The copy given out is the caller's own.
    CComParamDefList copy = h.controls->getChannelList();
    copy.clear();
    // Four and not five: the dashed entry exists in the combo box only and is not part of the
    // channel list.
    EXPECT_EQ(h.controls->getChannelList().size(), 4);

    changes.clear();
    // An empty list leaves just the dashed entry and is still announced once, although "no
    // channel" was already chosen before.
    h.controls->setChannelList(CComParamDefList());
    EXPECT_EQ(h.combo()->count(), 1);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<CComParamDef>().getId(), -1);
}

TEST(CurveControls, SelectingAChannelWithAndWithoutItsSignal)
{
    // index is the expected combo index and announced the number of signals. For example, 1002/1
    // is third in the list and so has index 3. The channels here carry no description and are
    // still found, so the description takes no part in the search; 377/1 fails because the list
    // has 377 only with sub-id 2.
    const struct {
        const char* name;
        CComParamDef channel;
        bool notify;
        int index;
        int announced;
    } rows[] = {
        {"in the list, notified", CComParamDef(1002, 1, CComVariant::float32), true, 3, 1},
        {"in the list, silent", CComParamDef(1002, 1, CComVariant::float32), false, 3, 0},
        {"twice in the list: the later one", CComParamDef(1001, 1, CComVariant::uint16), true, 4, 1},
        {"id 0: no channel, unchanged", CComParamDef(0, 1, CComVariant::uint16), true, 0, 0},
        {"not in the list: no channel", CComParamDef(9999, 1, CComVariant::uint16), true, 0, 0},
        {"same sub-id missing", CComParamDef(377, 1, CComVariant::sint32), true, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // New controls for each row, so that the choice starts at index 0. The rows that end at
        // "no channel" therefore change nothing and expect no signal even with notify set.
        ControlsHost h;
        h.controls->setChannelList(channels());
        // Attached after the list was set, because setChannelList sends this signal itself and
        // would spoil the count.
        QSignalSpy changes(h.controls, &C_UiDataVisuPlotterControlsCurve_Gui::signalCurrParamChanged);
        h.controls->setCurrParam(row.channel, row.notify);
        EXPECT_EQ(h.combo()->currentIndex(), row.index);
        EXPECT_EQ(changes.count(), row.announced);
        const CComParamDef chosen = h.controls->getCurrParam();
        EXPECT_EQ(chosen.getId(), row.index == 0 ? -1 : row.channel.getId());
        if (row.announced == 1)
            EXPECT_EQ(changes.at(0).at(0).value<CComParamDef>(), chosen);
    }
}

TEST(CurveControls, GainAndOffsetFieldsRoundLimitAndAnnounceChanges)
{
    ControlsHost h;
    QSignalSpy gains(h.controls, &C_UiDataVisuPlotterControlsCurve_Gui::signalGainChanged);
    QSignalSpy offsets(h.controls, &C_UiDataVisuPlotterControlsCurve_Gui::signalOffsetYChanged);
    QSignalSpy offsetsX(h.controls, &C_UiDataVisuPlotterControlsCurve_Gui::signalOffsetXChanged);
    // The rows run on the same controls, so announcedAfter is a running total. 2.34 is rounded to
    // 2.3 and gives the first signal, 2.3 changes nothing and the total stays 1, 200000 is cut to
    // 100000 for the second, and -5e9 to -100000 for the third.
    const struct {
        double set;
        double shown;
        int announcedAfter;
    } rows[] = {{2.34, 2.3, 1}, {2.3, 2.3, 1}, {200000.0, 100000.0, 2}, {-5e9, -100000.0, 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.set);
        h.controls->setGain(row.set);
        h.controls->setOffsetY(row.set);
        EXPECT_DOUBLE_EQ(h.controls->getGain(), row.shown);
        EXPECT_DOUBLE_EQ(h.controls->getOffsetY(), row.shown);
        EXPECT_EQ(gains.count(), row.announcedAfter);
        EXPECT_EQ(offsets.count(), row.announcedAfter);
    }
    // The signal carries the value after limiting, not the -5e9 that was passed in.
    EXPECT_DOUBLE_EQ(gains.last().at(0).toDouble(), -100000.0);
    h.controls->setGainStep(0.5);
    h.controls->setOffsetYStep(10.0);
    EXPECT_EQ(h.gain()->singleStep(), 0.5);
    EXPECT_EQ(h.controls->getOffsetYStep(), 10.0);

    // Values without a widget are kept only.
    h.controls->setOffsetX(12.5);
    h.controls->setOffsetXStep(0.25);
    h.controls->setCurveFlag(false);
    EXPECT_EQ(h.controls->getOffsetX(), 12.5);
    EXPECT_EQ(h.controls->getOffsetXStep(), 0.25);
    EXPECT_FALSE(h.controls->isCurveFlagSet());
    // Storing an X offset sends no signal, unlike the Y offset above.
    EXPECT_EQ(offsetsX.count(), 0);
}

TEST(CurveControls, ScaleCorrectionShowsTheFieldsWhichKeepTheirValues)
{
    ControlsHost h;
    // Set while the field is still hidden. 3.5 fits the one decimal and the limits, so it must
    // come back exactly after showing and hiding.
    h.controls->setGain(3.5);
    h.controls->slotSetScaleCorrEnbl(true);
    EXPECT_TRUE(h.controls->isScaleCorrEnbl());
    EXPECT_FALSE(h.gain()->isHidden());
    EXPECT_FALSE(h.offsetY()->isHidden());
    h.controls->slotSetScaleCorrEnbl(false);
    EXPECT_FALSE(h.controls->isScaleCorrEnbl());
    EXPECT_TRUE(h.gain()->isHidden());
    EXPECT_EQ(h.controls->getGain(), 3.5);
    h.controls->setChannelSelectionEnabled(false);
    EXPECT_FALSE(h.combo()->isEnabled());
}

TEST(CurveControls, AParentThatCannotTakeTheFormIsReportedAndTheControlsKeepIt)
{
    // Two parents that cannot take the form: a plain QObject, which can hold no layout, and a
    // widget that already has one.
    for (bool widget : {false, true}) {
        SCOPED_TRACE(widget);
        // Must exist before the controls are made, because the report comes out of their
        // constructor.
        ScreenReports reports;
        QObject owner;
        QWidget place;
        // Given a parent widget, the layout installs itself there and belongs to it, so the place
        // is already occupied when the controls arrive.
        new QHBoxLayout(&place);
        auto controls = std::make_unique<C_UiDataVisuPlotterControlsCurve_Gui>(widget ? static_cast<QObject*>(&place)
                                                                                      : &owner);
        // Detached from the place, the controls must still have their fields, which shows that the
        // form sits on the controls themselves.
        if (widget)
            controls->setParent(nullptr);
        ASSERT_EQ(reports.received().size(), 1u);
        EXPECT_EQ(reports.received().front(), TOOL_ERROR_GUI_UNEXPECTED_VALUE);
        ASSERT_TRUE(controls->layout());
        EXPECT_TRUE(controls->findChild<QComboBox*>("m_pComboChannel"));
        // The fallback form has to work like the normal one, so a list is filled in and a channel
        // chosen through it.
        controls->setChannelList(channels());
        controls->setCurrParam(CComParamDef(377, 2, CComVariant::sint32), false);
        EXPECT_EQ(controls->getCurrParam().getId(), 377);
    }
}

} // namespace
