// The timer widget of the older generators in both modes: a shown setting
// puts the button and the pulse box and asks for both time parameters; the
// user's button and pulse choice write the setting; typed times are packed
// into the two time parameters for each protocol family and data type, and
// answers are unpacked into the fields, a field the user works in staying.
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleTimerCalvex.h"

#include "LegacyWidgetsRig.h"
#include "testsupport/TestTextCatalog.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace {
using namespace AppWidgetType;

class TimerWidget : public ::testing::Test
{
protected:
    // The button text names what a click will do, so "Timer off" belongs to a running timer and
    // "Timer on" to a stopped one. The tests compare with these texts, which is why the catalog is
    // refilled before each of them.
    void SetUp() override
    {
        testTextsClear();
        testTextsSet(QStringLiteral("HFPLASMA_TIMER_ON"), QStringLiteral("Timer on"));
        testTextsSet(QStringLiteral("HFPLASMA_TIMER_OFF"), QStringLiteral("Timer off"));
        testTextsSet(QStringLiteral("MFPLASMA_TIMER_EXPANDING"), QStringLiteral("expanding"));
        testTextsSet(QStringLiteral("MFPLASMA_TIMER_REDUCING"), QStringLiteral("reducing"));
        testTextsSet(QStringLiteral("MFPLASMA_TIMER_PULSE_DIAL"), QStringLiteral("Pulse"));
        testTextsSet(QStringLiteral("UNIT_HOUR"), QStringLiteral("h"));
    }
};

// The cast is unchecked: the rig must have been built with e_wt_5ByteTimer or e_wt_VlTimer.
C_UiWidgetModuleTimerCalvex* timerWidgetOf(const LegacyRig& rig)
{
    return static_cast<C_UiWidgetModuleTimerCalvex*>(rig.widget);
}

CComVariant timerU32(quint32 v) { return CComVariant(v, CComVariant::uint32); }

TEST_F(TimerWidget, ShownSettingsPutButtonAndPulseBoxAndAskForBothTimes)
{
    const struct {
        int kind;
        // Bit 0 is the timer state and bit 1 the pulse mode: 3 is on and reducing, 2 is off and
        // reducing. 0xF1 has bit 0 set and bit 1 clear, so it reads as on and expanding. In the VL
        // mode bit 1 has nothing to show it.
        quint32 settings;
        bool on;
        int pulse; // -1: no pulse box
    } cases[] = {
        {e_wt_5ByteTimer, 0, false, 0},
        {e_wt_5ByteTimer, 1, true, 0},
        {e_wt_5ByteTimer, 2, false, 1},
        {e_wt_5ByteTimer, 3, true, 1},
        {e_wt_5ByteTimer, 0xF1, true, 0}, // other bits ignored
        {e_wt_VlTimer, 0, false, -1},
        {e_wt_VlTimer, 1, true, -1},
        {e_wt_VlTimer, 3, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("kind %1 settings %2").arg(c.kind).arg(c.settings).toStdString());
        LegacyRig rig(c.kind, legacyParameter(900, CComVariant::uint16));
        C_UiWidgetModuleTimerCalvex* timer = timerWidgetOf(rig);
        rig.show(CComVariant(c.settings, CComVariant::uint16));
        EXPECT_EQ(timer->timerButton()->isChecked(), c.on);
        EXPECT_EQ(timer->timerButton()->text(), c.on ? "Timer off" : "Timer on");
        if (c.pulse < 0) {
            EXPECT_EQ(timer->pulseComboBox(), nullptr);
        } else {
            EXPECT_EQ(timer->pulseComboBox()->currentIndex(), c.pulse);
            EXPECT_EQ(timer->pulseComboBox()->currentText(), c.pulse ? "reducing" : "expanding");
        }
        // Putting the button and the box from a device value must not take the route of a user's
        // choice, or each poll would answer itself with a write.
        EXPECT_TRUE(rig.sent.empty()) << "a shown setting is written back";
        // Two requests of fixed ids, whatever the definition's id.
        const bool fiveByte = c.kind == e_wt_5ByteTimer;
        // The count is asserted first because the checks below index both entries. The 5-byte mode
        // asks for 73 and 74, the VL mode for 42 and 43; in both modes the first request has
        // sub-id 3 and the second sub-id 2.
        ASSERT_EQ(rig.requests.size(), 2u);
        EXPECT_EQ(rig.requests[0].getId(), fiveByte ? 73 : 42);
        EXPECT_EQ(rig.requests[0].getSubId(), 3);
        EXPECT_EQ(rig.requests[1].getId(), fiveByte ? 74 : 43);
        EXPECT_EQ(rig.requests[1].getSubId(), 2);
        // A request brings no value, which shows in its data type none.
        for (const CAppParamVal& request : rig.requests)
            EXPECT_EQ(request.getDataType(), CComVariant::none);
        EXPECT_TRUE(rig.recorder.reports.empty());
    }
}

