// The event-log tab against a fake management wired as the main window
// wires the real one: page, rows in list order with the catalogue's
// placeholders, numbers of 2^31 and above, time stamps in UTC and local
// time, a request on every show and on refresh, saving through the file
// chooser seam (cancelled, failing, before any list) and the language.
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticEventLog.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/TabStaticFileChooser.h"
#include "Source_Com/CComVariant.h"
#include "fakes/TabFakeMessageManagement.h"
#include "fakes/TabReportRecorder.h"
#include "testsupport/PcTestEnvironment.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/TestTextCatalog.h"

#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Checks what the event-log tab shows, requests and saves by driving its slots, buttons and
// visibility and reading back the table as plain strings. An EventCatalogue comes first in each
// test, before the tab, because the tab takes its texts while it is being built. Event lists reach
// the tab either straight through slotShowEvents or through TabFakeMessageManagement, which
// answers a request during the show or click that raised it. The text catalogue, the time
// conversion flag and the file chooser are shared by the whole process, so small scope objects set
// them and undo them when a test ends.
QAbstractItemModel* eventModel(C_UiTabStaticEventLog& tab)
{
    // The model is looked up afresh on each call, so a test that refills the table reads the model
    // now in use. The table must exist under this object name, because findChild gives null for an
    // unknown one.
    return tab.findChild<QTableView*>(QStringLiteral("m_pTableView"))->model();
}

QStringList eventRow(C_UiTabStaticEventLog& tab, int row)
{
    QStringList cells;
    // Going up to e_colCount makes each expected row a list of exactly five strings. A row outside
    // the model yields empty strings, so a wrong row number shows up as a failed comparison.
    for (int column = 0; column < C_UiTabStaticEventLog::e_colCount; ++column)
        cells << eventModel(tab)->index(row, column).data().toString();
    return cells;
}

CComEventList eventList(const QList<CComEvent>& events)
{
    // Events are added in the order given, which lets a test tell list order from time order.
    CComEventList list;
    for (const CComEvent& event : events)
        list.addEvent(event);
    return list;
}

// Lives for one test as a guard object: it sets up the texts and the time conversion, and its
// destructor undoes both even when a failed ASSERT leaves the test early.
struct EventCatalogue {
    EventCatalogue()
    {
        // Texts left over from another test would hide a wrong key, so the catalogue starts empty.
        testTextsClear();
        // %2 takes the module id and may occur more than once, %3 takes the function id, and %1
        // must come through untouched.
        testTextsSetDevMsg(30001, "Module %2 started %2 times, function %3, %1 stays");
        testTextsSetDevMsg(30002, "Power on");
        testTextsSet("TOOL_MESSAGE_HANDLING_TIMESTAMP", "Time");
        testTextsSet("TOOL_MESSAGE_HANDLING_ID", "Id");
        testTextsSet("TOOL_MESSAGE_HANDLING_DESCRIPTION", "Description");
        testTextsSet("TOOL_MESSAGE_HANDLING_MODULE_ID", "Module");
        testTextsSet("TOOL_MESSAGE_HANDLING_FUNCTION_ID", "Function");
        testTextsSet("TOOL_MESSAGE_HANDLING_REFRESH", "Refresh");
        testTextsSet("LABEL_SAVE", "Save");
        testTextsSet("TOOL_EVENT_LOG_TAB_TITLE", "Event log");
        // The flag is read before it is overwritten. UTC is then forced, so the expected time
        // stamps do not depend on the zone of the machine.
        previousConversion = CComVariant::getConvertUtcToLocal();
        CComVariant::setConvertUtcToLocal(false);
    }
    ~EventCatalogue()
    {
        CComVariant::setConvertUtcToLocal(previousConversion);
        testTextsClear();
    }
    bool previousConversion;
};

