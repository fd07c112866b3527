/*
 * Lets the user pick an enumeration entry and sends that entry's number. A device value goes
 * through slotShowParameterValue to showCurrentValue, which selects the row with signals blocked;
 * a user's choice changes the row with signals on and so reaches slotCreateParameterPackage, which
 * stores the number and emits the package. The blocking keeps the two paths apart: without it,
 * showing a device value would write it back. Both paths share the base's value record and the row
 * order of enumOrder.
 */
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetDropDownList.h"

#include "Pkg_Ui/Pkg_UiWidget/C_UiLabelElidedPreFormatted_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/GuiWidgetReport.h"
#include "Pkg_Ui/Pkg_UiWidget/GuiWidgetTexts.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiCustomComboBox.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QWheelEvent>

namespace {
const QString kDropDownSource = QStringLiteral("Source_Gui\\CGuiWidgetDropDownList");
}

CGuiWidgetDropDownList::CGuiWidgetDropDownList(QWidget* parent)
    : CGuiAbstractWidget(parent)
{
    setWidgetType(AppWidgetType::e_wt_DropDownList);
}

CGuiWidgetDropDownList::~CGuiWidgetDropDownList() = default;

void CGuiWidgetDropDownList::initialize(CAppStorageParameter* parameter)
{
    CGuiAbstractWidget::initialize(parameter);
    QHBoxLayout* layout = createHorizontalLayout();
    m_pLabelDescr = new C_UiLabelElidedPreFormatted_Gui(this, C_UiLabelElidedPreFormatted_Gui::e_Description);
    m_pInputComboBox = new CGuiCustomComboBox(this);
    m_pInputComboBox->setObjectName(QStringLiteral("m_pInputComboBox"));
    // eventFilter decides by this focus policy, so the wheel leaves the entry alone until the
    // policy becomes Qt::WheelFocus.
    m_pInputComboBox->setFocusPolicy(Qt::NoFocus);
    m_pInputComboBox->installEventFilter(this);
    setupValueWidget(m_pInputComboBox, m_elementStretch[0] + m_elementStretch[1]);
    layout->addWidget(m_pLabelDescr);
    layout->addWidget(m_pInputComboBox);
    setLayout(layout);
    m_elements.insert(0, m_pLabelDescr);
    m_elements.insert(1, m_pInputComboBox);
    updateTextSlots();
    connectSignalsToSlots();
}

void CGuiWidgetDropDownList::updateTextSlots()
{
    // Refilling the box can change its current index, which would otherwise count as a user's
    // choice and be written. QSignalBlocker accepts null, so it may stand before the null check.
    const QSignalBlocker blocker(m_pInputComboBox.data());
    CGuiAbstractWidget::updateTextSlots();
    const CAppStorageParameter* parameter = getAppStorageParameter();
    if (!m_pInputComboBox || !parameter)
        return;
    if (m_pInputComboBox->accessibleName().isEmpty() && m_pLabelDescr)
        m_pInputComboBox->setAccessibleName(m_pLabelDescr->text().isEmpty() ? parameter->getDescription()
                                                                             : m_pLabelDescr->text());
    const QList<int>& order = parameter->enumOrder();
    for (int row = 0; row < order.size() && row < m_pInputComboBox->count(); ++row) {
        // The placeholder names the value, not the row: if row 2 holds the value 7 and has no
        // text, it reads "value 7".
        if (parameter->enumTexts().value(order.at(row)).isEmpty())
            m_pInputComboBox->setItemText(row, QStringLiteral("value %1").arg(order.at(row)));
    }
    showCurrentValue();
}

