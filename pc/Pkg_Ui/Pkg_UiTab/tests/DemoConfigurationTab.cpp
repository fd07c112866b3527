// The demo configuration tab over a real demo backend: the page and its
// look, the backend's table in the view, a new or rewritten row selected,
// edits in the view reaching the simulated device, sorting, the one
// separate window, and what happens when the backend goes, is null, is
// another kind or comes again.
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticPulvoConfigDemo_Gui.h"
#include "Source_App/CAppManagement.h"
#include "Source_App/CComDemoBackend.h"
#include "fakes/TabReportRecorder.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/StandinBackend.h"
#include "testsupport/TestTextCatalog.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A demo backend that tells how many receivers its end signal has.
class CountedDemoBackend : public CComDemoBackend
{
public:
    // receivers() is protected in QObject, so the count needs a subclass. It takes the signal in
    // the text form made by SIGNAL().
    int endReceivers() const { return receivers(SIGNAL(signalDemoBackendDestroyed())); }
};

class DemoConfigurationTab : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testTextsClear();
        testTextsSet("TOOL_PULVO_CONFIG_DEMO_TAB_TITLE", "Demo configuration");
        testTextsSet("C_UiTabStaticPulvoConfigDemo_Gui", "Demo parameters");
        // The device info is static and shared by the process; a new object clears every field
        // before the description is set.
        CAppManagement::s_connectedDeviceInfo = CComDeviceInfo();
        CAppManagement::s_connectedDeviceInfo.description = QStringLiteral("Generator 2 IL 3");
    }
    void TearDown() override { CAppManagement::s_connectedDeviceInfo = CComDeviceInfo(); }

    // The label is looked up by object name, and callers use the result without a null check.
    static QLabel* deviceLabel(C_UiTabStaticPulvoConfigDemo_Gui& tab)
    {
        return tab.findChild<QLabel*>(QStringLiteral("m_pLabelDeviceInfo"));
    }
    static QPushButton* button(C_UiTabStaticPulvoConfigDemo_Gui& tab, const char* name)
    {
        return tab.findChild<QPushButton*>(QLatin1String(name));
    }
    // Gives the row only if exactly one is selected; -1 stands for none as well as for several.
    // The view has no selection model until a model is set, so call it only after a backend has
    // been passed.
    static int selectedRow(C_UiTabStaticPulvoConfigDemo_Gui& tab)
    {
        const QModelIndexList rows = tab.tableView()->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.first().row() : -1;
    }
    // Reads sub-id 0 as sint32 and returns the value as decimal text. Reading is not passive: the
    // first read of an unknown id adds a row to the demo's table, and the tests use it for that. A
    // failed read is recorded, but the test goes on.
    static QString readValue(CComDemoBackend& demo, int id)
    {
        CComParamVal value;
        EXPECT_EQ(demo.readParameter(CComParamDef(id, 0, CComVariant::sint32), &value), TOOL_ERROR_COM_NONE);
        return CComVariant::toString(value.getValue(), 10, 1.0, 'g', 10);
    }

    // A member, so it exists before SetUp and records reports during the whole test, including
    // those made while tabs are built.
    TabReportRecorder reports;
};

