/*
 * Forwards saving, commands and power switching to m_pMaster, but only after connected() agrees;
 * otherwise the caller gets the disconnected code and the master is not called. System data is
 * answered with a code alone, and its record is left untouched.
 */
#include "Source_Com/CCom5ByteSerialBackend.h"

CCom5ByteSerialBackend::CCom5ByteSerialBackend() = default;

CCom5ByteSerialBackend::~CCom5ByteSerialBackend() = default;

bool CCom5ByteSerialBackend::statusIsFresh()
{
    return m_pMaster->isStatusFresh();
}

E_ComErrorCode CCom5ByteSerialBackend::readSystemData(CComSystemData*)
{
    return eightOrFive();
}

E_ComErrorCode CCom5ByteSerialBackend::setVuvud(bool on)
{
    if (!connected())
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    return m_pMaster->setVuvud(on ? 1 : 0);
}

E_ComErrorCode CCom5ByteSerialBackend::writeCommandValue(quint8 value)
{
    if (!connected())
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    return m_pMaster->writeCommandValue(value);
}

E_ComErrorCode CCom5ByteSerialBackend::saveParameters()
{
    if (!connected())
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    return m_pMaster->saveParameters();
}
