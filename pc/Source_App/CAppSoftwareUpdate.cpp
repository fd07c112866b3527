/*
 * Checks an update archive against the connected device and then carries the update through.
 * Requests enter at changeStateLayerFourSoftwareUpdate: a file check unpacks the archive, compares
 * versions and remembers the archive's path, and an update request runs only for a path that was
 * accepted this way. runUpdate is a step machine whose steps preCheck, upload, waitForDevice and
 * updateComponents each return the number of the next step. The steps poll the device through
 * m_pServices and keep the event loop turning, so new requests can arrive in the middle of a run;
 * m_pRunRequest and m_bUploadRunning are how these calls see each other.
 */
#include "Source_App/CAppSoftwareUpdate.h"

#include "Source_App/CAppManagement.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CAppParamVal.h"
#include "Source_App/CAppSettings.h"
#include "Source_App/CAppThreadFileCheck.h"
#include "Source_App/CAppUnpack.h"
#include "Source_App/CException.h"
#include "Source_App/CTimeMeasurement.h"
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/ComParameterIndices.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace {

const QString kUpdateSource = QStringLiteral("Source_App\\CAppSoftwareUpdate");
// Passed to CException where other reports here pass __LINE__. As constants they stay the same
// when the code above them moves.
constexpr qint64 kLineRemoveFolder = 155;
constexpr qint64 kLineRemoveFile = 162;
constexpr qint64 kLineDefaultCase = 827;

// One reader for all update objects, created empty at the first use. checkUpdateFile fails with a
// report while none is installed, so setUpdateFileReader has to come before the first check.
CAppSoftwareUpdate::UpdateFileReader& installedUpdateFileReader()
{
    static CAppSoftwareUpdate::UpdateFileReader reader;
    return reader;
}

void reportUpdateFailure(const CException& failure)
{
    CMessageHandler::getInstance()->handleException(failure, nullptr, "", 3, true);
}

// The management's operations, as the update uses them.
class UpdateManagementServices : public CAppSoftwareUpdateServices
{
public:
    explicit UpdateManagementServices(CAppManagement* management) : m_pManagement(management)
    {
        // m_context is the receiver, so Qt drops the connection when this object goes and the
        // lambda does not run on a dead "this". The catalog has to arrive before deviceCatalog is
        // asked; until then that answers null.
        QObject::connect(management, &CAppManagement::signalSendVersionDevice, &m_context,
                         [this](CAppUpdateSWCatalog catalog) {
                             m_catalog = catalog;
                             m_bHaveCatalog = true;
                         });
    }
    void getSystemDataBackend() override
    {
        // Only a read that succeeds now gives versions to compare with.
        m_bHaveCatalog = false;
        // The flag is cleared before the call because the signal handler may set it while the call
        // runs; clearing it afterwards would throw the new catalog away.
        m_pManagement->getSystemDataBackend();
    }
    CAppUpdateSWCatalog* deviceCatalog() override { return m_bHaveCatalog ? &m_catalog : nullptr; }
    E_ComErrorCode readGeneratorStatus(CComGeneratorStatus* status) override
    {
        return m_pManagement->readGeneratorStatus(status);
    }
    int readSoftwareUpdateState() override { return m_pManagement->readSoftwareUpdateState(); }
    void writeUpdateCommand(quint8 command) override
    {
        CAppParamVal value(kParamSoftwareUpdateCommand, 1);
        value.setValue(CComVariant(command, CComVariant::uint8));
        m_pManagement->slotSendParameterValue(value);
    }
    E_ComErrorCode startUploadSoftwareUpdate() override { return m_pManagement->startUploadSoftwareUpdate(); }
    E_ComErrorCode getDownloadProgressValue(int* progress) override
    {
        return m_pManagement->getDownloadProgressValue(progress);
    }
    void abortUpload() override { m_pManagement->abortUploadSoftwareUpdate(); }
    void startSoftwareUpdate() override { m_pManagement->startSoftwareUpdate(); }
    E_ComErrorCode getUpdateProgressValue(int* progress) override
    {
        return m_pManagement->getUpdateProgressValue(progress);
    }
    // Answers 0..255, or -1 when the read failed. updateComponents keeps the last number on -1, so
    // one failed read does not blank the display.
    int readComponentNumber() override
    {
        CAppParamVal request(kParamUpdateComponentCount, 1);
        request.setValue(CComVariant(quint8(0), CComVariant::uint8));
        const CAppParamVal answer = m_pManagement->readParameterValueNow(request);
        return comIsSuccess(answer.getErrorCode()) ? int(answer.getValue().toUint8()) : -1;
    }
    bool isConnected() override
    {
        return m_pManagement->currentState().getStateLayerOne() == kStateLayerOneConnected;
    }
    void requestState(const CAppStateDescriptor& state) override { m_pManagement->slotSetStateApplication(state); }

private:
    CAppManagement* m_pManagement;
    QObject m_context;
    CAppUpdateSWCatalog m_catalog;
    bool m_bHaveCatalog = false;
};

} // namespace

