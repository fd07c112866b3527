// The start frame: its four buttons, the state each requests, the
// disabling after a click, and the button states as four bits.
#include "Source_Gui/CGuiFrameStartup.h"

#include "testsupport/TestTextCatalog.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Runs the start frame as a user would: the buttons are found by object name, enabled through a
// four-bit array, clicked, and the emitted state is caught by a signal spy. A button's index in
// this table is also its bit number in the state array, so the order here must match the frame's.
// The frame is new for each test or case, and starts with its buttons disabled. The text catalogue
// is shared by the whole process, so the language test clears it before and after use.
const char* const kButtons[] = {"m_pButtonConnect", "m_pButtonConnection", "m_pButtonDemoMode",
                                "m_pPushButtonLanguage"};

QPushButton* button(CGuiFrameStartup& frame, int bit)
{
    // Gives null when no child has that name. The bit must be 0 to 3, since the table is read
    // unchecked.
    return frame.findChild<QPushButton*>(QString::fromLatin1(kButtons[bit]));
}

// The leftmost value becomes bit 0, so {true, false, true, false} stands for connect and demo mode
// enabled and the other two disabled.
QBitArray bits(std::initializer_list<bool> values)
{
    QBitArray result(static_cast<int>(values.size()));
    int i = 0;
    for (bool v : values)
        result.setBit(i++, v);
    return result;
}

TEST(StartFrame, FourDisabledButtonsInTwoColumns)
{
    CGuiFrameStartup frame;
    EXPECT_EQ(frame.getButtonStates(), bits({false, false, false, false}));
    for (int bit = 0; bit < 4; ++bit) {
        QPushButton* b = button(frame, bit);
        // Stops the test before a missing button is dereferenced.
        ASSERT_TRUE(b) << kButtons[bit];
        EXPECT_FALSE(b->isEnabled());
        EXPECT_EQ(b->minimumSize(), QSize(138, 40));
        EXPECT_EQ(b->maximumSize(), QSize(138, 40));
        EXPECT_TRUE(b->property("QPushButton").toBool());
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    }
    QFrame* inner = frame.findChild<QFrame*>("m_pFrameWidget");
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->geometry(), QRect(6, 6, 758, 610));
    frame.resize(770, 622);
    frame.show();
    // Lets the layout settle before positions are compared.
    QApplication::processEvents();
    // connect above demo mode, connection settings above language
    EXPECT_EQ(button(frame, 0)->x(), button(frame, 2)->x());
    EXPECT_LT(button(frame, 0)->y(), button(frame, 2)->y());
    EXPECT_EQ(button(frame, 1)->x(), button(frame, 3)->x());
    EXPECT_LT(button(frame, 0)->x(), button(frame, 1)->x());
}

TEST(StartFrame, EachButtonRequestsItsStateOnceAndDisablesAll)
{
    const struct {
        int bit;
        int state;
    } cases[] = {{0, 109}, {1, 105}, {2, 106}, {3, 107}};
    for (const auto& c : cases) {
        SCOPED_TRACE(kButtons[c.bit]);
        CGuiFrameStartup frame;
        // A disabled button ignores clicks, so without this step no request would ever be emitted.
        ASSERT_TRUE(frame.setButtonStates(bits({true, true, true, true})));
        QSignalSpy spy(&frame, &CGuiFrameStartup::signalRequestStateChange);
        QTest::mouseClick(button(frame, c.bit), Qt::LeftButton);
        ASSERT_EQ(spy.size(), 1);
        EXPECT_EQ(spy.at(0).at(0).toInt(), c.state);
        EXPECT_EQ(frame.getButtonStates(), bits({false, false, false, false}));
        // a second click cannot be made before the buttons come back
        QTest::mouseClick(button(frame, c.bit), Qt::LeftButton);
        EXPECT_EQ(spy.size(), 1);
    }
}

TEST(StartFrame, ButtonStatesTakeExactlyFourBits)
{
    // Arrays of three, five and no bits are refused, and a refusal leaves the new frame's buttons
    // as they were, all disabled.
    const struct {
        QBitArray states;
        bool accepted;
        QBitArray after;
    } cases[] = {
        {bits({true, true, true, true}), true, bits({true, true, true, true})},
        {bits({true, false, true, false}), true, bits({true, false, true, false})},
        {bits({false, true, true, true}), true, bits({false, true, true, true})},
        {bits({true, true, true}), false, bits({false, false, false, false})},
        {bits({true, true, true, true, true}), false, bits({false, false, false, false})},
        {QBitArray(), false, bits({false, false, false, false})},
    };
    for (const auto& c : cases) {
        CGuiFrameStartup frame;
        EXPECT_EQ(frame.setButtonStates(c.states), c.accepted) << c.states.size();
        EXPECT_EQ(frame.getButtonStates(), c.after) << c.states.size();
    }
}

TEST(StartFrame, ASenderThatIsNoButtonRequestsNothingAndLeavesThemDisabled)
{
    CGuiFrameStartup frame;
    // Enabled first, so that finding them disabled at the end shows the slot did it, although it
    // did not recognise the sender.
    frame.setButtonStates(bits({true, true, true, true}));
    QPushButton stranger;
    QObject::connect(&stranger, &QPushButton::clicked, &frame, &CGuiFrameStartup::slotCheckSender);
    QSignalSpy spy(&frame, &CGuiFrameStartup::signalRequestStateChange);
    stranger.click();
    EXPECT_EQ(spy.size(), 0);
    EXPECT_EQ(frame.getButtonStates(), bits({false, false, false, false}));
}

TEST(StartFrame, TextsFollowTheLanguage)
{
    testTextsClear();
    CGuiFrameStartup frame;
    const char* keys[] = {"TOOL_LABEL_CONNECT", "TOOL_CONNECTION_SETTINGS", "TOOL_LABEL_DEMO_MODE",
                          "TOOL_LABEL_SELECT_LANGUAGE"};
    // A key without a catalogue entry shows as "#!:" followed by the key, for example
    // "#!:TOOL_LABEL_CONNECT".
    for (int bit = 0; bit < 4; ++bit)
        EXPECT_EQ(button(frame, bit)->text(), QStringLiteral("#!:") + keys[bit]);
    for (int bit = 0; bit < 4; ++bit)
        testTextsSet(keys[bit], QStringLiteral("text %1").arg(bit));
    // The buttons already exist, so the new catalogue entries are brought in by this call, without
    // building a new frame.
    frame.retranslateTexts();
    for (int bit = 0; bit < 4; ++bit)
        EXPECT_EQ(button(frame, bit)->text(), QStringLiteral("text %1").arg(bit));
    testTextsClear();
}

} // namespace
