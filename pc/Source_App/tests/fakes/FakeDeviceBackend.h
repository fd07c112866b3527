// A scripted device for the application management: connect, identity,
// user role, control and power answer what the test sets; every call is
// logged by name in order. connectDevice and disconnectDevice change the
// connection state and signal it as a real link does (2 on a connect, 4 on
// a disconnect of an open link); `dropOnIdentify` lets the link fail during
// the identification (state 7 signalled and the read timed out, as a serial
// link that failed three times). Status, control, power, parameter and list
// operations on the open link note an answer of the device in the answer
// clock unless their scripted result is a time-out.
#pragma once

#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComMessage.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/CComSystemData.h"
#include "testsupport/StandinBackend.h"

#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

class FakeDeviceBackend : public CStandinBackend
{
    Q_OBJECT
public:
    E_ComConnectionState getConnectionState() override { return state; }
    E_ComErrorCode connectDevice() override;
    E_ComErrorCode disconnectDevice() override;
    E_ComErrorCode readSystemData(CComSystemData* data) override;
    E_ComErrorCode getUserRole(int* role) override;
    E_ComErrorCode setUserRole(int role) override;
    E_ComErrorCode takeControl() override;
    E_ComErrorCode releaseControl() override;
    E_ComErrorCode getActiveInterface(quint8* interfaceId) override;
    E_ComErrorCode setVuvud(bool on) override;
    E_ComErrorCode readGeneratorStatus(CComGeneratorStatus* status) override;
    E_ComErrorCode readPendingMessages(int selector, CComMessageList* messages) override;
    E_ComErrorCode readParameter(const CComParamDef& definition, CComParamVal* value) override;
    E_ComErrorCode readParameterValues(const CComParamDefList& definitions, CComParamValList* values) override;
    E_ComErrorCode readLowerLimits(const CComParamDefList& definitions, CComParamValList* values) override;
    E_ComErrorCode readUpperLimits(const CComParamDefList& definitions, CComParamValList* values) override;
    E_ComErrorCode writeParameter(const CComParamVal& value) override;
    E_ComErrorCode writeParameterValues(const CComParamValList& values, CComParamValList* results) override;
    bool isFileTransferActive() override { return transferActive; }
    E_ComErrorCode updateSoftware(const QString&) override { return uploadResult; }

    struct Param {
        qint32 value = 0;
        qint32 lower = 0;
        qint32 upper = 0;
    };
    using Key = QPair<int, int>;

    E_ComConnectionState state = e_NotConnected;
    E_ComErrorCode connectResult = TOOL_ERROR_COM_NONE;
    E_ComErrorCode systemDataResult = TOOL_ERROR_COM_NONE;
    E_ComErrorCode getRoleResult = TOOL_ERROR_COM_NONE;
    E_ComErrorCode setRoleResult = TOOL_ERROR_COM_NONE;
    E_ComErrorCode controlResult = TOOL_ERROR_COM_NONE;
    E_ComErrorCode vuvudResult = TOOL_ERROR_COM_NONE;
    bool dropOnIdentify = false;
    CComSystemData system;
    int deviceRole = 0;
    bool controlHeld = false;
    bool powerOn = false;
    QStringList calls;

    QMap<Key, Param> params;
    QMap<Key, QString> texts;      // text parameters (readParameter answers them as type 95)
    quint8 activeInterface = 255;  // who holds control, as getActiveInterface answers
    bool statusBit6 = false;
    CComMessageList pending;
    bool transferActive = false;
    E_ComErrorCode uploadResult = TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
    bool reverseAnswers = false;
    bool dropLastAnswer = false;
    E_ComErrorCode statusResult = TOOL_ERROR_COM_NONE;
    E_ComErrorCode readResult = TOOL_ERROR_COM_NONE; // readParameter
    E_ComErrorCode valuesResult = TOOL_ERROR_COM_NONE;
    E_ComErrorCode lowerResult = TOOL_ERROR_COM_NONE;
    E_ComErrorCode upperResult = TOOL_ERROR_COM_NONE;
    E_ComErrorCode writeResult = TOOL_ERROR_COM_NONE;
    int throwCode = 0;
    // A slow device: each list read takes this long.
    int listReadDelayMs = 0;

private:
    // The device answered an operation that gives `result`.
    E_ComErrorCode answered(E_ComErrorCode result);
    enum class What { value, lower, upper };
    E_ComErrorCode readList(const char* name, What what, E_ComErrorCode result, const CComParamDefList& definitions,
                            CComParamValList* values);
};
