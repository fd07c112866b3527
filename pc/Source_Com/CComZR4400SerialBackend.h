// CComZR4400SerialBackend: the device interface for generators of the
// ZR4400 family, on the shared checks of CComLegacySerialBackend;
// its own are saving, commands, system data and power.
#pragma once

#include "Source_Com/CComLegacySerialBackend.h"
#include "Source_Com/CComZR4400SerialMaster.h"

class CComZR4400SerialBackend : public CComLegacySerialBackend<CComZR4400SerialMaster>
{
    Q_OBJECT
public:
    CComZR4400SerialBackend();
    ~CComZR4400SerialBackend() override;

    E_ComErrorCode readSystemData(CComSystemData* data) override;
    E_ComErrorCode setVuvud(bool on) override;
    E_ComErrorCode writeCommandValue(quint8 value) override;
    E_ComErrorCode saveParameters() override;
};
