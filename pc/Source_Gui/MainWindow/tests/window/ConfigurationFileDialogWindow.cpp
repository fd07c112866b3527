// The configuration tab's file dialog as a real window under the main
// window's style sheet: opened the way the tab opens it (save and load),
// its folder box shows its text, its tool buttons keep about the size they
// ask for, and the header of its file list shows each column's title; a
// screenshot of each.
#include "MainWindowTestSupport.h"
#include "Source_App/CAppParameterConfigurationHandling.h"
#include "Source_Com/CComDeviceIdentification.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QToolButton>
#include <QTreeView>

#include <functional>

#include <gtest/gtest.h>

using namespace mainwindowtest;

namespace {

struct DialogCase
{
    const char* name;
    CAppParameterConfigurationHandling::E_FileChoice choice;
};

// Checks the dialog once it is on the screen, then cancels it.
void checkShown(QFileDialog* dialog, const DialogCase& c, bool* seen)
{
    *seen = true;
    QCoreApplication::processEvents();
    auto* lookIn = dialog->findChild<QComboBox*>(QStringLiteral("lookInCombo"));
    EXPECT_NE(lookIn, nullptr) << c.name;
    if (lookIn) {
        const QString text = lookIn->currentText();
        EXPECT_FALSE(text.isEmpty()) << c.name;
        EXPECT_GE(lookIn->width(), lookIn->fontMetrics().horizontalAdvance(text) + lookIn->iconSize().width())
            << c.name << " folder box " << lookIn->width() << " px for '" << text.toStdString() << "'";
    }
    const QList<QToolButton*> buttons = dialog->findChildren<QToolButton*>();
    EXPECT_FALSE(buttons.isEmpty()) << c.name;
    for (QToolButton* button : buttons) {
        if (!button->isVisible())
            continue;
        const QSize hint = button->sizeHint();
        EXPECT_LE(button->width(), hint.width() + 8) << c.name << " " << button->objectName().toStdString();
        EXPECT_LE(button->height(), hint.height() + 8) << c.name << " " << button->objectName().toStdString();
    }
    auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    EXPECT_NE(list, nullptr) << c.name;
    if (list) {
        QHeaderView* header = list->header();
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i))
                continue;
            const QString title = header->model()->headerData(i, Qt::Horizontal).toString();
            // The section's text, its padding and the sort arrow's room.
            const int needed = header->fontMetrics().horizontalAdvance(title) + 16;
            EXPECT_GE(header->sectionSize(i), needed) << c.name << " column '" << title.toStdString() << "'";
        }
        // Size, type and date of every listed file show in full.
        const QAbstractItemModel* model = list->model();
        // The folder is read in the background.
        EXPECT_TRUE(pcWaitFor([&] { return model->rowCount(list->rootIndex()) > 0; })) << c.name;
        QCoreApplication::processEvents();
        for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
            for (int column = 1; column < header->count(); ++column) {
                if (header->isSectionHidden(column))
                    continue;
                const QString text = model->index(row, column, list->rootIndex()).data().toString();
                EXPECT_GE(header->sectionSize(column), list->fontMetrics().horizontalAdvance(text) + 4)
                    << c.name << " row " << row << " '" << text.toStdString() << "'";
                EXPECT_LE(header->sectionViewportPosition(column) + header->sectionSize(column),
                          list->viewport()->width())
                    << c.name << " column " << column << " outside the list";
            }
        }
    }
    windowtest::saveScreenshot(dialog, c.name);
    dialog->reject();
}

TEST(ConfigurationFileDialogWindow, DialogKeepsItsOwnMetricsUnderTheWindowsStyleSheet)
{
    windowtest::QtWarningGuard warnings;
    ASSERT_TRUE(copyData());
    ReportLog reports;
    FakeWindowManagement management;
    CGuiMainWindow window(&management);
    window.show();
    ASSERT_TRUE(reachStartFrame(window, management));
    // A saved configuration in the folder the dialog starts in (the test's
    // temporary home and current folder, made by the test main), so that
    // the list shows a size and a date.
    QFile saved(QDir::current().filePath(QStringLiteral("saved-configuration.xml")));
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    saved.write(QByteArray(364, ' '));
    saved.close();
    const DialogCase cases[] = {
        {"configuration_file_dialog_save", CAppParameterConfigurationHandling::e_fc_Save},
        {"configuration_file_dialog_load", CAppParameterConfigurationHandling::e_fc_Open},
    };
    for (const DialogCase& c : cases) {
        bool seen = false;
        // The report log's timer finds the modal dialog on the screen.
        reports.answer = [&c, &seen](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (dialog && !seen)
                checkShown(dialog, c, &seen);
            return dialog != nullptr;
        };
        CAppParameterConfigurationHandling handler;
        CComDeviceInfo device{};
        if (c.choice == CAppParameterConfigurationHandling::e_fc_Save)
            EXPECT_TRUE(handler.writeConfigurationFile({}, device).isEmpty()) << c.name;
        else
            EXPECT_TRUE(handler.readConfigurationFile(device).isEmpty()) << c.name;
        EXPECT_TRUE(seen) << c.name;
    }
}

} // namespace
