// C_UiTabCreator: the director of the tab page building. It knows only the
// order of the steps: the builder's buildWidgets, buildTab and connectTab
// for the record, then the builder's getTab. Created without parent; one
// creator and one builder serve a whole build of the main window's
// generated tabs. GUI thread only.
#pragma once

#include <QObject>

class CAppStorageTab;
class CGuiAbstractTabPageBuilder;

class C_UiTabCreator : public QObject
{
    Q_OBJECT
public:
    C_UiTabCreator();
    ~C_UiTabCreator() override;

    // The tab the builder built from the record (its getTab); null without
    // builder.
    QObject* createTab(CGuiAbstractTabPageBuilder* builder, CAppStorageTab* storageTab);
};
