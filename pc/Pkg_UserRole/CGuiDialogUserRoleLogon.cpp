/*
 * Runs the log-on dialog in which a user role is chosen and, where the role asks for it, confirmed
 * with an access code. prepareLogon() resets the dialog and opens it; a selection decides which
 * fields show and may draw a challenge, and OK compares the typed code with the one CAppUserCheck
 * derives for that challenge. A granted role is saved to the settings and announced by signal
 * before the dialog closes. Repeated wrong codes start a lock-out: m_lockoutTimer keeps OK
 * disabled, while m_lockoutTick only refreshes the seconds in the caption.
 */
#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"

#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CAppSettingsKeys.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <ui_CGuiDialogUserRoleLogon.h>

#include <QApplication>
#include <QClipboard>
#include <QRandomGenerator>
#include <QSettings>

#include <algorithm>
#include <mutex>

namespace {

const char kFile[] = "Source_Gui\\CGuiDialogUserRoleLogon";

QString text(const char* key) { return CGuiTextHandler::getInstance()->getText(QLatin1String(key)); }

// Wraps the error in a CException that is handed to the message handler and not thrown, so callers
// carry on after it. They pass their own __LINE__, since here it would name this function.
void report(const char* function, int line, int code, const QString& message)
{
    CMessageHandler::getInstance()->handleException(CException(kFile, QLatin1String(function), line, code, message),
                                                    nullptr, "", 3, true);
}

// The source may be replaced while another thread draws a challenge, so both the exchange and the
// copy take this lock.
std::mutex g_sourceMutex;
CGuiDialogUserRoleLogon::ChallengeSource g_challengeSource; // guarded by g_sourceMutex

// Gives a challenge other than 0, from the set source or, without one, from the system's random
// generator. 0 is drawn again because prepareLogon() uses it for "no challenge"; a source must
// therefore yield another value at some point, or the loop does not end.
quint32 nextChallenge()
{
    CGuiDialogUserRoleLogon::ChallengeSource source;
    {
        // Only the copy is made under the lock. The source is called outside it, so it may itself
        // call setChallengeSource() without blocking.
        std::lock_guard<std::mutex> lock(g_sourceMutex);
        source = g_challengeSource;
    }
    quint32 challenge = 0;
    while (challenge == 0)
        challenge = source ? source() : QRandomGenerator::system()->generate();
    return challenge;
}

// Compares all characters whatever the first difference.
bool sameText(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    // Collects the differing bits of all characters and looks at them once at the end, so the time
    // taken depends on the length and not on where the texts differ.
    ushort difference = 0;
    for (int i = 0; i < a.size(); ++i)
        difference |= ushort(a.at(i).unicode() ^ b.at(i).unicode());
    return difference == 0;
}

} // namespace

CGuiDialogUserRoleLogon::CGuiDialogUserRoleLogon(QWidget* parent)
    : QDialog(parent, Qt::WindowCloseButtonHint), m_pUi(new Ui::CGuiDialogUserRoleLogon_Gui_ui)
{
    // Makes the role type known by this name, which Qt needs to carry it through queued
    // connections.
    qRegisterMetaType<CAppUserCheck::E_UserRole>("E_UserRole");
    m_pUi->setupUi(this);
    m_lockoutTimer.setSingleShot(true);
    // Qt's default coarse timers may be off by about 5 percent, which on 30 seconds is more than
    // one step of the shown countdown.
    m_lockoutTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_lockoutTimer, &QTimer::timeout, this, &CGuiDialogUserRoleLogon::endLockout);
    m_lockoutTick.setSingleShot(true);
    m_lockoutTick.setTimerType(Qt::PreciseTimer);
    connect(&m_lockoutTick, &QTimer::timeout, this, &CGuiDialogUserRoleLogon::slotLockoutTick);
    // The widgets are filled before the signals are connected, so filling the role list cannot
    // count as a selection.
    initWidgets();
    connectSignals();
}

// Frees only the structure of pointers; the widgets themselves are children of the dialog and go
// with it.
CGuiDialogUserRoleLogon::~CGuiDialogUserRoleLogon() { delete m_pUi; }

// Returns the source replaced, so a caller can put it back afterwards. An empty source restores
// the random generator.
CGuiDialogUserRoleLogon::ChallengeSource CGuiDialogUserRoleLogon::setChallengeSource(ChallengeSource source)
{
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    ChallengeSource previous = g_challengeSource;
    g_challengeSource = std::move(source);
    return previous;
}

