// Device commands, status and messages of CCom5ByteSerialMaster, chosen by
// the generator type of the configuration.
#include "Source_Com/CCom5ByteSerialMaster.h"

#include "Source_Com/Com5ByteProtocol.h"

using namespace Com5Byte;

// Groups the configured generator types by the command set they share. It is evaluated again on
// every command, so a changed type counts from the next call on. The callers turn e_fam_unknown
// into typeNotSupported() before anything is sent.
CCom5ByteSerialMaster::E_Family CCom5ByteSerialMaster::family()
{
    switch (generatorType()) {
    case kType9: return e_fam_9;
    case kType15: return e_fam_15;
    case kType14:
    case kType16: return e_fam_14_16;
    case kType18:
    case kType19:
    case kType20: return e_fam_18_20;
    default: return e_fam_unknown;
    }
}

E_ComErrorCode CCom5ByteSerialMaster::typeNotSupported()
{
    emit signalConnStateChanged(CComSerialLinkLayer::e_sc_disconnected);
    return TOOL_ERROR_SERIAL_GENERATOR_TYPE_NOT_SUPPORTED;
}

E_ComErrorCode CCom5ByteSerialMaster::writeWord(int parameter, quint16 value)
{
    // Goes through writeParameter and not straight to writeOnWire, so the rules for local
    // parameters and for type 19 apply to these writes too.
    return writeParameter(CComParamVal(parameter, 1, CComVariant(quint32(value), CComVariant::uint16), 0));
}

E_ComErrorCode CCom5ByteSerialMaster::readWord(int parameter, quint32* value, bool* delivered)
{
    CComParamVal read;
    // A forgiven failure returns success without a value. The id -1 is set beforehand so that an
    // unfilled result cannot match the requested parameter; *delivered is then false and *value
    // keeps its old content.
    read.setId(-1);
    const E_ComErrorCode code = readParameter(CComParamDef(parameter, 1, CComVariant::uint32), &read);
    *delivered = comIsSuccess(code) && read.getId() == parameter;
    if (*delivered)
        *value = read.getValue().toUint32();
    return code;
}

E_ComErrorCode CCom5ByteSerialMaster::query(const QByteArray& request, quint16* value)
{
    QByteArray answer;
    // Calls exchange directly, so the forgiveness of readParameterValues does not apply: a failed
    // query returns its code at once and *value stays unchanged.
    const E_ComErrorCode code = exchange(request, &answer);
    if (!comIsSuccess(code))
        return code;
    CComParamVal decoded;
    // The definition is rebuilt from the command byte of the request. The cast keeps a command
    // such as 0xE4 at 228 where char is signed.
    const E_ComErrorCode parsed =
        m_pProtocol->parseReadResponse(answer, &decoded, CComParamDef(static_cast<quint8>(request.at(1)), 1, CComVariant::uint16));
    if (comIsSuccess(parsed))
        *value = static_cast<quint16>(decoded.getValue().toUint32());
    return parsed;
}

E_ComErrorCode CCom5ByteSerialMaster::writeCommandValue(int value)
{
    switch (family()) {
    case e_fam_unknown: return typeNotSupported();
    // Only the low byte is sent: 511 goes out as 255.
    case e_fam_9: return writeWord(kCommandValue, static_cast<quint8>(value));
    default: return TOOL_ERROR_SERIAL_COMMAND_NOT_SUPPORTED;
    }
}

E_ComErrorCode CCom5ByteSerialMaster::saveParameters()
{
    switch (family()) {
    case e_fam_unknown: return typeNotSupported();
    case e_fam_9:
    case e_fam_15: return writeWord(kSaveParametersA, 1);
    case e_fam_18_20: return writeWord(kSaveParametersB, 1);
    default: return TOOL_ERROR_SERIAL_COMMAND_NOT_SUPPORTED;
    }
}