void CAppSoftwareUpdate::setUpdateFileReader(UpdateFileReader reader) { installedUpdateFileReader() = std::move(reader); }

bool CAppSoftwareUpdate::hasUpdateFileReader() { return bool(installedUpdateFileReader()); }

// The object owns the services built here. With a null management both service pointers stay null,
// which the later code tests: an update request then does nothing, and a file check uses the
// catalog it was handed.
CAppSoftwareUpdate::CAppSoftwareUpdate(CAppManagement* management)
    : QObject(nullptr), m_pManagement(management),
      m_pOwnServices(management ? std::make_unique<UpdateManagementServices>(management) : nullptr),
      m_pServices(m_pOwnServices.get())
{
    restoreUpdateFolder();
}

// These services are borrowed: they are not deleted here and have to outlive this object's use of
// them.
CAppSoftwareUpdate::CAppSoftwareUpdate(CAppSoftwareUpdateServices* services)
    : QObject(nullptr), m_pServices(services)
{
    restoreUpdateFolder();
}

CAppSoftwareUpdate::~CAppSoftwareUpdate()
{
    if (m_pThreadFileCheck) {
        m_pThreadFileCheck->cancel();
        m_pThreadFileCheck->wait();
    }
}

void CAppSoftwareUpdate::setFileInformation(const CAppFileInformation& information)
{
    // A check holds for one path only. Setting the information again with the same path keeps the
    // acceptance; a different path needs a check of its own.
    if (information.getUpdateFilePath() != m_fileInformation.getUpdateFilePath())
        clearAcceptance();
    m_fileInformation = information;
}

void CAppSoftwareUpdate::confirm(CAppStateDescriptor* actual, int value)
{
    actual->setStateLayerFourSoftwareUpdate(value);
    emit signalStateChanged(*actual);
}

void CAppSoftwareUpdate::clearAcceptance()
{
    // Two levels are kept: the checked archive passed the comparison, the accepted one may be sent
    // to the device. An older or equal version reaches only the first until the user agrees, so
    // both are dropped together to leave no half-valid result.
    m_checkedArchive.clear();
    m_acceptedArchive.clear();
}

// --- dispatch ----------------------------------------------------------------

