// CGuiMainWindow: the one top-level window of Pulsaro_Vuvud.
//
// The application object creates it with the application management and
// shows it. The window builds its static part once, when the GUI enters
// its first disconnected state (stateInit): the top bar (status frame,
// message panel, logo), the left menu (task buttons, disconnect and control
// buttons, application status, power buttons), the start frame, the stack of
// the five task pages (CGuiMainTaskInfo) and the static tabs, which wait
// without parent until a device's tabs are placed; it reads the
// visualisation definition of the current folder
// ("VisualizationDefinition/VisualizationDefinition.xml").
//
// It meets the management, the message handler and its own panels only by
// signals and slots named by their signatures; every connection that fails
// is reported once (20707) and the wiring goes on. Connections whose
// arguments carry pointers are direct, all others automatic.
//
// State: the window never changes the application state; it requests one
// (signalRequestStateChange) and runs the step of each announced state one
// turn of the event loop later (slotSetStateGui).
//
// GUI thread only. Failures are reported through CMessageHandler with the
// source "Source_Gui\CGuiMainWindow".
#pragma once

#include "Source_App/CAppConnectionSettings.h"
#include "Source_App/CAppDynTabRequests.h"
#include "Source_App/CAppParamVal.h"
#include "Source_App/CAppStorageCondition.h"
#include "Source_App/CAppStorageVariable.h"
#include "Source_Com/CComDeviceIdentification.h"
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Gui/CAppStateDescriptor.h"
#include "Source_Gui/CGuiMessage.h"
#include "Source_Gui/GuiUserRoles.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QPointer>

#include <functional>

class CAppStorageParameter;
class CAppStorageSwVersion;
class CAppStorageVisuDef;
class CGuiApplicationStatus;
class CGuiButtonPanel;
class CGuiDialogUserRoleLogon;
class CGuiDialogWait;
class CGuiFrameSoftwareUpdate;
class CGuiFrameStartup;
class CGuiLabel;
class CGuiMainTaskInfo;
class CGuiMessageBox;
class CGuiMessagePanel;
class CGuiStatusIndicator;
class CGuiPalette;
class CGuiVuvudButtons;
class C_UiDataVisuSoftOsciTab;
class C_UiDataVisuTrendingTab;
class C_UiObjectFactory;
class C_UiTab;
class C_UiTabStaticEventLog;
class C_UiTabStaticFingerprint;
class C_UiTabStaticMessageHistory;
class C_UiTabStaticPendingMessages;
class C_UiTabStaticPulvoConfigDemo_Gui;
class C_UiTabStaticPulvoConfigDevel_Gui;
class C_UiTabStaticPulvoConfigUser_Gui;
class C_UiTabStaticSaveLoadConfiguration;
class QCloseEvent;
class QDialog;
class QFrame;
class QHBoxLayout;
class QObjectCleanupHandler;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

class CGuiMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Window size in pixels.
    static constexpr int kWindowWidth = 938;
    static constexpr int kWindowHeight = 700;
    // Identifiers of the static tabs.
    static constexpr int kTabPendingMessages = 900;
    static constexpr int kTabMessageHistory = 901;
    static constexpr int kTabEventLog = 902;
    static constexpr int kTabTrending = 903;
    static constexpr int kTabSoftOsci = 904;
    static constexpr int kTabSaveLoadConfiguration = 908;
    static constexpr int kTabFingerprint = 911;
    static constexpr int kTabConfigUser = 912;
    static constexpr int kTabConfigDevel = 913;
    static constexpr int kTabConfigDemo = 914;
    // Identifiers with a meaning of their own: the data sources of trending
    // and soft-oscilloscope (their tab when it has widgets), the parameters
    // of the recipes, and switches (905 none, 906 software-update rights,
    // 907 power buttons, 909 writing without control).
    static constexpr int kTabTrendingSource = 500;
    static constexpr int kTabSoftOsciSource = 501;
    static constexpr int kTabRecipeParameters = 505;
    static constexpr int kTabNoEffect = 905;
    static constexpr int kTabSoftwareUpdateRights = 906;
    static constexpr int kTabPowerButtons = 907;
    static constexpr int kTabWriteWithoutControl = 909;

    // management: the application management (a CAppManagement; not owned).
    // Builds the window (starting title, fixed size, palette, connection
    // settings, serial port list, meta types, start-up wiring); a failing
    // step is reported and skips the steps after it.
    explicit CGuiMainWindow(QObject* management);
    // Tears down the dynamic part, the static part, the definition, every
    // static tab never placed, the log-on dialog and the task pages; takes
    // back the busy pointer of a silent generator.
    ~CGuiMainWindow() override;

    // Loads the style sheet, builds the static part and reads the
    // visualisation definition. A definition that is not authentic is not
    // kept: its message (20574) closes the window when it is closed. Raises
    // the CException of a missing, unreadable or empty style sheet (nothing
    // built) or of the definition reader (static part built, no definition).
    void stateInit();
    // The file's text becomes the application's style sheet. Raises
    // CException 20496 + the file error when it does not exist, cannot be
    // opened or is empty.
    void loadStyleSheet(const QString& path);

    // Wiring operations: each makes its table's connections in order; a
    // connection that fails (or whose sender or receiver does not exist) is
    // reported with 20707 and the next row is still made.
    void connectSignalsToSlotsStartup();
    void connectSignalsToSlotsStatic();
    void connectSignalsToSlotsDynamic();
    void disconnectSignalsFromSlotsDynamic();
    // The connections of one generated tab with the management.
    void connectSignalsToSlotsDynamicTabs(QObject* tab);

    // The dynamic part's status indicator (a CGuiStatusIndicator): the
    // window takes it into the status frame, names it "m_pGuiStatus" and
    // wires it (connectSignalsToSlotsDynamic).
    void setStatusIndicator(QWidget* indicator);
    // Finds the definition's software version of the identified device
    // (m_deviceInfo: device type, then integration level), sets the window
    // title, the application status and the text handler's device, and,
    // unless the backend is the demo, asks whether to go on when the device
    // reports an unfinished software update. Raises CException: 20724 no
    // definition loaded or device type unknown (text: the device's first
    // identification text), 20718 integration level unknown, 20722 or 20721
    // when the user declines to go on.
    void checkConnectionForDynamicBuild();
    // Builds the tabs of the matched software version and places them, with
    // the static tabs the version names, on the task pages by tab id and the
    // user role; enables the task buttons of the pages that got tabs and
    // registers the status parameter. 0 when built; otherwise the code of
    // the failure, which has been shown and a reset requested (20724, 20718,
    // 20721, 20722, 20705, 20852). The connections of tabs 908 and 914 exist
    // once however often the dynamic part is built.
    int createDynamicPart();
    // The access test of a tab about to be placed: the role's bit in the
    // tab's write mask (3) or read mask (1), lowered by the conditions of its
    // description tab (evaluated also when the masks give 0). Level 1 or 3
    // sets the tab's write access and gives true; 0 gives false. Null: false.
    bool checkAccessLevel(C_UiTab* tab);
    // The level (0, 1, 3) the conditions allow against the current backend;
    // 3 without conditions. An invalid expression is shown (20575) and gives
    // 0.
    int checkAccessLevel(const QList<CAppStorageConditionPtr>& conditions,
                         const QList<CAppStorageVariablePtr>& variables);

    // The question asked when the device reports an unfinished software
    // update: translated text and informative text; true goes on. Without
    // one (the default) a modal Yes/No box asks, No being the default.
    using SoftwareUpdateQuestion = std::function<bool(const QString& text, const QString& informativeText)>;
    static void setSoftwareUpdateQuestion(SoftwareUpdateQuestion question);
    // Runs the window's own modal dialogs (connection settings, demo device
    // selection, language, about) and gives their result. Without one (the
    // default) each runs with exec(). The log-on dialog runs itself.
    using DialogRunner = std::function<int(QDialog* dialog)>;
    static void setDialogRunner(DialogRunner runner);

    // Removes what the dynamic part built: the status indicator's
    // connections are undone and the indicator deleted, the task pages'
    // tabs removed, the tab map and the list of generated tabs emptied.
    void clearDynamicPart();

    // What tests and the application object read.
    CAppStateDescriptor stateGui() const { return m_stateGui; }
    CAppConnectionSettings connectionSettings() const;
    CComDeviceInfo deviceInfo() const { return m_deviceInfo; }
    const CAppStorageVisuDef* visuDef() const { return m_pVisuDef; }
    CGuiMainTaskInfo* taskInfo(int taskIndex) const { return m_hashTaskInfo.value(taskIndex); }
    QToolButton* controlButton() const;
    CGuiFrameStartup* frameStartup() const;
    QStackedWidget* stackedWidget() const;
    // The static tabs in the order they are created.
    QList<C_UiTab*> staticTabs() const;
    // What the dynamic part built: tab id to placed tab, the generated tabs
    // placed, the matched software version, the status indicator.
    QMap<int, C_UiTab*> tabMap() const { return m_mapTabs; }
    QList<C_UiTab*> dynamicTabs() const { return m_listDynamicTabs; }
    CAppStorageSwVersion* selectedSwVersion() const { return m_pSelectedSwVersion; }
    CGuiStatusIndicator* statusIndicator() const;
    int userRole() const { return m_eUserRole; }
    bool vuvudButtonsAvailable() const { return m_bVuvudButtonsAvailable; }
    bool writeWithoutControl() const { return m_bWriteWithoutControl; }
    // Whether the window shows the generator as not answering.
    bool showsNoAnswer() const { return m_noAnswerSince.isValid(); }
    bool inputsWritable() const { return m_bInputsWritable; }
    CComGeneratorStatus generatorStatus() const { return m_generatorStatus; }
    CGuiDialogWait* waitDialog() const;
    CGuiDialogUserRoleLogon* logonDialog() const { return m_pDialogUserRoleLogon; }
    CGuiApplicationStatus* applicationStatus() const;
    CGuiMessagePanel* messagePanel() const;
    CGuiVuvudButtons* vuvudButtons() const;
    CGuiButtonPanel* buttonPanel() const;
    QToolButton* disconnectButton() const;
    CGuiFrameSoftwareUpdate* frameSoftwareUpdate() const;
    // The error box of slotShowGuiMessage (none before the first message).
    CGuiMessageBox* messageBox() const;
    // Writes the window's geometry to "state.ini".
    void saveWindowGeometry();
    // Keeps a rectangle's size and moves an edge beyond the primary screen's
    // available width or height back onto it (modulo); unchanged without a
    // screen of positive size.
    static QRect fitGeometryToScreen(const QRect& rect);
    // The same against a given available geometry.
    static QRect fitGeometryToScreen(const QRect& rect, const QRect& available);
    // Window geometry and connection settings from "state.ini"; the
    // geometry's settings code unless it is success, else that of the
    // connection settings.
    int restoreWindowGeometry();

    // Tests: the next construction raises `code` before anything is built.
    static void failNextConstruction(int code) { s_failCode = code; }

