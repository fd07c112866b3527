// Read-only field of one parameter value (kind e_wt_ValueOutput): the
// description, the value (scaled, in the parameter's number base, with its
// decimal places) and the unit in one row. A value outside the parameter's
// limits is shown as it is, with the range-state text of the exceeded side,
// shown or hidden once per change of state. A value that does not convert
// to the parameter's type keeps the previous text and shows the
// incompatible-type text. While the value is not valid (a failed read) the
// field shows "#####"; without a parameter it shows nothing else either.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiValueLabel.h"

#include <QPointer>

class C_UiLabelElidedPreFormatted_Gui;

class CGuiWidgetOutputField : public CGuiAbstractWidget
{
    Q_OBJECT
public:
    explicit CGuiWidgetOutputField(QWidget* parent = nullptr);
    ~CGuiWidgetOutputField() override;

    // Description (text slot 0), value and unit (text slot 1).
    void initialize(CAppStorageParameter* parameter) override;

    QLabel* valueLabel() const { return m_pLabelValue; }

public slots:
    void slotShowParameterValue(CAppParamVal value) override;

private:
    QPointer<C_UiLabelElidedPreFormatted_Gui> m_pLabelDescr;
    QPointer<CGuiValueLabel> m_pLabelValue;
    QPointer<C_UiLabelElidedPreFormatted_Gui> m_pLabelUnit;
    CComVariant::E_TypeRangeExceeded m_lastRangeState = CComVariant::e_tre_InRange;
};
