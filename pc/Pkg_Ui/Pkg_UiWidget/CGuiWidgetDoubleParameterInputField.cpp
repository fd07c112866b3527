/*
 * Shows and edits one 32-bit number that the device keeps as two 16-bit parameters, the upper half
 * under the widget's own id and the lower half under the next id with the same sub id. A received
 * upper half triggers the request for the lower one; once both are known they are combined, scaled
 * and shown. An edit runs the other way: the number is unscaled, checked, split and sent as two
 * packages, then the lower half is read back. The stored packages also serve as templates for
 * writing, so nothing is sent before both halves have arrived.
 */
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetDoubleParameterInputField.h"

#include "Pkg_Ui/Pkg_UiWidget/C_UiLabelElidedPreFormatted_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/GuiDoubleParameter.h"
#include "Pkg_Ui/Pkg_UiWidget/GuiWidgetReport.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CException.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include <QLineEdit>
#include <QSignalBlocker>

#include <cmath>
#include <limits>

namespace {
const QString kDoubleInputSource = QStringLiteral("Source_Gui\\CGuiWidgetDoubleParameterInputField");

// A 16-bit half as a value of the parameter's type.
CComVariant halfValue(quint32 bits, CComVariant::E_Type type)
{
    // For a signed type the 16 bits are reinterpreted, so 0xFFFE becomes -2; for other types the
    // same bits stay 65534.
    if (type == CComVariant::sint16)
        return CComVariant(qint32(static_cast<qint16>(static_cast<quint16>(bits))), type);
    return CComVariant(quint32(bits & 0xFFFFu), type);
}
}

CGuiWidgetDoubleParameterInputField::CGuiWidgetDoubleParameterInputField(QWidget* parent)
    : CGuiAbstractWidget(parent)
{
    setWidgetType(AppWidgetType::e_wt_DoubleParameterInputField);
}

CGuiWidgetDoubleParameterInputField::~CGuiWidgetDoubleParameterInputField() = default;

// Null until initialize has created the spin box.
QWidget* CGuiWidgetDoubleParameterInputField::accessibleValueField() const
{
    return m_pInputSpinBox ? m_pInputSpinBox->lineEdit() : nullptr;
}

// Names slotCreateParameterPackage as the origin of the message, so it suits only that method; the
// others call guiWidgetReport with their own name.
void CGuiWidgetDoubleParameterInputField::report(int line, int code, const QString& text) const
{
    guiWidgetReport(kDoubleInputSource, QStringLiteral("slotCreateParameterPackage"), line, code, text);
}

// Builds the child widgets and sets up the spin box. The base class comes first, because the code
// below reads the parameter through getAppStorageParameter and not from the argument. Without a
// parameter the widget is still built, but gets no limits and no step.
void CGuiWidgetDoubleParameterInputField::initialize(CAppStorageParameter* parameter)
{
    CGuiAbstractWidget::initialize(parameter);
    m_pHorizontalLayout = createHorizontalLayout();
    m_pLabelDescr = new C_UiLabelElidedPreFormatted_Gui(this, C_UiLabelElidedPreFormatted_Gui::e_Description);
    m_pLabelDescr->setProperty("QLabelTextWhite", true);
    m_pLabelUnit = new C_UiLabelElidedPreFormatted_Gui(this, C_UiLabelElidedPreFormatted_Gui::e_Unit);
    const CAppStorageParameter* own = getAppStorageParameter();
    m_decimalPlaces = own ? own->getDecimalPlaces() : 0;
    m_scale = own ? own->getScale() : 0.0;
    // A scale of 0 counts as no scaling. m_scale itself keeps the 0, so slotCreateParameterPackage
    // has to make the same replacement before it divides.
    const double scale = m_scale == 0.0 ? 1.0 : m_scale;
    m_pInputSpinBox = new C_UiWidgetSpinBox_Gui(this);
    m_pInputSpinBox->setObjectName(QStringLiteral("m_pInputSpinBox"));
    m_pInputSpinBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_pInputSpinBox->setFixedHeight(25);
    m_pInputSpinBox->setMinimumWidth(110);
    m_pInputSpinBox->setMaximumWidth(110);
    // Display units: the typed number is the device value x scale.
    m_pInputSpinBox->setDataType(CComVariant::float64);
    // Stays 1 because this class does the scaling itself; a scale here as well would apply it
    // twice.
    m_pInputSpinBox->setScale(1.0);
    m_pInputSpinBox->setDecimalPlaces(m_decimalPlaces);
    if (own) {
        // The limits are stored in device units and have to be converted: a maximum of 1000 with
        // scale 0.1 allows 100 to be typed.
        m_pInputSpinBox->setLowerLimit(own->getMinValue() * scale);
        m_pInputSpinBox->setUpperLimit(own->getMaxValue() * scale);
        // The step is taken as it is, in display units. If it is 0, one unit of the last shown
        // decimal is used, for example 0.01 with two decimal places.
        m_pInputSpinBox->setStep(own->getStep() != 0.0f ? own->getStep()
                                                        : float(1.0 / std::pow(10.0, m_decimalPlaces)));
    }
    m_pInputSpinBox->setupValidator(true);
    m_pHorizontalLayout->addWidget(m_pLabelDescr);
    m_pHorizontalLayout->addWidget(m_pInputSpinBox);
    m_pHorizontalLayout->addWidget(m_pLabelUnit);
    setLayout(m_pHorizontalLayout);
    m_elements.insert(0, m_pLabelDescr);
    m_elements.insert(1, m_pLabelUnit);
    updateTextSlots();
    QString name = m_pLabelDescr->text();
    if (name.isEmpty() && own)
        name = own->getDescription();
    m_pInputSpinBox->lineEdit()->setAccessibleName(name);
    // An unfit type is only reported here and the widget is still built. Showing and writing both
    // test the type again, so such a widget neither combines nor sends anything.
    if (own && !GuiDoubleParameter::isHalfType(own->getDataType()))
        guiWidgetReport(kDoubleInputSource, QStringLiteral("initialize"), __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE,
                        QStringLiteral("Datatype %1 of parameter %2:%3 holds no half of a 32-bit value")
                            .arg(int(own->getDataType()))
                            .arg(own->definition().getId())
                            .arg(own->definition().getSubId()));
    // Connected last, so that no signal from setting the limits and the step can reach
    // slotCreateParameterPackage.
    connectSignalsToSlots();
}

