// The read-only fields: value, text and enumeration outputs fed as the tab
// feeds them, with every data type, scale, base and decimals, range marks
// once per change, and the values and definitions that can go wrong.
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetEnumOutput.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetOutputField.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetTextOutput.h"

#include "Source_Com/ComErrorCodes.h"
#include "fakes/FakeDynamicTab.h"
#include "testsupport/TestTextCatalog.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
using namespace AppWidgetType;

// The defaults describe a plain uint16 in decimal without scaling. The tables fill the members by
// position, so a row may stop after the last one it needs, and a new member belongs at the end.
struct OutputDefinition {
    CComVariant::E_Type type = CComVariant::uint16;
    double scale = 1.0;
    int decimals = 0;
    int base = 10;
    // Minimum and maximum both 0 mean that the definition has no limits of its own; the range of
    // the data type applies then.
    double minimum = 0;
    double maximum = 0;
};

// Id 5200 and sub id 1 are the same numbers that outputValue() puts into its records, so the two
// helpers have to be changed together.
std::unique_ptr<CAppStorageParameter> outputParameter(const OutputDefinition& d)
{
    auto parameter = std::make_unique<CAppStorageParameter>();
    parameter->setId(5200);
    parameter->setSubId(1);
    parameter->setDataType(d.type);
    parameter->setScale(d.scale);
    parameter->setDecimalPlaces(d.decimals);
    parameter->setNumberSystemBase(static_cast<quint8>(d.base));
    parameter->setMinValue(d.minimum);
    parameter->setMaxValue(d.maximum);
    return parameter;
}

// Code 0 stands for a good read. With another code the record still carries its value, which lets
// a test see whether a field wrongly shows it.
CAppParamVal outputValue(const CComVariant& value, int code = 0)
{
    return CAppParamVal(CComParamVal(5200, 1, value, code));
}

// Counts what reaches showRangeState.
class CountingOutputField : public CGuiWidgetOutputField
{
public:
    void showRangeState(const CComVariant::E_TypeRangeExceeded& state, bool limit) override
    {
        // Noted before the call goes on to the base class, which still draws the mark. A test can
        // thus compare the number of calls with what is on the screen.
        shown.push_back({state, limit});
        CGuiWidgetOutputField::showRangeState(state, limit);
    }
    QLabel* rangeLabel() const { return rangeStateLabel(); }
    // The state is kept as an int, which is why the expected pairs convert the enum value before
    // they compare.
    std::vector<std::pair<int, bool>> shown;
};

class OutputFieldDisplays : public ::testing::Test
{
protected:
    // The catalog is shared by the whole program, so it is emptied and filled again before each
    // test; texts that one test adds do not reach the next.
    void SetUp() override
    {
        testTextsClear();
        testTextsSet(QStringLiteral("TOOL_LABEL_EXCEED_MAX"), QStringLiteral("too high"));
        testTextsSet(QStringLiteral("TOOL_LABEL_EXCEED_MIN"), QStringLiteral("too low"));
        // Both texts belong to the state "not checkable". The flag of showRangeState() picks
        // between them: false gives "bad limits", true gives "bad type".
        testTextsSet(QStringLiteral("TOOL_LABEL_INCOMPATIBLE_TYPE"), QStringLiteral("bad limits"));
        testTextsSet(QStringLiteral("TOOL_LABEL_INCOMPATIBLE_TYPE_LIM"), QStringLiteral("bad type"));
    }
};

