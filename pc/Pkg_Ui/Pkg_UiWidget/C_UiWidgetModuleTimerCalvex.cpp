/*
 * Shows and sets a device timer that is spread over three parameters: settings, a coarse time and
 * a fine time. The settings arrive in slotShowParameterValue, which then requests both times; the
 * answers come back through slotCheckResponseParam and are unpacked into the spin boxes. In the
 * other direction, a user's change sends one whole parameter, packed from the fields that share
 * it. Device values are written with signals blocked, so they do not go out again. The widget type
 * given to the constructor selects the parameter ids, while the five-byte mode decides the
 * packing, the pulse box and the connections.
 */
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleTimerCalvex.h"

#include "Pkg_Ui/Pkg_UiWidget/GuiWidgetReport.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace {
const QString kTimerSource = QStringLiteral("Source_Gui\\C_UiWidgetModuleTimerCalvex");
const QString kTimerCheckVisualization = QStringLiteral(" Check the device visualization file.");

QString timerText(const char* key) { return CGuiTextHandler::getInstance()->getText(QString::fromLatin1(key)); }

// Only the low byte decides: code 256 (0x100) counts as success, 257 (0x101) as failure.
bool timerReadSucceeded(int code) { return (code & 0xFF) == 0; }

// A read request: the id and sub-id, no type, no value.
CAppParamVal timerRequest(int id, int subId) { return CAppParamVal(CComParamVal(id, subId, CComVariant(), 0)); }

// A time field's value divided by the scale factor, truncated toward zero.
quint32 timerScaled(quint32 value, double scale)
{
    // A factor of zero, infinity or NaN leaves the value unscaled instead of dividing by it.
    // Otherwise 950 with factor 50 gives 19, and 59 with factor 2 gives 29.
    if (scale == 0.0 || !std::isfinite(scale))
        return value;
    const double quotient = std::trunc(value / scale);
    // A negative factor ends as 0, because converting a negative double to an unsigned type is
    // undefined.
    return quotient < 0.0 ? 0u : static_cast<quint32>(quotient);
}
}

C_UiWidgetModuleTimerCalvex::C_UiWidgetModuleTimerCalvex(QWidget* parent, int widgetType)
    : CGuiAbstractWidget(parent)
{
    setWidgetType(static_cast<E_WidgetType_t>(widgetType));
    setWidthUnits(3);
    // The rest of the code uses only these members, both to address what it sends and to recognise
    // answers, so a further timer kind needs its own three ids here.
    if (widgetType == AppWidgetType::e_wt_5ByteTimer) {
        m_settingsParamId = 72;
        m_coarseTimeParamId = 73;
        m_fineTimeParamId = 74;
    } else {
        m_settingsParamId = 41;
        m_coarseTimeParamId = 42;
        m_fineTimeParamId = 43;
    }
}

C_UiWidgetModuleTimerCalvex::~C_UiWidgetModuleTimerCalvex() = default;

