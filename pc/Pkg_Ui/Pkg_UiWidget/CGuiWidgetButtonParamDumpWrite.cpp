// The write of a CSV parameter file to the device (kind
// e_wt_WriteParamButton): the answer to the button's request, the file read
// and the writes one by one with their log.
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetButtonParamDump.h"

#include "GPF/GPF_ObjectIf.h"
#include "GPF/paramFileHandler.h"
#include "Source_App/CAppDataToCsvAdapter.h"
#include "Source_App/CAppDataToCsvInfo.h"
#include "Source_App/CAppManagement.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <vector>

namespace {
// The file library's message of a result code, with its line break.
QString paramWriteLibraryText(int code)
{
    // Only codes above GPF_NO_ERROR and up to GPF_ERR_UNKNOWN_CSV_FORMAT are cast to the library's
    // enum; any other number, a negative one included, gets the general text below.
    if (code > GPF::GPF_NO_ERROR && code <= GPF::GPF_ERR_UNKNOWN_CSV_FORMAT)
        return QString::fromLatin1(GPF::GPF_Exception(static_cast<GPF::e_GPF_ERROR>(code)).what());
    return QStringLiteral("Receipt File Parser Error \n");
}

}

// Runs the complete write inside the answer to signalReqWriteParams: the file is read, its device
// type compared, the entries sent and the log written before the slot returns. Each early exit
// first refreshes the window, which is how an abort becomes visible there.
void CGuiWidgetButtonParamDump::slotStartWriteParam(bool ok)
{
    if (!busy)
        return;
    QPointer<CGuiWidgetButtonParamDump> self(this);
    AnswerScope scope(answerDepth);
    if (!ok) {
        changeProcessState(e_pds_Aborted);
        report(QStringLiteral("slotStartWriteParam"), __LINE__, TOOL_ERROR_GUI_PARAM_DUMP_NOT_READY,
               QStringLiteral("Cannot start save process. This action requires RF off and active control."));
        slotCallDialogProgressBar();
        return;
    }
    // When the state machine refuses this step, neither the file nor the device has been touched.
    if (!changeProcessState(e_pds_WaitingToStart)) {
        slotCallDialogProgressBar();
        return;
    }
    CComParamValList list;
    int fileDeviceType = 0;
    QString errorText;
    if (!readParameterFile(&list, &fileDeviceType, &errorText)) {
        report(QStringLiteral("slotStartWriteParam"), __LINE__, TOOL_ERROR_GUI_PARAM_DUMP_READ_PARAM_FAILED,
               QStringLiteral("read parameter list %1 failed. %2").arg(fileName, errorText));
        changeProcessState(e_pds_Aborted);
        slotCallDialogProgressBar();
        return;
    }
    // Must be set before writeParameter, which uses totalCount as a loop bound and takes a value
    // below 1 as nothing to write.
    totalCount = list.count();
    if (totalCount > 0)
        progressDialog->setMaximum(totalCount);
    const int expected = csvInfo->m_deviceInfo.devType;
    if (fileDeviceType != expected) {
        report(QStringLiteral("slotStartWriteParam"), __LINE__, TOOL_ERROR_GUI_PARAM_DUMP_ABORTED,
               QStringLiteral("Write parameter from file %1 failed: Device type mismatch\n parameter file is for "
                              "device type %2 but type %3 is expected")
                   .arg(fileName)
                   .arg(fileDeviceType)
                   .arg(expected));
        changeProcessState(e_pds_Aborted);
        slotCallDialogProgressBar();
        return;
    }
    CComParamValList results;
    // The return value is not looked at, because the skipped entries are reported and the log is
    // written either way. After an abort, results holds the entries reached up to that point.
    writeParameter(list, &results);
    if (!self)
        return;
    int skipped = 0;
    int skipCode = 0;
    // Counts over the entries of the file, not over results, so these codes are parse errors and
    // not answers of the device. The first code found is the one reported: with failures at
    // entries 3 and 7, skipped becomes 2 and skipCode stays that of entry 3.
    for (const CComParamVal& entry : list) {
        if (!comIsSuccess(entry.getErrorCode())) {
            skipCode = skipped++ == 0 ? entry.getErrorCode() : skipCode;
        }
    }
    if (skipped > 0)
        report(QStringLiteral("slotStartWriteParam"), __LINE__, skipCode,
               QStringLiteral("%1 value(s) of %2 do not fit their data type and were not written.")
                   .arg(skipped)
                   .arg(fileName));
    // The log holds every write tried, also after an abort.
    csvInfo->m_fileInfo = QFileInfo(writeLogName(fileName));
    // Each run starts a new log in place of the last one for the same file.
    csvInfo->setAppendMode(false);
    bool logged = false;
    QString reason;
    // The writer can fail in two ways, by returning false or by throwing; both leave logged false.
    // Only an exception supplies a reason, taken from its last line.
    try {
        logged = CAppDataToCsvAdapter::writeParamValList(csvInfo, &results);
    } catch (const CException& failure) {
        const QStringList lines = failure.getLines();
        reason = lines.isEmpty() ? QString() : lines.last().trimmed();
    }
    if (!logged) {
        // A missing log ends the process as aborted even though the device may already hold the
        // new values. A plain request could count as finished here, since a complete write has
        // left the state at ready.
        forceAborted();
        report(QStringLiteral("slotStartWriteParam"), __LINE__, TOOL_ERROR_GUI_PARAM_DUMP_ABORTED,
               QStringLiteral("Write log %1 could not be written. %2")
                   .arg(csvInfo->m_fileInfo.filePath(), reason));
    } else {
        changeProcessState(e_pds_Finished);
    }
    slotCallDialogProgressBar();
}

