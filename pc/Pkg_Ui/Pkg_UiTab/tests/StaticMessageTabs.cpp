// The pending-messages and message-history tabs against a fake management
// wired as the main window wires the real one: page, rows and texts with
// the catalogue's placeholders, type filters, the whole-list change test,
// reset, refresh and the requests on show, time stamps in UTC and local
// time, saving through the file chooser seam (cancelled, failing, over a
// direct connection) and the one reused detail dialog.
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticMessageHistory.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticPendingMessages.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/TabStaticFileChooser.h"
#include "Source_Com/CComVariant.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "fakes/TabFakeMessageManagement.h"
#include "fakes/TabReportRecorder.h"
#include "testsupport/PcTestEnvironment.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/TestTextCatalog.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// The three message types that get a row; types 0 and 4 are fed in below as values outside this
// set.
constexpr int kAlarm = CGuiAbstractTabStaticMessage::kTypeAlarm;
constexpr int kWarning = CGuiAbstractTabStaticMessage::kTypeWarning;
constexpr int kInfo = CGuiAbstractTabStaticMessage::kTypeInformation;

// Finds the table by its object name among all descendants of the tab, so renaming the widget
// breaks these tests; with no match the result is null.
QTableView* messageTable(QWidget& tab)
{
    return tab.findChild<QTableView*>(QStringLiteral("m_pTableView"));
}

// Asks the view for its model on every call instead of keeping a pointer, so the result stays
// right if a rebuild changes the view's model. It dereferences the table without a check, so the
// table must exist.
QAbstractItemModel* messageModel(QWidget& tab)
{
    return messageTable(tab)->model();
}

// Reads the display role as text. A row or column outside the model gives an empty string rather
// than a failure, so check the row count first wherever an empty cell is a valid expectation.
QString messageCell(QWidget& tab, int row, int column)
{
    return messageModel(tab)->index(row, column).data().toString();
}

// The ids of the rows, top to bottom.
QStringList messageRowIds(QWidget& tab)
{
    QStringList ids;
    for (int row = 0; row < messageModel(tab)->rowCount(); ++row)
        ids << messageCell(tab, row, CGuiAbstractTabStaticMessage::e_colId);
    return ids;
}

// Keeps the order of the messages, which the tests rely on when they compare rows and saved lines
// by position.
CComMessageList messageList(const QList<CComMessage>& messages)
{
    CComMessageList list;
    for (const CComMessage& message : messages)
        list.addMessage(message);
    return list;
}

// The catalogue of these tests; restored to empty at the end.
struct MessageCatalogue {
    // Declare it before the tabs: they read their texts while they are being built, and as the
    // first local it is destroyed last, so the texts outlive them. It clears first, so that texts
    // left by another test cannot leak in.
    MessageCatalogue()
    {
        testTextsClear();
        // %2 takes the module id and %3 the additional information, while %1 is left standing:
        // module 7 with information 12 gives "Module 7 lost, code 12, %1 stays".
        testTextsSetDevMsg(61001, "Module %2 lost, code %3, %1 stays");
        // The same placeholder twice: both places must be filled, so module 3 gives "Supply 3 of 3
        // low".
        testTextsSetDevMsg(61002, "Supply %2 of %2 low");
        testTextsSetDevMsg(61003, "Door open");
        testTextsSet("TOOL_MESSAGE_HANDLING_TIMESTAMP", "Time");
        testTextsSet("TOOL_MESSAGE_HANDLING_ID", "Id");
        testTextsSet("TOOL_MESSAGE_HANDLING_TYPE", "Type");
        testTextsSet("TOOL_MESSAGE_HANDLING_DESCRIPTION", "Description");
        testTextsSet("TOOL_MESSAGE_HANDLING_MODULE_ID", "Module");
        testTextsSet("TOOL_MESSAGE_HANDLING_ADDITIONAL_INFORAMTION", "Info");
        testTextsSet("TOOL_MESSAGE_HANDLING_RESET", "Reset");
        testTextsSet("TOOL_MESSAGE_HANDLING_REFRESH", "Refresh");
        testTextsSet("LABEL_SAVE", "Save");
        testTextsSet("TOOL_PENDING_MESSAGES_TAB_TITLE", "Pending");
        testTextsSet("TOOL_MESSAGE_HISTORY_TAB_TITLE", "History");
        testTextsSet("TOOL_SAVE_DATA_DIALOG_HEADER", "Save data");
        // The conversion flag is static and so shared by the whole test program. It is read before
        // it is changed, so that the destructor can put back what was there; switching it off
        // makes the expected stamps independent of the machine's time zone.
        previousConversion = CComVariant::getConvertUtcToLocal();
        CComVariant::setConvertUtcToLocal(false);
    }
    ~MessageCatalogue()
    {
        CComVariant::setConvertUtcToLocal(previousConversion);
        testTextsClear();
    }
    // The flag as it was before the constructor changed it.
    bool previousConversion;
};

