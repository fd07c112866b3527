// The widget factory over every kind value: what it makes, the width units
// and spans, the headline's text slot, one initialize per widget, and the
// entries a definition may get wrong.
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetCreator.h"

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetHeadline.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "testsupport/TestTextCatalog.h"

#include <QLabel>
#include <QWeakPointer>

#include <gtest/gtest.h>

#include <memory>

namespace {
using namespace AppWidgetType;

// An entry as the definition reader leaves it; the kind is forced through
// the keyword map where one exists, else set by value for the bad cases.
struct FactoryEntry {
    CAppStorageWidget widget;
    CAppStorageTextSlot textSlot;
};

std::unique_ptr<FactoryEntry> factoryEntry(const QString& keyword, int span, CAppStorageParameter* parameter = nullptr)
{
    auto entry = std::make_unique<FactoryEntry>();
    entry->widget.setKeyword(keyword);
    // The reader stores "not given" for a span of 0 or less.
    entry->widget.setPrefColSpan(span == WIDGET_COL_SPAN_NOT_GIVEN ? 0 : span);
    EXPECT_EQ(entry->widget.getPrefColSpan(), span);
    entry->widget.setParameter(parameter);
    entry->textSlot.setPosition(0);
    entry->textSlot.setTextId(QStringLiteral("LABEL_FACTORY_TITLE"));
    entry->widget.setTextSlot(&entry->textSlot);
    return entry;
}

CAppStorageParameter* factoryParameter()
{
    auto* parameter = new CAppStorageParameter();
    parameter->setId(5120);
    parameter->setSubId(1);
    parameter->setDataType(CComVariant::uint16);
    parameter->setDescription(QStringLiteral("set point"));
    return parameter;
}

// Class, width units without a span, and the kind it reports, for the
// kinds whose class exists; every other kind gives the error cell.
struct FactoryExpectation {
    const char* className;
    int units;
    int reported;
};

FactoryExpectation factoryExpectation(int type)
{
    switch (type) {
    case e_wt_EmptyWidget: return {"CGuiWidgetEmpty", 1, e_wt_EmptyWidget};
    case e_wt_EmptyLine: return {"CGuiWidgetEmptyLine", 3, e_wt_EmptyLine};
    case e_wt_HeaderWidget: return {"CGuiWidgetHeadline", 3, e_wt_HeaderWidget};
    case e_wt_StaticText: return {"C_UiWidgetModuleStaticText_Gui", 3, e_wt_StaticText}; // 4 of its own
    case e_wt_Bargraph: return {"CGuiWidgetBarGraph", 1, e_wt_Bargraph};
    case e_wt_EnumOutput: return {"CGuiWidgetEnumOutput", 1, e_wt_EnumOutput};
    case e_wt_TextOutput: return {"CGuiWidgetTextOutput", 3, e_wt_TextOutput}; // 4 of its own, clamped
    case e_wt_TextOutputShort: return {"CGuiWidgetTextOutput", 1, e_wt_TextOutputShort};
    case e_wt_ValueOutput: return {"CGuiWidgetOutputField", 1, e_wt_ValueOutput};
    case e_wt_InputField: return {"C_UiWidgetModuleInputField_Gui", 1, e_wt_InputField};
    case e_wt_PushButton: return {"CGuiWidgetPushButton", 1, e_wt_PushButton};
    case e_wt_SingleBitButton: return {"CGuiWidgetSingleBitButton", 1, e_wt_SingleBitButton};
    case e_wt_TimeSyncButton: return {"CGuiWidgetTimeSyncButton", 1, e_wt_TimeSyncButton};
    case e_wt_ToggleButton: return {"CGuiWidgetToggleButton", 1, e_wt_ToggleButton};
    case e_wt_TextInput: return {"CGuiWidgetTextInput", 3, e_wt_TextInput}; // 4 of its own, clamped
    case e_wt_EthernetInput: return {"CGuiWidgetTextInput", 3, e_wt_EthernetInput};
    case e_wt_DoubleParameterOutputField: return {"CGuiWidgetDoubleParameterOutputField", 1, e_wt_DoubleParameterOutputField};
    case e_wt_DoubleParameterInputField: return {"CGuiWidgetDoubleParameterInputField", 1, e_wt_DoubleParameterInputField};
    case e_wt_ValueViewBitfield: return {"C_UiWidgetModuleBitField_Gui", 3, e_wt_ValueViewBitfield}; // 127, clamped
    case e_wt_BinarySwitches: return {"C_UiWidgetModuleBitField_Gui", 3, e_wt_BinarySwitches};
    case e_wt_CheckBoxField: return {"C_UiWidgetModuleBitField_Gui", 3, e_wt_CheckBoxField};
    case e_wt_DropDownList: return {"CGuiWidgetDropDownList", 1, e_wt_DropDownList};
    case e_wt_VlTimerOutput: return {"CGuiWidgetVlTimerOutput", 1, e_wt_VlTimerOutput};
    case e_wt_5ByteTimer: return {"C_UiWidgetModuleTimerCalvex", 3, e_wt_5ByteTimer};
    case e_wt_VlCapacitor: return {"CGuiWidgetVlCapacitor", 3, e_wt_VlCapacitor};
    case e_wt_VlTimer: return {"C_UiWidgetModuleTimerCalvex", 3, e_wt_VlTimer};
    case e_wt_rcpToCsvTranslator: return {"C_UiWidgetRcpTranslator", 3, e_wt_rcpToCsvTranslator};
    case e_wt_csvToRcpTranslator: return {"C_UiWidgetRcpTranslator", 3, e_wt_csvToRcpTranslator};
    case e_wt_ReadFileButton: return {"CGuiWidgetButtonFileTransfer", 1, e_wt_ReadFileButton};
    case e_wt_WriteFileButton: return {"CGuiWidgetButtonFileTransfer", 1, e_wt_WriteFileButton};
    case e_wt_ReadCurTabParamButton: return {"CGuiWidgetButtonParamDump", 1, e_wt_ReadCurTabParamButton};
    case e_wt_ReadAllParamButton: return {"CGuiWidgetButtonParamDump", 1, e_wt_ReadAllParamButton};
    case e_wt_WriteParamButton: return {"CGuiWidgetButtonParamDump", 1, e_wt_WriteParamButton};
    default: return {"CGuiWidgetError", 1, e_wt_EmptyWidget};
    }
}

TEST(WidgetFactory, EveryKindValueGivesItsClassOrTheErrorCellUntilItsClassComes)
{
    testTextsSet(QStringLiteral("LABEL_FACTORY_TITLE"), QStringLiteral("Power settings"));
    const QMap<QString, int>& keywords = CAppStorageWidget::keywordMap();
    QMap<int, QString> keywordOf;
    for (auto it = keywords.begin(); it != keywords.end(); ++it)
        keywordOf.insert(it.value(), it.key());

    for (int type = e_wt_MinNoWidget; type <= e_wt_MaxInputWidget; ++type) {
        SCOPED_TRACE(type);
        if (type == e_wt_Error)
            continue; // no keyword selects it; see the next test
        // kind 0 comes from an unknown keyword
        const QString keyword = type == e_wt_None ? QStringLiteral("nosuchwidget") : keywordOf.value(type);
        ASSERT_FALSE(keyword.isEmpty());
        auto entry = factoryEntry(keyword, WIDGET_COL_SPAN_NOT_GIVEN, factoryParameter());
        ASSERT_EQ(entry->widget.getType(), type);
        const quint64 before = CGuiAbstractWidget::initializeCount();
        std::unique_ptr<CGuiAbstractWidget> widget(CGuiWidgetCreator::createWidget(&entry->widget));
        ASSERT_TRUE(widget);
        // A translator's state LED is a widget of its own.
        const bool translator = type == e_wt_rcpToCsvTranslator || type == e_wt_csvToRcpTranslator;
        EXPECT_EQ(CGuiAbstractWidget::initializeCount() - before, translator ? 2u : 1u);
        EXPECT_EQ(widget->parent(), nullptr);

        const FactoryExpectation expected = factoryExpectation(type);
        EXPECT_STREQ(widget->metaObject()->className(), expected.className);
        EXPECT_EQ(widget->getWidgetType(), expected.reported);
        EXPECT_EQ(widget->getWidthUnits(), expected.units);
        // Only a headline gets a text slot; it never takes a parameter.
        if (type == e_wt_HeaderWidget) {
            ASSERT_TRUE(widget->getTextSlot());
            EXPECT_NE(widget->getTextSlot(), &entry->textSlot); // its own copy
            EXPECT_EQ(widget->getTextSlot()->getTextId(), "LABEL_FACTORY_TITLE");
            EXPECT_EQ(static_cast<CGuiWidgetHeadline*>(widget.get())->titleLabel()->text(), "Power settings");
            EXPECT_EQ(widget->getAppStorageParameter(), nullptr);
            EXPECT_EQ(widget->getParamVal().getId(), -1);
        } else if (translator) {
            // A translator shows no parameter and keeps none.
            EXPECT_EQ(widget->getAppStorageParameter(), nullptr);
        } else {
            EXPECT_EQ(widget->getTextSlot(), nullptr);
            ASSERT_TRUE(widget->getAppStorageParameter());
            EXPECT_NE(widget->getAppStorageParameter(), entry->widget.getParameter());
            EXPECT_EQ(widget->getParamVal().getId(), 5120);
            EXPECT_EQ(widget->getParamDataType(), CComVariant::uint16);
            // Output kinds and the stand-in cell never write, whatever
            // kind the cell stands for; an input kind writes a definition
            // without writable flag.
            const bool writes = isInputWidget(static_cast<E_WidgetType_t>(expected.reported));
            EXPECT_EQ(widget->isWritable(), writes);
            EXPECT_EQ(widget->getParamVal().isWritable(), writes);
        }
    }
}

TEST(WidgetFactory, NullEntryErrorKindAndValuesOutsideTheKindsGiveNothing)
{
    EXPECT_EQ(CGuiWidgetCreator::createWidget(nullptr), nullptr);
    CAppStorageTextSlot title;
    const int values[] = {e_wt_Error, e_wt_MaxInputWidget + 1, 127, -1, 1000};
    for (int value : values) {
        SCOPED_TRACE(value);
        const quint64 before = CGuiAbstractWidget::initializeCount();
        std::unique_ptr<CAppStorageParameter> parameter(factoryParameter());
        EXPECT_EQ(CGuiWidgetCreator::createWidget(value, 2, &title, parameter.get()), nullptr);
        EXPECT_EQ(CGuiAbstractWidget::initializeCount(), before);
    }
}

TEST(WidgetFactory, SpanGivenOrNotAndTheClampToThreeColumns)
{
    const struct {
        const char* keyword;
        int span;
        int units;
    } cases[] = {
        {"empty", WIDGET_COL_SPAN_NOT_GIVEN, 1},
        {"empty", 2, 2},
        {"empty", 3, 3},
        {"emptyline", WIDGET_COL_SPAN_NOT_GIVEN, 3},
        {"emptyline", 1, 1},
        {"headline", 1, 3},
        {"headline", 2, 3},
        {"nosuchwidget", 2, 2},
        {"textinput", WIDGET_COL_SPAN_NOT_GIVEN, 3}, // 4 of its own, clamped
        {"textinput", 2, 2},
        {"textinput", 3, 3},
        {"ethernetinput", WIDGET_COL_SPAN_NOT_GIVEN, 3},
        {"textoutput", WIDGET_COL_SPAN_NOT_GIVEN, 3},
        {"textoutput", 2, 2},
        {"textoutputshort", WIDGET_COL_SPAN_NOT_GIVEN, 1},
        {"checkboxfield", WIDGET_COL_SPAN_NOT_GIVEN, 3},
        {"checkboxfield", 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keyword) + " span " + std::to_string(c.span));
        auto entry = factoryEntry(QString::fromLatin1(c.keyword), c.span);
        std::unique_ptr<CGuiAbstractWidget> widget(CGuiWidgetCreator::createWidget(&entry->widget));
        ASSERT_TRUE(widget);
        EXPECT_EQ(widget->getWidthUnits(), c.units);
    }
    // Spans the reader cannot store still end within the grid.
    std::unique_ptr<CGuiAbstractWidget> wide(CGuiWidgetCreator::createWidget(e_wt_EmptyWidget, 7, nullptr, nullptr));
    EXPECT_EQ(wide->getWidthUnits(), 1);
}

