// The main window's runtime slots and the bad roads of its state steps,
// offscreen, with the shipped definition and a stand-in management: device
// status, title, retranslation, parameter lists routed to their tabs, the
// about box, the log-on result, geometry; unknown announcements, cancelled
// and failing dialogs, layer-four requests from other senders; the error box
// shown one turn after the report, also when the report comes while a
// request holds the window's lock (with a watchdog on the GUI thread).
#include "MainWindowTestSupport.h"

#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabDynamic/C_UiTabDynamic.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleInputField_Gui.h"
#include "Pkg_Description/CAppXmlCrcGenerator.h"
#include "Pkg_Language/CGuiMessagePanel.h"
#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppSettings.h"
#include "Source_App/CAppStorageParameter.h"
#include "Source_Gui/CGuiApplicationStatus.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/CGuiVuvudButtons.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "Pkg_SoftwareUpdate/CGuiFrameSoftwareUpdate.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiStatusIndicator.h"

#include <QBitArray>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTabWidget>
#include <QToolButton>
#include <QVariant>


using namespace mainwindowtest;

namespace {

// Type of the device that device() describes; its version text "device-2" carries the same number.
constexpr int kRuntimeDeviceType = 2;
// Id of the parameter that setPointField() looks for on tab 0. The operate tab must hold an input
// field for it, otherwise the parameter test stops at its first field check.
constexpr int kRuntimeSetPoint = 5100;

// Looks the text up at the moment of the call, so expected values follow the language loaded then
// and the tests do not depend on any wording.
QString runtimeText(const char* key) { return CGuiTextHandler::getInstance()->getText(QString::fromLatin1(key)); }

// Sets layers one to three; layer four keeps what the descriptor's constructor gives it.
CAppStateDescriptor runtimeState(int one, int two, int three)
{
    CAppStateDescriptor state;
    state.setStateLayerOne(one);
    state.setStateLayerTwo(two);
    state.setStateLayerThree(three);
    return state;
}

// Runs what is due now (the window's steps run from 0 ms single shots).
void runtimeSettle()
{
    // The flag is set from the event loop, so waiting for it forces the loop to turn even when
    // nothing else is pending. Steps that start further steps later are not covered by this wait.
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    pcWaitFor([&ran] { return ran; });
}

// The shipped definition with the fingerprint tab (911) among the tabs of
// the diagnosis page, stamped; the shipped file comes back when it goes.
class RuntimeFingerprintDefinition
{
public:
    // Edits the working copy that copyData() has put in place. Each early return leaves m_written
    // false, which is why the test asserts written() before it relies on tab 911. The window
    // exists by then, but its tabs are built later, in connectWithTabs(), so this object has to be
    // created before that call.
    RuntimeFingerprintDefinition()
    {
        QFile in(kPath);
        if (!in.open(QIODevice::ReadOnly))
            return;
        QByteArray text = in.readAll();
        in.close();
        const int tab = text.indexOf("<Tab id=\"902\"");
        if (tab < 0)
            return;
        // Inserts at the start of the line that holds tab 902, so that line keeps its indentation:
        // with the line break at 120 and the tag at 127 the new line goes in at 121. Without a
        // line break before it, -1 + 1 gives the start of the text.
        text.insert(text.lastIndexOf('\n', tab) + 1,
                    "      <Tab id=\"911\" title=\"LABEL_TAB_INFO\" AccessFlagsRead=\"0x17\"/>\n");
        QFile out(kPath);
        // A short write counts as a failure too, since the file has been truncated by then.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size())
            return;
        // Closing flushes the text to disk; the checksum generator opens the file by its path and
        // would otherwise miss buffered bytes.
        out.close();
        QString key;
        quint16 checksum = 0;
        // The inserted line changes the content, so the checksum is generated again with the write
        // option. The key and the checksum handed over here are not read afterwards.
        int options = CAppXmlCrcGenerator::kOptionWrite;
        CAppXmlCrcGenerator::generateCrc(kPath, QStringLiteral("VisualizationDefinition"), key, checksum, options);
        m_written = true;
    }
    ~RuntimeFingerprintDefinition()
    {
        // The edited file has to go first because QFile::copy() does not overwrite an existing
        // file. This also runs after an early return in the constructor, so a half-written file is
        // replaced as well.
        QFile::remove(kPath);
        QFile::copy(QStringLiteral(KM_PC_DATA_DIR) + '/' + kPath, kPath);
    }
    bool written() const { return m_written; }

private:
    // Relative on purpose: alone it names the copy in the working directory, and behind
    // KM_PC_DATA_DIR it names the shipped file.
    static constexpr const char* kPath = "VisualizationDefinition/VisualizationDefinition.xml";
    bool m_written = false;
};

// Gives each test a fresh window on a fake management. Tests steer it by calling its slots or
// emitting the management's signals, and read the outcome from the window, from
// management.requests and from the reports.
class MainWindowRuntimeSlotsTest : public ::testing::Test
{
protected:
    // Data, connection settings and geometry are written before the window is built, so it starts
    // from known files and not from what an earlier test left behind.
    void SetUp() override
    {
        ASSERT_TRUE(copyData());
        CAppConnectionSettings settings;
        settings.setSelectedInterface(CAppConnectionSettings::e_si_Ethernet);
        settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
        settings.setIpAddress(QStringLiteral("127.0.0.1"));
        ASSERT_EQ(writeInterfaceSettings(&settings), TOOL_ERROR_SETTINGS_NONE);
        const QRect geometry(100, 100, CGuiMainWindow::kWindowWidth, CGuiMainWindow::kWindowHeight);
        writeWindowGeometry(&geometry);
        // The runner stands in for showing a dialog. It notes the class name first, so dialogsRun
        // also lists dialogs that then throw. A name in dialogThrows raises a CException with that
        // code; otherwise the answer comes from dialogAnswers, with 0, the value of
        // QDialog::Rejected, for names not entered.
        CGuiMainWindow::setDialogRunner([this](QDialog* dialog) {
            const QString name = QString::fromLatin1(dialog->metaObject()->className());
            dialogsRun.append(name);
            if (dialogThrows.contains(name))
                throw CException(QStringLiteral("test"), "dialog", __LINE__, dialogThrows.value(name), QString());
            return dialogAnswers.value(name, 0);
        });
        window = std::make_unique<CGuiMainWindow>(&management);
    }
    // The runner is static and captures this fixture, so it must not outlive the test. The window
    // goes first: it may still use the runner and the members declared after it, which the fixture
    // would destroy before the window.
    void TearDown() override
    {
        window.reset();
        CGuiMainWindow::setDialogRunner(nullptr);
    }

