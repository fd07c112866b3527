/*
 * Drives a parameter dump, or the request to write parameters, as a state machine between a click
 * and the closing of the progress window. slotChooseFile takes the busy flag, slotFileSelected
 * emits the request, and the answers arrive in slotStartSaveParam, slotSaveParamList and
 * slotEndSaveParam. Steps ask changeProcessState for their transition, and
 * slotCallDialogProgressBar turns the resulting state into bar and text. Received rows collect in
 * savedRows and are written in one go at the end. initialize must run first, as it creates the
 * objects these steps share.
 */
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetButtonParamDump.h"

#include "GPF/GPF_ObjectIf.h"
#include "GPF/paramFileHandler.h"
#include "Pkg_Ui/Pkg_UiWidget/GuiWidgetReport.h"
#include "Source_App/CAppDataToCsvAdapter.h"
#include "Source_App/CAppDataToCsvInfo.h"
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppSettings.h"
#include "Source_App/CAppSettingsKeys.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QPushButton>


namespace {
using namespace AppWidgetType;

const QString kParamDumpSource = QStringLiteral("Source_Gui\\CGuiWidgetButtonParamDump");
const QString kParamDumpNotReadyText =
    QStringLiteral("Cannot start save process. This action requires RF off and active control.");

QString paramDumpText(const QString& key) { return CGuiTextHandler::getInstance()->getText(key); }

// The table is built at the first call and then shared, so the returned reference stays valid
// until the program ends.
const QMap<int, CGuiWidgetButtonParamDump::S_ParamDumpTexts>& paramDumpTextTable()
{
    static const QMap<int, CGuiWidgetButtonParamDump::S_ParamDumpTexts> table = [] {
        const QString filter = QStringLiteral("Parameter files (*.csv);; All files (*.*)");
        QMap<int, CGuiWidgetButtonParamDump::S_ParamDumpTexts> rows;
        // The arg call puts the bracketed markers into the pattern, giving
        // "Tab[TAB_ID]_[TIME].csv"; defaultFileNameOf fills them when a file is chosen.
        rows.insert(e_wt_ReadCurTabParamButton,
                    {QStringLiteral("TOOL_PD_READ_CURRENT_TITLE"), QStringLiteral("TOOL_PD_READ_CURRENT_BUTTON"),
                     filter, QStringLiteral("Tab%1_%2.csv").arg(QStringLiteral("[TAB_ID]"), QStringLiteral("[TIME]"))});
        rows.insert(e_wt_ReadAllParamButton,
                    {QStringLiteral("TOOL_PD_READ_ALL_TITLE"), QStringLiteral("TOOL_PD_READ_ALL_BUTTON"), filter,
                     QStringLiteral("All_%1.csv").arg(QStringLiteral("[TIME]"))});
        rows.insert(e_wt_WriteParamButton, {QStringLiteral("TOOL_PD_WRITE_TITLE"), QStringLiteral("TOOL_PD_WRITE_BUTTON"),
                                            filter, QStringLiteral("ParamValueList.csv")});
        return rows;
    }();
    return table;
}

QString paramDumpFailureText(const CException& failure)
{
    // Only the last line of the exception goes into the report; an exception without lines gives
    // an empty reason.
    const QStringList lines = failure.getLines();
    return lines.isEmpty() ? QString() : lines.last().trimmed();
}

}

// The base gets direction 1 only for the write kind, which makes its file dialog an open dialog;
// the read kinds get a save dialog.
CGuiWidgetButtonParamDump::CGuiWidgetButtonParamDump(QWidget* parent, int type)
    : CGuiWidgetButtonFileTransfer(parent, type == e_wt_WriteParamButton ? 1 : 0)
{
    // Replaces the file transfer kind that the base constructor has set.
    setWidgetType(static_cast<E_WidgetType_t>(type));
}

CGuiWidgetButtonParamDump::~CGuiWidgetButtonParamDump()
{
    delete paramFileHandler;
    paramFileHandler = nullptr;
    delete csvInfo;
    csvInfo = nullptr;
    delete stateMutex;
    stateMutex = nullptr;
    initialized = false;
}

CGuiWidgetButtonParamDump::S_ParamDumpTexts CGuiWidgetButtonParamDump::textsOf(int type)
{
    // An unknown kind gives a row of empty strings, not an error.
    return paramDumpTextTable().value(type);
}

const QList<int>& CGuiWidgetButtonParamDump::readShowOptions()
{
    // Loading and saving touch only the ids listed for the kind; other entries of m_showOptions
    // stay as they are.
    static const QList<int> ids = {GPF::GPF_FIELD_CHECKSUM, GPF::GPF_FIELD_MAGIC_NUMBER,
                                   GPF::GPF_FIELD_NUMBER_OF_ENTRIES};
    return ids;
}

