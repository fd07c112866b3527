// The bit field in its three kinds: how many slots give which rows and
// width, definition positions to bits of the word, LED pictures, radio
// switches and check boxes, the word a click composes from the last word
// known and writes, the LED view that never writes; and the status
// indicator built on its LED view.
#include "Pkg_Ui/Pkg_UiWidget/CGuiStatusIndicator.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetCreator.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetLabelElided_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleBitField_Gui.h"

#include "BitFieldParameter.h"
#include "fakes/FakeDynamicTab.h"
#include "testsupport/TestTextCatalog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {
using namespace AppWidgetType;

// Stands in for one polled device value. The sub-id is fixed at 1 because BitFieldParameter gives
// its parameters that sub-id, and a widget index of -1 is used for fields that stand in no tab.
CAppParamVal bitFieldRecord(int id, quint32 word, int widgetIndex, CComVariant::E_Type type = CComVariant::uint32,
                            int errorCode = 0)
{
    // The word enters as uint32 and is converted afterwards, so a word such as 0x80F2 can be
    // written the same way for a 16-bit and a 32-bit parameter.
    CComVariant value(word, CComVariant::uint32);
    value.convertTo(type);
    CAppParamVal record(CComParamVal(id, 1, value, errorCode));
    record.setWidgetIndex(widgetIndex);
    return record;
}

// The index of the slot in `row` that holds `element` (-1: none).
int slotIndexIn(QHBoxLayout* row, QWidget* element)
{
    // A missing row or element ends the loop at once and gives -1. Row items that are not layouts,
    // such as spacers, return a null layout and are passed over, so the index returned is that of
    // the row item and can differ from the element's number.
    for (int k = 0; row && element && k < row->count(); ++k) {
        QLayout* slot = row->itemAt(k)->layout();
        if (slot && slot->indexOf(element) >= 0)
            return k;
    }
    return -1;
}

// The slots of a row that hold a bit element.
int elementsInRow(const C_UiWidgetModuleBitField_Gui& field, QHBoxLayout* row)
{
    // Counts from the field's elements and not from the row's items, so spacers or empty slots in
    // the row do not raise the number.
    int count = 0;
    for (QWidget* element : field.bitElements())
        if (slotIndexIn(row, element) >= 0)
            ++count;
    return count;
}

class BitFieldBitsAndWrites : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // QSignalSpy keeps signal arguments as QVariant, which needs the record type known to Qt's
        // meta-type system before a spy is made.
        qRegisterMetaType<CAppParamVal>("CAppParamVal");
        // The text catalog outlives a single test, so a text set by one test would otherwise label
        // the elements of the next.
        testTextsClear();
    }
};

// Crosses an unset and a one-column width with 0 to 13 slots. With 5 slots and no width given, 3
// elements sit above 2 and the width reads 3; with 3 slots in one column, 2 sit above 1 and the
// width stays 1.
TEST_F(BitFieldBitsAndWrites, SlotCountsGiveRowsWidthsAndAtMostTwelveElements)
{
    constexpr int kNotGiven = 127;
    for (int given : {kNotGiven, 1}) {
        for (int n = 0; n <= 13; ++n) {
            SCOPED_TRACE("span " + std::to_string(given) + ", slots " + std::to_string(n));
            BitFieldParameter definition(5105, CComVariant::uint32, true, BitFieldParameter::positions(n));
            C_UiWidgetModuleBitField_Gui field(nullptr, e_wt_CheckBoxField);
            EXPECT_EQ(field.getWidthUnits(), kNotGiven);
            field.setWidthUnits(given);
            field.initialize(definition.parameter.get());

            // The thirteenth slot gets no element: 13 slots still show 12.
            const int shown = qMin(n, 12);
            // Without slots no layout is built and the width stays as set. The loop must go on
            // here, because the checks below read the rows of a layout.
            if (n == 0) {
                EXPECT_EQ(field.layout(), nullptr);
                EXPECT_TRUE(field.bitElements().isEmpty());
                EXPECT_EQ(field.getWidthUnits(), given);
                continue;
            }
            ASSERT_NE(field.layout(), nullptr);
            EXPECT_EQ(field.layout()->objectName(), "BitFieldVLayout");
            EXPECT_EQ(field.bitElements().size(), shown);
            EXPECT_EQ(field.textLabels().size(), shown);
            EXPECT_EQ(field.findChildren<QCheckBox*>().size(), shown);
            // One row is used only when no width was given and at most four slots exist. Otherwise
            // the upper row takes the larger half: 7 elements split into 4 and 3, and 12 into 6
            // and 6.
            const bool singleRow = given == kNotGiven && n <= 4;
            const int top = singleRow ? shown : (shown + 1) / 2;
            EXPECT_EQ(elementsInRow(field, field.topRow()), top);
            EXPECT_EQ(elementsInRow(field, field.bottomRow()), shown - top);
            // The steps go by the slots defined and not by the elements shown. In one column 4
            // slots expect width 1, 5 expect 2, 9 expect 3, while 13 lie past the last step and
            // expect 1 again.
            const int width = given == kNotGiven ? 3 : n <= 4 ? 1 : n <= 8 ? 2 : n <= 12 ? 3 : 1;
            EXPECT_EQ(field.getWidthUnits(), width);
        }
    }
}

