// The double-parameter fields: the two halves combined with scale and
// decimal places for signed and unsigned types, the partner read inside the
// request's emit and taken only from its own answer; an entered value split
// into the two writes, upper half first, and the lower half read back; and
// the bad input of both double fields and the text input in one table:
// each case sends nothing (or only what it should) and is reported once.
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetCreator.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetDoubleParameterInputField.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetDoubleParameterOutputField.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetEmpty.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetTextInput.h"

#include "Source_Gui/CGuiErrorCodes.h"
#include "WidgetReportRecorder.h"
#include "fakes/FakeDynamicTab.h"
#include "fakes/PairFakeManagement.h"
#include "testsupport/TestTextCatalog.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {
using namespace AppWidgetType;

// The tests build one widget through the factory, put it in a fake tab and compare what it shows,
// requests and writes with fixed expectations. A value goes in through PairRig::poll, which fills
// the fake device and hands the upper half to the tab; the widget then asks the fake management
// for the lower half at the next id. Typed text goes the other way, from key events in the line
// edit to the management's list of writes. Requests and writes pile up in that management, so a
// test that counts them after a poll clears the list first or allows for the poll's own request.
constexpr int kPairId = 5100;
constexpr int kPairSubId = 1;

std::unique_ptr<CAppStorageParameter> pairParameter(CComVariant::E_Type type, double scale = 1.0, int decimals = 0,
                                                    double minimum = -1e12, double maximum = 1e12,
                                                    bool writable = true, int id = kPairId)
{
    auto parameter = std::make_unique<CAppStorageParameter>();
    parameter->setId(id);
    parameter->setSubId(kPairSubId);
    parameter->setDataType(type);
    parameter->setScale(scale);
    parameter->setDecimalPlaces(decimals);
    parameter->setMinValue(minimum);
    parameter->setMaxValue(maximum);
    parameter->setDescription(QStringLiteral("pair parameter"));
    parameter->setWritable(writable);
    return parameter;
}

class InputProbe : public CGuiWidgetDoubleParameterInputField
{
public:
    QLabel* rangeLabel() const { return rangeStateLabel(); }
};