// Answers the save dialog with `answer` and records how it was asked.
struct MessageSaveChooser {
    // Pass an empty answer as chooser{QString()}: with parentheses the line would declare a
    // function instead of an object.
    explicit MessageSaveChooser(const QString& answerWith)
        : answer(answerWith)
    {
        // Setting a chooser hands back the one it replaces. The lambda captures this, so the
        // object must stay where it is while installed. It reads the answer at each call, which
        // lets a test change the answer between two clicks.
        previous = tabStaticSetSaveFileChooser(
            [this](QWidget*, const QString& caption, const QString& startPath, const QString& filter) {
                captions << caption;
                startPaths << startPath;
                filters << filter;
                return answer;
            });
    }
    // Puts the earlier chooser back, so no later save dialog calls into a destroyed object.
    // Choosers in nested or successive scopes unwind in the right order.
    ~MessageSaveChooser() { tabStaticSetSaveFileChooser(previous); }
    // An empty string stands for a cancelled dialog.
    QString answer;
    // One entry per dialog in each of the three lists, so index 1 is the second time this chooser
    // was asked.
    QStringList captions;
    QStringList startPaths;
    QStringList filters;
    TabStaticSaveFileChooser previous;
};

// Both tabs share one base class, so one loop checks the common page and the table of rows holds
// only what differs: title, description and the action button.
TEST(StaticMessageTabs, PageHasFiltersTableAndTheTabsButtons)
{
    MessageCatalogue catalogue;
    C_UiTabStaticPendingMessages pending;
    C_UiTabStaticMessageHistory history;
    struct Row {
        CGuiAbstractTabStaticMessage* tab;
        const char* title;
        const char* description;
        const char* button;
        bool buttonEnabled;
    };
    // Reset starts disabled because it needs the input permission, which nobody has given yet;
    // Refresh can be used at once.
    const Row rows[] = {{&pending, "Pending", "Pending messages on device", "Reset", false},
                        {&history, "History", "Message history on device", "Refresh", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        CGuiAbstractTabStaticMessage& tab = *row.tab;
        EXPECT_EQ(tab.getTabKind(), C_UiTab::e_tk_Static);
        EXPECT_EQ(tab.getTitle(), row.title);
        EXPECT_EQ(tab.getDescription(), row.description);
        for (const char* name : {"m_pCheckBoxAlarm", "m_pCheckBoxWarning", "m_pCheckBoxInformation"}) {
            auto* box = tab.findChild<QCheckBox*>(name);
            ASSERT_NE(box, nullptr) << name;
            EXPECT_TRUE(box->isChecked());
            EXPECT_EQ(box->parentWidget()->objectName(), "m_pFrameBackground");
        }
        auto* alarmIcon = tab.findChild<QLabel*>("m_pLabelAlarm");
        ASSERT_NE(alarmIcon, nullptr);
        EXPECT_EQ(alarmIcon->size(), QSize(20, 20));
        // A label whose image could not be loaded still has its size, so the pixmap itself is
        // checked as well.
        EXPECT_FALSE(alarmIcon->pixmap(Qt::ReturnByValue).isNull());

        QTableView* table = messageTable(tab);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(messageModel(tab)->columnCount(), 6);
        EXPECT_EQ(messageModel(tab)->rowCount(), 0);
        const QStringList headers = {"Time", "Id", "Type", "Description", "Module", "Info"};
        // Five widths for six columns: the last column stretches, so its width depends on the
        // table's size. The test for column < 5 below also keeps the index inside this array.
        const int widths[] = {110, 50, 50, 300, 75};
        for (int column = 0; column < 6; ++column) {
            EXPECT_EQ(messageModel(tab)->headerData(column, Qt::Horizontal).toString(), headers.at(column));
            if (column < 5) {
                EXPECT_EQ(table->columnWidth(column), widths[column]);
            }
        }
        EXPECT_TRUE(table->horizontalHeader()->stretchLastSection());
        EXPECT_TRUE(table->verticalHeader()->isHidden());
        EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        // Rows must stay in the order of the list; sorting by a header click would break the match
        // between row and message position that the other tests expect.
        EXPECT_FALSE(table->isSortingEnabled());

        auto* save = tab.findChild<QPushButton*>("m_pStoreButton");
        auto* action = tab.findChild<QToolButton*>("m_pButton");
        ASSERT_TRUE(save && action);
        EXPECT_EQ(save->text(), "Save");
        EXPECT_TRUE(save->property("QPushButton").toBool());
        EXPECT_EQ(save->size(), QSize(150, 30));
        EXPECT_EQ(action->text(), row.button);
        EXPECT_EQ(action->isEnabled(), row.buttonEnabled);
    }
}

// Puts all cases into one list and then walks cases and table rows side by side, so it also shows
// that a message without a row does not disturb its neighbours.
TEST(StaticMessageTabs, RowsShowEachMessageWithItsCatalogueText)
{
    MessageCatalogue catalogue;
    C_UiTabStaticPendingMessages tab;
    struct Row {
        const char* name;
        CComMessage message;
        // False for a message that must get no row; its expected texts are then left empty and not
        // compared.
        bool shown;
        const char* stamp;
        const char* id;
        const char* description;
        const char* module;
        const char* info;
        QString icon;
    };
    // Stamps are seconds since 1970: 86400 is exactly one day, and 90061 is 86400 + 3600 + 60 + 1,
    // hence 01:01:01 on the second day. Zero gives an empty cell. An id without a text shows its
    // hexadecimal form, so 255 becomes "Errorcode: ff". Numbers from 2^31 up arrive as negative
    // ints and must be shown unsigned: 0x80000001 reads 2147483649.
    const Row rows[] = {
        {"alarm with both placeholders", tabFakeMessage(kAlarm, 61001, 86400, 7, 12), true, "1970-01-02 00:00:00 UTC",
         "61001", "Module 7 lost, code 12, %1 stays", "7", "12",
         CGuiAbstractTabStaticMessage::messageIconPath(kAlarm)},
        {"warning with two of one placeholder", tabFakeMessage(kWarning, 61002, 90061, 3), true,
         "1970-01-02 01:01:01 UTC", "61002", "Supply 3 of 3 low", "3", "0",
         CGuiAbstractTabStaticMessage::messageIconPath(kWarning)},
        {"id in no catalogue, zero time stamp", tabFakeMessage(kInfo, 255, 0), true, "", "255", "Errorcode: ff", "0",
         "0", CGuiAbstractTabStaticMessage::messageIconPath(kInfo)},
        {"numbers of 2^31 and above", tabFakeMessage(kAlarm, int(0x80000000u), 1, int(0xFFFFFFFFu), int(0x80000001u)),
         true, "1970-01-01 00:00:01 UTC", "2147483648", "Errorcode: 80000000", "4294967295", "2147483649",
         CGuiAbstractTabStaticMessage::messageIconPath(kAlarm)},
        {"type 0", tabFakeMessage(0, 61003, 5), false, "", "", "", "", "", QString()},
        {"type 4", tabFakeMessage(4, 61003, 5), false, "", "", "", "", "", QString()},
    };
    CComMessageList list;
    for (const Row& row : rows)
        list.addMessage(row.message);
    tab.slotShowMessages(list);
    QAbstractItemModel* model = messageModel(tab);
    // Counts table rows, not cases: it moves on only after a case that is shown.
    int position = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.shown)
            continue;
        // Without this stop a missing row would read as empty cells, which the case with the zero
        // time stamp partly expects.
        ASSERT_LT(position, model->rowCount());
        EXPECT_EQ(messageCell(tab, position, 0), row.stamp);
        EXPECT_EQ(messageCell(tab, position, 1), row.id);
        // The type column shows its icon only, with no text beside it.
        EXPECT_TRUE(messageCell(tab, position, 2).isEmpty());
        EXPECT_FALSE(model->index(position, 2).data(Qt::DecorationRole).value<QIcon>().isNull());
        EXPECT_EQ(messageCell(tab, position, 3), row.description);
        EXPECT_EQ(messageCell(tab, position, 4), row.module);
        EXPECT_EQ(messageCell(tab, position, 5), row.info);
        const int centre = int(Qt::AlignHCenter | Qt::AlignVCenter);
        for (int column : {0, 1, 2, 4})
            EXPECT_EQ(model->index(position, column).data(Qt::TextAlignmentRole).toInt(), centre) << column;
        ++position;
    }
    // Six messages went in and four rows came out: types 0 and 4 are dropped from the table.
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_TRUE(CGuiAbstractTabStaticMessage::messageIconPath(0).isEmpty());
    EXPECT_TRUE(CGuiAbstractTabStaticMessage::messageIconPath(4).isEmpty());
}

