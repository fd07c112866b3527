// The main window's dynamic part, offscreen, from the shipped definition and
// a stand-in management: where each tab of the identified device goes, the
// task buttons, the title, the status parameter, the special configuration
// tabs of "state.ini", the tab access test, and what a device the
// definition does not know (or a declined software update) gives.
#include "MainWindowTestSupport.h"

#include "Pkg_Ui/Pkg_UiTab/C_UiTab.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabDynamic/C_UiTabDynamic.h"
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppSettings.h"
#include "Source_App/CAppSettingsKeys.h"
#include "Source_App/CAppStorageParameter.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "Source_Gui/CGuiButtonPanel.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiStatusIndicator.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticSaveLoadConfiguration.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabWidget/C_UiTabPageChanger.h"

#include <initializer_list>

#include <QEvent>
#include <QFrame>
#include <QPointer>
#include <QStackedWidget>
#include <QSettings>
#include <QTabWidget>
#include <QToolButton>

using namespace mainwindowtest;
using namespace AppSettings;

namespace {

// The type number the shipped definition knows; the refusal tests use 7 and 0 as types it does not
// know.
constexpr int kDynamicDeviceType = 2;
// device() leaves the description unset, so finding this text in deviceInfo() or in the title
// shows that the build filled it in from the definition.
const QString kDynamicDeviceName = QStringLiteral("RF generator (ctrl_generator)");

class MainWindowDynamicPartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The data must be in place before any setting is written. A fatal failure here makes the
        // test framework skip the test body.
        ASSERT_TRUE(copyData());
        setSpecialTab(kConfigDevel, false);
        setSpecialTab(kConfigDemo, false);
        writeSettingsValue(kBackendType, kGroupInterfaceSettings, int(CAppConnectionSettings::e_bt_AsipEthernet));
        writeSettingsValue(kIpAddress, kGroupInterfaceSettings, QStringLiteral("127.0.0.1"));
        // The question is set on the class and not on one window, so it covers each window a test
        // creates. The lambda reads answer at the moment of the call, so a test may change it
        // between builds without installing the question again.
        CGuiMainWindow::setSoftwareUpdateQuestion([this](const QString&, const QString&) {
            ++questions;
            return answer;
        });
    }
    // The installed lambda holds a pointer to this fixture, which is destroyed after the test; it
    // has to be removed here or a later window could call into a dead object.
    void TearDown() override { CGuiMainWindow::setSoftwareUpdateQuestion(nullptr); }

    static void setSpecialTab(const QString& key, bool open)
    {
        writeSettingsValue(key, kGroupSpecialTabs, open);
    }
    // Builds the identification a device would report. The level and the number of modules
    // (additionalId) default to 0, and swVersionPart1 carries the type, so that "device-7" can be
    // found again in the details of an error report.
    static CComDeviceInfo device(int type = kDynamicDeviceType, int level = 0, int additionalId = 0)
    {
        CComDeviceInfo info;
        info.devType = type;
        info.il = level;
        info.additionalId = additionalId;
        info.swVersionPart1 = QStringLiteral("device-%1").arg(type);
        return info;
    }
    // The window at its start frame with the device identified and the role
    // set.
    bool prepare(CGuiMainWindow& window, FakeWindowManagement& management, int role = e_ur_Operator,
                 const CComDeviceInfo& info = device())
    {
        // False tells the caller that the window never reached its start frame. Callers wrap the
        // call in ASSERT_TRUE, so that a build is not judged on a window in the wrong state.
        if (!reachStartFrame(window, management))
            return false;
        window.slotSetSelectedDevInfo(info);
        window.slotChangeUserRole(E_UserRole(role));
        return true;
    }
    // Reads the tab ids in display order, so comparisons check the order as well as the content. A
    // task without a tab widget gives an empty list. Each page has to be a C_UiTab, because the
    // result of the cast is used directly.
    static QList<int> tabIdsOnPage(const CGuiMainWindow& window, int task)
    {
        QList<int> ids;
        const QTabWidget* tabs = window.taskInfo(task)->m_pTabWidget;
        for (int i = 0; tabs && i < tabs->count(); ++i)
            ids.append(qobject_cast<C_UiTab*>(tabs->widget(i))->getTabId());
        return ids;
    }
    static QList<bool> taskButtons(const CGuiMainWindow& window)
    {
        QList<bool> enabled;
        for (int i = 0; i < CGuiMainTaskInfo::kTaskCount; ++i) {
            // Buttons are found by object name, "toolButton_0" upwards. A missing one counts as
            // disabled, so the list keeps one entry per task.
            const auto* button = window.findChild<QToolButton*>(QStringLiteral("toolButton_%1").arg(i));
            // Asking relative to the direct parent gives the button's own state, even while a
            // frame further up is disabled.
            enabled.append(button && button->isEnabledTo(button->parentWidget()));
        }
        return enabled;
    }
    // Tabs with these ids that every role reads and writes, added to the
    // definition of the window's device: the next build places them.
    static void insertOpenTabs(const CGuiMainWindow& window, std::initializer_list<int> ids)
    {
        // The tabs go into the definition of the selected software version, so the callers run
        // createDynamicPart() once before this. Nothing appears in the window until it is cleared
        // and built again.
        for (int id : ids) {
            auto* tab = new CAppStorageTab();
            tab->setId(id);
            // All 16 bits are set, so no role bit can be the reason when such a tab is not placed.
            tab->setAccessFlagsRead(0xFFFF);
            tab->setAccessFlagsWrite(0xFFFF);
            window.selectedSwVersion()->insertTab(tab);
        }
    }
    // Only the newest request counts: a reset followed by another request gives false, and so does
    // an empty list.
    static bool resetRequested(const FakeWindowManagement& management)
    {
        return !management.requests.isEmpty() &&
               management.requests.last().getStateLayerOne() == kStateLayerOneReset;
    }

    ReportLog reports;
    bool answer = true;
    // Counts over the whole test; a test that looks at single builds sets it back to 0 itself.
    int questions = 0;
};

