// CGuiDialogUserRoleLogon: the modal dialog in which the user changes the
// user role the program works under. It lists the roles of CAppUserCheck;
// a secured role shows a challenge (role number, "$", challenge), which it
// also puts on the clipboard, and an entry for the access code, which must
// equal the code CAppUserCheck derives, letter case included. A granted
// change is announced with signalUserRoleChanged and stored in "state.ini"
// ("last_active_user_role").
//
// Log-on rules:
//   - the challenge is a non-zero 32-bit number from the system's random
//     source (setChallengeSource replaces it, for tests);
//   - after kMaxWrongCodes wrong codes in a row a new challenge is drawn and
//     OK (and Return) stay disabled for kLockoutBaseMs, doubling with each
//     further lock-out up to kLockoutMaxMs; a granted log-on ends the
//     series. The count outlives a closed dialog. While OK is locked the
//     sentence above the code field says so with the whole seconds left,
//     counted down each second;
//   - only a granted role (or the role in force) is stored. A stored role
//     only preselects its entry when no role in force is known: it is not
//     held, so a secured one still needs its code;
//   - neither the expected code nor a multiplier is ever shown or reported;
//   - a secured role whose code cannot be checked (the access-code settings
//     of this PC missing or unreadable) says so as it is chosen, in place of
//     the challenge caption: no challenge is drawn, no code field shown, OK
//     stays disabled until another role is chosen. Settings lost after the
//     choice are said the same way at OK (not counted as wrong);
//   - a wrong code is said in one sentence above the code field, which
//     wraps and grows with the dialog; a new challenge drawn after a wrong
//     code is named as new there.
// GUI thread only.
#pragma once

#include "Source_App/CAppUserCheck.h"

#include <QDialog>
#include <QTimer>

#include <functional>

namespace Ui {
class CGuiDialogUserRoleLogon_Gui_ui;
}

class CGuiDialogUserRoleLogon : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxWrongCodes = 3;
    static constexpr int kLockoutBaseMs = 30000;
    static constexpr int kLockoutMaxMs = 900000;

    // Source of challenges; a 0 it gives is drawn again.
    using ChallengeSource = std::function<quint32()>;

    explicit CGuiDialogUserRoleLogon(QWidget* parent = nullptr);
    ~CGuiDialogUserRoleLogon() override;

    // Sets the dialog up for one log-on with the role in force (16: none
    // known) and runs it modally; QDialog::exec's result.
    int prepareLogon(E_UserRole role);
    // Every text, and the role list, in the current language.
    void retranslate();

    // Replaces the challenge source (an empty one brings back the system's
    // random source); returns the one replaced.
    static ChallengeSource setChallengeSource(ChallengeSource source);
    // Scales the lock-out waits (base and cap), for tests; 0 or less: the
    // built-in waits.
    void setLockoutBaseForTest(int baseMs);
    // The wait of the lock-out running now, 0 when OK is not locked.
    int lockoutWaitMs() const;
    // The whole seconds the lock-out running now has left (rounded up), 0
    // when OK is not locked.
    int lockoutSecondsLeft() const;

signals:
    void signalUserRoleChanged(E_UserRole role);

public slots:
    void slotSelectedIndexChanged(int index);
    void slotBtnOkClicked();

private:
    void connectSignals();
    void initWidgets();
    enum E_CodeCheck { e_cc_Granted, e_cc_Wrong, e_cc_NotCheckable };
    // Whether `code` is the expected code of the challenge shown.
    E_CodeCheck checkUserroleAccess(const QString& code);
    E_UserRole getUserRoleFromSettings();
    void saveUserRoleToSettings(int role);
    void drawChallenge();
    void wrongCode();
    void endLockout();
    // OK enabled unless locked or the chosen role's code cannot be checked.
    void updateOk();
    // The caption above the code field: `text`, or the sentence of `key`
    // with the seconds left of the lock-out, kept up to date while it runs.
    void sayCaption(const QString& text);
    void sayLockout(const char* key);
    void slotLockoutTick();
    // The caption's lock-out sentence with `seconds`; the next tick armed.
    void showLockoutSeconds(int seconds);

    Ui::CGuiDialogUserRoleLogon_Gui_ui* m_pUi;
    E_UserRole m_selectedUserRole = CAppUserCheck::e_ur_Invalid;
    E_UserRole m_currentUserRole = CAppUserCheck::e_ur_Invalid;
    bool m_selectionEnabled = false;
    quint32 m_challenge = 0;
    int m_wrongCodes = 0;     // wrong codes since the last lock-out or grant
    int m_lockouts = 0;       // lock-outs since the last grant
    int m_lockoutBaseMs = kLockoutBaseMs;
    int m_lockoutMaxMs = kLockoutMaxMs;
    QTimer m_lockoutTimer;
    QTimer m_lockoutTick;               // the next change of the seconds left
    const char* m_lockoutKey = nullptr; // the caption's lock-out sentence, if shown
    bool m_codeCheckable = true;        // the chosen role's code can be checked
};
