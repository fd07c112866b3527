// The base of every parameter widget in a tab: write enable and validity,
// the range-state label, the debug display under the developer switch, the
// texts after a language change, and an invalid value reported once per
// click.
#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"

#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetHeadline.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiLabelElidedPreFormatted_Gui.h"
#include "Source_App/CAppSettings.h"
#include "Source_App/CAppSettingsKeys.h"
#include "Source_Com/ComErrorCodes.h"
#include "WidgetReportRecorder.h"
#include "fakes/FakeDynamicTab.h"
#include "testsupport/TestTextCatalog.h"
#include "fakes/ProbeParameterWidget.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
using namespace AppWidgetType;

// The definition's parameter: 5120.1, uint16, with two text slots, and
// optionally the writable flag and value texts.
struct ContractParameter {
    // Both slots are declared before the parameter and so destroyed after it: the addresses handed
    // to insertTextSlot() stay valid for the parameter's whole life.
    CAppStorageTextSlot description;
    CAppStorageTextSlot unit;
    CAppStorageParameter parameter;

    // The writable flag is left unset here, so isWritableGiven() stays false and the kind of
    // widget decides, until a test calls setWritable(). The key given to insertTextSlot() must
    // match the slot's own position, 0 for the description and 1 for the unit.
    ContractParameter()
    {
        description.setPosition(0);
        description.setTextId(QStringLiteral("LABEL_CONTRACT_DESCR"));
        unit.setPosition(1);
        unit.setTextId(QStringLiteral("UNIT_CONTRACT"));
        parameter.setId(5120);
        parameter.setSubId(1);
        parameter.setDataType(CComVariant::uint16);
        parameter.setDescription(QStringLiteral("set point"));
        parameter.setMinValue(0);
        parameter.setMaxValue(100);
        parameter.insertTextSlot(0, &description);
        parameter.insertTextSlot(1, &unit);
    }
};

// The widget index addresses the record to one widget of the tab, and id and sub id repeat those
// of ContractParameter. An errorCode of 0 or TOOL_ERROR_PARAM_VALUE_NONE makes a good value; the
// tests pass other codes for a failed read.
CAppParamVal contractValue(int widgetIndex, const CComVariant& value, int errorCode)
{
    CAppParamVal record(CComParamVal(5120, 1, value, errorCode));
    record.setWidgetIndex(widgetIndex);
    return record;
}

// The debug switch is static in CGuiAbstractWidget and also kept in the settings, so it outlives a
// single test. The fixture therefore puts it back on both sides of each test, and sets the texts
// that ContractParameter refers to.
class AbstractWidgetContract : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Sets the static flag directly, without going through the settings, so that a test starts
        // with the debug display off whatever ran before.
        CGuiAbstractWidget::setDebugInfoShown(false);
        testTextsClear();
        testTextsSet(QStringLiteral("LABEL_CONTRACT_DESCR"), QStringLiteral("Set point"));
        testTextsSet(QStringLiteral("UNIT_CONTRACT"), QStringLiteral("W"));
    }
    void TearDown() override
    {
        // The debug display test stores true here and later turns off just the static flag.
        // Without this write the stored true would remain, and a later reloadDebugInfoShown()
        // would switch the display on again.
        writeSettingsValue(AppSettings::kShowDebugGuiWidgetInfo, AppSettings::kGroupSpecialTabs, false);
        CGuiAbstractWidget::setDebugInfoShown(false);
    }

    // Takes the steps in the order the tests rely on: the widget gets its parameter first and then
    // its place in the tab. The tests ask for getWidgetIndex() after this call and use it to
    // address their records. They do not delete the returned widget.
    ProbeParameterWidget* placed(E_WidgetType_t type, CAppStorageParameter* parameter)
    {
        auto* widget = new ProbeParameterWidget(type);
        widget->initialize(parameter);
        tab.place(widget);
        return widget;
    }

    // Stands for the tab around the widgets: it hands values and limits to them, locks their
    // input, and emits the signal by which their values are sent.
    FakeDynamicTab tab;
};

