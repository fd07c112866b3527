/*
 * Moves one parameter value between the base class's record and a spin box, in both directions. A
 * value from the device enters through slotShowParameterValue, goes to the base and is then shown
 * with the spin box's signals blocked, so that it cannot return as a user's entry. An entry by the
 * user arrives as signalValueChanged in slotCreateParameterPackage, which writes it into the
 * record and emits a copy; a refused entry is undone by showing the record again. initialize makes
 * the spin box, and the slots that may run earlier test the pointer. The event handlers use the
 * widget's own focus policy as the mark of whether wheel turns belong to the spin box.
 */
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleInputField_Gui.h"

#include "Pkg_Ui/Pkg_UiWidget/C_UiLabelElidedPreFormatted_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetSpinBox_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/GuiWidgetReport.h"
#include "Source_App/CException.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

#include <exception>

namespace {
const QString kInputFieldSource = QStringLiteral("Pkg_Ui\\Pkg_UiWidget\\Pkg_UiWidgetModules\\C_UiWidgetModuleInputField_Gui");
}

C_UiWidgetModuleInputField_Gui::C_UiWidgetModuleInputField_Gui(QWidget* parent)
    : CGuiAbstractWidget(parent)
{
    setWidgetType(AppWidgetType::e_wt_InputField);
}

C_UiWidgetModuleInputField_Gui::~C_UiWidgetModuleInputField_Gui() = default;

void C_UiWidgetModuleInputField_Gui::initialize(CAppStorageParameter* parameter)
{
    CGuiAbstractWidget::initialize(parameter);
    setFocusPolicy(Qt::ClickFocus);
    QHBoxLayout* layout = createHorizontalLayout();
    m_pLabelDescr = new C_UiLabelElidedPreFormatted_Gui(this, C_UiLabelElidedPreFormatted_Gui::e_Description);
    m_pLabelUnit = new C_UiLabelElidedPreFormatted_Gui(this, C_UiLabelElidedPreFormatted_Gui::e_Unit);
    m_pSpinBox = new C_UiWidgetSpinBox_Gui(this);
    m_pSpinBox->setObjectName(QStringLiteral("m_pSpinBox"));
    setupOutputValueWidget(m_pSpinBox, m_elementStretch[0]);
    m_pSpinBox->setParameter(getAppStorageParameter());
    m_pSpinBox->installEventFilterOnAll(this);
    layout->addWidget(m_pLabelDescr);
    layout->addWidget(m_pSpinBox);
    layout->addWidget(m_pLabelUnit);
    setLayout(layout);
    // The keys are the text slots; the spin box has none. Both labels are entered before
    // updateTextSlots so that they are there when the texts are given out.
    m_elements.insert(0, m_pLabelDescr);
    m_elements.insert(1, m_pLabelUnit);
    updateTextSlots();
    // Connected last, so nothing the setup above does to the spin box can go out as a user's
    // value.
    connectSignals();
}

