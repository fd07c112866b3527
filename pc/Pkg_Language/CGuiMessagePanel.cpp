/*
 * Turns each incoming list of device messages into an icon, a catalogue text and, where due, an
 * opened detail window. slotShowDeviceMessage drives this: it picks the most important message,
 * compares it with that of the stored list, refreshes the labels and hands the message to
 * openDetails, which decides by the set of occurrences already handled. The stored list also
 * decides whether the pointer changes and whether a click emits the request for the message tab.
 * Clearing the panel empties that list but not the set, so a message that comes again with the
 * same time stamp does not reopen the window.
 */
#include "Pkg_Language/CGuiMessagePanel.h"

#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/GuiResources.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPixmap>
#include <QVariant>

namespace {

// CComMessage types.
constexpr int kTypeWarning = 1;
constexpr int kTypeAlarm = 2;
constexpr int kTypeInformation = 3;

// An empty name for an unknown type tells slotShowDeviceMessage to leave the current icon alone.
QString pictureOfType(int type)
{
    switch (type) {
    case kTypeAlarm: return QStringLiteral("MessageIconErrorLarge.png");
    case kTypeWarning: return QStringLiteral("MessageIconWarningLarge.png");
    case kTypeInformation: return QStringLiteral("MessageIconInfoLarge.png");
    default: return QString();
    }
}

bool sameTimeStamp(const CComTim96& a, const CComTim96& b)
{
    return a.seconds == b.seconds && a.microseconds == b.microseconds;
}

// One occurrence of a message: its number and the time it came.
QString occurrence(const CComMessage& message)
{
    const CComTim96 at = message.getTimeStamp();
    return QStringLiteral("%1@%2.%3")
        .arg(quint32(message.getMessageId()))
        .arg(at.seconds)
        .arg(at.microseconds);
}

} // namespace

CGuiMessagePanel::CGuiMessagePanel(QWidget* parent) : QWidget(parent)
{
    guiInitResources();
    m_pHorizontalLayout = new QHBoxLayout(this);
    m_pHorizontalLayout->setObjectName(QStringLiteral("m_pHorizontalLayout"));
    m_pHorizontalLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);

    m_pLabelLeftPicture = new QLabel(this);
    m_pLabelLeftPicture->setObjectName(QStringLiteral("m_pLabelLeftPicture"));
    m_pLabelLeftPicture->setFixedSize(kIconSize, kIconSize);
    m_pLabelLeftPicture->setAutoFillBackground(false);
    m_pLabelLeftPicture->setScaledContents(true);

    m_pLabelMessageText = new QLabel(this);
    m_pLabelMessageText->setObjectName(QStringLiteral("m_pLabelMessageText"));
    m_pLabelMessageText->setProperty("QLabelTextWhite", true);
    m_pLabelMessageText->setFixedHeight(kIconSize);
    m_pLabelMessageText->setWordWrap(true);
    m_pLabelMessageText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pLabelMessageText->setFocusPolicy(Qt::NoFocus);
    m_pLabelMessageText->setScaledContents(true);

    m_pHorizontalLayout->addWidget(m_pLabelLeftPicture);
    m_pHorizontalLayout->addWidget(m_pLabelMessageText);
    setMinimumWidth(kMinimumWidth);
    // Needs both labels, which it fills at once; the dialog is not touched and may come later.
    clearMessage();
    // The qualified call shows the panel itself; the override of this class would only switch the
    // two labels.
    QWidget::setVisible(true);

    m_pDialogMessage = new CGuiDialogMessage(this);
    // It opens by itself: it blocks no window and takes no activation, so
    // a click or key meant for the main window reaches it.
    m_pDialogMessage->setWindowModality(Qt::NonModal);
    m_pDialogMessage->setAttribute(Qt::WA_ShowWithoutActivating);
    m_pDialogMessage->setVisible(false);
    connect(m_pDialogMessage.data(), &CGuiDialogMessage::signalRequestShowAllMessages, this,
            &CGuiMessagePanel::signalRequestShowMessageTab);
}

CGuiMessagePanel::~CGuiMessagePanel() = default;