TEST_F(AbstractWidgetContract, WritableFlagFromTheDefinitionOrTheKind)
{
    // The definition can take writing away from an input kind (input field, flag 0) but cannot
    // give it to an output kind (value output, flag 1, stays read-only). Without a flag the kind
    // alone decides.
    const struct {
        E_WidgetType_t type;
        int flag; // -1 not given, else the definition's flag
        bool writable;
    } cases[] = {
        {e_wt_InputField, -1, true},      {e_wt_InputField, 0, false},       {e_wt_InputField, 1, true},
        {e_wt_5ByteTimer, -1, true},      {e_wt_WriteFileButton, -1, true},  {e_wt_ValueOutput, -1, false},
        {e_wt_ValueOutput, 1, false},     {e_wt_VlTimerOutput, 1, false},    {e_wt_StaticText, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " flag " + std::to_string(c.flag));
        ContractParameter definition;
        // With -1 setWritable() is not called at all, which differs from passing false:
        // isWritableGiven() must still be false at the end of the loop.
        if (c.flag >= 0)
            definition.parameter.setWritable(c.flag == 1);
        // This widget is not placed in a tab, so the result of sendValue() below depends on the
        // widget's own state and not on a tab's lock.
        ProbeParameterWidget widget(c.type);
        widget.initialize(&definition.parameter);
        EXPECT_EQ(widget.isWritable(), c.writable);
        EXPECT_EQ(widget.getParamVal().isWritable(), c.writable);
        EXPECT_EQ(widget.getParamVal().getId(), 5120);
        EXPECT_EQ(widget.getParamVal().getValue().getType(), CComVariant::uint16);
        // The value 5 lies within the definition's 0 to 100 and has its type, so a refusal can
        // come from the missing write permission alone.
        EXPECT_EQ(widget.sendValue(CComVariant(quint32(5), CComVariant::uint16)), c.writable);
        // The definition itself is left alone.
        EXPECT_EQ(definition.parameter.isWritableGiven(), c.flag >= 0);
    }
}

TEST_F(AbstractWidgetContract, WriteEnableAndValidityBothDecideWhetherTheWidgetTakesInput)
{
    ContractParameter definition;
    ProbeParameterWidget* input = placed(e_wt_InputField, &definition.parameter);
    // The spy listens at the tab and not at the widget, so a counted signal has gone the whole way
    // from sendValue() through the tab. It is set up before the refused attempt, which would be
    // counted as well.
    QSignalSpy sent(&tab, &FakeDynamicTab::signalSendParameterValue);

    // The lock is given to the tab, which passes it on to the widget placed in it; the widget then
    // reports it as write enable, edit state and enabled state alike.
    tab.setInputEnabled(false);
    EXPECT_FALSE(input->isWriteEnabled());
    EXPECT_FALSE(input->getEditState());
    EXPECT_FALSE(input->isEnabled());
    EXPECT_FALSE(input->sendValue(CComVariant(quint32(7), CComVariant::uint16)));
    input->slotSetValueValid(true); // validity alone does not enable it
    EXPECT_FALSE(input->isEnabled());

    tab.setInputEnabled(true);
    EXPECT_TRUE(input->isWriteEnabled());
    EXPECT_TRUE(input->isEnabled());
    ASSERT_TRUE(input->sendValue(CComVariant(quint32(7), CComVariant::uint16)));
    // A count of exactly 1 covers both attempts: the 7 refused under the lock left no signal
    // behind, and the accepted 7 made one.
    ASSERT_EQ(sent.count(), 1);
    const auto package = sent.at(0).at(0).value<CAppParamVal>();
    EXPECT_EQ(package.getId(), 5120);
    // The record sent carries the index of the widget it came from, beside the id of the
    // parameter.
    EXPECT_EQ(package.getWidgetIndex(), input->getWidgetIndex());
    EXPECT_EQ(package.getValue().toUint16(), 7);

    // A value that failed turns the widget invalid: disabled although
    // write-enabled, and write enable does not bring it back.
    CAppParamValList values;
    // The value 9 would fit the range 0 to 100, so it is the error code that makes the widget
    // invalid here.
    values.append(contractValue(input->getWidgetIndex(), CComVariant(quint32(9), CComVariant::uint16),
                                comParamValueError(0x25)));
    tab.showParameterValues(values);
    EXPECT_FALSE(input->isValueValid());
    EXPECT_FALSE(input->isEnabled());
    // Write enable is already true from the tab. Setting it once more must not touch validity,
    // which is a separate condition: enabled needs both.
    input->setWriteEnabled(true);
    EXPECT_FALSE(input->isEnabled());

    // A read-only definition never becomes write-enabled.
    ContractParameter readOnly;
    readOnly.parameter.setWritable(false);
    ProbeParameterWidget* locked = placed(e_wt_InputField, &readOnly.parameter);
    // The call is made directly on the widget, past the tab, to show that the widget itself holds
    // to the definition's flag.
    locked->setWriteEnabled(true);
    EXPECT_FALSE(locked->isWriteEnabled());
    EXPECT_FALSE(locked->isEnabled());
}

