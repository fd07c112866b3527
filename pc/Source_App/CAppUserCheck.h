// CAppUserCheck: the program's one register of user roles. For every role
// it holds the text key of its name, how a log-on to it is secured and its
// place in lists; it translates between role numbers and names and derives
// the access code that a user must type to log on to a secured role.
//
// The multipliers of the access codes are no part of the program: each
// secured role names its multiplier's setting in the PC's access-code
// settings file (CComAsipMaster::accessCodeSettingsFile(), the same file as
// the device log-on's constants), which calculateAccessCode reads for each
// code. Without the file, or without the role's setting, no code can be
// derived and a secured role cannot be logged on to. Neither multipliers nor
// codes are ever logged or shown.
//
// The table is built by the constructor and never changes, so readers need
// no lock. getInstance creates the register on first use (GUI thread).
#pragma once

#include "Source_Gui/GuiUserRoles.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class CAppUserCheck : public QObject
{
    Q_OBJECT
public:
    // Role numbers: bit positions of a tab's 16-bit read and write masks
    // (the one table of Source_Gui/GuiUserRoles.h, reachable here too).
    using E_UserRole = ::E_UserRole;
    static constexpr E_UserRole e_ur_Operator = ::e_ur_Operator;
    static constexpr E_UserRole e_ur_Service = ::e_ur_Service;
    static constexpr E_UserRole e_ur_Factory = ::e_ur_Factory;
    static constexpr E_UserRole e_ur_Developer = ::e_ur_Developer;
    static constexpr E_UserRole e_ur_Invalid = ::e_ur_Invalid;

    // How a log-on to a role is secured.
    enum E_LogonKind {
        e_lk_None = 0,      // no access code
        e_lk_FixedCode = 1, // a fixed code kept with the role (no role has it)
        e_lk_Challenge = 2  // the code derived from a challenge
    };

    // Sort modes of getUserRoleTextList.
    enum E_SortMode {
        e_sm_RoleDescending = 0,
        e_sm_NameAscending = 1,
        e_sm_NameDescending = 2,
        e_sm_OrderAscending = 3,
        e_sm_OrderDescending = 4
    };

    struct S_UserRoleData {
        QString textKey;
        int logonKind = e_lk_None;
        // Kind 2: the name of the role's multiplier in the access-code
        // settings file (never the value); kind 0: empty.
        QVariant logonValue;
        quint16 sortOrder = kDefaultSortOrder;
    };

    static constexpr quint16 kDefaultSortOrder = 99;

    static CAppUserCheck* getInstance();

    // A copy of the role's entry; the default entry (empty key, kind 0,
    // empty value, order 99) for a number not in the table.
    S_UserRoleData getUserRoleData(int role) const;
    // The translated name; "TOOL_UR_INVALID" translated for a number not in
    // the table.
    QString getUserRoleText(int role) const;
    // The highest role number 0..16 whose translated name equals `text`
    // exactly; 16 when none does.
    int getUserRoleFromText(const QString& text) const;
    // true when a log-on to the role needs an access code.
    bool getUserRoleFlag(int role) const;
    // Kind 0 (and numbers not in the table): true, `code` untouched. Kind 2:
    // false for challenge 0 and when the role's multiplier cannot be read
    // from the access-code settings file; otherwise the code as text in
    // `code` and true.
    bool calculateAccessCode(quint32 challenge, int role, QVariant* code) const;
    // The translated names of the table's roles in the order of `sortMode`
    // (E_SortMode; any other value: ascending role number).
    QStringList getUserRoleTextList(int sortMode) const;
    // The decimal number before the first "$" (0 when it is none); 16 for a
    // text without "$".
    static int getUserRoleFromChallenge(const QString& text);
    // The challenge text of a role: role number, "$", challenge in decimal.
    static QString challengeText(int role, quint32 challenge);
    // The access code of a multiplier: one lower-case hexadecimal group of
    // digit * multiplier (32-bit product) per decimal digit of the
    // challenge, lowest digit first.
    static QString accessCodeFromMultiplier(quint32 challenge, quint32 multiplier);

private:
    CAppUserCheck();

    QMap<int, S_UserRoleData> m_userRoleTable;
};

