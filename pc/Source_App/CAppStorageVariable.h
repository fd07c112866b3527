// CAppStorageVariable: a named value that the expressions of a tab or a
// widget of a description may use, an expression or a constant. Tabs and
// widgets hold it through shared pointers. A plain data record.
#pragma once

#include <QMap>
#include <QSharedPointer>
#include <QString>

class CAppStorageVariable
{
public:
    enum E_Type { e_vt_Expression = 1, e_vt_Constant = 2 };

    CAppStorageVariable() = default;
    virtual ~CAppStorageVariable() = default;

    QString getName() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    // 0 until set; 1 expression, 2 constant.
    int getType() const { return m_type; }
    void setType(int type) { m_type = type; }
    // The expression text, or the constant's text.
    QString getValue() const { return m_value; }
    void setValue(const QString& value) { m_value = value; }

    // The type values with the description's words for them.
    static const QMap<int, QString>& typeMap()
    {
        static const QMap<int, QString> map{{e_vt_Expression, QStringLiteral("expression")},
                                            {e_vt_Constant, QStringLiteral("constant")}};
        return map;
    }

private:
    QString m_name;
    int m_type = 0;
    QString m_value;
};

using CAppStorageVariablePtr = QSharedPointer<CAppStorageVariable>;
