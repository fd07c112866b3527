/*
 * Adds a reset action to the shared message table: a click on the button empties the table, and
 * the button's enabled state follows the two input-widget methods. One helper sets the button
 * texts, at construction and again after each retranslation.
 */
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticPendingMessages.h"

#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QPushButton>
#include <QToolButton>

C_UiTabStaticPendingMessages::C_UiTabStaticPendingMessages(QWidget* parent)
    : CGuiAbstractTabStaticMessage(parent)
{
    // String-based connections are resolved at run time and return false when a signature does not
    // match, hence the check. Directly connected slots run in connection order, so the clearing
    // comes after whatever the base constructor connected to the same click.
    if (!connect(m_pButton, SIGNAL(clicked()), this, SLOT(slotResetButtonActivation())))
        CMessageHandler::getInstance()->handleException(
            CException(QStringLiteral("Pkg_Ui\\Pkg_UiTab\\Pkg_UiTabStatic\\C_UiTabStaticPendingMessages"),
                       QStringLiteral("C_UiTabStaticPendingMessages"), __LINE__, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION,
                       QString()),
            nullptr, "", 3, true);
    setDescription(QStringLiteral("Pending messages on device"));
    setTitleKey(QStringLiteral("TOOL_PENDING_MESSAGES_TAB_TITLE"));
    m_pButton->setEnabled(false);
    setButtonTexts();
}

C_UiTabStaticPendingMessages::~C_UiTabStaticPendingMessages() = default;

void C_UiTabStaticPendingMessages::setButtonTexts()
{
    CGuiTextHandler* texts = CGuiTextHandler::getInstance();
    m_pButton->setText(texts->getText(QStringLiteral("TOOL_MESSAGE_HANDLING_RESET")));
    m_pStoreButton->setText(texts->getText(QStringLiteral("LABEL_SAVE")));
}

void C_UiTabStaticPendingMessages::disableInputWidgets()
{
    if (m_pButton)
        m_pButton->setEnabled(false);
}

void C_UiTabStaticPendingMessages::enableInputWidgets()
{
    if (m_pButton)
        m_pButton->setEnabled(true);
}

void C_UiTabStaticPendingMessages::slotRetranslate()
{
    CGuiAbstractTabStaticMessage::slotRetranslate();
    setButtonTexts();
}

void C_UiTabStaticPendingMessages::slotResetButtonActivation()
{
    clearTable();
}
