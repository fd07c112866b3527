// Toggle button (kind e_wt_ToggleButton): a checkable button for a
// parameter that takes one of two values, the on value (the parameter's
// first value entry in position order, 1 without one) and the off value
// (the second entry, 0 without one). It is checked while the device
// reports the on value and shows "TOOL_COMMON_ACTIVE" (or text slot 1)
// then, "TOOL_COMMON_INACTIVE" (or text slot 2) while unchecked; text slot
// 0 is its description. A click writes the on or the off value, cut to an
// integer toward zero and converted to the parameter's data type.
//
// Nothing is sent while the edit state is off (silently), for a parameter
// that is not writable (20736, the same check as the command buttons) or
// for a value the data type cannot hold (9473); the button then shows again
// what the device reported last. Showing a value never sends. GUI thread
// only.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidgetButton.h"

class CGuiWidgetToggleButton : public CGuiAbstractWidgetButton
{
    Q_OBJECT
public:
    explicit CGuiWidgetToggleButton(QWidget* parent = nullptr);
    ~CGuiWidgetToggleButton() override;

    // Its own row: the description label (kept as the extra label) and the
    // checkable button, 110 to 120 x 30 pixels.
    void initialize(CAppStorageParameter* parameter) override;
    // Texts and the on and off values; the caption becomes the off text.
    void updateTextSlots() override;
    // clicked(bool) of the button to slotChangeState, then to
    // slotCreateParameterPackage.
    void connectSignalsToSlots() override;

    double getOnValue() const { return m_onValue; }
    double getOffValue() const { return m_offValue; }
    QString getOnText() const { return m_onText; }
    QString getOffText() const { return m_offText; }

public slots:
    // Checked when the value equals the on value, else unchecked.
    void slotShowParameterValue(CAppParamVal value) override;
    // Writes the on value when checked, the off value when not.
    void slotCreateParameterPackage() override;
    // Caption and checked state, without a send.
    void slotChangeState(bool on);

private:
    QString m_offText;
    QString m_onText;
    double m_onValue = 1.0;
    double m_offValue = 0.0;
    // The state the device reported last (unchecked before any value).
    bool m_shownOn = false;
};
