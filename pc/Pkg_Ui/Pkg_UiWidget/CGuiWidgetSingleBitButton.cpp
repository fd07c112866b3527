/*
 * Maps one bit of an integer word to a checkable button and back. updateTextSlots works out the
 * captions and whether the bit lies inside the word; the other methods rely on that result in
 * m_bitUsable and m_bitNumber. A device value comes in through slotShowParameterValue and sets the
 * button silently, while a user's toggle first updates the caption and then sends the last word
 * with the one bit changed. Whatever cannot be sent puts the button back to the device's bit.
 */
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetSingleBitButton.h"

#include "Pkg_Ui/Pkg_UiWidget/GuiWidgetReport.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QPushButton>
#include <QSignalBlocker>

namespace {
const QString kSingleBitSource = QStringLiteral("Source_Gui\\CGuiWidgetSingleBitButton");

QString translate(const QString& key) { return CGuiTextHandler::getInstance()->getText(key); }

// Bits in a value of the type; 0 for a type without bits to address.
int wordWidth(CComVariant::E_Type type)
{
    if (type == CComVariant::bit)
        return 1;
    if (!CComVariant::isIntegerType(type))
        return 0;
    return CComVariant::typeSize(type) * 8;
}

// The value's bits as they lie in the device's word (a negative value of a
// signed type keeps its bits instead of becoming 0).
quint32 rawWord(const CComVariant& value)
{
    // A sint16 of -1 gives 0xFFFFFFFF here: the bits above the type's width are copies of the
    // sign, and wordValue cuts them off again.
    if (CComVariant::isSignedType(value.getType()))
        return static_cast<quint32>(value.toSint32());
    return value.toUint32();
}

// The word back as a value of the type, sign-extended for a signed type.
CComVariant wordValue(quint32 word, CComVariant::E_Type type)
{
    const int width = wordWidth(type);
    CComVariant value;
    // Flipping the sign bit and subtracting its weight extends the sign: for 8 bits, 0x80 becomes
    // 0 - 128 = -128 and 0x7F becomes 255 - 128 = 127. Width 32 is left to the plain cast, since a
    // shift by 32 is undefined.
    if (CComVariant::isSignedType(type) && width > 0 && width < 32) {
        const quint32 sign = 1u << (width - 1);
        const quint32 bits = word & ((1u << width) - 1u);
        value = CComVariant(static_cast<qint32>(bits ^ sign) - static_cast<qint32>(sign), CComVariant::sint32);
    } else if (CComVariant::isSignedType(type)) {
        value = CComVariant(static_cast<qint32>(word), CComVariant::sint32);
    } else {
        value = CComVariant(word, CComVariant::uint32);
    }
    // The invalid variant tells slotCreateParameterPackage that there is nothing to send.
    if (value.getType() != type && !comIsSuccess(value.convertTo(type)))
        return CComVariant();
    return value;
}
}

CGuiWidgetSingleBitButton::CGuiWidgetSingleBitButton(QWidget* parent)
    : CGuiAbstractWidgetButton(parent)
{
    setWidgetType(AppWidgetType::e_wt_SingleBitButton);
}

CGuiWidgetSingleBitButton::~CGuiWidgetSingleBitButton() = default;

void CGuiWidgetSingleBitButton::initialize(CAppStorageParameter* parameter)
{
    CGuiAbstractWidgetButton::initialize(parameter);
    pushButton->setCheckable(true);
    pushButton->setProperty("ToggleButton", true);
    // Only updateTextSlots sets this flag, so it must have run within the base's initialize above.
    if (m_bitUsable)
        return;
    // Without its bit the button would write a bit nobody chose: it stays
    // disabled, and the definition's fault is told once.
    const CAppStorageParameter* copy = getAppStorageParameter();
    QString text;
    if (!copy || !copy->getBit())
        text = QStringLiteral("no Bit element");
    else
        text = QStringLiteral("bit %1 outside the %2 bits of %3")
                   .arg(copy->getBit()->getPosition())
                   .arg(wordWidth(copy->getDataType()))
                   .arg(CComVariant::typeToString(copy->getDataType()));
    if (copy)
        text += QStringLiteral(" (parameter %1.%2)").arg(copy->getId()).arg(copy->getSubId());
    guiWidgetReport(kSingleBitSource, QStringLiteral("initialize"), __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE, text);
    setEnabled(false);
}

