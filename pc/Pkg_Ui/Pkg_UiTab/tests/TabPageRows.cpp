// Page building of a generated tab: the rows of three width units with
// their empty cells and object names, the closing stretch, the page's
// scroll area and margins (all read from the layouts, not from pixels),
// and the builder's steps over a tab record whose records the widget
// factory partly skips.
#include "Pkg_Ui/Pkg_UiTab/C_UiTabCreator.h"
#include "Pkg_Ui/Pkg_UiTab/C_UiTabPageBuilder.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabDynamic/C_UiTabDynamic.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetEmpty.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "fakes/TabProbeWidget.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/TestTextCatalog.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

namespace {
using namespace AppWidgetType;

// Finds the rows through the scroll area's object name and gives null if the area, its page widget
// or a vertical layout on it is missing, so callers have to check the result.
QVBoxLayout* pageRowsLayout(C_UiTabDynamic& tab)
{
    auto* area = tab.findChild<QScrollArea*>(QStringLiteral("m_pScrollArea"));
    return area && area->widget() ? qobject_cast<QVBoxLayout*>(area->widget()->layout()) : nullptr;
}

// One text per item of the rows layout: a row as "<name>: <cells>" with a
// placed widget by its object name and an empty cell as "_", the stretch
// as "stretch <factor>".
QStringList pageRowsText(C_UiTabDynamic& tab)
{
    // Stays empty when there is no rows layout. That differs from a page without widgets, which
    // still yields its stretch line, so the two cases cannot be confused.
    QStringList rows;
    QVBoxLayout* layout = pageRowsLayout(tab);
    if (!layout)
        return rows;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (auto* row = qobject_cast<QHBoxLayout*>(item->layout())) {
            QStringList cells;
            for (int c = 0; c < row->count(); ++c) {
                QWidget* widget = row->itemAt(c)->widget();
                // Both conditions are needed: a filler is an empty widget without a name, while an
                // empty widget that was placed on purpose has one and is listed by it. A cell that
                // holds no widget at all appears as "?".
                if (widget && widget->objectName().isEmpty() && qobject_cast<CGuiWidgetEmpty*>(widget))
                    cells << QStringLiteral("_");
                else
                    cells << (widget ? widget->objectName() : QStringLiteral("?"));
            }
            rows << row->objectName() + QStringLiteral(": ") + cells.join(QLatin1Char(' '));
        } else if (item->spacerItem()) {
            // The factor is kept by the layout per position and not by the spacer item, hence the
            // lookup by index.
            rows << QStringLiteral("stretch %1").arg(layout->stretch(i));
        }
    }
    return rows;
}

struct PageRowsCase {
    const char* name;
    // Width units as given to the widgets, including values outside 0 to 3, which the page has to
    // clamp.
    std::vector<int> widths;
    QStringList rows;
};

// Compares the text form of the whole page for each list of widths. A widget that does not fit
// into the rest of a row starts a new one, and the rest is filled with empty cells of one unit
// each.
TEST(TabPageRows, WidthsFillRowsOfThreeUnits)
{
    const QString r0 = QStringLiteral("HBoxLayout_Tab12_Row0: ");
    const QString r1 = QStringLiteral("HBoxLayout_Tab12_Row1: ");
    const QString end = QStringLiteral("stretch 10");
    // Traced for 2 1 2: 2 + 1 fills Row0, the last 2 opens Row1 and leaves one empty cell. For 1 3
    // the 3 does not fit behind the 1, so Row0 gets two empty cells. A width of 7 counts as 3 and
    // -2 as 0.
    const PageRowsCase cases[] = {
        {"no widget", {}, {end}},
        {"1 1 1", {1, 1, 1}, {r0 + "w0 w1 w2", end}},
        {"3 3", {3, 3}, {r0 + "w0", r1 + "w1", end}},
        {"2 2", {2, 2}, {r0 + "w0 _", r1 + "w1 _", end}},
        {"1 3", {1, 3}, {r0 + "w0 _ _", r1 + "w1", end}},
        {"2 1 2", {2, 1, 2}, {r0 + "w0 w1", r1 + "w2 _", end}},
        {"1", {1}, {r0 + "w0 _ _", end}},
        {"0 takes no unit", {0, 1, 1, 1}, {r0 + "w0 w1 w2 w3", end}},
        {"above a row is a whole row", {7, 1}, {r0 + "w0", r1 + "w1 _ _", end}},
        {"below zero is none", {-2, 3}, {r0 + "w0 w1", end}},
    };
    for (const PageRowsCase& c : cases) {
        SCOPED_TRACE(c.name);
        C_UiTabDynamic tab;
        // Set before placing, because the row names contain the tab id.
        tab.setTabId(12);
        QList<CGuiAbstractWidget*> widgets;
        for (size_t i = 0; i < c.widths.size(); ++i) {
            auto* widget = new TabProbeWidget(e_wt_ValueOutput, c.widths[i], nullptr, nullptr);
            widget->setObjectName(QStringLiteral("w%1").arg(i));
            widgets << widget;
        }
        tab.placeWidgets(widgets);
        EXPECT_EQ(pageRowsText(tab), c.rows);

        const C_UiTabDynamic::WidgetMap map = tab.getWidgetMap();
        ASSERT_EQ(map.size(), int(c.widths.size()));
        for (int i = 0; i < map.size(); ++i) {
            ASSERT_TRUE(map.value(i));
            EXPECT_EQ(map.value(i)->objectName(), QStringLiteral("w%1").arg(i));
            // The index follows the order in the list and runs on across rows; it does not start
            // again in a new row.
            EXPECT_EQ(map.value(i)->getWidgetIndex(), i);
            // The stretch uses the same clamped width as the row filling: 7 gives 3 and -2 gives
            // 0, so the proportions on screen agree with the units counted.
            EXPECT_EQ(map.value(i)->sizePolicy().horizontalStretch(), qBound(0, c.widths[size_t(i)], 3));
        }
    }
}