// One widget of `kind` from the factory in a tab behind an empty cell, its
// requests and sends going to a fake management whose device holds both
// halves.
struct PairRig {
    // The definition is moved into the member before the body runs, so the factory has to be given
    // parameter.get(); `definition` is already null there.
    PairRig(int kind, std::unique_ptr<CAppStorageParameter> definition)
        : parameter(std::move(definition))
    {
        // The empty cell is placed first so that it is widgetAt(0), a neutral place for the focus
        // to rest on or move to.
        tab.place(new CGuiWidgetEmpty());
        widget = CGuiWidgetCreator::createWidget(kind, 1, nullptr, parameter.get());
        // The index returned here is kept because poll() stamps it on its records, and the split
        // test expects it on the lower-half write.
        index = tab.place(widget);
        management.attach(widget);
        tab.show();
        // Qt gives the keyboard focus only within the active window, so the focus and key steps of
        // the tests depend on this call.
        QApplication::setActiveWindow(&tab);
        // The window's first focus goes to the empty cell, not the entry.
        tab.widgetAt(0)->setFocusPolicy(Qt::StrongFocus);
        tab.widgetAt(0)->setFocus();
    }
    // The device holds both halves; the poll hands the own one over.
    void poll(const CComVariant& high, const CComVariant& low, int code = 0)
    {
        // Both halves must be in the device before the hand-over below, because the widget asks
        // for the lower one while showParameterValues() is still running.
        management.device.insert(kPairId, high);
        management.device.insert(kPairId + 1, low);
        // The record carries the upper half alone, and `code` marks that half as failed. A failed
        // lower half is set up through management.failedReads instead.
        CAppParamVal record(CComParamVal(kPairId, kPairSubId, high, code));
        record.setWidgetIndex(index);
        CAppParamValList values;
        values.append(record);
        tab.showParameterValues(values);
    }
    QString outputText() const
    {
        // The cast is unchecked: call this only on a rig built with
        // e_wt_DoubleParameterOutputField. The same holds for input() and the input field kind.
        return static_cast<CGuiWidgetDoubleParameterOutputField*>(widget)->valueLabel()->text();
    }
    CGuiWidgetDoubleParameterInputField* input() const
    {
        return static_cast<CGuiWidgetDoubleParameterInputField*>(widget);
    }
    QString inputText() const { return input()->spinBox()->lineEdit()->text(); }
    // Replaces the shown text and commits it with Return. Real key events are used because
    // QLineEdit::setText() would go past the validator and would not count as an edit by the user.
    void enter(const QString& text)
    {
        QLineEdit* edit = input()->spinBox()->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Hands the widget an answer it may not have asked for, past the management and without
    // touching the device. The slot is called by name, and the direct connection means it has
    // finished when this returns, so the display can be compared at once.
    void answer(int id, int subId, const CComVariant& value, int code)
    {
        CAppParamVal foreign(CComParamVal(id, subId, value, code));
        QMetaObject::invokeMethod(widget, "slotCheckResponseParam", Qt::DirectConnection, Q_ARG(CAppParamVal, foreign));
    }

    // Declared before the tab so that it is destroyed after it: members go in reverse order, and
    // the widget was built on a raw pointer to this definition.
    std::unique_ptr<CAppStorageParameter> parameter;
    FakeDynamicTab tab;
    PairFakeManagement management;
    CGuiAbstractWidget* widget = nullptr;
    int index = -1;
};

CComVariant u16(quint32 v) { return CComVariant(v, CComVariant::uint16); }
CComVariant s16(qint32 v) { return CComVariant(v, CComVariant::sint16); }

class DoubleFields : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registered by name before any widget exists, as Qt needs this for a type that travels
        // through queued signals.
        qRegisterMetaType<CAppParamVal>("CAppParamVal");
        testTextsClear();
    }
};

TEST_F(DoubleFields, HalvesCombineWithScaleAndDecimalsForSignedAndUnsignedTypes)
{
    // The expected text is (high * 65536 + low) * scale, with the low half always taken as
    // unsigned 16 bits. So 1 and 0x86A0 give 65536 + 34464 = 100000. For signed types only the
    // high half carries the sign: -1 and -12345 give -65536 + 53191 = -12345, shown as -123.45 at
    // scale 0.01. Of the uint32 halves 65537 and 65538 the low 16 bits count, 1 and 2, which again
    // makes 65538.
    const struct {
        const char* name;
        CComVariant::E_Type type;
        double scale;
        int decimals;
        CComVariant high;
        CComVariant low;
        const char* shown;
    } cases[] = {
        {"1:2", CComVariant::uint16, 1.0, 0, u16(1), u16(2), "65538"},
        {"1:0x86A0", CComVariant::uint16, 1.0, 0, u16(1), u16(0x86A0), "100000"},
        {"unsigned top bit", CComVariant::uint16, 1.0, 0, u16(0x8000), u16(0), "2147483648"},
        {"unsigned all ones", CComVariant::uint16, 1.0, 0, u16(0xFFFF), u16(0xFFFF), "4294967295"},
        {"signed all ones", CComVariant::sint16, 1.0, 0, s16(-1), s16(-1), "-1"},
        {"signed top bit", CComVariant::sint16, 1.0, 0, s16(-32768), s16(0), "-2147483648"},
        {"uint32 halves keep 16 bits", CComVariant::uint32, 1.0, 0, CComVariant(quint32(65537), CComVariant::uint32),
         CComVariant(quint32(65538), CComVariant::uint32), "65538"},
        {"scale 0.01, 2 decimals", CComVariant::uint16, 0.01, 2, u16(0), u16(12345), "123.45"},
        {"signed scale 0.01", CComVariant::sint16, 0.01, 2, s16(-1), s16(-12345), "-123.45"},
        {"scale 0.5, 1 decimal", CComVariant::uint16, 0.5, 1, u16(1), u16(0), "32768.0"},
        {"scale 0 reads as 1", CComVariant::uint16, 0.0, 2, u16(0), u16(7), "7.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int kind : {e_wt_DoubleParameterOutputField, e_wt_DoubleParameterInputField}) {
            SCOPED_TRACE(kind);
            // A new rig for each kind and case keeps the request count at one and leaves no text
            // from the case before.
            PairRig rig(kind, pairParameter(c.type, c.scale, c.decimals));
            rig.poll(c.high, c.low);
            // The partner was asked for once, and its answer came within the
            // hand-over: no event loop has run.
            ASSERT_EQ(rig.management.checks.size(), 1);
            // The request names the next id with the same sub-id, and its value already has the
            // data type of the pair.
            EXPECT_EQ(rig.management.checks.front().getId(), kPairId + 1);
            EXPECT_EQ(rig.management.checks.front().getSubId(), kPairSubId);
            EXPECT_EQ(rig.management.checks.front().getValue().getType(), c.type);
            EXPECT_EQ(kind == e_wt_DoubleParameterOutputField ? rig.outputText() : rig.inputText(), c.shown);
            EXPECT_TRUE(rig.management.writes.isEmpty()); // showing never sends
        }
    }
}