// Replaces the file dialog while it is in scope and notes the start path of each opening. The
// installed function holds a pointer to this object, so the object must stay where it is until the
// destructor puts the earlier chooser back.
struct EventSaveChooser {
    explicit EventSaveChooser(const QString& answerWith)
        : answer(answerWith)
    {
        // The setter hands back the chooser it replaces, which is kept for the destructor.
        previous = tabStaticSetSaveFileChooser([this](QWidget*, const QString&, const QString& startPath,
                                                      const QString&) {
            startPaths << startPath;
            // An empty answer stands for a cancelled dialog.
            return answer;
        });
    }
    ~EventSaveChooser() { tabStaticSetSaveFileChooser(previous); }
    QString answer;
    QStringList startPaths;
    TabStaticSaveFileChooser previous;
};

TEST(EventLogTab, PageHasTheTableAndButtons)
{
    EventCatalogue catalogue;
    C_UiTabStaticEventLog tab;
    EXPECT_EQ(tab.getTitle(), "Event log");
    EXPECT_EQ(tab.getDescription(), "Event log on device");
    EXPECT_EQ(tab.getTabKind(), C_UiTab::e_tk_Static);
    auto* table = tab.findChild<QTableView*>("m_pTableView");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->parentWidget()->objectName(), "m_pFrameBackground");
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    const QStringList headers = {"Time", "Id", "Description", "Module", "Function"};
    const int widths[] = {110, 50, 400, 75};
    // Stops the test before the loop if the column count is off, since the loop relies on five
    // columns.
    ASSERT_EQ(eventModel(tab)->columnCount(), 5);
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(eventModel(tab)->headerData(column, Qt::Horizontal).toString(), headers.at(column));
        // The last column stretches with the view, so it has no constant width to compare and the
        // array holds only four.
        if (column < 4) {
            EXPECT_EQ(table->columnWidth(column), widths[column]);
        }
    }
    EXPECT_TRUE(table->horizontalHeader()->stretchLastSection());
    EXPECT_TRUE(table->verticalHeader()->isHidden());
    auto* save = tab.findChild<QPushButton*>("m_pStoreButton");
    auto* refresh = tab.findChild<QToolButton*>("m_pButton");
    ASSERT_TRUE(save && refresh);
    EXPECT_EQ(save->text(), "Save");
    EXPECT_EQ(refresh->text(), "Refresh");
    EXPECT_EQ(refresh->size(), QSize(150, 30));
    // The buttons stay enabled whatever the write access.
    tab.setWriteAccess(false);
    tab.disableInputWidgets();
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(refresh->isEnabled());
}

TEST(EventLogTab, RowsFollowTheListWithCatalogueTexts)
{
    EventCatalogue catalogue;
    C_UiTabStaticEventLog tab;
    // The time stamps 200, 100, 0 and 300 are out of order on purpose: a tab that sorted by time
    // would put the second or third event elsewhere.
    tab.slotShowEvents(eventList({tabFakeEvent(30002, 200), tabFakeEvent(30001, 100, 7, 12), tabFakeEvent(255, 0),
                                  tabFakeEvent(0x80000000u, 300, 0xFFFFFFFFu, 0x80000001u)}));
    ASSERT_EQ(eventModel(tab)->rowCount(), 4);
    // List order, no sorting by time stamp.
    EXPECT_EQ(eventRow(tab, 0), QStringList({"1970-01-01 00:03:20 UTC", "30002", "Power on", "0", "0"}));
    // Module 7 fills both %2 and function 12 fills %3. 100 seconds after the epoch is 00:01:40.
    EXPECT_EQ(eventRow(tab, 1), QStringList({"1970-01-01 00:01:40 UTC", "30001",
                                             "Module 7 started 7 times, function 12, %1 stays", "7", "12"}));
    // A code without a catalogue text shows as its hexadecimal value, so 255 becomes ff.
    EXPECT_EQ(eventRow(tab, 2), QStringList({"1970-01-01 00:00:00 UTC", "255", "Errorcode: ff", "0", "0"}));
    // Kept as a signed 32-bit number, 0x80000000 would print as -2147483648; the cells must show
    // it unsigned, as 2147483648.
    EXPECT_EQ(eventRow(tab, 3), QStringList({"1970-01-01 00:05:00 UTC", "2147483648", "Errorcode: 80000000",
                                             "4294967295", "2147483649"}));
    const int centre = int(Qt::AlignHCenter | Qt::AlignVCenter);
    for (int column : {0, 1, 3})
        EXPECT_EQ(eventModel(tab)->index(1, column).data(Qt::TextAlignmentRole).toInt(), centre);

    // Every list rebuilds the table; an empty one clears it and leaves the
    // headers.
    tab.slotShowEvents(CComEventList());
    EXPECT_EQ(eventModel(tab)->rowCount(), 0);
    EXPECT_EQ(eventModel(tab)->headerData(4, Qt::Horizontal).toString(), "Function");
}

