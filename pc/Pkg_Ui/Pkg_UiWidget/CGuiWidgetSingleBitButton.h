// Single-bit button (kind e_wt_SingleBitButton): a checkable button that
// stands for one bit of an integer parameter, the position of the `Bit`
// element directly under the parameter (0 the least significant bit). It
// is checked while that bit is set in the value the device reports and
// shows "TOOL_COMMON_ACTIVE" (or text slot 1) while unchecked,
// "TOOL_COMMON_INACTIVE" (or text slot 2) while checked; text slot 0 is its
// description. A click writes the word last shown with that bit set or
// cleared (every other bit as the device reported it).
//
// Guards: a parameter without a `Bit` element, with a bit outside the word
// of its data type or of a type without bits is reported once (20751) and
// the button stays disabled. Nothing is sent before a valid value of the
// word has been shown (a click then restores the button), while the edit
// state is off, or for a parameter that is not writable (20736). Showing a
// value never sends. GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidgetButton.h"

class CGuiWidgetSingleBitButton : public CGuiAbstractWidgetButton
{
    Q_OBJECT
public:
    explicit CGuiWidgetSingleBitButton(QWidget* parent = nullptr);
    ~CGuiWidgetSingleBitButton() override;

    // The button base's row, then a checkable button with "ToggleButton";
    // a missing or impossible bit is reported and disables the widget.
    void initialize(CAppStorageParameter* parameter) override;
    // The base's texts, the two captions and the bit number; the caption
    // becomes the active text.
    void updateTextSlots() override;
    // toggled(bool) of the button to slotSetState, then to
    // slotCreateParameterPackage(bool).
    void connectSignalsToSlots() override;
    // As the base; without a usable bit the widget stays disabled.
    void setWriteEnabled(bool enable) override;

    int getBitNumber() const { return m_bitNumber; }
    bool hasUsableBit() const { return m_bitUsable; }
    QString getActiveText() const { return m_activeText; }
    QString getInactiveText() const { return m_inactiveText; }

    using CGuiAbstractWidgetButton::slotCreateParameterPackage;

public slots:
    // Checked while the bit is set in a valid value.
    void slotShowParameterValue(CAppParamVal value) override;
    void slotSetValueValid(bool valid) override;
    // Caption and checked state, with the button's signals blocked.
    void slotSetState(bool on);
    // Writes the last shown word with the bit set (`set`) or cleared.
    void slotCreateParameterPackage(bool set);

private:
    // The bit as the device reported it last (clear before any value).
    bool shownBit();

    quint8 m_bitNumber = 0;
    QString m_activeText;
    QString m_inactiveText;
    bool m_bitUsable = false;
    // A valid value of the word has been shown.
    bool m_wordKnown = false;
};
