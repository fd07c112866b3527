// The software-update frame offscreen: the requests of its buttons and of
// the progress dialog, the reaction to every state (questions and notes
// answered, the 808/811 report), the archive's choice through the chooser
// seam, the Start button only for an accepted archive with the start
// permitted (the ready flag cleared on reset, selection, check and
// failure), the version tables and the texts.
#include "Pkg_SoftwareUpdate/CGuiFrameSoftwareUpdate.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CAppSoftwareUpdate.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include "testsupport/TestTextCatalog.h"
#include "testsupport/WindowTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using windowtest::answerModal;

namespace {

// Every report gets through: the handler's clock moves on at each look.
qint64 movingSeconds()
{
    // The static lives as long as the program, so time runs on across tests: the first look gives
    // 1010, the second 1020, and no two looks share a second.
    static qint64 now = 1000;
    return now += 10;
}

// The fixture stands in for everything around the frame: it answers the file chooser and records
// the frame's requests, its file records and the messages shown. It never feeds a request back, so
// a test must set each following state itself.
class SoftwareUpdateFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testTextsSet("TOOL_SW_UPDATE_DOWNGRADE", "Older software: update anyway?");
        testTextsSet("TOOL_SW_UPDATE_SAME_SW_VERSION", "Same software: update anyway?");
        testTextsSet("TOOL_COMMON_START", "Start");
        testTextsSet("TOOL_SW_UPDATE_LABEL_DESCRIPTION", "Component");
        // The old handler is dropped before the clock is set and the signal connected; a
        // connection made to the old instance would end with it and messages would stay empty.
        CMessageHandler::deleteInstance();
        CMessageHandler::setSecondsSource(&movingSeconds);
        QObject::connect(CMessageHandler::getInstance(), &CMessageHandler::signalShowGuiMessage, &context,
                         [this](CGuiMessage m) { messages.push_back(m.getDetails().join(QString())); });
        // The lambda reads chosen when the chooser is called, so a test can change the answer
        // between two selections. The returned chooser is kept for TearDown.
        previous = CGuiFrameSoftwareUpdate::setFileChooser(
            [this](QWidget*, const QString&, const QString& start, const QString& filter) {
                chooserStart = start;
                chooserFilter = filter;
                return chosen;
            });
        frame = std::make_unique<CGuiFrameSoftwareUpdate>();
        // Requests and file records go into the same list, so a test can check their order against
        // each other and not only that both came.
        QObject::connect(frame.get(), &CGuiFrameSoftwareUpdate::signalRequestStateChange, &context,
                         [this](int s) { events << QString::number(s); });
        QObject::connect(frame.get(), &CGuiFrameSoftwareUpdate::signalSendFileInformationSoftwareUpdate, &context,
                         [this](CAppFileInformation i) { events << "record " + i.getUpdateFilePath(); });
    }
    void TearDown() override
    {
        // The frame goes while its chooser, handler and texts are still in place. The chooser must
        // then be put back, because the lambda holds a pointer to this fixture, which is destroyed
        // after each test.
        frame.reset();
        CGuiFrameSoftwareUpdate::setFileChooser(previous);
        CMessageHandler::deleteInstance();
        CMessageHandler::setSecondsSource(nullptr);
        testTextsClear();
    }
    // Brings the frame to idle after a connection (801, then its own 802).
    void idle()
    {
        // On 801 the frame requests 802 but does not enter it by itself, so 802 is set by hand.
        // Clearing the list afterwards removes that request from what the test compares; messages
        // are not cleared here.
        frame->setStateLayerFour(801);
        frame->setStateLayerFour(802);
        events.clear();
    }

    // Receiver of the lambda connections. They are cut when it is destroyed, so no signal can
    // reach a fixture that is gone.
    QObject context;
    std::unique_ptr<CGuiFrameSoftwareUpdate> frame;
    CGuiFrameSoftwareUpdate::FileChooser previous;
    // Answer of the chooser; an empty string is a cancelled dialog.
    QString chosen;
    QString chooserStart;
    QString chooserFilter;
    QStringList events;
    QStringList messages;
};

