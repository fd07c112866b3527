// The access-code calculator: one code per reference code and level, the
// hooks and their slots, closed registration, the settings file (missing,
// bad, readable by others, a link) and the challenges it draws.

#include <filesystem>
#include <functional>
#include <set>

#include "InterfaceTestSupport.h"

namespace {

using CalculatorChecks = InterfaceTest;

using Check = int (*)(CAccessCodeCalculator*, std::uint16_t, std::uint16_t);
// Indexed by level - 3, so the order matters: level 5 takes entry 2.
const Check kChecks[] = {CAccessCodeCalculator_checkLevel3Code, CAccessCodeCalculator_checkLevel4Code,
                         CAccessCodeCalculator_checkLevel5Code};

// Check functions and their hooks answer 0 for an accepted code; this one ignores both the
// reference and the code.
int acceptAll(void*, std::uint16_t, std::uint16_t) { return 0; }
// 7 is neither of the calculator's own answers 0 and 1, so a test that sees it knows the value
// came from this hook.
int refuse(void*) { return 7; }
int zero(void*) { return 0; }

// Tries all 65536 codes for each level and reference. The count proves that exactly one passes,
// and the inner comparison proves that it is the one accessCodeForLevel computes from the same
// constants.
TEST_F(CalculatorChecks, EachLevelAcceptsExactlyOneCodePerReferenceCode) {
    for (int level = 3; level <= 5; ++level) {
        for (std::uint16_t reference : {std::uint16_t{1}, std::uint16_t{40001}, std::uint16_t{0xFFFF}}) {
            int accepted = 0;
            // The counter is 32 bits wide because a 16-bit one would wrap from 0xFFFF to 0 and the
            // loop would never end.
            for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
                if (kChecks[level - 3](calculator, reference, static_cast<std::uint16_t>(code)) == 0) {
                    ++accepted;
                    EXPECT_EQ(accessCodeForLevel(level, reference, kT1), code);
                }
            }
            EXPECT_EQ(1, accepted) << "level " << level << " reference " << reference;
        }
    }
}

// Code 0x0001 passes level 4 only through the hook; levels 3 and 5 still refuse it. 0x44D8 is the
// level 3 code for reference 40001 under the fixture's constants, so the formula is still at work
// there.
TEST_F(CalculatorChecks, AHookReplacesOnlyItsOwnLevel) {
    ASSERT_EQ(0, CAccessCodeCalculator_setLevel4Hook(calculator, this, acceptAll));
    EXPECT_EQ(0, CAccessCodeCalculator_checkLevel4Code(calculator, 0x1234, 0x0001));
    EXPECT_EQ(1, CAccessCodeCalculator_checkLevel3Code(calculator, 40001, 0x0001));
    EXPECT_EQ(0, CAccessCodeCalculator_checkLevel3Code(calculator, 40001, 0x44D8));
    EXPECT_EQ(1, CAccessCodeCalculator_checkLevel5Code(calculator, 0xBEEF, 0x0001));
}

// Registration looks at the function to decide whether a slot is taken, but a check uses the hook
// only when a context is set too. A null context therefore returns 0 at registration, leaves the
// formula in charge and blocks a later, complete registration.
TEST_F(CalculatorChecks, ASlotWithoutContextIsNotUsedButStaysTaken) {
    ASSERT_EQ(0, CAccessCodeCalculator_setLevel3Hook(calculator, nullptr, acceptAll));
    EXPECT_EQ(1, CAccessCodeCalculator_checkLevel3Code(calculator, 40001, 0x0001)) << "formula still decides";
    EXPECT_EQ(1, CAccessCodeCalculator_setLevel3Hook(calculator, this, acceptAll));
    EXPECT_EQ(1, CAccessCodeCalculator_checkLevel3Code(calculator, 40001, 0x0001));
}

TEST_F(CalculatorChecks, ASecondRegistrationIsRefusedAndTheFirstHookStays) {
    ASSERT_EQ(0, CAccessCodeCalculator_setReleaseControlHook(calculator, this, refuse));
    EXPECT_EQ(1, CAccessCodeCalculator_setReleaseControlHook(calculator, this, zero));
    // 7 comes from the first hook; had the second replaced it, the answer would be 0.
    EXPECT_EQ(7, CAccessCodeCalculator_mayReleaseControl(calculator));
}

