// What the generator profile decides in CComVariableLengthSerialMaster:
// the status flags and the pending messages.
#include "Source_Com/CComVariableLengthSerialMaster.h"

#include "Source_Com/ComVlProtocol.h"

using namespace ComVl;

// Turns single number reads into the generator's status flags and its list of pending messages,
// with the profile choosing bit positions, commands and first indexes. The reads go through
// readNumber, which wraps one uint32 definition for readParameterValues and takes success with an
// empty result as a forgiven failure: *delivered is false and *value keeps its old content. In
// that case the status read leaves the flags alone, while the message reads stop with an error.
// Message counts are read first, because they limit the loops that fetch the messages.
E_ComErrorCode CComVariableLengthSerialMaster::readNumber(quint8 code, int index, quint32* value, bool* delivered)
{
    CComParamDefList one;
    one.append(CComParamDef(code, index, CComVariant::uint32));
    CComParamValList read;
    const E_ComErrorCode result = readParameterValues(one, &read);
    *delivered = comIsSuccess(result) && !read.isEmpty();
    if (*delivered)
        *value = read.first().getValue().toUint32();
    return result;
}

E_ComErrorCode CComVariableLengthSerialMaster::readGeneratorStatus(CComGeneratorStatus* status)
{
    if (!status)
        return TOOL_ERROR_COM_UNINITIALIZED_POINTER;
    // Cleared before the first exchange, so a return after a failed read cannot leave the previous
    // call's true behind.
    m_statusFresh = false;
    quint32 word = 0;
    quint32 owner = 0;
    bool haveWord = false;
    bool haveOwner = false;
    E_ComErrorCode code = readNumber(kStatusWord, 0, &word, &haveWord);
    if (!comIsSuccess(code))
        return filterStatusFailure(code);
    m_statusFailureCount = 0;
    code = readNumber(kControlOwner, 0, &owner, &haveOwner);
    if (!comIsSuccess(code))
        return filterStatusFailure(code);
    m_statusFailureCount = 0;

    // A word the failure filter forgave leaves its flags as they were.
    const S_VlProfile* p = profile();
    if (haveWord && p) {
        const quint16 w = static_cast<quint16>(word);
        auto bit = [w](int n) { return ((w >> n) & 1) != 0; };
        // The same flag sits at different bits per layout. With layout B, word 0x1008 has bits 12
        // and 3 set: VuvudOn and StatusBit6 become true, StatusBit7 stays false.
        switch (p->layout) {
        case e_vl_A:
            status->setStatusBit7(bit(7));
            status->setStatusBit6(bit(7));
            status->setVuvudOn(bit(4));
            status->setStatusBit2(bit(9));
            break;
        case e_vl_B:
            status->setStatusBit7(bit(15));
            status->setStatusBit6(bit(15) || bit(3));
            status->setVuvudOn(bit(12));
            status->setStatusBit2(bit(1));
            break;
        case e_vl_B12Level0:
            status->setStatusBit7(bit(15));
            status->setStatusBit6(bit(15));
            status->setVuvudOn(bit(12));
            // In this layout StatusBit2 is the inverse of bit 15, so a word of 0 sets it.
            status->setStatusBit2(!bit(15));
            break;
        }
    }
    // Needs no profile, so the control flag is updated even when the word could not be
    // interpreted.
    if (haveOwner)
        status->setControlActive(static_cast<quint8>(owner) == kControlOwnerPc);
    m_statusFresh = haveWord && haveOwner && p;
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComVariableLengthSerialMaster::readMessages(quint8 code, int first, int count, int type,
                                                            CComMessageList* messages)
{
    // Messages are appended as they arrive; a failure at a later index keeps the earlier ones in
    // the list.
    for (int i = 0; i < count; ++i) {
        quint32 number = 0;
        bool delivered = false;
        const E_ComErrorCode result = readNumber(code, first + i, &number, &delivered);
        if (!comIsSuccess(result))
            return result;
        if (!delivered)
            return TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE;
        CComMessage message;
        message.setMessageType(type);
        message.setMessageId(static_cast<quint16>(number));
        messages->addMessage(message);
    }
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComVariableLengthSerialMaster::readPendingMessages(int kind, CComMessageList* messages)
{
    if (!messages)
        return TOOL_ERROR_COM_UNINITIALIZED_POINTER;
    quint32 alarms = 0;
    quint32 warnings = 0;
    bool delivered = false;
    E_ComErrorCode code = readNumber(kAlarmCount, 0, &alarms, &delivered);
    // A forgiven failure becomes an error here, since the initial 0 would otherwise pass for "no
    // alarms".
    if (!comIsSuccess(code) || !delivered)
        return comIsSuccess(code) ? TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE : code;
    code = readNumber(kWarningCount, 0, &warnings, &delivered);
    if (!comIsSuccess(code) || !delivered)
        return comIsSuccess(code) ? TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE : code;
    const S_VlProfile* p = profile();
    if (!p)
        return TOOL_ERROR_COM_NONE;
    if (kind == kKindAlarms || kind == kKindBoth) {
        // Only the low byte of the count is used: 0x0103 means 3 messages.
        code = readMessages(p->alarmCommand, p->firstAlarm, static_cast<quint8>(alarms), kAlarmMessage, messages);
        if (!comIsSuccess(code))
            return code;
    }
    // A warning command of 0 marks a profile without a warning list; the call then succeeds
    // without reading any.
    if ((kind == kKindWarnings || kind == kKindBoth) && p->warningCommand != 0)
        return readMessages(p->warningCommand, p->firstWarning, static_cast<quint8>(warnings), kWarningMessage,
                            messages);
    return TOOL_ERROR_COM_NONE;
}
