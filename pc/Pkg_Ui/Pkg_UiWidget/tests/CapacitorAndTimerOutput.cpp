// The capacitor selection and the timer output of the older generators: a
// word's four bytes shown in the boxes C1 to C4 and a user's choice written
// as the word again (a box without selection writing back the byte it
// received); the timer output's text over the whole range of its word.
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetVlCapacitor.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetVlTimerOutput.h"

#include "LegacyWidgetsRig.h"
#include "testsupport/TestTextCatalog.h"

#include <gtest/gtest.h>

namespace {
using namespace AppWidgetType;

// Checks two display widgets through a LegacyRig: show() hands a widget a value, sent collects
// what it writes back and recorder.reports must stay empty where it is checked. The capacitor
// tests follow one 32-bit word in both directions, from bytes to box indexes and from a chosen
// index back to a word. The timer test goes one way, from word to label text. Texts are set before
// a rig is built, and each case that chooses a value gets a fresh rig, so sent holds that case's
// write alone.
constexpr int kCapacitorId = 0x3C;

class LegacyOutputs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clearing comes first, so that texts left by another test cannot reach the boxes' items.
        testTextsClear();
        testTextsSet(QStringLiteral("TOOL_UNMOUNTED"), QStringLiteral("unmounted"));
        testTextsSet(QStringLiteral("TOOL_SHORT_CIRCUITED"), QStringLiteral("short circuit"));
    }
};

// The cast is unchecked, so the rig must have been built with e_wt_VlCapacitor.
CGuiWidgetVlCapacitor* capacitorWidgetOf(const LegacyRig& rig) { return static_cast<CGuiWidgetVlCapacitor*>(rig.widget); }

// C1 is the lowest byte and C4 the highest. Each argument must stay within 0 to 255, or it spills
// into the next box's byte: (1, 2, 0, 0) gives 1 + 2 * 256 = 513.
quint32 capacitorWord(quint32 c1, quint32 c2, quint32 c3, quint32 c4) { return c1 | c2 << 8 | c3 << 16 | c4 << 24; }

TEST_F(LegacyOutputs, CapacitorBoxesOfferTheirCodes)
{
    LegacyRig rig(e_wt_VlCapacitor, legacyParameter(kCapacitorId, CComVariant::uint32));
    CGuiWidgetVlCapacitor* capacitor = capacitorWidgetOf(rig);
    // An item's place in the list is its code in the byte, so the order matters: 2 is "100 nF" and
    // 11 is the short circuit.
    const QStringList all{"unmounted", "50 nF",   "100 nF",  "170 nF",  "330 nF",  "500 nF",
                          "660 nF",    "1200 nF", "1330 nF", "2400 nF", "2500 nF", "short circuit"};
    for (int position = 0; position < 4; ++position) {
        SCOPED_TRACE(position);
        QComboBox* box = capacitor->comboBox(position);
        ASSERT_TRUE(box);
        EXPECT_EQ(capacitor->label(position)->text(), QStringLiteral("C%1").arg(position + 1));
        EXPECT_FALSE(box->accessibleName().isEmpty());
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        // C3 and C4 offer only the first 11 entries, which leaves out code 11, the short circuit.
        EXPECT_EQ(items, position < 2 ? all : QStringList(all.mid(0, 11)));
    }
}

