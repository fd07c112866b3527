// The general progress window: a description line, a bar, a Finish button
// and an optional Cancel button in a small application-modal window. Its
// owner (the file-transfer and parameter-dump buttons) feeds it plain
// progress values; the window decides from the value and the bar's range
// whether the run goes on (waiting text, Finish disabled), has finished (the
// maximum: finished text, Finish enabled) or failed (out of range: error
// text, Finish enabled, the bar kept; every out-of-range value but -1, the
// owner's way to end a run with an error, is also reported to the user as
// program error 20751). Finish acknowledges the end: it sends
// signalFinishedClicked and closes the window; Cancel only sends
// signalCancelClicked and leaves the decision to the owner.
//
// The widgets come from the designed form CGuiDialogProgressBar.ui, built
// once by initGuiComponents. The window talks to no device. GUI thread
// only; its signals reach the owner through direct connections.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace Ui {
class CGuiDialogProgressBar_ui;
}

class CGuiDialogProgressBar : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kX = 50;
    static constexpr int kY = 85;
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 130;
    static constexpr int kMargin = 3;
    static constexpr int kButtonStretch = 40;
    // Window flags while built and hidden, and from the first value on.
    // (Qt::Window | Qt::WindowTitleHint, then with Qt::FramelessWindowHint)
    static constexpr int kFlagsBuilt = 0x1001;
    static constexpr int kFlagsShown = 0x1801;
    // Where the reports place themselves in this window's source.
    static constexpr qint64 kLineOutOfRange = 280;
    static constexpr qint64 kLineConnectFinish = 191;
    static constexpr qint64 kLineConnectCancel = 192;

    // Creates the window without window flags, at 50, 85 within a parent,
    // fixed at 400 x 130; `build` builds the widgets at once
    // (initGuiComponents). Does not show it.
    CGuiDialogProgressBar(QWidget* parent, bool build);
    ~CGuiDialogProgressBar() override;

    // Builds the widgets from the form once (a second call does nothing):
    // window flags Qt::Window | Qt::WindowTitleHint, range 0 to 100, Finish
    // disabled, Cancel as setButtonEnabled says; then connects the buttons,
    // sets the texts (retranslate) and the wait cursor.
    virtual void initGuiComponents();
    // Once built: the title of "TOOL_WINDOW_TITLE_SW_UPDATE", Finish's text
    // of "TOOL_COMMON_FINISH" and the description of "TOOL_EMPTY_STRING". Not called on a language change.
    virtual void retranslate();

    // Puts the Cancel button in use (enabled and shown) or out of use
    // (disabled and hidden); the value in force already changes nothing.
    void setButtonEnabled(bool enabled);
    void setMinimum(qint32 minimum);
    void setMaximum(qint32 maximum);
    // The description line, Finish's text, the window title.
    void setText(const QString& text);
    void setButtonText(const QString& text);
    void setTitle(const QString& title);

    bool isCancelEnabled() const { return m_cancelEnabled; }
    bool isInitialized() const { return m_initialized; }

signals:
    void signalCancelClicked();
    void signalFinishedClicked();

public slots:
    // Finish: signalFinishedClicked, both buttons disabled, the window closed.
    void closeProgressBarDialog();
    // Shows the window frameless over its parent and the value (see above).
    // A window not built yet builds itself first.
    void slotShowProgress(qint32 value);
    // Finish disabled, the default title and texts again, hidden; the bar's
    // range and value stay.
    void slotResetDialog();

protected:
    // Disables both buttons; closing is never refused.
    void closeEvent(QCloseEvent* event) override;

private:
    void connectSignalsToSlots();

    std::unique_ptr<Ui::CGuiDialogProgressBar_ui> m_pUi;
    QPointer<QFrame> m_pFrameWidget;
    QPointer<QLabel> m_pTextDescription;
    QPointer<QProgressBar> m_pProgressBar;
    QPointer<QPushButton> m_pPushButtonFinish;
    QPointer<QPushButton> m_pPushButtonCancel;
    QPointer<QHBoxLayout> m_pLayoutButtons;
    QPointer<QVBoxLayout> m_pLayoutFrame;
    QPointer<QVBoxLayout> m_pLayoutDialog;
    bool m_cancelEnabled = false;
    bool m_initialized = false;
};
