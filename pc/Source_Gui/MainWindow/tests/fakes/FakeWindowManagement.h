// Stand-in application management for the main window's tests: every signal
// and slot the window's wiring names, with the same signatures as the
// management's. Slots record what reached them (and in which thread).
// FakeWindowManagementBase lacks slotSetVuvud(bool), so that one row of the
// static wiring fails.
#pragma once

#include "Source_App/CAppConnectionSettings.h"
#include "Source_App/CAppDynTabRequests.h"
#include "Source_App/CAppFileInformation.h"
#include "Source_App/CAppParamVal.h"
#include "Source_App/CAppProgressInformation.h"
#include "Source_App/CAppUpdateSWCatalog.h"
#include "Source_Com/CComDeviceIdentification.h"
#include "Source_Com/CComEvent.h"
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComMessage.h"
#include "Source_Com/CComParamDef.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Gui/CAppStateDescriptor.h"
#include "Source_Gui/GuiUserRoles.h"

#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QThread>

// Holds everything that reached it so that a test can look back at it: parameters passed to a few
// slots are kept, and the other slots leave only their short name in one call list. The signals
// are declared but not emitted here, so a test emits them itself to play the management's part.
// The role and software update fields work the other way: a test sets them, and the invokable
// readers hand them to the window as the device's answers. The derived class adds the single slot
// that completes the wiring.
class CComAbstractBackend;
class CAppStorageSwVersion;