TEST_F(MainWindowDynamicPartTest, ShippedDefinitionPlacesEachTabOnItsPageInOrder)
{
    // The management is declared before the window in these tests, so it is destroyed after it and
    // the window's pointer to it stays valid for the window's whole life.
    FakeWindowManagement management;
    CGuiMainWindow window(&management);
    ASSERT_TRUE(prepare(window, management));
    ASSERT_EQ(window.createDynamicPart(), 0) << reports.messages.size();
    // A build can return 0 and still report something, so the log is checked separately from the
    // return code.
    EXPECT_EQ(reports.messages.size(), 0);

    // Tab 913 and 914 come from the settings (both off): in the map, hidden.
    EXPECT_EQ(window.tabMap().keys(), (QList<int>{0, 100, 150, 200, 900, 901, 902, 903, 904, 908, 911, 912, 913, 914}));
    EXPECT_EQ(tabIdsOnPage(window, CGuiMainTaskInfo::kTaskOperate), QList<int>{0});
    EXPECT_EQ(tabIdsOnPage(window, CGuiMainTaskInfo::kTaskConfiguration), (QList<int>{100, 150, 908, 912}));
    // the message tabs go in front of the generated diagnosis tab
    EXPECT_EQ(tabIdsOnPage(window, CGuiMainTaskInfo::kTaskDiagnosis), (QList<int>{900, 901, 902, 911, 200}));
    // trending first with the channels of source tab 500, the oscilloscope
    // with those of source tab 501; neither source tab is placed
    EXPECT_EQ(tabIdsOnPage(window, CGuiMainTaskInfo::kTaskDataVisualization), (QList<int>{903, 904}));
    // A fatal check, because the next lines dereference the pointer. The visible tab keeps its own
    // id 903, while the storage behind it has the id of the source tab.
    ASSERT_NE(window.tabMap().value(903)->getAppStorageTab(), nullptr);
    EXPECT_EQ(window.tabMap().value(903)->getAppStorageTab()->getId(), 500);
    EXPECT_EQ(window.tabMap().value(903)->getAppStorageTab()->getWidgetCount(), 2);
    ASSERT_NE(window.tabMap().value(904)->getAppStorageTab(), nullptr);
    EXPECT_EQ(window.tabMap().value(904)->getAppStorageTab()->getId(), 501);
    EXPECT_EQ(window.tabMap().value(904)->getAppStorageTab()->getWidgetCount(), 32); // 4 of each of 8 modules
    // Four matches the ids below 900 in the map: 0, 100, 150 and 200.
    EXPECT_EQ(window.dynamicTabs().size(), 4);
    // Tab 906 is noted only in the id list of its task; it is absent from the map above.
    EXPECT_EQ(window.taskInfo(CGuiMainTaskInfo::kTaskSoftwareUpdate)->m_listTabIds, QList<int>{906});
    // The frame of the task is disabled for this role, yet its button is still enabled in the
    // check that follows. The two states are independent.
    EXPECT_FALSE(window.taskInfo(CGuiMainTaskInfo::kTaskSoftwareUpdate)->m_pTaskFrame->isEnabledTo(&window))
        << "906 is readable but not writable for the operator";
    EXPECT_EQ(taskButtons(window), (QList<bool>{true, true, true, true, true}));
    EXPECT_TRUE(window.vuvudButtonsAvailable()) << "907";
    EXPECT_FALSE(window.writeWithoutControl());

    EXPECT_EQ(window.windowTitle(), kDynamicDeviceName + " : IL0 (127.0.0.1)");
    EXPECT_EQ(window.deviceInfo().description, kDynamicDeviceName);
    // The description also has to reach the application-wide copy. That copy is static, so it
    // outlives this window.
    EXPECT_EQ(CAppManagement::s_connectedDeviceInfo.description, kDynamicDeviceName);

    ASSERT_NE(window.statusIndicator(), nullptr);
    EXPECT_EQ(window.statusIndicator()->objectName(), "m_pGuiStatus");
    ASSERT_NE(window.statusIndicator()->getAppStorageParameter(), nullptr);
    EXPECT_EQ(window.statusIndicator()->getAppStorageParameter()->getId(), 5115);
    // The parameter is requested from the management once for the build, not once per tab.
    EXPECT_EQ(management.calls.count("deviceStatusParameter"), 1);

    // Operator: tab 100 (write mask 0x16) is read-only, tab 0 writable.
    EXPECT_TRUE(window.tabMap().value(0)->hasWriteAccess());
    // Operator rights hang on bit 0: a mask of 1 grants them in the access table further down.
    // 0x16 is binary 10110, so bit 0 is clear and writing is refused, although the tab is still
    // placed for reading.
    EXPECT_FALSE(window.tabMap().value(100)->hasWriteAccess());
}

