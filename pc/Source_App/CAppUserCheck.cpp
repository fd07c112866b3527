/*
 * Builds the table of user roles once and answers from it: names, log-on kind, sorted name lists,
 * and the code that a secured role's log-on expects. Names are translated at each call, so they
 * follow the text handler's current texts, while the table holds only text keys.
 * calculateAccessCode joins the parts: it takes the role's setting name from the table, lets
 * readMultiplier look the value up in the settings file and passes it to accessCodeFromMultiplier.
 * challengeText and getUserRoleFromChallenge write and read the role number in front of a
 * challenge.
 */
#include "Source_App/CAppUserCheck.h"

#include "Source_Com/CComAsipMaster.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "interfaces/AccessCode.h"

#include <QFile>

#include <functional>

namespace {

QString translate(const QString& key) { return CGuiTextHandler::getInstance()->getText(key); }

// The role's multiplier from the access-code settings file; false when the
// file or the setting is missing or the file is bad.
bool readMultiplier(const QString& settingName, quint32* multiplier)
{
    QFile file(CComAsipMaster::accessCodeSettingsFile());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    AccessCodeSettings settings{};
    if (!accessCodeParseSettings(file.readAll().toStdString(), &settings, nullptr))
        return false;
    // The setting name is matched against the known multiplier names, so a name that is none of
    // them ends the loop and gives false.
    for (int m = 0; m < kRoleMultiplierCount; ++m) {
        if (settingName == QLatin1String(accessCodeRoleMultiplierName(m))) {
            if (!settings.hasRoleMultiplier[m])
                return false;
            *multiplier = settings.roleMultiplier[m];
            return true;
        }
    }
    return false;
}

} // namespace

CAppUserCheck* CAppUserCheck::getInstance()
{
    // The instance is never deleted, so it stays usable while other static objects are destroyed
    // at program end.
    static CAppUserCheck* instance = new CAppUserCheck;
    return instance;
}

CAppUserCheck::CAppUserCheck()
{
    struct Row {
        int role;
        int kind;
        int multiplier; // index of the multiplier's setting, -1 for none
        quint16 order;
    };
    static const Row rows[] = {
        {e_ur_Operator, e_lk_None, -1, 105},
        {e_ur_Service, e_lk_Challenge, kRoleMultiplierService, 110},
        {e_ur_Factory, e_lk_Challenge, kRoleMultiplierFactory, 115},
        {e_ur_Developer, e_lk_Challenge, kRoleMultiplierDeveloper, 120},
    };
    for (const Row& row : rows) {
        S_UserRoleData data;
        data.textKey = guiUserRoleTextKey(row.role);
        data.logonKind = row.kind;
        // A row with -1 must not reach accessCodeRoleMultiplierName; its logonValue stays an
        // invalid QVariant.
        if (row.multiplier >= 0)
            data.logonValue = QString::fromLatin1(accessCodeRoleMultiplierName(row.multiplier));
        data.sortOrder = row.order;
        m_userRoleTable.insert(row.role, data);
    }
}

CAppUserCheck::S_UserRoleData CAppUserCheck::getUserRoleData(int role) const
{
    return m_userRoleTable.value(role, S_UserRoleData());
}

QString CAppUserCheck::getUserRoleText(int role) const
{
    const auto found = m_userRoleTable.constFind(role);
    return translate(found == m_userRoleTable.constEnd() ? guiUserRoleTextKey(e_ur_Invalid) : found->textKey);
}

int CAppUserCheck::getUserRoleFromText(const QString& text) const
{
    int result = e_ur_Invalid;
    // The loop does not stop at a match, so when two roles share a translated name the higher
    // number wins.
    for (int role = 0; role <= e_ur_Invalid; ++role) {
        if (translate(getUserRoleData(role).textKey) == text)
            result = role;
    }
    return result;
}

