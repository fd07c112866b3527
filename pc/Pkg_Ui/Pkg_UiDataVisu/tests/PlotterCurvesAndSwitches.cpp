// The plotter over data logs built in memory: its eight slots, a log shown
// with channels chosen and curves attached, channel lists, scale
// correction, lines and samples, the trigger point, the time axis's title,
// reset, the default channels computed once per change, and export.
#include "PlotterTestSupport.h"

#include "Source_App/CAppStorageParameter.h"
#include "Source_App/CAppStorageVisuDef.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <qwt_plot.h>
#include <qwt_symbol.h>
#include <qwt_text.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Feeds the plotter with logs from makeLog and tabs built in memory, then reads the outcome from
// the eight curves, their controls and the screen. setDataLog and setChannelLists bring in data,
// the controls choose the channels, and the curves are computed from both. Screen switches are
// worked in two steps, first the setter for the state, then the click signal, since the plotter
// acts on the signal. Each test or table row builds its own PlotterHost, so no switch or selection
// carries over. The plotter keeps the address of a log, not a copy, so a log has to live as long
// as it is shown.
const Qt::GlobalColor kPlotterSlotColours[8] = {Qt::cyan,  Qt::darkRed, Qt::green, Qt::yellow,
                                     Qt::white, Qt::magenta, Qt::blue,  Qt::lightGray};

// A widget of `tab` for parameter (id, sub-id) with scale factor `scale`
// (0: the parameter's default).
void addScaledWidget(CAppStorageTab& tab, int id, int subId, double scale)
{
    auto* parameter = new CAppStorageParameter;
    parameter->setId(id);
    parameter->setSubId(subId);
    // Zero is not stored as a factor. The parameter keeps its default, which acts as 1: in the
    // scaling table 2.0 then stays 2.0.
    if (scale != 0.0)
        parameter->setScale(scale);
    auto* widget = new CAppStorageWidget;
    widget->setParameter(parameter);
    tab.addWidget(widget);
}

// Checks the state before any log is set: controls and curves already exist and carry their slot's
// colour, but no curve is attached to the plot yet.
TEST(PlotterSlots, EightControlsInTheScreensPlacesWithTheirColoursAndDetachedCurves)
{
    PlotterHost h;
    ASSERT_TRUE(h.screen());
    ASSERT_EQ(h.plotter->getControls().size(), 8);
    EXPECT_FALSE(h.plotter->isBusy());
    for (int slot = 0; slot < 8; ++slot) {
        SCOPED_TRACE(slot);
        C_UiDataVisuPlotterControlsCurve_Gui* control = h.control(slot);
        ASSERT_TRUE(control);
        // The slot number links the control, the curve, the colour and the frame on the screen, so
        // the same order has to hold in all four.
        EXPECT_EQ(control->parent(), h.screen()->getFrameControlsCurve(static_cast<unsigned>(slot)));
        EXPECT_EQ(control->getColor(), QColor(kPlotterSlotColours[slot]));
        QwtPlotCurve* curve = h.curve(slot);
        ASSERT_TRUE(curve);
        EXPECT_EQ(curve->pen().color(), QColor(kPlotterSlotColours[slot]));
        EXPECT_EQ(curve->pen().widthF(), 2.0);
        EXPECT_EQ(curve->pen().capStyle(), Qt::SquareCap);
        EXPECT_EQ(curve->pen().joinStyle(), Qt::RoundJoin);
        EXPECT_EQ(curve->style(), QwtPlotCurve::Lines);
        EXPECT_TRUE(curve->testRenderHint(QwtPlotItem::RenderAntialiased));
        EXPECT_TRUE(curve->title().isEmpty());
        EXPECT_FALSE(h.attached(slot));
    }
    // One past the last slot gives null, so callers can test the result and need no range check of
    // their own.
    EXPECT_EQ(h.curve(8), nullptr);
    EXPECT_EQ(h.plotter->getDataLog(), nullptr);
}

