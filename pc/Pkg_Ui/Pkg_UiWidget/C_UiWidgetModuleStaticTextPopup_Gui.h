// The detail popup of a static text: a frameless, application-modal dialog
// of 320 by 290 pixels with the status icon and word, the whole message as
// rich text in a scrollable area and a closing hint. The release of any
// mouse button over it closes it, and a closed popup deletes itself.
#pragma once

#include <QDialog>

namespace Ui {
class C_UiWidgetModuleStaticTextPopup_Gui_ui;
}

class QLabel;

class C_UiWidgetModuleStaticTextPopup_Gui : public QDialog
{
    Q_OBJECT
public:
    explicit C_UiWidgetModuleStaticTextPopup_Gui(QWidget* parent = nullptr);
    ~C_UiWidgetModuleStaticTextPopup_Gui() override;

    // 0 information, 1 warning, 2 alarm: icon and translated status word;
    // any other kind: neither.
    void setStatusKind(int kind);
    // An empty text leaves the message as it was.
    void setLongText(const QString& text);

    QLabel* imageLabel() const;
    QLabel* statusLabel() const;
    QLabel* longTextLabel() const;
    QLabel* closeHintLabel() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Ui::C_UiWidgetModuleStaticTextPopup_Gui_ui* ui;
};
