/*
 * Names a device parameter by id and sub-id and collects such definitions into request lists. The
 * text dump asks for the type through the virtual getter, so a value derived from a definition
 * prints the type it really holds. A request list can be turned into a list of values of matching
 * types.
 */
#include "Source_Com/CComParamDef.h"

#include "Source_Com/CComParamVal.h"

namespace {
// Initialised at program start for its side effect: Qt then knows the type by name, as queued
// signals need.
const int kMetaType = qRegisterMetaType<CComParamDef>("CComParamDef");
}

CComParamDef::CComParamDef() : m_id(-1), m_subId(1), m_dataType(CComVariant::none) {}

CComParamDef::CComParamDef(int id, int subId, CComVariant::E_Type dataType, const QString& description)
    : m_id(id), m_subId(subId), m_dataType(dataType), m_description(description)
{
}

CComParamDef::~CComParamDef() = default;

void CComParamDef::setDataType(CComVariant::E_Type dataType) { m_dataType = dataType; }

CComVariant::E_Type CComParamDef::getDataType() const { return m_dataType; }

bool CComParamDef::operator==(const CComParamDef& other) const
{
    return m_id == other.m_id && m_subId == other.m_subId;
}

QString CComParamDef::toString(int mode) const
{
    // The sub-id is printed unsigned, the id signed: -1 and -1 give "-1-4294967295".
    const QString address = QStringLiteral("%1-%2").arg(m_id).arg(uint(m_subId));
    const QString typeName = CComVariant::typeToString(getDataType());
    if (mode == 1)
        return address + QLatin1Char(' ') + typeName + QLatin1Char(' ') + m_description;
    return QStringLiteral("Param=") + address + QStringLiteral("  DataType=") + typeName + QStringLiteral("  Descr=") +
           m_description;
}

CComParamDefList::~CComParamDefList() = default;

QString CComParamDefList::toString() const
{
    QString text;
    for (const CComParamDef& definition : *this)
        text += QStringLiteral("\n*** ") + definition.toString();
    return text;
}

CComParamValList CComParamDefList::toParamValList() const
{
    CComParamValList values;
    for (const CComParamDef& definition : *this)
        values.append(CComParamVal(definition));
    return values;
}

// Changes this list too, not just the returned copy; a value passed in is cut down to its
// definition.
CComParamDefList CComParamDefList::appendDefinition(CComParamDef definition)
{
    append(definition);
    return *this;
}
