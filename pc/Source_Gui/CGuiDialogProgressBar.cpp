/*
 * Builds a progress dialog from a designed form, at construction or at the first value, and sets
 * its text, buttons and cursor from each value it is given. slotShowProgress is the centre: it
 * builds if needed, shows the window, then compares the value with the bar's range. The widget
 * pointers are null until initGuiComponents has run, so the setters test them first. The wish for
 * a Cancel button is kept in a flag and therefore survives until the widgets exist.
 */
#include "Source_Gui/CGuiDialogProgressBar.h"

#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/GuiErrorRaise.h"

#include <ui_CGuiDialogProgressBar.h>

#include <QBrush>
#include <QCloseEvent>
#include <QColor>
#include <QCursor>
#include <QLinearGradient>
#include <QPalette>

namespace {

const QString kSourceFile = QStringLiteral("Source_Gui\\CGuiDialogProgressBar");

QString text(const char* key) { return CGuiTextHandler::getInstance()->getText(QLatin1String(key)); }

// The filled chunk: a red gradient in every colour group.
void paintChunk(QProgressBar* bar)
{
    // The gradient runs down 100 units from dark to light red; halfway, at 50, red is about (163 +
    // 244) / 2 = 203. A bar lower than 100 pixels shows only the upper, darker part.
    QLinearGradient gradient(0, 0, 0, 100);
    gradient.setColorAt(0, QColor(163, 0, 2, 255));
    gradient.setColorAt(1, QColor(244, 55, 58, 255));
    const QBrush brush(gradient);
    QPalette palette = bar->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Highlight, brush);
    bar->setPalette(palette);
}

} // namespace

CGuiDialogProgressBar::CGuiDialogProgressBar(QWidget* parent, bool build) : QDialog(parent, Qt::WindowFlags())
{
    if (parent)
        setGeometry(kX, kY, kWidth, kHeight);
    // Equal minimum and maximum sizes keep later geometry calls from resizing the window.
    setFixedSize(kWidth, kHeight);
    if (build)
        initGuiComponents();
}

// The widgets go with the window.
CGuiDialogProgressBar::~CGuiDialogProgressBar() = default;

void CGuiDialogProgressBar::initGuiComponents()
{
    // A second setupUi would add a second set of widgets, so the flag ends repeated calls here.
    if (m_initialized)
        return;
    m_pUi = std::make_unique<Ui::CGuiDialogProgressBar_ui>();
    m_pUi->setupUi(this);
    m_pFrameWidget = m_pUi->m_pFrameWidget;
    m_pTextDescription = m_pUi->m_pTextDescription;
    m_pProgressBar = m_pUi->m_pProgressBar;
    m_pPushButtonFinish = m_pUi->m_pPushButtonFinish;
    m_pPushButtonCancel = m_pUi->m_pPushButtonCancel;
    m_pLayoutButtons = m_pUi->m_pLayoutButtons;
    m_pLayoutFrame = m_pUi->m_pLayoutFrame;
    m_pLayoutDialog = m_pUi->m_pLayoutDialog;

    setWindowFlags(Qt::WindowFlags(kFlagsBuilt));
    setWindowModality(Qt::ApplicationModal);
    // The style sheet selects the bar by its class and property alone.
    m_pProgressBar->setObjectName(QString());
    paintChunk(m_pProgressBar);
    m_pPushButtonCancel->setText(text("TOOL_BUTTON_CANCEL"));
    // Applies what setButtonEnabled stored before the widgets existed.
    m_pPushButtonCancel->setEnabled(m_cancelEnabled);
    m_pPushButtonCancel->setVisible(m_cancelEnabled);
    // Set before retranslate, which returns at once while the flag is false and would leave the
    // texts unset.
    m_initialized = true;

    connectSignalsToSlots();
    retranslate();
    setCursor(Qt::WaitCursor);
}

