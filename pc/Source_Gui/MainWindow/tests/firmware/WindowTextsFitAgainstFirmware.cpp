// Every text of the shipped definition and catalogues fits its widget at the
// window's default size, once per shipped language: the main window against
// the running ctrl_generator on a temporary board, every task page and each
// of its tabs shown in turn, and the language selection dialog. A label, a
// check box or button, a tab title, a table header section, a group title or
// the text of an input field that is wider than its room fails the test with
// the widget's path, its text and both widths. A header section whose model
// gives a tool tip is narrower than its text by design (elided, the tool tip
// tells the whole text). A screenshot of each page and tab per language.
#include "FirmwareWindowFixture.h"
#include "MainWindowTestSupport.h"

#include "Pkg_Language/CGuiDialogLanguageSelection.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetLabelElided_Gui.h"
#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "testsupport/WindowTestSupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>

using namespace mainwindowtest;

namespace {

// Widest line of a text in a font (a text may hold line breaks).
int textWidth(const QFont& font, const QString& text)
{
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// Every header section of the program is drawn in this font with this
// padding on either side (the style sheet's "QHeaderView::section").
QFont sectionFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    font.setBold(true);
    return font;
}
constexpr int kSectionPadding = 5;

// The widget's place, for the failure's message.
QString pathOf(const QWidget* widget)
{
    QStringList parts;
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        const QString name = w->objectName();
        parts.prepend(QLatin1String(w->metaObject()->className()) +
                      (name.isEmpty() ? QString() : QLatin1Char('#') + name));
        if (parts.size() == 4)
            break;
    }
    return parts.join(QLatin1Char('/'));
}

class Fits
{
public:
    // One text in its room; `room` < `needed` is a fault.
    void check(const QWidget* widget, const QString& what, const QString& text, int needed, int room)
    {
        ++m_checked;
        if (needed > room)
            m_faults << QStringLiteral("%1 %2 \"%3\": needs %4 px, has %5")
                            .arg(pathOf(widget), what, text)
                            .arg(needed)
                            .arg(room);
    }

    // Every shown text below `top`.
    void walk(QWidget* top)
    {
        for (QWidget* widget : top->findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(top) || widget->width() <= 0)
                continue;
            if (auto* label = qobject_cast<QLabel*>(widget))
                checkLabel(label);
            else if (auto* elided = qobject_cast<C_UiWidgetLabelElided_Gui*>(widget))
                check(elided, QStringLiteral("text"), elided->text(), elided->isElided() ? 1 : 0, 0);
            else if (auto* box = qobject_cast<QCheckBox*>(widget))
                checkIndicatorButton(box, QStyle::SE_CheckBoxContents);
            else if (auto* radio = qobject_cast<QRadioButton*>(widget))
                checkIndicatorButton(radio, QStyle::SE_RadioButtonContents);
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                checkButton(button);
            else if (auto* bar = qobject_cast<QTabBar*>(widget))
                checkTabBar(bar);
            else if (auto* header = qobject_cast<QHeaderView*>(widget))
                checkHeader(header);
            else if (auto* group = qobject_cast<QGroupBox*>(widget))
                check(group, QStringLiteral("title"), group->title(), textWidth(group->font(), group->title()),
                      group->width());
            else if (auto* edit = qobject_cast<QLineEdit*>(widget))
                checkLineEdit(edit);
        }
    }

    int checked() const { return m_checked; }
    QStringList faults() const { return m_faults; }

private:
    void checkLabel(QLabel* label)
    {
        const QString text = label->text();
        if (text.isEmpty() || !label->pixmap(Qt::ReturnByValue).isNull() || Qt::mightBeRichText(text))
            return;
        const int margins = 2 * label->margin() + std::max(label->indent(), 0);
        const QRect room = label->contentsRect().adjusted(0, 0, -margins, 0);
        if (label->wordWrap()) {
            const QRect needed = QFontMetrics(label->font())
                                     .boundingRect(QRect(0, 0, room.width(), 100000),
                                                   int(label->alignment()) | Qt::TextWordWrap, text);
            check(label, QStringLiteral("wrapped text height"), text, needed.height(), room.height());
            return;
        }
        check(label, QStringLiteral("text"), text, textWidth(label->font(), text), room.width());
    }
    void checkIndicatorButton(QAbstractButton* button, QStyle::SubElement contents)
    {
        if (button->text().isEmpty())
            return;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect room = button->style()->subElementRect(contents, &option, button);
        check(button, QStringLiteral("text"), button->text(), textWidth(button->font(), button->text()),
              room.width());
    }
    void checkButton(QAbstractButton* button)
    {
        const QString text = QString(button->text()).remove(QLatin1Char('&'));
        if (text.isEmpty())
            return;
        // A frame of at most 2 pixels on either side and 2 pixels of air.
        const int room = button->width() - 8;
        check(button, QStringLiteral("text"), text, textWidth(button->font(), text), room);
    }
    void checkTabBar(QTabBar* bar)
    {
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i))
                continue;
            const QString text = bar->tabText(i);
            check(bar, QStringLiteral("tab title"), text, textWidth(bar->font(), text), bar->tabRect(i).width() - 4);
            // a tab bar too narrow for its tabs scrolls them: a title cut by
            // the bar's edge is as unreadable as one cut by its tab
            const QRect shown = bar->tabRect(i).intersected(bar->rect());
            check(bar, QStringLiteral("tab title inside its bar"), text, bar->tabRect(i).width(), shown.width());
        }
    }
    void checkHeader(QHeaderView* header)
    {
        if (header->orientation() != Qt::Horizontal || !header->model())
            return;
        for (int section = 0; section < header->count(); ++section) {
            if (header->isSectionHidden(section))
                continue;
            const QString text = header->model()->headerData(section, Qt::Horizontal).toString();
            if (text.isEmpty() || !header->model()->headerData(section, Qt::Horizontal, Qt::ToolTipRole).toString().isEmpty())
                continue;
            // the part of the section inside the view (a section pushed out
            // of it is cut as well)
            const int shown = std::min(header->sectionSize(section),
                                       header->viewport()->width() - header->sectionViewportPosition(section));
            check(header, QStringLiteral("header section %1").arg(section), text,
                  textWidth(sectionFont(), text) + 2 * kSectionPadding, shown);
        }
    }
    void checkLineEdit(QLineEdit* edit)
    {
        const QString text = edit->displayText();
        if (text.isEmpty())
            return;
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->contentsRect();
        option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        const QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        const QMargins margins = edit->textMargins();
        // The line edit keeps 2 pixels on either side of its text.
        check(edit, QStringLiteral("text"), text, textWidth(edit->font(), text),
              room.width() - margins.left() - margins.right() - 4);
    }

    int m_checked = 0;
    QStringList m_faults;
};

