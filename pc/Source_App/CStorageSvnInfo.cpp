#include "Source_App/CStorageSvnInfo.h"

namespace {
const QString kRevisionKeyword = QStringLiteral("$Revision:");
const QString kDateKeyword = QStringLiteral("$Date:");
const QString kAuthorKeyword = QStringLiteral("$Author:");
const QChar kClosingMark = QLatin1Char('$');

// The value after `keyword` up to the character before the next closing
// mark (that character, normally the blank before the mark, is left out);
// the rest of the text without a closing mark. False when the keyword is
// missing.
bool valueBeforeClosingMark(const QString& text, const QString& keyword, QString* value)
{
    const int at = text.indexOf(keyword);
    if (at < 0)
        return false;
    const int start = at + keyword.size();
    const int end = text.indexOf(kClosingMark, start);
    *value = text.mid(start, end < 0 ? -1 : end - start - 1).trimmed();
    return true;
}
}

CStorageSvnInfo::CStorageSvnInfo(const CStorageSvnInfo* other)
{
    if (other) {
        m_revision = other->m_revision;
        m_date = other->m_date;
        m_author = other->m_author;
    }
}

bool CStorageSvnInfo::parse(const QString& text, CStorageSvnInfo* target)
{
    if (text.isEmpty())
        return true;
    if (!target)
        return false;
    bool found = valueBeforeClosingMark(text, kRevisionKeyword, &target->m_revision);
    const int dateAt = text.indexOf(kDateKeyword);
    if (dateAt >= 0) {
        const int start = dateAt + kDateKeyword.size();
        // The blank that ends the date is searched from one past the start,
        // so the blank right after the keyword is not taken for it.
        const int end = text.indexOf(QLatin1Char(' '), start + 1);
        target->m_date = text.mid(start, end < 0 ? -1 : end - start).trimmed();
        found = true;
    }
    found = valueBeforeClosingMark(text, kAuthorKeyword, &target->m_author) || found;
    return found;
}
