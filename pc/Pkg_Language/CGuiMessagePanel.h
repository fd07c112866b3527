// The main window's strip of the device's current message: the icon of its
// severity and the catalogue text of the most important pending device
// message. Each new message list from the application management replaces
// the last one; the text changes only when the most important message
// changes (by number and time stamp). The message dialog opens by itself
// with the details of the most important message once per occurrence
// (number and time stamp) in the panel's life, whatever connects and
// clears come between: not while message boxes are off (such an occurrence
// is not opened later), and not while another dialog stands (a later list
// opens it). It is not modal and shows without taking the activation, so
// the main window keeps its clicks and keys. A click asks for the message
// tab while messages are pending. GUI thread only.
#pragma once

#include "Source_App/CAppStorageDevErrors.h"
#include "Source_Com/CComMessage.h"
#include "Pkg_Language/CGuiDialogMessage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QWidget>

class CGuiMessagePanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kIconSize = 40;
    static constexpr int kMinimumWidth = 200;
    static constexpr int kMargin = 3;

    // Builds the strip (cleared look) and the hidden message dialog, whose
    // show-all request becomes signalRequestShowMessageTab.
    explicit CGuiMessagePanel(QWidget* parent = nullptr);
    ~CGuiMessagePanel() override;

    // Blank icon, the text of "TOOL_EMPTY_STRING", no messages stored (the
    // occurrences whose details were opened are kept).
    void clearMessage();
    // The catalogue entry of the message's number (selected language, else
    // the base; else "Errorcode: " and the number in hexadecimal) with every
    // "%1" of its text removed and every "%2" and "%3" replaced by the
    // message's module number and additional information (unsigned decimal).
    static CAppStorageDevMsg getDevMsgTexts(const CComMessage& message);
    // The message dialog (owned by the panel).
    CGuiDialogMessage* messageDialog() const { return m_pDialogMessage; }

signals:
    void signalRequestShowMessageTab();

public slots:
    // A new list of pending messages; an empty one keeps what is shown but
    // ends the click and pointer reactions.
    void slotShowDeviceMessage(CComMessageList messages);
    void slotDisableMessageBoxes();
    void slotEnableMessageBoxes();
    // Shows or hides the icon and the text; the panel keeps its place.
    void setVisible(bool visible) override;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The details of `message` opened, if its occurrence is due (see above).
    void openDetails(const CComMessage& message);
    // A visible dialog other than the panel's own, or a modal window.
    bool anotherBoxStands() const;

    bool m_messageBoxesEnabled = true;
    QSet<QString> m_detailsOpened; // occurrences whose details were opened
    bool m_contentVisible = true;
    QPointer<QHBoxLayout> m_pHorizontalLayout;
    QPointer<QLabel> m_pLabelLeftPicture;
    QPointer<QLabel> m_pLabelMessageText;
    CComMessageList m_messages;
    QPointer<CGuiDialogMessage> m_pDialogMessage;
};
