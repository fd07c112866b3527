/*
 * Builds one displayed number from two 16-bit halves. An own value enters through
 * slotShowParameterValue, which hands it to the base class and then emits a request for the
 * partner; the partner's answer enters through slotCheckResponseParam, which combines it with the
 * stored own half and fills the label. The base call therefore has to come before the emit, or the
 * answer would be joined with the previous upper half. Both slots return early until initialize
 * has supplied the parameter and the label.
 */
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetDoubleParameterOutputField.h"

#include "Pkg_Ui/Pkg_UiWidget/C_UiLabelElidedPreFormatted_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/GuiDoubleParameter.h"
#include "Pkg_Ui/Pkg_UiWidget/GuiWidgetReport.h"
#include "Pkg_Ui/Pkg_UiWidget/GuiWidgetTexts.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"

namespace {
const QString kDoubleOutputSource = QStringLiteral("Source_Gui\\CGuiWidgetDoubleParameterOutputField");
}

CGuiWidgetDoubleParameterOutputField::CGuiWidgetDoubleParameterOutputField(QWidget* parent)
    : CGuiAbstractWidget(parent)
{
    setWidgetType(AppWidgetType::e_wt_DoubleParameterOutputField);
}

CGuiWidgetDoubleParameterOutputField::~CGuiWidgetDoubleParameterOutputField()
{
    // The members are QPointers, so a child that is already gone reads as null and its delete does
    // nothing. A deleted child also leaves this widget's child list, so the QWidget destructor
    // does not delete it again.
    delete m_pLabelValue;
    delete m_pLabelUnit;
    delete m_pLabelDescr;
    delete m_pHorizontalLayout;
}

void CGuiWidgetDoubleParameterOutputField::initialize(CAppStorageParameter* parameter)
{
    CGuiAbstractWidget::initialize(parameter);
    m_pHorizontalLayout = createHorizontalLayout();
    m_pLabelDescr = new C_UiLabelElidedPreFormatted_Gui(this, C_UiLabelElidedPreFormatted_Gui::e_Description);
    m_pLabelDescr->setBaseSize(100, 50);
    m_pLabelDescr->setProperty("QLabelTextWhite", true);
    m_pLabelValue = new CGuiValueLabel(this);
    setupOutputValueWidget(m_pLabelValue, m_elementStretch[0]);
    m_pLabelUnit = new C_UiLabelElidedPreFormatted_Gui(this, C_UiLabelElidedPreFormatted_Gui::e_Unit);
    m_pLabelValue->setUnitWidget(m_pLabelUnit);
    m_pLabelUnit->setProperty("QLabelTextWhite", true);
    m_pHorizontalLayout->addWidget(m_pLabelDescr);
    m_pHorizontalLayout->addWidget(m_pLabelValue);
    m_pHorizontalLayout->addWidget(m_pLabelUnit);
    setLayout(m_pHorizontalLayout);
    // The index is the text slot, not the place in the row: the unit stands third but has slot 1,
    // and the value label has none. The accessible name below reads the description's text, so it
    // has to come after updateTextSlots.
    m_elements.insert(0, m_pLabelDescr);
    m_elements.insert(1, m_pLabelUnit);
    updateTextSlots();
    const CAppStorageParameter* own = getAppStorageParameter();
    QString name = m_pLabelDescr->text();
    if (name.isEmpty() && own)
        name = own->getDescription();
    m_pLabelValue->setAccessibleName(name);
    if (own && !GuiDoubleParameter::isHalfType(own->getDataType())) {
        guiWidgetReport(kDoubleOutputSource, QStringLiteral("initialize"), __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE,
                        QStringLiteral("Datatype %1 of parameter %2:%3 holds no half of a 32-bit value")
                            .arg(int(own->getDataType()))
                            .arg(own->definition().getId())
                            .arg(own->definition().getSubId()));
        // This marker stays: for such a type slotShowParameterValue returns before it asks for the
        // partner, so no later valid value replaces it.
        m_pLabelValue->showText(kGuiInvalidValueText);
    }
}

void CGuiWidgetDoubleParameterOutputField::slotShowParameterValue(CAppParamVal value)
{
    try {
        CGuiAbstractWidget::slotShowParameterValue(value);
        const CAppStorageParameter* parameter = getAppStorageParameter();
        if (!parameter || !m_pLabelValue)
            return;
        // Without a valid own half no partner is requested, and the marker replaces the number
        // shown before.
        if (!isValueValid()) {
            m_pLabelValue->showText(kGuiInvalidValueText);
            return;
        }
        if (!GuiDoubleParameter::isHalfType(parameter->getDataType()))
            return;
        const CComParamDef& definition = parameter->definition();
        emit signalCheckParameterValue(GuiDoubleParameter::partnerRequest(
            definition.getId(), definition.getSubId(), parameter->getDataType()));
    } catch (const CException& exception) {
        CMessageHandler::getInstance()->handleException(exception, nullptr, "", 3, true);
    }
}

void CGuiWidgetDoubleParameterOutputField::slotCheckResponseParam(CAppParamVal value)
{
    const CAppStorageParameter* parameter = getAppStorageParameter();
    if (!parameter || !m_pLabelValue || !isValueValid())
        return;
    const CComParamDef& definition = parameter->definition();
    // Every widget of the tab hears every answer: only the own partner's,
    // read without error, counts.
    if (!GuiDoubleParameter::isPartnerAnswer(value, definition.getId(), definition.getSubId()) ||
        !GuiDoubleParameter::isHalfType(parameter->getDataType()))
        return;
    // The own half counts 65536 times: own 1 and partner 2 give 65538, which a scale of 0.1 with
    // one decimal place shows as 6553.8.
    const double number = GuiDoubleParameter::combined(getParamVal().getValue(), value.getValue(),
                                                       parameter->getDataType());
    const int decimals = parameter->getDecimalPlaces();
    m_pLabelValue->showText(
        QString::number(GuiDoubleParameter::shownNumber(number, parameter->getScale(), decimals), 'f', decimals));
}
