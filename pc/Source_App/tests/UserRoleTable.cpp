// The register of user roles: names, log-on kinds, list orders, numbers
// outside the table, challenge texts, and access codes derived with test
// multipliers from a test access-code settings file (the program holds
// none of its own).
#include "Source_App/CAppUserCheck.h"
#include "Source_Com/CComAsipMaster.h"

#include "testsupport/TestTextCatalog.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Complete on their own but without any role multiplier, so a test can append just the multipliers
// it needs.
const char kConstants[] = "M1=1\nA1=2\nM2=3\nA2=4\nM3=5\nM4=6\nA3=7\nK=8\n";
// Test multipliers only.
const char kMultipliers[] = "ROLE_MULTIPLIER_SERVICE = 0x1F3D\n"
                            "ROLE_MULTIPLIER_FACTORY = 0x00ABCDEF\n"
                            "ROLE_MULTIPLIER_DEVELOPER = 4294967295\n";

// Texts and the path of the settings file are held outside the fixture in shared state. SetUp
// therefore installs both for every test, and TearDown takes them back so that no later test sees
// them.
class UserRoleTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Drops texts that an earlier test may have left, so each name comes from the lines below.
        testTextsClear();
        testTextsSet("TOOL_UR_OPERATOR", "Operator");
        testTextsSet("TOOL_UR_SERVICE", "Service");
        testTextsSet("TOOL_UR_FACTORY", "Factory");
        testTextsSet("TOOL_UR_DEVELOPER", "Developer");
        testTextsSet("TOOL_UR_INVALID", "Invalid");
        settingsPath = QDir::current().filePath("user-role-AccessCode.conf");
        writeSettings(QByteArray(kConstants) + kMultipliers);
        CComAsipMaster::setAccessCodeSettingsFile(settingsPath);
    }
    void TearDown() override
    {
        CComAsipMaster::setAccessCodeSettingsFile(QString());
        QFile::remove(settingsPath);
        testTextsClear();
    }
    // Replaces the whole file. It is closed when the function returns, so a calculation right
    // afterwards reads the full text.
    void writeSettings(const QByteArray& text)
    {
        QFile file(settingsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // Fetched while the fixture is constructed, before SetUp has set texts and settings. The tests
    // can pass only because names and multipliers are looked up at the time of each call.
    CAppUserCheck* check = CAppUserCheck::getInstance();
    QString settingsPath;
};

// Role 3 is a gap inside the table and is treated like a number outside it. The role flag is
// expected exactly where the log-on kind is not 0, and there the log-on value is the name of a
// setting, not the multiplier itself.
TEST_F(UserRoleTable, RolesNamesKindsAndOrders)
{
    const struct {
        int role;
        const char* key;
        const char* name;
        int kind;
        const char* multiplierSetting;
        quint16 order;
    } rows[] = {
        {0, "TOOL_UR_OPERATOR", "Operator", 0, "", 105},
        {1, "TOOL_UR_SERVICE", "Service", 2, "ROLE_MULTIPLIER_SERVICE", 110},
        {2, "TOOL_UR_FACTORY", "Factory", 2, "ROLE_MULTIPLIER_FACTORY", 115},
        {4, "TOOL_UR_DEVELOPER", "Developer", 2, "ROLE_MULTIPLIER_DEVELOPER", 120},
        // Outside the table: the default entry and the invalid role's name.
        {3, "", "Invalid", 0, "", 99},
        {-1, "", "Invalid", 0, "", 99},
        {16, "", "Invalid", 0, "", 99},
        {17, "", "Invalid", 0, "", 99},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.role);
        const CAppUserCheck::S_UserRoleData data = check->getUserRoleData(r.role);
        EXPECT_EQ(data.textKey, QLatin1String(r.key));
        EXPECT_EQ(data.logonKind, r.kind);
        EXPECT_EQ(data.logonValue.toString(), QLatin1String(r.multiplierSetting));
        EXPECT_EQ(data.sortOrder, r.order);
        EXPECT_EQ(check->getUserRoleText(r.role), QLatin1String(r.name));
        EXPECT_EQ(check->getUserRoleFlag(r.role), r.kind != 0);
    }
}

// The comparison is case sensitive, and a name that no role bears gives 16. The name of the
// invalid role leads there as well.
TEST_F(UserRoleTable, NamesBackToRoles)
{
    EXPECT_EQ(check->getUserRoleFromText("Operator"), 0);
    EXPECT_EQ(check->getUserRoleFromText("Developer"), 4);
    EXPECT_EQ(check->getUserRoleFromText("developer"), 16);
    EXPECT_EQ(check->getUserRoleFromText("Invalid"), 16);
    EXPECT_EQ(check->getUserRoleFromText("Nobody"), 16);
    // Two roles of one name: the higher number wins.
    testTextsSet("TOOL_UR_SERVICE", "Same");
    testTextsSet("TOOL_UR_FACTORY", "Same");
    // Service is role 1 and Factory role 2, so the shared name gives 2.
    EXPECT_EQ(check->getUserRoleFromText("Same"), 2);
}

