// File transfer button (kinds e_wt_ReadFileButton 14 and
// e_wt_WriteFileButton 34): a click lets the user choose a file on the PC;
// the read button then copies a file of the device into it, the write
// button copies it to the device. The transfer runs in the current
// backend's transfer thread; the button only starts it and polls its
// progress every 100 ms into a modal progress window, which stays open
// with the final state (100: finished, -1: failed) until the user presses
// Finish.
//
// Text slots of the parameter (their ids are used as they stand):
//   2  the name of the file on the device; without one, the name of the
//      chosen local file (without its folder) for that transfer only;
//   3  the default local file name, with "$DateTime(format)" replaced by
//      the time of initialize in the first format found; folder separators
//      and ".." are taken out of it (a definition names a file, never a
//      place);
//   4  the filter of the file dialog.
//
// Failures: a refused start is reported with the backend's code and the
// button stays idle; a transfer that the backend ends with -1 shows the
// window's error state (the backend reports its cause); a missing backend
// or a failed status query ends the transfer as failed (-1) with one
// report, so the window never waits for a progress that cannot come.
// The parameter dump button derives from it and reuses the file dialog,
// the progress window and the slot names. GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidgetButton.h"
#include "Source_Gui/CGuiDialogProgressBar.h"

#include <QFrame>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QTimer>

class CGuiWidgetButtonFileTransfer : public CGuiAbstractWidgetButton
{
    Q_OBJECT
public:
    // Poll interval of the progress, in ms.
    static constexpr int kPollIntervalMs = 100;
    // Text-slot positions of the parameter.
    static constexpr int kTextSlotDeviceFile = 2;
    static constexpr int kTextSlotDefaultFile = 3;
    static constexpr int kTextSlotFilter = 4;

    // direction 1: a PC file to the device (kind 34); else a device file
    // to the PC (kind 14).
    CGuiWidgetButtonFileTransfer(QWidget* parent, int direction);
    // Deletes the progress window and its hidden parent frame.
    ~CGuiWidgetButtonFileTransfer() override;

    // The button row, the hidden progress window (0 to 100), the text-slot
    // ids and the default file name.
    void initialize(CAppStorageParameter* parameter) override;
    // clicked() to slotChooseFile(), the poll timer to
    // slotCallDialogProgressBar(); a failure is reported (20707).
    void connectSignalsToSlots() override;

    virtual QString getFileFilter();
    virtual QString getDialogTitle();

    // The device file name of a transfer of `localPath`.
    QString deviceFileName(const QString& localPath) const;
    // A definition's file name with folder separators and ".." taken out.
    static QString sanitizedFileName(const QString& name);
    // The name with "$DateTime(format)" replaced by `now` in the first
    // format found.
    static QString expandDateTime(const QString& name, const QDateTime& now);

    CGuiDialogProgressBar* getProgressDialog() const { return progressDialog; }
    QString getDefaultFileName() const { return defaultFileName; }
    int getDirection() const { return sendToDevice; }
    bool isPolling() const { return pollTimer->isActive(); }

public slots:
    // The file dialog (open dialog to send, save dialog to receive) in the
    // current folder with the default file name; its answer goes to
    // slotFileSelected, also when cancelled.
    virtual void slotChooseFile();
    // One poll tick: shows the progress read last, stops at 100 or -1,
    // else reads the next one.
    virtual void slotCallDialogProgressBar();
    // Starts the transfer of `path` (nothing for an empty path).
    virtual void slotFileSelected(QString path);

protected:
    bool event(QEvent* event) override;
    // Reports with this class's source.
    void reportTransfer(const QString& function, qint64 line, int code, const QString& text) const;

    QFrame* progressParentFrame = nullptr;
    QPointer<CGuiDialogProgressBar> progressDialog;
    int progressValue = 0;
    QTimer* pollTimer = nullptr;
    int sendToDevice = 0;
    QMap<int, QString> textSlotIds;
    QString defaultFileName;
};