void CGuiMessagePanel::clearMessage()
{
    m_pLabelLeftPicture->setPixmap(QPixmap(GUI_PIXMAP_FOLDER + QStringLiteral("blank.png")));
    m_pLabelMessageText->setText(CGuiTextHandler::getInstance()->getText(QStringLiteral("TOOL_EMPTY_STRING")));
    m_messages.clear();
}

CAppStorageDevMsg CGuiMessagePanel::getDevMsgTexts(const CComMessage& message)
{
    // The entry is returned by value, so filling in the placeholders leaves the catalogue's text
    // intact for the next message. With module 7 and additional information 12, "Axis %2 stopped,
    // value %3%1" becomes "Axis 7 stopped, value 12".
    CAppStorageDevMsg entry = CGuiTextHandler::getInstance()->getDevMsg(message.getMessageId());
    QString text = entry.getText();
    text.remove(QStringLiteral("%1"));
    text.replace(QStringLiteral("%2"), QString::number(quint32(message.getModuleId())));
    text.replace(QStringLiteral("%3"), QString::number(quint32(message.getAdditionalInfo())));
    entry.setText(text);
    return entry;
}

void CGuiMessagePanel::slotShowDeviceMessage(CComMessageList messages)
{
    if (messages.count() > 0) {
        const CComMessage shown = messages.getMostImportantMessage();
        const QString picture = pictureOfType(shown.getMessageType());
        if (!picture.isEmpty())
            m_pLabelLeftPicture->setPixmap(QPixmap(GUI_PIXMAP_FOLDER + picture));
        // Must be read before m_messages takes the new list at the end, otherwise the message
        // would be compared with itself and the text would never change.
        const CComMessage before = m_messages.getMostImportantMessage();
        const bool alreadyShown = before.getMessageId() == shown.getMessageId() &&
                                  sameTimeStamp(before.getTimeStamp(), shown.getTimeStamp());
        if (!alreadyShown)
            m_pLabelMessageText->setText(getDevMsgTexts(shown).getText());
        // Called for every list that is not empty, also when the text stays, so that an occurrence
        // held back by another dialog gets its next chance.
        openDetails(shown);
    }
    m_messages = messages;
}

void CGuiMessagePanel::openDetails(const CComMessage& message)
{
    const QString key = occurrence(message);
    if (m_detailsOpened.contains(key) || !m_pDialogMessage)
        return;
    if (!m_messageBoxesEnabled) {
        m_detailsOpened.insert(key); // came while boxes are off: not opened later
        return;
    }
    // The key is not inserted on this path, which is what lets a later list try again.
    if (anotherBoxStands())
        return; // a later list opens it
    m_detailsOpened.insert(key);
    m_pDialogMessage->setMessage(message);
    m_pDialogMessage->setVisible(true);
}

bool CGuiMessagePanel::anotherBoxStands() const
{
    // Catches a modal window of any class; the loop below adds visible dialogs that are not modal.
    // The panel's own dialog is left out, so a newer message can refill it while it is open.
    if (QApplication::activeModalWidget())
        return true;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget* window : windows) {
        if (window != m_pDialogMessage && window->isVisible() && qobject_cast<const QDialog*>(window))
            return true;
    }
    return false;
}

void CGuiMessagePanel::slotDisableMessageBoxes() { m_messageBoxesEnabled = false; }

void CGuiMessagePanel::slotEnableMessageBoxes() { m_messageBoxesEnabled = true; }

void CGuiMessagePanel::setVisible(bool visible)
{
    m_pLabelLeftPicture->setVisible(visible);
    m_pLabelMessageText->setVisible(visible);
    m_contentVisible = visible;
}

bool CGuiMessagePanel::event(QEvent* event)
{
    // The cursor is chosen only when the pointer enters, from the list and visibility of that
    // moment. The event still goes on to QWidget.
    if (event->type() == QEvent::Enter) {
        if (m_messages.count() > 0 && m_contentVisible)
            setCursor(Qt::PointingHandCursor);
    } else if (event->type() == QEvent::Leave) {
        setCursor(Qt::ArrowCursor);
    }
    return QWidget::event(event);
}

// Any mouse button counts. The base handler is not called, so the press stays accepted and does
// not travel on to the parent widget.
void CGuiMessagePanel::mousePressEvent(QMouseEvent*)
{
    if (m_messages.count() > 0)
        emit signalRequestShowMessageTab();
}
