/*
 * Drives the main window as the display side of a layered state machine. User actions change
 * m_stateRequested and emit it; the state the management announces is stored by slotSetStateGui
 * and shown by a posted step that descends from layer one towards layer four. The init step builds
 * the frames, pages and static tabs; a connection adds the tabs described for the device's
 * software version, and a reset clears them. Device status, values and messages come in through
 * slots wired by tables of signal and slot strings. Message boxes are queued, so that they run
 * outside the code that reported.
 */
#include "Source_Gui/MainWindow/CGuiMainWindow.h"

#include "Pkg_Connection/CGuiDialogConnectionSettings.h"
#include "Pkg_Connection/CGuiDialogGeneratorSelection.h"
#include "Pkg_Language/CGuiDialogLanguageSelection.h"
#include "Pkg_Ui/Pkg_UiDataVisu/C_UiObjectFactory.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuSoftOsci/C_UiDataVisuSoftOsciTab.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuTrending/C_UiDataVisuTrendingTab.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabDynamic/C_UiTabDynamic.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Source_App/CAppStorageDevErrors.h"
#include "Source_App/CAppStorageLangTexts.h"
#include "Source_Gui/CGuiDialogAbout.h"
#include "Source_Gui/CGuiDialogWait.h"
#include "Pkg_Description/CAppReaderVisualizationDefinition.h"
#include "Pkg_Language/CGuiMessagePanel.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticEventLog.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticMessageHistory.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticPendingMessages.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticPulvoConfigDemo_Gui.h"
#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"
#include "Pkg_Ui/Pkg_UiTab/C_UiTabCreator.h"
#include "Pkg_Ui/Pkg_UiTab/C_UiTabPageBuilder.h"
#include "Source_App/CAppAccessLevel.h"
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CAppSettings.h"
#include "Source_App/CAppSettingsKeys.h"
#include "Source_App/CAppStorageParameter.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "Source_App/CException.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Com/ComExchangeInThread.h"
#include "Source_Com/PcConstants.h"
#include "Source_Gui/CGuiApplicationStatus.h"
#include "Source_Gui/CGuiButtonPanel.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "Source_Gui/CGuiLabel.h"
#include "Source_Gui/CGuiMessageBox.h"
#include "Source_Gui/CGuiPalette.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/CGuiVuvudButtons.h"
#include "Source_Gui/GuiResources.h"
#include "Source_Gui/GuiUserRoles.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticFingerprint_Gui.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticPulvoConfigDevel_Gui.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticPulvoConfigUser_Gui.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticSaveLoadConfiguration.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabWidget/C_UiTabPageChanger.h"
#include "Pkg_SoftwareUpdate/CGuiFrameSoftwareUpdate.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiStatusIndicator.h"

#include <algorithm>

#include <QApplication>
#include <QBitArray>
#include <QCloseEvent>
#include <QSignalBlocker>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMetaType>
#include <QMutexLocker>
#include <QObjectCleanupHandler>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QLoggingCategory>
#include <QVBoxLayout>
#include <QtDebug>

#include <cstring>
#include <iterator>
#include <memory>

// A code other than 0 makes the next constructor throw it. The constructor sets it back to 0
// first, so it works once.
int CGuiMainWindow::s_failCode = 0;
// When set, it answers askSoftwareUpdateQuestion in place of the message box; s_dialogRunner does
// the same for the dialogs that go through runDialog. Both are static, so they hold for every
// window of the process until replaced.
CGuiMainWindow::SoftwareUpdateQuestion CGuiMainWindow::s_softwareUpdateQuestion;
CGuiMainWindow::DialogRunner CGuiMainWindow::s_dialogRunner;

// The debug log of the messages the user is shown: the program's own
// lines, apart from what Qt itself reports.
Q_LOGGING_CATEGORY(lcShownMessages, "km.messages")

namespace {

const QString kWindowSource = QStringLiteral("Source_Gui\\CGuiMainWindow");
const QString kDefinitionPath = QStringLiteral("/VisualizationDefinition/VisualizationDefinition.xml");
const QString kLogoPixmap = QStringLiteral(":/resources/pixmaps/Orvanta_Logo.png");
// Pause before an error box that met an exchange on a serial link is tried again.
constexpr int kBoxAfterExchangeMs = 20;

// Geometry of the static part: left, top, width, height in pixels.
constexpr int kTopFrameRect[] = {6, 6, 926, 60};
constexpr int kLeftFrameRect[] = {6, 72, 150, 622};
// Fits the frames around it: the left frame ends at 6 + 150 = 156 and a gap of 6 gives left 162,
// while 162 + 770 = 932 is also the right end of the top frame (6 + 926). The top frame ends at 6
// + 60 = 66, hence top 72. The start frame and the page stack share this rectangle.
constexpr int kWorkAreaRect[] = {162, 72, 770, 622};
constexpr int kSeparatorRect[] = {530, 0, 3, 60};
constexpr int kMessagePanelRect[] = {0, 0, 200, 50};
constexpr int kStatusFrameWidth = 600;
constexpr int kSeparatorWidth = 3;
constexpr int kLogoWidth = 56;
constexpr int kLogoHeight = 54;
constexpr int kTopLayoutSpacing = 6;
constexpr int kTopLayoutMargins[] = {6, 2, 6, 2};
constexpr int kLeftLayoutMargin = 6;
constexpr int kLeftLayoutStretch = 20;
constexpr int kLeftButtonWidth = 138;
constexpr int kLeftButtonHeight = 40;
// The number of task buttons, and the one of the software update, which
// stays disabled until the device allows it.
constexpr int kTaskButtons = 5;
constexpr int kSoftwareUpdateButton = 4;
// A restored window's left edge at or left of kMinimumLeft moves to
// kRestoredLeft, a top edge above kMinimumTop to kRestoredTop.
constexpr int kMinimumLeft = 2;
constexpr int kRestoredLeft = 3;
constexpr int kMinimumTop = 20;
constexpr int kRestoredTop = 22;
// Device types that know no user roles (no log-on) lie between these two.
constexpr int kLastDeviceTypeWithLogonBelow = 8;
constexpr int kFirstDeviceTypeWithLogonAbove = 21;
// Kind and title flag of every report of the window.
constexpr int kReportKind = 3;
constexpr bool kReportTranslatedTitle = true;

// For the debug line of slotSetStateGui: layers one to three, then the five parts of layer four.
QString stateText(const CAppStateDescriptor& s)
{
    return QString("%1 %2 %3 %4 %5 %6 %7 %8")
        .arg(s.getStateLayerOne())
        .arg(s.getStateLayerTwo())
        .arg(s.getStateLayerThree())
        .arg(s.getStateLayerFourOperate())
        .arg(s.getStateLayerFourConfigure())
        .arg(s.getStateLayerFourDiagnosis())
        .arg(s.getStateLayerFourOscilloscope())
        .arg(s.getStateLayerFourSoftwareUpdate());
}

QString text(const char* key) { return CGuiTextHandler::getInstance()->getText(QString::fromLatin1(key)); }

// A report can come back to this window: the message handler's signalShowGuiMessage is connected
// to slotShowGuiMessage, which queues the box. Reporting from the middle of a step therefore
// starts no modal loop there.
void report(const CException& exception, QObject* receiver = nullptr, const char* slot = "")
{
    CMessageHandler::getInstance()->handleException(exception, receiver, slot, kReportKind, kReportTranslatedTitle);
}

// The guarded pointer is already null when the object went with its parent, and deleting null does
// nothing. A part can therefore be deleted here whether or not its parent is still alive.
template <typename T>
void deleteGuarded(QPointer<T>& pointer)
{
    delete pointer.data();
    pointer = nullptr;
}

// The text id of the caption (text slot 0) of each parameter that a widget
// of the version's tabs shows, by parameter id; the first one counts.
QHash<int, QString> parameterCaptionIds(const CAppStorageSwVersion& version)
{
    QHash<int, QString> captions;
    for (const CAppStorageTab* tab : version.getTabs()) {
        // The null test for the tab stands in the loop condition, so a null tab gives no rounds. A
        // widget whose caption has an empty text id is passed over, and a later widget of the same
        // parameter can still supply one.
        for (int i = 0; tab && i < tab->getWidgetCount(); ++i) {
            const CAppStorageWidget* widget = tab->getWidget(i);
            const CAppStorageParameter* parameter = widget ? widget->getParameter() : nullptr;
            const CAppStorageTextSlot* caption = parameter ? parameter->findTextSlot(0) : nullptr;
            if (caption && !caption->getTextId().isEmpty() && !captions.contains(parameter->getId()))
                captions.insert(parameter->getId(), caption->getTextId());
        }
    }
    return captions;
}

} // namespace

CGuiMainWindow::CGuiMainWindow(QObject* management) : QMainWindow(nullptr, Qt::WindowFlags())
{
    // Stands before the try block, so this error leaves the constructor, and before the first
    // allocation, so nothing has to be released. Set-up errors further down are reported instead,
    // and the window object lives on.
    if (s_failCode != 0) {
        const int code = s_failCode;
        s_failCode = 0;
        throw CException(kWindowSource, "CGuiMainWindow", __LINE__, code, QString());
    }
    m_pAppManagement = management;
    m_pObjectFactory = new C_UiObjectFactory();
    // Code that builds tabs finds the factory through this static instance. The window keeps
    // ownership and takes the instance away again in its destructor.
    C_UiObjectFactory::setInstance(m_pObjectFactory);
    slotSetWindowTitleText(text("TOOL_WINDOW_TITLE_STARTING"));
    setFixedSize(kWindowWidth, kWindowHeight);
    try {
        m_pCleanupHandler = new QObjectCleanupHandler();
        if (!m_pCleanupHandler)
            throw CException(kWindowSource, "CGuiMainWindow", __LINE__, TOOL_ERROR_GUI_MEMORY_ALLOCATION, QString());
        CGuiTextHandler::getInstance();
        m_pGuiPalette = new CGuiPalette();
        m_pConnectionSettings = new CAppConnectionSettings();
        CGuiDialogConnectionSettings::scanComPorts();
        // A queued connection copies its arguments by type name, and the name must be the one
        // written in the SIGNAL strings. Without the registration Qt could not queue the call. It
        // therefore comes before the first wiring.
        qRegisterMetaType<CAppStateDescriptor>("CAppStateDescriptor");
        qRegisterMetaType<CAppConnectionSettings>("CAppConnectionSettings");
        qRegisterMetaType<CGuiMessage>("CGuiMessage");
        qRegisterMetaType<CComDeviceInfo>("CComDeviceInfo");
        qRegisterMetaType<CComGeneratorStatus>("CComGeneratorStatus");
        // Just the connections whose two ends exist by now. The frames and tabs are built in the
        // init step and wired there by connectSignalsToSlotsStatic.
        connectSignalsToSlotsStartup();
    } catch (const CException& exception) {
        report(exception);
    }
}

CGuiMainWindow::~CGuiMainWindow()
{
    // Override cursors form a stack of the application and would outlive the window, so the one
    // slotGeneratorAnswering pushed is taken back here.
    if (m_noAnswerSince.isValid())
        QApplication::restoreOverrideCursor(); // the busy pointer of a silent generator
    // Goes first: it takes the tabs off pages that still exist and deletes the generated ones.
    // Deleting the page stack afterwards also deletes the frames and whatever is still parented in
    // them.
    clearDynamicPart();
    deleteGuarded(m_pStackedWidget);
    deleteGuarded(m_pFrameTop);
    deleteGuarded(m_pFrameLeft);
    deleteGuarded(m_pFrameStartup);
    // Released after clearDynamicPart, because the generated tabs were built from the storage tabs
    // of this model.
    releaseDescriptionModel(m_pVisuDef);
    m_pVisuDef = nullptr;
    // Every static tab that was never placed (placed ones went with their
    // tab widgets).
    deleteGuarded(m_pTabPendingMessages);
    deleteGuarded(m_pTabMessageHistory);
    deleteGuarded(m_pTabEventLog);
    deleteGuarded(m_pTabFingerprint);
    deleteGuarded(m_pTabConfigDevel);
    deleteGuarded(m_pTabConfigUser);
    deleteGuarded(m_pTabConfigDemo);
    deleteGuarded(m_pTabTrending);
    deleteGuarded(m_pTabSoftOsci);
    deleteGuarded(m_pTabSaveLoadConfiguration);
    delete m_pDialogUserRoleLogon;
    m_pDialogUserRoleLogon = nullptr;
    deleteGuarded(m_pCleanupHandler);
    // The page frames went with the stacked widget above, so the guarded pointers in the pages are
    // null by now and their destructors delete nothing twice.
    qDeleteAll(m_hashTaskInfo);
    m_hashTaskInfo.clear();
    deleteGuarded(m_pGuiPalette);
    delete m_pConnectionSettings;
    m_pConnectionSettings = nullptr;
    // Taken away if it is still this window's factory; an instance that somebody else has set
    // since then stays.
    if (C_UiObjectFactory::getInstance() == m_pObjectFactory)
        C_UiObjectFactory::setInstance(nullptr);
    deleteGuarded(m_pObjectFactory);
}

CAppConnectionSettings CGuiMainWindow::connectionSettings() const
{
    // A copy, so a caller cannot change the window's settings through it. Default settings are
    // returned when there is no settings object.
    return m_pConnectionSettings ? *m_pConnectionSettings : CAppConnectionSettings();
}

QToolButton* CGuiMainWindow::controlButton() const { return m_pToolButtonControl; }

CGuiFrameStartup* CGuiMainWindow::frameStartup() const { return m_pFrameStartup; }

QStackedWidget* CGuiMainWindow::stackedWidget() const { return m_pStackedWidget; }

QList<C_UiTab*> CGuiMainWindow::staticTabs() const
{
    // Entries are null as long as createStaticPart has not made the tab.
    return {m_pTabPendingMessages, m_pTabMessageHistory, m_pTabEventLog, m_pTabFingerprint, m_pTabConfigUser,
            m_pTabConfigDevel,     m_pTabConfigDemo,     m_pTabTrending, m_pTabSoftOsci,    m_pTabSaveLoadConfiguration};
}

// ---------------------------------------------------------------------------
// Static part

void CGuiMainWindow::stateInit()
{
    // The order matters on failure. loadStyleSheet throws when the sheet cannot be read, and no
    // static part exists then; slotChangeStateLayerTwoDisconnected recognises this by the missing
    // start frame and stops. An error after createStaticPart leaves a start frame that can still
    // be shown.
    restoreWindowGeometry();
    loadStyleSheet(GUI_STYLE_SHEET_RESOURCE);
    createStaticPart();
    CAppReaderVisuDef reader(QString{});
    const QString path = QDir::currentPath() + kDefinitionPath;
    // The fingerprint template lies in the data folder of the definition.
    if (m_pTabFingerprint)
        m_pTabFingerprint->setDataFolder(QDir::currentPath());
    CAppStorageVisuDef* definition = reader.createVisuDefFromFile(path);
    // m_pVisuDef is set beyond this test and nowhere before it. After a failed check it stays
    // null, enableStartButtons then leaves connect and demo mode disabled, and a build would be
    // refused in checkConnectionForDynamicBuild.
    if (!reader.checkAuthenticity()) {
        // A definition that fails its check is never used: no device can be
        // chosen from it, and the window closes once the message is closed.
        releaseDescriptionModel(definition);
        report(CException(kWindowSource, "stateInit", __LINE__, TOOL_ERROR_XML_VISUDEF_NOT_AUTHENTIC, QString()), this,
               SLOT(close()));
        return;
    }
    m_pVisuDef = definition;
}

int CGuiMainWindow::restoreWindowGeometry()
{
    QRect rect;
    const int geometryResult = readWindowGeometry(&rect);
    // Keeps the frame and the title bar within reach. A stored left of 2 becomes 3 while 10 stays;
    // a stored top of 19 becomes 22 while 20 stays. This happens before the fit to the screen,
    // which deals with positions too far right or down.
    if (rect.left() <= kMinimumLeft)
        rect.moveLeft(kRestoredLeft);
    if (rect.top() < kMinimumTop)
        rect.moveTop(kRestoredTop);
    // Just the position takes effect: the constructor fixed the window's size, and Qt bounds a set
    // geometry by the minimum and maximum size.
    setGeometry(fitGeometryToScreen(rect));
    const int settingsResult = readInterfaceSettings(m_pConnectionSettings);
    // One code for two readings: an error of the geometry hides one of the interface settings.
    // Both readings take place in either case.
    return geometryResult != TOOL_ERROR_SETTINGS_NONE ? geometryResult : settingsResult;
}

