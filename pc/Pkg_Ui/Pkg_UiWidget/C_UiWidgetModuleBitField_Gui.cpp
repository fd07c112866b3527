/*
 * Builds one or two rows of elements from the parameter's slots, shows a word's bits in them and
 * turns a click back into a whole word. The element and label lists run parallel to the slot list,
 * with null entries where a slot has none, so one index serves all three. A value read goes
 * through slotShowParameterValue to showBitValues; a click goes to slotCreateParameterPackage,
 * which merges the buttons into m_lastValue and emits the result. initialize has to come first
 * because it builds the elements, and m_valueKnown holds back sending until a valid word has
 * arrived.
 */
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleBitField_Gui.h"

#include "Pkg_Ui/Pkg_UiWidget/CGuiValueLabel.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetLabelElided_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/GuiWidgetReport.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <ui_C_UiWidgetModuleBitField_Gui.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPixmapCache>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <atomic>

namespace {
using namespace AppWidgetType;

const QString kBitFieldSource = QStringLiteral("Pkg_Ui\\Pkg_UiWidget\\Pkg_UiWidgetModules\\C_UiWidgetModuleBitField_Gui");
constexpr int kWidthNotGiven = 127;
constexpr int kMaxShownSlots = 12;
constexpr int kSingleRowSlots = 4;
constexpr int kElementSize = 15;

std::atomic<quint64> g_ledPictureLoads{0};

// Width in grid units that a given span must at least have for n slots.
int neededWidth(int count)
{
    // One grid unit serves four slots: 4 slots need 1 unit, 5 need 2 and 9 need 3.
    if (count <= 4)
        return 1;
    if (count <= 8)
        return 2;
    if (count <= 12)
        return 3;
    return 1;
}

// A word of any integer type as its 32 bits.
quint32 wordOf(const CComVariant& value)
{
    bool ok = false;
    const quint32 word = value.toUint32(&ok);
    if (ok)
        return word;
    // When the unsigned conversion reports failure, the signed value is taken with its bit pattern
    // unchanged: -1 becomes 0xFFFFFFFF.
    return static_cast<quint32>(value.toSint32());
}
}

C_UiWidgetModuleBitField_Gui::C_UiWidgetModuleBitField_Gui(QWidget* parent, int type)
    : CGuiAbstractWidget(parent)
    , ui(new Ui::C_UiWidgetModuleBitField_Gui_ui())
{
    ui->setupUi(this);
    setWidgetType(static_cast<E_WidgetType_t>(type));
    storeWidthUnits(kWidthNotGiven);
    // Positions in the definition count from 1; bitNumberOf subtracts this offset to get a shift
    // count. A type that is not in the map gets offset 0.
    m_bitOffsets.insert(e_wt_CheckBoxField, 1);
    m_bitOffsets.insert(e_wt_BinarySwitches, 1);
    m_bitOffsets.insert(e_wt_ValueViewBitfield, 1);
}

// Frees only the form object; the elements and labels are children of this widget and are deleted
// with it.
C_UiWidgetModuleBitField_Gui::~C_UiWidgetModuleBitField_Gui() { delete ui; }

quint64 C_UiWidgetModuleBitField_Gui::ledPictureLoadCount() { return g_ledPictureLoads.load(); }

void C_UiWidgetModuleBitField_Gui::setWidthUnits(int units) { storeWidthUnits(units); }

void C_UiWidgetModuleBitField_Gui::initialize(CAppStorageParameter* parameter)
{
    CGuiAbstractWidget::initialize(parameter);
    updateTextSlots();
    // Has to follow the build, as it needs the elements. m_valueKnown stays false, so this 0 is
    // not mistaken for a word that was read.
    showBitValues(0);
}

