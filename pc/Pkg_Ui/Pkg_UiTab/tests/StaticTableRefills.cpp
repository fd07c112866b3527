// A refill of the static message and event tables as their views see it: the
// whole new list arrives as one removal and one insertion into the model the
// view keeps (no layout change, no reset, no row by row), shown from its top
// left with nothing current or selected; the fitted columns keep following
// the header's font, and the table's keys still move through its cells.
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticEventLog.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticPendingMessages.h"
#include "Source_Com/CComVariant.h"
#include "fakes/TabFakeMessageManagement.h"
#include "testsupport/TestTextCatalog.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct RefillCatalogue {
    RefillCatalogue()
    {
        testTextsClear();
        for (int id = 0; id < 4; ++id) {
            testTextsSetDevMsg(61000 + id, "Message %2 with %3");
            testTextsSetDevMsg(30000 + id, "Event %2 with %3");
        }
        for (const char* key :
             {"TOOL_MESSAGE_HANDLING_TIMESTAMP", "TOOL_MESSAGE_HANDLING_ID", "TOOL_MESSAGE_HANDLING_TYPE",
              "TOOL_MESSAGE_HANDLING_DESCRIPTION", "TOOL_MESSAGE_HANDLING_MODULE_ID",
              "TOOL_MESSAGE_HANDLING_ADDITIONAL_INFORAMTION", "TOOL_MESSAGE_HANDLING_FUNCTION_ID",
              "TOOL_MESSAGE_HANDLING_RESET", "TOOL_MESSAGE_HANDLING_REFRESH", "LABEL_SAVE",
              "TOOL_PENDING_MESSAGES_TAB_TITLE", "TOOL_EVENT_LOG_TAB_TITLE"})
            testTextsSet(key, QString::fromLatin1(key).section(QLatin1Char('_'), -1).toLower());
        previousConversion = CComVariant::getConvertUtcToLocal();
        CComVariant::setConvertUtcToLocal(false);
    }
    ~RefillCatalogue()
    {
        CComVariant::setConvertUtcToLocal(previousConversion);
        testTextsClear();
    }
    bool previousConversion;
};

// One of the two tables: how to make its tab and fill it with `rows` rows
// whose texts differ with `shift`.
struct RefillCase {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
    std::function<void(QWidget&, int rows, int shift)> fill;
};

const RefillCase kRefillCases[] = {
    {"pending messages", [] { return std::unique_ptr<QWidget>(new C_UiTabStaticPendingMessages()); },
     [](QWidget& tab, int rows, int shift) {
         CComMessageList list;
         for (int i = 0; i < rows; ++i)
             list.addMessage(tabFakeMessage(CGuiAbstractTabStaticMessage::kTypeAlarm, 61000 + (i + shift) % 4,
                                            quint64(1000 + i + shift), i, i * shift));
         static_cast<C_UiTabStaticPendingMessages&>(tab).slotShowMessages(list);
     }},
    {"event log", [] { return std::unique_ptr<QWidget>(new C_UiTabStaticEventLog()); },
     [](QWidget& tab, int rows, int shift) {
         CComEventList list;
         for (int i = 0; i < rows; ++i)
             list.addEvent(tabFakeEvent(quint32(30000 + (i + shift) % 4), quint64(1000 + i + shift), quint32(i),
                                        quint32(i * shift)));
         static_cast<C_UiTabStaticEventLog&>(tab).slotShowEvents(list);
     }},
};

QTableView* refillTable(QWidget& tab)
{
    return tab.findChild<QTableView*>(QStringLiteral("m_pTableView"));
}

TEST(StaticTableRefills, ANewListReachesTheViewAsOneBlockShownFromTheTopLeft)
{
    RefillCatalogue catalogue;
    for (const RefillCase& refill : kRefillCases) {
        SCOPED_TRACE(refill.name);
        std::unique_ptr<QWidget> tab = refill.make();
        tab->resize(500, 300);
        tab->show();
        QTableView* table = refillTable(*tab);
        refill.fill(*tab, 60, 1);
        QAbstractItemModel* model = table->model();
        QItemSelectionModel* selection = table->selectionModel();
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->selectRow(4);
        table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
        table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
        ASSERT_GT(table->verticalScrollBar()->value(), 0);
        ASSERT_GT(table->horizontalScrollBar()->value(), 0);
        const QString firstStampBefore = model->index(0, 0).data().toString();

        qRegisterMetaType<QList<QPersistentModelIndex>>();
        qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        QSignalSpy layouts(model, &QAbstractItemModel::layoutChanged);
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        refill.fill(*tab, 50, 2);

        EXPECT_EQ(table->model(), model);
        EXPECT_EQ(table->selectionModel(), selection);
        EXPECT_EQ(removed.count(), 1);
        ASSERT_EQ(inserted.count(), 1);
        EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
        EXPECT_EQ(inserted.at(0).at(2).toInt(), 49);
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>(), model->index(0, 0));
        EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>(), model->index(49, model->columnCount() - 1));
        EXPECT_EQ(layouts.count(), 0);
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(model->rowCount(), 50);
        EXPECT_NE(model->index(0, 0).data().toString(), firstStampBefore);
        EXPECT_FALSE(model->index(49, model->columnCount() - 1).data().toString().isEmpty());
        EXPECT_EQ(table->verticalScrollBar()->value(), 0);
        EXPECT_EQ(table->horizontalScrollBar()->value(), 0);
        EXPECT_FALSE(table->currentIndex().isValid());
        EXPECT_FALSE(selection->hasSelection());

        // An empty list leaves an empty table, and the next list fills it.
        refill.fill(*tab, 0, 3);
        EXPECT_EQ(model->rowCount(), 0);
        refill.fill(*tab, 7, 4);
        EXPECT_EQ(model->rowCount(), 7);
        EXPECT_EQ(table->model(), model);
    }
}

// The sizes the fitted columns keep are measured in the fonts of the moment:
// a larger header font widens the time-stamp and id columns at the next
// refill even though their texts did not change.
TEST(StaticTableRefills, ALargerHeaderFontWidensTheFittedColumnsAtTheNextRefill)
{
    RefillCatalogue catalogue;
    for (const RefillCase& refill : kRefillCases) {
        SCOPED_TRACE(refill.name);
        std::unique_ptr<QWidget> tab = refill.make();
        QTableView* table = refillTable(*tab);
        refill.fill(*tab, 3, 1);
        QHeaderView* header = table->horizontalHeader();
        QFont larger = header->font();
        larger.setPointSize(larger.pointSize() * 4);
        header->setFont(larger);
        refill.fill(*tab, 3, 2);
        for (int column : {0, 1}) {
            const QString title = table->model()->headerData(column, Qt::Horizontal).toString();
            EXPECT_GT(table->columnWidth(column), QFontMetrics(larger).horizontalAdvance(title)) << title.toStdString();
        }
    }
}

// The fitted columns' measuring watches the table and its header; their keys
// still reach the table: Tab moves to the next cell.
TEST(StaticTableRefills, TabStillMovesToTheNextCellOfAFittedTable)
{
    RefillCatalogue catalogue;
    for (const RefillCase& refill : kRefillCases) {
        SCOPED_TRACE(refill.name);
        std::unique_ptr<QWidget> tab = refill.make();
        tab->show();
        QTableView* table = refillTable(*tab);
        refill.fill(*tab, 5, 1);
        table->setCurrentIndex(table->model()->index(2, 0));
        QTest::keyClick(table, Qt::Key_Tab);
        EXPECT_EQ(table->currentIndex(), table->model()->index(2, 1));
    }
}

} // namespace
