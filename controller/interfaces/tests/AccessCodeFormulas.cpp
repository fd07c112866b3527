// The shared access-code routine and its settings text: the worked
// exchanges' codes, the reading of the settings, and the shipped values
// that the PC's per-role formula reproduces for every challenge.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "interfaces/AccessCode.h"

namespace {

// Checks a function that turns a level and a 16-bit challenge r into a code, and the parser that
// fills its constants from a text. Level 3 gives r * m1 + a1, level 4 gives r * m2 + a2 and level
// 5 gives (r * r * m3 + r * m4 + a3) XOR k, cut to 16 bits. The parser fills a settings struct on
// success and an error text on failure. The last test joins the two: it parses the installed
// settings and compares the function with a second formula. The initialiser order here is m1, a1,
// m2, a2, m3, m4, a3, k.
constexpr AccessCodeConstants kT1 = {0x1F3D, 0x2A5B, 0x3C47, 0x0D19, 0x00B5, 0x4E1F, 0x7A31, 0x5AA5};

TEST(AccessCodeFormulas, TheWorkedExchangesGiveTheirCodes) {
    struct Case {
        int level;
        std::uint16_t challenge;
        std::uint16_t code;
    };
    // For level 3, 40001 * 0x1F3D leaves 6781 modulo 65536, and adding 0x2A5B (10843) gives 17624
    // = 0x44D8. For level 5 the sum before the XOR is 0xC177, and 0xC177 XOR 0x5AA5 is 0x9BD2.
    const Case cases[] = {
        {3, 40001, 0x44D8},   // service
        {5, 0xBEEF, 0x9BD2},  // developer
        {4, 0x1234, 0x4985},  // factory
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.code, accessCodeForLevel(c.level, c.challenge, kT1)) << "level " << c.level;
    }
}

TEST(AccessCodeFormulas, OnlyLevels3To5HaveACode) {
    // Levels 1 and 2 exist but have no computed code, so they give 0 just like numbers outside the
    // range of levels. A caller must therefore check the level itself and not take 0 for a usable
    // code.
    for (int level : {-1, 0, 1, 2, 6, 255}) {
        EXPECT_EQ(0, accessCodeForLevel(level, 40001, kT1)) << "level " << level;
    }
}

TEST(AccessCodeFormulas, ArithmeticWrapsAt16Bits) {
    // K is 0 so that the XOR of level 5 leaves the wrapped sum visible. 0xFFFF * 0xFFFF is
    // 4294836225, more than a 32-bit int holds, and that is the type 16-bit operands are promoted
    // to, so these inputs need unsigned arithmetic.
    const AccessCodeConstants all = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x0000};
    // r * 0xFFFF = -r, + 0xFFFF = -r - 1 (mod 65536)
    EXPECT_EQ(static_cast<std::uint16_t>(-2 - 1), accessCodeForLevel(3, 2, all));
    // r^2 * -1 + r * -1 - 1 for r = 0xFFFF (= -1): -1 + 1 - 1 = -1
    EXPECT_EQ(0xFFFF, accessCodeForLevel(5, 0xFFFF, all));
}

TEST(AccessCodeSettingsText, AGoodTextGivesEveryConstant) {
    AccessCodeSettings settings{};
    std::string error;
    // The text mixes the accepted forms: a comment line, an empty line, blanks around name and
    // value, decimal and hexadecimal numbers, small hex letters and a comment behind a value.
    // 10843 must come out as 0x2A5B and 181 as 0x00B5.
    ASSERT_TRUE(accessCodeParseSettings("# comment\n\n M1 = 0x1F3D \nA1=10843\nM2 = 0x3C47\nA2 = 0x0D19 # set\n"
                                        "M3 = 181\nM4 = 0x4e1f\nA3 = 0x7A31\nK = 0x5AA5\n",
                                        &settings, &error))
        << error;
    EXPECT_EQ(0x1F3D, settings.constants.m1);
    EXPECT_EQ(0x2A5B, settings.constants.a1);
    EXPECT_EQ(0x0D19, settings.constants.a2);
    EXPECT_EQ(0x00B5, settings.constants.m3);
    EXPECT_EQ(0x4E1F, settings.constants.m4);
    EXPECT_EQ(0x5AA5, settings.constants.k);
    EXPECT_FALSE(settings.hasUserPassword);
    // The same struct is parsed into again, now with the optional password at 65535, the largest
    // 16-bit value. Its flag was false after the first text and must turn true.
    ASSERT_TRUE(accessCodeParseSettings("M1=1\nA1=2\nM2=3\nA2=4\nM3=5\nM4=6\nA3=7\nK=8\nUSER_PASSWORD=65535\n",
                                        &settings, &error));
    EXPECT_TRUE(settings.hasUserPassword);
    EXPECT_EQ(65535, settings.userPassword);
}