// Without a usable hook the call answers 0, even for a null calculator. The slot follows the same
// rule as the level hooks: a function without context occupies it but is not called.
TEST_F(CalculatorChecks, TheUpdateHookAnswersZeroUntilOneIsRegisteredAndKeepsTheFirst) {
    EXPECT_EQ(0, CAccessCodeCalculator_callUpdateHook(calculator));
    EXPECT_EQ(0, CAccessCodeCalculator_callUpdateHook(nullptr));
    ASSERT_EQ(0, CAccessCodeCalculator_setUpdateHook(calculator, nullptr, refuse));
    EXPECT_EQ(0, CAccessCodeCalculator_callUpdateHook(calculator)) << "a hook without context is not used";
    EXPECT_EQ(1, CAccessCodeCalculator_setUpdateHook(calculator, this, zero)) << "its function is set already";
    // Init empties the slots, which makes the next registration succeed although the update slot
    // was taken before.
    CAccessCodeCalculator_Init(calculator);
    ASSERT_EQ(0, CAccessCodeCalculator_setUpdateHook(calculator, this, refuse));
    EXPECT_EQ(1, CAccessCodeCalculator_setUpdateHook(calculator, this, zero));
    EXPECT_EQ(7, CAccessCodeCalculator_callUpdateHook(calculator));
    EXPECT_EQ(1, CAccessCodeCalculator_getStatusBit1(calculator)) << "the update hook is a slot of its own";
}

// The defaults point in opposite directions: release answers 0, meaning allowed, while a status
// bit answers 1, meaning clear. A hook that returns 0 therefore sets its bit, and only its own.
TEST_F(CalculatorChecks, WithoutHooksReleaseIsAllowedAndTheStatusBitsStayClear) {
    EXPECT_EQ(0, CAccessCodeCalculator_mayReleaseControl(calculator));
    EXPECT_EQ(1, CAccessCodeCalculator_getStatusBit1(calculator));
    EXPECT_EQ(1, CAccessCodeCalculator_getStatusBit2(calculator));
    EXPECT_EQ(1, CAccessCodeCalculator_getStatusBit4(calculator));
    ASSERT_EQ(0, CAccessCodeCalculator_setStatusBit4Hook(calculator, this, zero));
    EXPECT_EQ(0, CAccessCodeCalculator_getStatusBit4(calculator));
    EXPECT_EQ(1, CAccessCodeCalculator_getStatusBit2(calculator));
}

// Registration is open until the manager starts. Afterwards the setters answer 1 even for empty
// slots, while a hook registered earlier keeps working.
TEST_F(CalculatorChecks, TheManagersStartClosesRegistration) {
    ASSERT_EQ(0, CAccessCodeCalculator_setStatusBit1Hook(calculator, this, zero));
    CInterfaceManager_start(manager);
    using Register = int (*)(CAccessCodeCalculator*, void*);
    // Lambdas without captures convert to plain function pointers, which gives setters with
    // different hook types one common signature. Status bit 1 is left out because its slot is
    // already taken and would refuse for that reason alone.
    const Register registrations[] = {
        [](CAccessCodeCalculator* c, void* x) { return CAccessCodeCalculator_setLevel3Hook(c, x, acceptAll); },
        [](CAccessCodeCalculator* c, void* x) { return CAccessCodeCalculator_setLevel4Hook(c, x, acceptAll); },
        [](CAccessCodeCalculator* c, void* x) { return CAccessCodeCalculator_setLevel5Hook(c, x, acceptAll); },
        [](CAccessCodeCalculator* c, void* x) { return CAccessCodeCalculator_setStatusBit2Hook(c, x, zero); },
        [](CAccessCodeCalculator* c, void* x) { return CAccessCodeCalculator_setStatusBit4Hook(c, x, zero); },
        [](CAccessCodeCalculator* c, void* x) { return CAccessCodeCalculator_setReleaseControlHook(c, x, zero); },
        [](CAccessCodeCalculator* c, void* x) { return CAccessCodeCalculator_setUpdateHook(c, x, zero); },
    };
    for (const Register& registration : registrations) {
        EXPECT_EQ(1, registration(calculator, this));
    }
    // acceptAll would have let 0x0001 through, so the refusal shows that the rejected registration
    // left nothing behind.
    EXPECT_EQ(1, CAccessCodeCalculator_checkLevel3Code(calculator, 40001, 0x0001));
    EXPECT_EQ(0, CAccessCodeCalculator_getStatusBit1(calculator)) << "the hook registered before stays";
}

