// Control access, commands and the user-role log-on of CComAsipMaster.
#include "Source_Com/CComAsipMaster.h"

#include "Source_Com/CComAsipMasterProtocol.h"
#include "Source_Com/ComParameterIndices.h"
#include "Source_Com/CComVariant.h"

E_ComErrorCode CComAsipMaster::controlAccess(bool take)
{
    if (isFileTransferActive())
        return TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS;
    const QByteArray request = CComAsipMasterProtocol::buildControlAccessRequest(take);
    QByteArray response;
    const E_ComErrorCode result = exchange(request, response);
    // Success here only means that an answer arrived; what the device replied is judged by the
    // parser below.
    if (!comIsSuccess(result))
        return result;
    return m_pProtocol->parseControlAccessResponse(response);
}

E_ComErrorCode CComAsipMaster::takeControl() { return controlAccess(true); }

E_ComErrorCode CComAsipMaster::releaseControl() { return controlAccess(false); }

// Common path of the commands: one value of the given type, written to subindex 1. During a
// transfer it returns before anything is built.
E_ComErrorCode CComAsipMaster::writeCommand(int index, qint32 value, CComVariant::E_Type type)
{
    if (isFileTransferActive())
        return TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS;
    return writeParameter(CComParamVal(index, 1, CComVariant(value, type), 0));
}

E_ComErrorCode CComAsipMaster::saveParameters() { return writeCommand(kParamSaveParameters, kCommandSaveParameters, CComVariant::sint32); }

E_ComErrorCode CComAsipMaster::resetErrors()
{
    const E_ComErrorCode result = writeCommand(kParamResetErrors, kCommandResetErrors, CComVariant::sint32);
    if (!comIsSuccess(result))
        return result;
    // Sent only after the first write succeeded. If this one fails, its error is returned although
    // the first has already reached the device.
    return writeCommand(kParamResetErrorsFollowUp, kCommandResetErrors, CComVariant::sint32);
}

E_ComErrorCode CComAsipMaster::resetParameters() { return writeCommand(kParamResetParameters, kCommandResetParameters, CComVariant::sint32); }

E_ComErrorCode CComAsipMaster::setVuvud(quint32 state)
{
    // The mask drops higher bits without an error: 256 is sent as 0, 0x1FF as 255.
    return writeCommand(kParamVuvud, static_cast<qint32>(state & 0xFF), CComVariant::uint32);
}

E_ComErrorCode CComAsipMaster::startSoftwareUpdate()
{
    return writeCommand(kParamSoftwareUpdateCommand, kCommandStartSoftwareUpdate, CComVariant::uint8);
}

E_ComErrorCode CComAsipMaster::getUserRole(qint32* role)
{
    if (isFileTransferActive())
        return TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS;
    if (!role)
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    *role = 0;
    CComParamVal value;
    const E_ComErrorCode result = readParameter(CComParamDef(kParamUserRole, 1, CComVariant::uint32), &value);
    if (!comIsSuccess(result))
        return result;
    *role = value.getValue().toUint8();
    return TOOL_ERROR_COM_NONE;
}

// The subindex is the interface number that setUserRole() has read; both the role request and the
// code go out as sint32.
E_ComErrorCode CComAsipMaster::writeLogOnValue(int index, int subindex, qint32 value)
{
    return writeParameter(CComParamVal(index, subindex, CComVariant(value, CComVariant::sint32), 0));
}

// The order matters: request the role, then send the code that belongs to it, then ask the device
// which role it holds. The method calls itself for role 0, to pass through role 1 and to restore
// the earlier role.
E_ComErrorCode CComAsipMaster::setUserRole(quint32 role)
{
    // A role that needs an access code is not started without the constants.
    if (roleNeedsAccessCode(role)) {
        bool ok = false;
        // The challenge 1 is only a placeholder and the code is discarded; the call just shows
        // whether the settings can be read.
        calculateAccessCode(1, role, &ok);
        if (!ok)
            return TOOL_ERROR_ETHERNET_ERROR_SETTING_USER_ROLE;
    }
    qint32 current = 0;
    E_ComErrorCode result = getUserRole(&current);
    if (!comIsSuccess(result))
        return result;
    if (static_cast<quint32>(current) == role)
        return result;
    // Asked again because a transfer may have started since getUserRole() checked.
    if (isFileTransferActive())
        return TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS;

    CComParamVal value;
    result = readParameter(CComParamDef(kParamInterfaceNumber, 1, CComVariant::sint32), &value);
    if (!comIsSuccess(result))
        return result;
    // Taken out now because value is reused for later reads.
    const int n = value.getValue().toUint8();
    // The low byte is sent as a signed number: roles 0 to 4 stay as they are, 255 would go out as
    // -1.
    const qint32 requested = static_cast<qint8>(role & 0xFF);
    result = writeLogOnValue(kParamRequestedRole, n, requested);
    if (!comIsSuccess(result))
        return result;

    if (role == 0) {
        if (current == 3) {
            // From role 3 the way to role 0 leads through a complete log-on to role 1, which needs
            // the access-code settings.
            result = setUserRole(1);
            if (!comIsSuccess(result))
                return result;
        }
        result = readParameter(CComParamDef(kParamUserPassword, 1, CComVariant::uint16), &value);
        // A log-on to role 1 above writes its own request to the same parameter, so role 0 is
        // requested again before the code is sent.
        if (comIsSuccess(result))
            result = writeLogOnValue(kParamRequestedRole, n, requested);
        if (comIsSuccess(result))
            result = writeLogOnValue(kParamLogOnAccessCode, n, value.getValue().toUint16());
        if (!comIsSuccess(result)) {
            // Tries to return to the earlier role; its result is ignored so that the caller gets
            // the original error. This cannot recurse endlessly, since current is not 0 here.
            setUserRole(static_cast<quint32>(current));
            return result;
        }
    } else if (roleNeedsAccessCode(role)) {
        // The same parameter serves both ways: reading it gives the challenge, writing it delivers
        // the answer.
        result = readParameter(CComParamDef(kParamLogOnAccessCode, n, CComVariant::sint32), &value);
        if (!comIsSuccess(result))
            return result;
        bool ok = false;
        const qint32 answer = calculateAccessCode(value.getValue().toSint32(), role, &ok);
        // The settings file is read afresh, so this can fail even though the check at the start
        // passed.
        if (!ok)
            return TOOL_ERROR_ETHERNET_ERROR_SETTING_USER_ROLE;
        result = writeLogOnValue(kParamLogOnAccessCode, n, answer);
        if (!comIsSuccess(result))
            return result;
    } else if (role == 3) {
        result = writeLogOnValue(kParamLogOnAccessCode, n, kRole3AccessCode);
        if (!comIsSuccess(result))
            return result;
    }

    // Roles above 4 arrive here without any code having been sent; the device's report alone
    // decides.
    qint32 confirmed = 0;
    result = getUserRole(&confirmed);
    if (!comIsSuccess(result))
        return result;
    // The whole number is compared although only its low byte was sent: role 258 goes out as 2 and
    // is refused here.
    if (static_cast<quint32>(confirmed) != role)
        return TOOL_ERROR_ETHERNET_ERROR_SETTING_USER_ROLE;
    // Recorded only once the device itself reports the role; accepted writes alone are not enough.
    m_userRole = role;
    return TOOL_ERROR_COM_NONE;
}