TEST_F(AbstractWidgetContract, AFailedReadIsInvalidAndKeepsTheLastGoodValue)
{
    ContractParameter definition;
    ProbeParameterWidget* output = placed(e_wt_ValueOutput, &definition.parameter);
    const int index = output->getWidgetIndex();
    // The rows run in order on one widget, so each row starts from what the previous one left. The
    // 43 of the second row must last through both failures until 44 replaces it. Both
    // TOOL_ERROR_PARAM_VALUE_NONE and 0 count as good.
    const struct {
        const char* name;
        CComVariant value;
        int code;
        bool valid;
        quint16 shown; // paramVal's value afterwards
        const char* text;
    } steps[] = {
        {"good", CComVariant(quint32(42), CComVariant::uint16), TOOL_ERROR_PARAM_VALUE_NONE, true, 42, "42"},
        {"another type converted", CComVariant(qint32(43), CComVariant::sint32), 0, true, 43, "43"},
        {"device refused", CComVariant(quint32(0), CComVariant::uint16), comParamValueError(0x25), false, 43,
         "#####"},
        {"link failed", CComVariant(), TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE, false, 43, "#####"},
        {"good again", CComVariant(quint32(44), CComVariant::uint16), 0, true, 44, "44"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        CAppParamValList values;
        values.append(contractValue(index, step.value, step.code));
        tab.showParameterValues(values);
        EXPECT_EQ(output->isValueValid(), step.valid);
        EXPECT_EQ(output->isEnabled(), step.valid);
        // The error code is taken from the record even when its value is not: after "device
        // refused" the widget holds the new code together with the old 43.
        EXPECT_EQ(output->getParamVal().getErrorCode(), step.code);
        // The type stays that of the definition in every row, also after a sint32 value, which is
        // converted, and after an empty variant, which is not taken over.
        EXPECT_EQ(output->getParamVal().getValue().getType(), CComVariant::uint16);
        EXPECT_EQ(output->getParamVal().getValue().toUint16(), step.shown);
        EXPECT_EQ(output->valueLabel()->text(), step.text);
    }
}

TEST_F(AbstractWidgetContract, AnInvalidWidgetReportsOncePerClickWithAnyButton)
{
    // Set up before the first click, so that a report made for the still valid widget would be
    // caught as well.
    WidgetReportRecorder recorder;
    ContractParameter definition;
    ProbeParameterWidget* output = placed(e_wt_ValueOutput, &definition.parameter);
    tab.show();

    QTest::mouseClick(output, Qt::LeftButton);
    // Pending events are handled before the recorder is read, so a report that waits in the event
    // queue is seen too.
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.reports.empty()); // a valid widget reports nothing

    const int refused = comParamValueError(0x25);
    CAppParamValList values;
    values.append(contractValue(output->getWidgetIndex(), CComVariant(quint32(1), CComVariant::uint16), refused));
    tab.showParameterValues(values);
    // The presses below must meet a disabled widget. QWidget::event() discards mouse events in
    // that state, so the reports have to come from handling that takes place before it.
    ASSERT_FALSE(output->isEnabled());

    // Three presses without a release in between: each press gives its own report, so the count of
    // 3 also shows that no button is left out and none is reported twice.
    const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
    for (Qt::MouseButton button : buttons)
        QTest::mousePress(output, button, Qt::NoModifier, QPoint(120, 30));
    QCoreApplication::processEvents();
    ASSERT_EQ(recorder.reports.size(), 3u);
    for (const auto& report : recorder.reports) {
        EXPECT_EQ(report.code, refused);
        EXPECT_TRUE(report.details.contains("mousePressEvent"));
        EXPECT_TRUE(report.details.contains("5120")) << report.details.toStdString();
    }

    // Orange under the mouse, the tab's blue once it has left.
    QEvent enter(QEvent::Enter);
    // The events are sent by hand, so the test does not depend on where the real mouse pointer is.
    // sendEvent() returns after the event is handled, and the style sheet can be read at once.
    QCoreApplication::sendEvent(output, &enter);
    EXPECT_TRUE(output->styleSheet().contains("rgb(255,165,0)"));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(output, &leave);
    EXPECT_TRUE(output->styleSheet().contains("rgb(113,134,206)"));
}