// The id column grows to its longest number (ten digits at most), so that
// no id is cut; the other columns keep their widths.
TEST(StaticMessageTabs, IdColumnShowsTheLongestIdInFull)
{
    MessageCatalogue catalogue;
    C_UiTabStaticMessageHistory tab;
    QTableView* table = messageTable(tab);
    // Taken before the first fill, to show afterwards that widening the id column leaves this one
    // alone.
    const int descriptionWidth = table->columnWidth(CGuiAbstractTabStaticMessage::e_colDescription);
    // 0xFFFFFFFF is 4294967295, the largest 32-bit number and so the widest case of ten digits.
    tab.slotShowMessages(messageList({tabFakeMessage(kAlarm, 61003, 1), tabFakeMessage(kAlarm, int(0xFFFFFFFFu), 2)}));
    const int idWidth = table->columnWidth(CGuiAbstractTabStaticMessage::e_colId);
    // Strictly greater, because a cell needs some margin around its text; an equal width would
    // still cut the number.
    EXPECT_GT(idWidth, table->fontMetrics().horizontalAdvance(QStringLiteral("4294967295")));
    EXPECT_EQ(table->columnWidth(CGuiAbstractTabStaticMessage::e_colDescription), descriptionWidth);
    // A shorter list afterwards keeps the width.
    tab.slotShowMessages(messageList({tabFakeMessage(kAlarm, 7, 3)}));
    EXPECT_EQ(table->columnWidth(CGuiAbstractTabStaticMessage::e_colId), idWidth);
}

