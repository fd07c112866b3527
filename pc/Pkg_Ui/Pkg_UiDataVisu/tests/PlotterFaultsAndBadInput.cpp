// The plotter's own curves go with it (none left to leak, none left on the
// screen), a channel a new log lacks takes its curve off the screen, and
// one table of bad input: what each gives, and that no curve keeps data of
// an earlier log.
#include "PlotterTestSupport.h"
#include "ScreenTestSupport.h"

#include "Source_App/CException.h"

#include <qwt_symbol.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A symbol that counts its deletion: set on a curve, it goes with it.
class DeletionCountingSymbol : public QwtSymbol
{
public:
    explicit DeletionCountingSymbol(int* deleted) : m_deleted(deleted) {}
    ~DeletionCountingSymbol() override { ++*m_deleted; }

private:
    int* m_deleted;
};

TEST(PlotterFaults, ThePlotterDeletesItsEightCurvesShownOrNotAndTheScreenKeepsNone)
{
    // Slots 0 and 1 shown, 2 hidden again, the rest never shown.
    QWidget host;
    auto* plotter = new C_UiDataVisuPlotter(&host);
    auto* screen = dynamic_cast<C_UiDataVisuPlotterScreen_Gui*>(plotter->getScreen());
    ASSERT_TRUE(screen);
    C_ComDataLog log = makeLog({{1, 0, {1, 2, 3}}, {2, 0, {3, 2, 1}}, {3, 0, {0, 0, 1}}}, 3);
    plotter->setDataLog(&log, true);
    dynamic_cast<C_UiDataVisuPlotterControlsCurve_Gui*>(plotter->getControls().at(2))->setCurrParam(CComParamDef(), true);
    ASSERT_EQ(screen->shownCurves().size(), 2);

    int deleted = 0;
    for (int slot = 0; slot < 8; ++slot)
        plotter->getCurve(slot)->setSymbol(new DeletionCountingSymbol(&deleted));
    delete plotter;
    EXPECT_EQ(deleted, 8);
    EXPECT_TRUE(screen->shownCurves().isEmpty());
    // The screen goes on without them.
    screen->slotSwitchPresetView();
    screen->resetScreen();
}

TEST(PlotterFaults, CurvesGoWithThePlotterAlsoWhenItsParentGoesFirst)
{
    int deleted = 0;
    {
        QWidget host;
        auto* plotter = new C_UiDataVisuPlotter(&host);
        C_ComDataLog log = makeLog({{1, 0, {1, 2, 3}}}, 3);
        plotter->setDataLog(&log, true);
        for (int slot = 0; slot < 8; ++slot)
            plotter->getCurve(slot)->setSymbol(new DeletionCountingSymbol(&deleted));
    }
    EXPECT_EQ(deleted, 8);
}

TEST(PlotterFaults, AChannelANewLogLacksTakesItsCurveOffTheScreen)
{
    PlotterHost h;
    C_ComDataLog first = makeLog({{1, 0, {1, 2, 3}}, {2, 0, {7, 8, 9}}}, 3);
    h.plotter->setDataLog(&first, true);
    ASSERT_TRUE(h.attached(1));

    // The trending view keeps the channels chosen and shows the next log.
    C_ComDataLog second = makeLog({{1, 0, {4, 5, 6}}}, 3);
    h.plotter->setDataLog(&second, false);
    h.plotter->updateCurves(false);
    EXPECT_EQ(h.control(1)->getCurrParam().getId(), 2);
    EXPECT_TRUE(h.attached(0));
    EXPECT_EQ(pointsOf(h.curve(0)).first(), QPointF(0, 4));
    EXPECT_FALSE(h.attached(1));
    EXPECT_EQ(h.curve(1)->dataSize(), 0u);
    EXPECT_FALSE(h.screen()->shownCurves().contains(h.curve(1)));
}

