// CGuiFrameSoftwareUpdate: the page of the main window on which the user
// updates the software of the connected device: the path of the chosen
// update archive with a Browse button, the component versions of the
// device and of the archive side by side, and a Start button. It owns the
// update's progress dialog and asks the questions and shows the notes of an
// update. It holds no update logic: a button press becomes a request of a
// software-update state (signalRequestStateChange), the application
// decides, and the main window hands each new state back through
// setStateLayerFour.
//
// Start is enabled only while the last check of the chosen archive was
// accepted (806) and the start is permitted (enableStart); the ready flag
// is cleared on reset (801), selection (803), check (804), the run (807),
// a failed check (808) and an error (811), so a reset never leaves an
// unchecked archive startable.
//
// Each version table lists a side's components under their texts
// (CAppUpdateSWCatalog::getComponentText; the fixed key in Qt::UserRole).
// Browse and Start are usable only with the update right of the user role
// (setUpdateRight); without it, and whenever Start is not usable, their
// tool tips say why.
//
// The file dialog is opened through a replaceable chooser (setFileChooser)
// so that tests can pick a file. The frame installs the update definition
// reader of the description package for the update's archive check.
// GUI thread only.
#pragma once

#include "Pkg_SoftwareUpdate/CGuiDialogProgressBarSwUpdate.h"
#include "Source_App/CAppFileInformation.h"
#include "Source_App/CAppProgressInformation.h"
#include "Source_App/CAppUpdateSWCatalog.h"
#include "Source_Gui/CAppStateDescriptor.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include <functional>
#include <memory>

class QShowEvent;

// Installs the description package's reader of "UpdateFileDefinition.xml"
// for the software update's archive check (once is enough).
void installUpdateFileReader();

class CGuiFrameSoftwareUpdate : public QFrame
{
    Q_OBJECT
public:
    // Chooses an archive: parent, title, starting folder, filter; the chosen
    // path or empty when cancelled.
    using FileChooser = std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;
    // Replaces the file dialog (null: QFileDialog::getOpenFileName); the
    // previous chooser.
    static FileChooser setFileChooser(FileChooser chooser);

    explicit CGuiFrameSoftwareUpdate(QWidget* parent = nullptr);
    ~CGuiFrameSoftwareUpdate() override;

    // Stores the state and reacts to it (slotChangeStateLayerFour).
    void setStateLayerFour(TeStatesLayerFour state);
    TeStatesLayerFour stateLayerFour() const { return m_stateLayerFour; }
    void enableStart();
    void disableStart();
    bool startPermitted() const { return m_bStartPermitted; }
    bool readyToStart() const { return m_bReadyToStart; }
    void retranslateTexts();
    // The user role's right to update: `allowed` false disables the page
    // and its Browse and Start tell in their tool tips which roles
    // (`roleNames`, translated) may update and which role (`roleName`) is
    // logged on.
    void setUpdateRight(bool allowed, const QString& roleNames = QString(), const QString& roleName = QString());
    bool updateAllowed() const { return m_bUpdateAllowed; }

    // The frame's record (the chosen archive in updateFilePath).
    CAppFileInformation fileInformation() const { return *m_pFileInformation; }
    // The widgets, for the GUI's checks.
    QLineEdit* pathField() const { return m_pLineEdit; }
    QPushButton* browseButton() const { return m_pPushButtonBrowse; }
    QPushButton* startButton() const { return m_pPushButtonStart; }
    QTableView* deviceTable() const { return m_pTableViewGenerator; }
    QTableView* updateTable() const { return m_pTableViewUpdate; }
    CGuiDialogProgressBarSwUpdate* progressDialog() const { return m_pDialogProgressBar; }

signals:
    void signalRequestStateChange(TeStatesLayerFour state);
    void signalSendFileInformationSoftwareUpdate(CAppFileInformation information);
    // Relays the update's progress to the progress dialog.
    void signalShowProgress(CAppProgressInformation progress);

public slots:
    void slotChangeStateLayerFour();
    void slotRequestChangeStateLayerFour();
    void slotUpdateViewSwVersionUpdate(CAppUpdateSWCatalog catalog);
    void slotUpdateViewSwVersionCurrDev(CAppUpdateSWCatalog catalog);
    void slotRetranslate() { retranslateTexts(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void initFileInformation();
    void loadUpdatePath();
    void buildWidgets();
    void connectSignalsToSlots();
    void selectFile();
    void fillVersionTable(QTableView* table, QStandardItemModel* model, const CAppUpdateSWCatalog& catalog);
    // The tool tips of Browse and Start for the right and state as they stand.
    void updateToolTips();
    void resetDialog();
    void reportError(qint64 line, int code, const char* function);
    // Asks the question of `key`; emits 806 for OK and 801 for Cancel.
    void askQuestion(const char* key);
    // Shows the note of `key`; emits 802 when it is closed.
    void showNote(const char* key);

    QMutex m_mutex;
    TeStatesLayerFour m_stateLayerFour = kStateLayerFourSoftwareUpdateDefault;
    std::unique_ptr<CAppFileInformation> m_pFileInformation;
    QPointer<CGuiDialogProgressBarSwUpdate> m_pDialogProgressBar;
    QPointer<QFrame> m_pFrameWithBorder;
    QPointer<QFrame> m_pFrameWork;
    QPointer<QFrame> m_pFrameFileSelection;
    QPointer<QFrame> m_pFrameVersions;
    QPointer<QFrame> m_pFrameStart;
    QPointer<QLabel> m_pLabelFileSelection;
    QPointer<QLineEdit> m_pLineEdit;
    QPointer<QPushButton> m_pPushButtonBrowse;
    QPointer<QLabel> m_pLabelGeneratorVersion;
    QPointer<QTableView> m_pTableViewGenerator;
    QPointer<QLabel> m_pLabelFileVersion;
    QPointer<QTableView> m_pTableViewUpdate;
    QPointer<QPushButton> m_pPushButtonStart;
    QPointer<QStandardItemModel> m_pModelGenerator;
    QPointer<QStandardItemModel> m_pModelUpdate;
    bool m_bReadyToStart = false;
    bool m_bStartPermitted = false;
    bool m_bUpdateAllowed = true;
    QString m_allowedRoleNames;
    QString m_roleName;
};
