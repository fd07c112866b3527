// CComAsipMaster: client of the controller's service protocol (ASIP). Holds
// what the TCP and serial links share: the codec, the user role of the
// connection, the failure counters, the communication trace, the
// pseudo-parameters (indexes from kFirstPseudoIndex on never reach the
// device; kParamTraceSwitch switches the trace) and the services. The link (open, close, one exchange,
// the file-transfer thread) comes from the subclasses.
//
// Every service runs in the caller's thread: 5122 while a file transfer runs
// (nothing is sent), argument checks, request, transceive(), a trace line
// for every exchange, decode. Results are E_ComErrorCode values; success is
// a zero low byte. A failure is never reported as success.
#pragma once

#include "Source_Com/CComCommunicationTrace.h"
#include "Source_Com/CComEvent.h"
#include "Source_Com/CComLoggedParameter.h"
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComMessage.h"
#include "Source_Com/CComSystemData.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/ComAnswerClock.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Com/ComParameterIndices.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class CComAsipMasterProtocol;
class C_ComDataLog;

class CComAsipMaster : public QObject
{
    Q_OBJECT

public:
    // Largest item byte count that travels in one request.
    static constexpr int kMaxItemBytes = 247;
    static constexpr int kFirstPseudoIndex = ::kFirstPseudoIndex;
    static constexpr int kTraceSwitchIndex = kParamTraceSwitch;

    CComAsipMaster();
    ~CComAsipMaster() override;

    // --- link (subclasses) -----------------------------------------------
    virtual void discardInput() = 0;
    virtual E_ComErrorCode startFileUpload(const QString& localPath, const QString& remoteName) = 0;
    virtual E_ComErrorCode startFileDownload(const QString& localPath, const QString& remoteName) = 0;
    // Status of the file-transfer thread; progress -1 failed or none, 0..99
    // running, 100 ended.
    virtual E_ComErrorCode fileTransferStatus(int* progress) = 0;
    // Direction of a transfer whose thread has not yet ended its run; 0
    // when none runs (a link without a transfer thread).
    virtual int fileTransferDirection() const { return 0; }
    // One exchange: request with its length byte; response = the answer
    // without its length byte. Success only when an answer arrived.
    virtual E_ComErrorCode transceive(const QByteArray& request, QByteArray& response) = 0;
    // Failed transactions of the list and status reads pass through here.
    // The base counts them in m_readFailureCount (for connection-loss
    // detection) and returns the code unchanged.
    virtual E_ComErrorCode filterLinkError(E_ComErrorCode code);
    virtual E_ComErrorCode connectToDevice() = 0;
    virtual E_ComErrorCode disconnectFromDevice() = 0;
    // Where every answered exchange is noted, this thread's and the file
    // transfer's (null: nowhere); set before the first exchange.
    virtual void setAnswerClock(ComAnswerClock* clock) { m_pAnswerClock = clock; }

    // --- parameter services ----------------------------------------------
    E_ComErrorCode readParameter(CComParamDef definition, CComParamVal* value);
    // service 1 (values), 26 (lower limits) or 27 (upper limits).
    E_ComErrorCode readParameterList(CComParamDefList definitions, CComParamValList* results, int service);
    E_ComErrorCode readLowerLimits(CComParamDefList definitions, CComParamValList* results);
    E_ComErrorCode readUpperLimits(CComParamDefList definitions, CComParamValList* results);
    E_ComErrorCode writeParameter(CComParamVal value);
    E_ComErrorCode writeParameterValues(CComParamValList values, CComParamValList* results);
    // Item bytes of a list (5 + type size; 9 for file size, 253 for vector;
    // 5000 once a pseudo-parameter is in it). Definitions of type none are
    // removed and appended to results with 4355.
    qint64 measureParameterList(CComParamDefList& definitions, CComParamValList* results);
    // The same for values; the refused values are removed by position.
    qint64 measureParameterValueList(CComParamValList& values, CComParamValList* results);

