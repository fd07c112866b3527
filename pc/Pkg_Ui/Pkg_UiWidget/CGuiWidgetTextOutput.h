// Read-only text of one parameter value (kinds e_wt_TextOutput, 4 columns,
// and e_wt_TextOutputShort, 1 column): the description, the value as
// received (scaled, in the parameter's number base; float types in 'g'
// format) and the number base ("bin", "oct", "hex", or empty). No range
// check. "####" for a value that arrived not valid, "#####" when the
// validity alone is set false.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiValueLabel.h"

#include <QPointer>

class C_UiLabelElidedPreFormatted_Gui;

class CGuiWidgetTextOutput : public CGuiAbstractWidget
{
    Q_OBJECT
public:
    // type: e_wt_TextOutput or e_wt_TextOutputShort.
    CGuiWidgetTextOutput(QWidget* parent, int type);
    ~CGuiWidgetTextOutput() override;

    // Description (text slot 0), value, number base.
    void initialize(CAppStorageParameter* parameter) override;
    // A value above 3 becomes 1 for the short kind, 4 for the other; always
    // stored.
    void setWidthUnits(int units) override;
    // The number base of the parameter into the unit label (30 to 50 wide).
    void updateNumberBaseLabel();

    QLabel* valueLabel() const { return m_pLabelValue; }
    QWidget* baseLabel() const;

public slots:
    void slotShowParameterValue(CAppParamVal value) override;
    void slotSetValueValid(bool valid) override;

private:
    QPointer<C_UiLabelElidedPreFormatted_Gui> m_pLabelDescr;
    QPointer<CGuiValueLabel> m_pLabelValue;
    QPointer<C_UiLabelElidedPreFormatted_Gui> m_pLabelUnit;
};