TEST_F(MainWindowDynamicPartTest, SpecialConfigurationTabsFollowTheSettingsAndTheRole)
{
    struct Row {
        bool devel;
        bool demo;
        int role;
        QList<int> configurationPage;
    };
    // The two switches work independently: with only demo on, 914 appears without 913. The role is
    // a second condition: with both switches on, the factory role still gets neither tab.
    const Row rows[] = {
        {false, false, e_ur_Developer, {100, 150, 908, 912}},
        {true, false, e_ur_Developer, {100, 150, 908, 912, 913}},
        {true, true, e_ur_Developer, {100, 150, 908, 912, 913, 914}},
        {true, true, e_ur_Factory, {100, 150, 908, 912}},
        {false, true, e_ur_Developer, {100, 150, 908, 912, 914}},
    };
    // Each row writes the settings first and then uses a new window and management, so no tab of
    // an earlier row can remain.
    for (const Row& row : rows) {
        setSpecialTab(kConfigDevel, row.devel);
        setSpecialTab(kConfigDemo, row.demo);
        FakeWindowManagement management;
        CGuiMainWindow window(&management);
        ASSERT_TRUE(prepare(window, management, row.role));
        ASSERT_EQ(window.createDynamicPart(), 0);
        EXPECT_EQ(tabIdsOnPage(window, CGuiMainTaskInfo::kTaskConfiguration), row.configurationPage)
            << row.devel << row.demo << " role " << row.role;
    }
}

TEST_F(MainWindowDynamicPartTest, MissingSpecialTabKeysAreWrittenAsOff)
{
    // SetUp() has already written both keys, so the group is removed to get a file without them.
    // The temporary object ends with this statement and its destructor writes the change to the
    // file before the window is built.
    QSettings("state.ini", QSettings::IniFormat).remove(QStringLiteral("SpecialTabs"));
    FakeWindowManagement management;
    CGuiMainWindow window(&management);
    // The developer role may see tab 913, so if it is hidden below, the setting is the cause and
    // not the role.
    ASSERT_TRUE(prepare(window, management, e_ur_Developer));
    ASSERT_EQ(window.createDynamicPart(), 0);
    for (const QString& key : {QString(kConfigDevel), QString(kConfigDemo)}) {
        QVariant stored;
        readSettingsValue(key, kGroupSpecialTabs, &stored);
        // This is the check that proves the key was written: an absent value would also turn into
        // false in toBool().
        EXPECT_TRUE(stored.isValid()) << key.toStdString();
        EXPECT_FALSE(stored.toBool());
    }
    // Visibility relative to the window gives an answer although the window itself is never shown
    // in this test.
    EXPECT_FALSE(window.tabMap().value(913)->isVisibleTo(&window));
}