TEST(AccessCodeSettingsText, TheRoleMultipliersAreOptional32BitValues) {
    // The shortest complete text; the optional lines under test are appended to it, so a refusal
    // further down comes from the appended line.
    const std::string constants = "M1=1\nA1=2\nM2=3\nA2=4\nM3=5\nM4=6\nA3=7\nK=8\n";
    AccessCodeSettings settings{};
    std::string error;
    ASSERT_TRUE(accessCodeParseSettings(constants, &settings, &error)) << error;
    for (int m = 0; m < kRoleMultiplierCount; ++m) {
        EXPECT_FALSE(settings.hasRoleMultiplier[m]) << m;
    }
    // 4294967295 is the largest 32-bit value and 0x8000ABCD has the top bit set, so both would be
    // damaged by a signed or 16-bit step on the way. The factory line is left out to show that the
    // flags are set one by one.
    ASSERT_TRUE(accessCodeParseSettings(constants + "ROLE_MULTIPLIER_SERVICE = 4294967295\n"
                                                    "ROLE_MULTIPLIER_DEVELOPER = 0x8000ABCD\n",
                                        &settings, &error))
        << error;
    EXPECT_TRUE(settings.hasRoleMultiplier[kRoleMultiplierService]);
    EXPECT_EQ(4294967295u, settings.roleMultiplier[kRoleMultiplierService]);
    EXPECT_FALSE(settings.hasRoleMultiplier[kRoleMultiplierFactory]);
    EXPECT_TRUE(settings.hasRoleMultiplier[kRoleMultiplierDeveloper]);
    EXPECT_EQ(0x8000ABCDu, settings.roleMultiplier[kRoleMultiplierDeveloper]);
    EXPECT_STREQ("ROLE_MULTIPLIER_FACTORY", accessCodeRoleMultiplierName(kRoleMultiplierFactory));
    // The count is one past the last valid multiplier, and the lookup answers it with null instead
    // of a name.
    EXPECT_EQ(nullptr, accessCodeRoleMultiplierName(kRoleMultiplierCount));

    // 4294967296 and 0x100000000 are the same number, one above the 32-bit limit, in both
    // notations. A repeated name is refused even when both lines give the same value.
    const char* const bad[] = {"ROLE_MULTIPLIER_FACTORY = 4294967296\n", "ROLE_MULTIPLIER_FACTORY = 0x100000000\n",
                               "ROLE_MULTIPLIER_FACTORY = 1\nROLE_MULTIPLIER_FACTORY = 1\n",
                               "ROLE_MULTIPLIER_FACTORY = -1\n", "M1 = 0x10000\n"};
    for (const char* line : bad) {
        EXPECT_FALSE(accessCodeParseSettings(constants + line, &settings, &error)) << line;
        EXPECT_EQ(std::string::npos, error.find("4294967296")) << error;
    }
}

