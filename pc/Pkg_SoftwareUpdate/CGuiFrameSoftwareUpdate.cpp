/*
 * Turns clicks, dialog answers and the chosen archive into state requests, and turns each state
 * handed back into enabled buttons, table rows and messages. The path is a loop: a widget fires,
 * slotRequestChangeStateLayerFour emits a request, the receiver answers through setStateLayerFour,
 * and slotChangeStateLayerFour redraws the page and may emit the next request. Two flags share
 * control of the Start button, one for the accepted check and one for the outside permission, and
 * both must hold. Catalogs take a separate way in, through the two version slots, which refill the
 * table models. The constructor's order matters, because the connections and the texts need the
 * dialog, the widgets and the models to exist.
 */
#include "Pkg_SoftwareUpdate/CGuiFrameSoftwareUpdate.h"

#include "Pkg_Description/CAppReaderUpdateFile.h"
#include "Pkg_SoftwareUpdate/CGuiDialogProgressBarSwUpdate.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CAppSettings.h"
#include "Source_App/CAppSoftwareUpdate.h"
#include "Source_App/CAppUnpack.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiMessage.h"
#include "Source_Gui/CGuiMessageBox.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaType>
#include <QMutexLocker>
#include <QPushButton>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kFrameSource = QStringLiteral("Source_Gui\\CGuiFrameSoftwareUpdate");
// These numbers are passed as the line of a reported error to tell the two failure states apart;
// they are fixed labels and do not follow the position of the code.
constexpr qint64 kLineCheckFailed = 590;
constexpr qint64 kLineError = 602;
constexpr int kBorderFrameLeft = 6;
constexpr int kBorderFrameTop = 6;
constexpr int kBorderFrameWidth = 758;
constexpr int kBorderFrameHeight = 610;
// The inset applies on both sides, so the work frame is 758 - 2 * 6 = 746 wide and 610 - 2 * 6 =
// 598 high.
constexpr int kWorkFrameInset = 6;
constexpr int kFrameMargin = 6;
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 25;
constexpr int kLabelWidth = 110;
constexpr int kUpdateColumnWidth = 200;
constexpr int kStartStretch = 20;

// The text is looked up on each call and nothing is kept here, so a text already set on a widget
// changes only when retranslateTexts or updateToolTips sets it again.
QString frameText(const char* key) { return CGuiTextHandler::getInstance()->getText(QString::fromLatin1(key)); }

// The function-local static is built on first use, which avoids any dependence on the order of
// static initialisation. It starts empty, which selectFile takes as the order to use the Qt file
// dialog, and it is shared by every frame in the process.
CGuiFrameSoftwareUpdate::FileChooser& fileChooser()
{
    static CGuiFrameSoftwareUpdate::FileChooser chooser;
    return chooser;
}

// The frames made here all carry the same object name, so a lookup or a style sheet rule by that
// name matches each of them; the members are what tell them apart.
QFrame* innerFrame(QWidget* parent)
{
    QFrame* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("m_pFrameWidget"));
    return frame;
}

// The tables only display: no row can be selected and no cell edited. Click focus keeps them out
// of the tab order.
void setupTable(QTableView* table, const QString& name)
{
    table->setObjectName(name);
    table->setFocusPolicy(Qt::ClickFocus);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFrameShape(QFrame::NoFrame);
}

} // namespace

// A reader that is already installed is left in place, so one set before the first frame is built
// wins over this one.
void installUpdateFileReader()
{
    if (CAppSoftwareUpdate::hasUpdateFileReader())
        return;
    // The lambda captures nothing and makes a new reader for each call, so it may outlive the
    // frame that installed it and carries no reader state from one archive to the next.
    CAppSoftwareUpdate::setUpdateFileReader([](const QString& path) {
        CAppReaderUpdateFile reader;
        return reader.createUpdateFileInformationFromFile(path);
    });
}

// The old chooser is moved out before the new one is stored, so a caller can pass the returned
// value back in later to restore it. The change affects the next file selection of all frames.
CGuiFrameSoftwareUpdate::FileChooser CGuiFrameSoftwareUpdate::setFileChooser(FileChooser chooser)
{
    FileChooser previous = std::move(fileChooser());
    fileChooser() = std::move(chooser);
    return previous;
}

