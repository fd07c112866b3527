// The soft-oscilloscope tab against a backend scripted per poll: polling
// only while shown, the counter detected or not, state texts and the
// spinner, when a recording is fetched with and without the counter, the
// progress during a fetch, the failure display and what ends it, the
// commands sent, and the export of a fetched recording.
#include "SoftOsciTabSupport.h"

#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotter.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterControlsCurve_Abstr.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreen_Abstr.h"
#include "Source_App/CAppManagement.h"
#include "testsupport/PcWaitFor.h"
#include "Source_Com/PcConstants.h"
#include "testsupport/PlainCsvReader.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Drives the tab one poll at a time and checks what it reads, fetches, sends and displays. A test
// scripts the backend's answers, calls poll with a device state and, where it matters, a counter,
// then compares the text, the buttons and the running totals of fetches and commands. recordingOf
// supplies the recording a fetch returns. Showing the window starts the tab's own timer, so tests
// that show it and count exactly mostly stop the timer straight afterwards. A successful fetch
// leaves "Loading data" on display, and "Data loaded" comes with the next poll in state 4.
C_ComDataLog recordingOf(int channels, int samples)
{
    C_ComDataLog log;
    // The stamps are nanoseconds and lie 1,000,000 ns apart, which agrees with the sample rate set
    // below.
    for (int i = 0; i < samples; ++i)
        log.m_timeStamps.append(1700000000000000000LL + i * 1000000LL);
    // Each sample tells its channel and index: channel 0 holds 0, 1, 2 and channel 1 holds 100,
    // 101, 102. The ids count up from 5103 with sub-id 1, which is how the descriptions in the
    // tests below name them.
    for (int c = 0; c < channels; ++c) {
        C_ComDataLogChannel channel(CComParamDef(5103 + c, 1, CComVariant::uint16));
        for (int i = 0; i < samples; ++i)
            channel.m_samples.append(c * 100 + i);
        log.m_channels.append(channel);
    }
    log.m_sampleRateNs = 1000000;
    return log;
}

TEST(SoftOsciTab, ItPollsEveryHalfSecondOnlyWhileShown)
{
    OsciTab osci;
    QTimer* timer = osci.tab->getPollingTimer();
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(timer->interval(), 500);
    // Reads may already have been made while the tab was built, so the polls are counted from
    // here.
    const int before = osci.backend.reads.size();
    osci.window.show();
    EXPECT_TRUE(timer->isActive());
    // Two further reads are asked for, so a single read at showing time would not pass; the limit
    // of 5 s leaves room for a slow machine.
    ASSERT_TRUE(pcWaitFor([&] { return osci.backend.reads.size() >= before + 2; }, 5000));
    osci.window.hide();
    EXPECT_FALSE(timer->isActive());
    const int after = osci.backend.reads.size();
    // 700 ms is longer than the interval of 500 ms, so a timer still running would have added a
    // read.
    QTest::qWait(700);
    EXPECT_EQ(osci.backend.reads.size(), after);
}

