/*
 * Turns typed text, arrow keys, wheel turns and held step buttons into changes of one stored
 * number. Confirmed text runs from eventFilter through commitText and parseText, steps run through
 * stepValue, and both paths end in setValue, which limits, stores, signals and redraws; showValue
 * stores and redraws without signals. A key's text is recorded in eventFilter before the line edit
 * handles the key, so that keystrokeRefused can name it, and the flags it leaves steer the next
 * commit or loss of focus. A held button is driven by a single-shot timer and a static flag that
 * all spin boxes share. Type, scale and decimals have to be set before setupValidator, which
 * builds the pattern and the hint from them.
 */
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetSpinBox_Gui.h"

#include "Pkg_Ui/Pkg_UiWidget/GuiWidgetReport.h"
#include "Pkg_Ui/Pkg_UiWidget/GuiWidgetTexts.h"
#include "Source_App/CAppStorageParameter.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegExpValidator>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <ui_C_UiWidgetSpinBox_Gui.h>

#include <algorithm>
#include <cmath>

namespace {
const QString kSpinBoxSource = QStringLiteral("Pkg_Ui\\Pkg_UiWidget\\C_UiWidgetSpinBox_Gui");

// Pauses of a held button's repetition, by step index (index 0 is the
// second step), in ms.
constexpr int kSpinRepeatSlowPauseMs = 80;
// Holds after indexes 11 to 30; later indexes use the 5 ms pause.
constexpr int kSpinRepeatMediumPauseMs = 30;
constexpr int kSpinRepeatFastPauseMs = 5;
constexpr int kSpinRepeatLastSlowIndex = 10;
constexpr int kSpinRepeatLastMediumIndex = 30;
// Step counts of the later repetition: from after index 51 ten steps at
// once, from after index 101 thirty.
constexpr int kSpinRepeatFirstTenIndex = 51;
constexpr int kSpinRepeatLastTenIndex = 100;
constexpr int kSpinRepeatTenSteps = 10;
constexpr int kSpinRepeatThirtySteps = 30;

// A number that an integer type can hold at this scale: whole (to a
// millionth of a unit, the rounding noise of the decimal text).
bool spinBoxIsWhole(double raw)
{
    // The tolerance is 1e-6 up to a magnitude of 1 and grows in proportion above it, to 0.001 at
    // 1000. Typed 0.3 at scale 0.1 divides to 2.9999999999999996 and counts as 3, while 0.25 gives
    // 2.5 and is not whole.
    return std::fabs(raw - std::round(raw)) <= 1e-6 * std::max(1.0, std::fabs(raw));
}

QString spinBoxText(const char* key) { return CGuiTextHandler::getInstance()->getText(QLatin1String(key)); }

// A refused paste is named by its start.
constexpr int kRefusedTextShownLength = 12;
}

// Shared by all instances: startRepeat clears it, stopRepeat or the destructor of the repeating
// box sets it. While it is false, isUserEditing is true in every spin box, so updateText leaves
// all their texts alone.
bool C_UiWidgetSpinBox_Gui::s_buttonsReleased = true;

C_UiWidgetSpinBox_Gui::C_UiWidgetSpinBox_Gui(QWidget* parent)
    : QWidget(parent)
    , m_pUi(new Ui::C_UiWidgetSpinBox_Gui_ui())
{
    m_pUi->setupUi(this);
    m_pRepeatTimer = new QTimer(this);
    // Single shot, because the pause changes from step to step: slotRepeatStep starts the timer
    // again with the next pause.
    m_pRepeatTimer->setSingleShot(true);
    connect(m_pRepeatTimer, &QTimer::timeout, this, &C_UiWidgetSpinBox_Gui::slotRepeatStep);
    // As a filter this object sees the line edit's keys, wheel and focus changes before the edit
    // does, and the buttons' Leave events, which end a held repetition.
    m_pUi->m_pLineEdit->installEventFilter(this);
    m_pUi->m_pPushButtonDown->installEventFilter(this);
    m_pUi->m_pPushButtonUp->installEventFilter(this);
    connectSignals();
    connect(m_pUi->m_pLineEdit, &QLineEdit::inputRejected, this, &C_UiWidgetSpinBox_Gui::keystrokeRefused);
    // A cleared text is a new start: what was refused before is gone.
    connect(m_pUi->m_pLineEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited comes from user edits only, so a setText by the program never ends a refusal
        // here.
        if (text.isEmpty())
            endRefusal();
    });
}