// Walks one log through its life: default channels, a change by the user, the same log again and
// no log. The steps build on each other, so their order matters.
TEST(PlotterLog, ALogShownChoosesChannelIInControlIAndAttachesOnlyThoseCurves)
{
    PlotterHost h;
    C_ComDataLog log = makeLog({{10, 0, {1, 2, 3, 4}}, {11, 0, {5, 6, 7, 8}}, {12, 3, {9, 9, 9, 9}}}, 4);
    h.plotter->setDataLog(&log, true);
    EXPECT_TRUE(h.screen()->isSaveEnabled());
    EXPECT_TRUE(h.screen()->isCurveControlsEnabled());
    // -1 is the id held by a control without a channel; the log has three channels, so slots 3 to
    // 7 stay empty and detached.
    const int ids[8] = {10, 11, 12, -1, -1, -1, -1, -1};
    for (int slot = 0; slot < 8; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(h.control(slot)->getCurrParam().getId(), ids[slot]);
        EXPECT_EQ(h.attached(slot), ids[slot] != -1);
        EXPECT_EQ(h.control(slot)->getChannelList().size(), 3);
    }
    // Times relative to the first stamp in the stored base (1000 ns).
    EXPECT_EQ(pointsOf(h.curve(1)), (QVector<QPointF>{{0, 5}, {1, 6}, {2, 7}, {3, 8}}));
    EXPECT_EQ(pointsOf(h.curve(2)).last(), QPointF(3, 9));
    const CComParamDefList selected = h.plotter->getSelectedChannels();
    ASSERT_EQ(selected.size(), 3);
    EXPECT_EQ(selected.at(2), channelDef(12, 3));

    // The user picks another channel for slot 0.
    h.control(0)->setCurrParam(channelDef(12, 3), true);
    EXPECT_EQ(pointsOf(h.curve(0)).first(), QPointF(0, 9));
    // and none for slot 1: its curve goes.
    h.control(1)->setCurrParam(CComParamDef(), true);
    EXPECT_FALSE(h.attached(1));
    // Slots 0 and 2 now both show channel 12 and slot 1 shows none. The result 2 means that the
    // list has one entry per used slot and keeps duplicates.
    EXPECT_EQ(h.plotter->getSelectedChannels().size(), 2);

    // The same log again without apply changes nothing; with apply it is
    // plotted anew from the default channels.
    h.plotter->setDataLog(&log, false);
    EXPECT_FALSE(h.attached(1));
    h.plotter->setDataLog(&log, true);
    EXPECT_TRUE(h.attached(1));
    EXPECT_EQ(h.control(0)->getCurrParam().getId(), 10);

    // No log: save and curve controls disabled, nothing else changes.
    h.plotter->setDataLog(nullptr, true);
    EXPECT_FALSE(h.screen()->isSaveEnabled());
    EXPECT_FALSE(h.screen()->isCurveControlsEnabled());
}

// Compares the lists in the controls with the texts the user sees in the combo boxes. A channel
// with a name is shown by it; one without is shown by its ids, as in "ParamId 1002 [SubId 2]".
TEST(PlotterLog, ChannelListsReachEveryControlAndEnableTheControlsOnlyWhenNotEmpty)
{
    const struct {
        CComParamDefList channels;
        QStringList shown; // entries after "------------"
    } rows[] = {
        {{}, {}},
        {[] {
             CComParamDefList l;
             l << channelDef(1001, 0, "Set point") << channelDef(1002, 2);
             return l;
         }(),
         {"Set point", "ParamId 1002 [SubId 2]"}},
    };
    PlotterHost h;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.channels.size());
        h.plotter->setChannelLists(row.channels);
        EXPECT_EQ(h.screen()->isCurveControlsEnabled(), !row.channels.isEmpty());
        for (int slot = 0; slot < 8; ++slot) {
            EXPECT_EQ(h.control(slot)->getChannelList(), row.channels);
            // The control's form lives in its place on the screen.
            auto* combo = h.screen()->getFrameControlsCurve(static_cast<unsigned>(slot))->findChild<QComboBox*>();
            ASSERT_TRUE(combo);
            QStringList shown;
            // Starts at 1 to skip the "------------" entry for no channel, which is there even
            // when the list is empty.
            for (int i = 1; i < combo->count(); ++i)
                shown << combo->itemText(i);
            EXPECT_EQ(shown, row.shown);
        }
    }
    // Switches the combo boxes alone, apart from the lists. The loop's last row has left the lists
    // filled, so they are not disabled for being empty.
    h.plotter->enableChannelSelection(false);
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_FALSE(h.screen()->getFrameControlsCurve(static_cast<unsigned>(slot))->findChild<QComboBox*>()->isEnabled());
    h.plotter->enableChannelSelection(true);
    EXPECT_TRUE(h.screen()->getFrameControlsCurve(7)->findChild<QComboBox*>()->isEnabled());
}

