// Condition expressions: syntax check, the tolerant comparisons, the
// parameter functions against a fake backend, variables, and the
// fail-closed rules (a throw or an endless script counts as false, a
// variable that throws is undefined, described parameters are read with
// their own data type).
#include "Source_App/CAppExpressionValidator.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include "ReportRecorder.h"
#include "fakes/FakeParameterBackend.h"
#include "testsupport/TimeScale.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives CAppExpressionValidator with short scripts and compares truth, outcome and the reads that
// reach a fake backend. The validator finds its backend through a static pointer, which the
// fixture sets before a test and clears after it. A test publishes variables first, then sets an
// expression and evaluates it; expression variables already run while they are published. The
// later tests cover time limits and the script engine that one validator takes over from another,
// where no name may leak through.
CAppStorageVariablePtr variable(const QString& name, int type, const QString& value)
{
    CAppStorageVariablePtr v(new CAppStorageVariable);
    v->setName(name);
    v->setType(type);
    v->setValue(value);
    return v;
}

class ExpressionValidation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        backend = std::make_unique<FakeParameterBackend>();
        CAppExpressionValidator::m_pBackend = backend.get();
    }
    // The pointer is static and outlasts the fixture, so it is cleared before the backend is
    // destroyed with the fixture's members.
    void TearDown() override { CAppExpressionValidator::m_pBackend = nullptr; }

    // The expression's truth under the validator with `variables`.
    bool truth(const QString& expression, const QList<CAppStorageVariablePtr>& variables = {})
    {
        // A new validator per call, so one row's variables and assignments cannot decide the next
        // row.
        CAppExpressionValidator validator;
        validator.setVariables(variables);
        validator.setExpression(expression);
        return validator.evaluate();
    }

    ReportRecorder recorder;
    std::unique_ptr<FakeParameterBackend> backend;
};

TEST_F(ExpressionValidation, SyntaxCheckRunsNothing)
{
    // An unknown name passes because it fails at run time, not in the syntax check. An empty
    // expression counts as valid.
    const struct {
        const char* expression;
        bool valid;
    } rows[] = {
        {"paramVal(1,2) >", false}, {"(1 + 2", false}, {"1 +* 2", false}, {"", true},
        {"paramVal(5,1) == 3", true}, {"lessThan(1, 2)", true}, {"unknownName", true},
    };
    for (const auto& r : rows) {
        // Starts from a valid expression, so a false isValid() must come from the setExpression()
        // call that follows.
        CAppExpressionValidator validator(QStringLiteral("1"));
        EXPECT_EQ(validator.setExpression(r.expression), r.valid) << r.expression;
        EXPECT_EQ(validator.isValid(), r.valid) << r.expression;
        if (!r.valid) {
            EXPECT_FALSE(validator.evaluate()) << r.expression;
            // The outcome tells a syntax error from an expression that ran and gave false, as
            // evaluate() returns false for both.
            EXPECT_EQ(validator.lastOutcome(), CAppExpressionValidator::e_eo_SyntaxError);
        }
    }
    // The valid row with paramVal(5,1) would have asked the backend if checking had run it.
    EXPECT_TRUE(backend->requested.isEmpty());
}