class FakeWindowManagementBase : public QObject
{
    Q_OBJECT
public:
    // In order of arrival, duplicates included; each entry has a matching "state" in calls.
    QList<CAppStateDescriptor> requests;
    CAppConnectionSettings settings;
    // The only trace of slotSetConnectionSettings(), which does not go through record(): neither
    // calls nor lastThread changes when settings arrive. A second delivery overwrites settings and
    // raises this to 2.
    int settingsReceived = 0;
    // The slots that ran, by name, and the thread of the last one.
    QStringList calls;
    // Null until a slot has gone through record().
    QThread* lastThread = nullptr;
    // What the device reports of its software update (read on connect).
    int softwareUpdateState = 0;
    quint32 softwareUpdateTotal = 0;
    // Q_INVOKABLE puts the reader into the meta-object, so that it can be called by name with
    // QMetaObject::invokeMethod.
    Q_INVOKABLE int readSoftwareUpdateState() { return softwareUpdateState; }
    Q_INVOKABLE quint32 readSoftwareUpdateTotalAmount() { return softwareUpdateTotal; }
    // The user role the device reports, and whether it takes a new one.
    int deviceRole = 0;
    // Set to false, the device refuses: the request is still listed in rolesSentToDevice, but
    // deviceRole keeps its old value.
    bool deviceTakesRole = true;
    QList<int> rolesSentToDevice;
    Q_INVOKABLE int getCurrentUserRoleFromGenerator() { return deviceRole; }
    // Connections made to one of the signals, e.g.
    // SIGNAL(signalBackendChanged(CComAbstractBackend*)).
    int receiverCount(const char* signal) const { return receivers(signal); }

signals:
    // A connection made with SIGNAL() and SLOT() is matched by the text of the signature when the
    // program runs, not by the compiler. A parameter type changed here therefore still builds, and
    // only the connect call fails.
    void signalStateChanged(CAppStateDescriptor state);
    void signalBackendChanged(CComAbstractBackend* backend);
    void signalDisableCurrentTabWidget();
    void signalSendProgressBarValue(CAppProgressInformation progress);
    void signalSetDeviceId(CComDeviceInfo info);
    void signalSendVersionDevice(CAppUpdateSWCatalog catalog);
    void signalSendVersionUpdate(CAppUpdateSWCatalog catalog);
    void signalShowMessageList(CComMessageList messages);
    void signalNewParameterInformation(CAppParamValList values);
    void signalShowMessageHistory(CComMessageList messages);
    void signalShowEventLog(CComEventList events);
    void signalParameterConfigurationSaved(const QString& path);
    void signalParameterConfigurationLoaded(const QString& path, int values);
    void signalReceivedParameterList(CComParamValList values, QObject* requester, int additionalParameter);
    void signalReqAllDynTabs();
    void signalShowDeviceStatus(CAppParamVal value);
    void signalDeviceStatus(CComGeneratorStatus status);
    void signalGeneratorAnswering(bool answering, QDateTime lastAnswer);
    void signalCommandNotSent(int code, QString notice);
    void signalCheckResponseParam(CAppParamVal value);
    void signalGetParamLimits(CAppParamValList limits);
    void signalStartWriteParam(bool noErr);
    void signalStartSaveParam(qint32 total, bool noErr);
    void signalEndSaveParam(bool noErr);
    void signalSaveParamList(CAppParamValList values);

public slots:
    void slotSetStateApplication(CAppStateDescriptor request) { requests.append(request); record("state"); }
    // Keeps the latest settings only.
    void slotSetConnectionSettings(CAppConnectionSettings s) { settings = s; ++settingsReceived; }
    void slotSetInterfaceActive(bool) { record("interfaceActive"); }
    void slotSetFileInformationSoftwareUpdate(CAppFileInformation) { record("fileInformation"); }
    void slotSendRequestMessageHistory() { record("messageHistory"); }
    void slotResetCurrentMessages() { record("resetMessages"); }
    void slotSendRequestEventLog() { record("eventLog"); }
    void slotGetParameters(CComParamDefList, int) { record("getParameters"); }
    // The list is neither read nor deleted here; a test that passes one remains its owner.
    void slotSaveMessageListToCsvFile(QFileInfo, CComMessageList*) { record("saveMessages"); }
    void slotSaveEventListToCsvFile(QFileInfo, CComEventList*) { record("saveEvents"); }
    void slotSaveParamOfDynTabs(QList<CAppDynTabRequests*>) { record("saveDynTabs"); }
    void slotRegisterDeviceStatusParameter(CAppParamVal) { record("deviceStatusParameter"); }
    void slotSendParameterValue(CAppParamVal) { record("sendValue"); }
    void slotCheckParameterValue(CAppParamVal) { record("checkValue"); }
    void slotUploadFileToDevice(QFileInfo) { record("upload"); }
    void slotLoadFileFromDevice(QFileInfo) { record("download"); }
    // Leaves the int untouched, so the caller sees the value it had put there before the call.
    void slotGetFileTransferProgressValue(int*) { record("progress"); }
    void slotRegisterParameterValues(CAppParamValList) { record("values"); }
    void slotRegisterParameterUpperLimitsOnce(CAppParamValList) { record("upperOnce"); }
    void slotRegisterParameterUpperLimitsCyclic(CAppParamValList) { record("upperCyclic"); }
    void slotRegisterParameterLowerLimitsOnce(CAppParamValList) { record("lowerOnce"); }
    void slotRegisterParameterLowerLimitsCyclic(CAppParamValList) { record("lowerCyclic"); }
    void slotReqSaveAllParams() { record("saveAll"); }
    void slotReqWriteParams() { record("writeParams"); }
    void slotReqParamLimits(CAppParamValList) { record("limits"); }
    void slotSaveParameterConfiguration(CAppStorageSwVersion*) { record("saveConfiguration"); }
    void slotLoadParameterConfiguration() { record("loadConfiguration"); }
    void slotSetSelectedDevInfo(CComDeviceInfo) { record("selectedDevice"); }
    // Returns the device's answer and follows it in deviceRole. With deviceRole 0 and
    // deviceTakesRole false, a request leaves 0 in place, appends the role to rolesSentToDevice
    // and returns false. It does not call record(), so calls stays as it was.
    bool slotChangeUserRoleInDevice(E_UserRole role)
    {
        // Noted before the decision, so that refused requests are listed too.
        rolesSentToDevice.append(role);
        if (deviceTakesRole)
            deviceRole = role;
        return deviceTakesRole;
    }

protected:
    // Runs in the thread that executes the slot, so lastThread tells a queued call into the
    // object's own thread from a direct call in the sender's. There is no lock: read calls and
    // lastThread once the slot's thread has finished with them.
    void record(const char* name)
    {
        calls.append(QString::fromLatin1(name));
        lastThread = QThread::currentThread();
    }
};

// Needs its own Q_OBJECT: without it the added slot would be missing from the meta-object, and a
// connection by name would fail just as it does with the base.
class FakeWindowManagement : public FakeWindowManagementBase
{
    Q_OBJECT
public slots:
    void slotSetVuvud(bool) { record("vuvud"); }
};