signals:
    void signalRequestStateChange(CAppStateDescriptor state);
    void signalSendConnectionSettings(CAppConnectionSettings settings);
    void signalBackendSelected(CAppConnectionSettings settings);
    void signalSaveParameterConfiguration(CAppStorageSwVersion* version);
    void signalLoadParameterConfiguration();
    void signalGuiLanguageChanged();
    void signalSelectedVisuData(CAppStorageSwVersion* version);
    void signalInitRcpParameters(QList<CAppStorageParameter*> parameters);
    // The generated tabs, for the management's parameter dump (direct).
    void signalGetAllDynTabs(QList<CAppDynTabRequests*> tabs);

public slots:
    void slotSetWindowTitleText(QString text);
    // Adopts an announced state and runs its step one turn later.
    void slotSetStateGui(CAppStateDescriptor state);
    // Each changes one layer of the requested state and emits the request;
    // 108 and 109 first announce the chosen backend. Layer four is taken only
    // from the software-update frame.
    void slotRequestChangeStateLayerOne(TeStatesLayerOne state);
    void slotRequestChangeStateLayerTwo(TeStatesLayerTwo state);
    void slotRequestChangeStateLayerThree(TeStatesLayerThree state);
    void slotRequestChangeStateLayerFour(TeStatesLayerFour state);
    void slotRequestChangeStateReset();
    void slotSetSelectedDevInfo(CComDeviceInfo info);
    void slotNewParameterInformation(CAppParamValList values);
    void slotDeviceStatus(CComGeneratorStatus status);
    // The generator stopped answering (`answering` false, its last answer
    // at `lastAnswer`) or answers again: while it is silent the application
    // status says "No answer from the generator since hh:mm:ss" with a
    // broken link, every parameter widget is marked not current
    // (CGuiAbstractWidget::setValueCurrent), and the pointer shows the busy
    // cursor over the program's windows; the message panel is greyed as
    // well. Answering again, all of it goes.
    void slotGeneratorAnswering(bool answering, QDateTime lastAnswer);
    // A command of the user was not sent: the application status shows the
    // notice for a while (never a box), and while an exchange still waits
    // for its answer the pointer shows the wait cursor until it ends.
    void slotCommandNotSent(int code, QString notice);
    void slotDisableCurrentTabWidget();
    void slotShowMessagesTab();
    // Writes the message to the debug output and shows it in the window's
    // error box (modal).
    void slotShowGuiMessage(CGuiMessage message);
    void slotActiveTabChanged(int index);
    void slotChangeStateLayerOne();
    void slotChangeStateLayerTwoConnected();
    void slotChangeStateLayerTwoDisconnected();
    void slotChangeStateLayerThreeConnected();
    void slotSetCurrentTabIdentifier(int tabId);
    void slotOpenAboutDialog();
    void slotSaveParameterConfiguration();
    void slotChangeUserRole(E_UserRole role);
    void slotGuiUserRoleLogonClosed(int result);
    void slotRetranslate();
    void slotReqAllDynTabs();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // One row of a wiring table. A member that names a signal ("2...")
    // forwards the sender's signal as the receiver's.
    struct Wire {
        QObject* sender;
        const char* signal;
        QObject* receiver;
        const char* member;
        int line;
    };
    void createStaticPart();
    void stateDisconnected();
    // Start-frame buttons by the connection settings and the definition.
    void enableStartButtons();
    // After a step of the disconnected branch failed: the start frame with
    // its buttons enabled, and the disconnected state requested.
    void recoverToStartFrame();
    void stateSetupConnectionSettings();
    void stateSetupDemoModeSelection();
    void stateSetupLanguageSelection();
    void stateReset();
    void stateBuildDynamicPart();
    void stateSoftwareUpdate();
    void handleUserRoleChange();
    bool showTaskPage(int task);
    // The control button and message panel away while `current` (the
    // diagnosis page's current tab, as the page is shown and at each change
    // of its tab) is the fingerprint tab, back when it is another; the
    // status indicator stays.
    void followFingerprintShown(QWidget* current);
    // The role the device reports (16 when it cannot be read).
    int deviceUserRole();
    void showWaitDialog(bool show);
    void retranslateTexts();
    int runDialog(QDialog* dialog);
    // Shows the oldest queued message (one turn after it was reported).
    void showQueuedGuiMessage();
    // The steps of createDynamicPart; raise CException.
    void buildDynamicPart();
    // Enables the power buttons when the device's pages offer them and the
    // PC has the control; else disables them with the reason as tool tip.
    void updateVuvudButtons();
    void createStatusIndicator();
    void addSpecialConfigurationTab(int tabId, const QString& key);
    void connectSaveLoadConfigurationTab();
    void connectConfigDemoTab();
    // Places a built tab on its task page (none: only hidden).
    void placeTab(int tabId, C_UiTab* tab, CGuiMainTaskInfo* page, bool generated, int* diagnosisInsertAt);
    bool askSoftwareUpdateQuestion(const char* textKey);
    void wire(const char* function, const Wire* rows, int count, bool undo = false);
    static void reportWiringFailure(const char* function, int line);

    bool m_bInputsWritable = false;
    int m_eUserRole = e_ur_Invalid;
    int m_iCurrentTabId = 0;
    bool m_bVuvudButtonsAvailable = false;
    bool m_bWriteWithoutControl = false;
    // The control button was disabled for the shown fingerprint tab.
    bool m_bControlTakenForFingerprint = false;
    // The last answer of a silent generator; invalid while it answers.
    QDateTime m_noAnswerSince;
    // The wait cursor of a command not sent while an exchange waits.
    bool m_bRefusalCursor = false;
    void restoreRefusalCursorAfterExchange();
    // Marks every parameter widget of the window current or not.
    void markValuesCurrent(bool current);
    // The error boxes of exchanges that got no answer (comIsNoAnswer, a
    // command sent and not answered), open or queued, go: the silence that
    // raised them has ended or its link is gone.
    void closeBoxesOfTheSilence();
    // While the dynamic part is built: the data types of the parameters its
    // description names, gathered once for the access checks of all tabs.
    const QHash<QPair<int, int>, CComVariant::E_Type>* m_pBuildParameterTypes = nullptr;
    QMutex m_mutex; // guards m_stateRequested
    QPointer<CGuiPalette> m_pGuiPalette;
    QPointer<CGuiVuvudButtons> m_pGuiVuvud;
    QPointer<CGuiButtonPanel> m_pGuiButtonPanel;
    QPointer<QWidget> m_pGuiStatus;
    QPointer<CGuiApplicationStatus> m_pGuiApplicationStatus;
    CAppStateDescriptor m_stateGui;
    CAppStateDescriptor m_stateRequested;
    // An announced state whose step has not run yet: a state announced while
    // the step of the one before is still queued replaces it, and the first
    // step to run shows the newest state once (the later steps find none).
    bool m_bStatePending = false;
    // Steps begun, and the running step's number and software-update state
    // (number 0 outside a step): tells whether a newer state's step ran
    // inside one that turned the event loop.
    struct StepMark {
        quint64 number = 0;
        int softwareUpdate = 0;
    };
    quint64 m_stepCount = 0;
    StepMark m_step;
    CAppConnectionSettings* m_pConnectionSettings = nullptr;
    QPointer<QObject> m_pAppManagement;
    CAppStorageSwVersion* m_pSelectedSwVersion = nullptr;
    QPointer<CGuiDialogWait> m_pDialogWait;
    CGuiDialogUserRoleLogon* m_pDialogUserRoleLogon = nullptr;
    QPointer<QHBoxLayout> m_pFrameTopLayout;
    QPointer<QVBoxLayout> m_pFrameLeftLayout;
    QPointer<QVBoxLayout> m_pFrameStatusLayout;
    QPointer<QFrame> m_pFrameSeparatorTop;
    QPointer<QFrame> m_pFrameTop;
    QPointer<QFrame> m_pFrameStatus;
    QPointer<CGuiMessagePanel> m_pMessagePanel;
    QPointer<CGuiMessageBox> m_pGuiMessageBox;
    QPointer<QFrame> m_pFrameLeft;
    QPointer<CGuiLabel> m_pLabelOrvantaLogo;
    QPointer<CGuiFrameStartup> m_pFrameStartup;
    QPointer<CGuiFrameSoftwareUpdate> m_pFrameSoftwareUpdate;
    QPointer<C_UiTabStaticPendingMessages> m_pTabPendingMessages;
    QPointer<C_UiTabStaticMessageHistory> m_pTabMessageHistory;
    QPointer<C_UiTabStaticEventLog> m_pTabEventLog;
    QPointer<C_UiTabStaticFingerprint> m_pTabFingerprint;
    QPointer<C_UiTabStaticPulvoConfigUser_Gui> m_pTabConfigUser;
    QPointer<C_UiTabStaticPulvoConfigDevel_Gui> m_pTabConfigDevel;
    QPointer<C_UiTabStaticPulvoConfigDemo_Gui> m_pTabConfigDemo;
    QPointer<C_UiObjectFactory> m_pObjectFactory;
    QPointer<C_UiDataVisuSoftOsciTab> m_pTabSoftOsci;
    QPointer<C_UiDataVisuTrendingTab> m_pTabTrending;
    QPointer<C_UiTabStaticSaveLoadConfiguration> m_pTabSaveLoadConfiguration;
    QPointer<QStackedWidget> m_pStackedWidget;
    QPointer<QToolButton> m_pToolButtonControl;
    QPointer<QToolButton> m_pPushButtonDisconnect;
    QMap<int, C_UiTab*> m_mapTabs;
    QList<C_UiTab*> m_listDynamicTabs;
    CComGeneratorStatus m_generatorStatus;
    CComDeviceInfo m_deviceInfo;
    QPointer<QObjectCleanupHandler> m_pCleanupHandler;
    CAppStorageVisuDef* m_pVisuDef = nullptr;
    QHash<int, CGuiMainTaskInfo*> m_hashTaskInfo;
    QList<CGuiMessage> m_queuedMessages;
    int m_shownMessageCode = 0; // the error code of the open box, 0 none

    static int s_failCode;
    static SoftwareUpdateQuestion s_softwareUpdateQuestion;
    static DialogRunner s_dialogRunner;
};
