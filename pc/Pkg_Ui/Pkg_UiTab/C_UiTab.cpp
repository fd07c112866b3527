#include "Pkg_Ui/Pkg_UiTab/C_UiTab.h"

#include "Source_Gui/CGuiTextHandler.h"

#include <QEvent>

C_UiTab::C_UiTab(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

C_UiTab::~C_UiTab() = default;

CAppStorageTab* C_UiTab::getAppStorageTab() const
{
    return m_pAppStorageTab;
}

void C_UiTab::setAppStorageTab(CAppStorageTab* storageTab)
{
    m_pAppStorageTab = storageTab;
}

void C_UiTab::activate() {}

void C_UiTab::disableInputWidgets() {}

void C_UiTab::enableInputWidgets() {}

void C_UiTab::setInputsLocked(bool) {}

void C_UiTab::setTitleKey(const QString& key)
{
    m_titleKey = key;
    m_title = CGuiTextHandler::getInstance()->getText(m_titleKey);
}

void C_UiTab::setWriteAccess(bool grant)
{
    if (grant == m_writeAccess)
        return;
    m_writeAccess = grant;
    if (!grant)
        disableInputWidgets();
    else if (m_inputEnabled)
        enableInputWidgets();
}

void C_UiTab::slotRetranslate()
{
    m_title = CGuiTextHandler::getInstance()->getText(m_titleKey);
}

bool C_UiTab::event(QEvent* event)
{
    // Here rather than in showEvent and hideEvent, which derived tabs
    // replace. Updates come back before the tab is painted.
    const bool shown = event->type() == QEvent::Show && !event->spontaneous();
    const bool hidden = event->type() == QEvent::Hide && !event->spontaneous();
    if (shown)
        setUpdatesEnabled(true);
    const bool handled = QWidget::event(event);
    if (hidden)
        holdUpdatesWhileHidden();
    return handled;
}

void C_UiTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
}

void C_UiTab::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
}

void C_UiTab::holdUpdatesWhileHidden()
{
    // A tab widget's page stack switches updates off and on again over all
    // its pages and their widgets at every change of the current tab; a page
    // that has switched its own off is passed over with all its widgets.
    if (isHidden())
        setUpdatesEnabled(false);
}