TEST(SoftOsciTab, TheCounterIsDetectedFromTheElementCountOfTheStateParameter)
{
    const struct {
        const char* name;
        int elementCount;
        bool counter;
    } rows[] = {{"two elements: the counter is there", 2, true},
                {"one element: fetch by the reload flag", 1, false},
                {"a device without the element count (0)", 0, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OsciTab osci(row.elementCount, false);
        osci.window.show();
        // Showing the window started the timer. It is stopped so that the explicit polls below
        // account for every read.
        osci.tab->getPollingTimer()->stop();
        // Built before any backend: the inquiry went nowhere and is asked again.
        EXPECT_TRUE(osci.backend.reads.isEmpty());
        osci.tab->slotSetPBackend(&osci.backend);
        osci.poll(1);
        // One poll makes two reads here: first the inquiry for sub-id 0, whose answer is the
        // element count, then the state itself.
        ASSERT_EQ(osci.backend.reads.size(), 2);
        EXPECT_EQ(osci.backend.reads.at(0), CComParamDefList() << CComParamDef(377, 0, CComVariant::sint32));
        CComParamDefList expected;
        expected << CComParamDef(377, 1, CComVariant::sint32);
        // The counter is read in the same request as the state, so both values come from one
        // answer.
        if (row.counter)
            expected << CComParamDef(377, 2, CComVariant::sint32);
        EXPECT_EQ(osci.backend.reads.at(1), expected);
        EXPECT_EQ(osci.tab->isCounterAvailable(), row.counter);
        // Forcing a refresh is offered only where the counter was found.
        EXPECT_EQ(osci.button("m_pBtnForceRefresh")->isVisible(), row.counter);
        // Known now: the next poll asks for the state alone.
        osci.poll(1);
        // Just one read is added, so the inquiry is not repeated. This holds for an answer of 0 as
        // well: it counts as known, not as unanswered.
        ASSERT_EQ(osci.backend.reads.size(), 3);
        EXPECT_EQ(osci.backend.reads.at(2), expected);
    }
}

TEST(SoftOsciTab, EachStateShowsItsTextAndSetsTheButtons)
{
    const struct {
        int state;
        QString text;
        bool checked;
        bool toggleEnabled;
        bool refreshEnabled;
    } rows[] = {
        {1, QStringLiteral("Waiting for start"), false, true, false},
        {2, QStringLiteral("Waiting for trigger"), true, true, false},
        {3, QStringLiteral("Triggered - "), false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        // A new tab for each row keeps the text and button states of one state from hiding a
        // missing update in the next.
        OsciTab osci;
        osci.poll(row.state);
        EXPECT_EQ(osci.tab->getDeviceState(), row.state);
        EXPECT_EQ(osci.text(), row.text);
        EXPECT_EQ(osci.controls()->isBtnEnblTriggerChecked(), row.checked);
        EXPECT_EQ(osci.button("m_pBtnEnblTrigger")->isEnabled(), row.toggleEnabled);
        EXPECT_EQ(osci.button("m_pBtnForceRefresh")->isEnabled(), row.refreshEnabled);
        EXPECT_EQ(osci.button("m_pBtnEnblTrigger")->text(),
                  row.checked ? QStringLiteral("Disarm trigger") : QStringLiteral("Arm trigger"));
    }
}

TEST(SoftOsciTab, EveryPollInState3TurnsTheActivityMarkAndUnknownStatesChangeOnlyTheText)
{
    OsciTab osci;
    QStringList texts;
    // Four marks make a full turn, so the fifth poll must show the first one again.
    for (int i = 0; i < 5; ++i) {
        osci.poll(3);
        texts << osci.text();
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Triggered - "), QStringLiteral("Triggered \\ "),
                                  QStringLiteral("Triggered | "), QStringLiteral("Triggered / "),
                                  QStringLiteral("Triggered - ")}));
    // State 2 first leaves the toggle checked and enabled. Only from such a start can it be seen
    // that the unknown states leave the buttons alone.
    osci.poll(2);
    // Values below, inside and above the range of numbers in use, so the lookup has to cope with a
    // negative state as well as with a large one.
    for (int state : {0, 7, -1, 99}) {
        SCOPED_TRACE(state);
        osci.poll(state);
        EXPECT_EQ(osci.text(), QStringLiteral("#!:"));
        EXPECT_TRUE(osci.controls()->isBtnEnblTriggerChecked()); // as state 2 left it
        EXPECT_TRUE(osci.button("m_pBtnEnblTrigger")->isEnabled());
    }
    EXPECT_EQ(osci.fetches(), 0);
    EXPECT_EQ(C_UiDataVisuSoftOsciTab::getStateFromKey(QStringLiteral("TOOL_DATA_VISU_OSCI_STATE_TRIGGERED")), 3);
    // An unknown key gives 0, which is itself a state without a text, as the loop above shows.
    EXPECT_EQ(C_UiDataVisuSoftOsciTab::getStateFromKey(QStringLiteral("NOT_A_STATE")), 0);
}

