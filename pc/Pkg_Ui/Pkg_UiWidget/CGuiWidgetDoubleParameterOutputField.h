// Double-parameter output field (kind e_wt_DoubleParameterOutputField): shows
// a 32-bit value that the device keeps in two consecutive 16-bit parameters,
// the own parameter (id n) with the upper half, the partner (id n + 1, same
// sub-id) with the lower half. A description label (text slot 0), the value
// label and a unit label (text slot 1) in one row.
//
// Each own value asks for the partner with signalCheckParameterValue; the
// tab's management reads it and answers, within that emit, through
// slotCheckResponseParam. Only the answer for the own partner that reports
// success is taken; the halves are combined as the type says (unsigned
// types unsigned, signed types signed) and shown with the definition's scale
// and decimal places. A failed read of the own half shows "#####"; a data
// type without halves is reported when the widget is built and shows
// "#####". GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiValueLabel.h"

#include <QHBoxLayout>
#include <QPointer>

class C_UiLabelElidedPreFormatted_Gui;

class CGuiWidgetDoubleParameterOutputField : public CGuiAbstractWidget
{
    Q_OBJECT
public:
    explicit CGuiWidgetDoubleParameterOutputField(QWidget* parent = nullptr);
    ~CGuiWidgetDoubleParameterOutputField() override;

    void initialize(CAppStorageParameter* parameter) override;

    QLabel* valueLabel() const { return m_pLabelValue; }

signals:
    void signalCheckParameterValue(CAppParamVal value);

public slots:
    // Stores the own half, then asks for the partner.
    void slotShowParameterValue(CAppParamVal value) override;
    // The partner's answer: the combined value is shown.
    void slotCheckResponseParam(CAppParamVal value);

private:
    QPointer<QHBoxLayout> m_pHorizontalLayout;
    QPointer<C_UiLabelElidedPreFormatted_Gui> m_pLabelDescr;
    QPointer<CGuiValueLabel> m_pLabelValue;
    QPointer<C_UiLabelElidedPreFormatted_Gui> m_pLabelUnit;
};