TEST_F(AbstractWidgetContract, RangeStateLabelShowsTheKeyOfEachStateAndHidesOnZero)
{
    // Texts are set for three keys and deliberately not for TOOL_LABEL_EXCEED_MAX. The last row of
    // the table below therefore shows what a key without text looks like: "#!:" followed by the
    // key.
    testTextsSet(QStringLiteral("TOOL_LABEL_EXCEED_MIN_LIM"), QStringLiteral("min lim"));
    testTextsSet(QStringLiteral("TOOL_LABEL_EXCEED_MAX_LIM"), QStringLiteral("max lim"));
    testTextsSet(QStringLiteral("TOOL_LABEL_INCOMPATIBLE_TYPE"), QStringLiteral("type"));
    ContractParameter definition;
    ProbeParameterWidget* widget = placed(e_wt_InputField, &definition.parameter);
    tab.show();

    widget->slotValueStateChanged(CComVariant::e_tre_InRange);
    EXPECT_EQ(widget->rangeLabel(), nullptr); // never needed, never made

    // The second argument of showRangeState() selects between two keys for the same state:
    // AboveMax gives "max lim" with true and the key TOOL_LABEL_EXCEED_MAX with false. InRange
    // hides the label but leaves its text, so the second row still reads "max lim".
    const struct {
        CComVariant::E_TypeRangeExceeded state;
        bool limit;
        const char* text;
        bool visible;
    } steps[] = {
        {CComVariant::e_tre_AboveMax, true, "max lim", true},
        {CComVariant::e_tre_InRange, true, "max lim", false},
        {CComVariant::e_tre_BelowMin, true, "min lim", true},
        {CComVariant::e_tre_NotCheckable, false, "type", true},
        {CComVariant::e_tre_AboveMax, false, "#!:TOOL_LABEL_EXCEED_MAX", true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.text);
        widget->showRangeState(step.state, step.limit);
        // From the first row on the label exists, as AboveMax made it, and the InRange row after
        // it does not remove it again.
        ASSERT_TRUE(widget->rangeLabel());
        EXPECT_EQ(widget->rangeLabel()->text(), step.text);
        EXPECT_EQ(widget->rangeLabel()->isVisible(), step.visible);
    }
    // The slot takes the state alone and arrives at the text that showRangeState() gives for
    // BelowMin with true.
    widget->slotValueStateChanged(CComVariant::e_tre_BelowMin);
    EXPECT_EQ(widget->rangeLabel()->text(), "min lim");
    // Along the bottom edge, one line of the widget's font high.
    EXPECT_EQ(widget->rangeLabel()->geometry().bottom(), widget->height() - 1);
    EXPECT_EQ(widget->rangeLabel()->height(), QFontMetrics(widget->font()).height());
    // An empty text keeps the previous one.
    widget->setRangeStateText(QString());
    EXPECT_EQ(widget->rangeLabel()->text(), "min lim");
}

