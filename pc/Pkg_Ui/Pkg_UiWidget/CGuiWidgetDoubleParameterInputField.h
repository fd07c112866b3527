// Double-parameter input field (kind e_wt_DoubleParameterInputField): the
// user enters a 32-bit value that the device keeps in two consecutive
// 16-bit parameters, the own parameter (id n) with the upper half and the
// partner (id n + 1, same sub-id) with the lower half. A description label
// (text slot 0), a spin box in display units (device value x scale, the
// definition's decimal places, limits minimum x scale to maximum x scale;
// scale 0 counts as 1) and a unit label (text slot 1) in one row.
//
// Showing: each own value asks for the partner with
// signalCheckParameterValue; the management reads it and answers within
// that emit through slotCheckResponseParam. Only the own partner's answer
// that reports success is taken. The combined value (unsigned for unsigned
// types, signed for signed ones) is shown as it is, with the range mark of
// an exceeded limit; it never replaces a value being typed.
//
// Writing is two steps, because the device has no single write for both
// parameters: a value the spin box announces is split and sent as two
// packages, first the upper half to the own parameter, then the lower half
// to the partner. Between the two writes the device holds the new upper
// and the old lower half. After them the partner is read back: a lower half
// the device did not take is reported (20751), since the device then holds
// a mixed value. Nothing is sent while the edit state is off, for a
// parameter that is not writable (20736), before both halves have been read
// from the device, or for a value the data type's halves cannot carry
// (both reported, 20751); the spin box then shows the device's value again.
// GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetSpinBox_Gui.h"

#include <QHBoxLayout>
#include <QPointer>

class C_UiLabelElidedPreFormatted_Gui;

class CGuiWidgetDoubleParameterInputField : public CGuiAbstractWidget
{
    Q_OBJECT
public:
    explicit CGuiWidgetDoubleParameterInputField(QWidget* parent = nullptr);
    ~CGuiWidgetDoubleParameterInputField() override;

    void initialize(CAppStorageParameter* parameter) override;
    void connectSignalsToSlots();

    C_UiWidgetSpinBox_Gui* spinBox() const { return m_pInputSpinBox; }
    // The spin box's text field.
    QWidget* accessibleValueField() const override;
    const CAppParamVal& highWord() const { return m_highWordPackage; }
    const CAppParamVal& lowWord() const { return m_lowWordPackage; }

signals:
    void signalCheckParameterValue(CAppParamVal value);

public slots:
    // Stores the own half, then asks for the partner.
    void slotShowParameterValue(CAppParamVal value) override;
    // The partner's answer: stored, and the combined value shown unless the
    // user is typing.
    void slotCheckResponseParam(CAppParamVal value);
    // A value of the spin box (display units) becomes the two writes.
    void slotCreateParameterPackage(CComVariant value);
    void slotSetValueValid(bool valid) override;

private:
    // The combined device value in the spin box, without signal, with its
    // range mark.
    void showCombined();
    void report(int line, int code, const QString& text) const;

    QPointer<QHBoxLayout> m_pHorizontalLayout;
    QPointer<C_UiLabelElidedPreFormatted_Gui> m_pLabelDescr;
    QPointer<C_UiWidgetSpinBox_Gui> m_pInputSpinBox;
    QPointer<C_UiLabelElidedPreFormatted_Gui> m_pLabelUnit;
    CAppParamVal m_highWordPackage;
    CAppParamVal m_lowWordPackage;
    int m_decimalPlaces = 0;
    double m_scale = 0.0;
    bool m_highKnown = false;
    bool m_lowKnown = false;
    // The lower half just written, while its read-back is asked for.
    bool m_verifying = false;
    CComVariant m_writtenLow;
};