// The scale factor applies in every row, gain and offset only with the correction on. For the
// value 2 with gain 3, offset 5 and scale 0.5 that gives 2 * 3 * 0.5 + 5 = 8; the offset is not
// scaled, or it would be 5.5. Without correction the same row gives 2 * 0.5 = 1.
TEST(PlotterLog, ScaleCorrectionAppliesGainThenScaleThenOffset)
{
    const struct {
        bool correction;
        double gain;
        double offset;
        double scale; // 0: no entry for the channel
        double expected;
    } rows[] = {
        {false, 3.0, 5.0, 0.0, 2.0},  {false, 3.0, 5.0, 0.5, 1.0}, {true, 3.0, 5.0, 0.0, 11.0},
        {true, 3.0, 5.0, 0.5, 8.0},   {true, -2.0, 0.0, 10.0, -40.0}, {true, 1.0, -1.5, 1.0, 0.5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.correction << " " << row.gain << " " << row.offset << " " << row.scale);
        PlotterHost h;
        CAppStorageTab tab;
        // The ids have to match the log's channel (20, 1), since factors are looked up by id and
        // sub-id.
        addScaledWidget(tab, 20, 1, row.scale);
        h.plotter->setScaleFactors(&tab);

        C_ComDataLog log = makeLog({{20, 1, {2.0, 2.0, 2.0}}}, 3);
        h.plotter->setDataLog(&log, true);
        h.control(0)->setGain(row.gain);
        h.control(0)->setOffsetY(row.offset);
        h.screen()->setScaleCorrEnabled(row.correction);
        // The setter above changes just the state on the screen; the signal makes the plotter take
        // it over and compute the curves again.
        emit h.screen()->signalButtonScaleCorrClicked(row.correction);
        const QVector<QPointF> points = pointsOf(h.curve(0));
        ASSERT_EQ(points.size(), 3);
        for (const QPointF& point : points)
            EXPECT_DOUBLE_EQ(point.y(), row.expected);
        EXPECT_EQ(h.control(0)->isScaleCorrEnbl(), row.correction);
    }
}

// Factors are kept by id and sub-id: of two widgets for the same pair the later one wins, a widget
// without a parameter is skipped, and an unknown pair gives 1.0. Passing no tab leaves the stored
// factors alone.
TEST(PlotterLog, ScaleFactorsFollowTheTabAndNoTabKeepsThem)
{
    PlotterHost h;
    CAppStorageTab tab;
    addScaledWidget(tab, 7, 0, 2.0);
    addScaledWidget(tab, 7, 0, 4.0);
    tab.addWidget(new CAppStorageWidget); // a widget without parameter
    h.plotter->setScaleFactors(&tab);
    EXPECT_EQ(h.plotter->getScaleFactor(7, 0), 4.0);
    EXPECT_EQ(h.plotter->getScaleFactor(7, 1), 1.0);
    h.plotter->setScaleFactors(nullptr);
    EXPECT_EQ(h.plotter->getScaleFactor(7, 0), 4.0);
}

