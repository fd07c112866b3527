// Each kind of parameter widget as the accessibility layer (a screen
// reader) sees it, through QAccessible::queryAccessibleInterface: the field
// is found by its caption (its accessible name), reads the value it shows
// (an output its text with the unit, an input its value, a drop-down its
// chosen text, a lamp or check box its state), the caption labels it, and
// a new value is read at once and told to the layer by an event on the
// field (a screenshot of each kind). The layer is active (and tells events) only with Qt's
// accessibility bridge connected to the accessibility bus: CTest starts the
// program on a private session bus (dbus-run-session), where at-spi2-core's
// bus starts on demand; without them the test fails, naming the package.
#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiValueLabel.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetCreator.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetLabelElided_Gui.h"

#include "BitFieldParameter.h"
#include "testsupport/PcWaitFor.h"
#include "testsupport/TestTextCatalog.h"
#include "testsupport/WindowTestSupport.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <vector>

namespace {
using namespace AppWidgetType;

constexpr int kId = 5140;

// The events told to the accessibility layer, by object.
std::vector<std::pair<QObject*, QAccessible::Event>> g_told;
void recordEvent(QAccessibleEvent* event) { g_told.emplace_back(event->object(), event->type()); }

struct KindCase {
    const char* name;
    E_WidgetType_t type;
    // The parameter of the entry; its caption is "Caption" unless `field`
    // names a bit.
    std::function<std::unique_ptr<CAppStorageParameter>()> parameter;
    // The accessible name the field is found by.
    const char* field;
    CComVariant first;
    const char* firstRead;
    CComVariant second;
    const char* secondRead;
    // The field names its caption as its label (a value label or lamp).
    bool labelledBy;
};

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

// Caption "Caption" (text slot 0), unit "W" (text slot 1) when asked.
std::unique_ptr<CAppStorageParameter> captioned(CComVariant::E_Type type, bool unit, bool writable)
{
    auto parameter = std::make_unique<CAppStorageParameter>();
    parameter->setId(kId);
    parameter->setSubId(1);
    parameter->setDataType(type);
    parameter->setMinValue(0);
    parameter->setMaxValue(60000);
    parameter->setWritable(writable);
    static CAppStorageTextSlot caption;
    caption.setPosition(0);
    caption.setTextId(QStringLiteral("CAPTION"));
    parameter->insertTextSlot(0, &caption);
    if (unit) {
        static CAppStorageTextSlot unitSlot;
        unitSlot.setPosition(1);
        unitSlot.setTextId(QStringLiteral("UNIT_W"));
        parameter->insertTextSlot(1, &unitSlot);
    }
    return parameter;
}

std::unique_ptr<CAppStorageParameter> withEnums(std::unique_ptr<CAppStorageParameter> parameter)
{
    for (const auto& entry : {std::make_pair(2, "STATUS_STARTING"), std::make_pair(3, "STATUS_READY")}) {
        parameter->enumOrder().append(entry.first);
        parameter->enumTexts().insert(entry.first, QLatin1String(entry.second));
    }
    return parameter;
}

// Two bits: 1 "Alarm", 2 "Warning" (a bit field's slots count from 1).
std::unique_ptr<CAppStorageParameter> bits(bool writable)
{
    static std::vector<std::unique_ptr<BitFieldParameter>> kept;
    kept.push_back(std::make_unique<BitFieldParameter>(
        kId, CComVariant::uint16, writable,
        std::vector<BitFieldParameter::Slot>{{1, "BIT_ALARM"}, {2, "BIT_WARNING"}}));
    return std::make_unique<CAppStorageParameter>(*kept.back()->parameter);
}

CComVariant word(quint32 value) { return CComVariant(value, CComVariant::uint16); }
CComVariant text(const char* value) { return CComVariant(QString::fromLatin1(value), CComVariant::vector); }

// What a screen reader reads of a field: a check box's state, else the
// value text.
QString readOut(QAccessibleInterface* field)
{
    if (field->role() == QAccessible::CheckBox || field->role() == QAccessible::RadioButton)
        return field->state().checked ? QStringLiteral("checked") : QStringLiteral("unchecked");
    return field->text(QAccessible::Value);
}

class ValueFieldThroughTheAccessibilityLayer : public ::testing::TestWithParam<KindCase>
{
protected:
    void SetUp() override
    {
        qRegisterMetaType<CAppParamVal>("CAppParamVal");
        testTextsClear();
        testTextsSet(QStringLiteral("CAPTION"), QStringLiteral("Caption"));
        testTextsSet(QStringLiteral("UNIT_W"), QStringLiteral("W"));
        testTextsSet(QStringLiteral("STATUS_STARTING"), QStringLiteral("Starting"));
        testTextsSet(QStringLiteral("STATUS_READY"), QStringLiteral("Ready"));
        testTextsSet(QStringLiteral("BIT_ALARM"), QStringLiteral("Alarm"));
        testTextsSet(QStringLiteral("BIT_WARNING"), QStringLiteral("Warning"));
        // Without the layer the events are not told: the test cannot pass.
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            << "no private session bus: dbus-run-session (package dbus-daemon) was not found at the configure step; "
               "scripts/setup.sh installs it";
        ASSERT_TRUE(QFileInfo::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher")))
            << "no at-spi-bus-launcher (package at-spi2-core); scripts/setup.sh installs it";
        // The accessibility bus started (as a screen reader's start does);
        // the bridge switches the layer on once it reaches it.
        static const int started = QProcess::execute(
            QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                          QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                          QStringLiteral("org.a11y.Bus.GetAddress")});
        ASSERT_EQ(started, 0) << "dbus-send (package dbus-bin) asked the session bus for the accessibility bus";
        ASSERT_TRUE(pcWaitFor([] { return QAccessible::isActive(); }, 20000));
    }
    void recordEvents()
    {
        g_told.clear();
        m_previousHandler = QAccessible::installUpdateHandler(&recordEvent);
        m_handlerInstalled = true;
    }
    void TearDown() override
    {
        if (m_handlerInstalled)
            QAccessible::installUpdateHandler(m_previousHandler);
        testTextsClear();
    }
    void show(CGuiAbstractWidget& widget, const CComVariant& value)
    {
        widget.slotShowParameterValue(CAppParamVal(CComParamVal(kId, 1, value, 0)));
        QCoreApplication::processEvents();
    }

