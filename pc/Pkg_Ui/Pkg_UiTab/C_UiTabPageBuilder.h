// C_UiTabPageBuilder: builds a generated tab (C_UiTabDynamic) from one tab
// record of the visualisation definition, in the steps the tab creator
// calls: buildWidgets (one widget per record through the widget factory,
// named "<tab id>_dynamicWidget_<record position>"; a record the factory
// makes nothing for is skipped), buildTab (a new tab without parent with
// the record's title key, identifier, description, user-role word, both
// access masks and the record itself; its page, the widgets placed in rows
// and its request lists), connectTab (the tab wires its widgets), getTab.
//
// The tab is made in buildWidgets already, so that each widget is created
// on the page it stays on: a widget moved to another parent afterwards
// takes its style pass again, with all its children. With a target set
// (setTargetTabWidget), the tab is made inside that tab widget's page
// stack, so that adding it to the tab widget moves nothing. Without a
// target it has no parent.
//
// One builder serves any number of tabs one after the other; each buildTab
// finishes the tab begun and leaves it to its new owner (the main window).
// The builder owns neither the tab nor the widgets once placed; a tab begun
// but never finished (and with it its widgets) dies with the builder.
// GUI thread only.
#pragma once

#include "Source_Gui/CGuiAbstractTabPageBuilder.h"

#include <QList>
#include <QPointer>

class C_UiTabDynamic;
class CAppStorageWidget;
class CGuiAbstractWidget;
class QTabWidget;
class QWidget;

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
    // Where the next tabs go (null: nowhere yet, the tab has no parent).
    void setTargetTabWidget(QTabWidget* tabWidget);

protected:
    // The widget of one record, made on `page`: the widget factory's; null
    // for none.
    virtual CGuiAbstractWidget* createWidget(CAppStorageWidget* storageWidget, QWidget* page);

private:
    void deleteUnplacedWidgets();
    // A new tab with its page, inside the target's stack when there is one.
    C_UiTabDynamic* beginTab();

    QPointer<C_UiTabDynamic> m_pTab;
    QPointer<C_UiTabDynamic> m_pPendingTab;
    QPointer<QTabWidget> m_pTargetTabWidget;
    QList<CGuiAbstractWidget*> m_widgets;
};