TEST(SoftOsciTab, ARecordingIsFetchedOncePerNewDataWithAndWithoutTheCounter)
{
    struct Poll {
        int state;
        qint32 counter;
        // Running total since the tab was built, not the fetches of this poll alone. In the rows
        // with the counter, {4, 1} brings it to 1, the same counter again leaves it there, and {4,
        // 2} brings it to 2.
        int fetchesAfter;
        // The text after the poll. The poll that fetches still ends with "Loading data"; the next
        // one in state 4 shows "Data loaded".
        const char* text;
    };
    const struct {
        const char* name;
        int elementCount;
        std::vector<Poll> polls;
    } rows[] = {
        {"reload flag: the first state 4 after start fetches",
         1,
         {{4, 0, 1, "Loading data"}, {4, 0, 1, "Data loaded"}, {4, 0, 1, "Data loaded"}}},
        {"reload flag: state 1 to 3 arm it again",
         1,
         {{1, 0, 0, "Waiting for start"},
          {4, 0, 1, "Loading data"},
          {2, 0, 1, "Waiting for trigger"},
          {3, 0, 1, "Triggered - "},
          {4, 0, 2, "Loading data"},
          {4, 0, 2, "Data loaded"}}},
        {"counter: once per change, a counter still at 0 fetches nothing",
         2,
         {{4, 0, 0, "Data loaded"}, {4, 1, 1, "Loading data"}, {4, 1, 1, "Data loaded"}, {2, 1, 1, "Waiting for trigger"},
          {4, 2, 2, "Loading data"}}},
        {"counter: taken before the state of the same answer, so a short state 4 is not missed",
         2,
         {{2, 0, 0, "Waiting for trigger"}, {4, 1, 1, "Loading data"}, {2, 1, 1, "Waiting for trigger"}}},
        {"counter: a new recording seen while another state is shown waits for state 4",
         2,
         {{2, 0, 0, "Waiting for trigger"}, {3, 1, 0, "Triggered - "}, {4, 1, 1, "Loading data"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OsciTab osci(row.elementCount);
        osci.backend.dataLog = recordingOf(2, 3);
        int step = 0;
        for (const Poll& poll : row.polls) {
            // The step number goes into the trace because one row may hold the same state several
            // times.
            SCOPED_TRACE(step++);
            osci.poll(poll.state, poll.counter);
            EXPECT_EQ(osci.fetches(), poll.fetchesAfter);
            EXPECT_EQ(osci.text(), QString::fromLatin1(poll.text));
        }
        // The fetch runs to its end within the poll, so no transfer may be left marked as running.
        EXPECT_FALSE(osci.tab->isTransferRunning());
    }
}

TEST(SoftOsciTab, AFetchedRecordingIsPlottedWithItsChannelNamesAndTheToggleWaits)
{
    testTextsSet(QStringLiteral("LBL_PI"), QStringLiteral("Forward power"));
    testTextsSet(QStringLiteral("LBL_W"), QStringLiteral("W"));
    OsciTab osci;
    DescriptionTab description;
    // Only the first channel of the recording is described; its label and unit are joined to
    // "Forward power (W)".
    description.addChannel(5103, 1, CComVariant::uint16, QStringLiteral("LBL_PI"), QStringLiteral("LBL_W"));
    osci.tab->setAppStorageTab(&description.tab);
    osci.backend.dataLog = recordingOf(2, 4);
    // One poll is enough, as the fetch is over when the call returns.
    osci.poll(4);
    ASSERT_EQ(osci.fetches(), 1);
    // Pointers are compared: the tab shows the helper's own log and not a copy, and the plotter
    // below must hold the same one.
    ASSERT_EQ(osci.tab->getShownDataLog(), osci.tab->getHelper()->getDataLog());
    EXPECT_EQ(osci.tab->getShownDataLog()->m_channels.at(0).m_paramDef.getDescription(),
              QStringLiteral("Forward power (W)"));
    EXPECT_EQ(osci.tab->getPlotter()->getDataLog(), osci.tab->getShownDataLog());
    EXPECT_FALSE(osci.controls()->isBtnEnblTriggerChecked());
    // After the fetch the toggle is off and locked while the refresh button is open; it is in this
    // state that the user waits for the next poll.
    EXPECT_FALSE(osci.button("m_pBtnEnblTrigger")->isEnabled());
    EXPECT_TRUE(osci.button("m_pBtnForceRefresh")->isEnabled());
    EXPECT_EQ(osci.controls()->getProgBarTransferValue(), 0);
    EXPECT_EQ(osci.tab->getLastDataLogResult(), TOOL_ERROR_COM_NONE);
    EXPECT_TRUE(osci.reports.shown().empty());
}

TEST(SoftOsciTab, PollsDuringAFetchAskForTheProgressWhichIsShownFrom0To99)
{
    OsciTab osci;
    // Values from 0 to 99 are shown as they are. 100, the negative value and 250 lie outside and
    // are shown as 0.
    const QList<int> given{0, 42, 99, 100, -5, 250};
    QList<int> shown;
    // Starts at -1, so the check for 0 below also fails if the callback was never run.
    int stateReadsInside = -1;
    // Runs in the middle of the data-log read, so each tick in it is a poll that arrives while the
    // fetch is still going on.
    osci.backend.duringDataLog = [&] {
        const int readsBefore = osci.backend.reads.size();
        for (int percent : given) {
            osci.backend.progress = percent;
            osci.tick();
            shown.append(osci.controls()->getProgBarTransferValue());
        }
        stateReadsInside = osci.backend.reads.size() - readsBefore;
    };
    osci.poll(4);
    EXPECT_EQ(shown, (QList<int>{0, 42, 99, 0, 0, 0}));
    EXPECT_EQ(stateReadsInside, 0);
    // One progress read per tick, six in all, and no state read beside them: a poll during a fetch
    // swaps one question for the other.
    EXPECT_EQ(osci.backend.progressReads, given.size());
    // The last value shown does not stay behind; the bar is back at 0 when the fetch has ended.
    EXPECT_EQ(osci.controls()->getProgBarTransferValue(), 0);
}

TEST(SoftOsciTab, AFailedFetchIsShownOnceAndThenOnEveryPollUntilTheTriggerIsArmed)
{
    OsciTab osci;
    osci.backend.dataLogResult = TOOL_ERROR_DATA_LOG_BLOCK_SIZE_ERROR;
    osci.poll(4);
    ASSERT_EQ(osci.fetches(), 1);
    // The code is reported by the fetch itself; the polls that follow keep the text but must not
    // add another report.
    ASSERT_EQ(osci.reports.codes(), std::vector<int>{TOOL_ERROR_DATA_LOG_BLOCK_SIZE_ERROR});
    EXPECT_TRUE(osci.reports.shown().at(0).details.contains(QStringLiteral("The recording could not be read.")));
    EXPECT_EQ(osci.tab->getShownDataLog(), nullptr);
    // State 4 stands at both ends of the list, as it is the one that could start a fetch again;
    // the states between would normally replace the text.
    for (int state : {4, 1, 2, 3, 4}) {
        SCOPED_TRACE(state);
        osci.poll(state);
        EXPECT_EQ(osci.text(), QStringLiteral("communication error"));
        EXPECT_FALSE(osci.controls()->isBtnEnblTriggerChecked());
        EXPECT_TRUE(osci.button("m_pBtnEnblTrigger")->isEnabled());
        EXPECT_FALSE(osci.button("m_pBtnForceRefresh")->isEnabled());
    }
    EXPECT_EQ(osci.fetches(), 1); // no fetch starts by itself
    EXPECT_EQ(osci.reports.codes().size(), 1u);

    // Disarming does not end it; arming does.
    QMetaObject::invokeMethod(osci.tab, "slotRequestAutoTriggerEnable", Q_ARG(bool, false));
    osci.poll(1);
    EXPECT_EQ(osci.text(), QStringLiteral("communication error"));
    osci.window.show();
    // The toggle is unchecked while the failure is shown, so this click asks to arm. The next poll
    // may then show the device's state again.
    QTest::mouseClick(osci.button("m_pBtnEnblTrigger"), Qt::LeftButton);
    osci.poll(2);
    EXPECT_EQ(osci.text(), QStringLiteral("Waiting for trigger"));
    // 2 is the disarm sent through the slot above and 1 the arm sent by the click.
    EXPECT_EQ(osci.commands(), (QList<qint32>{2, 1}));
}

TEST(SoftOsciTab, ALaterFetchThatSucceedsEndsTheFailureDisplay)
{
    OsciTab osci(2);
    osci.backend.dataLogResult = TOOL_ERROR_ETHERNET_OPEN_FILE_NOT_POSSIBLE;
    osci.poll(1);
    // The counter moving to 1 starts the fetch that fails. The following poll repeats the same
    // counter, so it starts none and shows the failure.
    osci.poll(4, 1);
    ASSERT_EQ(osci.fetches(), 1);
    osci.poll(4, 1);
    EXPECT_EQ(osci.text(), QStringLiteral("communication error"));
    osci.backend.dataLogResult = TOOL_ERROR_COM_NONE;
    osci.backend.dataLog = recordingOf(1, 2);
    osci.window.show();
    // Without this the shown window could add polls of its own between the steps.
    osci.tab->getPollingTimer()->stop();
    osci.tab->slotReqDataLog(); // the force-refresh button's slot
    // The second fetch comes from the request alone, since the counter has stayed at 1.
    EXPECT_EQ(osci.fetches(), 2);
    osci.poll(4, 1);
    EXPECT_EQ(osci.text(), QStringLiteral("Data loaded"));
}

// After "No recording" a new recording armed, triggered and written
// before the next poll is fetched at that poll's state 4: seen by its
// counter, or, without one, known from a trigger the device took while
// armed. An Arm alone does not tell it: the device carries the Arm out after
// its answer, so its next state 4 may still be the recording before.
TEST(SoftOsciTab, ARecordingMadeBetweenTwoPollsAfterNoRecordingIsFetched)
{
    // One way of reaching the next state 4 after "No recording", and whether the tab may take that
    // state for a new recording.
    struct Case {
        const char* what;
        int elementCount;                 // 2: the controller has the counter
        std::vector<const char*> clicked; // the user's buttons before the poll
        qint32 counter;                   // the counter the poll answers
        bool fetched;
    };
    const Case cases[] = {
        {"counter moved on, armed from elsewhere", 2, {}, 2, true},
        {"counter unchanged, nothing done", 2, {}, 1, false},
        {"no counter, armed with the toggle and triggered by hand", 1, {"m_pBtnEnblTrigger", "m_pBtnTriggerManual"}, 0,
         true},
        {"no counter, armed with the toggle only: maybe the recording before", 1, {"m_pBtnEnblTrigger"}, 0, false},
        {"no counter, triggered by hand while not armed: the device lets it pass", 1, {"m_pBtnTriggerManual"}, 0,
         false},
        {"no counter, nothing done", 1, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OsciTab osci(c.elementCount);
        osci.window.show();
        osci.tick(); // the counter inquiry answered
        // Gives the tab a known start: armed, with the counter at 0.
        osci.poll(2, 0);
        osci.backend.dataLogResult = TOOL_ERROR_PARAM_VALUE_EMPTY_FILE;
        // The counter moves to 1, so the tab fetches and gets the empty dataset. From here on 1 is
        // the counter already dealt with.
        osci.poll(4, 1);
        ASSERT_TRUE(osci.tab->isShowingNoRecording());
        ASSERT_EQ(osci.fetches(), 1);
        // From now on a fetch would succeed, so what the rows differ in is only whether the tab
        // starts one.
        osci.backend.dataLog = recordingOf(1, 2);
        osci.backend.dataLogResult = TOOL_ERROR_COM_NONE;
        // No description with the manual-trigger option is set here, so the button is made visible
        // by hand for the click.
        osci.controls()->setBtnTriggerManualVisible(true);
        for (const char* button : c.clicked)
            QTest::mouseClick(osci.button(button), Qt::LeftButton);
        // A single poll stands for all that happened in between. With the counter, 2 differs from
        // the 1 seen before and is fetched, while 1 is not.
        osci.poll(4, c.counter);
        EXPECT_EQ(osci.fetches(), c.fetched ? 2 : 1);
        // The same answer once more: a fetched recording now reads "Data loaded", and the others
        // must still read "No recording".
        osci.poll(4, c.counter);
        EXPECT_EQ(osci.text(), c.fetched ? QStringLiteral("Data loaded") : QStringLiteral("No recording"));
        EXPECT_EQ(osci.tab->isShowingNoRecording(), !c.fetched);
    }
}

// An Arm or "Trigger now" counts once the device has answered it OK. After
// a recording was fetched (no counter), the device still answers state 4:
// a command refused or not answered, an Arm the device has not yet carried
// out, or a trigger while it is not armed leaves that the recording before,
// never fetched again as a new one; a trigger taken while armed makes one.
TEST(SoftOsciTab, OnlyACommandTheDeviceTookWhileArmedFetchesTheNextState4)
{
    const E_ComErrorCode ok = TOOL_ERROR_COM_NONE;
    const E_ComErrorCode refused = TOOL_ERROR_PARAM_VALUE_REFUSED_INSTRUCTION;
    const E_ComErrorCode unanswered = TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT;
    // A button and the answer the backend gives to the command it sends, so that each click in a
    // row can end differently.
    struct Click {
        const char* button;
        E_ComErrorCode result; // the write's
    };
    struct Row {
        const char* what;
        std::vector<Click> clicks;
        bool fetched;
    };
    const Row rows[] = {
        {"Arm taken, not yet carried out", {{"m_pBtnEnblTrigger", ok}}, false},
        {"Arm refused", {{"m_pBtnEnblTrigger", refused}}, false},
        {"Arm not answered", {{"m_pBtnEnblTrigger", unanswered}}, false},
        {"Trigger taken while not armed", {{"m_pBtnTriggerManual", ok}}, false},
        {"Arm taken, Trigger taken", {{"m_pBtnEnblTrigger", ok}, {"m_pBtnTriggerManual", ok}}, true},
        {"Arm taken, Trigger refused", {{"m_pBtnEnblTrigger", ok}, {"m_pBtnTriggerManual", refused}}, false},
        {"Arm taken, Trigger not answered", {{"m_pBtnEnblTrigger", ok}, {"m_pBtnTriggerManual", unanswered}}, false},
        {"Arm refused, Trigger taken", {{"m_pBtnEnblTrigger", refused}, {"m_pBtnTriggerManual", ok}}, false},
        {"Arm not answered, Trigger taken", {{"m_pBtnEnblTrigger", unanswered}, {"m_pBtnTriggerManual", ok}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        OsciTab osci;
        osci.window.show();
        osci.tab->getPollingTimer()->stop();
        osci.backend.dataLog = recordingOf(1, 2);
        // Seeing state 2 readies the tab for a new recording and state 4 fetches it. The further
        // state 4 below shows that this one is used up.
        osci.poll(2);
        osci.poll(4);
        ASSERT_EQ(osci.fetches(), 1);
        osci.poll(4);
        ASSERT_EQ(osci.text(), QStringLiteral("Data loaded"));
        osci.controls()->setBtnTriggerManualVisible(true);
        for (const Click& click : row.clicks) {
            // Set before the click, because the command is written during the click and takes its
            // result from here.
            osci.backend.writeResult = click.result;
            QTest::mouseClick(osci.button(click.button), Qt::LeftButton);
        }
        // The deciding poll: the device still answers 4, and just the row with both commands
        // taken, arm before trigger, may read that as something new.
        osci.poll(4);
        EXPECT_EQ(osci.fetches(), row.fetched ? 2 : 1);
        EXPECT_FALSE(osci.controls()->isBtnEnblTriggerChecked()) << "the toggle shows the device's state";
        // the device seen armed: its next state 4 is a new recording
        osci.backend.writeResult = ok;
        osci.poll(2);
        EXPECT_TRUE(osci.controls()->isBtnEnblTriggerChecked());
        osci.poll(4);
        // The total is the first fetch, the row's own if there was one, and this one: 1 + 1 + 1 =
        // 3, or 1 + 0 + 1 = 2.
        EXPECT_EQ(osci.fetches(), row.fetched ? 3 : 2);
    }
}

// An empty dataset in "data ready" is a recording the device could not
// make: shown as such without a box, the trigger can be armed again, and
// the next armed state ends the display; the plot keeps the last recording.
TEST(SoftOsciTab, AnEmptyDatasetShowsNoRecordingWithoutABoxUntilArmedAgain)
{
    OsciTab osci;
    osci.backend.dataLog = recordingOf(1, 2);
    // A good recording comes first, so that there is something on the plot which the empty dataset
    // could wrongly take away.
    osci.poll(4);
    ASSERT_EQ(osci.fetches(), 1);
    const C_ComDataLog* shown = osci.tab->getShownDataLog();
    ASSERT_NE(shown, nullptr);
    // State 2 in between is needed, as without it the second state 4 would count as the same
    // recording and not be fetched.
    osci.poll(2);
    osci.backend.dataLogResult = TOOL_ERROR_PARAM_VALUE_EMPTY_FILE;
    osci.poll(4);
    ASSERT_EQ(osci.fetches(), 2);
    EXPECT_TRUE(osci.reports.shown().empty());
    // The poll stands at the end of the body, so the first pass sees the display as the fetch left
    // it and the later ones see it after further polls in state 4.
    for (int poll = 0; poll < 3; ++poll) {
        SCOPED_TRACE(poll);
        EXPECT_TRUE(osci.tab->isShowingNoRecording());
        EXPECT_EQ(osci.text(), QStringLiteral("No recording"));
        EXPECT_TRUE(osci.button("m_pBtnEnblTrigger")->isEnabled());
        EXPECT_FALSE(osci.controls()->isBtnEnblTriggerChecked());
        osci.poll(4);
    }
    EXPECT_EQ(osci.fetches(), 2) << "no fetch starts by itself";
    // The same pointer as before: the empty dataset neither replaced nor cleared the shown log.
    EXPECT_EQ(osci.tab->getShownDataLog(), shown);
    osci.backend.dataLogResult = TOOL_ERROR_COM_NONE;
    // The armed state alone ends the display, before any new recording has been fetched.
    osci.poll(2);
    EXPECT_FALSE(osci.tab->isShowingNoRecording());
    EXPECT_EQ(osci.text(), QStringLiteral("Waiting for trigger"));
    osci.poll(4);
    EXPECT_EQ(osci.fetches(), 3);
    EXPECT_EQ(osci.text(), QStringLiteral("Loading data"));
    osci.poll(4);
    EXPECT_EQ(osci.text(), QStringLiteral("Data loaded"));
    EXPECT_TRUE(osci.reports.shown().empty());
}

// The drop-downs offer the described channels before a recording, none
// chosen; a recording keeps what was chosen, and one that holds none of the
// chosen channels gets the first channels.
TEST(SoftOsciTab, TheDescribedChannelsAreOfferedAndTheChoiceIsKeptByTheRecording)
{
    testTextsSet(QStringLiteral("LBL_A"), QStringLiteral("Channel A"));
    testTextsSet(QStringLiteral("LBL_B"), QStringLiteral("Channel B"));
    OsciTab osci;
    DescriptionTab description;
    // With an empty unit the description is the bare label, without brackets.
    description.addChannel(5103, 1, CComVariant::uint16, QStringLiteral("LBL_A"), QString());
    description.addChannel(5104, 1, CComVariant::uint16, QStringLiteral("LBL_B"), QString());
    osci.tab->setAppStorageTab(&description.tab);
    C_UiDataVisuPlotter* plotter = osci.tab->getPlotter();
    ASSERT_EQ(plotter->getControls().size(), C_UiDataVisuPlotter::kSlotCount);
    for (C_UiDataVisuPlotterControlsCurve_Abstr* control : plotter->getControls()) {
        EXPECT_EQ(control->getChannelList().size(), 2);
        // An id of -1 marks a drop-down in which nothing is chosen.
        EXPECT_EQ(control->getCurrParam().getId(), -1);
    }
    EXPECT_TRUE(plotter->getScreen()->isCurveControlsEnabled());

    // The second channel is chosen on purpose: falling back to the first channels would give 5103
    // here, so 5104 after the fetch can only be the kept choice.
    plotter->getControls().at(0)->setCurrParam(CComParamDef(5104, 1, CComVariant::uint16), true);
    osci.backend.dataLog = recordingOf(2, 4);
    osci.poll(4);
    ASSERT_EQ(osci.fetches(), 1);
    EXPECT_EQ(plotter->getControls().at(0)->getCurrParam().getId(), 5104);
    EXPECT_EQ(plotter->getControls().at(0)->getCurrParam().getDescription(), QStringLiteral("Channel B"));
    // One chosen channel found in the recording is enough to keep the whole choice, so the empty
    // slots are not filled up.
    EXPECT_EQ(plotter->getControls().at(1)->getCurrParam().getId(), -1);

    // a recording without the chosen channel: the first channels
    osci.poll(2);
    osci.backend.dataLog = recordingOf(1, 4);
    // The id is changed to one that no slot has chosen and the description does not hold, so the
    // fallback to the first channels must come into play.
    osci.backend.dataLog.m_channels[0].m_paramDef = CComParamDef(5200, 1, CComVariant::uint16);
    osci.poll(4);
    ASSERT_EQ(osci.fetches(), 2);
    EXPECT_EQ(plotter->getControls().at(0)->getCurrParam().getId(), 5200);
}

TEST(SoftOsciTab, TheButtonsSendTheCommandsOfParameter379)
{
    OsciTab osci;
    DescriptionTab description;
    // The option has to be in the description before it is handed over, as this is what brings up
    // the manual trigger button used below.
    description.addUniversalInfo(QStringLiteral("ShowButtonManualTrigger"));
    osci.tab->setAppStorageTab(&description.tab);
    osci.window.show();
    osci.tab->getPollingTimer()->stop();
    osci.poll(1);
    QPushButton* toggle = osci.button("m_pBtnEnblTrigger");
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(osci.commands(), QList<qint32>{1});
    EXPECT_FALSE(toggle->isChecked()); // set back until the device says so
    osci.poll(2);
    EXPECT_TRUE(toggle->isChecked());
    // The toggle is checked now, so the same button sends 2, the disarm. It stays checked
    // afterwards, because no poll has reported another state yet.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(osci.commands(), (QList<qint32>{1, 2}));
    EXPECT_TRUE(toggle->isChecked());
    ASSERT_TRUE(osci.button("m_pBtnTriggerManual")->isVisible());
    QTest::mouseClick(osci.button("m_pBtnTriggerManual"), Qt::LeftButton);
    EXPECT_EQ(osci.commands(), (QList<qint32>{1, 2, 3}));
    // The last write holds the command as its first value; it must go out as a signed 32-bit
    // number without an error code.
    const CComParamVal sent = osci.backend.writes.last().at(0);
    EXPECT_EQ(sent.getDataType(), CComVariant::sint32);
    EXPECT_EQ(sent.getErrorCode(), 0);

    // A description without the option hides the manual trigger.
    DescriptionTab plain;
    osci.tab->setAppStorageTab(&plain.tab);
    EXPECT_FALSE(osci.button("m_pBtnTriggerManual")->isVisible());
}

TEST(SoftOsciTab, TheSaveButtonExportsTheShownRecordingUnderTheDefaultName)
{
    testTextsSet(QStringLiteral("LBL_PI"), QStringLiteral("Forward power"));
    testTextsSet(QStringLiteral("LBL_W"), QStringLiteral("W"));
    testTextsSet(QStringLiteral("LBL_U"), QStringLiteral("Voltage"));
    testTextsSet(QStringLiteral("LBL_V"), QStringLiteral("V"));
    // Device type 2 and IL 0 are what the proposed file name is made of: DevId2_IL0_dataLog.csv.
    CAppManagement::s_connectedDeviceInfo.setDevType(2);
    CAppManagement::s_connectedDeviceInfo.setIl(0);
    OsciTab osci;
    DescriptionTab description;
    description.addChannel(5103, 1, CComVariant::uint16, QStringLiteral("LBL_PI"), QStringLiteral("LBL_W"));
    // The last argument scales the raw samples: 102 is exported as 10.2.
    description.addChannel(5104, 1, CComVariant::uint16, QStringLiteral("LBL_U"), QStringLiteral("LBL_V"), 0.1);
    osci.tab->setAppStorageTab(&description.tab);
    osci.backend.dataLog = recordingOf(2, 3);
    osci.window.show();
    osci.tab->getPollingTimer()->stop();
    osci.poll(4);
    ASSERT_TRUE(osci.tab->getShownDataLog());

    QTemporaryDir folder;
    QString proposed;
    const QString target = folder.filePath(QStringLiteral("osci.csv"));
    // Stands in for the file dialog: it notes the proposed path and answers with a file in the
    // temporary folder.
    C_UiDataVisuHelper::setSaveFileChooser([&](QWidget*, const QString&, const QString& path, const QString&) {
        proposed = path;
        return target;
    });
    QTest::mouseClick(osci.button("m_pButtonSave"), Qt::LeftButton);
    // The chooser is shared by the whole program and holds references to this test's locals, so it
    // has to be taken out before they go. The device info below is just as global and is reset for
    // the tests that follow.
    C_UiDataVisuHelper::setSaveFileChooser(nullptr);
    CAppManagement::s_connectedDeviceInfo = CComDeviceInfo();
    EXPECT_TRUE(proposed.endsWith(QStringLiteral("DevId2_IL0_dataLog.csv")));
    const QList<QStringList> rows = plainCsvReadFile(target);
    ASSERT_GE(rows.size(), 4);
    // Counted from the end, as the header is followed by one row for each of the three samples.
    // The channels begin at the third column.
    EXPECT_EQ(rows.at(rows.size() - 4).mid(2, 2),
              (QStringList{QStringLiteral("Forward power (W)"), QStringLiteral("Voltage (V)")}));
    // Third row, index 2: the stamp 1700000000002000000 ns is written in microseconds, channel 0
    // gives 0 * 100 + 2 = 2, and channel 1 gives 102 * 0.1 = 10.2.
    EXPECT_EQ(rows.last().mid(0, 4), (QStringList{QStringLiteral("3"), QStringLiteral("1700000000002000"),
                                                  QStringLiteral("2"), QStringLiteral("10.2")}));
}

// What the user sees for each kind of bad input: the state display, the
// messages, the commands that reached the device, the fetches, and no file
// left in the data folder.
TEST(SoftOsciTabBadInput, Table)
{
    testTextsSet(QStringLiteral("LBL_BLANK"), QStringLiteral(" "));
    testTextsSet(QStringLiteral("LBL_PI"), QStringLiteral("Forward power"));
    // One bad input: setUp brings it about, act does what the user and the timer would do, and the
    // remaining fields are compared afterwards.
    struct Row {
        const char* name;
        std::function<void(OsciTab&)> setUp;
        std::function<void(OsciTab&)> act;
        QString text;           // state display afterwards
        std::vector<int> shown; // message codes
        int commands;           // commands that reached the device
        int fetches;
    };
    // The toggle is clicked, but the trigger goes straight to the slot, because its button needs
    // an option in the description that these rows do not set.
    const auto armAndTrigger = [](OsciTab& osci) {
        osci.window.show();
        osci.tab->getPollingTimer()->stop();
        QTest::mouseClick(osci.button("m_pBtnEnblTrigger"), Qt::LeftButton);
        QMetaObject::invokeMethod(osci.tab, "slotTriggerManualNow");
    };
    const Row rows[] = {
        {"no backend: buttons and polls reach nothing, a forced fetch shows the failure",
         [](OsciTab& osci) { osci.tab->slotSetPBackend(nullptr); },
         [&](OsciTab& osci) {
             armAndTrigger(osci);
             // The forced fetch never reaches the device, so the fetch count stays 0, yet it
             // leaves the failure display that the next poll must keep.
             osci.tab->slotReqDataLog();
             osci.poll(4);
         },
         QStringLiteral("communication error"), {}, 0, 0},
        {"not connected", [](OsciTab& osci) { osci.backend.connection = CComAbstractBackend::e_NotConnected; },
         [&](OsciTab& osci) {
             armAndTrigger(osci);
             osci.poll(4);
             osci.tab->slotReqDataLog();
             osci.poll(4);
         },
         QStringLiteral("communication error"), {}, 0, 0},
        {"a transfer running: polls are dropped, the display stays",
         [](OsciTab& osci) { osci.backend.transferActive = true; }, [](OsciTab& osci) { osci.poll(4); },
         QStringLiteral("Waiting for start"), {}, 0, 0},
        {"read time-outs are dropped silently",
         [](OsciTab& osci) { osci.backend.readResult = TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT; },
         [](OsciTab& osci) {
             // Two polls, so that a time-out reported only on repetition would be noticed as well.
             osci.poll(4);
             osci.poll(4);
         },
         QStringLiteral("Waiting for start"), {}, 0, 0},
        {"another read error is shown",
         [](OsciTab& osci) { osci.backend.readResult = TOOL_ERROR_ETHERNET_OPEN_FILE_NOT_POSSIBLE; },
         [](OsciTab& osci) { osci.poll(4); }, QStringLiteral("Waiting for start"), {264, 264}, 0, 0},
        {"a failed write is shown and changes nothing",
         [](OsciTab& osci) { osci.backend.writeResult = TOOL_ERROR_ETHERNET_OPEN_FILE_NOT_POSSIBLE; },
         [&](OsciTab& osci) {
             // Both commands reach the backend and fail, hence two commands and two messages. The
             // poll then shows that the device's state is displayed as usual.
             armAndTrigger(osci);
             osci.poll(1);
         },
         QStringLiteral("Waiting for start"), {264, 264}, 2, 0},
        {"a failed data-log read",
         [](OsciTab& osci) { osci.backend.dataLogResult = TOOL_ERROR_ETHERNET_OPEN_FILE_NOT_POSSIBLE; },
         [](OsciTab& osci) {
             // The first poll fetches and fails; the second must add neither a message nor a
             // fetch.
             osci.poll(4);
             osci.poll(4);
         },
         QStringLiteral("communication error"), {264}, 0, 1},
        {"a failed remote dataset: an empty file",
         [](OsciTab& osci) { osci.backend.dataLogResult = TOOL_ERROR_DATA_LOG_BLOCK_SIZE_ERROR; },
         [](OsciTab& osci) {
             osci.poll(3);
             // The text is compared right after the fetching poll: a failure shows at once, where
             // a success would still read "Loading data".
             osci.poll(4);
         },
         QStringLiteral("communication error"), {10500}, 0, 1},
        {"a state outside the table", nullptr, [](OsciTab& osci) { osci.poll(12); }, QStringLiteral("#!:"), {}, 0,
         0},
        {"a counter still at 0", [](OsciTab& osci) { osci.backend.set(377, 0, 2); },
         [](OsciTab& osci) {
             // State 4 with a counter of 0 means that nothing has been recorded yet, so even a
             // second poll fetches nothing.
             osci.poll(4, 0);
             osci.poll(4, 0);
         },
         QStringLiteral("Data loaded"), {}, 0, 0},
        {"nanosecond time units and unknown or one-blank texts",
         [](OsciTab& osci) {
             // Static because the tab still needs the description when act runs, after this
             // function has returned.
             static DescriptionTab description(501, true);
             // The object outlives the test, so a repeated run in the same process finds the
             // channels in place and must not add them again.
             if (description.tab.getWidgetCount() == 0) {
                 description.addChannel(5103, 1, CComVariant::uint16, QStringLiteral("LBL_PI"),
                                        QStringLiteral("LBL_BLANK"));
                 description.addChannel(5104, 1, CComVariant::uint16, QStringLiteral("LBL_UNKNOWN"),
                                        QStringLiteral("UNIT_UNKNOWN"));
             }
             osci.tab->setAppStorageTab(&description.tab);
             osci.backend.dataLog = recordingOf(2, 3);
         },
         [](OsciTab& osci) {
             osci.poll(4);
             const C_ComDataLog* log = osci.tab->getShownDataLog();
             // Leaves only this lambda when it fails; the checks in the loop below still run for
             // the row.
             ASSERT_TRUE(log);
             // The recording's first stamp is 1700000000000000000 ns; the shown log holds it
             // divided by 1000, in microseconds.
             EXPECT_EQ(log->m_timeStamps.at(0), 1700000000000000LL);
             // A unit text of one blank counts as no unit, so no brackets are added. A key without
             // a text stands for itself, as the next check shows.
             EXPECT_EQ(log->m_channels.at(0).m_paramDef.getDescription(), QStringLiteral("Forward power"));
             EXPECT_EQ(log->m_channels.at(1).m_paramDef.getDescription(), QStringLiteral("LBL_UNKNOWN (UNIT_UNKNOWN)"));
             // the export cancelled: nothing written
             C_UiDataVisuHelper::setSaveFileChooser([](QWidget*, const QString&, const QString&, const QString&) {
                 // An empty path is the answer of a cancelled dialog, and the export has to return
                 // false for it.
                 return QString();
             });
             EXPECT_FALSE(osci.tab->getHelper()->slotExportToFile(osci.tab->getShownDataLog()));
             C_UiDataVisuHelper::setSaveFileChooser(nullptr);
         },
         QStringLiteral("Loading data"), {}, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OsciTab osci;
        // A row may leave setUp empty, and calling an empty std::function would throw.
        if (row.setUp)
            row.setUp(osci);
        row.act(osci);
        EXPECT_EQ(osci.text(), row.text);
        // The whole list is compared, so a message too many, one missing or a wrong order fails
        // the row.
        EXPECT_EQ(osci.reports.codes(), row.shown);
        EXPECT_EQ(osci.commands().size(), row.commands);
        EXPECT_EQ(osci.fetches(), row.fetches);
        EXPECT_FALSE(osci.tab->isTransferRunning());
        // Both the data folder and the working directory are looked at, so a file left behind by a
        // failed fetch or a cancelled export is found in either place.
        EXPECT_TRUE(QDir(appDataFolderPath()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_TRUE(QDir::current().entryList({QStringLiteral("*.csv"), QStringLiteral("SoftOszi*")}).isEmpty());
    }
}

} // namespace
