// The record in which the program hands a message to the user: texts of
// the message box, its detail lines and optionally a slot to run when the
// box closes. A plain value, passed by value through (queued) signals.
#pragma once

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class CGuiMessage
{
public:
    // Empty texts, one empty detail line, no receiver.
    CGuiMessage();
    CGuiMessage(const CGuiMessage& other) = default;
    CGuiMessage& operator=(const CGuiMessage& other) = default;
    virtual ~CGuiMessage();

    QString getTitle() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    QString getText() const { return m_text; }
    void setText(const QString& text) { m_text = text; }
    QString getAdditionalText1() const { return m_additionalText1; }
    void setAdditionalText1(const QString& text) { m_additionalText1 = text; }
    QString getAdditionalText2() const { return m_additionalText2; }
    void setAdditionalText2(const QString& text) { m_additionalText2 = text; }
    // The error code the message reports; 0 for none.
    int getErrorCode() const { return m_errorCode; }
    void setErrorCode(int code) { m_errorCode = code; }
    // Parts of the detailed text, joined without separator.
    QStringList getDetails() const { return m_details; }
    void setDetails(const QStringList& details);

    // Slot signature in Qt's encoded form ("1close()"), not owned; with
    // m_pReceiver the slot that runs when the user closes the box.
    const char* m_pMember;
    // Not owned; may be null. Guarded: a receiver deleted before the box
    // shows or closes reads as null, and the box leaves it alone.
    QPointer<QObject> m_pReceiver;

private:
    QString m_title;
    QString m_text;
    QString m_additionalText1;
    QString m_additionalText2;
    QStringList m_details;
    int m_errorCode = 0;
};

Q_DECLARE_METATYPE(CGuiMessage)