// Shortens the waits but keeps the ratio of longest wait to first wait. A base of 0 or less
// restores the normal values; a lock-out already running keeps its interval.
void CGuiDialogUserRoleLogon::setLockoutBaseForTest(int baseMs)
{
    m_lockoutBaseMs = baseMs > 0 ? baseMs : kLockoutBaseMs;
    m_lockoutMaxMs = baseMs > 0 ? baseMs * (kLockoutMaxMs / kLockoutBaseMs) : kLockoutMaxMs;
}

// The full length of the running lock-out, not what is left of it; 0 when none runs.
int CGuiDialogUserRoleLogon::lockoutWaitMs() const { return m_lockoutTimer.isActive() ? m_lockoutTimer.interval() : 0; }

// Rounds up to whole seconds: 29001 ms left count as 30, 29000 ms as 29.
int CGuiDialogUserRoleLogon::lockoutSecondsLeft() const
{
    if (!m_lockoutTimer.isActive())
        return 0;
    // (a lock-out due but not yet ended still has its last second)
    return qMax(1, (m_lockoutTimer.remainingTime() + 999) / 1000);
}

void CGuiDialogUserRoleLogon::initWidgets()
{
    m_pUi->m_pButtonCancel->setProperty("QPushButton", true);
    m_pUi->m_pButtonOk->setProperty("QPushButton", true);
    // Return in the code field reaches the dialog, which clicks its default
    // button: one log-on attempt per Return (none while OK is locked).
    m_pUi->m_pButtonOk->setDefault(true);
    for (QLabel* label : {m_pUi->m_pLabelUrInfo, m_pUi->m_pLabelUrChallngInfo, m_pUi->m_pLabelUrChallng,
                          m_pUi->m_pLabelUrAccessCode})
        label->setProperty("QLabelTextWhite", true);
    // The caption's sentences (a wrong code, a lock-out) wrap: the label,
    // and with it the dialog, grows to show the whole sentence.
    m_pUi->m_pLabelUrChallngInfo->setWordWrap(true);
    m_pUi->m_pLineEditUrAccessCode->setEchoMode(QLineEdit::Password);
    m_pUi->m_pLabelUrChallng->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    retranslate();
}