TEST(PlotterBadInput, Table)
{
    enum Selection { Defaults, NoChannel, Missing };
    const struct {
        const char* name;
        C_ComDataLog log;
        Selection selection; // of control 0
        int points;          // of curve 0 after the log was shown
        bool attached;
    } rows[] = {
        {"channel id -1", makeLog({{1, 0, {1, 2, 3}}}, 3), NoChannel, 0, false},
        {"channel missing from the log", makeLog({{2, 0, {1, 2, 3}}}, 3), Missing, 0, false},
        {"more stamps than samples", makeLog({{1, 0, {1, 2, 3}}}, 5), Defaults, 3, true},
        {"more samples than stamps", makeLog({{1, 0, {1, 2, 3, 4, 5}}}, 2), Defaults, 2, true},
        {"no time stamps", makeLog({{1, 0, {1, 2, 3}}}, 0), Defaults, 0, false},
        {"non-increasing stamps", [] {
             C_ComDataLog log = makeLog({{1, 0, {1, 2, 3, 4}}}, 4);
             log.m_timeStamps[2] = log.m_timeStamps[1];
             return log;
         }(),
         Defaults, 3, true}, // the stamps up to the first that does not ascend
        {"no scale entry", makeLog({{9, 4, {2, 2}}}, 2), Defaults, 2, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PlotterHost h;
        // An earlier log left its curve on screen.
        C_ComDataLog earlier = makeLog({{1, 0, {50, 60, 70}}, {9, 4, {50, 60, 70}}}, 3);
        h.plotter->setDataLog(&earlier, true);
        ASSERT_TRUE(h.attached(0));

        C_ComDataLog log = row.log;
        h.plotter->setDataLog(&log, row.selection == Defaults);
        if (row.selection == NoChannel) {
            h.plotter->setChannelLists(log.getChannelParamDefs());
            h.control(0)->setCurrParam(CComParamDef(), true);
        } else if (row.selection == Missing) {
            // Channel (1, 0) of the earlier log stays chosen.
            h.plotter->updateCurves(false);
        }
        EXPECT_EQ(static_cast<int>(h.curve(0)->dataSize()), row.points);
        EXPECT_EQ(h.attached(0), row.attached);
        for (int i = 0; i < static_cast<int>(h.curve(0)->dataSize()); ++i)
            EXPECT_LT(h.curve(0)->sample(i).y(), 50.0) << "data of the earlier log";
    }
}

TEST(PlotterBadInput, CurrentChannelsZeroAbsentOrDuplicated)
{
    const struct {
        const char* name;
        CComParamDef chosen;
        int expectedId;
    } rows[] = {
        {"id 0", channelDef(0, 0), -1},
        {"absent from the list", channelDef(77, 0), -1},
        {"duplicated in the list", channelDef(5, 0), 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PlotterHost h;
        C_ComDataLog log = makeLog({{5, 0, {1, 2}}, {5, 0, {3, 4}}, {6, 0, {1, 1}}}, 2);
        h.plotter->setDataLog(&log, true);
        h.control(2)->setCurrParam(row.chosen, true);
        EXPECT_EQ(h.control(2)->getCurrParam().getId(), row.expectedId);
        EXPECT_EQ(h.attached(2), row.expectedId != -1);
        if (row.expectedId == 5) // the first channel of that id is plotted
            EXPECT_EQ(pointsOf(h.curve(2)).first(), QPointF(0, 1));
    }
}

TEST(PlotterBadInput, AParentThatIsNoWidgetLeavesAWorkingPlotterThatCleansUp)
{
    ScreenReports reports;
    QObject owner;
    int deleted = 0;
    {
        C_UiDataVisuPlotter plotter(&owner);
        ASSERT_TRUE(plotter.getScreen());
        auto* screen = dynamic_cast<QWidget*>(plotter.getScreen());
        EXPECT_EQ(screen->parent(), nullptr);
        C_ComDataLog log = makeLog({{1, 0, {1, 2, 3}}}, 3);
        plotter.setDataLog(&log, true);
        for (int slot = 0; slot < 8; ++slot)
            plotter.getCurve(slot)->setSymbol(new DeletionCountingSymbol(&deleted));
    }
    EXPECT_EQ(deleted, 8);
    EXPECT_FALSE(reports.received().empty()); // the screen's report of its parent

    // Without parent too.
    C_UiDataVisuPlotter alone;
    EXPECT_TRUE(alone.getScreen());
}

TEST(PlotterBadInput, KindsAboveSixAndAFactoryWithoutScreenKind)
{
    C_UiObjectFactory factory;
    QWidget parent;
    EXPECT_EQ(factory.createObject(7, &parent), nullptr);
    EXPECT_EQ(factory.createObject(4000000000u, &parent), nullptr);
    std::unique_ptr<QObject> plotter(factory.createObject(C_UiObjectFactory::kKindPlotter, &parent));
    EXPECT_TRUE(qobject_cast<C_UiDataVisuPlotter*>(plotter.get()));

    // A plotter whose screen the factory cannot make is refused as such.
    const C_UiObjectFactory::Creator previous =
        C_UiObjectFactory::registerCreator(C_UiObjectFactory::kKindPlotterScreen, nullptr);
    EXPECT_THROW(C_UiDataVisuPlotter refused(&parent), CException);
    C_UiObjectFactory::registerCreator(C_UiObjectFactory::kKindPlotterScreen, previous);
}

} // namespace
