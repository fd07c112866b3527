/*
 * Keeps the shared state of a parameter widget and turns it into what the user sees: enabled
 * state, captions, range messages, greying and debug display. A derived kind runs initialize
 * first, which copies the parameter, then fills m_elements and the value widget, then calls
 * updateTextSlots to write the translated texts into them. Read results enter through
 * slotShowReadOutcome, which holds back unanswered reads and passes the rest to
 * slotShowParameterValue, where the value record and validity are updated. Validity and write
 * enable are stored separately, and the widget is enabled while both hold. A linked list of live
 * widgets lets one connection to the application's end free their parameter copies.
 */
#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"

#include "Pkg_Ui/Pkg_UiWidget/CGuiValueLabel.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetLabelElided_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetSpinBox_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/GuiWidgetReport.h"
#include "Source_App/CAppDebugSwitches.h"
#include "Source_App/CAppSettings.h"
#include "Source_App/CAppSettingsKeys.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiLabelSig.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGraphicsColorizeEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QVariant>


namespace {
const QString kSource = QStringLiteral("Pkg_UiWidget\\CGuiAbstractWidget");
const QString kDebugLabelStyle = QStringLiteral(
    "QLabel {font: \"Verdana\"; font-size: 9px; color: rgb(210,210,210); background:transparent; border: 0px;}");
constexpr int kRowHeight = 50;
constexpr int kMinimumWidth = 240;
// Setting more units than this falls back to 1, not to 3.
constexpr int kMaxWidthUnits = 3;
constexpr int kValueElementHeight = 25;
constexpr int kLayoutSpacing = 3;

// The live list (GUI thread) and the application its cleanup is wired to.
CGuiAbstractWidget* g_firstLive = nullptr;
CGuiAbstractWidget* g_lastLive = nullptr;
// A QPointer turns null when its application is destroyed, so a later application is recognised as
// new even if it gets the same address.
QPointer<QCoreApplication> g_cleanUpApplication;
quint64 g_initializeCount = 0;
quint64 g_debugComboRefills = 0;

QString translate(const QString& key) { return CGuiTextHandler::getInstance()->getText(key); }
}

CGuiAbstractWidget::CGuiAbstractWidget(QWidget* parent)
    : QFrame(parent)
{
    setFixedHeight(kRowHeight);
    setMinimumWidth(kMinimumWidth);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    guiInstallAccessibleInterfaces();
    // The debug label is made when it is first needed: most widgets never
    // show it, and every child costs a page of thousands of widgets its
    // construction and style pass.
    enterLiveList();
}

// Unlinking comes first, so the list does not lead to a widget that is being torn down.
// slotCleanUp is not virtual, so calling it here does not depend on the derived part, which is
// already gone.
CGuiAbstractWidget::~CGuiAbstractWidget()
{
    leaveLiveList();
    slotCleanUp();
}

// Appends the widget at the tail without walking the list. A widget made before there is an
// application still enters the list; the first one made afterwards makes the connection, and
// cleanUpLiveWidgets then reaches both.
void CGuiAbstractWidget::enterLiveList()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && g_cleanUpApplication.data() != app) {
        g_cleanUpApplication = app;
        // The application is also the context object, so the connection ends with it and does not
        // depend on any single widget's lifetime.
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, &CGuiAbstractWidget::cleanUpLiveWidgets);
    }
    m_pPreviousLive = g_lastLive;
    m_pNextLive = nullptr;
    if (g_lastLive)
        g_lastLive->m_pNextLive = this;
    else
        g_firstLive = this;
    g_lastLive = this;
}

// A missing neighbour means this widget is an end of the list, so the global end pointer moves
// instead. With A, B, C linked, removing A makes B the first, and removing B joins A and C
// directly.
void CGuiAbstractWidget::leaveLiveList()
{
    if (m_pPreviousLive)
        m_pPreviousLive->m_pNextLive = m_pNextLive;
    else
        g_firstLive = m_pNextLive;
    if (m_pNextLive)
        m_pNextLive->m_pPreviousLive = m_pPreviousLive;
    else
        g_lastLive = m_pPreviousLive;
    m_pPreviousLive = nullptr;
    m_pNextLive = nullptr;
}

