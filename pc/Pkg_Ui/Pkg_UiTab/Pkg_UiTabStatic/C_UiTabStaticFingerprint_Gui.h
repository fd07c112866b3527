// C_UiTabStaticFingerprint: the fingerprint tab (911). It checks the
// connected generator's parameter values against a master file: it reads the
// file's service and user parameter lists, asks the application management
// for the device's present values of both (answered inside the request's
// emit, the service set first), compares them (CAppParameterComparison) and
// shows the failure rows of each set with a passed/failed verdict. It also
// creates master files from the template "Fingerprint/FP_Master_Template.fsd"
// of the data folder and writes the failures as a text report.
//
// The device-info table shows the connected device's type and integration
// level: the main window hands each newly identified device over
// (setDeviceInfo), the tab reads the application management's record of
// the connected device whenever it is shown, and each action takes that
// record when it runs (device-info table, master file, report, proposed
// file names). Without a device the table's cells are empty. A master file is complete only once it
// carries its integrity code: it is built under a temporary name beside the
// target and renamed over it then, so an earlier file stays as it was when
// anything fails. Failures go to the message handler (CException codes
// 20573 file not authentic, 20742 no file, 20751 unexpected value, and the
// file codes of CAppFile::genericOpen).
//
// File dialogs and the success box sit behind seams that tests answer. GUI
// thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiTab/C_UiTab.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/FingerprintMasterFile.h"
#include "Source_App/CAppParameterComparison.h"
#include "Source_App/CAppSmartStorageFingerprint.h"
#include "Source_Com/CComDeviceIdentification.h"
#include "Source_Com/CComParamDef.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Gui/CGuiMessage.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>

class QStandardItemModel;

namespace Ui {
class C_UiTabStaticFingerprint_Gui_ui;
}

class C_UiTabStaticFingerprint : public C_UiTab
{
    Q_OBJECT
public:
    enum E_paramCategory {
        e_pc_fingerprint = 0,         // compare with the master file of the path field
        e_pc_fingerprint_service = 1, // service values of a comparison
        e_pc_fingerprint_user = 2,    // user values of a comparison
        e_pc_masterFile = 3,          // create a master file from the device
        e_pc_masterFile_service = 4,  // service values of a new master file
        e_pc_masterFile_user = 5,     // user values of a new master file
        e_pc_deleteAll = 6            // clear all results
    };
    Q_ENUM(E_paramCategory)

    // Kinds of openFileDialog.
    enum E_dialogKind { e_dk_none = 0, e_dk_saveMasterFile = 1, e_dk_saveResults = 2, e_dk_openMasterFile = 3 };

    // The generator's answers to the integrity check (CAppXmlCrcGenerator).
    static constexpr int kAuthCodeMatches = 0;
    static constexpr int kAuthCodeWritten = 3;

    // Seams. The file dialog of a kind: returns the chosen path, empty when
    // cancelled. The success box: shows the message.
    using FileChooser = std::function<QString(int kind, QWidget* parent, const QString& caption,
                                              const QString& startPath, const QString& filter)>;
    using InformationBox = std::function<void(QWidget* parent, const CGuiMessage& message)>;
    using Clock = std::function<QDateTime()>;
    // Each installs its function and returns the one it replaces; an empty
    // one brings back the program's own (QFileDialog, CGuiMessageBox, the
    // system clock).
    static FileChooser setFileChooser(FileChooser chooser);
    static InformationBox setInformationBox(InformationBox box);
    static Clock setClock(Clock clock);

    // Builds the page; `deviceInfo` fills the device-info table until a
    // device is handed over or the tab is shown. Throws CException 20707
    // when a connection fails.
    C_UiTabStaticFingerprint(QWidget* parent, const CComDeviceInfo& deviceInfo);
    ~C_UiTabStaticFingerprint() override;

    // The folder the program's description files came from: the template is
    // "Fingerprint/FP_Master_Template.fsd" below it. The current folder at
    // construction until set.
    void setDataFolder(const QString& folder) { m_dataFolder = folder; }
    QString templatePath() const;