void CGuiDialogProgressBar::connectSignalsToSlots()
{
    if (!connect(m_pPushButtonFinish.data(), &QPushButton::clicked, this,
                 &CGuiDialogProgressBar::closeProgressBarDialog))
        guiReportError(kSourceFile, QStringLiteral("connectSignalsToSlots"), kLineConnectFinish,
                       TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
    if (!connect(m_pPushButtonCancel.data(), &QPushButton::clicked, this, &CGuiDialogProgressBar::signalCancelClicked))
        guiReportError(kSourceFile, QStringLiteral("connectSignalsToSlots"), kLineConnectCancel,
                       TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
}

void CGuiDialogProgressBar::retranslate()
{
    if (!m_initialized)
        return;
    setWindowTitle(text("TOOL_WINDOW_TITLE_SW_UPDATE"));
    m_pPushButtonFinish->setText(text("TOOL_COMMON_FINISH"));
    m_pTextDescription->setText(text("TOOL_EMPTY_STRING"));
}

void CGuiDialogProgressBar::setButtonEnabled(bool enabled)
{
    if (enabled == m_cancelEnabled)
        return;
    // Stored even without a button, so that initGuiComponents can apply it later.
    m_cancelEnabled = enabled;
    if (m_pPushButtonCancel) {
        m_pPushButtonCancel->setEnabled(enabled);
        m_pPushButtonCancel->setVisible(enabled);
    }
}

void CGuiDialogProgressBar::setMinimum(qint32 minimum)
{
    // Before the widgets are built the value is dropped, not kept; set a range only after
    // initGuiComponents. The same holds for the maximum and the texts.
    if (m_pProgressBar)
        m_pProgressBar->setMinimum(minimum);
}

void CGuiDialogProgressBar::setMaximum(qint32 maximum)
{
    if (m_pProgressBar)
        m_pProgressBar->setMaximum(maximum);
}

void CGuiDialogProgressBar::setText(const QString& description)
{
    if (m_pTextDescription)
        m_pTextDescription->setText(description);
}

void CGuiDialogProgressBar::setButtonText(const QString& buttonText)
{
    if (m_pPushButtonFinish)
        m_pPushButtonFinish->setText(buttonText);
}

void CGuiDialogProgressBar::setTitle(const QString& title) { setWindowTitle(title); }

void CGuiDialogProgressBar::closeProgressBarDialog()
{
    // Sent first: a directly connected owner runs its slot before the buttons are disabled and the
    // window closes.
    emit signalFinishedClicked();
    if (m_pPushButtonFinish)
        m_pPushButtonFinish->setEnabled(false);
    if (m_pPushButtonCancel)
        m_pPushButtonCancel->setEnabled(false);
    close();
}

void CGuiDialogProgressBar::slotShowProgress(qint32 value)
{
    // Everything below uses the widgets without a null test and relies on this call.
    initGuiComponents();
    // Flags set on a shown window take it down and put it up anew: only
    // when they change (each poll's value would else make the window blink
    // and lose the focus it was just given).
    if (windowFlags() != Qt::WindowFlags(kFlagsShown))
        setWindowFlags(Qt::WindowFlags(kFlagsShown));
    // A modality change has no effect on a window already visible, so it is set only while hidden.
    if (!isVisible())
        setWindowModality(Qt::ApplicationModal);
    // With the fixed size in force, only the parent's position takes effect.
    if (QWidget* parent = parentWidget())
        setGeometry(parent->geometry());
    raise();
    // Needed after a flag change too, since setWindowFlags hides the window.
    show();

    // Both ends belong to the range. With 0 to 100, 40 is a running value, 100 the end, and 101 or
    // -1 an error; on an error the bar keeps its last value.
    if (value < m_pProgressBar->minimum() || value > m_pProgressBar->maximum()) {
        m_pTextDescription->setText(text("TOOL_COMMON_ERROR"));
        m_pPushButtonFinish->setEnabled(true);
        // -1 is the owner's end of a failed run, not a program error.
        if (value != -1)
            guiReportError(kSourceFile, QStringLiteral("slotShowProgress"), kLineOutOfRange,
                           TOOL_ERROR_GUI_UNEXPECTED_VALUE,
                           QStringLiteral("Value for progress bar out of range: ") + QString::number(value));
    } else if (value == m_pProgressBar->maximum()) {
        m_pProgressBar->setValue(value);
        m_pTextDescription->setText(text("TOOL_PROCESS_TYPE_FINISHED"));
        m_pPushButtonFinish->setEnabled(true);
    } else {
        m_pTextDescription->setText(text("TOOL_PROCESS_TYPE_WAITING"));
        m_pProgressBar->setValue(value);
        m_pPushButtonFinish->setEnabled(false);
    }

    // Finish is enabled exactly when the run has ended, so its state decides the cursor and
    // Cancel.
    const bool finishEnabled = m_pPushButtonFinish->isEnabled();
    if (finishEnabled)
        setCursor(Qt::ArrowCursor);
    // Cancel is the opposite of Finish: usable during the run, disabled after its end. Out of use,
    // it is left alone.
    if (m_cancelEnabled)
        m_pPushButtonCancel->setEnabled(!finishEnabled);
}

void CGuiDialogProgressBar::slotResetDialog()
{
    if (m_pPushButtonFinish)
        m_pPushButtonFinish->setEnabled(false);
    retranslate();
    // Hiding sends no close event, so closeEvent does not run here.
    hide();
}

void CGuiDialogProgressBar::closeEvent(QCloseEvent* event)
{
    // Also reached when the window is closed without Finish; no signal is sent then, so the owner
    // learns nothing from this handler.
    if (m_pPushButtonFinish)
        m_pPushButtonFinish->setEnabled(false);
    if (m_pPushButtonCancel)
        m_pPushButtonCancel->setEnabled(false);
    event->accept();
}
