/*
 * Evaluates script expressions to true or false, giving them functions that read device parameters
 * and limits and compare numbers with a tolerance. Creating a script engine is avoided where
 * possible: validators in the application's thread borrow engines from a small spare list and lay
 * a scope of their own over the global object. A caller sets the expression, optionally the
 * variables, then evaluates; run() executes the scripts under a time limit and records outcome and
 * error text. The script functions are static, so they find their validator again through the
 * engine, while the backend is shared by all validators.
 */
#include "Source_App/CAppExpressionValidator.h"

#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CException.h"
#include "Source_Com/CComParamDef.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QScriptEngine>
#include <QScriptValue>
#include <QThread>

#include <cmath>

namespace {

const char kExpressionValidatorFile[] = "Source_App\\CAppExpressionValidator";
// Two numbers closer than this count as equal.
constexpr double kCompareTolerance = 1e-10;
// Declared length of the installed functions.
constexpr int kScriptFunctionLength = 2;
// Engines kept for the next validators (more are made when validators
// live side by side).
constexpr int kExprSpareEngines = 2;

// The validator that works with a shared engine at the moment.
QHash<const QScriptEngine*, CAppExpressionValidator*>& exprUsers()
{
    // Maps a borrowed engine to its present user, because its parent is the application and says
    // nothing about the validator.
    static QHash<const QScriptEngine*, CAppExpressionValidator*> users; // GUI thread only
    return users;
}

// Engines that no validator uses. They belong to the application (gone
// with it); a validator of another thread, or one made before the
// application, makes an engine of its own.
QList<QPointer<QScriptEngine>>& exprSpareEngines()
{
    static QList<QPointer<QScriptEngine>> spare;
    return spare;
}

bool exprEnginesShared()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// A spare engine, or null.
QScriptEngine* exprTakeSpareEngine()
{
    // Engines belong to the thread they were created in, and the list has no lock, so other
    // threads get nothing from it.
    if (!exprEnginesShared())
        return nullptr;
    QList<QPointer<QScriptEngine>>& spare = exprSpareEngines();
    // Skips entries whose engine has been deleted, for example together with an earlier
    // application object.
    while (!spare.isEmpty()) {
        if (QScriptEngine* engine = spare.takeLast().data())
            return engine;
    }
    return nullptr;
}

// Gives an engine back with its own global object.
void exprGiveBackEngine(QScriptEngine* engine, const QScriptValue& global, CAppExpressionValidator* validator)
{
    if (engine->parent() == validator)
        return; // goes with the validator
    // Removes the validator's scope, so the next user does not inherit its variables.
    engine->setGlobalObject(global);
    QList<QPointer<QScriptEngine>>& spare = exprSpareEngines();
    // With two engines already spare, a third one returned is deleted. deleteLater defers this to
    // the event loop, so the engine is not destroyed under a caller that is still using it.
    if (spare.size() >= kExprSpareEngines || !exprEnginesShared())
        engine->deleteLater();
    else
        spare.append(engine);
}

} // namespace

// Static, so one backend serves all validators. It turns null when the backend is deleted, and the
// parameter functions then return undefined.
QPointer<CComAbstractBackend> CAppExpressionValidator::m_pBackend;

CAppExpressionValidator::CAppExpressionValidator(const QString& expression, QObject* parent) : QObject(parent)
{
    m_pEngine = exprTakeSpareEngine();
    // The parent chosen here later tells the two kinds apart: an engine owned by the application
    // is shared and goes back to the spare list, one owned by this validator dies with it.
    if (!m_pEngine)
        m_pEngine = newEngine(exprEnginesShared() ? static_cast<QObject*>(QCoreApplication::instance()) : this);
    if (m_pEngine->parent() != this)
        exprUsers().insert(m_pEngine.data(), this);
    // A scope of this validator's own over the engine's global object: its
    // variables and whatever its scripts declare or assign at the top level
    // stay in it, and the next validator that takes the engine starts
    // afresh. Lookups fall through to the global object (the built-ins and
    // the functions below).
    m_scope = m_pEngine->newObject();
    m_scope.setPrototype(m_pEngine->globalObject());
    m_pEngine->setGlobalObject(m_scope);
    // A long script lets the event loop run now and then (the engine's
    // process-events interval); the loop's first turn after the deadline
    // aborts it.
    m_pEngine->setProcessEventsInterval(m_timeLimitMs);
    // A thread without an event dispatcher gets no connection here, and its scripts then run
    // without the time limit.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] {
            // The signal comes with every turn of the thread's event loop, so the flags limit the
            // abort to a script this validator is running, and to one abort per run.
            if (m_running && !m_expired && m_pEngine && m_pEngine->isEvaluating() && m_timer.hasExpired(m_timeLimitMs)) {
                m_expired = true;
                m_pEngine->abortEvaluation();
            }
        });
    }
    setExpression(expression);
}