    static CComDeviceInfo device()
    {
        CComDeviceInfo info;
        info.devType = kRuntimeDeviceType;
        info.il = 0;
        info.swVersionPart1 = QStringLiteral("device-2");
        return info;
    }
    // Goes to built tabs without the log-on dialog. The device and the role are set before
    // createDynamicPart(), which returns 0 on success. False means that the start frame was not
    // reached or the tabs were not built.
    bool connectWithTabs()
    {
        if (!reachStartFrame(*window, management))
            return false;
        window->slotSetSelectedDevInfo(device());
        window->slotChangeUserRole(e_ur_Operator);
        return window->createDynamicPart() == 0;
    }
    // Returns the first input field bound to the set point, or null when tab 0 is absent, is not a
    // generated tab or holds no such field. Widgets without a storage parameter are passed over,
    // so the pointer is checked before its id is read.
    C_UiWidgetModuleInputField_Gui* setPointField() const
    {
        auto* operate = qobject_cast<C_UiTabDynamic*>(window->tabMap().value(0));
        if (!operate)
            return nullptr;
        for (CGuiAbstractWidget* widget : operate->getWidgetMap()) {
            auto* input = qobject_cast<C_UiWidgetModuleInputField_Gui*>(widget);
            if (input && input->getAppStorageParameter() &&
                input->getAppStorageParameter()->getId() == kRuntimeSetPoint)
                return input;
        }
        return nullptr;
    }
    // The marking is recognised by its style sheet: one label in the application status carrying
    // exactly the error style is enough.
    bool roleMarkedAsError() const
    {
        for (const QLabel* label : window->applicationStatus()->findChildren<QLabel*>()) {
            if (label->styleSheet() == GUI_ROLE_STYLE_ERROR)
                return true;
        }
        return false;
    }
    // Lists the enabled flags in the order findChildren() delivers the buttons, so two results can
    // be compared as whole lists.
    QList<bool> startButtons() const
    {
        QList<bool> enabled;
        for (const QPushButton* button : window->frameStartup()->findChildren<QPushButton*>())
            enabled.append(button->isEnabled());
        return enabled;
    }