TEST(WidgetFactory, EntriesWithoutParameterOrTextSlot)
{
    testTextsClear();
    // A headline without text slot shows an empty title.
    std::unique_ptr<CAppStorageParameter> parameter(factoryParameter());
    std::unique_ptr<CGuiAbstractWidget> headline(
        CGuiWidgetCreator::createWidget(e_wt_HeaderWidget, WIDGET_COL_SPAN_NOT_GIVEN, nullptr, parameter.get()));
    ASSERT_TRUE(headline);
    EXPECT_EQ(headline->getTextSlot(), nullptr);
    EXPECT_EQ(static_cast<CGuiWidgetHeadline*>(headline.get())->titleLabel()->text(), QString());
    EXPECT_EQ(headline->getAppStorageParameter(), nullptr);

    // An input kind without parameter: a cell that reads and writes nothing.
    std::unique_ptr<CGuiAbstractWidget> input(
        CGuiWidgetCreator::createWidget(e_wt_InputField, 1, nullptr, nullptr));
    ASSERT_TRUE(input);
    EXPECT_EQ(input->getAppStorageParameter(), nullptr);
    EXPECT_EQ(input->getParamDataType(), CComVariant::none);
    EXPECT_EQ(input->getParamVal().getId(), -1);
    EXPECT_FALSE(input->isWritable());
    input->setWriteEnabled(true);
    EXPECT_FALSE(input->isWriteEnabled());
    input->updateTextSlots();
}

TEST(WidgetFactory, TheParameterCopyGoesWithItsWidget)
{
    // The copy shares the parameter's bit; once the definition lets go of
    // it, only the widget's copy holds it.
    auto* parameter = factoryParameter();
    CAppStorageBitPtr bit(new CAppStorageBit());
    parameter->setBit(bit);
    QWeakPointer<CAppStorageBit> watch = bit;
    bit.reset();
    auto entry = factoryEntry(QStringLiteral("nosuchwidget"), 1, parameter);
    auto* widget = CGuiWidgetCreator::createWidget(&entry->widget);
    ASSERT_TRUE(widget);
    entry.reset();
    EXPECT_FALSE(watch.isNull());
    delete widget;
    EXPECT_TRUE(watch.isNull());
}
} // namespace