// Goes through the factory, which is asked for one column. Five slots need two, so the field must
// raise its own width while it is being set up.
TEST_F(BitFieldBitsAndWrites, FiveSlotsInOneColumnWidenToTwoWithTheLastBottomSlotStretched)
{
    BitFieldParameter definition(5105, CComVariant::uint32, true, BitFieldParameter::positions(5));
    // The widget is made without a parent, so this pointer owns it and the cast below only borrows
    // it.
    std::unique_ptr<CGuiAbstractWidget> made(
        CGuiWidgetCreator::createWidget(e_wt_CheckBoxField, 1, nullptr, definition.parameter.get()));
    auto* field = qobject_cast<C_UiWidgetModuleBitField_Gui*>(made.get());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->getWidthUnits(), 2);
    EXPECT_EQ(elementsInRow(*field, field->topRow()), 3);
    EXPECT_EQ(elementsInRow(*field, field->bottomRow()), 2);
    QHBoxLayout* bottom = field->bottomRow();
    // Elements count through both rows, so numbers 3 and 4 are the fourth and fifth slot. Their
    // place inside the bottom row has to be looked up, as it starts again there.
    const int last = slotIndexIn(bottom, field->bitElements().at(4));
    const int before = slotIndexIn(bottom, field->bitElements().at(3));
    // An index of -1 would mean the element is not in the bottom row, and the stretch factors read
    // below would then say nothing about it.
    ASSERT_GE(last, 0);
    ASSERT_GE(before, 0);
    // The factors 1 and 2 add up to 3, the number of slots in the upper row, so the shorter row is
    // spread over the same three parts.
    EXPECT_EQ(bottom->stretch(last), 2);
    EXPECT_EQ(bottom->stretch(before), 1);
    EXPECT_EQ(field->bottomRow()->spacing(), 4);
}

// Position p stands for bit p - 1 of the word: position 9 answers to 0x100, which is 1 shifted by
// 8.
TEST_F(BitFieldBitsAndWrites, DefinitionPositionsCountFromOneInEveryKind)
{
    // The positions lie at the edges where a shift by one would show: the first and last bit and
    // both sides of the 16-bit border.
    const struct {
        int position;
        quint32 bit;
    } positions[] = {{1, 0x1u}, {2, 0x2u}, {9, 0x100u}, {16, 0x8000u}, {17, 0x10000u}, {32, 0x80000000u}};
    for (int kind : {e_wt_CheckBoxField, e_wt_BinarySwitches, e_wt_ValueViewBitfield}) {
        for (const auto& p : positions) {
            SCOPED_TRACE("kind " + std::to_string(kind) + ", position " + std::to_string(p.position));
            // Declared before the field and so destroyed after it, since the field is initialized
            // with a raw pointer to this parameter.
            BitFieldParameter definition(5105, CComVariant::uint32, true, {{p.position, nullptr}});
            C_UiWidgetModuleBitField_Gui field(nullptr, kind);
            field.initialize(definition.parameter.get());
            // First the word with only this bit set, later its complement. An element tied to a
            // neighbouring bit would be wrong in both pictures.
            field.slotShowParameterValue(bitFieldRecord(5105, p.bit, -1));
            QWidget* element = field.bitElements().at(0);
            ASSERT_TRUE(element);
            // Check boxes and radio switches carry their state themselves. An LED element is no
            // button, so its state is read from the definition's bit, which the field updates when
            // it shows a word.
            if (auto* button = qobject_cast<QAbstractButton*>(element))
                EXPECT_TRUE(button->isChecked());
            else
                EXPECT_TRUE(definition.bits.at(0)->getValue());
            field.slotShowParameterValue(bitFieldRecord(5105, ~p.bit, -1));
            if (auto* button = qobject_cast<QAbstractButton*>(element))
                EXPECT_FALSE(button->isChecked());
            else
                EXPECT_FALSE(definition.bits.at(0)->getValue());
        }
    }
}

