// The text input and the double-parameter fields of the shipped definition
// in the main window, as a real window under a display, against the running
// ctrl_generator on a temporary board: with control taken, a text typed into
// the text input is written through the management and the backend and the
// next poll shows the device's value in the field; the double output field
// shows what two single reads of its pair through the backend give; a value
// entered in the double input field reaches both parameters of its pair and
// the poll shows it combined. A screenshot at each stage.
#include "FirmwareWindowFixture.h"
#include "MainWindowTestSupport.h"

#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabDynamic/C_UiTabDynamic.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetDoubleParameterInputField.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetDoubleParameterOutputField.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetTextInput.h"
#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "testsupport/WindowTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <functional>

using namespace mainwindowtest;

namespace {

constexpr int kFieldsTextParam = 24;     // the TFTP update file name, a string
constexpr int kFieldsActualHigh = 5103;  // actual value pair 5103:5104
constexpr int kFieldsNominalHigh = 5100; // nominal value pair 5100:5101

class MainWindowTextAndDoubleFieldsAgainstFirmware : public FirmwareWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FirmwareWindowFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(writeEthernetInterface());
    }
    static QString readText(int index)
    {
        CComParamVal value;
        if (!comIsSuccess(CAppManagement::s_pBackend->readParameter(CComParamDef(index, 1, CComVariant::vector),
                                                                    &value)))
            return QStringLiteral("<read failed>");
        return CComVariant::toString(value.getValue(), 10, 1.0, 'f', 0);
    }
    // Both halves read one after the other through the backend, combined.
    static qint64 readPair(int high)
    {
        const qint64 upper = readDeviceWord(high);
        const qint64 lower = readDeviceWord(high + 1);
        if (upper < 0 || lower < 0)
            return -1;
        return (upper << 16) | lower;
    }
    void shot(const char* name)
    {
        QCoreApplication::processEvents();
        const QString file = windowtest::saveScreenshot(window.get(), name);
        if (!qEnvironmentVariableIsEmpty("KM_SCREENSHOT_DIR")) {
            EXPECT_FALSE(file.isEmpty()) << name;
        }
    }
    // Typed into `edit` as a user does, Return at the end; then the focus
    // goes back to the tab.
    static void typeInto(QLineEdit* edit, const QString& text, QWidget* away)
    {
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        away->setFocus();
        QCoreApplication::processEvents();
    }
};

TEST_F(MainWindowTextAndDoubleFieldsAgainstFirmware, TypedTextAndPairValuesReachTheDeviceAndThePollShowsThem)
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

    int polls = 0;
    QObject::connect(management.get(), &CAppManagement::signalNewParameterInformation, window.get(),
                     [&](CAppParamValList list) {
                         if (list.getListKind() == 0)
                             ++polls;
                     });
    const auto afterNextPoll = [&](const std::function<bool()>& condition) {
        return pcWaitFor([&] {
            const int seen = polls;
            return condition() && pcWaitFor([&] { return polls > seen; }, 5000) && condition();
        }, 15000);
    };

    QTest::mouseClick(connectButton, Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->stateGui().getStateLayerThree() == kStateLayerThreeOperate; }, 30000))
        << generator->text();
    ASSERT_NO_FATAL_FAILURE(showTask(CGuiMainTaskInfo::kTaskOperate));
    auto* operate = qobject_cast<C_UiTabDynamic*>(window->tabMap().value(0));
    ASSERT_NE(operate, nullptr);
    window->taskInfo(CGuiMainTaskInfo::kTaskOperate)->m_pTabWidget->setCurrentWidget(operate);

    CGuiWidgetTextInput* text = nullptr;
    CGuiWidgetDoubleParameterOutputField* output = nullptr;
    CGuiWidgetDoubleParameterInputField* input = nullptr;
    for (CGuiAbstractWidget* widget : operate->getWidgetMap()) {
        if (auto* t = qobject_cast<CGuiWidgetTextInput*>(widget))
            text = t;
        if (auto* o = qobject_cast<CGuiWidgetDoubleParameterOutputField*>(widget))
            output = o;
        if (auto* i = qobject_cast<CGuiWidgetDoubleParameterInputField*>(widget))
            input = i;
    }
    ASSERT_TRUE(text && output && input);
    EXPECT_EQ(text->getAppStorageParameter()->getId(), kFieldsTextParam);
    EXPECT_EQ(output->getAppStorageParameter()->getId(), kFieldsActualHigh);
    EXPECT_EQ(input->getAppStorageParameter()->getId(), kFieldsNominalHigh);
    EXPECT_FALSE(text->lineEdit()->accessibleName().isEmpty());
    EXPECT_FALSE(output->valueLabel()->accessibleName().isEmpty());
    EXPECT_FALSE(input->spinBox()->lineEdit()->accessibleName().isEmpty());

    // Control taken: the inputs open.
    QTest::mouseClick(window->controlButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->generatorStatus().isControlActive(); }, 10000));
    ASSERT_TRUE(pcWaitFor([&] { return text->isEnabled() && input->isEnabled(); }, 10000));
    // The device's values shown before anything is typed.
    ASSERT_TRUE(afterNextPoll([&] { return text->lineEdit()->text() == readText(kFieldsTextParam); }))
        << text->lineEdit()->text().toStdString();
    ASSERT_TRUE(afterNextPoll([&] { return output->valueLabel()->text() == QString::number(readPair(kFieldsActualHigh)); }))
        << output->valueLabel()->text().toStdString();
    shot("fields_control_taken");

    // The text input: one write, the device's value after the next poll.
    const QString name = QStringLiteral("Update_2026-12.tar.bz2");
    ASSERT_NE(readText(kFieldsTextParam), name);
    typeInto(text->lineEdit(), name, operate);
    EXPECT_EQ(readText(kFieldsTextParam), name); // written inside the Return
    ASSERT_TRUE(afterNextPoll([&] { return text->lineEdit()->text() == name; }));
    shot("fields_text_written");

    // The double input: both halves of 196613 = 3:5 reach the device.
    const quint32 entered = (3u << 16) | 5u;
    typeInto(input->spinBox()->lineEdit(), QString::number(entered), operate);
    EXPECT_EQ(readDeviceWord(kFieldsNominalHigh), 3);
    EXPECT_EQ(readDeviceWord(kFieldsNominalHigh + 1), 5);
    ASSERT_TRUE(afterNextPoll([&] { return input->spinBox()->lineEdit()->text() == QString::number(entered); }))
        << input->spinBox()->lineEdit()->text().toStdString();
    // The output pair still shows what two single reads give.
    ASSERT_TRUE(afterNextPoll([&] { return output->valueLabel()->text() == QString::number(readPair(kFieldsActualHigh)); }))
        << output->valueLabel()->text().toStdString();
    shot("fields_pair_written");
    EXPECT_EQ(reports.count(TOOL_ERROR_GUI_UNEXPECTED_VALUE), 0) << reports.detailsOf(TOOL_ERROR_GUI_UNEXPECTED_VALUE).toStdString();
    EXPECT_EQ(reports.count(TOOL_ERROR_GUI_NOT_WRITEABLE), 0);
}
} // namespace
