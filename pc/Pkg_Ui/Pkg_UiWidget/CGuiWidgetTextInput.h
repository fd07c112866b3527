// Text input (kinds e_wt_TextInput and e_wt_EthernetInput): the user writes
// one device parameter as free text in a line edit between a description
// label (text slot 0) and a unit label that names the number base ("bin",
// "oct", "hex", or nothing). The text is checked while it is typed: a
// number in the parameter's base (its sign and decimals as the definition
// allows), an IPv4 address for the Ethernet kind, a date and time
// ("yyyy-MM-dd hh:mm:ss" with one of - \ _ | or a blank between date and
// time, optionally ":zzz"), or a string of letters, digits, blanks, '-',
// '_' and '.' of at most 247 characters (a device string holds 247 and its
// length byte). A text that cannot become valid turns red with "Invalid
// input format.", a string longer than the device holds with a sentence
// that names its length and the limit.
//
// When editing ends (Return, or leaving the field within the window; not
// when the focus goes with the window) a changed text is sent once as a
// package (scale applied, stored = typed / scale). Only a text
// that the check accepts as complete and that converts into the data type
// is sent; for any other the field shows the device's value again and one
// sentence below it says that nothing was written and why (the limit of a
// string too long), until the focus leaves the field or the user types. Nothing is sent while the edit state is off, or for
// a parameter that is not writable (reported, 20736). A definition of a
// data type without text form is reported when the widget is built; it
// never sends. Values from the device do not replace a text being edited.
// GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"

#include <QLineEdit>
#include <QPointer>
#include <QRegExpValidator>

class C_UiLabelElidedPreFormatted_Gui;

class CGuiWidgetTextInput : public CGuiAbstractWidget
{
    Q_OBJECT
public:
    // Longest string a device parameter holds.
    static constexpr int kMaxStringLength = 247;

    CGuiWidgetTextInput(QWidget* parent, int type);
    ~CGuiWidgetTextInput() override;

    // A value above 3 is stored as 3, also when it equals the current one.
    void setWidthUnits(int units) override;
    void initialize(CAppStorageParameter* parameter) override;
    // The name of the number base into the unit label.
    virtual void showNumberBase();
    // The check for the kind and the data type (none for an unknown type,
    // which is reported).
    virtual void updateInputValidator();

    QLineEdit* lineEdit() const { return m_pLineEdit; }
    QRegExpValidator* validator() const { return m_pValidator; }
    QWidget* unitLabel() const;

public slots:
    void slotShowParameterValue(CAppParamVal value) override;
    // The text becomes a package when it was edited since the last send
    // (see above).
    void slotCreateParameterPackage();
    void slotSetValueValid(bool valid) override;
    // Black for an acceptable or intermediate text, red with "Invalid input
    // format." for one that cannot become valid.
    void slotValidateNewText(const QString& text);

protected:
    // Notes whether the line edit lost the focus with its window.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectSignalsToSlots();
    // The device's last value as text, without any signal.
    void showRecordValue();
    // The text converted into `out`; false when it may not be sent.
    bool convertText(const QString& text, CComVariant* out);
    // Why the check refuses `text`: its length against the limit for a
    // string, else the format; `written`: the sentence after an edit that
    // wrote nothing.
    QString refusalText(const QString& text, bool written) const;

    QPointer<QLineEdit> m_pLineEdit;
    QPointer<C_UiLabelElidedPreFormatted_Gui> m_pLabelDescr;
    QPointer<C_UiLabelElidedPreFormatted_Gui> m_pLabelUnit;
    QPointer<QRegExpValidator> m_pValidator;
    quint8 m_numberBase = 0;
    // The user changed the text since it was last sent or shown.
    bool m_textEdited = false;
    bool m_focusLeftWithWindow = false;
};
