// The text input on the road of one parameter write: numbers in bases 2,
// 8, 10 and 16, IPv4 addresses, date and time, strings; the field's state
// while the text becomes acceptable, intermediate or invalid; one write per
// finished edit (Return and the loss of focus that follows); the scale
// applied to typed values; device values never replace a text being typed;
// and the width units the factory leaves.
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetCreator.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetEmpty.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetTextInput.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetLabelElided_Gui.h"

#include "WidgetReportRecorder.h"
#include "fakes/FakeDynamicTab.h"
#include "fakes/PairFakeManagement.h"
#include "testsupport/TestTextCatalog.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
using namespace AppWidgetType;

// Definition and shown records are built from this pair, and each write in the first test is
// compared with it, so a change here moves both sides together.
constexpr int kTextParamId = 5400;
constexpr int kTextParamSubId = 2;

// The defaults describe a writable decimal parameter with scale 1 and no decimal places, so a test
// names just what differs. The caller owns the result and has to keep it alive as long as the
// widget built from it; TextRig does so through its first member.
std::unique_ptr<CAppStorageParameter> textParameter(CComVariant::E_Type type, int base = 10, double scale = 1.0,
                                                    int decimals = 0, bool writable = true)
{
    auto parameter = std::make_unique<CAppStorageParameter>();
    parameter->setId(kTextParamId);
    parameter->setSubId(kTextParamSubId);
    parameter->setDataType(type);
    parameter->setNumberSystemBase(static_cast<quint8>(base));
    parameter->setScale(scale);
    parameter->setDecimalPlaces(decimals);
    parameter->setDescription(QStringLiteral("text parameter"));
    parameter->setWritable(writable);
    return parameter;
}

// Reads the range-state label of any text input (the member pointer reaches
// the protected accessor without taking the widget for a probe).
class TextInputProbe : public CGuiWidgetTextInput
{
public:
    static QLabel* rangeLabelOf(const CGuiWidgetTextInput* widget)
    {
        // C++ allows the address of a protected member to be taken through the derived class, and
        // the pointer can then be applied to a plain CGuiWidgetTextInput. A direct call on the
        // base pointer would not compile.
        return (widget->*(&TextInputProbe::rangeStateLabel))();
    }
};

// A text input from the factory in a tab behind an empty cell, its sends
// going to the fake management, shown and active so that it takes focus.
struct TextRig {
    // The definition is moved into the member first, so from then on the constructor works with
    // parameter.get(); the argument itself is empty.
    explicit TextRig(std::unique_ptr<CAppStorageParameter> definition, int kind = e_wt_TextInput)
        : parameter(std::move(definition))
    {
        tab.place(new CGuiWidgetEmpty());
        // The cast is unchecked, so kind must be one for which the factory builds a
        // CGuiWidgetTextInput. The tests use e_wt_TextInput and e_wt_EthernetInput.
        widget = static_cast<CGuiWidgetTextInput*>(CGuiWidgetCreator::createWidget(kind, 3, nullptr, parameter.get()));
        index = tab.place(widget);
        management.attach(widget);
        tab.show();
        // Qt gives keyboard focus to widgets of the active window. Without this call the
        // hasFocus() check and the sends that depend on losing focus would not work reliably.
        QApplication::setActiveWindow(&tab);
        // The window's first focus goes to the empty cell, not the entry.
        tab.widgetAt(0)->setFocusPolicy(Qt::StrongFocus);
        tab.widgetAt(0)->setFocus();
    }
    // Plays the device's answer: the value and its result code travel through the tab as a
    // one-record list, as a poll would bring them. A code other than 0 stands for a failed read.
    void show(const CComVariant& value, int code = 0)
    {
        CAppParamVal record(CComParamVal(kTextParamId, kTextParamSubId, value, code));
        // The index that place() returned addresses the record to the input and not to the empty
        // cell at 0.
        record.setWidgetIndex(index);
        CAppParamValList values;
        values.append(record);
        tab.showParameterValues(values);
    }
    QLineEdit* edit() const { return widget->lineEdit(); }
    // Focus, the whole text replaced by typing.
    void type(const QString& text)
    {
        // Real key events are used because they pass the entry's validator and count as user
        // edits, which setText() would not. The text is also judged after each key, so "192.168"
        // goes through "1", "19", "192" and so on, starting from an empty field.
        edit()->setFocus();
        edit()->selectAll();
        QTest::keyClick(edit(), Qt::Key_Delete);
        QTest::keyClicks(edit(), text);
    }
    void pressReturn() { QTest::keyClick(edit(), Qt::Key_Return); }
    // Supplies the loss of focus that ends an edit. After pressReturn() the entry has already lost
    // it, and the call then shows that nothing more is sent.
    void leave()
    {
        tab.widgetAt(0)->setFocusPolicy(Qt::StrongFocus);
        tab.widgetAt(0)->setFocus();
        QApplication::processEvents();
    }
    // The state is read from the style sheet text, so a change of the error colour's name or a
    // switch to a palette has to be followed here.
    bool red() const { return edit()->styleSheet().contains(QLatin1String("red")); }
    bool markShown() const
    {
        // isVisible() is true just when all parents are visible too, so the result depends on the
        // tab having been shown. A missing label counts as no mark.
        QLabel* label = TextInputProbe::rangeLabelOf(widget);
        // A string too long is named by its length and the limit.
        return label && label->isVisible() &&
               (label->text() == QLatin1String("Invalid input format.") ||
                label->text() == QLatin1String("248 characters: at most 247 fit."));
    }