// Rebuilds must not pile up selection models (Qt makes new ones on every
// change of a view's model and leaves the old ones to the table and its
// headers, each following every row of the next rebuilds).
TEST(StaticMessageTabs, RebuildsLeaveNoSelectionModelsBehind)
{
    MessageCatalogue catalogue;
    C_UiTabStaticPendingMessages tab;
    tab.show();
    const CComMessageList list = messageList({tabFakeMessage(kAlarm, 61001, 1), tabFakeMessage(kWarning, 61002, 2)});
    tab.slotShowMessages(list);
    // Counted after the first fill, so the selection models that belong there are the baseline and
    // only growth fails the test.
    const int kept = tab.findChildren<QItemSelectionModel*>().size();
    for (int i = 0; i < 5; ++i) {
        // The empty list in between forces a real rebuild in every round; the same list twice in a
        // row would be skipped as unchanged.
        tab.slotShowMessages(CComMessageList());
        tab.slotShowMessages(list);
    }
    EXPECT_EQ(tab.findChildren<QItemSelectionModel*>().size(), kept);
    EXPECT_EQ(messageModel(tab)->rowCount(), 2);
    // Cleaning up must not remove too much: the table still needs a selection model for its
    // present model, and the header must share that same one.
    EXPECT_EQ(messageTable(tab)->selectionModel()->model(), messageModel(tab));
    EXPECT_EQ(messageTable(tab)->horizontalHeader()->selectionModel(), messageTable(tab)->selectionModel());
}

