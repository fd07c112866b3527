/*
 * Asks for the device's message history whenever the tab is shown while enabled and supplies the
 * tab's own texts; the buttons and the request signal come from the base class.
 */
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticMessageHistory.h"

#include "Source_Gui/CGuiTextHandler.h"

#include <QPushButton>
#include <QToolButton>

C_UiTabStaticMessageHistory::C_UiTabStaticMessageHistory(QWidget* parent)
    : CGuiAbstractTabStaticMessage(parent)
{
    setDescription(QStringLiteral("Message history on device"));
    setTitleKey(QStringLiteral("TOOL_MESSAGE_HISTORY_TAB_TITLE"));
    // Virtual calls do not reach further derived classes during construction, so the qualified
    // name states which version runs here.
    C_UiTabStaticMessageHistory::slotRetranslate();
}

C_UiTabStaticMessageHistory::~C_UiTabStaticMessageHistory() = default;

void C_UiTabStaticMessageHistory::slotRetranslate()
{
    CGuiAbstractTabStaticMessage::slotRetranslate();
    CGuiTextHandler* texts = CGuiTextHandler::getInstance();
    m_pButton->setText(texts->getText(QStringLiteral("TOOL_MESSAGE_HANDLING_REFRESH")));
    m_pStoreButton->setText(texts->getText(QStringLiteral("LABEL_SAVE")));
}

void C_UiTabStaticMessageHistory::showEvent(QShowEvent*)
{
    if (isEnabled())
        emit signalStaticTabButtonAction();
}
