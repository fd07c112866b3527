#include "Pkg_Ui/Pkg_UiTab/C_UiTabPageBuilder.h"

#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabDynamic/C_UiTabDynamic.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetCreator.h"
#include "Source_App/CAppStorageVisuDef.h"

C_UiTabPageBuilder::C_UiTabPageBuilder() = default;

C_UiTabPageBuilder::C_UiTabPageBuilder(QObject* parent)
    : CGuiAbstractTabPageBuilder(parent)
{
}

C_UiTabPageBuilder::~C_UiTabPageBuilder()
{
    deleteUnplacedWidgets();
}

void C_UiTabPageBuilder::deleteUnplacedWidgets()
{
    qDeleteAll(m_widgets);
    m_widgets.clear();
}

CGuiAbstractWidget* C_UiTabPageBuilder::createWidget(CAppStorageWidget* storageWidget)
{
    return CGuiWidgetCreator::createWidget(storageWidget);
}

void C_UiTabPageBuilder::buildWidgets(CAppStorageTab* storageTab)
{
    deleteUnplacedWidgets();
    if (!storageTab)
        return;
    const int tabId = storageTab->getId();
    const int count = storageTab->getWidgetCount();
    for (int position = 0; position < count; ++position) {
        CGuiAbstractWidget* widget = createWidget(storageTab->getWidget(position));
        if (!widget)
            continue;
        widget->setObjectName(QStringLiteral("%1_dynamicWidget_%2").arg(tabId).arg(position));
        m_widgets.append(widget);
    }
}

void C_UiTabPageBuilder::buildTab(CAppStorageTab* storageTab)
{
    m_pTab.clear();
    if (!storageTab)
        return;
    m_pTab = new C_UiTabDynamic(nullptr);
    m_pTab->setTitleKey(storageTab->getTitle());
    m_pTab->setTabId(storageTab->getId());
    m_pTab->setDescription(storageTab->getDescription());
    m_pTab->setUserRole(storageTab->getUserRole());
    m_pTab->setReadAccessFlags(static_cast<quint16>(storageTab->getAccessFlagsRead()));
    m_pTab->setWriteAccessFlags(static_cast<quint16>(storageTab->getAccessFlagsWrite()));
    m_pTab->setAppStorageTab(storageTab);
    m_pTab->createLayout();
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
