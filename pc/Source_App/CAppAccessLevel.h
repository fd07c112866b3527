// The access level of a description tab: what the active user role may do
// with it (its read and write masks) combined with what the tab's
// conditions allow (evaluated by CAppExpressionValidator against the
// connected device). Level 3 shows the tab with write access, level 1 shows
// it read-only (its inputs disabled), any other level hides it.
//
// Conditions are evaluated only for a description that passed its checksum;
// the conditions of any other description hide their tab (reported as
// TOOL_ERROR_XML_VISUDEF_NOT_AUTHENTIC), as do conditions whose syntax is
// bad (reported as TOOL_ERROR_XML_INVALID_SCRIPT_EXPRESSION with the
// expression). An expression that throws or runs past the time limit is
// reported the same way and counts as false. GUI thread only.
#pragma once

#include "Source_App/CAppExpressionValidator.h"
#include "Source_App/CAppStorageCondition.h"
#include "Source_App/CAppStorageVariable.h"

#include <QList>

class CAppStorageSwVersion;
class CAppStorageTab;
class CComAbstractBackend;

namespace AppAccessLevel {
constexpr int kHidden = 0;
constexpr int kReadOnly = 1;
constexpr int kWrite = 3;
} // namespace AppAccessLevel

struct S_AccessCheckContext {
    CComAbstractBackend* backend = nullptr;       // the current backend, may be null
    bool descriptionVerified = false;             // the description passed its checksum
    CAppParameterTypes parameterTypes;            // of the description's parameters
    int timeLimitMs = CAppExpressionValidator::kDefaultTimeLimitMs; // per evaluation
};

// 3 when the role's bit is in the write mask, else 1 when it is in the
// read mask, else 0 (also for roles outside 0..15).
int roleAccessLevel(int role, quint16 readMask, quint16 writeMask);
// 3 without conditions; otherwise the variables are published in list order
// and the conditions taken in list order while the level is above 0: bad
// syntax gives 0; false (also a throw or a time-out) lowers the level to
// the effect's (visibility 0, write access 1, any other 0).
int checkAccessLevel(const QList<CAppStorageConditionPtr>& conditions,
                     const QList<CAppStorageVariablePtr>& variables, const S_AccessCheckContext& context);
// The lower of the role's level and the level of the tab's conditions.
int tabAccessLevel(int role, const CAppStorageTab& tab, const S_AccessCheckContext& context);
// The data types of the parameters named by the version's tabs (their own
// parameters and their widgets').
CAppParameterTypes describedParameterTypes(const CAppStorageSwVersion& version);