QRect CGuiMainWindow::fitGeometryToScreen(const QRect& rect)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen there is nothing to fit to, and the rectangle is used as stored.
    if (!screen)
        return rect;
    return fitGeometryToScreen(rect, screen->availableGeometry());
}

QRect CGuiMainWindow::fitGeometryToScreen(const QRect& rect, const QRect& available)
{
    // QRect::right() is left + width - 1, hence the + 1. An area without extent ends here, which
    // also keeps the remainders below from dividing by zero.
    const int width = available.right() - available.left() + 1;
    const int height = available.bottom() - available.top() + 1;
    if (width <= 0 || height <= 0)
        return rect;
    QRect fitted = rect;
    // The remainder brings a position from a larger or second screen back. On an area of 1920 x
    // 1040 at the origin, a left of 2500 becomes 2500 % 1920 = 580 and a top of 1200 becomes 1200
    // % 1040 = 160; smaller values stay. moveLeft and moveTop keep the size.
    if (rect.left() > width)
        fitted.moveLeft(rect.left() % width);
    if (rect.top() > height)
        fitted.moveTop(rect.top() % height);
    return fitted;
}

void CGuiMainWindow::loadStyleSheet(const QString& path)
{
    // The default sheet lies in the kit's resources, and QFile finds a resource path once its
    // resources are registered. Registering again does no harm.
    guiInitResources();
    QFile file(path);
    if (!file.exists())
        throw CException(kWindowSource, "loadStyleSheet", __LINE__, TOOL_ERROR_FILE_NONE + file.error(), QString());
    if (!file.open(QIODevice::ReadOnly))
        throw CException(kWindowSource, "loadStyleSheet", __LINE__, TOOL_ERROR_FILE_NONE + file.error(), QString());
    const QString sheet = QString::fromLatin1(file.readAll());
    // An empty read counts as a failure. Passed on, the empty text would clear the application's
    // style sheet without any notice.
    if (sheet.isEmpty())
        throw CException(kWindowSource, "loadStyleSheet", __LINE__, TOOL_ERROR_FILE_NONE + file.error(), QString());
    qApp->setStyleSheet(sheet);
    file.close();
}

void CGuiMainWindow::createStaticPart()
{
    // Builds the parts that last as long as the window: top frame, left frame, start frame, page
    // stack with its pages, then the static tabs. The wiring comes last, because the table of
    // connectSignalsToSlotsStatic copies the member pointers as they are at that moment. A part
    // created after it would be null in its rows and be reported as a failed connection.
    m_pFrameTop = new QFrame(this, Qt::WindowFlags());
    m_pFrameTop->setObjectName(QStringLiteral("m_pFrameTop"));
    m_pFrameTop->setGeometry(kTopFrameRect[0], kTopFrameRect[1], kTopFrameRect[2], kTopFrameRect[3]);
    m_pFrameTop->setVisible(true);

    // Stays empty until a connection: createStatusIndicator or setStatusIndicator puts the
    // indicator in here, and clearDynamicPart deletes the indicator again.
    m_pFrameStatusLayout = new QVBoxLayout();
    m_pFrameStatusLayout->setSpacing(0);
    m_pFrameStatusLayout->setContentsMargins(0, 0, 0, 0);
    m_pFrameStatus = new QFrame(m_pFrameTop);
    m_pFrameStatus->setObjectName(QStringLiteral("m_pFrameStatus"));
    m_pFrameStatus->setLayout(m_pFrameStatusLayout);
    m_pFrameStatus->setFixedWidth(kStatusFrameWidth);

    m_pFrameSeparatorTop = new QFrame(m_pFrameTop);
    // A starting value: the layout installed further down places the line anew, while the fixed
    // width keeps it 3 pixels wide.
    m_pFrameSeparatorTop->setGeometry(kSeparatorRect[0], kSeparatorRect[1], kSeparatorRect[2], kSeparatorRect[3]);
    m_pFrameSeparatorTop->setObjectName(QStringLiteral("m_pFrameSeparatorTop"));
    m_pFrameSeparatorTop->setFixedWidth(kSeparatorWidth);
    m_pFrameSeparatorTop->setVisible(true);

    m_pMessagePanel = new CGuiMessagePanel(m_pFrameTop);
    m_pMessagePanel->setGeometry(kMessagePanelRect[0], kMessagePanelRect[1], kMessagePanelRect[2],
                                 kMessagePanelRect[3]);
    m_pMessagePanel->setObjectName(QStringLiteral("m_pMessagePanel"));
    m_pMessagePanel->setVisible(true);

    {
        const QPixmap logo(kLogoPixmap);
        m_pLabelOrvantaLogo = new CGuiLabel(m_pFrameTop);
        m_pLabelOrvantaLogo->setObjectName(QStringLiteral("m_pLabelOrvantaLogo"));
        m_pLabelOrvantaLogo->setFixedSize(kLogoWidth, kLogoHeight);
        m_pLabelOrvantaLogo->setScaledContents(true);
        m_pLabelOrvantaLogo->setPixmap(logo);
        m_pLabelOrvantaLogo->setVisible(true);
    }

    m_pFrameTopLayout = new QHBoxLayout();
    m_pFrameTopLayout->setSpacing(kTopLayoutSpacing);
    m_pFrameTopLayout->setContentsMargins(kTopLayoutMargins[0], kTopLayoutMargins[1], kTopLayoutMargins[2],
                                          kTopLayoutMargins[3]);
    m_pFrameTopLayout->addWidget(m_pFrameStatus);
    m_pFrameTopLayout->addWidget(m_pFrameSeparatorTop);
    m_pFrameTopLayout->addWidget(m_pMessagePanel);
    m_pFrameTopLayout->addWidget(m_pLabelOrvantaLogo);
    m_pFrameTop->setLayout(m_pFrameTopLayout);

    m_pFrameLeft = new QFrame(this, Qt::WindowFlags());
    m_pFrameLeft->setObjectName(QStringLiteral("m_pFrameLeft"));
    m_pFrameLeft->setFrameShape(QFrame::StyledPanel);
    m_pFrameLeft->setGeometry(kLeftFrameRect[0], kLeftFrameRect[1], kLeftFrameRect[2], kLeftFrameRect[3]);
    m_pFrameLeft->setVisible(true);

    m_pGuiButtonPanel = new CGuiButtonPanel(m_pFrameLeft);
    m_pGuiButtonPanel->createToolButtons(kTaskButtons);
    m_pGuiButtonPanel->setObjectName(QStringLiteral("m_pGuiButtonPanel"));
    // The panel is shut as a whole and the software-update button on its own as well. Enabling the
    // panel later therefore does not open that button; buildDynamicPart does so when the page was
    // given a tab identifier.
    m_pGuiButtonPanel->setEnabled(false);
    m_pGuiButtonPanel->setVisible(true);
    m_pGuiButtonPanel->setToolButtonEnabled(kSoftwareUpdateButton, false);

    m_pGuiApplicationStatus = new CGuiApplicationStatus(m_pFrameLeft);
    m_pGuiApplicationStatus->setVisible(true);

    m_pPushButtonDisconnect = new QToolButton(m_pFrameLeft);
    m_pPushButtonDisconnect->setObjectName(QStringLiteral("m_pPushButtonDisconnect"));
    m_pPushButtonDisconnect->setText(text("TOOL_LABEL_DISCONNECTED"));
    m_pPushButtonDisconnect->setFixedSize(kLeftButtonWidth, kLeftButtonHeight);
    m_pPushButtonDisconnect->setProperty("QPushButton", true);
    m_pPushButtonDisconnect->setProperty("LeftMenu", true);
    m_pPushButtonDisconnect->setEnabled(false);
    m_pPushButtonDisconnect->setVisible(true);
    m_pPushButtonDisconnect->setFocusPolicy(Qt::NoFocus);

    m_pToolButtonControl = new QToolButton(m_pFrameLeft);
    m_pToolButtonControl->setObjectName(QStringLiteral("m_pToolButtonControl"));
    m_pToolButtonControl->setProperty("LeftMenu", true);
    // Checked means that the device reports control as active. toggled(bool) goes straight to the
    // management as a request, so code that merely shows a state has to block the button's signals
    // first, as slotDeviceStatus and stateReset do. Otherwise showing an answer would send a new
    // request.
    m_pToolButtonControl->setCheckable(true);
    m_pToolButtonControl->setFixedSize(kLeftButtonWidth, kLeftButtonHeight);
    m_pToolButtonControl->setEnabled(false);
    m_pToolButtonControl->setText(text("TOOL_LABEL_GET_CONTROL"));
    m_pToolButtonControl->setVisible(true);

    m_pGuiVuvud = new CGuiVuvudButtons(m_pFrameLeft);
    m_pGuiVuvud->setObjectName(QStringLiteral("m_pGuiVuvud"));
    m_pGuiVuvud->setDisabledReason(text("TOOL_TOOLTIP_VUVUD_NOT_CONNECTED"));

    m_pFrameLeftLayout = new QVBoxLayout(m_pFrameLeft);
    m_pFrameLeftLayout->setObjectName(QStringLiteral("m_pFrameLeftLayout"));
    m_pFrameLeftLayout->setContentsMargins(kLeftLayoutMargin, kLeftLayoutMargin, kLeftLayoutMargin,
                                           kLeftLayoutMargin);
    m_pFrameLeftLayout->addWidget(m_pGuiButtonPanel);
    m_pFrameLeftLayout->addStretch(kLeftLayoutStretch);
    m_pFrameLeftLayout->addWidget(m_pPushButtonDisconnect);
    m_pFrameLeftLayout->addWidget(m_pToolButtonControl);
    m_pFrameLeftLayout->addWidget(m_pGuiApplicationStatus);
    m_pFrameLeftLayout->addWidget(m_pGuiVuvud);

    m_pFrameStartup = new CGuiFrameStartup(this);
    m_pFrameStartup->setObjectName(QStringLiteral("m_pFrameStartup"));
    m_pFrameStartup->setGeometry(kWorkAreaRect[0], kWorkAreaRect[1], kWorkAreaRect[2], kWorkAreaRect[3]);
    m_pFrameStartup->raise();
    m_pFrameStartup->setVisible(true);

    // Covers the same rectangle as the start frame. A widget created later lies above its earlier
    // sibling, so the stack is hidden once its pages are in. showTaskPage and stateSoftwareUpdate
    // show it, and enableStartButtons raises the start frame.
    m_pStackedWidget = new QStackedWidget(this);
    m_pStackedWidget->setObjectName(QStringLiteral("m_pStackedWidget"));
    m_pStackedWidget->setGeometry(kWorkAreaRect[0], kWorkAreaRect[1], kWorkAreaRect[2], kWorkAreaRect[3]);
    m_pStackedWidget->setVisible(true);

    // The window owns these page objects through the hash, while the frames they create are
    // children of the stacked widget. Either side may go first, because the pages hold guarded
    // pointers.
    for (int task = 0; task < CGuiMainTaskInfo::kTaskCount; ++task)
        m_hashTaskInfo.insert(task, new CGuiMainTaskInfo(task, QPointer<QWidget>(m_pStackedWidget.data())));
    // A second pointer to the frame of the software-update page, which is itself a
    // CGuiFrameSoftwareUpdate. The page keeps ownership.
    m_pFrameSoftwareUpdate =
        qobject_cast<CGuiFrameSoftwareUpdate*>(m_hashTaskInfo.value(CGuiMainTaskInfo::kTaskSoftwareUpdate)->m_pTaskFrame);
    for (int task = 0; task < CGuiMainTaskInfo::kTaskCount; ++task) {
        CGuiMainTaskInfo* page = m_hashTaskInfo.value(task);
        // Inserted at the position of its task index, in ascending order. Other methods depend on
        // this when they pass a task index to setCurrentIndex.
        m_pStackedWidget->insertWidget(task, page->m_pTaskFrame);
        // The software-update page has no tab widget and so nothing to connect; this is no wiring
        // failure.
        if (page->m_pTabWidget &&
            !connect(page->m_pTabWidget, SIGNAL(currentChanged(int)), this, SLOT(slotActiveTabChanged(int))))
            reportWiringFailure("createStaticPart", __LINE__);
    }
    m_pStackedWidget->setVisible(false);

    // The static tabs are built once and survive every connection. They start without a parent
    // (m_pTabSoftOsci under the window); placeTab puts them into a page when the device's
    // description names them. The ones that were never placed are deleted in the window's
    // destructor.
    m_pTabPendingMessages = new C_UiTabStaticPendingMessages(nullptr);
    m_pTabPendingMessages->setTabId(kTabPendingMessages);
    m_pTabMessageHistory = new C_UiTabStaticMessageHistory(nullptr);
    m_pTabMessageHistory->setTabId(kTabMessageHistory);
    m_pTabEventLog = new C_UiTabStaticEventLog(nullptr);
    m_pTabEventLog->setTabId(kTabEventLog);
    m_pTabFingerprint = new C_UiTabStaticFingerprint(nullptr, m_deviceInfo);
    m_pTabFingerprint->setTabId(kTabFingerprint);
    m_pTabConfigUser = new C_UiTabStaticPulvoConfigUser_Gui(nullptr);
    m_pTabConfigUser->setTabId(kTabConfigUser);
    m_pTabConfigDevel = new C_UiTabStaticPulvoConfigDevel_Gui(nullptr);
    m_pTabConfigDevel->setTabId(kTabConfigDevel);
    m_pTabConfigDemo = new C_UiTabStaticPulvoConfigDemo_Gui(0, nullptr);
    m_pTabConfigDemo->setTabId(kTabConfigDemo);
    m_pTabTrending = new C_UiDataVisuTrendingTab(nullptr);
    m_pTabTrending->setTabId(kTabTrending);
    // The tab needs the current backend to read from. A missing management is reported like a
    // failed connection, and the building goes on.
    if (!m_pAppManagement || !connect(m_pAppManagement, SIGNAL(signalBackendChanged(CComAbstractBackend*)),
                                      m_pTabTrending, SLOT(slotSetPBackend(CComAbstractBackend*))))
        reportWiringFailure("createStaticPart", __LINE__);
    m_pTabSoftOsci = new C_UiDataVisuSoftOsciTab(this);
    m_pTabSoftOsci->setTabId(kTabSoftOsci);
    if (!m_pAppManagement || !connect(m_pAppManagement, SIGNAL(signalBackendChanged(CComAbstractBackend*)),
                                      m_pTabSoftOsci, SLOT(slotSetPBackend(CComAbstractBackend*))))
        reportWiringFailure("createStaticPart", __LINE__);
    m_pTabSaveLoadConfiguration = new C_UiTabStaticSaveLoadConfiguration(nullptr);
    m_pTabSaveLoadConfiguration->setTabId(kTabSaveLoadConfiguration);

    connectSignalsToSlotsStatic();
}

// ---------------------------------------------------------------------------
// Wiring

void CGuiMainWindow::reportWiringFailure(const char* function, int line)
{
    // Reported instead of thrown: one missing link should not keep the remaining rows from being
    // connected.
    report(CException(kWindowSource, function, line, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString()));
}

