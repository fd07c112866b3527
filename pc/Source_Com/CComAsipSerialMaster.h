// CComAsipSerialMaster: the ASIP master over a serial line. Its link is a
// CComSerialLinkLayer (service-protocol frames with CRC, acknowledge, up to
// five attempts within 2000 ms) and a CComSerialFileTransferThread on the
// same link layer. The master has no mutex of its own: the link layer's
// exchange mutex serialises every exchange.
//
// Connection states (CComSerialLinkLayer::E_SerialConnectionState): 2 after a
// connect, 1 after a disconnect, 3 when the link layer gave up on an answer
// and from the third failed list or status read in a row on.
#pragma once

#include "Source_Com/CComAsipMaster.h"
#include "Source_Com/CComInterfaceConfiguration.h"
#include "Source_Com/CComSerialLinkLayer.h"

class CComSerialFileTransferThread;

class CComAsipSerialMaster : public CComAsipMaster
{
    Q_OBJECT

public:
    static constexpr int kFailuresUntilLost = 3;

    // A default serial configuration, the link layer from a copy of it and
    // the file-transfer thread (owner: the constructing thread).
    CComAsipSerialMaster();
    // Stops a running transfer, closes an open port, then frees thread,
    // configuration and link layer.
    ~CComAsipSerialMaster() override;

    // Keeps a copy and hands one to the link layer (taken at the next open).
    E_ComErrorCode setInterfaceConfiguration(const CComInterfaceSerialConfiguration& configuration);
    bool isConnected() const;

    void discardInput() override;
    E_ComErrorCode startFileUpload(const QString& localPath, const QString& remoteName) override;
    E_ComErrorCode startFileDownload(const QString& localPath, const QString& remoteName) override;
    E_ComErrorCode fileTransferStatus(int* progress) override;
    int fileTransferDirection() const override;
    // Link layer exchange with protocol kind 0: the answer without its
    // length byte.
    E_ComErrorCode transceive(const QByteArray& request, QByteArray& response) override;
    // 0: the link's own attempts and waits; otherwise one attempt that
    // waits at most `milliseconds` (CComSerialLinkLayer::setShortWait).
    void setShortWait(int milliseconds);
    // Counts failures in a row (cleared by a success; a refused, busy or
    // aborted exchange counts neither way); from the third on announces
    // state 3. The code is returned unchanged.
    E_ComErrorCode filterLinkError(E_ComErrorCode code) override;
    // 258 without configuration; an open port is closed and opened again;
    // 513 when it does not open; state 2 and 0.
    E_ComErrorCode connectToDevice() override;
    // 514 when the port stays open; state 1 and 0.
    E_ComErrorCode disconnectFromDevice() override;
    // Also in the link layer, which the transfer thread borrows.
    void setAnswerClock(ComAnswerClock* clock) override;
    virtual void abortFileTransfer();

    CComSerialLinkLayer* linkLayer() const { return m_pLinkLayer; }
    CComSerialFileTransferThread* fileTransferThread() const { return m_pFileTransferThread; }

signals:
    void signalConnStateChanged(CComSerialLinkLayer::E_SerialConnectionState connectionState);

private:
    CComInterfaceSerialConfiguration* m_pConfiguration;
    CComSerialLinkLayer* m_pLinkLayer;
    CComSerialFileTransferThread* m_pFileTransferThread;
};