void C_UiWidgetModuleTimerCalvex::initialize(CAppStorageParameter* parameter)
{
    CGuiAbstractWidget::initialize(parameter);

    m_pulseCaptionLabel = new QLabel(this);
    m_pulseCaptionLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pulseCaptionLabel->setMinimumSize(80, 20);
    m_pulseCaptionLabel->setMaximumSize(100, 20);
    m_pulseCaptionLabel->setProperty("QLabelTextWhite", true);
    m_pulseCaptionLabel->setVisible(true);
    m_pulseCaptionLabel->setFocusPolicy(Qt::NoFocus);

    QVBoxLayout* pulseLayout = nullptr;
    // The pulse box exists only in this mode and m_pComboPulse stays null otherwise. The null
    // pulseLayout likewise tells the layout code below to leave the column out.
    if (isFiveByteMode()) {
        m_pComboPulse = new QComboBox(this);
        m_pComboPulse->setObjectName(QStringLiteral("m_pComboPulse"));
        m_pComboPulse->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_pComboPulse->setMinimumSize(110, 20);
        m_pComboPulse->setMaximumSize(110, 20);
        m_pComboPulse->setFocusPolicy(Qt::NoFocus);
        m_pComboPulse->setAccessibleName(QStringLiteral("Timer pulse mode"));
        pulseLayout = new QVBoxLayout();
        pulseLayout->setSpacing(0);
        pulseLayout->setContentsMargins(0, 0, 0, 0);
        pulseLayout->addWidget(m_pulseCaptionLabel);
        pulseLayout->addWidget(m_pComboPulse);
    }

    m_timerButton = new QPushButton(this);
    m_timerButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_timerButton->setMinimumSize(110, 20);
    m_timerButton->setMaximumSize(110, 20);
    m_timerButton->setFocusPolicy(Qt::NoFocus);
    m_timerButton->setVisible(true);
    m_timerButton->setProperty("ToggleButton", true);
    m_timerButton->setProperty("Slim", true);
    m_timerButton->setCheckable(true);
    m_timerButton->setChecked(false);
    m_timerButton->setAccessibleName(QStringLiteral("Timer on/off"));

    const bool fiveByte = isFiveByteMode();
    // Each row ties a member to its names and its upper limit. The loop stores the new box through
    // the member's address, so the slots find it later; the lower limit is 0 for all four.
    const struct {
        QPointer<C_UiWidgetSpinBox_Gui>* field;
        const char* name;
        const char* accessible;
        double upper;
    } fields[] = {
        {&m_pSpinBoxHours, "m_pSpinBoxHours", "Timer hours", 99.0},
        {&m_pSpinBoxMins, "m_pSpinBoxMins", "Timer minutes", 59.0},
        {&m_pSpinBoxSecs, "m_pSpinBoxSecs", "Timer seconds", 59.0},
        {&m_pSpinBoxMSecs, "m_pSpinBoxMSecs", "Timer milliseconds", fiveByte ? 99.0 : 950.0},
    };
    for (const auto& f : fields) {
        auto* field = new C_UiWidgetSpinBox_Gui(this);
        field->setObjectName(QString::fromLatin1(f.name));
        field->setLineEditSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        field->setLineEditSize(70, 25, 40, 25);
        field->setLowerLimit(0.0);
        field->setUpperLimit(f.upper);
        field->setDataType(CComVariant::uint8);
        field->setLineEditFocusPolicy(Qt::NoFocus);
        field->setAccessibleName(QString::fromLatin1(f.accessible));
        field->lineEdit()->setAccessibleName(QString::fromLatin1(f.accessible));
        *f.field = field;
    }
    if (fiveByte) {
        // The raw value counts tens of milliseconds here, so that it fits in one byte of the fine
        // time: raw 37 means 370 ms.
        m_pSpinBoxMSecs->setStep(10.0f);
        m_pSpinBoxMSecs->setScale(10.0);
    } else {
        // Up to 950 in steps of 50, in plain milliseconds. That exceeds the 255 of a uint8, so the
        // type set in the loop is replaced by uint16.
        m_pSpinBoxMSecs->setStep(50.0f);
        m_pSpinBoxMSecs->setDataType(CComVariant::uint16);
    }
    // The fields show their zero until the device's time arrives.
    for (C_UiWidgetSpinBox_Gui* field : {m_pSpinBoxHours.data(), m_pSpinBoxMins.data(), m_pSpinBoxSecs.data(),
                                         m_pSpinBoxMSecs.data()})
        setField(field, CComVariant(quint32(0), field->getDataType()));

    for (QPointer<QLabel>* unit : {&m_hourUnitLabel, &m_minuteUnitLabel, &m_secondUnitLabel, &m_millisecondUnitLabel}) {
        auto* label = new QLabel(this);
        label->setFixedSize(25, 50);
        label->setProperty("QLabelTextWhite", true);
        label->setWordWrap(true);
        label->setFocusPolicy(Qt::NoFocus);
        *unit = label;
    }

    auto* layout = new QHBoxLayout();
    layout->setObjectName(QStringLiteral("layoutHorMain"));
    layout->addWidget(m_timerButton);
    layout->addSpacing(50);
    if (pulseLayout) {
        layout->addLayout(pulseLayout);
        layout->addSpacing(50);
    }
    layout->addWidget(m_pSpinBoxHours);
    layout->addSpacing(3);
    layout->addWidget(m_hourUnitLabel);
    layout->addWidget(m_pSpinBoxMins);
    layout->addSpacing(3);
    layout->addWidget(m_minuteUnitLabel);
    layout->addWidget(m_pSpinBoxSecs);
    layout->addSpacing(3);
    layout->addWidget(m_secondUnitLabel);
    layout->addWidget(m_pSpinBoxMSecs);
    layout->addSpacing(3);
    layout->addWidget(m_millisecondUnitLabel);
    setLayout(layout);

    // Needs all the widgets made above, since it writes to each caption. The connections follow
    // last, so that nothing in the setup sends a value.
    retranslate();
    connectSignalsToSlots();
}

