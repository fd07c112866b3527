// The drop-down list's combo box makes its popup when it is first opened,
// and until then and after it lays out and shows like a plain QComboBox
// under the same style sheet.
#include "Source_Gui/CGuiCustomComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const char kComboPopupSheet[] = "QComboBox { background-color: white; border: 1px solid rgb(0,0,127); color: rgb(0,0,127);"
                      " font: bold 14px \"Arial\"; }"
                      "QComboBox::drop-down { width: 15px; background-color: rgb(118,123,168); }";

// A plain box and ours side by side in one styled window, same items.
struct ComboPopupPair {
    QWidget window;
    QComboBox* plain = new QComboBox;
    CGuiCustomComboBox* ours = new CGuiCustomComboBox;

    explicit ComboPopupPair(bool askHintsFirst)
    {
        window.setStyleSheet(QLatin1String(kComboPopupSheet));
        auto* layout = new QHBoxLayout(&window);
        for (QComboBox* box : {plain, static_cast<QComboBox*>(ours)}) {
            box->addItems({QStringLiteral("Off"), QStringLiteral("On, with a longer text")});
            if (askHintsFirst)
                (void)box->sizeHint();
            layout->addWidget(box);
        }
        window.show();
        QApplication::processEvents();
    }
};

bool comboPopupMade(const QComboBox& box)
{
    for (const QObject* child : box.children()) {
        if (child->isWidgetType() && static_cast<const QWidget*>(child)->isWindow())
            return true;
    }
    return false;
}

TEST(ComboPopupMadeAtFirstOpening, StyledAndShownWithoutAPopupAsLargeAndDrawnAsAPlainBox)
{
    for (const bool askHintsFirst : {false, true}) {
        ComboPopupPair pair(askHintsFirst);
        SCOPED_TRACE(askHintsFirst ? "hints asked before styling" : "styled first");
        ASSERT_TRUE(comboPopupMade(*pair.plain)); // QComboBox makes it when styled
        // A hint asked before the styling takes QComboBox's own handling,
        // which renews the hints it cached with the unstyled font.
        EXPECT_EQ(pair.ours->isPopupMade(), askHintsFirst);
        EXPECT_EQ(comboPopupMade(*pair.ours), askHintsFirst);
        EXPECT_EQ(pair.ours->font(), pair.plain->font());
        EXPECT_EQ(pair.ours->sizeHint(), pair.plain->sizeHint());
        EXPECT_EQ(pair.ours->minimumSizeHint(), pair.plain->minimumSizeHint());
        EXPECT_EQ(pair.ours->size(), pair.plain->size());
        EXPECT_EQ(pair.ours->grab().toImage(), pair.plain->grab().toImage());
    }
}

TEST(ComboPopupMadeAtFirstOpening, OpenedPopupHasTheBoxesFontAndItemsAndChoosing)
{
    ComboPopupPair pair(false);
    pair.plain->showPopup();
    pair.ours->showPopup();
    QApplication::processEvents();
    ASSERT_TRUE(pair.ours->isPopupMade());
    QAbstractItemView* view = pair.ours->view();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->font(), pair.plain->view()->font());
    EXPECT_EQ(view->window()->font(), pair.plain->view()->window()->font());
    EXPECT_EQ(view->model()->rowCount(), 2);
    EXPECT_EQ(view->sizeHintForRow(1), pair.plain->view()->sizeHintForRow(1));
    EXPECT_EQ(view->window()->size(), pair.plain->view()->window()->size());
    EXPECT_EQ(pair.ours->size(), pair.plain->size());
    pair.ours->hidePopup();
    pair.plain->hidePopup();
    // Opened again it is the same popup, and a later style change takes
    // the standard handling.
    pair.window.setStyleSheet(QStringLiteral("QComboBox { font: 20px \"Arial\"; }"));
    QApplication::processEvents();
    pair.ours->showPopup();
    QApplication::processEvents();
    EXPECT_EQ(pair.ours->view(), view);
    EXPECT_EQ(view->window()->font(), pair.ours->font());
    EXPECT_EQ(pair.ours->sizeHint(), pair.plain->sizeHint());
    pair.ours->hidePopup();
}
} // namespace