// Switching off the last of the two switches the other on: with lines alone shown, turning lines
// off brings up the samples. Switching one on, or one off while the other is on, leaves the other
// as it was.
TEST(PlotterSwitches, LinesAndSamplesAreNeverBothOff)
{
    const struct {
        bool linesBefore;
        bool samplesBefore;
        const char* clicked; // "lines" or "samples", switched to `to`
        bool to;
        bool linesAfter;
        bool samplesAfter;
    } rows[] = {
        {true, false, "lines", false, false, true},  {true, true, "lines", false, false, true},
        {false, true, "samples", false, true, false}, {true, true, "samples", false, true, false},
        {true, false, "samples", true, true, true},  {false, true, "lines", true, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.clicked << " -> " << row.to << " from " << row.linesBefore
                                        << row.samplesBefore);
        PlotterHost h;
        C_ComDataLog log = makeLog({{1, 0, {1, 2, 3}}}, 3);
        h.plotter->setDataLog(&log, true);
        // Sets the starting state on the screen without a click signal, so the curves do not
        // follow it yet.
        h.screen()->setShowLines(row.linesBefore);
        h.screen()->setShowSamples(row.samplesBefore);
        const bool lines = QString(row.clicked) == "lines";
        if (lines) {
            h.screen()->setShowLines(row.to);
            emit h.screen()->signalCheckBoxLinesClicked(row.to);
        } else {
            h.screen()->setShowSamples(row.to);
            emit h.screen()->signalCheckBoxSamplesClicked(row.to);
        }
        EXPECT_EQ(h.screen()->isShowLines(), row.linesAfter);
        EXPECT_EQ(h.screen()->isShowSamples(), row.samplesAfter);
        for (int slot = 0; slot < 8; ++slot) {
            QwtPlotCurve* curve = h.curve(slot);
            // The curve style is checked if lines were clicked or changed along with the samples.
            // Otherwise the starting state never reached the curves, and their style says nothing
            // about it. The symbols below follow the same rule.
            if (lines || row.linesAfter != row.linesBefore)
                EXPECT_EQ(curve->style(), row.linesAfter ? QwtPlotCurve::Lines : QwtPlotCurve::NoCurve);
            if (!lines || row.samplesAfter != row.samplesBefore) {
                // A curve without a symbol draws no samples, so null is the expected result when
                // they are off.
                ASSERT_EQ(curve->symbol() != nullptr, row.samplesAfter);
                if (curve->symbol()) {
                    EXPECT_EQ(curve->symbol()->style(), QwtSymbol::Ellipse);
                    EXPECT_EQ(curve->symbol()->brush().color(), QColor(kPlotterSlotColours[slot]));
                    EXPECT_EQ(curve->symbol()->size(), QSize(4, 4));
                }
            }
        }
    }
}

// The expected position comes from the log itself, through the output argument of
// getVectTimeStampsRelative, so the test does not repeat the time conversion. The steps share
// `expected` and depend on their order.
TEST(PlotterSwitches, TheTriggerPointIsPlacedAtTheLogsTriggerOffsetWhileShown)
{
    PlotterHost h;
    C_ComDataLog log = makeLog({{1, 0, {1, 2, 3, 4, 5}}}, 5, 1000, 1000);
    log.m_triggerOffset = 2000;
    double expected = 0.0;
    (void)log.getVectTimeStampsRelative(C_ComDataLog::kUseStoredTimeBase, &expected);
    // If the position were 0, a trigger point that was never placed could pass as correct.
    ASSERT_NE(expected, 0.0);
    h.plotter->setDataLog(&log, true);
    ASSERT_TRUE(h.plotter->isTriggerPointShown()); // the screen's start
    EXPECT_EQ(h.screen()->triggerPointPosition(), expected);

    // Hidden: a new trigger offset is not placed until shown again.
    h.screen()->setShowTriggerPt(false);
    emit h.screen()->signalCheckBoxTrgPtClicked(false);
    EXPECT_FALSE(h.plotter->isTriggerPointShown());
    log.m_triggerOffset = 3000;
    h.plotter->updateCurves(false);
    // Still compared with the old position; `expected` is refreshed from the changed log just
    // afterwards, once it is shown that the hidden point did not move.
    EXPECT_EQ(h.screen()->triggerPointPosition(), expected);
    (void)log.getVectTimeStampsRelative(C_ComDataLog::kUseStoredTimeBase, &expected);
    h.screen()->setShowTriggerPt(true);
    emit h.screen()->signalCheckBoxTrgPtClicked(true);
    EXPECT_TRUE(h.plotter->isTriggerPointShown());
    h.plotter->updateCurves(false);
    EXPECT_EQ(h.screen()->triggerPointPosition(), expected);
    const double given = 1.25;
    // Either pointer may be null, which leaves that part as it is: here the position changes and
    // the visibility stays. The given 1.25 is used in place of the log's own offset.
    h.plotter->updateTriggerPoint(nullptr, &given);
    EXPECT_EQ(h.screen()->triggerPointPosition(), given);
    const bool hide = false;
    // Hiding does not move the point, so it stays at 1.25.
    h.plotter->updateTriggerPoint(&hide, nullptr);
    EXPECT_EQ(h.screen()->triggerPointPosition(), given);
    const bool show = true;
    h.plotter->updateTriggerPoint(&show, nullptr);
    // Showing it again without a position goes back to the log's trigger offset, not to the last
    // position given.
    EXPECT_EQ(h.screen()->triggerPointPosition(), expected);

    h.plotter->enableTriggerPoint(false);
    EXPECT_FALSE(h.plotter->isTriggerPointShown());
}