CAppExpressionValidator::~CAppExpressionValidator()
{
    QScriptEngine* engine = m_pEngine.data();
    // The engine is already gone if the application object was destroyed first; then there is
    // nothing to give back.
    if (!engine)
        return;
    if (engine->parent() != this)
        exprUsers().remove(engine);
    // Fetched before m_scope is released, because the original global object is reached only
    // through the scope's prototype.
    const QScriptValue global = m_scope.prototype();
    m_scope = QScriptValue();
    exprGiveBackEngine(engine, global, this);
}

QScriptEngine* CAppExpressionValidator::newEngine(QObject* owner)
{
    auto* engine = new QScriptEngine(owner);
    struct Function {
        const char* name;
        QScriptEngine::FunctionSignature function;
    };
    const Function functions[] = {
        {"paramVal", &CAppExpressionValidator::scriptFcnGetParamVal},
        {"paramLimMin", &CAppExpressionValidator::scriptFcnGetParamLimMin},
        {"paramLimMax", &CAppExpressionValidator::scriptFcnGetParamLimMax},
        {"lessThan", &CAppExpressionValidator::scriptFcnLessThan},
        {"greaterThan", &CAppExpressionValidator::scriptFcnGreaterThan},
        {"lessThanOrEqual", &CAppExpressionValidator::scriptFcnLessThanOrEqual},
        {"greaterThanOrEqual", &CAppExpressionValidator::scriptFcnGreaterThanOrEqual},
    };
    QScriptValue global = engine->globalObject();
    // Installed on the engine's real global object, once per engine. A validator that borrows the
    // engine later finds them through its scope's prototype.
    for (const Function& f : functions)
        global.setProperty(QLatin1String(f.name), engine->newFunction(f.function, kScriptFunctionLength));
    return engine;
}

const QScriptEngine* CAppExpressionValidator::engine() const { return m_pEngine.data(); }

bool CAppExpressionValidator::setExpression(const QString& expression)
{
    m_expression = expression;
    // Checks the syntax without running anything. An empty or unknown name therefore shows up only
    // during evaluation, as a runtime result.
    m_valid = QScriptEngine::checkSyntax(expression).state() == QScriptSyntaxCheckResult::Valid;
    return m_valid;
}

// Runs one script and leaves its result state in m_outcome, where e_eo_True means only that it
// ended without error; evaluate() then refines this by the value. On a timeout or an exception the
// result is undefined.
QScriptValue CAppExpressionValidator::run(const QString& script)
{
    m_errorText.clear();
    // Set again for each run, so a time limit changed since construction takes effect.
    m_pEngine->setProcessEventsInterval(m_timeLimitMs);
    m_expired = false;
    m_running = true;
    m_timer.start();
    QScriptValue result = m_pEngine->evaluate(script, QString(), 1);
    m_running = false;
    // Tested before the exception, so that an aborted script is reported as timed out whatever
    // state the abort left in the engine.
    if (m_expired) {
        m_pEngine->clearExceptions();
        m_outcome = e_eo_TimedOut;
        m_errorText = QStringLiteral("evaluation aborted after %1 ms").arg(m_timeLimitMs);
        return m_pEngine->undefinedValue();
    }
    if (m_pEngine->hasUncaughtException()) {
        // After an uncaught exception, the returned value is the error object, so its text is the
        // message. The exception is then cleared, or it would still be pending for the next script
        // on this engine.
        m_errorText = result.toString();
        m_pEngine->clearExceptions();
        m_outcome = e_eo_RuntimeError;
        return m_pEngine->undefinedValue();
    }
    m_outcome = e_eo_True;
    return result;
}

