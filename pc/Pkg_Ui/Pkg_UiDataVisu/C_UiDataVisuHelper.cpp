/*
 * Carries a view's parameter reads, parameter writes and data-log reads to the current backend and
 * emits the outcome before the slot returns. Device operations first pass checkBackendConnected,
 * so a missing backend or connection ends them there. The channel names, scale factors and time
 * unit taken from the view's tab are shared state: a data-log read puts the names into the log,
 * and the CSV export uses the factors and the unit. The tab therefore has to be set before a log
 * is read or exported.
 */
#include "Pkg_Ui/Pkg_UiDataVisu/C_UiDataVisuHelper.h"

#include "Source_App/CAppDataToCsvAdapter.h"
#include "Source_App/CAppDataToCsvInfo.h"
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CAppStorageParameter.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "Source_App/CException.h"
#include "Source_Com/PcConstants.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMetaType>
#include <QSharedPointer>
#include <QTemporaryFile>

namespace {
const QString kSourceFile = QStringLiteral("Pkg_Ui\\Pkg_UiDataVisu\\C_UiDataVisuHelper");
// Mark of the text handler for a key it does not know.
const QString kUnknownKeyMark = QStringLiteral("#!:");

// The static inside the function is created at first use, so the chooser can be set at any time.
// The reference lets the setter assign through it; an empty function means the Qt dialog.
C_UiDataVisuHelper::SaveFileChooser& saveFileChooser()
{
    static C_UiDataVisuHelper::SaveFileChooser chooser;
    return chooser;
}

C_UiDataVisuHelper::Clock& dateTimeSource()
{
    static C_UiDataVisuHelper::Clock source;
    return source;
}

QString textOf(const QString& key)
{
    return CGuiTextHandler::getInstance()->getText(key);
}

// Translation of the text slot at `position` of the parameter, without the
// unknown-key mark; empty without such a slot.
QString slotText(const CAppStorageParameter* parameter, int position)
{
    // The parameter must not be null; setChannelDefinitions skips widgets without one before it
    // calls here.
    const CAppStorageTextSlot* slot = parameter->findTextSlot(position);
    if (!slot)
        return QString();
    QString text = textOf(slot->getTextId());
    // An unknown key comes back with the mark in front, so "#!:Speed" becomes "Speed" and the key
    // itself serves as the name.
    if (text.startsWith(kUnknownKeyMark))
        text.remove(0, kUnknownKeyMark.size());
    return text;
}
}

const QString C_UiDataVisuHelper::kDataLogObjectName = QStringLiteral("SoftOszi");

void C_UiDataVisuHelper::setSaveFileChooser(SaveFileChooser chooser) { saveFileChooser() = std::move(chooser); }

void C_UiDataVisuHelper::setClock(Clock source) { dateTimeSource() = std::move(source); }

C_UiDataVisuHelper::C_UiDataVisuHelper(QObject* parent) : QObject(parent), m_pDataLog(new C_ComDataLog)
{
    // The static makes the registration run once for all helpers. Qt needs it to carry a log by
    // value through queued connections.
    static const int registered = qRegisterMetaType<C_ComDataLog>("C_ComDataLog");
    Q_UNUSED(registered)
}

C_UiDataVisuHelper::~C_UiDataVisuHelper() { delete m_pDataLog; }

// The weak pointer turns null when the backend is destroyed, and the next check then answers as
// for no backend.
void C_UiDataVisuHelper::slotSetPBackend(CComAbstractBackend* backend) { m_pBackend = backend; }

E_ComErrorCode C_UiDataVisuHelper::checkBackendConnected() const
{
    // The null test has to come first. Any state other than connected, such as one still being set
    // up, counts as disconnected.
    if (!m_pBackend || m_pBackend->getConnectionState() != CComAbstractBackend::e_Connected)
        return TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    return TOOL_ERROR_COM_NONE;
}

// Function and line come from the caller, so a message names the slot that failed and not this
// helper.
void C_UiDataVisuHelper::report(const QString& function, qint64 line, int code, const QString& text) const
{
    CMessageHandler::getInstance()->handleException(CException(kSourceFile, function, line, code, text), nullptr, "",
                                                    3, true);
}

