/*
 * Shows an enumeration number as readable text. initialize builds the row; after that
 * slotShowParameterValue passes each value to the base class first, because the validity test that
 * follows depends on it, and then looks up the text. The enumeration map yields a text id, which
 * the text handler turns into the displayed text.
 */
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetEnumOutput.h"

#include "Pkg_Ui/Pkg_UiWidget/C_UiLabelElidedPreFormatted_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/GuiWidgetTexts.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QHBoxLayout>

CGuiWidgetEnumOutput::CGuiWidgetEnumOutput(QWidget* parent)
    : CGuiAbstractWidget(parent)
{
    setWidgetType(AppWidgetType::e_wt_EnumOutput);
}

CGuiWidgetEnumOutput::~CGuiWidgetEnumOutput() = default;

void CGuiWidgetEnumOutput::initialize(CAppStorageParameter* parameter)
{
    CGuiAbstractWidget::initialize(parameter);
    QHBoxLayout* layout = createHorizontalLayout();
    m_pLabelDescr = new C_UiLabelElidedPreFormatted_Gui(this, C_UiLabelElidedPreFormatted_Gui::e_Description);
    m_pLabelValue = new CGuiValueLabel(this);
    m_pLabelValue->setObjectName(QStringLiteral("m_pLabelValue"));
    // The value also takes the room of the missing unit.
    setupOutputValueWidget(m_pLabelValue, m_elementStretch[0] + m_elementStretch[2]);
    layout->addWidget(m_pLabelDescr);
    layout->addWidget(m_pLabelValue);
    setLayout(layout);
    // Only the description has a text slot; the value label is filled by slotShowParameterValue
    // alone.
    m_elements.insert(0, m_pLabelDescr);
    updateTextSlots();
}

void CGuiWidgetEnumOutput::slotShowParameterValue(CAppParamVal value)
{
    CGuiAbstractWidget::slotShowParameterValue(value);
    if (!m_pLabelValue)
        return;
    const CAppStorageParameter* parameter = getAppStorageParameter();
    if (!isValueValid() || !parameter) {
        m_pLabelValue->showText(kGuiInvalidValueText);
        return;
    }
    const qint32 number = value.getValue().toSint32();
    // A number missing from the map gives an empty id, just like an entry without text, so an
    // unlisted 7 shows "value 7".
    const QString textId = parameter->enumTexts().value(number);
    m_pLabelValue->showText(textId.isEmpty() ? QStringLiteral("value %1").arg(number)
                                            : CGuiTextHandler::getInstance()->getText(textId));
}