int C_UiWidgetModuleBitField_Gui::bitNumberOf(int slotIndex) const
{
    const CAppStorageParameter* parameter = getAppStorageParameter();
    if (!parameter)
        return -1;
    const QList<CAppStorageSlotPtr> slotList = parameter->getSlots();
    // value() returns a null pointer for an index outside the list, so such an index also ends in
    // -1.
    const CAppStorageSlotPtr slot = slotList.value(slotIndex);
    if (!slot || !slot->getBit())
        return -1;
    // With offset 1, position 1 gives bit 0 and position 32 gives bit 31. Positions 0 and 33 give
    // -1 and 32, which both end as -1, so callers that skip negative results never shift by more
    // than 31.
    const int bit = slot->getBit()->getPosition() - m_bitOffsets.value(getWidgetType(), 0);
    return bit >= 0 && bit < 32 ? bit : -1;
}

void C_UiWidgetModuleBitField_Gui::updateTextSlots()
{
    const CAppStorageParameter* parameter = getAppStorageParameter();
    if (!parameter)
        return;
    const QList<CAppStorageSlotPtr> slotList = parameter->getSlots();
    // Nothing is built without slots, and the layout pointer stays null, so a later call can still
    // do the first build.
    if (slotList.isEmpty())
        return;

    // A second run (a language change) only renews the texts.
    if (m_pBitFieldVLayout) {
        // Elements, their states and their connections stay as built. Labels are found by slot
        // index, and value() gives null should the slot list have become shorter.
        for (int i = 0; i < m_textLabels.size(); ++i) {
            const CAppStorageSlotPtr slot = slotList.value(i);
            auto* label = qobject_cast<C_UiWidgetLabelElided_Gui*>(m_textLabels.at(i));
            if (slot && slot->getTextSlot() && label)
                label->setText(CGuiTextHandler::getInstance()->getText(slot->getTextSlot()->getTextId()));
        }
        return;
    }

    int count = slotList.size();
    bool singleRow = false;
    // Without a given width the field takes 3 units and puts up to four slots in a single row. A
    // given width is raised when too small, never reduced, and keeps two rows: 3 slots at 1 unit
    // are split into 2 and 1.
    if (getWidthUnits() == kWidthNotGiven) {
        setWidthUnits(3);
        singleRow = count <= kSingleRowSlots;
    } else if (getWidthUnits() < neededWidth(count)) {
        setWidthUnits(neededWidth(count));
    }

    m_pBitFieldVLayout = new QVBoxLayout();
    m_pBitFieldVLayout->setObjectName(QStringLiteral("BitFieldVLayout"));
    m_pBitFieldVLayout->setContentsMargins(0, 0, 0, 0);
    m_pBitFieldVLayout->setSpacing(0);
    m_pBitFieldHLayoutTop = new QHBoxLayout();
    m_pBitFieldHLayoutTop->setObjectName(QStringLiteral("BitFieldHLayoutTop"));
    m_pBitFieldHLayoutTop->setContentsMargins(2, 2, 2, 2);
    m_pBitFieldHLayoutTop->setSpacing(4);
    m_pBitFieldHLayoutBottom = new QHBoxLayout();
    m_pBitFieldHLayoutBottom->setObjectName(QStringLiteral("BitFieldHLayoutBottom"));
    m_pBitFieldHLayoutBottom->setContentsMargins(2, 2, 2, 2);
    m_pBitFieldHLayoutBottom->setSpacing(4);

    // Slots after the twelfth are dropped here, so the element and label lists can be shorter than
    // the slot list; loops over the slots must check both lengths.
    count = qMin(count, kMaxShownSlots);
    // The top row takes the extra slot of an odd count: 7 slots give 4 above and 3 below.
    const int half = (count + 1) / 2;
    const E_WidgetType_t type = getWidgetType();
    QStringList unusable;
    // Each slot is a layout of its own in its row (its element and text
    // beside each other, widening with the row's stretch of it): a frame
    // per slot would draw nothing and cost a widget's construction, style
    // pass and paint per bit.
    QHBoxLayout* lastRow = nullptr;
    // Together with lastRow this names the layout item that a following empty slot widens; a null
    // lastRow means the current row has no item yet.
    int lastIndex = -1;
    for (int i = 0; i < count; ++i) {
        const CAppStorageSlotPtr slot = slotList.at(i);
        const bool top = singleRow ? i < kSingleRowSlots : i < half;
        QHBoxLayout* row = top ? m_pBitFieldHLayoutTop : m_pBitFieldHLayoutBottom;

        if (slot) {
            const QString text = slot->getTextSlot()
                                     ? CGuiTextHandler::getInstance()->getText(slot->getTextSlot()->getTextId())
                                     : QString();
            auto* slotLayout = new QHBoxLayout();
            slotLayout->setSpacing(5);
            slotLayout->setContentsMargins(0, 0, 0, 0);
            QWidget* element = nullptr;
            if (bitNumberOf(i) < 0) {
                // Its text stays; without a bit to show or set it has no
                // element.
                unusable.append(QString::number(i));
            } else if (type == e_wt_CheckBoxField) {
                element = new QCheckBox(this);
                element->setObjectName(QStringLiteral("checkBox_%1").arg(i));
            } else if (type == e_wt_BinarySwitches) {
                // Made in the field itself: moving it in later would walk
                // the focus chain of the whole window for each switch. Each
                // switch stands for a bit of its own: a click on a set
                // switch clears it.
                auto* radio = new QRadioButton(this);
                radio->setAutoExclusive(false);
                element = radio;
                element->setObjectName(QStringLiteral("radioButton_%1").arg(i));
            } else {
                // A lamp reports its state as its value ("on", "off").
                auto* led = new CGuiValueLabel(this);
                led->setFixedSize(24, kElementSize);
                led->setObjectName(QStringLiteral("labelStateLed_%1").arg(i));
                // The background comes from the application style sheet: a
                // style sheet of each LED's own costs a style object per LED.
                led->setProperty("BitFieldLed", true);
                led->setAttribute(Qt::WA_TranslucentBackground);
                element = led;
            }
            if (element) {
                // An LED keeps its fixed 24 by 15 pixels; only the buttons are limited to a square
                // of 15.
                if (type != e_wt_ValueViewBitfield) {
                    element->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
                    element->setMaximumSize(kElementSize, kElementSize);
                }
                element->setAutoFillBackground(true);
                element->setFocusPolicy(Qt::NoFocus);
                // Named once: every change of the name is an event to the
                // accessibility layer.
                element->setAccessibleName(slot->getTextSlot() ? text : QStringLiteral("bit %1").arg(bitNumberOf(i)));
            }
            auto* label = new C_UiWidgetLabelElided_Gui(this);
            label->setFixedHeight(kElementSize);
            label->setObjectName(QStringLiteral("labelText_%1").arg(i));
            // Without a text slot the label stays empty and cannot name the element, which then
            // relies on the "bit n" name given above, n counting from 0.
            if (element && slot->getTextSlot()) {
                label->setLabelFor(element);
                if (auto* lamp = qobject_cast<CGuiValueLabel*>(element))
                    lamp->setCaptionWidget(label);
            }
            m_bitElements.append(element);
            m_textLabels.append(label);
            if (element)
                slotLayout->addWidget(element, 0);
            slotLayout->addWidget(label, 0);
            if (slot->getTextSlot())
                label->setText(text);
            row->addLayout(slotLayout, 1);
            lastRow = row;
            lastIndex = row->count() - 1;
        } else {
            m_bitElements.append(nullptr);
            m_textLabels.append(nullptr);
            // Slots 0, empty, 2 in one row get the stretches 2 and 1, so slot 2 stays where a
            // third column would begin.
            if (lastRow) {
                // A gap widens the slot before it in its row.
                lastRow->setStretch(lastIndex, 2);
                row->setSpacing(4);
            } else {
                // A gap at the start of a row keeps its place: an empty
                // frame of a slot's size.
                auto* gap = new QFrame(this);
                gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                auto* gapLayout = new QHBoxLayout(gap);
                gapLayout->setSpacing(5);
                gapLayout->setContentsMargins(0, 0, 0, 0);
                row->addWidget(gap, 1);
                lastRow = row;
                lastIndex = row->count() - 1;
            }
        }
        // Forgets the last item when the top row is complete. Otherwise an empty slot at the start
        // of the bottom row would widen the top row's last slot instead of getting its own frame.
        if ((singleRow && i == kSingleRowSlots - 1) || (!singleRow && i == half - 1))
            lastRow = nullptr;
    }
    // Runs after the loop because it walks the finished element list. The early return for a
    // second run keeps each button connected just once; a doubled connection would run the slot
    // twice per click.
    if (type != e_wt_ValueViewBitfield)
        connectSignalsToSlots();
    // An odd count leaves the bottom row one slot short: with 7 slots, the last of the lower 3
    // gets stretch 2 and the columns line up with the 4 above. In a single row of 3 the last slot
    // is widened the same way.
    if (count % 2 == 1) {
        if (lastRow) {
            lastRow->setStretch(lastIndex, lastRow->stretch(lastIndex) + 1);
            m_pBitFieldHLayoutBottom->setSpacing(4);
        } else {
            // Reached only for one slot with a given width: it completes the top row, and the
            // filler occupies the otherwise empty bottom row.
            auto* filler = new QFrame(this);
            filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            m_pBitFieldHLayoutBottom->addWidget(filler);
        }
    }
    m_pBitFieldVLayout->addLayout(m_pBitFieldHLayoutTop, 0);
    m_pBitFieldVLayout->addLayout(m_pBitFieldHLayoutBottom, 0);
    setLayout(m_pBitFieldVLayout);

    // One report covers the whole build. The slot numbers in it count from 0, the bit positions
    // from 1.
    if (!unusable.isEmpty())
        guiWidgetReport(kBitFieldSource, QStringLiteral("updateTextSlots"), __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE,
                        QStringLiteral("parameter %1: slots %2 have no bit between 1 and 32")
                            .arg(parameter->getId())
                            .arg(unusable.join(QStringLiteral(", "))));
}

