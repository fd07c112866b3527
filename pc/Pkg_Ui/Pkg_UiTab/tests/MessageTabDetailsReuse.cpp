// Each message tab keeps one details window for its life: a hundred
// activated rows of a hundred messages fill the same window, each with its
// own message, whatever the message before it showed.
#include "Pkg_Language/CGuiDialogMessage.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticMessageHistory.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticPendingMessages.h"
#include "fakes/TabFakeMessageManagement.h"
#include "testsupport/TestTextCatalog.h"

#include <QLabel>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

namespace {

template <class Tab>
void checkOneDetailsWindowForAHundredRows()
{
    testTextsSetDevMsg(61101, "Fan %2 stopped", "Less cooling", "Dust", {"Clean the fan"});
    testTextsSetDevMsg(61102, "Door open");
    QWidget window;
    auto* tab = new Tab(&window);
    CComMessageList list;
    for (int i = 0; i < 100; ++i)
        list.addMessage(tabFakeMessage(1 + i % 3, 61101 + i % 2, quint64(1000 + i), i));
    tab->slotShowMessages(list);
    auto* table = tab->template findChild<QTableView*>(QStringLiteral("m_pTableView"));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->model()->rowCount(), 100);
    CGuiDialogMessage* first = nullptr;
    for (int row = 0; row < 100; ++row) {
        emit table->activated(table->model()->index(row, 0));
        CGuiDialogMessage* dialog = tab->detailDialog();
        ASSERT_NE(dialog, nullptr);
        if (!first)
            first = dialog;
        ASSERT_EQ(dialog, first) << row;
        ASSERT_TRUE(dialog->isVisible());
        const QString number = dialog->findChild<QLabel*>("m_pLabelIdValue")->text();
        const QString effect = dialog->findChild<QLabel*>("labelTextEffect")->text();
        // the entry of the row's own number, nothing of the row before
        EXPECT_EQ(effect, number == "61101" ? "Less cooling" : "") << row;
        dialog->hide();
    }
    EXPECT_EQ(window.findChildren<CGuiDialogMessage*>().size(), 1);
    testTextsClear();
}

TEST(MessageTabDetailsReuse, PendingTabKeepsOneWindow)
{
    checkOneDetailsWindowForAHundredRows<C_UiTabStaticPendingMessages>();
}

TEST(MessageTabDetailsReuse, HistoryTabKeepsOneWindow)
{
    checkOneDetailsWindowForAHundredRows<C_UiTabStaticMessageHistory>();
}

} // namespace
