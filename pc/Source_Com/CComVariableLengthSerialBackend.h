// CComVariableLengthSerialBackend: the device interface for generators of
// the variable-length protocol, on the shared checks of
// CComLegacySerialBackend; its own are parameter reset, saving, power and
// the operations the protocol lacks (system data, command value: 8 or 5).
// Control is decided only on a status whose both words were read (else 526).
#pragma once

#include "Source_Com/CComLegacySerialBackend.h"
#include "Source_Com/CComVariableLengthSerialMaster.h"

class CComVariableLengthSerialBackend : public CComLegacySerialBackend<CComVariableLengthSerialMaster>
{
    Q_OBJECT
public:
    CComVariableLengthSerialBackend();
    ~CComVariableLengthSerialBackend() override;

    E_ComErrorCode readSystemData(CComSystemData* data) override;
    E_ComErrorCode setVuvud(bool on) override;
    E_ComErrorCode writeCommandValue(quint8 value) override;
    E_ComErrorCode resetParameters() override;
    E_ComErrorCode saveParameters() override;

protected:
    bool statusIsFresh() override;
};