TEST_F(DemoConfigurationTab, PageHasItsFormLookAndNames)
{
    C_UiTabStaticPulvoConfigDemo_Gui tab(0);
    EXPECT_EQ(tab.objectName(), "C_UiTabStaticPulvoConfigDemo_Gui_ui");
    EXPECT_EQ(tab.size(), QSize(851, 547));
    EXPECT_EQ(tab.windowTitle(), "Demo parameters");
    EXPECT_EQ(tab.getTitleKey(), "TOOL_PULVO_CONFIG_DEMO_TAB_TITLE");
    EXPECT_EQ(tab.getTitle(), "Demo configuration");
    EXPECT_EQ(tab.getTabKind(), 0);
    // The form's own text, which stays until a demo backend is passed.
    EXPECT_EQ(deviceLabel(tab)->text(), "DeviceInfo");
    EXPECT_TRUE(tab.findChild<QLabel*>(QStringLiteral("m_pLabelDemoParams"))->property("QLabelTextWhite").toBool());
    EXPECT_TRUE(deviceLabel(tab)->property("QLabelTextWhite").toBool());
    QTableView* view = tab.tableView();
    EXPECT_EQ(view->objectName(), "m_pTableViewDemoParams");
    EXPECT_EQ(view->styleSheet(), "background: white;");
    EXPECT_EQ(view->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(view->editTriggers(), QAbstractItemView::DoubleClicked);
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_TRUE(view->isSortingEnabled());
    EXPECT_TRUE(view->alternatingRowColors());
    // The page is never shown here, so isVisible() would be false for everything. isVisibleTo()
    // tells whether the part would appear once the page does.
    EXPECT_FALSE(view->verticalHeader()->isVisibleTo(&tab));
    EXPECT_TRUE(view->horizontalHeader()->stretchLastSection());
    EXPECT_EQ(view->model(), nullptr);
    for (const char* name : {"m_pBtnNewWindow", "m_pBtnUndo", "m_pBtnSave"}) {
        EXPECT_TRUE(button(tab, name)->property("QPushButton").toBool()) << name;
        EXPECT_FALSE(button(tab, name)->accessibleName().isEmpty()) << name;
    }
    EXPECT_FALSE(view->accessibleName().isEmpty());
    EXPECT_FALSE(deviceLabel(tab)->accessibleName().isEmpty());
    EXPECT_TRUE(button(tab, "m_pBtnNewWindow")->isVisibleTo(&tab));
    // saving and undoing are not offered: their buttons stay hidden
    EXPECT_FALSE(button(tab, "m_pBtnUndo")->isVisibleTo(&tab));
    EXPECT_FALSE(button(tab, "m_pBtnSave")->isVisibleTo(&tab));
    // Mode 1 is the separate window, which does not offer to open a further one.
    C_UiTabStaticPulvoConfigDemo_Gui window(1);
    EXPECT_FALSE(button(window, "m_pBtnNewWindow")->isVisibleTo(&window));
    EXPECT_TRUE(reports.reports.empty());
}

TEST_F(DemoConfigurationTab, ShowsTheDemoTableSelectsNewRowsAndPassesEditsToTheDevice)
{
    C_UiTabStaticPulvoConfigDemo_Gui tab(0);
    // Declared after the page and so destroyed before it: the page lives through the end of its
    // backend.
    CComDemoBackend demo;
    tab.slotBackendChanged(&demo);
    EXPECT_EQ(tab.demoBackend(), &demo);
    EXPECT_EQ(tab.model(), demo.parameterModel());
    EXPECT_EQ(tab.tableView()->model(), demo.parameterModel());
    EXPECT_EQ(deviceLabel(tab)->text(), "Generator 2 IL 3");
    EXPECT_TRUE(tab.tableView()->horizontalHeader()->sectionsClickable());
    EXPECT_EQ(tab.tableView()->horizontalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);

    // This first read creates the parameter with the value 0, and its row becomes the selected
    // one.
    EXPECT_EQ(readValue(demo, 1), "0");
    EXPECT_EQ(selectedRow(tab), 0);
    readValue(demo, 2);
    readValue(demo, 3);
    EXPECT_EQ(selectedRow(tab), 0) << "a new parameter goes on top";
    ASSERT_EQ(demo.writeParameter(CComParamVal(1, 0, CComVariant(qint32(44), CComVariant::sint32), 0)),
              TOOL_ERROR_COM_NONE);
    // Ids 1, 2 and 3 were each put on top, so the rows now read 3, 2, 1 and id 1 is in row 2.
    EXPECT_EQ(selectedRow(tab), 2) << "a rewritten row is selected in its place";

    QAbstractItemModel* model = tab.tableView()->model();
    const QModelIndex value = model->index(2, CComDemoBackend::e_col_Value);
    // Writes through the view's model in the edit role, as an editor in the view does; the read
    // below then has to bring the new text from the device.
    ASSERT_TRUE(model->setData(value, QStringLiteral("321"), Qt::EditRole));
    EXPECT_EQ(readValue(demo, 1), "321");
    EXPECT_TRUE(reports.reports.empty());
}

TEST_F(DemoConfigurationTab, SortingReordersTheRowsAndTheDeviceStillFindsThem)
{
    C_UiTabStaticPulvoConfigDemo_Gui tab(0);
    CComDemoBackend demo;
    tab.slotBackendChanged(&demo);
    // Each new id goes on top, so before sorting the rows read 9, 5 or 7, 9, 5 as the loop
    // proceeds, and neither is in ascending order.
    for (int id : {5, 9, 7})
        ASSERT_EQ(demo.writeParameter(CComParamVal(id, 0, CComVariant(qint32(id * 10), CComVariant::sint32), 0)),
                  TOOL_ERROR_COM_NONE);
    // With one-digit ids the order is the same whether the cells are compared as text or as
    // numbers: 5-0, 7-0, 9-0.
    tab.tableView()->sortByColumn(CComDemoBackend::e_col_IdSubId, Qt::AscendingOrder);
    QAbstractItemModel* model = tab.tableView()->model();
    EXPECT_EQ(model->index(0, CComDemoBackend::e_col_IdSubId).data().toString(), "5-0");
    EXPECT_EQ(model->index(2, CComDemoBackend::e_col_IdSubId).data().toString(), "9-0");
    // The rows have moved since the writes, so the device must find a parameter by its id and not
    // by an earlier row number.
    EXPECT_EQ(readValue(demo, 9), "90");
    EXPECT_EQ(readValue(demo, 5), "50");
}

struct DemoBackendChangeCase {
    const char* name;
    int change; // 0 null backend, 1 another kind of backend, 2 the demo deleted
    // Expected right after the change, for the page and its separate window alike.
    bool keepsModel;
};

// What the tab holds after the backend changes: a null announcement or the
// demo's end drop the table; another kind of backend changes nothing. The
// label keeps its text; nothing is reported and nothing dangles.
TEST_F(DemoConfigurationTab, BackendChangesDropOrKeepTheTable)
{
    const DemoBackendChangeCase cases[] = {
        {"null backend", 0, false},
        {"another backend", 1, true},
        {"demo deleted while shown", 2, false},
    };
    for (const DemoBackendChangeCase& c : cases) {
        C_UiTabStaticPulvoConfigDemo_Gui tab(0);
        // Held by pointer so that the demo can be deleted in the middle of a row while the page
        // and window still show it.
        auto demo = std::make_unique<CComDemoBackend>();
        tab.slotBackendChanged(demo.get());
        readValue(*demo, 1);
        // Opened before the change, so that the change has to reach the window as well.
        tab.slotShowInSepWindow();
        C_UiTabStaticPulvoConfigDemo_Gui* window = C_UiTabStaticPulvoConfigDemo_Gui::separateWindow();
        ASSERT_NE(window, nullptr);
        CStandinBackend other;
        if (c.change == 0)
            tab.slotBackendChanged(nullptr);
        else if (c.change == 1)
            tab.slotBackendChanged(&other);
        else
            demo.reset();
        for (C_UiTabStaticPulvoConfigDemo_Gui* view : {&tab, window}) {
            EXPECT_EQ(view->model() != nullptr, c.keepsModel) << c.name;
            EXPECT_EQ(view->tableView()->model() != nullptr, c.keepsModel) << c.name;
            EXPECT_EQ(deviceLabel(*view)->text(), "Generator 2 IL 3") << c.name;
        }
        // Does nothing if the demo is already deleted. In the row with another backend the table
        // was still shown, and this is where the demo's end must drop it.
        demo.reset();
        EXPECT_EQ(tab.model(), nullptr) << c.name;
        EXPECT_EQ(tab.demoBackend(), nullptr) << c.name;
        tab.slotShowInSepWindow(); // shows again, with no backend to use
        EXPECT_TRUE(reports.reports.empty()) << c.name;
    }
    // Each row's page is destroyed at the end of its pass, so by now no page is left to keep a
    // window.
    EXPECT_EQ(C_UiTabStaticPulvoConfigDemo_Gui::separateWindow(), nullptr) << "the page takes its window along";
}

TEST_F(DemoConfigurationTab, OneSeparateWindowViewsTheSameModelAndGoesWithThePage)
{
    // The demo outlives the page, so the window's end further down can only come from the page.
    CComDemoBackend demo;
    {
        C_UiTabStaticPulvoConfigDemo_Gui tab(0);
        tab.slotBackendChanged(&demo);
        button(tab, "m_pBtnNewWindow")->click();
        C_UiTabStaticPulvoConfigDemo_Gui* window = C_UiTabStaticPulvoConfigDemo_Gui::separateWindow();
        ASSERT_NE(window, nullptr);
        button(tab, "m_pBtnNewWindow")->click();
        EXPECT_EQ(C_UiTabStaticPulvoConfigDemo_Gui::separateWindow(), window) << "one window, not two";
        EXPECT_EQ(window->mode(), 1);
        // The window is top-level with no parent, so Qt's parent and child ownership does not
        // delete it; the page has to do so itself.
        EXPECT_EQ(window->parent(), nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->tableView()->model(), demo.parameterModel());
        // The read adds a row to the demo's model. The window shows that same model, so its row
        // count becomes 1 without any copying.
        readValue(demo, 8);
        EXPECT_EQ(window->tableView()->model()->rowCount(), 1);
        window->close();
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(C_UiTabStaticPulvoConfigDemo_Gui::separateWindow(), window) << "closing only hides it";
        // After a close the button shows the same hidden window again instead of making a new one.
        button(tab, "m_pBtnNewWindow")->click();
        EXPECT_TRUE(window->isVisible());
        // a backend change reaches the window through the page
        CComDemoBackend second;
        tab.slotBackendChanged(&second);
        EXPECT_EQ(window->demoBackend(), &second);
        // The second demo ends with this block, so the page and window let go of it first.
        tab.slotBackendChanged(nullptr);
    }
    EXPECT_EQ(C_UiTabStaticPulvoConfigDemo_Gui::separateWindow(), nullptr);
}

// The main window passes the current backend on every build of its tabs:
// however often the same demo comes, the tab listens to it once, and a new
// demo replaces the old one's connections.
TEST_F(DemoConfigurationTab, ConnectionsToADemoAreMadeOnce)
{
    C_UiTabStaticPulvoConfigDemo_Gui tab(0);
    CountedDemoBackend first;
    for (int build = 0; build < 4; ++build)
        tab.slotBackendChanged(&first);
    // Four announcements of the same demo must leave one connection; more would make the page
    // react several times to one signal.
    EXPECT_EQ(first.endReceivers(), 1);
    CountedDemoBackend second;
    tab.slotBackendChanged(&second);
    // The old demo is still alive here, so its connection has to be cut by the page and not by the
    // demo's end.
    EXPECT_EQ(first.endReceivers(), 0);
    EXPECT_EQ(second.endReceivers(), 1);
    int selections = 0;
    // Connected only after the second demo is passed, because setting another model gives the view
    // a new selection model.
    QObject::connect(tab.tableView()->selectionModel(), &QItemSelectionModel::selectionChanged, [&] { ++selections; });
    readValue(second, 1);
    // Adds a row to the first demo as well; if the page still followed it, the selection would
    // change a second time.
    readValue(first, 1);
    EXPECT_EQ(selections, 1) << "only the current demo's rows are followed";
    EXPECT_TRUE(reports.reports.empty());
}

TEST_F(DemoConfigurationTab, SaveAndUndoChangeNothing)
{
    C_UiTabStaticPulvoConfigDemo_Gui tab(0);
    CComDemoBackend demo;
    tab.slotBackendChanged(&demo);
    readValue(demo, 1);
    // Changes the cell directly in the demo's model, as an edit in the view would.
    demo.parameterModel()->item(0, CComDemoBackend::e_col_Value)->setData("9", Qt::EditRole);
    // Both slots are called directly, since the page keeps their buttons hidden. The edited 9 must
    // survive both: undo does not bring back the earlier 0.
    tab.slotSave();
    tab.slotRestore();
    EXPECT_EQ(readValue(demo, 1), "9");
}

} // namespace
