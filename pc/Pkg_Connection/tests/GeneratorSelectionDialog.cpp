// The generator selection dialog offscreen, on a model built here: one row
// per device entry (a second key adds none, a device without level texts
// gets none), sorted by description; the level delegate's editor; the record
// and the state request on OK, nothing on Cancel; a second list and an
// empty definition leave OK with nothing to send.
#include "Pkg_Connection/CGuiDialogGeneratorSelection.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include "ConnectionReportRecorder.h"
#include "ConnectionTestModel.h"
#include "testsupport/TestTextCatalog.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

namespace {

class GeneratorSelectionDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testTextsClear();
        // Map order (key text order) differs from description order.
        model.addDevice({"14"}, 14, "Zeta", {{"1.0.0", {1, 2, 3, 5}}, {"1.1.0", {4}}});
        model.addDevice({"21", "22"}, 21, "Alpha", {{"2.0.0", {7}}});
        model.addDevice({"30"}, 30, "Mid", {{"3.0.0", {}}});
        model.addDevice({"31"}, -1, "Beta", {{"4.0.0", {2}}});
        dialog = std::make_unique<CGuiDialogGeneratorSelection>();
        table = dialog->findChild<QTableView*>("m_pTableViewDevList");
        ok = dialog->findChild<QPushButton*>("m_pPushButtonOk");
        cancel = dialog->findChild<QPushButton*>("m_pPushButtonCancel");
    }
    void TearDown() override { testTextsClear(); }

    QStringList column(int col) const
    {
        QStringList texts;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            texts << table->model()->index(row, col).data().toString();
        return texts;
    }
    // Clicks a row as the user does: current index, then the clicked signal.
    void clickRow(int row)
    {
        const QModelIndex index = table->model()->index(row, 0);
        table->setCurrentIndex(index);
        emit table->clicked(index);
    }

    ConnectionTestModel model;
    std::unique_ptr<CGuiDialogGeneratorSelection> dialog;
    QTableView* table = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};

TEST_F(GeneratorSelectionDialog, RowsAreTheDevicesSortedWithTheirLastLevelText)
{
    ConnectionReportRecorder recorder;
    dialog->setDeviceList(model.definition());
    QCoreApplication::processEvents();
    EXPECT_EQ(column(0), QStringList({"Alpha", "Beta", "Zeta"}));
    EXPECT_EQ(column(1), QStringList({"7", "2", "4"}));
    EXPECT_EQ(table->model()->index(2, 1).data(kGeneratorRoleLevelTexts).toStringList(),
              QStringList({"1-3, 5", "4"}));
    EXPECT_EQ(table->model()->index(2, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    EXPECT_EQ(table->model()->index(0, 0).data(kGeneratorRoleDevType).toInt(), 21);
    // Device type -1 is refused and reported; the row keeps type 0.
    EXPECT_EQ(table->model()->index(1, 0).data(kGeneratorRoleDevType).toInt(), 0);
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports.at(0).code, TOOL_ERROR_GUI_GENERATOR_TYPE);
    EXPECT_FALSE(ok->isEnabled());
}

TEST_F(GeneratorSelectionDialog, DelegateOffersTheLevelTextsAndWritesTheChoice)
{
    dialog->setDeviceList(model.definition());
    const QModelIndex levelIndex = table->model()->index(2, 1);
    CGuiIlListDelegate delegate;
    QWidget host;
    std::unique_ptr<QWidget> editor(delegate.createEditor(&host, QStyleOptionViewItem(), levelIndex));
    auto* box = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), QString("1-3, 5"));
    delegate.setEditorData(box, levelIndex);
    EXPECT_EQ(box->currentText(), QString("4"));
    box->setCurrentIndex(0);
    delegate.setModelData(box, table->model(), levelIndex);
    EXPECT_EQ(levelIndex.data().toString(), QString("1-3, 5"));
    // An index without a model gives an empty editor.
    std::unique_ptr<QWidget> empty(delegate.createEditor(&host, QStyleOptionViewItem(), QModelIndex()));
    EXPECT_EQ(qobject_cast<QComboBox*>(empty.get())->count(), 0);
}

TEST_F(GeneratorSelectionDialog, OkSendsTheRowsRecordAndRequestsTheDemoConnection)
{
    struct Case {
        int row;
        const char* levelText; // null: keep the shown text
        int devType;
        int level;
        const char* description;
    };
    const Case cases[] = {
        {2, nullptr, 14, 4, "Zeta"}, {2, "1-3, 5", 14, 5, "Zeta"}, {0, nullptr, 21, 7, "Alpha"},
        {0, "none", 21, 0, "Alpha"}, {1, nullptr, 0, 2, "Beta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        auto fresh = std::make_unique<CGuiDialogGeneratorSelection>();
        fresh->setDeviceList(model.definition());
        table = fresh->findChild<QTableView*>("m_pTableViewDevList");
        ok = fresh->findChild<QPushButton*>("m_pPushButtonOk");
        // A header click reverses the order; each row still sends its own record.
        table->sortByColumn(0, Qt::DescendingOrder);
        const int row = table->model()->rowCount() - 1 - c.row;
        if (c.levelText)
            table->model()->setData(table->model()->index(row, 1), QLatin1String(c.levelText));
        QSignalSpy records(fresh.get(), &CGuiDialogGeneratorSelection::signalSetSelectedDevInfo);
        QSignalSpy states(fresh.get(), &CGuiDialogGeneratorSelection::signalRequestStateChange);
        clickRow(row);
        ASSERT_TRUE(ok->isEnabled());
        ok->click();
        ASSERT_EQ(records.count(), 1);
        const CComDeviceInfo sent = records.at(0).at(0).value<CComDeviceInfo>();
        EXPECT_EQ(sent.devType, c.devType);
        EXPECT_EQ(sent.il, c.level);
        EXPECT_EQ(sent.description, QLatin1String(c.description));
        EXPECT_EQ(sent.additionalId, kGeneratorSelectionAdditionalId);
        ASSERT_EQ(states.count(), 1);
        EXPECT_EQ(states.at(0).at(0).toInt(), kStateLayerTwoConnectDemo);
        EXPECT_EQ(fresh->result(), QDialog::Accepted);
    }
}

TEST_F(GeneratorSelectionDialog, CancelAndStaleRowsSendNothing)
{
    QSignalSpy records(dialog.get(), &CGuiDialogGeneratorSelection::signalSetSelectedDevInfo);
    QSignalSpy states(dialog.get(), &CGuiDialogGeneratorSelection::signalRequestStateChange);
    dialog->setDeviceList(model.definition());
    clickRow(1);
    ASSERT_TRUE(ok->isEnabled());
    cancel->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(ok->isEnabled());

    // A second list replaces the table; the old current row is gone.
    clickRow(1);
    ConnectionTestModel other;
    other.addDevice({"5"}, 5, "Only", {{"1.0.0", {1}}});
    dialog->setDeviceList(other.definition());
    EXPECT_EQ(column(0), QStringList({"Only"}));
    EXPECT_FALSE(ok->isEnabled());
    dialog->slotSendDevInfo();
    // An empty definition: no rows, OK stays off.
    ConnectionTestModel none;
    none.addDevice({"6"}, 6, "NoLevels", {});
    dialog->setDeviceList(none.definition());
    EXPECT_EQ(table->model()->rowCount(), 0);
    dialog->slotCheckIndex(QModelIndex());
    EXPECT_FALSE(ok->isEnabled());
    dialog->slotSendDevInfo();
    EXPECT_EQ(records.count(), 0);
    EXPECT_EQ(states.count(), 0);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

} // namespace