TEST_F(OutputFieldDisplays, ValueOutputScalesConvertsAndFormatsEveryType)
{
    // The expected texts follow from value times scale, printed with the decimals or in the base
    // of the definition: 1234 x 0.1 gives 123.4, -3 x 0.5 gives -1.5, and 0xAB in base 16 gives
    // AB. A record may have another type than the definition, as the uint16 record for sint32
    // does.
    const struct {
        const char* name;
        OutputDefinition definition;
        CComVariant value;
        const char* text;
    } cases[] = {
        {"uint16 x0.1, one decimal", {CComVariant::uint16, 0.1, 1}, CComVariant(quint32(1234), CComVariant::uint16),
         "123.4"},
        {"sint16 negative", {CComVariant::sint16}, CComVariant(qint32(-5), CComVariant::sint16), "-5"},
        {"sint8 x0.5, one decimal", {CComVariant::sint8, 0.5, 1}, CComVariant(qint32(-3), CComVariant::sint8), "-1.5"},
        {"bit", {CComVariant::bit}, CComVariant(quint32(1), CComVariant::bit), "1"},
        {"sint32 from a uint16 record", {CComVariant::sint32}, CComVariant(quint32(77), CComVariant::uint16), "77"},
        {"uint8 in base 16", {CComVariant::uint8, 1.0, 0, 16}, CComVariant(quint32(0xAB), CComVariant::uint8), "AB"},
        {"uint8 in base 2", {CComVariant::uint8, 1.0, 0, 2}, CComVariant(quint32(5), CComVariant::uint8), "101"},
        {"uint32 x10", {CComVariant::uint32, 10.0}, CComVariant(quint32(4000000), CComVariant::uint32), "40000000"},
        {"float32, two decimals", {CComVariant::float32, 1.0, 2}, CComVariant(1.5, CComVariant::float32), "1.50"},
        {"float64 x0.001, three decimals", {CComVariant::float64, 0.001, 3}, CComVariant(2500.0, CComVariant::float64),
         "2.500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // initialize() gets a bare pointer, so the parameter is declared before the field and is
        // destroyed after it.
        auto parameter = outputParameter(c.definition);
        CGuiWidgetOutputField field;
        field.initialize(parameter.get());
        field.slotShowParameterValue(outputValue(c.value));
        EXPECT_EQ(field.valueLabel()->text(), c.text);
        EXPECT_TRUE(field.isValueValid());
    }
}

// Two fields share one definition with the limits 0 to 100. Each has to remember its own last
// state and call showRangeState() just when that state changes.
TEST_F(OutputFieldDisplays, RangeMarkShownOncePerChangeOfStateAndPerField)
{
    FakeDynamicTab tab;
    auto parameter = outputParameter({CComVariant::uint16, 1.0, 0, 10, 0, 100});
    auto* first = new CountingOutputField();
    auto* second = new CountingOutputField();
    first->initialize(parameter.get());
    second->initialize(parameter.get());
    tab.place(first);
    tab.place(second);
    // A label counts as visible only when the window around it is shown, so the visibility checks
    // below depend on this call.
    tab.show();

    const struct {
        CountingOutputField* field;
        quint32 value;
        const char* text;
        size_t calls; // of that field so far
        // Trace for the first field: 120 is above 100 and makes call 1, 130 is still above and
        // makes none, 50 is back in range and makes call 2, which hides the mark, and 60 changes
        // nothing.
        bool visible;
    } steps[] = {
        {first, 120, "120", 1, true},
        {first, 130, "130", 1, true},  // same state: nothing more
        {second, 150, "150", 1, true}, // the second field has its own state
        {first, 50, "50", 2, false},
        {first, 60, "60", 2, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.value);
        CAppParamValList values;
        CAppParamVal record = outputValue(CComVariant(step.value, CComVariant::uint16));
        // Both fields show parameter 5200, so the parameter id cannot tell them apart. The index
        // given by the tab says which one the record is for.
        record.setWidgetIndex(step.field->getWidgetIndex());
        values.append(record);
        tab.showParameterValues(values);
        EXPECT_EQ(step.field->valueLabel()->text(), step.text);
        EXPECT_EQ(step.field->shown.size(), step.calls);
        ASSERT_TRUE(step.field->rangeLabel());
        EXPECT_EQ(step.field->rangeLabel()->isVisible(), step.visible);
    }
    // The first call came from 120. The flag is false because the value was compared with the
    // definition's own limits.
    EXPECT_EQ(first->shown.front(), std::make_pair(int(CComVariant::e_tre_AboveMax), false));
    EXPECT_EQ(first->rangeLabel()->text(), "too high");
    // The first field went back into range after this one was marked; its mark must not have gone
    // with it.
    EXPECT_TRUE(second->rangeLabel()->isVisible());
}

TEST_F(OutputFieldDisplays, ValueOutputBadLimitsIncompatibleValuesAndFailedReads)
{
    // Equal limits or a minimum above the maximum: state 3 for every value,
    // without the limit suffix; the value is still shown.
    const double limits[][2] = {{5, 5}, {10, 2}};
    // With {10, 2} the value 7 lies between the two numbers and is still not checkable, so the
    // field must not swap reversed limits.
    for (const auto& l : limits) {
        auto parameter = outputParameter({CComVariant::uint16, 1.0, 0, 10, l[0], l[1]});
        // A new field for each pair, so that the count of calls starts at zero and the state of
        // the previous pair cannot hide a missing call.
        CountingOutputField field;
        field.initialize(parameter.get());
        field.slotShowParameterValue(outputValue(CComVariant(quint32(7), CComVariant::uint16)));
        EXPECT_EQ(field.valueLabel()->text(), "7");
        ASSERT_EQ(field.shown.size(), 1u);
        EXPECT_EQ(field.shown[0], std::make_pair(int(CComVariant::e_tre_NotCheckable), false));
        EXPECT_EQ(field.rangeLabel()->text(), "bad limits");
    }

    // Limits 0 and 0: the range of the type; a value that does not convert
    // keeps the previous text and shows the incompatible-type mark.
    auto parameter = outputParameter({CComVariant::uint8});
    // This one field is used to the end of the test, and each step starts from the state the step
    // before has left.
    CountingOutputField field;
    field.initialize(parameter.get());
    field.slotShowParameterValue(outputValue(CComVariant(quint32(200), CComVariant::uint8)));
    EXPECT_EQ(field.valueLabel()->text(), "200");
    // 200 fits the 0 to 255 of uint8. A field begins without a mark, so a first value in range is
    // no change and makes no call.
    EXPECT_TRUE(field.shown.empty());
    // 300 is above the 255 that uint8 can hold, so the conversion fails and 200 stays on the
    // screen.
    field.slotShowParameterValue(outputValue(CComVariant(qint32(300), CComVariant::sint32)));
    EXPECT_EQ(field.valueLabel()->text(), "200");
    ASSERT_EQ(field.shown.size(), 1u);
    // The state is the same as for bad limits; the flag true tells that the value's type is the
    // trouble.
    EXPECT_EQ(field.shown[0], std::make_pair(int(CComVariant::e_tre_NotCheckable), true));
    EXPECT_EQ(field.rangeLabel()->text(), "bad type");

    // A failed read: "#####", disabled; the next good value comes back.
    field.slotShowParameterValue(outputValue(CComVariant(quint32(9), CComVariant::uint8), comParamValueError(3)));
    EXPECT_EQ(field.valueLabel()->text(), "#####");
    EXPECT_FALSE(field.isEnabled());
    field.slotShowParameterValue(outputValue(CComVariant(quint32(9), CComVariant::uint8)));
    EXPECT_EQ(field.valueLabel()->text(), "9");
    EXPECT_TRUE(field.isEnabled());
}

TEST_F(OutputFieldDisplays, TextOutputFormatsAsReceivedWithItsBaseLabel)
{
    // The first two rows use the same 3 as a count of significant digits: 1234.5 becomes 1.23e+03
    // and 0.5 stays 0.5. In the last row -300 would not fit the uint8 of the definition, yet it is
    // shown, because this widget prints the value in the type it came in.
    const struct {
        const char* name;
        OutputDefinition definition;
        CComVariant value;
        const char* text;
        const char* baseText;
    } cases[] = {
        {"float32 in 'g' counts significant digits", {CComVariant::float32, 1.0, 3},
         CComVariant(1234.5, CComVariant::float32), "1.23e+03", ""},
        {"float32 small", {CComVariant::float32, 1.0, 3}, CComVariant(0.5, CComVariant::float32), "0.5", ""},
        {"uint16 hex", {CComVariant::uint16, 1.0, 0, 16}, CComVariant(quint32(0x1F), CComVariant::uint16), "1F",
         "hex"},
        {"uint8 octal", {CComVariant::uint8, 1.0, 0, 8}, CComVariant(quint32(8), CComVariant::uint8), "10", "oct"},
        {"uint8 binary", {CComVariant::uint8, 1.0, 0, 2}, CComVariant(quint32(6), CComVariant::uint8), "110", "bin"},
        {"not converted to the parameter's type", {CComVariant::uint8}, CComVariant(qint32(-300), CComVariant::sint32),
         "-300", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parameter = outputParameter(c.definition);
        CGuiWidgetTextOutput output(nullptr, e_wt_TextOutput);
        output.initialize(parameter.get());
        output.slotShowParameterValue(outputValue(c.value));
        EXPECT_EQ(output.valueLabel()->text(), c.text);
        // The text is read as a Qt property, which works for whatever widget class serves as the
        // label.
        EXPECT_EQ(output.baseLabel()->property("text").toString(), c.baseText);
        // The width limits hold for an empty label too, so the space beside the value does not
        // depend on whether a base is named.
        EXPECT_EQ(output.baseLabel()->minimumWidth(), 30);
        EXPECT_EQ(output.baseLabel()->maximumWidth(), 50);
    }

    auto parameter = outputParameter({});
    CGuiWidgetTextOutput output(nullptr, e_wt_TextOutputShort);
    output.initialize(parameter.get());
    output.slotShowParameterValue(outputValue(CComVariant(quint32(3), CComVariant::uint16), comParamValueError(2)));
    // The short kind shows four signs for a failed read, while slotSetValueValid(false) further
    // down writes five. The two paths have separate texts, and both are checked.
    EXPECT_EQ(output.valueLabel()->text(), "####");
    output.slotShowParameterValue(outputValue(CComVariant(quint32(3), CComVariant::uint16)));
    EXPECT_EQ(output.valueLabel()->text(), "3");
    output.slotSetValueValid(false);
    EXPECT_EQ(output.valueLabel()->text(), "#####");
}

TEST_F(OutputFieldDisplays, TextOutputWidthUnitsOfItsOwn)
{
    // Units of 2, 3 and 4 are stored as given. The 7 is replaced by the default of the kind, 4 for
    // the normal output and 1 for the short one.
    const struct {
        int type;
        int units;
        int stored;
    } cases[] = {
        {e_wt_TextOutput, 7, 4}, {e_wt_TextOutputShort, 7, 1}, {e_wt_TextOutput, 2, 2},
        {e_wt_TextOutputShort, 3, 3}, {e_wt_TextOutput, 4, 4},
    };
    for (const auto& c : cases) {
        CGuiWidgetTextOutput output(nullptr, c.type);
        output.setWidthUnits(c.units);
        output.setWidthUnits(c.units); // an equal value is stored again
        EXPECT_EQ(output.getWidthUnits(), c.stored) << c.type << " " << c.units;
    }
    // The defaults hold from construction on, before any call of setWidthUnits().
    EXPECT_EQ(CGuiWidgetTextOutput(nullptr, e_wt_TextOutput).getWidthUnits(), 4);
    EXPECT_EQ(CGuiWidgetTextOutput(nullptr, e_wt_TextOutputShort).getWidthUnits(), 1);
}

TEST_F(OutputFieldDisplays, EnumOutputTextsAndTheirFallback)
{
    testTextsSet(QStringLiteral("TEXT_ENUM_OFF"), QStringLiteral("off"));
    testTextsSet(QStringLiteral("TEXT_ENUM_ON"), QStringLiteral("on"));
    // A signed type, so that -1 can be fed as a value without a text.
    auto parameter = outputParameter({CComVariant::sint16});
    parameter->enumTexts().insert(0, QStringLiteral("TEXT_ENUM_OFF"));
    parameter->enumTexts().insert(1, QStringLiteral("TEXT_ENUM_ON"));
    // An entry with an empty text counts like no entry and shows "value 3". The next entry has a
    // key that the catalog does not know, and it shows that key behind "#!:" instead of the
    // number.
    parameter->enumTexts().insert(3, QString());
    parameter->enumTexts().insert(4, QStringLiteral("TEXT_ENUM_MISSING"));
    CGuiWidgetEnumOutput output;
    output.initialize(parameter.get());
    const struct {
        qint32 value;
        int code;
        const char* text;
    } steps[] = {
        {1, 0, "on"}, {0, 0, "off"}, {2, 0, "value 2"}, {-1, 0, "value -1"}, {3, 0, "value 3"},
        {4, 0, "#!:TEXT_ENUM_MISSING"}, {1, comParamValueError(4), "#####"}, {1, 0, "on"},
    };
    // One widget takes all steps in order, so the last "on" also shows that it recovers from the
    // failed read just before it.
    for (const auto& step : steps) {
        output.slotShowParameterValue(outputValue(CComVariant(step.value, CComVariant::sint16), step.code));
        EXPECT_EQ(output.valueLabel()->text(), step.text) << step.value;
    }
    // The value takes the unit's share of the row.
    EXPECT_EQ(output.valueLabel()->sizePolicy().horizontalStretch(), 13);
}

TEST_F(OutputFieldDisplays, EntriesWithoutParameterShowNoValue)
{
    CGuiWidgetOutputField field;
    CGuiWidgetTextOutput text(nullptr, e_wt_TextOutput);
    CGuiWidgetEnumOutput enumeration;
    field.initialize(nullptr);
    text.initialize(nullptr);
    enumeration.initialize(nullptr);
    // A good record with code 0: the missing definition is the one reason why no field shows 5.
    // The value and enumeration outputs show "#####", while the text output stays empty.
    const CAppParamVal value = outputValue(CComVariant(quint32(5), CComVariant::uint16));
    field.slotShowParameterValue(value);
    text.slotShowParameterValue(value);
    enumeration.slotShowParameterValue(value);
    EXPECT_EQ(field.valueLabel()->text(), "#####");
    EXPECT_EQ(text.valueLabel()->text(), "");
    EXPECT_EQ(enumeration.valueLabel()->text(), "#####");
}
} // namespace
