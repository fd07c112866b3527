// The fingerprint tab (911) in the main window, as a real window under a
// display, against the running ctrl_generator on the generator's test board
// (a delivered generator, which reports no fault of its own): on the
// diagnosis page a master file is made from the device and passes the
// comparison; one parameter changed through the backend fails the next
// comparison on its row alone. A screenshot of each verdict. The control
// button, greyed while the tab is shown, says why in its tool tip, shown
// on a real hover.
#include "BoardWindowFixture.h"
#include "MainWindowTestSupport.h"

#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticFingerprint_Gui.h"
#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"
#include "Source_Com/CComVariant.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/RealMouse.h"
#include "testsupport/WindowTestSupport.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

using namespace mainwindowtest;

namespace {

constexpr int kChangedParameter = 5100; // a user parameter of the shipped template

// Stands in for the tab's two dialogs: the file chooser and the information box are replaced by
// lambdas for the length of a test, so saving a master file needs no answer from a user. The
// chooser hands out masterFile, and each box shown leaves one entry in saved. Both hooks are set
// on the tab's class rather than on an object, so they can be in place before any window exists.
class FingerprintTabAgainstFirmware : public BoardWindowFixture
{
protected:
    void SetUp() override
    {
        // A fatal assertion in the base only returns from the base's own SetUp; the macro makes
        // this one stop as well.
        ASSERT_NO_FATAL_FAILURE(BoardWindowFixture::SetUp());
        masterFile = folder.filePath("approved-master.fsd");
        // Only the request to save a master file gets a path. Other kinds get an empty string,
        // which is why the test types the path for the comparison into the line edit.
        C_UiTabStaticFingerprint::setFileChooser(
            [this](int kind, QWidget*, const QString&, const QString&, const QString&) {
                return kind == C_UiTabStaticFingerprint::e_dk_saveMasterFile ? masterFile : QString();
            });
        // The detail lines of one message are joined without a separator, so one box is one entry
        // in saved.
        C_UiTabStaticFingerprint::setInformationBox(
            [this](QWidget*, const CGuiMessage& message) { saved << message.getDetails().join(QString()); });
    }
    void TearDown() override
    {
        // Both lambdas hold this fixture's pointer, so they are taken out while the fixture still
        // exists; a later call would otherwise reach a destroyed object.
        C_UiTabStaticFingerprint::setFileChooser({});
        C_UiTabStaticFingerprint::setInformationBox({});
        BoardWindowFixture::TearDown();
    }
    void shot(const char* name)
    {
        // Pending events are handled first so that the picture shows the latest state.
        QCoreApplication::processEvents();
        const QString file = windowtest::saveScreenshot(window.get(), name);
        if (!qEnvironmentVariableIsEmpty("KM_SCREENSHOT_DIR")) {
            EXPECT_FALSE(file.isEmpty()) << name;
        }
    }
    // The parameter numbers listed in one result table, in row order, taken from column 2 without
    // surrounding blanks. The table argument must be the object name of a QTableView under the
    // tab.
    QStringList failedIds(C_UiTab* tab, const char* table) const
    {
        QStringList ids;
        auto* view = tab->findChild<QTableView*>(QLatin1String(table));
        // A hidden table counts as no failed rows, whatever its model still holds. isHidden() asks
        // about the table itself, whereas isVisible() would also be false when only a parent is
        // not shown.
        if (view->isHidden())
            return ids;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            ids << view->model()->index(row, 2).data().toString().trimmed();
        return ids;
    }

    QString masterFile;
    QStringList saved;
};

} // namespace

