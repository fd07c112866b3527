/*
 * Routes each parameter access by its id: a device parameter becomes one request and one answer
 * through the codec, a process id works on the m_processData image, and a local id goes to the
 * base class. Reading a process id returns what the image holds; writing one changes the image
 * first and then exchanges it. The power, control and error-reset calls change the same image, so
 * an exchange carries whatever set points and control bits earlier calls left there. Reads of
 * device parameters and of system data share one failure counter, while writes and process-data
 * exchanges report their first failure directly.
 */
#include "Source_Com/CComZR4400SerialMaster.h"

#include "Source_Com/ComZR4400Protocol.h"

using namespace ComZR4400;

namespace {

enum E_IdClass { e_device, e_process, e_local };

// The unsigned comparison puts a negative id in the local class: -1 becomes 4294967295, which is
// above both limits.
E_IdClass classOf(int id)
{
    const quint32 u = static_cast<quint32>(id);
    if (u <= kLastDeviceParameter)
        return e_device;
    return u < CComLegacySerialMaster::kFirstLocalParameter ? e_process : e_local;
}

// Placeholder with id -1, sub-id 1 and type none. A device read starts from it before decoding,
// and a list write reports a written device parameter with it.
CComParamVal emptyValue()
{
    return CComParamVal(CComParamDef(-1, 1, CComVariant::none));
}

bool isSetPoint(int id)
{
    return id == kSetPoint1 || id == kSetPoint2 || id == kSetPoint3;
}

} // namespace

CComZR4400SerialMaster::CComZR4400SerialMaster()
    : CComLegacySerialMaster(CComSerialLinkLayer::e_pk_zr4400), m_pProtocol(new CComZR4400MasterProtocol)
{
}

CComZR4400SerialMaster::~CComZR4400SerialMaster()
{
    delete m_pProtocol;
}

// With two forgiven failures, counts 1 and 2 turn into 0, and at count 3 the caller gets the real
// code. A 0 from here therefore does not prove that data arrived.
E_ComErrorCode CComZR4400SerialMaster::filterTransferError(E_ComErrorCode code)
{
    if (comIsSuccess(code)) {
        m_failureCount = 0;
        return code;
    }
    ++m_failureCount;
    return m_failureCount >= 1 && m_failureCount <= kForgivenFailures ? TOOL_ERROR_COM_NONE : code;
}

// A transfer failure returns before decoding and leaves the image as it was. A decoding failure
// can still change it: on a wrong checksum (520) the codec has already filled the image and its
// status byte.
E_ComErrorCode CComZR4400SerialMaster::exchangeProcessData()
{
    const QByteArray request = m_pProtocol->createProcessDataRequest(
        m_processData.controlByte, m_processData.setPoint1, m_processData.setPoint2, m_processData.setPoint3);
    QByteArray answer;
    const E_ComErrorCode code = exchange(request, &answer);
    if (!comIsSuccess(code))
        return code;
    return m_pProtocol->decodeProcessDataResponse(answer, &m_processData);
}

// The bit is changed before the exchange and not put back when the transfer fails, so the next
// exchange still carries the wanted power state. The other control bits keep their values.
E_ComErrorCode CComZR4400SerialMaster::setVuvud(bool on)
{
    if (on)
        m_processData.controlByte |= kControlPowerOn;
    else
        m_processData.controlByte &= static_cast<quint8>(~kControlPowerOn);
    return exchangeProcessData();
}

E_ComErrorCode CComZR4400SerialMaster::takeControl()
{
    m_processData.controlByte |= kControlRequested;
    return exchangeProcessData();
}

E_ComErrorCode CComZR4400SerialMaster::releaseControl()
{
    // The complement is computed as an int, so the cast brings the mask back to eight bits; the
    // AND then clears this one bit only.
    m_processData.controlByte &= static_cast<quint8>(~kControlRequested);
    return exchangeProcessData();
}

E_ComErrorCode CComZR4400SerialMaster::resetErrors()
{
    m_processData.controlByte |= kControlErrorReset;
    const E_ComErrorCode code = exchangeProcessData();
    // This has to follow the exchange, because the request is built from the image. Left set, the
    // bit would go out again with the next exchange, whichever call starts it.
    m_processData.controlByte &= static_cast<quint8>(~kControlErrorReset);
    return code;
}

