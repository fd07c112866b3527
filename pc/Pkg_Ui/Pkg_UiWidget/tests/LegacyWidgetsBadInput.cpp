// Bad input to the widgets of the older generators, one table: definition
// types the widgets refuse, values a box cannot show or of a type it does
// not take, a connection that fails while a widget is built, read-only
// parameters, failed reads and input locked. Each case reports what it
// should once, and writes nothing the user did not set.
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetVlCapacitor.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetVlTimerOutput.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleTimerCalvex.h"

#include "LegacyWidgetsRig.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "testsupport/TestTextCatalog.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace {
using namespace AppWidgetType;

// Widgets whose first connection fails.
class TimerFailingConnection : public C_UiWidgetModuleTimerCalvex
{
public:
    // A virtual call made while the base constructor runs stays in the base class, so the override
    // below is reached only by connections made once the object is complete, for instance during
    // initialize().
    explicit TimerFailingConnection(int kind) : C_UiWidgetModuleTimerCalvex(nullptr, kind) {}

protected:
    bool connectElement(const QObject* sender, const char* signal, const char* method) override
    {
        // The counter goes from 0 to 1 on the first call, which returns false without connecting
        // anything. Later calls pass through to the base class and connect for real, so a single
        // signal of the widget stays dead.
        if (++m_calls == 1)
            return false;
        return C_UiWidgetModuleTimerCalvex::connectElement(sender, signal, method);
    }

private:
    int m_calls = 0;
};

// The same probe for the capacitor widget. Its first connection is that of box 0, as the case that
// uses it shows: a choice in box 0 sends nothing, one in box 1 does.
class CapacitorFailingConnection : public CGuiWidgetVlCapacitor
{
protected:
    bool connectElement(const QObject* sender, const char* signal, const char* method) override
    {
        if (++m_calls == 1)
            return false;
        return CGuiWidgetVlCapacitor::connectElement(sender, signal, method);
    }

private:
    int m_calls = 0;
};

// The cast is not checked at run time, so a case may use it only when its rig was made with a
// timer kind. The 5-byte timer and the VL timer are both handled through this class.
C_UiWidgetModuleTimerCalvex* badTimerOf(const LegacyRig& rig)
{
    return static_cast<C_UiWidgetModuleTimerCalvex*>(rig.widget);
}
// Unchecked like the cast above: only for rigs that hold a capacitor widget.
CGuiWidgetVlCapacitor* badCapacitorOf(const LegacyRig& rig) { return static_cast<CGuiWidgetVlCapacitor*>(rig.widget); }

CComVariant badU32(quint32 v) { return CComVariant(v, CComVariant::uint32); }

// One row of the table. The loop builds the rig with make, drives it with act, and then compares
// what the rig recorded with code, text and written.
struct LegacyBadCase {
    const char* name;
    // A function instead of a finished rig, so that the widget is built inside the loop, where an
    // exception is caught and where no other rig's window competes for the focus.
    std::function<std::unique_ptr<LegacyRig>()> make;
    // An ASSERT in here leaves just this function; the checks of the loop still run afterwards.
    std::function<void(LegacyRig&)> act; // may check more itself
    // A nonzero code asks for exactly one report, so a case that repeats its bad input also checks
    // that the repeats stay silent.
    int code;                            // reported, 0: nothing
    const char* text;                    // in the report, if any
    std::vector<quint32> written;        // values sent, in order
};

// Id 60 is the id of the definition. The fields of the VL timer send under ids of their own: its
// milliseconds go out as 43 although the definition says 60.
std::unique_ptr<LegacyRig> badRig(int kind, CComVariant::E_Type type, bool writable = true, int id = 60)
{
    return std::make_unique<LegacyRig>(kind, legacyParameter(id, type, writable));
}

