// The button widgets of the shipped definition in the main window, as a
// real window under a display, against the running ctrl_generator on a
// temporary board: after the log-on as operator and with control taken,
// each button clicked in the operate tab writes through the management and
// the backend, and the next poll brings the device's value (the same as a
// read through the backend) back into the window: the command button's
// fixed value, the toggle's on and off values, one bit of a flag word with
// its other bits kept, and the device clock set to the PC's time (the
// board's own clock, never the host's). Buttons on parameters whose write
// the device refuses to the operator get the device's refusal, reported
// once each, and the device keeps its value. A screenshot at each stage.
#include "FirmwareWindowFixture.h"
#include "MainWindowTestSupport.h"

#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabDynamic/C_UiTabDynamic.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidgetButton.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetCreator.h"
#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"
#include "Source_Gui/CGuiButtonPanel.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "testsupport/WindowTestSupport.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <map>
#include <memory>

using namespace mainwindowtest;

namespace {

constexpr int kBtnCommand = 5106;     // command button, value 250
constexpr int kBtnToggle = 453;       // toggle, on 1, off 0
constexpr int kBtnFlags = 470;        // single bit 4 of the flag word
constexpr int kBtnClock = 337;        // time sync, the board's clock
constexpr int kBtnMeasured = 5103;    // written by the DSP board only
constexpr int kBtnClockStore = 338;   // the stored clock, factory level

class MainWindowButtonsAgainstFirmware : public FirmwareWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FirmwareWindowFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(writeEthernetInterface());
    }

    static qint64 readWord(int index) { return readDeviceWord(index); }
    qint64 readClock(int index)
    {
        CComParamVal value;
        if (!comIsSuccess(CAppManagement::s_pBackend->readParameter(CComParamDef(index, 1, CComVariant::tim96),
                                                                    &value)))
            return -1;
        return qint64(value.getValue().toTim96().seconds);
    }
    E_ComErrorCode writeDevice(int index, const CComVariant& value)
    {
        return CAppManagement::s_pBackend->writeParameter(CComParamVal(index, 1, value, 0));
    }
    void shot(const char* name)
    {
        QCoreApplication::processEvents();
        const QString file = windowtest::saveScreenshot(window.get(), name);
        if (!qEnvironmentVariableIsEmpty("KM_SCREENSHOT_DIR")) {
            EXPECT_FALSE(file.isEmpty()) << name;
        }
    }
};

CComVariant btnTime(quint64 seconds)
{
    CComVariant value;
    value.setTim96(CComTim96{seconds, 0});
    return value;
}

