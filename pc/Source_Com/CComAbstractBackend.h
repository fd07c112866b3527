// CComAbstractBackend: the one interface through which the PC program talks
// to a device.
//
// Common rules of the device operations (each returns an E_ComErrorCode; a
// result is a success when its low eight bits are zero):
//  - 5 when getConnectionState() is not 2 (connected);
//  - 8 where the backend's protocol has no such operation;
//  - null result pointers and empty input lists are refused without device
//    traffic (254 null value pointer, 4 null result list, 6 empty list);
//  - while a file transfer runs, 5122 for other services and 266 for a
//    second transfer.
// Operations run synchronously in the caller's thread; changes of the link
// arrive through signalConnStateChanged. The backend's links note every
// answer of the device in answerClock(), also those of a file transfer's
// thread; an operation answered without an exchange notes nothing.
#pragma once

#include "Source_Com/CComEvent.h"
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComLoggedParameter.h"
#include "Source_Com/CComMessage.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/CComSystemData.h"
#include "Source_Com/ComAnswerClock.h"
#include "Source_Com/ComErrorCodes.h"

#include <QObject>
#include <QString>

class C_ComDataLog;
class CAppStorageSwVersion;

class CComAbstractBackend : public QObject
{
    Q_OBJECT
public:
    // Of type int: a state number the backend does not know (a peer's, a
    // newer one) is a value the enumeration can hold, not undefined.
    enum E_ComConnectionState : int {
        e_HostLookup = 0,
        e_Connecting = 1,
        e_Connected = 2,     // the only state in which device operations run
        e_Closing = 3,
        e_NotConnected = 4,
        e_Disconnected = 5,  // serial link closed; treated like 4
        e_ConnectionLost = 6,
        e_LinkFailing = 7    // third failed serial transaction in a row
    };
    Q_ENUM(E_ComConnectionState)

    CComAbstractBackend();
    ~CComAbstractBackend() override;

    virtual E_ComConnectionState getConnectionState() = 0;
    // Role held by the device for this connection (0, 1, 2, 4).
    virtual E_ComErrorCode getUserRole(int* role) = 0;
    // Stores the role in m_userRole first, whatever the result.
    virtual E_ComErrorCode setUserRole(int role) = 0;
    virtual E_ComErrorCode connectDevice() = 0;
    virtual E_ComErrorCode disconnectDevice() = 0;
    virtual E_ComErrorCode readParameter(const CComParamDef& definition, CComParamVal* value) = 0;
    virtual E_ComErrorCode readParameterValues(const CComParamDefList& definitions, CComParamValList* values) = 0;
    virtual E_ComErrorCode readLowerLimits(const CComParamDefList& definitions, CComParamValList* values) = 0;
    virtual E_ComErrorCode readUpperLimits(const CComParamDefList& definitions, CComParamValList* values) = 0;
    virtual E_ComErrorCode writeParameter(const CComParamVal& value) = 0;
    virtual E_ComErrorCode writeParameterValues(const CComParamValList& values, CComParamValList* results) = 0;
    virtual E_ComErrorCode takeControl() = 0;
    virtual E_ComErrorCode releaseControl() = 0;
    virtual E_ComErrorCode getActiveInterface(quint8* interfaceId) = 0;
    virtual E_ComErrorCode readGeneratorStatus(CComGeneratorStatus* status) = 0;
    virtual E_ComErrorCode readSystemData(CComSystemData* data) = 0;
    virtual E_ComErrorCode downloadFile(const QString& remoteName, const QString& localPath) = 0;
    virtual E_ComErrorCode uploadFile(const QString& localPath, const QString& remoteName) = 0;
    virtual E_ComErrorCode updateSoftware(const QString& localPath) = 0;
    // Progress in percent: 0..99 running, 100 finished, -1 none or failed.
    virtual E_ComErrorCode getFileTransferStatus(int* progress) = 0;
    // Does nothing unless a backend overrides it.
    virtual void abortFileTransfer();
    // False unless a backend overrides it.
    virtual bool isFileTransferActive();
    // 0: the link's own waits and attempts. Otherwise every exchange is sent
    // once and waits at most `milliseconds` for its answer: the look for a
    // device that has not answered for long. Ignored by a backend that does
    // not override it.
    virtual void setShortWait(int milliseconds);
    // How long the device may leave the poll unanswered before it counts as
    // silent, in ms, for a link whose exchanges end sooner than the
    // program's own bound allows for; 0 (unless a backend overrides it):
    // the program's own bound.
    virtual int noAnswerLimitMs();
    virtual E_ComErrorCode startSoftwareUpdate() = 0;
    virtual E_ComErrorCode getSoftwareUpdateProgress(int* percent) = 0;
    virtual E_ComErrorCode setVuvud(bool on) = 0;
    virtual E_ComErrorCode writeCommandValue(quint8 value) = 0;
    virtual E_ComErrorCode resetParameters() = 0;
    virtual E_ComErrorCode saveParameters() = 0;
    virtual E_ComErrorCode readPendingMessages(int selector, CComMessageList* messages) = 0;
    // kind: one of E_ComMessageHistory
    virtual E_ComErrorCode readMessageHistory(int kind, CComMessageList* messages) = 0;
    virtual E_ComErrorCode readEventHistory(CComEventList* events) = 0;
    virtual E_ComErrorCode readDataLog(const QString& localPath, C_ComDataLog* log) = 0;
    virtual E_ComErrorCode readCyclicParamLog(CComLoggedParameterList* log) = 0;
    virtual E_ComErrorCode resetErrors() = 0;

    // "0x" and at least four lower-case hexadecimal digits (26 -> 0x001a).
    static QString toHexText(int value);
    // Reads one lower (or upper) limit through readLowerLimits /
    // readUpperLimits; on success *value becomes the answer's first entry
    // (every field), on failure it stays as it was.
    E_ComErrorCode readParameterLimit(const CComParamDef& definition, CComParamVal* value, bool lower);

    int getUserRoleField() const { return m_userRole; }

    // When the device last answered one of this backend's exchanges.
    ComAnswerClock& answerClock() { return m_answerClock; }

signals:
    void signalConnStateChanged(CComAbstractBackend::E_ComConnectionState state);
    void signalFileTransferEnd(E_ComErrorCode result);

public slots:
    // The visualisation data of the selected software version; nothing here.
    virtual void slotSetVisuData(CAppStorageSwVersion* data);

protected:
    int m_userRole;

private:
    ComAnswerClock m_answerClock;
};

Q_DECLARE_METATYPE(CComAbstractBackend::E_ComConnectionState)