const QList<int>& CGuiWidgetButtonParamDump::writeShowOptions()
{
    static const QList<int> ids = {GPF::GPF_FIELD_CHECKSUM, GPF::GPF_FIELD_MAGIC_NUMBER,
                                   GPF::GPF_FIELD_NUMBER_OF_ENTRIES, GPF::GPF_FIELD_MINVALUE,
                                   GPF::GPF_FIELD_MAXVALUE, GPF::GPF_FIELD_ACCESS, GPF::GPF_FIELD_TABID};
    return ids;
}

void CGuiWidgetButtonParamDump::setWidgetType(E_WidgetType_t type)
{
    CGuiWidgetButtonFileTransfer::setWidgetType(type);
    // Title and button text depend on the kind, so they are read again after a change.
    retranslate();
}

void CGuiWidgetButtonParamDump::initialize(CAppStorageParameter* parameter)
{
    // The base creates the progress window that the following lines use.
    CGuiWidgetButtonFileTransfer::initialize(parameter);
    progressDialog->setButtonEnabled(true);
    progressDialog->setMinimum(0);
    if (!connect(progressDialog, SIGNAL(signalCancelClicked()), this, SLOT(slotCancelClicked())))
        report(QStringLiteral("initialize"), __LINE__, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
    if (!connect(progressDialog, SIGNAL(signalFinishedClicked()), this, SLOT(slotFinishedClicked())))
        report(QStringLiteral("initialize"), __LINE__, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
    paramFileHandler = new GPF::paramFileHandler();
    csvInfo = new CAppDataToCsvInfo();
    stateMutex = new QMutex();
    // Set after the objects exist but before the two calls below, since both return at once while
    // it is false.
    initialized = true;
    loadShowOptions();
    retranslate();
}

void CGuiWidgetButtonParamDump::retranslate()
{
    // Before initialize there is no progress window whose title could be set.
    if (!initialized)
        return;
    const S_ParamDumpTexts texts = textsOf(getWidgetType());
    progressDialog->setTitle(paramDumpText(texts.titleKey));
    pushButton->setText(paramDumpText(texts.buttonKey));
    pushButton->setAccessibleName(pushButton->text());
    // A text slot 1 of the definition names the button instead.
    const CAppStorageParameter* parameter = getAppStorageParameter();
    if (parameter && parameter->findTextSlot(1))
        updateTextSlots();
}

QString CGuiWidgetButtonParamDump::getFileFilter() { return textsOf(getWidgetType()).fileFilter; }

QString CGuiWidgetButtonParamDump::getDialogTitle() { return paramDumpText(textsOf(getWidgetType()).titleKey); }

// --- process state -----------------------------------------------------------

bool CGuiWidgetButtonParamDump::changeProcessState(E_ParamDumpState requested)
{
    // The lock is held until the function returns; without a mutex the change runs unlocked.
    // QMutex is not recursive by default, so code under this lock must not call this method or
    // forceAborted.
    std::unique_ptr<QMutexLocker> lock(stateMutex ? new QMutexLocker(stateMutex) : nullptr);
    // States move only during a run. Callers therefore set busy before the first request and clear
    // it after the last.
    if (!busy)
        return false;
    // Asking for the current state succeeds without a change.
    if (requested == processState)
        return true;
    bool accepted = false;
    // A normal run goes Idle, Preparing, Ready, WaitingToStart, InProgress, then back to Ready
    // after each packet, and from Ready to Finished and Idle. A request outside these paths
    // returns false and leaves the state alone.
    switch (requested) {
    case e_pds_Idle:
        accepted = processState == e_pds_Preparing || processState == e_pds_Aborted || processState == e_pds_Finished;
        break;
    case e_pds_Preparing:
        accepted = processState == e_pds_Idle;
        break;
    case e_pds_Ready:
        accepted = processState == e_pds_Preparing || processState == e_pds_InProgress;
        break;
    case e_pds_WaitingToStart:
        accepted = processState == e_pds_Ready;
        break;
    case e_pds_InProgress:
        // The first packet comes from WaitingToStart, later ones from Ready.
        accepted = processState == e_pds_Ready || processState == e_pds_WaitingToStart;
        break;
    // This request returns true in every case, yet it need not end in Aborted: a finished run
    // stays finished, and in Ready with 50 of 50 rows received it becomes Finished. Callers have
    // to look at processState for the outcome.
    case e_pds_Aborted:
        if (processState == e_pds_Finished)
            return true;
        if (processState == e_pds_Ready && totalCount > 0 && doneCount == totalCount)
            processState = e_pds_Finished;
        else
            processState = e_pds_Aborted;
        return true;
    case e_pds_Finished:
        accepted = processState == e_pds_Ready;
        break;
    default:
        return false;
    }
    if (accepted)
        processState = requested;
    return accepted;
}

void CGuiWidgetButtonParamDump::forceAborted()
{
    // Sets the state past the transition rules. It is needed to take back Finished after a failed
    // write, which a normal request for Aborted would keep.
    std::unique_ptr<QMutexLocker> lock(stateMutex ? new QMutexLocker(stateMutex) : nullptr);
    if (busy)
        processState = e_pds_Aborted;
}

// --- CSV options -------------------------------------------------------------

QString CGuiWidgetButtonParamDump::showOptionGroup() const
{
    return getWidgetType() == e_wt_WriteParamButton ? AppSettings::kGroupParamDumpWrite
                                                    : AppSettings::kGroupParamDumpRead;
}

const QList<int>& CGuiWidgetButtonParamDump::showOptionIds() const
{
    return getWidgetType() == e_wt_WriteParamButton ? writeShowOptions() : readShowOptions();
}

void CGuiWidgetButtonParamDump::loadShowOptions()
{
    if (!initialized)
        return;
    const QString group = showOptionGroup();
    for (int id : showOptionIds()) {
        const auto field = static_cast<GPF::e_GPF_FIELD>(id);
        const QString key = CAppDataToCsvInfo::showOptionKey(id);
        QVariant value;
        // An id without a settings key counts as an error and ends up switched off.
        const int code = key.isEmpty() ? TOOL_ERROR_GUI_UNEXPECTED_VALUE : readSettingsValue(key, group, &value);
        // A missing file or entry passes as read, but the option is switched on only by a valid
        // value that is true.
        const bool read = comIsSuccess(code) || code == TOOL_ERROR_FILE_NONE || code == TOOL_ERROR_XML_NONE ||
                          code == TOOL_ERROR_SETTINGS_NONE;
        if (read && value.isValid() && value.toBool())
            csvInfo->m_showOptions.insert(field);
        else
            csvInfo->m_showOptions.remove(field);
    }
    // Writes the result back, so the settings hold an entry for each id that has a key.
    saveShowOptions();
}

void CGuiWidgetButtonParamDump::saveShowOptions()
{
    if (!initialized)
        return;
    const QString group = showOptionGroup();
    for (int id : showOptionIds()) {
        // An empty set stands for showing everything: if loading has switched off the last option,
        // true is stored for each of these ids.
        const bool shown =
            csvInfo->m_showOptions.isEmpty() || csvInfo->m_showOptions.contains(static_cast<GPF::e_GPF_FIELD>(id));
        const QString key = CAppDataToCsvInfo::showOptionKey(id);
        if (!key.isEmpty())
            writeSettingsValue(key, group, QVariant(shown));
    }
}

// --- file names --------------------------------------------------------------

QString CGuiWidgetButtonParamDump::defaultFileNameOf(int type, int tabId, int deviceType, int integrationLevel,
                                                     const QDateTime& now)
{
    // With device type 3, integration level 2 and the write kind, the result is
    // "Dev3_IL2_ParamValueList.csv". Markers that a pattern lacks are skipped.
    QString pattern = textsOf(type).fileNamePattern;
    if (pattern.contains(QLatin1String("[TIME]")))
        pattern.replace(QLatin1String("[TIME]"), now.toString(QStringLiteral("MMdd-hh-mm")));
    if (pattern.contains(QLatin1String("[TAB_ID]")))
        pattern.replace(QLatin1String("[TAB_ID]"), QString::number(tabId));
    // The pattern goes in last, so a percent sign in it is not taken for a place marker.
    return QStringLiteral("Dev%1_IL%2_%3").arg(deviceType).arg(integrationLevel).arg(pattern);
}

void CGuiWidgetButtonParamDump::buildDefaultFileName()
{
    const CComDeviceInfo& device = CAppManagement::s_connectedDeviceInfo;
    // Replaces the name that the base built in initialize. It is built anew for each click, so the
    // time in it is that of the click.
    defaultFileName =
        defaultFileNameOf(getWidgetType(), tabId, device.devType, device.il, QDateTime::currentDateTime());
}

QString CGuiWidgetButtonParamDump::writeLogName(const QString& fileName)
{
    // Only the file's own name loses its suffix: a dot in a folder name
    // must not move the log into another folder.
    const QFileInfo info(fileName);
    QString base = info.fileName();
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    // Only the last suffix goes, and a name that merely starts with a dot stays whole:
    // "a.b/log.v1.csv" gives "a.b/log.v1" plus the log suffix, ".cfg" keeps its name.
    if (dot > 0)
        base.truncate(dot);
    const int slash = fileName.lastIndexOf(QLatin1Char('/'));
    // Without a slash the index is -1, so the folder part is empty.
    return fileName.left(slash + 1) + base + QLatin1String(kWriteLogSuffix);
}

// --- the process -------------------------------------------------------------

void CGuiWidgetButtonParamDump::prepareProcess(bool refresh)
{
    // Counters and rows of an earlier run must not count towards this one. The total stays unknown
    // until slotStartSaveParam brings it.
    doneCount = 0;
    totalCount = 0;
    savedRows.clear();
    progressDialog->setMaximum(kUnknownTotal);
    if (refresh)
        slotCallDialogProgressBar();
}

void CGuiWidgetButtonParamDump::slotChooseFile()
{
    // A further click during a run is ignored until the run has cleared busy.
    if (busy || !initialized)
        return;
    // Must come before the state request, which is refused while busy is false.
    busy = true;
    if (changeProcessState(e_pds_Preparing)) {
        // The base's dialog starts with this name, so it has to be built first.
        buildDefaultFileName();
        CGuiWidgetButtonFileTransfer::slotChooseFile();
    } else {
        report(QStringLiteral("slotChooseFile"), __LINE__, TOOL_ERROR_GUI_PARAM_DUMP_IN_PROGRESS, QString());
        busy = false;
    }
}

void CGuiWidgetButtonParamDump::slotFileSelected(QString path)
{
    // An empty path is a cancelled dialog and never asks for Ready. The state returns to Idle
    // while busy is still set, because the request would be refused afterwards.
    if (path.isEmpty() || !changeProcessState(e_pds_Ready)) {
        changeProcessState(e_pds_Idle);
        busy = false;
        return;
    }
    fileName = path;
    const int type = getWidgetType();
    // The write log's name is set when the log is written.
    csvInfo->m_fileInfo = QFileInfo(path);
    csvInfo->m_deviceInfo = CAppManagement::s_connectedDeviceInfo;
    csvInfo->setAppendMode(false);
    // Reset before the signal goes out, since a directly connected receiver can answer within the
    // emit.
    prepareProcess(true);
    switch (type) {
    case e_wt_ReadAllParamButton:
        emit signalReqSaveAllParams();
        break;
    case e_wt_WriteParamButton:
        emit signalReqWriteParams();
        break;
    case e_wt_ReadCurTabParamButton:
        emit signalReqSaveCurTabParams();
        break;
    default:
        break;
    }
}

void CGuiWidgetButtonParamDump::slotStartSaveParam(qint32 count, bool ok)
{
    if (!busy)
        return;
    // Marks an answer as being handled until the function returns; slotCancelClicked then leaves
    // closing the window to the answer.
    AnswerScope scope(answerDepth);
    if (ok) {
        // After a cancel the state is Aborted and this request is refused; the total stays unset
        // and the redraw below closes the window.
        if (changeProcessState(e_pds_WaitingToStart)) {
            totalCount = count;
            // A count of 0 leaves the maximum at the unknown total.
            if (count > 0)
                progressDialog->setMaximum(count);
        }
    } else {
        changeProcessState(e_pds_Aborted);
        report(QStringLiteral("slotStartSaveParam"), __LINE__, TOOL_ERROR_GUI_PARAM_DUMP_NOT_READY,
               kParamDumpNotReadyText);
    }
    slotCallDialogProgressBar();
}

void CGuiWidgetButtonParamDump::slotSaveParamList(CAppParamValList list)
{
    if (!busy)
        return;
    AnswerScope scope(answerDepth);
    // Refused once the run was aborted or finished, so late packets add no rows.
    if (!changeProcessState(e_pds_InProgress)) {
        report(QStringLiteral("slotSaveParamList"), __LINE__, TOOL_ERROR_GUI_PARAM_DUMP_NOT_READY,
               QStringLiteral("Cannot start save process!"));
        return;
    }
    // The rows are kept until the end: the file is written once, complete,
    // and replaces the target only then (a dump that ends early leaves the
    // target as it was).
    for (int i = 0; i < list.count(); ++i)
        savedRows.append(list.getParamVal(i));
    // With a total of 50 and packets of 30 and 20, the count goes to 30 and then to 50, and the
    // window shows 20 and then 0 remaining.
    doneCount += list.count();
    slotCallDialogProgressBar();
    // Opens the way for the next packet or the end. If a cancel came in during the redraw, the
    // state is Aborted and this request is refused, so the cancel stands.
    changeProcessState(e_pds_Ready);
}

bool CGuiWidgetButtonParamDump::writeSavedRows()
{
    csvInfo->setAppendMode(false);
    bool written = false;
    QString reason;
    // An exception and a plain false from the writer end in the same single report; only the
    // exception adds a reason.
    try {
        written = CAppDataToCsvAdapter::writeAppParamValList(csvInfo, &savedRows);
    } catch (const CException& failure) {
        reason = paramDumpFailureText(failure);
    }
    if (!written)
        report(QStringLiteral("slotEndSaveParam"), __LINE__, TOOL_ERROR_GUI_PARAM_DUMP_ABORTED,
               QStringLiteral("Save parameters to file %1 failed. %2").arg(fileName, reason));
    return written;
}

void CGuiWidgetButtonParamDump::slotEndSaveParam(bool ok)
{
    if (!busy)
        return;
    AnswerScope scope(answerDepth);
    if (ok) {
        // Finished is reachable only from Ready, that is, after a packet was taken in completely.
        // It is also accepted if a late cancel has already set it.
        if (!changeProcessState(e_pds_Finished)) {
            // No packet since the start (or Cancel): nothing can be called
            // finished, and a window left open here could not be closed.
            forceAborted();
        }
    } else {
        // A failed end can still leave Finished: when all announced rows have arrived,
        // changeProcessState settles on it and the file is written below.
        changeProcessState(e_pds_Aborted);
    }
    // A writer failure is never called finished.
    if (processState == e_pds_Finished && !writeSavedRows())
        forceAborted();
    // The rows are released whether or not the file was written, before the final state is drawn.
    savedRows.clear();
    slotCallDialogProgressBar();
}

void CGuiWidgetButtonParamDump::slotCancelClicked()
{
    // A cancel after the last row does not abort. With 50 of 50 rows in Ready the state becomes
    // Finished, nothing is redrawn here, and slotEndSaveParam writes the file.
    changeProcessState(e_pds_Aborted);
    // Without an answer under way no answer will close the window.
    if (answerDepth == 0 && processState == e_pds_Aborted)
        slotCallDialogProgressBar();
}

void CGuiWidgetButtonParamDump::slotFinishedClicked()
{
    // Idle is requested before busy is cleared, as the request is refused without a run. From then
    // on a new click is accepted.
    changeProcessState(e_pds_Idle);
    busy = false;
}

void CGuiWidgetButtonParamDump::slotCallDialogProgressBar()
{
    QString text;
    // The answer slots call this directly after a change of state. The base's poll timer plays no
    // part, because only the base's slotFileSelected starts it and this class replaces that slot.
    switch (processState) {
    case e_pds_Preparing:
        progressValue = 0;
        text = QStringLiteral("Preparing process ...");
        break;
    case e_pds_Ready:
        // Between packets the bar keeps the rows received so far; before the first packet this is
        // 0.
        progressValue = doneCount;
        text = QStringLiteral("Process is ready and waiting for task ...");
        break;
    case e_pds_WaitingToStart:
        progressValue = 0;
        text = QStringLiteral("Process is waiting to start. total parameter(s) %1").arg(totalCount);
        break;
    case e_pds_InProgress:
        progressValue = doneCount;
        text = QStringLiteral("Process in progress. total parameter(s) %1, remain %2 ...")
                   .arg(totalCount)
                   .arg(totalCount - doneCount);
        break;
    case e_pds_Finished:
        progressValue = doneCount;
        // The finished state needs a full bar, else Finish stays disabled
        // and the window could not be closed.
        if (doneCount > 0)
            progressDialog->setMaximum(doneCount);
        else {
            // A run that finished without rows is shown as 1 of 1, which fills the bar.
            progressValue = 1;
            progressDialog->setMaximum(1);
        }
        text = QStringLiteral("Process is finished. total parameter(s) %1").arg(totalCount);
        break;
    default:
        // Idle and Aborted have nothing to display; the negative value leads to the branch below
        // that closes the window.
        progressValue = -1;
        break;
    }
    if (progressValue < 0) {
        progressDialog->setMaximum(0);
        progressDialog->closeProgressBarDialog();
        return;
    }
    progressDialog->slotShowProgress(progressValue);
    progressDialog->setText(text);
}

void CGuiWidgetButtonParamDump::report(const QString& function, qint64 line, int code, const QString& text) const
{
    guiWidgetReport(kParamDumpSource, function, line, code, text);
}