void CGuiAbstractWidget::cleanUpLiveWidgets()
{
    // slotCleanUp neither unlinks nor deletes the widget, so m_pNextLive can still be read after
    // the call. The widgets stay in the list until their destructors run.
    for (CGuiAbstractWidget* widget = g_firstLive; widget; widget = widget->m_pNextLive)
        widget->slotCleanUp();
}

// Combines the request with the parameter's own flag, then with validity. For a writable
// parameter, enable true and an invalid value, m_writeEnabled becomes true but the widget stays
// disabled; a later slotSetValueValid(true) enables it without another call here.
void CGuiAbstractWidget::setWriteEnabled(bool enable)
{
    m_writeEnabled = m_pAppStorageParameter && m_pAppStorageParameter->isWritable() && enable;
    // The edit state gets the combined result, not the argument, so a read-only parameter cannot
    // be put into edit state by enable alone.
    setEditState(m_writeEnabled);
    const bool enabled = m_writeEnabled && m_valueValid;
    setEnabled(enabled);
    if (isDebugInfoShown()) {
        for (QObject* child : children()) {
            if (auto* widget = qobject_cast<QWidget*>(child))
                widget->setEnabled(enabled);
        }
        if (m_pDebugComboBox)
            m_pDebugComboBox->setEnabled(true);
        else if (m_pDebugLabel)
            m_pDebugLabel->setEnabled(true);
    }
}

// Stores the number without touching the layout; applyValueStretch reads it when it runs. A
// request for 4 units is stored as 1.
void CGuiAbstractWidget::setWidthUnits(int units)
{
    if (units == m_widthUnits)
        return;
    m_widthUnits = units > kMaxWidthUnits ? 1 : units;
}

void CGuiAbstractWidget::setHeightUnits(int units)
{
    // The early return relies on the initial value 1 matching the height of 50 that the
    // constructor fixed. Two units give 100 pixels.
    if (units == m_heightUnits)
        return;
    m_heightUnits = units;
    setFixedHeight(units * kRowHeight);
}

void CGuiAbstractWidget::hideRangeState()
{
    // The label is made by the first setRangeStateText, so a widget that has shown no range
    // message has nothing to hide.
    if (m_pRangeStateLabel)
        m_pRangeStateLabel->hide();
}

void CGuiAbstractWidget::setRangeStateText(const QString& text)
{
    if (!m_pRangeStateLabel)
        createRangeStateLabel();
    if (!text.isEmpty())
        m_pRangeStateLabel->setText(text);
    // The label is placed by hand over the bottom edge and not through a layout, so it must be
    // raised above the elements it overlaps.
    m_pRangeStateLabel->raise();
    m_pRangeStateLabel->show();
}

// Builds a text key from the state and the limit flag. For example, e_tre_AboveMax with limit true
// gives TOOL_LABEL_EXCEED_MAX_LIM. The in-range case returns before any lookup, so it does not
// create the label.
void CGuiAbstractWidget::showRangeState(const CComVariant::E_TypeRangeExceeded& state, bool limit)
{
    QString key;
    switch (state) {
    case CComVariant::e_tre_InRange:
        hideRangeState();
        return;
    case CComVariant::e_tre_BelowMin:
        key = QStringLiteral("TOOL_LABEL_EXCEED_MIN");
        break;
    case CComVariant::e_tre_AboveMax:
        key = QStringLiteral("TOOL_LABEL_EXCEED_MAX");
        break;
    default:
        key = QStringLiteral("TOOL_LABEL_INCOMPATIBLE_TYPE");
        break;
    }
    if (limit)
        key += QStringLiteral("_LIM");
    setRangeStateText(translate(key));
}

// Copies position and text id into a slot the widget owns. The argument must not be the widget's
// own slot, because that one is freed before the argument is read.
void CGuiAbstractWidget::setTextSlot(CAppStorageTextSlot* textSlot)
{
    delete m_pTextSlot;
    m_pTextSlot = nullptr;
    if (!textSlot)
        return;
    m_pTextSlot = new CAppStorageTextSlot();
    m_pTextSlot->setPosition(textSlot->getPosition());
    m_pTextSlot->setTextId(textSlot->getTextId());
}

