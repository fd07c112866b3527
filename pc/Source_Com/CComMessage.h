// Device message records: one pending or history message and a list of them.
#pragma once

#include "Source_Com/CComVariant.h"

#include <QList>

class CComMessage
{
public:
    // Every field 0, type 3 (information).
    CComMessage();
    CComMessage(const CComMessage& other) = default;
    CComMessage& operator=(const CComMessage& other) = default;
    virtual ~CComMessage();

    void clear();

    CComTim96 getTimeStamp() const { return m_timeStamp; }
    void setTimeStamp(const CComTim96& timeStamp) { m_timeStamp = timeStamp; }
    // The time stamp as tim96 text (base 10, scale 1, 'f', precision 3).
    QString getTimeStampText() const;
    // 1 warning, 2 alarm, 3 information.
    int getMessageType() const { return m_messageType; }
    void setMessageType(const int& messageType) { m_messageType = messageType; }
    int getMessageId() const { return m_messageId; }
    void setMessageId(int messageId) { m_messageId = messageId; }
    int getModuleId() const { return m_moduleId; }
    void setModuleId(int moduleId) { m_moduleId = moduleId; }
    int getAdditionalInfo() const { return m_additionalInfo; }
    void setAdditionalInfo(int additionalInfo) { m_additionalInfo = additionalInfo; }
    quint8 getCodeGroup() const { return m_codeGroup; }
    // Keeps the low 8 bits.
    void setCodeGroup(int codeGroup) { m_codeGroup = quint8(codeGroup); }

    // Splits a device message code (group x 1,000,000 + class x 100,000 +
    // number) into code group, type (class 0 warning, 1 alarm, else
    // information) and message id.
    void setDeviceCode(quint32 code);

private:
    CComTim96 m_timeStamp;
    int m_messageType;
    int m_messageId;
    int m_moduleId;
    int m_additionalInfo;
    quint8 m_codeGroup;
};

// The message histories of readMessageHistory and the device's file of each.
enum E_ComMessageHistory {
    e_ComHistoryWarnings = 1,     // "Histo.Warn"
    e_ComHistoryAlarms = 2,       // "Histo.Alarm"
    e_ComHistoryInformation = 3,  // "Histo.Info"
    e_ComHistoryAll = 4           // "Histo.Ind": every message; also any other kind
};

class CComMessageList
{
public:
    CComMessageList();
    CComMessageList(const CComMessageList& other) = default;
    CComMessageList& operator=(const CComMessageList& other) = default;
    virtual ~CComMessageList();

    int count() const { return m_messages.size(); }
    // A copy; a message in the constructor's state for an index not below
    // count (compared unsigned).
    CComMessage getMessage(unsigned int index) const;
    // Appends a copy; returns 0.
    int addMessage(const CComMessage& message);
    // 9728 removed, 9729 for an index outside the list (nothing changes).
    E_ComErrorCode removeMessage(int index);
    // Removes every message; returns 0.
    int clear();
    // The first alarm in list order, else the first warning, else the first
    // information, else a message in the constructor's state.
    CComMessage getMostImportantMessage() const;
    // The same with the last message of each type.
    CComMessage getLastMostImportantMessage() const;

private:
    CComMessage pick(bool firstOfType) const;

    QList<CComMessage> m_messages;
};
