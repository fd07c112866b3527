// Read-only text of an enumeration value (kind e_wt_EnumOutput): the
// description and the translated text that the parameter's enumeration map
// gives the value, else "value %1" with the number; "#####" while the value
// is not valid or without a parameter.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiValueLabel.h"

#include <QPointer>

class C_UiLabelElidedPreFormatted_Gui;

class CGuiWidgetEnumOutput : public CGuiAbstractWidget
{
    Q_OBJECT
public:
    explicit CGuiWidgetEnumOutput(QWidget* parent = nullptr);
    ~CGuiWidgetEnumOutput() override;

    // Description (text slot 0) and value.
    void initialize(CAppStorageParameter* parameter) override;

    QLabel* valueLabel() const { return m_pLabelValue; }

public slots:
    void slotShowParameterValue(CAppParamVal value) override;

private:
    QPointer<C_UiLabelElidedPreFormatted_Gui> m_pLabelDescr;
    QPointer<CGuiValueLabel> m_pLabelValue;
};
