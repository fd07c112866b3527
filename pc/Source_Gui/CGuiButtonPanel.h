// The task menu of the main window's left frame: a column of up to five
// checkable tool buttons, one per task page. A click checks the clicked
// button and asks for the layer-three state of its task; the page itself
// changes when the application confirms that state.
#pragma once

#include "Source_Gui/CAppStateDescriptor.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

class CGuiButtonPanel : public QWidget
{
    Q_OBJECT
public:
    // The largest number of buttons.
    static constexpr int kMaxToolButtons = 5;
    // Fixed button size and panel width, in pixels; each button takes
    // kButtonPitch of the panel's height, plus kPanelExtraHeight once.
    static constexpr int kButtonWidth = 138;
    static constexpr int kButtonHeight = 40;
    static constexpr int kPanelWidth = 150;
    static constexpr int kButtonPitch = 46;
    static constexpr int kPanelExtraHeight = 6;

    explicit CGuiButtonPanel(QWidget* parent = nullptr);
    ~CGuiButtonPanel() override;

    // Creates min(count, 5) buttons "toolButton_<i>", button 0 checked, and
    // fixes the panel to 150 x (n*46+6); a count below 1 creates none.
    // Returns the number made. Meant to run once.
    int createToolButtons(int count);
    // clicked() of every button to slotChangeToolButtonState.
    void connectSignalsToSlots();
    // Button texts from the text handler.
    void retranslateTexts();
    // Checks the button at `index` clamped to 0..count-1 and unchecks the
    // others; emits nothing. Returns the index used, -1 without buttons.
    int setCheckedToolButton(int index);
    // Index of the first checked button, -1 when none is.
    int getCheckedToolButton() const;
    int getToolButtonCount() const;
    // An index outside 0..count-1 is ignored; always 0.
    int setToolButtonEnabled(int index, bool enabled);
    int getMaxToolButtonCount() const { return kMaxToolButtons; }

    // The state a click on button `index` requests; -1 outside 0..4.
    static TeStatesLayerThree requestedState(int index);

signals:
    void signalRequestStateChange(TeStatesLayerThree state);

public slots:
    // The sender is checked (the others unchecked) and its task's state
    // requested; a sender that is no button of the panel unchecks all and
    // emits nothing.
    void slotChangeToolButtonState();

private:
    int m_buttonCount = 0;
    QStringList m_taskTextKeys;
    QPointer<QVBoxLayout> m_pVBoxLayout;
    std::unique_ptr<QList<QToolButton*>> m_pToolButtons;
};
