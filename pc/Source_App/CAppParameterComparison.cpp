#include "Source_App/CAppParameterComparison.h"

#include <QIcon>
#include <QStandardItem>

namespace {
const QString kAccessFailureText = QStringLiteral("General error when accessing parameters");
}

S_CompareResultRow::S_CompareResultRow(const QString& iconPath, const QString& text1, const QString& text2,
                                       const QString& text3, const QString& text4, const QString& text5)
    : m_pStatus(new QStandardItem)
{
    m_pStatus->setData(QIcon(iconPath), Qt::DecorationRole);
    const QString* texts[] = {&text1, &text2, &text3, &text4, &text5};
    for (int i = 0; i < 5; ++i)
        m_pTexts[i] = new QStandardItem(*texts[i]);
}

S_CompareResultRow S_CompareResultRow::accessFailure()
{
    return S_CompareResultRow(COMPARE_ERROR_ICON, kAccessFailureText, QString(), QString(), QString(), QString());
}

QList<QStandardItem*> S_CompareResultRow::items() const
{
    QList<QStandardItem*> row{m_pStatus};
    for (QStandardItem* item : m_pTexts)
        row.append(item);
    return row;
}

CAppParameterComparison* CAppParameterComparison::getInstance()
{
    // Lives until the program ends, as the tab that uses it.
    static CAppParameterComparison* const instance = new CAppParameterComparison;
    return instance;
}

CAppParameterComparison::CAppParameterComparison() : QObject(nullptr) {}

CAppParameterComparison::~CAppParameterComparison() = default;
