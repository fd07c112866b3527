/*
 * Keeps a tab's title key beside its translation, so that a language change can look the title up
 * again, and turns write-access changes into calls of the input hooks.
 */
#include "standins/gui/C_UiTab.h"

#include "Source_Gui/CGuiTextHandler.h"

C_UiTab::C_UiTab(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

C_UiTab::~C_UiTab() = default;

void C_UiTab::setTitleKey(const QString& key)
{
    m_titleKey = key;
    m_title = CGuiTextHandler::getInstance()->getText(key);
}

void C_UiTab::setWriteAccess(bool grant)
{
    // Repeated grants stop here, so the hooks run only on a change.
    if (grant == m_writeAccessFlag)
        return;
    m_writeAccessFlag = grant;
    if (!grant)
        disableInputWidgets();
    else if (m_inputEnabled)
        enableInputWidgets();
}

void C_UiTab::slotRetranslate()
{
    if (!m_titleKey.isNull())
        m_title = CGuiTextHandler::getInstance()->getText(m_titleKey);
}

C_UiTabStatic::C_UiTabStatic(QWidget* parent) : C_UiTab(parent) { m_kind = kKindStatic; }
