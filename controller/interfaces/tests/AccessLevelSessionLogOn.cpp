// Log-on of an interface's session: default level, each level with its
// events and fall-back time on the test clock, the worked exchanges with
// injected challenges, codes that work once, refusals, the wait after three
// refusals and a guessing run that reaches nothing.

#include "InterfaceTestSupport.h"

namespace {

using SessionLogOn = InterfaceTest;

// Drives sessions through log-on, time-out and refusal, and checks the level reached and the
// events recorded. A log-on takes the session's current challenge, a requested level and a code;
// the evaluation grants the level or drops the session to its default, and then a new challenge
// applies. Challenges come from an injected queue where a test needs known values, and time passes
// only when a test advances the clock, so limits can be checked to the second. The clock counts
// milliseconds, hence this factor.
constexpr long kSecond = 1000;

TEST_F(SessionLogOn, AFreshSessionStartsAtTheDefaultLevelThat408Selects) {
    const InterfaceId operatorDefault = registerInterface();
    // The parameter is changed between the two registrations, so the first session starts with the
    // old default, level 2, and the second with the new one, level 1.
    ASSERT_EQ(0, setParameter<std::uint8_t>(kParamStartAsOperator, 1));
    const InterfaceId levelOneDefault = registerInterface();
    EXPECT_EQ(2, level(operatorDefault));
    EXPECT_EQ(1, level(levelOneDefault));
    EXPECT_NE(0, CAccessLevelSession_getReferenceCode(session(levelOneDefault)));
    // A change of 408 reaches a session at its next entry to the default level.
    readChallenge(operatorDefault);
    // Reading the challenge took the session back to the default level, and the default is looked
    // up at that moment, so the session registered at level 2 now lands on 1.
    EXPECT_EQ(1, level(operatorDefault));
    EXPECT_TRUE(testRecorder().eventLog().empty()) << "nothing logged by the default level";
}

TEST_F(SessionLogOn, EachLevelLogsItsAcceptanceAndFallsBackAfterItsTime) {
    ASSERT_EQ(0, setParameter<std::uint16_t>(kParamUserPassword, 4711));
    struct Case {
        int level;
        bool fallsBack;
        bool logsFallBack;
    };
    // Levels 1 and 2 have no time limit. Levels 3, 4 and 5 end after 600 s, but only the end of
    // level 3 leaves an event.
    const Case cases[] = {{1, false, false}, {2, false, false}, {3, true, true}, {4, true, false}, {5, true, false}};
    for (const Case& c : cases) {
        testRecorder().clear();
        const InterfaceId id = registerInterface();
        // Level 2 is entered with the user password set above and not with a code computed from
        // the challenge.
        if (c.level == 2) {
            logOn(id, 2, 4711);
        } else {
            logOnWithRightCode(id, c.level);
        }
        ASSERT_EQ(c.level, level(id)) << "level " << c.level;
        ASSERT_EQ(1u, eventsWith(kEventLogOnAccepted).size());
        EXPECT_EQ(id, eventsWith(kEventLogOnAccepted)[0].value1);
        EXPECT_EQ(c.level, eventsWith(kEventLogOnAccepted)[0].value2);
        // 599 s and then one more second pin the limit to exactly 600 s, from both sides.
        frameworkTestClockAdvance(599 * kSecond);
        EXPECT_EQ(c.level, level(id)) << "level " << c.level << " after 599 s";
        frameworkTestClockAdvance(1 * kSecond);
        EXPECT_EQ(c.fallsBack ? 2 : c.level, level(id)) << "level " << c.level << " after 600 s";
        const std::vector<RecordedEvent> fellBack = eventsWith(kEventLevel3FellBack);
        ASSERT_EQ(c.logsFallBack ? 1u : 0u, fellBack.size()) << "level " << c.level;
        if (c.logsFallBack) {
            EXPECT_EQ(id, fellBack[0].value1);
            EXPECT_EQ(3, fellBack[0].value2);
        }
        // What remains after taking away the fall-back events must be the one acceptance. For
        // level 3 that is 2 - 1, for the others 1 - 0.
        EXPECT_EQ(1u, testRecorder().eventLog().size() - fellBack.size()) << "nothing else logged";
    }
}

TEST_F(SessionLogOn, ARetriggerRestartsTheFallBackTime) {
    for (int target = 3; target <= 5; ++target) {
        const InterfaceId id = registerInterface();
        logOnWithRightCode(id, target);
        frameworkTestClockAdvance(599 * kSecond);
        // The retrigger comes one second before the end. Without it the level would be gone 1 s
        // later; with it the session is still up 1198 s after the log-on and drops at 1199 s.
        CInterfaceManager_retriggerSession(manager, id);
        frameworkTestClockAdvance(599 * kSecond);
        EXPECT_EQ(target, level(id)) << "599 s after the retrigger";
        frameworkTestClockAdvance(1 * kSecond);
        EXPECT_EQ(2, level(id)) << "600 s after the retrigger";
    }
}

TEST_F(SessionLogOn, LeavingLevel5ForLevel3CancelsTheLevel5Time) {
    const InterfaceId id = registerInterface();
    logOnWithRightCode(id, 5);
    frameworkTestClockAdvance(300 * kSecond);
    // The level-5 time would end at 600 s and the new level-3 time ends at 900 s after the start.
    // The check at 899 s therefore lies behind the old limit and before the new one.
    logOnWithRightCode(id, 3);
    frameworkTestClockAdvance(599 * kSecond);
    EXPECT_EQ(3, level(id)) << "the level-5 time-out did not drop level 3";
    frameworkTestClockAdvance(1 * kSecond);
    EXPECT_EQ(2, level(id));
    EXPECT_EQ(1u, eventsWith(kEventLevel3FellBack).size());
}

// The exchanges of the PC's log-on, with their challenges injected.
TEST_F(SessionLogOn, TheWorkedExchangesAreAccepted) {
    // Registers enough interfaces for the fixed ids 4 and 5 used below to exist.
    for (int i = 0; i < 5; ++i) {
        registerInterface();
    }
    // A challenge has to be pushed before the read that is to return it.
    challenges.push({40001});
    EXPECT_EQ(40001, readChallenge(4));
    logOn(4, 3, 0x44D8);
    EXPECT_EQ(3, level(4)) << "service";
    // Session 4 is at level 3 here, so this read shows both the new challenge and the drop to
    // level 2 that comes with it.
    challenges.push({0xBEEF});
    EXPECT_EQ(0xBEEF, readChallenge(4));
    EXPECT_EQ(2, level(4)) << "a challenge read leaves level 3";
    logOn(4, 5, 0x9BD2);
    EXPECT_EQ(5, level(4)) << "developer";
    challenges.push({0x1234});
    EXPECT_EQ(0x1234, readChallenge(5));
    logOn(5, 4, 0x4985);
    EXPECT_EQ(4, level(5)) << "factory";
    EXPECT_EQ(5, level(4)) << "the other session is untouched";
    readChallenge(5);
    EXPECT_EQ(2, level(5)) << "operator: a challenge read is the way down";
}

TEST_F(SessionLogOn, ACodeWorksOnlyOnce) {
    const InterfaceId id = registerInterface();
    challenges.push({40001});
    readChallenge(id);
    logOn(id, 3, 0x44D8);
    ASSERT_EQ(3, level(id));
    // The evaluation replaced the challenge even though the log-on succeeded. That is what makes
    // the code 0x44D8 useless the second time.
    EXPECT_NE(40001, CAccessLevelSession_getReferenceCode(session(id))) << "a new challenge after the evaluation";
    // The second try is judged against the new challenge. Its refusal also costs the level 3
    // already reached.
    logOn(id, 3, 0x44D8);
    EXPECT_EQ(2, level(id)) << "the same code again is refused";
    EXPECT_EQ(1u, eventsWith(kEventLogOnRefused).size());
}

TEST_F(SessionLogOn, RefusalsDropToTheDefaultLevelAndAreLogged) {
    ASSERT_EQ(0, setParameter<std::uint16_t>(kParamUserPassword, 4711));
    struct Case {
        const char* what;
        int requested;
        bool rightCode;
    };
    // For levels 0, 6 and 255 the computed code is 0 and exactly that is entered, so the refusal
    // is due to the level and not to a mismatch.
    const Case cases[] = {
        {"level 0", 0, true},         {"level 6", 6, true},           {"level 255", 255, true},
        {"level 3, wrong code", 3, false}, {"level 4, wrong code", 4, false}, {"level 5, wrong code", 5, false},
        {"level 2, wrong password", 2, false},
    };
    for (const Case& c : cases) {
        // A new interface for each case keeps the refusals from adding up, because three on one
        // interface would start a wait.
        const InterfaceId id = registerInterface();
        logOnWithRightCode(id, 4);
        ASSERT_EQ(4, level(id));
        testRecorder().clear();
        const std::uint16_t r = readChallenge(id);
        logOnWithRightCode(id, 4);
        ASSERT_EQ(4, level(id));
        testRecorder().clear();
        const std::uint16_t right = c.requested == 2 ? 4711 : accessCodeForLevel(c.requested, r, kT1);
        // The log-on is entered step by step without another challenge read. Such a read would
        // itself drop the session to level 2, and the test could not tell that the refusal does
        // it.
        CAccessLevelSession_setRequestedLevel(session(id), c.requested);
        CAccessLevelSession_setAccessCode(session(id), c.rightCode ? right : static_cast<std::uint16_t>(right + 1));
        CAccessLevelSession_enterAccessCode(session(id));
        EXPECT_EQ(2, level(id)) << c.what << ": the default level, not level 4";
        const std::vector<RecordedEvent> refused = eventsWith(kEventLogOnRefused);
        ASSERT_EQ(1u, refused.size()) << c.what;
        EXPECT_EQ(id, refused[0].value1) << c.what;
        EXPECT_EQ(c.requested, refused[0].value2) << c.what;
        EXPECT_TRUE(eventsWith(kEventLogOnAccepted).empty()) << c.what;
        frameworkTestClockAdvance(601 * kSecond);
        EXPECT_EQ(2, level(id)) << c.what << ": no time-out of level 4 left behind";
    }
}

TEST_F(SessionLogOn, ThreeRefusalsMakeTheInterfaceWaitLongerAfterEachFurtherOne) {
    const InterfaceId id = registerInterface();
    const InterfaceId other = registerInterface();
    // Three refusals in a row start the wait for this interface.
    for (int i = 0; i < 3; ++i) {
        readChallenge(id);
        logOn(id, 3, 0);
    }
    logOnWithRightCode(id, 3);
    EXPECT_EQ(2, level(id)) << "right code refused while waiting (wait now 60 s)";
    logOnWithRightCode(other, 3);
    EXPECT_EQ(3, level(other)) << "another interface does not wait";
    // Level 1 is granted during the wait but does not end it: the attempt 59 s later is still
    // refused.
    logOn(id, 1, 0);
    EXPECT_EQ(1, level(id)) << "level 1 is always granted";
    frameworkTestClockAdvance(59 * kSecond);
    logOnWithRightCode(id, 4);
    EXPECT_EQ(2, level(id)) << "59 s of 60 s; the wait becomes 120 s";
    // A refusal during the wait doubles it and starts it anew from that moment. With attempts at
    // 0, 59 and 178 s the waits are 60, 120 and 240 s, so the next chance comes at 418 s.
    frameworkTestClockAdvance(119 * kSecond);
    logOnWithRightCode(id, 5);
    EXPECT_EQ(2, level(id)) << "119 s of 120 s; the wait becomes 240 s";
    frameworkTestClockAdvance(240 * kSecond);
    logOnWithRightCode(id, 5);
    EXPECT_EQ(5, level(id)) << "after the wait the right code works";
    // The count starts again: two refusals do not impose a wait.
    for (int i = 0; i < 2; ++i) {
        // The accepted log-on cleared the count. Two more refusals stay below three, so the right
        // code that follows is taken without any clock advance.
        readChallenge(id);
        logOn(id, 4, 0);
    }
    logOnWithRightCode(id, 4);
    EXPECT_EQ(4, level(id));
}

TEST_F(SessionLogOn, TheWaitGrowsToFifteenMinutesAndNoFurther) {
    const InterfaceId id = registerInterface();
    // From 60 s after the fourth refusal, doubling reaches 480 s with the seventh; the eighth
    // would give 960 s and is held at 900 s. Twelve refusals are well beyond that point.
    for (int i = 0; i < 12; ++i) {
        readChallenge(id);
        logOn(id, 5, 0);
    }
    frameworkTestClockAdvance(899 * kSecond);
    // The right code is refused one second early, and this restarts the full 900 s. The next
    // advance is therefore counted from here.
    logOnWithRightCode(id, 3);
    EXPECT_EQ(2, level(id)) << "still waiting after 899 s (and the wait starts again)";
    frameworkTestClockAdvance(900 * kSecond);
    logOnWithRightCode(id, 3);
    EXPECT_EQ(3, level(id)) << "900 s is the longest wait";
}

// 1,000 guesses of one fixed code in ten minutes. The injected challenges
// make the guess right now and then, so without the wait it would get in.
TEST_F(SessionLogOn, AThousandGuessesInTenMinutesReachNothingAboveTheDefault) {
    const InterfaceId id = registerInterface();
    constexpr std::uint16_t kWeakChallenge = 0x2222;
    const std::uint16_t guess = accessCodeForLevel(3, kWeakChallenge, kT1);
    // An attempt can use two challenges, one for the read and one after the evaluation, so 1,000
    // attempts get 2,000. Every seventh is the one the guess fits. The others run from 0x3000
    // upwards and do not meet 0x2222.
    for (int i = 0; i < 2000; ++i) {
        challenges.push({static_cast<std::uint16_t>(i % 7 == 6 ? kWeakChallenge : 0x3000 + i)});
    }
    int rightGuesses = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        rightGuesses += readChallenge(id) == kWeakChallenge ? 1 : 0;
        logOn(id, 3, guess);
        ASSERT_EQ(2, level(id)) << "attempt " << attempt;
        // 1,000 steps of 600 ms make the 600 s of the test's name.
        frameworkTestClockAdvance(600);
    }
    EXPECT_GT(rightGuesses, 100) << "the guess was right often enough to get in without the wait";
    EXPECT_TRUE(eventsWith(kEventLogOnAccepted).empty());
    EXPECT_EQ(1000u, eventsWith(kEventLogOnRefused).size()) << "every refusal is logged";
}

