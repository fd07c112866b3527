// The trending tab in the real window under a display, against the running
// ctrl_generator: connected and logged on as a user does, the data
// visualisation page opened, auto-save every 2 s switched on with its check
// box, a time limit of 10 s typed, and the two channels of the shipped
// definition's tab 500 recorded until the limit stops the recording. The
// auto-save file holds the channels with their units and every recorded
// row. A screenshot of the recorded plot.
#include "FirmwareWindowFixture.h"
#include "MainWindowTestSupport.h"

#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotter.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuTrending/C_UiDataVisuTrendingTab.h"
#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "testsupport/PlainCsvReader.h"
#include "testsupport/WindowTestSupport.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace mainwindowtest;

namespace {

class TrendingTabAgainstFirmware : public FirmwareWindowFixture
{
};

TEST_F(TrendingTabAgainstFirmware, TwoChannelsRecordedForTenSecondsWithAutoSaveEveryTwoSeconds)
{
    ReportLog reports;
    reports.answer = [](QWidget* modal) {
        auto* logon = qobject_cast<CGuiDialogUserRoleLogon*>(modal);
        if (!logon)
            return false;
        QMetaObject::invokeMethod(logon, "slotBtnOkClicked");
        return true;
    };
    writeEthernetInterface();
    makeWindow();
    window->slotSetStateGui(disconnectedState(kStateLayerTwoInit));
    ASSERT_TRUE(pcWaitFor([&] { return window->frameStartup() && window->frameStartup()->isVisible(); }));
    QPushButton* connectButton = window->frameStartup()->findChildren<QPushButton*>().value(0);
    ASSERT_NE(connectButton, nullptr);
    ASSERT_TRUE(pcWaitFor([&] { return connectButton->isEnabled(); }));
    QTest::mouseClick(connectButton, Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->stateGui().getStateLayerThree() == kStateLayerThreeOperate; }, 30000))
        << generator->text();

    auto* tab = qobject_cast<C_UiDataVisuTrendingTab*>(window->tabMap().value(CGuiMainWindow::kTabTrending));
    ASSERT_NE(tab, nullptr);
    QTest::mouseClick(
        window->findChild<QToolButton*>(QStringLiteral("toolButton_%1").arg(CGuiMainTaskInfo::kTaskDataVisualization)),
        Qt::LeftButton);
    auto* tabs = qobject_cast<QTabWidget*>(tab->parentWidget() ? tab->parentWidget()->parentWidget() : nullptr);
    if (tabs)
        tabs->setCurrentWidget(tab);
    ASSERT_TRUE(pcWaitFor([&] { return tab->isVisible(); }));
    ASSERT_EQ(tab->getPlotter()->getSelectedChannels().size(), 2);

    auto* autoSaveBox = tab->findChild<QCheckBox*>(QStringLiteral("m_pCheckBoxAutoSaveTime"));
    auto* autoSaveTime = tab->findChild<QDoubleSpinBox*>(QStringLiteral("m_pSpinBoxAutoSaveTime"));
    auto* limitBox = tab->findChild<QCheckBox*>(QStringLiteral("m_pCheckBoxTimeLimit"));
    auto* limit = tab->findChild<QLineEdit*>(QStringLiteral("m_pLineEditTimeLimit"));
    auto* start = tab->findChild<QPushButton*>(QStringLiteral("m_pButtonStart"));
    ASSERT_TRUE(autoSaveBox && autoSaveTime && limitBox && limit && start);
    QTest::mouseClick(autoSaveBox, Qt::LeftButton);
    ASSERT_TRUE(autoSaveTime->isEnabled());
    autoSaveTime->setValue(2.0);
    EXPECT_EQ(tab->getAutoSaveTimer()->interval(), 2000);
    QTest::mouseClick(limitBox, Qt::LeftButton);
    ASSERT_TRUE(limit->isEnabled());
    limit->setFocus();
    limit->selectAll();
    QTest::keyClicks(limit, QStringLiteral("000010"));
    QTest::keyClick(limit, Qt::Key_Return);
    ASSERT_EQ(tab->getTimeLimit(), 10);

    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(tab->isRecording());
    const QString file = tab->getAutoSaveFileName();
    ASSERT_FALSE(file.isEmpty());
    ASSERT_TRUE(pcWaitFor([&] { return QFile::exists(file); }, 5000)) << "the first auto-save after 2 s";
    ASSERT_TRUE(pcWaitFor([&] { return !tab->isRecording(); }, 30000)) << generator->text();
    QCoreApplication::processEvents();
    windowtest::saveScreenshot(window.get(), "trending_firmware_recorded");

    const C_ComDataLog* log = tab->getDataLog();
    ASSERT_EQ(log->m_channels.size(), 2);
    EXPECT_GE(log->m_timeStamps.size(), 18);
    EXPECT_LE(log->m_timeStamps.size(), 23);
    const QList<QStringList> rows = plainCsvReadFile(file);
    int heading = -1;
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).value(2) == QStringLiteral("Actual value PI (digits)"))
            heading = i;
    ASSERT_GE(heading, 0);
    EXPECT_EQ(rows.at(heading).mid(2, 2),
              (QStringList{QStringLiteral("Actual value PI (digits)"), QStringLiteral("Actual value PR (digits)")}));
    EXPECT_EQ(rows.size() - heading - 1, log->m_timeStamps.size()) << "every recorded row in the file";
    EXPECT_TRUE(reports.messages.isEmpty()) << reports.messages.value(0).getText().toStdString();
}

} // namespace