// The widget type must be set before this call, because it decides the default writable flag of
// the copy. A null parameter is counted too, but leaves an earlier copy and the value record as
// they were.
void CGuiAbstractWidget::initialize(CAppStorageParameter* parameter)
{
    ++g_initializeCount;
    if (parameter) {
        // The copy must exist before the steps below, because isWritable reads it and returns
        // false without one.
        setAppStorageParameter(parameter);
        m_paramVal.setValue(CComVariant(parameter->getDataType()));
        m_paramVal.setParamDef(parameter->definition());
        m_paramVal.setWritable(isWritable());
    }
    updateDebugInfo();
}

// Works in three steps: slot texts into labels, or, when there are no slots, enumeration texts
// into combo boxes; then the text slots into their elements; finally the accessible name. The slot
// position is the key into m_elements, and a position without an element is skipped. It can run
// again after a language change.
void CGuiAbstractWidget::updateTextSlots()
{
    const CAppStorageParameter* parameter = m_pAppStorageParameter;
    if (!parameter)
        return;
    const QList<CAppStorageSlotPtr> slotList = parameter->getSlots();
    if (!slotList.isEmpty()) {
        for (int i = 0; i < slotList.size(); ++i) {
            const CAppStorageTextSlot* textSlot = slotList.at(i) ? slotList.at(i)->getTextSlot() : nullptr;
            if (!textSlot)
                continue;
            if (auto* label = qobject_cast<QLabel*>(m_elements.value(i)))
                label->setText(translate(textSlot->getTextId()));
        }
    } else if (!parameter->enumOrder().isEmpty() && !m_elements.isEmpty()) {
        for (int i = 0; i < m_elements.size(); ++i) {
            auto* combo = qobject_cast<QComboBox*>(m_elements.value(i));
            if (!combo)
                continue;
            // A second run (a language change) must not add the entries again.
            combo->clear();
            int position = 0;
            // Entries follow enumOrder, and the number itself goes in as item data. With the order
            // 2, 0, 1, the entry at index 0 carries the number 2, so an index must not be taken
            // for the value.
            for (int number : parameter->enumOrder())
                combo->insertItem(position++, QIcon(), translate(parameter->enumTexts().value(number)), number);
        }
    }

    int styled = 0;
    for (int k = 0; k < parameter->getTextSlotCount(); ++k) {
        const int position = parameter->getTextSlotPosition(k);
        const CAppStorageTextSlot* textSlot = parameter->findTextSlot(position);
        QWidget* element = m_elements.value(position);
        if (!textSlot || !element)
            continue;
        const QString text = translate(textSlot->getTextId());
        if (auto* elided = qobject_cast<C_UiWidgetLabelElided_Gui*>(element))
            elided->setText(text);
        else if (auto* button = qobject_cast<QPushButton*>(element))
            button->setText(text);
        else if (auto* label = qobject_cast<QLabel*>(element))
            label->setText(text);
        // The first two text elements that get this far take stretch 5 and 3 by default, from
        // m_elementStretch[1] and [2]. The limit of two also keeps the index inside the
        // three-element array. The value widget keeps the policy that setupValueWidget gave it.
        if (m_widgetType == AppWidgetType::e_wt_Bargraph || element == m_pValueWidget || styled >= 2)
            continue;
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHorizontalStretch(static_cast<uchar>(m_elementStretch[1 + styled]));
        element->setSizePolicy(policy);
        ++styled;
    }
    // The value field carries the caption as its accessible name, so that a
    // screen reader (and a test through the accessibility tree) finds it by
    // the caption; the caption labels it, and a value label reports what it
    // shows (CGuiValueLabel).
    QWidget* field = accessibleValueField();
    if (const CAppStorageTextSlot* caption = parameter->findTextSlot(0)) {
        // When the value widget is itself the element at position 0, there is no separate caption,
        // and its accessible name is left alone.
        if (field && m_pValueWidget != m_elements.value(0))
            field->setAccessibleName(translate(caption->getTextId()));
    }
    if (auto* valueLabel = qobject_cast<CGuiValueLabel*>(field)) {
        valueLabel->setCaptionWidget(captionWidget());
        valueLabel->announce();
    }
}