// The dialog comes first because connectSignalsToSlots uses it as sender and receiver.
// initFileInformation must run before loadUpdatePath, which would otherwise have its stored path
// overwritten by the home folder.
CGuiFrameSoftwareUpdate::CGuiFrameSoftwareUpdate(QWidget* parent) : QFrame(parent, Qt::WindowFlags())
{
    installUpdateFileReader();
    m_pDialogProgressBar = new CGuiDialogProgressBarSwUpdate(this);
    m_pDialogProgressBar->hide();
    m_pFileInformation = std::make_unique<CAppFileInformation>();
    initFileInformation();
    // Registering the types lets the signals and slots that carry them by value also work over
    // queued connections, where Qt has to copy the arguments.
    CAppFileInformation::registerMetaType();
    CAppProgressInformation::registerMetaType();
    CAppUpdateSWCatalog::registerMetaType();
    loadUpdatePath();
    buildWidgets();
    // The two columns must exist from the start, since a header text set for a column that is not
    // there is refused. The models have no parent, so the destructor has to delete them.
    m_pModelUpdate = new QStandardItemModel(0, 2);
    m_pModelGenerator = new QStandardItemModel(0, 2);
    connectSignalsToSlots();
    retranslateTexts();
}

// The views are children and outlive this body, as the base class deletes them afterwards. They
// are therefore detached before their models are deleted. The dialog is a child too; deleting it
// here takes it off the parent's list, so it is not deleted twice.
CGuiFrameSoftwareUpdate::~CGuiFrameSoftwareUpdate()
{
    delete m_pDialogProgressBar;
    if (m_pTableViewUpdate)
        m_pTableViewUpdate->setModel(nullptr);
    if (m_pTableViewGenerator)
        m_pTableViewGenerator->setModel(nullptr);
    delete m_pModelUpdate;
    delete m_pModelGenerator;
}

// Fills the record with the fixed names and folders that travel with the chosen archive in
// signalSendFileInformationSoftwareUpdate. Paths starting with ":/" name Qt resources, not files
// on disk.
void CGuiFrameSoftwareUpdate::initFileInformation()
{
    CAppFileInformation& info = *m_pFileInformation;
    info.setUnpackerName(QStringLiteral("/temp.exe"));
    info.setUnpackerLibraryName(QStringLiteral("/7z.dll"));
    info.setUnpackerSecondLibraryName(QStringLiteral("/7-zip.dll"));
    info.setArchiveExtension(QStringLiteral(".tar.bz2"));
    info.setFileFilter(QStringLiteral("Software Update (*.tar.bz2)"));
    // This is only the default: a path from the settings replaces it in loadUpdatePath, and each
    // chosen archive replaces it in selectFile.
    info.setUpdateFilePath(QDir::homePath());
    // This user's private unpack folder (not a shared one).
    info.setUnpackFolder(CAppUnpack::defaultUnpackFolder());
    info.setTarFolderName(QStringLiteral("/temp_tar"));
    info.setUnpackerResource(QStringLiteral(":/7zip/7zip/7z.exe"));
    info.setUnpackerLibraryResource(QStringLiteral(":/7zip/7zip/7z.dll"));
    info.setUnpackerSecondLibraryResource(QStringLiteral(":/7zip/7zip/7-zip.dll"));
    info.setUpdateDefinitionFileName(QStringLiteral("UpdateFileDefinition.xml"));
}

// The path is taken over only when the read reports no error; otherwise the home folder stays.
// Whether it still exists is not tested here but each time selectFile opens, because a folder can
// vanish while the program runs.
void CGuiFrameSoftwareUpdate::loadUpdatePath()
{
    QString path;
    if (readUpdatePath(&path) == TOOL_ERROR_SETTINGS_NONE)
        m_pFileInformation->setUpdateFilePath(path);
}