void CGuiWidgetSingleBitButton::updateTextSlots()
{
    CGuiAbstractWidgetButton::updateTextSlots();
    m_activeText = translate(QStringLiteral("TOOL_COMMON_ACTIVE"));
    m_inactiveText = translate(QStringLiteral("TOOL_COMMON_INACTIVE"));
    const CAppStorageParameter* parameter = getAppStorageParameter();
    if (parameter) {
        if (const CAppStorageTextSlot* textSlot = parameter->findTextSlot(1)) {
            const QString text = translate(textSlot->getTextId());
            // An empty translation keeps the common caption.
            if (!text.isEmpty())
                m_activeText = text;
        }
        if (const CAppStorageTextSlot* textSlot = parameter->findTextSlot(2)) {
            const QString text = translate(textSlot->getTextId());
            if (!text.isEmpty())
                m_inactiveText = text;
        }
    }
    if (pushButton)
        pushButton->setText(m_activeText);
    const int position = parameter && parameter->getBit() ? parameter->getBit()->getPosition() : -1;
    // A uint16 takes positions 0 to 15. A type without bits has width 0 and so refuses every
    // position, as does the -1 of a missing element.
    m_bitUsable = parameter && position >= 0 && position < wordWidth(parameter->getDataType());
    m_bitNumber = static_cast<quint8>(m_bitUsable ? position : 0);
}

void CGuiWidgetSingleBitButton::connectSignalsToSlots()
{
    // Qt calls the slots in the order they were connected, and this one must come first: the write
    // slot may set the button back, and a later slotSetState(on) would undo that.
    if (!connect(pushButton, &QPushButton::toggled, this, &CGuiWidgetSingleBitButton::slotSetState))
        reportConnectionFailure(kSingleBitSource, __LINE__);
    if (!connect(pushButton, &QPushButton::toggled, this,
                 qOverload<bool>(&CGuiWidgetSingleBitButton::slotCreateParameterPackage)))
        reportConnectionFailure(kSingleBitSource, __LINE__);
}

void CGuiWidgetSingleBitButton::setWriteEnabled(bool enable)
{
    CGuiAbstractWidgetButton::setWriteEnabled(enable);
    // Repeated after the base call, so that the widget ends disabled whatever the base did to its
    // enabled state.
    if (!m_bitUsable)
        setEnabled(false);
}

void CGuiWidgetSingleBitButton::slotSetValueValid(bool valid)
{
    CGuiAbstractWidgetButton::slotSetValueValid(valid);
    if (!m_bitUsable)
        setEnabled(false);
}

bool CGuiWidgetSingleBitButton::shownBit()
{
    if (!m_wordKnown || !m_bitUsable)
        return false;
    return (rawWord(getParamVal().getValue()) >> m_bitNumber) & 1u;
}

void CGuiWidgetSingleBitButton::slotShowParameterValue(CAppParamVal value)
{
    CGuiAbstractWidget::slotShowParameterValue(value);
    // An invalid value leaves the button as it was.
    if (!isValueValid())
        return;
    m_wordKnown = true;
    slotSetState(shownBit());
}

void CGuiWidgetSingleBitButton::slotSetState(bool on)
{
    if (!pushButton)
        return;
    pushButton->setText(on ? m_inactiveText : m_activeText);
    // Without the blocker setChecked would emit toggled, and showing a value would end in a write
    // to the device.
    const QSignalBlocker blocker(pushButton);
    pushButton->setChecked(on);
}

void CGuiWidgetSingleBitButton::slotCreateParameterPackage(bool set)
{
    if (!pushButton)
        return;
    // Stays invalid unless every condition below holds.
    CComVariant value;
    // No word known yet: a write now would clear every other bit of the
    // device's word.
    if (m_bitUsable && mayWrite(kSingleBitSource, __LINE__) && m_wordKnown && isValueValid()) {
        const CComVariant shown = getParamVal().getValue();
        // With bit 1 the mask is 0x02: setting it turns 0x09 into 0x0B, clearing it turns 0x0B
        // into 0x09.
        const quint32 mask = 1u << m_bitNumber;
        const quint32 word = set ? (rawWord(shown) | mask) : (rawWord(shown) & ~mask);
        value = wordValue(word, shown.getType());
    }
    // The click has already toggled the button, so a refused write must bring back the device's
    // state.
    if (!value.isValid()) {
        slotSetState(shownBit());
        return;
    }
    emitPackage(value);
}