// Only requests are checked here: a click asks for a state, and the work of that state starts when
// setStateLayerFour is called with it.
TEST_F(SoftwareUpdateFrame, ButtonsAndTheDialogRequestTheirStates)
{
    EXPECT_FALSE(frame->browseButton()->isEnabled()) << "no browsing before the reset state";
    frame->setStateLayerFour(801);
    EXPECT_EQ(events, QStringList{"802"});
    EXPECT_TRUE(frame->browseButton()->isEnabled());
    EXPECT_FALSE(frame->startButton()->isEnabled());
    events.clear();
    frame->browseButton()->click();
    // The dialog's Finish asks for 802 whatever it sent.
    emit frame->progressDialog()->signalRequestStateChange(805);
    // Any other sender: nothing.
    QMetaObject::invokeMethod(frame.get(), "slotRequestChangeStateLayerFour");
    // Two entries for three triggers: the click gives 803, the dialog's 805 is turned into 802,
    // and the direct call, which has no sender, adds nothing.
    EXPECT_EQ(events, (QStringList{"803", "802"}));
}

TEST_F(SoftwareUpdateFrame, ChoosingTheArchive)
{
    idle();
    const QString cwd = QDir::currentPath();
    // No stored folder: the dialog starts in the current folder.
    chosen.clear();
    // The chooser is answered inside this call, so its arguments and the resulting requests can be
    // checked on the next lines.
    frame->setStateLayerFour(803);
    EXPECT_EQ(chooserStart, cwd);
    EXPECT_EQ(chooserFilter, "Software Update (*.tar.bz2)");
    EXPECT_EQ(events, QStringList{"802"}) << "cancelled: one request, no record";
    EXPECT_TRUE(frame->pathField()->text().isEmpty());

    events.clear();
    // The test does not create this file; the selection takes the path as the chooser gave it.
    chosen = cwd + "/fw.tar.bz2";
    frame->setStateLayerFour(803);
    EXPECT_EQ(events, (QStringList{"record " + chosen, "804"})) << "the record before the request";
    EXPECT_EQ(frame->pathField()->text(), chosen);
    // Only the beginning is compared, so the frame is free to choose the folder's name below the
    // temporary path.
    EXPECT_TRUE(frame->fileInformation().getUnpackFolder().startsWith(QDir::tempPath()));

    // A cancel keeps the path shown.
    events.clear();
    chosen.clear();
    frame->setStateLayerFour(803);
    EXPECT_EQ(frame->pathField()->text(), cwd + "/fw.tar.bz2");
}