void CGuiMainWindow::wire(const char* function, const Wire* rows, int count, bool undo)
{
    // Goes through the whole table even after a failure, and a failed row brings a report with its
    // own source line. A null sender or receiver counts as failed. With `undo` the rows are
    // disconnected, and disconnect returns false for a connection that did not exist, so undoing a
    // table that was not connected is reported too.
    for (int i = 0; i < count; ++i) {
        const Wire& row = rows[i];
        bool done = false;
        if (row.sender && row.receiver) {
            if (undo) {
                done = disconnect(row.sender, row.signal, row.receiver, row.member);
            } else {
                // A pointer in the arguments is valid only while the sender's
                // emission runs: such a connection is always direct.
                const bool carriesPointer = std::strchr(row.signal, '*') != nullptr;
                // For example signalGetFileTransferStatus(int*) contains a '*' and runs inside the
                // emission, so the slot can fill the number before the emit returns.
                // signalStateChanged(CAppStateDescriptor) carries a copy and may be queued to
                // another thread.
                done = bool(connect(row.sender, row.signal, row.receiver, row.member,
                                    carriesPointer ? Qt::DirectConnection : Qt::AutoConnection));
            }
        }
        if (!done)
            reportWiringFailure(function, row.line);
    }
}

void CGuiMainWindow::connectSignalsToSlotsStartup()
{
    QObject* m = m_pAppManagement;
    // The rows needed before there is a static part. The first is what starts the window:
    // slotSetStateGui posts the steps, so without it not even the init step would run. The second
    // carries the requests the other way.
    const Wire rows[] = {
        {m, SIGNAL(signalStateChanged(CAppStateDescriptor)), this, SLOT(slotSetStateGui(CAppStateDescriptor)),
         __LINE__},
        {this, SIGNAL(signalRequestStateChange(CAppStateDescriptor)), m,
         SLOT(slotSetStateApplication(CAppStateDescriptor)), __LINE__},
        {CMessageHandler::getInstance(), SIGNAL(signalShowGuiMessage(CGuiMessage)), this,
         SLOT(slotShowGuiMessage(CGuiMessage)), __LINE__},
        {this, SIGNAL(signalGuiLanguageChanged()), this, SLOT(slotRetranslate()), __LINE__},
    };
    wire("connectSignalsToSlotsStartup", rows, int(std::size(rows)));
}

void CGuiMainWindow::connectSignalsToSlotsStatic()
{
    QObject* m = m_pAppManagement;
    // Called once, at the end of createStaticPart; a second call would double the connections and
    // with them the requests. A row whose member is a SIGNAL passes the emission on: the progress
    // value leaves the update frame again as its own signalShowProgress. Each row keeps its
    // __LINE__, so that a report names the row and not the loop in wire.
    const Wire rows[] = {
        {m, SIGNAL(signalDisableCurrentTabWidget()), this, SLOT(slotDisableCurrentTabWidget()), __LINE__},
        {m, SIGNAL(signalGeneratorAnswering(bool, QDateTime)), this, SLOT(slotGeneratorAnswering(bool, QDateTime)),
         __LINE__},
        {m, SIGNAL(signalCommandNotSent(int, QString)), this, SLOT(slotCommandNotSent(int, QString)), __LINE__},
        {m_pToolButtonControl, SIGNAL(toggled(bool)), m, SLOT(slotSetInterfaceActive(bool)), __LINE__},
        {m_pGuiVuvud, SIGNAL(signalChangeVuvudStatus(bool)), m, SLOT(slotSetVuvud(bool)), __LINE__},
        {m, SIGNAL(signalSendProgressBarValue(CAppProgressInformation)), m_pFrameSoftwareUpdate,
         SIGNAL(signalShowProgress(CAppProgressInformation)), __LINE__},
        {m, SIGNAL(signalSetDeviceId(CComDeviceInfo)), this, SLOT(slotSetSelectedDevInfo(CComDeviceInfo)), __LINE__},
        {m_pFrameStartup, SIGNAL(signalRequestStateChange(TeStatesLayerTwo)), this,
         SLOT(slotRequestChangeStateLayerTwo(TeStatesLayerTwo)), __LINE__},
        {m_pGuiButtonPanel, SIGNAL(signalRequestStateChange(TeStatesLayerThree)), this,
         SLOT(slotRequestChangeStateLayerThree(TeStatesLayerThree)), __LINE__},
        {m_pFrameSoftwareUpdate, SIGNAL(signalRequestStateChange(TeStatesLayerFour)), this,
         SLOT(slotRequestChangeStateLayerFour(TeStatesLayerFour)), __LINE__},
        {m_pFrameSoftwareUpdate, SIGNAL(signalSendFileInformationSoftwareUpdate(CAppFileInformation)), m,
         SLOT(slotSetFileInformationSoftwareUpdate(CAppFileInformation)), __LINE__},
        {m, SIGNAL(signalSendVersionDevice(CAppUpdateSWCatalog)), m_pFrameSoftwareUpdate,
         SLOT(slotUpdateViewSwVersionCurrDev(CAppUpdateSWCatalog)), __LINE__},
        {m, SIGNAL(signalSendVersionUpdate(CAppUpdateSWCatalog)), m_pFrameSoftwareUpdate,
         SLOT(slotUpdateViewSwVersionUpdate(CAppUpdateSWCatalog)), __LINE__},
        {this, SIGNAL(signalSendConnectionSettings(CAppConnectionSettings)), m,
         SLOT(slotSetConnectionSettings(CAppConnectionSettings)), __LINE__},
        {m_pPushButtonDisconnect, SIGNAL(clicked()), this, SLOT(slotRequestChangeStateReset()), __LINE__},
        {m_pLabelOrvantaLogo, SIGNAL(clicked()), this, SLOT(slotOpenAboutDialog()), __LINE__},
        {m, SIGNAL(signalShowMessageList(CComMessageList)), m_pMessagePanel,
         SLOT(slotShowDeviceMessage(CComMessageList)), __LINE__},
        {m_pMessagePanel, SIGNAL(signalRequestShowMessageTab()), this, SLOT(slotShowMessagesTab()), __LINE__},
        {m, SIGNAL(signalNewParameterInformation(CAppParamValList)), this,
         SLOT(slotNewParameterInformation(CAppParamValList)), __LINE__},
        {m_pTabMessageHistory, SIGNAL(signalStaticTabButtonAction()), m, SLOT(slotSendRequestMessageHistory()),
         __LINE__},
        {m_pTabPendingMessages, SIGNAL(signalStaticTabButtonAction()), m, SLOT(slotResetCurrentMessages()), __LINE__},
        {m_pTabEventLog, SIGNAL(signalStaticTabButtonAction()), m, SLOT(slotSendRequestEventLog()), __LINE__},
        {m, SIGNAL(signalShowMessageList(CComMessageList)), m_pTabPendingMessages,
         SLOT(slotShowMessages(CComMessageList)), __LINE__},
        {m, SIGNAL(signalShowMessageHistory(CComMessageList)), m_pTabMessageHistory,
         SLOT(slotShowMessages(CComMessageList)), __LINE__},
        {m, SIGNAL(signalShowEventLog(CComEventList)), m_pTabEventLog, SLOT(slotShowEvents(CComEventList)), __LINE__},
        {m, SIGNAL(signalReceivedParameterList(CComParamValList, QObject*, int)), m_pTabFingerprint,
         SLOT(slotProcessParameterResponse(CComParamValList, QObject*, int)), __LINE__},
        {m_pTabFingerprint, SIGNAL(signalRequestParamValues(CComParamDefList, int)), m,
         SLOT(slotGetParameters(CComParamDefList, int)), __LINE__},
        {this, SIGNAL(signalGuiLanguageChanged()), m_pTabPendingMessages, SLOT(slotRetranslate()), __LINE__},
        {this, SIGNAL(signalGuiLanguageChanged()), m_pTabMessageHistory, SLOT(slotRetranslate()), __LINE__},
        {this, SIGNAL(signalGuiLanguageChanged()), m_pTabEventLog, SLOT(slotRetranslate()), __LINE__},
        {this, SIGNAL(signalGuiLanguageChanged()), m_pTabFingerprint, SLOT(slotRetranslate()), __LINE__},
        {this, SIGNAL(signalGuiLanguageChanged()), m_pTabSaveLoadConfiguration, SLOT(slotRetranslate()), __LINE__},
        {this, SIGNAL(signalGuiLanguageChanged()), m_pTabTrending, SLOT(slotRetranslate()), __LINE__},
        {this, SIGNAL(signalGuiLanguageChanged()), m_pTabSoftOsci, SLOT(slotRetranslate()), __LINE__},
        {this, SIGNAL(signalGuiLanguageChanged()), m_pFrameSoftwareUpdate, SLOT(slotRetranslate()), __LINE__},
        {m, SIGNAL(signalReqAllDynTabs()), this, SLOT(slotReqAllDynTabs()), __LINE__},
        {this, SIGNAL(signalGetAllDynTabs(QList<CAppDynTabRequests*>)), m,
         SLOT(slotSaveParamOfDynTabs(QList<CAppDynTabRequests*>)), __LINE__},
    };
    wire("connectSignalsToSlotsStatic", rows, int(std::size(rows)));

    // The lists of the message tabs go to the CSV writer as pointers valid
    // during the emission only: the tabs make that connection themselves,
    // always direct.
    const char* saveMessages = SLOT(slotSaveMessageListToCsvFile(QFileInfo, CComMessageList*));
    if (!m || !m_pTabPendingMessages || !m_pTabPendingMessages->connectSaveData(m, saveMessages))
        reportWiringFailure("connectSignalsToSlotsStatic", __LINE__);
    if (!m || !m_pTabMessageHistory || !m_pTabMessageHistory->connectSaveData(m, saveMessages))
        reportWiringFailure("connectSignalsToSlotsStatic", __LINE__);
    if (!m || !m_pTabEventLog ||
        !m_pTabEventLog->connectSaveData(m, SLOT(slotSaveEventListToCsvFile(QFileInfo, CComEventList*))))
        reportWiringFailure("connectSignalsToSlotsStatic", __LINE__);
}

void CGuiMainWindow::connectSignalsToSlotsDynamic()
{
    QObject* m = m_pAppManagement;
    // Made once per build. The same rows stand in disconnectSignalsFromSlotsDynamic, and the two
    // tables must stay alike: the last row links objects that outlive the connection, so without
    // its undo slotDeviceStatus would run twice per status after the next build.
    const Wire rows[] = {
        {m_pGuiStatus, SIGNAL(signalRegisterDeviceStatusParameter(CAppParamVal)), m,
         SLOT(slotRegisterDeviceStatusParameter(CAppParamVal)), __LINE__},
        {m, SIGNAL(signalShowDeviceStatus(CAppParamVal)), m_pGuiStatus, SLOT(slotShowReadOutcome(CAppParamVal)),
         __LINE__},
        {m, SIGNAL(signalDeviceStatus(CComGeneratorStatus)), this, SLOT(slotDeviceStatus(CComGeneratorStatus)),
         __LINE__},
    };
    wire("connectSignalsToSlotsDynamic", rows, int(std::size(rows)));
}

void CGuiMainWindow::disconnectSignalsFromSlotsDynamic()
{
    QObject* m = m_pAppManagement;
    // Needs a living status indicator, since a null pointer in a row is reported as a failure.
    // clearDynamicPart therefore calls this before it deletes the indicator.
    const Wire rows[] = {
        {m_pGuiStatus, SIGNAL(signalRegisterDeviceStatusParameter(CAppParamVal)), m,
         SLOT(slotRegisterDeviceStatusParameter(CAppParamVal)), __LINE__},
        {m, SIGNAL(signalShowDeviceStatus(CAppParamVal)), m_pGuiStatus, SLOT(slotShowReadOutcome(CAppParamVal)),
         __LINE__},
        {m, SIGNAL(signalDeviceStatus(CComGeneratorStatus)), this, SLOT(slotDeviceStatus(CComGeneratorStatus)),
         __LINE__},
    };
    wire("disconnectSignalsFromSlotsDynamic", rows, int(std::size(rows)), true);
}

void CGuiMainWindow::connectSignalsToSlotsDynamicTabs(QObject* tab)
{
    QObject* m = m_pAppManagement;
    // Wires one generated tab with the management in both directions. There is no matching undo:
    // Qt drops these connections when the tab is deleted in clearDynamicPart. The rows from signal
    // to signal let the tab hand the management's answers on to whatever listens to it.
    const Wire rows[] = {
        {tab, SIGNAL(signalSendParameterValue(CAppParamVal)), m, SLOT(slotSendParameterValue(CAppParamVal)), __LINE__},
        {tab, SIGNAL(signalCheckParameterValue(CAppParamVal)), m, SLOT(slotCheckParameterValue(CAppParamVal)),
         __LINE__},
        {m, SIGNAL(signalCheckResponseParam(CAppParamVal)), tab, SIGNAL(signalCheckResponseParam(CAppParamVal)),
         __LINE__},
        {tab, SIGNAL(signalUploadFileToDevice(QFileInfo)), m, SLOT(slotUploadFileToDevice(QFileInfo)), __LINE__},
        {tab, SIGNAL(signalDownloadFileFromDevice(QFileInfo)), m, SLOT(slotLoadFileFromDevice(QFileInfo)), __LINE__},
        {tab, SIGNAL(signalGetFileTransferStatus(int*)), m, SLOT(slotGetFileTransferProgressValue(int*)), __LINE__},
        {this, SIGNAL(signalInitRcpParameters(QList<CAppStorageParameter*>)), tab,
         SIGNAL(signalInitRcpParameters(QList<CAppStorageParameter*>)), __LINE__},
        {tab, SIGNAL(signalRegisterParameterValues(CAppParamValList)), m,
         SLOT(slotRegisterParameterValues(CAppParamValList)), __LINE__},
        {tab, SIGNAL(signalRegisterUpperLimitsOnce(CAppParamValList)), m,
         SLOT(slotRegisterParameterUpperLimitsOnce(CAppParamValList)), __LINE__},
        {tab, SIGNAL(signalRegisterUpperLimitsCyclic(CAppParamValList)), m,
         SLOT(slotRegisterParameterUpperLimitsCyclic(CAppParamValList)), __LINE__},
        {tab, SIGNAL(signalRegisterLowerLimitsOnce(CAppParamValList)), m,
         SLOT(slotRegisterParameterLowerLimitsOnce(CAppParamValList)), __LINE__},
        {tab, SIGNAL(signalRegisterLowerLimitsCyclic(CAppParamValList)), m,
         SLOT(slotRegisterParameterLowerLimitsCyclic(CAppParamValList)), __LINE__},
        {tab, SIGNAL(signalReqSaveAllParams()), m, SLOT(slotReqSaveAllParams()), __LINE__},
        {tab, SIGNAL(signalReqWriteParams()), m, SLOT(slotReqWriteParams()), __LINE__},
        {tab, SIGNAL(signalReqParamLimits(const CAppParamValList&)), m,
         SLOT(slotReqParamLimits(const CAppParamValList&)), __LINE__},
        {m, SIGNAL(signalGetParamLimits(const CAppParamValList&)), tab,
         SLOT(slotGetParamLimits(const CAppParamValList&)), __LINE__},
        {m, SIGNAL(signalStartWriteParam(bool)), tab, SIGNAL(signalStartWriteParam(bool)), __LINE__},
        {m, SIGNAL(signalStartSaveParam(const qint32, bool)), tab, SIGNAL(signalStartSaveParam(const qint32, bool)),
         __LINE__},
        {m, SIGNAL(signalEndSaveParam(bool)), tab, SIGNAL(signalEndSaveParam(bool)), __LINE__},
        {m, SIGNAL(signalSaveParamList(const CAppParamValList&)), tab,
         SIGNAL(signalSaveParamList(const CAppParamValList&)), __LINE__},
    };
    wire("connectSignalsToSlotsDynamicTabs", rows, int(std::size(rows)));
}

// ---------------------------------------------------------------------------
// State requests and steps

void CGuiMainWindow::slotRequestChangeStateLayerOne(TeStatesLayerOne state)
{
    // A request is a whole descriptor. One layer is changed here and the others go along as they
    // were last announced or asked for. The signal is emitted with the mutex held, which is why
    // slotSetStateGui, possibly called inside this emission, does without it.
    QMutexLocker lock(&m_mutex);
    m_stateRequested.setStateLayerOne(state);
    emit signalRequestStateChange(m_stateRequested);
}