TEST_F(TimerWidget, AButtonWithTheFocusKeepsItsStateWhileTheTimesAreStillAskedFor)
{
    LegacyRig rig(e_wt_5ByteTimer, legacyParameter(900, CComVariant::uint16));
    C_UiWidgetModuleTimerCalvex* timer = timerWidgetOf(rig);
    // The focus marks the button as in use, so the shown 3 does not check it. The guard works for
    // each control by itself: the pulse box takes its part of the same setting, and both requests
    // still go out.
    timer->timerButton()->setFocus();
    rig.show(CComVariant(quint32(3), CComVariant::uint16));
    EXPECT_FALSE(timer->timerButton()->isChecked());
    EXPECT_EQ(timer->pulseComboBox()->currentIndex(), 1) << "the box has no focus";
    EXPECT_EQ(rig.requests.size(), 2u);
}

TEST_F(TimerWidget, ButtonAndPulseChoiceWriteTheSetting)
{
    const struct {
        int kind;
        CComVariant::E_Type type;
        // With -1 the box is left alone: in the 5-byte mode it stays at index 0, and in the VL
        // mode there is none.
        int pulse;       // chosen before the button, -1: none
        // The write goes to a fixed id of the mode, 72 or 41, and not to the definition's 900.
        // Sub-id and data type do come from the definition.
        int id;
        quint32 written; // after checking the button
    } cases[] = {
        {e_wt_5ByteTimer, CComVariant::uint16, -1, 72, 1},
        {e_wt_5ByteTimer, CComVariant::uint16, 1, 72, 3},
        {e_wt_5ByteTimer, CComVariant::uint8, 1, 72, 3},
        {e_wt_5ByteTimer, CComVariant::uint32, 0, 72, 1},
        {e_wt_VlTimer, CComVariant::uint8, -1, 41, 1},
        {e_wt_VlTimer, CComVariant::uint32, -1, 41, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("kind %1 type %2 pulse %3").arg(c.kind).arg(c.type).arg(c.pulse).toStdString());
        LegacyRig rig(c.kind, legacyParameter(900, c.type, true, 1.0, 5));
        C_UiWidgetModuleTimerCalvex* timer = timerWidgetOf(rig);
        rig.show(CComVariant(quint32(0), c.type));
        if (c.pulse >= 0) {
            // The user's choice: the setting goes out with the button off.
            timer->pulseComboBox()->setCurrentIndex(c.pulse);
            emit timer->pulseComboBox()->activated(c.pulse);
            ASSERT_EQ(rig.sent.size(), 1u);
            // The index becomes bit 1: index 1 gives 2 and index 0 gives 0, with bit 0 clear
            // because the button is still off.
            EXPECT_EQ(rig.sent[0].getValue().toUint32(), quint32(c.pulse) * 2);
            // Emptied so that the count after the click covers the click alone.
            rig.sent.clear();
        }
        QTest::mouseClick(timer->timerButton(), Qt::LeftButton);
        EXPECT_TRUE(timer->timerButton()->isChecked());
        EXPECT_EQ(timer->timerButton()->text(), "Timer off");
        ASSERT_EQ(rig.sent.size(), 1u);
        EXPECT_EQ(rig.sent[0].getId(), c.id);
        EXPECT_EQ(rig.sent[0].getSubId(), 5) << "the definition's sub-id";
        EXPECT_EQ(rig.sent[0].getDataType(), c.type);
        EXPECT_EQ(rig.sent[0].getValue().getType(), c.type);
        // The button adds bit 0 to the pulse bit: reducing and on is 2 + 1 = 3.
        EXPECT_EQ(rig.sent[0].getValue().toUint32(), c.written);
        // Off again.
        QTest::mouseClick(timer->timerButton(), Qt::LeftButton);
        ASSERT_EQ(rig.sent.size(), 2u);
        // Switching off clears bit 0 and leaves the pulse bit, so 3 becomes 2 and 1 becomes 0.
        EXPECT_EQ(rig.sent[1].getValue().toUint32(), c.written - 1);
        EXPECT_EQ(timer->timerButton()->text(), "Timer on");
        EXPECT_TRUE(rig.recorder.reports.empty());
    }
}