    // --- control, commands, user role ------------------------------------
    E_ComErrorCode takeControl();
    E_ComErrorCode releaseControl();
    E_ComErrorCode saveParameters();   // kParamSaveParameters = kCommandSaveParameters
    E_ComErrorCode resetErrors();      // kParamResetErrors, then its follow-up = kCommandResetErrors
    E_ComErrorCode resetParameters();  // kParamResetParameters = kCommandResetParameters
    E_ComErrorCode setVuvud(quint32 state); // kParamVuvud = low 8 bits (UNSIGNED32)
    E_ComErrorCode startSoftwareUpdate(); // kParamSoftwareUpdateCommand = kCommandStartSoftwareUpdate
    // Role the device holds for this connection (kParamUserRole); 0 on failure.
    E_ComErrorCode getUserRole(qint32* role);
    // Log-on: role request kParamRequestedRole[n], access code
    // kParamLogOnAccessCode[n] (challenge answer, the operator's password
    // kParamUserPassword, or the fixed code of role 3), then the check of
    // kParamUserRole. 268 when the device does not report the role afterwards, and
    // at once, without traffic, when the role needs an access code and the
    // access-code settings are missing.
    E_ComErrorCode setUserRole(quint32 role);

    // --- status ------------------------------------------------------------
    // Service 4 in blocks until the device's last block; bounded.
    E_ComErrorCode readPendingMessages(int selector, CComMessageList* messages);
    // Device type, software version, integration level, then the extended
    // info (else its fallback) and the additional id; each field from its own read.
    // After a read that found no answer (a time-out, a closed link) the
    // others are not sent: the first failure at once.
    E_ComErrorCode readSystemData(CComSystemData* data);
    // current * 100 / total update amount in 64 bits, clamped to 0..100.
    E_ComErrorCode getSoftwareUpdateProgress(int* percent);
    // Flags from the status byte of a fresh answer to a read of kParamDeviceType.
    E_ComErrorCode readGeneratorStatus(CComGeneratorStatus* status);
    E_ComErrorCode readParameterDataType(quint16 index, int* type);
    E_ComErrorCode getActiveInterface(quint8* interfaceNumber);

    // Most blocks a pending-message read takes before it gives up.
    static constexpr int kMaxMessageBlocks = 100;
    // Access code of role 3 (device level 1, which takes any code).
    static constexpr qint32 kRole3AccessCode = 0;

    // --- histories and logs ----------------------------------------------
    // Downloads the object into localPath and returns when the transfer has
    // ended: its result, 5121 when the transfer thread stopped without
    // ending it, 257 after the overall time-out (the transfer is aborted).
    E_ComErrorCode readDataTransferObject(const QString& remoteName, const QString& localPath);
    // "Histo.Event" as 24-byte event records, appended to the list.
    E_ComErrorCode readEventHistory(CComEventList* events);
    // kind 1 "Histo.Warn", 2 "Histo.Alarm", 3 "Histo.Info", else "Histo.Ind".
    E_ComErrorCode readMessageHistory(int kind, CComMessageList* messages);
    // "Log.CyclicParam": 32-byte headers, each followed by its value (a
    // string as length byte plus characters).
    E_ComErrorCode readCyclicParamLog(CComLoggedParameterList* entries);
    // Downloads "SoftOszi" into localPath (kept) and parses it.
    E_ComErrorCode readDataLog(const QString& localPath, C_ComDataLog* dataLog);
    // Parses a device data-log file: 4362 null log, 264 unreadable file,
    // 10500 when its size does not follow from its header and channel types
    // (nothing is read past the data).
    static E_ComErrorCode parseDataLogFile(const QString& path, C_ComDataLog* dataLog);
    static E_ComErrorCode parseDataLog(const QByteArray& data, C_ComDataLog* dataLog);
    // Test seam: pause between status polls and overall limit of the wait.
    void setTransferWait(int pollMs, int limitMs);