// Every widget gets a parent at creation and is deleted with it. The two outer frames have a fixed
// geometry and do not follow the size of the page; only the contents of the work frame are placed
// by layouts.
void CGuiFrameSoftwareUpdate::buildWidgets()
{
    m_pFrameWithBorder = new QFrame(this);
    m_pFrameWithBorder->setObjectName(QStringLiteral("m_pFrameWithBorder"));
    m_pFrameWithBorder->setFrameShape(QFrame::StyledPanel);
    m_pFrameWithBorder->setGeometry(kBorderFrameLeft, kBorderFrameTop, kBorderFrameWidth, kBorderFrameHeight);
    m_pFrameWork = new QFrame(m_pFrameWithBorder);
    m_pFrameWork->setObjectName(QStringLiteral("m_pFrameWork"));
    m_pFrameWork->setFrameShape(QFrame::StyledPanel);
    m_pFrameWork->setGeometry(kWorkFrameInset, kWorkFrameInset, kBorderFrameWidth - 2 * kWorkFrameInset,
                              kBorderFrameHeight - 2 * kWorkFrameInset);

    m_pFrameFileSelection = innerFrame(m_pFrameWork);
    m_pLabelFileSelection = new QLabel(m_pFrameFileSelection);
    m_pLabelFileSelection->setObjectName(QStringLiteral("labelText"));
    m_pLabelFileSelection->setMinimumSize(kLabelWidth, kButtonHeight);
    m_pLabelFileSelection->setProperty("QLabelTextWhite", true);
    m_pLabelFileSelection->setFocusPolicy(Qt::NoFocus);
    m_pLineEdit = new QLineEdit(m_pFrameFileSelection);
    m_pLineEdit->setObjectName(QStringLiteral("m_pLineEdit"));
    // The field cannot be typed into, so the path shown comes only from selectFile. Click focus
    // still lets the user mark and copy it.
    m_pLineEdit->setReadOnly(true);
    m_pLineEdit->setFixedHeight(kButtonHeight);
    m_pLineEdit->setFocusPolicy(Qt::ClickFocus);
    m_pLineEdit->setAccessibleName(QStringLiteral("update archive"));
    m_pPushButtonBrowse = new QPushButton(m_pFrameFileSelection);
    m_pPushButtonBrowse->setObjectName(QStringLiteral("m_pPushButtonBrowse"));
    m_pPushButtonBrowse->setMinimumSize(kButtonWidth, kButtonHeight);
    m_pPushButtonBrowse->setMaximumSize(kButtonWidth, kButtonHeight);
    m_pPushButtonBrowse->setFixedSize(kButtonWidth, kButtonHeight);
    m_pPushButtonBrowse->setProperty("QPushButton", true);
    // Browse stays disabled until the reset state arrives, so the page needs that state once
    // before an archive can be chosen.
    m_pPushButtonBrowse->setEnabled(false);
    m_pPushButtonBrowse->setFocusPolicy(Qt::NoFocus);
    m_pPushButtonBrowse->setAccessibleName(QStringLiteral("browse"));

    m_pFrameVersions = innerFrame(m_pFrameWork);
    m_pLabelGeneratorVersion = new QLabel(m_pFrameVersions);
    m_pLabelGeneratorVersion->setObjectName(QStringLiteral("m_pLabelGeneratorVersion"));
    m_pLabelGeneratorVersion->setProperty("QLabelTextWhite", true);
    m_pLabelGeneratorVersion->setFocusPolicy(Qt::NoFocus);
    m_pTableViewGenerator = new QTableView(m_pFrameVersions);
    setupTable(m_pTableViewGenerator, QStringLiteral("m_pTableViewGenerator"));
    m_pTableViewGenerator->setAccessibleName(QStringLiteral("device versions"));
    m_pLabelFileVersion = new QLabel(m_pFrameVersions);
    m_pLabelFileVersion->setObjectName(QStringLiteral("labelText"));
    m_pLabelFileVersion->setProperty("QLabelTextWhite", true);
    m_pLabelFileVersion->setFocusPolicy(Qt::NoFocus);
    m_pTableViewUpdate = new QTableView(m_pFrameVersions);
    setupTable(m_pTableViewUpdate, QStringLiteral("m_pTableViewUpdate"));
    m_pTableViewUpdate->setAccessibleName(QStringLiteral("archive versions"));

    m_pFrameStart = innerFrame(m_pFrameWork);
    m_pPushButtonStart = new QPushButton(m_pFrameStart);
    m_pPushButtonStart->setObjectName(QStringLiteral("m_pPushButtonStart"));
    m_pPushButtonStart->setMinimumSize(kButtonWidth, kButtonHeight);
    m_pPushButtonStart->setMaximumSize(kButtonWidth, kButtonHeight);
    m_pPushButtonStart->setProperty("QPushButton", true);
    // Start is enabled only from enableStart or the update-possible state, each of which tests the
    // other's flag first.
    m_pPushButtonStart->setEnabled(false);
    m_pPushButtonStart->setFocusPolicy(Qt::NoFocus);
    m_pPushButtonStart->setAccessibleName(QStringLiteral("start update"));

    QVBoxLayout* fileLayout = new QVBoxLayout(m_pFrameFileSelection);
    fileLayout->setContentsMargins(kFrameMargin, kFrameMargin, kFrameMargin, kFrameMargin);
    fileLayout->addWidget(m_pLabelFileSelection);
    // This layout is made without a parent; addLayout below hands it to the file layout, which
    // then owns it.
    QHBoxLayout* pathLayout = new QHBoxLayout();
    pathLayout->addWidget(m_pLineEdit);
    pathLayout->addWidget(m_pPushButtonBrowse);
    fileLayout->addLayout(pathLayout);

    QHBoxLayout* versionLayout = new QHBoxLayout(m_pFrameVersions);
    versionLayout->setContentsMargins(kFrameMargin, kFrameMargin, kFrameMargin, kFrameMargin);
    QVBoxLayout* deviceColumn = new QVBoxLayout();
    deviceColumn->addWidget(m_pLabelGeneratorVersion);
    deviceColumn->addWidget(m_pTableViewGenerator);
    QVBoxLayout* updateColumn = new QVBoxLayout();
    updateColumn->addWidget(m_pLabelFileVersion);
    updateColumn->addWidget(m_pTableViewUpdate);
    versionLayout->addLayout(deviceColumn);
    versionLayout->addLayout(updateColumn);

    QHBoxLayout* startLayout = new QHBoxLayout(m_pFrameStart);
    // The stretch takes the spare width on the left and so pushes Start to the right edge.
    startLayout->addStretch(kStartStretch);
    startLayout->addWidget(m_pPushButtonStart);

    QVBoxLayout* workLayout = new QVBoxLayout(m_pFrameWork);
    workLayout->setContentsMargins(0, 0, 0, 0);
    // The order of this list is the order of the sections from top to bottom.
    for (QFrame* frame : {m_pFrameFileSelection.data(), m_pFrameVersions.data(), m_pFrameStart.data()}) {
        QVBoxLayout* holder = new QVBoxLayout();
        holder->addWidget(frame);
        workLayout->addLayout(holder);
    }
}

