/*
 * Forwards system-data and power calls to the serial master while a connection exists, and answers
 * commands and saving with a fixed "not available" code without using the line.
 */
#include "Source_Com/CComZR4400SerialBackend.h"

CComZR4400SerialBackend::CComZR4400SerialBackend() = default;

CComZR4400SerialBackend::~CComZR4400SerialBackend() = default;

E_ComErrorCode CComZR4400SerialBackend::readSystemData(CComSystemData* data)
{
    // Tested first, so the master is not reached while disconnected.
    if (!connected())
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    return m_pMaster->readSystemData(data);
}

E_ComErrorCode CComZR4400SerialBackend::setVuvud(bool on)
{
    if (!connected())
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    return m_pMaster->setVuvud(on);
}

E_ComErrorCode CComZR4400SerialBackend::writeCommandValue(quint8)
{
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}

E_ComErrorCode CComZR4400SerialBackend::saveParameters()
{
    return TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
}
