// The access level of a tab: the role's masks combined with the tab's
// conditions evaluated against a fake backend; broken conditions and
// unchecked descriptions hide the tab or count as false, each reported.
#include "Source_App/CAppAccessLevel.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include "ReportRecorder.h"
#include "fakes/FakeParameterBackend.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds conditions and variables by hand and checks the access level they give: 0 hides a tab, 1
// allows reading and 3 allows writing too. The role's masks and the conditions are first tested
// apart, then together through a whole tab, where the lower of the two levels wins. Expressions
// read parameters from a fake backend that notes every request, so the tests can also tell which
// expressions were run. Problems arrive in the recorder, which belongs to the fixture like the
// backend and the context.
CAppStorageConditionPtr condition(int effect, const QString& expression)
{
    CAppStorageConditionPtr c(new CAppStorageCondition);
    c->setEffect(effect);
    c->setExpression(expression);
    return c;
}

CAppStorageVariablePtr tabVariable(const QString& name, int type, const QString& value)
{
    CAppStorageVariablePtr v(new CAppStorageVariable);
    v->setName(name);
    v->setType(type);
    v->setValue(value);
    return v;
}

constexpr int kVisibility = CAppStorageCondition::e_ce_Visibility;
constexpr int kWriteAccess = CAppStorageCondition::e_ce_WriteAccess;

// Every test gets a new fixture, so a changed time limit or verification flag in the context does
// not reach the next test.
class TabAccessLevels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        backend.setValue(100, 1, CComVariant(qint32(5), CComVariant::sint32));  // mode 5
        backend.setValue(101, 1, CComVariant(qint32(0), CComVariant::sint32));  // not ready
        // The value 5 lies strictly between the limits 1 and 9, so comparisons with either limit
        // have a definite result: lessThan(mode, top) is 5 < 9.
        backend.setLimits(100, 1, CComVariant(qint32(1), CComVariant::sint32), CComVariant(qint32(9), CComVariant::sint32));
        context.backend = &backend;
        // Conditions are run only for a verified description; without this flag every test with a
        // condition would get level 0.
        context.descriptionVerified = true;
    }

    // Returns the codes in the order of the reports. Comparing the whole list also finds a report
    // too many.
    std::vector<int> reportedCodes() const
    {
        std::vector<int> codes;
        for (const RecordedReport& r : recorder.reports)
            codes.push_back(r.code);
        return codes;
    }

    ReportRecorder recorder;
    FakeParameterBackend backend;
    S_AccessCheckContext context;
};

TEST_F(TabAccessLevels, RoleMasks)
{
    // Bit n of a mask stands for role n, so role 4 needs 0x0010. Write permission alone already
    // gives 3. The mask 0xFFEF lacks just bit 4, which leaves role 4 with reading. Roles outside 0
    // to 15 have no bit and get 0 even with full masks.
    const struct {
        int role;
        quint16 read;
        quint16 write;
        int level;
    } rows[] = {
        {0, 0x0001, 0x0000, 1}, {0, 0x0001, 0x0001, 3}, {0, 0x0000, 0x0001, 3}, {0, 0x0016, 0x0016, 0},
        {1, 0x0002, 0x0000, 1}, {2, 0x0000, 0x0004, 3}, {4, 0x0010, 0x0004, 1}, {4, 0xFFFF, 0xFFEF, 1},
        {16, 0xFFFF, 0xFFFF, 0}, {3, 0x0008, 0x0000, 1}, {-1, 0xFFFF, 0xFFFF, 0}, {15, 0x8000, 0x8000, 3},
    };
    for (const auto& r : rows)
        EXPECT_EQ(roleAccessLevel(r.role, r.read, r.write), r.level) << r.role << " " << r.read << " " << r.write;
}

TEST_F(TabAccessLevels, RolesTimesMasksTimesConditions)
{
    // With the fixture's values, mode is 5, wanted is 5 and top is 9.
    const QList<CAppStorageVariablePtr> variables = {
        tabVariable("mode", CAppStorageVariable::e_vt_Expression, "paramVal(100, 1)"),
        tabVariable("wanted", CAppStorageVariable::e_vt_Constant, "5"),
        tabVariable("top", CAppStorageVariable::e_vt_Expression, "paramLimMax(100, 1)"),
    };
    // The level starts at 3. A false write access condition lowers it to 1, a false visibility
    // condition or one of unknown effect to 0. An expression that throws counts as false for its
    // own effect, but one that cannot be parsed hides the tab whatever its effect.
    const struct {
        const char* name;
        QList<CAppStorageConditionPtr> conditions;
        int conditionLevel;
    } sets[] = {
        {"none", {}, 3},
        {"all true", {condition(kVisibility, "mode == wanted"), condition(kWriteAccess, "lessThan(mode, top)")}, 3},
        {"false write access", {condition(kWriteAccess, "paramVal(101, 1) == 1")}, 1},
        {"false visibility", {condition(kVisibility, "mode != wanted")}, 0},
        {"write access then visibility",
         {condition(kWriteAccess, "paramVal(101, 1) == 1"), condition(kVisibility, "greaterThan(mode, top)")}, 0},
        {"unknown effect hides", {condition(7, "false")}, 0},
        {"throw counts as false", {condition(kWriteAccess, "noSuchVariable > 1")}, 1},
        {"bad syntax hides", {condition(kWriteAccess, "mode ==")}, 0},
        {"limit below", {condition(kVisibility, "greaterThanOrEqual(mode, paramLimMin(100, 1))")}, 3},
    };
    const struct {
        int role;
        quint16 read;
        quint16 write;
        int roleLevel;
    } roles[] = {{0, 0x0001, 0x0000, 1}, {1, 0x0002, 0x0002, 3}, {4, 0x0000, 0x0000, 0}, {16, 0xFFFF, 0xFFFF, 0}};

    for (const auto& set : sets) {
        SCOPED_TRACE(set.name);
        EXPECT_EQ(checkAccessLevel(set.conditions, variables, context), set.conditionLevel);
        for (const auto& role : roles) {
            // A new tab for each role keeps the conditions and variables from piling up over the
            // rounds.
            CAppStorageTab tab;
            tab.setAccessFlagsRead(role.read);
            tab.setAccessFlagsWrite(role.write);
            for (const auto& c : set.conditions)
                tab.addCondition(c);
            for (const auto& v : variables)
                tab.addVariable(v);
            // For example, role 1 has level 3 by its masks, but a false write access condition
            // gives min(3, 1) = 1. A condition can never raise the level: role 4 stays at 0 even
            // when all are true.
            EXPECT_EQ(tabAccessLevel(role.role, tab, context), std::min(role.roleLevel, set.conditionLevel))
                << "role " << role.role;
        }
    }
}