    // Declared ahead of the window, so it is still there to take reports while the window is being
    // destroyed. Its answer function lets a test handle modal boxes itself.
    ReportLog reports;
    // The window gets a pointer to this object, so it must outlive every window built on it.
    FakeWindowManagement management;
    std::unique_ptr<CGuiMainWindow> window;
    // Class names of the dialogs that went through the runner, in order of their calls.
    QStringList dialogsRun;
    // Result by dialog class name.
    QMap<QString, int> dialogAnswers;
    // Error code to throw by dialog class name; it takes precedence over an answer for the same
    // name.
    QMap<QString, int> dialogThrows;
};

// The rows build on each other, as the window compares a status with the one before. The proof
// lies where window and tab differ: in rows 1 and 2 the window stays writable while the tab's
// inputs stay off, because the test switched them off and no new write state was pushed. Row 3
// takes control away, which closes the inputs and the power buttons.
TEST_F(MainWindowRuntimeSlotsTest, DeviceStatusMovesControlPowerAndWriteStateOnlyOnChange)
{
    ASSERT_TRUE(connectWithTabs());
    ASSERT_TRUE(window->vuvudButtonsAvailable());
    auto* operate = window->tabMap().value(0);
    const struct {
        bool control;
        bool power;
        bool disableTabFirst; // the test takes the tab's inputs away first
        const char* controlText;
        bool writable;
        bool tabInputs;
        bool startPermitted;
        bool powerButtons;
    } rows[] = {
        {true, false, false, "TOOL_LABEL_RELEASE_CONTROL", true, true, true, true},
        // identical status: nothing is pushed to the tabs
        {true, false, true, "TOOL_LABEL_RELEASE_CONTROL", true, false, true, true},
        // power changes alone: the write state is not pushed again
        {true, true, false, "TOOL_LABEL_RELEASE_CONTROL", true, false, true, true},
        {false, true, false, "TOOL_LABEL_GET_CONTROL", false, false, false, false},
    };
    int row = 0;
    for (const auto& r : rows) {
        if (r.disableTabFirst)
            operate->disableInputWidgets();
        // A new status each time leaves the other fields at their defaults, so control and power
        // are the two values that vary.
        CComGeneratorStatus status;
        status.setControlActive(r.control);
        status.setVuvudOn(r.power);
        window->slotDeviceStatus(status);
        EXPECT_EQ(window->controlButton()->isChecked(), r.control) << row;
        EXPECT_EQ(window->controlButton()->text(), runtimeText(r.controlText)) << row;
        EXPECT_EQ(window->inputsWritable(), r.writable) << row;
        EXPECT_EQ(operate->isInputEnabled(), r.tabInputs) << row;
        EXPECT_EQ(window->frameSoftwareUpdate()->startPermitted(), r.startPermitted) << row;
        // isEnabledTo() asks about the buttons and their parents below the window, so the window's
        // own enabled state does not affect the result.
        EXPECT_EQ(window->vuvudButtons()->isEnabledTo(window.get()), r.powerButtons) << row;
        EXPECT_EQ(window->generatorStatus(), status) << row;
        ++row;
    }
    // showing the device's control state is no request to the device
    EXPECT_FALSE(management.calls.contains("interfaceActive"));
}

TEST_F(MainWindowRuntimeSlotsTest, OnlyAFallingStatusBit6ClearsTheMessagePanel)
{
    ASSERT_TRUE(connectWithTabs());
    CGuiMessagePanel* panel = window->messagePanel();
    ASSERT_NE(panel, nullptr);
    // With the boxes off, the device messages below change the panel's text without opening a
    // dialog.
    panel->slotDisableMessageBoxes();
    // The label is found by its object name; renaming it in the panel makes the check below fail.
    const QLabel* text = panel->findChild<QLabel*>(QStringLiteral("m_pLabelMessageText"));
    ASSERT_NE(text, nullptr);
    const QString empty = runtimeText("TOOL_EMPTY_STRING");
    const struct {
        bool before;
        bool after;
        bool cleared;
    } rows[] = {
        {true, false, true},
        {false, true, false},
        {true, true, false},
        {false, false, false},
    };
    // Counted up before use, so the messages carry the ids 0x4101 to 0x4104 and none repeats an
    // earlier one.
    int messageId = 0x4100;
    for (const auto& r : rows) {
        CComGeneratorStatus before;
        before.setStatusBit6(r.before);
        // This call can be a falling edge itself: the third row ends with the bit set and the
        // fourth starts with it clear. The message is therefore shown after it, so that clearing
        // is not counted for the row.
        window->slotDeviceStatus(before);
        CComMessage message;
        message.setMessageType(2);
        message.setMessageId(++messageId);
        CComMessageList messages;
        messages.addMessage(message);
        panel->slotShowDeviceMessage(messages);
        // Without a visible text first, a panel that was empty all along would pass as cleared.
        ASSERT_NE(text->text(), empty);
        CComGeneratorStatus after;
        after.setStatusBit6(r.after);
        window->slotDeviceStatus(after);
        EXPECT_EQ(text->text() == empty, r.cleared) << r.before << " to " << r.after;
    }
}

// The status indicator stays throughout: the generator's state (RF on) is
// always in sight.
TEST_F(MainWindowRuntimeSlotsTest, TheFingerprintTabTakesControlAndPanelAwayWhileShownAndTheIndicatorStays)
{
    // Lives until the end of the test body, so the shipped definition is back before TearDown()
    // runs.
    RuntimeFingerprintDefinition definition;
    ASSERT_TRUE(definition.written());
    ASSERT_TRUE(connectWithTabs());
    ASSERT_TRUE(window->tabMap().contains(CGuiMainWindow::kTabFingerprint));
    CGuiMainTaskInfo* diagnosis = window->taskInfo(CGuiMainTaskInfo::kTaskDiagnosis);
    ASSERT_TRUE(diagnosis->containsTabId(CGuiMainWindow::kTabFingerprint));
    CGuiMessagePanel* panel = window->messagePanel();
    const QLabel* text = panel->findChild<QLabel*>(QStringLiteral("m_pLabelMessageText"));
    ASSERT_NE(text, nullptr);
    QWidget* indicator = window->statusIndicator();
    ASSERT_NE(indicator, nullptr);
    // The rows are one continuous path. The operate page switches things on again although the
    // fingerprint tab stays current on the hidden diagnosis page, so the shown page counts along
    // with its tab. The seventh row changes no tab and still expects off, as the sixth left the
    // fingerprint tab current.
    const struct {
        const char* name;
        int announced; // layer three announced, 0 none
        int currentTab; // made current on the diagnosis page first, -1 none
        bool on; // control button, panel and message boxes
    } rows[] = {
        {"diagnosis shown on the fingerprint tab", kStateLayerThreeDiagnosis, CGuiMainWindow::kTabFingerprint, false},
        {"operate page after it", kStateLayerThreeOperate, -1, true},
        {"diagnosis shown on the generated tab", kStateLayerThreeDiagnosis, 200, true},
        // followed from tab to tab on the shown page
        {"fingerprint tab chosen on the shown page", 0, CGuiMainWindow::kTabFingerprint, false},
        {"generated tab chosen on the shown page", 0, 200, true},
        {"fingerprint tab chosen again", 0, CGuiMainWindow::kTabFingerprint, false},
        {"diagnosis shown again on it", kStateLayerThreeDiagnosis, -1, false},
        {"diagnosis shown on the pending messages", kStateLayerThreeDiagnosis, CGuiMainWindow::kTabPendingMessages,
         true},
    };
    int messageId = 0x4200;
    for (const auto& r : rows) {
        // The tab is changed before any announcement, so the page already stands on it when it is
        // shown. Rows without an announcement do not settle: the window has to react within the
        // tab change itself.
        if (r.currentTab >= 0)
            diagnosis->m_pTabWidget->setCurrentWidget(window->tabMap().value(r.currentTab));
        if (r.announced != 0) {
            window->slotSetStateGui(runtimeState(kStateLayerOneConnected, kStateLayerTwoConnectedDevice, r.announced));
            runtimeSettle();
        }
        EXPECT_EQ(window->controlButton()->isEnabled(), r.on) << r.name;
        // isVisibleTo() leaves aside whether the panel itself is on screen, so the check sees just
        // what was hidden inside it.
        EXPECT_EQ(text->isVisibleTo(panel), r.on) << r.name;
        EXPECT_TRUE(indicator->isVisibleTo(window.get())) << r.name;
        // a new device message opens its box only while boxes are on
        panel->messageDialog()->hide();
        // Together with hiding the dialog this removes the last row's message, so a box found open
        // below belongs to this row.
        panel->clearMessage();
        CComMessage message;
        message.setMessageType(2);
        message.setMessageId(++messageId);
        CComMessageList messages;
        messages.addMessage(message);
        panel->slotShowDeviceMessage(messages);
        EXPECT_EQ(!panel->messageDialog()->isHidden(), r.on) << r.name;
        panel->messageDialog()->hide();
    }
}

// The numbers 7, 3, 2, 4 and 9 all differ, as do the texts, so two fields mixed up while copying
// would show.
TEST_F(MainWindowRuntimeSlotsTest, SelectedDeviceIsTakenOverButTheWindowKeepsItsOwnHexadecimalVersion)
{
    ASSERT_TRUE(reachStartFrame(*window, management));
    // the window's own hexadecimal version text, which a selection leaves alone
    const QString ownHex = window->deviceInfo().swVersionHex;
    CComDeviceInfo selected;
    selected.additionalId = 7;
    selected.devType = 3;
    selected.il = 2;
    selected.description = QStringLiteral("selected device");
    selected.userRole = 4;
    selected.swVersionPart1 = QStringLiteral("p1");
    selected.swVersionPart2 = QStringLiteral("p2");
    selected.swVersionPart3 = QStringLiteral("p3");
    selected.swVersionText = QStringLiteral("p1.p2.p3");
    selected.systemValue = 9;
    selected.swVersionHex = QStringLiteral("0x0b080300");
    // If both texts were equal, the last row could not tell a kept version from one taken over.
    ASSERT_NE(ownHex, selected.swVersionHex);
    window->slotSetSelectedDevInfo(selected);
    const CComDeviceInfo taken = window->deviceInfo();
    const CComDeviceInfo* own = &taken;
    // QVariant lets numbers and texts stand in one table; the field name tells which one failed.
    const struct {
        const char* field;
        QVariant taken;
        QVariant expected;
    } rows[] = {
        {"additional id", own->additionalId, 7},
        {"device type", own->devType, 3},
        {"integration level", own->il, 2},
        {"description", own->description, QStringLiteral("selected device")},
        {"user role", own->userRole, 4},
        {"text 1", own->swVersionPart1, QStringLiteral("p1")},
        {"text 2", own->swVersionPart2, QStringLiteral("p2")},
        {"text 3", own->swVersionPart3, QStringLiteral("p3")},
        {"version text", own->swVersionText, QStringLiteral("p1.p2.p3")},
        {"final number", own->systemValue, 9},
        // the fourth text is not taken over
        {"text 4", own->swVersionHex, ownHex},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.taken, r.expected) << r.field;
}

// The prefix comes from the current state, so each row announces its state first and sets the same
// bare title after it. There is no wait between the two: the window has to know the new layer two
// as soon as slotSetStateGui() returns.
TEST_F(MainWindowRuntimeSlotsTest, TitleCarriesThePrefixOfTheConnectionKind)
{
    const struct {
        int layerTwo;
        QString title;
    } rows[] = {
        {kStateLayerTwoDisconnected, "Pulsaro"},
        {kStateLayerTwoConnectedDevice, "Pulsaro"},
        {kStateLayerTwoConnectedDemo, runtimeText("TOOL_WINDOW_TITLE_SELBRIG_DEMO") + "Pulsaro"},
    };
    for (const auto& r : rows) {
        window->slotSetStateGui(runtimeState(kStateLayerOneStart, r.layerTwo, kStateLayerThreeDefault));
        window->slotSetWindowTitleText("Pulsaro");
        EXPECT_EQ(window->windowTitle(), r.title) << r.layerTwo;
    }
}

// The language itself is not changed, just announced. The "stale" texts make the slot's work
// visible, since otherwise the right text could have been there from before.
TEST_F(MainWindowRuntimeSlotsTest, RetranslateGivesTheControlButtonTheTextOfItsState)
{
    ASSERT_TRUE(reachStartFrame(*window, management));
    for (const bool checked : {true, false}) {
        window->controlButton()->setChecked(checked);
        window->controlButton()->setText("stale");
        window->disconnectButton()->setText("stale");
        emit window->signalGuiLanguageChanged();
        EXPECT_EQ(window->controlButton()->text(),
                  runtimeText(checked ? "TOOL_LABEL_RELEASE_CONTROL" : "TOOL_LABEL_GET_CONTROL"));
        EXPECT_EQ(window->disconnectButton()->text(), runtimeText("TOOL_LABEL_DISCONNECTED"));
    }
}

TEST_F(MainWindowRuntimeSlotsTest, ParameterListsReachOnlyTheirGeneratedTab)
{
    ASSERT_TRUE(connectWithTabs());
    C_UiWidgetModuleInputField_Gui* field = setPointField();
    ASSERT_NE(field, nullptr);
    auto* operate = qobject_cast<C_UiTabDynamic*>(window->tabMap().value(0));
    // The values differ from row to row, so a list that reached the field by mistake would change
    // its text and be noticed.
    const struct {
        int tabId;
        quint32 value;
        bool shown;
    } rows[] = {
        {4242, 71, false}, // no such tab
        {CGuiMainWindow::kTabPendingMessages, 72, false}, // a static tab
        {0, 73, true},
    };
    for (const auto& r : rows) {
        const QString before = field->spinBox()->lineEdit()->text();
        // the entry as the tab asks for it (its widget), with a new value
        CAppParamVal entry;
        // The entry is copied from the tab's own request list because it must name the right
        // widget index. A hand-made entry with just the parameter id would lack it.
        const CAppParamValList asked = operate->getRequestList();
        for (int i = 0; i < asked.count(); ++i) {
            if (asked.getParamVal(i).getId() == kRuntimeSetPoint &&
                asked.getParamVal(i).getWidgetIndex() == field->getWidgetIndex())
                entry = asked.getParamVal(i);
        }
        // Stops here if the request list held no matching entry, as a default entry would prove
        // nothing below.
        ASSERT_EQ(entry.getId(), kRuntimeSetPoint);
        entry.setValue(CComVariant(r.value, CComVariant::uint32));
        // The tab id stands both in the entry and in the list, and the two are kept equal.
        entry.setTabId(r.tabId);
        CAppParamValList list;
        list.setTabId(r.tabId);
        list.setListKind(0);
        list.append(entry);
        emit management.signalNewParameterInformation(list);
        EXPECT_EQ(field->spinBox()->lineEdit()->text() != before, r.shown) << r.tabId;
    }
}

TEST_F(MainWindowRuntimeSlotsTest, AboutBoxRunsAndAFailingOneIsReported)
{
    ASSERT_TRUE(reachStartFrame(*window, management));
    window->slotOpenAboutDialog();
    // Compares the whole list, so this also shows that no dialog ran through the runner on the way
    // to the start frame.
    EXPECT_EQ(dialogsRun, QStringList{"CGuiDialogAbout"});
    EXPECT_EQ(reports.messages.size(), 0);
    // The second run throws from within the runner. The slot has to catch it and turn it into one
    // report, as an exception must not leave a Qt slot.
    dialogThrows["CGuiDialogAbout"] = TOOL_ERROR_GUI_MEMORY_ALLOCATION;
    window->slotOpenAboutDialog();
    EXPECT_EQ(reports.count(TOOL_ERROR_GUI_MEMORY_ALLOCATION), 1);
}

// In both accepted rows the user picks the service role and that role is sent to the device. When
// the device refuses, the window ends up with the operator role set in management.deviceRole and
// marks it. Cancelling builds no tabs and requests a reset.
TEST_F(MainWindowRuntimeSlotsTest, LogonResultKeepsTheDeviceRoleOrDisconnects)
{
    const struct {
        const char* name;
        bool accept;
        bool deviceTakesRole;
        int role;
        bool marked;
        bool tabsBuilt;
        bool resetRequested;
    } rows[] = {
        {"accepted", true, true, e_ur_Service, false, true, false},
        // the device refuses the chosen role: its own role, marked; tabs
        // still built
        {"refused", true, false, e_ur_Operator, true, true, false},
        {"cancelled", false, true, e_ur_Invalid, false, false, true},
    };
    for (const auto& r : rows) {
        // The new window is built before the old one is destroyed, so for a moment two of them
        // share the management.
        window = std::make_unique<CGuiMainWindow>(&management);
        management.deviceRole = e_ur_Operator;
        management.deviceTakesRole = r.deviceTakesRole;
        // Answers the log-on dialog in place of a user. Other modal windows return false and are
        // left to the report log. The function refers to the current row, so it is taken away
        // again once the row's outcome is there.
        reports.answer = [&r](QWidget* modal) {
            auto* logon = qobject_cast<CGuiDialogUserRoleLogon*>(modal);
            if (!logon)
                return false;
            if (!r.accept) {
                logon->reject();
                return true;
            }
            // The chosen role is signalled before the dialog is accepted, so it is known when the
            // dialog returns.
            emit logon->signalUserRoleChanged(e_ur_Service);
            logon->accept();
            return true;
        };
        ASSERT_TRUE(reachStartFrame(*window, management)) << r.name;
        // Requests made on the way to the start frame would otherwise end the wait below at once.
        management.requests.clear();
        emit management.signalSetDeviceId(device());
        window->slotSetStateGui(runtimeState(kStateLayerOneConnected, kStateLayerTwoConnectedDevice,
                                             kStateLayerThreeUserRoleLogon));
        // Accepting ends in built tabs, cancelling in a request, so the wait covers both outcomes
        // and the checks afterwards tell them apart.
        ASSERT_TRUE(pcWaitFor([&] { return !window->tabMap().isEmpty() || !management.requests.isEmpty(); }))
            << r.name;
        reports.answer = nullptr;
        if (r.resetRequested) {
            ASSERT_FALSE(management.requests.isEmpty());
            const CAppStateDescriptor request = management.requests.last();
            EXPECT_EQ(request.getStateLayerOne(), kStateLayerOneReset) << r.name;
            EXPECT_EQ(request.getStateLayerTwo(), kStateLayerTwoDisconnected) << r.name;
            EXPECT_EQ(request.getStateLayerThree(), kStateLayerThreeDefault) << r.name;
        } else {
            EXPECT_EQ(window->userRole(), r.role) << r.name;
            EXPECT_EQ(management.rolesSentToDevice.last(), e_ur_Service) << r.name;
        }
        EXPECT_EQ(roleMarkedAsError(), r.marked) << r.name;
        EXPECT_EQ(!window->tabMap().isEmpty(), r.tabsBuilt) << r.name;
    }
}

TEST_F(MainWindowRuntimeSlotsTest, GeometryIsRestoredOntoTheScreenAndAZeroSizeScreenKeepsIt)
{
    const QRect screen(0, 0, 800, 600);
    const struct {
        QRect rect;
        QRect available;
        QPoint topLeft;
    } rows[] = {
        {QRect(50, 60, 938, 700), screen, QPoint(50, 60)},
        {QRect(1000, 700, 938, 700), screen, QPoint(200, 100)},
        {QRect(1000, 700, 938, 700), QRect(), QPoint(1000, 700)},
        {QRect(1000, 700, 938, 700), QRect(0, 0, 0, 600), QPoint(1000, 700)},
        {QRect(1000, 700, 938, 700), QRect(0, 0, 800, -5), QPoint(1000, 700)},
    };
    for (const auto& r : rows) {
        // On a screen of 800 by 600, (1000, 700) becomes (1000 - 800, 700 - 600) = (200, 100). The
        // size stays 938 by 700 even though that is larger than the screen. If the width or height
        // is zero or negative, the position is left as it is.
        const QRect fitted = CGuiMainWindow::fitGeometryToScreen(r.rect, r.available);
        EXPECT_EQ(fitted.topLeft(), r.topLeft) << r.available.width() << 'x' << r.available.height();
        EXPECT_EQ(fitted.size(), r.rect.size());
    }

    // stored (0, 0) comes back as (3, 22); a stored position beyond the
    // screen comes back onto it
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        QPoint stored;
        QPoint restored;
    } stored[] = {
        {QPoint(0, 0), QPoint(3, 22)},
        {QPoint(available.width() + 40, available.height() + 50), QPoint(40, 50)},
    };
    for (const auto& s : stored) {
        const QRect rect(s.stored, QSize(CGuiMainWindow::kWindowWidth, CGuiMainWindow::kWindowHeight));
        // Goes through the stored file, so this covers reading and fitting together, unlike the
        // direct calls above.
        writeWindowGeometry(&rect);
        window->restoreWindowGeometry();
        EXPECT_EQ(window->geometry().topLeft(), s.restored) << s.stored.x();
    }
    // closing keeps the geometry
    window->move(120, 130);
    // Closing has to write the position as it stands, (120, 130), without the shift that a stored
    // (0, 0) gets when it is restored.
    window->close();
    QRect saved;
    readWindowGeometry(&saved);
    EXPECT_EQ(saved.topLeft(), QPoint(120, 130));
}

