/*
 * Lets the user type a parameter value as number, address, date or plain text, and sends it when
 * the edit ends. updateInputValidator picks the pattern for the data type; slotValidateNewText
 * colours the text while it is typed, and slotCreateParameterPackage converts and emits it, or
 * shows the stored value again with a reason. m_textEdited marks an edit not yet dealt with and
 * m_focusLeftWithWindow one that is merely interrupted; together they decide whether an end of
 * editing counts. Device values replace the text only while the field has no focus.
 */
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetTextInput.h"

#include "Pkg_Ui/Pkg_UiWidget/C_UiLabelElidedPreFormatted_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/GuiWidgetReport.h"
#include "Pkg_Ui/Pkg_UiWidget/GuiWidgetTexts.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {
const QString kTextInputSource = QStringLiteral("Source_Gui\\CGuiWidgetTextInput");
const QString kInvalidFormatText = QStringLiteral("Invalid input format.");

// Each group takes 0 to 255, with leading zeros up to three digits, such as 007.
const QString kIpv4Pattern = QStringLiteral(
    "\\b(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\."
    "(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\b");
// A date, one separator out of - \ _ | and blank, a time, optional
// milliseconds; days up to 31 in every month, hour 24 with any minutes.
const QString kDateTimePattern = QStringLiteral(
    "^[1-9][0-9]{3,3}-(0[1-9]|1[0-2])-([0][1-9]|[1-2][0-9]|3[0-1])[\\-\\\\\\_\\| ]"
    "([0-1][0-9]|[2][0-4]):[0-5][0-9]:[0-5][0-9](:[0-9]{3,3})?$");
// The lower count of 0 makes an empty text acceptable.
const QString kStringPattern =
    QStringLiteral("^[A-Za-z0-9 \\-\\_ \\.]{0,%1}$").arg(CGuiWidgetTextInput::kMaxStringLength);
// The date before it, four digits, two and two with their hyphens, fills indexes 0 to 9.
constexpr int kDateTimeSeparatorAt = 10;
constexpr int kDottedDecimalBase = 110;
constexpr int kDottedHexBase = 116;
}

CGuiWidgetTextInput::CGuiWidgetTextInput(QWidget* parent, int type)
    : CGuiAbstractWidget(parent)
{
    setWidgetType(static_cast<E_WidgetType_t>(type));
    // The factory brings it down to the grid's three columns.
    storeWidthUnits(4);
}

CGuiWidgetTextInput::~CGuiWidgetTextInput()
{
    // A text being typed when the tab goes is dropped, not sent or reported.
    if (m_pLineEdit)
        m_pLineEdit->disconnect(this);
}

void CGuiWidgetTextInput::setWidthUnits(int units)
{
    // A request for 4 is stored as 3; smaller numbers pass unchanged.
    storeWidthUnits(units > 3 ? 3 : units);
}

QWidget* CGuiWidgetTextInput::unitLabel() const { return m_pLabelUnit; }

void CGuiWidgetTextInput::initialize(CAppStorageParameter* parameter)
{
    CGuiAbstractWidget::initialize(parameter);
    const CAppStorageParameter* own = getAppStorageParameter();
    m_numberBase = own ? own->getNumberSystemBase() : 0;
    QHBoxLayout* layout = createHorizontalLayout();
    m_pLabelDescr = new C_UiLabelElidedPreFormatted_Gui(this, C_UiLabelElidedPreFormatted_Gui::e_Description);
    m_pLabelUnit = new C_UiLabelElidedPreFormatted_Gui(this, C_UiLabelElidedPreFormatted_Gui::e_Unit);
    // This label shows the number base instead of a text slot, which is why it is not entered in
    // m_elements below.
    showNumberBase();
    m_pLineEdit = new QLineEdit(this);
    m_pLineEdit->setObjectName(QStringLiteral("m_pLineEdit"));
    setupValueWidget(m_pLineEdit, m_elementStretch[0]);
    updateInputValidator();
    layout->addWidget(m_pLabelDescr);
    layout->addWidget(m_pLineEdit);
    layout->addWidget(m_pLabelUnit);
    setLayout(layout);
    m_elements.insert(0, m_pLabelDescr);
    updateTextSlots();
    // Read after updateTextSlots, which fills the label; the parameter's own description stands in
    // for an empty one.
    QString name = m_pLabelDescr->text();
    if (name.isEmpty() && own)
        name = own->getDescription();
    m_pLineEdit->setAccessibleName(name);
    m_pLineEdit->installEventFilter(this);
    // Connected last, when the widgets and the validator that the slots use are in place.
    connectSignalsToSlots();
}