TEST_F(LegacyOutputs, CapacitorBytesAreShownInTheirBoxes)
{
    const struct {
        const char* name;
        quint32 value;
        // An index of -1 means that the box has no selection, because its list has no entry for
        // the byte.
        int indexes[4];
    } cases[] = {
        {"zero: all unmounted", 0, {0, 0, 0, 0}},
        {"1, 3, 10, 11: C4 cannot short-circuit", capacitorWord(1, 3, 10, 11), {1, 3, 10, -1}},
        {"short circuit in C1 and C2", capacitorWord(11, 11, 0, 0), {11, 11, 0, 0}},
        {"short circuit in C3", capacitorWord(0, 0, 11, 2), {0, 0, -1, 2}},
        {"codes 12 and above", capacitorWord(12, 200, 255, 5), {-1, -1, -1, 5}},
        {"highest codes each box offers", capacitorWord(11, 11, 10, 10), {11, 11, 10, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LegacyRig rig(e_wt_VlCapacitor, legacyParameter(kCapacitorId, CComVariant::uint32));
        CGuiWidgetVlCapacitor* capacitor = capacitorWidgetOf(rig);
        // The same widget gets the 32-bit word first, so the 16-bit one must also reset C3 and C4
        // from what they showed before.
        for (CComVariant::E_Type type : {CComVariant::uint32, CComVariant::uint16}) {
            const quint32 shown = type == CComVariant::uint16 ? c.value & 0xFFFF : c.value;
            rig.show(CComVariant(shown, type));
            for (int position = 0; position < 4; ++position) {
                // A 16-bit word carries only C1 and C2. From 1, 3, 10, 11 it keeps 0x0301, so the
                // upper boxes read zero and show index 0, even where the full word gave -1.
                const int expected = type == CComVariant::uint16 && position >= 2 ? 0 : c.indexes[position];
                EXPECT_EQ(capacitor->comboBox(position)->currentIndex(), expected) << "C" << position + 1;
            }
        }
        EXPECT_TRUE(rig.sent.empty()) << "a shown word is written back";
        EXPECT_TRUE(rig.recorder.reports.empty());
    }
}

TEST_F(LegacyOutputs, CapacitorChoiceWritesTheWordKeepingBytesTheBoxesCannotShow)
{
    const struct {
        const char* name;
        quint32 shown;
        int position;
        int choice;
        quint32 written;
    } cases[] = {
        {"100 nF in C2 beside 50 nF in C1", capacitorWord(1, 0, 0, 0), 1, 2, 513},
        {"C1 short-circuited", capacitorWord(0, 4, 5, 6), 0, 11, capacitorWord(11, 4, 5, 6)},
        {"C4 keeps its short circuit", capacitorWord(1, 3, 10, 11), 0, 2, capacitorWord(2, 3, 10, 11)},
        {"C2 and C3 keep codes 12 and 200", capacitorWord(0, 12, 200, 0), 3, 10, capacitorWord(0, 12, 200, 10)},
        {"C3 keeps 255", capacitorWord(7, 7, 255, 7), 1, 0, capacitorWord(7, 0, 255, 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LegacyRig rig(e_wt_VlCapacitor, legacyParameter(kCapacitorId, CComVariant::uint32, true, 1.0, 4));
        CGuiWidgetVlCapacitor* capacitor = capacitorWidgetOf(rig);
        rig.show(CComVariant(c.shown, CComVariant::uint32));
        // Each choice differs from the index shown, since setting a combo box to its current index
        // changes nothing and would send no write.
        capacitor->comboBox(c.position)->setCurrentIndex(c.choice);
        ASSERT_EQ(rig.sent.size(), 1u);
        EXPECT_EQ(rig.sent[0].getId(), kCapacitorId);
        EXPECT_EQ(rig.sent[0].getSubId(), 4);
        EXPECT_EQ(rig.sent[0].getValue().getType(), CComVariant::uint32);
        // With 1, 3, 10, 11 shown, C4 has no selection. Choosing 2 in C1 must still send 2, 3, 10,
        // 11, so C4's byte comes from the received word and not from its index of -1.
        EXPECT_EQ(rig.sent[0].getValue().toUint32(), c.written);
        EXPECT_EQ(rig.sent[0].getWidgetIndex(), rig.index);
    }
}

TEST_F(LegacyOutputs, ABoxWithTheFocusKeepsItsChoiceWhileTheOthersFollow)
{
    LegacyRig rig(e_wt_VlCapacitor, legacyParameter(kCapacitorId, CComVariant::uint32));
    CGuiWidgetVlCapacitor* capacitor = capacitorWidgetOf(rig);
    capacitor->comboBox(2)->setFocus();
    // Without real focus the box would follow the word like the others, and the test would not
    // reach the case it is for.
    ASSERT_TRUE(capacitor->comboBox(2)->hasFocus());
    rig.show(CComVariant(capacitorWord(1, 2, 3, 4), CComVariant::uint32));
    EXPECT_EQ(capacitor->comboBox(0)->currentIndex(), 1);
    EXPECT_EQ(capacitor->comboBox(1)->currentIndex(), 2);
    // The word carries 3 for C3, but the focused box stays at 0, so an arriving value does not
    // disturb a user's choice.
    EXPECT_EQ(capacitor->comboBox(2)->currentIndex(), 0);
    EXPECT_EQ(capacitor->comboBox(3)->currentIndex(), 4);
}

TEST_F(LegacyOutputs, TimerOutputTextOverTheWholeRangeOfItsWord)
{
    LegacyRig rig(e_wt_VlTimerOutput, legacyParameter(42, CComVariant::uint32));
    auto* output = static_cast<CGuiWidgetVlTimerOutput*>(rig.widget);
    EXPECT_EQ(output->timeLabel()->text(), "#####") << "nothing read yet";
    EXPECT_FALSE(output->timeLabel()->accessibleName().isEmpty());
    const struct {
        quint32 value;
        const char* text;
    } cases[] = {
        {66051, "01:02:03"}, {0, "00:00:00"}, {123u << 16, "123:00:00"}, {0xFFFFFFFF, "255:255:255"},
        {0xAB010203, "01:02:03"}, {0x00FFFFFF, "255:255:255"}, {0x00090A63, "09:10:99"},
    };
    for (const auto& c : cases) {
        rig.show(CComVariant(c.value, CComVariant::uint32));
        EXPECT_EQ(output->timeLabel()->text(), c.text) << c.value;
    }
    // Every byte value in every position, under every top byte.
    int wrong = 0;
    for (quint32 top : {0u, 0x80u, 0xFFu})
        for (int shift : {0, 8, 16})
            for (quint32 byte = 0; byte < 256; ++byte) {
                // The next byte, wrapping from the third to the first, holds 17, so a mixed-up
                // position shows. For shift 16 the 17 lands in the lowest byte.
                const quint32 value = top << 24 | byte << shift | (0x11u << ((shift + 8) % 24));
                rig.show(CComVariant(value, CComVariant::uint32));
                // The width of two is a minimum: 9 becomes "09", while 255 keeps its three digits.
                // The top byte is left out.
                const QString expected = QString::asprintf("%02u:%02u:%02u", (value >> 16) & 0xFF, (value >> 8) & 0xFF,
                                                           value & 0xFF);
                // Mismatches are counted over the 2304 words, so a fault gives one failure instead
                // of thousands.
                wrong += output->timeLabel()->text() != expected;
            }
    EXPECT_EQ(wrong, 0);
    // A failed read: not a time of the device.
    rig.show(CComVariant(quint32(66051), CComVariant::uint32), 0x185);
    EXPECT_EQ(output->timeLabel()->text(), "#####");
    rig.show(CComVariant(quint32(66051), CComVariant::uint32));
    // The same value as before the failure must bring the time back, so an unchanged value may not
    // be skipped.
    EXPECT_EQ(output->timeLabel()->text(), "01:02:03");
    EXPECT_TRUE(rig.recorder.reports.empty());
    EXPECT_FALSE(output->isWritable());
}
} // namespace
