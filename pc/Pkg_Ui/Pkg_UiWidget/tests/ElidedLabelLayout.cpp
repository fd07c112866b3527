// The elided label: lines broken at blanks and at the definition's
// line-break markers, the last line cut with an ellipsis and the full text
// as tooltip, elisionChanged once per change, a layout only after a new
// text. Widths are taken from the label's own font, never as pixel counts.
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetLabelElided_Gui.h"

#include "Pkg_Ui/Pkg_UiWidget/C_UiLabelElidedPreFormatted_Gui.h"
#include "fakes/ProbeParameterWidget.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QSignalSpy>
#include <QStringList>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

QStringList elidedLines(const C_UiWidgetLabelElided_Gui& label)
{
    QStringList texts;
    for (const auto& line : label.lines())
        texts << line.text;
    return texts;
}

// A label just wide enough for `widest` in its own font; laid out once.
class ElidedLabelLayout : public ::testing::Test
{
protected:
    void layOut(const QString& text, const QString& widest)
    {
        label.setText(text);
        label.setFixedWidth(QFontMetrics(label.font()).horizontalAdvance(widest) + 2);
        label.grab();
    }

    int lineRoom() const { return 44 / QFontMetrics(label.font()).lineSpacing(); }

    C_UiWidgetLabelElided_Gui label;
};

TEST_F(ElidedLabelLayout, BreaksAtBlanksAndMarkersAndKeepsTextAfterAMarker)
{
    ASSERT_GE(lineRoom(), 2) << "the font leaves room for two lines in 44 pixels";
    const struct {
        const char* name;
        const char* text;
        const char* widest;
        QStringList lines;
    } cases[] = {
        {"fits: shown as it stands, markers included", "Power<br>set", "Power<br>set", {"Power<br>set"}},
        {"broken at the last blank that fits", "Forward power limit", "Forward power", {"Forward power", "limit"}},
        {"<br> inside a long line", "Cooling<br>water flow rate", "Cooling water flow", {"Cooling", "water flow rate"}},
        {"<p> inside a long line", "Ramp<p>time up", "Ramp time u", {"Ramp", "time up"}},
        {"backslash-n as the definition writes it", "Mode\\nselect", "Mode sel", {"Mode", "select"}},
        // The first line holds "Power<br>on delay "; the words after the
        // marker start the next line instead of being skipped.
        {"text after the marker of a long line kept", "Power<br>on delay time", "Power<br>on delay",
         {"Power", "on delay time"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy elision(&label, &C_UiWidgetLabelElided_Gui::elisionChanged);
        layOut(QString::fromUtf8(c.text), QString::fromUtf8(c.widest));
        EXPECT_EQ(elidedLines(label), c.lines);
        EXPECT_FALSE(label.isElided());
        EXPECT_TRUE(label.toolTip().isEmpty());
        EXPECT_EQ(elision.count(), 0);
        const QFontMetrics metrics(label.font());
        for (const auto& line : label.lines()) {
            EXPECT_EQ(line.x, 0); // left-aligned
            EXPECT_LE(metrics.horizontalAdvance(line.text), label.width()) << line.text.toStdString();
        }
    }
}

// The tooltip that Qt shows at the moment (its label), or null.
QWidget* elidedShownTooltip()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return widget;
    }
    return nullptr;
}

TEST_F(ElidedLabelLayout, TooltipOfACutTextIsElevenPixelsInDarkBlue)
{
    layOut(QStringLiteral("a text far too long for the little room this label has to offer it"),
           QStringLiteral("a text"));
    ASSERT_TRUE(label.isElided());
    label.show();
    const QPoint inside(2, 2);
    QHelpEvent help(QEvent::ToolTip, inside, label.mapToGlobal(inside));
    QApplication::sendEvent(&label, &help);

    QWidget* tip = elidedShownTooltip();
    ASSERT_NE(tip, nullptr);
    tip->ensurePolished();
    EXPECT_EQ(tip->property("text").toString(), label.toolTip());
    EXPECT_EQ(tip->font().pixelSize(), 11);
    EXPECT_EQ(tip->palette().color(tip->foregroundRole()), QColor(0, 0, 127));
    QToolTip::hideText();
}

TEST_F(ElidedLabelLayout, EveryPaintShowsTheSameText)
{
    // Antialiased text drawn over itself grows bolder: a repaint must look
    // like the first paint, however often the label is painted.
    layOut(QStringLiteral("Nominal value PI"), QStringLiteral("Nominal value"));
    const QImage first = label.grab().toImage();
    for (int i = 0; i < 4; ++i)
        label.grab();
    EXPECT_EQ(label.grab().toImage(), first);
}

