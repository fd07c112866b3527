/*
 * Runs single exchanges and file transfers over one serial link layer, which the master creates,
 * lends to the transfer thread and frees. The configuration is stored first and takes effect when
 * connectToDevice opens the port. State changes leave through one signal that has two sources:
 * those relayed from the link layer, and those emitted here on connect, on disconnect and after
 * repeated failures. The failure count lives on between calls of filterLinkError.
 */
#include "Source_Com/CComAsipSerialMaster.h"

#include "Source_Com/CComAsipMasterProtocol.h"
#include "Source_Com/CComSerialFileTransferThread.h"
#include "Source_Com/ComErrorReport.h"

#include <QThread>

namespace {
// The program's code for a signal connection that failed.
constexpr int kConnectionFailedCode = 20707;
}

CComAsipSerialMaster::CComAsipSerialMaster()
    : m_pConfiguration(new CComInterfaceSerialConfiguration())
    , m_pLinkLayer(new CComSerialLinkLayer(*m_pConfiguration))
    , m_pFileTransferThread(nullptr)
{
    m_pFileTransferThread = new CComSerialFileTransferThread(QThread::currentThread(), m_pLinkLayer);
    // The matcher decides whether an answer belongs to the request just sent. The callback writes
    // a dropped answer to the trace together with that request; it captures this, so the link
    // layer must not outlive the master.
    m_pLinkLayer->setAnswerMatcher(&CComAsipMasterProtocol::answerMatchesRequest,
                                   [this](const QByteArray& request, const QByteArray& answer) {
                                       m_trace.traceTransaction(request, answer,
                                                                QStringLiteral("dropped: the answer of another request"));
                                   });
    const bool relayed = connect(m_pLinkLayer, &CComSerialLinkLayer::signalConnStateChanged, this,
                                 &CComAsipSerialMaster::signalConnStateChanged);
    // A failed relay is only reported. Construction goes on, and the states emitted by the master
    // itself still go out.
    if (!relayed) {
        comReportError(QStringLiteral("Source_Com\\CComAsipSerialMaster"), QStringLiteral("CComAsipSerialMaster"), 34,
                       kConnectionFailedCode, QString());
    }
    // The end of every transfer reaches the backend, failures included.
    connect(m_pFileTransferThread, &CComAsipFileTransferThread_Abstr::signalFileTransferEnd, this,
            &CComAsipMaster::signalFileTransferEnd);
}

CComAsipSerialMaster::~CComAsipSerialMaster()
{
    m_pFileTransferThread->abortFileTransfer();
    // The thread works on the borrowed link layer, so it must have ended before the port is closed
    // and the link layer freed below.
    m_pFileTransferThread->waitForEnd();
    if (m_pLinkLayer->isOpen()) {
        m_pLinkLayer->close();
    }
    delete m_pFileTransferThread;
    delete m_pConfiguration;
    delete m_pLinkLayer;
}

E_ComErrorCode CComAsipSerialMaster::setInterfaceConfiguration(const CComInterfaceSerialConfiguration& configuration)
{
    *m_pConfiguration = configuration;
    m_pLinkLayer->setIfConfig(configuration);
    return TOOL_ERROR_COM_NONE;
}

// Tells only that the port is open, not that a device answers on it.
bool CComAsipSerialMaster::isConnected() const { return m_pLinkLayer->isOpen(); }

void CComAsipSerialMaster::discardInput() { m_pLinkLayer->discardPendingInput(); }

E_ComErrorCode CComAsipSerialMaster::startFileUpload(const QString& localPath, const QString& remoteName)
{
    return m_pFileTransferThread->selectWrite(localPath, remoteName);
}

E_ComErrorCode CComAsipSerialMaster::startFileDownload(const QString& localPath, const QString& remoteName)
{
    // The arguments change places here: selectRead takes the source first, which for a download is
    // the remote name.
    return m_pFileTransferThread->selectRead(remoteName, localPath);
}

int CComAsipSerialMaster::fileTransferDirection() const
{
    return m_pFileTransferThread ? m_pFileTransferThread->transferDirection() : 0;
}

E_ComErrorCode CComAsipSerialMaster::fileTransferStatus(int* progress)
{
    return m_pFileTransferThread->fileTransferStatus(progress);
}

void CComAsipSerialMaster::abortFileTransfer()
{
    if (m_pFileTransferThread) {
        m_pFileTransferThread->abortFileTransfer();
    }
}

void CComAsipSerialMaster::setShortWait(int milliseconds) { m_pLinkLayer->setShortWait(milliseconds); }

E_ComErrorCode CComAsipSerialMaster::transceive(const QByteArray& request, QByteArray& response)
{
    return m_pLinkLayer->transceive(&request, &response, CComSerialLinkLayer::e_pk_asip);
}

E_ComErrorCode CComAsipSerialMaster::filterLinkError(E_ComErrorCode code)
{
    // These codes return early. Only a success resets the count; a busy, waiting or aborted
    // exchange leaves it as it was, so failures before and after it still count as one row.
    if (comIsSuccess(code) || code == TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS || code == TOOL_ERROR_COM_WAITING_FOR_ANSWER ||
        code == TOOL_ERROR_COM_EXCHANGE_ABORTED) {
        // busy, or not sent, or ended by the program: no failure of the link
        if (comIsSuccess(code))
            m_statusFailureCount = 0;
        return code;
    }
    // Stops at 255, which is still above the limit, so a long row of failures keeps being
    // announced.
    if (m_statusFailureCount < 255) {
        ++m_statusFailureCount;
    }
    // With the limit of 3, failures one and two stay silent, the third emits e_sc_timeout, and so
    // does each further one until a success sets the count back to 0. The port is not closed here.
    if (m_statusFailureCount >= kFailuresUntilLost) {
        emit signalConnStateChanged(CComSerialLinkLayer::e_sc_timeout);
    }
    return code;
}

E_ComErrorCode CComAsipSerialMaster::connectToDevice()
{
    if (!m_pConfiguration) {
        return TOOL_ERROR_ETHERNET_NO_INTERFACE_CONFIGURATION;
    }
    // The link layer takes a new configuration only when it opens, so an open port has to be
    // closed first for changed settings to apply.
    if (m_pLinkLayer->isOpen()) {
        m_pLinkLayer->close();
    }
    if (!m_pLinkLayer->open(QIODevice::NotOpen)) {
        return TOOL_ERROR_SERIAL_CONNECTION_FAILED;
    }
    emit signalConnStateChanged(CComSerialLinkLayer::e_sc_connected);
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComAsipSerialMaster::disconnectFromDevice()
{
    m_pLinkLayer->close();
    // The port itself is asked whether the close worked; if it is still open, no disconnected
    // state is announced.
    if (m_pLinkLayer->isOpen()) {
        return TOOL_ERROR_SERIAL_DISCONNECT_FAILED;
    }
    emit signalConnStateChanged(CComSerialLinkLayer::e_sc_disconnected);
    return TOOL_ERROR_COM_NONE;
}

void CComAsipSerialMaster::setAnswerClock(ComAnswerClock* clock)
{
    CComAsipMaster::setAnswerClock(clock);
    m_pLinkLayer->setAnswerClock(clock);
}