// Each call adds another connection, so a second call would make one choice send two packages.
void CGuiWidgetDropDownList::connectSignalsToSlots()
{
    if (!m_pInputComboBox)
        return;
    if (!connect(m_pInputComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                 &CGuiWidgetDropDownList::slotCreateParameterPackage))
        guiWidgetReport(kDropDownSource, QStringLiteral("connectSignalsToSlots"), __LINE__,
                        TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
}

void CGuiWidgetDropDownList::showCurrentValue()
{
    if (!m_pInputComboBox)
        return;
    const QSignalBlocker blocker(m_pInputComboBox.data());
    const CAppStorageParameter* parameter = getAppStorageParameter();
    // With three enumeration values and four items in the box, entries is 3 and the marker sits at
    // row 3.
    const int entries = parameter ? qMin(parameter->enumOrder().size(), m_pInputComboBox->count())
                                  : m_pInputComboBox->count();
    // The marker is the one item after the entries.
    const bool marked = m_pInputComboBox->count() > entries;
    if (!isValueValid()) {
        if (!marked) {
            // The marker is added without user data, by which slotCreateParameterPackage tells it
            // from an entry; disabling it keeps the user from choosing it.
            m_pInputComboBox->addItem(kGuiInvalidValueText);
            if (auto* model = qobject_cast<QStandardItemModel*>(m_pInputComboBox->model()))
                model->item(entries)->setEnabled(false);
        }
        m_pInputComboBox->setCurrentIndex(entries);
        return;
    }
    // Removing the current item makes the box select another row by itself, so the marker has to
    // go before the index is compared below.
    if (marked)
        m_pInputComboBox->removeItem(entries);
    // The entry of the value (none when it is not known or not listed),
    // chosen only when it differs: a screen reader hears each change.
    int index = -1;
    bool ok = false;
    const qint32 number = getParamVal().getValue().toSint32(&ok);
    // For the order 4, 9, 2 the value 9 gives row 1, while 5 gives -1 and clears the selection.
    if (m_valueShown && parameter && ok)
        index = parameter->enumOrder().indexOf(number);
    if (index != m_pInputComboBox->currentIndex())
        m_pInputComboBox->setCurrentIndex(index);
}

void CGuiWidgetDropDownList::slotShowParameterValue(CAppParamVal value)
{
    try {
        CGuiAbstractWidget::slotShowParameterValue(value);
        if (!m_pInputComboBox)
            return;
        // Focus holds back only valid values; an invalid one still brings up the marker while the
        // user is choosing.
        if (isValueValid()) {
            m_valueShown = true;
            // The user is choosing.
            if (m_pInputComboBox->hasFocus())
                return;
        }
        showCurrentValue();
    } catch (const CException& exception) {
        CMessageHandler::getInstance()->handleException(exception, nullptr, "", 3, true);
    }
}

void CGuiWidgetDropDownList::slotCreateParameterPackage(int index)
{
    try {
        if (!m_pInputComboBox)
            return;
        const QVariant data = m_pInputComboBox->itemData(index, Qt::UserRole);
        // No entry, or the marker: nothing was chosen.
        if (index < 0 || !data.isValid())
            return;
        // The entry's own number is sent, not its row, and it is converted to the parameter's data
        // type before it is stored.
        CComVariant value(qint32(data.toInt()), CComVariant::sint32);
        value.convertTo(getParamDataType());
        // This is a reference to the widget's own record, so setValue changes what
        // showCurrentValue reads; the old value is copied first for the way back.
        CAppParamVal& record = getParamVal();
        const CComVariant before = record.getValue();
        record.setValue(value);
        // While the box has the focus, slotShowParameterValue does not update the selection, so
        // the focus is given up once the choice is made.
        m_pInputComboBox->clearFocus();
        if (!getEditState())
            return;
        const CAppStorageParameter* parameter = getAppStorageParameter();
        if (!parameter || !parameter->isWritable()) {
            guiWidgetReport(kDropDownSource, QStringLiteral("slotCreateParameterPackage"), __LINE__,
                            TOOL_ERROR_GUI_NOT_WRITEABLE, QString());
            // The device still holds the value shown before.
            record.setValue(before);
            // Needs the restored record, and blocks signals, so going back to the old entry does
            // not call this slot again.
            showCurrentValue();
            return;
        }
        // The index has to be set before the record is copied into the signal. The copy also keeps
        // the package unchanged if an answer updates the record during the emit.
        record.setWidgetIndex(getWidgetIndex());
        emit signalSendParameterValue(CAppParamVal(record));
    } catch (const CException& exception) {
        CMessageHandler::getInstance()->handleException(exception, nullptr, "", 3, true);
    }
}

bool CGuiWidgetDropDownList::eventFilter(QObject* object, QEvent* event)
{
    auto* combo = qobject_cast<QComboBox*>(object);
    if (event->type() != QEvent::Wheel || !combo)
        return QObject::eventFilter(object, event);
    if (combo->focusPolicy() == Qt::WheelFocus) {
        event->accept();
        return false;
    }
    // Returning true keeps the event from the combo box, and ignoring it lets Qt pass it on to the
    // parent, which can scroll.
    event->ignore();
    return true;
}