void CAppSoftwareUpdate::changeStateLayerFourSoftwareUpdate(CAppStateDescriptor* requested,
                                                            CAppStateDescriptor* actual,
                                                            CAppUpdateSWCatalog* deviceCatalog)
{
    // A null descriptor ends the call without a signal. Otherwise the layer-four value picks the
    // action, and the states that are merely taken over go straight to confirm, which stores the
    // value in actual and announces it.
    if (!requested || !actual)
        return;
    const int value = requested->getStateLayerFourSoftwareUpdate();
    switch (value) {
    case e_swu_Reset:
    case e_swu_SelectFile:
    case e_swu_FileCheckFailed:
    case e_swu_Error:
        clearAcceptance();
        confirm(actual, value);
        return;
    case e_swu_UpdatePossible:
        // The user's yes to an older or the same version accepts the check.
        if (!m_checkedArchive.isEmpty() && m_checkedArchive == m_fileInformation.getUpdateFilePath())
            m_acceptedArchive = m_checkedArchive;
        confirm(actual, value);
        return;
    case e_swu_Reserved:
    case e_swu_Downgrade:
    case e_swu_SameVersion:
    case e_swu_VuvudOn:
    case e_swu_NoControl:
        confirm(actual, value);
        return;
    case e_swu_Ready:
        // The end of a run still uploading: the transfer stops before the
        // device is asked anything.
        stopUpload(true);
        if (m_pServices)
            m_pServices->getSystemDataBackend();
        confirm(actual, value);
        return;
    case e_swu_CheckFile: {
        clearAcceptance();
        // The state is confirmed and events are processed before the check starts, so that the
        // display can show "checking" during the unpacking that follows.
        confirm(actual, value);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // The catalog passed in counts only without services. With them the device is read afresh
        // and that result is used even when it is null, so old versions cannot stand in for a
        // failed read.
        const CAppUpdateSWCatalog* device = deviceCatalog;
        if (m_pServices) {
            m_pServices->getSystemDataBackend();
            device = m_pServices->deviceCatalog();
        }
        // The path is taken before the check because the check turns the event loop. Should
        // another file be chosen meanwhile, the remembered path differs from the current one and
        // runUpdate refuses it.
        const QString archive = m_fileInformation.getUpdateFilePath();
        const int result = checkUpdateFile(device);
        if (result != e_swu_FileCheckFailed) {
            // Each comparable result marks the archive as checked, but only a newer version
            // accepts it at once. For a downgrade, acceptance waits for a later
            // e_swu_UpdatePossible request with the same path.
            m_checkedArchive = archive;
            if (result == e_swu_UpdatePossible)
                m_acceptedArchive = archive;
            emit signalSendVersionUpdate(m_pUpdateCatalog ? *m_pUpdateCatalog : CAppUpdateSWCatalog());
        }
        confirm(actual, result);
        return;
    }
    case e_swu_Updating:
        runUpdate(requested, actual);
        return;
    default:
        break;
    }
    // A value without a case asks for a reset of the whole application state through layer one,
    // then reports the error. The actual state is not confirmed here.
    requested->setStateLayerOne(kStateLayerOneReset);
    if (m_pServices)
        m_pServices->requestState(*requested);
    reportUpdateFailure(CException(kUpdateSource, QStringLiteral("changeStateLayerFourSoftwareUpdate"), kLineDefaultCase,
                               TOOL_ERROR_GUI_DEFAULT_CASE_STATE_MACHINE, QString()));
}

// --- the archive check ---------------------------------------------------------