class WindowTextsFitAgainstFirmware : public FirmwareWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FirmwareWindowFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(writeEthernetInterface());
    }
    void shot(QWidget* what, const QString& name)
    {
        QCoreApplication::processEvents();
        const QString file = windowtest::saveScreenshot(what, name);
        if (!qEnvironmentVariableIsEmpty("KM_SCREENSHOT_DIR")) {
            EXPECT_FALSE(file.isEmpty()) << name.toStdString();
        }
    }
};

TEST_F(WindowTextsFitAgainstFirmware, EveryTextOfEveryPageFitsItsWidgetInEveryShippedLanguage)
{
    CGuiTextHandler* texts = CGuiTextHandler::getInstance();
    const QList<int> languages = texts->getLangCatalogHeaders().keys();
    ASSERT_FALSE(languages.isEmpty());
    const int before = texts->getCurrLangId();
    struct Restore {
        CGuiTextHandler* texts;
        int language;
        ~Restore() { texts->setCurrLangId(language); }
    } restore{texts, before};
    ReportLog reports;
    reports.answer = [](QWidget* modal) {
        auto* logon = qobject_cast<CGuiDialogUserRoleLogon*>(modal);
        if (logon)
            QMetaObject::invokeMethod(logon, "slotBtnOkClicked");
        // the language dialog stays open while the test looks at it
        return logon != nullptr || qobject_cast<CGuiDialogLanguageSelection*>(modal) != nullptr;
    };
    makeWindow();
    window->slotSetStateGui(disconnectedState(kStateLayerTwoInit));
    ASSERT_TRUE(pcWaitFor([&] { return window->stateGui().getStateLayerTwo() == kStateLayerTwoDisconnected; }));
    ASSERT_TRUE(pcWaitFor([&] { return window->frameStartup()->isVisible(); }));
    QPushButton* connectButton = window->frameStartup()->findChildren<QPushButton*>().value(0);
    ASSERT_NE(connectButton, nullptr);

    for (int language : languages) {
        SCOPED_TRACE(language);
        const QString shortName = CGuiTextHandler::getLanguageShortName(language);
        texts->setCurrLangId(language);
        ASSERT_TRUE(pcWaitFor([&] { return connectButton->isEnabled(); }, 15000));
        QTest::mouseClick(connectButton, Qt::LeftButton);
        ASSERT_TRUE(pcWaitFor([&] { return window->stateGui().getStateLayerThree() == kStateLayerThreeOperate; },
                              30000))
            << generator->text();

        Fits fits;
        int pages = 0;
        for (int task = 0; task < CGuiMainTaskInfo::kTaskCount; ++task) {
            auto* button = window->findChild<QToolButton*>(QStringLiteral("toolButton_%1").arg(task));
            if (!button || !button->isEnabled() || !window->taskInfo(task))
                continue;
            ASSERT_NO_FATAL_FAILURE(showTask(task));
            QTabWidget* tabs = window->taskInfo(task)->m_pTabWidget;
            if (!tabs) { // a page of its own (the software update)
                shot(window.get(), QStringLiteral("texts_fit_%1_task%2").arg(shortName).arg(task));
                fits.walk(window.get());
                ++pages;
                continue;
            }
            for (int tab = 0; tab < tabs->count(); ++tab) {
                if (!tabs->isTabEnabled(tab))
                    continue;
                tabs->setCurrentIndex(tab);
                // The picture paints every shown widget (the elided labels
                // lay their text out at their first paint).
                shot(window.get(), QStringLiteral("texts_fit_%1_task%2_tab%3").arg(shortName).arg(task).arg(tab));
                fits.walk(window.get());
                ++pages;
            }
        }
        EXPECT_GE(pages, 5);

        // The language selection dialog.
        {
            CGuiDialogLanguageSelection dialog(window.get());
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            shot(&dialog, QStringLiteral("texts_fit_%1_language_dialog").arg(shortName));
            fits.walk(&dialog);
            dialog.close();
        }

        EXPECT_GT(fits.checked(), 100);
        EXPECT_TRUE(fits.faults().isEmpty()) << fits.faults().join(QLatin1Char('\n')).toStdString();

        ASSERT_TRUE(pcWaitFor([&] { return window->disconnectButton()->isEnabled(); }, 15000));
        QTest::mouseClick(window->disconnectButton(), Qt::LeftButton);
        ASSERT_TRUE(pcWaitFor([&] { return window->frameStartup()->isVisible(); }, 15000));
    }
}

} // namespace