// The access test of one tab: the role against the masks, then the tab's
// conditions (expressions without parameters, so no device is needed).
TEST_F(MainWindowDynamicPartTest, AccessLevelOfRolesMasksAndConditions)
{
    // One call of checkAccessLevel(): the role, the two masks and the conditions go in; the
    // result, the write access left on the tab and the number of reported bad expressions come
    // out.
    struct Row {
        int role;
        quint16 read;
        quint16 write;
        QList<QPair<int, QString>> conditions; // effect, expression
        bool shown;
        bool writable; // when shown
        int invalidReports;
    };
    const int vis = CAppStorageCondition::e_ce_Visibility;
    const int wr = CAppStorageCondition::e_ce_WriteAccess;
    // A condition can only take rights away. With masks 1 and 1 the operator may write; the write
    // condition "1 == 2" leaves the tab shown but read-only, while the same expression as a
    // visibility condition hides it. A broken expression is reported and does not end the
    // evaluation, so the invalid role still produces one report.
    const Row rows[] = {
        {e_ur_Developer, 16, 0, {}, true, false, 0},
        {e_ur_Operator, 3, 0, {}, true, false, 0},
        {e_ur_Operator, 3, 1, {}, true, true, 0},
        {e_ur_Operator, 0, 1, {}, true, true, 0}, // the write bit alone
        {e_ur_Service, 1, 1, {}, false, false, 0},
        {e_ur_Invalid, 0xFFFF, 0xFFFF, {}, false, false, 0},
        {e_ur_Invalid, 0xFFFF, 0xFFFF, {{vis, "1 =="}}, false, false, 1}, // still evaluated
        {e_ur_Operator, 1, 1, {{wr, "1 == 2"}}, true, false, 0},
        {e_ur_Operator, 1, 1, {{vis, "1 == 2"}}, false, false, 0},
        {e_ur_Operator, 1, 1, {{wr, "1 == 1"}, {vis, "2 > 1"}}, true, true, 0},
        {e_ur_Service, 1, 1, {{vis, "true"}}, false, false, 0}, // conditions never raise
        {e_ur_Operator, 1, 1, {{vis, "1 =="}, {vis, "1 == 2"}}, false, false, 1},
        {e_ur_Operator, 1, 1, {{7, "false"}}, false, false, 0}, // unknown effect hides
    };
    FakeWindowManagement management;
    CGuiMainWindow window(&management);
    ASSERT_TRUE(prepare(window, management));
    int row = 0;
    for (const Row& r : rows) {
        // The log collects over all rows, so each row compares the difference and not the total.
        const int before = reports.count(TOOL_ERROR_XML_INVALID_SCRIPT_EXPRESSION);
        window.slotChangeUserRole(E_UserRole(r.role));
        // Declared before the tab that gets a pointer to it, so the storage is destroyed after the
        // tab.
        CAppStorageTab storage;
        for (const auto& c : r.conditions) {
            auto condition = CAppStorageConditionPtr::create();
            condition->setEffect(c.first);
            condition->setExpression(c.second);
            storage.addCondition(condition);
        }
        C_UiTab tab;
        tab.setReadAccessFlags(r.read);
        tab.setWriteAccessFlags(r.write);
        tab.setAppStorageTab(&storage);
        // Starts from the opposite of the expected value. A check that forgot to set the write
        // access would otherwise pass by accident.
        tab.setWriteAccess(!r.writable);
        EXPECT_EQ(window.checkAccessLevel(&tab), r.shown) << "row " << row;
        // For a hidden tab the write access has no defined expectation, so it is left unchecked.
        if (r.shown) {
            EXPECT_EQ(tab.hasWriteAccess(), r.writable) << "row " << row;
        }
        EXPECT_EQ(reports.count(TOOL_ERROR_XML_INVALID_SCRIPT_EXPRESSION) - before, r.invalidReports) << "row " << row;
        ++row;
    }
    // A null tab counts as not accessible and is not dereferenced.
    EXPECT_FALSE(window.checkAccessLevel(nullptr));
}

TEST_F(MainWindowDynamicPartTest, UnknownDeviceOrLevelRefusesTheConnect)
{
    struct Row {
        int type;
        int level;
        int code;
    };
    // An unknown type and an unknown level of a known type give different codes. Type 2 is
    // accepted at level 3 and refused at 4 and -2; the last row shows that a level other than 0 is
    // not refused as such.
    const Row rows[] = {
        {7, 0, TOOL_ERROR_GUI_DEVICE_ID},
        {0, 0, TOOL_ERROR_GUI_DEVICE_ID},
        {kDynamicDeviceType, 4, TOOL_ERROR_GUI_SOFTWARE_VERSION},
        {kDynamicDeviceType, -2, TOOL_ERROR_GUI_SOFTWARE_VERSION},
        {kDynamicDeviceType, 3, 0},
    };
    for (const Row& r : rows) {
        FakeWindowManagement management;
        CGuiMainWindow window(&management);
        ASSERT_TRUE(prepare(window, management, e_ur_Operator, device(r.type, r.level)));
        const int before = reports.count(r.code);
        EXPECT_EQ(window.createDynamicPart(), r.code) << r.type << " " << r.level;
        if (r.code != 0) {
            // Exactly one report per refused connect, counted as a difference because both codes
            // occur in two rows.
            EXPECT_EQ(reports.count(r.code) - before, 1);
            EXPECT_TRUE(resetRequested(management));
            // The refusal comes before any tab is placed, so no half-built window remains.
            EXPECT_TRUE(window.tabMap().isEmpty());
        }
    }
    // The details have to name the refused device: the text device() put into swVersionPart1, and
    // in the next check the level.
    EXPECT_TRUE(reports.detailsOf(TOOL_ERROR_GUI_DEVICE_ID).contains("device-7"));
    EXPECT_TRUE(reports.detailsOf(TOOL_ERROR_GUI_SOFTWARE_VERSION).contains("IL: 4"));
}

