// A bar between two limits (kind e_wt_Bargraph): the description on the
// left, the texts of both ends above the bar. Within the bar's range the
// bar is green; above its maximum it is full and red, with the property
// "OverMaximum" set; below its minimum it is empty and green again. Values
// are clamped to the last limits received (else the parameter's). The
// bar's text is text slot 3 when the parameter has exactly four text slots
// and one at position 3, else "%p%"; "#####" while the value is not valid.
// Limits of 0 and 0 make the range 0 to 1.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

class CGuiWidgetBarGraph : public CGuiAbstractWidget
{
    Q_OBJECT
public:
    explicit CGuiWidgetBarGraph(QWidget* parent = nullptr);
    ~CGuiWidgetBarGraph() override;

    // Description (text slot 0), minimum and maximum texts (1, 2) and the bar.
    void initialize(CAppStorageParameter* parameter) override;
    // The bar's format from text slot 3, else "%p%".
    void updateProgressBarFormat();

    QProgressBar* progressBar() const { return m_pProgressBar; }
    QLabel* descriptionLabel() const { return m_pLabelDescription; }

public slots:
    void slotShowParameterValue(CAppParamVal value) override;
    void slotSetParamLowerLimit(CAppParamVal value) override;
    void slotSetParamUpperLimit(CAppParamVal value) override;

private:
    QPointer<QHBoxLayout> m_pHorizontalLayout;
    QPointer<QHBoxLayout> m_pHorizontalLayout2;
    QPointer<QVBoxLayout> m_pVerticalLayout;
    QPointer<QProgressBar> m_pProgressBar;
    QPointer<QLabel> m_pLabelDescription;
    QPointer<QLabel> m_pLabelMinimum;
    QPointer<QLabel> m_pLabelMaximum;
};