E_ComErrorCode CCom5ByteSerialMaster::resetErrors()
{
    // m_powerOnSeen starts false and is set only by a complete status read, so types 9 and 15 need
    // one that shows the power on before a reset goes out.
    switch (family()) {
    case e_fam_unknown: return typeNotSupported();
    case e_fam_18_20: return writeWord(kResetErrors, 1);
    default:
        // The reset is the power-on telegram here: only while the output is on.
        if (!m_powerOnSeen)
            return TOOL_ERROR_SERIAL_COMMAND_NOT_SUPPORTED;
        return writeWord(kPower, 1);
    }
}

E_ComErrorCode CCom5ByteSerialMaster::setVuvud(int value)
{
    // Only the low byte counts, so 256 means off. Types 18 to 20 reduce the rest to 1 or 0, the
    // other families send the byte as it is.
    const quint8 on = static_cast<quint8>(value);
    switch (family()) {
    case e_fam_unknown: return typeNotSupported();
    case e_fam_18_20: {
        if (generatorType() == kType18) {
            // The 0 goes out first so that the following 1 is a change even if the parameter was
            // left at 1. For switching off, the 0 alone is written. A failure here returns before
            // kPower is touched.
            E_ComErrorCode code = writeWord(kPowerOnEdge, 0);
            if (!comIsSuccess(code))
                return code;
            if (on) {
                code = writeWord(kPowerOnEdge, 1);
                if (!comIsSuccess(code))
                    return code;
            }
        }
        return writeWord(kPower, on ? 1 : 0);
    }
    default: return writeWord(kPower, on);
    }
}

E_ComErrorCode CCom5ByteSerialMaster::takeControl()
{
    switch (family()) {
    case e_fam_unknown: return typeNotSupported();
    case e_fam_9:
    // The same code is what readGeneratorStatus looks for in the low byte of kControlWord to
    // report control as active.
    case e_fam_15: return writeWord(kControl, kControlTaken);
    default: return TOOL_ERROR_SERIAL_COMMAND_NOT_SUPPORTED;
    }
}

E_ComErrorCode CCom5ByteSerialMaster::releaseControl()
{
    switch (family()) {
    case e_fam_unknown: return typeNotSupported();
    case e_fam_9:
    case e_fam_15: return writeWord(kControl, kControlReleased);
    default: return TOOL_ERROR_SERIAL_COMMAND_NOT_SUPPORTED;
    }
}

E_ComErrorCode CCom5ByteSerialMaster::filterStatusFailure(E_ComErrorCode code)
{
    // The count runs across calls and goes back to zero only when a status word is delivered.
    // Until the limit is passed the failure is returned as success, without a signal.
    if (++m_statusFailureCount <= kForgivenFailures)
        return TOOL_ERROR_COM_NONE;
    emit signalConnStateChanged(CComSerialLinkLayer::e_sc_timeout);
    return code;
}