// A refill measures its cells again in the table's font of the moment: a
// larger font widens the id column for the same texts.
TEST(StaticMessageTabs, RefillAfterAFontChangeFitsTheIdsInTheNewFont)
{
    MessageCatalogue catalogue;
    C_UiTabStaticMessageHistory tab;
    QTableView* table = messageTable(tab);
    const CComMessageList list = messageList({tabFakeMessage(kAlarm, int(0xFFFFFFFFu), 2)});
    tab.slotShowMessages(list);
    QFont larger = table->font();
    larger.setPointSize(larger.pointSize() * 3);
    table->setFont(larger);
    // Emptying first is needed: a font change does not alter the list, so the same list alone
    // would not be built or measured again.
    tab.slotShowMessages(CComMessageList());
    tab.slotShowMessages(list);
    EXPECT_GT(table->columnWidth(CGuiAbstractTabStaticMessage::e_colId),
              QFontMetrics(larger).horizontalAdvance(QStringLiteral("4294967295")));
}

// Shows one stamp under both settings. UTC cells carry the suffix "UTC", local ones carry none.
TEST(StaticMessageTabs, TimeStampsInUtcAndLocalTime)
{
    MessageCatalogue catalogue;
    const QByteArray zone = qgetenv("TZ");
    // In a POSIX zone string the sign is reversed: CET-1 lies one hour east of UTC, here without
    // summer time. The stamp 86400 thus becomes 01:00:00. The C library takes up the new value
    // through tzset.
    qputenv("TZ", "CET-1");
    tzset();
    C_UiTabStaticMessageHistory tab;
    const CComMessageList list = messageList({tabFakeMessage(kAlarm, 61003, 86400)});
    CComVariant::setConvertUtcToLocal(false);
    tab.slotShowMessages(list);
    EXPECT_EQ(messageCell(tab, 0, 0), "1970-01-02 00:00:00 UTC");
    CComVariant::setConvertUtcToLocal(true);
    // The conversion flag is not part of the list comparison, so the table has to be emptied
    // before the same list is formatted anew.
    tab.slotShowMessages(CComMessageList());
    tab.slotShowMessages(list);
    EXPECT_EQ(messageCell(tab, 0, 0), "1970-01-02 01:00:00");
    // The environment belongs to the whole process, so the zone is put back for the tests that
    // follow.
    qputenv("TZ", zone);
    tzset();
}

// No new list is sent after the first one: each click must rebuild the rows from the list the tab
// has kept, inside the click.
TEST(StaticMessageTabs, FiltersHideAndBringBackRowsFromTheLastList)
{
    MessageCatalogue catalogue;
    C_UiTabStaticPendingMessages tab;
    tab.show();
    tab.slotShowMessages(messageList({tabFakeMessage(kAlarm, 1, 10), tabFakeMessage(kWarning, 2, 11),
                                      tabFakeMessage(kInfo, 3, 12), tabFakeMessage(kAlarm, 4, 13)}));
    EXPECT_EQ(messageRowIds(tab), QStringList({"1", "2", "3", "4"}));
    auto* alarm = tab.findChild<QCheckBox*>("m_pCheckBoxAlarm");
    auto* warning = tab.findChild<QCheckBox*>("m_pCheckBoxWarning");
    auto* info = tab.findChild<QCheckBox*>("m_pCheckBoxInformation");
    alarm->click();
    EXPECT_EQ(messageRowIds(tab), QStringList({"2", "3"}));
    warning->click();
    info->click();
    EXPECT_TRUE(messageRowIds(tab).isEmpty());
    alarm->click();
    // The alarms return in list order, although the rows between them are still hidden.
    EXPECT_EQ(messageRowIds(tab), QStringList({"1", "4"}));
    warning->click();
    info->click();
    EXPECT_EQ(messageRowIds(tab), QStringList({"1", "2", "3", "4"}));
}

