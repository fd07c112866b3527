/*
 * Runs one serial request at a time for a file transfer and decides what a failed attempt means:
 * send again, ask the block loop to repeat, or give up. The block loop enters through transceive,
 * which hands over to sendAndReceive; each success there moves the deadline that later failures
 * are measured against.
 */
#include "Source_Com/CComSerialFileTransferThread.h"

#include "Source_Com/CComAsipMasterProtocol.h"
#include "Source_Com/CComSerialLinkLayer.h"

#include <new>

CComSerialFileTransferThread::CComSerialFileTransferThread(QThread* ownerThread, CComSerialLinkLayer* link)
    : CComAsipFileTransferThread_Abstr(ownerThread), m_link(link), m_deadlineSet(false), m_responseDeadlineMs(0)
{
    if (!m_link) {
        throw std::bad_alloc();
    }
}

CComSerialFileTransferThread::~CComSerialFileTransferThread() = default;

void CComSerialFileTransferThread::restartResponseTimer()
{
    m_responseDeadlineMs = m_link->clock()->nowMs() + kResponseWindowMs;
    m_deadlineSet = true;
}

// Without a deadline set here, the first failed attempt would end at once with the time-out code.
void CComSerialFileTransferThread::beginBlockLoop() { restartResponseTimer(); }

E_ComErrorCode CComSerialFileTransferThread::transceive(const QByteArray& request, QByteArray* answer, int* blockKind)
{
    return sendAndReceive(request, answer, blockKind);
}

E_ComErrorCode CComSerialFileTransferThread::sendAndReceive(const QByteArray& request, QByteArray* answer,
                                                            int* retryMarker)
{
    if (!answer) {
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    }
    if (retryMarker && *retryMarker == CComAsipMasterProtocol::e_RepeatBlock) {
        *retryMarker = CComAsipMasterProtocol::e_NextBlock;
    }
    // A step that moves the position (or selects, or closes) is not sent
    // again after a time-out: it waits for its answer to the end of the
    // response window. A NAK sends any step again.
    const bool repeatable = CComAsipMasterProtocol::isSafeToRepeat(request);
    for (;;) {
        // The link layer frames the request in place and may leave partial bytes in the body, so
        // each pass starts with fresh copies.
        QByteArray frame = request;
        QByteArray body;
        int waitMs = CComSerialLinkLayer::kAsipFirstWaitMs;
        if (!repeatable && m_deadlineSet) {
            // With 1500 ms left the wait is 1500; with 500 left it stays 900.
            waitMs = static_cast<int>(qMax<qint64>(waitMs, m_responseDeadlineMs - m_link->clock()->nowMs()));
        }
        const E_ComErrorCode code = m_link->sendDataToDeviceSerialAsip(&frame, &body, waitMs);
        if (comIsSuccess(code)) {
            answer->append(body);
            restartResponseTimer();
            return code;
        }
        // Last success at 0, attempts failing at 900 and 1800 may go on; one failing at 2700 ends
        // here.
        if (!m_deadlineSet || m_link->clock()->nowMs() >= m_responseDeadlineMs) {
            return TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT;
        }
        if (!m_link->lastAttemptAcknowledged()) {
            if (!repeatable && !CComSerialLinkLayer::isRefusal(code)) {
                return code; // maybe taken: not again
            }
            continue; // the device never took it: the same request again
        }
        // Success is returned with nothing appended, so the caller must look at the marker before
        // using the answer.
        if (retryMarker) {
            *retryMarker = CComAsipMasterProtocol::e_RepeatBlock;
            return TOOL_ERROR_COM_NONE;
        }
        return code;
    }
}

void CComSerialFileTransferThread::attachLink() { m_link->moveToThread(this); }

// Qt lets an object be pushed only from the thread it lives in, so this must run in the transfer
// thread.
void CComSerialFileTransferThread::detachLink() { m_link->moveToThread(m_ownerThread); }