// The three elements stand for bits 0, 2 and 15 of a 16-bit word, which leaves bits in between
// that a click must carry over from the last word known.
TEST_F(BitFieldBitsAndWrites, AClickWritesTheLastWordWithItsBitChangedAndOtherBitsKept)
{
    for (int kind : {e_wt_CheckBoxField, e_wt_BinarySwitches}) {
        SCOPED_TRACE(kind);
        BitFieldParameter definition(5105, CComVariant::uint16, true, {{1, nullptr}, {3, nullptr}, {16, nullptr}});
        FakeDynamicTab tab;
        std::unique_ptr<CGuiAbstractWidget> made(
            CGuiWidgetCreator::createWidget(kind, 127, nullptr, definition.parameter.get()));
        auto* field = qobject_cast<C_UiWidgetModuleBitField_Gui*>(made.release());
        ASSERT_TRUE(field);
        // The tab hands out the index that a record must carry to reach this widget, and the same
        // index has to come back in each package.
        const int index = tab.place(field);
        QSignalSpy sent(&tab, &FakeDynamicTab::signalSendParameterValue);

        // Bits 1, 4 to 7 have no element: the device's value of them stays.
        CAppParamValList values;
        // 0x80F2 has bits 15, 7 to 4 and 1 set, so of the three elements only the last one starts
        // checked.
        values.append(bitFieldRecord(5105, 0x80F2u, index, CComVariant::uint16));
        tab.showParameterValues(values);
        auto* bit0 = qobject_cast<QAbstractButton*>(field->bitElements().at(0));
        auto* bit2 = qobject_cast<QAbstractButton*>(field->bitElements().at(1));
        auto* bit15 = qobject_cast<QAbstractButton*>(field->bitElements().at(2));
        ASSERT_TRUE(bit0 && bit2 && bit15);
        EXPECT_FALSE(bit0->isChecked());
        EXPECT_FALSE(bit2->isChecked());
        EXPECT_TRUE(bit15->isChecked());
        EXPECT_EQ(sent.count(), 0) << "showing never writes";

        // No device value is shown between the clicks, so each builds on the word before: 0x80F2
        // gains bit 0 as 0x80F3, gains bit 2 as 0x80F7, loses bit 15 as 0x00F7 and loses bit 0 as
        // 0x00F6.
        const struct {
            QAbstractButton* button;
            quint32 word;
        } clicks[] = {{bit0, 0x80F3u}, {bit2, 0x80F7u}, {bit15, 0x00F7u}, {bit0, 0x00F6u}};
        for (const auto& click : clicks) {
            click.button->click();
            ASSERT_EQ(sent.count(), 1);
            // Taking the entry out empties the spy, so the count of 1 in the next round again
            // means one package for one click.
            const auto package = sent.takeFirst().at(0).value<CAppParamVal>();
            EXPECT_EQ(package.getId(), 5105);
            EXPECT_EQ(package.getSubId(), 1);
            EXPECT_EQ(package.getDataType(), CComVariant::uint16);
            EXPECT_EQ(package.getValue().getType(), CComVariant::uint16);
            EXPECT_EQ(package.getValue().toUint32(), click.word);
            EXPECT_EQ(package.getWidgetIndex(), index);
            // The field moves its last word along with the write and does not wait for the device;
            // without that the next click would undo this one.
            EXPECT_EQ(field->lastValue(), click.word);
        }

        // The device kept its old word: the next poll sets the elements back
        // without writing.
        values.clear();
        values.append(bitFieldRecord(5105, 0x80F2u, index, CComVariant::uint16));
        tab.showParameterValues(values);
        EXPECT_FALSE(bit0->isChecked());
        EXPECT_TRUE(bit15->isChecked());
        EXPECT_EQ(sent.count(), 0);
    }
}