TEST_F(MainWindowRuntimeSlotsTest, UnexpectedAnnouncementsAreReportedAndRequestNothing)
{
    ASSERT_TRUE(reachStartFrame(*window, management));
    const struct {
        int one;
        int two;
        int three;
    } rows[] = {
        {kStateLayerOneDisconnected, 104, kStateLayerThreeDefault},
        {kStateLayerOneDisconnected, 110, kStateLayerThreeDefault},
        {7, kStateLayerTwoDisconnected, kStateLayerThreeDefault},
        {kStateLayerOneConnected, 203, kStateLayerThreeDefault},
        {kStateLayerOneConnected, kStateLayerTwoConnectedDevice, 303},
        {kStateLayerOneConnected, kStateLayerTwoConnectedDevice, 351},
    };
    // The report log keeps counting across rows, so the target rises by one each time and a second
    // report from one row would break the next comparison.
    int expected = 0;
    for (const auto& r : rows) {
        const int requests = management.requests.size();
        window->slotSetStateGui(runtimeState(r.one, r.two, r.three));
        ++expected;
        EXPECT_TRUE(pcWaitFor([&] { return reports.count(TOOL_ERROR_GUI_DEFAULT_CASE_STATE_MACHINE) == expected; }))
            << r.one << ' ' << r.two << ' ' << r.three;
        // Compared after the report has come, when the step has run, so a request made by that
        // step would be seen.
        EXPECT_EQ(management.requests.size(), requests) << r.one << ' ' << r.two << ' ' << r.three;
    }
}