// The names are chosen so that their alphabetical order differs from the order of the roles. Modes
// 1 and 2 sort by name, up and down. Modes 0 and 4 list the roles from the highest sort order to
// the lowest, and mode 3 the other way round. The values 7 and -1 give the same list as mode 3.
TEST_F(UserRoleTable, ListOrderOfEachSortMode)
{
    testTextsSet("TOOL_UR_OPERATOR", "Delta");
    testTextsSet("TOOL_UR_SERVICE", "Alpha");
    testTextsSet("TOOL_UR_FACTORY", "Charlie");
    testTextsSet("TOOL_UR_DEVELOPER", "Bravo");
    const struct {
        int mode;
        QStringList names;
    } rows[] = {
        {0, {"Bravo", "Charlie", "Alpha", "Delta"}},
        {1, {"Alpha", "Bravo", "Charlie", "Delta"}},
        {2, {"Delta", "Charlie", "Bravo", "Alpha"}},
        {3, {"Delta", "Alpha", "Charlie", "Bravo"}},
        {4, {"Bravo", "Charlie", "Alpha", "Delta"}},
        {7, {"Delta", "Alpha", "Charlie", "Bravo"}},
        {-1, {"Delta", "Alpha", "Charlie", "Bravo"}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(check->getUserRoleTextList(r.mode), r.names) << "mode " << r.mode;
    // Equal names: the later role goes in front of the earlier.
    testTextsSet("TOOL_UR_SERVICE", "Delta");
    // Both equal names stay in the list, so it still has one entry per role.
    EXPECT_EQ(check->getUserRoleTextList(1), (QStringList{"Bravo", "Charlie", "Delta", "Delta"}));
}

// A challenge text is the role number, a "$" and the challenge in decimal.
TEST_F(UserRoleTable, ChallengeTexts)
{
    EXPECT_EQ(CAppUserCheck::challengeText(4, 815), "4$815");
    // The largest 32-bit challenge must not turn negative.
    EXPECT_EQ(CAppUserCheck::challengeText(1, 4294967295u), "1$4294967295");
    const struct {
        const char* text;
        int role;
    } rows[] = {{"4$815", 4}, {"4815", 16}, {"", 16}, {"x$12", 0}, {"2$3$4", 2}, {"$9", 0}, {"16$1", 16}};
    for (const auto& r : rows)
        EXPECT_EQ(CAppUserCheck::getUserRoleFromChallenge(r.text), r.role) << r.text;
}

// The code takes the decimal digits of the challenge from the lowest to the highest, multiplies
// each by the role's multiplier modulo 2^32 and joins the products as lowercase hexadecimal
// without padding. For 305 and 0x1F3D that is 9c31, 0 and 5db7.
TEST_F(UserRoleTable, CodesFromTheSettingsFileMultipliers)
{
    const struct {
        int role;
        quint32 challenge;
        const char* code;
    } rows[] = {
        {1, 7, "daab"},                  // one digit, one group: 7 * 0x1F3D
        {1, 10, "01f3d"},                // digits from the lowest: 0, then 1
        {1, 305, "9c3105db7"},           // 5*m, 0, 3*m
        {2, 2, "1579bde"},               // 2 * 0xABCDEF
        {4, 3, "fffffffd"},              // 3 * 0xFFFFFFFF wraps at 32 bits
        {4, 4294967295u, "fffffffbfffffff7fffffffefffffff9fffffffafffffff7fffffffcfffffff7fffffffefffffffc"},
    };
    for (const auto& r : rows) {
        QVariant code;
        ASSERT_TRUE(check->calculateAccessCode(r.challenge, r.role, &code)) << r.role << " " << r.challenge;
        EXPECT_EQ(code.toString(), QLatin1String(r.code)) << r.role << " " << r.challenge;
    }
}

// A role without a code is a success and not an error, even with challenge 0. The caller's value
// must stay as it was, so each round starts with a known text.
TEST_F(UserRoleTable, RolesWithoutCodeLeaveTheVariantAlone)
{
    for (int role : {0, 3, 16, -1, 99}) {
        for (quint32 challenge : {0u, 1u, 815u}) {
            QVariant code(QStringLiteral("kept"));
            EXPECT_TRUE(check->calculateAccessCode(challenge, role, &code)) << role;
            EXPECT_EQ(code.toString(), "kept") << role;
        }
    }
}

TEST_F(UserRoleTable, NoCodeWithoutChallengeOrSettings)
{
    QVariant code(QStringLiteral("kept"));
    // Role 4 needs a code, and challenge 0 is refused for it although valid settings are in place.
    EXPECT_FALSE(check->calculateAccessCode(0, 4, &code));
    // Every row asks for role 2. A multiplier for another role does not help, one unknown entry
    // such as M9 spoils the whole file even though the needed multiplier is in it, and 4294967296
    // is one more than 32 bits can hold.
    const struct {
        const char* name;
        QByteArray text; // null: no file at all
    } rows[] = {
        {"no file", QByteArray()},
        {"no multipliers", QByteArray(kConstants)},
        {"only the service multiplier", QByteArray(kConstants) + "ROLE_MULTIPLIER_SERVICE = 3\n"},
        {"bad file", QByteArray(kConstants) + kMultipliers + "M9 = 1\n"},
        {"multiplier out of range", QByteArray(kConstants) + "ROLE_MULTIPLIER_FACTORY = 4294967296\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A null array differs from an empty one: it stands for removing the file, not for writing
        // one without content.
        if (r.text.isNull())
            QFile::remove(settingsPath);
        else
            writeSettings(r.text);
        QVariant c(QStringLiteral("kept"));
        EXPECT_FALSE(check->calculateAccessCode(815, 2, &c));
        EXPECT_EQ(c.toString(), "kept");
    }
    // The changed file takes effect without setting its path again. The digits 5, 1 and 8 times 3
    // give f, 3 and 18, joined to f318, and the earlier failures do not stand in the way.
    writeSettings(QByteArray(kConstants) + "ROLE_MULTIPLIER_SERVICE = 3\n");
    EXPECT_TRUE(check->calculateAccessCode(815, 1, &code));
    EXPECT_EQ(code.toString(), "f318");
}

} // namespace
