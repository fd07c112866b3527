/*
 * Plays a device from public script fields and records what it was asked, so a test can steer each
 * answer and check the calls afterwards. Commands are answered at once in the caller's thread,
 * while a file transfer runs in one worker thread that shares progress, result and an abort flag
 * with the callers. A transfer goes from a start call through status queries to progress 100 or
 * -1, and a new one is refused while the last is still active.
 */
#include "fakes/FileButtonFakeBackend.h"

#include "Source_Com/CComGeneratorStatus.h"

#include <QFile>

#include <chrono>

FileButtonFakeBackend::FileButtonFakeBackend()
{
    system.deviceType = 5;
    system.integrationLevel = 2;
}

FileButtonFakeBackend::~FileButtonFakeBackend()
{
    // The flag must be set before the join, or the destructor would wait for the whole transfer.
    // Destroying a std::thread that is still joinable would end the program.
    m_abort = true;
    joinTransfer();
}

E_ComErrorCode FileButtonFakeBackend::connectDevice()
{
    calls << "connectDevice";
    state = e_Connected;
    emit signalConnStateChanged(state);
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode FileButtonFakeBackend::disconnectDevice()
{
    calls << "disconnectDevice";
    // A disconnect without a connection is still recorded but emits no state change.
    if (state == e_Connected) {
        state = e_NotConnected;
        emit signalConnStateChanged(state);
    }
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode FileButtonFakeBackend::readSystemData(CComSystemData* data)
{
    calls << "readSystemData";
    *data = system;
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode FileButtonFakeBackend::getUserRole(int* role)
{
    *role = 2;
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode FileButtonFakeBackend::takeControl() { return TOOL_ERROR_COM_NONE; }

E_ComErrorCode FileButtonFakeBackend::releaseControl() { return TOOL_ERROR_COM_NONE; }

E_ComErrorCode FileButtonFakeBackend::readGeneratorStatus(CComGeneratorStatus* status)
{
    calls << "readGeneratorStatus";
    status->setControlActive(true);
    status->setVuvudOn(false);
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode FileButtonFakeBackend::readPendingMessages(int, CComMessageList*) { return TOOL_ERROR_COM_NONE; }

E_ComErrorCode FileButtonFakeBackend::readParameterValues(const CComParamDefList& definitions,
                                                          CComParamValList* values)
{
    calls << "readParameterValues";
    for (const CComParamDef& definition : definitions) {
        CComParamVal value(definition);
        // Each parameter reads as its own id, so a test can tell from the value which one was
        // asked: id 20 reads 20.
        value.setValue(CComVariant(qint32(definition.getId()), definition.getDataType()));
        values->append(value);
    }
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode FileButtonFakeBackend::readLowerLimits(const CComParamDefList& definitions, CComParamValList* values)
{
    calls << "readLowerLimits";
    for (const CComParamDef& definition : definitions)
        values->append(CComParamVal(definition));
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode FileButtonFakeBackend::readUpperLimits(const CComParamDefList& definitions, CComParamValList* values)
{
    calls << "readUpperLimits";
    for (const CComParamDef& definition : definitions)
        values->append(CComParamVal(definition));
    return TOOL_ERROR_COM_NONE;
}

E_ComErrorCode FileButtonFakeBackend::writeParameter(const CComParamVal& value)
{
    calls << "writeParameter";
    writes.push_back(value);
    // The write is already recorded here, so positions start at 1, as the keys of writeResults do.
    const int position = static_cast<int>(writes.size());
    if (onWrite)
        onWrite(position);
    return writeResults.value(position, TOOL_ERROR_COM_NONE);
}

E_ComErrorCode FileButtonFakeBackend::downloadFile(const QString& remoteName, const QString& localPath)
{
    transfers << QStringLiteral("download %1 %2").arg(remoteName, localPath);
    // A scripted refusal is recorded in transfers too, but starts no thread and leaves the
    // progress as it was.
    if (!comIsSuccess(startResult))
        return startResult;
    if (isFileTransferActive())
        return TOOL_ERROR_ETHERNET_FILE_TRANSFER_IN_PROGRESS;
    startTransfer(localPath, true);
    return startResult;
}

E_ComErrorCode FileButtonFakeBackend::uploadFile(const QString& localPath, const QString& remoteName)
{
    transfers << QStringLiteral("upload %1 %2").arg(localPath, remoteName);
    if (!comIsSuccess(startResult))
        return startResult;
    if (isFileTransferActive())
        return TOOL_ERROR_ETHERNET_FILE_TRANSFER_IN_PROGRESS;
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        return TOOL_ERROR_ETHERNET_FILE_DOES_NOT_EXISTS;
    // Only the size of the local file is kept; its content is not read.
    uploadedBytes = static_cast<int>(file.size());
    startTransfer(localPath, false);
    return startResult;
}

void FileButtonFakeBackend::startTransfer(const QString& localPath, bool download)
{
    // A finished thread stays joinable until it is joined, and assigning a new one over it would
    // end the program.
    joinTransfer();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Progress 0 is set before the thread starts, so the transfer counts as active as soon as
        // the start call returns.
        m_progress = 0;
        m_result = TOOL_ERROR_COM_NONE;
    }
    m_abort = false;
    // The thread works on copies of the script, so a test may change these fields for the next
    // transfer while this one runs.
    const int step = stepPercent;
    const int pause = stepMs;
    const int failAtPercent = failAt;
    const E_ComErrorCode failure = failResult;
    const QByteArray bytes = content;
    m_thread = std::thread([this, localPath, download, step, pause, failAtPercent, failure, bytes] {
        // With the defaults of 20 percent and 30 ms the progress reads 20, 40, 60, 80 and then
        // 100, after at least 150 ms.
        for (int percent = step; !m_abort; percent += step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            std::lock_guard<std::mutex> lock(m_mutex);
            // Failure is tested on whole steps and before completion: failAt 50 with steps of 20
            // fails at 60, and failAt 100 fails without writing the file.
            if (failAtPercent >= 0 && percent >= failAtPercent) {
                m_progress = -1;
                m_result = failure;
                return;
            }
            if (percent >= 100) {
                // The file is written and closed before the progress becomes 100, both under the
                // lock, so whoever reads 100 does not meet a half-written download.
                if (download) {
                    QFile file(localPath);
                    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                        file.write(bytes);
                }
                m_progress = 100;
                return;
            }
            m_progress = percent;
        }
        // Reached only after an abort, since success and scripted failure return inside the loop.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_progress = -1;
        m_result = TOOL_ERROR_FILE_TRANSFER_NOT_ACTIVE;
    });
}

void FileButtonFakeBackend::joinTransfer()
{
    if (m_thread.joinable())
        m_thread.join();
}

E_ComErrorCode FileButtonFakeBackend::getFileTransferStatus(int* progress)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    *progress = m_progress;
    // The progress is filled in even when the query itself is scripted to fail.
    const int query = statusQueryResult;
    if (!comIsSuccess(query))
        return static_cast<E_ComErrorCode>(query);
    return m_result;
}

bool FileButtonFakeBackend::isFileTransferActive()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Both -1 (failed, aborted or never started) and 100 (done) count as inactive.
    return m_progress >= 0 && m_progress <= 99;
}

// Returns without waiting; the thread sees the flag at its next loop check, so the transfer may
// stay active for up to one more step.
void FileButtonFakeBackend::abortFileTransfer() { m_abort = true; }
