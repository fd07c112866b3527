// The request lists of a generated tab: which widgets take part, the lists
// each dynamic limit change fills, registering on show and the empty lists
// on hide in their order, a widget without parameter record, and answered
// lists handed to the widgets by kind and widget index, with stale or
// unknown entries dropped.
#include "Pkg_Ui/Pkg_UiTab/C_UiTabCreator.h"
#include "Pkg_Ui/Pkg_UiTab/C_UiTabPageBuilder.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabDynamic/C_UiTabDynamic.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "fakes/TabFakeManagement.h"
#include "fakes/TabProbeWidget.h"
#include "testsupport/QtPrinters.h"
#include "fakes/TabReportRecorder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
using namespace AppWidgetType;

// A tab of probe widgets, one per (kind, parameter); null parameter: none.
struct RequestTab {
    // Creates the probes in list order, places them and generates the request lists at once. The
    // position in the argument becomes the widget index the tests expect, so the first pair is
    // widget 0. The tab id goes in first because the lists have to carry it.
    RequestTab(int id, const QList<QPair<E_WidgetType_t, CAppStorageParameter*>>& widgets)
    {
        tab.setTabId(id);
        QList<CGuiAbstractWidget*> list;
        for (int i = 0; i < widgets.size(); ++i) {
            auto* widget = new TabProbeWidget(widgets.at(i).first, 1, widgets.at(i).second, &log);
            widget->setObjectName(QStringLiteral("w%1").arg(i));
            probes << widget;
            list << widget;
            // The helper owns each parameter passed in and frees it as soon as its probe exists,
            // so one parameter must not be given to two pairs. A null, for a widget without
            // record, is harmless because deleting null does nothing.
            delete widgets.at(i).second;
        }
        tab.placeWidgets(list);
        tab.generateRequestLists();
    }
    // Declared before the tab so that it is destroyed after it; the probes were given its address.
    QStringList log;
    C_UiTabDynamic tab;
    QList<TabProbeWidget*> probes;
};

// Makes one entry of an answer. Id, sub-index and widget index together decide whether the tab
// passes it on, so tests vary these to get it dropped.
CAppParamVal requestAnswer(int id, int subId, int widgetIndex, qint32 value)
{
    CAppParamVal entry(id, subId);
    entry.setValue(CComVariant(value, CComVariant::uint16));
    entry.setWidgetIndex(widgetIndex);
    return entry;
}

// The keyword upperlower puts a polled widget into both once lists as well as the value list, so
// one flag predicts all three counts: type 15 gives 1, 1, 1, while 14 and 27, the gaps between the
// ranges, give 0, 0, 0.
TEST(TabRequestLists, OutputAndInputKindsButFileAndPushButtonsArePolled)
{
    for (int type = e_wt_MinNoWidget; type <= e_wt_MaxInputWidget; ++type) {
        SCOPED_TRACE(type);
        RequestTab t(4, {{E_WidgetType_t(type), tabProbeParameter(6000, 2, "upperlower")}});
        const bool polled = (type >= 11 && type <= 13) || (type >= 15 && type <= 26) || (type >= 28 && type <= 33);
        EXPECT_EQ(t.tab.getRegisteredList(CAppParamValList::e_values).count(), polled ? 1 : 0);
        EXPECT_EQ(t.tab.getRegisteredList(CAppParamValList::e_lowerLimitsOnce).count(), polled ? 1 : 0);
        EXPECT_EQ(t.tab.getRegisteredList(CAppParamValList::e_upperLimitsOnce).count(), polled ? 1 : 0);
    }
}