bool CAppExpressionValidator::evaluate()
{
    // A script with a syntax error is not run at all; the outcome tells this false from a genuine
    // one.
    if (!m_valid) {
        m_outcome = e_eo_SyntaxError;
        m_errorText.clear();
        return false;
    }
    const QScriptValue result = run(m_expression);
    if (m_outcome != e_eo_True)
        return false;
    // Converted by the script language's rules: 0, NaN, undefined and an empty text are false,
    // other numbers and texts true. An expression that is just a failed paramVal without default
    // therefore gives false.
    const bool value = result.toBool();
    m_outcome = value ? e_eo_True : e_eo_False;
    return value;
}

void CAppExpressionValidator::setVariables(const QList<CAppStorageVariablePtr>& variables)
{
    // This is the validator's own scope and not the engine's original global object, so the
    // variables disappear with the validator.
    QScriptValue global = m_pEngine->globalObject();
    for (const CAppStorageVariablePtr& variable : variables) {
        if (!variable)
            continue;
        QScriptValue value;
        if (variable->getType() == CAppStorageVariable::e_vt_Constant) {
            bool number = false;
            const double parsed = variable->getValue().toDouble(&number);
            // A constant "2.5" becomes the number 2.5, while "abc" stays text. No script is run
            // for it, so a text constant needs no quotes.
            value = number ? QScriptValue(parsed) : QScriptValue(variable->getValue());
        } else {
            // Each variable is stored before the next one is computed, so a script may use
            // variables that stand earlier in the list, but not later ones.
            value = run(variable->getValue());
            if (m_outcome != e_eo_True) {
                // Reported without stopping: the variable is then defined as undefined and the
                // remaining ones are still set.
                CMessageHandler::getInstance()->handleException(
                    CException(kExpressionValidatorFile, "setVariables", __LINE__, TOOL_ERROR_XML_INVALID_SCRIPT_EXPRESSION,
                               variable->getName() + QStringLiteral(" = ") + variable->getValue()
                                   + QStringLiteral(": ") + m_errorText),
                    nullptr, "", 3, true);
            }
        }
        global.setProperty(variable->getName(), value);
    }
}

bool CAppExpressionValidator::compare(double x, double y, const QString& op)
{
    const double d = std::fabs(x - y);
    // Makes rounding errors harmless. For x = 0.3 and y = 0.1 + 0.2 the difference is about
    // 5.6e-17, so "<" gives false and "<=" gives true. The tolerance is absolute and does not grow
    // with the size of the numbers.
    const bool equal = d < kCompareTolerance;
    if (op == QLatin1String("<"))
        return x < y && !equal;
    if (op == QLatin1String("<="))
        return x < y || equal;
    if (op == QLatin1String(">"))
        return x > y && !equal;
    if (op == QLatin1String(">="))
        return x > y || equal;
    // An unknown operator counts as not fulfilled.
    return false;
}

CComVariant::E_Type CAppExpressionValidator::parameterType(int index, int subindex) const
{
    // A parameter without a registered type is read as uint32.
    return m_parameterTypes.value(qMakePair(index, subindex), CComVariant::uint32);
}

// The line is passed in by the caller, so that the report points to the failed read and not to
// this helper.
void CAppExpressionValidator::reportReadFailure(const char* function, int line, int code) const
{
    CMessageHandler::getInstance()->handleException(CException(kExpressionValidatorFile, QLatin1String(function), line, code, QString()),
                                                    nullptr, "", 3, true);
}

CAppExpressionValidator* CAppExpressionValidator::validatorOf(QScriptEngine* engine)
{
    // an engine of its own is the validator's child
    if (auto* owner = qobject_cast<CAppExpressionValidator*>(engine->parent()))
        return owner;
    return exprUsers().value(engine, nullptr);
}

