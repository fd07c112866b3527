/*
 * Starts an upload or a download for the chosen file and follows it by timer to its end. Control
 * runs from slotChooseFile through slotFileSelected to slotCallDialogProgressBar, which the timer
 * then calls on each tick. progressValue carries the state between ticks: a tick shows what the
 * previous one stored, then asks the backend for the next value. initialize has to come before a
 * transfer, since it creates the progress window and reads the file names from the parameter.
 */
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetButtonFileTransfer.h"

#include "Pkg_Ui/Pkg_UiWidget/GuiWidgetReport.h"
#include "Pkg_Ui/Pkg_UiWidget/WidgetFileChooser.h"
#include "Source_App/CAppManagement.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QPushButton>
#include <QRegExp>

namespace {
const QString kFileTransferSource = QStringLiteral("Source_Gui\\CGuiWidgetButtonFileTransfer");

QString fileTransferText(const QString& key) { return CGuiTextHandler::getInstance()->getText(key); }
}

CGuiWidgetButtonFileTransfer::CGuiWidgetButtonFileTransfer(QWidget* parent, int direction)
    : CGuiAbstractWidgetButton(parent)
    , sendToDevice(direction)
{
    setWidgetType(direction == 1 ? AppWidgetType::e_wt_WriteFileButton : AppWidgetType::e_wt_ReadFileButton);
    // The timer belongs to the button and repeats; it is started only once the backend has
    // accepted a transfer.
    pollTimer = new QTimer(this);
    pollTimer->setSingleShot(false);
    pollTimer->setInterval(kPollIntervalMs);
}

CGuiWidgetButtonFileTransfer::~CGuiWidgetButtonFileTransfer()
{
    // The frame has no parent, so nothing else would delete it. Both pointers are null if
    // initialize never ran, and deleting null does nothing.
    pollTimer->stop();
    delete progressDialog;
    delete progressParentFrame;
}

void CGuiWidgetButtonFileTransfer::initialize(CAppStorageParameter* parameter)
{
    CGuiAbstractWidgetButton::initialize(parameter);
    progressParentFrame = new QFrame(nullptr, Qt::WindowFlags());
    progressParentFrame->hide();
    progressParentFrame->setFrameShape(QFrame::StyledPanel);
    progressParentFrame->setGeometry(500, 500, 500, 500);
    progressParentFrame->setObjectName(QStringLiteral("m_pFrameParentForProgressBar"));
    progressDialog = new CGuiDialogProgressBar(progressParentFrame, true);
    progressDialog->setMinimum(0);
    progressDialog->setMaximum(100);
    progressDialog->setTitle(fileTransferText(QStringLiteral("TOOL_DIALOG_FILE_SEND_TITLE")));
    progressDialog->hide();
    progressDialog->setFocusPolicy(Qt::NoFocus);

    const CAppStorageParameter* own = getAppStorageParameter();
    if (own) {
        for (int position : {kTextSlotDeviceFile, kTextSlotDefaultFile, kTextSlotFilter}) {
            // Positions without a slot stay out of the map, so a later lookup gives an empty
            // string, which deviceFileName takes as not named.
            if (const CAppStorageTextSlot* slot = own->findTextSlot(position))
                textSlotIds.insert(position, slot->getTextId());
        }
    }
    // Separators are removed from the expanded name, so those that come from the time format go
    // too: "log_$DateTime(hh/mm).txt" at 14:05 becomes "log_1405.txt".
    defaultFileName = sanitizedFileName(expandDateTime(textSlotIds.value(kTextSlotDefaultFile),
                                                       QDateTime::currentDateTime()));
}

QString CGuiWidgetButtonFileTransfer::expandDateTime(const QString& name, const QDateTime& now)
{
    QRegExp placeholder(QStringLiteral("\\$DateTime\\((.*)\\)"), Qt::CaseSensitive, QRegExp::RegExp);
    // Minimal matching ends the format at the first closing bracket. In "$DateTime(hh)_(b)" a
    // greedy match would take "hh)_(b" as the format.
    placeholder.setMinimal(true);
    if (placeholder.indexIn(name, 0) < 0)
        return name;
    const QString format = placeholder.cap(1);
    QString expanded = name;
    // Every placeholder gets the text of the first format: "$DateTime(hh)_$DateTime(mm)" at 14:05
    // gives "14_14".
    expanded.replace(placeholder, now.toString(format));
    return expanded;
}

QString CGuiWidgetButtonFileTransfer::sanitizedFileName(const QString& name)
{
    QString clean = name;
    // Separators go before the dots, because removing one can bring dots together: "./." turns
    // into ".." and is caught by the loop below.
    clean.remove(QLatin1Char('/'));
    clean.remove(QLatin1Char('\\'));
    while (clean.contains(QLatin1String("..")))
        clean.remove(QLatin1String(".."));
    return clean;
}