TEST_F(TimerWidget, AProgramSetPulseModeAndRetranslateSendNothing)
{
    LegacyRig rig(e_wt_5ByteTimer, legacyParameter(900, CComVariant::uint16));
    C_UiWidgetModuleTimerCalvex* timer = timerWidgetOf(rig);
    // Starts with a checked button and index 1, so that the effect of retranslate() on each can be
    // told apart.
    rig.show(CComVariant(quint32(3), CComVariant::uint16));
    timer->retranslate();
    // Retranslating fills the box anew and leaves it at its first entry, although the device's
    // setting was reducing. The next shown setting puts it again.
    EXPECT_EQ(timer->pulseComboBox()->currentIndex(), 0);
    // Two entries and not four: the old texts are replaced, not added to.
    EXPECT_EQ(timer->pulseComboBox()->count(), 2);
    EXPECT_EQ(timer->timerButton()->text(), "Timer on") << "the on text whatever the state";
    EXPECT_TRUE(timer->timerButton()->isChecked());
    // The index moved from 1 to 0 without a user's choice, so no setting may go out.
    EXPECT_TRUE(rig.sent.empty());
}

// Fields typed by the user, what goes out.
struct TypedTime {
    const char* name;
    int kind;
    CComVariant::E_Type type;
    // The definition's scale divides the typed number before packing in the VL rows: 3 hours at
    // scale 2 become 1, the fraction being dropped, and 900 ms become 450.
    double scale;
    const char* hours;   // null: not typed
    const char* minutes;
    const char* seconds;
    const char* milliseconds;
    int id;              // of the last package
    // The 5-byte rows expect the definition's sub-id 4. The VL rows expect fixed ones, 3 for id 42
    // and 2 for id 43, although the rig's definition has 4 there too.
    int subId;
    CComVariant::E_Type sentType;
    // The 5-byte mode packs two fields into two bytes: 5 h 30 min is 5 * 256 + 30 = 1310. Its
    // milliseconds count in tens, so 12 s 450 ms is 12 * 256 + 45 = 3117. The VL mode packs hours,
    // minutes and seconds into three bytes, 1 * 65536 + 2 * 256 + 3 = 66051, and sends the
    // milliseconds by themselves, unpacked.
    quint32 value;
};