// Each keyword goes to an input and an output widget, so a limit list that takes part holds two
// entries: upperlower gives 0, 0, 2, 2 in the column order of the rows. An unknown keyword such as
// sideways fills no limit list but leaves two entries in the value list.
TEST(TabRequestLists, DynamicLimitChangeChoosesTheLimitLists)
{
    struct Row {
        const char* keyword;
        int lowerCyclic, upperCyclic, lowerOnce, upperOnce;
    };
    const Row rows[] = {
        {"", 0, 0, 0, 0},           {"cyclicupperlower", 1, 1, 0, 0}, {"cycliclower", 1, 0, 0, 0},
        {"cyclicupper", 0, 1, 0, 0}, {"upperlower", 0, 0, 1, 1},       {"lower", 0, 0, 1, 0},
        {"upper", 0, 0, 0, 1},       {"sideways", 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keyword);
        RequestTab t(31, {{e_wt_InputField, tabProbeParameter(6100, 3, row.keyword)},
                          {e_wt_ValueOutput, tabProbeParameter(6101, 1, row.keyword)}});
        const int kinds[] = {CAppParamValList::e_lowerLimitsCyclic, CAppParamValList::e_upperLimitsCyclic,
                             CAppParamValList::e_lowerLimitsOnce, CAppParamValList::e_upperLimitsOnce};
        const int expected[] = {row.lowerCyclic, row.upperCyclic, row.lowerOnce, row.upperOnce};
        for (int k = 0; k < 4; ++k) {
            const CAppParamValList& list = t.tab.getRegisteredList(kinds[k]);
            EXPECT_EQ(list.getListKind(), kinds[k]);
            EXPECT_EQ(list.getTabId(), 31);
            EXPECT_EQ(list.count(), 2 * expected[k]) << "kind " << kinds[k];
        }
        const CAppParamValList& values = t.tab.getRegisteredList(CAppParamValList::e_values);
        ASSERT_EQ(values.count(), 2);
        const CAppParamVal& input = values.getParamVal(0);
        EXPECT_EQ(input.getId(), 6100);
        EXPECT_EQ(input.getSubId(), 3);
        EXPECT_EQ(input.getDataType(), CComVariant::uint16);
        EXPECT_EQ(input.getValue().toFloat64(), 0.0);
        EXPECT_EQ(input.getErrorCode(), 0);
        EXPECT_EQ(input.getTabId(), 31);
        EXPECT_EQ(input.getWidgetIndex(), 0);
        EXPECT_TRUE(input.isWritable());
        EXPECT_EQ(values.getParamVal(1).getWidgetIndex(), 1);
        EXPECT_FALSE(values.getParamVal(1).isWritable()); // an output widget
    }
}

// The order of the log lines is checked too: the tab id is announced first, then the kinds follow
// as 0, 4, 2, 3, 1. The input field fills both cyclic limit lists and the value output both once
// lists, so each limit list has one entry and the value list two.
TEST(TabRequestLists, ShowRegistersTheListsAndHideTheEmptyOnes)
{
    RequestTab t(9, {{e_wt_InputField, tabProbeParameter(6200, 1, "cyclicupperlower")},
                     {e_wt_ValueOutput, tabProbeParameter(6201, 1, "upperlower")}});
    QStringList log;
    TabFakeManagement management(&log);
    management.connectTab(&t.tab);

    t.tab.show();
    EXPECT_EQ(log, QStringList({"management:current 9", "management:register 0 tab 9 entries 2",
                                "management:register 4 tab 9 entries 1", "management:register 2 tab 9 entries 1",
                                "management:register 3 tab 9 entries 1", "management:register 1 tab 9 entries 1"}));
    EXPECT_EQ(management.registered[CAppParamValList::e_lowerLimitsCyclic].getListKind(),
              CAppParamValList::e_lowerLimitsCyclic);

    log.clear();
    // Hiding replaces each registered list by an empty one with tab id -1 and announces no current
    // tab.
    t.tab.hide();
    EXPECT_EQ(log, QStringList({"management:register 0 tab -1 entries 0", "management:register 4 tab -1 entries 0",
                                "management:register 2 tab -1 entries 0", "management:register 3 tab -1 entries 0",
                                "management:register 1 tab -1 entries 0"}));

    // Becoming the current tab registers the lists again.
    log.clear();
    t.tab.registerRequestLists();
    EXPECT_EQ(log.size(), 6);
    EXPECT_EQ(management.registered[CAppParamValList::e_values].count(), 2);
}