void CGuiFrameSoftwareUpdate::connectSignalsToSlots()
{
    // Each connection is made while the array is filled, and its handle converts to false when Qt
    // could not make it. The number beside it identifies the failed connection in the error
    // report. A failure does not stop the others from being made.
    const struct {
        bool made;
        qint64 line;
    } connections[] = {
        {bool(connect(m_pPushButtonBrowse, &QPushButton::clicked, this,
                      &CGuiFrameSoftwareUpdate::slotRequestChangeStateLayerFour)),
         386},
        {bool(connect(m_pPushButtonStart, &QPushButton::clicked, this,
                      &CGuiFrameSoftwareUpdate::slotRequestChangeStateLayerFour)),
         387},
        {bool(connect(this, &CGuiFrameSoftwareUpdate::signalShowProgress, m_pDialogProgressBar,
                      &CGuiDialogProgressBarSwUpdate::slotShowProgress)),
         388},
        {bool(connect(m_pDialogProgressBar, &CGuiDialogProgressBarSwUpdate::signalRequestStateChange, this,
                      &CGuiFrameSoftwareUpdate::slotRequestChangeStateLayerFour)),
         389},
    };
    for (const auto& connection : connections)
        if (!connection.made)
            reportError(connection.line, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, "connectSignalsToSlots");
}

