// CAppSoftwareUpdate: the software update of the connected generator from
// the PC. Its one entry point, changeStateLayerFourSoftwareUpdate, carries
// out the requested layer-four value (801..822), writes the resulting value
// into the application's current state and announces it:
//   801, 803, 805, 806, 808..811, 820, 822 are confirmed as they are;
//   802 reads the device's versions first (an end request of a running
//       update, too);
//   804 unpacks the chosen archive (CAppThreadFileCheck) and compares its
//       update definition with the device's versions: 806 newer, 809
//       older, 810 the same, 808 not usable (no definition, unreadable, no
//       device versions, a level that is no number, a system id the archive
//       does not serve);
//   807 runs the update: upload, wait for the device, start of the
//       component update, progress records (signalSendProgressBarValue)
//       until 54 (failed), 55 (done) or 57 (connection lost), and then
//       until the user's 802 ends the run. An 802 (or a lost connection)
//       while the archive is still being uploaded aborts the backend's
//       transfer first; the user's cancel is reported once (20502) and
//       the run ends without an end record. Refused with 822 without control
//       and 820 with the output on, and answered 808 unless the last check
//       of this very archive was accepted (806, or 809/810 confirmed by
//       806) since the last reset, selection, check, failure or error.
// Any other value resets layer one and is reported (20715).
//
// Every wait of the run pauses (the GUI keeps turning) and every poll loop
// ends on the user's end request, a backend error, a lost connection or its
// time limit (Limits): the run then ends in 54 or 57. After the upload
// the device's "waiting for the archive" (2) counts as "not yet" for up to
// 5 s; a busy answer to the upload (66: an earlier archive is still being
// checked) is asked again within the upload's limit.
//
// What the update needs of the application management goes through
// CAppSoftwareUpdateServices: the management's own adapter by default, a
// scripted stand-in in tests. The update definition file is read by the
// reader that the description package installs (setUpdateFileReader).
//
// GUI thread only; the management owns the one object.
#pragma once

#include "Source_App/CAppFileInformation.h"
#include "Source_App/CAppProgressInformation.h"
#include "Source_App/CAppUpdateSWCatalog.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Gui/CAppStateDescriptor.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class CAppManagement;
class CAppThreadFileCheck;
class CComGeneratorStatus;
class CTimeMeasurement;

// The management's operations that the software update uses.
class CAppSoftwareUpdateServices
{
public:
    virtual ~CAppSoftwareUpdateServices() = default;
    // Reads the device's versions into the management's catalogue.
    virtual void getSystemDataBackend() = 0;
    // The management's catalogue of the device's versions; null before the
    // first successful read.
    virtual CAppUpdateSWCatalog* deviceCatalog() = 0;
    virtual E_ComErrorCode readGeneratorStatus(CComGeneratorStatus* status) = 0;
    // The device's update state (parameter 22); 57 when not connected.
    virtual int readSoftwareUpdateState() = 0;
    // Writes the update command (parameter 21).
    virtual void writeUpdateCommand(quint8 command) = 0;
    virtual E_ComErrorCode startUploadSoftwareUpdate() = 0;
    virtual E_ComErrorCode getDownloadProgressValue(int* progress) = 0;
    // Ends a running upload of the archive through the backend's transfer
    // abort and waits until the transfer has ended.
    virtual void abortUpload() = 0;
    virtual void startSoftwareUpdate() = 0;
    virtual E_ComErrorCode getUpdateProgressValue(int* progress) = 0;
    // Parameter 30; -1 when it cannot be read.
    virtual int readComponentNumber() = 0;
    // Layer one of the current state is "connected".
    virtual bool isConnected() = 0;
    // Hands a request to the management (the reset of an invalid value).
    virtual void requestState(const CAppStateDescriptor& state) = 0;
};