// Start needs two independent conditions, permission (enableStart) and acceptance (806), in either
// order. The rows that end shut take away one of them, mostly with the other given last, so that a
// leftover flag would open the button.
TEST_F(SoftwareUpdateFrame, StartOnlyForAnAcceptedArchiveWhileStartIsPermitted)
{
    // The steps reach the frame through the fixture's pointer when they run, not when the table is
    // built. They therefore act on the frame that the loop creates for their row.
    const struct {
        const char* name;
        std::function<void()> steps;
        bool enabled;
    } rows[] = {
        {"accepted and permitted", [&] { frame->enableStart(); frame->setStateLayerFour(806); }, true},
        {"accepted, then permitted", [&] { frame->setStateLayerFour(806); frame->enableStart(); }, true},
        {"permitted, nothing accepted", [&] { frame->enableStart(); }, false},
        {"start withdrawn", [&] { frame->disableStart(); frame->setStateLayerFour(806); }, false},
        {"withdrawn after acceptance", [&] {
             frame->enableStart();
             frame->setStateLayerFour(806);
             frame->disableStart();
         }, false},
        // A reset, a new selection or check, or a failed check: no
        // acceptance left for a later permission.
        {"reset after acceptance", [&] {
             // Permission comes last on purpose: if 801 left the acceptance standing, enableStart
             // would open the button here.
             frame->setStateLayerFour(806);
             frame->setStateLayerFour(801);
             frame->enableStart();
         }, false},
        {"new selection", [&] {
             frame->setStateLayerFour(806);
             frame->setStateLayerFour(803);
             frame->enableStart();
         }, false},
        {"new check", [&] {
             frame->setStateLayerFour(806);
             frame->setStateLayerFour(804);
             frame->enableStart();
         }, false},
        {"run started", [&] {
             // The permission is not withdrawn in this row, so the shut button after 807 and 802
             // shows that a started run uses up the acceptance.
             frame->enableStart();
             frame->setStateLayerFour(806);
             frame->setStateLayerFour(807);
             frame->setStateLayerFour(802);
         }, false},
        {"failed check", [&] {
             // Permission is given a second time after the failure, which leaves the lost
             // acceptance as the only reason for a shut button.
             frame->enableStart();
             frame->setStateLayerFour(806);
             frame->setStateLayerFour(808);
             frame->enableStart();
         }, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new frame for each row keeps the flags of one row out of the next. The connections of
        // SetUp belonged to the first frame, so requests of these frames are not recorded; only
        // the button counts.
        frame = std::make_unique<CGuiFrameSoftwareUpdate>();
        idle();
        row.steps();
        EXPECT_EQ(frame->startButton()->isEnabled(), row.enabled);
    }
}

TEST_F(SoftwareUpdateFrame, StatesWithoutReactionChangeNothing)
{
    idle();
    // Both buttons are open before the loop, so a state that wrongly shuts one is noticed. The
    // states follow each other on the same frame without a reset in between.
    frame->enableStart();
    frame->setStateLayerFour(806);
    for (int state : {805, 812, 815, 819, 821, 800, 823}) {
        SCOPED_TRACE(state);
        frame->setStateLayerFour(state);
        EXPECT_TRUE(events.isEmpty());
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_TRUE(frame->startButton()->isEnabled());
        EXPECT_TRUE(frame->browseButton()->isEnabled());
    }
}

TEST_F(SoftwareUpdateFrame, FailedCheckAndErrorAreReportedAndReset)
{
    // Both states report the same error code, and the line in the details tells them apart. The
    // texts are literal, so a report that carries another line number fails its row.
    const struct {
        int state;
        const char* line;
    } rows[] = {{808, "- line: 590"}, {811, "- line: 602"}};
    for (const auto& row : rows) {
        idle();
        messages.clear();
        // Shown first, because the check that the state hides the dialog would otherwise pass
        // without it doing anything.
        frame->progressDialog()->show();
        frame->setStateLayerFour(row.state);
        // An assertion that ends the test, since the next lines read messages[0].
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(row.line)) << messages[0].toStdString();
        // The code is looked for in hexadecimal digits, the form in which the details have to
        // carry it.
        EXPECT_TRUE(messages[0].contains(QString::number(TOOL_ERROR_GUI_SOFTWARE_UPDATE_FILE, 16)));
        EXPECT_EQ(events, QStringList{"801"});
        EXPECT_FALSE(frame->progressDialog()->isVisible());
    }
}