TEST_F(DoubleFields, EnteredValueIsSplitIntoTwoWritesUpperHalfFirstAndTheLowerReadBack)
{
    // The entered value is divided by the scale and then cut into 16-bit halves. 3000000000 is
    // 0xB2D05E00, so 0xB2D0 goes first and 0x5E00 second; -2 is 0xFFFFFFFE, which gives -1 and -2
    // as signed halves. With scale 0.1 neither 12.3 nor the scale has an exact binary form, yet
    // exactly 123 has to come out.
    const struct {
        const char* name;
        CComVariant::E_Type type;
        double scale;
        int decimals;
        const char* entered;
        CComVariant high;
        CComVariant low;
    } cases[] = {
        {"100000", CComVariant::uint16, 1.0, 0, "100000", u16(1), u16(34464)},
        {"unsigned above 2^31", CComVariant::uint16, 1.0, 0, "3000000000", u16(0xB2D0), u16(0x5E00)},
        {"signed -2", CComVariant::sint16, 1.0, 0, "-2", s16(-1), s16(-2)},
        {"scale 0.5: 12.5 is 25", CComVariant::uint16, 0.5, 1, "12.5", u16(0), u16(25)},
        {"scale 0.1: 12.3 is 123", CComVariant::uint16, 0.1, 1, "12.3", u16(0), u16(123)},
        {"scale 0 reads as 1", CComVariant::uint16, 0.0, 0, "65536", u16(1), u16(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PairRig rig(e_wt_DoubleParameterInputField, pairParameter(c.type, c.scale, c.decimals));
        // The field needs its own value before it accepts an entry; without this poll the entry
        // would be reported as an unexpected value and nothing written. The zeros have the type of
        // the pair.
        rig.poll(c.type == CComVariant::sint16 ? s16(0) : u16(0), c.type == CComVariant::sint16 ? s16(0) : u16(0));
        // The poll has left one request for the lower half. It is dropped so that the count
        // further down covers the read-back alone.
        rig.management.checks.clear();
        WidgetReportRecorder reports;
        rig.enter(QString::fromLatin1(c.entered));
        // This has to be fatal, since the at() calls below would read past the end of a shorter
        // list.
        ASSERT_EQ(rig.management.writes.size(), 2);
        EXPECT_EQ(rig.management.writes.at(0).getId(), kPairId);
        EXPECT_EQ(rig.management.writes.at(0).getSubId(), kPairSubId);
        EXPECT_EQ(rig.management.writes.at(0).getValue(), c.high) << rig.management.writes.at(0).getValue().toText().toStdString();
        EXPECT_EQ(rig.management.writes.at(1).getId(), kPairId + 1);
        EXPECT_EQ(rig.management.writes.at(1).getSubId(), kPairSubId);
        EXPECT_EQ(rig.management.writes.at(1).getValue(), c.low) << rig.management.writes.at(1).getValue().toText().toStdString();
        EXPECT_EQ(rig.management.writes.at(1).getWidgetIndex(), rig.index);
        // The lower half is read back after the writes.
        ASSERT_EQ(rig.management.checks.size(), 1);
        EXPECT_EQ(rig.management.checks.front().getId(), kPairId + 1);
        EXPECT_TRUE(reports.reports.empty());
    }
}

TEST_F(DoubleFields, OwnValueRequestsThePartnerAndItsAnswerArrivesInsideTheEmit)
{
    PairRig rig(e_wt_DoubleParameterOutputField, pairParameter(CComVariant::uint16));
    int answersDuringEmit = 0;
    // The lambda runs whenever the management answers. The count is compared right after poll(),
    // with no event loop in between, so an answer delivered through the event queue would leave it
    // at 0 and fail the test.
    QObject::connect(&rig.management, &PairFakeManagement::signalCheckResponseParam, [&] { ++answersDuringEmit; });
    rig.poll(u16(0x0001), u16(0x86A0));
    EXPECT_EQ(answersDuringEmit, 1);
    EXPECT_EQ(rig.outputText(), "100000");
}

// Bad input for the three kinds: what reaches the device and what is
// reported, once each (a text input's refused text is said beside the
// field, with no report).
TEST_F(DoubleFields, BadInputSendsNothingItShouldNotAndIsReportedOnce)
{
    // `make` is a function and not a finished rig, so that the widget is built while the recorder
    // is listening and reports from construction count too. `reported` is compared as a whole,
    // which checks the number and the order of the codes as well as their values.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<PairRig>()> make;
        std::function<void(PairRig&)> act;
        int writes;
        std::vector<int> reported;
        const char* shown; // text of the value element afterwards, nullptr: not checked
    };
    // The outer lambda takes the settings and returns the builder. The builder captures them by
    // value, because the outer arguments are gone by the time the loop calls it.
    const auto output = [](CComVariant::E_Type type = CComVariant::uint16) {
        return [type] { return std::make_unique<PairRig>(e_wt_DoubleParameterOutputField, pairParameter(type)); };
    };
    // The minimum is 0 here, not the -1e12 of the other builders, and `maximum` lets a case put a
    // device value above the limit.
    const auto input = [](bool writable = true, double maximum = 1e12) {
        return [writable, maximum] {
            return std::make_unique<PairRig>(e_wt_DoubleParameterInputField,
                                             pairParameter(CComVariant::uint16, 1.0, 0, 0, maximum, writable));
        };
    };
    // The address kind is built here too, and typeText() reaches its line edit through the same
    // CGuiWidgetTextInput cast.
    const auto text = [](CComVariant::E_Type type, bool writable = true, int kind = e_wt_TextInput) {
        return [type, writable, kind] {
            return std::make_unique<PairRig>(kind, pairParameter(type, 1.0, 0, -1e12, 1e12, writable));
        };
    };
    // Return commits, and then the focus moves to the empty cell, which is a second occasion to
    // commit. A case that expects one write therefore also shows that the loss of focus does not
    // send the text again.
    const auto typeText = [](PairRig& rig, const QString& typed) {
        auto* edit = static_cast<CGuiWidgetTextInput*>(rig.widget)->lineEdit();
        edit->setFocus();
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        rig.tab.widgetAt(0)->setFocusPolicy(Qt::StrongFocus);
        rig.tab.widgetAt(0)->setFocus();
        QApplication::processEvents();
    };
    // Most cases first poll a good value, so that the text afterwards tells whether the bad input
    // changed it. A failed lower read keeps 65538 and does not mix the new upper half 3 with the
    // old lower half 2, while a failed own read shows the marker. The refused second write still
    // counts as 2 writes, since the management records the attempt. With scale 0 and a maximum of
    // 100 the entry 70 is accepted, which fits a scale of 1.
    const Case cases[] = {
        {"output: answer for another id", output(),
         [](PairRig& r) { r.poll(u16(1), u16(2)); r.answer(kPairId + 2, kPairSubId, u16(9), 0); r.answer(kPairId, kPairSubId, u16(9), 0); },
         0, {}, "65538"},
        {"output: answer for another sub-id", output(),
         [](PairRig& r) { r.poll(u16(1), u16(2)); r.answer(kPairId + 1, kPairSubId + 1, u16(9), 0); }, 0, {}, "65538"},
        {"output: answer with an error code", output(),
         [](PairRig& r) { r.poll(u16(1), u16(2)); r.answer(kPairId + 1, kPairSubId, u16(0), 0x105); }, 0, {}, "65538"},
        {"output: failed partner read keeps the text", output(),
         [](PairRig& r) { r.poll(u16(1), u16(2)); r.management.failedReads.insert(kPairId + 1); r.poll(u16(3), u16(4)); },
         0, {}, "65538"},
        {"output: failed own read", output(),
         [](PairRig& r) { r.poll(u16(1), u16(2)); r.poll(CComVariant(), CComVariant(), 0x105); }, 0, {}, "#####"},
        {"output: unknown data type", output(CComVariant::float32),
         [](PairRig& r) { r.poll(CComVariant(1.0, CComVariant::float32), CComVariant(2.0, CComVariant::float32)); },
         0, {TOOL_ERROR_GUI_UNEXPECTED_VALUE}, "#####"},
        {"input: answers for another id or with an error", input(),
         [](PairRig& r) { r.poll(u16(0), u16(5)); r.answer(kPairId + 2, kPairSubId, u16(9), 0); r.answer(kPairId + 1, kPairSubId, u16(7), 0x105); },
         0, {}, "5"},
        {"input: answer while the user types", input(),
         [](PairRig& r) {
             r.poll(u16(0), u16(5));
             auto* edit = r.input()->spinBox()->lineEdit();
             edit->setFocus();
             // The selection makes "42" replace the shown 5. No Return follows, so the field is
             // still being edited when the answer comes.
             edit->selectAll();
             QTest::keyClicks(edit, "42");
             r.answer(kPairId + 1, kPairSubId, u16(6), 0);
             EXPECT_EQ(r.input()->lowWord().getValue().toUint32(), 6u); // stored, not shown
         },
         0, {}, "42"},
        {"input: value entered before the own value arrived", input(), [](PairRig& r) { r.enter("100000"); },
         0, {TOOL_ERROR_GUI_UNEXPECTED_VALUE}, nullptr},
        {"input: read-only pair", input(false),
         [](PairRig& r) { r.poll(u16(0), u16(5)); r.enter("100000"); }, 0, {TOOL_ERROR_GUI_NOT_WRITEABLE}, "5"},
        {"input: text that does not convert", input(),
         [](PairRig& r) { r.poll(u16(0), u16(5)); r.enter("-"); }, 0, {}, "5"},
        {"input: device above the limit shows as it is", input(true, 10),
         [](PairRig& r) { r.poll(u16(0), u16(50)); }, 0, {}, "50"},
        {"input: second write refused", input(),
         [](PairRig& r) { r.poll(u16(0), u16(5)); r.management.refused.insert(kPairId + 1); r.enter("100000"); },
         2, {TOOL_ERROR_GUI_UNEXPECTED_VALUE}, nullptr},
        {"input: scale 0", [] { return std::make_unique<PairRig>(e_wt_DoubleParameterInputField, pairParameter(CComVariant::uint16, 0.0, 0, 0, 100)); },
         [](PairRig& r) { r.poll(u16(0), u16(5)); r.enter("70"); }, 2, {}, nullptr},
        {"text: Return followed by the loss of focus", text(CComVariant::uint16),
         [&](PairRig& r) { typeText(r, "12"); }, 1, {}, nullptr},
        {"text: intermediate address", text(CComVariant::uint32, true, e_wt_EthernetInput),
         [&](PairRig& r) { typeText(r, "192.168"); }, 0, {}, nullptr},
        {"text: invalid address", text(CComVariant::uint32, true, e_wt_EthernetInput),
         [&](PairRig& r) { typeText(r, "192.168.300.1"); }, 0, {}, nullptr},
        {"text: address into a uint16", text(CComVariant::uint16, true, e_wt_EthernetInput),
         [&](PairRig& r) { typeText(r, "10.0.0.1"); }, 0, {}, nullptr},
        {"text: hour 24 does not convert", text(CComVariant::tim96),
         [&](PairRig& r) { typeText(r, "2026-12-16 24:00:00"); }, 0, {}, nullptr},
        {"text: number beyond its type", text(CComVariant::uint16),
         [&](PairRig& r) { typeText(r, "99999999"); }, 0, {}, nullptr},
        {"text: string of 248", text(CComVariant::vector),
         [&](PairRig& r) { typeText(r, QString(248, QLatin1Char('z'))); }, 0, {}, nullptr},
        {"text: unknown data type", text(CComVariant::struct_event),
         [&](PairRig& r) { typeText(r, "1"); }, 0, {TOOL_ERROR_GUI_UNEXPECTED_VALUE}, nullptr}, // when built
        {"text: read-only parameter", text(CComVariant::uint16, false),
         [&](PairRig& r) { typeText(r, "12"); }, 0, {TOOL_ERROR_GUI_NOT_WRITEABLE}, nullptr},
        {"text: focus leaves with the window, then Return", text(CComVariant::uint16),
         [](PairRig& r) {
             auto* edit = static_cast<CGuiWidgetTextInput*>(r.widget)->lineEdit();
             edit->setFocus();
             QTest::keyClicks(edit, "56");
             // Here the focus is lost because the whole window becomes inactive, not because the
             // user moved to another cell. The unfinished "56" must not be sent then; it stays in
             // the field until the Return below writes it once.
             QApplication::setActiveWindow(nullptr);
             QApplication::processEvents();
             EXPECT_TRUE(r.management.writes.isEmpty());
             QApplication::setActiveWindow(&r.tab);
             edit->setFocus();
             QTest::keyClick(edit, Qt::Key_Return);
         },
         1, {}, nullptr},
        {"text: answer while the user edits", text(CComVariant::uint16),
         [](PairRig& r) {
             auto* edit = static_cast<CGuiWidgetTextInput*>(r.widget)->lineEdit();
             edit->setFocus();
             QTest::keyClicks(edit, "34");
             // The text is typed but not committed, so the polled 99 must not overwrite "34".
             r.poll(u16(99), u16(0));
         },
         0, {}, "34"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rig and the codes live outside the inner block because they are still needed once
        // the recorder has gone: the codes are copied out of it, and the widget is read for its
        // text.
        std::unique_ptr<PairRig> rig;
        std::vector<int> codes;
        {
            WidgetReportRecorder reports;
            rig = c.make();
            c.act(*rig);
            for (const auto& r : reports.reports)
                codes.push_back(r.code);
        }
        EXPECT_EQ(rig->management.writes.size(), c.writes);
        EXPECT_EQ(codes, c.reported);
        if (c.shown) {
            QString shown;
            // The kind decides which cast is valid. The last branch takes the remaining kinds,
            // text and address input, which share one class.
            if (rig->widget->getWidgetType() == e_wt_DoubleParameterOutputField)
                shown = rig->outputText();
            else if (rig->widget->getWidgetType() == e_wt_DoubleParameterInputField)
                shown = rig->inputText();
            else
                shown = static_cast<CGuiWidgetTextInput*>(rig->widget)->lineEdit()->text();
            EXPECT_EQ(shown, c.shown);
        }
    }
}
} // namespace