bool C_UiWidgetModuleTimerCalvex::connectElement(const QObject* sender, const char* signal, const char* method)
{
    // A connection by signature text is checked at run time only; a name or argument list that
    // does not match gives false here, not a build error.
    return static_cast<bool>(QObject::connect(sender, signal, this, method));
}

void C_UiWidgetModuleTimerCalvex::connectSignalsToSlots()
{
    struct Connection {
        const QObject* sender;
        const char* signal;
        const char* method;
    };
    // toggled(bool) also fires when code changes the button, which is why showSettings blocks its
    // signals.
    QList<Connection> connections{{m_timerButton, SIGNAL(toggled(bool)), SLOT(slotCreateParamPkgTimerSettings())}};
    // The slots connected to this signal take no argument: they read the fields themselves, since
    // a parameter may hold more than the field that changed. Fields packed into the same parameter
    // share a slot.
    const char* valueChanged = SIGNAL(signalValueChanged(CComVariant));
    if (isFiveByteMode()) {
        connections.append({m_pComboPulse, SIGNAL(activated(int)), SLOT(slotCreateParamPkgTimerSettings())});
        connections.append({m_pSpinBoxHours, valueChanged, SLOT(slotCreateParamPkg5ByteHrsMins())});
        connections.append({m_pSpinBoxMins, valueChanged, SLOT(slotCreateParamPkg5ByteHrsMins())});
        connections.append({m_pSpinBoxSecs, valueChanged, SLOT(slotCreateParamPkg5ByteSecsMSecs())});
        connections.append({m_pSpinBoxMSecs, valueChanged, SLOT(slotCreateParamPkg5ByteSecsMSecs())});
    } else {
        // Here hours, minutes and seconds form one parameter and the milliseconds another, whereas
        // the five-byte mode splits the four fields into two pairs.
        connections.append({m_pSpinBoxHours, valueChanged, SLOT(slotCreateParamPkgVlHrsMinsSecs())});
        connections.append({m_pSpinBoxMins, valueChanged, SLOT(slotCreateParamPkgVlHrsMinsSecs())});
        connections.append({m_pSpinBoxSecs, valueChanged, SLOT(slotCreateParamPkgVlHrsMinsSecs())});
        connections.append({m_pSpinBoxMSecs, valueChanged, SLOT(slotCreateParamPkgVlMSecs())});
    }
    // A failed connection is reported; the others are still made.
    for (const Connection& c : connections) {
        if (!connectElement(c.sender, c.signal, c.method))
            guiWidgetReport(kTimerSource, QStringLiteral("connectSignalsToSlots"), __LINE__,
                            TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
    }
}

void C_UiWidgetModuleTimerCalvex::retranslate()
{
    // Before initialize none of the widgets exist; the button stands for all of them.
    if (!m_timerButton)
        return;
    if (isFiveByteMode()) {
        m_timerButton->setText(timerText("HFPLASMA_TIMER_ON"));
        m_pulseCaptionLabel->setText(timerText("MFPLASMA_TIMER_PULSE_DIAL"));
        const QSignalBlocker blocker(m_pComboPulse.data());
        m_pComboPulse->clear();
        // The order of the two items carries meaning: the index is bit 1 of the settings, 0 for
        // the first item and 1 for the second.
        m_pComboPulse->addItem(timerText("MFPLASMA_TIMER_EXPANDING"));
        m_pComboPulse->addItem(timerText("MFPLASMA_TIMER_REDUCING"));
        m_pComboPulse->setCurrentIndex(0);
    } else {
        m_pulseCaptionLabel->setText(QString());
        m_timerButton->setText(timerText("HFPLASMA_TIMER_ON"));
    }
    m_hourUnitLabel->setText(timerText("UNIT_HOUR"));
    m_minuteUnitLabel->setText(timerText("UNIT_MINUTE"));
    m_secondUnitLabel->setText(timerText("UNIT_SECOND"));
    m_millisecondUnitLabel->setText(timerText("UNIT_MILLISECOND"));
}

// Bit 0 is on/off and bit 1 the pulse index: 1 is on with the first item, 2 is off with the
// second, 3 is on with the second. A control that has the focus is left as it is.
void C_UiWidgetModuleTimerCalvex::showSettings(quint32 settings)
{
    if (!m_timerButton)
        return;
    if (!m_timerButton->hasFocus()) {
        const bool on = (settings & 1u) != 0;
        // setChecked emits toggled when the state changes, which would send the device's own
        // setting back to it. The caption is the reverse of the state: the OFF text while the
        // timer is on.
        const QSignalBlocker blocker(m_timerButton.data());
        m_timerButton->setText(timerText(on ? "HFPLASMA_TIMER_OFF" : "HFPLASMA_TIMER_ON"));
        m_timerButton->setChecked(on);
    }
    // activated(int) answers only a user's choice: nothing goes out.
    if (isFiveByteMode() && m_pComboPulse && !m_pComboPulse->hasFocus())
        m_pComboPulse->setCurrentIndex(static_cast<int>((settings >> 1) & 1u));
}

void C_UiWidgetModuleTimerCalvex::slotShowParameterValue(CAppParamVal value)
{
    try {
        // Must come before the test of isValueValid, which reflects what the base made of this
        // value.
        CGuiAbstractWidget::slotShowParameterValue(value);
        // A failed read shows nothing of its value and asks for nothing.
        if (!isValueValid() || !timerReadSucceeded(value.getErrorCode()))
            return;
        bool ok = false;
        const quint32 settings = value.getValue().toUint32(&ok);
        if (ok) {
            // Kept so that slotCreateParamPkgTimerSettings can put the controls back when a change
            // may not be sent.
            m_shownSettings = settings;
            showSettings(settings);
        }
        // Both times are requested after each successful read of the settings, even if the value
        // did not convert. The answers arrive separately in slotCheckResponseParam.
        emit signalCheckParameterValue(timerRequest(m_coarseTimeParamId, 3));
        emit signalCheckParameterValue(timerRequest(m_fineTimeParamId, 2));
    } catch (const CException& exception) {
        CMessageHandler::getInstance()->handleException(exception, nullptr, "", 3, true);
    }
}

// The one way device times and the initial zeros get into the fields. Without the blocker,
// signalValueChanged could send them out as a user's entry. A missing field is skipped.
void C_UiWidgetModuleTimerCalvex::setField(C_UiWidgetSpinBox_Gui* field, const CComVariant& value)
{
    if (!field)
        return;
    const QSignalBlocker blocker(field);
    field->setValue(value, true, CComVariant::e_tre_InRange);
}

void C_UiWidgetModuleTimerCalvex::slotCheckResponseParam(CAppParamVal value)
{
    const int id = value.getId();
    // Answers to other parameters are ignored, the settings included; those come through
    // slotShowParameterValue.
    if (id != m_coarseTimeParamId && id != m_fineTimeParamId)
        return;
    // A failed read is no time of the device.
    if (!timerReadSucceeded(value.getErrorCode()))
        return;
    const CComVariant answer = value.getValue();
    // A missing field counts as being edited, so this one test also keeps null pointers away from
    // setField.
    auto editing = [](C_UiWidgetSpinBox_Gui* field) { return !field || field->isUserEditing(); };
    bool ok = false;
    if (isFiveByteMode()) {
        // Two fields share 16 bits, the larger unit in the high byte. A coarse time of 3102
        // (0x0C1E) gives 12 hours and 30 minutes; a fine time of 1317 (0x0525) gives 5 seconds and
        // raw 37, which is 370 ms.
        const quint16 v = answer.toUint16(&ok);
        if (!ok)
            return;
        C_UiWidgetSpinBox_Gui* high = id == m_coarseTimeParamId ? m_pSpinBoxHours : m_pSpinBoxSecs;
        C_UiWidgetSpinBox_Gui* low = id == m_coarseTimeParamId ? m_pSpinBoxMins : m_pSpinBoxMSecs;
        // The halves are tested separately: while the user types in one field, the other still
        // follows the device.
        if (!editing(high))
            setField(high, CComVariant(quint32((v >> 8) & 0xFF), CComVariant::uint8));
        if (!editing(low))
            setField(low, CComVariant(quint32(v & 0xFF), CComVariant::uint8));
        return;
    }
    if (id == m_coarseTimeParamId) {
        // One byte per field from bit 16 down: 73231 is 1 * 65536 + 30 * 256 + 15, shown as 1 h 30
        // min 15 s.
        const quint32 v = answer.toUint32(&ok);
        if (!ok)
            return;
        if (!editing(m_pSpinBoxHours))
            setField(m_pSpinBoxHours, CComVariant(quint32((v >> 16) & 0xFF), CComVariant::uint32));
        if (!editing(m_pSpinBoxMins))
            setField(m_pSpinBoxMins, CComVariant(quint32((v >> 8) & 0xFF), CComVariant::uint32));
        if (!editing(m_pSpinBoxSecs))
            setField(m_pSpinBoxSecs, CComVariant(quint32(v & 0xFF), CComVariant::uint32));
        return;
    }
    // The fine time is not packed in this mode; the whole 16-bit value is the number of
    // milliseconds.
    const quint16 ms = answer.toUint16(&ok);
    if (ok && !editing(m_pSpinBoxMSecs))
        setField(m_pSpinBoxMSecs, CComVariant(qint32(ms), CComVariant::sint32));
}

bool C_UiWidgetModuleTimerCalvex::maySend(const QString& function)
{
    // With the edit state off the answer is a silent no; only a read-only parameter is reported.
    // The check concerns the widget's own parameter, so the report names the settings id even when
    // a time was to be sent.
    if (!getEditState())
        return false;
    if (!isWritable()) {
        guiWidgetReport(kTimerSource, function, __LINE__, TOOL_ERROR_GUI_NOT_WRITEABLE,
                        QStringLiteral("Parameter %1 is read-only").arg(m_settingsParamId));
        return false;
    }
    return true;
}

void C_UiWidgetModuleTimerCalvex::send(int id, int subId, const CComVariant& value)
{
    // The definition carries no data type; the type travels with the value, so the caller must
    // have built it in the right one.
    CComParamVal record(CComParamDef(id, subId, CComVariant::none));
    record.setValue(value);
    emit signalSendParameterValue(CAppParamVal(record));
}

// The caller passes its own line, so that the report points to the failed check and not to this
// helper.
void C_UiWidgetModuleTimerCalvex::reportType(const QString& function, int line, const QString& text)
{
    guiWidgetReport(kTimerSource, function, line, TOOL_ERROR_GUI_UNEXPECTED_VALUE, text);
}

// Runs for the button and for the pulse box, and sends both states together because they share one
// parameter.
void C_UiWidgetModuleTimerCalvex::slotCreateParamPkgTimerSettings()
{
    if (!m_timerButton)
        return;
    const bool on = m_timerButton->isChecked();
    m_timerButton->setText(timerText(on ? "HFPLASMA_TIMER_OFF" : "HFPLASMA_TIMER_ON"));
    const QString function = QStringLiteral("slotCreateParamPkgTimerSettings");
    const CComVariant::E_Type type = getParamDataType();
    // Tested before maySend, so an unsuitable type is reported even while the edit state is off.
    if (type != CComVariant::uint8 && type != CComVariant::uint16 && type != CComVariant::uint32) {
        reportType(function, __LINE__,
                   QStringLiteral("The data type of parameter %1 must be an unsigned int type but it seems to be %2")
                       .arg(m_settingsParamId)
                       .arg(CComVariant::typeToString(type)));
        return;
    }
    if (!maySend(function)) {
        // The device keeps its setting: the button and the box show it again.
        showSettings(m_shownSettings);
        return;
    }
    // The reverse of showSettings: on with the second item gives 1 + 2 * 1 = 3, off with the
    // second gives 2. An empty box has index -1, which qMax turns into 0 so that the sum does not
    // fall below the on/off bit.
    qint32 value = on ? 1 : 0;
    if (isFiveByteMode() && m_pComboPulse)
        value += 2 * qMax(0, m_pComboPulse->currentIndex());
    const CAppStorageParameter* parameter = getAppStorageParameter();
    // m_shownSettings is not touched by sending: it follows only what the device reports.
    send(m_settingsParamId, parameter ? parameter->definition().getSubId() : 1, CComVariant(value, type));
}

void C_UiWidgetModuleTimerCalvex::sendFiveBytePair(const QString& function, C_UiWidgetSpinBox_Gui* high,
                                                   C_UiWidgetSpinBox_Gui* low, int id)
{
    const CComVariant::E_Type type = getParamDataType();
    // The packed pair needs 16 bits, so the wider integer types are accepted as well.
    if (type != CComVariant::sint32 && type != CComVariant::uint16 && type != CComVariant::uint32) {
        reportType(function, __LINE__,
                   QStringLiteral("The data type %1 is incompatible with this widget. It needs to be uint16.")
                           .arg(CComVariant::typeToString(type)) +
                       kTimerCheckVisualization);
        return;
    }
    // A missing field ends the call before maySend, so nothing is reported for it.
    if (!high || !low || !maySend(function))
        return;
    // Both halves go out even if one changed, as the parameter is written as a whole. 23 hours and
    // 59 minutes give 23 * 256 + 59 = 5947; the largest pair, 99 and 99, gives 25443 and still
    // fits 16 bits.
    const qint32 value = high->getValue().toUint8() * 256 + low->getValue().toUint8();
    send(id, getAppStorageParameter()->definition().getSubId(), CComVariant(value, type));
}

void C_UiWidgetModuleTimerCalvex::slotCreateParamPkg5ByteHrsMins()
{
    sendFiveBytePair(QStringLiteral("slotCreateParamPkg5ByteHrsMins"), m_pSpinBoxHours, m_pSpinBoxMins,
                     m_coarseTimeParamId);
}

void C_UiWidgetModuleTimerCalvex::slotCreateParamPkg5ByteSecsMSecs()
{
    // The milliseconds field's raw value: tens of milliseconds.
    sendFiveBytePair(QStringLiteral("slotCreateParamPkg5ByteSecsMSecs"), m_pSpinBoxSecs, m_pSpinBoxMSecs,
                     m_fineTimeParamId);
}

void C_UiWidgetModuleTimerCalvex::slotCreateParamPkgVlHrsMinsSecs()
{
    const QString function = QStringLiteral("slotCreateParamPkgVlHrsMinsSecs");
    const CComVariant::E_Type type = getParamDataType();
    // Three packed bytes need more than 16 bits, so uint32 is the one type accepted here.
    if (type != CComVariant::uint32) {
        reportType(function, __LINE__,
                   QStringLiteral("The data type %1 is incompatible with this widget. It needs to be uint32.")
                           .arg(CComVariant::typeToString(type)) +
                       kTimerCheckVisualization);
        return;
    }
    if (!m_pSpinBoxHours || !m_pSpinBoxMins || !m_pSpinBoxSecs || !maySend(function))
        return;
    const double scale = getAppStorageParameter()->getScale();
    // Each field is scaled before packing, and the mask keeps it inside its own byte; a factor
    // below 1 could otherwise push a large quotient into the neighbouring field.
    const quint32 h = timerScaled(m_pSpinBoxHours->getValue().toUint8(), scale) & 0xFF;
    const quint32 m = timerScaled(m_pSpinBoxMins->getValue().toUint8(), scale) & 0xFF;
    const quint32 s = timerScaled(m_pSpinBoxSecs->getValue().toUint8(), scale) & 0xFF;
    // With factor 1, 2 h 3 min 4 s becomes 2 * 65536 + 3 * 256 + 4 = 131844.
    send(m_coarseTimeParamId, 3, CComVariant(quint32(h * 65536 + m * 256 + s), type));
}

void C_UiWidgetModuleTimerCalvex::slotCreateParamPkgVlMSecs()
{
    // The milliseconds go out in the definition's type, whatever it is.
    if (!m_pSpinBoxMSecs || !maySend(QStringLiteral("slotCreateParamPkgVlMSecs")))
        return;
    const CAppStorageParameter* parameter = getAppStorageParameter();
    // Without a parameter the value goes out unscaled.
    const double scale = parameter ? parameter->getScale() : 1.0;
    // Masked to 16 bits, the width slotCheckResponseParam reads back. 950 stays 950 with factor 1.
    const qint32 value = static_cast<qint32>(timerScaled(m_pSpinBoxMSecs->getValue().toUint16(), scale) & 0xFFFF);
    send(m_fineTimeParamId, 2, CComVariant(value, getParamDataType()));
}
