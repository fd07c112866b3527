#include "Source_Com/CCom5ByteSerialMaster.h"

#include "Source_Com/Com5ByteProtocol.h"

using namespace Com5Byte;

CCom5ByteSerialMaster::CCom5ByteSerialMaster()
    : CComLegacySerialMaster(CComSerialLinkLayer::e_pk_5Byte), m_pProtocol(new CCom5ByteMasterProtocol)
{
}

CCom5ByteSerialMaster::~CCom5ByteSerialMaster()
{
    delete m_pProtocol;
}

E_ComErrorCode CCom5ByteSerialMaster::readParameterValues(const CComParamDefList& definitions,
                                                          CComParamValList* values)
{
    if (!values || !values->isEmpty())
        return TOOL_ERROR_COM_UNINITIALIZED_POINTER;
    if (definitions.isEmpty())
        return TOOL_ERROR_COM_PARAM_DEFINITION_LIST_EMPTY;
    // A read whose command byte has its top bit clear is the telegram of a
    // write of 0 (parameter 128 reads as 00 00 00 00 00, 300 as 00 2C 00 00
    // 2C): the device would take it for a write. Such a parameter never goes
    // out; its entry carries 8 (cannot be read) and the rest of the list is
    // read.
    for (const CComParamDef& definition : definitions) {
        if (isLocalParameter(definition.getId())) {
            values->append(readLocalParameter(definition));
            continue;
        }
        if (!isReadCommand(readCommandOf(definition.getId()))) {
            values->append(CComParamVal(definition.getId(), definition.getSubId(), CComVariant(),
                                        TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE, definition.getDescription()));
            continue;
        }
        CComParamDef onWire(definition);
        onWire.setId(readCommandOf(definition.getId()));
        QByteArray answer;
        E_ComErrorCode code = exchange(m_pProtocol->createReadRequest(onWire), &answer);
        // An answer that names another command is a late one of an earlier
        // request (a generator that was stalled answers its queue at once):
        // dropped, and the next taken while they come; none of its own is
        // no answer.
        for (int late = 0; comIsSuccess(code) && static_cast<quint8>(answer.at(1)) != static_cast<quint8>(onWire.getId());
             ++late) {
            if (late == kLateAnswersDropped ||
                !m_pLinkLayer->waitForBytesAvailable(CComSerialLinkLayer::kStageWaitMs, kTelegramSize)) {
                code = TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE;
                break;
            }
            answer = m_pLinkLayer->read(kTelegramSize);
        }
        if (!comIsSuccess(code)) {
            if (++m_readFailureCount <= kForgivenFailures)
                return TOOL_ERROR_COM_NONE;
            return code;
        }
        m_readFailureCount = 0;
        CComParamVal value;
        const E_ComErrorCode decoded = m_pProtocol->parseReadResponse(answer, &value, definition);
        if (!comIsSuccess(decoded))
            return decoded;
        values->append(value);
    }
    return values->size() == definitions.size() ? TOOL_ERROR_COM_NONE : TOOL_ERROR_SERIAL_DEFINITION_UNEQUAL_VALUE_LIST;
}

E_ComErrorCode CCom5ByteSerialMaster::writeOnWire(const CComParamVal& value)
{
    quint16 raw = 0;
    const E_ComErrorCode range = m_pProtocol->wireValue(value, &raw);
    if (!comIsSuccess(range))
        return range;
    QByteArray answer;
    const E_ComErrorCode code = exchange(m_pProtocol->createWriteRequest(value, raw), &answer);
    if (!comIsSuccess(code))
        return code;
    return m_pProtocol->parseWriteResponse(answer, nullptr, value, raw);
}

E_ComErrorCode CCom5ByteSerialMaster::writeParameter(const CComParamVal& value)
{
    if (isLocalParameter(value.getId())) {
        writeLocalParameter(value);
        return TOOL_ERROR_COM_NONE;
    }
    quint16 raw = 0;
    const E_ComErrorCode range = m_pProtocol->wireValue(value, &raw);
    if (!comIsSuccess(range))
        return range;
    if (value.getId() == kPowerOnEdge && static_cast<quint8>(raw) == 1 && generatorType() == kType19) {
        CComParamVal zero(value);
        zero.setValue(CComVariant(quint32(0), value.getValue().getType()));
        quint16 zeroRaw = 0;
        m_pProtocol->wireValue(zero, &zeroRaw);
        QByteArray answer;
        const E_ComErrorCode code = exchange(m_pProtocol->createWriteRequest(zero, zeroRaw), &answer);
        if (!comIsSuccess(code))
            return code;
    }
    return writeOnWire(value);
}

E_ComErrorCode CCom5ByteSerialMaster::writeParameterValues(const CComParamValList& values, CComParamValList* results)
{
    if (values.isEmpty())
        return TOOL_ERROR_SERIAL_EMPTY_PARAM_VALUE_LIST;
    if (!results)
        return TOOL_ERROR_COM_UNINITIALIZED_POINTER;
    // Every value is checked before the first goes out.
    for (const CComParamVal& value : values) {
        quint16 raw = 0;
        if (!isLocalParameter(value.getId()) && !comIsSuccess(m_pProtocol->wireValue(value, &raw)))
            return TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE;
    }
    E_ComErrorCode code = TOOL_ERROR_COM_NONE;
    for (const CComParamVal& value : values) {
        if (isLocalParameter(value.getId())) {
            writeParameter(value);
            results->append(value);
            continue;
        }
        code = writeOnWire(value);
        if (!comIsSuccess(code))
            return code;
        CComParamVal empty(CComParamDef(-1, 1, CComVariant::none));
        empty.setErrorCode(TOOL_ERROR_COM_NONE);
        results->append(empty);
    }
    return code;
}