TEST(AccessCodeSettingsText, ABadTextIsRefusedWhole) {
    const std::string good = "M1=1\nA1=2\nM2=3\nA2=4\nM3=5\nM4=6\nA3=7\nK=8\n";
    // Apart from the empty text, each entry is the complete eight-line text with one thing wrong,
    // so the parser has to notice that one thing.
    const char* const bad[] = {
        "",                                         // nothing
        "M1=1\nA1=2\nM2=3\nA2=4\nM3=5\nM4=6\nA3=7\n",  // K missing
        "M1=1\nM1=1\nA1=2\nM2=3\nA2=4\nM3=5\nM4=6\nA3=7\nK=8\n",  // twice
        "M1=1\nA1=2\nM2=3\nA2=4\nM3=5\nM4=6\nA3=7\nK=8\nM5=1\n",   // unknown name
        "M1=65536\nA1=2\nM2=3\nA2=4\nM3=5\nM4=6\nA3=7\nK=8\n",     // out of range
        "M1=-1\nA1=2\nM2=3\nA2=4\nM3=5\nM4=6\nA3=7\nK=8\n",        // negative
        "M1=0x\nA1=2\nM2=3\nA2=4\nM3=5\nM4=6\nA3=7\nK=8\n",        // no digits
        "M1=12a\nA1=2\nM2=3\nA2=4\nM3=5\nM4=6\nA3=7\nK=8\n",       // not a number
        "M1 1\nA1=2\nM2=3\nA2=4\nM3=5\nM4=6\nA3=7\nK=8\n",         // no "="
        "M1=1\nA1=2\nM2=3\nA2=4\nM3=5\nM4=6\nA3=7\nK=8\nUSER_PASSWORD=1\nUSER_PASSWORD=2\n",
    };
    for (const char* text : bad) {
        AccessCodeSettings settings{};
        // A marker that none of the texts contains. Several of them begin with a valid M1 line and
        // fail later, so the marker survives only if the parser writes to the caller's struct
        // after the whole text has been accepted.
        settings.constants.m1 = 0x4242;
        std::string error;
        EXPECT_FALSE(accessCodeParseSettings(text, &settings, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_EQ(0x4242, settings.constants.m1) << "left unchanged: " << text;
    }
}

TEST(AccessCodeSettingsText, AReasonNeverShowsAValue) {
    AccessCodeSettings settings{};
    std::string error;
    // 54321 would fit into 16 bits; the trailing x makes the value unreadable. The reason must
    // then do without quoting the digits, since the settings hold log-on secrets.
    EXPECT_FALSE(accessCodeParseSettings("M1=1\nA1=2\nM2=3\nA2=4\nM3=5\nM4=6\nA3=7\nK=54321x\n", &settings, &error));
    EXPECT_EQ(std::string::npos, error.find("54321")) << error;
}

// The PC computes a role's code as ((c / d) * f) XOR m in 32 bits with d = 1,
// f and m from the same settings; the shipped values must let both sides
// agree on every challenge.
TEST(AccessCodeSettingsText, TheShippedValuesMatchThePcFormulaForEveryChallenge) {
    const std::filesystem::path shipped = std::filesystem::path(KM_INTERFACES_CONFIG_DIR) / "AccessCode.conf";
    std::ifstream in(shipped);
    ASSERT_TRUE(in.good()) << shipped;
    std::stringstream text;
    text << in.rdbuf();
    AccessCodeSettings settings{};
    std::string error;
    ASSERT_TRUE(accessCodeParseSettings(text.str(), &settings, &error)) << error;
    const AccessCodeConstants& c = settings.constants;
    EXPECT_TRUE(settings.hasUserPassword);
    // The PC formula has one factor and one XOR mask. It has no addend and no square term, so
    // these four constants must be 0 or the two sides could not agree.
    EXPECT_EQ(0, c.a1);
    EXPECT_EQ(0, c.a2);
    EXPECT_EQ(0, c.m3);
    EXPECT_EQ(0, c.a3);
    struct Role {
        int level;
        std::uint32_t factor;
        std::uint32_t mask;
    };
    const Role roles[] = {{3, c.m1, 0}, {4, c.m2, 0}, {5, c.m4, c.k}};
    for (const Role& role : roles) {
        // The counter has 32 bits because a 16-bit one would wrap from 0xFFFF to 0 and the loop
        // would not end.
        for (std::uint32_t challenge = 1; challenge <= 0xFFFF; ++challenge) {
            // The PC keeps 32 bits and the controller 16. The low 16 bits of a product or an XOR
            // depend on the low 16 bits of the operands alone, so cutting the PC's result
            // afterwards is a fair comparison.
            const std::uint32_t pc = ((challenge / 1u) * role.factor) ^ role.mask;
            const std::uint16_t controller = accessCodeForLevel(role.level, static_cast<std::uint16_t>(challenge), c);
            if (static_cast<std::uint16_t>(pc) != controller) {
                ADD_FAILURE() << "level " << role.level << " challenge " << challenge;
                // One mismatch per role is enough; a wrong constant would otherwise report up to
                // 65535 failures.
                break;
            }
        }
    }
    // With a factor of 0 both sides would still agree, but the code would be the same for every
    // challenge: 0 for levels 3 and 4, and K for level 5. The loop above cannot notice that.
    EXPECT_NE(0, c.m1);
    EXPECT_NE(0, c.m2);
    EXPECT_NE(0, c.m4);
}

}  // namespace
