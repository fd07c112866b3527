/*
 * Lets the user switch a parameter between two values with a checkable button and shows which of
 * them the device reports. initialize builds the row, connects the click and then loads texts and
 * values through updateTextSlots. A click first updates the caption and then sends; a refused send
 * falls back to m_shownOn, which only a valid value from the device changes.
 */
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetToggleButton.h"

#include "Pkg_Ui/Pkg_UiWidget/C_UiLabelElidedPreFormatted_Gui.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QHBoxLayout>
#include <QPushButton>


namespace {
const QString kToggleSource = QStringLiteral("Source_Gui\\CGuiWidgetToggleButton");
constexpr double kDefaultOnValue = 1.0;
constexpr double kDefaultOffValue = 0.0;

QString toggleButtonText(const QString& key) { return CGuiTextHandler::getInstance()->getText(key); }
}

CGuiWidgetToggleButton::CGuiWidgetToggleButton(QWidget* parent)
    : CGuiAbstractWidgetButton(parent)
{
    setWidgetType(AppWidgetType::e_wt_ToggleButton);
}

CGuiWidgetToggleButton::~CGuiWidgetToggleButton() = default;

void CGuiWidgetToggleButton::initialize(CAppStorageParameter* parameter)
{
    // Not the button base's row: the toggle has no command value.
    CGuiAbstractWidget::initialize(parameter);
    pushButton = new QPushButton(this);
    pushButton->setProperty("ToggleButton", true);
    pushButton->setObjectName(QStringLiteral("PushButton"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    policy.setHeightForWidth(pushButton->sizePolicy().hasHeightForWidth());
    pushButton->setSizePolicy(policy);
    pushButton->setMinimumSize(110, 30);
    pushButton->setMaximumSize(120, 30);
    pushButton->setCheckable(true);
    pushButton->setChecked(false);
    auto* label = new C_UiLabelElidedPreFormatted_Gui(this, C_UiLabelElidedPreFormatted_Gui::e_Description);
    label->setProperty("QLabelTextWhite", true);
    // Kept as the extra label because updateTextSlots writes the description and takes the
    // accessible name through it.
    extraLabel = label;
    buttonLayout = new QHBoxLayout();
    buttonLayout->setObjectName(QStringLiteral("horizontalBoxLayout"));
    buttonLayout->setContentsMargins(5, 2, 5, 2);
    buttonLayout->addWidget(label);
    buttonLayout->addWidget(pushButton, 0);
    setLayout(buttonLayout);
    connectSignalsToSlots();
    m_elements.insert(0, label);
    m_elements.insert(1, pushButton);
    updateTextSlots();
}

// Fills in the defaults first and lets the parameter's text slots override them, so a missing or
// empty slot leaves the common text in place. Both captions must be settled before the button text
// is set below.
void CGuiWidgetToggleButton::updateTextSlots()
{
    m_offText = toggleButtonText(QStringLiteral("TOOL_COMMON_INACTIVE"));
    m_onText = toggleButtonText(QStringLiteral("TOOL_COMMON_ACTIVE"));
    const CAppStorageParameter* parameter = getAppStorageParameter();
    if (parameter) {
        // A missing slot gives an empty string, which the checks below treat the same as an empty
        // text.
        const auto slotText = [parameter](int position) {
            const CAppStorageTextSlot* textSlot = parameter->findTextSlot(position);
            return textSlot ? toggleButtonText(textSlot->getTextId()) : QString();
        };
        const QString description = slotText(0);
        if (!description.isEmpty()) {
            if (auto* label = qobject_cast<C_UiWidgetLabelElided_Gui*>(extraLabel.data()))
                label->setText(description);
        }
        if (!slotText(1).isEmpty())
            m_onText = slotText(1);
        if (!slotText(2).isEmpty())
            m_offText = slotText(2);
    }
    if (pushButton) {
        pushButton->setText(m_offText);
        pushButton->setAccessibleName(accessibleDescription(extraLabel));
    }
    // Index 0 stands for the on value and index 1 for the off value. A parameter with the single
    // value entry 5 therefore switches between 5 and the default 0.
    const CAppStorageValue* on = parameter ? parameter->findValue(parameter->getValuePosition(0)) : nullptr;
    const CAppStorageValue* off = parameter ? parameter->findValue(parameter->getValuePosition(1)) : nullptr;
    m_onValue = on ? on->getValue() : kDefaultOnValue;
    m_offValue = off ? off->getValue() : kDefaultOffValue;
}

void CGuiWidgetToggleButton::connectSignalsToSlots()
{
    // Qt calls directly connected slots in the order of connection, so this one must stay first.
    // In the reverse order, a refused send would restore the reported state and slotChangeState
    // would then put the clicked state back.
    if (!connect(pushButton, &QPushButton::clicked, this, &CGuiWidgetToggleButton::slotChangeState))
        reportConnectionFailure(kToggleSource, __LINE__);
    if (!connect(pushButton, &QPushButton::clicked, this, &CGuiWidgetToggleButton::slotCreateParameterPackage))
        reportConnectionFailure(kToggleSource, __LINE__);
}

void CGuiWidgetToggleButton::slotShowParameterValue(CAppParamVal value)
{
    CGuiAbstractWidget::slotShowParameterValue(value);
    if (!isValueValid() || !pushButton)
        return;
    // The record keeps the last good value; a failed read changes nothing.
    // The word as a signed 32-bit number: a negative value of a signed type
    // as itself, an unsigned one by its bits.
    const CComVariant shown = getParamVal().getValue();
    // For example, an unsigned 4294967295 becomes -1, while a signed -5 stays -5.
    const qint32 number = CComVariant::isSignedType(shown.getType()) ? shown.toSint32()
                                                                      : static_cast<qint32>(shown.toUint32());
    // Every value other than the on value counts as off, not just the off value. The comparison
    // can be exact because a double holds each 32-bit integer without rounding.
    m_shownOn = static_cast<double>(number) == m_onValue;
    // Also when the state stays: the caption that a value becoming valid
    // again reset to the off text follows the state once more.
    slotChangeState(m_shownOn);
}

void CGuiWidgetToggleButton::slotChangeState(bool on)
{
    if (!pushButton)
        return;
    pushButton->setText(on ? m_onText : m_offText);
    // setChecked does not emit clicked, so showing a state cannot start a send.
    pushButton->setChecked(on);
}

void CGuiWidgetToggleButton::slotCreateParameterPackage()
{
    if (!pushButton)
        return;
    // Stays invalid when writing is not allowed, so a refused write and a failed conversion both
    // end in the same check below.
    CComVariant value;
    if (mayWrite(kToggleSource, __LINE__)) {
        // Qt has already toggled the button when clicked arrives, so isChecked is the state the
        // user wants. A chosen value of 2.7 is sent as 2.
        const double chosen = pushButton->isChecked() ? m_onValue : m_offValue;
        value = integerForParameter(truncatedNumber(chosen), kToggleSource, __LINE__);
    }
    if (!value.isValid()) {
        // Not sent: the button goes back to what the device reported.
        slotChangeState(m_shownOn);
        return;
    }
    emitPackage(value);
}