E_ComErrorCode CCom5ByteSerialMaster::readGeneratorStatus(CComGeneratorStatus* status)
{
    if (!status)
        return TOOL_ERROR_COM_UNINITIALIZED_POINTER;
    const E_Family f = family();
    if (f == e_fam_unknown)
        return typeNotSupported();
    if (f == e_fam_14_16)
        return TOOL_ERROR_SERIAL_COMMAND_NOT_SUPPORTED;
    // Cleared before the first read, so every early return below leaves the status marked as not
    // fresh.
    m_statusFresh = false;
    bool fresh = true;
    // One word of the sequence; false ends the sequence with *code. A read
    // the transport forgives delivers no word: the flags it would give keep
    // their values.
    auto step = [this, &fresh](int parameter, quint32* word, bool* delivered, E_ComErrorCode* code) {
        *code = readWord(parameter, word, delivered);
        // The filter may turn the code into 0, but the sequence still ends. A caller that gets 0
        // must therefore ask isStatusFresh() before relying on the flags.
        if (!comIsSuccess(*code)) {
            *code = filterStatusFailure(*code);
            return false;
        }
        // A forgiven read neither clears nor raises the failure count; it only spoils the
        // freshness of this pass.
        if (*delivered)
            m_statusFailureCount = 0;
        else
            fresh = false;
        return true;
    };
    E_ComErrorCode code = TOOL_ERROR_COM_NONE;
    if (f == e_fam_9 || f == e_fam_15) {
        quint32 s = 0;
        quint32 k = 0;
        bool haveS = false;
        bool haveK = false;
        // Both words are read before any flag is set, so a failure at the second one leaves the
        // record unchanged.
        if (!step(kStatusWord, &s, &haveS, &code) || !step(kControlWord, &k, &haveK, &code))
            return code;
        if (haveK) {
            // Any other low byte leaves the control flag as it was.
            if ((k & 0xFF) == kControlReleased)
                status->setControlActive(false);
            else if ((k & 0xFF) == kControlTaken)
                status->setControlActive(true);
        }
        if (haveS) {
            // For s = 0x82 the mask 0x40 gives false and 0xC0 gives true, while 0x02 sets both the
            // power flag and bit 2.
            status->setStatusBit7(s & 0x40);
            status->setStatusBit6(s & 0xC0);
            status->setVuvudOn(s & 0x02);
            status->setStatusBit2(s & 0x02);
        }
    } else {
        quint32 m = 0;
        quint32 s = 0;
        quint32 s2 = 0;
        bool haveM = false;
        bool haveS = false;
        bool haveS2 = false;
        // In this branch the flags are set after each word, so a later failure leaves those from
        // the earlier words already updated.
        if (!step(kMessageCounts, &m, &haveM, &code))
            return code;
        if (haveM) {
            status->setStatusBit7(m != 0);
            status->setStatusBit6(m != 0);
            status->setStatusBit2(true);
        }
        if (!step(kStatusWord, &s, &haveS, &code))
            return code;
        if (haveS)
            status->setVuvudOn(s & 0x02);
        if (!step(kStatusWord, &s2, &haveS2, &code))
            return code;
        // Control is taken from the second read, and only if 0x0100 is set: 0x0300 means active,
        // 0x0100 inactive, and 0x0200 changes nothing.
        if (haveS2 && (s2 & 0x0100))
            status->setControlActive((s2 & 0x0200) != 0);
    }
    m_statusFresh = fresh;
    // An incomplete pass keeps the earlier value, so resetErrors goes by the last complete status.
    if (fresh)
        m_powerOnSeen = status->isVuvudOn();
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CCom5ByteSerialMaster::readMessageEntry(int index, int list, int type, CComMessageList* messages)
{
    quint16 hundreds = 0;
    quint16 units = 0;
    E_ComErrorCode code = query(m_pProtocol->createMessageHundredsRequest(list, index), &hundreds);
    if (!comIsSuccess(code))
        return code;
    code = query(m_pProtocol->createMessageUnitsRequest(list, index), &units);
    if (!comIsSuccess(code))
        return code;
    CComMessage message;
    message.setMessageType(type);
    // Reached only when both queries succeeded, so no half-read number gets into the list. The sum
    // is cut to 16 bits.
    message.setMessageId(static_cast<quint16>(units + kMessageHundredsFactor * hundreds));
    messages->addMessage(message);
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CCom5ByteSerialMaster::readMessages9And15(int kind, CComMessageList* messages)
{
    quint32 counts = 0;
    bool delivered = false;
    const E_ComErrorCode code = readWord(kMessageCounts, &counts, &delivered);
    // A forgiven read becomes an error here, since returning 0 with no entries would look like a
    // generator without messages.
    if (!comIsSuccess(code) || !delivered)
        return comIsSuccess(code) ? TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE : code;
    // Counts of 0x0203 mean 3 alarms and 2 warnings. Each count is at most 255, so the entry index
    // always fits the one byte it has in the request.
    const int alarms = counts & 0xFF;
    const int warnings = (counts >> 8) & 0xFF;
    if (kind == kKindAlarms || kind == kKindBoth)
        for (int i = 0; i < alarms; ++i) {
            const E_ComErrorCode entry = readMessageEntry(i, kSelectorList, kAlarmMessage, messages);
            if (!comIsSuccess(entry))
                return entry;
        }
    if (kind == kKindWarnings || kind == kKindBoth)
        for (int i = 0; i < warnings; ++i) {
            const E_ComErrorCode entry = readMessageEntry(i, 1, kWarningMessage, messages);
            if (!comIsSuccess(entry))
                return entry;
        }
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CCom5ByteSerialMaster::readMessages18To20(int kind, CComMessageList* messages)
{
    quint32 counts = 0;
    bool delivered = false;
    E_ComErrorCode code = readWord(kMessageCounts, &counts, &delivered);
    if (!comIsSuccess(code) || !delivered)
        return comIsSuccess(code) ? TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE : code;
    // Warnings are not fetched for these types. The test follows the count read, so a failed read
    // is reported for this kind as well.
    if (kind != kKindAlarms && kind != kKindBoth)
        return TOOL_ERROR_COM_NONE;
    const int alarms = counts & 0xFF;
    for (int i = 0; i < alarms; ++i) {
        // The entry is appended before it is acknowledged, so it stays in the list even if a step
        // below fails.
        code = readMessageEntry(i, kind, kAlarmMessage, messages);
        if (!comIsSuccess(code))
            return code;
        // Acknowledge: bit 2 of the acknowledge word cleared, then set. Its
        // other bits are kept; a word that cannot be read is not written.
        quint32 word = 0;
        code = readWord(kAcknowledgeRead, &word, &delivered);
        if (!comIsSuccess(code) || !delivered)
            return comIsSuccess(code) ? TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE : code;
        const quint16 s = static_cast<quint16>(word);
        code = writeWord(kAcknowledgeWrite, s & ~kAcknowledgeBit);
        if (comIsSuccess(code)) {
            quint32 unused = 0;
            // The value is not used, but the read has to succeed before the bit is set again.
            code = readWord(kAcknowledgeReadAgain, &unused, &delivered);
            if (comIsSuccess(code) && !delivered)
                code = TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE;
        }
        // Built from the word read at the start, not from the second read. The bit ends up set
        // even if it was clear before.
        if (comIsSuccess(code))
            code = writeWord(kAcknowledgeWrite, s | kAcknowledgeBit);
        if (!comIsSuccess(code)) {
            // The result of this write is ignored so that the caller gets the code of the step
            // that failed first.
            writeWord(kAcknowledgeWrite, s); // the word as it was
            return code;
        }
    }
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CCom5ByteSerialMaster::readPendingMessages(int kind, CComMessageList* messages)
{
    if (!messages)
        return TOOL_ERROR_COM_UNINITIALIZED_POINTER;
    switch (family()) {
    case e_fam_unknown: return typeNotSupported();
    case e_fam_9:
    case e_fam_15: return readMessages9And15(kind, messages);
    case e_fam_18_20: return readMessages18To20(kind, messages);
    case e_fam_14_16: {
        // These types are asked for one current alarm at index 0, without a count read. Warnings
        // alone return success with no traffic.
        if (kind != kKindAlarms && kind != kKindBoth)
            return TOOL_ERROR_COM_NONE;
        quint16 number = 0;
        const E_ComErrorCode code = query(m_pProtocol->createCurrentAlarmRequest(kind, 0), &number);
        if (!comIsSuccess(code))
            return code;
        CComMessage message;
        message.setMessageType(kAlarmMessage);
        message.setMessageId(number);
        messages->addMessage(message);
        return TOOL_ERROR_COM_NONE;
    }
    }
    return TOOL_ERROR_COM_NONE;
}
