// The detail window of one device message: its number, the title and icon
// of its type (alarm, warning, information) and, on four pages, the
// description, effect, reason and solution lines that the device's error
// catalogue holds for the number (CGuiMessagePanel::getDevMsgTexts). OK
// hides it; the show-all button hides it and then asks for the list of all
// messages. The message panel and each message tab keep one such window and
// fill it again for every message; it is shown with setVisible(true), not
// run with an event loop of its own, and is application-modal while
// visible (the message panel, whose window opens by itself, makes its own
// one non-modal). The widgets come from the designed form
// CGuiDialogMessage.ui.
//
// Captions, page titles and button texts keep the language of the moment of
// construction; the type title and the catalogue texts follow the language
// selected when setMessage runs. GUI thread only.
#pragma once

#include "Source_Com/CComMessage.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

namespace Ui {
class CGuiDialogMessage_ui;
}

class CGuiDialogMessage : public QDialog
{
    Q_OBJECT
public:
    // Qt::Dialog | Qt::WindowTitleHint
    static constexpr int kWindowFlags = 0x1003;
    static constexpr int kMargin = 6;
    static constexpr int kLabelMargin = 6;

    // Builds the window from its form (texts of the moment), then
    // retranslate, then the connections. Hidden after construction.
    explicit CGuiDialogMessage(QWidget* parent);
    ~CGuiDialogMessage() override;

    // Fills the window from `message` (not kept) and does not show it: the
    // number as unsigned decimal; the type's title and icon, both cleared
    // for a type other than 1, 2 and 3; the catalogue entry's text, effect
    // and reason, and its solution lines each ended by a line feed. Every
    // field is overwritten; the current page stays.
    void setMessage(const CComMessage& message);

signals:
    // The show-all button was clicked; the window has hidden itself first.
    void signalRequestShowAllMessages();

private:
    // The captions' and the buttons' texts.
    void retranslate();
    void connectSignalsToSlots();

    std::unique_ptr<Ui::CGuiDialogMessage_ui> m_pUi;
    QPointer<QTabWidget> m_pTabWidget;
    QPointer<QFrame> m_pFrameWidget;
    QPointer<QLabel> m_pLabelIdCaption;
    QPointer<QLabel> m_pLabelTypeCaption;
    QPointer<QLabel> m_pLabelIdValue;
    QPointer<QLabel> m_pLabelTypeValue;
    QPointer<QLabel> labelTextError;
    QPointer<QLabel> labelTextEffect;
    QPointer<QLabel> labelTextReason;
    QPointer<QLabel> labelTextSolution;
    QPointer<QLabel> m_pLabelIcon;
    QPointer<QScrollArea> m_pScrollAreaDescription;
    QPointer<QScrollArea> m_pScrollAreaEffect;
    QPointer<QScrollArea> m_pScrollAreaReason;
    QPointer<QScrollArea> m_pScrollAreaSolution;
    QPointer<QPushButton> m_pButtonShowAllMessages;
    QPointer<QPushButton> m_pButtonOK;
    QPointer<QVBoxLayout> m_pLayoutFrame;
    QPointer<QVBoxLayout> m_pLayoutDialog;
    QPointer<QHBoxLayout> m_pLayoutButtons;
    QPointer<QHBoxLayout> m_pLayoutType;
    QPointer<QHBoxLayout> m_pLayoutId;
    QPointer<QVBoxLayout> m_pLayoutCaptions;
    QPointer<QHBoxLayout> m_pLayoutHeader;
};
