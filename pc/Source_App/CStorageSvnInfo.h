// CStorageSvnInfo: the version-control keywords of a description file
// ("$Revision: 1234 $", "$Date: 2013-04-05 09:07:03 +0200 (Fr, 05 Apr 2013) $",
// "$Author: name $") as three texts. A plain value record.
#pragma once

#include <QString>

class CStorageSvnInfo
{
public:
    // Three empty texts; with `other`, a copy of its three values.
    explicit CStorageSvnInfo(const CStorageSvnInfo* other = nullptr);

    // Fills `target` from the keywords of `text`. Each keyword is searched
    // from the start, case-sensitive; a missing one leaves its field alone.
    // Revision and author: the text after the keyword up to the character
    // before the next "$", trimmed (the rest of the text when there is no
    // closing "$"). Date: the first word after "$Date:".
    // true when a keyword was found, and for an empty text (nothing
    // changed); false for an absent target or a text without keyword.
    static bool parse(const QString& text, CStorageSvnInfo* target);

    QString m_revision;
    QString m_date;
    QString m_author;
};