C_UiWidgetSpinBox_Gui::~C_UiWidgetSpinBox_Gui()
{
    // An active timer means that this box is the one being held. Setting the flag without that
    // check would end the repetition of another spin box.
    if (m_pRepeatTimer->isActive())
        s_buttonsReleased = true;
    // Frees only the struct of pointers; the widgets themselves are children and go with the
    // QWidget base.
    delete m_pUi;
}

void C_UiWidgetSpinBox_Gui::connectSignals()
{
    // Takes the line of the connect call, so that a report tells which of the four connections
    // failed.
    const auto check = [](const QMetaObject::Connection& connection, qint64 line) {
        if (!connection)
            guiWidgetReport(kSpinBoxSource, QStringLiteral("connectSignals"), line,
                            TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
    };
    check(connect(m_pUi->m_pPushButtonUp, &QToolButton::pressed, this, &C_UiWidgetSpinBox_Gui::slotButtonUpPressed),
          __LINE__);
    check(connect(m_pUi->m_pPushButtonDown, &QToolButton::pressed, this,
                  &C_UiWidgetSpinBox_Gui::slotButtonDownPressed),
          __LINE__);
    check(connect(m_pUi->m_pPushButtonUp, &QToolButton::released, this, &C_UiWidgetSpinBox_Gui::slotButtonReleased),
          __LINE__);
    check(connect(m_pUi->m_pPushButtonDown, &QToolButton::released, this,
                  &C_UiWidgetSpinBox_Gui::slotButtonReleased),
          __LINE__);
}

Qt::Alignment C_UiWidgetSpinBox_Gui::alignment() const { return m_pUi->m_pLineEdit->alignment(); }

void C_UiWidgetSpinBox_Gui::setAlignment(Qt::Alignment alignment) { m_pUi->m_pLineEdit->setAlignment(alignment); }

QLineEdit* C_UiWidgetSpinBox_Gui::lineEdit() const { return m_pUi->m_pLineEdit; }
QToolButton* C_UiWidgetSpinBox_Gui::upButton() const { return m_pUi->m_pPushButtonUp; }
QToolButton* C_UiWidgetSpinBox_Gui::downButton() const { return m_pUi->m_pPushButtonDown; }

// The state is remembered even when nothing is emitted, so a state that was taken over silently is
// not announced when it comes again.
void C_UiWidgetSpinBox_Gui::announceState(CComVariant::E_TypeRangeExceeded state, bool emitSignals)
{
    if (state == m_lastRangeState)
        return;
    m_lastRangeState = state;
    if (emitSignals)
        emit signalValueStateChanged(state);
}

void C_UiWidgetSpinBox_Gui::keystrokeRefused()
{
    // Only a key being pressed is a keystroke (a text set by the program is
    // refused by the validator too).
    if (m_lastKeyText.isEmpty())
        return;
    // Already filled at this point, because eventFilter stores the key's text, or the clipboard's
    // for a paste, before the edit can reject it. A refused "12345678901234" is shown as
    // "123456789012...".
    QString refused = m_lastKeyText;
    if (refused.size() > kRefusedTextShownLength)
        refused = refused.left(kRefusedTextShownLength) + QStringLiteral("...");
    // Two flags with different lifetimes: this one blocks the next commit and is used up by it,
    // while m_refusalShown stays until endRefusal has withdrawn the message.
    m_keystrokeRefused = true;
    m_refusalShown = true;
    emit signalInputRefused(guiWidgetFill(spinBoxText("TOOL_INPUT_KEY_REFUSED"), {refused, acceptedInputText()}));
}

void C_UiWidgetSpinBox_Gui::endRefusal()
{
    m_keystrokeRefused = false;
    if (!m_refusalShown)
        return;
    // The empty message goes out once per shown refusal; further calls return above, so listeners
    // get no repeated clearing.
    m_refusalShown = false;
    emit signalInputRefused(QString());
}

QString C_UiWidgetSpinBox_Gui::acceptedInputText() const
{
    const auto shown = [this](double limit) {
        // Limits are stored raw and shown scaled: an upper limit of 65535 at scale 0.1 with one
        // decimal reads "6553.5". In base 16 a limit of 255 at scale 1 reads "FF".
        const double value = limit * m_scale;
        if (m_numberBase != 10)
            return QString::number(qint64(std::llround(value)), m_numberBase).toUpper();
        return QString::number(value, 'f', m_decimalPlaces);
    };
    const QString low = shown(m_lowerLimit);
    const QString high = shown(m_upperLimit);
    switch (m_numberBase) {
    case 2:
        return guiWidgetFill(spinBoxText("TOOL_INPUT_TAKES_BINARY"), {low, high});
    case 8:
        return guiWidgetFill(spinBoxText("TOOL_INPUT_TAKES_OCTAL"), {low, high});
    case 16:
        return guiWidgetFill(spinBoxText("TOOL_INPUT_TAKES_HEX"), {low, high});
    default:
        break;
    }
    if (m_decimalPlaces > 0)
        return guiWidgetFill(spinBoxText("TOOL_INPUT_TAKES_DECIMALS"), {low, high, QString::number(m_decimalPlaces)});
    return guiWidgetFill(spinBoxText("TOOL_INPUT_TAKES_WHOLE"), {low, high});
}

// Runs from the limit setters and setupValidator. The setters for scale, decimals and data type
// only store their value, so the hint follows them at the next of those calls.
void C_UiWidgetSpinBox_Gui::updateInputHint()
{
    m_pUi->m_pLineEdit->setToolTip(guiWidgetFill(spinBoxText("TOOL_INPUT_TAKES"), {acceptedInputText()}));
}

void C_UiWidgetSpinBox_Gui::setLowerLimit(double limit)
{
    m_lowerLimit = limit;
    updateInputHint();
}

void C_UiWidgetSpinBox_Gui::setUpperLimit(double limit)
{
    m_upperLimit = limit;
    updateInputHint();
}

void C_UiWidgetSpinBox_Gui::refuse()
{
    // The previous value stays and is shown again, also over typed text.
    m_pUi->m_pLineEdit->setText(shownText());
}

// Empty text is what lets the line edit show its placeholder while the value is unreadable.
QString C_UiWidgetSpinBox_Gui::shownText() const { return m_valueUnreadable ? QString() : getValueText(); }

void C_UiWidgetSpinBox_Gui::setValueUnreadable(bool unreadable)
{
    if (unreadable == m_valueUnreadable)
        return;
    m_valueUnreadable = unreadable;
    m_pUi->m_pLineEdit->setPlaceholderText(unreadable ? spinBoxText("TOOL_INPUT_PLACEHOLDER_NOT_READABLE") : QString());
    updateText();
}

void C_UiWidgetSpinBox_Gui::setValue(const CComVariant& value, bool emitSignals,
                                     CComVariant::E_TypeRangeExceeded forcedState)
{
    // An unreadable value skips this shortcut: the stored number may equal the typed one by
    // chance, and the confirmed value still has to be announced.
    if (value.toFloat64() == m_value.toFloat64() && forcedState == CComVariant::e_tre_InRange && !m_valueUnreadable)
        return;
    CComVariant::E_TypeRangeExceeded state = forcedState;
    CComVariant accepted = value;
    // With limits 0 to 100, a value of 150 is stored as 100 and state receives the above-limit
    // result. A forced state skips the limiting altogether.
    if (forcedState == CComVariant::e_tre_InRange)
        accepted = value.limitedTo(m_lowerLimit, m_upperLimit, &state);
    if (state == CComVariant::e_tre_NotCheckable) {
        // m_value is untouched on this path, which is why refuse can bring the previous value
        // back.
        announceState(state, emitSignals);
        refuse();
        return;
    }
    // Stored before the signals, so a listener that calls getValue already gets the new value. The
    // value signal precedes the state signal.
    m_value = accepted;
    if (emitSignals) {
        emit signalValueChanged(m_value);
        announceState(state, true);
    } else {
        m_lastRangeState = state;
    }
    // Reads the members again, so if a listener has set another value meanwhile, that one is
    // shown.
    m_pUi->m_pLineEdit->setText(shownText());
}

CComVariant::E_TypeRangeExceeded C_UiWidgetSpinBox_Gui::showValue(const CComVariant& value)
{
    CComVariant::E_TypeRangeExceeded state = CComVariant::e_tre_InRange;
    // Only the state is wanted here; the limited result is dropped, so m_value can lie outside the
    // limits after this call.
    value.limitedTo(m_lowerLimit, m_upperLimit, &state);
    m_lastRangeState = state;
    m_value = value;
    // Uses getValueText instead of shownText, so the number appears whatever m_valueUnreadable
    // says, and also over text that is being edited.
    m_pUi->m_pLineEdit->setText(getValueText());
    return state;
}

float C_UiWidgetSpinBox_Gui::getStep() const
{
    if (m_step != 0.0f)
        return m_step;
    // A step of 0 means none was set: with two decimals the step becomes 0.01, with none it
    // becomes 1.
    return static_cast<float>(1.0 / std::pow(10.0, m_decimalPlaces));
}

void C_UiWidgetSpinBox_Gui::setNumberBase(quint8 base)
{
    const quint8 normalised = (base == 2 || base == 8 || base == 16) ? base : 10;
    // An unchanged base builds no validator, so a caller that also changed type or decimals has to
    // call setupValidator itself, as setParameter does.
    if (normalised == m_numberBase)
        return;
    m_numberBase = normalised;
    setupValidator(false);
}

QString C_UiWidgetSpinBox_Gui::getValueText() const
{
    return CComVariant::toString(m_value, m_numberBase, m_scale, 'f', m_decimalPlaces);
}

void C_UiWidgetSpinBox_Gui::setLineEditFocusPolicy(Qt::FocusPolicy policy)
{
    // Kept as well as applied, because eventFilter raises the edit's policy to WheelFocus during
    // editing and restores it from this member.
    m_lineEditFocusPolicy = policy;
    m_pUi->m_pLineEdit->setFocusPolicy(policy);
}

bool C_UiWidgetSpinBox_Gui::isUserEditing() const
{
    if (!s_buttonsReleased)
        return true;
    return m_pUi->m_pLineEdit->hasFocus();
}

void C_UiWidgetSpinBox_Gui::setLineEditSize(int maxWidth, int maxHeight, int minWidth, int minHeight)
{
    m_pUi->m_pLineEdit->setMaximumSize(maxWidth, maxHeight);
    m_pUi->m_pLineEdit->setMinimumSize(minWidth, minHeight);
}

void C_UiWidgetSpinBox_Gui::setLineEditSizePolicy(QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical)
{
    m_pUi->m_pLineEdit->setSizePolicy(horizontal, vertical);
}

void C_UiWidgetSpinBox_Gui::updateText()
{
    if (!isUserEditing())
        m_pUi->m_pLineEdit->setText(shownText());
}

E_ComErrorCode C_UiWidgetSpinBox_Gui::parseText(CComVariant* out, bool scaled) const
{
    if (!out)
        return TOOL_ERROR_VARIANT_NONE;
    const QString text = m_pUi->m_pLineEdit->text().trimmed();
    if (!scaled)
        return CComVariant::fromString(*out, CComVariant::float64, text, m_numberBase, 1.0);
    // Dividing by the scale turns shown units into raw ones: "12.3" at scale 0.1 becomes 123. The
    // scale must not be zero.
    const E_ComErrorCode code = CComVariant::fromString(*out, m_dataType, text, m_numberBase, 1.0 / m_scale);
    if (!comIsSuccess(code))
        return code;
    // Decimals beyond what an integer type holds at this scale would be cut
    // off silently by the conversion.
    if (CComVariant::isIntegerType(m_dataType) && m_numberBase == 10) {
        bool ok = false;
        const double typed = text.toDouble(&ok);
        // At scale 0.1 an integer type takes "12.3" as 123, but "12.34" would be 123.4 and is
        // rejected. The output is then replaced, so the caller does not receive the cut number.
        if (ok && !spinBoxIsWhole(typed / m_scale)) {
            *out = CComVariant(m_dataType);
            return TOOL_ERROR_VARIANT_INVALID_TEXT;
        }
    }
    return code;
}

void C_UiWidgetSpinBox_Gui::commitText()
{
    const QString text = m_pUi->m_pLineEdit->text().trimmed();
    // An empty text passes this check on purpose: there is nothing a second Return could write, so
    // it goes on to be refused as empty.
    if (m_keystrokeRefused && !text.isEmpty()) {
        // The text is not what was typed: this Return writes nothing; the
        // next one writes the text as it stands.
        m_keystrokeRefused = false;
        // Keeps the message pending, so that endRefusal withdraws it once a later commit succeeds.
        m_refusalShown = true;
        emit signalInputRefused(guiWidgetFill(spinBoxText("TOOL_INPUT_NOT_WRITTEN_AFTER_REFUSAL"), {text}));
        return;
    }
    CComVariant parsed;
    if (comIsSuccess(parseText(&parsed, true))) {
        endRefusal();
        setValue(parsed, true, CComVariant::e_tre_InRange);
        // An equal value changes nothing, but typed text such as "050"
        // shows as the value again.
        if (!m_pUi->m_pLineEdit->hasFocus())
            updateText();
        return;
    }
    // The content of parsed does not matter here, since this forced state never stores a value; it
    // also gets past the equality check in setValue.
    setValue(parsed, true, CComVariant::e_tre_NotCheckable);
    if (text.isEmpty()) {
        m_keystrokeRefused = false;
        m_refusalShown = true;
        // Sent after setValue has put the previous value back into the edit. Other text that does
        // not convert gets only the range state, without a message.
        emit signalInputRefused(spinBoxText("TOOL_INPUT_EMPTY"));
    }
}

// Steps start from the text in the edit, not from m_value, so a number typed but not yet confirmed
// is the starting point.
void C_UiWidgetSpinBox_Gui::stepValue(int count, bool up)
{
    double current = 0.0;
    if (m_numberBase == 10) {
        CComVariant shown;
        if (!comIsSuccess(parseText(&shown, false)))
            return;
        current = shown.toFloat64();
    } else {
        // Digits of another base are read in the data type, then shown.
        CComVariant raw;
        if (!comIsSuccess(CComVariant::fromString(raw, m_dataType, m_pUi->m_pLineEdit->text().trimmed(),
                                                  m_numberBase, 1.0)))
            return;
        // Brought to shown units because the step is given in them; the division below returns to
        // raw units. At scale 1, hex "1F" is 31 and one step of 1 up gives 32.
        current = raw.toFloat64() * m_scale;
    }
    const double delta = static_cast<double>(count) * static_cast<double>(getStep());
    const double next = up ? current + delta : current - delta;
    double raw = next / m_scale;
    // Removes floating-point residue before the integer conversion. "12.3" plus a float step of
    // 0.1 at scale 0.1 comes to about 124.00000001 and is stored as 124.
    if (!CComVariant::isFloatType(m_dataType))
        raw = std::round(raw); // halves away from zero
    CComVariant stepped;
    stepped.setFloat64(raw);
    if (!comIsSuccess(stepped.convertTo(m_dataType)))
        return;
    // Limits apply only here: at 100 with an upper limit of 100, a step up passes 101, which is
    // set back to 100 and reported as above the limit.
    setValue(stepped, true, CComVariant::e_tre_InRange);
}

void C_UiWidgetSpinBox_Gui::setupValidator(bool updateTextNow)
{
    // The pattern is fixed when it is built; a later change of type or decimals has no effect on
    // typing until this runs again.
    m_validationPattern = QRegExp(CComVariant::inputRegExpPattern(m_numberBase, CComVariant::isUnsignedType(m_dataType),
                                                                  m_decimalPlaces != 0, false));
    m_pValidator = new QRegExpValidator(m_validationPattern, this);
    m_pUi->m_pLineEdit->setValidator(m_pValidator);
    updateInputHint();
    if (updateTextNow)
        updateText();
}

void C_UiWidgetSpinBox_Gui::setParameter(const CAppStorageParameter* parameter)
{
    if (!parameter)
        return;
    m_dataType = parameter->getDataType();
    m_scale = parameter->getScale();
    m_decimalPlaces = parameter->getDecimalPlaces();
    // Assigned directly instead of through the setters, which would refresh the hint before base
    // and decimals are complete.
    m_lowerLimit = parameter->getMinValue();
    m_upperLimit = parameter->getMaxValue();
    // Comes after type, decimals and limits because a changed base builds a validator and hint
    // from them at once.
    setNumberBase(parameter->getNumberSystemBase());
    m_step = parameter->getStep();
    // Covers the case of an unchanged base and shows the current value in the new format. The
    // value itself is not limited to the new limits here.
    setupValidator(true);
}

void C_UiWidgetSpinBox_Gui::installEventFilterOnAll(QObject* filter)
{
    installEventFilter(filter);
    // Qt calls the filter installed last first, so this one sees the line edit's events before the
    // spin box's own eventFilter.
    m_pUi->m_pLineEdit->installEventFilter(filter);
}

void C_UiWidgetSpinBox_Gui::slotSetValueValid(bool valid)
{
    // An invalid value replaces the text at once, even during editing, whereas the return to a
    // valid one goes through updateText and waits until editing ends.
    m_valueValid = valid;
    if (valid)
        updateText();
    else
        m_pUi->m_pLineEdit->setText(kGuiInvalidValueText);
}

void C_UiWidgetSpinBox_Gui::slotIncreaseValue(int factor) { stepValue(factor, true); }

void C_UiWidgetSpinBox_Gui::slotDecreaseValue(int factor) { stepValue(factor, false); }

// Gives 0 for index 0, so the second timer step follows the first as soon as the event loop runs
// again; the 80 ms pauses begin after index 1.
int C_UiWidgetSpinBox_Gui::repeatPauseMs(int index)
{
    if (index <= 0)
        return 0;
    if (index <= kSpinRepeatLastSlowIndex)
        return kSpinRepeatSlowPauseMs;
    if (index <= kSpinRepeatLastMediumIndex)
        return kSpinRepeatMediumPauseMs;
    return kSpinRepeatFastPauseMs;
}

// Below index 51 the factor passes through unchanged, which keeps the 1 set by startRepeat. The
// result applies to the following step: index 51 still moves by one, index 52 by ten.
int C_UiWidgetSpinBox_Gui::repeatFactorAfter(int index, int factor)
{
    if (index > kSpinRepeatLastTenIndex)
        return kSpinRepeatThirtySteps;
    if (index >= kSpinRepeatFirstTenIndex)
        return kSpinRepeatTenSteps;
    return factor;
}

void C_UiWidgetSpinBox_Gui::startRepeat(bool up)
{
    // Cleared before the first step, so that whatever the step's signals trigger already finds a
    // button held.
    s_buttonsReleased = false;
    m_repeatUp = up;
    m_repeatIndex = 0;
    m_repeatFactor = 1;
    stepValue(1, up);
    m_pRepeatTimer->start(kRepeatFirstPauseMs);
}

void C_UiWidgetSpinBox_Gui::stopRepeat()
{
    m_pRepeatTimer->stop();
    s_buttonsReleased = true;
}

void C_UiWidgetSpinBox_Gui::slotRepeatStep()
{
    // The flag can be set while this timer is still pending, for instance when a listener ends the
    // hold during stepValue and the timer is started again below. The next time-out then stops
    // here.
    if (s_buttonsReleased) {
        m_pRepeatTimer->stop();
        return;
    }
    stepValue(m_repeatFactor, m_repeatUp);
    // Pause and factor both belong to the step just made, so they are taken before the index moves
    // on.
    const int pause = repeatPauseMs(m_repeatIndex);
    m_repeatFactor = repeatFactorAfter(m_repeatIndex, m_repeatFactor);
    ++m_repeatIndex;
    m_pRepeatTimer->start(pause);
}

void C_UiWidgetSpinBox_Gui::slotButtonDownPressed() { startRepeat(false); }

void C_UiWidgetSpinBox_Gui::slotButtonUpPressed() { startRepeat(true); }

void C_UiWidgetSpinBox_Gui::slotButtonReleased()
{
    stopRepeat();
    // Takes the focus off the line edit if it was there, which sends that edit through the
    // FocusOut handling of eventFilter.
    setFocus(Qt::OtherFocusReason);
}

void C_UiWidgetSpinBox_Gui::slotSetFocus()
{
    m_pUi->m_pLineEdit->setFocus(Qt::OtherFocusReason);
    m_pUi->m_pLineEdit->selectAll();
}

void C_UiWidgetSpinBox_Gui::stepByWheel(int delta)
{
    // Only the sign counts: a delta of 120 or 240 is one step either way.
    if (delta < 0)
        stepValue(1, false);
    else if (delta > 0)
        stepValue(1, true);
}

bool C_UiWidgetSpinBox_Gui::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isEnabled() && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
            stepValue(1, key->key() == Qt::Key_Up);
            key->accept();
            return true;
        }
        // Other keys are left unhandled, so Qt offers them to the parent widget.
        return false;
    }
    case QEvent::Wheel:
        // An unfocused spin box swallows the wheel, so the tab does not
        // scroll under it either.
        if (focusPolicy() == Qt::WheelFocus)
            stepByWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
        return true;
    case QEvent::FocusIn:
        // The policy doubles as the mark that the wheel case tests: WheelFocus while the box or
        // its edit has the focus, ClickFocus otherwise.
        setFocusPolicy(Qt::WheelFocus);
        m_pUi->m_pLineEdit->setFocusPolicy(Qt::WheelFocus);
        return true;
    case QEvent::FocusOut:
        setFocusPolicy(Qt::ClickFocus);
        setLineEditFocusPolicy(m_lineEditFocusPolicy);
        return true;
    default:
        // Deferred deletion, queued calls and polishing go their normal way.
        return QWidget::event(event);
    }
}

