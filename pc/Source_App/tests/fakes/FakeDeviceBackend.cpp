#include "fakes/FakeDeviceBackend.h"

E_ComErrorCode FakeDeviceBackend::connectDevice()
{
    calls << "connectDevice";
    if (!comIsSuccess(connectResult))
        return connectResult;
    state = e_Connected;
    emit signalConnStateChanged(state);
    return connectResult;
}

E_ComErrorCode FakeDeviceBackend::disconnectDevice()
{
    calls << "disconnectDevice";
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
    if (dropOnIdentify) {
        state = e_LinkFailing;
        emit signalConnStateChanged(state);
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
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
    if (comIsSuccess(setRoleResult))
        deviceRole = role;
    return setRoleResult;
}

E_ComErrorCode FakeDeviceBackend::takeControl()
{
    calls << "takeControl";
    if (state != e_Connected)
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    if (comIsSuccess(controlResult))
        controlHeld = true;
    return controlResult;
}

E_ComErrorCode FakeDeviceBackend::releaseControl()
{
    calls << "releaseControl";
    if (state != e_Connected)
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    if (comIsSuccess(controlResult))
        controlHeld = false;
    return controlResult;
}

E_ComErrorCode FakeDeviceBackend::setVuvud(bool on)
{
    calls << QString("setVuvud %1").arg(on ? 1 : 0);
    if (state != e_Connected)
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    if (comIsSuccess(vuvudResult))
        powerOn = on;
    return vuvudResult;
}

E_ComErrorCode FakeDeviceBackend::readGeneratorStatus(CComGeneratorStatus* status)
{
    calls << "readGeneratorStatus";
    if (state != e_Connected)
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    status->setControlActive(controlHeld);
    status->setVuvudOn(powerOn);
    return TOOL_ERROR_COM_NONE;
}