void CGuiDialogUserRoleLogon::connectSignals()
{
    // A failed connection is reported and the dialog is still built.
    if (!connect(m_pUi->m_pButtonOk, &QPushButton::clicked, this, &CGuiDialogUserRoleLogon::slotBtnOkClicked))
        report("connectSignals", __LINE__, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
    if (!connect(m_pUi->m_pButtonCancel, &QPushButton::clicked, this, &QDialog::reject))
        report("connectSignals", __LINE__, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
    if (!connect(m_pUi->m_pComboBoxUrUser, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                 &CGuiDialogUserRoleLogon::slotSelectedIndexChanged))
        report("connectSignals", __LINE__, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
}

void CGuiDialogUserRoleLogon::retranslate()
{
    setWindowTitle(text("TOOL_UR_LOGON_TITLE"));
    // A set key means the caption is counting down. Any other caption is replaced by the plain
    // challenge sentence.
    if (m_lockoutKey)
        slotLockoutTick(); // the lock-out's sentence in the new language
    else
        sayCaption(text("TOOL_UR_LOGON_INFO_CHALLENGE"));
    m_pUi->m_pLabelUrChallng->setText(QString());
    m_pUi->m_pLabelUrInfo->setText(text("TOOL_UR_LOGON_INFO"));
    m_pUi->m_pLabelUrAccessCode->setText(text("TOOL_UR_LOGON_LABEL_PW"));
    m_pUi->m_pButtonCancel->setText(text("TOOL_BUTTON_CANCEL"));
    m_pUi->m_pButtonOk->setText(text("TOOL_BUTTON_OK"));
    // Clearing and refilling the list changes its current index, which would be taken for a
    // choice. The former state is put back and not simply set to true, because prepareLogon()
    // decides when choices count.
    const bool enabled = m_selectionEnabled;
    m_selectionEnabled = false;
    m_pUi->m_pComboBoxUrUser->clear();
    m_pUi->m_pComboBoxUrUser->addItems(CAppUserCheck::getInstance()->getUserRoleTextList(CAppUserCheck::e_sm_OrderAscending));
    m_selectionEnabled = enabled;
}

// Opens the dialog for the role now held, e_ur_Invalid meaning none, and returns the result of
// exec(). The count of wrong codes and a running lock-out are left as they are, so reopening the
// dialog does not shorten the wait.
int CGuiDialogUserRoleLogon::prepareLogon(E_UserRole role)
{
    m_selectionEnabled = false;
    m_currentUserRole = role;
    // Stands for "nothing chosen yet"; OK then confirms the role held.
    m_selectedUserRole = CAppUserCheck::e_ur_Invalid;
    m_challenge = 0;
    m_codeCheckable = true;
    m_pUi->m_pLabelUrChallng->hide();
    m_pUi->m_pLabelUrAccessCode->hide();
    // Comes after m_codeCheckable is reset, because the button's state is worked out from it.
    updateOk();
    m_pUi->m_pLineEditUrAccessCode->hide();
    m_pUi->m_pLabelUrChallngInfo->hide();

    // A role from the settings file only preselects its entry; it is not
    // held, so choosing it is handled as a selection.
    const bool fromSettings = m_currentUserRole == CAppUserCheck::e_ur_Invalid;
    const E_UserRole preselected = fromSettings ? getUserRoleFromSettings() : m_currentUserRole;
    CAppUserCheck* check = CAppUserCheck::getInstance();
    int preselectedIndex = -1;
    for (int i = 0; i < m_pUi->m_pComboBoxUrUser->count(); ++i) {
        // Entries are matched through their text, so the order of the list does not matter. A
        // stored role that matches no entry preselects nothing.
        if (check->getUserRoleFromText(m_pUi->m_pComboBoxUrUser->itemText(i)) == preselected) {
            m_pUi->m_pComboBoxUrUser->setCurrentIndex(i);
            preselectedIndex = i;
            break;
        }
    }
    m_selectionEnabled = true;
    // Called by hand, since the preselection above ran with selections switched off.
    if (fromSettings && preselectedIndex >= 0)
        slotSelectedIndexChanged(preselectedIndex);
    return exec();
}

void CGuiDialogUserRoleLogon::slotSelectedIndexChanged(int index)
{
    // The index is -1 when the list has no current entry, for example after clearing.
    if (!m_selectionEnabled || index == -1)
        return;
    CAppUserCheck* check = CAppUserCheck::getInstance();
    m_selectedUserRole =
        static_cast<E_UserRole>(check->getUserRoleFromText(m_pUi->m_pComboBoxUrUser->currentText()));
    // Choosing the role already held needs no code. slotBtnOkClicked() tests the same condition,
    // and the two must stay alike, or a code is asked for without a visible field.
    const bool needsCode = m_selectedUserRole != m_currentUserRole && check->getUserRoleFlag(m_selectedUserRole);
    // Whether the role's code can be derived at all (its multiplier read);
    // no code is made for the stand-in challenge.
    m_codeCheckable = !needsCode || check->calculateAccessCode(1, m_selectedUserRole, nullptr);
    const bool challengeRole = m_codeCheckable &&
                               check->getUserRoleData(m_selectedUserRole).logonKind == CAppUserCheck::e_lk_Challenge;
    const bool locked = m_lockoutTimer.isActive();
    m_pUi->m_pLabelUrChallng->setVisible(challengeRole);
    m_pUi->m_pLabelUrChallngInfo->setVisible(challengeRole || !m_codeCheckable || locked);
    // A role that cannot be checked outranks the lock-out in the caption, since waiting would not
    // help there.
    if (!m_codeCheckable)
        sayCaption(text("TOOL_UR_LOGON_ERROR_CODE_NOT_CHECKABLE"));
    else if (locked)
        sayLockout("TOOL_UR_LOGON_LOCKOUT_WAIT");
    else
        sayCaption(text("TOOL_UR_LOGON_INFO_CHALLENGE"));
    m_pUi->m_pLabelUrAccessCode->setVisible(needsCode && m_codeCheckable);
    m_pUi->m_pLineEditUrAccessCode->setVisible(needsCode && m_codeCheckable);
    // A code typed for one role must not stay in the field for the next.
    m_pUi->m_pLineEditUrAccessCode->clear();
    updateOk();
    if (challengeRole)
        drawChallenge();
}

// Each call replaces the challenge, so a code worked out for the former one no longer matches. The
// text also goes to the clipboard, replacing its content.
void CGuiDialogUserRoleLogon::drawChallenge()
{
    m_challenge = nextChallenge();
    const QString challenge = CAppUserCheck::challengeText(m_selectedUserRole, m_challenge);
    m_pUi->m_pLabelUrChallng->setText(challenge);
    // Up to ten digits: the label keeps the width of its whole text.
    m_pUi->m_pLabelUrChallng->setMinimumWidth(m_pUi->m_pLabelUrChallng->sizeHint().width());
    m_pUi->m_pLineEditUrAccessCode->setText(QString());
    m_pUi->m_pLineEditUrAccessCode->setFocus(Qt::OtherFocusReason);
    QApplication::clipboard()->setText(challenge, QClipboard::Clipboard);
}

void CGuiDialogUserRoleLogon::slotBtnOkClicked()
{
    if (m_lockoutTimer.isActive() || !m_codeCheckable)
        return; // Return while OK is locked or the chosen role cannot be checked
    CAppUserCheck* check = CAppUserCheck::getInstance();
    // Confirms the held role without a signal, as nothing changes. With no role held, the save
    // below returns without writing.
    if (m_selectedUserRole == CAppUserCheck::e_ur_Invalid) {
        m_selectedUserRole = m_currentUserRole;
        saveUserRoleToSettings(m_currentUserRole);
        accept();
        return;
    }
    if (m_selectedUserRole != m_currentUserRole && check->getUserRoleFlag(m_selectedUserRole)) {
        const E_CodeCheck result = checkUserroleAccess(m_pUi->m_pLineEditUrAccessCode->text());
        // Not counted as a wrong code, because nothing could be compared; the dialog stays open.
        if (result == e_cc_NotCheckable) {
            sayCaption(text("TOOL_UR_LOGON_ERROR_CODE_NOT_CHECKABLE"));
            m_pUi->m_pLabelUrChallngInfo->show();
            return;
        }
        if (result == e_cc_Wrong) {
            wrongCode();
            return;
        }
        // A granted code clears both counts, so a later lock-out starts again with the shortest
        // wait.
        m_wrongCodes = 0;
        m_lockouts = 0;
        saveUserRoleToSettings(m_selectedUserRole);
        emit signalUserRoleChanged(m_selectedUserRole);
        accept();
        return;
    }
    // Reached for the role already held or one that needs no code. The counts of wrong codes and
    // lock-outs are not cleared on this way.
    m_pUi->m_pLineEditUrAccessCode->clear();
    saveUserRoleToSettings(m_selectedUserRole);
    if (m_selectedUserRole != m_currentUserRole)
        emit signalUserRoleChanged(m_selectedUserRole);
    accept();
}

void CGuiDialogUserRoleLogon::wrongCode()
{
    sayCaption(text("TOOL_UR_LOGON_ERROR_WRONG_PW"));
    m_pUi->m_pLabelUrChallngInfo->show();
    m_pUi->m_pLineEditUrAccessCode->selectAll();
    m_pUi->m_pLineEditUrAccessCode->setFocus(Qt::OtherFocusReason);
    // Counts first, so the wrong code number kMaxWrongCodes itself starts the lock-out.
    if (++m_wrongCodes < kMaxWrongCodes)
        return; // the challenge shown stays the one to answer
    // A new challenge, and OK waits: 30 s, then twice as long each time.
    m_wrongCodes = 0;
    // With a base of 30000 ms the waits are 30000, 60000, 120000 and so on up to the maximum. The
    // shift is done in 64 bits and limited to 20, since 30000 shifted by 20 no longer fits into an
    // int.
    const qint64 wait = qMin<qint64>(qint64(m_lockoutBaseMs) << qMin(m_lockouts, 20), m_lockoutMaxMs);
    ++m_lockouts;
    const bool challenge =
        CAppUserCheck::getInstance()->getUserRoleData(m_selectedUserRole).logonKind == CAppUserCheck::e_lk_Challenge;
    if (challenge)
        drawChallenge();
    // Started before updateOk(), which reads whether the timer runs.
    m_lockoutTimer.start(int(wait));
    updateOk();
    // The whole wait just begun, in seconds.
    m_lockoutKey = challenge ? "TOOL_UR_LOGON_ERROR_WRONG_PW_NEW_CHALLENGE" : "TOOL_UR_LOGON_LOCKOUT_WAIT";
    // Passes the wait itself and not the time left, so the first number shown is the full 30 even
    // if a moment has passed.
    showLockoutSeconds(int((wait + 999) / 1000));
}

// The single-shot timer is already inactive when its signal arrives, so updateOk() below releases
// the button unless the role cannot be checked.
void CGuiDialogUserRoleLogon::endLockout()
{
    m_lockoutTick.stop();
    // Without a key another caption has replaced the countdown and is left standing.
    if (m_lockoutKey) {
        // The seconds are over: the caption of the challenge shown, if any.
        sayCaption(text("TOOL_UR_LOGON_INFO_CHALLENGE"));
        m_pUi->m_pLabelUrChallngInfo->setVisible(m_pUi->m_pLabelUrChallng->isVisible());
    }
    updateOk();
}

// Has to be called after each change to the timer or to m_codeCheckable; nothing else updates the
// button.
void CGuiDialogUserRoleLogon::updateOk()
{
    m_pUi->m_pButtonOk->setEnabled(!m_lockoutTimer.isActive() && m_codeCheckable);
}

// Shows a fixed sentence and ends the countdown display. The lock-out itself goes on, as
// m_lockoutTimer is not touched.
void CGuiDialogUserRoleLogon::sayCaption(const QString& caption)
{
    m_lockoutKey = nullptr;
    m_lockoutTick.stop();
    m_pUi->m_pLabelUrChallngInfo->setText(caption);
}

// Keeps the pointer and not a copy, so the key has to be a string literal or live as long.
void CGuiDialogUserRoleLogon::sayLockout(const char* key)
{
    m_lockoutKey = key;
    slotLockoutTick();
}

void CGuiDialogUserRoleLogon::slotLockoutTick()
{
    if (m_lockoutKey && m_lockoutTimer.isActive())
        showLockoutSeconds(lockoutSecondsLeft());
}

// Needs m_lockoutKey to be set, as the sentence is fetched anew each time and the seconds are put
// into its placeholder.
void CGuiDialogUserRoleLogon::showLockoutSeconds(int seconds)
{
    m_pUi->m_pLabelUrChallngInfo->setText(text(m_lockoutKey).arg(seconds));
    // Once more when the seconds left drop by one.
    const int untilNext = m_lockoutTimer.remainingTime() - (seconds - 1) * 1000;
    m_lockoutTick.start(qMax(1, untilNext));
}

// Derives the expected code from the current challenge and role and compares it as text, so spaces
// or leading zeros count. A role that asks for no code gives e_cc_Wrong and is never granted here.
CGuiDialogUserRoleLogon::E_CodeCheck CGuiDialogUserRoleLogon::checkUserroleAccess(const QString& code)
{
    CAppUserCheck* check = CAppUserCheck::getInstance();
    if (!check->getUserRoleFlag(m_selectedUserRole))
        return e_cc_Wrong;
    QVariant expected;
    if (!check->calculateAccessCode(m_challenge, m_selectedUserRole, &expected))
        return e_cc_NotCheckable;
    return sameText(code, expected.toString()) ? e_cc_Granted : e_cc_Wrong;
}

// Returns the stored role, the default if none is stored, or e_ur_Invalid if the file cannot be
// read. The number is not checked here; prepareLogon() looks for it in the list.
E_UserRole CGuiDialogUserRoleLogon::getUserRoleFromSettings()
{
    QSettings settings(AppSettings::kFileName, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        report("getUserRoleFromSettings", __LINE__, TOOL_ERROR_SETTINGS_ACCESS, QString());
        return CAppUserCheck::e_ur_Invalid;
    }
    return static_cast<E_UserRole>(
        settings.value(AppSettings::kLastActiveUserRole, AppSettings::kDefaultUserRole).toInt());
}

void CGuiDialogUserRoleLogon::saveUserRoleToSettings(int role)
{
    if (role == CAppUserCheck::e_ur_Invalid)
        return; // no role held
    QSettings settings(AppSettings::kFileName, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        report("saveUserRoleToSettings", __LINE__, TOOL_ERROR_SETTINGS_ACCESS, QString());
        return;
    }
    settings.setValue(AppSettings::kLastActiveUserRole, role);
    // Writes at once, so that the status read next includes a failed write. A failure is only
    // reported and the log-on goes on.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        report("saveUserRoleToSettings", __LINE__, TOOL_ERROR_SETTINGS_ACCESS, QString());
}
