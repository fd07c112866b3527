/*
 * Maps role numbers to text keys and tells the privileged roles from the rest; a number outside
 * the enum, such as 3, is invalid and unprivileged.
 */
#include "Source_Gui/GuiUserRoles.h"

QString guiUserRoleTextKey(int role)
{
    switch (role) {
    case e_ur_Operator: return QStringLiteral("TOOL_UR_OPERATOR");
    case e_ur_Service: return QStringLiteral("TOOL_UR_SERVICE");
    case e_ur_Factory: return QStringLiteral("TOOL_UR_FACTORY");
    case e_ur_Developer: return QStringLiteral("TOOL_UR_DEVELOPER");
    default: return QStringLiteral("TOOL_UR_INVALID");
    }
}

bool guiUserRoleIsPrivileged(int role)
{
    return role == e_ur_Service || role == e_ur_Factory || role == e_ur_Developer;
}
