// CComLegacySerialMaster: the serial port of a master of the older generator
// families: its configuration, the link layer for a copy of it, the trace
// (off) and the exchange of one request with its answer in the family's
// framing. Relays the link layer's state signal. Runs in the caller's thread.
#pragma once

#include "Source_Com/CComCommunicationTrace.h"
#include "Source_Com/CComInterfaceConfiguration.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/CComSerialLinkLayer.h"
#include "Source_Com/ComErrorCodes.h"

#include <QObject>

class CComLegacySerialMaster : public QObject
{
    Q_OBJECT
public:
    // A default configuration and the link layer for it; requests go framed
    // as `kind`.
    explicit CComLegacySerialMaster(CComSerialLinkLayer::E_ProtocolKind kind);
    // Closes an open port.
    ~CComLegacySerialMaster() override;

    // Keeps a copy and applies it to the link layer. 0.
    E_ComErrorCode setInterfaceConfiguration(const CComInterfaceSerialConfiguration& configuration);
    // 258 without configuration; an open port is closed and opened again;
    // 513 when it does not open; state 2 and 0.
    E_ComErrorCode connectDevice();
    // 514 when the port stays open; state 1 and 0.
    E_ComErrorCode disconnectDevice();
    bool isConnected() const;

    CComSerialLinkLayer* linkLayer() const { return m_pLinkLayer; }

    // Parameter numbers from kFirstLocalParameter on, compared unsigned (so
    // negative ones too), stay in the PC and are never sent.
    static constexpr quint32 kFirstLocalParameter = 65000;
    // The local parameter that switches the communication trace (a bit).
    static constexpr int kTraceSwitchParameter = 65000;
    static bool isLocalParameter(int id) { return static_cast<quint32>(id) >= kFirstLocalParameter; }
    // The trace switch as a bit (its number, the caller's subindex); any
    // other local parameter as an empty value (-1, 1, none).
    CComParamVal readLocalParameter(const CComParamDef& definition) const;
    // A write of the trace switch switches the trace; others are ignored.
    void writeLocalParameter(const CComParamVal& value);

    // Failed exchanges of one kind in a row that are forgiven before the
    // third is returned.
    static constexpr int kForgivenFailures = 2;
    // Message types of the records the masters make, and the kinds of
    // readPendingMessages.
    static constexpr int kWarningMessage = 1;
    static constexpr int kAlarmMessage = 2;
    static constexpr int kKindWarnings = 1;
    static constexpr int kKindAlarms = 2;
    static constexpr int kKindBoth = 4;

    // The family's read of a list of definitions.
    virtual E_ComErrorCode readParameterValues(const CComParamDefList& definitions, CComParamValList* values) = 0;
    // One definition: 254 without record; a local parameter answered here;
    // else the list read of this one; after a forgiven failure 0 and the
    // record untouched.
    E_ComErrorCode readParameter(const CComParamDef& definition, CComParamVal* value);
    CComCommunicationTrace& trace() { return m_trace; }

signals:
    void signalConnStateChanged(CComSerialLinkLayer::E_SerialConnectionState connectionState);

protected:
    // One exchange with trace: stray input dropped, the answer in *answer.
    E_ComErrorCode exchange(const QByteArray& request, QByteArray* answer);

    CComInterfaceSerialConfiguration* m_pConfiguration;
    CComSerialLinkLayer* m_pLinkLayer;
    CComCommunicationTrace m_trace;

private:
    const CComSerialLinkLayer::E_ProtocolKind m_kind;
};
