/*
 * Shows the progress of a software update in an application-modal window driven by reports from
 * outside. Each report passed to slotShowProgress sets range, value and step text and brings the
 * window up if it is hidden. A report of a final type enables the finish button and restores the
 * arrow cursor. A click on that button requests the ready state by signal and then closes the
 * window, while slotResetDialog clears and hides it without such a request. The window is hidden
 * rather than deleted, so one object can serve several updates.
 */
#include "Pkg_SoftwareUpdate/CGuiDialogProgressBarSwUpdate.h"

#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CAppSoftwareUpdate.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QBrush>
#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kDialogSource = QStringLiteral("Source_Gui\\CGuiDialogProgressBarSwUpdate");
// A fixed number handed to the exception along with the source name; it does not follow the actual
// position of the connect call when code moves.
constexpr qint64 kDialogLineConnect = 153;
constexpr int kDialogMargin = 3;
// The stretch is the sole stretchable item in its row, so it takes the spare width and pushes the
// button to the far end.
constexpr int kFinishStretch = 40;

// Tells whether a report ends the update and may unlock the finish button. Besides success, error
// and disconnect, the waiting type counts as an end.
bool isEndOfUpdate(int type)
{
    return type == CAppProgressInformation::e_pt_Waiting || type == CAppProgressInformation::e_pt_SwUpdateError ||
           type == CAppProgressInformation::e_pt_SwUpdateSuccessful ||
           type == CAppProgressInformation::e_pt_SwUpdateDisconnected;
}

QString dialogText(const char* key) { return CGuiTextHandler::getInstance()->getText(QString::fromLatin1(key)); }
} // namespace

CGuiDialogProgressBarSwUpdate::CGuiDialogProgressBarSwUpdate(QWidget* parent) : QDialog(parent, Qt::WindowFlags())
{
    setObjectName(QStringLiteral("dialogProgressBar"));
    setFixedSize(kWidth, kHeight);
    // Naming the title hint alone replaces the default window decorations, so no close button is
    // requested. Changing flags hides a visible window, hence it happens here, before the first
    // show.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint);
    // Blocks input to the application's other windows while visible; since the dialog is opened
    // with show and not exec, the code that reports progress keeps running.
    setWindowModality(Qt::ApplicationModal);
    setAccessibleName(QStringLiteral("software update progress"));

    // The widgets are created without a parent; the layouts below hand them to the frame, and the
    // frame to the dialog, which then deletes them.
    m_pFrameWidget = new QFrame();
    m_pFrameWidget->setObjectName(QStringLiteral("m_pFrameWidget"));
    m_pTextDescription = new QLabel();
    m_pTextDescription->setObjectName(QStringLiteral("m_pTextDescription"));
    m_pTextDescription->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_pTextDescription->setProperty("QLabelTextWhite", true);
    m_pTextDescription->setFocusPolicy(Qt::NoFocus);
    m_pTextDescription->setAccessibleName(QStringLiteral("update step"));

    m_pProgressBar = new QProgressBar();
    m_pProgressBar->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_pProgressBar->setAlignment(Qt::AlignCenter);
    m_pProgressBar->setOrientation(Qt::Horizontal);
    m_pProgressBar->setProperty("OverMaximum", false);
    m_pProgressBar->setFocusPolicy(Qt::NoFocus);
    m_pProgressBar->setAccessibleName(QStringLiteral("update progress"));
    // Runs from dark red at y = 0 to light red at y = 100; halfway, at y = 50, the colour is about
    // (204, 28, 30). Below 100 the end colour simply continues.
    QLinearGradient gradient(0, 0, 0, 100);
    gradient.setColorAt(0, QColor(163, 0, 2, 255));
    gradient.setColorAt(1, QColor(244, 55, 58, 255));
    QPalette palette = m_pProgressBar->palette();
    // Set for all three colour groups, so the bar keeps its red when the window loses the focus or
    // is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Highlight, QBrush(gradient));
    m_pProgressBar->setPalette(palette);

    m_pPushButtonFinish = new QPushButton();
    m_pPushButtonFinish->setObjectName(QStringLiteral("m_pPushButtonFinish"));
    // Stays off until slotShowProgress receives a final type.
    m_pPushButtonFinish->setEnabled(false);
    m_pPushButtonFinish->setProperty("QPushButton", true);
    m_pPushButtonFinish->setFocusPolicy(Qt::NoFocus);
    m_pPushButtonFinish->setAccessibleName(QStringLiteral("finish"));

    m_pLayoutButtons = new QHBoxLayout();
    m_pLayoutButtons->addStretch(kFinishStretch);
    m_pLayoutButtons->addWidget(m_pPushButtonFinish);
    m_pLayoutFrame = new QVBoxLayout(m_pFrameWidget);
    m_pLayoutFrame->setContentsMargins(kDialogMargin, kDialogMargin, kDialogMargin, kDialogMargin);
    m_pLayoutFrame->addWidget(m_pTextDescription);
    m_pLayoutFrame->addWidget(m_pProgressBar);
    m_pLayoutFrame->addLayout(m_pLayoutButtons);
    m_pLayoutDialog = new QVBoxLayout(this);
    m_pLayoutDialog->setContentsMargins(kDialogMargin, kDialogMargin, kDialogMargin, kDialogMargin);
    m_pLayoutDialog->addWidget(m_pFrameWidget);

    // Both calls use the widgets, so they come after their creation.
    connectSignalsToSlots();
    retranslate();
    // The wait cursor stays until a final report sets the arrow.
    setCursor(QCursor(Qt::WaitCursor));
}