TEST_F(MainWindowDynamicPartTest, WithoutADefinitionEveryConnectIsRefused)
{
    FakeWindowManagement management;
    CGuiMainWindow window(&management); // never reads a definition
    // The two slots are called directly because prepare() would first take the window to its start
    // frame.
    window.slotSetSelectedDevInfo(device());
    window.slotChangeUserRole(e_ur_Developer);
    // The second attempt has to fail in the same way and report again; the first refusal must not
    // leave anything behind that lets the next connect through.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(window.createDynamicPart(), TOOL_ERROR_GUI_DEVICE_ID);
    EXPECT_EQ(reports.count(TOOL_ERROR_GUI_DEVICE_ID), 2);
    EXPECT_TRUE(resetRequested(management));
}

TEST_F(MainWindowDynamicPartTest, UnfinishedSoftwareUpdateAsksAndNoRefuses)
{
    struct Row {
        int state;
        quint32 total;
        bool answer;
        int questions;
        int code;
    };
    // States 0 and 2 ask nothing, even with a total of 9. State 5 asks only when the total is not
    // 0, so {5, 0} passes silently and {5, 3} asks. State 7 asks with a total of 0 too. A declined
    // question gives the "finished" code for 5 and 7 and the "in progress" code for 3; a yes lets
    // the build go on, for state 57 as well.
    const Row rows[] = {
        {0, 9, false, 0, 0},
        {2, 9, false, 0, 0},
        {5, 0, false, 0, 0},
        {5, 3, false, 1, TOOL_ERROR_GUI_SW_UPDATE_FINISHED},
        {5, 3, true, 1, 0},
        {7, 0, false, 1, TOOL_ERROR_GUI_SW_UPDATE_FINISHED},
        {7, 0, true, 1, 0},
        {3, 0, false, 1, TOOL_ERROR_GUI_SW_UPDATE_IN_PROGRESS},
        {57, 0, true, 1, 0},
    };
    for (const Row& r : rows) {
        FakeWindowManagement management;
        // The state is set before the window exists, so it is in place whenever the build asks for
        // it.
        management.softwareUpdateState = r.state;
        management.softwareUpdateTotal = r.total;
        CGuiMainWindow window(&management);
        ASSERT_TRUE(prepare(window, management));
        // The counter belongs to the fixture and would otherwise add up over the rows.
        questions = 0;
        answer = r.answer;
        EXPECT_EQ(window.createDynamicPart(), r.code) << "state " << r.state;
        EXPECT_EQ(questions, r.questions) << "state " << r.state;
        // Checked in both directions: a declined question requests the reset, and an accepted
        // connect must not.
        EXPECT_EQ(resetRequested(management), r.code != 0);
    }
}

TEST_F(MainWindowDynamicPartTest, DemoBackendAsksNoSoftwareUpdateQuestion)
{
    writeSettingsValue(kBackendType, kGroupInterfaceSettings, int(CAppConnectionSettings::e_bt_Demo));
    FakeWindowManagement management;
    // With the Ethernet backend, state 7 asks, and the "no" set below would then refuse the
    // connect. A result of 0 with no question therefore shows that the demo backend skips the
    // check altogether.
    management.softwareUpdateState = 7;
    CGuiMainWindow window(&management);
    ASSERT_TRUE(prepare(window, management));
    answer = false;
    EXPECT_EQ(window.createDynamicPart(), 0);
    EXPECT_EQ(questions, 0);
    // The demo backend has no address or port, so the title ends after the level, without
    // parentheses.
    EXPECT_EQ(window.windowTitle(), kDynamicDeviceName + " : IL0");
}

TEST_F(MainWindowDynamicPartTest, SerialTitleNamesThePort)
{
    // Replaces the Ethernet backend from SetUp(). The address written there stays in the file, so
    // the title also shows that the port is chosen by backend type.
    writeSettingsValue(kBackendType, kGroupInterfaceSettings, int(CAppConnectionSettings::e_bt_AsipSerial));
    writeSettingsValue(kComPort, kGroupInterfaceSettings, QStringLiteral("COM3"));
    FakeWindowManagement management;
    CGuiMainWindow window(&management);
    // Level 3 instead of the default 0 shows that the number after "IL" comes from the device.
    ASSERT_TRUE(prepare(window, management, e_ur_Operator, device(kDynamicDeviceType, 3)));
    ASSERT_EQ(window.createDynamicPart(), 0);
    EXPECT_EQ(window.windowTitle(), kDynamicDeviceName + " : IL3 (COM3)");
}

// The model is changed between two builds of one window: module numbers,
// ids outside the placed ranges, a definition that places nothing.
class DynamicRebuild
{
public:
    // Only a reference is kept, so the window has to outlive this object.
    DynamicRebuild(CGuiMainWindow& window) : m_window(window) {}
    CAppStorageSwVersion* version() const { return m_window.selectedSwVersion(); }
    // Repeats what a reconnect does: clear the old tabs, set the new device, build. The role is
    // not touched, so the one set last on the window applies, and changes made to the definition
    // in between take effect here.
    int rebuild(const CComDeviceInfo& info)
    {
        m_window.clearDynamicPart();
        m_window.slotSetSelectedDevInfo(info);
        return m_window.createDynamicPart();
    }

private:
    CGuiMainWindow& m_window;
};