void CGuiMainWindow::slotRequestChangeStateLayerTwo(TeStatesLayerTwo state)
{
    QMutexLocker lock(&m_mutex);
    // For the two connect states the backend choice goes out before the state request, so a
    // listener knows what to connect to when the connect begins. Other states change nothing but
    // layer two.
    if (state == kStateLayerTwoConnectDevice) {
        emit signalBackendSelected(*m_pConnectionSettings);
    } else if (state == kStateLayerTwoConnectDemo) {
        // The demo takes its type and level from m_deviceInfo, which the selection dialog filled
        // through slotSetSelectedDevInfo. This overwrites the user's connection settings in
        // memory; stateDisconnected reads the stored ones back.
        m_pConnectionSettings->setBackendType(CAppConnectionSettings::e_bt_Demo);
        m_pConnectionSettings->setGeneratorType(m_deviceInfo.devType);
        m_pConnectionSettings->setGeneratorIntegrationLevel(m_deviceInfo.il);
        emit signalBackendSelected(*m_pConnectionSettings);
    }
    m_stateRequested.setStateLayerTwo(state);
    emit signalRequestStateChange(m_stateRequested);
}

void CGuiMainWindow::slotRequestChangeStateLayerThree(TeStatesLayerThree state)
{
    QMutexLocker lock(&m_mutex);
    m_stateRequested.setStateLayerThree(state);
    emit signalRequestStateChange(m_stateRequested);
}

void CGuiMainWindow::slotRequestChangeStateLayerFour(TeStatesLayerFour state)
{
    // Accepts requests of the update frame alone. On a plain call sender() is null, which differs
    // from the frame, so such a call has no effect.
    if (!m_pFrameSoftwareUpdate || sender() != m_pFrameSoftwareUpdate)
        return;
    QMutexLocker lock(&m_mutex);
    m_stateRequested.setStateLayerFourSoftwareUpdate(state);
    emit signalRequestStateChange(m_stateRequested);
}

void CGuiMainWindow::slotRequestChangeStateReset()
{
    // Asks for the reset of layer one and leaves the other layers as they are. The disconnect
    // button and a failed build come here; the window clears itself when the management announces
    // the reset and stateReset runs.
    QMutexLocker lock(&m_mutex);
    m_stateRequested.setStateLayerOne(kStateLayerOneReset);
    emit signalRequestStateChange(m_stateRequested);
}

void CGuiMainWindow::slotSetStateGui(CAppStateDescriptor state)
{
    qDebug("CGuiMainWindow: state %s", qPrintable(stateText(state)));
    // Without the mutex: an announcement may arrive inside a request's
    // emission (the same thread), which holds it.
    m_stateRequested = state;
    // m_stateRequested follows the announcement too, so the next request starts from the state
    // reached and not from an older wish.
    m_stateGui = state;
    m_bStatePending = true;
    // The step runs from the event loop, after the emission that brought the state has returned
    // and released its mutex. If two announcements arrive before that, two steps are posted: the
    // first shows the newer state and clears m_bStatePending, the second finds nothing to do.
    QTimer::singleShot(0, this, &CGuiMainWindow::slotChangeStateLayerOne);
}

void CGuiMainWindow::slotChangeStateLayerOne()
{
    if (!m_bStatePending)
        return; // an earlier step showed the state this step was posted for
    m_bStatePending = false;
    // The step's number and its state, kept for it while the steps of newer
    // states run inside its waits.
    struct Restore {
        CGuiMainWindow* window;
        StepMark mark;
        ~Restore() { window->m_step = mark; }
    } restore{this, m_step};
    // Example: step 7 waits in showWaitDialog and step 8 runs inside it. When step 8 ends,
    // `restore` puts the mark of step 7 back into m_step, but m_stepCount stays 8.
    // stateSoftwareUpdate compares the two and sees that step 7 has been overtaken.
    m_step = StepMark{++m_stepCount, m_stateGui.getStateLayerFourSoftwareUpdate()};
    try {
        // Layer one picks the branch, and the functions called descend into layers two and three.
        // A CException must not escape from a slot into Qt's event loop, so what the branches let
        // through ends in the report below.
        switch (m_stateGui.getStateLayerOne()) {
        case kStateLayerOneDisconnected:
            slotChangeStateLayerTwoDisconnected();
            break;
        case kStateLayerOneConnected:
            slotChangeStateLayerTwoConnected();
            break;
        case kStateLayerOneReset:
            stateReset();
            break;
        default:
            throw CException(kWindowSource, "slotChangeStateLayerOne", __LINE__,
                             TOOL_ERROR_GUI_DEFAULT_CASE_STATE_MACHINE, QString());
        }
    } catch (const CException& exception) {
        report(exception);
    }
}

void CGuiMainWindow::slotChangeStateLayerTwoDisconnected()
{
    // Set once a step has started: its failure leaves the start frame's
    // buttons disabled (the click disabled them), so it returns there.
    bool stepStarted = false;
    try {
        switch (m_stateGui.getStateLayerTwo()) {
        case kStateLayerTwoInit:
            try {
                // An error here can come after the static part was built, for instance from
                // reading the definition. The start frame exists then, and the window goes on to
                // the disconnected state with what it has.
                stateInit();
            } catch (const CException& exception) {
                report(exception);
                // Without a static part there is no start frame to show.
                if (!m_pFrameStartup)
                    return;
            }
            // The window does not call stateDisconnected itself. It asks for the state and shows
            // it when the announcement comes, so that the window and the management stay in the
            // same state.
            m_stateRequested.setStateLayerTwo(kStateLayerTwoDisconnected);
            emit signalRequestStateChange(m_stateRequested);
            break;
        case kStateLayerTwoDisconnected:
            stateDisconnected();
            break;
        case kStateLayerTwoConnectionSettings:
            stepStarted = true;
            stateSetupConnectionSettings();
            // Sent after a cancelled dialog too; the settings are then the unchanged ones.
            emit signalSendConnectionSettings(*m_pConnectionSettings);
            m_stateRequested.setStateLayerTwo(kStateLayerTwoDisconnected);
            emit signalRequestStateChange(m_stateRequested);
            break;
        case kStateLayerTwoDemoSelection:
            stepStarted = true;
            stateSetupDemoModeSelection();
            break;
        case kStateLayerTwoLanguageSelection:
            stepStarted = true;
            stateSetupLanguageSelection();
            break;
        case kStateLayerTwoConnectDemo:
            // Connecting is the management's work. The next state takes the wait dialog away
            // again: both slotChangeStateLayerTwoConnected and stateDisconnected begin by hiding
            // it.
            showWaitDialog(true);
            break;
        case kStateLayerTwoConnectDevice:
            // The settings go out once more before the wait, so that the connection is made with
            // what the window holds now.
            emit signalSendConnectionSettings(*m_pConnectionSettings);
            showWaitDialog(true);
            break;
        default:
            throw CException(kWindowSource, "slotChangeStateLayerTwoDisconnected", __LINE__,
                             TOOL_ERROR_GUI_DEFAULT_CASE_STATE_MACHINE, QString());
        }
    } catch (const CException& exception) {
        report(exception);
        if (stepStarted)
            recoverToStartFrame();
    }
}

void CGuiMainWindow::enableStartButtons()
{
    // Begins with every button on and clears bits. Without an interface connect goes, without a
    // definition both connect and demo mode; the remaining buttons stay usable, so an interface
    // can still be chosen.
    QBitArray buttons(CGuiFrameStartup::kButtonCount, true);
    if (m_pConnectionSettings->getSelectedInterface() == CAppConnectionSettings::e_si_None)
        buttons.clearBit(CGuiFrameStartup::kButtonConnect);
    // Without a definition no device can be chosen: neither connect nor the
    // demo mode.
    if (!m_pVisuDef) {
        buttons.clearBit(CGuiFrameStartup::kButtonConnect);
        buttons.clearBit(CGuiFrameStartup::kButtonDemoMode);
    }
    m_pFrameStartup->setButtonStates(buttons);
    m_pFrameStartup->raise();
    m_pFrameStartup->setVisible(true);
}

void CGuiMainWindow::recoverToStartFrame()
{
    if (!m_pFrameStartup)
        return;
    // Gives the start frame back at once, as stateDisconnected would, and then asks for the
    // disconnected state. Without the request the management would remain in the state whose step
    // has failed.
    showWaitDialog(false);
    enableStartButtons();
    m_stateRequested.setStateLayerTwo(kStateLayerTwoDisconnected);
    emit signalRequestStateChange(m_stateRequested);
}

void CGuiMainWindow::stateDisconnected()
{
    // The start frame stands for the whole static part: the widgets used below are made in the
    // same method, so they are not tested one by one.
    if (!m_pFrameStartup)
        return;
    showWaitDialog(false);
    slotSetWindowTitleText(text("TOOL_WINDOW_TITLE_DISCONNECTED"));
    // The button and the page are set back together, so that the next connection does not begin
    // with the page left open in the last one.
    m_pGuiButtonPanel->setCheckedToolButton(CGuiMainTaskInfo::kTaskOperate);
    m_pStackedWidget->setCurrentIndex(CGuiMainTaskInfo::kTaskOperate);
    m_pGuiApplicationStatus->updateStatus(m_stateGui, m_generatorStatus);
    enableStartButtons();
    m_pGuiButtonPanel->setEnabled(false);
    m_pGuiVuvud->setDisabledReason(text("TOOL_TOOLTIP_VUVUD_NOT_CONNECTED"));
    // What one device's description offered does not hold for the next. buildDynamicPart sets
    // these two flags again when the matching identifiers are in the new tab map.
    m_bVuvudButtonsAvailable = false;
    m_bWriteWithoutControl = false;
    m_pPushButtonDisconnect->setEnabled(false);
    m_pToolButtonControl->setEnabled(false);
    // The demo selection has overwritten the settings (slotRequestChangeStateLayerTwo). They are
    // read back before being sent, or the next connect would go to the demo backend again.
    if (m_pConnectionSettings->getBackendType() == CAppConnectionSettings::e_bt_Demo)
        readInterfaceSettings(m_pConnectionSettings);
    emit signalSendConnectionSettings(*m_pConnectionSettings);
}

void CGuiMainWindow::setDialogRunner(DialogRunner runner) { s_dialogRunner = std::move(runner); }

int CGuiMainWindow::runDialog(QDialog* dialog)
{
    // The runner's number is used like the result of exec(), so it has to return QDialog::Accepted
    // or QDialog::Rejected to be understood by the callers.
    if (s_dialogRunner)
        return s_dialogRunner(dialog);
    return dialog->exec();
}