// The exception object is handed to the message handler and not thrown, so the caller goes on with
// its next statement after a report.
void CGuiFrameSoftwareUpdate::reportError(qint64 line, int code, const char* function)
{
    CMessageHandler::getInstance()->handleException(
        CException(kFrameSource, QString::fromLatin1(function), line, code, QString()), nullptr, "", 3, true);
}

// May run at any time after construction: it touches only texts, and each widget pointer is tested
// because a QPointer turns null when its widget is deleted.
void CGuiFrameSoftwareUpdate::retranslateTexts()
{
    if (m_pLabelFileSelection)
        m_pLabelFileSelection->setText(frameText("TOOL_SW_UPDATE_FILE_SELECTION"));
    if (m_pPushButtonBrowse)
        m_pPushButtonBrowse->setText(frameText("TOOL_BUTTON_BROWSE"));
    if (m_pLabelGeneratorVersion)
        m_pLabelGeneratorVersion->setText(frameText("TOOL_SW_UPDATE_VERSION_GENERATOR"));
    if (m_pLabelFileVersion)
        m_pLabelFileVersion->setText(frameText("TOOL_SW_UPDATE_VERSION_FILE"));
    if (m_pPushButtonStart)
        m_pPushButtonStart->setText(frameText("TOOL_COMMON_START"));
    for (QStandardItemModel* model : {m_pModelUpdate.data(), m_pModelGenerator.data()}) {
        if (!model)
            continue;
        model->setHeaderData(0, Qt::Horizontal, frameText("TOOL_SW_UPDATE_LABEL_DESCRIPTION"), Qt::DisplayRole);
        model->setHeaderData(1, Qt::Horizontal, frameText("TOOL_SW_UPDATE_LABEL_VALUE"), Qt::DisplayRole);
        // Rows are translated in place through the fixed key kept in Qt::UserRole, so the catalogs
        // are not needed again. The version column holds no translated text and is left alone.
        for (int row = 0; row < model->rowCount(); ++row) {
            QStandardItem* name = model->item(row, 0);
            if (name)
                name->setText(CAppUpdateSWCatalog::getComponentText(name->data(Qt::UserRole).toString()));
        }
    }
    updateToolTips();
}

// Disabling the frame disables its child widgets without losing their own setting: a Start button
// that was enabled comes back when the right returns, and one disabled by a state stays disabled.
// The frame is switched before the tool tips, since updateToolTips reads the button's effective
// state.
void CGuiFrameSoftwareUpdate::setUpdateRight(bool allowed, const QString& roleNames, const QString& roleName)
{
    m_bUpdateAllowed = allowed;
    m_allowedRoleNames = roleNames;
    m_roleName = roleName;
    setEnabled(allowed);
    updateToolTips();
}

void CGuiFrameSoftwareUpdate::updateToolTips()
{
    QString denied;
    // Both names are filled in by a single arg call, the permitted roles as the first placeholder
    // and the current role as the second. A percent sign inside a role name is therefore not taken
    // for a placeholder.
    if (!m_bUpdateAllowed)
        denied = frameText("TOOL_SW_UPDATE_ROLE_REQUIRED").arg(m_allowedRoleNames, m_roleName);
    if (m_pPushButtonBrowse)
        m_pPushButtonBrowse->setToolTip(denied);
    if (m_pPushButtonStart) {
        // The missing right takes precedence over the other reason. With the right held, an
        // enabled Start shows no tip and a disabled one shows the start conditions.
        const bool usable = m_bUpdateAllowed && m_pPushButtonStart->isEnabled();
        m_pPushButtonStart->setToolTip(!denied.isEmpty() ? denied
                                       : usable          ? QString()
                                                         : frameText("TOOL_SW_UPDATE_START_CONDITIONS"));
    }
}

// The state must be stored first, because the slot takes no argument and switches on the member.
void CGuiFrameSoftwareUpdate::setStateLayerFour(TeStatesLayerFour state)
{
    m_stateLayerFour = state;
    slotChangeStateLayerFour();
}

