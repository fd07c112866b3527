// What the window tests of the software update share on any backend: the
// update archive packed with tar, the rows of a version table as text, and
// the road to the update page with control taken.
#pragma once

#include "Pkg_SoftwareUpdate/CGuiFrameSoftwareUpdate.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "Source_Gui/MainWindow/CGuiMainWindow.h"
#include "testsupport/PcWaitFor.h"

#include <QAbstractItemModel>
#include <QProcess>
#include <QStackedWidget>
#include <QStringList>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

// Packs `entries` of `folder` into the bzip2-compressed tar file `archive`.
inline bool updateTarBz(const QString& archive, const QString& folder, const QStringList& entries)
{
    QProcess tar;
    tar.start("tar", QStringList{"-cjf", archive, "-C", folder} + entries);
    return tar.waitForFinished(30000) && tar.exitStatus() == QProcess::NormalExit && tar.exitCode() == 0;
}

// The rows of a version table as "name=value", joined by ";".
inline QString versionTableText(QTableView* table)
{
    QStringList rows;
    const QAbstractItemModel* model = table ? table->model() : nullptr;
    for (int row = 0; model && row < model->rowCount(); ++row)
        rows << model->index(row, 0).data().toString() + "=" + model->index(row, 1).data().toString();
    return rows.join(';');
}

// Takes control and opens the update page, whose device table shows
// `level`; Browse usable, Start not.
inline void openSoftwareUpdatePage(CGuiMainWindow* window, qint64 level, CGuiFrameSoftwareUpdate** frameOut)
{
    QTest::mouseClick(window->controlButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->generatorStatus().isControlActive(); }, 10000));
    auto* task = window->findChild<QToolButton*>(
        QStringLiteral("toolButton_%1").arg(CGuiMainTaskInfo::kTaskSoftwareUpdate));
    ASSERT_NE(task, nullptr);
    ASSERT_TRUE(pcWaitFor([&] { return task->isEnabled(); }));
    QTest::mouseClick(task, Qt::LeftButton);
    CGuiFrameSoftwareUpdate* frame = window->frameSoftwareUpdate();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(pcWaitFor([&] { return window->stackedWidget()->currentWidget() == frame; }));
    ASSERT_TRUE(pcWaitFor([&] {
        return versionTableText(frame->deviceTable()).contains(QString("Integration level=%1").arg(level));
    })) << versionTableText(frame->deviceTable()).toStdString();
    EXPECT_TRUE(frame->browseButton()->isEnabled());
    EXPECT_FALSE(frame->startButton()->isEnabled());
    *frameOut = frame;
}
