/*
 * Turns one tab record into a finished tab in separate steps that share the builder's state.
 * buildWidgets starts a pending tab and collects its widgets; buildTab makes that tab the current
 * one, fills it from the record and places the widgets; connectTab wires it and getTab hands it
 * out. Until buildTab has run, the builder deletes what it made; afterwards it only watches the
 * tab.
 */
#include "Pkg_Ui/Pkg_UiTab/C_UiTabPageBuilder.h"

#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabDynamic/C_UiTabDynamic.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetCreator.h"
#include "Source_App/CAppStorageVisuDef.h"

#include <QStackedWidget>
#include <QTabWidget>

namespace {
// The page stack inside a tab widget (the pages that addTab puts there).
QWidget* tabPageStack(QTabWidget* tabWidget)
{
    if (!tabWidget)
        return nullptr;
    // This is the object name Qt itself gives the stack; if no such child is found, the tab is
    // made without a parent.
    return tabWidget->findChild<QStackedWidget*>(QStringLiteral("qt_tabwidget_stackedwidget"),
                                                 Qt::FindDirectChildrenOnly);
}
}

C_UiTabPageBuilder::C_UiTabPageBuilder() = default;

C_UiTabPageBuilder::C_UiTabPageBuilder(QObject* parent)
    : CGuiAbstractTabPageBuilder(parent)
{
}

C_UiTabPageBuilder::~C_UiTabPageBuilder()
{
    // Widgets go before their tab: deleting the tab first would delete them as children of its
    // page and leave dangling pointers in the list.
    deleteUnplacedWidgets();
    delete m_pPendingTab.data();
}

void C_UiTabPageBuilder::setTargetTabWidget(QTabWidget* tabWidget)
{
    m_pTargetTabWidget = tabWidget;
}

C_UiTabDynamic* C_UiTabPageBuilder::beginTab()
{
    QWidget* stack = tabPageStack(m_pTargetTabWidget);
    auto* tab = new C_UiTabDynamic(stack);
    // Hidden until its owner shows it, also when the stack is shown first.
    if (stack)
        tab->setVisible(false);
    tab->createLayout();
    return tab;
}

void C_UiTabPageBuilder::deleteUnplacedWidgets()
{
    qDeleteAll(m_widgets);
    m_widgets.clear();
}

CGuiAbstractWidget* C_UiTabPageBuilder::createWidget(CAppStorageWidget* storageWidget, QWidget* page)
{
    return CGuiWidgetCreator::createWidget(storageWidget, page);
}

void C_UiTabPageBuilder::buildWidgets(CAppStorageTab* storageTab)
{
    deleteUnplacedWidgets();
    delete m_pPendingTab.data();
    if (!storageTab)
        return;
    m_pPendingTab = beginTab();
    QWidget* page = m_pPendingTab->pageWidget();
    const int tabId = storageTab->getId();
    const int count = storageTab->getWidgetCount();
    for (int position = 0; position < count; ++position) {
        CGuiAbstractWidget* widget = createWidget(storageTab->getWidget(position), page);
        if (!widget)
            continue;
        // The number counts records, skipped ones too: if record 1 of three gives no widget, the
        // names end in 0 and 2, while placeWidgets numbers the widgets 0 and 1.
        widget->setObjectName(QStringLiteral("%1_dynamicWidget_%2").arg(tabId).arg(position));
        m_widgets.append(widget);
    }
}

void C_UiTabPageBuilder::buildTab(CAppStorageTab* storageTab)
{
    m_pTab.clear();
    if (!storageTab) {
        deleteUnplacedWidgets();
        delete m_pPendingTab.data();
        return;
    }
    m_pTab = m_pPendingTab ? m_pPendingTab.data() : beginTab();
    // Without this the next buildWidgets would delete the tab just handed over.
    m_pPendingTab.clear();
    m_pTab->setTitleKey(storageTab->getTitle());
    // The identifier must be set before placeWidgets and generateRequestLists, which both read it.
    m_pTab->setTabId(storageTab->getId());
    m_pTab->setDescription(storageTab->getDescription());
    m_pTab->setUserRole(storageTab->getUserRole());
    m_pTab->setReadAccessFlags(static_cast<quint16>(storageTab->getAccessFlagsRead()));
    m_pTab->setWriteAccessFlags(static_cast<quint16>(storageTab->getAccessFlagsWrite()));
    m_pTab->setAppStorageTab(storageTab);
    const QList<CGuiAbstractWidget*> widgets = m_widgets;
    m_widgets.clear();
    m_pTab->placeWidgets(widgets);
    m_pTab->generateRequestLists();
}

void C_UiTabPageBuilder::connectTab()
{
    if (m_pTab)
        m_pTab->connectWidgets();
}

QObject* C_UiTabPageBuilder::getTab()
{
    return m_pTab.data();
}
