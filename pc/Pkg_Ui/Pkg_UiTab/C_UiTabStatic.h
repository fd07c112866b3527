// C_UiTabStatic: the base of the static tabs (pending messages, message
// history, event log, save and load configuration): kind 2 and the one
// signal of the tab's action button. GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiTab/C_UiTab.h"

class C_UiTabStatic : public C_UiTab
{
    Q_OBJECT
public:
    explicit C_UiTabStatic(QWidget* parent = nullptr);
    ~C_UiTabStatic() override;

signals:
    // The tab's action button was used.
    void signalStaticTabButtonAction();

public slots:
    // The base's only.
    void slotRetranslate() override;
};