// None of the three widgets is polled, the buttons not even with a parameter. The lists are still
// sent: finding id 40 in all five slots shows that each was registered.
TEST(TabRequestLists, TabWithoutPolledWidgetsRegistersEmptyListsWithItsId)
{
    RequestTab t(40, {{e_wt_HeaderWidget, nullptr}, {e_wt_PushButton, tabProbeParameter(1, 1)},
                      {e_wt_WriteFileButton, tabProbeParameter(2, 1)}});
    TabFakeManagement management;
    management.connectTab(&t.tab);
    t.tab.registerRequestLists();
    for (const CAppParamValList& list : management.registered) {
        EXPECT_EQ(list.getTabId(), 40);
        EXPECT_EQ(list.count(), 0);
    }
    EXPECT_EQ(t.tab.getRequestCount(), 0);
    EXPECT_EQ(t.tab.getRequestList().getTabId(), 40);
}

TEST(TabRequestLists, WidgetWithoutParameterRecordIsReportedOnceAndSkipped)
{
    // Has to exist before the tab, because the fixture generates the lists, and so raises the
    // report, in its constructor.
    TabReportRecorder reports;
    RequestTab t(17, {{e_wt_ValueOutput, nullptr}, {e_wt_InputField, tabProbeParameter(6300, 1, "upper")}});
    ASSERT_EQ(reports.count(TOOL_ERROR_GUI_UNEXPECTED_VALUE), 1);
    EXPECT_TRUE(reports.reports.front().details.contains(
        "No parameter visualization data storedfor widget: wdgtIdx=0, tabId=17"))
        << reports.reports.front().details.toStdString();
    EXPECT_TRUE(reports.reports.front().details.contains("generateRequestLists"));

    const CAppParamValList& values = t.tab.getRegisteredList(CAppParamValList::e_values);
    ASSERT_EQ(values.count(), 1);
    // The skipped widget still uses up index 0; the entry of the second one keeps index 1, so its
    // answers find the right widget.
    EXPECT_EQ(values.getParamVal(0).getWidgetIndex(), 1);
    EXPECT_EQ(t.tab.getRegisteredList(CAppParamValList::e_upperLimitsOnce).count(), 1);

    // A tab whose only polled widget lacks its record generates on every
    // count, and still reports once.
    RequestTab lone(18, {{e_wt_Bargraph, nullptr}});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lone.tab.getRequestCount(), 0);
    // The recorder has seen both tabs: one report for tab 17 and one for tab 18, though the latter
    // was generated in the constructor and again on the three counts.
    EXPECT_EQ(reports.count(TOOL_ERROR_GUI_UNEXPECTED_VALUE), 2);
}

TEST(TabRequestLists, AnswersReachWidgetsByKindAndIndex)
{
    struct Row {
        int kind;
        int values, lower, upper;
    };
    // Kind 0 goes to the values, 1 and 3 to the lower limits, 2 and 4 to the upper limits; once or
    // cyclic makes no difference to which counter rises. The kinds 5 and -1, outside that range,
    // reach no widget.
    const Row rows[] = {{0, 1, 0, 0}, {1, 0, 1, 0}, {2, 0, 0, 1}, {3, 0, 1, 0}, {4, 0, 0, 1}, {5, 0, 0, 0},
                        {-1, 0, 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        RequestTab t(5, {{e_wt_ValueOutput, tabProbeParameter(6400, 1)},
                         {e_wt_InputField, tabProbeParameter(6401, 2)},
                         {e_wt_Bargraph, tabProbeParameter(6402, 1)}});
        CAppParamValList answer;
        answer.setTabId(5);
        answer.setListKind(row.kind);
        // Another order than requested.
        answer.append(requestAnswer(6402, 1, 2, 30));
        answer.append(requestAnswer(6400, 1, 0, 10));
        answer.append(requestAnswer(6401, 2, 1, 20));
        t.tab.processParameterInformation(answer);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(t.probes.at(i)->values, row.values);
            EXPECT_EQ(t.probes.at(i)->lowerLimits, row.lower);
            EXPECT_EQ(t.probes.at(i)->upperLimits, row.upper);
        }
        if (row.kind == 0) {
            // The entry with 10 was second in the answer but has widget index 0, so it belongs to
            // the first probe; going by position would have given that probe 30.
            EXPECT_EQ(t.probes.at(0)->getParamVal().getValue().toFloat64(), 10.0);
            EXPECT_EQ(t.probes.at(1)->getParamVal().getValue().toFloat64(), 20.0);
            EXPECT_EQ(t.probes.at(2)->getParamVal().getValue().toFloat64(), 30.0);
        }
    }
}

