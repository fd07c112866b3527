// What a definition or the device may get wrong, and a click at the wrong
// time, for the bit field and the drop-down list: each case shows the
// widget's reaction, at most one report, and no write.
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetCreator.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetDropDownList.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetLabelElided_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleBitField_Gui.h"

#include "BitFieldParameter.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "WidgetReportRecorder.h"
#include "testsupport/TestTextCatalog.h"

#include <QAbstractButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {
using namespace AppWidgetType;

// The word is the whole bit field, or the entry's value for a drop-down. A code other than 0 makes
// it a failed read.
CAppParamVal badInputRecord(int id, quint32 word, int errorCode = 0)
{
    return CAppParamVal(CComParamVal(id, 1, CComVariant(word, CComVariant::uint32), errorCode));
}

// Gives null for another kind of widget, for a slot number beyond the list, and for a slot whose
// element is missing or no button. Callers that use the result at once must name a slot that has a
// button.
QAbstractButton* buttonAt(CGuiAbstractWidget* widget, int slot)
{
    auto* field = qobject_cast<C_UiWidgetModuleBitField_Gui*>(widget);
    return field ? qobject_cast<QAbstractButton*>(field->bitElements().value(slot)) : nullptr;
}

// One row of the table: the loop makes the widget, lets act() do the wrong thing to it, runs
// check() on the result and then compares reports and writes.
struct BadInputCase {
    const char* name;
    std::function<std::unique_ptr<CGuiAbstractWidget>()> make;
    // What happens to the widget; then what must hold.
    std::function<void(CGuiAbstractWidget*)> act;
    std::function<void(CGuiAbstractWidget*)> check;
    // With -1 the case expects no report either, but its writes are not checked.
    int reported; // the one code reported, or 0 for none
};

// Definitions that the cases keep alive.
std::vector<std::unique_ptr<BitFieldParameter>>& bitDefinitions()
{
    // Static, so that a definition outlives the lambda that made it and the widget that uses it.
    // back() is the definition of the running case, and a check may look into it.
    static std::vector<std::unique_ptr<BitFieldParameter>> kept;
    return kept;
}

std::unique_ptr<CGuiAbstractWidget> makeBitField(int kind, bool writable, const std::vector<BitFieldParameter::Slot>& slotRows)
{
    // The definition is stored before the widget is made, because the widget is given the pointer
    // to the stored one.
    bitDefinitions().push_back(std::make_unique<BitFieldParameter>(5105, CComVariant::uint32, writable, slotRows));
    return std::unique_ptr<CGuiAbstractWidget>(
        CGuiWidgetCreator::createWidget(kind, 127, nullptr, bitDefinitions().back()->parameter.get()));
}

std::vector<std::unique_ptr<CAppStorageParameter>>& enumDefinitions()
{
    // Kept for the same reason as the bit definitions, but emptied separately at the end.
    static std::vector<std::unique_ptr<CAppStorageParameter>> kept;
    return kept;
}

// The entries pair a value with its text key, in the order in which the list shows them.
std::unique_ptr<CGuiAbstractWidget> makeDropDown(const std::vector<std::pair<int, QString>>& entries, bool writable)
{
    enumDefinitions().push_back(dropDownParameter(5126, entries, writable));
    return std::unique_ptr<CGuiAbstractWidget>(
        CGuiWidgetCreator::createWidget(e_wt_DropDownList, 1, nullptr, enumDefinitions().back().get()));
}

