// The drop-down list: entries in the order of the definition, a choice
// written as its value, device values selecting their entry without
// writing, a value outside the list, the marker of an invalid value, the
// edit state, and the wheel that only a focused box takes.
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetCreator.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetDropDownList.h"

#include "BitFieldParameter.h"
#include "fakes/FakeDynamicTab.h"
#include "testsupport/TestTextCatalog.h"

#include <QApplication>
#include <QScrollArea>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {
using namespace AppWidgetType;

// The fixture builds a drop-down list from a definition of four entries and puts it in a fake tab.
// Device values enter through show() and the tab, and choices leave as the tab's
// signalSendParameterValue, which a QSignalSpy counts. The tests set the combo box index in code
// to stand for a user's choice, so they also pin down the difference between that and a selection
// caused by a device value, which must not send. The wheel test builds a second list in a scroll
// area and listens to the widget itself.
constexpr int kDropDownId = 5126;

// A non-zero errorCode makes the record a failed read, whatever its value is. The number is passed
// as qint32 but typed uint16, like the package a choice sends.
CAppParamVal dropDownRecord(int value, int widgetIndex, int errorCode = 0)
{
    CAppParamVal record(CComParamVal(kDropDownId, 1, CComVariant(qint32(value), CComVariant::uint16), errorCode));
    record.setWidgetIndex(widgetIndex);
    return record;
}

class DropDownListChoice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qRegisterMetaType<CAppParamVal>("CAppParamVal");
        testTextsClear();
        // The texts are set before the widget is built, so that its entries can show them in place
        // of the keys.
        testTextsSet(QStringLiteral("MODE_OFF"), QStringLiteral("Off"));
        testTextsSet(QStringLiteral("MODE_PULSE"), QStringLiteral("Pulse"));
        testTextsSet(QStringLiteral("MODE_CW"), QStringLiteral("Continuous"));
        // The values are neither sorted nor equal to their rows, and 5 is listed twice. This
        // exposes code that sorts, drops duplicates or takes the row for the value.
        m_parameter = dropDownParameter(kDropDownId, {{0, "MODE_OFF"}, {5, "MODE_PULSE"}, {2, "MODE_CW"}, {5, "MODE_PULSE"}});
        std::unique_ptr<CGuiAbstractWidget> made(
            CGuiWidgetCreator::createWidget(e_wt_DropDownList, 127, nullptr, m_parameter.get()));
        // The cast gives null for any other class, and the fatal check then keeps the test body
        // from running on a null pointer.
        m_list = qobject_cast<CGuiWidgetDropDownList*>(made.release());
        ASSERT_TRUE(m_list);
        m_index = m_tab.place(m_list);
    }
    void show(int value, int errorCode = 0)
    {
        CAppParamValList values;
        values.append(dropDownRecord(value, m_index, errorCode));
        m_tab.showParameterValues(values);
    }

    // Declared before the tab and so destroyed after it, as the list was built on a raw pointer to
    // this definition.
    std::unique_ptr<CAppStorageParameter> m_parameter;
    FakeDynamicTab m_tab;
    CGuiWidgetDropDownList* m_list = nullptr;
    int m_index = -1;
};

TEST_F(DropDownListChoice, EntriesInDefinitionOrderAndAChoiceWritesItsValue)
{
    CGuiCustomComboBox* combo = m_list->comboBox();
    ASSERT_EQ(combo->count(), 4);
    const char* texts[] = {"Off", "Pulse", "Continuous", "Pulse"};
    const int values[] = {0, 5, 2, 5};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(combo->itemText(row), texts[row]);
        EXPECT_EQ(combo->itemData(row, Qt::UserRole).toInt(), values[row]);
    }
    EXPECT_EQ(combo->objectName(), "m_pInputComboBox");
    // Before it is used the box takes no focus from Tab, click or wheel; the wheel test shows the
    // policy change once it has the focus.
    EXPECT_EQ(combo->focusPolicy(), Qt::NoFocus);

    QSignalSpy sent(&m_tab, &FakeDynamicTab::signalSendParameterValue);
    combo->setCurrentIndex(2);
    ASSERT_EQ(sent.count(), 1);
    const auto package = sent.at(0).at(0).value<CAppParamVal>();
    EXPECT_EQ(package.getId(), kDropDownId);
    EXPECT_EQ(package.getDataType(), CComVariant::uint16);
    EXPECT_EQ(package.getValue().getType(), CComVariant::uint16);
    EXPECT_EQ(package.getValue().toSint32(), 2);
    EXPECT_EQ(package.getWidgetIndex(), m_index);
}