TEST_F(AbstractWidgetContract, DebugDisplayOnlyUnderTheDeveloperSwitchAndRefilledOnlyOnChange)
{
    ContractParameter definition;
    ProbeParameterWidget* widget = placed(e_wt_InputField, &definition.parameter);
    tab.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(widget->debugLine()->isVisible());

    // The switch as the developer tab stores it, read at the first look.
    writeSettingsValue(AppSettings::kShowDebugGuiWidgetInfo, AppSettings::kGroupSpecialTabs, true);
    EXPECT_FALSE(CGuiAbstractWidget::isDebugInfoShown()); // until it is read again
    // The setting is read into the static flag, and the widgets ask the flag. Writing the setting
    // has no effect until this call.
    CGuiAbstractWidget::reloadDebugInfoShown();
    ASSERT_TRUE(CGuiAbstractWidget::isDebugInfoShown());
    // The widget is already on screen and gets no show event now, so it is told directly to look
    // at the switch again.
    widget->updateDebugInfo();
    EXPECT_TRUE(widget->debugLine()->isVisible());
    EXPECT_EQ(widget->debugLine()->text(), definition.parameter.definition().toString(1));
    EXPECT_TRUE(widget->debugLine()->styleSheet().contains("rgb(210,210,210)"));

    // A click on the line: the combo with the definition's lines.
    const quint64 refills = CGuiAbstractWidget::debugComboRefillCount();
    QTest::mouseClick(widget->debugLine(), Qt::LeftButton);
    ASSERT_TRUE(widget->debugCombo());
    // The popup is closed because an open Qt popup takes the mouse and key events meant for other
    // widgets.
    widget->debugCombo()->hidePopup();
    EXPECT_FALSE(widget->debugLine()->isVisible());
    EXPECT_TRUE(widget->debugCombo()->isVisible());
    ASSERT_EQ(widget->debugCombo()->count(), 7);
    EXPECT_EQ(widget->debugCombo()->itemText(1), "Widget Type: e_wt_InputField");
    EXPECT_EQ(widget->debugCombo()->itemText(2), "Limit Type: " +
                                                     CAppStorageParameter::dynamicLimitChangeNames().value(0));
    EXPECT_EQ(widget->debugCombo()->itemText(4), "Max: 100");
    EXPECT_EQ(CGuiAbstractWidget::debugComboRefillCount() - refills, 1u);

    // Shown again, the same lines: no refill. A new limit: one refill that
    // keeps the chosen line.
    widget->debugCombo()->setCurrentIndex(4);
    widget->hide();
    widget->show();
    widget->updateDebugInfo();
    EXPECT_EQ(CGuiAbstractWidget::debugComboRefillCount() - refills, 1u);
    // The new limit of 250 differs from the definition's 100, so the lines really change and one
    // refill is due.
    CAppParamVal limit = contractValue(widget->getWidgetIndex(), CComVariant(quint32(250), CComVariant::uint16), 0);
    tab.showUpperLimit(limit);
    EXPECT_EQ(CGuiAbstractWidget::debugComboRefillCount() - refills, 2u);
    EXPECT_EQ(widget->debugCombo()->itemText(4), "Max: 250");
    EXPECT_EQ(widget->debugCombo()->currentIndex(), 4);
    EXPECT_EQ(widget->getAppStorageParameter()->getMaxValue(), 250);
    EXPECT_EQ(definition.parameter.getMaxValue(), 100); // the widget's copy only

    // Input locked: every element switched off itself, except the debug
    // combo (which Qt still shows disabled inside its disabled widget).
    widget->setWriteEnabled(false);
    // Qt sets WA_ForceDisabled on a widget whose own setEnabled(false) was called, not on a child
    // that is disabled through its parent. The attribute thus tells the two apart, where
    // isEnabled() would be false for both.
    EXPECT_TRUE(widget->valueLabel()->testAttribute(Qt::WA_ForceDisabled));
    EXPECT_TRUE(widget->description()->testAttribute(Qt::WA_ForceDisabled));
    EXPECT_FALSE(widget->debugCombo()->testAttribute(Qt::WA_ForceDisabled));
    widget->setWriteEnabled(true);
    EXPECT_TRUE(widget->valueLabel()->isEnabled());
    EXPECT_TRUE(widget->debugCombo()->isEnabled());

    // Switch off: hidden however often it is shown.
    CGuiAbstractWidget::setDebugInfoShown(false);
    // Hiding and showing makes the widget go through its show handling again, which must now leave
    // both debug elements hidden, the combo that was open included.
    widget->hide();
    widget->show();
    EXPECT_FALSE(widget->debugCombo()->isVisible());
    EXPECT_FALSE(widget->debugLine()->isVisible());
}