E_ComErrorCode CComZR4400SerialMaster::readGeneratorStatus(CComGeneratorStatus* status)
{
    if (!status)
        return TOOL_ERROR_COM_UNINITIALIZED_POINTER;
    const E_ComErrorCode code = exchangeProcessData();
    m_statusFresh = comIsSuccess(code);
    // The codec keeps this byte between answers. After a transfer failure the flags are therefore
    // old ones; after a wrong checksum they come from the new answer, yet m_statusFresh is false
    // in both cases.
    const quint8 s = m_pProtocol->getStatusByte();
    status->setStatusBit7(s & kStatusBit7);
    status->setStatusBit6(s & kStatusBit6);
    status->setVuvudOn(s & kPowerOnBit);
    status->setControlActive(s & kControlActiveBit);
    status->setStatusBit2(s & kStatusBit2);
    return code;
}

E_ComErrorCode CComZR4400SerialMaster::readSystemData(CComSystemData* data)
{
    if (!data)
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    QByteArray answer;
    const E_ComErrorCode code = exchange(m_pProtocol->createDeviceTypeRequest(), &answer);
    if (!comIsSuccess(code))
        return filterTransferError(code);
    // An answer came, so the row of failures ends here, before decoding. An answer that does not
    // decode returns its own code and is not forgiven.
    m_failureCount = 0;
    const E_ComErrorCode decoded = m_pProtocol->decodeDeviceTypeResponse(answer);
    if (comIsSuccess(decoded)) {
        // High byte first: 0x12 and 0x34 give 0x1234. Without the quint8 casts a signed char of
        // 0x80 or above would be sign-extended and overwrite the high bits. The two bytes are read
        // only after the decoder has accepted the answer.
        data->deviceType = static_cast<quint8>(answer.at(kAnswerCodeOffset)) << 8 |
                           static_cast<quint8>(answer.at(kAnswerCodeOffset + 1));
        data->softwareVersion = 0;
        data->integrationLevel = 0;
    }
    return decoded;
}

// Makes no exchange, so a value is as old as the last change to the image. The result takes id,
// sub-id and data type from the definition; an id that is no image field comes back with type none
// and no value set.
CComParamVal CComZR4400SerialMaster::readProcessParameter(const CComParamDef& definition) const
{
    const S_ZR4400ProcessData& d = m_processData;
    CComVariant v;
    switch (definition.getId()) {
    case kSetPoint1: v = CComVariant(double(d.setPoint1), CComVariant::float32); break;
    case kSetPoint2: v = CComVariant(double(d.setPoint2), CComVariant::float32); break;
    case kSetPoint3: v = CComVariant(double(d.setPoint3), CComVariant::float32); break;
    case kControlByte: v = CComVariant(quint32(d.controlByte), CComVariant::uint8); break;
    case kActualValue1: v = CComVariant(double(d.actualValue1), CComVariant::float32); break;
    case kActualValue2: v = CComVariant(double(d.actualValue2), CComVariant::float32); break;
    case kActualValue3: v = CComVariant(double(d.actualValue3), CComVariant::float32); break;
    case kStatusByte1Param: v = CComVariant(quint32(d.statusByte1), CComVariant::uint8); break;
    case kStatusByte2Param: v = CComVariant(quint32(d.statusByte2), CComVariant::uint8); break;
    case kStatusByte3Param: v = CComVariant(quint32(d.statusByte3), CComVariant::uint8); break;
    case kStatusBytesParam:
        // Status byte 1 ends up lowest: bytes 1, 2 and 3 give 0x00030201.
        v = CComVariant(quint32(d.statusByte1) | quint32(d.statusByte2) << 8 | quint32(d.statusByte3) << 16,
                        CComVariant::uint32);
        break;
    case kActualWord1: v = CComVariant(quint32(d.actualWord1), CComVariant::uint16); break;
    case kActualWord2: v = CComVariant(quint32(d.actualWord2), CComVariant::uint16); break;
    case kActualWord3: v = CComVariant(quint32(d.actualWord3), CComVariant::uint16); break;
    case kActualValue4: v = CComVariant(double(d.actualValue4), CComVariant::float32); break;
    case kActualWord4: v = CComVariant(quint32(d.actualWord4), CComVariant::uint16); break;
    default: {
        CComParamVal other(CComParamDef(definition.getId(), definition.getSubId(), CComVariant::none));
        return other;
    }
    }
    CComParamVal value(CComParamDef(definition.getId(), definition.getSubId(), definition.getDataType()));
    value.setValue(v);
    return value;
}