// The display unit is finer than the span might suggest: 3 ms is titled in microseconds and 3 s in
// milliseconds, while 60 s stays in seconds. 400 s, about 6.7 minutes, is titled in minutes, and
// 20000 s, about 5.6 hours, in hours. Without a log, and for a stored base that matches no unit,
// the title falls back to seconds.
TEST(PlotterSwitches, TheTimeAxisIsTitledByTheLogsDisplayUnit)
{
    const struct {
        qint64 spanNs; // -1: no log
        qint64 timeBase;
        const char* key;
    } rows[] = {
        {-1, 1000, "TOOL_DATA_VISU_PLOTTER_TIME_SECONDS"},
        {1000, C_ComDataLog::kUseDisplayTimeUnit, "TOOL_DATA_VISU_PLOTTER_TIME_NANOSECONDS"},
        {3000000, C_ComDataLog::kUseDisplayTimeUnit, "TOOL_DATA_VISU_PLOTTER_TIME_MICROSECONDS"},
        {3000000000LL, C_ComDataLog::kUseDisplayTimeUnit, "TOOL_DATA_VISU_PLOTTER_TIME_MILLISECONDS"},
        {60000000000LL, C_ComDataLog::kUseDisplayTimeUnit, "TOOL_DATA_VISU_PLOTTER_TIME_SECONDS"},
        {400000000000LL, C_ComDataLog::kUseDisplayTimeUnit, "TOOL_DATA_VISU_PLOTTER_TIME_MINUTES"},
        {20000000000000LL, C_ComDataLog::kUseDisplayTimeUnit, "TOOL_DATA_VISU_PLOTTER_TIME_HOURS"},
        {1000, 7, "TOOL_DATA_VISU_PLOTTER_TIME_SECONDS"}, // a stored base of 7 ns
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        PlotterHost h;
        C_ComDataLog log = makeLog({{1, 0, {1, 2}}}, 2, row.spanNs, row.timeBase);
        // For the first row the log is built but not handed over, so the plotter has none.
        if (row.spanNs >= 0)
            h.plotter->setDataLog(&log, true);
        h.plotter->retranslate();
        // Only the end of the title is compared, so text in front of the unit is allowed.
        EXPECT_TRUE(h.screen()->plot()->axisTitle(QwtPlot::xBottom).text().endsWith(row.key))
            << h.screen()->plot()->axisTitle(QwtPlot::xBottom).text().toStdString();
        EXPECT_TRUE(h.screen()->plot()->axisTitle(QwtPlot::yLeft).text().endsWith("TOOL_DATA_VISU_PLOTTER_VALUES"));
    }
}

