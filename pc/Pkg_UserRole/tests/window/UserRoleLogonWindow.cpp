// The user role log-on dialog as a real window (under xvfb-run): the fields
// each role shows, the challenge on the clipboard, right, wrong and
// case-changed codes, the lock-out after three wrong codes with its whole
// sentence and the seconds left, a secured role on a PC without access-code
// settings, what reaches "state.ini", and the role list after a language
// change. Codes come from test multipliers in a test access-code settings
// file. Saves screenshots.
#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"

#include "Source_App/CAppSettingsKeys.h"
#include "Source_Com/CComAsipMaster.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include "LogonTestSupport.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/RealKeys.h"
#include "testsupport/PcWaitFor.h"
#include "testsupport/WindowTestSupport.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <deque>

namespace {

// Test multipliers only.
const quint32 kServiceMultiplier = 0x1F3D;
const quint32 kFactoryMultiplier = 0x00ABCDEF;
// SetUp writes the three multipliers into the settings file in decimal (this one as 3203338804,
// above the signed 32-bit range), and the tests derive their codes from the same constants. The
// two uses must stay in step, or no typed code would be granted.
const quint32 kDeveloperMultiplier = 0xBEEF1234;

// Gives each test a temporary folder as current directory, so the settings file the dialog stores
// its role in starts out absent. The texts, the access-code settings path and the challenge source
// are process-wide, so SetUp installs them before a dialog is built and TearDown takes them back.
class UserRoleLogonWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Read before the change of directory; TearDown has no other way back.
        saved = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        testTextsClear();
        // The two sentences holding %1 receive the seconds of the lock-out. Tests compare captions
        // with these short texts literally, and some put the longer shipped sentence in their
        // place first.
        const char* const texts[][2] = {
            {"TOOL_UR_OPERATOR", "Operator"},           {"TOOL_UR_SERVICE", "Service"},
            {"TOOL_UR_FACTORY", "Factory"},             {"TOOL_UR_DEVELOPER", "Developer"},
            {"TOOL_UR_INVALID", "Invalid"},             {"TOOL_UR_LOGON_TITLE", "User role"},
            {"TOOL_UR_LOGON_INFO", "Choose the user role"}, {"TOOL_UR_LOGON_INFO_CHALLENGE", "Challenge:"},
            {"TOOL_UR_LOGON_LABEL_PW", "Access code:"}, {"TOOL_UR_LOGON_ERROR_WRONG_PW", "Wrong access code"},
            {"TOOL_UR_LOGON_ERROR_WRONG_PW_NEW_CHALLENGE", "Wrong access code; new challenge; OK in %1 s"},
            {"TOOL_UR_LOGON_LOCKOUT_WAIT", "OK in %1 s"},
            {"TOOL_UR_LOGON_ERROR_CODE_NOT_CHECKABLE", "The code cannot be checked"},
            {"TOOL_BUTTON_OK", "OK"},                   {"TOOL_BUTTON_CANCEL", "Cancel"},
        };
        for (const auto& t : texts)
            testTextsSet(t[0], t[1]);
        settingsPath = folder.filePath("pc-AccessCode.conf");
        QFile file(settingsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // arg() prints the multipliers as plain decimal numbers, 0x1F3D for instance as 7997.
        file.write(QStringLiteral("M1=1\nA1=2\nM2=3\nA2=4\nM3=5\nM4=6\nA3=7\nK=8\n"
                                  "ROLE_MULTIPLIER_SERVICE=%1\nROLE_MULTIPLIER_FACTORY=%2\n"
                                  "ROLE_MULTIPLIER_DEVELOPER=%3\n")
                       .arg(kServiceMultiplier)
                       .arg(kFactoryMultiplier)
                       .arg(kDeveloperMultiplier)
                       .toLatin1());
        // Closing flushes the buffered text to disk. The dialog reads the file by its path, so the
        // content has to be there before the first role is chosen.
        file.close();
        CComAsipMaster::setAccessCodeSettingsFile(settingsPath);
        // Hands out the queued challenges in order and 4711 once the queue is empty, counting each
        // draw either way. The lambda holds `this`, so it must be uninstalled before the fixture
        // goes, which TearDown does.
        CGuiDialogUserRoleLogon::setChallengeSource([this] {
            ++drawn;
            if (challenges.empty())
                return quint32(4711);
            const quint32 next = challenges.front();
            challenges.pop_front();
            return next;
        });
    }
    void TearDown() override
    {
        // Drops the lambda that points into this fixture and brings the system's random source
        // back.
        CGuiDialogUserRoleLogon::setChallengeSource(nullptr);
        CComAsipMaster::setAccessCodeSettingsFile(QString());
        testTextsClear();
        // Leaves the temporary folder before the destructor of `folder` deletes it, so that the
        // process does not stand in a directory that is gone.
        QDir::setCurrent(saved);
    }