    // Members are destroyed in reverse order, so the definition outlives the tab and the widget
    // that was created with a raw pointer to it. Keep it first.
    std::unique_ptr<CAppStorageParameter> parameter;
    FakeDynamicTab tab;
    PairFakeManagement management;
    CGuiWidgetTextInput* widget = nullptr;
    int index = -1;
};

CComVariant vectorOf(const QByteArray& bytes) { return CComVariant(bytes); }

class TextInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Qt needs the type registered under its name to carry it as an argument of queued
        // signals.
        qRegisterMetaType<CAppParamVal>("CAppParamVal");
        // The catalog is shared by the tests of the process, so texts of an earlier test are
        // dropped first. The placeholder text set next is what turns into "248 characters: at most
        // 247 fit." in markShown().
        testTextsClear();
        testTextsSet(QStringLiteral("TOOL_INPUT_TEXT_TOO_LONG"), QStringLiteral("%1 characters: at most %2 fit."));
    }
};

TEST_F(TextInput, TypedTextOfEachFormIsCheckedAndSentOnceInTheParametersType)
{
    // This is local time, so the typed text must be read as local time as well; then the seconds
    // agree in whatever time zone the test runs.
    const QDateTime noon(QDate(2026, 12, 16), QTime(12, 30, 5));
    CComVariant stamp;
    stamp.setTim96(CComTim96{quint64(noon.toSecsSinceEpoch()), 0});
    CComVariant stampMs;
    // The second member counts microseconds: the typed ":250" milliseconds become 250000.
    stampMs.setTim96(CComTim96{quint64(noon.toSecsSinceEpoch()), 250000});
    const struct {
        const char* name;
        int kind;
        CComVariant::E_Type type;
        int base;
        // Typed values are divided by the scale before they are sent: 12.5 / 0.1 gives 125 and -50
        // / 10 gives -5. A scale of 0 cannot divide and is taken as 1, so 77 stays 77.
        double scale;
        int decimals;
        const char* unit;
        const char* typed;
        // The address row puts the first number into the highest byte: 192, 168, 1, 10 are C0, A8,
        // 01, 0A. The based rows follow the digits: 101 in base 2 is 5 and 17 in base 8 is 15.
        CComVariant sent;
    } cases[] = {
        {"binary", e_wt_TextInput, CComVariant::uint8, 2, 1.0, 0, "bin", "101", CComVariant(quint32(5), CComVariant::uint8)},
        {"octal", e_wt_TextInput, CComVariant::uint16, 8, 1.0, 0, "oct", "17", CComVariant(quint32(15), CComVariant::uint16)},
        {"decimal signed", e_wt_TextInput, CComVariant::sint16, 10, 1.0, 0, "", "-123", CComVariant(qint32(-123), CComVariant::sint16)},
        {"hexadecimal", e_wt_TextInput, CComVariant::uint16, 16, 1.0, 0, "hex", "1A2F", CComVariant(quint32(0x1A2F), CComVariant::uint16)},
        {"scale 0.1, one decimal", e_wt_TextInput, CComVariant::uint16, 10, 0.1, 1, "", "12.5", CComVariant(quint32(125), CComVariant::uint16)},
        {"scale 10", e_wt_TextInput, CComVariant::sint32, 10, 10.0, 0, "", "-50", CComVariant(qint32(-5), CComVariant::sint32)},
        {"scale 0 reads as 1", e_wt_TextInput, CComVariant::uint16, 10, 0.0, 0, "", "77", CComVariant(quint32(77), CComVariant::uint16)},
        {"IPv4 address", e_wt_EthernetInput, CComVariant::uint32, 10, 1.0, 0, "", "192.168.1.10", CComVariant(quint32(0xC0A8010A), CComVariant::uint32)},
        {"date and time", e_wt_TextInput, CComVariant::tim96, 10, 1.0, 0, "", "2026-12-16 12:30:05", stamp},
        {"date, underscore, time, ms", e_wt_TextInput, CComVariant::tim96, 10, 1.0, 0, "", "2026-12-16_12:30:05:250", stampMs},
        {"string", e_wt_TextInput, CComVariant::vector, 10, 1.0, 0, "", "Line A-2_b.0", vectorOf("Line A-2_b.0")},
        {"string of 247", e_wt_TextInput, CComVariant::vector, 10, 1.0, 0, "", nullptr, vectorOf(QByteArray(247, 'x'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextRig rig(textParameter(c.type, c.base, c.scale, c.decimals), c.kind);
        // The unit label names the base for 2, 8 and 16 and stays empty for base 10.
        EXPECT_EQ(static_cast<C_UiWidgetLabelElided_Gui*>(rig.widget->unitLabel())->text(), QString::fromLatin1(c.unit));
        // A null text stands for 247 characters, the longest string that is still accepted.
        const QString typed = c.typed ? QString::fromLatin1(c.typed) : QString(247, QLatin1Char('x'));
        rig.type(typed);
        EXPECT_FALSE(rig.red());
        EXPECT_FALSE(rig.markShown());
        rig.pressReturn();
        EXPECT_FALSE(rig.edit()->hasFocus()); // Return takes the focus away
        rig.leave();
        // Return and the following loss of focus both finish the edit, yet one write may result.
        // The assertion also guards front() against an empty list.
        ASSERT_EQ(rig.management.writes.size(), 1);
        const CAppParamVal& written = rig.management.writes.front();
        EXPECT_EQ(written.getId(), kTextParamId);
        EXPECT_EQ(written.getSubId(), kTextParamSubId);
        EXPECT_EQ(written.getWidgetIndex(), rig.index);
        EXPECT_EQ(written.getValue(), c.sent) << written.getValue().toText().toStdString();
        EXPECT_EQ(written.getLowerLimit(), CComVariant(qint32(0), CComVariant::sint32));
    }
}

TEST_F(TextInput, FieldStateFollowsTheTextAsItBecomesAcceptableIntermediateOrInvalid)
{
    const struct {
        const char* name;
        int kind;
        CComVariant::E_Type type;
        int base;
        const char* typed;
        // Red means that no further typing at the end could make the text good. "-", "192.168" and
        // "2026-12" are unfinished but can still be completed, so they stay unmarked, while
        // "2026-13" cannot.
        bool red;
    } cases[] = {
        {"hex digits", e_wt_TextInput, CComVariant::uint16, 16, "1f", false},
        {"letter G in hex", e_wt_TextInput, CComVariant::uint16, 16, "1G", true},
        {"2 in binary", e_wt_TextInput, CComVariant::uint8, 2, "102", true},
        {"8 in octal", e_wt_TextInput, CComVariant::uint16, 8, "18", true},
        {"minus in unsigned", e_wt_TextInput, CComVariant::uint16, 10, "-1", true},
        {"minus alone, signed", e_wt_TextInput, CComVariant::sint16, 10, "-", false},
        {"beginning of an address", e_wt_EthernetInput, CComVariant::uint32, 10, "192.168", false},
        {"byte above 255", e_wt_EthernetInput, CComVariant::uint32, 10, "192.168.300", true},
        {"date so far", e_wt_TextInput, CComVariant::tim96, 10, "2026-12", false},
        {"month 13", e_wt_TextInput, CComVariant::tim96, 10, "2026-13", true},
        {"string with slash", e_wt_TextInput, CComVariant::vector, 10, "a/b", true},
        {"string of 248", e_wt_TextInput, CComVariant::vector, 10, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextRig rig(textParameter(c.type, c.base), c.kind);
        // A null text is 248 characters here, one above the limit, which brings the length message
        // instead of the format message.
        rig.type(c.typed ? QString::fromLatin1(c.typed) : QString(248, QLatin1Char('y')));
        EXPECT_EQ(rig.red(), c.red);
        EXPECT_EQ(rig.markShown(), c.red);
        // Typing never sends.
        EXPECT_TRUE(rig.management.writes.isEmpty());
    }
    // Back to a good text: black again, the mark gone.
    TextRig rig(textParameter(CComVariant::uint16, 16));
    rig.type(QStringLiteral("G"));
    ASSERT_TRUE(rig.red());
    rig.type(QStringLiteral("FF"));
    EXPECT_FALSE(rig.red());
    EXPECT_FALSE(rig.markShown());
}

TEST_F(TextInput, DeviceValuesShowInTheBaseButNeverReplaceATextBeingTyped)
{
    TextRig rig(textParameter(CComVariant::uint16, 16));
    rig.show(CComVariant(quint32(0xBEEF), CComVariant::uint16));
    EXPECT_EQ(rig.edit()->text(), "BEEF");
    rig.type(QStringLiteral("12"));
    // The entry still has the focus from type(), and that is what holds this value back. The write
    // below must then carry 0x12 and not 0xCAFE.
    rig.show(CComVariant(quint32(0xCAFE), CComVariant::uint16));
    EXPECT_EQ(rig.edit()->text(), "12");
    EXPECT_TRUE(rig.management.writes.isEmpty()); // showing never sends
    rig.pressReturn();
    ASSERT_EQ(rig.management.writes.size(), 1);
    EXPECT_EQ(rig.management.writes.front().getValue().toUint32(), 0x12u);
    // The next poll shows what the device kept.
    rig.show(CComVariant(quint32(0x12), CComVariant::uint16));
    EXPECT_EQ(rig.edit()->text(), "12");
    // A failed read: "#####", and the next good value again.
    rig.show(CComVariant(), 0x105);
    EXPECT_EQ(rig.edit()->text(), "#####");
    rig.show(CComVariant(quint32(0xA), CComVariant::uint16));
    // The expected text comes from the same conversion, so the test does not fix whether a single
    // digit is padded. The next check makes sure that it still reads as 10 in base 16.
    EXPECT_EQ(rig.edit()->text(), CComVariant::toString(CComVariant(quint32(0xA), CComVariant::uint16), 16, 1.0, 'f', 0));
    EXPECT_EQ(rig.edit()->text().toUInt(nullptr, 16), 0xAu);
    // An IPv4 parameter shows dotted.
    TextRig address(textParameter(CComVariant::uint32), e_wt_EthernetInput);
    // One byte for each number, highest first: 0A, 00, 00, 01.
    address.show(CComVariant(quint32(0x0A000001), CComVariant::uint32));
    EXPECT_EQ(address.edit()->text(), "10.0.0.1");
}

TEST_F(TextInput, WidthUnitsAboveThreeAreStoredAsThreeAlsoWhenEqual)
{
    CGuiWidgetTextInput input(nullptr, e_wt_TextInput);
    // The constructor's own 4 lies above the cap, which setWidthUnits() applies and the
    // constructor does not.
    EXPECT_EQ(input.getWidthUnits(), 4);
    // Order matters, since each row starts from the width the row before left: {3, 3} asks for the
    // 3 already stored by {5, 3}, and the second {1, 1} repeats the first. An early return on an
    // equal value must not change the result.
    const int units[][2] = {{5, 3}, {3, 3}, {2, 2}, {4, 3}, {1, 1}, {1, 1}};
    for (const auto& u : units) {
        input.setWidthUnits(u[0]);
        EXPECT_EQ(input.getWidthUnits(), u[1]) << u[0];
    }
}
} // namespace