TEST_F(AbstractWidgetContract, TextSlotsFollowALanguageChangeWithoutDoublingComboEntries)
{
    ContractParameter definition;
    // The value texts are keyed by value and must be in the definition before placed() initializes
    // the widget, since the combo is filled from them.
    definition.parameter.enumTexts().insert(0, QStringLiteral("TEXT_CONTRACT_OFF"));
    definition.parameter.enumTexts().insert(1, QStringLiteral("TEXT_CONTRACT_ON"));
    // The order lists 1 before 0, so "on" becomes item 0 although its value is 1. Position and
    // value differ on purpose: a combo that mixed them up would fail below.
    definition.parameter.enumOrder() << 1 << 0;
    testTextsSet(QStringLiteral("TEXT_CONTRACT_OFF"), QStringLiteral("off"));
    testTextsSet(QStringLiteral("TEXT_CONTRACT_ON"), QStringLiteral("on"));
    ProbeParameterWidget* widget = placed(e_wt_DropDownList, &definition.parameter);
    EXPECT_EQ(widget->description()->text(), "Set point");
    EXPECT_EQ(widget->unit()->text(), "W");
    ASSERT_TRUE(widget->combo());
    ASSERT_EQ(widget->combo()->count(), 2);
    EXPECT_EQ(widget->combo()->itemText(0), "on");
    // The value belongs to the item as its data, so it can be found whatever the position in the
    // list: item 0 holds 1.
    EXPECT_EQ(widget->combo()->itemData(0).toInt(), 1);
    // The first two text elements share the row 5 : 3; the value element keeps its own.
    EXPECT_EQ(widget->description()->sizePolicy().horizontalStretch(), 5);
    EXPECT_EQ(widget->unit()->sizePolicy().horizontalStretch(), 3);
    EXPECT_EQ(widget->valueLabel()->sizePolicy().horizontalStretch(), 10);

    // The language changes: the tab has each widget read its texts again.
    testTextsSet(QStringLiteral("LABEL_CONTRACT_DESCR"), QStringLiteral("Sollwert"));
    testTextsSet(QStringLiteral("UNIT_CONTRACT"), QStringLiteral("Watt"));
    testTextsSet(QStringLiteral("TEXT_CONTRACT_OFF"), QStringLiteral("aus"));
    testTextsSet(QStringLiteral("TEXT_CONTRACT_ON"), QStringLiteral("ein"));
    // Changing the catalogue alone does not alter a widget; this call makes it look up the same
    // keys again.
    widget->updateTextSlots();
    EXPECT_EQ(widget->description()->text(), "Sollwert");
    EXPECT_EQ(widget->unit()->text(), "Watt");
    // Still 2 and not 4: the old entries are replaced, and the order of the definition, 1 before
    // 0, is kept.
    ASSERT_EQ(widget->combo()->count(), 2);
    EXPECT_EQ(widget->combo()->itemText(0), "ein");
    EXPECT_EQ(widget->combo()->itemText(1), "aus");
}