    // Runs prepareLogon; `answer` sees the dialog open and ends it.
    int run(CGuiDialogUserRoleLogon& dialog, E_UserRole role, std::function<void(CGuiDialogUserRoleLogon&)> answer)
    {
        // a dialog run before is off the screen first
        EXPECT_TRUE(pcWaitFor([&] { return windowtest::isOffScreen(&dialog); }));
        // Set from inside the callback. prepareLogon blocks until the dialog has ended, so this
        // local outlives its use there, and a dialog that never opened shows up as false below.
        bool answered = false;
        // Has to be armed before prepareLogon, which returns only after the dialog is closed.
        windowtest::answerModal([&](QWidget* modal) {
            answered = true;
            // Another modal window, such as an error box, would fail here instead of being
            // answered in the dialog's place.
            EXPECT_EQ(modal, &dialog);
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            answer(dialog);
            // A failed ASSERT inside `answer` returns from that lambda only and may leave the
            // dialog open. Rejecting it lets exec return, so the test fails rather than hangs. An
            // answer that forgets to close the dialog therefore ends as Rejected.
            if (dialog.isVisible())
                dialog.reject();
        });
        const int result = dialog.prepareLogon(role);
        EXPECT_TRUE(answered);
        return result;
    }

    // Opens the settings anew at each call. -1 means that no role is stored, which keeps it apart
    // from 0, the operator.
    static int storedRole()
    {
        QSettings settings(AppSettings::kFileName, QSettings::IniFormat);
        return settings.value(AppSettings::kLastActiveUserRole, -1).toInt();
    }
    // The QSettings object writes its value out when it is destroyed at the end of this function,
    // so the role is in the file before the caller builds or runs a dialog.
    static void storeRole(int role)
    {
        QSettings settings(AppSettings::kFileName, QSettings::IniFormat);
        settings.setValue(AppSettings::kLastActiveUserRole, role);
    }

    windowtest::QtWarningGuard guard;
    QTemporaryDir folder;
    QString saved;
    QString settingsPath;
    // Tests assign the whole queue, which also discards what an earlier step left over. It must be
    // filled before the action that draws: before choose(), or before run() when a stored role is
    // preselected.
    std::deque<quint32> challenges;
    // Counts calls of the source, including those answered with 4711, so a test can prove that no
    // challenge was drawn at all.
    int drawn = 0;
};

// These helpers find the widgets by the object names given in the form. A name changed there has
// to be changed here too, because findChild gives null for an unknown one and the callers use the
// result directly.
QComboBox* list(QDialog& d) { return d.findChild<QComboBox*>("m_pComboBoxUrUser"); }
QLineEdit* codeField(QDialog& d) { return d.findChild<QLineEdit*>("m_pLineEditUrAccessCode"); }
QLabel* label(QDialog& d, const char* name) { return d.findChild<QLabel*>(name); }
QPushButton* button(QDialog& d, const char* name) { return d.findChild<QPushButton*>(name); }

// Looks the role up by its text in the current language. An unknown name gives index -1, which
// clears the selection, and choosing the entry that is already current emits no index change.
void choose(QDialog& d, const QString& name) { list(d)->setCurrentIndex(list(d)->findText(name)); }
void typeCode(QDialog& d, const QString& code)
{
    // keyClicks adds to what the field holds, so the rest of an earlier code is removed first. An
    // empty `code` leaves the field empty.
    codeField(d)->clear();
    QTest::keyClicks(codeField(d), code);
}
// Lets the pending layout requests run, then saves the picture.
void shot(QDialog& d, const char* name)
{
    QApplication::processEvents();
    windowtest::saveScreenshot(&d, name);
}
void clickOk(QDialog& d) { QTest::mouseClick(button(d, "m_pButtonOk"), Qt::LeftButton); }

// The label's whole text fits where it is shown: a wrapping label is as high
// as its text needs at its width, any other as wide and high as its text;
// and the label lies inside its window.
::testing::AssertionResult shownWhole(const QLabel* l)
{
    // The layout follows the last text: it fixes the window's new size at
    // once, which the window has once the X server applied it.
    QApplication::processEvents();
    const QWidget* window = l->window();
    // Equal minimum and maximum sizes mean that the layout has fixed the window's size. Only such
    // a window has a definite size to wait for; any other is measured as it stands.
    if (window->minimumSize() == window->maximumSize() &&
        !pcWaitFor([&] { return window->size() == window->minimumSize(); }))
        return ::testing::AssertionFailure() << "the window never took its size " << window->minimumWidth() << "x"
                                             << window->minimumHeight();
    // Once the window has its new size, a second pass lets the layout place the labels in it, so
    // the geometry read below is the final one.
    QApplication::processEvents();
    // A wrapping label takes its present width as given and is judged by height alone: at 300
    // wide, a text that needs 54 in height but gets 36 fails. Its sizeHint would not do, as it
    // assumes a width of its own choice.
    const QSize needed = l->wordWrap() ? QSize(l->width(), l->heightForWidth(l->width())) : l->sizeHint();
    // The label may sit in nested widgets, so its corner is mapped to window coordinates. A label
    // large enough for its text can still be cut off by the window's edge, which the contains()
    // test finds.
    const QRect inWindow(l->mapTo(l->window(), QPoint()), l->size());
    if (needed.width() > l->width() || needed.height() > l->height() || !l->window()->rect().contains(inWindow))
        return ::testing::AssertionFailure()
               << l->objectName().toStdString() << " \"" << l->text().toStdString() << "\" needs " << needed.width()
               << "x" << needed.height() << ", shown " << l->width() << "x" << l->height() << " at " << inWindow.x()
               << "," << inWindow.y() << " in a window of " << l->window()->width() << "x" << l->window()->height();
    return ::testing::AssertionSuccess();
}
// Every label the dialog shows, shown whole.
void expectAllShownWhole(QDialog& d)
{
    // Searches nested widgets too. Labels hidden for the chosen role are passed over, since the
    // layout gives them no room.
    for (const QLabel* l : d.findChildren<QLabel*>()) {
        if (l->isVisible())
            EXPECT_TRUE(shownWhole(l));
    }
}
// The text catalogue's shipped sentence of `key`.
QString shippedText(const QString& key)
{
    // Gives an empty string when the catalogue cannot be opened or has no such entry, so callers
    // have to check the result before they rely on it.
    QFile catalogue(QStringLiteral(KM_PC_DATA_DIR "/TextCatalogFiles/TextCatalog_EN.xml"));
    if (!catalogue.open(QIODevice::ReadOnly))
        return QString();
    // Expects text_id and text_content side by side, separated by one space. The captured text is
    // the raw attribute, so XML entities in it stay undecoded.
    const QRegularExpression entry(QStringLiteral("text_id=\"%1\" text_content=\"([^\"]*)\"").arg(key));
    return entry.match(QString::fromUtf8(catalogue.readAll())).captured(1);
}
// The seconds a lock-out sentence names (the number before " s"), -1 when none.
int secondsSaid(const QString& sentence)
{
    // "OK in 30 s" gives 30, while "30 seconds" gives -1, because the word must end after the s.
    // An unfilled "%1 s" would read as 1, which is why callers also compare the whole sentence.
    const QRegularExpressionMatch said = QRegularExpression(QStringLiteral("(\\d+) s\\b")).match(sentence);
    return said.hasMatch() ? said.captured(1).toInt() : -1;
}

