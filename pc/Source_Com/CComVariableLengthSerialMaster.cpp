/*
 * Reads and writes parameters of a variable-length protocol device, with m_pProtocol building and
 * decoding the frames and the base class's exchange() carrying them. connectDevice() must succeed
 * first, because it picks the parameter table that readParameterValues() translates with. Control,
 * power, reset and save are all writes built by command() and sent through writeParameter(). Link
 * failures of reads and of status are counted apart, and the first few in a row are passed off as
 * success.
 */
#include "Source_Com/CComVariableLengthSerialMaster.h"

#include "Source_Com/ComVlProtocol.h"

using namespace ComVl;

CComVariableLengthSerialMaster::CComVariableLengthSerialMaster()
    : CComLegacySerialMaster(CComSerialLinkLayer::e_pk_vl), m_pProtocol(new CComVlMasterProtocol)
{
}

CComVariableLengthSerialMaster::~CComVariableLengthSerialMaster()
{
    delete m_pProtocol;
}

E_ComErrorCode CComVariableLengthSerialMaster::connectDevice()
{
    // The table is chosen by generator type and integration level, so it is built only after the
    // base class has connected.
    const E_ComErrorCode code = CComLegacySerialMaster::connectDevice();
    if (comIsSuccess(code))
        buildParameterTable();
    return code;
}

const S_VlProfile* CComVariableLengthSerialMaster::profile() const
{
    return vlProfileFor(generatorType(), integrationLevel());
}

void CComVariableLengthSerialMaster::buildParameterTable()
{
    const S_VlProfile* p = profile();
    // A device without a profile gets the table of e_vt_none.
    m_parameterTable = vlParameterTable(p ? p->table : e_vt_none);
}

E_ComErrorCode CComVariableLengthSerialMaster::filterReadFailure(E_ComErrorCode code)
{
    // With a limit of n, failures 1 to n in a row come back as success and the next one returns
    // its code. The count is cleared in readParameterValues(), by an exchange that got an answer.
    if (++m_readFailureCount <= kForgivenFailures && m_readFailureCount != 0)
        return TOOL_ERROR_COM_NONE;
    return code;
}

// Has to see the successes too, as they clear the count. Past the limit the timeout state is
// signalled together with the code.
E_ComErrorCode CComVariableLengthSerialMaster::filterStatusFailure(E_ComErrorCode code)
{
    if (comIsSuccess(code)) {
        m_statusFailureCount = 0;
        return code;
    }
    if (++m_statusFailureCount <= kForgivenFailures && m_statusFailureCount != 0)
        return TOOL_ERROR_COM_NONE;
    emit signalConnStateChanged(CComSerialLinkLayer::e_sc_timeout);
    return code;
}

// linkFailed tells a missing answer from one that arrived but does not decode; only the first kind
// may be forgiven by the caller. The answer is acknowledged before it is decoded, so one with
// wrong content is acknowledged as well.
E_ComErrorCode CComVariableLengthSerialMaster::readTransaction(const CComParamVal& request, CComParamVal* result,
                                                               bool* linkFailed)
{
    QByteArray answer;
    const E_ComErrorCode code = exchange(m_pProtocol->createReadRequest(request, static_cast<int>(generatorType())),
                                         &answer);
    *linkFailed = !comIsSuccess(code);
    if (*linkFailed)
        return code;
    m_pLinkLayer->sendAcknowledge();
    // An answer that names another command and is followed by more is a
    // late one of an earlier request (a generator that was stalled answers
    // its queue at once): taken off the line, and the next one read. The
    // last one is decoded (one alone with another command: 537).
    const QByteArray none;
    // If a late answer to B lies before the answer to A, B is dropped, A is read and acknowledged,
    // and the loop ends on the matching command. When nothing more arrives, the answer in hand
    // goes to the decoder. The size test protects at() from a short answer.
    for (int late = 0; late < kLateAnswersDropped && answer.size() > kCommandOffset &&
                       static_cast<quint8>(answer.at(kCommandOffset)) != static_cast<quint8>(request.getId());
         ++late) {
        QByteArray next;
        if (!comIsSuccess(m_pLinkLayer->readVlResponse(&none, &next)))
            break;
        m_pLinkLayer->sendAcknowledge();
        answer = next;
    }
    return m_pProtocol->decodeReadResponse(answer, result, request);
}

E_ComErrorCode CComVariableLengthSerialMaster::writeTransaction(const CComParamVal& value, CComParamVal* result)
{
    E_ComErrorCode checked = TOOL_ERROR_COM_NONE;
    // A value the protocol refuses is turned back here, before anything goes out.
    const QByteArray request = m_pProtocol->createWriteRequest(value, &checked);
    if (!comIsSuccess(checked))
        return checked;
    QByteArray answer;
    const E_ComErrorCode code = exchange(request, &answer);
    if (!comIsSuccess(code))
        return code;
    m_pLinkLayer->sendAcknowledge();
    return m_pProtocol->decodeWriteResponse(answer, result, value);
}