// Qt makes radio buttons of one parent exclude each other by default. Here each stands for its own
// bit, so that must be off, or checking one would clear another and a checked one could not be
// clicked off.
TEST_F(BitFieldBitsAndWrites, EachRadioSwitchSitsAloneInItsSlotAndClearsItsBit)
{
    BitFieldParameter definition(5105, CComVariant::uint32, true, BitFieldParameter::positions(3));
    C_UiWidgetModuleBitField_Gui field(nullptr, e_wt_BinarySwitches);
    field.initialize(definition.parameter.get());
    for (QWidget* element : field.bitElements()) {
        auto* radio = qobject_cast<QRadioButton*>(element);
        ASSERT_TRUE(radio);
        EXPECT_FALSE(radio->autoExclusive());
        const int index = slotIndexIn(field.topRow(), element);
        ASSERT_GE(index, 0);
        QLayout* slot = field.topRow()->itemAt(index)->layout();
        // Other items in the slot, such as the text label, fail the cast and add 0.
        int radios = 0;
        for (int k = 0; k < slot->count(); ++k)
            radios += qobject_cast<QRadioButton*>(slot->itemAt(k)->widget()) ? 1 : 0;
        EXPECT_EQ(radios, 1);
        EXPECT_EQ(element->maximumSize(), QSize(15, 15));
        EXPECT_EQ(element->focusPolicy(), Qt::NoFocus);
    }
    // With 0x7 the three switches start checked. The click on the second one clears bit 1, so 0x7
    // becomes 0x5 and the neighbours keep their bits.
    field.slotShowParameterValue(bitFieldRecord(5105, 0x7u, -1));
    QSignalSpy sent(&field, &CGuiAbstractWidget::signalSendParameterValue);
    auto* radio = qobject_cast<QRadioButton*>(field.bitElements().at(1));
    radio->click();
    EXPECT_FALSE(radio->isChecked());
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent.at(0).at(0).value<CAppParamVal>().getValue().toUint32(), 0x5u);
}

// Position 1 has a text key and position 2 has none. The state is followed through the
// definition's bits, the picture path and the number of pictures loaded.
TEST_F(BitFieldBitsAndWrites, TheLedViewShowsPicturesOfColourAndStateAndNeverWrites)
{
    testTextsSet(QStringLiteral("BIT_READY"), QStringLiteral("Ready"));
    BitFieldParameter definition(5115, CComVariant::uint16, true, {{1, "BIT_READY"}, {2, nullptr}});
    FakeDynamicTab tab;
    std::unique_ptr<CGuiAbstractWidget> made(
        CGuiWidgetCreator::createWidget(e_wt_ValueViewBitfield, 127, nullptr, definition.parameter.get()));
    auto* field = qobject_cast<C_UiWidgetModuleBitField_Gui*>(made.release());
    ASSERT_TRUE(field);
    const int index = tab.place(field);
    QSignalSpy sent(field, &CGuiAbstractWidget::signalSendParameterValue);
    auto* led = qobject_cast<QLabel*>(field->bitElements().at(0));
    ASSERT_TRUE(led);
    EXPECT_EQ(led->objectName(), "labelStateLed_0");
    EXPECT_EQ(qobject_cast<C_UiWidgetLabelElided_Gui*>(field->textLabels().at(0))->text(), "Ready");

    // The counter is static and shared by the fields of the whole process, so only the difference
    // from this point on has a meaning.
    const quint64 before = C_UiWidgetModuleBitField_Gui::ledPictureLoadCount();
    CAppParamValList values;
    values.append(bitFieldRecord(5115, 0x1u, index, CComVariant::uint16));
    tab.showParameterValues(values);
    // One load for each of the two elements: bit 0 needs the picture for on, bit 1 the one for
    // off.
    EXPECT_EQ(C_UiWidgetModuleBitField_Gui::ledPictureLoadCount() - before, 2u);
    EXPECT_TRUE(definition.bits.at(0)->getValue());
    EXPECT_FALSE(definition.bits.at(1)->getValue());
    // The path joins the colour, which BitFieldParameter sets to green, with the state of the bit.
    EXPECT_EQ(definition.bits.at(0)->getLedPixmapPath(), ":/resources/pixmaps/SoftLeds/SoftLed_green_on.png");
    EXPECT_FALSE(led->pixmap(Qt::ReturnByValue).isNull());

    // The same word again touches nothing.
    tab.showParameterValues(values);
    EXPECT_EQ(C_UiWidgetModuleBitField_Gui::ledPictureLoadCount() - before, 2u);

    // No element takes a click, and nothing the view can be asked writes.
    EXPECT_TRUE(field->findChildren<QAbstractButton*>().isEmpty());
    field->slotCreateParameterPackage();
    EXPECT_EQ(sent.count(), 0);
}