// The id column grows to its longest number: event codes such as 83886082
// (component 0x500) and the largest of 32 bits show in full.
TEST(EventLogTab, IdColumnShowsTheLongestCodeInFull)
{
    EventCatalogue catalogue;
    C_UiTabStaticEventLog tab;
    auto* table = tab.findChild<QTableView*>("m_pTableView");
    // Taken before any refill, so the last check can prove that the id column does not grow at the
    // cost of the description.
    const int descriptionWidth = table->columnWidth(C_UiTabStaticEventLog::e_colDescription);
    for (quint32 code : {0x05000002u, 0xFFFFFFFFu}) {
        // The short code 30002 comes first, so a width taken from the first row alone would be too
        // small for the second.
        tab.slotShowEvents(eventList({tabFakeEvent(30002, 1), tabFakeEvent(code, 2)}));
        // The comparison is strict because a cell needs some margin around the text; a column
        // exactly as wide as the digits would cut them.
        EXPECT_GT(table->columnWidth(C_UiTabStaticEventLog::e_colId),
                  table->fontMetrics().horizontalAdvance(QString::number(code)))
            << code;
    }
    EXPECT_EQ(table->columnWidth(C_UiTabStaticEventLog::e_colDescription), descriptionWidth);
}

// Every refill gives the table its model again; what the table and its
// headers kept of the models before must not pile up.
TEST(EventLogTab, RefillsLeaveNoSelectionModelsBehind)
{
    EventCatalogue catalogue;
    C_UiTabStaticEventLog tab;
    const CComEventList list = eventList({tabFakeEvent(30002, 5, 1, 2), tabFakeEvent(30002, 6, 1, 2)});
    tab.slotShowEvents(list);
    // The first fill sets the base count. Five more fills must leave it unchanged, where a leak of
    // one object per fill would add five.
    const int kept = tab.findChildren<QItemSelectionModel*>().size();
    for (int i = 0; i < 5; ++i)
        tab.slotShowEvents(list);
    EXPECT_EQ(tab.findChildren<QItemSelectionModel*>().size(), kept);
    EXPECT_EQ(eventModel(tab)->rowCount(), 2);
    QTableView* table = tab.findChild<QTableView*>(QStringLiteral("m_pTableView"));
    // The selection model must belong to the model now shown, not to one from an earlier fill.
    EXPECT_EQ(table->selectionModel()->model(), eventModel(tab));
}

TEST(EventLogTab, TimeStampsInUtcAndLocalTime)
{
    EventCatalogue catalogue;
    const QByteArray zone = qgetenv("TZ");
    // In POSIX notation the sign is reversed: CET-1 is one hour ahead of UTC, here without
    // daylight saving.
    qputenv("TZ", "CET-1");
    // Makes the C library take over the changed TZ at once.
    tzset();
    C_UiTabStaticEventLog tab;
    const CComEventList list = eventList({tabFakeEvent(30002, 86400)});
    tab.slotShowEvents(list);
    EXPECT_EQ(eventRow(tab, 0).front(), "1970-01-02 00:00:00 UTC");
    CComVariant::setConvertUtcToLocal(true);
    tab.slotShowEvents(list);
    // 86400 seconds is midnight of the second day in UTC and 01:00 in this zone. Local times carry
    // no UTC suffix.
    EXPECT_EQ(eventRow(tab, 0).front(), "1970-01-02 01:00:00");
    qputenv("TZ", zone);
    tzset();
}

