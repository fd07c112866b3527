/*
 * Works out a tab's access level as a minimum: the role's masks give a start value and each failed
 * condition can only lower it. tabAccessLevel asks the role first, so a tab that the role can't
 * see runs no expression. Evaluation problems go to the message handler and lower the level
 * instead of reaching the caller as an error. describedParameterTypes collects, from a
 * description's tabs, the kind of type table that the check context carries to the validator.
 */
#include "Source_App/CAppAccessLevel.h"

#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include <algorithm>

namespace {

const char kAccessLevelFile[] = "Source_App\\CAppAccessLevel";
// The width of the quint16 masks; a role at or above it has no bit to test.
constexpr int kMaskBits = 16;

// Names checkAccessLevel as the place of the error, so it suits calls from there only; the caller
// passes its own line.
void report(int line, int code, const QString& text)
{
    CMessageHandler::getInstance()->handleException(CException(kAccessLevelFile, "checkAccessLevel", line, code, text), nullptr,
                                                    "", 3, true);
}

// Any effect other than write access hides the tab, so an unknown value gives the stricter result.
int effectLevel(int effect)
{
    return effect == CAppStorageCondition::e_ce_WriteAccess ? AppAccessLevel::kReadOnly : AppAccessLevel::kHidden;
}

void addType(CAppParameterTypes* types, const CAppStorageParameter* parameter)
{
    if (parameter)
        types->insert(qMakePair(parameter->getId(), parameter->getSubId()), parameter->getDataType());
}

} // namespace

int roleAccessLevel(int role, quint16 readMask, quint16 writeMask)
{
    if (role < 0 || role >= kMaskBits)
        return AppAccessLevel::kHidden;
    // Role 2 tests bit 4: with write mask 3 and read mask 7 it gets level 1. The write bit is
    // tested first and suffices without the read bit.
    const quint16 bit = quint16(1u << role);
    if (writeMask & bit)
        return AppAccessLevel::kWrite;
    if (readMask & bit)
        return AppAccessLevel::kReadOnly;
    return AppAccessLevel::kHidden;
}

int checkAccessLevel(const QList<CAppStorageConditionPtr>& conditions,
                     const QList<CAppStorageVariablePtr>& variables, const S_AccessCheckContext& context)
{
    // Comes before the checksum test, so a tab without conditions stays open even in an unverified
    // description.
    if (conditions.isEmpty())
        return AppAccessLevel::kWrite;
    if (!context.descriptionVerified) {
        report(__LINE__, TOOL_ERROR_XML_VISUDEF_NOT_AUTHENTIC, QString());
        return AppAccessLevel::kHidden;
    }
    CAppExpressionValidator validator;
    // A static member, shared by all validators; it is set on each check and keeps this backend
    // after the return.
    CAppExpressionValidator::m_pBackend = context.backend;
    validator.setTimeLimit(context.timeLimitMs);
    validator.setParameterTypes(context.parameterTypes);
    validator.setVariables(variables);
    int level = AppAccessLevel::kWrite;
    for (const CAppStorageConditionPtr& condition : conditions) {
        if (level <= AppAccessLevel::kHidden)
            break;
        if (!condition)
            continue;
        if (!validator.setExpression(condition->getExpression())) {
            report(__LINE__, TOOL_ERROR_XML_INVALID_SCRIPT_EXPRESSION, condition->getExpression());
            level = AppAccessLevel::kHidden;
            break;
        }
        if (validator.evaluate())
            continue;
        // A plain false is a normal answer and goes unreported; any other outcome is reported, yet
        // lowers the level in the same way.
        if (validator.lastOutcome() != CAppExpressionValidator::e_eo_False)
            report(__LINE__, TOOL_ERROR_XML_INVALID_SCRIPT_EXPRESSION,
                   condition->getExpression() + QStringLiteral(": ") + validator.lastErrorText());
        // A failed write condition gives 1 and a later failed visibility condition 0; in the
        // reverse order the loop ends at 0 at once.
        level = std::min(level, effectLevel(condition->getEffect()));
    }
    return level;
}

int tabAccessLevel(int role, const CAppStorageTab& tab, const S_AccessCheckContext& context)
{
    const int roleLevel = roleAccessLevel(role, tab.getAccessFlagsRead(), tab.getAccessFlagsWrite());
    if (roleLevel <= AppAccessLevel::kHidden)
        return AppAccessLevel::kHidden;
    // Role level 3 with conditions at 1 gives 1, and role level 1 without conditions also gives 1.
    return std::min(roleLevel, checkAccessLevel(tab.getConditions(), tab.getVariables(), context));
}

CAppParameterTypes describedParameterTypes(const CAppStorageSwVersion& version)
{
    CAppParameterTypes types;
    for (const CAppStorageTab* tab : version.getTabs()) {
        if (!tab)
            continue;
        for (const CAppStorageParameter* parameter : tab->getParameters())
            addType(&types, parameter);
        for (int i = 0; i < tab->getWidgetCount(); ++i) {
            if (const CAppStorageWidget* widget = tab->getWidget(i))
                addType(&types, widget->getParameter());
        }
    }
    return types;
}