void CGuiWidgetDoubleParameterInputField::connectSignalsToSlots()
{
    if (!m_pInputSpinBox)
        return;
    if (!connect(m_pInputSpinBox, &C_UiWidgetSpinBox_Gui::signalValueChanged, this,
                 &CGuiWidgetDoubleParameterInputField::slotCreateParameterPackage))
        guiWidgetReport(kDoubleInputSource, QStringLiteral("connectSignalsToSlots"), __LINE__,
                        TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
    if (!connect(m_pInputSpinBox, &C_UiWidgetSpinBox_Gui::signalValueStateChanged, this,
                 &CGuiAbstractWidget::slotValueStateChanged))
        guiWidgetReport(kDoubleInputSource, QStringLiteral("connectSignalsToSlots"), __LINE__,
                        TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
}

// Takes the upper half. The base class handles the value first, since the validity and the value
// read below come from it.
void CGuiWidgetDoubleParameterInputField::slotShowParameterValue(CAppParamVal value)
{
    try {
        CGuiAbstractWidget::slotShowParameterValue(value);
        const CAppStorageParameter* parameter = getAppStorageParameter();
        if (!parameter || !isValueValid() || !GuiDoubleParameter::isHalfType(parameter->getDataType()))
            return;
        m_highWordPackage = value;
        m_highWordPackage.setValue(getParamVal().getValue());
        // Must be set before the emit: the answer may arrive inside it, and slotCheckResponseParam
        // drops everything while the upper half is unknown.
        m_highKnown = true;
        emit signalCheckParameterValue(GuiDoubleParameter::partnerRequest(value.getId(), value.getSubId(),
                                                                          parameter->getDataType()));
    } catch (const CException& exception) {
        CMessageHandler::getInstance()->handleException(exception, nullptr, "", 3, true);
    }
}

// Receives the lower half in two situations: after a new upper half, and as the read-back after a
// write. A read-back is first compared and then stored and shown like any other answer.
void CGuiWidgetDoubleParameterInputField::slotCheckResponseParam(CAppParamVal value)
{
    if (!m_highKnown)
        return;
    const int ownId = m_highWordPackage.getId();
    const int ownSubId = m_highWordPackage.getSubId();
    if (m_verifying && value.getId() == ownId + 1 && value.getSubId() == ownSubId) {
        // Cleared at the first matching answer, so that one write gives at most one report.
        m_verifying = false;
        if (!comIsSuccess(value.getErrorCode()) ||
            GuiDoubleParameter::halfBits(value.getValue()) != GuiDoubleParameter::halfBits(m_writtenLow))
            guiWidgetReport(kDoubleInputSource, QStringLiteral("slotCreateParameterPackage"), __LINE__,
                            TOOL_ERROR_GUI_UNEXPECTED_VALUE,
                            QStringLiteral("Parameter %1:%2 was written, the lower half %3:%2 not: the device "
                                           "holds a mixed value")
                                .arg(ownId)
                                .arg(ownSubId)
                                .arg(ownId + 1));
    }
    if (!GuiDoubleParameter::isPartnerAnswer(value, ownId, ownSubId))
        return;
    m_lowWordPackage = value;
    m_lowKnown = true;
    // The new half is stored already; only the display waits, so that a number being typed is not
    // overwritten.
    if (!m_pInputSpinBox || m_pInputSpinBox->isUserEditing() || !isValueValid())
        return;
    showCombined();
}

// Besides showing new values, this undoes a refused edit: slotCreateParameterPackage calls it to
// replace the typed number with the one last held. It does nothing until both halves are known.
void CGuiWidgetDoubleParameterInputField::showCombined()
{
    const CAppStorageParameter* parameter = getAppStorageParameter();
    if (!parameter || !m_pInputSpinBox || !m_highKnown || !m_lowKnown)
        return;
    const double number = GuiDoubleParameter::combined(m_highWordPackage.getValue(), m_lowWordPackage.getValue(),
                                                       parameter->getDataType());
    const CComVariant shown(GuiDoubleParameter::shownNumber(number, m_scale, m_decimalPlaces), CComVariant::float64);
    const CComVariant::E_TypeRangeExceeded before = m_pInputSpinBox->getLastRangeState();
    CComVariant::E_TypeRangeExceeded state = CComVariant::e_tre_InRange;
    {
        // Without the blocker, showing a value could emit signalValueChanged and send the number
        // straight back to the device. The blocker also mutes signalValueStateChanged, so a
        // changed range state is passed on by hand below.
        const QSignalBlocker blocker(m_pInputSpinBox);
        state = m_pInputSpinBox->showValue(shown);
    }
    if (state != before)
        slotValueStateChanged(state);
}

// Each check that fails leaves before the stored halves are changed, so showCombined can still
// restore the former number.
void CGuiWidgetDoubleParameterInputField::slotCreateParameterPackage(CComVariant value)
{
    if (!getEditState()) {
        showCombined();
        return;
    }
    const CAppStorageParameter* parameter = getAppStorageParameter();
    if (!parameter || !parameter->isWritable()) {
        report(__LINE__, TOOL_ERROR_GUI_NOT_WRITEABLE, QString());
        showCombined();
        return;
    }
    const CComVariant::E_Type type = parameter->getDataType();
    if (!m_highKnown || !m_lowKnown || !GuiDoubleParameter::isHalfType(type)) {
        report(__LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE,
               QStringLiteral("Parameters %1 and %2 not both read yet: nothing written")
                   .arg(parameter->definition().getId())
                   .arg(parameter->definition().getId() + 1));
        showCombined();
        return;
    }
    const double scale = m_scale == 0.0 ? 1.0 : m_scale;
    // Rounding absorbs the error of the division: 0.3 with scale 0.1 gives slightly less than 3,
    // which a plain cast would cut to 2.
    const double raw = std::round(value.toFloat64() / scale);
    const bool isSigned = CComVariant::isSignedType(type);
    // The bounds are those of the whole 32-bit number; the 16-bit type of the parameter only
    // decides whether it is signed.
    const double lowest = isSigned ? double(std::numeric_limits<qint32>::min()) : 0.0;
    const double highest =
        isSigned ? double(std::numeric_limits<qint32>::max()) : double(std::numeric_limits<quint32>::max());
    // Written as a negation so that NaN, for which both comparisons are false, is refused too. The
    // casts below are defined only for numbers inside these bounds.
    if (!(raw >= lowest && raw <= highest)) {
        report(__LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE,
               QStringLiteral("Value %1 does not fit the two halves of parameter %2").arg(value.toFloat64())
                   .arg(parameter->definition().getId()));
        showCombined();
        return;
    }
    // A negative number has to pass through qint32, as casting it directly from double to an
    // unsigned type is undefined. For example, 100000 is 0x000186A0, which splits into 1 and
    // 0x86A0; the lower half is sent as 34464, or as -31072 for a signed type.
    const quint32 bits = isSigned ? static_cast<quint32>(static_cast<qint32>(raw)) : static_cast<quint32>(raw);
    m_highWordPackage.setValue(halfValue(bits >> 16, type));
    m_lowWordPackage.setValue(halfValue(bits & 0xFFFFu, type));
    // The upper half goes out first and the lower second, as two separate packages.
    for (CAppParamVal* record : {&m_highWordPackage, &m_lowWordPackage}) {
        record->setWidgetIndex(getWidgetIndex());
        // The copy is sent with error code, limits and status text reset, so that nothing left
        // from the last reading travels with the write.
        CAppParamVal package(*record);
        package.setErrorCode(0);
        package.setLowerLimit(CComVariant(qint32(0), CComVariant::sint32));
        package.setUpperLimit(CComVariant(qint32(0), CComVariant::sint32));
        package.setStatusText(QString());
        emit signalSendParameterValue(package);
    }
    // The read-back of the second write, answered within the emit where a
    // management is connected.
    m_writtenLow = m_lowWordPackage.getValue();
    // Set only for the duration of the emit. An answer that comes later is still stored and shown,
    // but no longer compared with the written half.
    m_verifying = true;
    emit signalCheckParameterValue(GuiDoubleParameter::partnerRequest(m_highWordPackage.getId(),
                                                                      m_highWordPackage.getSubId(), type));
    m_verifying = false;
}

void CGuiWidgetDoubleParameterInputField::slotSetValueValid(bool valid)
{
    CGuiAbstractWidget::slotSetValueValid(valid);
    // The state may arrive before initialize has created the spin box.
    if (m_pInputSpinBox)
        m_pInputSpinBox->slotSetValueValid(valid);
}