void CGuiAbstractWidget::setValueCurrent(bool current, const QString& note)
{
    const QString shownNote = current ? QString() : note;
    // The effect changes only when the state does, while the notes below are written on each call,
    // so a new note arrives even if the widget is already greyed.
    if (current != m_valueCurrent) {
        m_valueCurrent = current;
        setGreyed(this, !current);
    }
    QWidget* field = accessibleValueField();
    for (CGuiValueLabel* label : findChildren<CGuiValueLabel*>())
        label->setNotCurrentNote(shownNote);
    // A field that is a CGuiValueLabel already got the note in the loop above; other kinds, such
    // as the line edit of a spin box, carry it as their description.
    if (field && !qobject_cast<CGuiValueLabel*>(field))
        field->setAccessibleDescription(shownNote);
}

// A widget holds one graphics effect at a time. Greying leaves an existing effect in place, and
// ungreying removes whichever effect is set, so a widget passed here should not use an effect for
// another purpose.
void CGuiAbstractWidget::setGreyed(QWidget* widget, bool greyed)
{
    if (!greyed) {
        widget->setGraphicsEffect(nullptr); // deletes the effect
    } else if (!widget->graphicsEffect()) {
        auto* grey = new QGraphicsColorizeEffect(widget);
        grey->setColor(QColor(128, 128, 128));
        grey->setStrength(1.0);
        widget->setGraphicsEffect(grey);
    }
}

// A spin box is represented by its inner line edit. Without a value widget the cast yields null
// and null is returned, so callers check the result.
QWidget* CGuiAbstractWidget::accessibleValueField() const
{
    if (auto* spinBox = qobject_cast<C_UiWidgetSpinBox_Gui*>(m_pValueWidget))
        return spinBox->lineEdit();
    return m_pValueWidget;
}

CComVariant::E_Type CGuiAbstractWidget::getParamDataType() const
{
    return m_pAppStorageParameter ? m_pAppStorageParameter->getDataType() : CComVariant::none;
}

// Tells whether the kind and the parameter allow writing at all; m_writeEnabled is the separate
// run-time state. An input kind whose copy has no flag given counts as writable.
bool CGuiAbstractWidget::isWritable() const
{
    if (!AppWidgetType::isInputWidget(m_widgetType) || !m_pAppStorageParameter)
        return false;
    return m_pAppStorageParameter->isWritableGiven() ? m_pAppStorageParameter->isWritable() : true;
}

// With the switch off, both displays are hidden. With it on, the combo box takes precedence once
// slotExtendDbgInfo has made it; until then the one-line label is used.
void CGuiAbstractWidget::updateDebugInfo()
{
    if (!isDebugInfoShown()) {
        if (m_pDebugComboBox)
            m_pDebugComboBox->hide();
        if (m_pDebugLabel)
            m_pDebugLabel->hide();
        return;
    }
    if (!m_pAppStorageParameter)
        return;
    const CAppStorageParameter& parameter = *m_pAppStorageParameter;
    const CComParamDef definition(parameter.getId(), parameter.getSubId(), parameter.getDataType(),
                                  parameter.getDescription());
    if (m_pDebugComboBox) {
        // valueToKey returns null for a number that is not in the enumeration, hence the fallback
        // to an empty name below.
        const char* typeName = QMetaEnum::fromType<AppWidgetType::E_WidgetType_t>().valueToKey(m_widgetType);
        const QStringList lines{
            definition.toString(1),
            QStringLiteral("Widget Type: %1").arg(QString::fromLatin1(typeName ? typeName : "")),
            QStringLiteral("Limit Type: %1")
                .arg(CAppStorageParameter::dynamicLimitChangeNames().value(parameter.getDynamicLimitChange())),
            QStringLiteral("Min: %1").arg(parameter.getMinValue()),
            QStringLiteral("Max: %1").arg(parameter.getMaxValue()),
            QStringLiteral("Scale: %1").arg(parameter.getScale()),
            QStringLiteral("Step: %1").arg(static_cast<double>(parameter.getStep()))};
        // The hash of the joined lines decides whether the list is rebuilt, so a refresh with
        // unchanged data leaves the entries and the selection alone.
        const uint hash = qHash(lines.join(QString()));
        if (hash != m_debugInfoHash) {
            m_debugInfoHash = hash;
            ++g_debugComboRefills;
            // Clearing loses the selection, so it is saved and restored. On the first fill the
            // saved index is -1 and nothing ends up selected; slotExtendDbgInfo then picks entry
            // 0.
            const int selected = m_pDebugComboBox->currentIndex();
            m_pDebugComboBox->clear();
            for (const QString& line : lines)
                m_pDebugComboBox->addItem(QIcon(), line);
            if (selected < m_pDebugComboBox->count())
                m_pDebugComboBox->setCurrentIndex(selected);
        }
        m_pDebugComboBox->raise();
        m_pDebugComboBox->show();
    } else if (definition.getId() != -1 || definition.getSubId() != 1) {
        // Reached unless the id is -1 and the sub-id is 1 together. Id -1 with sub-id 2 still
        // shows a label; id -1 with sub-id 1 does not even create one.
        CGuiLabelSig* label = debugLabel();
        label->setText(definition.toString(1));
        label->raise();
        label->show();
    }
}