// The dialog is only constructed here, not run, so everything checked must be in place after the
// constructor alone.
TEST_F(UserRoleLogonWindow, TheDesignedForm)
{
    CGuiDialogUserRoleLogon dialog;
    EXPECT_EQ(dialog.objectName(), "CGuiDialogUserRoleLogon_Gui_ui");
    EXPECT_EQ(dialog.windowTitle(), "User role");
    EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(codeField(dialog)->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(button(dialog, "m_pButtonOk")->isDefault());
    EXPECT_EQ(button(dialog, "m_pButtonOk")->size(), QSize(100, 25));
    QStringList names;
    for (int i = 0; i < list(dialog)->count(); ++i)
        names << list(dialog)->itemText(i);
    // The order counts as well as the content. The invalid role has a text in SetUp but must not
    // appear as an entry.
    EXPECT_EQ(names, (QStringList{"Operator", "Service", "Factory", "Developer"}));
}

// Each row opens a new dialog under the role `current`, chooses `chosen` and checks which of the
// challenge and code widgets appear. The two flags are separate because the role in force shows a
// challenge but asks for no code.
TEST_F(UserRoleLogonWindow, FieldsOfEachRole)
{
    const struct {
        E_UserRole current;
        const char* chosen;
        bool challenge;
        bool code;
        const char* screenshot;
    } rows[] = {
        {CAppUserCheck::e_ur_Operator, "Service", true, true, "UserRoleLogonService"},
        {CAppUserCheck::e_ur_Operator, "Factory", true, true, nullptr},
        {CAppUserCheck::e_ur_Operator, "Developer", true, true, nullptr},
        {CAppUserCheck::e_ur_Developer, "Operator", false, false, "UserRoleLogonOperator"},
        {CAppUserCheck::e_ur_Factory, "Factory", true, false, nullptr}, // the role in force: a fresh challenge, no code
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.chosen);
        CGuiDialogUserRoleLogon dialog;
        const int before = drawn;
        // Without this, the text an earlier row left on the clipboard could pass for the one
        // expected now.
        QApplication::clipboard()->clear();
        run(dialog, r.current, [&](CGuiDialogUserRoleLogon& d) {
            // Nothing shown until a choice is made.
            EXPECT_FALSE(label(d, "m_pLabelUrChallng")->isVisible());
            EXPECT_FALSE(codeField(d)->isVisible());
            // The role in force is already the current entry, so choosing it again would change no
            // index. Going to the operator and back makes the choice a real change.
            if (r.current == CAppUserCheck::e_ur_Factory)
                choose(d, "Operator");
            // Queued just before the choice that draws it. For Service the label and the clipboard
            // must then both read "1$815".
            challenges = {815};
            choose(d, r.chosen);
            EXPECT_EQ(label(d, "m_pLabelUrChallng")->isVisible(), r.challenge);
            EXPECT_EQ(label(d, "m_pLabelUrChallngInfo")->isVisible(), r.challenge);
            EXPECT_EQ(codeField(d)->isVisible(), r.code);
            EXPECT_EQ(label(d, "m_pLabelUrAccessCode")->isVisible(), r.code);
            if (r.challenge) {
                const int role = CAppUserCheck::getInstance()->getUserRoleFromText(r.chosen);
                const QString expected = QString::number(role) + "$815";
                EXPECT_EQ(label(d, "m_pLabelUrChallng")->text(), expected);
                EXPECT_EQ(QApplication::clipboard()->text(QClipboard::Clipboard), expected);
                // Shown whole.
                QApplication::processEvents();
                // The label must end inside its parent, and below it must be at least as wide as
                // its text in its own font; either one alone would let a cut-off challenge pass.
                EXPECT_LE(label(d, "m_pLabelUrChallng")->geometry().right(),
                          label(d, "m_pLabelUrChallng")->parentWidget()->width());
                EXPECT_GE(label(d, "m_pLabelUrChallng")->width(),
                          label(d, "m_pLabelUrChallng")->fontMetrics().horizontalAdvance(expected));
            }
            if (r.code) {
                // The code can be typed at once after the choice, without a click into the field.
                EXPECT_EQ(d.focusWidget(), codeField(d));
            }
            if (r.screenshot)
                shot(d, r.screenshot);
        });
        // Checks both directions: a row that shows a challenge must have drawn one, and the
        // operator must not use one up.
        EXPECT_EQ(drawn > before, r.challenge);
    }
}