// Every row ends in a request for 103, except the chosen demo device, which asks for 108.
// Cancelled settings are still sent on to the management, while an odd result or an exception
// sends none.
TEST_F(MainWindowRuntimeSlotsTest, StartFrameDialogsCancelledOrFailingComeBackToTheStartFrame)
{
    const struct {
        const char* name;
        int layerTwo;
        const char* dialog;
        int answer;
        int throws;
        int reported; // code reported, 0 none
        int requested; // layer two of the last request
        bool settingsSent;
    } rows[] = {
        {"settings cancelled", 105, "CGuiDialogConnectionSettings", 0, 0, 0, 103, true},
        {"settings odd result", 105, "CGuiDialogConnectionSettings", 7, 0, TOOL_ERROR_GUI_DEFAULT_CASE_STATE_MACHINE,
         103, false},
        {"settings fails", 105, "CGuiDialogConnectionSettings", 0, TOOL_ERROR_GUI_MEMORY_ALLOCATION,
         TOOL_ERROR_GUI_MEMORY_ALLOCATION, 103, false},
        {"demo cancelled", 106, "CGuiDialogGeneratorSelection", 0, 0, 0, 103, false},
        {"demo chosen", 106, "CGuiDialogGeneratorSelection", 1, 0, 0, 108, false},
        {"demo fails", 106, "CGuiDialogGeneratorSelection", 0, TOOL_ERROR_GUI_MEMORY_ALLOCATION,
         TOOL_ERROR_GUI_MEMORY_ALLOCATION, 103, false},
        {"language cancelled", 107, "CGuiDialogLanguageSelection", 0, 0, 0, 103, false},
        {"language odd result", 107, "CGuiDialogLanguageSelection", 7, 0, TOOL_ERROR_GUI_DEFAULT_CASE_STATE_MACHINE,
         103, false},
        {"language fails", 107, "CGuiDialogLanguageSelection", 0, TOOL_ERROR_GUI_MEMORY_ALLOCATION,
         TOOL_ERROR_GUI_MEMORY_ALLOCATION, 103, false},
    };
    ASSERT_TRUE(reachStartFrame(*window, management));
    const QList<bool> allEnabled = startButtons();
    // Four enabled buttons are the starting point; the failed steps below are measured against
    // this list.
    ASSERT_EQ(allEnabled, (QList<bool>{true, true, true, true}));
    for (const auto& r : rows) {
        dialogAnswers.clear();
        dialogThrows.clear();
        dialogAnswers[r.dialog] = r.answer;
        if (r.throws)
            dialogThrows[r.dialog] = r.throws;
        const int reportsBefore = r.reported ? reports.count(r.reported) : 0;
        const int settingsBefore = management.settingsReceived;
        const int requestsBefore = management.requests.size();
        // All buttons are switched off first, so a step that gives them back makes a visible
        // difference.
        window->frameStartup()->setButtonStates(QBitArray(CGuiFrameStartup::kButtonCount, false));
        window->slotSetStateGui(runtimeState(kStateLayerOneDisconnected, r.layerTwo, kStateLayerThreeDefault));
        ASSERT_TRUE(pcWaitFor([&] { return management.requests.size() > requestsBefore; })) << r.name;
        // Lets work that was queued along with the request finish before the results are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(management.requests.last().getStateLayerTwo(), r.requested) << r.name;
        if (r.reported) {
            EXPECT_EQ(reports.count(r.reported), reportsBefore + 1) << r.name;
        }
        EXPECT_EQ(management.settingsReceived > settingsBefore, r.settingsSent) << r.name;
        // A thrown dialog counts as a failed step, and so does the odd answer 7 from the settings
        // dialog. The same answer from the language dialog is reported too, but the buttons are
        // not checked for it.
        const bool stepFailed = r.throws != 0 || (r.answer == 7 && r.layerTwo == kStateLayerTwoConnectionSettings);
        if (stepFailed) {
            EXPECT_EQ(startButtons(), allEnabled) << r.name << ": the failed step gives the buttons back";
        }
    }
    // Checked after the loop, so the choice must also survive the failing demo row and the
    // language rows that follow it.
    EXPECT_EQ(window->connectionSettings().getBackendType(), CAppConnectionSettings::e_bt_Demo)
        << "the chosen demo device selects the demo backend";
}

