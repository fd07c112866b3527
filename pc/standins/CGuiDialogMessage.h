// Stand-in of the device message dialog until the dialog itself is built:
// the window that shows one device message (its number, the title and icon
// of its type and its catalogue text) with an OK button that hides it and a
// button that hides it and asks for the list of all messages. Shown with
// setVisible(true), not run with an event loop of its own; application-modal
// while visible. The effect, reason and solution pages come with the dialog.
// GUI thread only.
#pragma once

#include "Source_Com/CComMessage.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

class CGuiDialogMessage : public QDialog
{
    Q_OBJECT
public:
    // Hidden after construction.
    explicit CGuiDialogMessage(QWidget* parent);
    ~CGuiDialogMessage() override;

    // Fills the window from `message` (not kept): the number as unsigned
    // decimal, the type's title and icon (none for a type other than 1, 2
    // and 3) and the catalogue text with "%1" removed and "%2", "%3"
    // replaced by the module number and the additional information. Does not
    // show it.
    void setMessage(const CComMessage& message);

signals:
    // The show-all button was clicked; the window has hidden itself first.
    void signalRequestShowAllMessages();

private:
    QPointer<QLabel> m_pLabelIdValue;
    QPointer<QLabel> m_pLabelTypeValue;
    QPointer<QLabel> m_pLabelIcon;
    QPointer<QLabel> m_pLabelTextError;
    QPointer<QPushButton> m_pButtonOK;
    QPointer<QPushButton> m_pButtonShowAllMessages;
};