    QAccessible::UpdateHandler m_previousHandler = nullptr;
    bool m_handlerInstalled = false;
};

TEST_P(ValueFieldThroughTheAccessibilityLayer, FoundByCaptionReadsTheValueAndFollowsIt)
{
    const KindCase& c = GetParam();
    std::unique_ptr<CAppStorageParameter> parameter = c.parameter();
    std::unique_ptr<CGuiAbstractWidget> widget(CGuiWidgetCreator::createWidget(c.type, 3, nullptr, parameter.get()));
    ASSERT_TRUE(widget);
    widget->setWriteEnabled(true);
    widget->resize(600, 50);
    widget->show();
    show(*widget, c.first);

    // Found by its name among the widget's children (the caption, which
    // shows the same text, aside).
    QWidget* field = nullptr;
    C_UiWidgetLabelElided_Gui* caption = nullptr;
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<C_UiWidgetLabelElided_Gui*>(child)) {
            if (label->text() == QLatin1String(c.field))
                caption = label;
            continue;
        }
        if (child->accessibleName() == QLatin1String(c.field)) {
            EXPECT_EQ(field, nullptr) << "a second field named " << c.field;
            field = child;
        }
    }
    ASSERT_NE(field, nullptr);
    QAccessibleInterface* fieldInterface = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(fieldInterface, nullptr);
    EXPECT_EQ(fieldInterface->text(QAccessible::Name), QLatin1String(c.field));
    EXPECT_EQ(readOut(fieldInterface), QLatin1String(c.firstRead));

    // The caption reports its text and labels the field.
    ASSERT_NE(caption, nullptr);
    QAccessibleInterface* captionInterface = QAccessible::queryAccessibleInterface(caption);
    ASSERT_NE(captionInterface, nullptr);
    EXPECT_EQ(captionInterface->text(QAccessible::Name), QLatin1String(c.field));
    bool labels = false;
    for (const auto& relation : captionInterface->relations(QAccessible::Labelled))
        labels = labels || relation.first->object() == field;
    EXPECT_TRUE(labels);
    if (c.labelledBy) {
        bool labelled = false;
        for (const auto& relation : fieldInterface->relations(QAccessible::Label))
            labelled = labelled || relation.first->object() == caption;
        EXPECT_TRUE(labelled);
        // What is shown is also the description and the text, for readers
        // that speak the description after the name, or read the text.
        EXPECT_EQ(fieldInterface->text(QAccessible::Description), QLatin1String(c.firstRead));
        ASSERT_NE(fieldInterface->textInterface(), nullptr);
        EXPECT_EQ(fieldInterface->textInterface()->text(0, fieldInterface->textInterface()->characterCount()),
                  QLatin1String(c.firstRead));
    }

    // A new value: read at once, and told to the layer.
    recordEvents();
    show(*widget, c.second);
    EXPECT_EQ(readOut(fieldInterface), QLatin1String(c.secondRead));
    windowtest::saveScreenshot(widget.get(), QStringLiteral("a11y_kind_%1").arg(QLatin1String(c.name)));
    bool told = false;
    for (const auto& event : g_told) {
        told = told || (event.first == field && (event.second == QAccessible::ValueChanged ||
                                                 event.second == QAccessible::TextUpdated ||
                                                 event.second == QAccessible::StateChanged));
    }
    EXPECT_TRUE(told);
    // The same value again tells nothing new about the field's value.
    g_told.clear();
    show(*widget, c.second);
    for (const auto& event : g_told)
        EXPECT_FALSE(event.first == field && event.second == QAccessible::ValueChanged);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ValueFieldThroughTheAccessibilityLayer,
    ::testing::Values(
        KindCase{"valueOutput", e_wt_ValueOutput, [] { return captioned(CComVariant::uint16, true, false); },
                 "Caption", word(120), "120 W", word(4321), "4321 W", true},
        KindCase{"enumOutput", e_wt_EnumOutput, [] { return withEnums(captioned(CComVariant::uint8, false, false)); },
                 "Caption", CComVariant(quint32(3), CComVariant::uint8), "Ready",
                 CComVariant(quint32(2), CComVariant::uint8), "Starting", true},
        KindCase{"textOutput", e_wt_TextOutput, [] { return captioned(CComVariant::vector, false, false); },
                 "Caption", text("SN-17"), "SN-17", text("SN-18"), "SN-18", true},
        KindCase{"inputField", e_wt_InputField, [] { return captioned(CComVariant::uint16, true, true); },
                 "Caption", word(250), "250", word(300), "300", false},
        KindCase{"textInput", e_wt_TextInput, [] { return captioned(CComVariant::vector, false, true); },
                 "Caption", text("System.tar.bz2"), "System.tar.bz2", text("Update.tar.bz2"), "Update.tar.bz2",
                 false},
        KindCase{"dropDownList", e_wt_DropDownList,
                 [] { return withEnums(captioned(CComVariant::uint16, false, true)); }, "Caption", word(3), "Ready",
                 word(2), "Starting", false},
        KindCase{"lamp", e_wt_ValueViewBitfield, [] { return bits(false); }, "Warning", word(2), "on", word(1),
                 "off", true},
        KindCase{"checkBox", e_wt_CheckBoxField, [] { return bits(true); }, "Alarm", word(1), "checked", word(2),
                 "unchecked", false},
        KindCase{"binarySwitch", e_wt_BinarySwitches, [] { return bits(true); }, "Warning", word(2), "checked",
                 word(0), "unchecked", false}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

} // namespace
