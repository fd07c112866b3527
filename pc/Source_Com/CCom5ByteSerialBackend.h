// CCom5ByteSerialBackend: the device interface for generators of the
// 5-byte protocol, on the shared checks of CComLegacySerialBackend;
// its own are saving, commands, system data and power; control is decided only on a status whose every word was read (else 526).
#pragma once

#include "Source_Com/CComLegacySerialBackend.h"
#include "Source_Com/CCom5ByteSerialMaster.h"

class CCom5ByteSerialBackend : public CComLegacySerialBackend<CCom5ByteSerialMaster>
{
    Q_OBJECT
public:
    CCom5ByteSerialBackend();
    ~CCom5ByteSerialBackend() override;

    E_ComErrorCode readSystemData(CComSystemData* data) override;
    E_ComErrorCode setVuvud(bool on) override;
    E_ComErrorCode writeCommandValue(quint8 value) override;
    E_ComErrorCode saveParameters() override;

protected:
    bool statusIsFresh() override;
};