CGuiDialogProgressBarSwUpdate::~CGuiDialogProgressBarSwUpdate() = default;

void CGuiDialogProgressBarSwUpdate::connectSignalsToSlots()
{
    // A failed connect is passed to the message handler instead of being thrown, so construction
    // carries on.
    if (!connect(m_pPushButtonFinish, &QPushButton::clicked, this,
                 &CGuiDialogProgressBarSwUpdate::closeProgressBarDialog))
        CMessageHandler::getInstance()->handleException(
            CException(kDialogSource, QStringLiteral("connectSignalsToSlots"), kDialogLineConnect,
                       TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString()),
            nullptr, "", 3, true);
}

// Sets the texts in the current language. It also replaces the step text with the catalogue's
// empty string, which slotResetDialog relies on; called during an update, it blanks the step until
// the next report.
void CGuiDialogProgressBarSwUpdate::retranslate()
{
    setWindowTitle(dialogText("TOOL_WINDOW_TITLE_SW_UPDATE"));
    if (m_pPushButtonFinish)
        m_pPushButtonFinish->setText(dialogText("TOOL_COMMON_FINISH"));
    if (m_pTextDescription)
        m_pTextDescription->setText(dialogText("TOOL_EMPTY_STRING"));
}

// QProgressBar keeps its limits in order: a maximum below the minimum pulls the minimum down with
// it, and a minimum above the maximum raises the maximum. The next report overwrites both.
void CGuiDialogProgressBarSwUpdate::setMaximum(qint32 value) { m_pProgressBar->setMaximum(value); }
void CGuiDialogProgressBarSwUpdate::setMinimum(qint32 value) { m_pProgressBar->setMinimum(value); }
qint32 CGuiDialogProgressBarSwUpdate::getMaximum() const { return m_pProgressBar->maximum(); }
qint32 CGuiDialogProgressBarSwUpdate::getMinimum() const { return m_pProgressBar->minimum(); }

void CGuiDialogProgressBarSwUpdate::closeProgressBarDialog()
{
    // Emitted before the window closes, so directly connected receivers run while it is still
    // open.
    emit signalRequestStateChange(CAppSoftwareUpdate::e_swu_Ready);
    if (m_pPushButtonFinish)
        m_pPushButtonFinish->setEnabled(false);
    close();
}

// Returns the dialog to its idle look for the next update. It hides instead of closing, so
// closeEvent does not run and the button must be disabled here.
void CGuiDialogProgressBarSwUpdate::slotResetDialog()
{
    if (m_pPushButtonFinish)
        m_pPushButtonFinish->setEnabled(false);
    // A reset moves the value to one below the minimum, for example -1 for a range from 0 to 100,
    // so the bar shows no progress; the range stays.
    if (m_pProgressBar)
        m_pProgressBar->reset();
    retranslate();
    hide();
}

void CGuiDialogProgressBarSwUpdate::slotShowProgress(CAppProgressInformation progress)
{
    m_processType = progress.getProcessType();
    if (m_pProgressBar) {
        // The range must come before the value, because QProgressBar ignores a value outside its
        // range: with an old range of 0 to 10, a new value of 50 would be lost. Minimum and
        // maximum both 0 turn the bar into a busy indicator.
        m_pProgressBar->setRange(int(progress.getMinimum()), int(progress.getMaximum()));
        m_pProgressBar->setValue(int(progress.getValue()));
    }
    if (m_pTextDescription)
        m_pTextDescription->setText(progress.getText());
    if (isEndOfUpdate(m_processType)) {
        // The finished step is forgotten, so the stored type is 0 once an update has ended.
        m_processType = 0;
        if (m_pPushButtonFinish)
            m_pPushButtonFinish->setEnabled(true);
        setCursor(QCursor(Qt::ArrowCursor));
    }
    // The first report opens the window, and so does a later one after it was closed or reset.
    if (!isVisible())
        show();
}

// Disables the button however the window was closed, so that a reopened dialog waits for a final
// report again. Accepting the event hides the window; the object remains usable.
void CGuiDialogProgressBarSwUpdate::closeEvent(QCloseEvent* event)
{
    if (m_pPushButtonFinish)
        m_pPushButtonFinish->setEnabled(false);
    event->accept();
}