TEST_F(FingerprintTabAgainstFirmware, MasterFromTheDevicePassesAndOneChangedValueFails)
{
    ReportLog reports;
    // Confirms the log-on dialog as it stands and reports any other modal as not answered. The
    // slot is called by name, which works whatever its access level.
    reports.answer = [](QWidget* modal) {
        auto* logon = qobject_cast<CGuiDialogUserRoleLogon*>(modal);
        if (!logon)
            return false;
        QMetaObject::invokeMethod(logon, "slotBtnOkClicked");
        return true;
    };
    makeWindow();
    window->slotSetStateGui(disconnectedState(kStateLayerTwoInit));
    // The frame's pointer is tested first because the condition is polled and may run before the
    // frame exists.
    ASSERT_TRUE(pcWaitFor([&] { return window->frameStartup() && window->frameStartup()->isVisible(); }));
    const QList<QPushButton*> startButtons = window->frameStartup()->findChildren<QPushButton*>();
    ASSERT_FALSE(startButtons.isEmpty());
    ASSERT_TRUE(pcWaitFor([&] { return startButtons.first()->isEnabled(); }, 15000));
    QTest::mouseClick(startButtons.first(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->stateGui().getStateLayerThree() == kStateLayerThreeOperate; }, 30000))
        << output();
    ASSERT_TRUE(board.systemReadyPrinted()) << output();

    ASSERT_NO_FATAL_FAILURE(showTask(CGuiMainTaskInfo::kTaskDiagnosis));
    QTabWidget* tabs = window->taskInfo(CGuiMainTaskInfo::kTaskDiagnosis)->m_pTabWidget;
    // A missing entry and a tab of another class both end as null here, so the next assertion
    // covers both.
    auto* tab = qobject_cast<C_UiTabStaticFingerprint*>(window->tabMap().value(911));
    ASSERT_NE(tab, nullptr);
    ASSERT_GE(tabs->indexOf(tab), 0) << "911 stands on the diagnosis page";
    tabs->setCurrentWidget(tab);
    QCoreApplication::processEvents();

    // A master file of the device as it stands.
    QTest::mouseClick(tab->findChild<QPushButton*>("m_pButtonCreateMasterFile"), Qt::LeftButton);
    // Comparing the whole list also demands that exactly one box was shown.
    ASSERT_EQ(saved, QStringList({"File saved as " + masterFile})) << reports.messages.size();
    EXPECT_TRUE(tab->checkAuthCode(masterFile, C_UiTabStaticFingerprint::kAuthCodeMatches));
    const auto* device = tab->findChild<QTableView*>("m_pTableViewDeviceInfo");
    EXPECT_EQ(device->model()->index(0, 0).data().toString(), "2") << "the connected device's type";

    tab->findChild<QLineEdit*>("m_pLineEditFilePath")->setText(masterFile);
    auto* compare = tab->findChild<QPushButton*>("m_pButtonCompare");
    QTest::mouseClick(compare, Qt::LeftButton);
    auto* verdict = tab->findChild<QLabel*>("m_pLabelResultColored");
    EXPECT_TRUE(verdict->isVisible());
    EXPECT_EQ(verdict->text(), CGuiTextHandler::getInstance()->getText("TOOL_FINGERPRINT_LABEL_RESULT_PASSED"));
    EXPECT_TRUE(failedIds(tab, "m_pTableViewServiceParameters").isEmpty());
    EXPECT_TRUE(failedIds(tab, "m_pTableViewUserParameters").isEmpty());
    shot("fingerprint_tab_911_passed");

    // One value changed on the device (control taken on another tab).
    tabs->setCurrentIndex(tabs->indexOf(tab) == 0 ? 1 : 0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(pcWaitFor([&] { return window->controlButton()->isEnabled(); }, 10000));
    QTest::mouseClick(window->controlButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->generatorStatus().isControlActive(); }, 10000));
    const qint64 before = readDeviceWord(kChangedParameter);
    ASSERT_GE(before, 0);
    // The new value must differ from the present one, or the comparison would still pass: 20
    // becomes 33, while 33 becomes 34.
    const quint32 changed = before == 33 ? 34 : 33;
    ASSERT_TRUE(comIsSuccess(CAppManagement::s_pBackend->writeParameter(
        CComParamVal(kChangedParameter, 1, CComVariant(changed, CComVariant::uint16), 0))));
    // Reading back proves that the device holds the new value before the comparison relies on it.
    ASSERT_EQ(readDeviceWord(kChangedParameter), changed);

    tabs->setCurrentWidget(tab);
    // "Release control" greyed on this tab, and its tool tip says why.
    QToolButton* control = window->controlButton();
    const QString why = CGuiTextHandler::getInstance()->getText("TOOL_TOOLTIP_CONTROL_FINGERPRINT");
    // A placeholder text would be the same on both sides of the tool tip comparison below and let
    // it pass, so it is ruled out first.
    EXPECT_FALSE(why.startsWith("#!")) << "the shipped catalogue holds the tool tip";
    EXPECT_TRUE(control->isChecked());
    EXPECT_EQ(control->text(), CGuiTextHandler::getInstance()->getText("TOOL_LABEL_RELEASE_CONTROL"));
    EXPECT_FALSE(control->isEnabled());
    EXPECT_EQ(control->toolTip(), why);
    // (Qt shows tool tips in the active window)
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(realmouse::moveTo(control));
    // The text is checked along with the visibility, since a tip of another widget could be
    // showing.
    EXPECT_TRUE(pcWaitFor([&] { return QToolTip::isVisible() && QToolTip::text() == why; }, 10000))
        << QToolTip::text().toStdString();
    QWidget* tip = nullptr;
    // Qt's tip label is a private class, so it is found among the top-level widgets by its class
    // name.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->inherits("QTipLabel") && top->isVisible())
            tip = top;
    }
    ASSERT_NE(tip, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tip));
    QCoreApplication::processEvents();
    const QByteArray screenshots = qgetenv("KM_SCREENSHOT_DIR");
    // The whole screen is grabbed because the tip is a window of its own and would be absent from
    // a picture of the main window.
    if (!screenshots.isEmpty()) {
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
            QDir(QString::fromLocal8Bit(screenshots)).filePath("screen_fingerprint_tab_release_control_tip.png"),
            "PNG"));
    }
    QToolTip::hideText();
    // The line edit still holds the path of the master file made before the write, so the old
    // value is compared with the new one.
    QTest::mouseClick(compare, Qt::LeftButton);
    EXPECT_EQ(verdict->text(), CGuiTextHandler::getInstance()->getText("TOOL_FINGERPRINT_LABEL_RESULT_FAILED"));
    EXPECT_TRUE(failedIds(tab, "m_pTableViewServiceParameters").isEmpty());
    // List equality allows a single row, 5100, so any further deviation fails the test too.
    EXPECT_EQ(failedIds(tab, "m_pTableViewUserParameters"), QStringList({QString::number(kChangedParameter)}));
    auto* rows = tab->findChild<QTableView*>("m_pTableViewUserParameters")->model();
    // values as the comparison sees them: three decimals
    EXPECT_EQ(rows->index(0, 4).data().toString().trimmed(), QString::number(before) + ".000");
    EXPECT_EQ(rows->index(0, 5).data().toString().trimmed(), QString::number(changed) + ".000");
    EXPECT_TRUE(tab->findChild<QPushButton*>("m_pButtonSaveResults")->isEnabled());
    shot("fingerprint_tab_911_failed");

    // Another tab: the button back, without the tool tip.
    tabs->setCurrentIndex(tabs->indexOf(tab) == 0 ? 1 : 0);
    QCoreApplication::processEvents();
    // Control was never released, so the button must be usable again as soon as the fingerprint
    // tab is left.
    EXPECT_TRUE(control->isEnabled());
    EXPECT_TRUE(control->toolTip().isEmpty()) << control->toolTip().toStdString();
}