// Puts the switches into the opposite of their state after a reset first, so that each check shows
// a real change.
TEST(PlotterSwitches, ResetEmptiesScreenAndListsAndRestoresTheSwitches)
{
    PlotterHost h;
    C_ComDataLog log = makeLog({{1, 0, {1, 2, 3}}, {2, 0, {1, 2, 3}}}, 3);
    h.plotter->setDataLog(&log, true);
    h.screen()->setScaleCorrEnabled(true);
    h.screen()->setShowLines(false);
    h.screen()->setShowSamples(true);
    ASSERT_TRUE(h.attached(0));
    h.plotter->reset();
    EXPECT_EQ(h.plotter->getDataLog(), nullptr);
    EXPECT_TRUE(h.screen()->shownCurves().isEmpty());
    for (int slot = 0; slot < 8; ++slot) {
        EXPECT_FALSE(h.attached(slot));
        // The lists are emptied as well as the selections, so no control can offer a channel of
        // the log that is gone.
        EXPECT_TRUE(h.control(slot)->getChannelList().isEmpty());
    }
    EXPECT_FALSE(h.screen()->isSaveEnabled());
    EXPECT_FALSE(h.screen()->isCurveControlsEnabled());
    EXPECT_FALSE(h.screen()->isScaleCorrEnabled());
    EXPECT_TRUE(h.screen()->isShowLines());
    EXPECT_FALSE(h.screen()->isShowSamples());
    EXPECT_TRUE(h.plotter->getSelectedChannels().isEmpty());
}

// Compares a silent selection with an announced one by counting curve updates on the screen and
// change signals from the first control.
TEST(PlotterBusy, DefaultChannelsAreComputedOncePerChange)
{
    // Declared before the host, so it is in place when the host builds its screen and is taken
    // down after the host is gone.
    CountingScreenInstalled counting;
    PlotterHost h;
    C_ComDataLog log = makeLog({{1, 0, {1, 2}}, {2, 0, {1, 2}}, {3, 0, {1, 2}}}, 2);
    h.plotter->setDataLog(&log, false);
    h.plotter->setChannelLists(log.getChannelParamDefs());
    // updates() returns a reference to a shared counter. It is set to zero after the preparation,
    // so that just the selection is measured.
    CountingScreen::updates() = 0;
    QSignalSpy changed(h.control(0), SIGNAL(signalCurrParamChanged(CComParamDef)));

    // Silently: the controls hold the channels, no curve is computed.
    h.plotter->selectDefaultChannels(false);
    EXPECT_EQ(h.control(2)->getCurrParam().getId(), 3);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(CountingScreen::updates(), 0);

    // Announced: three changes, yet each of the eight curves once.
    h.plotter->setChannelLists(log.getChannelParamDefs());
    // The update counter starts again after the refill of the lists; the spy is not cleared and
    // goes on from the zero checked above.
    CountingScreen::updates() = 0;
    h.plotter->selectDefaultChannels(true);
    EXPECT_EQ(changed.count(), 2); // "------------" on the refill, then channel 1
    EXPECT_EQ(CountingScreen::updates(), 8);
    // The busy state has ended with the call; if it stayed set, later changes could be held back.
    EXPECT_FALSE(h.plotter->isBusy());
    EXPECT_TRUE(h.attached(2));
    EXPECT_FALSE(h.attached(3));
}

TEST(PlotterExport, SaveEmitsTheLogAndWithoutOneNone)
{
    PlotterHost h;
    std::vector<C_ComDataLog*> exported;
    // The signal has a bool result, so the connected function has to return one.
    QObject::connect(h.plotter, &C_UiDataVisuPlotter::signalExportToFile, [&exported](C_ComDataLog* log) {
        exported.push_back(log);
        return true;
    });
    // Emitted by hand, because without a log the save button is disabled and a real click would
    // have no effect. The receiver then gets a null log and has to cope with it.
    emit h.screen()->signalButtonSaveClicked();
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_EQ(exported.at(0), nullptr);

    C_ComDataLog log = makeLog({{1, 0, {1, 2}}}, 2);
    h.plotter->setDataLog(&log, true);
    h.host.show();
    auto* save = h.host.findChild<QPushButton*>("m_pButtonSave");
    ASSERT_TRUE(save);
    ASSERT_TRUE(save->isEnabled());
    // With a log set, the whole path is used: a real click on the enabled button, the screen's
    // signal, then the plotter's export signal.
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_EQ(exported.size(), 2u);
    // The same address comes back, so the receiver gets the caller's log and not a copy.
    EXPECT_EQ(exported.at(1), &log);
}

} // namespace
