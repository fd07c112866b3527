/*
 * Shows one message in a modal window: its id, its type with an icon, and four tabs for
 * description, effect, reason and solution. The constructor sets up the form and the fixed texts;
 * setMessage() then fills in what changes from message to message. The buttons only hide the
 * window, so one object can serve many messages: call setMessage() again, then show it.
 */
#include "Pkg_Language/CGuiDialogMessage.h"

#include "Pkg_Language/CGuiMessagePanel.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/GuiResources.h"

#include <ui_CGuiDialogMessage.h>

#include <QPixmap>

namespace {

QString text(const char* key) { return CGuiTextHandler::getInstance()->getText(QLatin1String(key)); }

// Ties a message type to its title and icon. The title is kept as a key and looked up at each use,
// so it follows the text handler's current texts.
struct MessageTypeLook {
    int type;
    const char* titleKey;
    const char* picture;
};

// Searched by the type value and not by position, so the order of the rows does not matter, but
// each type may appear only once.
constexpr MessageTypeLook kTypeLooks[] = {
    {2, "TOOL_COMMON_ALARM", "MessageIconErrorMiddle.png"},
    {1, "TOOL_COMMON_WARNING", "MessageIconWarningMiddle.png"},
    {3, "TOOL_COMMON_INFORMATION", "MessageIconInfoMiddle.png"},
};

} // namespace

CGuiDialogMessage::CGuiDialogMessage(QWidget* parent)
    : QDialog(parent), m_pUi(std::make_unique<Ui::CGuiDialogMessage_ui>())
{
    guiInitResources();
    // Creates the widgets as children of the dialog; the pointers copied below are valid only
    // after this call.
    m_pUi->setupUi(this);
    setWindowFlags(Qt::WindowFlags(kWindowFlags));
    setWindowModality(Qt::ApplicationModal);

    m_pTabWidget = m_pUi->m_pTabWidget;
    m_pFrameWidget = m_pUi->m_pFrameWidget;
    m_pLabelIdCaption = m_pUi->m_pLabelIdCaption;
    m_pLabelTypeCaption = m_pUi->m_pLabelTypeCaption;
    m_pLabelIdValue = m_pUi->m_pLabelIdValue;
    m_pLabelTypeValue = m_pUi->m_pLabelTypeValue;
    labelTextError = m_pUi->labelTextError;
    labelTextEffect = m_pUi->labelTextEffect;
    labelTextReason = m_pUi->labelTextReason;
    labelTextSolution = m_pUi->labelTextSolution;
    m_pLabelIcon = m_pUi->m_pLabelIcon;
    m_pScrollAreaDescription = m_pUi->m_pScrollAreaDescription;
    m_pScrollAreaEffect = m_pUi->m_pScrollAreaEffect;
    m_pScrollAreaReason = m_pUi->m_pScrollAreaReason;
    m_pScrollAreaSolution = m_pUi->m_pScrollAreaSolution;
    m_pButtonShowAllMessages = m_pUi->m_pButtonShowAllMessages;
    m_pButtonOK = m_pUi->m_pButtonOK;
    m_pLayoutFrame = m_pUi->m_pLayoutFrame;
    m_pLayoutDialog = m_pUi->m_pLayoutDialog;
    m_pLayoutButtons = m_pUi->m_pLayoutButtons;
    m_pLayoutType = m_pUi->m_pLayoutType;
    m_pLayoutId = m_pUi->m_pLayoutId;
    m_pLayoutCaptions = m_pUi->m_pLayoutCaptions;
    m_pLayoutHeader = m_pUi->m_pLayoutHeader;

    for (QLabel* label : {labelTextError.data(), labelTextEffect.data(), labelTextReason.data(),
                          labelTextSolution.data()})
        label->setContentsMargins(kLabelMargin, kLabelMargin, kLabelMargin, kLabelMargin);
    // Each tab is found by its page and not by a number, so the pages can change places in the
    // form. The tab titles are set here only; retranslate() does not cover them.
    m_pTabWidget->setTabText(m_pTabWidget->indexOf(m_pScrollAreaDescription),
                             text("TOOL_MESSAGE_HANDLING_DESCRIPTION"));
    m_pTabWidget->setTabText(m_pTabWidget->indexOf(m_pScrollAreaEffect), text("TOOL_MESSAGE_HANDLING_EFFECT"));
    m_pTabWidget->setTabText(m_pTabWidget->indexOf(m_pScrollAreaReason), text("TOOL_MESSAGE_HANDLING_REASON"));
    m_pTabWidget->setTabText(m_pTabWidget->indexOf(m_pScrollAreaSolution), text("TOOL_MESSAGE_HANDLING_SOLUTION"));

    retranslate();
    connectSignalsToSlots();
}

CGuiDialogMessage::~CGuiDialogMessage() = default;

void CGuiDialogMessage::retranslate()
{
    m_pLabelIdCaption->setText(text("TOOL_MESSAGE_HANDLING_ID"));
    m_pLabelTypeCaption->setText(text("TOOL_MESSAGE_HANDLING_TYPE"));
    m_pButtonOK->setText(text("TOOL_BUTTON_OK"));
    m_pButtonShowAllMessages->setText(text("TOOL_BUTTON_SHOW_ALL_MESSAGES"));
}

// Qt runs the slots of a signal in the order they were connected, so the order of the calls below
// is part of the behaviour.
void CGuiDialogMessage::connectSignalsToSlots()
{
    // Hiding comes first: whoever takes the request finds the window hidden.
    connect(m_pButtonOK.data(), &QPushButton::clicked, this, &QDialog::hide);
    connect(m_pButtonShowAllMessages.data(), &QPushButton::clicked, this, &QDialog::hide);
    connect(m_pButtonShowAllMessages.data(), &QPushButton::clicked, this,
            &CGuiDialogMessage::signalRequestShowAllMessages);
}

// Replaces every value of the message shown before, so nothing of it remains. It does not show the
// window; that is left to the caller.
void CGuiDialogMessage::setMessage(const CComMessage& message)
{
    // The id is shown as an unsigned 32-bit number: a value of -1 would read 4294967295.
    m_pLabelIdValue->setText(QString::number(quint32(message.getMessageId())));

    const MessageTypeLook* look = nullptr;
    // look stays null for a type that the table does not list.
    for (const MessageTypeLook& candidate : kTypeLooks) {
        if (candidate.type == message.getMessageType())
            look = &candidate;
    }
    if (look) {
        m_pLabelTypeValue->setText(text(look->titleKey));
        m_pLabelIcon->setPixmap(QPixmap(GUI_PIXMAP_FOLDER + QLatin1String(look->picture)));
    } else {
        // No type: neither a title nor the icon of the message before.
        m_pLabelTypeValue->clear();
        m_pLabelIcon->clear();
    }

    const CAppStorageDevMsg entry = CGuiMessagePanel::getDevMsgTexts(message);
    labelTextError->setText(entry.getText());
    labelTextEffect->setText(entry.getEffect());
    labelTextReason->setText(entry.getReason());
    // Each solution ends with a line break, so "A" and "B" become two lines and a last empty one.
    // An empty list gives an empty text, which clears the label.
    QString solutions;
    for (const QString& line : entry.getSolutions())
        solutions += line + QLatin1Char('\n');
    labelTextSolution->setText(solutions);
}
