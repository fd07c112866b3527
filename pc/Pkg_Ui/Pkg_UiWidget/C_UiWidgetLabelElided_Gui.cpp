#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetLabelElided_Gui.h"

#include "Pkg_Ui/Pkg_UiWidget/CGuiValueLabel.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

#include <cstring>

namespace {
constexpr int kLabelHeight = 44;
// The look of the tooltip that shows a cut text in full.
const char kTooltipStyle[] = "QToolTip {font: /*bold*/ \"Arial\"; font-size: 11px; color: rgb(0,0,127);}";
quint64 g_layouts = 0;

// The line-break markers of definition texts: backslash-n as two
// characters, "<br>" and "<p>".
const QRegularExpression& markers()
{
    static const QRegularExpression expression(QStringLiteral("(\\\\n|<br>|<p>)"));
    return expression;
}

// The picture every label draws its lines into before it puts them on
// itself, as large as the largest label drawn so far (GUI thread). A
// picture per label would be a block as large as the label, taken at its
// first paint and held for its life, for thousands of labels on a page.
QImage& scratchImage(const QSize& size)
{
    static QImage image;
    if (image.width() < size.width() || image.height() < size.height())
        image = QImage(qMax(image.width(), size.width()), qMax(image.height(), size.height()),
                       QImage::Format_ARGB32);
    return image;
}

// Characters of `text` that a text line of `width` takes (at least one).
int firstLineLength(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    int length = 0;
    if (line.isValid()) {
        line.setLineWidth(width);
        length = line.textLength();
    }
    layout.endLayout();
    return qBound(1, length, text.size());
}
}

C_UiWidgetLabelElided_Gui::C_UiWidgetLabelElided_Gui(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kLabelHeight);
    setProperty("LabelRole", QStringLiteral("default"));
    // It draws its text itself: its accessible interface reports the text.
    guiInstallAccessibleInterfaces();
    // The tooltip's style sheet is given when a tooltip is first asked for
    // (event): a widget with a style sheet of its own gets a style object
    // and a style pass of its own, and a page holds thousands of these
    // labels, most of which never show a tooltip.
}

C_UiWidgetLabelElided_Gui::~C_UiWidgetLabelElided_Gui()
{
    if (m_overrideCursor)
        QApplication::restoreOverrideCursor();
}

void C_UiWidgetLabelElided_Gui::setText(const QString& text)
{
    const bool changed = text != m_text;
    m_text = text;
    m_layoutValid = false;
    if (changed && QAccessible::isActive() && accessibleName().isEmpty()) {
        QAccessibleEvent nameChange(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&nameChange);
    }
}

quint64 C_UiWidgetLabelElided_Gui::layoutCount() { return g_layouts; }

bool C_UiWidgetLabelElided_Gui::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && styleSheet().isEmpty())
        setStyleSheet(QLatin1String(kTooltipStyle));
    return QWidget::event(event);
}

void C_UiWidgetLabelElided_Gui::enterEvent(QEvent* event)
{
    QWidget::enterEvent(event);
    if (m_elided && !m_overrideCursor) {
        QApplication::setOverrideCursor(Qt::WhatsThisCursor);
        m_overrideCursor = true;
    }
}

void C_UiWidgetLabelElided_Gui::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Only a cursor this label set is taken back.
    if (m_overrideCursor) {
        QApplication::restoreOverrideCursor();
        m_overrideCursor = false;
    }
}

void C_UiWidgetLabelElided_Gui::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    if (!m_layoutValid)
        layoutText(painter.font());
    if (!m_imageSize.isEmpty()) {
        // Drawn afresh each time: antialiased text drawn over itself grows
        // bolder with every repaint.
        QImage& image = scratchImage(m_imageSize);
        const int rowBytes = m_imageSize.width() * int(sizeof(QRgb));
        for (int y = 0; y < m_imageSize.height(); ++y)
            std::memset(image.scanLine(y), 0, size_t(rowBytes));
        const QRect area(QPoint(0, 0), m_imageSize);
        QPainter imagePainter(&image);
        imagePainter.setClipRect(area);
        imagePainter.setPen(painter.pen());
        imagePainter.setFont(painter.font());
        for (const Line& line : m_lines)
            imagePainter.drawText(line.x, line.baseline, line.text);
        imagePainter.end();
        painter.drawImage(QPoint(0, m_verticalOffset), image, area);
    }
}

void C_UiWidgetLabelElided_Gui::layoutText(const QFont& font)
{
    ++g_layouts;
    const int width = this->width();
    const int height = this->height();
    const QFontMetrics metrics(font);
    const int ascent = metrics.ascent();
    const int lineSpacing = metrics.lineSpacing();

    m_imageSize = width > 0 && height > 0 ? QSize(width, height) : QSize();
    m_lines.clear();

    // Each line is taken from what is left of the text, so that a part put
    // back (after a blank or a marker) starts the next line.
    QString remaining = m_text;
    int y = 0;
    bool cut = false;
    while (!remaining.isEmpty()) {
        const int baseline = y + ascent;
        const int textWidth = metrics.horizontalAdvance(remaining);
        y += lineSpacing;
        QString current;
        if (textWidth > width && m_breakLines) {
            const int length = firstLineLength(remaining, font, width);
            current = remaining.left(length);
            remaining = remaining.mid(length);
            QString separator;
            const int blank = current.lastIndexOf(QLatin1Char(' '));
            if (blank >= 0) {
                remaining = current.mid(blank + 1) + remaining;
                current = current.left(blank);
                separator = QStringLiteral(" ");
            }
            const QRegularExpressionMatch marker = markers().match(current);
            if (marker.hasMatch()) {
                remaining = current.mid(marker.capturedEnd()) + separator + remaining;
                current = current.left(marker.capturedStart());
                separator = QStringLiteral(" ");
            }
            if (height < y + lineSpacing) {
                // The last line that fits takes the rest, markers shown as blanks.
                QString rest = remaining;
                rest.replace(markers(), QStringLiteral(" "));
                if (!rest.isEmpty())
                    current += separator + rest;
                remaining.clear();
            }
            if (metrics.horizontalAdvance(current) > width && remaining.isEmpty()) {
                current = metrics.elidedText(current, Qt::ElideRight, width);
                cut = true;
            }
        } else {
            current = remaining;
            remaining.clear();
        }
        int x = 0;
        if (m_breakLines) {
            if (m_alignment & Qt::AlignHCenter)
                x = (width - metrics.horizontalAdvance(current)) / 2;
            else if (!(m_alignment & Qt::AlignLeft))
                x = width - metrics.horizontalAdvance(current);
        }
        m_lines.append(Line{x, baseline, current});
    }

    if (m_alignment & Qt::AlignTop)
        m_verticalOffset = 0;
    else if (m_alignment & Qt::AlignVCenter)
        m_verticalOffset = (height - y) / 2;
    else
        m_verticalOffset = height - y;

    if (cut != m_elided) {
        m_elided = cut;
        setToolTip(cut ? m_text : QString());
        emit elisionChanged(cut);
    }
    m_layoutValid = true;
}