TEST_F(ExpressionValidation, TolerantComparisons)
{
    // A difference of 1e-11 counts as equal: lessThan gives false there and lessThanOrEqual true.
    // One or three arguments give false, and so does a side that is no number, even in the
    // or-equal forms. Strings holding numbers are compared as numbers.
    const struct {
        const char* expression;
        bool result;
    } rows[] = {
        {"lessThan(1, 1.00000000001)", false},
        {"lessThanOrEqual(1, 1.00000000001)", true},
        {"greaterThanOrEqual(1.00000000001, 1)", true},
        {"greaterThan(1.00000000001, 1)", false},
        {"lessThan(1, 2)", true},
        {"greaterThan(2, 1)", true},
        {"lessThan(1, 2, 3)", false},
        {"lessThan(1)", false},
        {"lessThanOrEqual(NaN, NaN)", false},
        {"greaterThanOrEqual(undefined, 0)", false},
        {"lessThan('1', '2')", true},
        {"lessThanOrEqual(1e6, 1e6 + 1e-11)", true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(truth(r.expression), r.result) << r.expression;
}

TEST_F(ExpressionValidation, ParameterFunctionsReadTheDevice)
{
    backend->setValue(400, 1, CComVariant(qint32(-5), CComVariant::sint32));
    backend->setValue(401, 2, CComVariant(QStringLiteral("ab"), CComVariant::vector));
    backend->setValue(402, 1, CComVariant(2.5, CComVariant::float32));
    backend->setLimits(400, 1, CComVariant(qint32(-10), CComVariant::sint32),
                       CComVariant(qint32(20), CComVariant::sint32));
    // Parameter 403 fails on reading, which the rows below use to show the third argument at work.
    backend->setFailure(403, 1, 0x2105);
    // The third argument replaces a failed read: paramVal(403, 1, 7) gives 7, and without it the
    // result is undefined. Comparing undefined through greaterThan gives false, so a failed read
    // cannot make such a condition true.
    const struct {
        const char* expression;
        bool result;
    } rows[] = {
        {"paramVal(400, 1) == -5", true},
        {"paramVal(401, 2) === 'ab'", true},
        {"paramVal(402, 1) == 2.5", true},
        {"paramLimMin(400, 1) == -10", true},
        {"paramLimMax(400, 1) == 20", true},
        {"paramVal(403, 1, 7) == 7", true},
        {"paramVal(403, 1) === undefined", true},
        {"greaterThan(paramVal(403, 1), 0)", false},
        {"paramLimMax(403, 1, 9) == 9", true},
        {"paramVal('400', '1') == -5", true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(truth(r.expression), r.result) << r.expression;
    // Each failed read reported with the backend's code.
    int failures = 0;
    for (const RecordedReport& report : recorder.reports)
        failures += report.code == 0x2105 ? 1 : 0;
    // Four rows read parameter 403, three through paramVal and one through paramLimMax. A fallback
    // value does not silence the report.
    EXPECT_EQ(failures, 4);
}

TEST_F(ExpressionValidation, LimitReadsWithOtherThanOneEntryAreUndefined)
{
    backend->setLimits(5, 1, CComVariant(qint32(1), CComVariant::sint32), CComVariant(qint32(2), CComVariant::sint32));
    // The fallback 3 is not used here: unlike a failed read, an answer with no entry or two
    // entries gives undefined even when a third argument is present.
    for (int entries : {0, 2}) {
        backend->limitEntries = entries;
        EXPECT_TRUE(truth("paramLimMin(5, 1, 3) === undefined")) << entries;
        EXPECT_TRUE(truth("paramLimMax(5, 1) === undefined")) << entries;
    }
}

TEST_F(ExpressionValidation, NoBackendGivesUndefinedWithoutReport)
{
    CAppExpressionValidator::m_pBackend = nullptr;
    // Without a backend the fallback 7 is ignored as well.
    EXPECT_TRUE(truth("paramVal(400, 1, 7) === undefined"));
    EXPECT_TRUE(truth("paramLimMin(400, 1, 7) === undefined"));
    backend->setValue(1, 1, CComVariant(quint32(1), CComVariant::uint32));
    // A deleted backend leaves the pointer null.
    CAppExpressionValidator::m_pBackend = backend.get();
    // Nothing assigns the static pointer here, so it must turn null by itself when the backend is
    // deleted; otherwise the next paramVal would go through a dangling pointer.
    backend.reset();
    EXPECT_TRUE(CAppExpressionValidator::m_pBackend.isNull());
    EXPECT_TRUE(truth("paramVal(1, 1) === undefined"));
    // A missing backend is no failed read, so nothing is reported.
    EXPECT_TRUE(recorder.reports.empty());
}

TEST_F(ExpressionValidation, ReadsUseTheDescribedDataType)
{
    backend->setValue(5, 1, CComVariant(qint32(-1), CComVariant::sint16));
    backend->setValue(6, 1, CComVariant(quint32(1), CComVariant::uint32));
    CAppExpressionValidator validator;
    CAppParameterTypes types;
    // The key is the pair of the function's two arguments. Only (5, 1) is described, and its type
    // also applies to the limit read.
    types.insert(qMakePair(5, 1), CComVariant::sint16);
    validator.setParameterTypes(types);
    validator.setExpression("paramVal(5, 1) + paramVal(6, 1) + paramLimMax(5, 1)");
    // The sum's truth does not matter; the call is there to make the reads. Script operands are
    // evaluated from left to right, so the requests arrive in the order written.
    validator.evaluate();
    ASSERT_EQ(backend->requested.size(), 3);
    EXPECT_EQ(backend->requested.at(0).getDataType(), CComVariant::sint16);
    EXPECT_EQ(backend->requested.at(1).getDataType(), CComVariant::uint32); // not described
    EXPECT_EQ(backend->requested.at(2).getDataType(), CComVariant::sint16);
}

TEST_F(ExpressionValidation, VariablesArePublishedInOrder)
{
    backend->setValue(5, 1, CComVariant(qint32(21), CComVariant::sint32));
    // Order matters: sum is worked out while k is still 1000, giving 42 + 1000 = 1042, and keeps
    // that value when the last entry sets k to 7. The constant "1e3" becomes a number and "on"
    // stays a string. Type 0 is evaluated like an expression.
    const QList<CAppStorageVariablePtr> variables = {
        variable("k", CAppStorageVariable::e_vt_Constant, "1e3"),
        variable("word", CAppStorageVariable::e_vt_Constant, "on"),
        variable("twice", CAppStorageVariable::e_vt_Expression, "paramVal(5,1) * 2"),
        variable("sum", 0, "twice + k"),
        variable("k", CAppStorageVariable::e_vt_Constant, "7"), // replaces the earlier k
    };
    CAppExpressionValidator validator;
    validator.setVariables(variables);
    EXPECT_EQ(backend->requested.size(), 1); // read once, when published
    // The strict comparison also checks the type: a k published as the string "7" would fail.
    for (const char* expression : {"k === 7", "word === 'on'", "twice === 42", "sum === 1042"}) {
        validator.setExpression(expression);
        EXPECT_TRUE(validator.evaluate()) << expression;
    }
    // Still one read: the expressions use the published value of twice and do not run its script
    // again.
    EXPECT_EQ(backend->requested.size(), 1);
}

TEST_F(ExpressionValidation, AThrowCountsAsFalse)
{
    // The last entry recurses without end. It must finish as a runtime error, not as a timeout.
    const char* const throwing[] = {"unknownName", "null.x", "throw 1", "(function f() { return f(); })()"};
    for (const char* expression : throwing) {
        CAppExpressionValidator validator(expression);
        // These scripts are well formed, so the failure can show up only in evaluate().
        EXPECT_TRUE(validator.isValid()) << expression;
        EXPECT_FALSE(validator.evaluate()) << expression;
        EXPECT_EQ(validator.lastOutcome(), CAppExpressionValidator::e_eo_RuntimeError) << expression;
        EXPECT_FALSE(validator.lastErrorText().isEmpty()) << expression;
        // The engine is usable afterwards.
        validator.setExpression("1 == 1");
        EXPECT_TRUE(validator.evaluate());
    }
}

TEST_F(ExpressionValidation, AVariableThatThrowsIsUndefinedAndReported)
{
    CAppExpressionValidator validator;
    validator.setVariables({variable("broken", CAppStorageVariable::e_vt_Expression, "noSuchFunction()")});
    // The report comes from setVariables() itself, before an expression is set. ASSERT stops the
    // test here because front() needs an entry.
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports.front().code, TOOL_ERROR_XML_INVALID_SCRIPT_EXPRESSION);
    validator.setExpression("broken");
    EXPECT_FALSE(validator.evaluate()); // an error object would be true
    // This also shows that the name exists: an undeclared name would throw here, and evaluate()
    // would give false.
    validator.setExpression("broken === undefined");
    EXPECT_TRUE(validator.evaluate());
}

TEST_F(ExpressionValidation, AnEndlessScriptIsAbortedAtTheTimeLimit)
{
    const int limitMs = 200;
    // The loops differ in what they do per turn: nothing, a call into the backend, and plain
    // arithmetic. The last would end in true if its loop were ever left normally, so false must
    // come from the abort.
    const char* const endless[] = {"while (true) {}", "for (;;) { paramVal(1, 1, 0); }",
                                   "var i = 0; while (i >= 0) { i = i + 1; } true"};
    backend->setValue(1, 1, CComVariant(quint32(1), CComVariant::uint32));
    for (const char* expression : endless) {
        CAppExpressionValidator validator(expression);
        validator.setTimeLimit(limitMs);
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(validator.evaluate()) << expression;
        EXPECT_EQ(validator.lastOutcome(), CAppExpressionValidator::e_eo_TimedOut) << expression;
        // The lower bound shows that the script was not stopped early. The upper one, 50 * 200 =
        // 10000 ms, catches an abort that comes far too late.
        EXPECT_GE(timer.elapsed(), limitMs);
        EXPECT_LT(timer.elapsed(), 50 * limitMs) << expression;
        validator.setExpression("2 > 1");
        EXPECT_TRUE(validator.evaluate());
    }
    // A variable that never ends is undefined too.
    CAppExpressionValidator validator;
    // The limit must be set before the variables, because their scripts run inside setVariables().
    validator.setTimeLimit(limitMs);
    validator.setVariables({variable("v", CAppStorageVariable::e_vt_Expression, "while (true) {}")});
    validator.setExpression("v === undefined");
    EXPECT_TRUE(validator.evaluate());
}

TEST_F(ExpressionValidation, AnEngineAbortedAtItsDeadlineServesTheNextValidator)
{
    // The first validator's script is aborted at its short limit; the
    // validators that take its engine over run under their own limits and
    // evaluate as on a fresh engine.
    backend->setValue(5, 1, CComVariant(qint32(3), CComVariant::sint32));
    const int shortLimitMs = 100;
    const QScriptEngine* aborted = nullptr;
    {
        CAppExpressionValidator first;
        first.setTimeLimit(shortLimitMs);
        first.setVariables({variable("k", CAppStorageVariable::e_vt_Constant, "1")});
        first.setExpression("while (true) {}");
        EXPECT_FALSE(first.evaluate());
        ASSERT_EQ(first.lastOutcome(), CAppExpressionValidator::e_eo_TimedOut);
        // Kept for comparing addresses only; it is not dereferenced after the validator is gone.
        // The end of this scope frees the engine for the next validator.
        aborted = first.engine();
    }
    {
        CAppExpressionValidator next;
        // The rest of the test means something only on the same engine, hence ASSERT.
        ASSERT_EQ(next.engine(), aborted); // the same engine, taken over
        // 20 * 100 = 2000 ms before scaling, well above the 300 ms script below, which a limit
        // left over from the first validator would abort.
        next.setTimeLimit(int(scaledMs(20 * shortLimitMs)));
        next.setVariables({variable("v", CAppStorageVariable::e_vt_Expression, "paramVal(5, 1) * 2")});
        const struct {
            const char* expression;
            bool truth;
        } rows[] = {
            {"1 + 1 == 2", true},
            {"v === 6 && typeof k === 'undefined'", true},
            {"lessThan(paramVal(5, 1), 4)", true},
            {"paramVal(5, 1) > 3", false},
            // runs three times as long as the first validator's limit
            {"var t = Date.now(); while (Date.now() - t < 300) {} true", true},
        };
        for (const auto& row : rows) {
            next.setExpression(row.expression);
            EXPECT_EQ(next.evaluate(), row.truth) << row.expression;
            // The outcome shows that 3 > 3 was evaluated and found false, not aborted or thrown.
            EXPECT_EQ(next.lastOutcome(),
                      row.truth ? CAppExpressionValidator::e_eo_True : CAppExpressionValidator::e_eo_False)
                << row.expression;
        }
        // Its own limit still aborts, and the engine goes on after it.
        next.setTimeLimit(shortLimitMs);
        next.setExpression("for (;;) {}");
        EXPECT_FALSE(next.evaluate());
        EXPECT_EQ(next.lastOutcome(), CAppExpressionValidator::e_eo_TimedOut);
        // After the abort v must still be 3 * 2 = 6, so stopping a script does not drop the
        // validator's variables.
        next.setExpression("v === 6");
        EXPECT_TRUE(next.evaluate());
    }
    CAppExpressionValidator third;
    // The engine has been through two aborts by now and is handed on once more, without the v of
    // the validator before.
    EXPECT_EQ(third.engine(), aborted);
    third.setExpression("typeof v === 'undefined' && paramVal(5, 1) === 3");
    EXPECT_TRUE(third.evaluate());
    EXPECT_EQ(third.lastOutcome(), CAppExpressionValidator::e_eo_True);
}

TEST_F(ExpressionValidation, NothingOfAValidatorReachesTheNextOne)
{
    // Validators take over the engines of earlier ones: variables, names a
    // script declares or assigns, and a replaced function stay with the
    // validator that made them.
    backend->setValue(5, 1, CComVariant(qint32(3), CComVariant::sint32));
    {
        CAppExpressionValidator first;
        first.setVariables({variable("k", CAppStorageVariable::e_vt_Constant, "1")});
        first.setExpression("x = 5; var y = 6; paramVal = function() { return 99; }; lessThan = 0; k === 1");
        EXPECT_TRUE(first.evaluate());
        // Within one validator the changes do last: the second expression sees the names and the
        // replaced function of the first.
        first.setExpression("x === 5 && y === 6 && paramVal(5, 1) === 99");
        EXPECT_TRUE(first.evaluate());
    }
    // Round 0 looks for leftovers of the first validator. Rounds 1 and 2 also check that the z
    // assigned at the end of the round before is gone.
    for (int round = 0; round < 3; ++round) {
        CAppExpressionValidator next;
        const char* const rows[] = {
            "typeof k === 'undefined'", "typeof x === 'undefined'", "typeof y === 'undefined'",
            "typeof z === 'undefined'", "paramVal(5, 1) === 3", "lessThan(1, 2)", "Math.max(1, 2) === 2",
            "parseInt('12') === 12",
        };
        for (const char* expression : rows) {
            next.setExpression(expression);
            EXPECT_TRUE(next.evaluate()) << expression << " round " << round;
        }
        // typeof cannot tell a missing name from one holding undefined. A bare k can: a missing
        // name throws and gives RuntimeError, while undefined would give a plain false.
        next.setExpression("k");
        EXPECT_FALSE(next.evaluate());
        EXPECT_EQ(next.lastOutcome(), CAppExpressionValidator::e_eo_RuntimeError);
        // The last statement decides the truth, so round 0 is true although it assigns 0 to z.
        next.setExpression("z = " + QString::number(round) + "; true");
        EXPECT_TRUE(next.evaluate());
    }
}

TEST_F(ExpressionValidation, ValidatorsSideBySideKeepTheirOwnVariables)
{
    backend->setValue(5, 1, CComVariant(qint32(3), CComVariant::sint32));
    // Stays alive while the others come and go, so none of them may take over its engine or
    // disturb its v.
    CAppExpressionValidator one;
    one.setVariables({variable("v", CAppStorageVariable::e_vt_Constant, "1")});
    {
        CAppExpressionValidator two;
        two.setVariables({variable("v", CAppStorageVariable::e_vt_Expression, "paramVal(5, 1) * 2")});
        CAppExpressionValidator three;
        // Runs the three in turn to mix their work before the checks. The typeof guard is for the
        // third, which has no v.
        for (CAppExpressionValidator* validator : {&one, &two, &three}) {
            validator->setExpression("typeof v === 'undefined' ? 0 : v");
            validator->evaluate();
        }
        one.setExpression("v === 1");
        EXPECT_TRUE(one.evaluate());
        two.setExpression("v === 6");
        EXPECT_TRUE(two.evaluate());
        three.setExpression("typeof v === 'undefined' && paramVal(5, 1) === 3");
        EXPECT_TRUE(three.evaluate());
    }
    // Checked again once the other two are gone, as their end must not clear this one's variables.
    one.setExpression("v === 1 && paramVal(5, 1) === 3");
    EXPECT_TRUE(one.evaluate());
}

} // namespace
