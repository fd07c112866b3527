// CGuiValueLabel: a label that shows a value (an output field's value, a
// lamp, a count) as the accessibility layer (a screen reader, the desktop's
// accessibility tree) reads it.
//
// The field keeps its caption as accessible name (the name it is found by);
// what it shows is its value: the accessible value text, the description
// and the text (the shown text followed by the unit's text, or the state
// text of a lamp that shows a picture), so a screen reader reads "System
// status, Ready". The caption, when given, is the field's label (the
// labelled-by relation). Through showText (and setStateText) the layer is
// told each change of the reported text: a value change, a description
// change and a text update.
//
// The captions of the parameter widgets (C_UiWidgetLabelElided_Gui, which
// draw their text themselves) report their text as accessible name and
// the parameter widget's value field as the one they label. A parameter
// widget's drop-down is named by its caption as well (Qt's own interface
// names it by its chosen text on this platform), its chosen text its value
// and description.
//
// GUI thread.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>

class CGuiValueLabel : public QLabel
{
    Q_OBJECT
public:
    explicit CGuiValueLabel(QWidget* parent = nullptr);
    ~CGuiValueLabel() override;

    // The widget that shows the caption (the labelled-by relation), or null.
    void setCaptionWidget(QWidget* caption) { m_caption = caption; }
    QWidget* captionWidget() const { return m_caption; }
    // The widget whose text (its "text" property) follows the value: a
    // unit; null for none.
    void setUnitWidget(QWidget* unit);
    // Reported instead of the shown text (a lamp shows a picture); empty:
    // the shown text. A change is told to the accessibility layer.
    void setStateText(const QString& text);
    // Shows `text` and tells the accessibility layer when the reported text
    // changed.
    void showText(const QString& text);
    // What the field reports: the state text, else the shown text, followed
    // by the unit's text after a blank when it has one.
    QString reportedText() const;
    // A note that what the field shows is not current (empty: it is). Its
    // accessible description then reads the shown text followed by the note
    // in brackets; a change is told to the accessibility layer.
    void setNotCurrentNote(const QString& note);
    QString notCurrentNote() const { return m_notCurrentNote; }
    // Tells the accessibility layer when the reported text differs from the
    // one told last (a unit that changed its text, a language change);
    // nothing while the accessibility layer is off.
    void announce();

private:
    QPointer<QWidget> m_caption;
    QPointer<QWidget> m_unit;
    QString m_stateText;
    QString m_notCurrentNote;
    QString m_announced;
};

// Installs the accessible interfaces of the value labels, the captions and
// the drop-downs of parameter widgets (once per program; the constructors
// of the labels and of every parameter widget call it).
void guiInstallAccessibleInterfaces();