TEST_F(DropDownListChoice, DeviceValuesSelectTheirFirstEntryWithoutWriting)
{
    CGuiCustomComboBox* combo = m_list->comboBox();
    QSignalSpy sent(&m_tab, &FakeDynamicTab::signalSendParameterValue);
    // The steps run on one widget and depend on their order: the last one has to follow the failed
    // read to show that the fifth row is removed again.
    const struct {
        int value;
        int error;
        int row;
        const char* text;
    } steps[] = {
        {5, 0, 1, "Pulse"}, // listed twice: the first entry
        {2, 0, 2, "Continuous"},
        {7, 0, -1, ""},            // outside the list: no entry
        {0, 0, 0, "Off"},
        {2, 0x0101, 4, "#####"},   // a failed read: the marker after the entries
        {2, 0, 2, "Continuous"},   // and the marker goes again
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.value);
        show(step.value, step.error);
        EXPECT_EQ(combo->currentIndex(), step.row);
        EXPECT_EQ(combo->currentText(), step.text);
        EXPECT_EQ(combo->count(), step.error ? 5 : 4);
    }
    // Counted once after the loop, so a write in any of the steps fails here.
    EXPECT_EQ(sent.count(), 0);
}

TEST_F(DropDownListChoice, AValueWhileTheUserChoosesLeavesTheDisplayAlone)
{
    // The box can have the focus only in a shown, active window, and the focus is how it knows
    // that the user is choosing.
    m_tab.show();
    QApplication::setActiveWindow(&m_tab);
    show(5);
    CGuiCustomComboBox* combo = m_list->comboBox();
    combo->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(combo->hasFocus());
    // The new value 2 would select row 2, but the box has the focus and stays on row 1, the entry
    // of value 5.
    show(2);
    EXPECT_EQ(combo->currentIndex(), 1);
    // A choice gives the focus up: the next value shows again.
    QSignalSpy sent(&m_tab, &FakeDynamicTab::signalSendParameterValue);
    combo->setCurrentIndex(0);
    EXPECT_EQ(sent.count(), 1);
    EXPECT_FALSE(combo->hasFocus());
    show(2);
    EXPECT_EQ(combo->currentIndex(), 2);
}

TEST_F(DropDownListChoice, EditStateOffKeepsTheChoiceButWritesNothing)
{
    QSignalSpy sent(&m_tab, &FakeDynamicTab::signalSendParameterValue);
    m_list->setEditState(false);
    m_list->comboBox()->setCurrentIndex(1);
    EXPECT_EQ(sent.count(), 0);
    // The choice of row 1 still reaches the widget's own value, which becomes 5; only the sending
    // is held back.
    EXPECT_EQ(m_list->getParamVal().getValue().toSint32(), 5);
}

TEST_F(DropDownListChoice, TheWheelChangesTheEntryOnlyWhileTheBoxHasTheFocus)
{
    // The tab in a scroll area, as in the main window.
    QScrollArea area;
    // The area is much lower than the page with its 1000 pixels of spacing, so there is something
    // to scroll when the box passes the wheel on.
    area.resize(400, 120);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* list = qobject_cast<CGuiWidgetDropDownList*>(
        CGuiWidgetCreator::createWidget(e_wt_DropDownList, 1, nullptr, m_parameter.get()));
    layout->addWidget(list);
    layout->addSpacing(1000);
    // The area takes ownership of the page, and with it of the layout and the list.
    area.setWidget(page);
    area.show();
    QApplication::setActiveWindow(&area);
    QApplication::processEvents();
    // This list is not in the fake tab, so the value goes straight to its slot with index -1. It
    // selects row 1, the start for the wheel steps.
    list->slotShowParameterValue(dropDownRecord(5, -1));
    CGuiCustomComboBox* combo = list->comboBox();
    QSignalSpy sent(list, &CGuiAbstractWidget::signalSendParameterValue);

    // Returns whether the box kept the event; an ignored wheel event goes
    // on to the widgets around it (the scroll area).
    auto wheel = [&](int delta) {
        const QPoint at = combo->rect().center();
        QWheelEvent event(at, combo->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(combo, &event);
        QApplication::processEvents();
        return event.isAccepted();
    };
    // A delta of -120 is one notch down and would move from row 1 to row 2. Without the focus the
    // event has to come back ignored, the row unchanged and nothing sent.
    EXPECT_FALSE(wheel(-120)) << "never focused: passed on to the tab";
    EXPECT_EQ(combo->currentIndex(), 1) << "never focused: the value stays";
    EXPECT_EQ(sent.count(), 0);

    combo->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(combo->focusPolicy(), Qt::WheelFocus);
    // The same notch is now kept by the box, moves it to row 2 and sends one write, just like a
    // choice from the list.
    EXPECT_TRUE(wheel(-120));
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_EQ(sent.count(), 1);
}
} // namespace