void C_UiDataVisuHelper::slotRequestParams(CComParamDefList definitions)
{
    // Polling views ask again and again: a read that cannot run now is
    // dropped without a message.
    if (!comIsSuccess(checkBackendConnected()) || m_pBackend->isFileTransferActive())
        return;
    CComParamValList values;
    const E_ComErrorCode result = m_pBackend->readParameterValues(definitions, &values);
    if (comIsSuccess(result)) {
        // sender() names the object whose signal started this slot; it is null when the slot was
        // called directly.
        emit signalReceivedParams(values, sender());
        return;
    }
    // So is a read the link refuses as busy: in the GUI thread the timers
    // run on while an exchange waits on the line, and a tick that comes
    // meanwhile finds the link taken (no failure: the next tick asks again).
    if (result == TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT || result == TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS ||
        result == TOOL_ERROR_COM_WAITING_FOR_ANSWER)
        return;
    report(QStringLiteral("slotRequestParams"), __LINE__, result);
}

void C_UiDataVisuHelper::slotSendParams(CComParamValList values)
{
    // Taken once at the start, so every answer below names the same requester.
    QObject* requester = sender();
    CComParamValList results;
    E_ComErrorCode result = checkBackendConnected();
    if (comIsSuccess(result)) {
        // Zero lets the command through; any other number is the refusal, and it is copied into
        // each value.
        if (const int refusal = CAppManagement::refuseTabCommand()) {
            // Not sent (an exchange waits, or the generator does not
            // answer): told by the window's status line, not by a box.
            results = values;
            for (CComParamVal& value : results)
                value.setErrorCode(refusal);
            emit signalReceivedParams(results, requester);
            return;
        }
        result = m_pBackend->writeParameterValues(values, &results);
        if (comIsSuccess(result)) {
            emit signalSentParams(values, result, requester);
            return;
        }
    } else {
        // Nothing was sent: every value carries the reason.
        results = values;
        for (CComParamVal& value : results)
            value.setErrorCode(result);
    }
    // Reached by a write that failed and by one that was never sent for lack of a connection. The
    // report comes before the two signals.
    report(QStringLiteral("slotSendParams"), __LINE__, result);
    emit signalReceivedParams(results, requester);
    emit signalSentParams(values, result, requester);
}

void C_UiDataVisuHelper::slotReqestDataLog()
{
    E_ComErrorCode result = checkBackendConnected();
    if (comIsSuccess(result)) {
        // A file of this read only, removed when it has been parsed.
        QTemporaryFile file(appDataFolderPath() + QLatin1Char('/') + kDataLogObjectName +
                            QStringLiteral("_XXXXXX"));
        // The folder is made first, because opening a temporary file does not create missing
        // directories.
        if (!QDir().mkpath(appDataFolderPath()) || !file.open()) {
            result = TOOL_ERROR_ETHERNET_OPEN_FILE_NOT_POSSIBLE;
        } else {
            // Closed so that the backend can open the file by name. The object keeps the name and
            // deletes the file at the end of this block, before the result is emitted.
            file.close();
            result = m_pBackend->readDataLog(file.fileName(), m_pDataLog);
        }
    }
    if (comIsSuccess(result)) {
        // Only after a successful read, so the stamps of a log left from an earlier read are not
        // divided a second time.
        if (m_timeStampsInNs)
            m_pDataLog->divideTimeStampsBy1000();
        m_pDataLog->setChannelNames(m_channelNames);
    }
    // Emitted on every path, failures included, so a waiting view always gets an answer.
    emit signalReceivedDataLog(result);
}

void C_UiDataVisuHelper::slotReqDataLogTransferStatus()
{
    if (!comIsSuccess(checkBackendConnected()))
        return;
    int progress = 0;
    if (comIsSuccess(m_pBackend->getFileTransferStatus(&progress)))
        emit signalDataLogTransferStatus(progress);
}