// A failed load answers 1 and also drops the constants the calculator already held, so levels 3 to
// 5 refuse everything until a good file is loaded.
TEST_F(CalculatorChecks, AMissingOrBadSettingsFileRefusesLevels3To5) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
    };
    const std::string path = simBoardPath(kAccessCodeSettingsPath);
    // Each case spoils one thing only: the two mode cases hold valid text, and the bad text has
    // the strict mode 0600.
    const Case cases[] = {
        {"missing", [&] { std::filesystem::remove(path); }},
        {"readable by others", [&] { writeAccessCodeSettings(kT1Text, 0644); }},
        {"group may write", [&] { writeAccessCodeSettings(kT1Text, 0620); }},
        {"bad text", [&] { writeAccessCodeSettings("M1 = 1\n", 0600); }},
        {"a link", [&] {
             writeAccessCodeSettings(kT1Text, 0600);
             // The link's target is a valid file with mode 0600, so the refusal can only come from
             // the link itself.
             std::filesystem::rename(path, path + ".real");
             std::filesystem::create_symlink(path + ".real", path);
         }},
        {"a folder", [&] {
             std::filesystem::remove(path);
             std::filesystem::create_directory(path);
         }},
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        // Clears whatever stands at the path, be it file, link or folder; the error code keeps a
        // failed removal from throwing.
        std::filesystem::remove_all(path, ignored);
        std::filesystem::remove(path + ".real", ignored);
        c.prepare();
        EXPECT_EQ(1, CAccessCodeCalculator_loadSettings(calculator, kAccessCodeSettingsPath)) << c.what;
        EXPECT_EQ(0, CAccessCodeCalculator_hasConstants(calculator)) << c.what;
        for (int level = 3; level <= 5; ++level) {
            // Offers the code that would be right under kT1, so a refusal means the constants are
            // gone and not that the code was wrong.
            EXPECT_EQ(1, kChecks[level - 3](calculator, 40001, accessCodeForLevel(level, 40001, kT1))) << c.what;
        }
        std::filesystem::remove_all(path, ignored);
    }
    // A good file brings the levels back, so an earlier failed load is not final.
    writeAccessCodeSettings(kT1Text);
    EXPECT_EQ(0, CAccessCodeCalculator_loadSettings(calculator, kAccessCodeSettingsPath));
    EXPECT_EQ(0, CAccessCodeCalculator_checkLevel3Code(calculator, 40001, 0x44D8));
}

TEST_F(CalculatorChecks, TheSettingsGiveThePasswordDefaultOnlyWhenTheyHoldOne) {
    // Starts at a value other than 4711, so the last check proves that the getter wrote the
    // result.
    std::uint16_t password = 1;
    EXPECT_EQ(1, CAccessCodeCalculator_getUserPasswordDefault(calculator, &password));
    writeAccessCodeSettings(std::string(kT1Text) + "USER_PASSWORD = 4711\n");
    ASSERT_EQ(0, CAccessCodeCalculator_loadSettings(calculator, kAccessCodeSettingsPath));
    EXPECT_EQ(0, CAccessCodeCalculator_getUserPasswordDefault(calculator, &password));
    EXPECT_EQ(4711, password);
}

TEST_F(CalculatorChecks, AChallengeIsNeverZeroNorThePreviousOne) {
    // The first call skips 0 and takes 0x1234. The second is told that 0x1234 was the previous
    // challenge, skips both repeats and takes 0x5678.
    challenges.push({0, 0x1234, 0x1234, 0x1234, 0x5678});
    EXPECT_EQ(0x1234, CAccessCodeCalculator_newChallenge(calculator, 0x0001));
    EXPECT_EQ(0x5678, CAccessCodeCalculator_newChallenge(calculator, 0x1234));
    // A source that only answers unusable values still yields a usable one.
    auto stuck = [](void*) -> std::uint16_t { return 0; };
    // With a source that answers 0 forever, the call must stop asking and find a value by itself.
    // The previous value 0xFFFF is the edge case, since adding one to it in 16 bits would give the
    // forbidden 0.
    CAccessCodeCalculator_setRandomSource(calculator, stuck, this);
    const std::uint16_t value = CAccessCodeCalculator_newChallenge(calculator, 0xFFFF);
    EXPECT_NE(0, value);
    EXPECT_NE(0xFFFF, value);
}

TEST_F(CalculatorChecks, SystemChallengesSpreadOverTheRange) {
    // A null source takes the place of the fixture's scripted challenges, so the values now come
    // from the calculator's own source.
    CAccessCodeCalculator_setRandomSource(calculator, nullptr, nullptr);
    std::set<std::uint16_t> seen;
    std::uint16_t previous = 0;
    int successors = 0;
    for (int i = 0; i < 200; ++i) {
        const std::uint16_t value = CAccessCodeCalculator_newChallenge(calculator, previous);
        EXPECT_NE(0, value);
        EXPECT_NE(previous, value);
        successors += value == static_cast<std::uint16_t>(previous + 1) ? 1 : 0;
        seen.insert(value);
        previous = value;
    }
    // The bounds leave room for chance: among 200 random 16-bit draws a repeat or a direct
    // successor is rare but possible. Up to nine repeats and two successors pass, while a counter
    // would give close to 200 successors.
    EXPECT_GT(seen.size(), 190u) << "not a handful of values";
    EXPECT_LT(successors, 3) << "not a counter";
}

}  // namespace
