// The wait window: a small frameless window with the text of
// "TOOL_PROCESS_TYPE_PLEASE_WAIT" that the main window shows while the
// program is busy. It has no buttons and sends nothing; its owner shows and
// hides it (and sets the wait cursor) and calls retranslate on a language
// change. GUI thread only.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

class CGuiDialogWait : public QDialog
{
public:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 100;

    // Builds the window (hidden, not modal, fixed 200 x 100, window flags
    // Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint), then
    // retranslate.
    explicit CGuiDialogWait(QWidget* parent);
    ~CGuiDialogWait() override;

    // The label's text and the window title, both the text of
    // "TOOL_PROCESS_TYPE_PLEASE_WAIT".
    void retranslate();

private:
    QPointer<QFrame> m_pFrameWidget;
    QPointer<QVBoxLayout> m_pLayoutFrame;
    QPointer<QVBoxLayout> m_pLayoutDialog;
    QPointer<QLabel> m_pLabelText;
};