TEST_F(TimerWidget, TypedTimesArePackedIntoTheTimeParameters)
{
    const TypedTime cases[] = {
        {"5-byte hours and minutes", e_wt_5ByteTimer, CComVariant::uint16, 1.0, "5", "30", nullptr, nullptr, 73, 4,
         CComVariant::uint16, 1310},
        {"5-byte seconds and milliseconds", e_wt_5ByteTimer, CComVariant::uint16, 1.0, nullptr, nullptr, "12", "450",
         74, 4, CComVariant::uint16, 3117},
        {"5-byte sint32", e_wt_5ByteTimer, CComVariant::sint32, 1.0, "99", "59", nullptr, nullptr, 73, 4,
         CComVariant::sint32, 99 * 256 + 59},
        {"5-byte uint32 990 ms", e_wt_5ByteTimer, CComVariant::uint32, 1.0, nullptr, nullptr, "59", "990", 74, 4,
         CComVariant::uint32, 59 * 256 + 99},
        {"VL hours minutes seconds", e_wt_VlTimer, CComVariant::uint32, 1.0, "1", "2", "3", nullptr, 42, 3,
         CComVariant::uint32, 66051},
        {"VL milliseconds uint16", e_wt_VlTimer, CComVariant::uint32, 1.0, nullptr, nullptr, nullptr, "950", 43, 2,
         CComVariant::uint32, 950},
        {"VL 300 ms", e_wt_VlTimer, CComVariant::uint32, 1.0, nullptr, nullptr, nullptr, "300", 43, 2,
         CComVariant::uint32, 300},
        {"VL scale 2 divides the hours", e_wt_VlTimer, CComVariant::uint32, 2.0, "3", nullptr, nullptr, nullptr, 42, 3,
         CComVariant::uint32, 1 * 65536},
        {"VL scale 2 divides the milliseconds", e_wt_VlTimer, CComVariant::uint32, 2.0, nullptr, nullptr, nullptr,
         "900", 43, 2, CComVariant::uint32, 450},
    };
    for (const TypedTime& c : cases) {
        SCOPED_TRACE(c.name);
        LegacyRig rig(c.kind, legacyParameter(900, c.type, true, c.scale, 4));
        C_UiWidgetModuleTimerCalvex* timer = timerWidgetOf(rig);
        const std::pair<C_UiWidgetSpinBox_Gui*, const char*> typed[] = {{timer->hoursField(), c.hours},
                                                                        {timer->minutesField(), c.minutes},
                                                                        {timer->secondsField(), c.seconds},
                                                                        {timer->millisecondsField(), c.milliseconds}};
        // A field with a null text is not touched and enters the package with the 0 it starts
        // with, as the minutes do in "VL scale 2 divides the hours".
        for (const auto& field : typed)
            if (field.second)
                LegacyRig::type(field.first, QString::fromLatin1(field.second));
        // Confirms the field typed last, which has had no other field take the focus from it.
        rig.leaveFields();
        ASSERT_FALSE(rig.sent.empty());
        // A package sent before the last field was confirmed can lack that field's number, so just
        // the last one is compared by value.
        const CAppParamVal& last = rig.sent.back();
        EXPECT_EQ(last.getId(), c.id);
        EXPECT_EQ(last.getSubId(), c.subId);
        EXPECT_EQ(last.getValue().getType(), c.sentType);
        EXPECT_EQ(last.getValue().toUint32(), c.value);
        // One package per confirmed field, each of the pair's id.
        for (const CAppParamVal& package : rig.sent)
            EXPECT_EQ(package.getId(), c.id);
        EXPECT_TRUE(rig.recorder.reports.empty());
    }
}

TEST_F(TimerWidget, FiveByteMillisecondsStepByTenShownAndOneRaw)
{
    LegacyRig rig(e_wt_5ByteTimer, legacyParameter(900, CComVariant::uint16));
    C_UiWidgetModuleTimerCalvex* timer = timerWidgetOf(rig);
    C_UiWidgetSpinBox_Gui* ms = timer->millisecondsField();
    ms->slotIncreaseValue();
    // The field keeps tens of milliseconds and shows them times ten: one step is raw 1 and text
    // "10". The package takes the raw number, with 0 seconds in the high byte.
    EXPECT_EQ(ms->getValue().toUint32(), 1u);
    EXPECT_EQ(ms->lineEdit()->text(), "10");
    ASSERT_EQ(rig.sent.size(), 1u);
    EXPECT_EQ(rig.sent[0].getValue().toUint32(), 1u);
    LegacyRig::type(ms, QStringLiteral("450"));
    // Typing goes the other way, from the shown 450 to raw 45.
    EXPECT_EQ(ms->getValue().toUint32(), 45u);
}