// The permission is remembered even when no archive has been accepted, so the update-possible
// state can enable Start later. The two conditions may arrive in either order.
void CGuiFrameSoftwareUpdate::enableStart()
{
    m_bStartPermitted = true;
    if (m_bReadyToStart && m_pPushButtonStart)
        m_pPushButtonStart->setEnabled(true);
    updateToolTips();
}

// The ready flag is kept: after an accepted check, disableStart followed by enableStart makes
// Start usable again without another check.
void CGuiFrameSoftwareUpdate::disableStart()
{
    if (m_pPushButtonStart)
        m_pPushButtonStart->setEnabled(false);
    m_bStartPermitted = false;
    updateToolTips();
}

void CGuiFrameSoftwareUpdate::resetDialog()
{
    if (m_pDialogProgressBar)
        m_pDialogProgressBar->slotResetDialog();
}

// The request is chosen by the sender, so a direct call, which has no sender, does nothing. The
// state sent along by the progress dialog is dropped by the connection, as this slot has no
// parameter; the ready state is emitted for the dialog instead. The frame's own state does not
// change here.
void CGuiFrameSoftwareUpdate::slotRequestChangeStateLayerFour()
{
    QObject* from = sender();
    if (!from)
        return;
    if (from == m_pPushButtonBrowse)
        emit signalRequestStateChange(CAppSoftwareUpdate::e_swu_SelectFile);
    else if (from == m_pPushButtonStart)
        emit signalRequestStateChange(CAppSoftwareUpdate::e_swu_Updating);
    else if (from == m_pDialogProgressBar)
        emit signalRequestStateChange(CAppSoftwareUpdate::e_swu_Ready);
}