TEST_F(TabAccessLevels, AFalseVisibilityEndsTheCheck)
{
    // The first condition lowers the level to 1 and the second to 0. The third would be true, so
    // only the count of backend requests can show whether it was run.
    const QList<CAppStorageConditionPtr> conditions = {condition(kWriteAccess, "paramVal(101, 1) == 1"),
                                                       condition(kVisibility, "paramVal(101, 1) == 1"),
                                                       condition(kWriteAccess, "paramVal(100, 1) == 1")};
    EXPECT_EQ(checkAccessLevel(conditions, {}, context), 0);
    // Each condition asks for one parameter and there are no variables, so two requests mean two
    // conditions.
    EXPECT_EQ(backend.requested.size(), 2); // the third condition was not run
}

TEST_F(TabAccessLevels, BrokenConditionsAreReported)
{
    const struct {
        const char* expression;
        int effect;
        int level;
    } rows[] = {
        {"paramVal(1,2) >", kWriteAccess, 0},       // syntax: hidden
        {"undefinedFunction()", kWriteAccess, 1},   // throw: false
        {"while (true) {}", kWriteAccess, 1},       // endless: false
        {"while (true) {}", kVisibility, 0},
    };
    // The endless loops end only through this limit, so a short one keeps the test quick.
    context.timeLimitMs = 100;
    for (const auto& r : rows) {
        // The recorder lives through all rows; without clearing, the check for exactly one report
        // would fail from the second row on.
        recorder.reports.clear();
        EXPECT_EQ(checkAccessLevel({condition(r.effect, r.expression)}, {}, context), r.level) << r.expression;
        ASSERT_EQ(recorder.reports.size(), 1u) << r.expression;
        EXPECT_EQ(recorder.reports.front().code, TOOL_ERROR_XML_INVALID_SCRIPT_EXPRESSION);
        // The report has to quote the expression, so that the faulty condition can be found in the
        // description.
        EXPECT_TRUE(recorder.reports.front().details.contains(QString::fromLatin1(r.expression))) << r.expression;
    }
}

TEST_F(TabAccessLevels, AnUncheckedDescriptionRunsNoCondition)
{
    context.descriptionVerified = false;
    // The condition would be true, as parameter 100 is 5, so the 0 can only come from the missing
    // verification.
    EXPECT_EQ(checkAccessLevel({condition(kVisibility, "paramVal(100, 1) == 5")},
                               {tabVariable("v", CAppStorageVariable::e_vt_Expression, "paramVal(100, 1)")}, context),
              0);
    // The variable's expression was not evaluated either.
    EXPECT_TRUE(backend.requested.isEmpty());
    EXPECT_EQ(reportedCodes(), std::vector<int>{TOOL_ERROR_XML_VISUDEF_NOT_AUTHENTIC});
    // Without conditions there is nothing to run: the masks alone decide.
    EXPECT_EQ(checkAccessLevel({}, {}, context), 3);
}

TEST_F(TabAccessLevels, DescribedTypesOfAVersion)
{
    CAppStorageSwVersion version;
    auto* tab = new CAppStorageTab;
    tab->setId(1);
    auto* own = new CAppStorageParameter;
    own->setId(100);
    own->setSubId(1);
    own->setDataType(QStringLiteral("sint16"));
    tab->addParameter(own);
    auto* widget = new CAppStorageWidget;
    auto* shown = new CAppStorageParameter;
    shown->setId(101);
    shown->setSubId(2);
    shown->setDataType(QStringLiteral("float32"));
    widget->setParameter(shown);
    tab->addWidget(widget);
    version.insertTab(tab);
    // Both places where a tab names a parameter must be searched: its own list and the parameter
    // shown by a widget. The result is keyed by id and sub id.
    const CAppParameterTypes types = describedParameterTypes(version);
    EXPECT_EQ(types.size(), 2);
    EXPECT_EQ(types.value(qMakePair(100, 1)), CComVariant::sint16);
    EXPECT_EQ(types.value(qMakePair(101, 2)), CComVariant::float32);
    delete own;
    delete tab;
}

} // namespace