class CAppSoftwareUpdate : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFirstState = 801;
    static constexpr int kLastState = 822;

    enum E_State : int {
        e_swu_Reset = 801,
        e_swu_Ready = 802,
        e_swu_SelectFile = 803,
        e_swu_CheckFile = 804,
        e_swu_Reserved = 805,
        e_swu_UpdatePossible = 806,
        e_swu_Updating = 807,
        e_swu_FileCheckFailed = 808,
        e_swu_Downgrade = 809,
        e_swu_SameVersion = 810,
        e_swu_Error = 811,
        e_swu_VuvudOn = 820,
        e_swu_NoControl = 822
    };

    // Device update states (parameter 22).
    enum E_DeviceState : int {
        e_ds_Waiting = 0,
        e_ds_WaitFirmware = 2,
        e_ds_SafeMode = 5,
        e_ds_Finished = 7,
        e_ds_Busy = 8,
        e_ds_WaitUserCommand = 9,
        e_ds_NotConnected = 57
    };

    // The update command that leaves the safe mode (to parameter 21).
    static constexpr quint8 kSafeModeCommand = 4;
    // The device's answer while it still checks an earlier archive.
    static constexpr quint8 kBusyAnswer = 66;

    // Pauses and time limits of the update run, in ms.
    struct Limits {
        int preCheckPauseMs = 100;
        int uploadPollMs = 100;
        int readyPollMs = 200;
        int updatePollMs = 500;
        int preCheckLimitMs = 30000;
        int busyUploadLimitMs = 30000;
        // The upload ends when its progress stands still this long.
        int uploadStallLimitMs = 60000;
        // After the upload: "waiting for the archive" counts as not yet.
        int waitFirmwareGraceMs = 5000;
        int readyLimitMs = 180000;
        int componentUpdateLimitMs = 1800000;
    };

    // Reads the update definition file: a new catalogue (the caller owns
    // it), or null when the file is not a usable definition.
    using UpdateFileReader = std::function<CAppUpdateSWCatalog*(const QString& path)>;
    // Installed once by the package that holds the reader.
    static void setUpdateFileReader(UpdateFileReader reader);
    static bool hasUpdateFileReader();

    // Works through the management; restores the remembered update folder.
    explicit CAppSoftwareUpdate(CAppManagement* management);
    // Works through `services` (not owned).
    explicit CAppSoftwareUpdate(CAppSoftwareUpdateServices* services);
    ~CAppSoftwareUpdate() override;

    // Carries out the layer-four value of `requested` (see above). `catalog`
    // is the management's catalogue of the device's versions (may be null;
    // the services' one is taken after the check's read).
    void changeStateLayerFourSoftwareUpdate(CAppStateDescriptor* requested, CAppStateDescriptor* actual,
                                            CAppUpdateSWCatalog* deviceCatalog);

    void setFileInformation(const CAppFileInformation& information);
    CAppFileInformation getFileInformation() const { return m_fileInformation; }
    // The remembered update folder (the update file path's start).
    QString updatePath() const { return m_fileInformation.getUpdateFilePath(); }

    // Unpacks and checks the archive against `deviceCatalog`: 806, 808, 809
    // or 810. A failed unpacking is reported and gives 808.
    int checkUpdateFile(const CAppUpdateSWCatalog* deviceCatalog);
    // Runs the unpack thread to its end; false (reported) when it failed.
    bool unpackUpdateFile();
    // True when an entry of exactly `name` lies directly in `folder`.
    static bool containsFile(const QString& folder, const QString& name);
    // Deletes `folder` with its content; only the unpack folder or a folder
    // inside it (CException 20739 for any other path, nothing deleted),
    // 20739/20740 for an entry that cannot be removed.
    void removeDirWithContent(const QString& folder);
    void restoreUpdateFolder();
    void storeUpdateFolder();

    // The archive whose check was last accepted ("" when none).
    QString acceptedArchive() const { return m_acceptedArchive; }

    void setLimits(const Limits& limits) { m_limits = limits; }
    Limits limits() const { return m_limits; }

signals:
    void signalStateChanged(CAppStateDescriptor state);
    void signalSendVersionDevice(CAppUpdateSWCatalog catalog);
    void signalSendProgressBarValue(CAppProgressInformation progress);
    void signalSendVersionUpdate(CAppUpdateSWCatalog catalog);

private:
    void confirm(CAppStateDescriptor* actual, int value);
    void clearAcceptance();
    void runUpdate(CAppStateDescriptor* requested, CAppStateDescriptor* actual);
    // The run's steps; each returns the next step.
    int preCheck(CAppProgressInformation& progress);
    int upload(CAppProgressInformation& progress, CTimeMeasurement& log);
    int waitForDevice(CAppProgressInformation& progress, CTimeMeasurement& log);
    int updateComponents(CAppProgressInformation& progress, CTimeMeasurement& log);
    // Aborts the running upload (nothing when none runs); a cancel by the
    // user is reported.
    void stopUpload(bool userCancel);
    // Pauses `ms` while the GUI keeps turning; false when the user asked to
    // end the run meanwhile.
    bool pause(int ms);
    bool endRequested() const;
    bool insideUnpackFolder(const QString& folder) const;

    CAppFileInformation m_fileInformation;
    CAppThreadFileCheck* m_pThreadFileCheck = nullptr;
    CAppManagement* m_pManagement = nullptr;
    std::unique_ptr<CAppSoftwareUpdateServices> m_pOwnServices;
    CAppSoftwareUpdateServices* m_pServices = nullptr;
    std::unique_ptr<CAppUpdateSWCatalog> m_pUpdateCatalog;
    const CAppStateDescriptor* m_pRunRequest = nullptr;
    // The backend transfers the archive of the run.
    bool m_bUploadRunning = false;
    Limits m_limits;
    // The archive of the last check that passed (806/809/810), and the one
    // accepted for an update (that check confirmed with 806).
    QString m_checkedArchive;
    QString m_acceptedArchive;
};