TEST_F(SoftwareUpdateFrame, QuestionsAndNotesLeadToTheirStates)
{
    // Each row pairs a state with the way its box is answered. For the questions 809 and 810, OK
    // leads on to 806 as if the archive had been accepted, and Cancel leads to the reset 801; the
    // notes 820 and 822 have one way out, to 802.
    const struct {
        int state;
        std::function<void(QWidget*)> answer;
        const char* request;
    } rows[] = {
        {809, [](QWidget* box) { qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click(); }, "806"},
        {809, [](QWidget* box) { qobject_cast<QMessageBox*>(box)->button(QMessageBox::Cancel)->click(); }, "801"},
        // Enter answers the default, Cancel.
        {810, [](QWidget* box) {
             // The key goes to the box itself and not to a button, so the result depends on which
             // button is the default.
             QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             QApplication::sendEvent(box, &enter);
         }, "801"},
        {810, [](QWidget* box) { qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click(); }, "806"},
        {820, [](QWidget* box) { qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click(); }, "802"},
        {822, [](QWidget* box) { qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click(); }, "802"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        idle();
        QString seen;
        // The answer is arranged before the state is set, because the box opens within
        // setStateLayerFour and the request has to be in the list when that call returns.
        answerModal([&](QWidget* box) {
            ASSERT_NE(qobject_cast<QMessageBox*>(box), nullptr);
            seen = qobject_cast<QMessageBox*>(box)->text();
            row.answer(box);
        });
        frame->setStateLayerFour(row.state);
        EXPECT_EQ(events, QStringList{row.request});
        if (row.state == 809)
            EXPECT_TRUE(seen.contains("Older software")) << seen.toStdString();
    }
}

TEST_F(SoftwareUpdateFrame, VersionTablesShowEveryMapInOrder)
{
    testTextsSet("TOOL_SW_UPDATE_INTEGRATION_LEVEL", "Integration level");
    testTextsSet("TOOL_SW_UPDATE_GENERATOR_SYSTEM_ID", "Generator system id");
    CAppUpdateSWCatalog device;
    // The keys are given out of order to show the sorting: within one catalog GeneratorSystemId
    // comes before IntegrationLevel, while DSP, first by alphabet, stays last because its catalog
    // was added second. That makes 2 + 1 = 3 rows.
    device.addCatalog({{"IntegrationLevel", {"5"}}, {"GeneratorSystemId", {"2"}}});
    device.addCatalog({{"DSP", {"1.0", "1.1"}}});
    frame->resize(800, 640);
    frame->slotUpdateViewSwVersionCurrDev(device);
    const QAbstractItemModel* model = frame->deviceTable()->model();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->rowCount(), 3);
    // each component under its text, its fixed name kept beside it
    EXPECT_EQ(model->index(0, 0).data().toString(), "Generator system id");
    // The user role holds the untranslated name, so a row can still be identified when the shown
    // text changes with the language.
    EXPECT_EQ(model->index(0, 0).data(Qt::UserRole).toString(), "GeneratorSystemId");
    EXPECT_EQ(model->index(1, 0).data().toString(), "Integration level");
    EXPECT_EQ(model->index(1, 0).data(Qt::UserRole).toString(), "IntegrationLevel");
    // This test sets no text for DSP, and the component then appears under its own name.
    EXPECT_EQ(model->index(2, 0).data().toString(), "DSP");
    // Several values of one component share a cell, joined by a comma and a space.
    EXPECT_EQ(model->index(2, 1).data().toString(), "1.0, 1.1");
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Component");
    EXPECT_EQ(frame->deviceTable()->columnWidth(0), frame->deviceTable()->width() / 2);

    frame->slotUpdateViewSwVersionUpdate(device);
    EXPECT_EQ(frame->updateTable()->model()->rowCount(), 3);
    // Shown again: the archive's table is emptied, the device's kept.
    frame->show();
    EXPECT_EQ(frame->updateTable()->model()->rowCount(), 0);
    EXPECT_EQ(frame->deviceTable()->model()->rowCount(), 3);
    // The reset empties both.
    frame->setStateLayerFour(801);
    EXPECT_EQ(frame->deviceTable()->model()->rowCount(), 0);
    EXPECT_EQ(frame->startButton()->text(), "Start");
    EXPECT_FALSE(frame->startButton()->accessibleName().isEmpty());
    EXPECT_FALSE(frame->browseButton()->accessibleName().isEmpty());
}