int CAppSoftwareUpdate::checkUpdateFile(const CAppUpdateSWCatalog* deviceCatalog)
{
    // Dropped first, so a check that fails before the definition is read leaves no catalog of an
    // earlier archive behind.
    m_pUpdateCatalog.reset();
    if (!unpackUpdateFile())
        return e_swu_FileCheckFailed;
    // The two parts are joined without a separator, so one of them has to bring it; the file name
    // further down gets its "/" added.
    const QString folder = m_fileInformation.getUnpackFolder() + m_fileInformation.getTarFolderName();
    const QString name = m_fileInformation.getUpdateDefinitionFileName();
    if (name.isEmpty() || !containsFile(folder, name))
        return e_swu_FileCheckFailed;
    if (!installedUpdateFileReader()) {
        reportUpdateFailure(CException(kUpdateSource, QStringLiteral("checkUpdateFile"), __LINE__,
                                   TOOL_ERROR_GUI_FILE_INFO_NOT_AVAILABLE, QStringLiteral("no update file reader")));
        return e_swu_FileCheckFailed;
    }
    // The reader may fail in two ways, by throwing CException or by returning null. Both end the
    // check, but only the exception is reported. The returned object belongs to m_pUpdateCatalog
    // from here on.
    try {
        m_pUpdateCatalog.reset(installedUpdateFileReader()(folder + "/" + name));
    } catch (const CException& failure) {
        reportUpdateFailure(failure);
        return e_swu_FileCheckFailed;
    }
    if (!m_pUpdateCatalog)
        return e_swu_FileCheckFailed;
    // Stored before the versions are compared, so the folder is remembered even when the archive
    // does not fit the device.
    storeUpdateFolder();
    if (!deviceCatalog) {
        // Without the device's versions nothing can be compared.
        reportUpdateFailure(CException(kUpdateSource, QStringLiteral("checkUpdateFile"), __LINE__,
                                   TOOL_ERROR_GUI_SOFTWARE_VERSION, QStringLiteral("no device versions")));
        return e_swu_FileCheckFailed;
    }
    // An archive may list several system ids, and the device's own has to be among them, whatever
    // the case of its letters: "ab1" matches a list of "AB1" and "CD2". An empty device id fails,
    // as nothing could be matched.
    const QString systemKey = QString::fromLatin1(CAppUpdateSWCatalog::kGeneratorSystemId);
    bool found = false;
    const QString deviceSystemId = deviceCatalog->getVersion(0, systemKey);
    const QStringList archiveSystemIds = m_pUpdateCatalog->getVersions(0, systemKey, &found);
    if (!found || deviceSystemId.isEmpty() || !archiveSystemIds.contains(deviceSystemId, Qt::CaseInsensitive))
        return e_swu_FileCheckFailed;
    const QString levelKey = QString::fromLatin1(CAppUpdateSWCatalog::kIntegrationLevel);
    bool ok = false;
    const QString deviceText = deviceCatalog->getVersion(0, levelKey, &ok);
    if (!ok)
        return e_swu_FileCheckFailed;
    // Levels are compared as decimal numbers, not as text, since "10" would sort before "9". A
    // missing key and a text that is no number both fail the check.
    const int device = deviceText.trimmed().toInt(&ok, 10);
    if (!ok)
        return e_swu_FileCheckFailed;
    const QString archiveText = m_pUpdateCatalog->getVersion(0, levelKey, &ok);
    if (!ok)
        return e_swu_FileCheckFailed;
    const int archive = archiveText.trimmed().toInt(&ok, 10);
    if (!ok)
        return e_swu_FileCheckFailed;
    // The comparison below needs only the two numbers, so the unpacked files can go now.
    removeDirWithContent(m_fileInformation.getUnpackFolder());
    // Archive level 12 against device level 10 is an update, 9 against 10 a downgrade, and 10
    // against 10 the same version.
    if (archive > device)
        return e_swu_UpdatePossible;
    return archive < device ? e_swu_Downgrade : e_swu_SameVersion;
}

bool CAppSoftwareUpdate::unpackUpdateFile()
{
    std::unique_ptr<CAppThreadFileCheck> thread = std::make_unique<CAppThreadFileCheck>();
    // The member lends the thread to the destructor, which cancels it and waits. The local pointer
    // owns it, so the member is set back to null before this function returns and the thread
    // object goes.
    m_pThreadFileCheck = thread.get();
    thread->setFileInformation(m_fileInformation);
    thread->start(QThread::InheritPriority);
    // The GUI keeps turning while the archive is unpacked; no spinning.
    while (!thread->wait(20))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    m_pThreadFileCheck = nullptr;
    // Read after wait() has answered true, so the thread is finished and its result no longer
    // changes. The failure is reported from the calling thread.
    if (thread->hasFailed()) {
        thread->reportFailure();
        return false;
    }
    return true;
}

bool CAppSoftwareUpdate::containsFile(const QString& folder, const QString& name)
{
    // Only a plain name is accepted; one with "/" could lead out of the folder. Searching the
    // listing also demands the exact spelling, upper and lower case included, even where the file
    // system itself would not care.
    if (folder.isEmpty() || name.isEmpty() || name.contains('/'))
        return false;
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .contains(name);
}

bool CAppSoftwareUpdate::insideUnpackFolder(const QString& folder) const
{
    // Decides whether removeDirWithContent may delete a folder. Both paths have to be absolute,
    // and the unpack folder has to be a real directory that holds the mark file.
    const QString unpack = m_fileInformation.getUnpackFolder();
    if (unpack.isEmpty() || folder.isEmpty() || QFileInfo(unpack).isRelative() || QFileInfo(folder).isRelative())
        return false;
    const QFileInfo unpackInfo(unpack);
    // Only the private folder the unpacking made (marked, not a link).
    if (unpackInfo.isSymLink() || !unpackInfo.isDir() || !QFileInfo::exists(unpack + "/" + CAppUnpack::markFileName()))
        return false;
    const QString root = unpackInfo.canonicalFilePath();
    const QFileInfo target(folder);
    if (target.isSymLink())
        return false;
    // Canonical paths resolve ".." and links, and are empty for a path that does not exist. The
    // added "/" keeps a neighbour out: with the root /tmp/up, /tmp/up/a passes but /tmp/up2 does
    // not.
    const QString path = target.canonicalFilePath();
    return !root.isEmpty() && !path.isEmpty() && (path == root || path.startsWith(root + "/"));
}