bool C_UiWidgetSpinBox_Gui::eventFilter(QObject* watched, QEvent* event)
{
    QToolButton* button = nullptr;
    if (watched == m_pUi->m_pPushButtonUp)
        button = m_pUi->m_pPushButtonUp;
    else if (watched == m_pUi->m_pPushButtonDown)
        button = m_pUi->m_pPushButtonDown;
    if (button) {
        if (event->type() != QEvent::Leave)
            return false;
        // Leaving a held button ends its repetition like a release.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // A button that is not down ignores this release, so merely moving the mouse across it
        // neither steps nor shifts the focus.
        QCoreApplication::sendEvent(button, &release);
        return true;
    }
    if (watched != m_pUi->m_pLineEdit)
        return false;

    QLineEdit* edit = m_pUi->m_pLineEdit;
    switch (event->type()) {
    case QEvent::Wheel: {
        // Passed on, the event reaches the spin box itself, whose event method swallows it when
        // unfocused.
        if (!edit->hasFocus())
            return false;
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (delta == 0)
            return false;
        stepByWheel(delta);
        // The edit's FocusOut lowers the box's policy to ClickFocus and the box's own FocusIn
        // raises it again, so further wheel turns are handled by the event method.
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    case QEvent::FocusIn:
        if (edit->hasFocus()) {
            edit->setFocusPolicy(Qt::WheelFocus);
            setFocusPolicy(Qt::WheelFocus);
        }
        return false;
    case QEvent::FocusOut:
        // A window that is going away (hidden or destroyed with the edit
        // open) sends nothing: its tab may already be gone. A text left
        // after a refused keystroke is not what was typed: the value shows
        // again.
        if (m_keystrokeRefused) {
            // Puts the value back before the refusal is withdrawn, so listeners told that it ended
            // find the value in the edit.
            refuse();
            endRefusal();
        } else if (m_valueUnreadable && edit->text().trimmed().isEmpty()) {
            // Nothing typed where nothing could be shown.
            updateText();
        } else if (m_commitOnFocusOut && !(static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason &&
                                             window()->isHidden())) {
            commitText();
        } else {
            updateText();
        }
        // Undoes the policies raised at FocusIn. The event is still passed on, since QLineEdit has
        // its own work to do when the focus goes.
        setLineEditFocusPolicy(m_lineEditFocusPolicy);
        setFocusPolicy(Qt::ClickFocus);
        return false;
    case QEvent::KeyRelease:
        // From here on, a rejection caused by a program's setText is no longer taken for a
        // keystroke.
        m_lastKeyText.clear();
        return false;
    case QEvent::KeyPress: {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const int key = keyEvent->key();
        // For a paste the event's own text is not what would be inserted, so the clipboard's text
        // is kept for the refusal message.
        m_lastKeyText = keyEvent->matches(QKeySequence::Paste) ? QApplication::clipboard()->text() : keyEvent->text();
        switch (key) {
        case Qt::Key_Escape:
            updateText();
            return true;
        case Qt::Key_Tab:
            // WheelFocus includes TabFocus, so without this Tab could stop on the spin box itself
            // instead of moving to the next field.
            setFocusPolicy(Qt::ClickFocus);
            return false;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            commitText();
            // Listeners of the commit may have moved the focus; it returns to the edit so typing
            // can go on. Returning true keeps the key from the edit and the parents.
            edit->setFocus(Qt::OtherFocusReason);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            stepValue(1, key == Qt::Key_Up);
            edit->setFocus(Qt::OtherFocusReason);
            return true;
        default:
            return false;
        }
    }
    default:
        return false;
    }
}