// Creates the label on demand, which is why a const method casts its constness away. The label
// comes back hidden when new, and the caller decides whether to show it.
CGuiLabelSig* CGuiAbstractWidget::debugLabel() const
{
    if (!m_pDebugLabel)
        const_cast<CGuiAbstractWidget*>(this)->createDebugLabel();
    return m_pDebugLabel;
}

void CGuiAbstractWidget::createDebugLabel()
{
    m_pDebugLabel = new CGuiLabelSig(this);
    m_pDebugLabel->hide();
    m_pDebugLabel->setStyleSheet(kDebugLabelStyle);
    m_pDebugLabel->move(2, 0);
    m_pDebugLabel->setFixedSize(kMinimumWidth, 14);
    m_pDebugLabel->setClickable(true);
    // A failed connection is only reported: the label still shows the definition, but a click
    // would not open the combo box.
    if (!connect(m_pDebugLabel, &CGuiLabelSig::clicked, this, &CGuiAbstractWidget::slotExtendDbgInfo))
        guiWidgetReport(kSource, QStringLiteral("createDebugLabel"), __LINE__, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION,
                        QString());
}

bool CGuiAbstractWidget::isDebugInfoShown() { return isAppDebugSwitchOn(E_AppDebugSwitch::GuiWidgetInfo); }

void CGuiAbstractWidget::setDebugInfoShown(bool shown) { appDebugSwitch(E_AppDebugSwitch::GuiWidgetInfo).store(shown); }

void CGuiAbstractWidget::reloadDebugInfoShown()
{
    QVariant stored;
    readSettingsValue(AppSettings::kShowDebugGuiWidgetInfo, AppSettings::kGroupSpecialTabs, &stored);
    // A missing setting leaves the variant invalid and therefore turns the switch off, even if it
    // was on before.
    setDebugInfoShown(stored.isValid() && stored.toBool());
}

quint64 CGuiAbstractWidget::initializeCount() { return g_initializeCount; }

quint64 CGuiAbstractWidget::debugComboRefillCount() { return g_debugComboRefills; }

// Records the error code in either case but replaces the value only on success, so after a failure
// m_paramVal holds the new code beside the last good value.
void CGuiAbstractWidget::slotShowParameterValue(CAppParamVal value)
{
    const int code = value.getErrorCode();
    const bool valid = comIsSuccess(code);
    m_paramVal.setErrorCode(code);
    if (valid) {
        CComVariant received = value.getValue();
        const CComVariant::E_Type type = getParamDataType();
        // Without a parameter the widget has no type to convert to.
        if (received.getType() != type && type != CComVariant::none)
            received.convertTo(type);
        m_paramVal.setValue(received);
    }
    // The virtual slot runs only on a change of validity. Success, failure, failure leads to a
    // single slotSetValueValid(false).
    if (valid != isValueValid())
        slotSetValueValid(valid);
}

// Separates silence from an answer, even a failed one. Reads unanswered at 10:00:00 and 10:00:05
// both show 10:00:00 in the note, because the time is taken only while m_readUnansweredSince is
// null. An unanswered read leaves the stored value and the validity untouched.
void CGuiAbstractWidget::slotShowReadOutcome(CAppParamVal value)
{
    if (comIsNoAnswer(value.getErrorCode())) {
        if (m_readUnansweredSince.isNull())
            m_readUnansweredSince = QTime::currentTime();
        setValueCurrent(false, translate(QStringLiteral("TOOL_VALUE_READ_NOT_ANSWERED"))
                                   .arg(m_readUnansweredSince.toString(QStringLiteral("HH:mm:ss"))));
        return;
    }
    if (!m_readUnansweredSince.isNull()) {
        // Back to null, so the next unanswered read starts a new series with its own time.
        m_readUnansweredSince = QTime();
        setValueCurrent(true);
    }
    slotShowParameterValue(value);
}