// Answers of the device, what the fields show.
TEST_F(TimerWidget, AnswersAreUnpackedIntoTheFields)
{
    const struct {
        const char* name;
        int kind;
        int id;
        // 2619 is 10 * 256 + 59 and 3117 is 12 * 256 + 45, the 45 being shown as 450 ms. Bytes
        // beyond a field's range end at its maximum: 0xC8FF holds 200 and 255 and shows 99 and 59.
        // In the VL mode the byte above the hours is dropped, so 0xFF010203 shows 1, 2, 3.
        CComVariant value;
        // Any code but 0 makes the answer a failed one; its value, though readable, must not reach
        // the fields.
        int code;
        const char* hours; // expected texts after the answer
        const char* minutes;
        const char* seconds;
        const char* milliseconds;
    } cases[] = {
        {"5-byte 73", e_wt_5ByteTimer, 73, CComVariant(quint32(2619), CComVariant::uint16), 0, "10", "59", "0", "0"},
        {"5-byte 74", e_wt_5ByteTimer, 74, CComVariant(quint32(3117), CComVariant::uint16), 0, "0", "0", "12", "450"},
        {"5-byte hours above the field", e_wt_5ByteTimer, 73, CComVariant(quint32(0xC8FF), CComVariant::uint16), 0,
         "99", "59", "0", "0"},
        {"VL 42", e_wt_VlTimer, 42, timerU32(99 * 65536 + 59 * 256 + 59), 0, "99", "59", "59", "0"},
        {"VL hours byte 200", e_wt_VlTimer, 42, timerU32(200 * 65536 + 1 * 256 + 2), 0, "99", "1", "2", "0"},
        {"VL top byte ignored", e_wt_VlTimer, 42, timerU32(0xFF010203), 0, "1", "2", "3", "0"},
        {"VL 43", e_wt_VlTimer, 43, CComVariant(quint32(950), CComVariant::uint16), 0, "0", "0", "0", "950"},
        {"another id", e_wt_VlTimer, 44, timerU32(66051), 0, "0", "0", "0", "0"},
        {"5-byte id of the other mode", e_wt_5ByteTimer, 42, timerU32(66051), 0, "0", "0", "0", "0"},
        {"failed read", e_wt_VlTimer, 42, timerU32(66051), 0x185, "0", "0", "0", "0"},
        {"answer without value", e_wt_5ByteTimer, 73, CComVariant(), 0, "0", "0", "0", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LegacyRig rig(c.kind, legacyParameter(900, CComVariant::uint32));
        C_UiWidgetModuleTimerCalvex* timer = timerWidgetOf(rig);
        // The sub-id is 3 for each row, also for 74 and 43, which the widget asks for with sub-id
        // 2. The fields are still filled, so an answer is matched by its id and not by its sub-id.
        rig.answer(c.id, 3, c.value, c.code);
        EXPECT_EQ(timer->hoursField()->lineEdit()->text(), c.hours);
        EXPECT_EQ(timer->minutesField()->lineEdit()->text(), c.minutes);
        EXPECT_EQ(timer->secondsField()->lineEdit()->text(), c.seconds);
        EXPECT_EQ(timer->millisecondsField()->lineEdit()->text(), c.milliseconds);
        EXPECT_TRUE(rig.sent.empty()) << "a shown answer is written back";
    }
}

TEST_F(TimerWidget, TheShownSettingBringsTheDevicesTimesAndAFieldInUseStays)
{
    for (int kind : {int(e_wt_5ByteTimer), int(e_wt_VlTimer)}) {
        SCOPED_TRACE(kind);
        const bool fiveByte = kind == e_wt_5ByteTimer;
        LegacyRig rig(kind, legacyParameter(900, CComVariant::uint32));
        C_UiWidgetModuleTimerCalvex* timer = timerWidgetOf(rig);
        // The rig answers the widget's requests from this map, so a single show() brings the
        // setting, the two requests and their answers. The numbers differ from field to field, so
        // a swapped byte would be noticed: 2 h, 3 min, 4 s, and raw 5 shown as 50 ms or a plain
        // 500 ms.
        if (fiveByte) {
            rig.device.insert(73, CComVariant(quint32(2 * 256 + 3), CComVariant::uint16));
            rig.device.insert(74, CComVariant(quint32(4 * 256 + 5), CComVariant::uint16));
        } else {
            rig.device.insert(42, timerU32(2 * 65536 + 3 * 256 + 4));
            rig.device.insert(43, CComVariant(quint32(500), CComVariant::uint16));
        }
        timer->hoursField()->lineEdit()->setFocus();
        // A precondition: without the focus the hours would be overwritten and the check for "0"
        // would fail for a different reason.
        ASSERT_TRUE(timer->hoursField()->isUserEditing());
        rig.show(timerU32(1));
        EXPECT_EQ(timer->hoursField()->lineEdit()->text(), "0") << "the field in use keeps its text";
        // Minutes come in the same package as the hours, so the package is unpacked field by field
        // and not refused as a whole.
        EXPECT_EQ(timer->minutesField()->lineEdit()->text(), "3");
        EXPECT_EQ(timer->secondsField()->lineEdit()->text(), "4");
        EXPECT_EQ(timer->millisecondsField()->lineEdit()->text(), fiveByte ? "50" : "500");
        rig.leaveFields();
        // Leaving the hours field can confirm it and send a package. That is dropped here, so that
        // the last check speaks for the second show() alone.
        rig.sent.clear();
        rig.show(timerU32(1));
        // With the focus gone, the same device value now replaces the "0" that was held back
        // before.
        EXPECT_EQ(timer->hoursField()->lineEdit()->text(), "2");
        EXPECT_TRUE(rig.sent.empty());
    }
}
} // namespace