void CGuiWidgetTextInput::showNumberBase()
{
    if (!m_pLabelUnit)
        return;
    switch (m_numberBase) {
    case 2: m_pLabelUnit->setText(QStringLiteral("bin")); break;
    case 8: m_pLabelUnit->setText(QStringLiteral("oct")); break;
    case 16: m_pLabelUnit->setText(QStringLiteral("hex")); break;
    default: m_pLabelUnit->setText(QString()); break;
    }
}

void CGuiWidgetTextInput::updateInputValidator()
{
    QString pattern;
    const CComVariant::E_Type type = getParamDataType();
    const CAppStorageParameter* parameter = getAppStorageParameter();
    // Asked before the data type: an address may be held in a uint32, which would otherwise get
    // the pattern for plain numbers.
    if (getWidgetType() == AppWidgetType::e_wt_EthernetInput) {
        pattern = kIpv4Pattern;
    } else if (CComVariant::isNumericType(type)) {
        pattern = CComVariant::inputRegExpPattern(m_numberBase, CComVariant::isUnsignedType(type),
                                                  parameter && parameter->getDecimalPlaces() > 0, false);
    } else if (type == CComVariant::tim96) {
        pattern = kDateTimePattern;
    } else if (type == CComVariant::vector) {
        pattern = kStringPattern;
    } else {
        guiWidgetReport(kTextInputSource, QStringLiteral("updateInputValidator"), __LINE__,
                        TOOL_ERROR_GUI_UNEXPECTED_VALUE,
                        QStringLiteral("%1: Unknown Datatype %2 of parameter %3:%4 defined in XML")
                            .arg(QStringLiteral("updateInputValidator"))
                            .arg(int(type))
                            .arg(parameter ? parameter->definition().getId() : -1)
                            .arg(parameter ? parameter->definition().getSubId() : -1));
    }
    // The validator is not installed in the line edit. A wrong text can therefore be typed and is
    // marked red, rather than its keys being swallowed.
    delete m_pValidator;
    if (!pattern.isEmpty())
        m_pValidator = new QRegExpValidator(QRegExp(pattern, Qt::CaseSensitive, QRegExp::RegExp), this);
}

void CGuiWidgetTextInput::connectSignalsToSlots()
{
    const auto report = [](int line) {
        guiWidgetReport(kTextInputSource, QStringLiteral("connectSignalsToSlots"), line,
                        TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
    };
    if (!connect(m_pLineEdit, &QLineEdit::editingFinished, this, &CGuiWidgetTextInput::slotCreateParameterPackage))
        report(__LINE__);
    if (!connect(m_pLineEdit, &QLineEdit::returnPressed, this, &CGuiWidgetTextInput::slotCreateParameterPackage))
        report(__LINE__);
    // textEdited comes from the user's typing and not from setText, so showing a value never
    // counts as an edit.
    if (!connect(m_pLineEdit, &QLineEdit::textEdited, this, &CGuiWidgetTextInput::slotValidateNewText))
        report(__LINE__);
}

bool CGuiWidgetTextInput::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees the event before the line edit does, so the flag is already right when the
    // loss of focus emits editingFinished and the write slot reads it.
    if (watched == m_pLineEdit) {
        if (event->type() == QEvent::FocusOut)
            m_focusLeftWithWindow = static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason;
        else if (event->type() == QEvent::FocusIn)
            m_focusLeftWithWindow = false;
        // The sentence of an edit that wrote nothing goes with the focus.
        if (event->type() == QEvent::FocusOut && !m_focusLeftWithWindow && !m_textEdited)
            hideRangeState();
    }
    return CGuiAbstractWidget::eventFilter(watched, event);
}