TEST(BitFieldAndDropDownBadInput, EachCaseReactsReportsAtMostOnceAndWritesNothing)
{
    // QSignalSpy can record an argument whose type is known to Qt's meta type system, so this
    // comes before the first spy.
    qRegisterMetaType<CAppParamVal>("CAppParamVal");
    testTextsClear();
    testTextsSet(QStringLiteral("BIT_A"), QStringLiteral("Interlock"));
    testTextsSet(QStringLiteral("MODE_ON"), QStringLiteral("On"));

    const BadInputCase cases[] = {
        {"slot with a text and no bit",
         [] { return makeBitField(e_wt_CheckBoxField, true, {{0, "BIT_A"}, {2, nullptr}}); },
         [](CGuiAbstractWidget* w) {
             // All bits are set, so a slot wrongly given an element would show up as checked. The
             // slot at position 2 must still work beside the one without a bit.
             w->slotShowParameterValue(badInputRecord(5105, 0xFFFFFFFFu));
         },
         [](CGuiAbstractWidget* w) {
             auto* field = qobject_cast<C_UiWidgetModuleBitField_Gui*>(w);
             EXPECT_EQ(field->bitElements().at(0), nullptr) << "no element to show or set";
             EXPECT_EQ(qobject_cast<C_UiWidgetLabelElided_Gui*>(field->textLabels().at(0))->text(), "Interlock");
             EXPECT_TRUE(buttonAt(w, 1)->isChecked());
         },
         TOOL_ERROR_GUI_UNEXPECTED_VALUE},
        {"bit positions -1, 0 and 33 next to a good one",
         [] { return makeBitField(e_wt_ValueViewBitfield, false, {{-1, nullptr}, {33, nullptr}, {1, nullptr}}); },
         [](CGuiAbstractWidget* w) { w->slotShowParameterValue(badInputRecord(5105, 0x40000001u)); },
         [](CGuiAbstractWidget* w) {
             // Positions count from 1, so position 1 reads bit 0, which the word 0x40000001 has
             // set. Its other bit is 30: a shift by -1 - 1 = -2, taken modulo 32, would end there,
             // and one by 33 - 1 = 32 would end at bit 0. Neither slot may get an element.
             auto* field = qobject_cast<C_UiWidgetModuleBitField_Gui*>(w);
             EXPECT_EQ(field->bitElements().at(0), nullptr);
             EXPECT_EQ(field->bitElements().at(1), nullptr);
             ASSERT_NE(field->bitElements().at(2), nullptr);
             EXPECT_TRUE(bitDefinitions().back()->bits.at(2)->getValue());
             EXPECT_FALSE(bitDefinitions().back()->bits.at(0)->getValue()) << "bit 30 is not shown for -1";
         },
         TOOL_ERROR_GUI_UNEXPECTED_VALUE},
        {"thirteen slots: the thirteenth is left out",
         [] { return makeBitField(e_wt_CheckBoxField, true, BitFieldParameter::positions(13)); },
         [](CGuiAbstractWidget* w) {
             // 0x1000 is bit 12, which belongs to the thirteenth slot. The click then sets bit 0,
             // and 0x1000 with 0x1 gives the expected 0x1001, so a bit without an element is
             // carried along in the word.
             w->slotShowParameterValue(badInputRecord(5105, 0x1000u));
             buttonAt(w, 0)->click(); // writes: not part of this table's check
         },
         [](CGuiAbstractWidget* w) {
             auto* field = qobject_cast<C_UiWidgetModuleBitField_Gui*>(w);
             EXPECT_EQ(field->bitElements().size(), 12);
             EXPECT_EQ(field->lastValue(), 0x1001u) << "bit 12 keeps the device's state";
         },
         -1},
        {"no slots",
         [] { return makeBitField(e_wt_CheckBoxField, true, {}); },
         [](CGuiAbstractWidget* w) {
             w->slotShowParameterValue(badInputRecord(5105, 0x3u));
             // Asks for a write directly, as there is no button to click. Without elements nothing
             // may be sent.
             qobject_cast<C_UiWidgetModuleBitField_Gui*>(w)->slotCreateParameterPackage();
         },
         [](CGuiAbstractWidget* w) { EXPECT_EQ(w->layout(), nullptr); },
         0},
        {"failed read of the bit field",
         [] { return makeBitField(e_wt_CheckBoxField, true, BitFieldParameter::positions(2)); },
         [](CGuiAbstractWidget* w) {
             w->slotShowParameterValue(badInputRecord(5105, 0x1u));
             // The failed word 0x2 is the reverse of the good 0x1 in the two bits shown, so taking
             // it over by mistake would change both buttons.
             w->slotShowParameterValue(badInputRecord(5105, 0x2u, 0x0102));
         },
         [](CGuiAbstractWidget* w) {
             EXPECT_FALSE(w->isValueValid());
             EXPECT_FALSE(w->isEnabled());
             EXPECT_TRUE(buttonAt(w, 0)->isChecked()) << "the last good word stays";
             EXPECT_FALSE(buttonAt(w, 1)->isChecked());
         },
         0},
        {"click before the first value",
         [] { return makeBitField(e_wt_CheckBoxField, true, BitFieldParameter::positions(3)); },
         [](CGuiAbstractWidget* w) { buttonAt(w, 1)->click(); },
         [](CGuiAbstractWidget* w) {
             EXPECT_FALSE(buttonAt(w, 1)->isChecked()) << "back to what is shown";
             // All ones is what lastValue() holds before the first word arrives. The click must
             // neither replace it nor send a word built from it.
             EXPECT_EQ(qobject_cast<C_UiWidgetModuleBitField_Gui*>(w)->lastValue(), 0xFFFFFFFFu);
         },
         0},
        {"click on a read-only bit field",
         [] { return makeBitField(e_wt_BinarySwitches, false, BitFieldParameter::positions(3)); },
         [](CGuiAbstractWidget* w) {
             // 0x4 is bit 2, the third button, so the click tries to clear a set bit. The button
             // has to return to checked, and the word stays 0x4.
             w->slotShowParameterValue(badInputRecord(5105, 0x4u));
             buttonAt(w, 2)->click();
         },
         [](CGuiAbstractWidget* w) {
             EXPECT_TRUE(buttonAt(w, 2)->isChecked());
             EXPECT_EQ(qobject_cast<C_UiWidgetModuleBitField_Gui*>(w)->lastValue(), 0x4u);
         },
         TOOL_ERROR_GUI_NOT_WRITEABLE},
        {"choice in a read-only drop-down",
         [] { return makeDropDown({{1, "MODE_ON"}, {3, "MODE_ON"}}, false); },
         [](CGuiAbstractWidget* w) {
             // Value 3 is the second entry, index 1. Choosing index 0 is therefore a real change
             // that the widget has to undo.
             w->slotShowParameterValue(badInputRecord(5126, 3));
             qobject_cast<CGuiWidgetDropDownList*>(w)->comboBox()->setCurrentIndex(0);
         },
         [](CGuiAbstractWidget* w) {
             EXPECT_EQ(qobject_cast<CGuiWidgetDropDownList*>(w)->comboBox()->currentIndex(), 1);
             EXPECT_EQ(w->getParamVal().getValue().toSint32(), 3);
         },
         TOOL_ERROR_GUI_NOT_WRITEABLE},
        {"failed read of the drop-down, then the marker chosen",
         [] { return makeDropDown({{1, "MODE_ON"}}, true); },
         [](CGuiAbstractWidget* w) {
             w->slotShowParameterValue(badInputRecord(5126, 1, 0x0101));
             auto* combo = qobject_cast<CGuiWidgetDropDownList*>(w)->comboBox();
             // The failed read leaves the marker as an extra item behind the single entry, at
             // index 1. QComboBox signals a change of index and not a repeated one, so the choice
             // is cleared first to make choosing the marker count.
             combo->setCurrentIndex(-1);
             combo->setCurrentIndex(1);
         },
         [](CGuiAbstractWidget* w) {
             EXPECT_EQ(qobject_cast<CGuiWidgetDropDownList*>(w)->comboBox()->itemText(1), "#####");
         },
         0},
        {"enumeration entries without text",
         [] { return makeDropDown({{4, ""}, {1, "MODE_ON"}}, true); },
         [](CGuiAbstractWidget* w) { w->slotShowParameterValue(badInputRecord(5126, 4)); },
         [](CGuiAbstractWidget* w) {
             auto* combo = qobject_cast<CGuiWidgetDropDownList*>(w)->comboBox();
             // An entry with an empty text gets one made from its value, 4 here, so it can still
             // be told apart and chosen.
             EXPECT_EQ(combo->itemText(0), "value 4");
             EXPECT_EQ(combo->itemText(1), "On");
             EXPECT_EQ(combo->currentIndex(), 0);
         },
         0},
    };
    for (const BadInputCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case keeps the reports apart. It exists before the widget, so a
        // report made while the widget is being created is counted too.
        WidgetReportRecorder recorder;
        std::unique_ptr<CGuiAbstractWidget> widget = c.make();
        ASSERT_TRUE(widget);
        // The spy can be connected only once the widget exists, but still before act(), where the
        // clicks and choices take place.
        QSignalSpy sent(widget.get(), &CGuiAbstractWidget::signalSendParameterValue);
        c.act(widget.get());
        c.check(widget.get());
        // Leaves out the case marked -1, whose click is a proper write.
        if (c.reported >= 0)
            EXPECT_EQ(sent.count(), 0);
        if (c.reported > 0) {
            // Exactly one report, even where two slots of the same definition are wrong, as with
            // the positions -1 and 33.
            ASSERT_EQ(recorder.reports.size(), 1u);
            EXPECT_EQ(recorder.reports[0].code, c.reported);
        } else {
            EXPECT_TRUE(recorder.reports.empty());
        }
    }
    // The widgets are gone by now, as each was deleted at the end of its round, so no widget is
    // left that could still use a definition.
    bitDefinitions().clear();
    enumDefinitions().clear();
}
} // namespace