TEST_F(ElidedLabelLayout, TooLongTextIsCutWithAnEllipsisAndOffersItselfAsTooltip)
{
    const int room = lineRoom();
    ASSERT_GE(room, 1);
    QStringList words;
    for (int i = 0; i < 12; ++i)
        words << QStringLiteral("word%1").arg(i);
    const QString text = words.join(QLatin1Char(' '));
    QSignalSpy elision(&label, &C_UiWidgetLabelElided_Gui::elisionChanged);
    layOut(text, QStringLiteral("word0 word1"));

    ASSERT_EQ(label.lines().size(), room);
    EXPECT_TRUE(label.isElided());
    EXPECT_TRUE(label.property("isElided").toBool());
    EXPECT_EQ(label.toolTip(), text);
    EXPECT_TRUE(label.lines().last().text.endsWith(QChar(0x2026)));
    EXPECT_LE(QFontMetrics(label.font()).horizontalAdvance(label.lines().last().text), label.width());
    ASSERT_EQ(elision.count(), 1);
    EXPECT_TRUE(elision.at(0).at(0).toBool());

    // Painted again: no new layout, no new signal.
    const quint64 layouts = C_UiWidgetLabelElided_Gui::layoutCount();
    label.grab();
    label.grab();
    EXPECT_EQ(C_UiWidgetLabelElided_Gui::layoutCount(), layouts);
    EXPECT_EQ(elision.count(), 1);

    // A text that fits: one layout, the tooltip goes, elisionChanged(false) once.
    label.setText(QStringLiteral("word0"));
    label.grab();
    label.grab();
    EXPECT_EQ(C_UiWidgetLabelElided_Gui::layoutCount(), layouts + 1);
    EXPECT_FALSE(label.isElided());
    EXPECT_TRUE(label.toolTip().isEmpty());
    ASSERT_EQ(elision.count(), 2);
    EXPECT_FALSE(elision.at(1).at(0).toBool());
    EXPECT_EQ(elidedLines(label), QStringList{"word0"});
}

TEST_F(ElidedLabelLayout, WhatsThisCursorWhileAnElidedLabelIsHovered)
{
    layOut(QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa"), QStringLiteral("alpha"));
    ASSERT_TRUE(label.isElided());
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&label, &enter);
    ASSERT_TRUE(QApplication::overrideCursor());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WhatsThisCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A label that is not elided leaves the cursor alone.
    layOut(QStringLiteral("alpha"), QStringLiteral("alpha"));
    QApplication::sendEvent(&label, &enter);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QApplication::sendEvent(&label, &leave);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(ElidedLabelPresets, DescriptionAndUnitLabelsOfAParameterWidget)
{
    ProbeParameterWidget owner(AppWidgetType::e_wt_ValueOutput);
    const struct {
        int kind;
        const char* name;
        int minimum;
        int maximum;
        QSizePolicy::Policy horizontal;
    } cases[] = {
        {C_UiLabelElidedPreFormatted_Gui::e_Description, "m_pLabelDescr", 80, 150, QSizePolicy::Expanding},
        {C_UiLabelElidedPreFormatted_Gui::e_Unit, "m_pLabelUnit", 0, 40, QSizePolicy::MinimumExpanding},
        {7, "", 0, QWIDGETSIZE_MAX, QSizePolicy::Expanding},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto* label = new C_UiLabelElidedPreFormatted_Gui(&owner, c.kind);
        EXPECT_EQ(label->parentWidget(), &owner);
        EXPECT_EQ(label->objectName(), c.name);
        EXPECT_EQ(label->minimumWidth(), c.minimum);
        EXPECT_EQ(label->maximumWidth(), c.maximum);
        EXPECT_EQ(label->sizePolicy().horizontalPolicy(), c.horizontal);
        EXPECT_EQ(label->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        EXPECT_EQ(label->height(), 44);
        EXPECT_EQ(label->property("LabelRole").toString(), "default");
        EXPECT_EQ(label->property("BkgndRole").toString(), "default");
        EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
    }
}

// Labels draw their lines through one shared picture: a label looks the
// same whatever label of whatever size was painted before it (nothing of
// the other's lines shows), and its text is really drawn.
TEST_F(ElidedLabelLayout, APaintShowsOnlyTheLabelsOwnLinesWhateverLabelWasPaintedBefore)
{
    layOut(QStringLiteral("Forward power limit"), QStringLiteral("Forward power"));
    const QImage first = label.grab().toImage();
    C_UiWidgetLabelElided_Gui blank;
    blank.setFixedWidth(label.width());
    EXPECT_NE(blank.grab().toImage(), first) << "the text is drawn";

    const struct {
        const char* name;
        const char* text;
        int width;
    } others[] = {
        {"a wider label", "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM MMMMMMMMMMMMMMM", 4 * label.width()},
        {"a narrower label", "WWW WWW WWW", label.width() / 3},
        {"a label of the same width", "### ### ### ### ### ### ### ###", label.width()},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.name);
        C_UiWidgetLabelElided_Gui painted;
        painted.setText(QString::fromLatin1(other.text));
        painted.setFixedWidth(other.width);
        painted.grab();
        EXPECT_EQ(label.grab().toImage(), first);
    }
}
} // namespace