TEST_F(MainWindowDynamicPartTest, ModuleNumbersSkipTabsAboveTheDevicesModules)
{
    FakeWindowManagement management;
    CGuiMainWindow window(&management);
    ASSERT_TRUE(prepare(window, management));
    // The first build selects the software version that version() hands out and the rows below
    // change.
    ASSERT_EQ(window.createDynamicPart(), 0);
    DynamicRebuild build(window);
    build.version()->getTabs().value(0)->setModuleNumber(3);
    struct Row {
        int tabModule;
        int deviceModules;
        bool placed;
    };
    // A tab is skipped when its module number is above the device's count: 3 against 2 is left
    // out, 3 against 3 or 4 is placed. A device count of 0 sets no limit, so 3 against 0 is
    // placed, and tabs with number 0 or -1 are placed here whatever the device has.
    const Row rows[] = {{3, 2, false}, {3, 3, true}, {3, 4, true}, {3, 0, true}, {0, 2, true}, {0, 0, true},
                        {-1, 2, true}};
    for (const Row& r : rows) {
        build.version()->getTabs().value(0)->setModuleNumber(r.tabModule);
        // The module count travels in additionalId, the third argument of device().
        ASSERT_EQ(build.rebuild(device(kDynamicDeviceType, 0, r.deviceModules)), 0);
        EXPECT_EQ(window.tabMap().contains(0), r.placed) << r.tabModule << " " << r.deviceModules;
        EXPECT_EQ(tabIdsOnPage(window, CGuiMainTaskInfo::kTaskOperate).contains(0), r.placed);
    }
}

TEST_F(MainWindowDynamicPartTest, IdsOutsideThePlacedRangesLeaveThePagesAlone)
{
    FakeWindowManagement management;
    CGuiMainWindow window(&management);
    ASSERT_TRUE(prepare(window, management));
    ASSERT_EQ(window.createDynamicPart(), 0);
    DynamicRebuild build(window);
    // Only the keys are compared later; the pointers in this copy belong to the build that the
    // next rebuild clears.
    const QMap<int, C_UiTab*> before = window.tabMap();
    // The ids lie below 0, between the placed ids and just outside them, such as 502 after source
    // tab 501 or 915 after 914. Since every role may read and write these tabs, only their ids can
    // keep them off the pages.
    insertOpenTabs(window, {-3, 400, 450, 499, 502, 899, 905, 910, 915, 1200});
    ASSERT_EQ(build.rebuild(device()), 0);
    EXPECT_EQ(window.tabMap().keys(), before.keys());
    EXPECT_EQ(tabIdsOnPage(window, CGuiMainTaskInfo::kTaskOperate), QList<int>{0});
    // Such ids are passed over silently; they are not treated as an error in the definition.
    EXPECT_EQ(reports.messages.size(), 0);
}

TEST_F(MainWindowDynamicPartTest, NoVisibleTabEndsTheBuildWith20852)
{
    FakeWindowManagement management;
    CGuiMainWindow window(&management);
    ASSERT_TRUE(prepare(window, management));
    ASSERT_EQ(window.createDynamicPart(), 0);
    DynamicRebuild build(window);
    // The role changes after a good build and before the rebuild, so the same definition that has
    // just given tabs now gives none.
    window.slotChangeUserRole(e_ur_Invalid); // no mask has a bit for it
    EXPECT_EQ(build.rebuild(device()), TOOL_UR_LOGON_ERROR_NO_TAB_VISIBLE);
    EXPECT_EQ(reports.count(TOOL_UR_LOGON_ERROR_NO_TAB_VISIBLE), 1);
    EXPECT_TRUE(resetRequested(management));
}

TEST_F(MainWindowDynamicPartTest, ConfigurationConnectionsExistOnceHoweverOftenTheDeviceReconnects)
{
    // With the demo tab on and the developer role, tab 914 is placed as well, so its connections
    // are part of the count.
    setSpecialTab(kConfigDemo, true);
    FakeWindowManagement management;
    CGuiMainWindow window(&management);
    ASSERT_TRUE(prepare(window, management, e_ur_Developer));
    const char* backendChanged = SIGNAL(signalBackendChanged(CComAbstractBackend*));
    ASSERT_EQ(window.createDynamicPart(), 0);
    // Taken after the first build, so it is the number of receivers one connected device needs.
    // Connections that pile up would raise it with each rebuild.
    const int backendReceivers = management.receiverCount(backendChanged);
    DynamicRebuild build(window);
    for (int reconnect = 0; reconnect < 4; ++reconnect)
        ASSERT_EQ(build.rebuild(device()), 0);
    EXPECT_EQ(management.receiverCount(backendChanged), backendReceivers);
    EXPECT_EQ(reports.count(TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION), 0);

    auto* saveLoad = qobject_cast<C_UiTabStaticSaveLoadConfiguration*>(window.tabMap().value(908));
    ASSERT_NE(saveLoad, nullptr);
    // Counting receivers does not cover the tab's own signals, so they are sent once after five
    // builds in total. A doubled connection would call the management more than once.
    emit saveLoad->signalSaveParameterConfiguration();
    emit saveLoad->signalLoadParameterConfiguration();
    EXPECT_EQ(management.calls.count("saveConfiguration"), 1);
    EXPECT_EQ(management.calls.count("loadConfiguration"), 1);
}