TEST_F(SoftwareUpdateFrame, ProgressDialogShowsRecordsAndFinishesOnTheEnd)
{
    idle();
    CGuiDialogProgressBarSwUpdate* dialog = frame->progressDialog();
    EXPECT_FALSE(dialog->isVisible());
    CAppProgressInformation running;
    running.setProcessType(53);
    running.setValue(30);
    // The test emits the frame's own signal, so the connection from the frame to its dialog is
    // covered as well.
    emit frame->signalShowProgress(running);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->finishButton()->isEnabled());
    EXPECT_EQ(dialog->progressBar()->value(), 30);
    EXPECT_EQ(dialog->cursor().shape(), Qt::WaitCursor);

    // A new range with a value outside the old one: the value is kept.
    CAppProgressInformation wide;
    wide.setProcessType(12);
    wide.setMaximum(400);
    wide.setValue(250);
    // A QProgressBar ignores a value outside its range, so the dialog has to apply the maximum of
    // 400 before the value 250; in the other order the 250 would be lost.
    emit frame->signalShowProgress(wide);
    EXPECT_EQ(dialog->progressBar()->maximum(), 400);
    EXPECT_EQ(dialog->progressBar()->value(), 250);

    // Every end type enables Finish and the arrow.
    for (int end : {0, 54, 55, 57}) {
        SCOPED_TRACE(end);
        // Going back to 802 shuts Finish again, so each end type has to open it anew instead of
        // profiting from the one before.
        frame->setStateLayerFour(802);
        emit frame->signalShowProgress(running);
        EXPECT_FALSE(dialog->finishButton()->isEnabled());
        CAppProgressInformation done;
        done.setProcessType(end);
        done.setValue(100);
        emit frame->signalShowProgress(done);
        EXPECT_TRUE(dialog->finishButton()->isEnabled());
        EXPECT_EQ(dialog->cursor().shape(), Qt::ArrowCursor);
        // Whatever end type came in, the dialog reads 0 afterwards: 54, 55 and 57 are not kept.
        EXPECT_EQ(dialog->getProcessType(), 0);
    }
    // A running record after the end leaves Finish usable.
    emit frame->signalShowProgress(running);
    EXPECT_TRUE(dialog->finishButton()->isEnabled());
    events.clear();
    // Finish does three things at once: it requests 802, hides the dialog and shuts itself for the
    // next run.
    dialog->finishButton()->click();
    EXPECT_EQ(events, QStringList{"802"});
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->finishButton()->isEnabled());

    // Closed otherwise: accepted, no request.
    events.clear();
    emit frame->signalShowProgress(running);
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(events.isEmpty());
    // 807 shows it; the reset hides it with the empty text.
    frame->setStateLayerFour(807);
    EXPECT_TRUE(dialog->isVisible());
    frame->setStateLayerFour(802);
    EXPECT_FALSE(dialog->isVisible());
    // Compared with what the text handler returns for the key, so the check holds whatever that
    // text is.
    EXPECT_EQ(dialog->descriptionLabel()->text(),
              CGuiTextHandler::getInstance()->getText(QStringLiteral("TOOL_EMPTY_STRING")));
}

// Without the role's right to update the page is shut and Browse and Start
// say which roles may update; with it, Start tells what it waits for until
// an accepted archive and control open it.
TEST_F(SoftwareUpdateFrame, ShutControlsTellWhyInTheirToolTips)
{
    // %1 takes the roles that may update and %2 the current role, the second and third arguments
    // of setUpdateRight.
    testTextsSet("TOOL_SW_UPDATE_ROLE_REQUIRED", "Needs %1, not %2.");
    testTextsSet("TOOL_SW_UPDATE_START_CONDITIONS", "Check and control first.");
    frame->setStateLayerFour(801);
    // The first row has an accepted archive and permission, so only the missing right can shut it.
    // The others have the right and lack the archive, the control or nothing.
    const struct {
        const char* name;
        bool allowed;
        int state; // after the right is set
        bool permitted;
        QString browseTip;
        QString startTip;
        bool startEnabled;
    } rows[] = {
        {"operator", false, 806, true, "Needs Service, Factory, Developer, not Operator.",
         "Needs Service, Factory, Developer, not Operator.", false},
        {"service, no archive yet", true, 802, true, "", "Check and control first.", false},
        {"service, archive accepted without control", true, 806, false, "", "Check and control first.", false},
        {"service, archive accepted with control", true, 806, true, "", "", true},
    };
    for (const auto& row : rows) {
        frame->setUpdateRight(row.allowed, "Service, Factory, Developer", "Operator");
        if (row.permitted)
            frame->enableStart();
        else
            frame->disableStart();
        frame->setStateLayerFour(row.state);
        EXPECT_EQ(frame->isEnabled(), row.allowed) << row.name;
        EXPECT_EQ(frame->browseButton()->toolTip(), row.browseTip) << row.name;
        EXPECT_EQ(frame->startButton()->toolTip(), row.startTip) << row.name;
        EXPECT_EQ(frame->startButton()->isEnabled() && frame->isEnabled(), row.startEnabled) << row.name;
        // Takes back the acceptance of this row; without it the next row could start with an
        // archive it never accepted.
        frame->setStateLayerFour(801);
    }
}

} // namespace
