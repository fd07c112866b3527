// CGuiDialogProgressBarSwUpdate: the application-modal window that shows the
// progress of a software update of the device: a description line, a
// progress bar and a Finish button. It is driven by the update's progress
// records (slotShowProgress); Finish becomes usable when a record reports an
// end (0 waiting, 54 error, 55 success, 57 connection lost), and pressing it
// requests the software-update state 802 and closes the window. The wait
// cursor shows over the window until then.
//
// The software-update frame creates it as its child and keeps it. GUI
// thread only.
#pragma once

#include "Source_App/CAppProgressInformation.h"
#include "Source_Gui/CAppStateDescriptor.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

class QCloseEvent;

class CGuiDialogProgressBarSwUpdate : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 100;

    // Builds the widgets, connects Finish, sets the texts and the wait
    // cursor; does not show the dialog.
    explicit CGuiDialogProgressBarSwUpdate(QWidget* parent);
    ~CGuiDialogProgressBarSwUpdate() override;

    void setProcessType(qint32 type) { m_processType = type; }
    qint32 getProcessType() const { return m_processType; }
    void setMaximum(qint32 value);
    void setMinimum(qint32 value);
    qint32 getMaximum() const;
    qint32 getMinimum() const;

    // Title, Finish text and the empty description.
    void retranslate();

    // The widgets, for the GUI's checks.
    QLabel* descriptionLabel() const { return m_pTextDescription; }
    QProgressBar* progressBar() const { return m_pProgressBar; }
    QPushButton* finishButton() const { return m_pPushButtonFinish; }

signals:
    void signalRequestStateChange(TeStatesLayerFour state);

public slots:
    // Requests 802, disables Finish and closes the dialog.
    void closeProgressBarDialog();
    // Disables Finish, resets bar and texts, hides the dialog.
    void slotResetDialog();
    // Keeps the record's type; sets the bar's range, then its value (so a
    // value in the new range is never dropped by the old one), and the
    // text; an end type enables Finish and restores the arrow cursor; then
    // shows the dialog.
    void slotShowProgress(CAppProgressInformation progress);

protected:
    // Closing is never refused; it disables Finish and sends nothing.
    void closeEvent(QCloseEvent* event) override;

private:
    void connectSignalsToSlots();

    qint32 m_processType = 0;
    QPointer<QFrame> m_pFrameWidget;
    QPointer<QLabel> m_pTextDescription;
    QPointer<QProgressBar> m_pProgressBar;
    QPointer<QPushButton> m_pPushButtonFinish;
    QPointer<QHBoxLayout> m_pLayoutButtons;
    QPointer<QVBoxLayout> m_pLayoutFrame;
    QPointer<QVBoxLayout> m_pLayoutDialog;
};