    // --- file transfer ---------------------------------------------------
    E_ComErrorCode uploadFile(const QString& localPath, const QString& remoteName);
    E_ComErrorCode downloadFile(const QString& remoteName, const QString& localPath);
    // Upload of the update archive (remote name "Bin.Application").
    E_ComErrorCode updateSoftware(const QString& localPath, const QString& remoteName);
    // 261 for a null progress.
    E_ComErrorCode getFileTransferStatus(int* progress);
    // A transfer is under way: its progress is 0 to 99, or its thread has
    // not yet ended (direction not 0) and still holds the link.
    bool isFileTransferActive();
    E_ComErrorCode checkFileTransferIdle();

    // --- log-on ----------------------------------------------------------
    // Answer to the device's challenge for a role (1 service, 2 factory,
    // 4 developer: the level's code from the shared access-code routine with
    // the constants of the PC's access-code settings file). Other roles give
    // 0. *ok is false when the role needs a code and the settings file is
    // missing or bad; the caller then must not start the log-on.
    qint32 calculateAccessCode(qint32 challenge, quint32 role, bool* ok = nullptr) const;
    // Whether a role can be logged on to without a settings file.
    static bool roleNeedsAccessCode(quint32 role);
    // Settings file of the access-code constants ("name = value" lines, the
    // controller's format): <home>/AppData/Local/Pulsaro_Vuvud/AccessCode.conf
    // unless set. Its contents are never logged.
    static QString accessCodeSettingsFile();
    static void setAccessCodeSettingsFile(const QString& path);
    // Level of the device session that a role maps to (3 -> 1, 0 -> 2,
    // 1 -> 3, 2 -> 4, 4 -> 5; 0 for other roles).
    static int roleToLevel(quint32 role);

    // --- pseudo-parameters -----------------------------------------------
    void writePseudoParameter(const CComParamVal& value);
    CComParamVal readPseudoParameter(const CComParamDef& value);
    // Newly allocated; the caller owns it.
    CComParamVal* createPseudoParameterValue(const CComParamDef& definition);

    CComCommunicationTrace& trace() { return m_trace; }
    quint32 getCurrentUserRole() const { return m_userRole; }
    quint8 readFailureCount() const { return m_readFailureCount; }

    // Bytes of an ASIP request (with its length byte) or answer (without)
    // that carry secret values (kParamLogOnAccessCode, kParamReferenceCode,
    // kParamInterfaceAccessCode, kParamUserPassword):
    // masked in trace lines.
    static QBitArray secretValueMask(const QByteArray& bytes, bool isRequest);

signals:
    void signalFileTransferEnd(E_ComErrorCode result);

protected:
    // Stops the running transfer when a synchronous read gives up waiting;
    // the links forward it to their transfer thread.
    virtual void abortTransferForWait() {}
    E_ComErrorCode controlAccess(bool take);
    E_ComErrorCode writeCommand(int index, qint32 value, CComVariant::E_Type type);
    E_ComErrorCode writeLogOnValue(int index, int subindex, qint32 value);
    // transceive() and the trace line with the result as information; an
    // answer is noted in the answer clock.
    E_ComErrorCode exchange(const QByteArray& request, QByteArray& response);
    static bool isPseudoIndex(int index) { return index >= kFirstPseudoIndex; }

    CComAsipMasterProtocol* m_pProtocol;
    quint32 m_userRole;
    quint8 m_readFailureCount;
    quint8 m_statusFailureCount;
    CComCommunicationTrace m_trace;
    ComAnswerClock* m_pAnswerClock = nullptr;

private:
    // Downloads the object into a temporary file and returns its bytes.
    E_ComErrorCode downloadObject(const QString& remoteName, QByteArray* bytes);

    int m_transferPollMs = 5;
    int m_transferLimitMs = 10 * 60 * 1000;
};
