/*
 * Registers the message type with Qt's meta-type system during static initialisation, and
 * implements the record's few non-inline members.
 */
#include "Source_Gui/CGuiMessage.h"

namespace {
const int kMetaType = qRegisterMetaType<CGuiMessage>("CGuiMessage");
}

// Initialising the list from a QString gives one empty entry, not an empty list; joined, it still
// yields an empty detailed text.
CGuiMessage::CGuiMessage() : m_pMember(nullptr), m_pReceiver(), m_details(QString()) {}

CGuiMessage::~CGuiMessage() = default;

void CGuiMessage::setDetails(const QStringList& details)
{
    if (&details != &m_details)
        m_details = details;
}