TEST_F(MainWindowButtonsAgainstFirmware, EachButtonWritesThroughTheBackendAndThePollShowsTheDevicesValue)
{
    ReportLog reports;
    reports.answer = [](QWidget* modal) {
        auto* logon = qobject_cast<CGuiDialogUserRoleLogon*>(modal);
        if (!logon)
            return false;
        QMetaObject::invokeMethod(logon, "slotBtnOkClicked");
        return true;
    };
    makeWindow();
    window->slotSetStateGui(disconnectedState(kStateLayerTwoInit));
    ASSERT_TRUE(pcWaitFor([&] { return window->stateGui().getStateLayerTwo() == kStateLayerTwoDisconnected; }));
    ASSERT_TRUE(pcWaitFor([&] { return window->frameStartup()->isVisible(); }));
    const QList<QPushButton*> startButtons = window->frameStartup()->findChildren<QPushButton*>();
    ASSERT_FALSE(startButtons.isEmpty());
    QPushButton* connectButton = startButtons.first();
    ASSERT_TRUE(pcWaitFor([&] { return connectButton->isEnabled(); }));

    // What the poll brings, by parameter id.
    std::map<int, CComVariant> polled;
    QObject::connect(management.get(), &CAppManagement::signalNewParameterInformation, window.get(),
                     [&](CAppParamValList list) {
                         if (list.getListKind() != 0)
                             return;
                         for (int i = 0; i < list.count(); ++i)
                             polled[list.getParamVal(i).getId()] = list.getParamVal(i).getValue();
                     });
    const auto polledWord = [&](int id) { return polled.count(id) ? qint64(polled[id].toUint32()) : -1; };

    QTest::mouseClick(connectButton, Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->stateGui().getStateLayerThree() == kStateLayerThreeOperate; }, 30000))
        << generator->text();
    ASSERT_NO_FATAL_FAILURE(showTask(CGuiMainTaskInfo::kTaskOperate));
    auto* operate = qobject_cast<C_UiTabDynamic*>(window->tabMap().value(0));
    ASSERT_NE(operate, nullptr);
    window->taskInfo(CGuiMainTaskInfo::kTaskOperate)->m_pTabWidget->setCurrentWidget(operate);

    // The buttons of the operate tab, by parameter.
    std::map<int, CGuiAbstractWidgetButton*> buttons;
    for (CGuiAbstractWidget* widget : operate->getWidgetMap()) {
        auto* button = qobject_cast<CGuiAbstractWidgetButton*>(widget);
        if (button && button->getAppStorageParameter())
            buttons[button->getAppStorageParameter()->getId()] = button;
    }
    ASSERT_EQ(buttons.size(), 4u);
    for (int id : {kBtnCommand, kBtnToggle, kBtnFlags, kBtnClock}) {
        ASSERT_EQ(buttons.count(id), 1u) << id;
        EXPECT_FALSE(buttons[id]->getPushButton()->accessibleName().isEmpty()) << id;
    }

    // Control taken: the buttons open.
    QTest::mouseClick(window->controlButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->generatorStatus().isControlActive(); }, 10000));
    ASSERT_TRUE(pcWaitFor([&] { return buttons[kBtnCommand]->getPushButton()->isEnabled(); }));
    for (const auto& entry : buttons)
        EXPECT_TRUE(entry.second->getPushButton()->isEnabled()) << entry.first;
    shot("buttons_control_taken");

    // The command button: 250 into the CH3 set point, which the value
    // field beside it shows from the poll.
    ASSERT_NE(readWord(kBtnCommand), 250);
    QTest::mouseClick(buttons[kBtnCommand]->getPushButton(), Qt::LeftButton);
    EXPECT_EQ(readWord(kBtnCommand), 250); // written inside the click
    polled.clear();
    ASSERT_TRUE(pcWaitFor([&] { return polledWord(kBtnCommand) == 250; }, 10000));
    EXPECT_EQ(polledWord(kBtnCommand), readWord(kBtnCommand));
    shot("buttons_command_written");

    // The toggle: on, then off; the button follows the device.
    QPushButton* toggle = buttons[kBtnToggle]->getPushButton();
    ASSERT_EQ(readWord(kBtnToggle), 0);
    ASSERT_TRUE(pcWaitFor([&] { return polledWord(kBtnToggle) == 0; }, 10000));
    EXPECT_FALSE(toggle->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(readWord(kBtnToggle), 1);
    polled.clear();
    ASSERT_TRUE(pcWaitFor([&] { return polledWord(kBtnToggle) == 1; }, 10000));
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(toggle->text(), "On");
    shot("buttons_toggle_on");
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(readWord(kBtnToggle), 0);
    polled.clear();
    ASSERT_TRUE(pcWaitFor([&] { return polledWord(kBtnToggle) == 0; }, 10000));
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(toggle->text(), "Off");

    // The single bit: bit 4 of a word whose other bits the device holds.
    QPushButton* bit = buttons[kBtnFlags]->getPushButton();
    ASSERT_TRUE(comIsSuccess(writeDevice(kBtnFlags, CComVariant(quint32(0x0009), CComVariant::uint16))));
    polled.clear();
    ASSERT_TRUE(pcWaitFor([&] { return polledWord(kBtnFlags) == 0x0009; }, 10000));
    EXPECT_FALSE(bit->isChecked());
    QTest::mouseClick(bit, Qt::LeftButton);
    EXPECT_EQ(readWord(kBtnFlags), 0x0019);
    polled.clear();
    ASSERT_TRUE(pcWaitFor([&] { return polledWord(kBtnFlags) == 0x0019; }, 10000));
    EXPECT_TRUE(bit->isChecked());
    EXPECT_EQ(polledWord(kBtnFlags), readWord(kBtnFlags));
    shot("buttons_bit_set");
    QTest::mouseClick(bit, Qt::LeftButton);
    EXPECT_EQ(readWord(kBtnFlags), 0x0009);
    polled.clear();
    ASSERT_TRUE(pcWaitFor([&] { return polledWord(kBtnFlags) == 0x0009; }, 10000));
    EXPECT_FALSE(bit->isChecked());

    // The time sync: the board's clock, first set far back, follows the PC.
    const qint64 past = 978307200; // 2001-01-01 00:00:00 UTC
    ASSERT_TRUE(comIsSuccess(writeDevice(kBtnClock, btnTime(past))));
    const qint64 moved = readClock(kBtnClock);
    EXPECT_GE(moved, past);
    EXPECT_LT(moved, past + 60);
    EXPECT_GT(QDateTime::currentSecsSinceEpoch(), past + 600000000) << "the host's clock stays as it was";
    QTest::mouseClick(buttons[kBtnClock]->getPushButton(), Qt::LeftButton);
    const qint64 pc = QDateTime::currentSecsSinceEpoch();
    const qint64 board = readClock(kBtnClock);
    EXPECT_LE(qAbs(board - pc), 1) << "board " << board << " PC " << pc;
    shot("buttons_clock_synchronised");

    // Buttons on parameters the device does not let the operator write
    // (as a definition that marks them writable would make them): the
    // device refuses, the management reports it once each, the values stay.
    const struct {
        int kind;
        int id;
        CComVariant::E_Type type;
    } refused[] = {
        {AppWidgetType::e_wt_ToggleButton, kBtnMeasured, CComVariant::uint16},
        {AppWidgetType::e_wt_PushButton, kBtnMeasured, CComVariant::uint16},
        {AppWidgetType::e_wt_TimeSyncButton, kBtnClockStore, CComVariant::tim96},
    };
    QWidget strip;
    auto* stripLayout = new QHBoxLayout(&strip);
    strip.show();
    for (const auto& r : refused) {
        SCOPED_TRACE(r.id);
        CAppStorageParameter parameter;
        parameter.setId(r.id);
        parameter.setSubId(1);
        parameter.setDataType(r.type);
        parameter.setWritable(true);
        CAppStorageValue value;
        value.setPosition(0);
        value.setValue(7);
        parameter.insertValue(0, &value);
        auto* widget =
            static_cast<CGuiAbstractWidgetButton*>(CGuiWidgetCreator::createWidget(r.kind, 1, nullptr, &parameter));
        stripLayout->addWidget(widget);
        QObject::connect(widget, &CGuiAbstractWidget::signalSendParameterValue, management.get(),
                         &CAppManagement::slotSendParameterValue);
        const qint64 before = r.type == CComVariant::tim96 ? readClock(r.id) : readWord(r.id);
        const int reported = reports.messages.size();
        const int refusals = reports.count(TOOL_ERROR_PARAM_VALUE_FALSE_PARAM_CHECK);
        QTest::mouseClick(widget->getPushButton(), Qt::LeftButton);
        ASSERT_TRUE(pcWaitFor([&] { return reports.messages.size() > reported; }, 5000));
        QCoreApplication::processEvents();
        EXPECT_EQ(reports.messages.size(), reported + 1);
        // the device's access refusal (item code 37) as the management got it
        EXPECT_EQ(reports.count(TOOL_ERROR_PARAM_VALUE_FALSE_PARAM_CHECK), refusals + 1)
            << reports.messages.last().getDetails().join(QString()).toStdString();
        if (r.type == CComVariant::tim96)
            EXPECT_LE(qAbs(readClock(r.id) - before), 2);
        else
            EXPECT_EQ(readWord(r.id), before);
    }
    shot("buttons_refused");
    EXPECT_TRUE(window->generatorStatus().isControlActive());
    EXPECT_EQ(reports.messages.size(), int(sizeof refused / sizeof refused[0]))
        << reports.messages.value(0).getText().toStdString();
}

} // namespace
