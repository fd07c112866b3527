/*
 * Builds a row of label and push button for one parameter and gives derived buttons the steps that
 * turn a click into a value to send. initialize creates the children, lets the derived class
 * connect them and then fills the texts. A derived slotCreateParameterPackage can ask mayWrite,
 * convert its number with integerForParameter and hand the result to emitPackage, which sends it
 * out as a signal. slotSetValueValid switches the button between usable and marked invalid. The
 * child pointers are null until initialize has run.
 */
#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidgetButton.h"

#include "Pkg_Ui/Pkg_UiWidget/C_UiLabelElidedPreFormatted_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/GuiWidgetReport.h"
#include "Pkg_Ui/Pkg_UiWidget/GuiWidgetTexts.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include <QHBoxLayout>
#include <QPushButton>

#include <cmath>
#include <limits>

CGuiAbstractWidgetButton::CGuiAbstractWidgetButton(QWidget* parent)
    : CGuiAbstractWidget(parent)
{
}

CGuiAbstractWidgetButton::~CGuiAbstractWidgetButton()
{
    // These are QPointers, so a child that is already gone reads as null and its delete does
    // nothing.
    delete pushButton;
    delete extraLabel;
    delete buttonLayout;
    delete descriptionLabel;
}

void CGuiAbstractWidgetButton::initialize(CAppStorageParameter* parameter)
{
    CGuiAbstractWidget::initialize(parameter);
    if (parameter) {
        // Without a parameter or an entry at position 0, commandValue keeps its initial 0.
        if (const CAppStorageValue* entry = parameter->findValue(0))
            commandValue = truncatedNumber(entry->getValue());
    }
    buttonLayout = new QHBoxLayout();
    buttonLayout->setObjectName(QStringLiteral("horizontalBoxLayout"));
    buttonLayout->setContentsMargins(5, 2, 5, 2);
    pushButton = new QPushButton(this);
    pushButton->setProperty("QPushButton", true);
    pushButton->setFocusPolicy(Qt::NoFocus);
    pushButton->setObjectName(QStringLiteral("PushButton"));
    descriptionLabel = new C_UiLabelElidedPreFormatted_Gui(this, C_UiLabelElidedPreFormatted_Gui::e_Description);
    descriptionLabel->setProperty("QLabelTextWhite", true);
    buttonLayout->addWidget(descriptionLabel);
    buttonLayout->addWidget(pushButton);
    setLayout(buttonLayout);
    // This virtual call needs pushButton and descriptionLabel to exist, because derived classes
    // connect them here.
    connectSignalsToSlots();
    // The keys are the text slot numbers, so the elements must be registered before
    // updateTextSlots runs below.
    m_elements.insert(0, descriptionLabel);
    m_elements.insert(1, pushButton);
    updateTextSlots();
}

void CGuiAbstractWidgetButton::updateTextSlots()
{
    CGuiAbstractWidget::updateTextSlots();
    // Runs after the base call, so that the name is taken from the label's new text and not from
    // the previous one.
    if (pushButton)
        pushButton->setAccessibleName(accessibleDescription(descriptionLabel));
}

QString CGuiAbstractWidgetButton::accessibleDescription(const QWidget* label) const
{
    QString text;
    if (const auto* elided = qobject_cast<const C_UiWidgetLabelElided_Gui*>(label))
        text = elided->text();
    if (text.isEmpty() && getAppStorageParameter())
        text = getAppStorageParameter()->getDescription();
    return text;
}

void CGuiAbstractWidgetButton::slotShowParameterValue(CAppParamVal) {}

void CGuiAbstractWidgetButton::slotSetValueValid(bool valid)
{
    CGuiAbstractWidget::slotSetValueValid(valid);
    // Before initialize there is no button, and only the base's part takes effect.
    if (!pushButton)
        return;
    pushButton->setEnabled(isWriteEnabled() && valid);
    if (valid) {
        // Without a text slot the button has no caption: "#####" goes too.
        pushButton->setText(QString());
        // Must follow the clearing, since the reverse order would wipe a caption just set from the
        // text slot.
        updateTextSlots();
    } else
        pushButton->setText(kGuiInvalidValueText);
}

void CGuiAbstractWidgetButton::slotCreateParameterPackage() {}

// The reported method name is fixed, so this is meant to be called from a
// slotCreateParameterPackage, with the caller's own source and line.
bool CGuiAbstractWidgetButton::mayWrite(const QString& source, int line) const
{
    // Edit state off is refused silently; only a missing or read-only parameter is reported.
    if (!getEditState())
        return false;
    const CAppStorageParameter* parameter = getAppStorageParameter();
    if (!parameter || !parameter->isWritable()) {
        guiWidgetReport(source, QStringLiteral("slotCreateParameterPackage"), line, TOOL_ERROR_GUI_NOT_WRITEABLE,
                        QString());
        return false;
    }
    return true;
}

// Does not check the edit state or the write permission itself, yet marks the package writable, so
// callers ask mayWrite first.
void CGuiAbstractWidgetButton::emitPackage(const CComVariant& value)
{
    const CAppStorageParameter* parameter = getAppStorageParameter();
    if (!parameter || !value.isValid())
        return;
    CAppParamVal package{CComParamVal(parameter->definition())};
    package.setValue(value);
    package.setErrorCode(0);
    package.setWidgetIndex(getWidgetIndex());
    package.setWritable(true);
    package.setLowerLimit(CComVariant(qint32(0), CComVariant::sint32));
    package.setUpperLimit(CComVariant(qint32(0), CComVariant::sint32));
    emit signalSendParameterValue(package);
}

CComVariant CGuiAbstractWidgetButton::integerForParameter(int number, const QString& source, int line) const
{
    CComVariant value(qint32(number), CComVariant::sint32);
    const CComVariant::E_Type type = getParamDataType();
    if (type == CComVariant::none || type == CComVariant::sint32)
        return value;
    // Converts in place: on success, value itself already has the parameter's type.
    const E_ComErrorCode result = value.convertTo(type);
    if (comIsSuccess(result))
        return value;
    // The type cannot hold the number: sending its nearest bound instead
    // would write a value that nobody asked for.
    guiWidgetReport(source, QStringLiteral("slotCreateParameterPackage"), line, result,
                    QStringLiteral("%1 as %2").arg(number).arg(CComVariant::typeToString(type)));
    // An invalid value serves as the failure sign, and emitPackage drops it, so callers can pass
    // the result on unchecked.
    return CComVariant();
}

int CGuiAbstractWidgetButton::truncatedNumber(double number)
{
    // NaN fails both range comparisons below and would reach the cast, whose result is then
    // undefined.
    if (std::isnan(number))
        return 0;
    // Examples: 3.9 gives 3, -3.9 gives -3, and 3e9 gives 2147483647 with a 32-bit int.
    const double whole = std::trunc(number);
    if (whole <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (whole >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(whole);
}

void CGuiAbstractWidgetButton::reportConnectionFailure(const QString& source, int line) const
{
    guiWidgetReport(source, QStringLiteral("connectSignalsToSlots"), line, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION,
                    QString());
}