// A request emitted here can be answered before the emit returns, and this method is then entered
// again with a new state. The branches therefore emit as their last step; work added after an emit
// would run on top of the newer state.
void CGuiFrameSoftwareUpdate::slotChangeStateLayerFour()
{
    // Whatever the state did to Start, its tool tip follows.
    struct ToolTipsAfter {
        CGuiFrameSoftwareUpdate* frame;
        // The destructor runs on leaving the method by any path, after the switch has finished, so
        // a new branch needs no tool tip call of its own. It uses the frame, which must still
        // exist after the emitted requests.
        ~ToolTipsAfter() { frame->updateToolTips(); }
    } toolTipsAfter{this};
    switch (m_stateLayerFour) {
    // Brings the page back to its empty start and then asks for the ready state. The start
    // permission is not touched, as it is set only from outside.
    case CAppSoftwareUpdate::e_swu_Reset: {
        m_bReadyToStart = false;
        resetDialog();
        if (m_pPushButtonBrowse)
            m_pPushButtonBrowse->setEnabled(true);
        if (m_pPushButtonStart)
            m_pPushButtonStart->setEnabled(false);
        // Only the field is cleared. The record keeps the last path, so the next file selection
        // opens at the same place.
        if (m_pLineEdit)
            m_pLineEdit->clear();
        // An empty catalog adds no rows, so passing it through the normal slots clears both
        // tables.
        const CAppUpdateSWCatalog empty;
        slotUpdateViewSwVersionCurrDev(empty);
        slotUpdateViewSwVersionUpdate(empty);
        emit signalRequestStateChange(CAppSoftwareUpdate::e_swu_Ready);
        break;
    }
    // Only the progress dialog is reset; the ready flag and Start stay as they are. After a
    // cancelled file selection Start thus remains disabled, because the select state has already
    // cleared the flag.
    case CAppSoftwareUpdate::e_swu_Ready:
        resetDialog();
        break;
    case CAppSoftwareUpdate::e_swu_SelectFile:
        m_bReadyToStart = false;
        if (m_pPushButtonStart)
            m_pPushButtonStart->setEnabled(false);
        selectFile();
        break;
    case CAppSoftwareUpdate::e_swu_CheckFile:
        m_bReadyToStart = false;
        if (m_pPushButtonStart)
            m_pPushButtonStart->setEnabled(false);
        break;
    // Reached after an accepted check or after OK to a question of askQuestion. Without the
    // permission the flag alone is set, and enableStart does the rest later.
    case CAppSoftwareUpdate::e_swu_UpdatePossible:
        m_bReadyToStart = true;
        if (m_bStartPermitted && m_pPushButtonStart)
            m_pPushButtonStart->setEnabled(true);
        break;
    case CAppSoftwareUpdate::e_swu_Updating:
        // The run takes the accepted check: another run needs a new one.
        m_bReadyToStart = false;
        if (m_pPushButtonStart)
            m_pPushButtonStart->setEnabled(false);
        // A progress record may already have brought the dialog up through slotShowProgress; it is
        // then left as it is.
        if (m_pDialogProgressBar && !m_pDialogProgressBar->isVisible()) {
            m_pDialogProgressBar->raise();
            m_pDialogProgressBar->show();
        }
        break;
    case CAppSoftwareUpdate::e_swu_FileCheckFailed:
    case CAppSoftwareUpdate::e_swu_Error:
        m_bReadyToStart = false;
        if (m_pPushButtonStart)
            m_pPushButtonStart->setEnabled(false);
        resetDialog();
        // The report comes before the reset request, while the member still holds the failed state
        // that selects the number: 602 for the error state, 590 for a failed check.
        reportError(m_stateLayerFour == CAppSoftwareUpdate::e_swu_Error ? kLineError : kLineCheckFailed,
                    TOOL_ERROR_GUI_SOFTWARE_UPDATE_FILE, "slotChangeStateLayerFour");
        emit signalRequestStateChange(CAppSoftwareUpdate::e_swu_Reset);
        break;
    // Start is not enabled here: OK only requests the update-possible state, and the flag is set
    // when that state comes back.
    case CAppSoftwareUpdate::e_swu_Downgrade:
        askQuestion("TOOL_SW_UPDATE_DOWNGRADE");
        break;
    case CAppSoftwareUpdate::e_swu_SameVersion:
        askQuestion("TOOL_SW_UPDATE_SAME_SW_VERSION");
        break;
    case CAppSoftwareUpdate::e_swu_VuvudOn:
        showNote("TOOL_SW_UPDATE_VUVUD_OFF_INFORMATION");
        break;
    case CAppSoftwareUpdate::e_swu_NoControl:
        showNote("TOOL_SW_UPDATE_INTERFACE_INFORMATION");
        break;
    // Any other state changes nothing on the page but is still stored, and the tool tips are
    // refreshed.
    default:
        break;
    }
}

// The answer is only turned into a request. A result other than OK or Cancel emits nothing, so the
// page stays in the question's state.
void CGuiFrameSoftwareUpdate::askQuestion(const char* key)
{
    CGuiMessage message;
    message.setTitle(frameText("TOOL_COMMON_QUESTION"));
    message.setText(frameText(key));
    CGuiMessageBox box(true);
    const int answer = box.showMessageBoxQuestion(this, message, false);
    if (answer == QMessageBox::Ok)
        emit signalRequestStateChange(CAppSoftwareUpdate::e_swu_UpdatePossible);
    else if (answer == QMessageBox::Cancel)
        emit signalRequestStateChange(CAppSoftwareUpdate::e_swu_Reset);
}

// OK and Cancel mean the same here, since a note leaves nothing to decide; any other result emits
// nothing.
void CGuiFrameSoftwareUpdate::showNote(const char* key)
{
    CGuiMessage message;
    message.setTitle(frameText("TOOL_COMMON_INFORMATION"));
    message.setText(frameText(key));
    CGuiMessageBox box(true);
    const int answer = box.showMessageBoxInformation(this, message, false);
    if (answer == QMessageBox::Ok || answer == QMessageBox::Cancel)
        emit signalRequestStateChange(CAppSoftwareUpdate::e_swu_Ready);
}