QScriptValue CAppExpressionValidator::scriptFcnGetParamVal(QScriptContext* context, QScriptEngine* engine)
{
    CComAbstractBackend* backend = m_pBackend.data();
    CAppExpressionValidator* self = validatorOf(engine);
    if (!backend || !self)
        return engine->undefinedValue();
    // A missing argument is undefined and converts to 0, so paramVal(100) reads subindex 0.
    const int index = context->argument(0).toInt32();
    const int subindex = context->argument(1).toInt32();
    const CComParamDef definition(index, subindex, self->parameterType(index, subindex));
    CComParamVal value;
    const E_ComErrorCode result = backend->readParameter(definition, &value);
    if (!comIsSuccess(result)) {
        self->reportReadFailure("scriptFcnGetParamVal", __LINE__, result);
        // The optional third argument is the fallback: paramVal(100, 2, 5) gives 5 when the read
        // fails, while paramVal(100, 2) gives undefined. The failure is reported in both cases.
        return context->argumentCount() == 3 ? context->argument(2) : engine->undefinedValue();
    }
    const CComVariant read = value.getValue();
    // A vector has no single number, so the script gets it as text; other types are handed over as
    // a double, the script language's number type.
    if (read.getType() == CComVariant::vector)
        return QScriptValue(CComVariant::toString(read, 10, 1.0, 'f', 3));
    return QScriptValue(read.toFloat64());
}

// Shared body of paramLimMin and paramLimMax. The backend takes lists, so a list with one
// definition is sent and exactly one limit is expected back.
QScriptValue CAppExpressionValidator::scriptFcnGetParamLimit(QScriptContext* context, QScriptEngine* engine,
                                                             bool upper)
{
    CComAbstractBackend* backend = m_pBackend.data();
    CAppExpressionValidator* self = validatorOf(engine);
    if (!backend || !self)
        return engine->undefinedValue();
    const int index = context->argument(0).toInt32();
    const int subindex = context->argument(1).toInt32();
    CComParamDefList definitions;
    definitions.append(CComParamDef(index, subindex, self->parameterType(index, subindex)));
    CComParamValList limits;
    const E_ComErrorCode result =
        upper ? backend->readUpperLimits(definitions, &limits) : backend->readLowerLimits(definitions, &limits);
    if (!comIsSuccess(result)) {
        self->reportReadFailure("scriptFcnGetParamLimit", __LINE__, result);
        return context->argumentCount() == 3 ? context->argument(2) : engine->undefinedValue();
    }
    // A successful answer with no entry or several cannot be matched to the parameter, so it
    // yields undefined, even when a fallback argument was given.
    if (limits.size() != 1)
        return engine->undefinedValue();
    return QScriptValue(limits.first().getValue().toFloat64());
}

QScriptValue CAppExpressionValidator::scriptFcnGetParamLimMin(QScriptContext* context, QScriptEngine* engine)
{
    return scriptFcnGetParamLimit(context, engine, false);
}

QScriptValue CAppExpressionValidator::scriptFcnGetParamLimMax(QScriptContext* context, QScriptEngine* engine)
{
    return scriptFcnGetParamLimit(context, engine, true);
}

QScriptValue CAppExpressionValidator::scriptFcnCompare(QScriptContext* context, QScriptEngine*, const QString& op)
{
    // A call with one or three arguments gives false for every operator, without raising a script
    // error.
    if (context->argumentCount() != 2)
        return QScriptValue(false);
    // Undefined and non-numeric text convert to NaN, which fails every comparison. After a failed
    // read without fallback, lessThan and greaterThanOrEqual are thus both false, so one is not
    // simply the opposite of the other.
    return QScriptValue(compare(context->argument(0).toNumber(), context->argument(1).toNumber(), op));
}

QScriptValue CAppExpressionValidator::scriptFcnLessThan(QScriptContext* context, QScriptEngine* engine)
{
    return scriptFcnCompare(context, engine, QStringLiteral("<"));
}

QScriptValue CAppExpressionValidator::scriptFcnGreaterThan(QScriptContext* context, QScriptEngine* engine)
{
    return scriptFcnCompare(context, engine, QStringLiteral(">"));
}

QScriptValue CAppExpressionValidator::scriptFcnLessThanOrEqual(QScriptContext* context, QScriptEngine* engine)
{
    return scriptFcnCompare(context, engine, QStringLiteral("<="));
}

QScriptValue CAppExpressionValidator::scriptFcnGreaterThanOrEqual(QScriptContext* context, QScriptEngine* engine)
{
    return scriptFcnCompare(context, engine, QStringLiteral(">="));
}
