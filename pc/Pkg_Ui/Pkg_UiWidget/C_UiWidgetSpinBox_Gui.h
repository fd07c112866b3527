// C_UiWidgetSpinBox_Gui: the numeric entry element of the input widgets, a
// line edit with two stacked step buttons (its designed form). It keeps a
// typed value with lower and upper limits, a display scale (the text shows
// value x scale), decimal places, a number base (2, 8, 10, 16), a step and
// the data type into which typed text is converted. The user changes the
// value by typing and confirming (Return, or leaving the line edit), by the
// buttons (one step per click, accelerating repetition while held), by the
// Up and Down keys and by the mouse wheel. Every accepted change is limited
// to the limits and announced with the new value and its range state.
//
// A text that does not convert (empty, letters, decimals in an integer
// type, outside the type) and a value whose limits are unusable are never
// announced as a value: the spin box announces the range state
// "not checkable" and shows its previous value again; an empty text is
// also announced as refused input ("the field is empty").
//
// A keystroke that the line edit cannot take (a sign in an unsigned type, a
// decimal point where no decimals are shown, a letter) changes nothing in
// the text and is announced at once as refused input, with what the field
// takes ("whole numbers 0 to 65535", also the line edit's tool tip). The
// text left after such a keystroke is not what the user typed: the next
// Return writes nothing and says so, and only a second Return writes it.
// Leaving the line edit (the value shows again, nothing is written) and
// clearing the text end the refusal.
//
// The spin box knows nothing about parameters or the device; the input
// widgets embed it and listen to its signals. A value from the device is
// shown with showValue, which announces nothing. GUI thread only.
#pragma once

#include "Source_Com/CComVariant.h"
#include "Source_Com/ComErrorCodes.h"

#include <QRegExp>
#include <QWidget>

class CAppStorageParameter;
class QLineEdit;
class QRegExpValidator;
class QTimer;
class QToolButton;

namespace Ui {
class C_UiWidgetSpinBox_Gui_ui;
}

class C_UiWidgetSpinBox_Gui : public QWidget
{
    Q_OBJECT
    // The alignment of the line edit's text; the style sheet sets it for
    // value elements.
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)
public:
    // Pause after the first step of a held button before the repetition
    // starts, in ms.
    static constexpr int kRepeatFirstPauseMs = 200;

    explicit C_UiWidgetSpinBox_Gui(QWidget* parent = nullptr);
    // A repetition of this spin box that still runs ends here, so that the
    // other spin boxes no longer count a button as held.
    ~C_UiWidgetSpinBox_Gui() override;

    // The central setter. Equal to the current value (as float64): nothing
    // happens. forcedState 0: the value is limited to the limits (state 1
    // below, 2 above, 3 unusable limits); another forcedState is taken as
    // it is. A value in state 3 is refused: only the state is announced
    // (when emitSignals) and the text shows the previous value again. An
    // accepted value is announced (when emitSignals) with signalValueChanged
    // and, when its state differs from the last one, signalValueStateChanged.
    // The text shows the value, also while the user is editing.
    void setValue(const CComVariant& value, bool emitSignals = true,
                  CComVariant::E_TypeRangeExceeded forcedState = CComVariant::e_tre_InRange);
    // Shows a value that came from elsewhere (the device) as it is, without
    // limiting and without any signal; returns its range state against the
    // limits, which becomes the last announced state.
    CComVariant::E_TypeRangeExceeded showValue(const CComVariant& value);
    CComVariant getValue() const { return m_value; }
    CComVariant::E_TypeRangeExceeded getLastRangeState() const { return m_lastRangeState; }

    // Take effect with the next value.
    void setLowerLimit(double limit);
    void setUpperLimit(double limit);
    double getLowerLimit() const { return m_lowerLimit; }
    double getUpperLimit() const { return m_upperLimit; }
    // One step in text units; 0: one unit of the last decimal place.
    void setStep(float step) { m_step = step; }
    float getStep() const;
    void setDataType(CComVariant::E_Type type) { m_dataType = type; }
    CComVariant::E_Type getDataType() const { return m_dataType; }
    void setScale(double scale) { m_scale = scale; }
    double getScale() const { return m_scale; }
    void setDecimalPlaces(int places) { m_decimalPlaces = places; }
    int getDecimalPlaces() const { return m_decimalPlaces; }
    // 2, 8 and 16 stay, any other base becomes 10; a change builds a new
    // validator (the text stays).
    void setNumberBase(quint8 base);
    quint8 getNumberBase() const { return m_numberBase; }
    QString getValidationPattern() const { return m_validationPattern.pattern(); }
    // The value as text: number base, scale, fixed format, decimal places.
    QString getValueText() const;
    // The focus policy that the line edit gets back when editing ends.
    void setLineEditFocusPolicy(Qt::FocusPolicy policy);
    // A step button is held (by any spin box of the program), or the line
    // edit has the keyboard focus.
    bool isUserEditing() const;
    // false: leaving the line edit only shows the value again.
    void setCommitOnFocusOut(bool commit) { m_commitOnFocusOut = commit; }
    void setLineEditSize(int maxWidth, int maxHeight, int minWidth, int minHeight);
    void setLineEditSizePolicy(QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical);
    // Shows the value text unless the user is editing.
    void updateText();
    // Converts the line-edit text: scaled into the data type (typed / scale),
    // or unscaled as the number shown. TOOL_ERROR_VARIANT_NONE on success;
    // a text with decimals that an integer type cannot hold at this scale
    // gives TOOL_ERROR_VARIANT_INVALID_TEXT.
    E_ComErrorCode parseText(CComVariant* out, bool scaled) const;
    // Takes the text over as the value (setValue); a text that does not
    // convert is refused as setValue refuses state 3.
    void commitText();
    // Moves the shown number by count steps; a text that does not convert,
    // or a result the data type cannot hold, changes nothing.
    void stepValue(int count, bool up);
    // A new validator for base, signedness and decimals.
    void setupValidator(bool updateText);
    // Data type, scale, decimals, limits, base and step of the definition;
    // nothing for null.
    void setParameter(const CAppStorageParameter* parameter);
    // What the field takes, as a phrase of the catalogue ("whole numbers 0
    // to 65535"): number base, decimals and the limits in shown units.
    QString acceptedInputText() const;
    // true: the value cannot be read from the device; the text stays empty
    // (its placeholder says so) and every confirmed value is announced,
    // also one equal to the last.
    void setValueUnreadable(bool unreadable);
    bool isValueUnreadable() const { return m_valueUnreadable; }
    // Installs `filter` on the spin box and on its line edit.
    void installEventFilterOnAll(QObject* filter);

    Qt::Alignment alignment() const;
    void setAlignment(Qt::Alignment alignment);

    QLineEdit* lineEdit() const;
    QToolButton* upButton() const;
    QToolButton* downButton() const;
    // The timer that drives a held button's repetition (single shot; its
    // interval is the pause before the next step).
    QTimer* repeatTimer() const { return m_pRepeatTimer; }

    // Pause after step `index` of the repetition (index 0 is the second step
    // of a held button), in ms, and the step count used after it.
    static int repeatPauseMs(int index);
    static int repeatFactorAfter(int index, int factor);