// The indicator can announce its parameter only after initialize has given it one: the same call
// counts 0 before and 1 after.
TEST_F(BitFieldBitsAndWrites, StatusIndicatorRegistersItsParameterOnceAndShowsItsBits)
{
    CGuiStatusIndicator indicator;
    EXPECT_EQ(indicator.property("OnTab").toBool(), false);
    EXPECT_EQ(indicator.getWidgetType(), e_wt_ValueViewBitfield);
    // Attached before the first call, so that an early registration would be seen.
    QSignalSpy registered(&indicator, &CGuiStatusIndicator::signalRegisterDeviceStatusParameter);
    indicator.registerDeviceStatusParameter();
    EXPECT_EQ(registered.count(), 0) << "nothing before initialize";
    EXPECT_EQ(indicator.layout(), nullptr);

    BitFieldParameter definition(5115, CComVariant::uint16, false, BitFieldParameter::positions(4));
    indicator.initialize(definition.parameter.get());
    indicator.registerDeviceStatusParameter();
    ASSERT_EQ(registered.count(), 1);
    const auto request = registered.at(0).at(0).value<CAppParamVal>();
    EXPECT_EQ(request.getId(), 5115);
    EXPECT_EQ(request.getSubId(), 1);
    EXPECT_EQ(request.getDataType(), CComVariant::uint16);
    EXPECT_EQ(request.getDescription(), "word 5115");
    EXPECT_EQ(request.getLowerLimit().toSint32(), 0);
    EXPECT_EQ(request.getUpperLimit().toSint32(), 0);
    // Four status bits in one row across the top bar.
    EXPECT_EQ(indicator.getWidthUnits(), 3);
    EXPECT_EQ(elementsInRow(indicator, indicator.topRow()), 4);

    // 0xA is binary 1010, so bits 1 and 3 must be on and bits 0 and 2 off.
    indicator.slotShowParameterValue(bitFieldRecord(5115, 0xAu, -1, CComVariant::uint16));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(definition.bits.at(size_t(i))->getValue(), bool(0xAu & (1u << i))) << i;

    // Without bit definitions the parameter is registered all the same.
    BitFieldParameter bare(5115, CComVariant::uint16, false, {});
    CGuiStatusIndicator empty;
    QSignalSpy bareRegistered(&empty, &CGuiStatusIndicator::signalRegisterDeviceStatusParameter);
    empty.initialize(bare.parameter.get());
    empty.registerDeviceStatusParameter();
    EXPECT_EQ(bareRegistered.count(), 1);
    EXPECT_EQ(empty.layout(), nullptr);
    // There are no elements to update here, so a word with its 16 bits set only has to pass
    // through without a layout.
    empty.slotShowParameterValue(bitFieldRecord(5115, 0xFFFFu, -1, CComVariant::uint16));
}
} // namespace

// The name falls back to the bit when a slot has no text, and it must do so alike in the three
// kinds.
TEST_F(BitFieldBitsAndWrites, EachBitElementIsNamedByItsTextOrElseByItsBit)
{
    testTextsSet(QStringLiteral("BIT_READY"), QStringLiteral("Ready"));
    for (int kind : {e_wt_CheckBoxField, e_wt_BinarySwitches, e_wt_ValueViewBitfield}) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        BitFieldParameter definition(5105, CComVariant::uint32, true, {{1, "BIT_READY"}, {7, nullptr}});
        C_UiWidgetModuleBitField_Gui field(nullptr, kind);
        field.initialize(definition.parameter.get());
        ASSERT_EQ(field.bitElements().size(), 2);
        EXPECT_EQ(field.bitElements().at(0)->accessibleName(), QStringLiteral("Ready"));
        // The fallback counts bits from 0 while the definition counts positions from 1, so
        // position 7 is named bit 6.
        EXPECT_EQ(field.bitElements().at(1)->accessibleName(), QStringLiteral("bit 6"));
    }
}
