// A device for the file buttons: it connects as a link does, answers its
// identity, holds control with power off, records every call by name, and
// writes parameters as scripted. Its file transfers run in a thread of
// their own that moves the progress in steps of `stepPercent` every
// `stepMs` (a download writes `content` into the local file at the end);
// the progress and the last result are read under a lock.
#pragma once

#include "Source_Com/CComSystemData.h"
#include "testsupport/StandinBackend.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class FileButtonFakeBackend : public CStandinBackend
{
    Q_OBJECT
public:
    FileButtonFakeBackend();
    // Ends a running transfer thread first.
    ~FileButtonFakeBackend() override;

    E_ComConnectionState getConnectionState() override { return state; }
    E_ComErrorCode connectDevice() override;
    E_ComErrorCode disconnectDevice() override;
    E_ComErrorCode readSystemData(CComSystemData* data) override;
    E_ComErrorCode getUserRole(int* role) override;
    E_ComErrorCode takeControl() override;
    E_ComErrorCode releaseControl() override;
    E_ComErrorCode readGeneratorStatus(CComGeneratorStatus* status) override;
    E_ComErrorCode readPendingMessages(int selector, CComMessageList* messages) override;
    E_ComErrorCode readParameterValues(const CComParamDefList& definitions, CComParamValList* values) override;
    E_ComErrorCode readLowerLimits(const CComParamDefList& definitions, CComParamValList* values) override;
    E_ComErrorCode readUpperLimits(const CComParamDefList& definitions, CComParamValList* values) override;
    E_ComErrorCode writeParameter(const CComParamVal& value) override;

    E_ComErrorCode downloadFile(const QString& remoteName, const QString& localPath) override;
    E_ComErrorCode uploadFile(const QString& localPath, const QString& remoteName) override;
    E_ComErrorCode getFileTransferStatus(int* progress) override;
    bool isFileTransferActive() override;
    void abortFileTransfer() override;

    // --- script --------------------------------------------------------
    E_ComConnectionState state = e_NotConnected;
    CComSystemData system;
    // Start of a transfer: this result (a refusal when its low byte is set).
    E_ComErrorCode startResult = TOOL_ERROR_COM_NONE;
    // The transfer fails (progress -1, this result) once it reaches
    // `failAt` percent; -1: never.
    int failAt = -1;
    E_ComErrorCode failResult = TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT;
    // The status query answers this code (with the progress) while set.
    std::atomic<int> statusQueryResult{TOOL_ERROR_COM_NONE};
    int stepPercent = 20;
    int stepMs = 30;
    QByteArray content;
    // Result of each write by its position (1 = first); default success.
    QMap<int, E_ComErrorCode> writeResults;
    // Runs inside each write, after it was recorded (its position).
    std::function<void(int)> onWrite;

    // --- record --------------------------------------------------------
    QStringList calls;
    std::vector<CComParamVal> writes;
    QStringList transfers; // "download NAME PATH" / "upload PATH NAME"
    int uploadedBytes = 0;

private:
    void startTransfer(const QString& localPath, bool download);
    void joinTransfer();

    std::mutex m_mutex; // guards progress and result
    int m_progress = -1;
    E_ComErrorCode m_result = TOOL_ERROR_FILE_TRANSFER_NOT_ACTIVE;
    std::atomic<bool> m_abort{false};
    std::thread m_thread;
};
