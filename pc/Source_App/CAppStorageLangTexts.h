// The language catalogue of one language: its description, short name and
// Windows language id, and the texts by text key. A plain data holder.
#pragma once

#include "Source_App/CStorageSvnInfo.h"

#include <QMap>
#include <QString>

class CAppStorageLangTexts
{
public:
    CAppStorageLangTexts() = default;
    virtual ~CAppStorageLangTexts() = default;
    CAppStorageLangTexts(const CAppStorageLangTexts&) = delete;
    CAppStorageLangTexts& operator=(const CAppStorageLangTexts&) = delete;

    CStorageSvnInfo m_svnInfo;
    QString m_description = QStringLiteral("-1");
    QString m_descriptionOriginal = QStringLiteral("-1");
    QString m_shortName = QStringLiteral("-1");
    int m_locale = -1;                // Windows language id; -1 without Locale
    QMap<QString, QString> m_texts;   // text key to text
    QString m_version;
};
