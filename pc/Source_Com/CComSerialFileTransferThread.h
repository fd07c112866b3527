// CComSerialFileTransferThread: the file-transfer thread of the serial ASIP
// master. Its link is the master's serial link layer (not owned), lent to the
// thread while a transfer runs; the link layer's exchange mutex keeps block
// exchanges and the master's own transactions apart.
//
// Exchange: one service-protocol attempt with a first wait of 900 ms. A
// failed attempt is forgiven while the last success is less than 2000 ms old
// (a deadline on the link's monotonic clock, restarted by every success and
// before the first block of a download):
// - the device never took the request (a NAK, no acknowledge): the same
//   request is sent again;
// - it took it (0x06 came) and a block read failed afterwards: the loop is
//   asked to repeat the last block (kind 5), so no block is lost or doubled;
// - it took any other request: the failure is returned (a select, write or
//   close is not sent twice).
// After the deadline, or before any success, a failure ends with 515.
#pragma once

#include "Source_Com/CComThreadAsipFileTrsf_abstr.h"

class CComSerialLinkLayer;

class CComSerialFileTransferThread : public CComAsipFileTransferThread_Abstr
{
    Q_OBJECT

public:
    static constexpr int kResponseWindowMs = 2000;

    // link must not be null (std::bad_alloc otherwise).
    CComSerialFileTransferThread(QThread* ownerThread, CComSerialLinkLayer* link);
    ~CComSerialFileTransferThread() override;

    // Deadline := now + 2000 ms on the link's clock.
    void restartResponseTimer();
    // One exchange under the rules above; the answer (without its length
    // byte) is appended to *answer; *retryMarker (a block-read kind, or
    // null) may be set to 5. 261 without an answer array.
    E_ComErrorCode sendAndReceive(const QByteArray& request, QByteArray* answer, int* retryMarker);

protected:
    void beginBlockLoop() override;
    E_ComErrorCode transceive(const QByteArray& request, QByteArray* answer, int* blockKind) override;
    void attachLink() override;
    void detachLink() override;

private:
    CComSerialLinkLayer* m_link;
    bool m_deadlineSet;
    qint64 m_responseDeadlineMs;
};