signals:
    void signalValueChanged(CComVariant value);
    void signalValueStateChanged(CComVariant::E_TypeRangeExceeded state);
    // Refused input, in a sentence that says what the field takes; an empty
    // message: the refusal has ended (the text shows the value again).
    void signalInputRefused(QString message);

public slots:
    // false shows "#####"; true shows the value unless the user is editing.
    void slotSetValueValid(bool valid);
    void slotIncreaseValue(int factor = 1);
    void slotDecreaseValue(int factor = 1);
    // One step, then repetition on the repeat timer until a release.
    void slotButtonDownPressed();
    void slotButtonUpPressed();
    // Ends a repetition and gives the focus to the spin box.
    void slotButtonReleased();
    // Focus to the line edit, whole text selected.
    void slotSetFocus();
    // One step of a held button's repetition (the repeat timer's time-out).
    void slotRepeatStep();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectSignals();
    void startRepeat(bool up);
    void stopRepeat();
    void refuse();
    void announceState(CComVariant::E_TypeRangeExceeded state, bool emitSignals);
    void stepByWheel(int delta);
    // The line edit refused a keystroke (its inputRejected).
    void keystrokeRefused();
    // Ends a pending refusal and announces its end.
    void endRefusal();
    // The tool tip of the line edit: what the field takes.
    void updateInputHint();
    // The value text, or nothing while the value cannot be read.
    QString shownText() const;

    Ui::C_UiWidgetSpinBox_Gui_ui* m_pUi;
    QRegExpValidator* m_pValidator = nullptr;
    CComVariant m_value{qint32(0), CComVariant::sint32};
    double m_upperLimit = 100.0;
    double m_lowerLimit = 0.0;
    CComVariant::E_Type m_dataType = CComVariant::sint32;
    double m_scale = 1.0;
    int m_decimalPlaces = 0;
    quint8 m_numberBase = 10;
    float m_step = 0.0f;
    bool m_valueValid = false;
    QRegExp m_validationPattern;
    Qt::FocusPolicy m_lineEditFocusPolicy = Qt::ClickFocus;
    bool m_commitOnFocusOut = true;
    CComVariant::E_TypeRangeExceeded m_lastRangeState = CComVariant::e_tre_InRange;
    // The text of the key being pressed in the line edit (until its
    // release).
    QString m_lastKeyText;
    bool m_keystrokeRefused = false;
    // A refusal has been announced and not yet ended.
    bool m_refusalShown = false;
    bool m_valueUnreadable = false;

    QTimer* m_pRepeatTimer = nullptr;
    bool m_repeatUp = true;
    int m_repeatIndex = 0;
    int m_repeatFactor = 1;

    // No step button of any spin box is held.
    static bool s_buttonsReleased;
};