void CAppSoftwareUpdate::removeDirWithContent(const QString& folder)
{
    // Tested again at every level of the recursion, so a folder is not emptied unless it lies
    // inside the unpack folder itself. A refusal throws and stops the whole removal.
    if (!insideUnpackFolder(folder))
        throw CException(kUpdateSource, QStringLiteral("removeDirWithContent"), kLineRemoveFolder,
                         TOOL_ERROR_GUI_TEMP_FOLDER_NOT_DELETED,
                         QStringLiteral("not inside the unpack folder: ") + folder);
    QDir dir(folder);
    // The order matters: with directories first, the mark file at the top level goes after the
    // subfolders. Were it deleted earlier, insideUnpackFolder would refuse the nested calls that
    // are still to come.
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                                        QDir::System,
                                                    QDir::DirsFirst);
    for (const QFileInfo& entry : entries) {
        // A link to a directory takes the other branch and is removed as a link; following it
        // would empty a folder elsewhere.
        if (entry.isDir() && !entry.isSymLink()) {
            removeDirWithContent(entry.absoluteFilePath());
            if (!dir.rmdir(entry.fileName()))
                throw CException(kUpdateSource, QStringLiteral("removeDirWithContent"), kLineRemoveFolder,
                                 TOOL_ERROR_GUI_TEMP_FOLDER_NOT_DELETED, entry.absoluteFilePath());
        } else if (!dir.remove(entry.fileName())) {
            throw CException(kUpdateSource, QStringLiteral("removeDirWithContent"), kLineRemoveFile,
                             TOOL_ERROR_GUI_TEMP_FILE_NOT_DELETED, entry.absoluteFilePath());
        }
    }
    // The outermost call, given the unpack folder, removes it too (the next
    // unpacking makes it again); a nested call leaves its folder to its
    // caller.
    if (folder == m_fileInformation.getUnpackFolder())
        QDir().rmdir(folder);
}

void CAppSoftwareUpdate::restoreUpdateFolder()
{
    QString path;
    // The stored value is a folder, not an archive, so this only gives the next file selection a
    // starting place. A failed read gives an empty path.
    m_fileInformation.setUpdateFilePath(readUpdatePath(&path) == TOOL_ERROR_SETTINGS_NONE ? path : QString());
}

void CAppSoftwareUpdate::storeUpdateFolder()
{
    const QString path = m_fileInformation.getUpdateFilePath();
    // Keeps the directory alone: for /data/fw/update.tar it stores /data/fw.
    if (!path.isEmpty())
        writeUpdatePath(QFileInfo(path).absolutePath());
}

// --- the update run -----------------------------------------------------------

bool CAppSoftwareUpdate::endRequested() const
{
    // The run keeps a pointer to its request, not a copy, so a change made to that descriptor
    // while events are processed shows up here. No request at all counts as ended.
    return !m_pRunRequest || m_pRunRequest->getStateLayerFourSoftwareUpdate() == e_swu_Ready ||
           m_pRunRequest->getStateLayerOne() != kStateLayerOneConnected;
}

bool CAppSoftwareUpdate::pause(int ms)
{
    // Waits by running an event loop, so the display stays alive and an end request can come in; a
    // plain sleep would block both. An end requested meanwhile does not shorten the wait. The
    // answer is false when the run should stop.
    if (endRequested())
        return false;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::AllEvents);
    return !endRequested();
}

