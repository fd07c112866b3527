// The builder interface of a generated tab page: one operation per building
// step, which the tab creator (C_UiTabCreator) calls in its fixed order
// (widgets, tab, wiring) before it takes the result with getTab. Every step
// does nothing in this base and getTab gives null; C_UiTabPageBuilder is the
// implementation that builds a C_UiTabDynamic. The tab record is the
// description's (CAppStorageTab), not owned. GUI thread only.
#pragma once

#include <QObject>

class CAppStorageTab;

class CGuiAbstractTabPageBuilder : public QObject
{
    Q_OBJECT
public:
    CGuiAbstractTabPageBuilder();
    explicit CGuiAbstractTabPageBuilder(QObject* parent);
    ~CGuiAbstractTabPageBuilder() override;

    // Creates the tab object of the record.
    virtual void buildTab(CAppStorageTab* storageTab);
    // Creates the widgets of the record.
    virtual void buildWidgets(CAppStorageTab* storageTab);
    // Wires the tab built last.
    virtual void connectTab();
    // The tab built last; null in this base.
    virtual QObject* getTab();
};