TEST(EventLogTab, EveryShowAndRefreshRequestsTheHistory)
{
    EventCatalogue catalogue;
    C_UiTabStaticEventLog tab;
    TabFakeMessageManagement management;
    management.connectEventLog(&tab);
    management.events = eventList({tabFakeEvent(30002, 1), tabFakeEvent(30001, 2, 1, 1)});
    // Building and connecting the tab must not send a request by themselves; only a show or a
    // refresh does.
    EXPECT_EQ(management.eventRequests, 0);
    tab.show();
    EXPECT_EQ(management.eventRequests, 1);
    // Answered inside the show.
    EXPECT_EQ(eventModel(tab)->rowCount(), 2);
    tab.hide();
    EXPECT_EQ(management.eventRequests, 1);
    tab.show();
    EXPECT_EQ(management.eventRequests, 2);
    // The fake now holds one event instead of two, so the row count below proves that refresh
    // fetched a new list and replaced the old rows.
    management.events = eventList({tabFakeEvent(30002, 3)});
    tab.findChild<QToolButton*>("m_pButton")->click();
    EXPECT_EQ(management.eventRequests, 3);
    EXPECT_EQ(eventModel(tab)->rowCount(), 1);
}

TEST(EventLogTab, SaveHandsOutTheLastList)
{
    EventCatalogue catalogue;
    TabReportRecorder reports;
    C_UiTabStaticEventLog tab;
    TabFakeMessageManagement management;
    management.connectEventLog(&tab);
    auto* save = tab.findChild<QPushButton*>("m_pStoreButton");
    const QString file = pcTestHome() + "/events.csv";
    {
        // Before any list: an empty list goes out.
        EventSaveChooser chooser(file);
        save->click();
        EXPECT_EQ(management.savedFile, file);
        EXPECT_TRUE(management.savedLines.isEmpty());
        // Nothing has been saved yet, so the dialog gets an empty start path.
        EXPECT_EQ(chooser.startPaths, QStringList({QString()}));
        tab.slotShowEvents(eventList({tabFakeEvent(30002, 1), tabFakeEvent(30001, 2)}));
        save->click();
        EXPECT_EQ(management.savedLines, QStringList({"1;30002;", "2;30001;"}));
        // The second dialog starts at the file saved before, given as an absolute path.
        EXPECT_EQ(chooser.startPaths.at(1), QFileInfo(file).absoluteFilePath());
        EXPECT_TRUE(QFile::exists(file));
    }
    {
        EventSaveChooser chooser{QString()};
        management.savedFile.clear();
        save->click();
        // The second click shows what a cancel leaves behind: its dialog starts with an empty
        // path, not with the file saved in the block above.
        save->click();
        EXPECT_TRUE(management.savedFile.isEmpty());
        EXPECT_EQ(chooser.startPaths.at(1), QString());
    }
    {
        EventSaveChooser chooser(pcTestHome() + "/no-such-folder/e.csv");
        // The fake throws during the save, and exactly one report with code 20501 must come of it.
        management.saveThrows = true;
        save->click();
        EXPECT_EQ(reports.count(20501), 1);
    }
}

TEST(EventLogTab, LanguageChangeRereadsHeadersAndSaveButtonOnly)
{
    EventCatalogue catalogue;
    C_UiTabStaticEventLog tab;
    testTextsSet("TOOL_EVENT_LOG_TAB_TITLE", "Ereignisse");
    testTextsSet("TOOL_MESSAGE_HANDLING_FUNCTION_ID", "Funktion");
    testTextsSet("LABEL_SAVE", "Sichern");
    testTextsSet("TOOL_MESSAGE_HANDLING_REFRESH", "Aktualisieren");
    tab.slotRetranslate();
    EXPECT_EQ(tab.getTitle(), "Ereignisse");
    EXPECT_EQ(eventModel(tab)->headerData(4, Qt::Horizontal).toString(), "Funktion");
    EXPECT_EQ(tab.findChild<QPushButton*>("m_pStoreButton")->text(), "Sichern");
    // The refresh button keeps the text it got when the tab was built, although its catalogue text
    // has changed as well.
    EXPECT_EQ(tab.findChild<QToolButton*>("m_pButton")->text(), "Refresh");
}

} // namespace