TEST(StaticMessageTabs, ChangeTestComparesTheWholeList)
{
    MessageCatalogue catalogue;
    C_UiTabStaticPendingMessages tab;
    const CComMessageList first = messageList({tabFakeMessage(kAlarm, 1, 10), tabFakeMessage(kAlarm, 2, 11)});
    tab.slotShowMessages(first);
    // The test compares against this number, so it does not matter how many builds came before it.
    const int builds = tab.buildCount();
    // The same list again: no rebuild.
    tab.slotShowMessages(first);
    EXPECT_EQ(tab.buildCount(), builds);
    // Same count, first id and first time stamp, a later alarm replaced.
    struct Row {
        const char* name;
        CComMessage second;
    };
    // Each case changes one field of the second message, whose base is alarm, id 2, time 11,
    // module 0, information 0. A comparison of only the count or the first message would miss all
    // five. Each case also differs from the one before it, so each costs exactly one build.
    const Row rows[] = {{"other id", tabFakeMessage(kAlarm, 9, 11)},      {"other type", tabFakeMessage(kWarning, 2, 11)},
                        {"other time", tabFakeMessage(kAlarm, 2, 12)},    {"other module", tabFakeMessage(kAlarm, 2, 11, 1)},
                        {"other information", tabFakeMessage(kAlarm, 2, 11, 0, 5)}};
    int expectedBuilds = builds;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tab.slotShowMessages(messageList({tabFakeMessage(kAlarm, 1, 10), row.second}));
        EXPECT_EQ(tab.buildCount(), ++expectedBuilds);
        EXPECT_EQ(messageCell(tab, 1, 1), QString::number(row.second.getMessageId()));
    }
    // An empty list always empties the table; the next list is built.
    tab.slotShowMessages(CComMessageList());
    EXPECT_EQ(tab.buildCount(), ++expectedBuilds);
    EXPECT_EQ(messageModel(tab)->rowCount(), 0);
    tab.slotShowMessages(CComMessageList());
    // Unlike a repeated list with messages, a repeated empty list counts as a build again.
    EXPECT_EQ(tab.buildCount(), ++expectedBuilds);
    tab.slotShowMessages(first);
    EXPECT_EQ(messageModel(tab)->rowCount(), 2);
}

// Follows the button through permission and write access, then a reset through click, emptied
// table, save and the next poll.
TEST(StaticMessageTabs, ResetFollowsInputsAndRefillsFromTheNextPoll)
{
    MessageCatalogue catalogue;
    C_UiTabStaticPendingMessages tab;
    TabFakeMessageManagement management;
    management.connectPending(&tab);
    auto* reset = tab.findChild<QToolButton*>("m_pButton");
    EXPECT_FALSE(reset->isEnabled());
    tab.enableInputWidgets();
    EXPECT_TRUE(reset->isEnabled());
    tab.disableInputWidgets();
    EXPECT_FALSE(reset->isEnabled());
    // Withdrawn write access disables it as well.
    tab.enableInputWidgets();
    tab.setWriteAccess(false);
    EXPECT_FALSE(reset->isEnabled());
    tab.setWriteAccess(true);
    // Giving back write access is enough: the input permission from before is remembered while
    // write access is withdrawn. Both are needed for an enabled button.
    EXPECT_TRUE(reset->isEnabled());

    management.pending = messageList({tabFakeMessage(kAlarm, 61001, 10, 1, 2), tabFakeMessage(kWarning, 61002, 11)});
    management.poll();
    EXPECT_EQ(messageModel(tab)->rowCount(), 2);
    reset->click();
    // The device reset its errors inside the click, then the table emptied.
    EXPECT_EQ(management.resets, 1);
    EXPECT_EQ(messageModel(tab)->rowCount(), 0);
    // The kept list must be emptied along with the table. Otherwise the next poll, which brings
    // the same two messages, would look unchanged and the table would stay empty.
    EXPECT_EQ(tab.receivedMessageList().count(), 0);

    // Saving before the next poll writes no message.
    MessageSaveChooser chooser(pcTestHome() + "/after-reset.csv");
    tab.findChild<QPushButton*>("m_pStoreButton")->click();
    // An empty list is still handed to the writer, so the file name arrives although there are no
    // lines.
    EXPECT_EQ(management.savedFile, pcTestHome() + "/after-reset.csv");
    EXPECT_TRUE(management.savedLines.isEmpty());

    // The same list as before the reset fills the table again.
    management.poll();
    EXPECT_EQ(messageRowIds(tab), QStringList({"61001", "61002"}));

    // A reset with nothing pending leaves the table empty.
    management.pending = CComMessageList();
    management.poll();
    reset->click();
    management.poll();
    // The second click counts too: a reset goes out even with nothing pending.
    EXPECT_EQ(management.resets, 2);
    EXPECT_EQ(messageModel(tab)->rowCount(), 0);
}