// Changes the widget's own copy, not the parameter object that was passed to initialize. The
// refresh then brings the new limit into an open debug combo box.
void CGuiAbstractWidget::slotSetParamLowerLimit(CAppParamVal value)
{
    if (m_pAppStorageParameter)
        m_pAppStorageParameter->setMinValue(value.getValue().toFloat64());
    updateDebugInfo();
}

void CGuiAbstractWidget::slotSetParamUpperLimit(CAppParamVal value)
{
    if (m_pAppStorageParameter)
        m_pAppStorageParameter->setMaxValue(value.getValue().toFloat64());
    updateDebugInfo();
}

// Uses the stored write enable, just as setWriteEnabled uses the stored validity, so the two can
// be called in either order with the same enabled state.
void CGuiAbstractWidget::slotSetValueValid(bool valid)
{
    m_valueValid = valid;
    setEnabled(valid && m_writeEnabled);
}

void CGuiAbstractWidget::slotInitRcpParameters(QList<CAppStorageParameter*>) {}

void CGuiAbstractWidget::slotValueStateChanged(CComVariant::E_TypeRangeExceeded state)
{
    if (state == CComVariant::e_tre_InRange)
        hideRangeState();
    else
        showRangeState(state, true);
}

// Can run twice, at the application's end and again in the destructor. Setting the pointers to
// null makes the second delete do nothing, and the methods that use the parameter copy check for
// null in between.
void CGuiAbstractWidget::slotCleanUp()
{
    delete m_pAppStorageParameter;
    m_pAppStorageParameter = nullptr;
    delete m_pTextSlot;
    m_pTextSlot = nullptr;
}

void CGuiAbstractWidget::slotExtendDbgInfo()
{
    if (m_pDebugLabel)
        m_pDebugLabel->hide();
    if (!m_pDebugComboBox) {
        m_pDebugComboBox = new QComboBox(this);
        m_pDebugComboBox->show();
        m_pDebugComboBox->setStyleSheet(
            QStringLiteral("QComboBox {font: \"Verdana\"; font-size: 9px; color: rgb(210,210,210); "
                           "background:transparent; border: 0px;}"
                           "QComboBox::drop-down { background:transparent; border-left-width: 0px; }"
                           "QComboBox::drop-down:on { background:transparent; border-left-width: 0px; }"
                           "QComboBox::down-arrow { image: url(:/resources/pixmaps/Pfeil_unten_disabled.png); }"));
        m_pDebugComboBox->move(2, 0);
        m_pDebugComboBox->setFixedSize(kMinimumWidth, 14);
        m_pDebugComboBox->setCursor(Qt::PointingHandCursor);
    }
    // The combo box must exist by now, because updateDebugInfo fills it only if it is there and
    // would otherwise show the label again.
    updateDebugInfo();
    // Entry 0 is the definition line, the same text that the label showed.
    m_pDebugComboBox->setCurrentIndex(0);
    m_pDebugComboBox->showPopup();
}

// Replaces only the stretch and keeps the rest of the policy. With the default 10 and three units
// the value element gets 30, against 5 and 3 for the text elements. Qt accepts stretch values from
// 0 to 255.
void CGuiAbstractWidget::applyValueStretch()
{
    if (!m_pValueWidget)
        return;
    QSizePolicy policy = m_pValueWidget->sizePolicy();
    policy.setHorizontalStretch(static_cast<uchar>(m_elementStretch[0] * m_widthUnits));
    m_pValueWidget->setSizePolicy(policy);
}

void CGuiAbstractWidget::createRangeStateLabel()
{
    m_pRangeStateLabel = new QLabel(this);
    m_pRangeStateLabel->setObjectName(QStringLiteral("m_pRangeStateLabel"));
    m_pRangeStateLabel->hide();
    // Size and position are taken from the widget as it is now, at creation. With a height of 50
    // and a font height of 12, the label sits at y 38.
    m_pRangeStateLabel->setFixedSize(width(), QFontMetrics(font()).height());
    m_pRangeStateLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_pRangeStateLabel->setStyleSheet(QStringLiteral("QLabel {font: bold \"Verdana\"; font-size: 9px; "
                                                     "color: rgb(0,0,127); background:transparent; border: 0px;}"));
    m_pRangeStateLabel->move(0, height() - m_pRangeStateLabel->height());
}

