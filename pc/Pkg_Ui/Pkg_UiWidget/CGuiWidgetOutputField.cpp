/*
 * Shows one parameter value as a read-only row of description, value and unit. initialize builds
 * the row once the base has the parameter; after that each value enters through
 * slotShowParameterValue, which lets the base handle it, converts a copy, writes the text and then
 * checks the limits. m_lastRangeState carries the limit state from one value to the next, so the
 * range text is touched only when that state changes.
 */
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetOutputField.h"

#include "Pkg_Ui/Pkg_UiWidget/C_UiLabelElidedPreFormatted_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/GuiWidgetTexts.h"
#include "Source_Com/ComErrorCodes.h"

#include <QHBoxLayout>

CGuiWidgetOutputField::CGuiWidgetOutputField(QWidget* parent)
    : CGuiAbstractWidget(parent)
{
    setWidgetType(AppWidgetType::e_wt_ValueOutput);
}

CGuiWidgetOutputField::~CGuiWidgetOutputField() = default;

void CGuiWidgetOutputField::initialize(CAppStorageParameter* parameter)
{
    CGuiAbstractWidget::initialize(parameter);
    QHBoxLayout* layout = createHorizontalLayout();
    m_pLabelDescr = new C_UiLabelElidedPreFormatted_Gui(this, C_UiLabelElidedPreFormatted_Gui::e_Description);
    m_pLabelValue = new CGuiValueLabel(this);
    m_pLabelValue->setObjectName(QStringLiteral("m_pLabelValue"));
    setupOutputValueWidget(m_pLabelValue, m_elementStretch[0]);
    m_pLabelUnit = new C_UiLabelElidedPreFormatted_Gui(this, C_UiLabelElidedPreFormatted_Gui::e_Unit);
    m_pLabelValue->setUnitWidget(m_pLabelUnit);
    layout->addWidget(m_pLabelDescr);
    layout->addWidget(m_pLabelValue);
    layout->addWidget(m_pLabelUnit);
    setLayout(layout);
    // Keys 0 and 1 are the text slots of description and unit; the value label has no slot and is
    // not entered.
    m_elements.insert(0, m_pLabelDescr);
    m_elements.insert(1, m_pLabelUnit);
    updateTextSlots();
}

void CGuiWidgetOutputField::slotShowParameterValue(CAppParamVal value)
{
    CGuiAbstractWidget::slotShowParameterValue(value);
    const CAppStorageParameter* parameter = getAppStorageParameter();
    if (!m_pLabelValue)
        return;
    // A failed read, or an entry without parameter, has no value to show.
    if (!parameter || !isValueValid()) {
        m_pLabelValue->showText(kGuiInvalidValueText);
        return;
    }
    // The text and the limit check both use this converted copy; the received value stays as it
    // came.
    CComVariant shown = value.getValue();
    if (!comIsSuccess(shown.convertTo(parameter->getDataType()))) {
        showRangeState(CComVariant::e_tre_NotCheckable, true);
        return;
    }
    m_pLabelValue->showText(CComVariant::toString(shown, parameter->getNumberSystemBase(), parameter->getScale(), 'f',
                                                 parameter->getDecimalPlaces()));
    CComVariant::E_TypeRangeExceeded state = CComVariant::e_tre_InRange;
    // Called for the state alone, its result is dropped: with limits 0 and 100 and scale 1, a
    // value of 120 stays on show as 120.
    shown.limitedTo(parameter->getMinValue(), parameter->getMaxValue(), &state);
    if (state != m_lastRangeState) {
        showRangeState(state, false);
        m_lastRangeState = state;
    }
}
