// CComZR4400SerialMaster: the PC side of the ZR4400 protocol. Owns the
// codec, its copy of the serial configuration, the link layer (protocol
// kind 3), the communication trace and the process image.
//
// Ids (compared unsigned): up to 9000 device parameters on the wire, 9001 to
// 64999 the process image (9001-9016 its fields), 65000 and above local
// (65000 the trace switch). Writing a process-image field sends the image
// in one process-data exchange; power, error reset and control are bits of
// its control byte.
//
// Nothing the line did not deliver is made up: a read that the failure
// filter forgives (the first two failed reads in a row answer 0) delivers no
// value, and isStatusFresh() tells whether the last status read came from
// an answer. A list write stops at the first failure, process-data
// exchanges included. Set points a signed 32-bit integer cannot carry are
// refused (536) and never stored or sent.
//
// Calls run in the caller's thread (the GUI thread); no lock; one operation
// at a time.
#pragma once

#include "Source_Com/CComLegacySerialMaster.h"
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComInterfaceConfiguration.h"
#include "Source_Com/CComMessage.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/CComSerialLinkLayer.h"
#include "Source_Com/CComSystemData.h"
#include "Source_Com/CComZR4400MasterProtocol.h"
#include "Source_Com/ComErrorCodes.h"

#include <QObject>

class CComZR4400SerialMaster : public CComLegacySerialMaster
{
    Q_OBJECT
public:
    CComZR4400SerialMaster();
    // Closes an open port.
    ~CComZR4400SerialMaster() override;

    // One process-data exchange: the image's set points and control byte go
    // out, the answer fills the image and the codec's status byte.
    E_ComErrorCode exchangeProcessData();
    E_ComErrorCode setVuvud(bool on);
    E_ComErrorCode takeControl();
    E_ComErrorCode releaseControl();
    // The error-reset bit for one exchange; cleared again whatever happens.
    E_ComErrorCode resetErrors();
    // One exchange, then the flags from the status byte; after a failure the
    // flags of the last answer taken (isStatusFresh() false).
    E_ComErrorCode readGeneratorStatus(CComGeneratorStatus* status);
    bool isStatusFresh() const { return m_statusFresh; }
    // 261 without record; the device type of the answer.
    E_ComErrorCode readSystemData(CComSystemData* data);

    E_ComErrorCode readParameterValues(const CComParamDefList& definitions, CComParamValList* values) override;
    E_ComErrorCode writeParameter(const CComParamVal& value);
    E_ComErrorCode writeParameterValues(const CComParamValList& values, CComParamValList* results);
    // The protocol has no messages: 0, the list untouched.
    E_ComErrorCode readPendingMessages(int kind, CComMessageList* messages);

    CComParamVal readProcessParameter(const CComParamDef& definition) const;
    // 8453 for an id outside the image, 536 for a set point out of the
    // wire's range (the image unchanged), else 0.
    E_ComErrorCode writeProcessParameter(const CComParamVal& value);
    // Success resets the counter; the first two failures in a row give 0.
    E_ComErrorCode filterTransferError(E_ComErrorCode code);

    const S_ZR4400ProcessData& processData() const { return m_processData; }
    const CComZR4400MasterProtocol& protocol() const { return *m_pProtocol; }

private:
    E_ComErrorCode writeDeviceParameter(const CComParamVal& value);
    // 0 when the value can go: device values the codec can carry, set
    // points in range; local values always.
    E_ComErrorCode checkValue(const CComParamVal& value) const;

    CComZR4400MasterProtocol* m_pProtocol;
    quint8 m_failureCount = 0;
    S_ZR4400ProcessData m_processData;
    bool m_statusFresh = false;
};