TEST(LegacyWidgetsBadInput, EachCaseIsReportedOnceAndWritesOnlyWhatTheUserSet)
{
    qRegisterMetaType<CAppParamVal>("CAppParamVal");
    testTextsClear();
    const LegacyBadCase cases[] = {
        {"timer setting of a signed type: reported, the button toggles, nothing sent",
         [] { return badRig(e_wt_5ByteTimer, CComVariant::sint32); },
         [](LegacyRig& r) {
             // The click toggles the checkable button before the widget finds that the value
             // cannot be sent. The button therefore stays checked while the list of sent values is
             // empty.
             QTest::mouseClick(badTimerOf(r)->timerButton(), Qt::LeftButton);
             EXPECT_TRUE(badTimerOf(r)->timerButton()->isChecked());
         },
         TOOL_ERROR_GUI_UNEXPECTED_VALUE, "must be an unsigned int type but it seems to be", {}},
        {"VL timer setting of a float type",
         [] { return badRig(e_wt_VlTimer, CComVariant::float32); },
         [](LegacyRig& r) { QTest::mouseClick(badTimerOf(r)->timerButton(), Qt::LeftButton); },
         TOOL_ERROR_GUI_UNEXPECTED_VALUE, "The data type of parameter 41 must be", {}},
        {"5-byte times of type uint8",
         [] { return badRig(e_wt_5ByteTimer, CComVariant::uint8); },
         [](LegacyRig& r) { LegacyRig::type(badTimerOf(r)->hoursField(), "5"); },
         TOOL_ERROR_GUI_UNEXPECTED_VALUE, "It needs to be uint16. Check the device visualization file.", {}},
        {"VL hours of type uint16 refused, milliseconds still sent in it",
         [] { return badRig(e_wt_VlTimer, CComVariant::uint16); },
         [](LegacyRig& r) {
             // The hours are refused first and account for the one report. That refusal must not
             // block the next field, so 250 still goes out, in the uint16 of the definition.
             LegacyRig::type(badTimerOf(r)->hoursField(), "5");
             LegacyRig::type(badTimerOf(r)->millisecondsField(), "250");
             // Stops here if nothing was sent, since reading sent[0] of an empty vector is
             // undefined.
             ASSERT_EQ(r.sent.size(), 1u);
             EXPECT_EQ(r.sent[0].getId(), 43);
             EXPECT_EQ(r.sent[0].getValue().getType(), CComVariant::uint16);
         },
         TOOL_ERROR_GUI_UNEXPECTED_VALUE, "It needs to be uint32.", {250}},
        {"capacitor value of type uint8: no box changes",
         [] { return badRig(e_wt_VlCapacitor, CComVariant::uint32); },
         [](LegacyRig& r) {
             // Puts 1 in each byte, so box 0 stands at index 1. The refused values that follow
             // carry 3, and a box that took one of them would move visibly.
             r.show(badU32(0x01010101));
             // Three uint8 values and then a sint32 one, yet one report is expected for all four:
             // the widget does not report a refused type again, not even when the next wrong type
             // is a different one.
             for (int i = 0; i < 3; ++i)
                 r.show(CComVariant(quint32(3), CComVariant::uint8));
             r.show(CComVariant(qint32(3), CComVariant::sint32));
             EXPECT_EQ(badCapacitorOf(r)->comboBox(0)->currentIndex(), 1);
         },
         TOOL_ERROR_GUI_UNEXPECTED_VALUE, "Unsupported data type!", {}},
        {"capacitor bytes no box can show, then a choice",
         [] { return badRig(e_wt_VlCapacitor, CComVariant::uint32); },
         [](LegacyRig& r) {
             // Box 0 belongs to the lowest byte, here 0xFC, and box 3 to the highest, 0xFF. None
             // of the four codes has an entry, and index -1 is how a combo box shows that nothing
             // is selected.
             r.show(badU32(0xFFFEFDFC));
             for (int i = 0; i < 4; ++i)
                 EXPECT_EQ(badCapacitorOf(r)->comboBox(i)->currentIndex(), -1);
             // Index 3 replaces the second lowest byte, 0xFD, so 0xFFFEFDFC becomes 0xFFFE03FC.
             // The other bytes must come from the device's word, because their boxes stand at -1
             // and have nothing to give.
             badCapacitorOf(r)->comboBox(1)->setCurrentIndex(3);
         },
         0, nullptr, {0xFFFE03FC}},
        {"capacitor choice before the device's word is known",
         [] { return badRig(e_wt_VlCapacitor, CComVariant::uint32); },
         [](LegacyRig& r) { badCapacitorOf(r)->comboBox(0)->setCurrentIndex(4); }, 0, nullptr, {}},
        {"timer output of a uint16 definition: 00:00:00 on every value",
         [] { return badRig(e_wt_VlTimerOutput, CComVariant::uint16); },
         [](LegacyRig& r) {
             for (int i = 0; i < 3; ++i) {
                 r.show(CComVariant(quint32(0x0203), CComVariant::uint16));
                 EXPECT_EQ(static_cast<CGuiWidgetVlTimerOutput*>(r.widget)->timeLabel()->text(), "00:00:00");
             }
         },
         TOOL_ERROR_GUI_UNEXPECTED_VALUE, "Unknown data type!", {}},
        {"timer output without parameter",
         [] { return std::make_unique<LegacyRig>(e_wt_VlTimerOutput, nullptr); },
         [](LegacyRig& r) {
             // 66051 is 0x010203, a good value with code 0. The label keeps its placeholder
             // because the widget has no definition to read the value with.
             r.show(badU32(66051));
             EXPECT_EQ(static_cast<CGuiWidgetVlTimerOutput*>(r.widget)->timeLabel()->text(), "#####");
         },
         0, nullptr, {}},
        {"timer connection fails while built: reported, the widget goes on",
         [] {
             // The rig's constructor for a ready widget calls initialize() itself. Its recorder is
             // the first member and so exists before that call, which lets a report made during
             // the set-up be counted.
             return std::make_unique<LegacyRig>(new TimerFailingConnection(e_wt_5ByteTimer),
                                                legacyParameter(60, CComVariant::uint16));
         },
         [](LegacyRig& r) {
             QTest::mouseClick(badTimerOf(r)->timerButton(), Qt::LeftButton); // the failed one
             LegacyRig::type(badTimerOf(r)->minutesField(), "7");
         },
         TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, nullptr, {7}},
        {"capacitor connection fails while built: reported, the widget goes on",
         [] {
             return std::make_unique<LegacyRig>(new CapacitorFailingConnection(),
                                                legacyParameter(60, CComVariant::uint32));
         },
         [](LegacyRig& r) {
             // The device's word has to be known first, since a choice made before it sends
             // nothing.
             r.show(badU32(0));
             // Box 0 moves to 1 on the screen, but the widget is not told and sends nothing. The
             // next choice sends 0x0201 and not 0x0200, so the word is put together from what the
             // boxes show at that moment.
             badCapacitorOf(r)->comboBox(0)->setCurrentIndex(1); // unconnected
             badCapacitorOf(r)->comboBox(1)->setCurrentIndex(2);
         },
         TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, nullptr, {0x0201}},
        {"read-only timer: the button shows the device's setting again",
         [] { return badRig(e_wt_5ByteTimer, CComVariant::uint16, false); },
         [](LegacyRig& r) {
             // The device's 2 shows as an unchecked button and pulse index 1. The click checks the
             // button before the write is refused, so the widget has to go back to the last value
             // it was shown.
             r.show(CComVariant(quint32(2), CComVariant::uint16));
             QTest::mouseClick(badTimerOf(r)->timerButton(), Qt::LeftButton);
             EXPECT_FALSE(badTimerOf(r)->timerButton()->isChecked());
             EXPECT_EQ(badTimerOf(r)->pulseComboBox()->currentIndex(), 1);
         },
         TOOL_ERROR_GUI_NOT_WRITEABLE, nullptr, {}},
        {"read-only timer: a typed time",
         [] { return badRig(e_wt_VlTimer, CComVariant::uint32, false); },
         [](LegacyRig& r) { LegacyRig::type(badTimerOf(r)->secondsField(), "9"); }, TOOL_ERROR_GUI_NOT_WRITEABLE,
         nullptr, {}},
        {"read-only capacitor: the box shows the device's code again",
         [] { return badRig(e_wt_VlCapacitor, CComVariant::uint32, false); },
         [](LegacyRig& r) {
             r.show(badU32(0x05));
             // Going back from 2 to 5 changes the index once more. That change must not start
             // another write, or a second report would break the expected count of one.
             badCapacitorOf(r)->comboBox(0)->setCurrentIndex(2);
             EXPECT_EQ(badCapacitorOf(r)->comboBox(0)->currentIndex(), 5);
         },
         TOOL_ERROR_GUI_NOT_WRITEABLE, nullptr, {}},
        {"failed read of the timer setting: nothing shown, nothing asked for",
         [] { return badRig(e_wt_5ByteTimer, CComVariant::uint16); },
         [](LegacyRig& r) {
             // The record carries a value along with its error code, so the widget has to look at
             // the code before it uses the value.
             r.show(CComVariant(quint32(3), CComVariant::uint16), 0x185);
             EXPECT_FALSE(badTimerOf(r)->timerButton()->isChecked());
             // The rig notes a request before it looks for an answer, so one would be seen here
             // although `device` is empty.
             EXPECT_TRUE(r.requests.empty());
         },
         0, nullptr, {}},
        {"failed read of the capacitor word: the boxes stay",
         [] { return badRig(e_wt_VlCapacitor, CComVariant::uint32); },
         [](LegacyRig& r) {
             r.show(badU32(0x0102));
             // Box 0 stands at 2 from the good word. Had the failed word been used, it would show
             // 7.
             r.show(badU32(0x0707), 0x185);
             EXPECT_EQ(badCapacitorOf(r)->comboBox(0)->currentIndex(), 2);
         },
         0, nullptr, {}},
        {"input locked: neither timer nor capacitor writes",
         [] { return badRig(e_wt_VlCapacitor, CComVariant::uint32); },
         [](LegacyRig& r) {
             // Without a known word the choice would send nothing anyway, and the case would pass
             // even if the lock had no effect.
             r.show(badU32(0));
             r.widget->setEditState(false);
             badCapacitorOf(r)->comboBox(0)->setCurrentIndex(2);
         },
         0, nullptr, {}},
        {"timer locked",
         [] { return badRig(e_wt_VlTimer, CComVariant::uint32); },
         [](LegacyRig& r) {
             // No value is shown first, because a timer field sends without one, as the minutes
             // typed in the failed-connection case do. The lock is what holds the writes back.
             r.widget->setEditState(false);
             QTest::mouseClick(badTimerOf(r)->timerButton(), Qt::LeftButton);
             LegacyRig::type(badTimerOf(r)->hoursField(), "3");
         },
         0, nullptr, {}},
    };
    for (const LegacyBadCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<LegacyRig> r;
        // If make throws, the pointer stays null and the next check ends the test before it is
        // used.
        EXPECT_NO_THROW(r = c.make());
        ASSERT_TRUE(r);
        c.act(*r);
        // Takes the focus from the last field before anything is compared. A field that sent its
        // value again on losing the focus would show up as an extra entry.
        r->leaveFields();
        std::vector<quint32> written;
        for (const CAppParamVal& value : r->sent)
            written.push_back(value.getValue().toUint32());
        EXPECT_EQ(written, c.written);
        if (c.code == 0) {
            // The message is evaluated only when the check fails, so front() is not called on an
            // empty list.
            EXPECT_TRUE(r->recorder.reports.empty()) << r->recorder.reports.front().details.toStdString();
            continue;
        }
        ASSERT_EQ(r->recorder.reports.size(), 1u);
        EXPECT_EQ(r->recorder.reports[0].code, c.code);
        if (c.text)
            EXPECT_TRUE(r->recorder.reports[0].details.contains(QString::fromLatin1(c.text)))
                << r->recorder.reports[0].details.toStdString();
    }
}
} // namespace