// The slot goes by its sender: a direct call has none, and a second frame of the same class is
// still the wrong object. Both must leave the request list unchanged.
TEST_F(MainWindowRuntimeSlotsTest, LayerFourIsTakenOnlyFromTheSoftwareUpdateFrame)
{
    ASSERT_TRUE(reachStartFrame(*window, management));
    CGuiFrameSoftwareUpdate other;
    QObject::connect(&other, &CGuiFrameSoftwareUpdate::signalRequestStateChange, window.get(),
                     &CGuiMainWindow::slotRequestChangeStateLayerFour);
    const struct {
        const char* name;
        std::function<void()> request;
        int requests;
    } rows[] = {
        {"direct call", [&] { window->slotRequestChangeStateLayerFour(804); }, 0},
        {"another frame", [&] { emit other.signalRequestStateChange(804); }, 0},
        {"the window's frame", [&] { emit window->frameSoftwareUpdate()->signalRequestStateChange(804); }, 1},
    };
    for (const auto& r : rows) {
        const int before = management.requests.size();
        r.request();
        EXPECT_EQ(management.requests.size() - before, r.requests) << r.name;
    }
    EXPECT_EQ(management.requests.last().getStateLayerFourSoftwareUpdate(), 804);
}

// A box opened inside the request would wait for the user with the lock held, and a request made
// from the box's own event loop would then block the GUI thread. Hence the report has to be queued
// and the box opened after the lock is free.
TEST_F(MainWindowRuntimeSlotsTest, ErrorBoxOpensOneTurnLaterAndOnceAlsoUnderTheRequestLock)
{
    // Set up before anything else, since a GUI thread stuck on the lock could no longer run a
    // timeout of its own.
    GuiThreadWatchdog watchdog;
    ASSERT_TRUE(reachStartFrame(*window, management));
    QSet<QWidget*> boxes;
    bool requestedInsideBox = false;
    reports.answer = [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // A known box is turned away, so it is counted once and its nested loop is not started a
        // second time from within itself.
        if (!box || boxes.contains(box))
            return false;
        boxes.insert(box);
        // while the box is open the event loop runs on: a request slot
        // called from there takes the window's lock again
        QEventLoop loop;
        // The request fires at 50 ms and the loop ends at 200 ms, so the slot is called while the
        // box is still open. The flag is set after the slot returns, so it also proves that the
        // call did not block.
        QTimer::singleShot(50, [&] {
            window->slotRequestChangeStateLayerThree(kStateLayerThreeDiagnosis);
            requestedInsideBox = true;
        });
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        loop.exec();
        return false; // closed now
    };

    // a report of the window itself: queued, shown one turn later
    window->slotShowGuiMessage(CGuiMessage());
    // Checked before the event loop turns: at this point the report may be queued, but no box may
    // exist.
    EXPECT_EQ(window->messageBox(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Waits for the box to be closed as well, so the second part starts with no modal window left.
    ASSERT_TRUE(pcWaitFor([&] { return boxes.size() == 1 && QApplication::activeModalWidget() == nullptr; }));

    // the backend factory reports an unknown backend type while the connect
    // request holds the lock
    CAppBackendFactory factory;
    // Both objects live in the GUI thread, so the factory's slot runs inside the window's emit and
    // its report is made before the request returns.
    QObject::connect(window.get(), &CGuiMainWindow::signalBackendSelected, &factory,
                     &CAppBackendFactory::slotChangeBackend);
    // A copy of the current settings, in which just the backend type is changed to a value that
    // the factory does not know.
    CAppConnectionSettings unknown = window->connectionSettings();
    unknown.setBackendType(7);
    ASSERT_EQ(writeInterfaceSettings(&unknown), TOOL_ERROR_SETTINGS_NONE);
    window->restoreWindowGeometry();
    const int reported = reports.messages.size();
    window->slotRequestChangeStateLayerTwo(kStateLayerTwoConnectDevice);
    // The report is there as soon as the call returns, while its box comes later in the wait
    // below.
    EXPECT_EQ(reports.messages.size(), reported + 1);
    ASSERT_TRUE(pcWaitFor([&] { return boxes.size() == 2 && QApplication::activeModalWidget() == nullptr; }));
    EXPECT_TRUE(requestedInsideBox);
    // One more turn of the event loop, so a surplus box for the same report would get its chance
    // to open and be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.size(), 2) << "one box per report";
}

} // namespace