    // Runs the integrity check of the fingerprint file at `filePath` (check
    // mode, or rewrite mode for `expectedResult` kAuthCodeWritten) and
    // returns whether its result equals `expectedResult`; the checksum goes
    // to `checksum` when given. Rewrite mode accepts a file whose code
    // already matches too.
    bool checkAuthCode(const QString& filePath, int expectedResult, quint16* checksum = nullptr);
    // The fingerprint of the file's selected software version. Throws
    // CException: 20573 when the file fails its integrity check or has
    // elements outside the checked lines, the reader's codes, 20751 when it
    // yields no model or no parameter list.
    CAppSmartStorageFingerprint readFingerprintDataFromXmlFile(const QString& filePath);
    // Takes the device's answer for a new master file (tag 4 service values,
    // 5 user values); writes the file once the user values arrive. Reports
    // every failure itself.
    void createMasterFile(CComParamValList values, int additionalParam);

    // Shows a chosen dialog and starts its follow-up; returns the chosen
    // path, empty when cancelled or for kind 0.
    QString openFileDialog(int dialogKind);

    // The identity of the connected device (device type 0: none), shown in
    // the device-info table at once.
    void setDeviceInfo(const CComDeviceInfo& deviceInfo);
    // The text ids of the captions that the definition in use gives its
    // parameters, by parameter id: a result row of such a parameter shows
    // the caption in its description column, the master file's name for
    // the parameter in that cell's tool tip.
    void setParameterCaptions(const QHash<int, QString>& textIds) { m_captionTextIds = textIds; }

    const QList<S_CompareResultRow>& serviceResults() const { return m_serviceResults; }
    const QList<S_CompareResultRow>& userResults() const { return m_userResults; }
    const CComParamValList* masterServiceParams() const { return m_pMasterServiceParams; }
    const CComParamValList* masterUserParams() const { return m_pMasterUserParams; }
    QStringList columnTitles() const { return m_columnTitles; }

signals:
    void signalRequestParamValues(CComParamDefList definitions, int additionalParam);

public slots:
    // An answer of the application management: handled only when `sender`
    // is this tab.
    void slotProcessParameterResponse(CComParamValList receivedValues, QObject* sender, int additionalParam);
    void slotRetranslate() override;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void slotRequestFpDataFromDevice(C_UiTabStaticFingerprint::E_paramCategory category);
    void slotSaveResults();
    void slotUpdateTableView(C_UiTabStaticFingerprint::E_paramCategory category);
    void slotForwardBtnSignals();

private:
    void initialize();
    void connectSignalsToSlots();
    // The connected device's identity (the management's record), shown in
    // the device-info table.
    CComDeviceInfo currentDeviceInfo();
    void showDeviceInfo();
    void fitDeviceInfo();
    QString deviceBaseName() const;
    void writeMasterFile();
    void showSuccess(const QString& path);
    void fitScrollContent();
    void showCaptions(QList<S_CompareResultRow>& rows) const;
    // The folder a file dialog opens in: that of the file the user chose
    // last, else the program's run folder.
    QString dialogFolder() const;

    Ui::C_UiTabStaticFingerprint_Gui_ui* m_pUi;
    CAppSmartStorageFingerprint m_masterFingerprint; // owns the two master lists
    const CComParamValList* m_pMasterServiceParams = nullptr;
    const CComParamValList* m_pMasterUserParams = nullptr;
    QList<S_CompareResultRow> m_serviceResults;
    QList<S_CompareResultRow> m_userResults;
    QFileInfo m_newMasterFile;
    QFileInfo m_saveFileInfo;
    QPointer<QStandardItemModel> m_pDeviceInfoModel;
    QPointer<QStandardItemModel> m_pUserTableModel;
    QPointer<QStandardItemModel> m_pServiceTableModel;
    CComDeviceInfo m_deviceInfo;
    QStringList m_columnTitles;
    QString m_dataFolder;
    QHash<int, QString> m_captionTextIds;
    QString m_lastChosenFolder;
};

Q_DECLARE_METATYPE(C_UiTabStaticFingerprint::E_paramCategory)
