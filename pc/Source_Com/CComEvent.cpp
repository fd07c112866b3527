/*
 * Keeps device events in a list that hands out copies, so changing a fetched event leaves the list
 * as it was.
 */
#include "Source_Com/CComEvent.h"

namespace {
// Runs during static initialisation, so the type name is known without creating a list first.
const int kMetaType = qRegisterMetaType<CComEventList>("CComEventList");
}

CComEvent::CComEvent() { clear(); }

CComEvent::~CComEvent() = default;

void CComEvent::clear()
{
    m_timeStamp.seconds = 0;
    m_timeStamp.microseconds = 0;
    m_eventId = 0;
    m_moduleId = 0;
    m_functionId = 0;
}

QString CComEvent::getTimeStampText() const
{
    CComVariant stamp;
    stamp.setTim96(m_timeStamp);
    return CComVariant::toString(stamp, 10, 1.0, 'f', 3);
}

CComEventList::CComEventList() = default;

CComEventList::~CComEventList() = default;

CComEvent CComEventList::getEvent(int index) const
{
    // As unsigned, -1 becomes 4294967295, so one comparison refuses both negative and too large
    // indexes.
    if (unsigned(index) >= unsigned(m_events.size()))
        return CComEvent();
    return m_events.at(index);
}

E_ComErrorCode CComEventList::addEvent(const CComEvent& event)
{
    m_events.append(event);
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComEventList::removeEvent(int index)
{
    if (unsigned(index) >= unsigned(m_events.size()))
        return TOOL_ERROR_EVENT_INVALID_ELEMENT_ID;
    // Later events move down by one, so indexes held by callers shift.
    m_events.removeAt(index);
    return TOOL_ERROR_EVENT_NONE;
}

E_ComErrorCode CComEventList::clear()
{
    m_events.clear();
    return TOOL_ERROR_COM_NONE;
}