TEST(TabPageRows, PageHasItsScrollAreaMarginsAndCells)
{
    C_UiTabDynamic tab;
    tab.setTabId(3);
    auto* widget = new TabProbeWidget(e_wt_ValueOutput, 1, nullptr, nullptr);
    tab.placeWidgets({widget});

    auto* outer = qobject_cast<QVBoxLayout*>(tab.layout());
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->contentsMargins(), QMargins(6, 6, 6, 6));
    ASSERT_EQ(outer->count(), 1);
    auto* area = qobject_cast<QScrollArea*>(outer->itemAt(0)->widget());
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->parent(), &tab);
    // The page follows the size of the area, which is why the horizontal scroll bar can be
    // switched off.
    EXPECT_TRUE(area->widgetResizable());
    EXPECT_EQ(area->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    ASSERT_NE(area->widget(), nullptr);
    EXPECT_EQ(area->widget()->objectName(), "m_pScrollAreaWidget");

    QVBoxLayout* rows = pageRowsLayout(tab);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->contentsMargins(), QMargins(1, 1, 1, 1));
    EXPECT_EQ(rows->spacing(), 1);
    auto* row = qobject_cast<QHBoxLayout*>(rows->itemAt(0)->layout());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->objectName(), "HBoxLayout_Tab3_Row0");
    EXPECT_EQ(row->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(row->spacing(), 1);
    // Placing moves the widget under the scroll area's page widget, although it was created
    // without a parent.
    EXPECT_EQ(widget->parentWidget(), area->widget());
    // One widget of one unit plus two fillers makes three cells.
    ASSERT_EQ(row->count(), 3);
    QWidget* filler = row->itemAt(1)->widget();
    ASSERT_TRUE(qobject_cast<CGuiWidgetEmpty*>(filler));
    EXPECT_EQ(filler->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(filler->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    // Each filler stretches by one unit and expands sideways, so it keeps the width of a missing
    // widget free and the real one does not spread over the row.
    EXPECT_EQ(filler->sizePolicy().horizontalStretch(), 1);
}

// A tab record: widget records of the factory's kinds, with parameters.
struct PageRowsRecord {
    // An empty keyword stands for a null record at that position. It still uses up its number, so
    // the parameter ids, 5000 + i, and the positions show where the gaps were.
    PageRowsRecord(int id, const QStringList& keywords)
    {
        tab.setId(id);
        tab.setTitle(QStringLiteral("TOOL_TAB_PAGE"));
        tab.setDescription(QStringLiteral("page of tab %1").arg(id));
        tab.setUserRole(2);
        tab.setAccessFlagsRead(0x0007);
        tab.setAccessFlagsWrite(0x0012);
        for (int i = 0; i < keywords.size(); ++i) {
            if (keywords.at(i).isEmpty()) {
                // A record the widget factory makes nothing for.
                tab.addWidget(nullptr);
                continue;
            }
            auto* widget = new CAppStorageWidget();
            widget->setKeyword(keywords.at(i));
            widget->setParameter(tabProbeParameter(5000 + i, 1));
            tab.addWidget(widget);
        }
    }
    CAppStorageTab tab;
};

// Of six records only 0, 2 and 5 give a widget. Two numberings must be kept apart: the widget
// index runs 0, 1, 2 without gaps, while the object name keeps the record's position.
TEST(TabPageRows, SkippedRecordsKeepIndexesContinuousAndNamesByRecord)
{
    testTextsSet("TOOL_TAB_PAGE", "Page");
    PageRowsRecord record(7, {"valueoutput", "", "inputfield", "", "", "valueoutput"});
    C_UiTabCreator creator;
    C_UiTabPageBuilder builder;
    // Watched by a QPointer because the tab has no parent and the test deletes it itself at the
    // end.
    QPointer<QObject> built = creator.createTab(&builder, &record.tab);
    ASSERT_TRUE(built);
    auto* tab = qobject_cast<C_UiTabDynamic*>(built.data());
    ASSERT_NE(tab, nullptr);
    EXPECT_NE(qobject_cast<C_UiTab*>(built.data()), nullptr);
    EXPECT_EQ(tab->parent(), nullptr);
    EXPECT_FALSE(tab->isVisible());

    EXPECT_EQ(tab->getTabId(), 7);
    EXPECT_EQ(tab->getTitleKey(), "TOOL_TAB_PAGE");
    EXPECT_EQ(tab->getTitle(), "Page");
    EXPECT_EQ(tab->getDescription(), "page of tab 7");
    EXPECT_EQ(tab->getUserRole(), 2);
    EXPECT_EQ(tab->getReadAccessFlags(), 0x0007);
    EXPECT_EQ(tab->getWriteAccessFlags(), 0x0012);
    // The tab refers to the record itself, not to a copy, so the record has to stay alive as long
    // as this is used.
    EXPECT_EQ(tab->getAppStorageTab(), &record.tab);

    const C_UiTabDynamic::WidgetMap map = tab->getWidgetMap();
    const QStringList names = {"7_dynamicWidget_0", "7_dynamicWidget_2", "7_dynamicWidget_5"};
    ASSERT_EQ(map.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(map.value(i));
        EXPECT_EQ(map.value(i)->objectName(), names.at(i));
        EXPECT_EQ(map.value(i)->getWidgetIndex(), i);
    }
    // The request lists are ready at once, by widget index.
    const CAppParamValList values = tab->getRegisteredList(CAppParamValList::e_values);
    ASSERT_EQ(values.count(), 3);
    // Ids follow the record positions, so entry 1 has widget index 1 but id 5002.
    const int ids[] = {5000, 5002, 5005};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(values.getParamVal(i).getWidgetIndex(), i);
        EXPECT_EQ(values.getParamVal(i).getId(), ids[i]);
        EXPECT_EQ(values.getParamVal(i).getTabId(), 7);
    }
    EXPECT_EQ(pageRowsText(*tab), QStringList({"HBoxLayout_Tab7_Row0: 7_dynamicWidget_0 7_dynamicWidget_2 "
                                               "7_dynamicWidget_5",
                                               "stretch 10"}));
    // Deleted while the record it points to still exists; the texts are cleared afterwards so that
    // the next test starts without them.
    delete tab;
    testTextsClear();
}

TEST(TabPageRows, EmptyRecordGivesStretchOnlyAndBuilderKeepsEarlierTabs)
{
    PageRowsRecord empty(20, {});
    PageRowsRecord second(21, {"valueoutput"});
    C_UiTabCreator creator;
    QPointer<QObject> first;
    QPointer<QObject> next;
    {
        // The inner block ends the builder's life while both tabs are still watched from outside,
        // which shows that the tabs belong to the caller.
        C_UiTabPageBuilder builder;
        first = creator.createTab(&builder, &empty.tab);
        ASSERT_TRUE(first);
        next = creator.createTab(&builder, &second.tab);
        ASSERT_TRUE(next);
        EXPECT_NE(first, next);
        // The builder refers to the tab built last; the earlier one is left alone.
        EXPECT_EQ(builder.getTab(), next.data());
    }
    // Neither the second build nor the builder's end deleted a tab.
    ASSERT_TRUE(first);
    ASSERT_TRUE(next);
    auto* emptyTab = qobject_cast<C_UiTabDynamic*>(first.data());
    EXPECT_EQ(pageRowsText(*emptyTab), QStringList({"stretch 10"}));
    EXPECT_EQ(emptyTab->getRequestCount(), 0);
    // With the builder gone and no parent set, both tabs have to be deleted by hand.
    delete first.data();
    delete next.data();

    C_UiTabPageBuilder builder;
    // A missing record or a missing builder gives null instead of an empty tab, so a caller can
    // tell this from the record without widgets above.
    EXPECT_EQ(creator.createTab(&builder, nullptr), nullptr);
    EXPECT_EQ(creator.createTab(nullptr, &second.tab), nullptr);
}

TEST(TabPageRows, DestroyingTheTabDeletesItsWidgets)
{
    auto* tab = new C_UiTabDynamic();
    // A QPointer turns null when its object is deleted, so the checks after the delete do not
    // touch freed memory.
    QPointer<TabProbeWidget> widget = new TabProbeWidget(e_wt_ValueOutput, 2, nullptr, nullptr);
    tab->placeWidgets({widget.data()});
    QPointer<QScrollArea> area = tab->findChild<QScrollArea*>();
    delete tab;
    EXPECT_FALSE(widget);
    EXPECT_FALSE(area);
}

} // namespace
