// Device events (entries of the event history) and their list.
#pragma once

#include "Source_Com/CComVariant.h"

#include <QList>

class CComEvent
{
public:
    CComEvent(); // every field 0
    CComEvent(const CComEvent& other) = default;
    CComEvent& operator=(const CComEvent& other) = default;
    virtual ~CComEvent();

    void clear();
    CComTim96 getTimeStamp() const { return m_timeStamp; }
    void setTimeStamp(const CComTim96& timeStamp) { m_timeStamp = timeStamp; }
    // The time stamp as tim96 text (base 10, scale 1, 'f', precision 3).
    QString getTimeStampText() const;
    quint32 getEventId() const { return m_eventId; }
    void setEventId(quint32 id) { m_eventId = id; }
    quint32 getModuleId() const { return m_moduleId; }
    void setModuleId(quint32 id) { m_moduleId = id; }
    quint32 getFunctionId() const { return m_functionId; }
    void setFunctionId(quint32 id) { m_functionId = id; }

private:
    CComTim96 m_timeStamp;
    quint32 m_eventId;
    quint32 m_moduleId;
    quint32 m_functionId;
};

class CComEventList
{
public:
    CComEventList();
    CComEventList(const CComEventList& other) = default;
    CComEventList& operator=(const CComEventList& other) = default;
    virtual ~CComEventList();

    int count() const { return m_events.size(); }
    // A copy; a cleared event for an index outside the list.
    CComEvent getEvent(int index) const;
    // Appends a copy; always 0.
    E_ComErrorCode addEvent(const CComEvent& event);
    // 9984 removed, 9985 for an index outside the list.
    E_ComErrorCode removeEvent(int index);
    // Removes every event; always 0.
    E_ComErrorCode clear();

private:
    QList<CComEvent> m_events;
};

Q_DECLARE_METATYPE(CComEventList)