// The argument must not be the widget's current copy, which is freed before the argument is read.
// The default writable flag is set on the new copy, so the caller's object stays unchanged.
void CGuiAbstractWidget::setAppStorageParameter(CAppStorageParameter* parameter)
{
    delete m_pAppStorageParameter;
    m_pAppStorageParameter = new CAppStorageParameter(*parameter);
    if (!m_pAppStorageParameter->isWritableGiven())
        m_pAppStorageParameter->setWritable(AppWidgetType::isInputWidget(m_widgetType));
}

void CGuiAbstractWidget::setupOutputValueWidget(QWidget* widget, int stretch)
{
    widget->setFocusPolicy(Qt::NoFocus);
    // Dynamic properties like these can be matched by style sheet selectors, so their names and
    // values must stay in step with any sheet that uses them.
    widget->setProperty("LabelRole", QStringLiteral("output"));
    widget->setProperty("BkgndRole", QStringLiteral("output"));
    setupValueWidget(widget, stretch);
}

void CGuiAbstractWidget::setupValueWidget(QWidget* widget, int stretch)
{
    widget->setFixedHeight(kValueElementHeight);
    // Ignored makes the layout disregard the size hint, so a long value text does not widen the
    // element; its share of the row comes from the stretch.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    policy.setHorizontalStretch(static_cast<uchar>(stretch));
    widget->setSizePolicy(policy);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label->setObjectName(QStringLiteral("m_pLabelValue"));
    }
    // Only a plain pointer is kept, so the element must live as long as this widget uses it.
    // updateTextSlots, applyValueStretch and accessibleValueField work on it.
    m_pValueWidget = widget;
}

// The caller must install the layout on a widget or in another layout, which then takes ownership.
QHBoxLayout* CGuiAbstractWidget::createHorizontalLayout()
{
    auto* layout = new QHBoxLayout();
    layout->setSpacing(kLayoutSpacing);
    layout->setContentsMargins(kLayoutSpacing, kLayoutSpacing, kLayoutSpacing, kLayoutSpacing);
    layout->setObjectName(QStringLiteral("m_pHorizontalLayout"));
    return layout;
}

// A failed read disables the widget, yet a click on it should still report the error, so the press
// is handed over here before the base class discards it.
bool CGuiAbstractWidget::event(QEvent* event)
{
    // A disabled widget drops presses in QWidget::event; an enabled one
    // dispatches them there itself.
    if (event->type() == QEvent::MouseButtonPress && !isEnabled())
        mousePressEvent(static_cast<QMouseEvent*>(event));
    return QFrame::event(event);
}

void CGuiAbstractWidget::mousePressEvent(QMouseEvent* event)
{
    // The code belongs to the latest failed value, while the dump shows the last value that was
    // accepted.
    if (!isValueValid())
        guiWidgetReport(kSource, QStringLiteral("mousePressEvent"), __LINE__, m_paramVal.getErrorCode(),
                        m_paramVal.toString());
    QWidget::mousePressEvent(event);
}

void CGuiAbstractWidget::enterEvent(QEvent* event)
{
    // The selector names the class, so child labels and editors do not match it and the colour
    // applies to the widget's own background.
    if (!isValueValid())
        setStyleSheet(QStringLiteral("CGuiAbstractWidget { background-color: rgb(255,165,0); /* orange */ }"));
    QWidget::enterEvent(event);
}

void CGuiAbstractWidget::leaveEvent(QEvent* event)
{
    if (!isValueValid())
        setStyleSheet(QStringLiteral("CGuiAbstractWidget { background-color: rgb(113,134,206); /* light blue */ }"));
    QWidget::leaveEvent(event);
}

void CGuiAbstractWidget::showEvent(QShowEvent* event)
{
    // The debug switch is read again on each show, so a widget that was hidden while the switch
    // changed catches up here.
    updateDebugInfo();
    QWidget::showEvent(event);
}