void CAppSoftwareUpdate::runUpdate(CAppStateDescriptor* requested, CAppStateDescriptor* actual)
{
    if (!m_pServices)
        return;
    const QString archive = m_fileInformation.getUpdateFilePath();
    // The path is compared again here because the file may have been changed after the check.
    if (m_acceptedArchive.isEmpty() || m_acceptedArchive != archive) {
        // Nothing goes to the device without its own accepted check.
        clearAcceptance();
        confirm(actual, e_swu_FileCheckFailed);
        return;
    }
    CComGeneratorStatus status;
    const E_ComErrorCode read = m_pServices->readGeneratorStatus(&status);
    if (!comIsSuccess(read)) {
        clearAcceptance();
        confirm(actual, e_swu_Reset);
        reportUpdateFailure(CException(kUpdateSource, QStringLiteral("changeStateLayerFourSoftwareUpdate"), __LINE__,
                                   read, QString()));
        return;
    }
    if (!status.isControlActive()) {
        // No control, like the Vuvud state below, refuses the run but keeps the acceptance, so the
        // user can put it right and start again without a new check. A failed status read above
        // drops it.
        confirm(actual, e_swu_NoControl);
        return;
    }
    if (status.isVuvudOn()) {
        confirm(actual, e_swu_VuvudOn);
        return;
    }
    // One accepted check starts one run.
    clearAcceptance();
    // Events processed during the run can lead into this function again. The outer request is
    // saved and put back at the end, so the outer loop goes on with its own descriptor.
    const CAppStateDescriptor* outerRun = m_pRunRequest;
    m_pRunRequest = requested;
    CAppProgressInformation progress;
    CTimeMeasurement log;
    int step = 0;
    try {
        // A run without trouble takes the steps 0, 56, 51, 52, 53 and 55. A step that stops
        // because the end was requested returns its own number, and this condition then ends the
        // loop before the step is repeated.
        while (!endRequested()) {
            switch (step) {
            case 0:
                progress.setValue(progress.getMinimum());
                step = 56;
                break;
            case 56:
                step = preCheck(progress);
                break;
            case CAppProgressInformation::e_pt_StartSwUpdate:
                step = upload(progress, log);
                break;
            case CAppProgressInformation::e_pt_CheckSwUpdate:
                step = waitForDevice(progress, log);
                break;
            case CAppProgressInformation::e_pt_UpdateGeneratorSw:
                step = updateComponents(progress, log);
                break;
            case CAppProgressInformation::e_pt_SwUpdateError:
            case CAppProgressInformation::e_pt_SwUpdateSuccessful:
            case CAppProgressInformation::e_pt_SwUpdateDisconnected:
                // The end stays on show until the user closes it.
                progress.setProcessType(step);
                emit signalSendProgressBarValue(progress);
                pause(m_limits.updatePollMs);
                break;
            default:
                // An unknown step number becomes the error step, so the run still ends in a state
                // that is shown.
                progress.setProcessType(CAppProgressInformation::e_pt_SwUpdateError);
                log.logState(progress.getText());
                step = CAppProgressInformation::e_pt_SwUpdateError;
                break;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    } catch (const CException& failure) {
        confirm(actual, e_swu_Reset);
        reportUpdateFailure(failure);
    }
    // However the run ended, no transfer of it goes on.
    stopUpload(false);
    m_pRunRequest = outerRun;
}

int CAppSoftwareUpdate::preCheck(CAppProgressInformation& progress)
{
    // Polls until the device waits for the archive, which leads on to the upload. Waiting and busy
    // are polled again, a lost link goes to the disconnected step, and an unlisted state or a
    // passed time limit goes to the error step.
    QElapsedTimer clock;
    clock.start();
    bool safeModeCommandSent = false;
    for (;;) {
        const int state = m_pServices->readSoftwareUpdateState();
        switch (state) {
        case e_ds_SafeMode:
            // Sent once per pre-check: the device may still answer safe mode at the next polls,
            // and the command is not repeated for them.
            if (!safeModeCommandSent) {
                m_pServices->writeUpdateCommand(kSafeModeCommand);
                safeModeCommandSent = true;
            }
            break;
        case e_ds_Waiting:
        case e_ds_Busy:
            break;
        case e_ds_WaitFirmware:
            return CAppProgressInformation::e_pt_StartSwUpdate;
        case e_ds_NotConnected:
            return CAppProgressInformation::e_pt_SwUpdateDisconnected;
        default:
            progress.setProcessType(CAppProgressInformation::e_pt_SwUpdateError);
            return CAppProgressInformation::e_pt_SwUpdateError;
        }
        if (clock.elapsed() > m_limits.preCheckLimitMs) {
            progress.setProcessType(CAppProgressInformation::e_pt_SwUpdateError);
            return CAppProgressInformation::e_pt_SwUpdateError;
        }
        if (!pause(m_limits.preCheckPauseMs))
            return 56;
    }
}

int CAppSoftwareUpdate::upload(CAppProgressInformation& progress, CTimeMeasurement& log)
{
    // Works in two phases: the transfer is started, with further tries while the device answers
    // busy, and then its progress is polled until it reaches the maximum. Each way out clears
    // m_bUploadRunning, directly or through stopUpload.
    progress.setProcessType(CAppProgressInformation::e_pt_StartSwUpdate);
    log.logHeadline(QStringLiteral("starts the data transfer"));
    log.logState(progress.getText());
    QElapsedTimer clock;
    clock.start();
    const E_ComErrorCode busy = comParamValueError(kBusyAnswer);
    for (;;) {
        // Set before the start, which lets the GUI turn: an end requested
        // in there already finds the transfer to abort.
        m_bUploadRunning = true;
        const E_ComErrorCode started = m_pServices->startUploadSoftwareUpdate();
        if (comIsSuccess(started))
            break;
        // The start was refused, so there is nothing for stopUpload to abort.
        m_bUploadRunning = false;
        // Only the busy answer is worth another try, and only within its time limit; another error
        // ends the run at once.
        if (started != busy || clock.elapsed() > m_limits.busyUploadLimitMs) {
            progress.setProcessType(CAppProgressInformation::e_pt_SwUpdateError);
            log.logState(progress.getText());
            return CAppProgressInformation::e_pt_SwUpdateError;
        }
        if (!pause(m_limits.uploadPollMs))
            return CAppProgressInformation::e_pt_StartSwUpdate;
    }
    QElapsedTimer stall;
    stall.start();
    // -1 differs from every progress value from 0 up, so the first such reading restarts the stall
    // clock.
    int last = -1;
    for (;;) {
        if (endRequested()) {
            // Cancelled (or the link went) while the archive still goes:
            // the transfer stops, and no record of an end follows.
            stopUpload(m_pRunRequest && m_pRunRequest->getStateLayerOne() == kStateLayerOneConnected);
            return CAppProgressInformation::e_pt_StartSwUpdate;
        }
        if (!m_pServices->isConnected()) {
            stopUpload(false);
            progress.setProcessType(CAppProgressInformation::e_pt_SwUpdateDisconnected);
            log.logState(progress.getText());
            return CAppProgressInformation::e_pt_SwUpdateDisconnected;
        }
        int value = 0;
        const E_ComErrorCode read = m_pServices->getDownloadProgressValue(&value);
        if (!comIsSuccess(read)) {
            stopUpload(false);
            // The link is asked again after the failed read, so a break between the two calls
            // shows as disconnected and not as an error. The type set here is also the step
            // returned below.
            progress.setProcessType(m_pServices->isConnected() ? CAppProgressInformation::e_pt_SwUpdateError
                                                               : CAppProgressInformation::e_pt_SwUpdateDisconnected);
            log.logState(progress.getText());
            return progress.getProcessType();
        }
        if (value >= progress.getMaximum()) {
            // The archive is through, so a later end of the run has no transfer to abort.
            m_bUploadRunning = false;
            progress.setValue(value);
            emit signalSendProgressBarValue(progress);
            break;
        }
        progress.setValue(value);
        emit signalSendProgressBarValue(progress);
        // The limit counts time without movement, not the whole transfer. Readings of 10, 10 and
        // 11 restart the clock at the first 10 and at the 11, so a slow upload may go on as long
        // as it moves.
        if (value != last) {
            last = value;
            stall.restart();
        } else if (stall.elapsed() > m_limits.uploadStallLimitMs) {
            stopUpload(false);
            progress.setProcessType(CAppProgressInformation::e_pt_SwUpdateError);
            log.logState(progress.getText());
            return CAppProgressInformation::e_pt_SwUpdateError;
        }
        // The result can be ignored: the top of the loop tests for the end itself and stops the
        // transfer there.
        pause(m_limits.uploadPollMs);
    }
    log.logState(progress.getText());
    log.logHeadline(QStringLiteral("check generator for ready"));
    progress.setValue(progress.getMinimum());
    return CAppProgressInformation::e_pt_CheckSwUpdate;
}

void CAppSoftwareUpdate::stopUpload(bool userCancel)
{
    if (!m_bUploadRunning)
        return;
    // Cleared before the abort and the report, so a call that comes back here while they run finds
    // nothing to stop, and one cancel gives one report.
    m_bUploadRunning = false;
    if (m_pServices)
        m_pServices->abortUpload();
    if (userCancel)
        reportUpdateFailure(CException(kUpdateSource, QStringLiteral("upload"), __LINE__, TOOL_ERROR_FILE_ABORT_ERROR,
                                       QStringLiteral("upload of the archive cancelled")));
}

int CAppSoftwareUpdate::waitForDevice(CAppProgressInformation& progress, CTimeMeasurement& log)
{
    QElapsedTimer clock;
    clock.start();
    int previous = -1;
    for (;;) {
        const int state = m_pServices->readSoftwareUpdateState();
        // The device state is used directly as the process type. A state without a text keeps the
        // previous one on show.
        progress.setProcessType(state);
        // Logged on change only, so a long wait does not fill the log with equal lines. The start
        // value -1 lets the first state through.
        if (state != previous)
            log.logState(progress.getText());
        previous = state;
        if (state == e_ds_NotConnected)
            return CAppProgressInformation::e_pt_SwUpdateDisconnected;
        if (state == e_ds_WaitUserCommand) {
            log.logHeadline(QStringLiteral("start the update of the components"));
            progress.setProcessType(CAppProgressInformation::e_pt_UpdateGeneratorSw);
            log.logState(progress.getText());
            return CAppProgressInformation::e_pt_UpdateGeneratorSw;
        }
        // Right after the upload the device may not yet have taken the
        // archive: "waiting for the archive" is "not yet" for a while.
        const bool failed = state == e_ds_SafeMode ||
                            (state == e_ds_WaitFirmware && clock.elapsed() > m_limits.waitFirmwareGraceMs) ||
                            clock.elapsed() > m_limits.readyLimitMs;
        // Safe mode fails at once, waiting for the archive only after its grace time, and the
        // other states when the overall limit has passed.
        if (failed) {
            progress.setProcessType(CAppProgressInformation::e_pt_SwUpdateError);
            return CAppProgressInformation::e_pt_SwUpdateError;
        }
        emit signalSendProgressBarValue(progress);
        if (!pause(m_limits.readyPollMs))
            return CAppProgressInformation::e_pt_CheckSwUpdate;
    }
}

int CAppSoftwareUpdate::updateComponents(CAppProgressInformation& progress, CTimeMeasurement& log)
{
    m_pServices->startSoftwareUpdate();
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // The pause comes first, so the device has one poll interval to leave its old state before
        // it is read.
        if (!pause(m_limits.updatePollMs))
            return CAppProgressInformation::e_pt_UpdateGeneratorSw;
        const int state = m_pServices->readSoftwareUpdateState();
        int value = 0;
        const E_ComErrorCode read = m_pServices->getUpdateProgressValue(&value);
        // A failed read keeps the last value, so the bar does not jump back; the state decides
        // whether the run goes on.
        if (comIsSuccess(read))
            progress.setValue(value);
        const int component = m_pServices->readComponentNumber();
        if (component >= 0)
            progress.setComponentNumber(component);
        // 0 means "still running", which works because the three end types are 54, 55 and 57.
        // After the start, waiting for the archive is an error without the grace time
        // waitForDevice gives, and a state not tested here counts as progress.
        int end = 0;
        if (state == e_ds_WaitFirmware || state == e_ds_SafeMode || clock.elapsed() > m_limits.componentUpdateLimitMs)
            end = CAppProgressInformation::e_pt_SwUpdateError;
        else if (state == e_ds_Finished)
            end = CAppProgressInformation::e_pt_SwUpdateSuccessful;
        else if (state == e_ds_NotConnected)
            end = CAppProgressInformation::e_pt_SwUpdateDisconnected;
        if (end != 0) {
            progress.setProcessType(end);
            emit signalSendProgressBarValue(progress);
            log.logState(progress.getText());
            return end;
        }
        // The text names the component being updated.
        progress.setProcessType(state);
        emit signalSendProgressBarValue(progress);
    }
}
