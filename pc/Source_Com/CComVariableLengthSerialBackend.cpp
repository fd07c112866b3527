/*
 * Hands power, reset and save to the master once connected() holds, so that a disconnected device
 * is refused before the master is asked; the operations the protocol lacks answer through
 * eightOrFive().
 */
#include "Source_Com/CComVariableLengthSerialBackend.h"

CComVariableLengthSerialBackend::CComVariableLengthSerialBackend() = default;

CComVariableLengthSerialBackend::~CComVariableLengthSerialBackend() = default;

bool CComVariableLengthSerialBackend::statusIsFresh()
{
    return m_pMaster->isStatusFresh();
}

// The structure is not touched, so a caller must go by the code and not by the values it finds
// there.
E_ComErrorCode CComVariableLengthSerialBackend::readSystemData(CComSystemData*)
{
    return eightOrFive();
}

E_ComErrorCode CComVariableLengthSerialBackend::setVuvud(bool on)
{
    if (!connected())
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    return m_pMaster->setVuvud(on);
}

E_ComErrorCode CComVariableLengthSerialBackend::writeCommandValue(quint8)
{
    return eightOrFive();
}

E_ComErrorCode CComVariableLengthSerialBackend::resetParameters()
{
    if (!connected())
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    return m_pMaster->resetParameters();
}

E_ComErrorCode CComVariableLengthSerialBackend::saveParameters()
{
    if (!connected())
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    return m_pMaster->saveParameters();
}
