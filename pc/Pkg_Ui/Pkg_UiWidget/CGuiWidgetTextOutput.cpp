/*
 * Shows one parameter value as read-only text in a row of description, value and number base. The
 * row exists only after initialize; before that a value still reaches the base class, but nothing
 * is drawn. Each value goes through the base class first, since the validity asked for afterwards
 * belongs to the value just handed over.
 */
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetTextOutput.h"

#include "Pkg_Ui/Pkg_UiWidget/C_UiLabelElidedPreFormatted_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/GuiWidgetTexts.h"

#include <QHBoxLayout>

namespace {
constexpr int kWideUnits = 4;
}

CGuiWidgetTextOutput::CGuiWidgetTextOutput(QWidget* parent, int type)
    : CGuiAbstractWidget(parent)
{
    // The kind is set before the width, because setWidthUnits reads it back to replace a width
    // above 3.
    setWidgetType(static_cast<E_WidgetType_t>(type));
    // Set directly; the factory limits it to the grid afterwards.
    setWidthUnits(type == AppWidgetType::e_wt_TextOutputShort ? 1 : kWideUnits);
}

CGuiWidgetTextOutput::~CGuiWidgetTextOutput() = default;

QWidget* CGuiWidgetTextOutput::baseLabel() const { return m_pLabelUnit; }

void CGuiWidgetTextOutput::setWidthUnits(int units)
{
    // Widths up to 3 are stored as given, so the wide kind given 2 stores 2 but given 6 stores 4.
    if (units > 3)
        units = getWidgetType() == AppWidgetType::e_wt_TextOutputShort ? 1 : kWideUnits;
    storeWidthUnits(units);
}

void CGuiWidgetTextOutput::initialize(CAppStorageParameter* parameter)
{
    CGuiAbstractWidget::initialize(parameter);
    QHBoxLayout* layout = createHorizontalLayout();
    m_pLabelDescr = new C_UiLabelElidedPreFormatted_Gui(this, C_UiLabelElidedPreFormatted_Gui::e_Description);
    m_pLabelUnit = new C_UiLabelElidedPreFormatted_Gui(this, C_UiLabelElidedPreFormatted_Gui::e_Unit);
    // Called once the unit label exists, because without the label it returns having done nothing.
    updateNumberBaseLabel();
    m_pLabelValue = new CGuiValueLabel(this);
    setupOutputValueWidget(m_pLabelValue, m_elementStretch[0]);
    m_pLabelValue->setUnitWidget(m_pLabelUnit);
    layout->addWidget(m_pLabelDescr);
    layout->addWidget(m_pLabelValue);
    layout->addWidget(m_pLabelUnit);
    setLayout(layout);
    m_elements.insert(0, m_pLabelDescr);
    updateTextSlots();
}

void CGuiWidgetTextOutput::updateNumberBaseLabel()
{
    if (!m_pLabelUnit)
        return;
    m_pLabelUnit->setMinimumWidth(30);
    m_pLabelUnit->setMaximumWidth(50);
    const CAppStorageParameter* parameter = getAppStorageParameter();
    if (!parameter)
        return;
    switch (parameter->getNumberSystemBase()) {
    case 8: m_pLabelUnit->setText(QStringLiteral("oct")); break;
    case 16: m_pLabelUnit->setText(QStringLiteral("hex")); break;
    case 2: m_pLabelUnit->setText(QStringLiteral("bin")); break;
    // Any other base, decimal included, clears the label, so no earlier base name stays behind.
    default: m_pLabelUnit->setText(QString()); break;
    }
}

void CGuiWidgetTextOutput::slotShowParameterValue(CAppParamVal value)
{
    CGuiAbstractWidget::slotShowParameterValue(value);
    const CAppStorageParameter* parameter = getAppStorageParameter();
    if (!parameter || !m_pLabelValue)
        return;
    // The text for an invalid value is the starting point and is replaced only when the base class
    // holds the value as valid.
    QString text = kGuiInvalidTextValueText;
    if (isValueValid()) {
        const char format = CComVariant::isFloatType(parameter->getDataType()) ? 'g' : 'f';
        text = CComVariant::toString(value.getValue(), parameter->getNumberSystemBase(), parameter->getScale(), format,
                                     parameter->getDecimalPlaces());
    }
    m_pLabelValue->showText(text);
}

void CGuiWidgetTextOutput::slotSetValueValid(bool valid)
{
    CGuiAbstractWidget::slotSetValueValid(valid);
    // Only the change to invalid is drawn here. When the validity becomes true the label keeps its
    // text until the next value arrives.
    if (!valid && m_pLabelValue)
        m_pLabelValue->showText(kGuiInvalidValueText);
}
