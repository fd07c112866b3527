// Parameter definition: index, sub-index, data type and description of one
// device parameter, and the list of definitions that makes a request.
#pragma once

#include "Source_Com/CComVariant.h"

#include <QList>
#include <QMetaType>
#include <QString>

class CComParamValList;

class CComParamDef
{
public:
    // id -1 ("no parameter"), sub-id 1, type none, empty description.
    CComParamDef();
    CComParamDef(int id, int subId, CComVariant::E_Type dataType, const QString& description = QString());
    CComParamDef(const CComParamDef& other) = default;
    CComParamDef& operator=(const CComParamDef& other) = default;
    virtual ~CComParamDef();

    virtual void setDataType(CComVariant::E_Type dataType);
    // The data type; a parameter value answers the type of its value.
    virtual CComVariant::E_Type getDataType() const;

    int getId() const { return m_id; }
    void setId(int id) { m_id = id; }
    int getSubId() const { return m_subId; }
    void setSubId(int subId) { m_subId = subId; }
    QString getDescription() const { return m_description; }
    void setDescription(const QString& description) { m_description = description; }

    // Equal ids and sub-ids; type and description are not compared.
    bool operator==(const CComParamDef& other) const;
    bool operator!=(const CComParamDef& other) const { return !(*this == other); }

    // mode 1: "<id>-<subId> <type> <description>"; any other mode:
    // "Param=<id>-<subId>  DataType=<type>  Descr=<description>".
    QString toString(int mode = 0) const;

protected:
    int m_id;
    int m_subId;
    CComVariant::E_Type m_dataType;
    QString m_description;
};

Q_DECLARE_METATYPE(CComParamDef)

// Request list: ordered, duplicates allowed, implicitly shared.
class CComParamDefList : public QList<CComParamDef>
{
public:
    CComParamDefList() = default;
    CComParamDefList(const CComParamDefList& other) = default;
    CComParamDefList& operator=(const CComParamDefList& other) = default;
    virtual ~CComParamDefList();

    // "\n*** " and the full dump of each definition.
    QString toString() const;
    // One value per definition (limits sint32 zero), in list order.
    CComParamValList toParamValList() const;
    // Appends the definition and returns a copy of the list.
    CComParamDefList appendDefinition(CComParamDef definition);
};