void CGuiMainWindow::stateSetupConnectionSettings()
{
    const char* function = "stateSetupConnectionSettings";
    std::unique_ptr<CGuiDialogConnectionSettings> dialog(new CGuiDialogConnectionSettings(this));
    const char* signal = SIGNAL(signalSetSelectedDevInfo(CComDeviceInfo));
    const char* slot = SLOT(slotSetSelectedDevInfo(CComDeviceInfo));
    // Direct, so the management has the chosen device before the dialog goes on. The throws in
    // this method need no clean-up: the unique_ptr deletes the dialog and Qt drops its connections
    // with it.
    if (!m_pAppManagement || !connect(dialog.get(), signal, m_pAppManagement, slot, Qt::DirectConnection))
        throw CException(kWindowSource, function, __LINE__, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
    dialog->setDeviceTypeList(m_pVisuDef);
    dialog->setConnectionSettings(*m_pConnectionSettings);
    const int result = runDialog(dialog.get());
    // The settings are taken over on Accepted alone, and Rejected keeps the old ones. Another
    // result code throws, and the calling step returns to the start frame.
    if (result == QDialog::Accepted)
        *m_pConnectionSettings = dialog->getConnectionSettings();
    else if (result != QDialog::Rejected)
        throw CException(kWindowSource, function, __LINE__, TOOL_ERROR_GUI_DEFAULT_CASE_STATE_MACHINE, QString());
    if (!m_pAppManagement || !disconnect(dialog.get(), signal, m_pAppManagement, slot))
        throw CException(kWindowSource, function, __LINE__, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
}

void CGuiMainWindow::stateSetupDemoModeSelection()
{
    const char* function = "stateSetupDemoModeSelection";
    std::unique_ptr<CGuiDialogGeneratorSelection> dialog(new CGuiDialogGeneratorSelection(this));
    const char* signal = SIGNAL(signalSetSelectedDevInfo(CComDeviceInfo));
    const char* slot = SLOT(slotSetSelectedDevInfo(CComDeviceInfo));
    if (!m_pAppManagement || !connect(dialog.get(), signal, m_pAppManagement, slot))
        reportWiringFailure(function, __LINE__);
    // The window listens as well: slotSetSelectedDevInfo stores the choice in m_deviceInfo, where
    // the connect request below looks for the device type and level. A failed connection is
    // reported and the dialog still runs.
    if (!connect(dialog.get(), signal, this, slot))
        reportWiringFailure(function, __LINE__);
    dialog->setDeviceList(m_pVisuDef);
    const int result = runDialog(dialog.get());
    // Anything but Rejected counts as a choice. This must come after runDialog, because
    // m_deviceInfo is filled while the dialog is open.
    slotRequestChangeStateLayerTwo(result != QDialog::Rejected ? kStateLayerTwoConnectDemo
                                                               : kStateLayerTwoDisconnected);
    if (!m_pAppManagement || !disconnect(dialog.get(), signal, m_pAppManagement, slot))
        throw CException(kWindowSource, function, __LINE__, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
}

void CGuiMainWindow::stateSetupLanguageSelection()
{
    const char* function = "stateSetupLanguageSelection";
    std::unique_ptr<CGuiDialogLanguageSelection> dialog(new CGuiDialogLanguageSelection(this));
    const int result = runDialog(dialog.get());
    // The signal reaches slotRetranslate, the static tabs and the update frame. An unexpected
    // result is reported and not thrown, so that the request below is still made and the start
    // frame comes back.
    if (result == QDialog::Accepted)
        emit signalGuiLanguageChanged();
    else if (result != QDialog::Rejected)
        report(CException(kWindowSource, function, __LINE__, TOOL_ERROR_GUI_DEFAULT_CASE_STATE_MACHINE, QString()));
    m_stateRequested.setStateLayerTwo(kStateLayerTwoDisconnected);
    emit signalRequestStateChange(m_stateRequested);
}

void CGuiMainWindow::slotChangeStateLayerTwoConnected()
{
    try {
        // Runs for every announced state with layer one connected, so also when just the task page
        // changes. The calls up to the switch may therefore be repeated without harm.
        showWaitDialog(false);
        if (m_pPushButtonDisconnect)
            m_pPushButtonDisconnect->setEnabled(true);
        // Given here as a default; followFingerprintShown may take the button away again later in
        // the same step.
        if (m_pToolButtonControl)
            m_pToolButtonControl->setEnabled(true);
        // The task buttons stay as disconnected until the log-on is done and
        // the tabs are built: only then does each know whether its page has
        // a tab.
        switch (m_stateGui.getStateLayerTwo()) {
        case kStateLayerTwoConnectedDemo:
        case kStateLayerTwoConnectedDevice:
            if (m_pGuiApplicationStatus)
                m_pGuiApplicationStatus->updateStatus(m_stateGui, m_generatorStatus);
            break;
        default:
            throw CException(kWindowSource, "slotChangeStateLayerTwoConnected", __LINE__,
                             TOOL_ERROR_GUI_DEFAULT_CASE_STATE_MACHINE, QString());
        }
    } catch (const CException& exception) {
        report(exception);
        // After an error layer three is not entered, so no page is built or shown for a state the
        // window does not know.
        return;
    }
    slotChangeStateLayerThreeConnected();
}

void CGuiMainWindow::slotChangeStateLayerThreeConnected()
{
    try {
        const int state = m_stateGui.getStateLayerThree();
        // handleUserRoleChange writes this state into m_stateGui itself, so it can be reached
        // without an announcement. It returns before the buttons below are enabled;
        // stateBuildDynamicPart calls this method again with the operate state once the tabs
        // exist.
        if (state == kStateLayerThreeBuildTabs) {
            stateBuildDynamicPart();
            return;
        }
        if (m_pToolButtonControl) {
            m_pToolButtonControl->setEnabled(true);
            m_pToolButtonControl->setToolTip(QString());
        }
        // Starts from "not taken" in each state; showTaskPage takes the control button and the
        // message panel away again if the fingerprint tab is what it shows.
        m_bControlTakenForFingerprint = false;
        if (m_pGuiButtonPanel && state != kStateLayerThreeUserRoleLogon)
            m_pGuiButtonPanel->setEnabled(true);
        if (m_pGuiStatus)
            m_pGuiStatus->setVisible(true);
        if (m_pMessagePanel) {
            m_pMessagePanel->setVisible(true);
            m_pMessagePanel->slotEnableMessageBoxes();
        }
        switch (state) {
        case kStateLayerThreeUserRoleLogon:
            handleUserRoleChange();
            break;
        case kStateLayerThreeOperate:
            if (m_pFrameStartup)
                m_pFrameStartup->setVisible(false);
            // A page without tabs sends the window on: operate asks for configuration,
            // configuration for diagnosis, diagnosis for data visualisation. With tabs on the
            // diagnosis page alone, two requests follow one another until that page is shown.
            // These are real state requests, so the management's state matches the page. Data
            // visualisation ends the chain.
            if (!showTaskPage(CGuiMainTaskInfo::kTaskOperate))
                slotRequestChangeStateLayerThree(kStateLayerThreeConfiguration);
            break;
        case kStateLayerThreeSoftwareUpdate:
            stateSoftwareUpdate();
            break;
        case kStateLayerThreeDiagnosis:
            if (!showTaskPage(CGuiMainTaskInfo::kTaskDiagnosis))
                slotRequestChangeStateLayerThree(kStateLayerThreeDataVisualisation);
            break;
        case kStateLayerThreeConfiguration:
            if (!showTaskPage(CGuiMainTaskInfo::kTaskConfiguration))
                slotRequestChangeStateLayerThree(kStateLayerThreeDiagnosis);
            break;
        case kStateLayerThreeDataVisualisation:
            if (m_pGuiButtonPanel)
                m_pGuiButtonPanel->setToolButtonEnabled(CGuiMainTaskInfo::kTaskDataVisualization, true);
            showTaskPage(CGuiMainTaskInfo::kTaskDataVisualization);
            break;
        default:
            throw CException(kWindowSource, "slotChangeStateLayerThreeConnected", __LINE__,
                             TOOL_ERROR_GUI_DEFAULT_CASE_STATE_MACHINE, QString());
        }
    } catch (const CException& exception) {
        report(exception);
    }
}

void CGuiMainWindow::stateBuildDynamicPart()
{
    showWaitDialog(true);
    // Any other result means that createDynamicPart has reported the error and asked for a reset,
    // so no page is opened. On success the window enters operate directly instead of waiting for
    // an announcement.
    if (createDynamicPart() == 0) {
        m_stateGui.setStateLayerThree(kStateLayerThreeOperate);
        slotChangeStateLayerThreeConnected();
    }
    showWaitDialog(false);
}

void CGuiMainWindow::stateSoftwareUpdate()
{
    if (m_pGuiButtonPanel)
        m_pGuiButtonPanel->setCheckedToolButton(CGuiMainTaskInfo::kTaskSoftwareUpdate);
    if (m_pStackedWidget) {
        m_pStackedWidget->setVisible(true);
        m_pStackedWidget->setCurrentIndex(CGuiMainTaskInfo::kTaskSoftwareUpdate);
    }
    // The page gets the state this step was posted for: a newer one that came
    // meanwhile has a step of its own. Once a newer state's step ran inside
    // this one (in a wait), the page shows that state already: this step
    // neither overwrites it nor asks or chooses a second time.
    const bool inStep = m_step.number != 0;
    const quint64 step = inStep ? m_step.number : m_stepCount;
    const int state = inStep ? m_step.softwareUpdate : m_stateGui.getStateLayerFourSoftwareUpdate();
    if (step != m_stepCount)
        return;
    // This call processes events, so a newer step may run to its end inside it. That is why the
    // step number is compared a second time before the page is given its state.
    showWaitDialog(state == kStateLayerFourSoftwareUpdateCheckFile || state == kStateLayerFourSoftwareUpdateReserved);
    if (step != m_stepCount)
        return;
    if (m_pFrameSoftwareUpdate)
        m_pFrameSoftwareUpdate->setStateLayerFour(state);
}

bool CGuiMainWindow::showTaskPage(int task)
{
    CGuiMainTaskInfo* page = m_hashTaskInfo.value(task, nullptr);
    // The list holds the tabs the current role can open, since placeTab adds an identifier after
    // the access check. False leaves it to the caller to choose another page.
    if (!page || page->m_listTabIds.isEmpty())
        return false;
    if (m_pGuiButtonPanel)
        m_pGuiButtonPanel->setCheckedToolButton(task);
    if (m_pStackedWidget) {
        if (m_pStackedWidget->isHidden())
            m_pStackedWidget->setVisible(true);
        m_pStackedWidget->setCurrentIndex(task);
    }
    // Changing the page of the stack does not change the current tab of the tab widget, so
    // slotActiveTabChanged hears nothing. The visible generated tab therefore registers its
    // request lists here, or its values would not be asked for.
    QWidget* current = page->m_pTabWidget ? page->m_pTabWidget->currentWidget() : nullptr;
    if (auto* dynamicTab = qobject_cast<C_UiTabDynamic*>(current))
        dynamicTab->registerRequestLists();
    if (task == CGuiMainTaskInfo::kTaskDiagnosis && page->containsTabId(kTabFingerprint))
        followFingerprintShown(current);
    return true;
}

void CGuiMainWindow::followFingerprintShown(QWidget* current)
{
    // While the page is shown on the fingerprint tab the control button and
    // the message panel are taken away; the status indicator stays, so the
    // generator's state (RF on) is always in sight. The button comes back
    // only where this took it. Taken, its tool tip says why (as the power
    // buttons' do).
    const bool fingerprintShown = current && current == m_pTabFingerprint.data();
    // Three cases: shown takes the button, no longer shown gives it back, and neither shown now
    // nor before leaves it alone. The last one matters because other code may have disabled the
    // button for its own reason.
    if (m_pToolButtonControl) {
        if (fingerprintShown) {
            m_pToolButtonControl->setEnabled(false);
            m_pToolButtonControl->setToolTip(text("TOOL_TOOLTIP_CONTROL_FINGERPRINT"));
        } else if (m_bControlTakenForFingerprint) {
            m_pToolButtonControl->setEnabled(true);
            m_pToolButtonControl->setToolTip(QString());
        }
    }
    // Written after the branch above, which needs the value from before this call.
    m_bControlTakenForFingerprint = fingerprintShown;
    if (m_pMessagePanel) {
        m_pMessagePanel->setVisible(!fingerprintShown);
        if (fingerprintShown)
            m_pMessagePanel->slotDisableMessageBoxes();
        else
            m_pMessagePanel->slotEnableMessageBoxes();
    }
}

void CGuiMainWindow::handleUserRoleChange()
{
    // Set before the dialog opens. When the log-on is accepted, slotGuiUserRoleLogonClosed goes on
    // to layer three, which then builds the tabs; when it is cancelled, the same value tells that
    // slot to disconnect.
    m_stateGui.setStateLayerThree(kStateLayerThreeBuildTabs);
    // Created at the first log-on and kept for later ones, so its signals are connected once. The
    // window's destructor deletes it.
    if (!m_pDialogUserRoleLogon) {
        try {
            m_pDialogUserRoleLogon = new CGuiDialogUserRoleLogon(this);
            if (!connect(m_pDialogUserRoleLogon, SIGNAL(finished(int)), this, SLOT(slotGuiUserRoleLogonClosed(int))))
                reportWiringFailure("handleUserRoleChange", __LINE__);
            if (!connect(m_pDialogUserRoleLogon, SIGNAL(signalUserRoleChanged(E_UserRole)), this,
                         SLOT(slotChangeUserRole(E_UserRole))))
                reportWiringFailure("handleUserRoleChange", __LINE__);
        } catch (const CException&) {
            report(CException(kWindowSource, "handleUserRoleChange", __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE,
                              QStringLiteral("Create user logon dialog failed. User is logged on as operator")));
            m_pDialogUserRoleLogon = nullptr;
            // Without a dialog nobody can log on. The least privileged role is used and the tabs
            // are built at once, so the connection stays usable.
            m_eUserRole = e_ur_Operator;
            slotChangeStateLayerThreeConnected();
            return;
        }
    }
    // Device types 9 to 20 know no user roles.
    const bool logonNeeded = m_deviceInfo.devType <= kLastDeviceTypeWithLogonBelow ||
                             m_deviceInfo.devType >= kFirstDeviceTypeWithLogonAbove;
    // stateReset leaves the role invalid, so this is the first log-on of a connection. A real
    // device is asked for its role, or goes straight on as operator when its type has no log-on. A
    // demo has no role to ask for and falls through to the code below as operator.
    if (m_eUserRole == e_ur_Invalid) {
        m_eUserRole = e_ur_Operator;
        if (m_stateGui.getStateLayerTwo() == kStateLayerTwoConnectedDevice) {
            if (logonNeeded) {
                m_eUserRole = deviceUserRole();
                m_pDialogUserRoleLogon->prepareLogon(E_UserRole(m_eUserRole));
            } else {
                slotChangeStateLayerThreeConnected();
            }
            return;
        }
    }
    if (logonNeeded)
        m_pDialogUserRoleLogon->prepareLogon(E_UserRole(m_eUserRole));
    else
        slotChangeStateLayerThreeConnected();
}

int CGuiMainWindow::deviceUserRole()
{
    // The typed call serves the usual management. Any other QObject is asked by method name and
    // must offer an invokable getCurrentUserRoleFromGenerator that returns int; if there is none,
    // the answer is "no role".
    if (auto* management = qobject_cast<CAppManagement*>(m_pAppManagement.data()))
        return management->getCurrentUserRoleFromGenerator();
    int role = e_ur_Invalid;
    if (!m_pAppManagement ||
        !QMetaObject::invokeMethod(m_pAppManagement, "getCurrentUserRoleFromGenerator", Qt::DirectConnection,
                                   Q_RETURN_ARG(int, role)))
        return e_ur_Invalid;
    return role;
}

void CGuiMainWindow::stateReset()
{
    showWaitDialog(false);
    // Ends a silence while the tabs still exist: it closes the boxes about missing answers, takes
    // the busy pointer back and unmarks the values. After clearDynamicPart the generated widgets
    // would be gone.
    slotGeneratorAnswering(true, QDateTime());
    slotSetWindowTitleText(text("TOOL_WINDOW_TITLE_DISCONNECTED"));
    if (m_pGuiApplicationStatus)
        m_pGuiApplicationStatus->setStatusText(QStringLiteral(" "));
    m_deviceInfo.devType = 0;
    m_deviceInfo.setSwVersion(0);
    m_deviceInfo.il = 0;
    m_deviceInfo.additionalId = 0;
    if (m_pTabFingerprint)
        m_pTabFingerprint->setDeviceInfo(m_deviceInfo);
    // slotDeviceStatus acts on differences from these two values. They are set to what freshly
    // built tabs show, inputs disabled and an empty status, so that the first status of the next
    // connection that allows writing enables the inputs.
    m_generatorStatus = CComGeneratorStatus();
    m_bInputsWritable = false;
    if (m_pMessagePanel)
        m_pMessagePanel->clearMessage();
    clearDynamicPart();
    if (m_pFrameSoftwareUpdate)
        m_pFrameSoftwareUpdate->setStateLayerFour(kStateLayerFourSoftwareUpdateDefault);
    if (m_pGuiButtonPanel) {
        m_pGuiButtonPanel->setToolButtonEnabled(CGuiMainTaskInfo::kTaskDataVisualization, false);
        m_pGuiButtonPanel->setToolButtonEnabled(CGuiMainTaskInfo::kTaskSoftwareUpdate, false);
    }
    if (m_pGuiVuvud)
        m_pGuiVuvud->setDisabledReason(text("TOOL_TOOLTIP_VUVUD_NOT_CONNECTED"));
    m_bVuvudButtonsAvailable = false;
    m_bWriteWithoutControl = false;
    if (m_pToolButtonControl) {
        m_pToolButtonControl->setText(text("TOOL_LABEL_GET_CONTROL"));
        // the reset is no request to release the control: the link is gone
        const QSignalBlocker blocker(m_pToolButtonControl.data());
        m_pToolButtonControl->setChecked(false);
        m_pToolButtonControl->setEnabled(false);
    }
    // Nothing of the connection is offered any more while the management
    // closes it (the start frame follows with the disconnected state).
    if (m_pPushButtonDisconnect)
        m_pPushButtonDisconnect->setEnabled(false);
    if (m_pGuiButtonPanel)
        m_pGuiButtonPanel->setEnabled(false);
    // A new descriptor, so that nothing of layer four is carried over from the ended connection.
    m_stateRequested = CAppStateDescriptor();
    m_stateRequested.setStateLayerOne(kStateLayerOneDisconnected);
    m_stateRequested.setStateLayerTwo(kStateLayerTwoDisconnected);
    m_stateRequested.setStateLayerThree(kStateLayerThreeOperate);
    // Makes the next log-on ask the device for its role again instead of using the role of the
    // last user.
    m_eUserRole = e_ur_Invalid;
    // Comes last, when the tabs are gone and the buttons are shut, so what the request sets off
    // meets a window that shows nothing of the old connection.
    emit signalRequestStateChange(m_stateRequested);
}

void CGuiMainWindow::showWaitDialog(bool show)
{
    // Created on first use and then reused. The start frame is the parent when there is one,
    // otherwise the window.
    if (!m_pDialogWait)
        m_pDialogWait = new CGuiDialogWait(m_pFrameStartup ? static_cast<QWidget*>(m_pFrameStartup.data()) : this);
    // Whether the dialog is hidden also decides about the cursor. Calling twice with true pushes
    // one override cursor, and a false without a shown dialog takes none away, so the cursor stack
    // stays balanced.
    if (show && m_pDialogWait->isHidden()) {
        m_pDialogWait->show();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (!show && !m_pDialogWait->isHidden()) {
        m_pDialogWait->hide();
        QApplication::restoreOverrideCursor();
    }
    // Lets the dialog be drawn before the caller starts long work. It also runs whatever else is
    // pending, including posted state steps, so after this call a caller has to expect another
    // state than before.
    QCoreApplication::processEvents();
}

void CGuiMainWindow::setStatusIndicator(QWidget* indicator)
{
    // A null indicator is just forgotten; nothing is deleted or disconnected. A new one is placed
    // in the status frame and connected at once, unlike the one of createStatusIndicator, which
    // buildDynamicPart connects after the tabs are placed.
    m_pGuiStatus = indicator;
    if (!indicator)
        return;
    if (m_pFrameTop)
        indicator->setParent(m_pFrameTop);
    indicator->setObjectName(QStringLiteral("m_pGuiStatus"));
    if (m_pFrameStatusLayout)
        m_pFrameStatusLayout->addWidget(indicator);
    connectSignalsToSlotsDynamic();
}

CGuiStatusIndicator* CGuiMainWindow::statusIndicator() const
{
    // Null as well when the indicator given to setStatusIndicator is a widget of another class.
    return qobject_cast<CGuiStatusIndicator*>(m_pGuiStatus.data());
}

// ---------------------------------------------------------------------------
// Dynamic part

void CGuiMainWindow::setSoftwareUpdateQuestion(SoftwareUpdateQuestion question)
{
    s_softwareUpdateQuestion = std::move(question);
}

bool CGuiMainWindow::askSoftwareUpdateQuestion(const char* textKey)
{
    const QString question = text(textKey);
    const QString informative = text("TOOL_ERROR_GUI_SW_UPDATE_CONTINUE_ANYWAY");
    // The function gets the two finished texts, and its answer counts like the Yes button.
    if (s_softwareUpdateQuestion)
        return s_softwareUpdateQuestion(question, informative);
    QMessageBox box(nullptr);
    box.setText(question);
    box.setInformativeText(informative);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // No is preselected, so pressing Enter without reading does not go on with a device whose
    // update is in doubt.
    box.setDefaultButton(QMessageBox::No);
    // The question comes up during a build, under the wait pointer that showWaitDialog pushed. The
    // arrow lies on top of it while the box is open, and the restore uncovers the wait pointer
    // again.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int answer = box.exec();
    QApplication::restoreOverrideCursor();
    return answer == QMessageBox::Yes;
}

void CGuiMainWindow::checkConnectionForDynamicBuild()
{
    const char* function = "checkConnectionForDynamicBuild";
    // Without a definition no device is known: the connect is refused like
    // one of an unknown device type.
    CAppStorageDev* device =
        m_pVisuDef ? m_pVisuDef->getDevices().value(QString::number(m_deviceInfo.devType)) : nullptr;
    // The throws in this method end the build before any widget is made. createDynamicPart reports
    // them and asks for the reset.
    if (!device)
        throw CException(kWindowSource, function, __LINE__, TOOL_ERROR_GUI_DEVICE_ID, m_deviceInfo.swVersionPart1);
    m_deviceInfo.description = device->getName();
    CAppManagement::s_connectedDeviceInfo.description = device->getName();
    // The versions are looked up by the device's il, exactly: a level the description does not
    // list is refused and not replaced by a near one. From here on the pointer belongs to the
    // model, not to the window.
    m_pSelectedSwVersion = device->getSwVersions().value(m_deviceInfo.il, nullptr);
    if (!m_pSelectedSwVersion)
        throw CException(kWindowSource, function, __LINE__, TOOL_ERROR_GUI_SOFTWARE_VERSION,
                         QStringLiteral("Device: ") + m_deviceInfo.description + QStringLiteral("\nDevice Type: ") +
                             QString::number(m_deviceInfo.devType) + QStringLiteral("\nIL: ") +
                             QString::number(m_deviceInfo.il));
    emit signalSelectedVisuData(m_pSelectedSwVersion);

    // A device named "Dev" with il 3 on port COM4 gets the title "Dev : IL3 (COM4)". An Ethernet
    // backend shows its address in the brackets. The serial test is a range over enum values, so a
    // new serial type must lie between the two bounds to show its port.
    QString suffix = QStringLiteral(": IL") + QString::number(m_deviceInfo.il);
    const int backendType = m_pConnectionSettings ? m_pConnectionSettings->getBackendType()
                                                  : int(CAppConnectionSettings::e_bt_None);
    if (backendType == CAppConnectionSettings::e_bt_AsipEthernet)
        suffix += QStringLiteral(" (") + m_pConnectionSettings->getIpAddress() + QLatin1Char(')');
    else if (backendType >= CAppConnectionSettings::e_bt_AsipSerial &&
             backendType <= CAppConnectionSettings::e_bt_ZR4400Serial)
        suffix += QStringLiteral(" (") + m_pConnectionSettings->getComPort() + QLatin1Char(')');
    slotSetWindowTitleText(device->getName() + QLatin1Char(' ') + suffix);
    if (m_pGuiApplicationStatus) {
        m_pGuiApplicationStatus->setStatusText(device->getName());
        m_pGuiApplicationStatus->setUserRole(E_UserRole(m_eUserRole));
    }
    // Done before tabs and messages are shown, so that device message codes are looked up in the
    // tables of this device type.
    CGuiTextHandler::getInstance()->setDeviceType(QString::number(m_deviceInfo.devType), m_deviceInfo.swVersionText);

    // A demo has no update state to read, and without a management nobody could read it.
    if (backendType == CAppConnectionSettings::e_bt_Demo || !m_pAppManagement)
        return;
    int state = 0;
    QMetaObject::invokeMethod(m_pAppManagement, "readSoftwareUpdateState", Qt::DirectConnection,
                              Q_RETURN_ARG(int, state));
    switch (state) {
    case SWU_DEVICE_STATE_IDLE:
    case SWU_DEVICE_STATE_DONE:
        break;
    case SWU_DEVICE_STATE_POSSIBLY_FAILED: {
        quint32 total = 0;
        QMetaObject::invokeMethod(m_pAppManagement, "readSoftwareUpdateTotalAmount", Qt::DirectConnection,
                                  Q_RETURN_ARG(quint32, total));
        // The doubtful state counts if the update had an amount to transfer. With a total of 0 the
        // connection goes on without a question.
        if (total != 0 && !askSoftwareUpdateQuestion("TOOL_ERROR_GUI_SW_UPDATE_POSSIBLY_FAILED"))
            throw CException(kWindowSource, function, __LINE__, TOOL_ERROR_GUI_SW_UPDATE_FINISHED, QString());
        break;
    }
    case SWU_DEVICE_STATE_FINISHED:
        if (!askSoftwareUpdateQuestion("TOOL_ERROR_GUI_SW_UPDATE_FINISHED"))
            throw CException(kWindowSource, function, __LINE__, TOOL_ERROR_GUI_SW_UPDATE_FINISHED, QString());
        break;
    // Any state not listed above is treated as an update still running. As in the other cases, Yes
    // goes on with the connection and No refuses it by throwing.
    default:
        if (!askSoftwareUpdateQuestion("TOOL_ERROR_GUI_SW_UPDATE_IN_PROGRESS"))
            throw CException(kWindowSource, function, __LINE__, TOOL_ERROR_GUI_SW_UPDATE_IN_PROGRESS, QString());
        break;
    }
}

int CGuiMainWindow::createDynamicPart()
{
    try {
        // A build that fails halfway is not undone here. The reset asked for below leads to
        // stateReset, whose clearDynamicPart removes the tabs and the indicator made so far.
        buildDynamicPart();
    } catch (const CException& exception) {
        report(exception);
        slotRequestChangeStateReset();
        return exception.getErrorCode();
    }
    return 0;
}

void CGuiMainWindow::createStatusIndicator()
{
    auto* indicator = new CGuiStatusIndicator(m_pFrameTop);
    indicator->setObjectName(QStringLiteral("m_pGuiStatus"));
    m_pGuiStatus = indicator;
    if (m_pFrameStatusLayout)
        m_pFrameStatusLayout->addWidget(indicator);
}

void CGuiMainWindow::addSpecialConfigurationTab(int tabId, const QString& key)
{
    QMap<int, CAppStorageTab*>& tabs = m_pSelectedSwVersion->getTabs();
    // A tab the version already has is left alone. That covers the ones added by an earlier
    // connection to the same version, because the model keeps them.
    if (tabs.value(tabId, nullptr))
        return;
    QVariant stored;
    readSettingsValue(key, AppSettings::kGroupSpecialTabs, &stored);
    bool open = false;
    // A missing setting counts as closed and is written out as false, so that the entry exists in
    // the settings afterwards.
    if (stored.isValid())
        open = stored.toBool();
    else
        writeSettingsValue(key, AppSettings::kGroupSpecialTabs, false);
    auto* tab = new CAppStorageTab();
    tab->setId(tabId);
    // Role numbers are bit positions: e_ur_Developer is 4, so an open tab gets 1 << 4 = 16 (0x10).
    // A closed one gets 0, which names no role.
    const quint16 mask = open ? quint16(1u << e_ur_Developer) : quint16(0);
    tab->setAccessFlagsRead(mask);
    if (tabId == kTabConfigDevel)
        tab->setAccessFlagsWrite(mask);
    // the version's map holds it from now on (the model releases it)
    m_pSelectedSwVersion->insertTab(tab);
}

void CGuiMainWindow::connectSaveLoadConfigurationTab()
{
    // Each build passes here: an earlier build's connection is taken away
    // first, so that every connection exists once.
    QObject* m = m_pAppManagement;
    QObject* tab = m_pTabSaveLoadConfiguration;
    const Wire rows[] = {
        {tab, SIGNAL(signalSaveParameterConfiguration()), this, SLOT(slotSaveParameterConfiguration()), __LINE__},
        {tab, SIGNAL(signalLoadParameterConfiguration()), this, SIGNAL(signalLoadParameterConfiguration()), __LINE__},
        {this, SIGNAL(signalSaveParameterConfiguration(CAppStorageSwVersion*)), m,
         SLOT(slotSaveParameterConfiguration(CAppStorageSwVersion*)), __LINE__},
        {this, SIGNAL(signalLoadParameterConfiguration()), m, SLOT(slotLoadParameterConfiguration()), __LINE__},
        {m, SIGNAL(signalParameterConfigurationSaved(QString)), tab, SLOT(slotShowConfigurationSaved(QString)),
         __LINE__},
        {m, SIGNAL(signalParameterConfigurationLoaded(QString, int)), tab,
         SLOT(slotShowConfigurationLoaded(QString, int)), __LINE__},
    };
    // Disconnects without wire and its undo, because in the first build there is nothing to take
    // away and wire would report every row as a failure.
    for (const Wire& row : rows) {
        if (row.sender && row.receiver)
            disconnect(row.sender, row.signal, row.receiver, row.member);
    }
    wire("createDynamicPart", rows, int(std::size(rows)));
}

void CGuiMainWindow::connectConfigDemoTab()
{
    const Wire row = {m_pAppManagement, SIGNAL(signalBackendChanged(CComAbstractBackend*)), m_pTabConfigDemo,
                      SLOT(slotBackendChanged(CComAbstractBackend*)), __LINE__};
    if (row.sender && row.receiver)
        disconnect(row.sender, row.signal, row.receiver, row.member);
    wire("createDynamicPart", &row, 1);
    // The backend may have been set before this build, and its signal is not repeated. The tab is
    // therefore given the present one directly.
    if (m_pTabConfigDemo)
        m_pTabConfigDemo->slotBackendChanged(CAppManagement::s_pBackend);
}

void CGuiMainWindow::buildDynamicPart()
{
    const char* function = "createDynamicPart";
    // Throws for an unknown device or level before anything is created, and sets
    // m_pSelectedSwVersion, which all that follows reads.
    checkConnectionForDynamicBuild();
    createStatusIndicator();
    m_listDynamicTabs.clear();
    // Both calls add to the version's tab map and must come before the map is copied below;
    // otherwise the loop would miss these tabs in this build.
    addSpecialConfigurationTab(kTabConfigDevel, AppSettings::kConfigDevel);
    addSpecialConfigurationTab(kTabConfigDemo, AppSettings::kConfigDemo);

    C_UiTabPageBuilder builder;
    C_UiTabCreator creator;
    const CAppParameterTypes parameterTypes = describedParameterTypes(*m_pSelectedSwVersion);
    if (m_pTabFingerprint)
        m_pTabFingerprint->setParameterCaptions(parameterCaptionIds(*m_pSelectedSwVersion));
    // m_pBuildParameterTypes points at a local variable. This guard sets it back to null on each
    // way out, exceptions included, so that a later checkAccessLevel does not read a dead object.
    struct TypesForTheBuild {
        const CAppParameterTypes** member;
        ~TypesForTheBuild() { *member = nullptr; }
    } typesForTheBuild{&m_pBuildParameterTypes};
    // Collected once for the whole build; checkAccessLevel would otherwise gather the types again
    // for every tab with conditions.
    m_pBuildParameterTypes = &parameterTypes;
    int diagnosisInsertAt = 0;
    CAppStorageTab* trendingSource = nullptr;
    CAppStorageTab* softOsciSource = nullptr;
    const QMap<int, CAppStorageTab*> tabs = m_pSelectedSwVersion->getTabs();
    // A QMap runs in ascending order of identifier, and the code below needs this. Data sources
    // (500-899) come before the built-in tabs (900 and above), so trendingSource and
    // softOsciSource are already known when the tabs that use them are reached.
    for (auto it = tabs.cbegin(); it != tabs.cend(); ++it) {
        const int id = it.key();
        CAppStorageTab* storageTab = it.value();
        switch (id) {
        case kTabNoEffect:
            continue;
        case kTabSoftwareUpdateRights: {
            if (!storageTab)
                continue;
            const int level =
                roleAccessLevel(m_eUserRole, storageTab->getAccessFlagsRead(), storageTab->getAccessFlagsWrite());
            if (level == AppAccessLevel::kHidden)
                continue;
            CGuiMainTaskInfo* page = m_hashTaskInfo.value(CGuiMainTaskInfo::kTaskSoftwareUpdate);
            if (page) {
                // This identifier has no tab of its own. It is entered in the page's list so that
                // the count at the end enables the task button.
                page->addTabId(id);
                if (m_pFrameSoftwareUpdate && page->m_pTaskFrame == m_pFrameSoftwareUpdate) {
                    // The roles of the write mask may update; the others
                    // see the page, and its buttons' tool tips say why
                    // they are shut.
                    QStringList allowed;
                    for (int role : {e_ur_Operator, e_ur_Service, e_ur_Factory, e_ur_Developer}) {
                        // With a read mask of 0 the write mask alone decides, so the text lists
                        // exactly the roles that may start an update.
                        if (roleAccessLevel(role, 0, storageTab->getAccessFlagsWrite()) == AppAccessLevel::kWrite)
                            allowed << text(guiUserRoleTextKey(role).toLatin1().constData());
                    }
                    m_pFrameSoftwareUpdate->setUpdateRight(
                        level == AppAccessLevel::kWrite, allowed.join(QStringLiteral(", ")),
                        text(guiUserRoleTextKey(m_eUserRole).toLatin1().constData()));
                } else if (page->m_pTaskFrame) {
                    page->m_pTaskFrame->setEnabled(level == AppAccessLevel::kWrite);
                }
            }
            continue;
        }
        case kTabPowerButtons:
            // This identifier and the next one are switches: being in the map turns a feature on,
            // and no tab is built for them.
            m_bVuvudButtonsAvailable = true;
            continue;
        case kTabWriteWithoutControl:
            m_bWriteWithoutControl = true;
            continue;
        case kTabRecipeParameters:
            if (storageTab)
                emit signalInitRcpParameters(storageTab->getParameters());
            continue;
        default:
            break;
        }
        if (!storageTab)
            continue;
        const int module = storageTab->getModuleNumber();
        // A tab is skipped when its module number is above the device's additionalId, unless
        // either is 0. With additionalId 2 the modules 0, 1 and 2 are built and 3 is left out;
        // with additionalId 0 nothing is filtered.
        if (module > m_deviceInfo.additionalId && module != 0 && m_deviceInfo.additionalId != 0)
            continue;
        // The identifier alone decides the kind: 150 is generated on the configuration page, 450
        // is generated but not placed, 600 is a data source and 950 a built-in tab.
        const int category = CGuiMainTaskInfo::getTaskOfTabId(id);
        C_UiTab* tab = nullptr;
        CGuiMainTaskInfo* page = nullptr;
        bool generated = false;
        if (category == CGuiMainTaskInfo::kNoTask || (category >= CGuiMainTaskInfo::kTaskOperate &&
                                                      category <= CGuiMainTaskInfo::kTaskDataVisualization)) {
            // built on the page it goes to, so that nothing is moved (and
            // styled) twice
            CGuiMainTaskInfo* target = m_hashTaskInfo.value(category);
            builder.setTargetTabWidget(target ? target->m_pTabWidget.data() : nullptr);
            tab = qobject_cast<C_UiTab*>(creator.createTab(&builder, storageTab));
            if (!tab)
                throw CException(kWindowSource, function, __LINE__, TOOL_ERROR_GUI_MEMORY_ALLOCATION, QString());
            // Input starts disabled, in agreement with m_bInputsWritable being false after a
            // reset. slotDeviceStatus enables it once the device allows writing.
            tab->disableInputWidgets();
            // Entered before the tab is placed, so that clearDynamicPart also deletes tabs without
            // a page and tabs left over from a build that failed later.
            m_pCleanupHandler->add(tab);
            if (category == CGuiMainTaskInfo::kNoTask)
                continue; // built, never placed
            connectSignalsToSlotsDynamicTabs(tab);
            if (!connect(tab, SIGNAL(signalSetCurrentTabIdentifier(int)), this, SLOT(slotSetCurrentTabIdentifier(int))))
                reportWiringFailure(function, __LINE__);
            page = m_hashTaskInfo.value(category);
            generated = true;
        } else if (category == CGuiMainTaskInfo::kTaskDataSource) {
            // A source without widgets would give nothing to plot and is ignored, so the data tab
            // keeps its own description.
            if (storageTab->getWidgetCount() > 0) {
                if (id == kTabTrendingSource)
                    trendingSource = storageTab;
                else if (id == kTabSoftOsciSource)
                    softOsciSource = storageTab;
            }
            continue;
        } else {
            // Stays -1 for an identifier without a case below; such an entry is skipped after the
            // switch.
            int task = -1;
            switch (id) {
            case kTabPendingMessages:
                tab = m_pTabPendingMessages;
                task = CGuiMainTaskInfo::kTaskDiagnosis;
                // Puts the pending messages first on the diagnosis page, whatever was inserted
                // before; slotShowMessagesTab opens index 0 for that reason. placeTab then counts
                // up: with generated tabs A and B already there, the message tab goes to 0 and the
                // next static tab to 1, which gives messages, history, A, B.
                diagnosisInsertAt = 0;
                break;
            case kTabMessageHistory:
                tab = m_pTabMessageHistory;
                task = CGuiMainTaskInfo::kTaskDiagnosis;
                break;
            case kTabEventLog:
                tab = m_pTabEventLog;
                task = CGuiMainTaskInfo::kTaskDiagnosis;
                break;
            case kTabTrending:
                tab = m_pTabTrending;
                task = CGuiMainTaskInfo::kTaskDataVisualization;
                if (m_pGuiButtonPanel)
                    m_pGuiButtonPanel->setToolButtonEnabled(CGuiMainTaskInfo::kTaskDataVisualization, true);
                // A description with widgets of its own is used as it is. One without widgets
                // takes the separate source met earlier in the loop, if there was one.
                if (m_pTabTrending)
                    m_pTabTrending->setAppStorageTab(storageTab->getWidgetCount() == 0 && trendingSource
                                                         ? trendingSource
                                                         : storageTab);
                break;
            case kTabSoftOsci:
                tab = m_pTabSoftOsci;
                task = CGuiMainTaskInfo::kTaskDataVisualization;
                if (m_pTabSoftOsci)
                    m_pTabSoftOsci->setAppStorageTab(storageTab->getWidgetCount() == 0 && softOsciSource
                                                         ? softOsciSource
                                                         : storageTab);
                break;
            case kTabSaveLoadConfiguration:
                tab = m_pTabSaveLoadConfiguration;
                task = CGuiMainTaskInfo::kTaskConfiguration;
                // The static tab outlives the connection, so this method clears its old
                // connections before making them again.
                connectSaveLoadConfigurationTab();
                break;
            case kTabFingerprint:
                tab = m_pTabFingerprint;
                task = CGuiMainTaskInfo::kTaskDiagnosis;
                if (m_pToolButtonControl)
                    m_pToolButtonControl->setEnabled(false);
                break;
            case kTabConfigUser:
                tab = m_pTabConfigUser;
                task = CGuiMainTaskInfo::kTaskConfiguration;
                break;
            case kTabConfigDevel:
                tab = m_pTabConfigDevel;
                task = CGuiMainTaskInfo::kTaskConfiguration;
                break;
            case kTabConfigDemo:
                tab = m_pTabConfigDemo;
                task = CGuiMainTaskInfo::kTaskConfiguration;
                connectConfigDemoTab();
                break;
            default:
                break;
            }
            if (task < 0 || !tab)
                continue;
            // A static tab is reused for each device, so the rights of this device's description
            // must replace the former ones before placeTab checks the access.
            tab->setReadAccessFlags(storageTab->getAccessFlagsRead());
            tab->setWriteAccessFlags(storageTab->getAccessFlagsWrite());
            page = m_hashTaskInfo.value(task);
        }
        placeTab(id, tab, page, generated, &diagnosisInsertAt);
    }

    // After the loop but before the status parameter is registered below: the indicator's signal
    // reaches the management through these rows.
    connectSignalsToSlotsDynamic();

    int total = 0;
    for (int task = 0; task < CGuiMainTaskInfo::kTaskCount; ++task) {
        CGuiMainTaskInfo* page = m_hashTaskInfo.value(task);
        if (!page)
            continue;
        const int count = page->m_listTabIds.size();
        // The button of a page without a tab is disabled. This runs for the software-update page
        // too, whose list holds the identifier added above.
        if (m_pGuiButtonPanel)
            m_pGuiButtonPanel->setToolButtonEnabled(task, count > 0);
        if (page->m_pTabPageChanger) {
            page->m_pTabPageChanger->setTabPageCount(count);
            if (page->m_pTabWidget) {
                page->m_pTabWidget->setCurrentIndex(0);
                // setCurrentIndex(0) emits nothing when tab 0 is current already, so the page
                // changer is told the number directly.
                page->m_pTabPageChanger->slotSetTabPageNumber(page->m_pTabWidget->currentIndex());
            }
        }
        total += count;
    }
    // A role that sees no tab could do nothing with the connection. The error goes through
    // createDynamicPart and ends in a reset.
    if (total == 0)
        throw CException(kWindowSource, function, __LINE__, TOOL_UR_LOGON_ERROR_NO_TAB_VISIBLE, QString());

    // Waits for the end of the loop, because the entry that offers the power buttons may come
    // anywhere in it.
    updateVuvudButtons();

    CAppStorageStatusInd* status = m_pSelectedSwVersion->getStatusIndicator();
    CGuiStatusIndicator* indicator = statusIndicator();
    // Without a described parameter, or with parameter id 0, the indicator has nothing to show and
    // is not registered.
    if (status && status->getParameter() && status->getParameter()->getId() != 0 && indicator) {
        indicator->initialize(status->getParameter());
        indicator->registerDeviceStatusParameter();
        indicator->setVisible(true);
    }
}

void CGuiMainWindow::placeTab(int tabId, C_UiTab* tab, CGuiMainTaskInfo* page, bool generated, int* diagnosisInsertAt)
{
    tab->setVisible(false);
    if (!page)
        return;
    // Entered before the access check, so a tab this role cannot open still follows the device
    // status in slotDeviceStatus. A tab without a page does not get here.
    m_mapTabs[tabId] = tab;
    QTabWidget* tabWidget = page->m_pTabWidget;
    // A generated tab was built in the tab widget's stack already:
    // reparenting a built page costs its whole style pass again.
    if (!generated || !tabWidget)
        tab->setParent(tabWidget);
    if (!tabWidget)
        return;
    tab->setUserRole(m_eUserRole);
    if (!checkAccessLevel(tab)) {
        // The tab gets no entry in the tab widget but stays parented to it, hidden. A generated
        // tab that was built there already is not moved.
        if (!tabWidget->isAncestorOf(tab))
            tab->setParent(tabWidget);
        tab->setVisible(false);
        return;
    }
    if (generated) {
        tabWidget->addTab(tab, tab->getTitle());
        // These tabs are offered to the management when slotReqAllDynTabs asks for them.
        if (tab->getTabKind() == C_UiTab::e_tk_Dynamic)
            m_listDynamicTabs.append(tab);
    } else {
        // The trending tab takes the first place on its page. Other static tabs go behind the last
        // one, except on the diagnosis page, where they stand together in front of the generated
        // tabs.
        if (tabId == kTabTrending) {
            tabWidget->insertTab(0, tab, tab->getTitle());
        } else if (page->m_iTaskIndex == CGuiMainTaskInfo::kTaskDiagnosis) {
            tabWidget->insertTab(*diagnosisInsertAt, tab, tab->getTitle());
            ++*diagnosisInsertAt;
        } else {
            tabWidget->addTab(tab, tab->getTitle());
        }
        tab->setBaseSize(tabWidget->width(), tabWidget->height());
    }
    // Reached by tabs that passed the access check, so the counts in buildDynamicPart and the test
    // in showTaskPage speak of tabs the user can open.
    page->addTabId(tabId);
    // Shown as far as the tab widget's page stack shows it: only its current
    // tab. A tab shown behind the current one would get its show event
    // whenever the page comes up, and a generated tab would register its
    // request lists with the polling although the user does not see it.
    tab->setVisible(tabWidget->currentWidget() == tab);
    tab->holdUpdatesWhileHidden();
}

bool CGuiMainWindow::checkAccessLevel(C_UiTab* tab)
{
    if (!tab)
        return false;
    // The role's masks give a first level, and conditions in the description can lower it further.
    // A static tab without a storage tab is judged by its masks alone.
    int level = roleAccessLevel(m_eUserRole, tab->getReadAccessFlags(), tab->getWriteAccessFlags());
    if (CAppStorageTab* storageTab = tab->getAppStorageTab()) {
        // evaluated even when the masks give nothing, so that a broken
        // expression is reported for every role
        const QList<CAppStorageConditionPtr> conditions = storageTab->getConditions();
        const QList<CAppStorageVariablePtr> variables = storageTab->getVariables();
        // The lower level wins, which needs the level numbers to rise from hidden over read-only
        // to write. A role with write access on a tab whose conditions give read-only ends up with
        // read-only.
        level = std::min(level, checkAccessLevel(conditions, variables));
    }
    if (level == AppAccessLevel::kReadOnly) {
        tab->setWriteAccess(false);
        return true;
    }
    if (level == AppAccessLevel::kWrite) {
        tab->setWriteAccess(true);
        return true;
    }
    // Whatever is neither read-only nor write keeps the tab out of the tab bar (placeTab).
    return false;
}

int CGuiMainWindow::checkAccessLevel(const QList<CAppStorageConditionPtr>& conditions,
                                     const QList<CAppStorageVariablePtr>& variables)
{
    // No conditions means no limit. kWrite is the neutral value here, because the caller takes the
    // lower of two levels.
    if (conditions.isEmpty())
        return AppAccessLevel::kWrite;
    S_AccessCheckContext context;
    context.backend = CAppManagement::s_pBackend;
    context.descriptionVerified = m_pVisuDef && m_pVisuDef->isChecksumVerified();
    // During a build the prepared types are used. A call at another time finds the pointer null
    // and collects them from the selected version.
    if (m_pBuildParameterTypes)
        context.parameterTypes = *m_pBuildParameterTypes;
    else if (m_pSelectedSwVersion)
        context.parameterTypes = describedParameterTypes(*m_pSelectedSwVersion);
    // The `::` is needed: without it the name would be looked up in the class and not reach the
    // global function.
    return ::checkAccessLevel(conditions, variables, context);
}

void CGuiMainWindow::clearDynamicPart()
{
    // The indicator exists from a build to the next clearing. Without one nothing was connected,
    // so a second call in a row reports no failures.
    if (m_pGuiStatus) {
        disconnectSignalsFromSlotsDynamic();
        deleteGuarded(m_pGuiStatus);
    }
    // The tabs leave their pages before the generated ones are deleted, so that clearTabs can hide
    // the current tab properly and no neighbour becomes current on the way. The lookup lists are
    // emptied before the deletion, so they hold no dead pointers. Static tabs are taken off too
    // but live on for the next build.
    for (CGuiMainTaskInfo* page : qAsConst(m_hashTaskInfo))
        page->clearTabs();
    m_mapTabs.clear();
    m_listDynamicTabs.clear();
    // the generated tabs of this build, placed or not
    if (m_pCleanupHandler)
        m_pCleanupHandler->clear();
}

// ---------------------------------------------------------------------------
// Runtime slots

CGuiDialogWait* CGuiMainWindow::waitDialog() const { return m_pDialogWait; }
CGuiApplicationStatus* CGuiMainWindow::applicationStatus() const { return m_pGuiApplicationStatus; }
CGuiMessagePanel* CGuiMainWindow::messagePanel() const { return m_pMessagePanel; }
CGuiVuvudButtons* CGuiMainWindow::vuvudButtons() const { return m_pGuiVuvud; }
CGuiButtonPanel* CGuiMainWindow::buttonPanel() const { return m_pGuiButtonPanel; }
QToolButton* CGuiMainWindow::disconnectButton() const { return m_pPushButtonDisconnect; }
CGuiFrameSoftwareUpdate* CGuiMainWindow::frameSoftwareUpdate() const { return m_pFrameSoftwareUpdate; }
CGuiMessageBox* CGuiMainWindow::messageBox() const { return m_pGuiMessageBox; }

void CGuiMainWindow::slotSetWindowTitleText(QString title)
{
    // The prefix depends on the state in m_stateGui at the moment of the call: one for a demo, one
    // for a device, one for anything else. A new title does not by itself follow a later state.
    const char* key = "TOOL_WINDOW_TITLE_SELBRIG_EMPTY";
    if (m_stateGui.getStateLayerTwo() == kStateLayerTwoConnectedDemo)
        key = "TOOL_WINDOW_TITLE_SELBRIG_DEMO";
    else if (m_stateGui.getStateLayerTwo() == kStateLayerTwoConnectedDevice)
        key = "TOOL_WINDOW_TITLE_SELBRIG_CONNECTED";
    QString prefix = text(key);
    // The catalogue cannot hold an empty text: a blank one stands for none.
    if (prefix.trimmed().isEmpty())
        prefix.clear();
    setWindowTitle(prefix + title);
}

void CGuiMainWindow::slotSetSelectedDevInfo(CComDeviceInfo info)
{
    // Every field but the version's hexadecimal text, which stays the
    // window's own, as the record's copy keeps it.
    m_deviceInfo.additionalId = info.additionalId;
    // A field added to the record has to be added to this list as well, or the window would keep
    // the previous device's value.
    m_deviceInfo.devType = info.devType;
    m_deviceInfo.il = info.il;
    m_deviceInfo.description = info.description;
    m_deviceInfo.userRole = info.userRole;
    m_deviceInfo.swVersionPart1 = info.swVersionPart1;
    m_deviceInfo.swVersionPart2 = info.swVersionPart2;
    m_deviceInfo.swVersionPart3 = info.swVersionPart3;
    m_deviceInfo.swVersionText = info.swVersionText;
    m_deviceInfo.systemValue = info.systemValue;
    // The fingerprint tab shows the device just identified, also after a
    // reconnection to another one.
    if (m_pTabFingerprint)
        m_pTabFingerprint->setDeviceInfo(m_deviceInfo);
}

void CGuiMainWindow::slotNewParameterInformation(CAppParamValList values)
{
    // generated tabs only; a list for a static tab or no tab is dropped
    if (auto* tab = qobject_cast<C_UiTabDynamic*>(m_mapTabs.value(values.getTabId(), nullptr)))
        tab->processParameterInformation(values);
}

void CGuiMainWindow::slotDeviceStatus(CComGeneratorStatus status)
{
    // Both are what the device reports, not what the user asked for; the buttons below follow
    // these values.
    const bool control = status.isControlActive();
    const bool powerOn = status.isVuvudOn();
    if (m_pToolButtonControl) {
        // showing the device's answer is no new request
        const QSignalBlocker blocker(m_pToolButtonControl.data());
        m_pToolButtonControl->setChecked(control);
    }
    if (m_pGuiVuvud)
        m_pGuiVuvud->setVuvudState(powerOn);
    if (m_pToolButtonControl)
        m_pToolButtonControl->setText(text(control ? "TOOL_LABEL_RELEASE_CONTROL" : "TOOL_LABEL_GET_CONTROL"));
    // Inputs are open when the device gives this program control, or without control when the
    // description contains the switch for that.
    const bool writable = m_bWriteWithoutControl || control;
    const bool writeChanged = writable != m_bInputsWritable;
    // Compared with the previous status, so m_generatorStatus may be replaced only after this
    // block. Working on changes alone spares a pass over all tabs for a status that repeats.
    const bool vuvudChanged = powerOn != m_generatorStatus.isVuvudOn();
    if (writeChanged || vuvudChanged) {
        for (auto it = m_mapTabs.cbegin(); it != m_mapTabs.cend(); ++it) {
            C_UiTab* tab = it.value();
            if (!tab)
                continue;
            if (writeChanged) {
                if (writable)
                    tab->enableInputWidgets();
                else
                    tab->disableInputWidgets();
            }
            // The lock while power is on is separate from the write permission above, so a tab is
            // told about the two independently.
            if (vuvudChanged)
                tab->setInputsLocked(powerOn);
        }
        if (m_pFrameSoftwareUpdate && writeChanged) {
            if (writable)
                m_pFrameSoftwareUpdate->enableStart();
            else
                m_pFrameSoftwareUpdate->disableStart();
        }
        m_bInputsWritable = writable;
    }
    // Reacts to the change from set to clear: the panel is emptied when the bit was set in the
    // last status and is clear now. Clear twice in a row does nothing, so a message shown for
    // another reason stays.
    if (!status.getStatusBit6() && m_generatorStatus.getStatusBit6() && m_pMessagePanel)
        m_pMessagePanel->clearMessage();
    m_generatorStatus = status;
    // When the device does not offer the buttons, the reason set at the end of the build still
    // holds.
    if (m_bVuvudButtonsAvailable)
        updateVuvudButtons();
    if (m_pGuiApplicationStatus)
        m_pGuiApplicationStatus->updateStatus(m_stateGui, m_generatorStatus);
}

void CGuiMainWindow::updateVuvudButtons()
{
    if (!m_pGuiVuvud)
        return;
    // The reasons are tried in order: not offered by the description comes before missing control,
    // because taking control would not help then. The empty reason is what enables the pair.
    if (!m_bVuvudButtonsAvailable)
        m_pGuiVuvud->setDisabledReason(text("TOOL_TOOLTIP_VUVUD_NOT_OFFERED"));
    else if (!m_generatorStatus.isControlActive())
        m_pGuiVuvud->setDisabledReason(text("TOOL_TOOLTIP_VUVUD_BUTTONS_DISABLED"));
    else
        m_pGuiVuvud->setDisabledReason(QString());
}

void CGuiMainWindow::slotGeneratorAnswering(bool answering, QDateTime lastAnswer)
{
    // (also at the reset: a dropped link ends the silence too)
    if (answering)
        closeBoxesOfTheSilence();
    // Silence needs a connection and a known time of the last answer. A device that has not
    // answered yet, or a call from the reset, does not count as silent.
    const bool silent = !answering && lastAnswer.isValid() && m_stateGui.getStateLayerOne() == kStateLayerOneConnected;
    // A valid m_noAnswerSince is the flag for "already silent". A repeated announcement ends here,
    // so the cursor is pushed once and restored once, and the time first shown is kept.
    if (silent == m_noAnswerSince.isValid())
        return;
    // Set before markValuesCurrent, which puts this time into its note.
    m_noAnswerSince = silent ? lastAnswer : QDateTime();
    if (m_pGuiApplicationStatus)
        m_pGuiApplicationStatus->setNoAnswerSince(m_noAnswerSince);
    markValuesCurrent(!silent);
    // the program waits for the generator: the busy pointer (work goes on,
    // the window can still be used) until it answers
    if (silent)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

void CGuiMainWindow::closeBoxesOfTheSilence()
{
    // a read or a command that got no answer
    const auto ofTheSilence = [](int code) { return comIsNoAnswer(code) || code == TOOL_ERROR_COM_SENT_NOT_ANSWERED; };
    // Removes the waiting boxes first, then closes the open one if it is about a missing answer.
    // Boxes about other errors stay, since the return of the generator does not settle them.
    m_queuedMessages.erase(std::remove_if(m_queuedMessages.begin(), m_queuedMessages.end(),
                                          [&](const CGuiMessage& message) { return ofTheSilence(message.getErrorCode()); }),
                           m_queuedMessages.end());
    if (m_pGuiMessageBox && ofTheSilence(m_shownMessageCode))
        m_pGuiMessageBox->closeOpenBox();
}

void CGuiMainWindow::slotCommandNotSent(int /*code*/, QString notice)
{
    qCDebug(lcShownMessages, "CGuiMainWindow: status notice: %s", qPrintable(notice));
    if (m_pGuiApplicationStatus)
        m_pGuiApplicationStatus->showNotice(notice);
    // The wait pointer is for a command refused while an exchange runs in this thread. The flag
    // keeps a second refusal in the same exchange from pushing another cursor, which a single
    // restore would not take back.
    if (!comExchangeRunningInThisThread() || m_bRefusalCursor)
        return;
    m_bRefusalCursor = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    restoreRefusalCursorAfterExchange();
}

void CGuiMainWindow::restoreRefusalCursorAfterExchange()
{
    // The timer can fire inside the exchange's own event handling, so the answer may still be yes.
    // It looks again every 20 ms until the exchange is over.
    if (comExchangeRunningInThisThread()) {
        QTimer::singleShot(kBoxAfterExchangeMs, this, &CGuiMainWindow::restoreRefusalCursorAfterExchange);
        return;
    }
    // The flag is cleared together with the restore, so one push is matched by one restore.
    if (m_bRefusalCursor) {
        m_bRefusalCursor = false;
        QApplication::restoreOverrideCursor();
    }
}

void CGuiMainWindow::markValuesCurrent(bool current)
{
    // The note names the time of the last answer, for example 14:03:07, in the text's place
    // holder. Current values get an empty note.
    const QString note = current ? QString()
                                 : text("TOOL_VALUE_NOT_CURRENT")
                                       .arg(m_noAnswerSince.toString(QStringLiteral("HH:mm:ss")));
    // The search takes in all levels below the window, so values on tabs that are not shown at the
    // moment are marked too.
    for (CGuiAbstractWidget* widget : findChildren<CGuiAbstractWidget*>())
        widget->setValueCurrent(current, note);
    // the device's message last shown in the top bar is as old as they are
    if (m_pMessagePanel) {
        CGuiAbstractWidget::setGreyed(m_pMessagePanel, !current);
        m_pMessagePanel->setAccessibleDescription(note);
    }
}

void CGuiMainWindow::slotDisableCurrentTabWidget()
{
    // 0 stands for "no current tab known"; slotSetCurrentTabIdentifier supplies the number.
    if (m_iCurrentTabId == 0)
        return;
    if (C_UiTab* tab = m_mapTabs.value(m_iCurrentTabId, nullptr))
        tab->disableInputWidgets();
}

void CGuiMainWindow::slotShowMessagesTab()
{
    CGuiMainTaskInfo* page = m_hashTaskInfo.value(CGuiMainTaskInfo::kTaskDiagnosis, nullptr);
    // Index 0 is the place buildDynamicPart gives to the pending messages. It is chosen before the
    // page is requested, so the page comes up with that tab.
    if (page && page->m_pTabWidget)
        page->m_pTabWidget->setCurrentIndex(0);
    slotRequestChangeStateLayerThree(kStateLayerThreeDiagnosis);
}

void CGuiMainWindow::slotShowGuiMessage(CGuiMessage message)
{
    // The debug log keeps every message the user is shown; the terminal
    // only with "--debug-console": the box already shows it.
    qCDebug(lcShownMessages, "CGuiMainWindow: %s: %s %s", qPrintable(message.getTitle()), qPrintable(message.getText()),
            qPrintable(message.getDetails().join(QString()).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    // The box runs a modal loop: never inside the code that reports, which
    // may hold a lock or be in the middle of an exchange with the device.
    m_queuedMessages.append(message);
    // One timer is started per message, and a call shows at most one box.
    QTimer::singleShot(0, this, &CGuiMainWindow::showQueuedGuiMessage);
}

void CGuiMainWindow::showQueuedGuiMessage()
{
    // Nothing may be left, because closeBoxesOfTheSilence can remove a message after its timer was
    // started.
    if (m_queuedMessages.isEmpty())
        return;
    if (comExchangeRunningInThisThread()) {
        // an exchange waits on the line meanwhile: the box after its end
        QTimer::singleShot(kBoxAfterExchangeMs, this, &CGuiMainWindow::showQueuedGuiMessage);
        return;
    }
    // Taken out of the queue before the box opens. The box runs its own event loop, in which this
    // method can be called again, and that call must find the next message and not the same one.
    const CGuiMessage message = m_queuedMessages.takeFirst();
    if (!m_pGuiMessageBox) {
        // owned by the window, so that it goes with it, also when a report
        // comes while the window is being destroyed
        m_pGuiMessageBox = new CGuiMessageBox(true);
        m_pGuiMessageBox->setParent(this);
    }
    // Tells closeBoxesOfTheSilence which error the open box is about.
    m_shownMessageCode = message.getErrorCode();
    // The window may be destroyed while the box is open. The guard is null then, and no member is
    // touched after the return.
    const QPointer<CGuiMainWindow> alive(this);
    m_pGuiMessageBox->showMessageBoxError(this, message, false);
    // closed (a later box that replaced it has closed before)
    if (alive)
        m_shownMessageCode = 0;
}

void CGuiMainWindow::slotActiveTabChanged(int)
{
    // The slot serves the tab widgets of several pages, and the sender tells which one. A plain
    // call has no sender and does nothing.
    auto* tabWidget = qobject_cast<QTabWidget*>(sender());
    if (!tabWidget)
        return;
    if (auto* tab = qobject_cast<C_UiTabDynamic*>(tabWidget->currentWidget()))
        tab->registerRequestLists();
    // On the shown diagnosis page the fingerprint tab is followed from tab to tab.
    CGuiMainTaskInfo* diagnosis = m_hashTaskInfo.value(CGuiMainTaskInfo::kTaskDiagnosis, nullptr);
    // The tab widget also changes its current tab while its page is not in front, for instance
    // during a build. The control button and the message panel react only if the diagnosis page is
    // the one shown.
    if (diagnosis && diagnosis->m_pTabWidget == tabWidget && diagnosis->containsTabId(kTabFingerprint) &&
        m_pStackedWidget && m_pStackedWidget->currentIndex() == CGuiMainTaskInfo::kTaskDiagnosis)
        followFingerprintShown(tabWidget->currentWidget());
}

void CGuiMainWindow::slotSetCurrentTabIdentifier(int tabId) { m_iCurrentTabId = tabId; }

void CGuiMainWindow::slotOpenAboutDialog()
{
    const QString unknown = QStringLiteral("unknown");
    QString visuDefVersion = unknown;
    QString textCatalogVersion = unknown;
    QString errorCatalogVersion = unknown;
    // Each version stays "unknown" when its source is not loaded. The definition has no language;
    // the two catalogues show theirs, so revision 512 in locale 1033 ends in "-512(EN)" after the
    // date.
    if (m_pVisuDef)
        visuDefVersion = m_pVisuDef->svnInfo().m_date + QLatin1Char('-') + m_pVisuDef->svnInfo().m_revision;
    CGuiTextHandler* texts = CGuiTextHandler::getInstance();
    const int language = texts->getCurrLangId();
    const QString shortName = CGuiTextHandler::getLanguageShortName(language);
    const auto version = [&shortName](const CStorageSvnInfo& info) {
        return info.m_date + QLatin1Char('-') + info.m_revision + QLatin1Char('(') + shortName + QLatin1Char(')');
    };
    if (CAppStorageLangTexts* catalog = texts->getLangCatalogHeaders().value(language, nullptr))
        textCatalogVersion = version(catalog->m_svnInfo);
    if (CAppStorageDevErrors* catalog = texts->getErrorCatalogs().value(language, nullptr))
        errorCatalogVersion = version(catalog->svnInfo());
    try {
        CGuiDialogAbout dialog(this, errorCatalogVersion, textCatalogVersion, visuDefVersion);
        runDialog(&dialog);
    } catch (const CException& exception) {
        // a box that cannot be built is reported, the window goes on
        report(exception);
    }
}

void CGuiMainWindow::slotSaveParameterConfiguration() { emit signalSaveParameterConfiguration(m_pSelectedSwVersion); }

void CGuiMainWindow::slotChangeUserRole(E_UserRole role)
{
    // This sets the window's view of the role. The device hears of it when the log-on dialog
    // closes (slotGuiUserRoleLogonClosed).
    if (role == m_eUserRole)
        return;
    m_eUserRole = role;
    if (m_pGuiApplicationStatus)
        m_pGuiApplicationStatus->setUserRole(role);
}

void CGuiMainWindow::slotGuiUserRoleLogonClosed(int result)
{
    if (result == QDialog::Accepted) {
        bool accepted = false;
        if (m_pAppManagement)
            QMetaObject::invokeMethod(m_pAppManagement, "slotChangeUserRoleInDevice", Qt::DirectConnection,
                                      Q_RETURN_ARG(bool, accepted), Q_ARG(E_UserRole, E_UserRole(m_eUserRole)));
        // If the device refuses the role, or no management could pass it on, the window goes back
        // to the role the device reports and shows the error. The tabs are then built for that
        // role, so the window does not offer more than the device accepted.
        if (!accepted) {
            slotChangeUserRole(E_UserRole(deviceUserRole()));
            if (m_pGuiApplicationStatus)
                m_pGuiApplicationStatus->setUserRoleError();
        }
        slotChangeStateLayerThreeConnected();
        return;
    }
    // The value was set by handleUserRoleChange and still stands, because no tabs were built.
    if (m_stateGui.getStateLayerThree() == kStateLayerThreeBuildTabs) {
        // the log-on was cancelled: disconnect
        m_stateRequested.setStateLayerOne(kStateLayerOneReset);
        m_stateRequested.setStateLayerTwo(kStateLayerTwoDisconnected);
        m_stateRequested.setStateLayerThree(kStateLayerThreeDefault);
        emit signalRequestStateChange(m_stateRequested);
        return;
    }
    report(CException(kWindowSource, "slotGuiUserRoleLogonClosed", __LINE__, TOOL_ERROR_GUI_UNEXPECTED_VALUE,
                      QStringLiteral("This function is not implemented yet")));
}

void CGuiMainWindow::retranslateTexts()
{
    // The parts the window translates itself. The static tabs listen to signalGuiLanguageChanged
    // on their own. Generated tabs are not needed here: the language selection is a step of the
    // disconnected state, and the reset before it has cleared them.
    if (m_pDialogWait)
        m_pDialogWait->retranslate();
    if (m_pFrameStartup)
        m_pFrameStartup->retranslateTexts();
    if (m_pGuiButtonPanel)
        m_pGuiButtonPanel->retranslateTexts();
    if (m_pGuiVuvud)
        m_pGuiVuvud->retranslate();
    if (m_pToolButtonControl) {
        // The text follows the checked state, as in slotDeviceStatus, so a language change does
        // not turn "release" into "get".
        m_pToolButtonControl->setText(
            text(m_pToolButtonControl->isChecked() ? "TOOL_LABEL_RELEASE_CONTROL" : "TOOL_LABEL_GET_CONTROL"));
        if (m_bControlTakenForFingerprint)
            m_pToolButtonControl->setToolTip(text("TOOL_TOOLTIP_CONTROL_FINGERPRINT"));
    }
    if (m_pPushButtonDisconnect)
        m_pPushButtonDisconnect->setText(text("TOOL_LABEL_DISCONNECTED"));
    if (m_pFrameSoftwareUpdate)
        m_pFrameSoftwareUpdate->retranslateTexts();
    if (m_pDialogUserRoleLogon)
        m_pDialogUserRoleLogon->retranslate();
}

void CGuiMainWindow::slotRetranslate() { retranslateTexts(); }

void CGuiMainWindow::slotReqAllDynTabs()
{
    QList<CAppDynTabRequests*> tabs;
    for (C_UiTab* tab : qAsConst(m_listDynamicTabs)) {
        // The list takes the tabs as CAppDynTabRequests, which C_UiTabDynamic can be converted to;
        // a tab of another class is left out. The pointers belong to living tabs, and wire
        // connects such a signal directly, so they are used during the emission.
        if (auto* dynamicTab = qobject_cast<C_UiTabDynamic*>(tab))
            tabs.append(dynamicTab);
    }
    emit signalGetAllDynTabs(tabs);
}

void CGuiMainWindow::saveWindowGeometry()
{
    // geometry() leaves out the window frame, just as setGeometry in restoreWindowGeometry
    // expects. With the outer position the window would move by the frame's size at each start.
    const QRect rect = geometry();
    writeWindowGeometry(&rect);
}

void CGuiMainWindow::closeEvent(QCloseEvent* event)
{
    // Saved while the window still has its position. The event is then accepted, so closing is not
    // refused, whatever the connection is doing.
    saveWindowGeometry();
    event->accept();
}