// The fake answers a request at once, so the rows can be checked directly after show or click
// without an event loop.
TEST(StaticMessageTabs, HistoryIsRequestedOnShowWhileEnabledAndOnRefresh)
{
    MessageCatalogue catalogue;
    C_UiTabStaticMessageHistory tab;
    TabFakeMessageManagement management;
    management.connectHistory(&tab);
    management.history = messageList({tabFakeMessage(kInfo, 61003, 100), tabFakeMessage(kAlarm, 61001, 99, 4, 5)});

    tab.setEnabled(false);
    tab.show();
    EXPECT_EQ(management.historyRequests, 0);
    // Showing a widget that is already visible sends no new show event, so it has to be hidden
    // before the second try.
    tab.hide();
    tab.setEnabled(true);
    tab.show();
    EXPECT_EQ(management.historyRequests, 1);
    EXPECT_EQ(messageRowIds(tab), QStringList({"61003", "61001"}));

    // Refresh with an unchanged history: requested, not rebuilt.
    const int builds = tab.buildCount();
    tab.findChild<QToolButton*>("m_pButton")->click();
    EXPECT_EQ(management.historyRequests, 2);
    EXPECT_EQ(tab.buildCount(), builds);

    // A failed read answers with an empty list, which empties the table.
    management.historyReadFails = true;
    tab.findChild<QToolButton*>("m_pButton")->click();
    EXPECT_EQ(messageModel(tab)->rowCount(), 0);
}

// One tab goes through four dialogs' worth of state: a first save, a second one, cancelling, and a
// writer that throws. The blocks depend on their order, because the remembered path carries over
// from one to the next.
TEST(StaticMessageTabs, SaveHandsOutTheWholeReceivedList)
{
    MessageCatalogue catalogue;
    TabReportRecorder reports;
    C_UiTabStaticMessageHistory tab;
    TabFakeMessageManagement management;
    management.connectHistory(&tab);
    tab.slotShowMessages(messageList({tabFakeMessage(kAlarm, 1, 10), tabFakeMessage(kWarning, 2, 11)}));
    // Hides the warning from the table only; the saved list must still contain it.
    tab.findChild<QCheckBox*>("m_pCheckBoxWarning")->click();
    auto* save = tab.findChild<QPushButton*>("m_pStoreButton");

    const QString file = pcTestHome() + "/history.csv";
    {
        MessageSaveChooser chooser(file);
        save->click();
        EXPECT_EQ(chooser.captions, QStringList({"Save data"}));
        EXPECT_EQ(chooser.filters, QStringList({"*.csv"}));
        EXPECT_EQ(chooser.startPaths, QStringList({QDir::currentPath()}));
        // Written inside the click, the hidden warning too.
        EXPECT_EQ(management.savedLines, QStringList({"0;1;2;", "1;2;1;"}));
        EXPECT_TRUE(QFile::exists(file));
        save->click();
        // After a successful choice the next dialog starts at the chosen file.
        EXPECT_EQ(chooser.startPaths.at(1), file);
    }
    {
        // Cancelled: nothing goes out, and the next dialog starts in the
        // current folder again.
        MessageSaveChooser chooser{QString()};
        // Clears the name left by the saves above, so that an empty name afterwards proves that
        // nothing was sent.
        management.savedFile.clear();
        save->click();
        save->click();
        EXPECT_TRUE(management.savedFile.isEmpty());
        // The first click is cancelled and drops the remembered file; only the second one can show
        // the effect, hence index 1.
        EXPECT_EQ(chooser.startPaths.at(1), QDir::currentPath());
    }
    {
        // The writer fails: reported, the tab goes on.
        MessageSaveChooser chooser(pcTestHome() + "/no-such-folder/x.csv");
        management.saveThrows = true;
        save->click();
        // The exception must end in exactly one report and must not leave the click, or the test
        // would stop here.
        EXPECT_EQ(reports.count(20501), 1);
        management.saveThrows = false;
        // The chooser reads its answer at call time, so the same object now leads to a valid path.
        chooser.answer = file;
        save->click();
        EXPECT_EQ(management.savedLines.size(), 2);
    }
}