void C_UiDataVisuHelper::setChannelDefinitions(CAppStorageTab* tab)
{
    // Emptied before the null test, so a null tab leaves no channels of the previous one behind.
    m_channelNames.clear();
    m_scaleFactors.clear();
    m_channelDefinitions.clear();
    if (!tab)
        return;
    m_timeStampsInNs = tab->getTimeUnit();
    for (int index = 0; index < tab->getWidgetCount(); ++index) {
        const CAppStorageWidget* widget = tab->getWidget(index);
        const CAppStorageParameter* parameter = widget ? widget->getParameter() : nullptr;
        if (!parameter)
            continue;
        QString name = slotText(parameter, 0);
        const QString unit = slotText(parameter, 1);
        // A single space also counts as no unit. "Speed" with "rpm" gives "Speed (rpm)", with " "
        // just "Speed".
        if (!unit.isEmpty() && unit != QLatin1String(" "))
            name += QStringLiteral(" (%1)").arg(unit);
        // The cast makes a negative sub-id large: -1 becomes 4294967295 and sorts behind the
        // others of its id. Lookups must cast the same way.
        const ChannelKey key(parameter->getId(), static_cast<quint32>(parameter->getSubId()));
        // If two widgets show the same parameter, the maps keep the later entry while the
        // definition list gets both.
        m_channelNames.insert(key, name);
        m_scaleFactors.insert(key, parameter->getScale());
        m_channelDefinitions.append(
            CComParamDef(parameter->getId(), parameter->getSubId(), parameter->getDataType(), name));
    }
}

QString C_UiDataVisuHelper::getDefaultFileName() const
{
    const CComDeviceInfo device = CAppManagement::s_connectedDeviceInfo;
    const QString devicePart = QStringLiteral("DevId%1_IL%2").arg(device.devType).arg(device.il);
    const QDateTime now = dateTimeSource() ? dateTimeSource()() : QDateTime::currentDateTime();
    // No separator follows the seconds: at 14:07:09 with type 3 and level 5 the name ends in
    // "14-07_09DevId3_IL5_dataLog.csv".
    return now.toString(QStringLiteral("yyyyMMdd_hh-mm_ss")) + devicePart + QStringLiteral("_dataLog.csv");
}

bool C_UiDataVisuHelper::writeDataLogToFile(C_ComDataLog* log, QString fileName, bool append)
{
    if (!log)
        return false;
    if (fileName.isEmpty())
        fileName = getDefaultFileName();
    // The factors are handed over as a copy, so the writer does not depend on the helper's own
    // map.
    CAppComDataLogToCsvInfo info(QFileInfo(fileName),
                                 QSharedPointer<const ScaleFactorMap>(new ScaleFactorMap(m_scaleFactors)),
                                 m_timeStampsInNs);
    info.m_deviceInfo = CAppManagement::s_connectedDeviceInfo;
    info.setAppendMode(append);
    try {
        return CAppDataToCsvAdapter::writeDataLog(&info, log);
    } catch (const CException& failure) {
        // Wraps the original failure with this place and the file name but keeps its error code.
        CMessageHandler::getInstance()->handleException(
            CException(failure, kSourceFile, QStringLiteral("writeDataLogToFile"), __LINE__,
                       failure.getErrorCode(), QDir::toNativeSeparators(fileName)),
            nullptr, "", 3, true);
        return false;
    }
}

bool C_UiDataVisuHelper::slotExportToFile(C_ComDataLog* log)
{
    if (!log)
        return false;
    const QString caption = textOf(QStringLiteral("TOOL_SAVE_DATA_DIALOG_HEADER"));
    const QString proposed = QDir::currentPath() + QLatin1Char('/') + getDefaultFileName();
    const QString filter = QStringLiteral("CSV files (*.csv)");
    // Null when no window of the program is active; the dialog then opens without a parent.
    QWidget* parent = QApplication::activeWindow();
    const QString chosen = saveFileChooser() ? saveFileChooser()(parent, caption, proposed, filter)
                                             : QFileDialog::getSaveFileName(parent, caption, proposed, filter);
    if (chosen.isEmpty())
        return false;
    return writeDataLogToFile(log, chosen, false);
}