void CGuiWidgetTextInput::slotValidateNewText(const QString& text)
{
    m_textEdited = true;
    if (!m_pValidator || !m_pLineEdit)
        return;
    QString checked = text;
    int position = 0;
    // A text that is merely unfinished is not marked: in an address field "12.5" can still grow
    // into a full address and stays black, while "300" cannot and turns red.
    if (m_pValidator->validate(checked, position) != QValidator::Invalid) {
        m_pLineEdit->setStyleSheet(QStringLiteral("QLineEdit { color: black }"));
        hideRangeState();
    } else {
        m_pLineEdit->setStyleSheet(QStringLiteral("QLineEdit { color: red }"));
        setRangeStateText(refusalText(text, false));
    }
}

// The length is named as the reason only for plain text fields; every other refusal is put down to
// the format. `written` chooses the wording for an ended edit over the one shown while typing.
QString CGuiWidgetTextInput::refusalText(const QString& text, bool written) const
{
    CGuiTextHandler* texts = CGuiTextHandler::getInstance();
    if (getWidgetType() != AppWidgetType::e_wt_EthernetInput && getParamDataType() == CComVariant::vector &&
        text.size() > kMaxStringLength)
        return guiWidgetFill(texts->getText(written ? QStringLiteral("TOOL_INPUT_TEXT_TOO_LONG_NOT_WRITTEN")
                                                    : QStringLiteral("TOOL_INPUT_TEXT_TOO_LONG")),
                             {QString::number(text.size()), QString::number(kMaxStringLength)});
    return written ? texts->getText(QStringLiteral("TOOL_INPUT_FORMAT_NOT_WRITTEN")) : kInvalidFormatText;
}

bool CGuiWidgetTextInput::convertText(const QString& text, CComVariant* out)
{
    const CAppStorageParameter* parameter = getAppStorageParameter();
    const CComVariant::E_Type type = getParamDataType();
    // Without a check (a data type without text form, reported when the
    // widget was built) nothing can be sent.
    if (!m_pValidator || !parameter)
        return false;
    QString checked = text;
    int position = 0;
    // Stricter than the check while typing: the unfinished address "12.5" stays black there but is
    // refused here.
    const bool acceptable = m_pValidator->validate(checked, position) == QValidator::Acceptable;
    QString converted = text;
    int base = m_numberBase;
    // An address field with another base, such as 0 or 10, is read as dotted decimal; the two
    // dotted bases are kept.
    if (getWidgetType() == AppWidgetType::e_wt_EthernetInput && base != kDottedDecimalBase && base != kDottedHexBase)
        base = kDottedDecimalBase;
    // Every separator the check allows between date and time reads as the blank.
    if (CComVariant::isTim96Type(type) && converted.size() > kDateTimeSeparatorAt)
        converted[kDateTimeSeparatorAt] = QLatin1Char(' ');
    // The text is shown with the scale and read back with its inverse, so a scale of 0.1 is passed
    // on as 10. A scale of 0 would divide by zero and counts as 1.
    const double scale = parameter->getScale() == 0.0 ? 1.0 : parameter->getScale();
    // Starts as a failure, since the conversion runs only for an acceptable text.
    E_ComErrorCode result = TOOL_ERROR_VARIANT_INVALID_TEXT;
    if (acceptable)
        result = CComVariant::fromString(*out, type, converted, base, 1.0 / scale);
    return acceptable && comIsSuccess(result);
}

