/*
 * Holds log entries, each a parameter value with its time stamp and two numbers, and the list that
 * keeps them in order of arrival. The two ways of copying an entry differ in the limits of its
 * value, so the list's methods depend on which one they use.
 */
#include "Source_Com/CComLoggedParameter.h"

// The stamp and both numbers have no initial values of their own; clear() supplies them.
CComLoggedParameter::CComLoggedParameter() : m_paramVal(CComParamDef()) { clear(); }

CComLoggedParameter::CComLoggedParameter(const CComLoggedParameter& other)
    : m_timeStamp(other.m_timeStamp), m_interfaceId(other.m_interfaceId), m_accessLevel(other.m_accessLevel),
      m_paramVal(other.m_paramVal)
{
}

CComLoggedParameter& CComLoggedParameter::operator=(const CComLoggedParameter& other)
{
    m_timeStamp = other.m_timeStamp;
    m_interfaceId = other.m_interfaceId;
    m_accessLevel = other.m_accessLevel;
    m_paramVal = other.m_paramVal;
    return *this;
}

CComLoggedParameter::~CComLoggedParameter() = default;

void CComLoggedParameter::clear()
{
    m_timeStamp.seconds = 0;
    m_timeStamp.microseconds = 0;
    m_interfaceId = 0;
    m_accessLevel = 0;
    m_paramVal.clear();
}

QString CComLoggedParameter::getTimeStampText() const
{
    // Wrapped in a variant to use the common tim96 formatting.
    CComVariant stamp;
    stamp.setTim96(m_timeStamp);
    return CComVariant::toString(stamp, 10, 1.0, 'f', 3);
}

CComLoggedParameterList::CComLoggedParameterList() = default;

CComLoggedParameterList::~CComLoggedParameterList() = default;

CComLoggedParameter CComLoggedParameterList::getLoggedParameter(unsigned int index) const
{
    // Filled by assignment because returning the stored element directly would go through the copy
    // constructor and lose its limits.
    CComLoggedParameter entry;
    if (index < unsigned(m_entries.size()))
        entry = m_entries.at(int(index)); // assignment: the limits as stored
    return entry;
}

int CComLoggedParameterList::addLoggedParameter(const CComLoggedParameter& entry)
{
    m_entries.append(entry);
    return 0;
}

E_ComErrorCode CComLoggedParameterList::removeLoggedParameter(int index)
{
    // The index is signed here, so negative values need their own test; removeAt requires a valid
    // position.
    if (index < 0 || index >= m_entries.size())
        return TOOL_ERROR_LOGGED_PARAM_INVALID_ELEMENT_ID;
    m_entries.removeAt(index);
    return TOOL_ERROR_LOGGED_PARAM_NONE;
}

int CComLoggedParameterList::clear()
{
    m_entries.clear();
    return 0;
}
