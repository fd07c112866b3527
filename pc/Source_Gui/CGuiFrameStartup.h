// The start frame, shown while no device is connected: four buttons
// (connect, connection settings, demo mode, language). A click disables all
// four and asks for the layer-two state of its button; the main window
// enables them again with setButtonStates.
#pragma once

#include "Source_Gui/CAppStateDescriptor.h"

#include <QBitArray>
#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

class CGuiFrameStartup : public QFrame
{
    Q_OBJECT
public:
    // Bits of setButtonStates and getButtonStates.
    static constexpr int kButtonConnect = 0;
    static constexpr int kButtonConnection = 1;
    static constexpr int kButtonDemoMode = 2;
    static constexpr int kButtonLanguage = 3;
    static constexpr int kButtonCount = 4;

    // All four buttons disabled. A child that cannot be made raises 20705, a
    // failed connection 20707 (guiRaiseError).
    explicit CGuiFrameStartup(QWidget* parent = nullptr);
    ~CGuiFrameStartup() override;

    // The four button texts from the text handler.
    void retranslateTexts();
    // clicked() of each button to slotCheckSender; the first failure raises 20707.
    void connectSignalsToSlots();
    // Exactly four bits: button i enabled from bit i, true. Any other
    // length: false and nothing changes.
    bool setButtonStates(const QBitArray& states);
    // Four bits, bit i set when button i is enabled.
    QBitArray getButtonStates() const;

signals:
    void signalRequestStateChange(TeStatesLayerTwo state);

public slots:
    // Disables all four buttons and requests the state of the sending
    // button; any other sender requests nothing.
    void slotCheckSender();

private:
    QPushButton* makeButton(const char* name);
    QPushButton* buttonAt(int bit) const;

    QPointer<QPushButton> m_pButtonConnect;
    QPointer<QPushButton> m_pButtonConnection;
    QPointer<QPushButton> m_pButtonDemoMode;
    QPointer<QPushButton> m_pPushButtonLanguage;
    QPointer<QWidget> m_pInnerWidget;
    QPointer<QHBoxLayout> m_pFrameLayout;
    QPointer<QHBoxLayout> m_pButtonLayout;
    QPointer<QVBoxLayout> m_pLeftColumn;
    QPointer<QVBoxLayout> m_pRightColumn;
    QPointer<QFrame> m_pFrameWidget;
};