void CGuiWidgetTextInput::slotCreateParameterPackage()
{
    CAppParamVal& record = getParamVal();
    // Set before the early returns, so the stored record carries the index even when nothing is
    // sent.
    record.setWidgetIndex(getWidgetIndex());
    // Return and the end of editing that follows (or the loss of focus)
    // end one edit: the text is sent, or refused, once.
    if (!m_pLineEdit || !m_textEdited)
        return;
    // Cleared before anything else happens, because clearFocus below makes the line edit emit
    // editingFinished and enter this slot again; that second call must find no edit.
    m_textEdited = false;
    // Focus lost with the window (another window activated, or the window
    // closing): the edit is not finished, nothing is sent or reported.
    if (m_focusLeftWithWindow) {
        // The edit stays open, so the next end of editing after the window is active again can
        // send it.
        m_textEdited = true;
        return;
    }
    if (!getEditState()) {
        showRecordValue();
        return;
    }
    const CAppStorageParameter* parameter = getAppStorageParameter();
    if (!parameter || !parameter->isWritable()) {
        guiWidgetReport(kTextInputSource, QStringLiteral("slotCreateParameterPackage"), __LINE__,
                        TOOL_ERROR_GUI_NOT_WRITEABLE, QString());
        showRecordValue();
        return;
    }
    CComVariant value;
    // Kept in a copy, because showRecordValue overwrites the field and the refusal still needs the
    // typed text for its length.
    const QString typed = m_pLineEdit->text();
    if (!convertText(typed, &value)) {
        showRecordValue();
        // The device's value again, and why the text went nowhere.
        m_pLineEdit->setStyleSheet(QStringLiteral("QLineEdit { color: black }"));
        setRangeStateText(refusalText(typed, true));
        return;
    }
    // `record` refers to the widget's own value, so showRecordValue shows the typed value from
    // here on, until another one is stored.
    record.setValue(value);
    // slotShowParameterValue skips a field that has the focus; giving it up lets the device's
    // answer appear.
    m_pLineEdit->clearFocus();
    // The limits and the status text are reset in this copy only, the widget's record keeps its
    // own.
    CAppParamVal package(record);
    package.setLowerLimit(CComVariant(qint32(0), CComVariant::sint32));
    package.setUpperLimit(CComVariant(qint32(0), CComVariant::sint32));
    package.setStatusText(QString());
    emit signalSendParameterValue(package);
}

void CGuiWidgetTextInput::showRecordValue()
{
    const CAppStorageParameter* parameter = getAppStorageParameter();
    if (!m_pLineEdit || !parameter)
        return;
    if (!isValueValid()) {
        const QSignalBlocker blocker(m_pLineEdit);
        m_pLineEdit->setText(kGuiInvalidValueText);
        return;
    }
    const QSignalBlocker blocker(m_pLineEdit);
    if (getWidgetType() == AppWidgetType::e_wt_EthernetInput && m_numberBase != kDottedHexBase &&
        getParamDataType() == CComVariant::uint32) {
        // An address as it is typed: four decimal bytes, no leading zeros.
        const quint32 address = getParamVal().getValue().toUint32();
        // The highest byte comes first: 0xC0 in bits 24 to 31 gives a leading 192.
        m_pLineEdit->setText(QStringLiteral("%1.%2.%3.%4")
                                 .arg(address >> 24)
                                 .arg((address >> 16) & 0xFFu)
                                 .arg((address >> 8) & 0xFFu)
                                 .arg(address & 0xFFu));
        return;
    }
    // Scale 0 reads as 1, as when the text is converted back.
    const double scale = parameter->getScale() == 0.0 ? 1.0 : parameter->getScale();
    m_pLineEdit->setText(
        CComVariant::toString(getParamVal().getValue(), m_numberBase, scale, 'f', parameter->getDecimalPlaces()));
}

void CGuiWidgetTextInput::slotShowParameterValue(CAppParamVal value)
{
    CGuiAbstractWidget::slotShowParameterValue(value);
    // The base has the new value even when this returns, but a text being typed is not
    // overwritten.
    if (!m_pLineEdit || !isValueValid() || m_pLineEdit->hasFocus())
        return;
    // A window switch can leave an edit open without focus. The device's value now replaces its
    // text, and the flag must go too, or that value would later be sent as if typed.
    m_textEdited = false;
    showRecordValue();
}

void CGuiWidgetTextInput::slotSetValueValid(bool valid)
{
    CGuiAbstractWidget::slotSetValueValid(valid);
    // Becoming valid changes no text here; the number returns with the next
    // slotShowParameterValue.
    if (!valid && m_pLineEdit) {
        const QSignalBlocker blocker(m_pLineEdit);
        m_pLineEdit->setText(kGuiInvalidValueText);
    }
}