E_ComErrorCode CComVariableLengthSerialMaster::readParameterValues(const CComParamDefList& definitions,
                                                                   CComParamValList* values)
{
    // The list must come in empty, because its size is compared with the number of definitions at
    // the end.
    if (!values || !values->isEmpty())
        return TOOL_ERROR_COM_UNINITIALIZED_POINTER;
    if (definitions.isEmpty() || m_parameterTable.isEmpty())
        return TOOL_ERROR_COM_PARAM_DEFINITION_LIST_EMPTY;
    E_ComErrorCode code = TOOL_ERROR_COM_NONE;
    for (const CComParamDef& definition : definitions) {
        if (isLocalParameter(definition.getId())) {
            values->append(readLocalParameter(definition));
            continue;
        }
        const auto entry = m_parameterTable.constFind(definition.getId());
        const bool fromTable = entry != m_parameterTable.constEnd();
        // A read that would go out as a bare write command is never sent:
        // its entry carries 8 (cannot be read) and the rest is read.
        const int command = fromTable ? entry->command : definition.getId();
        // Only the low byte is compared, so higher bits in a table command cannot make a write
        // command pass for a read.
        if ((command & 0xFF) < ComVl::kFirstReadCommand) {
            values->append(CComParamVal(definition.getId(), definition.getSubId(), CComVariant(),
                                        TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE, definition.getDescription()));
            continue;
        }
        const CComParamVal request(fromTable ? CComParamDef(entry->command, entry->indexByte, CComVariant::uint32)
                                             : definition);
        CComParamVal value;
        bool linkFailed = false;
        code = readTransaction(request, &value, &linkFailed);
        // A forgiven failure returns success at once, with the values read so far. A caller must
        // therefore not take success as proof that each definition has its value.
        if (linkFailed)
            return filterReadFailure(code);
        // Any answer shows that the link works, even one that does not decode, so the count starts
        // anew before code is looked at.
        m_readFailureCount = 0;
        if (!comIsSuccess(code))
            return code;
        // The device was asked with the command and index byte of the table; the caller's own
        // definition is put back so that it finds the parameter it asked for.
        if (fromTable)
            value.setParamDef(CComParamDef(definition.getId(), definition.getSubId(), definition.getDataType(),
                                           definition.getDescription()));
        values->append(value);
    }
    return values->size() == definitions.size() ? code : TOOL_ERROR_SERIAL_DEFINITION_UNEQUAL_VALUE_LIST;
}

E_ComErrorCode CComVariableLengthSerialMaster::writeParameter(const CComParamVal& value)
{
    if (isLocalParameter(value.getId())) {
        writeLocalParameter(value);
        return TOOL_ERROR_COM_NONE;
    }
    return writeTransaction(value, nullptr);
}

// Two passes: a value that cannot be encoded stops the list before the device has changed. Local
// parameters are exempt from that check, as they are not sent. If an exchange fails in the second
// pass, the earlier values stay written, and results holds just those.
E_ComErrorCode CComVariableLengthSerialMaster::writeParameterValues(const CComParamValList& values,
                                                                    CComParamValList* results)
{
    if (!results)
        return TOOL_ERROR_COM_UNINITIALIZED_POINTER;
    if (values.isEmpty())
        return TOOL_ERROR_SERIAL_EMPTY_PARAM_VALUE_LIST;
    // Every value is checked before the first goes out.
    for (const CComParamVal& value : values) {
        QByteArray data;
        const E_ComErrorCode checked = m_pProtocol->writeData(value, &data);
        if (!isLocalParameter(value.getId()) && !comIsSuccess(checked))
            return checked;
    }
    E_ComErrorCode code = TOOL_ERROR_COM_NONE;
    for (const CComParamVal& value : values) {
        if (isLocalParameter(value.getId())) {
            writeLocalParameter(value);
            results->append(value);
            continue;
        }
        CComParamVal answer;
        code = writeTransaction(value, &answer);
        if (!comIsSuccess(code))
            return code;
        results->append(answer);
    }
    return code;
}

// dataCount takes the place of the sub id: 1 for commands that carry a value, 0 for bare ones,
// whose value is passed as 0.
E_ComErrorCode CComVariableLengthSerialMaster::command(quint8 code, int dataCount, quint32 value)
{
    return writeParameter(CComParamVal(code, dataCount, CComVariant(value, CComVariant::uint32), 0));
}

E_ComErrorCode CComVariableLengthSerialMaster::takeControl()
{
    return command(kControl, 1, kControlTake);
}

E_ComErrorCode CComVariableLengthSerialMaster::releaseControl()
{
    return command(kControl, 1, kControlRelease);
}

E_ComErrorCode CComVariableLengthSerialMaster::setVuvud(bool on)
{
    // Power is switched only on a device with a known profile; otherwise nothing is sent.
    if (!profile())
        return TOOL_ERROR_SERIAL_COMMAND_NOT_SUPPORTED;
    return command(on ? kPowerOn : kPowerOff, 0, 0);
}

E_ComErrorCode CComVariableLengthSerialMaster::resetParameters()
{
    return command(kResetParameters, 1, kResetParametersAll);
}

// Saving takes two commands in this order; the second is sent only if the first succeeded.
E_ComErrorCode CComVariableLengthSerialMaster::saveParameters()
{
    const E_ComErrorCode first = command(kSaveFirst, 0, 0);
    if (!comIsSuccess(first))
        return first;
    return command(kSaveSecond, 0, 0);
}

E_ComErrorCode CComVariableLengthSerialMaster::resetErrors()
{
    return command(kResetErrors, 0, 0);
}
