// The trending road that the window tests take on any backend: auto-save
// every 2 s switched on with its check box, a time limit of 10 s typed, the
// recording started with its button and run until the limit stops it; then
// the file of the recording checked against the recorded rows.
#pragma once

#include "Pkg_Com/Pkg_ComProtocols/Pkg_ComProtocolAsip/C_ComDataLog.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotter.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuTrending/C_UiDataVisuTrendingTab.h"
#include "testsupport/PcWaitFor.h"
#include "testsupport/PlainCsvReader.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

// The shown tab records; `file` receives the name of its auto-save file.
inline void trendingRecordTenSecondsWithAutoSave(C_UiDataVisuTrendingTab* tab, QString* file)
{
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
    *file = tab->getAutoSaveFileName();
    ASSERT_FALSE(file->isEmpty());
    ASSERT_TRUE(pcWaitFor([&] { return QFile::exists(*file); }, 5000)) << "the first auto-save after 2 s";
    ASSERT_TRUE(pcWaitFor([&] { return !tab->isRecording(); }, 30000));
}

// The file holds the two channels of tab 500 with their units and every
// recorded row (about 20 at 0.5 s over 10 s).
inline void trendingExpectFileOfTheRecording(const C_UiDataVisuTrendingTab* tab, const QString& file)
{
    const C_ComDataLog* log = tab->getDataLog();
    ASSERT_EQ(log->m_channels.size(), 2);
    // (a sanitizer build ticks slower: the floor follows the test time scale)
    EXPECT_GE(log->m_timeStamps.size(), static_cast<int>(18 * 1000 / scaledMs(1000)));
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
}
