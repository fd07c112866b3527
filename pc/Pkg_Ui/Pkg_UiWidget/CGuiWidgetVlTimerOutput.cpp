/*
 * Shows a 32-bit value as a time of three two-digit fields next to a description. initialize
 * builds the row and starts with the invalid text. Each value then passes through the base class,
 * is checked for validity and error code, and is formatted by timeText.
 */
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetVlTimerOutput.h"

#include "Pkg_Ui/Pkg_UiWidget/C_UiLabelElidedPreFormatted_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/GuiWidgetReport.h"
#include "Pkg_Ui/Pkg_UiWidget/GuiWidgetTexts.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"

namespace {
const QString kTimerOutputSource = QStringLiteral("Source_Gui\\CGuiWidgetVlTimerOutput");
}

CGuiWidgetVlTimerOutput::CGuiWidgetVlTimerOutput(QWidget* parent)
    : CGuiAbstractWidget(parent)
{
    setWidgetType(AppWidgetType::e_wt_VlTimerOutput);
}

CGuiWidgetVlTimerOutput::~CGuiWidgetVlTimerOutput()
{
    // A QObject deleted ahead of its parent removes itself from the parent's children, so the base
    // destructor does not delete these a second time.
    delete m_timeLabel;
    delete m_descriptionLabel;
    delete m_outputLayout;
}

QString CGuiWidgetVlTimerOutput::timeText(quint32 value)
{
    // The value 0x000C0503 gives "12:05:03". The top byte is ignored, and the fields are not
    // limited to clock ranges: two digits are the minimum width, so a byte of 255 appears as
    // "255".
    return QStringLiteral("%1:%2:%3")
        .arg((value >> 16) & 0xFF, 2, 10, QLatin1Char('0'))
        .arg((value >> 8) & 0xFF, 2, 10, QLatin1Char('0'))
        .arg(value & 0xFF, 2, 10, QLatin1Char('0'));
}

void CGuiWidgetVlTimerOutput::initialize(CAppStorageParameter* parameter)
{
    CGuiAbstractWidget::initialize(parameter);
    m_outputLayout = createHorizontalLayout();
    m_descriptionLabel = new C_UiLabelElidedPreFormatted_Gui(this, C_UiLabelElidedPreFormatted_Gui::e_Description);
    m_timeLabel = new CGuiValueLabel(this);
    setupValueWidget(m_timeLabel, m_elementStretch[0]);
    m_timeLabel->setProperty("QLabelOutput", true);
    m_timeLabel->setFocusPolicy(Qt::NoFocus);
    m_outputLayout->addWidget(m_descriptionLabel);
    m_outputLayout->addWidget(m_timeLabel);
    setLayout(m_outputLayout);
    m_elements.insert(0, m_descriptionLabel);
    updateTextSlots();
    // Read after updateTextSlots, so that the name can follow the description text. An empty text
    // falls back to the parameter's own description and then to "Timer".
    QString name = m_descriptionLabel->text();
    if (name.isEmpty() && parameter)
        name = parameter->getDescription();
    m_timeLabel->setAccessibleName(name.isEmpty() ? QStringLiteral("Timer") : name);
    // Nothing to show yet; without a parameter nothing ever.
    m_timeLabel->showText(kGuiInvalidValueText);
}

void CGuiWidgetVlTimerOutput::slotShowParameterValue(CAppParamVal value)
{
    try {
        CGuiAbstractWidget::slotShowParameterValue(value);
        if (!m_timeLabel || !getAppStorageParameter())
            return;
        // A value that is valid but carries an error in the low byte of its code is treated like
        // an invalid one.
        if (!isValueValid() || (value.getErrorCode() & 0xFF) != 0) {
            m_timeLabel->showText(kGuiInvalidValueText);
            return;
        }
        quint32 shown = 0;
        // The parameter's declared type decides here, not the type of the value received. For any
        // other type shown stays 0 and the label reads "00:00:00".
        if (getParamDataType() == CComVariant::uint32) {
            shown = value.getValue().toUint32();
        } else if (!m_typeReported) {
            // Every poll brings the same definition: one report.
            m_typeReported = true;
            guiWidgetReport(kTimerOutputSource, QStringLiteral("slotShowParameterValue"), __LINE__,
                            TOOL_ERROR_GUI_UNEXPECTED_VALUE, QStringLiteral("Unknown data type!"));
        }
        m_timeLabel->showText(timeText(shown));
    } catch (const CException& exception) {
        CMessageHandler::getInstance()->handleException(exception, nullptr, "", 3, true);
    }
}
