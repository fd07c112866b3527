// C_UiTabStaticSaveLoadConfiguration: the static tab (908) from which the
// user saves the connected device's parameter configuration to a file or
// loads a configuration file into the device. Two labels explain the two
// buttons; each button only emits its signal, which the main window passes
// on to the application management (file dialog, transfer, file).
//
// The save button is always enabled. The load button is enabled only while
// the tab holds write access (the user role), the input permission (the PC
// controls the device: enableInputWidgets/disableInputWidgets of the main
// window) and the power-on lock is off (setInputsLocked); releasing the
// lock therefore never enables loading for a role without write access.
// Below the buttons a line tells the outcome of the last save or load
// (emptied when either button is pressed).
// GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiTab/C_UiTabStatic.h"

#include <QPointer>

class QFrame;
class QLabel;
class QToolButton;
class QVBoxLayout;

class C_UiTabStaticSaveLoadConfiguration : public C_UiTabStatic
{
    Q_OBJECT
public:
    // A connection that fails is CException 20707, thrown.
    explicit C_UiTabStaticSaveLoadConfiguration(QWidget* parent = nullptr);
    ~C_UiTabStaticSaveLoadConfiguration() override;

    void disableInputWidgets() override;
    void enableInputWidgets() override;
    void setInputsLocked(bool locked) override;
    bool areInputsLocked() const { return m_inputsLocked; }

signals:
    void signalSaveParameterConfiguration();
    void signalLoadParameterConfiguration();

public slots:
    // The two labels and the two buttons; the title keeps its text.
    void slotRetranslate() override;
    // The outcome line: the configuration saved to `path`; `values` of the
    // file `path` written to the device.
    void slotShowConfigurationSaved(const QString& path);
    void slotShowConfigurationLoaded(const QString& path, int values);

private:
    void initialize();
    void connectSignalsToSlots();
    void updateLoadButton();

    QPointer<QVBoxLayout> m_pVerticalLayoutBackground;
    QPointer<QFrame> m_pFrameBackground;
    QPointer<QVBoxLayout> m_pVerticalLayout;
    QPointer<QLabel> m_pSaveParameterLabel;
    QPointer<QLabel> m_pLoadParameterLabel;
    QPointer<QToolButton> m_pSaveParameterButton;
    QPointer<QToolButton> m_pLoadParameterButton;
    QPointer<QLabel> m_pResultLabel;
    bool m_inputsLocked = false;
    // The write access seen at the last input call: a disable that follows
    // a withdrawal of write access keeps the input permission.
    bool m_seenWriteAccess = true;
};