// A generated tab registers its request lists with the polling when it is
// shown and empties them when hidden: on a shown window only the current tab
// of a page may be shown, after a build, after a rebuild on the visible page,
// and when the user switches tabs.
class TabVisibilityLog : public QObject
{
public:
    // Shows and hides are counted per tab id, not per object, so the tabs of an old and a new
    // build with the same id share one entry.
    QMap<int, int> shows;
    QMap<int, int> hides;
    QList<int> identifiers; // signalSetCurrentTabIdentifier, in order

    // A filter on the application sees the events of all its widgets, so tabs created by a later
    // build are counted without being registered.
    TabVisibilityLog() { qApp->installEventFilter(this); }
    ~TabVisibilityLog() override { qApp->removeEventFilter(this); }
    // Unlike the event counts, the identifiers need a connection per tab, so this has to be called
    // again after each build. Calling it twice for the same tab would record each identifier
    // twice. Tabs of other kinds are skipped.
    void watch(const QList<C_UiTab*>& tabs)
    {
        for (C_UiTab* tab : tabs)
            if (auto* dynamic = qobject_cast<C_UiTabDynamic*>(tab))
                connect(dynamic, &C_UiTabDynamic::signalSetCurrentTabIdentifier, this,
                        [this](int id) { identifiers.append(id); });
    }
    // Empties the records only; connections made by watch() stay.
    void clear()
    {
        shows.clear();
        hides.clear();
        identifiers.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* tab = qobject_cast<C_UiTab*>(watched);
        if (tab && tab->getTabKind() == C_UiTab::e_tk_Dynamic) {
            if (event->type() == QEvent::Show)
                ++shows[tab->getTabId()];
            else if (event->type() == QEvent::Hide)
                ++hides[tab->getTabId()];
        }
        // The base class returns false, so the event still reaches the tab and the window behaves
        // as it does without the log.
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(MainWindowDynamicPartTest, OnlyTheCurrentGeneratedTabOfAShownPageIsShownAndPolled)
{
    FakeWindowManagement management;
    CGuiMainWindow window(&management);
    // Widgets become visible only when all their parents are, so without this no tab would get a
    // show event.
    window.show();
    ASSERT_TRUE(prepare(window, management));
    ASSERT_EQ(window.createDynamicPart(), 0);
    // Together with tab 0 this puts three tabs on the operate page, so there are two that must
    // stay hidden.
    insertOpenTabs(window, {1, 2});
    QStackedWidget* stack = window.stackedWidget();
    ASSERT_NE(stack, nullptr);
    // The page is looked up on each call, so the lambdas do not depend on a pointer taken before a
    // rebuild.
    const auto operatePage = [&] { return window.taskInfo(CGuiMainTaskInfo::kTaskOperate)->m_pTabWidget; };
    const auto shownTabs = [&] {
        QList<int> ids;
        for (int i = 0; i < operatePage()->count(); ++i)
            if (operatePage()->widget(i)->isVisible())
                ids.append(qobject_cast<C_UiTab*>(operatePage()->widget(i))->getTabId());
        return ids;
    };
    // What the window does when it shows the operate page.
    const auto showOperatePage = [&] {
        stack->setVisible(true);
        stack->setCurrentIndex(CGuiMainTaskInfo::kTaskOperate);
    };

    // first build of the page: the page stack comes up afterwards
    window.clearDynamicPart();
    // With the stack hidden, the build fills the page off screen and the show events come only
    // from showOperatePage().
    stack->setVisible(false);
    window.slotSetSelectedDevInfo(device());
    ASSERT_EQ(window.createDynamicPart(), 0);
    ASSERT_EQ(tabIdsOnPage(window, CGuiMainTaskInfo::kTaskOperate), (QList<int>{0, 1, 2}));
    // Created after the build, so only what happens while the page comes up is recorded.
    TabVisibilityLog log;
    log.watch(window.dynamicTabs());
    showOperatePage();
    QApplication::processEvents();
    ASSERT_TRUE(operatePage()->isVisible());
    EXPECT_EQ(operatePage()->currentIndex(), 0);
    EXPECT_EQ(shownTabs(), QList<int>{0});
    EXPECT_EQ(log.shows.value(1) + log.shows.value(2), 0) << "a tab the user does not see registered its lists";
    // Comparing the whole list also rules out a tab that registered for a moment and was replaced,
    // and a second registration of tab 0.
    EXPECT_EQ(log.identifiers, QList<int>{0});

    // a rebuild while the page is on screen (a reconnect)
    log.clear();
    window.clearDynamicPart();
    window.slotSetSelectedDevInfo(device());
    ASSERT_EQ(window.createDynamicPart(), 0);
    showOperatePage();
    QApplication::processEvents();
    ASSERT_EQ(tabIdsOnPage(window, CGuiMainTaskInfo::kTaskOperate), (QList<int>{0, 1, 2}));
    EXPECT_EQ(shownTabs(), QList<int>{0});
    EXPECT_EQ(log.shows.value(1) + log.shows.value(2), 0) << "a tab the user does not see registered its lists";
    // A rebuild on a visible page may show the current tab more than once, so only the minimum is
    // fixed.
    EXPECT_GE(log.shows.value(0), 1);
    log.clear();
    // The rebuild made new tabs, and the earlier connections do not cover them.
    log.watch(window.dynamicTabs());

    // switching tabs moves the registration
    operatePage()->setCurrentIndex(2);
    QApplication::processEvents();
    EXPECT_EQ(shownTabs(), QList<int>{2});
    EXPECT_EQ(log.hides.value(0), 1);
    EXPECT_EQ(log.shows.value(2), 1);
    EXPECT_EQ(log.shows.value(1), 0);
    ASSERT_FALSE(log.identifiers.isEmpty());
    EXPECT_EQ(log.identifiers.last(), 2);
    operatePage()->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_EQ(shownTabs(), QList<int>{1});
    EXPECT_EQ(log.identifiers.last(), 1);
    EXPECT_EQ(log.hides.value(2), 1);
}

// A clear (rebuild or disconnect) of a shown page: no tab on its way out
// registers its request lists, and the current one gives its lists back, so
// nothing of the removed tabs stays polled. Whichever tab is current.
TEST_F(MainWindowDynamicPartTest, ClearingAShownPageRegistersNoRemovedTabAndLeavesNothingRegistered)
{
    // Removing tabs one by one can make a neighbour current, and which one depends on the starting
    // position. First, middle and last are therefore each tried with a new window.
    for (int current : {0, 1, 2}) {
        SCOPED_TRACE(current);
        FakeWindowManagement management;
        CGuiMainWindow window(&management);
        window.show();
        ASSERT_TRUE(prepare(window, management));
        ASSERT_EQ(window.createDynamicPart(), 0);
        DynamicRebuild build(window);
        insertOpenTabs(window, {1, 2});
        ASSERT_EQ(build.rebuild(device()), 0);
        ASSERT_EQ(tabIdsOnPage(window, CGuiMainTaskInfo::kTaskOperate), (QList<int>{0, 1, 2}));
        QStackedWidget* stack = window.stackedWidget();
        ASSERT_NE(stack, nullptr);
        stack->setVisible(true);
        stack->setCurrentIndex(CGuiMainTaskInfo::kTaskOperate);
        QTabWidget* page = window.taskInfo(CGuiMainTaskInfo::kTaskOperate)->m_pTabWidget;
        page->setCurrentIndex(current);
        QApplication::processEvents();
        // The clear is only meaningful if the tab is really on screen, since a tab that was never
        // shown has no lists to give back.
        ASSERT_TRUE(page->widget(current)->isVisible());

        // each value list a tab hands over, with the tab it is for (-1: none)
        QList<int> registered;
        QList<int> identifiers;
        for (C_UiTab* tab : window.dynamicTabs())
            if (auto* dynamic = qobject_cast<C_UiTabDynamic*>(tab)) {
                // Connected after the page has come up, so the records hold only what the clear
                // causes.
                QObject::connect(dynamic, &C_UiTabDynamic::signalRegisterParameterValues, &management,
                                 [&registered](CAppParamValList list) { registered.append(list.getTabId()); });
                QObject::connect(dynamic, &C_UiTabDynamic::signalSetCurrentTabIdentifier, &management,
                                 [&identifiers](int id) { identifiers.append(id); });
            }
        // The guarded pointer turns null if the object is deleted, which lets the check below find
        // out whether the page changer survives the clear.
        const QPointer<C_UiTabPageChanger> changer = window.taskInfo(CGuiMainTaskInfo::kTaskOperate)->m_pTabPageChanger;

        window.clearDynamicPart();
        QApplication::processEvents();
        EXPECT_EQ(page->count(), 0);
        EXPECT_EQ(identifiers, QList<int>{}) << "a removed tab registered its request lists";
        // Needed before the next check: with an empty list the count of -1 and the size would both
        // be 0 and the comparison would prove nothing.
        ASSERT_FALSE(registered.isEmpty()) << "the shown tab did not give its lists back";
        EXPECT_EQ(registered.count(-1), registered.size()) << "a removed tab registered its request lists";
        ASSERT_FALSE(changer.isNull());
        // After the clear the page changer is back in its empty state, with no current page and a
        // page count of 0.
        EXPECT_EQ(changer->getTabPageNumber(), -1);
        EXPECT_EQ(changer->getTabPageCount(), 0);
    }
}

} // namespace
