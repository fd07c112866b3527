// Numeric input field (kind e_wt_InputField): the widget with which the
// user writes one numeric device parameter. A description label (text slot
// 0), a spin box configured from the parameter (data type, scale, decimal
// places, limits, number base, step) and a unit label (text slot 1) in one
// row.
//
// Every value that the user confirms or steps in the spin box becomes a
// package (signalSendParameterValue): the parameter's definition, the new
// value, the widget index, both limit values sint32 0, an empty trailing
// text. Nothing is sent while the edit state is off (silently) or for a
// parameter that is not writable (reported as 20736); the spin box then
// shows the value it showed before. Values from the device are shown as
// they are, with the range-state mark of an exceeded limit, and are never
// sent back; while the user edits (a step button held, or the line edit
// focused) they do not replace the typed text. Limits that the device
// announces replace those of the definition. Input the spin box refuses (a
// keystroke it cannot take, an empty text) is shown at once in the
// range-state label, with what the field takes. A writable parameter whose
// value the device's protocol cannot read (a value with error code
// TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE) stays writable: the field is
// empty, its placeholder and the range-state label say that the value
// cannot be read. GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetSpinBox_Gui.h"

#include <QPointer>

class C_UiLabelElidedPreFormatted_Gui;

class C_UiWidgetModuleInputField_Gui : public CGuiAbstractWidget
{
    Q_OBJECT
public:
    explicit C_UiWidgetModuleInputField_Gui(QWidget* parent = nullptr);
    ~C_UiWidgetModuleInputField_Gui() override;

    void initialize(CAppStorageParameter* parameter) override;
    // Connects the spin box's value and range state to the widget.
    void connectSignals();

    C_UiWidgetSpinBox_Gui* spinBox() const { return m_pSpinBox; }

public slots:
    void slotShowParameterValue(CAppParamVal value) override;
    // The limit of the definition and of the spin box; before initialize
    // only the definition's copy (when there is one) takes it.
    void slotSetParamLowerLimit(CAppParamVal value) override;
    void slotSetParamUpperLimit(CAppParamVal value) override;
    // A value the spin box announced becomes a package (see above).
    void slotCreateParameterPackage(CComVariant value);
    void slotSetValueValid(bool valid) override;
    // The range state; in range, the note of a value that cannot be read.
    void slotValueStateChanged(CComVariant::E_TypeRangeExceeded state) override;
    // Refused input into the range-state label; an empty message shows the
    // range state (or the unreadable value's note) again.
    void slotShowInputRefused(const QString& message);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows a value in the spin box without any signal, with its range mark.
    void showInSpinBox(const CComVariant& value);
    // The spin box's last range state (slotValueStateChanged).
    void showValueNote();

    QPointer<C_UiLabelElidedPreFormatted_Gui> m_pLabelDescr;
    QPointer<C_UiLabelElidedPreFormatted_Gui> m_pLabelUnit;
    QPointer<C_UiWidgetSpinBox_Gui> m_pSpinBox;
};