void CGuiWidgetButtonFileTransfer::connectSignalsToSlots()
{
    // By name: a derived class's slots run through the virtual table.
    if (!connect(pushButton, SIGNAL(clicked()), this, SLOT(slotChooseFile())))
        reportTransfer(QStringLiteral("connectSignalsToSlots"), __LINE__, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION,
                       QString());
    if (!connect(pollTimer, SIGNAL(timeout()), this, SLOT(slotCallDialogProgressBar())))
        reportTransfer(QStringLiteral("connectSignalsToSlots"), __LINE__, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION,
                       QString());
}

bool CGuiWidgetButtonFileTransfer::event(QEvent* event)
{
    // When the button moves to another parent, the window is put back under its hidden frame. The
    // flags are passed along because setParent without them would reset the window flags and make
    // the dialog an embedded child.
    if (event->type() == QEvent::ParentChange && parentWidget() && progressDialog && progressParentFrame)
        progressDialog->setParent(progressParentFrame, progressDialog->windowFlags());
    return CGuiAbstractWidgetButton::event(event);
}

QString CGuiWidgetButtonFileTransfer::getFileFilter() { return textSlotIds.value(kTextSlotFilter); }

QString CGuiWidgetButtonFileTransfer::getDialogTitle()
{
    return fileTransferText(sendToDevice ? QStringLiteral("TOOL_DIALOG_FILE_SEND")
                                         : QStringLiteral("TOOL_DIALOG_FILE_RECEIVE"));
}

void CGuiWidgetButtonFileTransfer::slotChooseFile()
{
    const QString start = QDir::currentPath() + QLatin1Char('/') + defaultFileName;
    const QString path = widgetChooseFile(this, getDialogTitle(), start, getFileFilter(), sendToDevice == 0);
    // A virtual call, so a derived class also receives the empty path of a cancelled dialog and
    // can undo its own preparation.
    slotFileSelected(path);
}

QString CGuiWidgetButtonFileTransfer::deviceFileName(const QString& localPath) const
{
    const QString named = textSlotIds.value(kTextSlotDeviceFile);
    if (!named.isEmpty())
        return named;
    // The chosen file's own name, for this transfer only: a later transfer
    // of another file must not overwrite this one's device file.
    QString name = localPath;
    // The greedy pattern removes all up to the last separator of either kind: "C:/data/fw.bin"
    // gives "fw.bin". A name without a separator stays whole.
    name.remove(QRegExp(QStringLiteral("^.*[/\\\\]"), Qt::CaseSensitive, QRegExp::RegExp));
    return name;
}

void CGuiWidgetButtonFileTransfer::slotFileSelected(QString path)
{
    if (path.isEmpty())
        return;
    CComAbstractBackend* backend = CAppManagement::s_pBackend;
    const QString device = deviceFileName(path);
    // Stands as the result when there is no backend, so that case takes the same report path as a
    // refused start.
    E_ComErrorCode result = TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;
    // The source comes first in both calls: the local path for an upload, the device name for a
    // download.
    if (backend)
        result = sendToDevice ? backend->uploadFile(path, device) : backend->downloadFile(device, path);
    if (!comIsSuccess(result)) {
        reportTransfer(QStringLiteral("slotFileSelected"), __LINE__, result, QString());
        return;
    }
    // An end value left here would make the first tick stop the timer at once.
    progressValue = 0;
    pollTimer->start();
}

void CGuiWidgetButtonFileTransfer::slotCallDialogProgressBar()
{
    if (progressDialog)
        progressDialog->slotShowProgress(progressValue);
    // The end state was shown just above, so polling can stop. A backend answer of 100 is stored
    // on one tick, then shown on the next, which stops the timer and resets the value to 0 for
    // another transfer.
    if (progressValue > 99 || progressValue == -1) {
        pollTimer->stop();
        progressValue = 0;
        return;
    }
    CComAbstractBackend* backend = CAppManagement::s_pBackend;
    if (!backend) {
        // The backend went while the transfer ran (a disconnect): its
        // thread was ended with it, no progress will come.
        progressValue = -1;
        reportTransfer(QStringLiteral("slotCallDialogProgressBar"), __LINE__, TOOL_ERROR_FILE_TRANSFER_NOT_ACTIVE,
                       QStringLiteral("The device connection has ended: the transfer has ended unfinished."));
        return;
    }
    int progress = progressValue;
    const E_ComErrorCode status = backend->getFileTransferStatus(&progress);
    // Tested before the status, so that a transfer the backend has ended with -1 is not reported a
    // second time from here.
    if (progress == -1 || progress == 100) {
        // The backend's own end: a failure is reported by the backend.
        progressValue = progress;
        return;
    }
    if (!comIsSuccess(status)) {
        // The timer keeps running for one more tick, which shows the error state and then stops
        // it.
        progressValue = -1;
        reportTransfer(QStringLiteral("slotCallDialogProgressBar"), __LINE__, status, QString());
        return;
    }
    progressValue = progress;
}

void CGuiWidgetButtonFileTransfer::reportTransfer(const QString& function, qint64 line, int code,
                                                  const QString& text) const
{
    guiWidgetReport(kFileTransferSource, function, line, code, text);
}