// Changes the image only; the callers start the exchange. Status and actual-value fields can be
// stored too, but the request is built from the control byte and the three set points alone, so
// those fields are not sent.
E_ComErrorCode CComZR4400SerialMaster::writeProcessParameter(const CComParamVal& value)
{
    const CComVariant v = value.getValue();
    S_ZR4400ProcessData& d = m_processData;
    if (isSetPoint(value.getId())) {
        const double number = v.getNumericValue();
        if (!CComVariant::isNumericType(v.getType()) || !CComZR4400MasterProtocol::isWireReal(number))
            return TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE;
        // The float the wire sees must fit as well (2^31 - 1 rounds up).
        if (!CComZR4400MasterProtocol::isWireReal(static_cast<float>(number)))
            return TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE;
    }
    switch (value.getId()) {
    case kSetPoint1: d.setPoint1 = static_cast<float>(v.getNumericValue()); break;
    case kSetPoint2: d.setPoint2 = static_cast<float>(v.getNumericValue()); break;
    case kSetPoint3: d.setPoint3 = static_cast<float>(v.getNumericValue()); break;
    case kControlByte: d.controlByte = v.toUint8(); break;
    case kActualValue1: d.actualValue1 = v.toFloat32(); break;
    case kActualValue2: d.actualValue2 = v.toFloat32(); break;
    case kActualValue3: d.actualValue3 = v.toFloat32(); break;
    case kStatusByte1Param: d.statusByte1 = v.toUint8(); break;
    case kStatusByte2Param: d.statusByte2 = v.toUint8(); break;
    case kStatusByte3Param: d.statusByte3 = v.toUint8(); break;
    case kStatusBytesParam: {
        // Reverses the packing of the read: 0x00030201 gives 1, 2 and 3. Each cast keeps eight
        // bits, and the top byte is dropped.
        const quint32 all = v.toUint32();
        d.statusByte1 = static_cast<quint8>(all);
        d.statusByte2 = static_cast<quint8>(all >> 8);
        d.statusByte3 = static_cast<quint8>(all >> 16);
        break;
    }
    case kActualWord1: d.actualWord1 = v.toUint16(); break;
    case kActualWord2: d.actualWord2 = v.toUint16(); break;
    case kActualWord3: d.actualWord3 = v.toUint16(); break;
    case kActualValue4: d.actualValue4 = v.toFloat32(); break;
    case kActualWord4: d.actualWord4 = v.toUint16(); break;
    default: return TOOL_ERROR_PARAM_VALUE_UNKNOWN_ID;
    }
    return TOOL_ERROR_COM_NONE;
}

// Values are appended in the order of the definitions, and the first failure ends the read with
// the earlier values still in the list. If the second of three reads fails and is forgiven, the
// result is 0 with one value, so the size of the list tells what arrived.
E_ComErrorCode CComZR4400SerialMaster::readParameterValues(const CComParamDefList& definitions,
                                                           CComParamValList* values)
{
    if (!values || !values->isEmpty())
        return TOOL_ERROR_COM_UNINITIALIZED_POINTER;
    if (definitions.isEmpty())
        return TOOL_ERROR_COM_PARAM_DEFINITION_LIST_EMPTY;
    for (const CComParamDef& definition : definitions) {
        switch (classOf(definition.getId())) {
        // Here continue moves on to the next definition, while break leaves only the switch and
        // leads to the device request below.
        case e_local: values->append(readLocalParameter(definition)); continue;
        case e_process: values->append(readProcessParameter(definition)); continue;
        case e_device: break;
        }
        const QByteArray request = m_pProtocol->createReadRequest(definition);
        if (request.isEmpty())
            return TOOL_ERROR_PROTOCOL_UNKNOWN_DATA_TYPE;
        QByteArray answer;
        const E_ComErrorCode code = exchange(request, &answer);
        if (!comIsSuccess(code))
            return filterTransferError(code);
        // Failures count as a row only without an answer between them: failure, answer, failure
        // gives count 1 both times, and both are forgiven.
        m_failureCount = 0;
        CComParamVal value = emptyValue();
        const E_ComErrorCode decoded = m_pProtocol->decodeReadResponse(answer, &value, definition);
        if (!comIsSuccess(decoded))
            return decoded;
        values->append(value);
    }
    return values->size() == definitions.size() ? TOOL_ERROR_COM_NONE : TOOL_ERROR_SERIAL_DEFINITION_UNEQUAL_VALUE_LIST;
}