// On failure, list and deviceType keep their former content. With a null list only the readability
// of the file is tested, and deviceType is not filled either.
bool CGuiWidgetButtonParamDump::readParameterFile(CComParamValList* list, int* deviceType, QString* errorText)
{
    // The library takes the file system's bytes of the name; a name that
    // they cannot hold would open another file or none.
    const QByteArray encoded = QFile::encodeName(fileName);
    // Preset to a failure, so that an empty name or one that does not survive the round trip
    // through the file system's encoding is refused without calling the library.
    int code = GPF::GPF_ERR_INVALID_INPUT_PARAMETER;
    if (!fileName.isEmpty() && QFile::decodeName(encoded) == fileName) {
        // A file without lines leaves the handler as it is: forget the
        // last file first.
        paramFileHandler->reset();
        code = paramFileHandler->readParamCsvFile(encoded.constData());
    }
    if (code != GPF::GPF_NO_ERROR) {
        if (errorText)
            *errorText = paramWriteLibraryText(code);
        return false;
    }
    if (!list)
        return true;
    list->clear();
    std::vector<GPF::paramFileData*> entries;
    paramFileHandler->m_paramFile.getEntries(entries, false);
    for (const GPF::paramFileData* entry : entries) {
        const CComVariant::E_Type type = CComVariant::typeFromCode(static_cast<quint32>(entry->m_dataType));
        CComVariant value(type);
        const E_ComErrorCode parsed = CComVariant::fromString(
            value, type, QString::fromStdString(entry->getValueText()), 10, 1.0);
        CComParamVal item(CComParamDef(entry->m_index, entry->m_subIndex, type));
        if (!comIsSuccess(parsed)) {
            // Kept as a failed entry: it is never written (a zero in its
            // place would change the device).
            value = CComVariant(type);
            item.setErrorCode(parsed);
        }
        item.setValue(value);
        list->append(item);
    }
    if (deviceType)
        *deviceType = static_cast<int>(paramFileHandler->m_paramFile.m_deviceType);
    return true;
}

// Sends the entries in file order, with doneCount as both index and progress. True means that the
// list was worked through, not that each write succeeded: an error code of the device is recorded
// in results and the loop goes on, except for a time-out.
bool CGuiWidgetButtonParamDump::writeParameter(const CComParamValList& input, CComParamValList* results)
{
    if (results)
        results->clear();
    if (!changeProcessState(e_pds_InProgress))
        return false;
    QPointer<CGuiWidgetButtonParamDump> self(this);
    AnswerScope scope(answerDepth);
    doneCount = 0;
    bool completed = false;
    bool aborted = false;
    // Nothing to write counts as completed, so an empty file still gets its log and can end as
    // finished.
    if (input.isEmpty() || totalCount < 1) {
        changeProcessState(e_pds_Ready);
        completed = true;
    } else {
        int sinceRefresh = 0;
        while (!aborted) {
            // Read at every pass: a disconnect may remove the backend while
            // the window lets events through.
            CComAbstractBackend* backend = CAppManagement::s_pBackend;
            if (!backend) {
                aborted = true;
                break;
            }
            // The index stays in range because the loop ends as soon as doneCount reaches
            // totalCount or input.count(), whichever is smaller. With three entries the passes use
            // 0, 1 and 2.
            const CComParamVal& entry = input.at(doneCount);
            // Starts as a copy of the entry, so a skipped one carries its parse error into the
            // log.
            CComParamVal result(entry);
            if (comIsSuccess(entry.getErrorCode())) {
                CComParamVal out(static_cast<const CComParamDef&>(entry));
                out.setValue(entry.getValue());
                out.setErrorCode(entry.getErrorCode());
                const E_ComErrorCode code = backend->writeParameter(out);
                result.setErrorCode(code);
                // The entry that timed out is added before leaving the loop, so that the log shows
                // where the write stopped.
                if (code == TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT) {
                    if (results)
                        results->append(result);
                    aborted = true;
                    break;
                }
            }
            if (results)
                results->append(result);
            // The counter rises at the end of a pass, so the first refresh comes after the write
            // of entry 12 and the next ones after entries 23 and 34.
            if (sinceRefresh >= kWritesPerRefresh) {
                slotCallDialogProgressBar();
                // Lets the window's Cancel through.
                QCoreApplication::processEvents();
                if (!self)
                    return false;
                if (processState == e_pds_Aborted) {
                    aborted = true;
                    break;
                }
                sinceRefresh = 0;
            }
            ++doneCount;
            if (doneCount >= totalCount || doneCount >= input.count()) {
                changeProcessState(e_pds_Ready);
                completed = true;
                break;
            }
            ++sinceRefresh;
        }
    }
    // After Cancel the state is aborted already; a time-out or a missing backend gets there only
    // through the request below.
    if (aborted) {
        report(QStringLiteral("writeParameter"), __LINE__, TOOL_ERROR_GUI_PARAM_DUMP_ABORTED,
               QStringLiteral("Write process is aborted"));
        changeProcessState(e_pds_Aborted);
    }
    slotCallDialogProgressBar();
    return completed;
}