// Runs inside the select state and ends with exactly one state request: ready when cancelled,
// check when an archive was chosen.
void CGuiFrameSoftwareUpdate::selectFile()
{
    QString start = m_pFileInformation->getUpdateFilePath();
    // The stored path may be a folder or the archive chosen last, and either passes this test;
    // with a file path the Qt dialog opens its folder and preselects the file. An empty or
    // vanished path, such as one on a removed drive, falls back to the current folder.
    if (start.isEmpty() || !QFileInfo::exists(start))
        start = QDir::currentPath();
    const QString title = frameText("TOOL_SW_UPDATE_SELECT_PACKAGE");
    const QString filter = m_pFileInformation->getFileFilter();
    const QString chosen = fileChooser() ? fileChooser()(this, title, start, filter)
                                         : QFileDialog::getOpenFileName(this, title, start, filter);
    // On cancel the field and the record keep the earlier path.
    if (chosen.isEmpty()) {
        emit signalRequestStateChange(CAppSoftwareUpdate::e_swu_Ready);
        return;
    }
    if (m_pLineEdit)
        m_pLineEdit->setText(chosen);
    // The record is updated and sent before the check is requested, so the receiver can know which
    // archive the check is about. The path is kept in this record only and is not written to the
    // settings here.
    m_pFileInformation->setUpdateFilePath(chosen);
    emit signalSendFileInformationSoftwareUpdate(*m_pFileInformation);
    emit signalRequestStateChange(CAppSoftwareUpdate::e_swu_CheckFile);
}

// Replaces the rows of one table with the catalog's components, one row each. The entries are laid
// out one after another: two entries with three and two components give five rows.
void CGuiFrameSoftwareUpdate::fillVersionTable(QTableView* table, QStandardItemModel* model,
                                               const CAppUpdateSWCatalog& catalog)
{
    // The mutex is not recursive, so nothing called below may lead back into this method. The
    // locker releases it on the early return as well.
    QMutexLocker lock(&m_mutex);
    if (!table || !model)
        return;
    if (model->rowCount() > 0) {
        // Removing the rows keeps the columns and their header texts, which clearing the whole
        // model would drop until the next retranslation.
        model->removeRows(0, model->rowCount());
        model->submit();
    }
    for (int index = 0; index < catalog.count(); ++index) {
        const CAppUpdateSWCatalog::ComponentMap map = catalog.getCatalog(index);
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            auto* name = new QStandardItem(CAppUpdateSWCatalog::getComponentText(it.key()));
            // The untranslated key is stored beside the shown text, because retranslateTexts needs
            // it to find the name in another language.
            name->setData(it.key(), Qt::UserRole);
            // The model takes ownership of both items. Several versions of one component share a
            // cell: "1.0" and "1.1" become "1.0, 1.1".
            model->appendRow({name, new QStandardItem(it.value().join(QStringLiteral(", ")))});
        }
    }
    // The view gets its model here and not in the constructor, so until the first fill it shows
    // neither rows nor headers.
    table->setModel(model);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->hide();
}

void CGuiFrameSoftwareUpdate::slotUpdateViewSwVersionCurrDev(CAppUpdateSWCatalog catalog)
{
    fillVersionTable(m_pTableViewGenerator, m_pModelGenerator, catalog);
    if (m_pTableViewGenerator) {
        m_pTableViewGenerator->setColumnWidth(0, m_pTableViewGenerator->width() / 2);
        m_pTableViewGenerator->show();
    }
}

// Each catalog replaces the rows of the one before and is never merged with them.
void CGuiFrameSoftwareUpdate::slotUpdateViewSwVersionUpdate(CAppUpdateSWCatalog catalog)
{
    fillVersionTable(m_pTableViewUpdate, m_pModelUpdate, catalog);
    if (m_pTableViewUpdate) {
        m_pTableViewUpdate->setColumnWidth(0, kUpdateColumnWidth);
        m_pTableViewUpdate->show();
    }
}

// Showing the page again drops the archive's rows, so versions listed earlier do not linger. The
// device's rows and the path field are left alone.
void CGuiFrameSoftwareUpdate::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    if (m_pModelUpdate && m_pModelUpdate->rowCount() > 0) {
        m_pModelUpdate->removeRows(0, m_pModelUpdate->rowCount());
        m_pModelUpdate->submit();
    }
}