// Goes through the whole grant for each secured role, by mouse and by the Return key: code
// accepted, dialog closed, signal sent once and role stored. Service uses 4000000001, which would
// turn into -294967295 if the challenge passed through a signed 32-bit number.
TEST_F(UserRoleLogonWindow, ARightCodeGrantsAndStoresTheRole)
{
    const struct {
        const char* name;
        int role;
        quint32 challenge;
        quint32 multiplier;
        bool returnKey;
    } rows[] = {
        {"Service", 1, 4000000001u, kServiceMultiplier, false},
        {"Factory", 2, 815, kFactoryMultiplier, true},
        {"Developer", 4, 7, kDeveloperMultiplier, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CGuiDialogUserRoleLogon dialog;
        QSignalSpy changed(&dialog, &CGuiDialogUserRoleLogon::signalUserRoleChanged);
        const int result = run(dialog, CAppUserCheck::e_ur_Operator, [&](CGuiDialogUserRoleLogon& d) {
            challenges = {r.challenge};
            choose(d, r.name);
            EXPECT_EQ(QApplication::clipboard()->text(), QString::number(r.role) + "$" + QString::number(r.challenge));
            // Derived with the multiplier the settings file holds for this role, so it equals the
            // code the dialog works out for the challenge on show.
            typeCode(d, CAppUserCheck::accessCodeFromMultiplier(r.challenge, r.multiplier));
            if (r.returnKey)
                QTest::keyClick(codeField(d), Qt::Key_Return);
            else
                clickOk(d);
        });
        EXPECT_EQ(result, QDialog::Accepted);
        // ASSERT rather than EXPECT, because first() below needs at least one recorded signal.
        ASSERT_EQ(changed.size(), 1);
        EXPECT_EQ(changed.first().first().value<CAppUserCheck::E_UserRole>(), r.role);
        EXPECT_EQ(storedRole(), r.role);
    }
}

TEST_F(UserRoleLogonWindow, AWrongOrCaseChangedCodeKeepsTheDialogOpen)
{
    // Replaces the message handler instance, so it comes before the dialogs whose errors it is to
    // catch.
    LogonReportRecorder recorder;
    const quint32 challenge = 1234;
    const QString right = CAppUserCheck::accessCodeFromMultiplier(challenge, kFactoryMultiplier);
    // Guards the first case below: a code without lower-case letters would equal its upper-case
    // form and be granted.
    ASSERT_NE(right, right.toUpper()); // it has letters
    // In order: changed case, one character too many, one too few, nothing at all, and a leading
    // space, which must not be trimmed away.
    const QString wrongs[] = {right.toUpper(), right + "0", right.left(right.size() - 1), QString(), " " + right};
    for (const QString& wrong : wrongs) {
        SCOPED_TRACE(wrong.toStdString());
        // Starts each round from the operator, so a refused Factory that was stored all the same
        // would show up as 2.
        storeRole(0);
        // A new dialog for each wrong code keeps the count at one. Five of them in a single dialog
        // would lock OK at the third and change both caption and challenge.
        CGuiDialogUserRoleLogon dialog;
        QSignalSpy changed(&dialog, &CGuiDialogUserRoleLogon::signalUserRoleChanged);
        const int result = run(dialog, CAppUserCheck::e_ur_Operator, [&](CGuiDialogUserRoleLogon& d) {
            challenges = {challenge};
            choose(d, "Factory");
            typeCode(d, wrong);
            clickOk(d);
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(label(d, "m_pLabelUrChallngInfo")->text(), "Wrong access code");
            EXPECT_EQ(label(d, "m_pLabelUrChallng")->text(), "2$1234"); // the same challenge
            EXPECT_EQ(d.focusWidget(), codeField(d));
            if (wrong == right.toUpper()) {
                shot(d, "UserRoleLogonWrongCode");
            }
            QTest::mouseClick(button(d, "m_pButtonCancel"), Qt::LeftButton);
        });
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_TRUE(changed.isEmpty());
        EXPECT_EQ(storedRole(), 0); // the refused role is not stored
    }
    EXPECT_TRUE(recorder.reports.empty()); // a wrong code is no program error
}

// Two lock-outs in one dialog, then a grant. Each round enters three wrong codes, checks the new
// challenge, its sentence and the wait, tries the right code while OK is locked, and lets the wait
// run out.
TEST_F(UserRoleLogonWindow, ThreeWrongCodesDrawANewChallengeAndLockOkDoubling)
{
    CGuiDialogUserRoleLogon dialog;
    // Long enough that no lock-out ends before it is looked at, on a slow host too.
    dialog.setLockoutBaseForTest(1000);
    QSignalSpy changed(&dialog, &CGuiDialogUserRoleLogon::signalUserRoleChanged);
    const int result = run(dialog, CAppUserCheck::e_ur_Operator, [&](CGuiDialogUserRoleLogon& d) {
        // 11 is drawn by the choice, 22 by the first lock-out and 33 by the second. 44 stays in
        // the queue: the end of a wait draws nothing, so the code for 33 is still the right one at
        // the end.
        challenges = {11, 22, 33, 44};
        choose(d, "Service");
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            for (int attempt = 0; attempt < CGuiDialogUserRoleLogon::kMaxWrongCodes; ++attempt) {
                // Also holds before the third attempt, so the lock comes with the third wrong code
                // and no earlier, in the second round as in the first.
                EXPECT_TRUE(button(d, "m_pButtonOk")->isEnabled());
                typeCode(d, "bad");
                clickOk(d);
            }
            EXPECT_EQ(label(d, "m_pLabelUrChallng")->text(), round == 1 ? "1$22" : "1$33");
            // The seconds of the wait just begun, whole.
            EXPECT_EQ(label(d, "m_pLabelUrChallngInfo")->text(),
                      round == 1 ? "Wrong access code; new challenge; OK in 1 s"
                                 : "Wrong access code; new challenge; OK in 2 s");
            EXPECT_EQ(QApplication::clipboard()->text(), label(d, "m_pLabelUrChallng")->text());
            EXPECT_FALSE(button(d, "m_pButtonOk")->isEnabled());
            // The first lock-out takes the base of 1000 ms, the next one twice that.
            EXPECT_EQ(d.lockoutWaitMs(), round == 1 ? 1000 : 2000);
            if (round == 1)
                shot(d, "UserRoleLogonLockedOut");
            // Neither OK nor Return is taken while locked, even with the right code.
            typeCode(d, CAppUserCheck::accessCodeFromMultiplier(round == 1 ? 22 : 33, kServiceMultiplier));
            // The code typed is the right one for the challenge shown, so a Return that got
            // through would close the dialog at once.
            QTest::keyClick(codeField(d), Qt::Key_Return);
            EXPECT_TRUE(d.isVisible());
            // The limit is far above the 1 s and 2 s waits and only ends the test if OK never
            // comes back.
            EXPECT_TRUE(QTest::qWaitFor([&] { return button(d, "m_pButtonOk")->isEnabled(); }, 20000));
            // the wait over, the caption names the challenge again
            EXPECT_EQ(label(d, "m_pLabelUrChallngInfo")->text(), "Challenge:");
        }
        typeCode(d, CAppUserCheck::accessCodeFromMultiplier(33, kServiceMultiplier));
        clickOk(d);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(storedRole(), 1);
}

TEST_F(UserRoleLogonWindow, AStoredRoleOnlyPreselects)
{
    storeRole(2);
    const quint32 challenge = 90210;
    CGuiDialogUserRoleLogon dialog;
    QSignalSpy changed(&dialog, &CGuiDialogUserRoleLogon::signalUserRoleChanged);
    // Filled before run(), because preselecting a secured role draws its challenge before the
    // answer callback gets to see the dialog.
    challenges = {challenge}; // drawn as the dialog opens
    int result = run(dialog, CAppUserCheck::e_ur_Invalid, [&](CGuiDialogUserRoleLogon& d) {
        EXPECT_EQ(list(d)->currentText(), "Factory");
        // Not held: its code is asked for.
        EXPECT_TRUE(codeField(d)->isVisible());
        EXPECT_EQ(label(d, "m_pLabelUrChallng")->text(), "2$90210");
        shot(d, "UserRoleLogonPreselected");
        // With the code field left empty this is refused, so a preselected role is not granted by
        // OK alone.
        clickOk(d);
        EXPECT_TRUE(d.isVisible());
        QTest::mouseClick(button(d, "m_pButtonCancel"), Qt::LeftButton);
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(changed.isEmpty());
    // Same dialog, second run: the stored role preselects Factory again, and with the queue empty
    // the challenge is now 4711. The one refused attempt before stays below the three that lock
    // OK.
    result = run(dialog, CAppUserCheck::e_ur_Invalid, [&](CGuiDialogUserRoleLogon& d) {
        typeCode(d, CAppUserCheck::accessCodeFromMultiplier(4711, kFactoryMultiplier));
        clickOk(d);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().first().value<CAppUserCheck::E_UserRole>(), CAppUserCheck::e_ur_Factory);
}

// Ways to close the dialog without a code. OK stores the role in force without a signal (0 becomes
// 1), taking the operator stores and signals it, Cancel and Escape leave the stored role alone
// even after a choice, and OK with no role known writes nothing.
TEST_F(UserRoleLogonWindow, EndingsWithoutACode)
{
    const struct {
        const char* name;
        int stored;       // before
        E_UserRole current;
        std::function<void(CGuiDialogUserRoleLogon&)> answer;
        int result;
        int signalled;    // -1: none
        int storedAfter;
    } rows[] = {
        {"ok at once keeps the role in force", 0, CAppUserCheck::e_ur_Service,
         [](CGuiDialogUserRoleLogon& d) { clickOk(d); }, QDialog::Accepted, -1, 1},
        {"operator needs no code", 4, CAppUserCheck::e_ur_Developer,
         [](CGuiDialogUserRoleLogon& d) {
             choose(d, "Operator");
             clickOk(d);
         },
         QDialog::Accepted, 0, 0},
        {"cancel after a choice", 4, CAppUserCheck::e_ur_Developer,
         [](CGuiDialogUserRoleLogon& d) {
             choose(d, "Operator");
             QTest::mouseClick(button(d, "m_pButtonCancel"), Qt::LeftButton);
         },
         QDialog::Rejected, -1, 4},
        {"escape", 4, CAppUserCheck::e_ur_Operator,
         [](CGuiDialogUserRoleLogon& d) {
             choose(d, "Service");
             // Sent to the dialog itself, where QDialog turns Escape into a rejection.
             QTest::keyClick(&d, Qt::Key_Escape);
         },
         QDialog::Rejected, -1, 4},
        {"ok with no role known stores nothing", -1, CAppUserCheck::e_ur_Invalid,
         [](CGuiDialogUserRoleLogon& d) { clickOk(d); }, QDialog::Accepted, -1, -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Removes what the previous row stored. With `stored` at -1 the file stays absent, and
        // storedRole() then reports -1.
        QFile::remove(AppSettings::kFileName);
        if (r.stored >= 0)
            storeRole(r.stored);
        CGuiDialogUserRoleLogon dialog;
        QSignalSpy changed(&dialog, &CGuiDialogUserRoleLogon::signalUserRoleChanged);
        EXPECT_EQ(run(dialog, r.current, r.answer), r.result);
        if (r.signalled < 0) {
            EXPECT_TRUE(changed.isEmpty());
        } else {
            ASSERT_EQ(changed.size(), 1);
            EXPECT_EQ(int(changed.first().first().value<CAppUserCheck::E_UserRole>()), r.signalled);
        }
        EXPECT_EQ(storedRole(), r.storedAfter);
    }
}

// Without the PC's access-code settings no secured role's code can be
// checked: choosing one says so at once, in the challenge caption's place,
// with neither a challenge nor a code field, and OK stays disabled until a
// role without code is chosen. No error box beside it.
TEST_F(UserRoleLogonWindow, ASecuredRoleOnAPcWithoutSettingsSaysSoAsItIsChosen)
{
    // The shipped sentence replaces the short one because its real length matters for the check
    // that labels are shown whole.
    const QString notCheckable = shippedText(QStringLiteral("TOOL_UR_LOGON_ERROR_CODE_NOT_CHECKABLE"));
    ASSERT_FALSE(notCheckable.isEmpty());
    testTextsSet("TOOL_UR_LOGON_ERROR_CODE_NOT_CHECKABLE", notCheckable);
    LogonReportRecorder recorder;
    // The path set in SetUp stays in force, but there is no longer a file behind it.
    QFile::remove(settingsPath);
    const struct {
        const char* chosen;
        int stored; // preselected from "state.ini" with no role in force; -1: chosen in the list
    } rows[] = {{"Service", -1}, {"Factory", -1}, {"Developer", -1}, {"Factory", 2}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.chosen) + (r.stored >= 0 ? " preselected" : ""));
        QFile::remove(AppSettings::kFileName);
        if (r.stored >= 0)
            storeRole(r.stored);
        CGuiDialogUserRoleLogon dialog;
        QSignalSpy changed(&dialog, &CGuiDialogUserRoleLogon::signalUserRoleChanged);
        // A marker that must survive the whole run; a challenge put on the clipboard would
        // overwrite it.
        QApplication::clipboard()->setText(QStringLiteral("kept"));
        const int before = drawn;
        // A stored role is preselected only while no role in force is known, hence Invalid for
        // that row. The others start as operator and choose from the list.
        const E_UserRole current = r.stored >= 0 ? CAppUserCheck::e_ur_Invalid : CAppUserCheck::e_ur_Operator;
        const int result = run(dialog, current, [&](CGuiDialogUserRoleLogon& d) {
            if (r.stored < 0)
                choose(d, r.chosen);
            EXPECT_EQ(list(d)->currentText(), r.chosen);
            EXPECT_TRUE(label(d, "m_pLabelUrChallngInfo")->isVisible());
            EXPECT_EQ(label(d, "m_pLabelUrChallngInfo")->text(), notCheckable);
            EXPECT_FALSE(label(d, "m_pLabelUrChallng")->isVisible());
            EXPECT_FALSE(codeField(d)->isVisible());
            EXPECT_FALSE(label(d, "m_pLabelUrAccessCode")->isVisible());
            EXPECT_FALSE(button(d, "m_pButtonOk")->isEnabled());
            expectAllShownWhole(d);
            if (r.stored < 0 && QLatin1String(r.chosen) == QLatin1String("Developer"))
                shot(d, "UserRoleLogonNoAccessCodeSettings");
            // Nor does the OK slot take it.
            QMetaObject::invokeMethod(&d, "slotBtnOkClicked");
            EXPECT_TRUE(d.isVisible());
            // A role without code can be taken.
            choose(d, "Operator");
            EXPECT_FALSE(label(d, "m_pLabelUrChallngInfo")->isVisible());
            EXPECT_TRUE(button(d, "m_pButtonOk")->isEnabled());
            // Going back to the secured role must disable OK again, so its state follows each
            // choice and is not settled once when the dialog opens.
            choose(d, r.chosen);
            EXPECT_FALSE(button(d, "m_pButtonOk")->isEnabled());
            QTest::mouseClick(button(d, "m_pButtonCancel"), Qt::LeftButton);
        });
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_TRUE(changed.isEmpty());
        EXPECT_EQ(drawn, before) << "no challenge is drawn for a code that cannot be checked";
        EXPECT_EQ(QApplication::clipboard()->text(), "kept");
    }
    // Delivers reports that may still be queued, so that an empty list really means none was sent.
    QCoreApplication::processEvents();
    // The streamed part is evaluated only when the check fails, and then the list has a first
    // entry to print.
    EXPECT_TRUE(recorder.reports.empty()) << recorder.reports.front().details.toStdString();
}

// Settings that go after the role was chosen: OK says the same, and the
// code is not counted as wrong (OK is not locked). No error box beside it.
TEST_F(UserRoleLogonWindow, SettingsLostAfterTheChoiceAreSaidAtOk)
{
    LogonReportRecorder recorder;
    CGuiDialogUserRoleLogon dialog;
    QSignalSpy changed(&dialog, &CGuiDialogUserRoleLogon::signalUserRoleChanged);
    run(dialog, CAppUserCheck::e_ur_Operator, [&](CGuiDialogUserRoleLogon& d) {
        choose(d, "Developer");
        ASSERT_TRUE(codeField(d)->isVisible());
        ASSERT_TRUE(QFile::remove(settingsPath));
        // As many attempts as would lock OK if they were counted as wrong codes.
        for (int attempt = 0; attempt < CGuiDialogUserRoleLogon::kMaxWrongCodes; ++attempt) {
            ASSERT_TRUE(realkeys::type(codeField(d), QStringLiteral("0")));
            ASSERT_TRUE(realkeys::key(codeField(d), QStringLiteral("Return")));
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(label(d, "m_pLabelUrChallngInfo")->text(), "The code cannot be checked");
        }
        EXPECT_TRUE(button(d, "m_pButtonOk")->isEnabled());
        // Only the choice drew a challenge; a lock-out would have drawn a second.
        EXPECT_EQ(drawn, 1);
        shot(d, "UserRoleLogonCodeNotCheckable");
        QTest::mouseClick(button(d, "m_pButtonCancel"), Qt::LeftButton);
    });
    EXPECT_TRUE(changed.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.reports.empty()) << recorder.reports.front().details.toStdString();
}

// With the shipped sentence and the built-in 30 s: the lock-out's sentence is
// shown whole (the dialog grows with it) and names the seconds left, which
// count down while the dialog is open; a dialog opened again while OK is
// still locked names them too.
TEST_F(UserRoleLogonWindow, TheLockoutSaysItsWholeSentenceAndTheSecondsLeft)
{
    const QString sentence = shippedText(QStringLiteral("TOOL_UR_LOGON_ERROR_WRONG_PW_NEW_CHALLENGE"));
    const QString wait = shippedText(QStringLiteral("TOOL_UR_LOGON_LOCKOUT_WAIT"));
    // Without %1 the seconds would not appear in the sentence, and the comparisons below would say
    // nothing about the countdown.
    ASSERT_TRUE(sentence.contains(QLatin1String("%1")) && wait.contains(QLatin1String("%1")));
    testTextsSet("TOOL_UR_LOGON_ERROR_WRONG_PW_NEW_CHALLENGE", sentence);
    testTextsSet("TOOL_UR_LOGON_LOCKOUT_WAIT", wait);
    const int firstWait = CGuiDialogUserRoleLogon::kLockoutBaseMs / 1000;
    CGuiDialogUserRoleLogon dialog;
    run(dialog, CAppUserCheck::e_ur_Operator, [&](CGuiDialogUserRoleLogon& d) {
        choose(d, "Service");
        // Taken after the choice, with the code field already on show, so any growth comes from
        // the longer sentence and not from that field.
        const QSize before = d.size();
        for (int attempt = 0; attempt < CGuiDialogUserRoleLogon::kMaxWrongCodes; ++attempt) {
            typeCode(d, "bad");
            clickOk(d);
        }
        QLabel* said = label(d, "m_pLabelUrChallngInfo");
        ASSERT_FALSE(button(d, "m_pButtonOk")->isEnabled());
        // The seconds left are rounded up, so with 29.4 s to go the sentence still reads 30.
        EXPECT_EQ(said->text(), sentence.arg(firstWait));
        EXPECT_TRUE(shownWhole(said));
        expectAllShownWhole(d);
        // Comes after the shownWhole checks, which have waited for the window to take its new
        // size.
        EXPECT_GT(d.height(), before.height()) << "the dialog grows with the sentence";
        shot(d, "UserRoleLogonLockoutWholeSentence");
        // Counting down: a second later the sentence names fewer seconds,
        // still whole, and OK is still locked.
        int seconds = firstWait;
        // The lambda stores the number it read, so `seconds` keeps the value that ended the wait.
        // The limit of 25 s is shorter than the lock-out of 30 s, so a sentence that never counts
        // down fails here before OK is released.
        ASSERT_TRUE(pcWaitFor([&] { return (seconds = secondsSaid(said->text())) < firstWait; }, 25000))
            << said->text().toStdString();
        // A caption that names no seconds reads as -1, which also ends the wait above; it is
        // caught here.
        EXPECT_GE(seconds, 1);
        EXPECT_EQ(said->text(), sentence.arg(seconds));
        EXPECT_FALSE(button(d, "m_pButtonOk")->isEnabled());
        EXPECT_TRUE(shownWhole(said));
        shot(d, "UserRoleLogonLockoutCountingDown");
        QTest::mouseClick(button(d, "m_pButtonCancel"), Qt::LeftButton);
    });
    // Opened again while OK is locked: the secured role names the wait.
    run(dialog, CAppUserCheck::e_ur_Operator, [&](CGuiDialogUserRoleLogon& d) {
        // Service was locked out, yet Factory is locked as well: the wait belongs to the dialog
        // object and not to the role, and it goes on while the dialog is closed.
        choose(d, "Factory");
        QLabel* said = label(d, "m_pLabelUrChallngInfo");
        EXPECT_FALSE(button(d, "m_pButtonOk")->isEnabled());
        EXPECT_TRUE(said->isVisible());
        const int seconds = secondsSaid(said->text());
        // The sentence that only names the wait, not the one about a wrong code, since none was
        // entered after reopening.
        EXPECT_EQ(said->text(), wait.arg(seconds));
        EXPECT_GE(seconds, 1);
        // Below 30, so reopening continues the old wait rather than starting a new one.
        EXPECT_LT(seconds, firstWait);
        expectAllShownWhole(d);
        shot(d, "UserRoleLogonLockoutReopened");
        QTest::mouseClick(button(d, "m_pButtonCancel"), Qt::LeftButton);
    });
}

// With the shipped texts, typed with real keys: a wrong code says the
// challenge shown is still the one to answer; only the third wrong code,
// which draws a new challenge, says that the challenge is new.
TEST_F(UserRoleLogonWindow, AWrongCodeNamesTheChallengeItIsCheckedAgainst)
{
    QFile catalogue(QStringLiteral(KM_PC_DATA_DIR "/TextCatalogFiles/TextCatalog_EN.xml"));
    ASSERT_TRUE(catalogue.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(catalogue.readAll());
    QString sameText;
    QString newText;
    for (const auto& key : {QStringLiteral("TOOL_UR_LOGON_ERROR_WRONG_PW"),
                            QStringLiteral("TOOL_UR_LOGON_ERROR_WRONG_PW_NEW_CHALLENGE")}) {
        // Reads the raw attribute text by the same pattern as shippedText(). The key ending in
        // CHALLENGE fills `newText`, the other `sameText`.
        const QRegularExpression entry(QStringLiteral("text_id=\"%1\" text_content=\"([^\"]*)\"").arg(key));
        const QString text = entry.match(xml).captured(1);
        ASSERT_FALSE(text.isEmpty()) << key.toStdString();
        ASSERT_TRUE(testTextsSet(key, text));
        (key.endsWith(QLatin1String("CHALLENGE")) ? newText : sameText) = text;
    }
    CGuiDialogUserRoleLogon dialog;
    dialog.setLockoutBaseForTest(1000);
    run(dialog, CAppUserCheck::e_ur_Operator, [&](CGuiDialogUserRoleLogon& d) {
        // 11 is drawn by the choice and 22 by the third wrong code, so the challenge changes
        // exactly once.
        challenges = {11, 22};
        choose(d, "Service");
        for (int attempt = 1; attempt <= CGuiDialogUserRoleLogon::kMaxWrongCodes; ++attempt) {
            SCOPED_TRACE(attempt);
            // Read anew before each attempt, so that each code is judged against the challenge it
            // answered.
            const QString before = label(d, "m_pLabelUrChallng")->text();
            ASSERT_TRUE(realkeys::type(codeField(d), QStringLiteral("bad")));
            ASSERT_TRUE(realkeys::key(codeField(d), QStringLiteral("Return")));
            const QString after = label(d, "m_pLabelUrChallng")->text();
            const QString said = label(d, "m_pLabelUrChallngInfo")->text();
            if (attempt < CGuiDialogUserRoleLogon::kMaxWrongCodes) {
                EXPECT_EQ(after, before);
                EXPECT_EQ(said, sameText);
                // Applies to the wording of the shipped text itself: a sentence with "new" in it,
                // in upper or lower case, would suggest that the challenge had changed.
                EXPECT_FALSE(said.contains(QLatin1String("new"), Qt::CaseInsensitive)) << said.toStdString();
                if (attempt == 1)
                    shot(d, "UserRoleLogonWrongCodeSameChallenge");
            } else {
                EXPECT_NE(after, before);
                EXPECT_EQ(said, newText.arg(1)); // the wait of 1 s just begun
                EXPECT_TRUE(said.contains(QLatin1String("new challenge"))) << said.toStdString();
                shot(d, "UserRoleLogonWrongCodeNewChallenge");
            }
        }
        QTest::mouseClick(button(d, "m_pButtonCancel"), Qt::LeftButton);
    });
}

// Replaces two of the four role texts while a secured role is chosen. The unchanged names in
// between show that the list keeps its order when it is refilled.
TEST_F(UserRoleLogonWindow, ALanguageChangeRefillsTheListAndClearsTheChallenge)
{
    CGuiDialogUserRoleLogon dialog;
    run(dialog, CAppUserCheck::e_ur_Operator, [&](CGuiDialogUserRoleLogon& d) {
        choose(d, "Service");
        // Makes sure that a challenge is on show first; otherwise the empty label at the end would
        // prove nothing.
        EXPECT_FALSE(label(d, "m_pLabelUrChallng")->text().isEmpty());
        testTextsSet("TOOL_UR_OPERATOR", "Bediener");
        testTextsSet("TOOL_UR_DEVELOPER", "Entwickler");
        d.retranslate();
        QStringList names;
        for (int i = 0; i < list(d)->count(); ++i)
            names << list(d)->itemText(i);
        EXPECT_EQ(names, (QStringList{"Bediener", "Service", "Factory", "Entwickler"}));
        // The challenge drawn before the change is no longer shown.
        EXPECT_TRUE(label(d, "m_pLabelUrChallng")->text().isEmpty());
    });
}

} // namespace