TEST_F(SessionLogOn, AFixedLevelSessionStaysAtLevel2) {
    // The second argument 1 makes a session with a fixed level. Log-ons up and down then change
    // neither level nor challenge, and they leave no event.
    const InterfaceId id = registerInterface("profibusDP_WOLK3", 1);
    const std::uint16_t start = CAccessLevelSession_getReferenceCode(session(id));
    EXPECT_EQ(2, level(id));
    logOnWithRightCode(id, 5);
    logOn(id, 1, 0);
    EXPECT_EQ(2, level(id));
    EXPECT_EQ(start, CAccessLevelSession_getReferenceCode(session(id)));
    EXPECT_TRUE(testRecorder().eventLog().empty());
    EXPECT_EQ(eSessionFixed, CAccessLevelSession_getState(session(id)));
}

TEST_F(SessionLogOn, AFixedLevelFlagOtherThan0Or1LeavesTheIdWithoutSession) {
    // 2 is not a valid flag. The id is still handed out, but it has no session and counts as level
    // 1.
    const InterfaceId id = registerInterface("Odd", 2);
    EXPECT_EQ(nullptr, session(id));
    EXPECT_EQ(1, level(id));
    EXPECT_EQ(id + 1, registerInterface()) << "the id is used all the same";
}

}  // namespace