void C_UiWidgetModuleBitField_Gui::connectSignalsToSlots()
{
    for (QWidget* element : qAsConst(m_bitElements)) {
        auto* button = qobject_cast<QAbstractButton*>(element);
        if (!button)
            continue;
        // clicked is used rather than toggled because setChecked does not emit it: showing or
        // restoring a word cannot start a write.
        if (!connect(button, &QAbstractButton::clicked, this, &C_UiWidgetModuleBitField_Gui::slotCreateParameterPackage))
            guiWidgetReport(kBitFieldSource, QStringLiteral("connectSignalsToSlots"), __LINE__,
                            TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
    }
}

void C_UiWidgetModuleBitField_Gui::showBitValues(quint32 word)
{
    const CAppStorageParameter* parameter = getAppStorageParameter();
    if (!parameter)
        return;
    const QList<CAppStorageSlotPtr> slotList = parameter->getSlots();
    const E_WidgetType_t type = getWidgetType();
    // Stops at the shorter list: there are no elements before the build, and there can be more
    // slots than the twelve that are shown.
    for (int j = 0; j < slotList.size() && j < m_bitElements.size(); ++j) {
        const CAppStorageSlotPtr& slot = slotList.at(j);
        QWidget* element = m_bitElements.at(j);
        const int bit = bitNumberOf(j);
        if (!slot || !element || bit < 0)
            continue;
        const QSignalBlocker blocker(element);
        // Word 5 (binary 101) gives true for bits 0 and 2 and false for bit 1.
        const bool state = (word >> bit) & 1u;
        if (type == e_wt_ValueViewBitfield) {
            // Stored before the picture path is fetched, because that call takes no state as an
            // argument.
            slot->setBitValue(state);
            if (auto* led = qobject_cast<QLabel*>(element)) {
                // Twelve pictures serve every LED: each is decoded once.
                const QString path = slot->getBit()->getLedPixmapPath();
                QPixmap picture;
                if (!QPixmapCache::find(path, &picture)) {
                    picture = QPixmap(path);
                    QPixmapCache::insert(path, picture);
                }
                led->setPixmap(picture);
                // Counts each picture set into an LED, including those found in the cache.
                ++g_ledPictureLoads;
                led->adjustSize();
            }
            if (auto* lamp = qobject_cast<CGuiValueLabel*>(element))
                lamp->setStateText(state ? QStringLiteral("on") : QStringLiteral("off"));
        } else if (auto* button = qobject_cast<QAbstractButton*>(element)) {
            button->setChecked(state);
        }
    }
}

void C_UiWidgetModuleBitField_Gui::slotShowParameterValue(CAppParamVal value)
{
    CGuiAbstractWidget::slotShowParameterValue(value);
    // A failed read keeps the word last shown (the widget is disabled).
    if (!isValueValid())
        return;
    const quint32 word = wordOf(value.getValue());
    // The first word is always shown: the elements show 0 until then, and
    // the last word's start value has every bit set.
    const bool first = !m_valueKnown;
    m_valueKnown = true;
    // An equal word leaves the elements untouched. This also covers a word sent by a click and
    // then read back, since the click already stored it as the last value.
    if (!first && word == static_cast<quint32>(m_lastValue))
        return;
    showBitValues(word);
    // Kept as a signed number, 0xFFFFFFFF becomes -1; the casts back to quint32 restore the same
    // 32 bits.
    m_lastValue = static_cast<qint32>(word);
}

// Undoes a refused click: the button has already changed its check state when clicked is emitted,
// so the field would otherwise show a bit that was not sent.
void C_UiWidgetModuleBitField_Gui::restoreShownWord()
{
    showBitValues(m_valueKnown ? static_cast<quint32>(m_lastValue) : 0u);
}

void C_UiWidgetModuleBitField_Gui::slotCreateParameterPackage()
{
    // Refused without a report, unlike the click on a parameter that is not writable below.
    if (!getEditState()) {
        restoreShownWord();
        return;
    }
    const CAppStorageParameter* parameter = getAppStorageParameter();
    if (!parameter)
        return;
    // A word composed before the device's word is known would write every
    // other bit from a guess.
    if (!m_valueKnown) {
        restoreShownWord();
        return;
    }
    if (!parameter->isWritable()) {
        guiWidgetReport(kBitFieldSource, QStringLiteral("slotCreateParameterPackage"), __LINE__,
                        TOOL_ERROR_GUI_NOT_WRITEABLE, QString());
        restoreShownWord();
        return;
    }
    // Starting from the known word preserves the bits that have no button: if 0x80000001 is known
    // and only bit 0 has one, clearing it sends 0x80000000.
    quint32 word = static_cast<quint32>(m_lastValue);
    for (int j = 0; j < m_bitElements.size(); ++j) {
        auto* button = qobject_cast<QAbstractButton*>(m_bitElements.at(j));
        const int bit = bitNumberOf(j);
        if (!button || bit < 0)
            continue;
        if (button->isChecked())
            word |= (1u << bit);
        else
            word &= ~(1u << bit);
    }
    if (word == static_cast<quint32>(m_lastValue))
        return;
    // Taken as known at once, without waiting for a read, so that a quick second click builds on
    // the first: from 0, clicking bit 0 and then bit 1 sends 1 and then 3.
    m_lastValue = static_cast<qint32>(word);
    CComVariant sent(word, CComVariant::uint32);
    // The word is composed in 32 unsigned bits and only then converted to the data type of the
    // parameter.
    sent.convertTo(parameter->getDataType());
    CAppParamVal& record = getParamVal();
    record.setValue(sent);
    record.setWidgetIndex(getWidgetIndex());
    // A copy is emitted because record refers to the widget's own value, which the next click
    // changes in place.
    emit signalSendParameterValue(CAppParamVal(record));
}