TEST(StaticMessageTabs, SaveGoesOverADirectConnectionToAReceiverOfAnotherThread)
{
    MessageCatalogue catalogue;
    C_UiTabStaticPendingMessages tab;
    TabFakeMessageManagement management;
    // The thread is not started, so no event loop runs in it. A queued call would stay
    // undelivered, and only a direct one can fill the saved lines.
    QThread elsewhere;
    management.moveToThread(&elsewhere);
    // The list travels as a pointer, so the receiver has to read it before the emit returns. The
    // default connection type would queue the call, because sender and receiver belong to
    // different threads.
    ASSERT_TRUE(tab.connectSaveData(&management, SLOT(slotSaveMessageListToCsvFile(QFileInfo, CComMessageList*))));
    // Connected once only.
    EXPECT_FALSE(tab.connectSaveData(&management, SLOT(slotSaveMessageListToCsvFile(QFileInfo, CComMessageList*))));
    tab.slotShowMessages(messageList({tabFakeMessage(kAlarm, 7, 10)}));
    MessageSaveChooser chooser(pcTestHome() + "/direct.csv");
    tab.findChild<QPushButton*>("m_pStoreButton")->click();
    // The receiver read the list before the emit returned.
    EXPECT_EQ(management.savedLines, QStringList({"0;7;2;"}));
}

TEST(StaticMessageTabs, ActivatedRowOpensTheOneDetailDialogWithItsMessage)
{
    MessageCatalogue catalogue;
    // The window owns the tab, which is why the tab is created with new and not deleted here.
    QWidget window;
    auto* tab = new C_UiTabStaticMessageHistory(&window);
    tab->slotShowMessages(messageList({tabFakeMessage(kAlarm, 61001, 10), tabFakeMessage(kWarning, 61002, 11),
                                       tabFakeMessage(kInfo, 61003, 12)}));
    tab->findChild<QCheckBox*>("m_pCheckBoxAlarm")->click();
    QTableView* table = messageTable(*tab);
    // Emitted directly, because whether a single or a double click activates a row depends on the
    // platform. With the alarms hidden, row 0 is 61002 and row 1 is 61003; the column plays no
    // part in the choice.
    emit table->activated(table->model()->index(1, 3));
    CGuiDialogMessage* dialog = tab->detailDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // The dialog belongs to the window around the tab, not to the tab itself, so the count at the
    // end searches from the window.
    EXPECT_EQ(dialog->parentWidget(), &window);
    auto* id = dialog->findChild<QLabel*>("m_pLabelIdValue");
    ASSERT_NE(id, nullptr);
    // The second admitted message, not the second of the list.
    EXPECT_EQ(id->text(), "61003");
    dialog->hide();
    emit table->activated(table->model()->index(0, 0));
    EXPECT_EQ(tab->detailDialog(), dialog);
    // The label found at the first opening is read again: it stays valid only because the dialog
    // is refilled and not replaced.
    EXPECT_EQ(id->text(), "61002");
    EXPECT_EQ(window.findChildren<CGuiDialogMessage*>().size(), 1);
    dialog->hide();
}

// Changes the texts after both tabs are built, then calls slotRetranslate on each, as a change of
// the catalogue alone does not reach texts already set.
TEST(StaticMessageTabs, LanguageChangeRereadsTitleHeadersAndButtons)
{
    MessageCatalogue catalogue;
    C_UiTabStaticPendingMessages pending;
    C_UiTabStaticMessageHistory history;
    testTextsSet("TOOL_PENDING_MESSAGES_TAB_TITLE", "Anstehend");
    testTextsSet("TOOL_MESSAGE_HISTORY_TAB_TITLE", "Verlauf");
    testTextsSet("TOOL_MESSAGE_HANDLING_ID", "Nr");
    testTextsSet("TOOL_MESSAGE_HANDLING_RESET", "Quittieren");
    testTextsSet("TOOL_MESSAGE_HANDLING_REFRESH", "Aktualisieren");
    testTextsSet("LABEL_SAVE", "Sichern");
    pending.slotRetranslate();
    history.slotRetranslate();
    EXPECT_EQ(pending.getTitle(), "Anstehend");
    EXPECT_EQ(history.getTitle(), "Verlauf");
    EXPECT_EQ(messageModel(pending)->headerData(1, Qt::Horizontal).toString(), "Nr");
    EXPECT_EQ(pending.findChild<QToolButton*>("m_pButton")->text(), "Quittieren");
    EXPECT_EQ(history.findChild<QToolButton*>("m_pButton")->text(), "Aktualisieren");
    EXPECT_EQ(history.findChild<QPushButton*>("m_pStoreButton")->text(), "Sichern");
}

} // namespace
