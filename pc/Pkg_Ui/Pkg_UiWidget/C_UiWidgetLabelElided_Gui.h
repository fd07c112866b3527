// A label for descriptions and units of parameter widgets that may be
// longer than their room: it breaks a text that is wider than the label at
// blanks and at the line-break markers of definition texts (a backslash
// followed by n, "<br>", "<p>"), as many lines as its fixed height of 44
// pixels holds, and cuts the last line with an ellipsis when the text does
// not fit; the full text is then its tooltip. A text that fits on one line
// is shown as it stands, markers included.
//
// The text is laid out at the first paint after setText (a resize alone
// does not lay it out again); other paints draw the prepared lines. GUI
// thread.
//
// A plain widget, not a frame: it draws no frame, and a frame takes a
// style pass already in its constructor (a page holds thousands of these
// labels).
#pragma once

#include <QWidget>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>

class C_UiWidgetLabelElided_Gui : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(bool isElided READ isElided)
public:
    // One line to draw.
    struct Line {
        int x;
        int baseline;
        QString text;
    };

    // Expanding width, fixed height 44, "LabelRole" "default".
    explicit C_UiWidgetLabelElided_Gui(QWidget* parent = nullptr);
    ~C_UiWidgetLabelElided_Gui() override;

    QString text() const { return m_text; }
    // Stores the text; the next paint lays it out.
    void setText(const QString& text);
    // The last layout had to cut the text.
    bool isElided() const { return m_elided; }
    // The lines of the last layout, top down.
    const QList<Line>& lines() const { return m_lines; }

    // The widget this label names for the accessibility layer (a bit's
    // element beside its text), or null: the parameter widget's value field
    // when the label is its caption.
    void setLabelFor(QWidget* widget) { m_labelFor = widget; }
    QWidget* labelFor() const { return m_labelFor; }

    // Layouts made since the program started (for tests and benchmarks).
    static quint64 layoutCount();

signals:
    // The elided state of a layout differs from the previous one.
    void elisionChanged(bool elided);

protected:
    // The tooltip shows in Arial, 11 pixels, dark blue: the label takes on
    // the style sheet for it when a tooltip is first asked for.
    bool event(QEvent* event) override;
    // While elided, the what's-this cursor for the whole application.
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutText(const QFont& font);

    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_elided = false;
    bool m_breakLines = true;
    bool m_layoutValid = false;
    bool m_overrideCursor = false;
    QString m_text;
    int m_verticalOffset = 0;
    // The size of the picture the lines are drawn in (the label's size at
    // the layout).
    QSize m_imageSize;
    QList<Line> m_lines;
    QPointer<QWidget> m_labelFor;
};