TEST_F(AbstractWidgetContract, UnitsAndSizesOfTheBase)
{
    ProbeParameterWidget widget(e_wt_ValueOutput);
    // One height unit is 50 pixels: the new widget has one, and two units give the 100 checked
    // further down.
    EXPECT_EQ(widget.height(), 50);
    EXPECT_EQ(widget.minimumWidth(), 240);
    EXPECT_EQ(widget.focusPolicy(), Qt::NoFocus);
    // setWidthUnits: (value, stored afterwards)
    const int widths[][2] = {{5, 1}, {2, 2}, {2, 2}, {3, 3}, {4, 1}, {1, 1}};
    for (const auto& w : widths) {
        widget.setWidthUnits(w[0]);
        EXPECT_EQ(widget.getWidthUnits(), w[1]) << w[0];
    }
    // A headline keeps the whole row whatever it is given.
    CGuiWidgetHeadline headline;
    for (const auto& w : widths) {
        headline.setWidthUnits(w[0]);
        EXPECT_EQ(headline.getWidthUnits(), 3) << w[0];
    }
    widget.setHeightUnits(2);
    EXPECT_EQ(widget.height(), 100);
    // The height is changed past the unit, so that the next call can show whether it sets the
    // height again: 77 means it stopped at the equal unit, 100 would mean it did not.
    widget.setFixedHeight(77);
    widget.setHeightUnits(2); // the stored value: the height stays
    EXPECT_EQ(widget.height(), 77);

    // Without parameter: type none, no debug text even under the switch.
    CGuiAbstractWidget::setDebugInfoShown(true);
    widget.initialize(nullptr);
    EXPECT_EQ(widget.getParamDataType(), CComVariant::none);
    EXPECT_EQ(widget.getParamVal().getId(), -1);
    EXPECT_TRUE(widget.debugLine()->text().isEmpty());
    EXPECT_FALSE(widget.debugLine()->isVisible());
}
} // namespace

namespace {

TEST_F(AbstractWidgetContract, TheApplicationsEndReleasesTheParameterOfEveryLiveWidget)
{
    // Widgets made and deleted in any order: at the end of the application
    // every widget still alive lets its parameter copy go, and none that is
    // gone is touched.
    ContractParameter definition;
    // The pointers own the widgets, so a widget can be deleted at a chosen moment while its place
    // in the vector stays, holding null.
    std::vector<std::unique_ptr<ProbeParameterWidget>> widgets;
    for (int i = 0; i < 5; ++i) {
        widgets.push_back(std::make_unique<ProbeParameterWidget>(e_wt_ValueOutput));
        widgets.back()->initialize(&definition.parameter);
        ASSERT_NE(widgets.back()->getAppStorageParameter(), nullptr);
    }
    // Leaves 1 and 3 alive with gaps around them, so that the bookkeeping of live widgets is tried
    // at its start, middle and end.
    for (const int gone : {0, 2, 4})
        widgets[gone].reset(); // the first, one in between, the last
    // A widget made after the deletions has to be known as well. With it three are alive at the
    // signal: 1, 3 and 5.
    widgets.push_back(std::make_unique<ProbeParameterWidget>(e_wt_InputField));
    widgets.back()->initialize(&definition.parameter);

    // aboutToQuit is a private signal that code outside QCoreApplication cannot emit directly, so
    // it is invoked by name. The direct connection runs the connected handlers before the call
    // returns, and the application itself goes on.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    for (const auto& widget : widgets) {
        // The places of the deleted widgets hold null and are passed over.
        if (widget) {
            EXPECT_EQ(widget->getAppStorageParameter(), nullptr);
        }
    }
    // A widget made afterwards keeps its copy until its own end.
    ProbeParameterWidget later(e_wt_ValueOutput);
    // initialize() still makes a copy after the signal: the release applies to the widgets alive
    // at that moment and does not block later ones.
    later.initialize(&definition.parameter);
    EXPECT_NE(later.getAppStorageParameter(), nullptr);
}

} // namespace