bool CAppUserCheck::getUserRoleFlag(int role) const { return getUserRoleData(role).logonKind != e_lk_None; }

bool CAppUserCheck::calculateAccessCode(quint32 challenge, int role, QVariant* code) const
{
    const S_UserRoleData data = getUserRoleData(role);
    // True means here that no code is needed, not that one was written; the caller has to know the
    // role's kind before it uses *code.
    if (data.logonKind != e_lk_Challenge)
        return true;
    quint32 multiplier = 0;
    // The challenge is tested first, so a challenge of 0 is refused without opening the settings
    // file.
    if (challenge == 0 || !readMultiplier(data.logonValue.toString(), &multiplier))
        return false;
    if (code)
        *code = accessCodeFromMultiplier(challenge, multiplier);
    return true;
}

QString CAppUserCheck::accessCodeFromMultiplier(quint32 challenge, quint32 multiplier)
{
    QString code;
    quint32 rest = challenge;
    do {
        const quint32 digit = rest % 10u;
        // Groups are joined without padding or separator: challenge 123 with multiplier 7 gives
        // 3*7=15, 2*7=e and 1*7=7 in hexadecimal, so "15e7".
        code += QString::number(digit * multiplier, 16);
        rest /= 10u;
    } while (rest != 0);
    return code;
}

QStringList CAppUserCheck::getUserRoleTextList(int sortMode) const
{
    struct Entry {
        QString name;
        quint16 order;
    };
    QList<Entry> entries;
    // QMap iterates in ascending key order, so the entries start out in role order, which the
    // insertion below relies on.
    for (auto it = m_userRoleTable.constBegin(); it != m_userRoleTable.constEnd(); ++it)
        entries.append({translate(it->textKey), it->sortOrder});

    std::function<bool(const Entry&, const Entry&)> before; // true: `placed` stays in front of `next`
    switch (sortMode) {
    case e_sm_RoleDescending:
        // Nothing stays in front, so each entry is inserted at place 0 and the role order comes
        // out reversed.
        before = [](const Entry&, const Entry&) { return false; };
        break;
    case e_sm_NameAscending:
        before = [](const Entry& placed, const Entry& next) { return placed.name < next.name; };
        break;
    case e_sm_NameDescending:
        before = [](const Entry& placed, const Entry& next) { return placed.name > next.name; };
        break;
    case e_sm_OrderAscending:
        before = [](const Entry& placed, const Entry& next) { return placed.order < next.order; };
        break;
    case e_sm_OrderDescending:
        before = [](const Entry& placed, const Entry& next) { return placed.order > next.order; };
        break;
    default:
        // Every placed entry stays in front, so each new one is appended and the role order is
        // kept.
        before = [](const Entry&, const Entry&) { return true; };
        break;
    }
    // In role order, each goes in front of the first placed entry that does
    // not stay before it (so an equal one goes in front).
    QList<Entry> sorted;
    for (const Entry& next : entries) {
        int at = 0;
        // For ascending order with 105 placed and 110 next, 105 < 110 moves the place to 1, behind
        // it; the search stops at the first entry for which the test fails.
        while (at < sorted.size() && before(sorted.at(at), next))
            ++at;
        sorted.insert(at, next);
    }
    QStringList names;
    for (const Entry& entry : sorted)
        names.append(entry.name);
    return names;
}

int CAppUserCheck::getUserRoleFromChallenge(const QString& text)
{
    const int dollar = text.indexOf(QLatin1Char('$'));
    if (dollar < 0)
        return e_ur_Invalid;
    // "2$345" gives 2; anything after the first "$" is ignored.
    return text.left(dollar).toInt();
}

QString CAppUserCheck::challengeText(int role, quint32 challenge)
{
    // arg() fills the lowest-numbered marker left, so the second call fills %3 although there is
    // no %2: role 2 with challenge 345 gives "2$345".
    return QStringLiteral("%1$%3").arg(role).arg(challenge);
}
