// C_UiTabPageBuilder: builds a generated tab (C_UiTabDynamic) from one tab
// record of the visualisation definition, in the steps the tab creator
// calls: buildWidgets (one widget per record through the widget factory,
// named "<tab id>_dynamicWidget_<record position>"; a record the factory
// makes nothing for is skipped), buildTab (a new tab without parent with
// the record's title key, identifier, description, user-role word, both
// access masks and the record itself; its page, the widgets placed in rows
// and its request lists), connectTab (the tab wires its widgets), getTab.
//
// One builder serves any number of tabs one after the other; each buildTab
// starts a new tab and leaves the previous one to its new owner (the main
// window). The builder owns neither the tab nor the widgets once placed;
// widgets it built but never placed die with it. GUI thread only.
#pragma once

#include "Source_Gui/CGuiAbstractTabPageBuilder.h"

#include <QList>
#include <QPointer>

class C_UiTabDynamic;
class CAppStorageWidget;
class CGuiAbstractWidget;

class C_UiTabPageBuilder : public CGuiAbstractTabPageBuilder
{
    Q_OBJECT
public:
    C_UiTabPageBuilder();
    explicit C_UiTabPageBuilder(QObject* parent);
    ~C_UiTabPageBuilder() override;

    // A null record builds no tab (getTab then gives null).
    void buildTab(CAppStorageTab* storageTab) override;
    void buildWidgets(CAppStorageTab* storageTab) override;
    void connectTab() override;
    // The tab built last (a C_UiTabDynamic), or null.
    QObject* getTab() override;

protected:
    // The widget of one record: the widget factory's; null for none.
    virtual CGuiAbstractWidget* createWidget(CAppStorageWidget* storageWidget);

private:
    void deleteUnplacedWidgets();

    QPointer<C_UiTabDynamic> m_pTab;
    QList<CGuiAbstractWidget*> m_widgets;
};
