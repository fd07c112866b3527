// CAppExpressionValidator: checks the syntax of a description's condition
// expression (ECMAScript, run by QtScript) and evaluates it to true or
// false. Its engine carries seven global functions: paramVal, paramLimMin
// and paramLimMax (value and limits of a device parameter, read through the
// class-wide backend) and the tolerant comparisons lessThan, greaterThan,
// lessThanOrEqual and greaterThanOrEqual (equal within 1e-10), and the
// variables that setVariables publishes.
//
// Fail-closed rules:
//   - an expression that throws while it runs counts as false (never as the
//     error object, which would be true); so does one that runs longer than
//     the time limit (kDefaultTimeLimitMs, settable), whose evaluation is
//     aborted (a script that runs for a good part of the limit lets the
//     event loop run between its statements, and the first turn after the
//     deadline aborts it; a short script never lets the loop run); lastOutcome() tells which, lastErrorText() the engine's
//     message for the caller's report (TOOL_ERROR_XML_INVALID_SCRIPT_EXPRESSION);
//   - a variable whose script throws or runs too long is published as
//     undefined and reported at once;
//   - paramVal reads a parameter with the data type that the description
//     gives it (setParameterTypes); only parameters the description does not
//     name are read as UNSIGNED32.
// A failed device read is reported (the backend's code) and gives the
// script's default (third argument) or undefined; with no backend the
// parameter functions give undefined without a report.
//
// One validator serves one access check, in the GUI thread; the parameter
// functions call the backend directly from it, one blocking transaction
// each. Its engine is one that an earlier validator of the GUI thread gave
// back (made afresh when there is none): the validator works in a scope of
// its own over the engine's global object, so that its variables and what
// its scripts declare or assign at the top level are gone for the next
// one.
#pragma once

#include "Source_App/CAppStorageVariable.h"
#include "Source_Com/CComAbstractBackend.h"
#include "Source_Com/CComVariant.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <QScriptValue>

class QScriptContext;
class QScriptEngine;

// (index, sub-index) -> data type of the parameters a description names.
using CAppParameterTypes = QHash<QPair<int, int>, CComVariant::E_Type>;

class CAppExpressionValidator : public QObject
{
    Q_OBJECT
public:
    enum E_Outcome {
        e_eo_True = 0,
        e_eo_False = 1,
        e_eo_SyntaxError = 2,  // not run
        e_eo_RuntimeError = 3, // threw: counted as false
        e_eo_TimedOut = 4      // aborted at the time limit: counted as false
    };

    // Limit of one evaluation (an expression or a variable), in ms.
    static constexpr int kDefaultTimeLimitMs = 2000;

    explicit CAppExpressionValidator(const QString& expression = QString(), QObject* parent = nullptr);
    ~CAppExpressionValidator() override;

    // Stores the expression and checks its syntax (nothing runs); true when
    // the engine finds it a complete, valid program.
    bool setExpression(const QString& expression);
    // false when the syntax is bad, when the script throws or times out;
    // otherwise the result converted by the script language's rules.
    bool evaluate();
    // One global property per variable, in list order: a constant as a
    // number when its text is one, else as a string; any other type as the
    // result of evaluating its text.
    void setVariables(const QList<CAppStorageVariablePtr>& variables);
    void setParameterTypes(const CAppParameterTypes& types) { m_parameterTypes = types; }
    void setTimeLimit(int milliseconds) { m_timeLimitMs = milliseconds; }

    E_Outcome lastOutcome() const { return m_outcome; }
    QString lastErrorText() const { return m_errorText; }
    bool isValid() const { return m_valid; }
    // The engine this validator evaluates with (shared or its own).
    const QScriptEngine* engine() const;

    // The backend the parameter functions read through; null when the
    // backend is deleted. Set by the access check before each use.
    static QPointer<CComAbstractBackend> m_pBackend;

    // The tolerant comparison of two numbers: op is "<", ">", "<=" or ">=".
    static bool compare(double x, double y, const QString& op);

private:
    // Runs a script under the time limit; m_outcome and m_errorText tell
    // how it ended.
    QScriptValue run(const QString& script);
    CComVariant::E_Type parameterType(int index, int subindex) const;
    void reportReadFailure(const char* function, int line, int code) const;

    static QScriptValue scriptFcnGetParamVal(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue scriptFcnGetParamLimMin(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue scriptFcnGetParamLimMax(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue scriptFcnGetParamLimit(QScriptContext* context, QScriptEngine* engine, bool upper);
    static QScriptValue scriptFcnLessThan(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue scriptFcnGreaterThan(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue scriptFcnLessThanOrEqual(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue scriptFcnGreaterThanOrEqual(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue scriptFcnCompare(QScriptContext* context, QScriptEngine* engine, const QString& op);
    static CAppExpressionValidator* validatorOf(QScriptEngine* engine);
    // An engine with the seven functions, owned by `owner`.
    static QScriptEngine* newEngine(QObject* owner);

    QPointer<QScriptEngine> m_pEngine;
    QScriptValue m_scope; // this validator's global scope
    QString m_expression;
    bool m_valid = false;
    CAppParameterTypes m_parameterTypes;
    int m_timeLimitMs = kDefaultTimeLimitMs;
    E_Outcome m_outcome = e_eo_SyntaxError;
    QString m_errorText;
    QElapsedTimer m_timer;  // since the start of the running script
    bool m_running = false; // a script of this validator runs
    bool m_expired = false; // it was aborted at the time limit
};
