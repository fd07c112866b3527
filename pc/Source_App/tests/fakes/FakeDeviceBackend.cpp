/*
 * Plays the device side of a connection from public fields that a test sets beforehand and
 * inspects afterwards. An operation first logs itself in `calls`, then in most cases refuses
 * unless `state` is e_Connected, and finally returns its scripted result, changing the simulated
 * device only if that result is a success. Control, power, role and parameter values therefore
 * carry over from one call to the next, as on a real device. The three list reads share readList,
 * and `answered` feeds the answer clock.
 */
#include "fakes/FakeDeviceBackend.h"

#include "Source_App/CException.h"

#include <QThread>

#include <algorithm>

// A scripted failure leaves `state` as it was and emits nothing.
E_ComErrorCode FakeDeviceBackend::connectDevice()
{
    calls << "connectDevice";
    if (!comIsSuccess(connectResult))
        return connectResult;
    // Set before the signal, so that a directly connected slot asking getConnectionState already
    // sees the new state.
    state = e_Connected;
    emit signalConnStateChanged(state);
    return connectResult;
}

E_ComErrorCode FakeDeviceBackend::disconnectDevice()
{
    calls << "disconnectDevice";
    // Control and power are lost even if the link was not open; the state change and its signal
    // follow only from e_Connected. After a failed identification the state thus stays
    // e_LinkFailing.
    controlHeld = false;
    powerOn = false;
    if (state == e_Connected) {
        state = e_NotConnected;
        emit signalConnStateChanged(state);
    }
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode FakeDeviceBackend::readSystemData(CComSystemData* data)
{
    calls << "readSystemData";
    // Tested ahead of the connection check, and the flag stays set, so each further identification
    // fails the same way until the test clears it.
    if (dropOnIdentify) {
        state = e_LinkFailing;
        emit signalConnStateChanged(state);
        return TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT;
    }
    if (state != e_Connected)
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    if (comIsSuccess(systemDataResult))
        *data = system;
    return systemDataResult;
}

E_ComErrorCode FakeDeviceBackend::getUserRole(int* role)
{
    calls << "getUserRole";
    if (state != e_Connected)
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    if (comIsSuccess(getRoleResult))
        *role = deviceRole;
    return getRoleResult;
}

E_ComErrorCode FakeDeviceBackend::setUserRole(int role)
{
    calls << QString("setUserRole %1").arg(role);
    if (state != e_Connected)
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    // A refused role change keeps the old role, which getUserRole then goes on reporting.
    if (comIsSuccess(setRoleResult))
        deviceRole = role;
    return setRoleResult;
}

E_ComErrorCode FakeDeviceBackend::takeControl()
{
    calls << "takeControl";
    if (state != e_Connected)
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    // `controlResult` serves both taking and releasing, so a test that wants only one of them to
    // fail must change it in between. `activeInterface` is not touched by either.
    if (comIsSuccess(controlResult))
        controlHeld = true;
    return answered(controlResult);
}

E_ComErrorCode FakeDeviceBackend::getActiveInterface(quint8* interfaceId)
{
    calls << "getActiveInterface";
    if (state != e_Connected)
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    *interfaceId = activeInterface;
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode FakeDeviceBackend::releaseControl()
{
    calls << "releaseControl";
    if (state != e_Connected)
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    if (comIsSuccess(controlResult))
        controlHeld = false;
    return answered(controlResult);
}

E_ComErrorCode FakeDeviceBackend::setVuvud(bool on)
{
    calls << QString("setVuvud %1").arg(on ? 1 : 0);
    if (state != e_Connected)
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    if (comIsSuccess(vuvudResult))
        powerOn = on;
    return answered(vuvudResult);
}

E_ComErrorCode FakeDeviceBackend::readGeneratorStatus(CComGeneratorStatus* status)
{
    calls << "readGeneratorStatus";
    if (state != e_Connected)
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    if (!comIsSuccess(statusResult))
        return answered(statusResult);
    // Only the three fields below are set; the rest of the caller's status object keeps its
    // content, and a failed read leaves it alone entirely.
    answered(statusResult);
    status->setControlActive(controlHeld);
    status->setVuvudOn(powerOn);
    status->setStatusBit6(statusBit6);
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode FakeDeviceBackend::readPendingMessages(int selector, CComMessageList* messages)
{
    // Works without a connection and does not use up `pending`: a second call delivers the same
    // messages again.
    calls << QString("readPendingMessages %1").arg(selector);
    *messages = pending;
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode FakeDeviceBackend::readParameter(const CComParamDef& definition, CComParamVal* value)
{
    calls << QString("readParameter %1.%2").arg(definition.getId()).arg(definition.getSubId());
    if (state != e_Connected)
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    // The answer is noted before the value is looked up, and a failure leaves the caller's value
    // untouched.
    if (!comIsSuccess(answered(readResult)))
        return readResult;
    const Key key(definition.getId(), definition.getSubId());
    *value = CComParamVal(definition);
    // A text wins over a number under the same key. A key in neither table reads as 0 in the
    // definition's data type, whereas the list reads report an error for it.
    if (texts.contains(key))
        value->setValue(CComVariant(texts.value(key), CComVariant::vector));
    else
        value->setValue(CComVariant(params.value(key).value, definition.getDataType()));
    value->setErrorCode(TOOL_ERROR_PARAM_VALUE_NONE);
    return TOOL_ERROR_COM_NONE;
}

// Common body of the three list reads: `name` goes into the log and the exception, `what` picks
// the field of Param, and `result` is returned after the list is filled, even when it is a
// failure.
E_ComErrorCode FakeDeviceBackend::readList(const char* name, What what, E_ComErrorCode result,
                                           const CComParamDefList& definitions, CComParamValList* values)
{
    calls << QString("%1 %2").arg(name).arg(definitions.size());
    if (throwCode != 0) {
        // Cleared before the throw, so the exception comes once and the next list read runs
        // normally. It comes even without a connection.
        const int code = throwCode;
        throwCode = 0;
        throw CException("fake", name, 1, code, QString());
    }
    if (state != e_Connected)
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    // Blocks the calling thread, as a slow synchronous read would.
    if (listReadDelayMs > 0)
        QThread::msleep(static_cast<unsigned long>(listReadDelayMs));
    for (const CComParamDef& definition : definitions) {
        CComParamVal value(definition);
        const auto found = params.find(Key(definition.getId(), definition.getSubId()));
        if (found == params.end()) {
            // An unknown key still gets an entry, so answers and definitions stay paired by
            // position.
            value.setErrorCode(comParamValueError(0x05));
        } else {
            const qint32 v = what == What::value ? found->value : what == What::lower ? found->lower : found->upper;
            value.setValue(CComVariant(v, CComVariant::sint32));
            value.setErrorCode(TOOL_ERROR_PARAM_VALUE_NONE);
        }
        values->append(value);
    }
    // Dropping precedes reversing: a request for A, B, C with both flags set answers B, A. Both
    // steps act on the whole list, including entries the caller had in it.
    if (dropLastAnswer && !values->isEmpty())
        values->removeLast();
    if (reverseAnswers)
        std::reverse(values->begin(), values->end());
    return answered(result);
}

E_ComErrorCode FakeDeviceBackend::readParameterValues(const CComParamDefList& definitions, CComParamValList* values)
{
    return readList("readParameterValues", What::value, valuesResult, definitions, values);
}

E_ComErrorCode FakeDeviceBackend::readLowerLimits(const CComParamDefList& definitions, CComParamValList* values)
{
    return readList("readLowerLimits", What::lower, lowerResult, definitions, values);
}

E_ComErrorCode FakeDeviceBackend::readUpperLimits(const CComParamDefList& definitions, CComParamValList* values)
{
    return readList("readUpperLimits", What::upper, upperResult, definitions, values);
}

E_ComErrorCode FakeDeviceBackend::writeParameter(const CComParamVal& value)
{
    calls << QString("writeParameter %1.%2").arg(value.getId()).arg(value.getSubId());
    if (state != e_Connected)
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    // Writing an unknown key creates its entry with both limits 0, after which the list reads find
    // it. The value is stored as sint32, whatever type it was sent in.
    if (comIsSuccess(writeResult))
        params[Key(value.getId(), value.getSubId())].value = value.getValue().toSint32();
    return writeResult;
}

E_ComErrorCode FakeDeviceBackend::writeParameterValues(const CComParamValList& values, CComParamValList* results)
{
    calls << QString("writeParameterValues %1").arg(values.size());
    if (state != e_Connected)
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    // One result covers the whole list: either all values are stored or none, and the request is
    // echoed in both cases.
    if (comIsSuccess(writeResult)) {
        for (const CComParamVal& value : values)
            params[Key(value.getId(), value.getSubId())].value = value.getValue().toSint32();
    }
    *results = values;
    return writeResult;
}

// Passes `result` through unchanged so that callers can wrap their return value; a time-out leaves
// the clock as it is, since the device said nothing.
E_ComErrorCode FakeDeviceBackend::answered(E_ComErrorCode result)
{
    if (!comIsNoAnswer(result))
        answerClock().noteAnswer();
    return result;
}
