// A fixed message of the definition (kind e_wt_StaticText): a status image
// named by text slot 0 ("info", "warning" or "alarm", compared as
// translations) and the message of text slot 1 on one elided line, its
// markup characters escaped. A click opens the detail popup with the whole
// message below the point of release. Shows no device value.
#pragma once

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleStaticTextPopup_Gui.h"

#include <QPointer>

namespace Ui {
class C_UiWidgetModuleStaticText_Gui_ui;
}

class C_UiWidgetLabelElided_Gui;

class C_UiWidgetModuleStaticText_Gui : public CGuiAbstractWidget
{
    Q_OBJECT
public:
    // Status kinds.
    enum E_StatusKind { e_sk_Information = 0, e_sk_Warning = 1, e_sk_Alarm = 2, e_sk_None = 3 };

    explicit C_UiWidgetModuleStaticText_Gui(QWidget* parent = nullptr);
    ~C_UiWidgetModuleStaticText_Gui() override;

    // The base, then the texts.
    void initialize(CAppStorageParameter* parameter) override;
    // The texts of both slots (translated afresh), the status from slot 0,
    // the message escaped once.
    void updateTextSlots() override;

    int getStatusKind() const { return m_statusKind; }
    QLabel* imageLabel() const;
    C_UiWidgetLabelElided_Gui* messageLabel() const;
    // The popup opened last, while it is open.
    C_UiWidgetModuleStaticTextPopup_Gui* popup() const { return m_pPopup; }

protected:
    // Pointing hand while the mouse is over the widget.
    bool event(QEvent* event) override;
    // Opens the popup at the release point.
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void escapeElidedText();
    void showDetailPopup();
    void movePopup(QMouseEvent* event);

    int m_statusKind = e_sk_None;
    Ui::C_UiWidgetModuleStaticText_Gui_ui* ui;
    QPointer<C_UiWidgetModuleStaticTextPopup_Gui> m_pPopup;
};