TEST(TabRequestLists, StaleAndUnknownEntriesAreDropped)
{
    RequestTab t(5, {{e_wt_ValueOutput, tabProbeParameter(6500, 1)}, {e_wt_InputField, tabProbeParameter(6501, 4)}});
    struct Row {
        const char* name;
        int id, subId, widgetIndex;
        bool reaches;
    };
    // An entry is taken only if the widget index exists and that widget's parameter has the same
    // id and sub-index. Widget 1 holds 6501 with sub-index 4, so 6500 with sub-index 1 sent to
    // index 1 is dropped, although widget 0 has that parameter.
    const Row rows[] = {
        {"matching", 6501, 4, 1, true},
        {"unknown widget index", 6501, 4, 9, false},
        {"negative widget index", 6500, 1, -1, false},
        {"parameter of another widget", 6500, 1, 1, false},
        {"another sub-index", 6501, 1, 1, false},
        {"parameter of an earlier build", 7777, 4, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int kind = 0; kind <= 4; ++kind) {
            CAppParamValList answer;
            answer.setTabId(5);
            answer.setListKind(kind);
            answer.append(requestAnswer(row.id, row.subId, row.widgetIndex, 77));
            // Sums the counters of both probes, so an entry meant to be dropped would show in
            // whichever widget it landed. The difference is compared because all rows and kinds
            // share one tab and the counters keep rising.
            const int before = t.probes.at(0)->values + t.probes.at(0)->lowerLimits + t.probes.at(0)->upperLimits +
                               t.probes.at(1)->values + t.probes.at(1)->lowerLimits + t.probes.at(1)->upperLimits;
            t.tab.processParameterInformation(answer);
            const int after = t.probes.at(0)->values + t.probes.at(0)->lowerLimits + t.probes.at(0)->upperLimits +
                              t.probes.at(1)->values + t.probes.at(1)->lowerLimits + t.probes.at(1)->upperLimits;
            EXPECT_EQ(after - before, row.reaches ? 1 : 0) << "kind " << kind;
        }
    }
    // A widget deleted since the build is passed over.
    delete t.probes.takeAt(1);
    CAppParamValList answer;
    answer.append(requestAnswer(6501, 4, 1, 5));
    // No expectation follows: the test passes if the call returns without using the deleted
    // widget.
    t.tab.processParameterInformation(answer);
}

TEST(TabRequestLists, PolledValueReachesTheFactorysWidget)
{
    CAppStorageTab record;
    record.setId(60);
    auto* entry = new CAppStorageWidget();
    entry->setKeyword(QStringLiteral("valueoutput"));
    entry->setParameter(tabProbeParameter(6600, 1, "cyclicupper"));
    record.addWidget(entry);
    C_UiTabCreator creator;
    C_UiTabPageBuilder builder;
    // Owns the tab; the cast below only borrows it. Being declared last of the four, it is
    // destroyed before the builder, the creator and the record.
    std::unique_ptr<QObject> built(creator.createTab(&builder, &record));
    auto* tab = qobject_cast<C_UiTabDynamic*>(built.get());
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(tab->getRequestCount(), 1);

    // A copy of the tab's own request serves as the answer, so id, sub-index and widget index
    // match and only the value has to be filled in.
    CAppParamValList answer = tab->getRequestList();
    answer.paramValAt(0).setValue(CComVariant(qint32(1234), CComVariant::uint16));
    tab->processParameterInformation(answer);
    EXPECT_EQ(tab->getWidgetMap().value(0)->getParamVal().getValue().toFloat64(), 1234.0);

    CAppParamValList upper = tab->getRegisteredList(CAppParamValList::e_upperLimitsCyclic);
    ASSERT_EQ(upper.count(), 1);
    upper.paramValAt(0).setValue(CComVariant(qint32(4000), CComVariant::uint16));
    tab->processParameterInformation(upper);
    // The answered upper limit is looked for as the maximum in the widget's parameter record.
    EXPECT_EQ(tab->getWidgetMap().value(0)->getAppStorageParameter()->getMaxValue(), 4000.0);
}

} // namespace