E_ComErrorCode CComZR4400SerialMaster::writeDeviceParameter(const CComParamVal& value)
{
    const QByteArray request = m_pProtocol->createWriteRequest(value);
    // An empty request means that the codec refused the value; checkWriteValue supplies the reason
    // as a code.
    if (request.isEmpty())
        return m_pProtocol->checkWriteValue(value);
    QByteArray answer;
    const E_ComErrorCode code = exchange(request, &answer);
    if (!comIsSuccess(code))
        return code;
    // The echo is needed for the decoder's checks only and is then dropped.
    CComParamVal echo;
    return m_pProtocol->decodeWriteResponse(answer, &echo, value);
}

// Neither stores nor sends. Image fields other than set points pass untested. A set point must fit
// both as double and as float: 2147483647 passes as double, becomes 2147483648 as float and is
// refused.
E_ComErrorCode CComZR4400SerialMaster::checkValue(const CComParamVal& value) const
{
    switch (classOf(value.getId())) {
    case e_device: return m_pProtocol->checkWriteValue(value);
    case e_process:
        if (isSetPoint(value.getId())) {
            const double number = value.getValue().getNumericValue();
            if (!CComVariant::isNumericType(value.getValue().getType()) ||
                !CComZR4400MasterProtocol::isWireReal(number) ||
                !CComZR4400MasterProtocol::isWireReal(static_cast<float>(number)))
                return TOOL_ERROR_SERIAL_VALUES_OUT_OF_RANGE;
        }
        return TOOL_ERROR_COM_NONE;
    case e_local: return TOOL_ERROR_COM_NONE;
    }
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComZR4400SerialMaster::writeParameter(const CComParamVal& value)
{
    switch (classOf(value.getId())) {
    case e_local: writeLocalParameter(value); return TOOL_ERROR_COM_NONE;
    case e_process: {
        const E_ComErrorCode stored = writeProcessParameter(value);
        if (!comIsSuccess(stored))
            return stored;
        // If the transfer fails, a stored set point or control byte stays in the image and goes
        // out with the next exchange.
        return exchangeProcessData();
    }
    case e_device: break;
    }
    return writeDeviceParameter(value);
}

// Works in list order, and a failure takes back nothing already stored or sent. A local value is
// returned as it is, a device value as an empty one, and a process value adds no entry: one of
// each gives two results.
E_ComErrorCode CComZR4400SerialMaster::writeParameterValues(const CComParamValList& values, CComParamValList* results)
{
    if (values.isEmpty())
        return TOOL_ERROR_SERIAL_EMPTY_PARAM_VALUE_LIST;
    if (!results)
        return TOOL_ERROR_COM_UNINITIALIZED_POINTER;
    // Every value is checked before the first goes out.
    for (const CComParamVal& value : values) {
        const E_ComErrorCode check = checkValue(value);
        if (!comIsSuccess(check))
            return check;
    }
    E_ComErrorCode code = TOOL_ERROR_COM_NONE;
    for (const CComParamVal& value : values) {
        switch (classOf(value.getId())) {
        case e_local:
            writeLocalParameter(value);
            results->append(value);
            continue;
        case e_process:
            code = writeProcessParameter(value);
            if (!comIsSuccess(code))
                return code;
            // Each process value has its own exchange. With all three set points in one list, the
            // first exchange carries the new set point 1 beside the old 2 and 3.
            code = exchangeProcessData();
            if (!comIsSuccess(code))
                return code;
            continue;
        case e_device: break;
        }
        code = writeDeviceParameter(value);
        if (!comIsSuccess(code))
            return code;
        results->append(emptyValue());
    }
    return code;
}

E_ComErrorCode CComZR4400SerialMaster::readPendingMessages(int, CComMessageList*)
{
    return TOOL_ERROR_COM_NONE;
}
