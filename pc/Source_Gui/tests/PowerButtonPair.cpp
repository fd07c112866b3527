// The power buttons: their build, a click asks for a state and leaves the
// device's state shown, the device's state sets the pair without asking, and the
// texts follow a language switch.
#include "Source_Gui/CGuiVuvudButtons.h"

#include "testsupport/TestTextCatalog.h"
#include "testsupport/QtPrinters.h"

#include "Source_Gui/CGuiTextHandler.h"

#include <QLayout>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

class PowerButtonPair : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testTextsSet("TOOL_LABEL_VUVUD_ON", "Power on");
        testTextsSet("TOOL_LABEL_VUVUD_OFF", "Power off");
    }
    void TearDown() override
    {
        testTextsClear();
        CGuiTextHandler::deleteInstance();
    }
};

TEST_F(PowerButtonPair, StartsOffWithTheLeftMenuLook)
{
    CGuiVuvudButtons pair;
    auto* on = pair.findChild<QToolButton*>("m_pVuvudOn");
    auto* off = pair.findChild<QToolButton*>("m_pVuvudOff");
    ASSERT_TRUE(on && off);
    EXPECT_FALSE(on->isChecked());
    EXPECT_TRUE(off->isChecked());
    for (QToolButton* button : {on, off}) {
        EXPECT_TRUE(button->property("LeftMenu").toBool());
        EXPECT_TRUE(button->isCheckable());
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(button->minimumSize(), QSize(138, 40));
        EXPECT_EQ(button->maximumSize(), QSize(138, 40));
    }
    EXPECT_EQ(on->text(), "Power on");
    EXPECT_EQ(off->text(), "Power off");
    ASSERT_TRUE(pair.layout());
    EXPECT_EQ(pair.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(pair.layout()->spacing(), 6);
    EXPECT_EQ(pair.layout()->indexOf(on), 0);
    EXPECT_EQ(pair.layout()->indexOf(off), 1);
    EXPECT_EQ(on->nextInFocusChain(), off);
}

TEST_F(PowerButtonPair, ClicksAskAndTheDeviceStateAnswersSilently)
{
    enum Step { ClickOn, ClickOff, DeviceOn, DeviceOff };
    const struct {
        Step step;
        bool onChecked;
        int emitted;  // -1 nothing, else the requested state
    } steps[] = {
        {ClickOn, false, 1},    // asks; the device's state stays shown
        {ClickOn, false, 1},
        {DeviceOn, true, -1},   // the device followed
        {ClickOn, true, 1},     // the checked button still asks
        {DeviceOff, false, -1}, // switched off elsewhere
        {DeviceOff, false, -1},
        {ClickOff, false, 0},
        {DeviceOn, true, -1},   // switched on elsewhere
        {ClickOff, true, 0},    // asks; on until the device says off
        {ClickOff, true, 0},
    };
    CGuiVuvudButtons pair;
    pair.show();
    auto* on = pair.findChild<QToolButton*>("m_pVuvudOn");
    auto* off = pair.findChild<QToolButton*>("m_pVuvudOff");
    QSignalSpy requests(&pair, &CGuiVuvudButtons::signalChangeVuvudStatus);
    int index = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(index++);
        requests.clear();
        switch (s.step) {
        case ClickOn: QTest::mouseClick(on, Qt::LeftButton); break;
        case ClickOff: QTest::mouseClick(off, Qt::LeftButton); break;
        case DeviceOn: pair.setVuvudState(true); break;
        case DeviceOff: pair.setVuvudState(false); break;
        }
        EXPECT_EQ(on->isChecked(), s.onChecked);
        EXPECT_EQ(off->isChecked(), !s.onChecked);
        if (s.emitted < 0) {
            EXPECT_EQ(requests.size(), 0);
        } else {
            ASSERT_EQ(requests.size(), 1);
            EXPECT_EQ(requests.at(0).at(0).toBool(), s.emitted == 1);
        }
    }
    // a call without a sending button asks for off
    requests.clear();
    pair.slotButtonClicked();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_FALSE(requests.at(0).at(0).toBool());
    EXPECT_TRUE(on->isChecked()) << "the device's state stays shown";
    EXPECT_FALSE(off->isChecked());
}

TEST_F(PowerButtonPair, TextsFollowALanguageSwitch)
{
    CGuiVuvudButtons pair;
    testTextsSet("TOOL_LABEL_VUVUD_ON", "Leistung ein");
    testTextsSet("TOOL_LABEL_VUVUD_OFF", "Leistung aus");
    pair.retranslate();
    EXPECT_EQ(pair.findChild<QToolButton*>("m_pVuvudOn")->text(), "Leistung ein");
    EXPECT_EQ(pair.findChild<QToolButton*>("m_pVuvudOff")->text(), "Leistung aus");
}

} // namespace
