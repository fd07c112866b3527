// Histories and the cyclic-parameter log of CComAsipMaster: download into a
// temporary file, wait for the end of the transfer, decode the records.
#include "Source_Com/CComAsipMaster.h"

#include "Source_Com/CComAsipMasterProtocol.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

void CComAsipMaster::setTransferWait(int pollMs, int limitMs)
{
    m_transferPollMs = pollMs < 0 ? 0 : pollMs;
    m_transferLimitMs = limitMs;
}

E_ComErrorCode CComAsipMaster::readDataTransferObject(const QString& remoteName, const QString& localPath)
{
    if (isFileTransferActive())
        return TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS;
    E_ComErrorCode result = startFileDownload(localPath, remoteName);
    if (!comIsSuccess(result))
        return result;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        int progress = 0;
        result = getFileTransferStatus(&progress);
        if (progress == 100)
            return result;
        if (static_cast<unsigned>(progress) > 99u)
            // The transfer thread stopped without ending the transfer.
            return comIsSuccess(result) ? TOOL_ERROR_FILE_TRANSFER_NOT_ACTIVE : result;
        if (!comIsSuccess(result))
            return result;
        if (timer.elapsed() > m_transferLimitMs) {
            abortTransferForWait();
            return TOOL_ERROR_ETHERNET_CONNECTION_TIMEOUT;
        }
        QThread::msleep(static_cast<unsigned long>(m_transferPollMs));
    }
}

E_ComErrorCode CComAsipMaster::downloadObject(const QString& remoteName, QByteArray* bytes)
{
    if (isFileTransferActive())
        return TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS;
    // A folder of this read only: no name shared with other reads or
    // program instances, nothing left behind.
    QTemporaryDir folder;
    if (!folder.isValid())
        return TOOL_ERROR_ETHERNET_OPEN_FILE_NOT_POSSIBLE;
    const QString path = folder.filePath(remoteName);
    const E_ComErrorCode result = readDataTransferObject(remoteName, path);
    if (!comIsSuccess(result))
        return result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return TOOL_ERROR_ETHERNET_OPEN_FILE_NOT_POSSIBLE;
    *bytes = file.readAll();
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComAsipMaster::readEventHistory(CComEventList* events)
{
    if (!events)
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    QByteArray bytes;
    E_ComErrorCode result = downloadObject(QStringLiteral("Histo.Event"), &bytes);
    if (!comIsSuccess(result))
        return result;
    if (bytes.size() % CComAsipMasterProtocol::kRecordBytes != 0)
        return TOOL_ERROR_ETHERNET_FILE_SIZE_NOT_FIT_MESSAGE;
    for (int pos = 0; pos < bytes.size(); pos += CComAsipMasterProtocol::kRecordBytes) {
        CComEvent event;
        result = m_pProtocol->parseEventRecord(bytes.mid(pos, CComAsipMasterProtocol::kRecordBytes), &event);
        if (!comIsSuccess(result))
            return result;
        events->addEvent(event);
    }
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComAsipMaster::readMessageHistory(int kind, CComMessageList* messages)
{
    if (!messages)
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    QString name = QStringLiteral("Histo.Ind");
    if (kind == e_ComHistoryAlarms)
        name = QStringLiteral("Histo.Alarm");
    else if (kind == e_ComHistoryInformation)
        name = QStringLiteral("Histo.Info");
    else if (kind == e_ComHistoryWarnings)
        name = QStringLiteral("Histo.Warn");
    QByteArray bytes;
    E_ComErrorCode result = downloadObject(name, &bytes);
    if (!comIsSuccess(result))
        return result;
    if (bytes.size() % CComAsipMasterProtocol::kRecordBytes != 0)
        return TOOL_ERROR_ETHERNET_FILE_SIZE_NOT_FIT_MESSAGE;
    for (int pos = 0; pos < bytes.size(); pos += CComAsipMasterProtocol::kRecordBytes) {
        CComMessage message;
        result = m_pProtocol->parseMessageRecord(bytes.mid(pos, CComAsipMasterProtocol::kRecordBytes), &message);
        if (!comIsSuccess(result))
            return result;
        messages->addMessage(message);
    }
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode CComAsipMaster::readCyclicParamLog(CComLoggedParameterList* entries)
{
    if (!entries)
        return TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER;
    QByteArray bytes;
    const E_ComErrorCode result = downloadObject(QStringLiteral("Log.CyclicParam"), &bytes);
    if (!comIsSuccess(result))
        return result;
    return m_pProtocol->parseParamLog(bytes, entries);
}
