/*
 * Builds a small parameter widget on the base class and exposes its parts to tests. Initialize
 * must run before the labels exist; afterwards incoming values go through the base to the value
 * label, and sendValue emits a package in the other direction.
 */
#include "ProbeParameterWidget.h"

#include "Pkg_Ui/Pkg_UiWidget/C_UiLabelElidedPreFormatted_Gui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

ProbeParameterWidget::ProbeParameterWidget(E_WidgetType_t type, QWidget* parent)
    : CGuiAbstractWidget(parent)
{
    setWidgetType(type);
}

void ProbeParameterWidget::initialize(CAppStorageParameter* parameter)
{
    CGuiAbstractWidget::initialize(parameter);
    QHBoxLayout* layout = createHorizontalLayout();
    m_pDescription = new C_UiLabelElidedPreFormatted_Gui(this, C_UiLabelElidedPreFormatted_Gui::e_Description);
    m_pValue = new QLabel(this);
    setupOutputValueWidget(m_pValue, m_elementStretch[0]);
    m_pUnit = new QLabel(this);
    layout->addWidget(m_pDescription);
    layout->addWidget(m_pValue);
    layout->addWidget(m_pUnit);
    // The keys are the text slots, so the value label is left out of the map.
    m_elements.insert(0, m_pDescription);
    m_elements.insert(1, m_pUnit);
    if (parameter && !parameter->enumOrder().isEmpty()) {
        m_pCombo = new QComboBox(this);
        layout->addWidget(m_pCombo);
        m_elements.insert(2, m_pCombo);
    }
    setLayout(layout);
    applyValueStretch();
    updateTextSlots();
}

void ProbeParameterWidget::slotShowParameterValue(CAppParamVal value)
{
    CGuiAbstractWidget::slotShowParameterValue(value);
    // Before initialize there is no label, and a value then reaches only the base.
    if (m_pValue)
        m_pValue->setText(isValueValid() ? QString::number(getParamVal().getValue().toFloat64()) : QStringLiteral("#####"));
}

bool ProbeParameterWidget::sendValue(const CComVariant& value)
{
    if (!getEditState() || !isWritable())
        return false;
    // The package starts as a copy of the current record, so only value and widget index differ
    // from it.
    CAppParamVal package(getParamVal());
    package.setValue(value);
    package.setWidgetIndex(getWidgetIndex());
    emit signalSendParameterValue(package);
    return true;
}
