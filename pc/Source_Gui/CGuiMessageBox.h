// The program's message boxes: turns a CGuiMessage into an information,
// warning or error box, or a yes/no question. Every box is application-modal
// with the window flags Qt::Dialog | Qt::WindowSystemMenuHint, shows the
// message text padded to 100 characters, the detail lines (joined without
// separator) as its detailed text and, when the message has no title, the
// title of its kind from the text catalogue.
//
// One object runs at most one modal box: a box still open when the object is
// asked for the next one is deleted (its call returns 0) and the new one
// takes its place, so the user always sees the newest message.
//
// GUI thread only; reports from other threads reach it through a queued
// signal of the message handler.
#pragma once

#include "Source_Gui/CGuiMessage.h"

#include <QIcon>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

class CGuiMessageBox : public QObject
{
    Q_OBJECT
public:
    // Box kinds of showMessageBoxGeneric; every other value shows an
    // information box.
    static constexpr int kKindInformation = 0;
    static constexpr int kKindWarning = 1;
    static constexpr int kKindError = 2;
    // Texts are padded with blanks to this many characters (UTF-16 units).
    static constexpr int kMinimumTextLength = 100;
    // A box is placed this far right of and below its parent.
    static constexpr int kParentOffset = 200;

    // translate: the OK button's text and the default titles come from the
    // text catalogue; false shows the keys as they stand. Prepares the
    // non-modal box (error icon, OK closes it).
    explicit CGuiMessageBox(bool translate);
    // Closes and deletes a box still open and the prepared box.
    ~CGuiMessageBox() override;

    // Shows `message` in a box of `kind` (parent may be null; the box is
    // placed at the parent's position plus 200, 200) and waits until it is
    // closed. ownIcon: the program's picture of the kind instead of the
    // style's icon. When the message names a receiver that still exists,
    // its slot (m_pMember) runs when the box finishes. Returns the button
    // that closed the box (QMessageBox::Ok, 1024), or 0 when the box was
    // deleted while open (replaced by the next message).
    int showMessageBoxGeneric(QWidget* parent, CGuiMessage message, int kind, bool ownIcon);
    // The generic box of each kind, without parent (the argument is not used).
    int showMessageBoxInformation(QWidget* parent, CGuiMessage message, bool ownIcon);
    int showMessageBoxWarning(QWidget* parent, CGuiMessage message, bool ownIcon);
    int showMessageBoxError(QWidget* parent, CGuiMessage message, bool ownIcon);
    // A yes/no question with OK (1024) and Cancel (4194304, the default
    // button, so Enter answers it), with the toolkit's button texts; returns
    // the answer, or 0 when the box was deleted while open. ownIcon has no
    // effect; the message's receiver is not connected.
    int showMessageBoxQuestion(QWidget* parent, CGuiMessage message, bool ownIcon);
    // Shows the message in the prepared box and returns 0 at once; its OK
    // button (text always from the catalogue) closes it.
    int showMessageBoxNonModal(CGuiMessage message);
    // Closes and deletes the modal box that is open (its call returns 0);
    // nothing without one.
    void closeOpenBox() { deleteOpenBox(); }

signals:
    // Re-emitted from every box of this object when it finishes.
    void finished(int result);

private:
    static QString padText(const QString& text);
    void buildDetailedText(const CGuiMessage& message);
    QString getTranslatedText(const QString& key) const;
    // Deletes the box of an earlier call that is still open.
    void deleteOpenBox();
    // Runs `box` modally; deletes it afterwards unless a later call has
    // already replaced it.
    int runModal(QMessageBox* box);
    static void reportConnectionFailure(const QString& function, int line);

    bool m_translate;
    QIcon m_windowIcon;
    QPointer<QMessageBox> m_pMessageBox;
    QPointer<QMessageBox> m_pPreparedBox;
    QString m_detailedText;
    Qt::WindowFlags m_windowFlags;
};
