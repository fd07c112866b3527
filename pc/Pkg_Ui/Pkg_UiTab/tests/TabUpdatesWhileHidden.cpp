// Tabs in a tab widget take no updates while they are hidden behind the
// current one and are painted with what they hold when they come up again;
// a tab that is shown, or hidden only with its window, keeps its updates;
// also a tab with show and hide handlers of its own.
#include "Pkg_Ui/Pkg_UiTab/C_UiTab.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

// Counts the paint events of the widget it watches.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* watched) { watched->installEventFilter(this); }
    int painted = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++painted;
        return QObject::eventFilter(watched, event);
    }
};

// A tab whose own show and hide handlers pass nothing on (as the message
// tabs' do).
class TabOwnShowAndHide : public C_UiTab
{
protected:
    void showEvent(QShowEvent*) override {}
    void hideEvent(QHideEvent*) override {}
};

TEST(TabUpdatesWhileHidden, AHiddenTabHoldsItsUpdatesAndIsPaintedAfreshWhenItComesUp)
{
    QTabWidget tabs;
    auto* first = new C_UiTab;
    auto* second = new TabOwnShowAndHide;
    auto* firstLabel = new QLabel(QStringLiteral("first"), first);
    auto* secondLabel = new QLabel(QStringLiteral("before"), second);
    tabs.addTab(first, QStringLiteral("1"));
    tabs.addTab(second, QStringLiteral("2"));
    tabs.resize(300, 200);
    tabs.show();
    // placed behind the current tab, as the main window places its tabs
    second->holdUpdatesWhileHidden();
    QApplication::processEvents();
    EXPECT_TRUE(first->updatesEnabled());
    EXPECT_TRUE(firstLabel->updatesEnabled());
    EXPECT_FALSE(second->updatesEnabled());
    EXPECT_FALSE(secondLabel->updatesEnabled());

    // changed while hidden, then brought up: painted with the new text
    secondLabel->setText(QStringLiteral("after"));
    PaintCounter secondPaints(secondLabel);
    tabs.setCurrentWidget(second);
    QApplication::processEvents();
    EXPECT_TRUE(second->updatesEnabled());
    EXPECT_TRUE(secondLabel->updatesEnabled());
    EXPECT_GT(secondPaints.painted, 0);
    EXPECT_FALSE(first->updatesEnabled()) << "the tab left behind holds its updates";
    EXPECT_FALSE(firstLabel->updatesEnabled());

    // and back: the first tab is painted again, the second holds
    PaintCounter firstPaints(firstLabel);
    tabs.setCurrentWidget(first);
    QApplication::processEvents();
    EXPECT_TRUE(firstLabel->updatesEnabled());
    EXPECT_GT(firstPaints.painted, 0);
    EXPECT_FALSE(secondLabel->updatesEnabled());

    // a shown tab is left alone; hidden and shown with its window, it keeps
    // its updates
    first->holdUpdatesWhileHidden();
    EXPECT_TRUE(first->updatesEnabled());
    tabs.hide();
    EXPECT_TRUE(first->updatesEnabled());
    tabs.show();
    QApplication::processEvents();
    EXPECT_TRUE(firstLabel->updatesEnabled());
    EXPECT_FALSE(secondLabel->updatesEnabled());
}

} // namespace
