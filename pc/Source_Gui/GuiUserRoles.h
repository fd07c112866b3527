// The user roles as the GUI kit names them: the role numbers (bit
// positions in a tab's 16-bit read and write masks) and the text key of
// each role's name. One table for every package; the application core's
// user check answers from it.
#pragma once

#include <QMetaType>
#include <QString>

enum E_UserRole : int {
    e_ur_Operator = 0,
    e_ur_Service = 1,
    e_ur_Factory = 2,
    e_ur_Developer = 4,
    e_ur_Invalid = 16  // no role, or an undetermined one
};
Q_DECLARE_METATYPE(E_UserRole)

// Text key of the role's name; "TOOL_UR_INVALID" for a number that is no role.
QString guiUserRoleTextKey(int role);
// Service, factory and developer.
bool guiUserRoleIsPrivileged(int role);
