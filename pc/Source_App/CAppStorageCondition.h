// CAppStorageCondition: an expression that a tab or a widget of a
// description evaluates; what it controls (effect) and whether it is
// evaluated once or at run time (type). Tabs and widgets hold it through
// shared pointers. A plain data record.
#pragma once

#include <QMap>
#include <QSharedPointer>
#include <QString>

class CAppStorageCondition
{
public:
    enum E_Effect { e_ce_Visibility = 0, e_ce_WriteAccess = 1 };
    enum E_Type { e_ct_Static = 0, e_ct_Dynamic = 1 };

    CAppStorageCondition() = default;
    virtual ~CAppStorageCondition() = default;

    int getEffect() const { return m_effect; }
    void setEffect(int effect) { m_effect = effect; }
    int getType() const { return m_type; }
    void setType(int type) { m_type = type; }
    QString getExpression() const { return m_expression; }
    void setExpression(const QString& expression) { m_expression = expression; }

    // The description's words for the effect and the type, with their values.
    static const QMap<QString, int>& effectMap()
    {
        static const QMap<QString, int> map{{QStringLiteral("visibility"), e_ce_Visibility},
                                            {QStringLiteral("writeAccess"), e_ce_WriteAccess}};
        return map;
    }
    static const QMap<QString, int>& typeMap()
    {
        static const QMap<QString, int> map{{QStringLiteral("dynamic"), e_ct_Dynamic},
                                            {QStringLiteral("static"), e_ct_Static}};
        return map;
    }

private:
    int m_effect = e_ce_Visibility;
    int m_type = e_ct_Static;
    QString m_expression;
};

using CAppStorageConditionPtr = QSharedPointer<CAppStorageCondition>;
