/*
 * Keeps device messages and picks the one to show first. A record is filled field by field or from
 * one packed device code, which is split by decimal digits. The message type set there is what the
 * list later ranks by: alarm before warning before information.
 */
#include "Source_Com/CComMessage.h"

CComMessage::CComMessage() { clear(); }

CComMessage::~CComMessage() = default;

void CComMessage::clear()
{
    m_timeStamp.seconds = 0;
    m_timeStamp.microseconds = 0;
    // Not 0 like the rest: pick() knows the types 1 to 3 and would pass over a 0.
    m_messageType = 3;
    m_messageId = 0;
    m_moduleId = 0;
    m_additionalInfo = 0;
    m_codeGroup = 0;
}

QString CComMessage::getTimeStampText() const
{
    CComVariant stamp;
    stamp.setTim96(m_timeStamp);
    return CComVariant::toString(stamp, 10, 1.0, 'f', 3);
}

void CComMessage::setDeviceCode(quint32 code)
{
    // Example: 12100345 gives group 12, rest 100345, class 1, so type 2 (alarm) and id 345. Groups
    // above 255 wrap in setCodeGroup: 300 is kept as 44.
    setCodeGroup(int(code / 1000000u));
    const quint32 rest = code % 1000000u;
    const quint32 messageClass = rest / 100000u;
    m_messageType = messageClass == 0 ? 1 : messageClass == 1 ? 2 : 3;
    m_messageId = int(rest - messageClass * 100000u);
}

CComMessageList::CComMessageList() = default;

CComMessageList::~CComMessageList() = default;

CComMessage CComMessageList::getMessage(unsigned int index) const
{
    // A negative index turns into a huge unsigned number and so also ends here.
    if (index >= unsigned(m_messages.size()))
        return CComMessage();
    return m_messages.at(int(index));
}

int CComMessageList::addMessage(const CComMessage& message)
{
    m_messages.append(message);
    return 0;
}

E_ComErrorCode CComMessageList::removeMessage(int index)
{
    if (index < 0 || index >= m_messages.size())
        return TOOL_ERROR_MESSAGE_INVALID_ELEMENT_ID;
    m_messages.removeAt(index);
    return TOOL_ERROR_MESSAGE_NONE;
}

int CComMessageList::clear()
{
    m_messages.clear();
    return 0;
}

CComMessage CComMessageList::pick(bool firstOfType) const
{
    // These point into the list, which stays unchanged during the search; the winner is copied on
    // return. Example: for warning A, alarm B, alarm C, the visit C, B, A leaves B as alarm, the
    // visit A, B, C leaves C.
    const CComMessage* alarm = nullptr;
    const CComMessage* warning = nullptr;
    const CComMessage* information = nullptr;
    const int n = m_messages.size();
    for (int k = 0; k < n; ++k) {
        // Visiting from the last to the first leaves the first of each type.
        const CComMessage& message = m_messages.at(firstOfType ? n - 1 - k : k);
        switch (message.getMessageType()) {
        case 2:
            alarm = &message;
            break;
        case 1:
            warning = &message;
            break;
        case 3:
            information = &message;
            break;
        default:
            // Messages of other types are never picked, even when the list holds nothing else.
            break;
        }
    }
    if (alarm)
        return *alarm;
    if (warning)
        return *warning;
    if (information)
        return *information;
    return CComMessage();
}

CComMessage CComMessageList::getMostImportantMessage() const { return pick(true); }

CComMessage CComMessageList::getLastMostImportantMessage() const { return pick(false); }
