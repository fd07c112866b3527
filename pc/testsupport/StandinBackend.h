// Base of the test fakes of a device backend: every device operation
// answers 8 (TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE), the connection state is
// 4 (not connected); a fake overrides what its test needs.
#pragma once

#include "Source_Com/CComAbstractBackend.h"

// Stands in for a device without any input or output: each override returns a fixed code at once,
// so code under test runs through its error paths. Out-parameters are left exactly as the caller
// passed them, so a caller must look at the returned code before it uses them. The one piece of
// state written here is the user role, in a member inherited from the base. No method calls
// another, so a fake that overrides one operation leaves its relatives failing and has to override
// each one that its test reaches.
class CStandinBackend : public CComAbstractBackend
{
public:
    CStandinBackend() = default;
    ~CStandinBackend() override = default;
    // The answer is constant and does not depend on connectDevice(): a fake whose connect succeeds
    // must override this too, or callers still see no connection.
    E_ComConnectionState getConnectionState() override
    {
        return e_NotConnected;
    }
    // The pointer is not touched, so the role kept by setUserRole() is not handed back here, and a
    // null pointer does no harm.
    E_ComErrorCode getUserRole(int*) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    E_ComErrorCode setUserRole(int role) override
    {
        // The role is kept although the call reports failure: after setUserRole(2), m_userRole is
        // 2 while the caller gets the error code.
        m_userRole = role;
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    E_ComErrorCode connectDevice() override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    E_ComErrorCode disconnectDevice() override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    E_ComErrorCode readParameter(const CComParamDef&, CComParamVal*) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    // Does not go through readParameter(), so a fake that answers single reads still fails list
    // reads until it overrides this as well.
    E_ComErrorCode readParameterValues(const CComParamDefList&, CComParamValList*) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    E_ComErrorCode readLowerLimits(const CComParamDefList&, CComParamValList*) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    E_ComErrorCode readUpperLimits(const CComParamDefList&, CComParamValList*) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    E_ComErrorCode writeParameter(const CComParamVal&) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    E_ComErrorCode writeParameterValues(const CComParamValList&, CComParamValList*) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    E_ComErrorCode takeControl() override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    E_ComErrorCode releaseControl() override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    E_ComErrorCode getActiveInterface(quint8*) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    E_ComErrorCode readGeneratorStatus(CComGeneratorStatus*) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    E_ComErrorCode readSystemData(CComSystemData*) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    E_ComErrorCode downloadFile(const QString&, const QString&) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    E_ComErrorCode uploadFile(const QString&, const QString&) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    E_ComErrorCode updateSoftware(const QString&) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    E_ComErrorCode getFileTransferStatus(int*) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    E_ComErrorCode startSoftwareUpdate() override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    // The progress value stays unwritten, so a polling loop has to end on the returned code, not
    // on the number.
    E_ComErrorCode getSoftwareUpdateProgress(int*) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    E_ComErrorCode setVuvud(bool) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    E_ComErrorCode writeCommandValue(quint8) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    E_ComErrorCode resetParameters() override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    E_ComErrorCode saveParameters() override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    // The list is neither filled nor cleared: entries left from an earlier call are still in it
    // afterwards.
    E_ComErrorCode readPendingMessages(int, CComMessageList*) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    E_ComErrorCode readMessageHistory(int, CComMessageList*) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    E_ComErrorCode readEventHistory(CComEventList*) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    E_ComErrorCode readDataLog(const QString&, C_ComDataLog*) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    E_ComErrorCode readCyclicParamLog(CComLoggedParameterList*) override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
    E_ComErrorCode resetErrors() override
    {
        return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    }
};