// To be called once, as initialize does: Qt adds a second connection for a repeated connect, and
// one entry would then be sent twice. Before initialize there is no spin box and the call does
// nothing.
void C_UiWidgetModuleInputField_Gui::connectSignals()
{
    if (!m_pSpinBox)
        return;
    if (!connect(m_pSpinBox, &C_UiWidgetSpinBox_Gui::signalValueChanged, this,
                 &C_UiWidgetModuleInputField_Gui::slotCreateParameterPackage))
        guiWidgetReport(kInputFieldSource, QStringLiteral("connectSignals"), __LINE__,
                        TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
    if (!connect(m_pSpinBox, &C_UiWidgetSpinBox_Gui::signalValueStateChanged, this,
                 &C_UiWidgetModuleInputField_Gui::slotValueStateChanged))
        guiWidgetReport(kInputFieldSource, QStringLiteral("connectSignals"), __LINE__,
                        TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
    if (!connect(m_pSpinBox, &C_UiWidgetSpinBox_Gui::signalInputRefused, this,
                 &C_UiWidgetModuleInputField_Gui::slotShowInputRefused))
        guiWidgetReport(kInputFieldSource, QStringLiteral("connectSignals"), __LINE__,
                        TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
}

void C_UiWidgetModuleInputField_Gui::slotShowInputRefused(const QString& message)
{
    if (message.isEmpty())
        showValueNote();
    else
        setRangeStateText(message);
}

void C_UiWidgetModuleInputField_Gui::showValueNote()
{
    if (m_pSpinBox)
        slotValueStateChanged(m_pSpinBox->getLastRangeState());
}

// The unreadable note replaces only the in-range state. A value beyond a limit keeps the base's
// range text even while the value counts as unreadable.
void C_UiWidgetModuleInputField_Gui::slotValueStateChanged(CComVariant::E_TypeRangeExceeded state)
{
    if (state == CComVariant::e_tre_InRange && m_pSpinBox && m_pSpinBox->isValueUnreadable())
        setRangeStateText(CGuiTextHandler::getInstance()->getText(QStringLiteral("TOOL_INPUT_VALUE_NOT_READABLE")));
    else
        CGuiAbstractWidget::slotValueStateChanged(state);
}

// The caller must have checked m_pSpinBox. The blocker also holds back signalValueStateChanged, so
// the state before and after is compared here and a change is handed on directly. Going from an
// in-range value to one above the limit updates the label; a second value above the same limit
// does not.
void C_UiWidgetModuleInputField_Gui::showInSpinBox(const CComVariant& value)
{
    const CComVariant::E_TypeRangeExceeded before = m_pSpinBox->getLastRangeState();
    CComVariant::E_TypeRangeExceeded state = CComVariant::e_tre_InRange;
    {
        const QSignalBlocker blocker(m_pSpinBox);
        state = m_pSpinBox->showValue(value);
    }
    if (state != before)
        slotValueStateChanged(state);
}

void C_UiWidgetModuleInputField_Gui::slotShowParameterValue(CAppParamVal value)
{
    try {
        // A value the protocol cannot read: the field stays writable.
        const bool unreadable = value.getErrorCode() == TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE && isWritable();
        // Acts only when the flag changes, so repeated unreadable answers do not rewrite the
        // label. The flag is set before showValueNote because slotValueStateChanged reads it to
        // choose the text.
        if (m_pSpinBox && unreadable != m_pSpinBox->isValueUnreadable()) {
            m_pSpinBox->setValueUnreadable(unreadable);
            showValueNote();
        }
        if (unreadable) {
            // The unreadable value never reaches the base: the record keeps its last value, is
            // freed of any error code, and the widget is made valid again so that the user can
            // still write.
            getParamVal().setErrorCode(TOOL_ERROR_COM_NONE);
            if (!isValueValid())
                slotSetValueValid(true);
            return;
        }
        // The base goes first because the validity tested next and the record read below are its
        // results. While the user is editing, the typed text stays.
        CGuiAbstractWidget::slotShowParameterValue(value);
        if (!m_pSpinBox || !isValueValid() || m_pSpinBox->isUserEditing())
            return;
        // The device's value as it is: a value beyond a limit is not shown
        // as the limit, but with its range mark.
        showInSpinBox(getParamVal().getValue());
    } catch (const CException& exception) {
        // Both handlers end the exception here, since Qt does not support exceptions that leave a
        // slot it has called.
        CMessageHandler::getInstance()->handleException(exception, nullptr, "", 3, true);
    } catch (...) {
        guiWidgetReport(kInputFieldSource, QStringLiteral("slotShowParameterValue"), __LINE__,
                        TOOL_ERROR_GUI_UNHANDLED_EXCEPTION, QString());
    }
}

void C_UiWidgetModuleInputField_Gui::slotSetParamLowerLimit(CAppParamVal value)
{
    CGuiAbstractWidget::slotSetParamLowerLimit(value);
    m_lowerLimit = value.getValue().toFloat64();
    if (m_pSpinBox)
        m_pSpinBox->setLowerLimit(m_lowerLimit);
}

void C_UiWidgetModuleInputField_Gui::slotSetParamUpperLimit(CAppParamVal value)
{
    CGuiAbstractWidget::slotSetParamUpperLimit(value);
    m_upperLimit = value.getValue().toFloat64();
    if (m_pSpinBox)
        m_pSpinBox->setUpperLimit(m_upperLimit);
}

void C_UiWidgetModuleInputField_Gui::slotCreateParameterPackage(CComVariant value)
{
    // A value that is not sent is not kept either: the field shows what it
    // showed before.
    if (!getEditState()) {
        if (m_pSpinBox)
            showInSpinBox(getParamVal().getValue());
        return;
    }
    // A missing parameter counts as not writable. Unlike the edit state above, this refusal is
    // reported.
    const CAppStorageParameter* parameter = getAppStorageParameter();
    if (!parameter || !parameter->isWritable()) {
        guiWidgetReport(kInputFieldSource, QStringLiteral("slotCreateParameterPackage"), __LINE__,
                        TOOL_ERROR_GUI_NOT_WRITEABLE, QString());
        if (m_pSpinBox)
            showInSpinBox(getParamVal().getValue());
        return;
    }
    // A reference to the base's own record: the new value is at once what a later refused entry
    // falls back to, without waiting for an answer from the device.
    CAppParamVal& record = getParamVal();
    record.setValue(value);
    record.setWidgetIndex(getWidgetIndex());
    // The limits and the status text are reset in this copy only, so the record keeps its own.
    CAppParamVal package(record);
    package.setLowerLimit(CComVariant(qint32(0), CComVariant::sint32));
    package.setUpperLimit(CComVariant(qint32(0), CComVariant::sint32));
    package.setStatusText(QString());
    emit signalSendParameterValue(package);
}

void C_UiWidgetModuleInputField_Gui::slotSetValueValid(bool valid)
{
    CGuiAbstractWidget::slotSetValueValid(valid);
    if (m_pSpinBox)
        m_pSpinBox->slotSetValueValid(valid);
}

bool C_UiWidgetModuleInputField_Gui::eventFilter(QObject* watched, QEvent* event)
{
    // Objects other than the spin box and its line edit are left to the base.
    if (!m_pSpinBox || (watched != m_pSpinBox && watched != m_pSpinBox->lineEdit()))
        return CGuiAbstractWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        // Focus in the spin box raises this widget's policy too, which event() tests before it
        // forwards a wheel turn. Returning false lets the spin box handle the focus change itself.
        setFocusPolicy(Qt::WheelFocus);
        return false;
    case QEvent::FocusOut:
        setFocusPolicy(Qt::ClickFocus);
        return false;
    case QEvent::Wheel:
        // With the edit state off the wheel event is swallowed, so scrolling over the field cannot
        // step the value.
        return !getEditState();
    default:
        return false;
    }
}

bool C_UiWidgetModuleInputField_Gui::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Wheel:
        // The policy stands for "has focus" here: it is WheelFocus between FocusIn and FocusOut,
        // so a wheel turn over an unfocused field goes to the base instead of changing the value.
        if (m_pSpinBox && focusPolicy() == Qt::WheelFocus && getEditState()) {
            QCoreApplication::sendEvent(m_pSpinBox, event);
            return true;
        }
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Only the two step keys are forwarded; other keys take the base's way.
        if (m_pSpinBox && getEditState() && (key == Qt::Key_Up || key == Qt::Key_Down)) {
            QCoreApplication::sendEvent(m_pSpinBox, event);
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
        // Outside the edit state the focus is given up at once. Both focus cases return true, so
        // the base does not see these events.
        if (getEditState()) {
            setFocusPolicy(Qt::WheelFocus);
            if (m_pSpinBox)
                m_pSpinBox->setFocusPolicy(Qt::WheelFocus);
        } else {
            clearFocus();
        }
        return true;
    case QEvent::FocusOut:
        setFocusPolicy(Qt::ClickFocus);
        if (m_pSpinBox)
            m_pSpinBox->setFocusPolicy(Qt::ClickFocus);
        return true;
    default:
        break;
    }
    // Everything else, deferred deletion and queued calls included, takes
    // the base's way.
    return CGuiAbstractWidget::event(event);
}
