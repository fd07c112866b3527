// Entries of the controller's cyclic parameter log ("Log.CyclicParam").
#pragma once

#include "Source_Com/CComParamVal.h"
#include "Source_Com/ComListDetach.h"

class CComLoggedParameter
{
public:
    // Time stamp 0, both numbers 0, the default parameter value.
    CComLoggedParameter();
    // Copies everything; the parameter value by its copy constructor, so
    // its limits read sint32 zero.
    CComLoggedParameter(const CComLoggedParameter& other);
    // Every field, limits included.
    CComLoggedParameter& operator=(const CComLoggedParameter& other);
    virtual ~CComLoggedParameter();

    // Time stamp and numbers 0; the parameter value cleared (its error
    // code, description and limits stay).
    void clear();

    CComTim96 getTimeStamp() const { return m_timeStamp; }
    void setTimeStamp(const CComTim96& timeStamp) { m_timeStamp = timeStamp; }
    QString getTimeStampText() const;
    quint32 getInterfaceId() const { return m_interfaceId; }
    void setInterfaceId(quint32 interfaceId) { m_interfaceId = interfaceId; }
    quint32 getAccessLevel() const { return m_accessLevel; }
    void setAccessLevel(quint32 accessLevel) { m_accessLevel = accessLevel; }
    // A copy by the copy constructor (limits sint32 zero).
    CComParamVal getParamVal() const { return CComParamVal(m_paramVal); }
    // Assigns every field, limits included.
    void setParamVal(const CComParamVal& paramVal) { m_paramVal = paramVal; }

private:
    CComTim96 m_timeStamp;
    quint32 m_interfaceId;
    quint32 m_accessLevel;
    CComParamVal m_paramVal;
};

COM_LIST_DETACH_KEEPS_ALL_FIELDS(CComLoggedParameter)

class CComLoggedParameterList
{
public:
    CComLoggedParameterList();
    CComLoggedParameterList(const CComLoggedParameterList& other) = default;
    CComLoggedParameterList& operator=(const CComLoggedParameterList& other) = default;
    virtual ~CComLoggedParameterList();

    int count() const { return m_entries.size(); }
    // The stored entry (limits as stored); an entry in the constructor's
    // state for an index not below count (compared unsigned).
    CComLoggedParameter getLoggedParameter(unsigned int index) const;
    // Appends a copy (copy constructor); returns 0.
    int addLoggedParameter(const CComLoggedParameter& entry);
    // 10240 removed, 10241 for an index outside the list.
    E_ComErrorCode removeLoggedParameter(int index);
    // Removes every entry; returns 0.
    int clear();

private:
    QList<CComLoggedParameter> m_entries;
};
