// The software update's state machine against a scripted management: every
// layer-four value requested (invalid ones included), the archive check and
// its bad inputs, the run to success, failure and a lost connection, the
// safe-mode command written once, the refusals without progress records,
// the upload's busy answers asked again, and the pauses and time limits of
// every wait (no spinning, no endless loop).
#include "Source_App/CAppSoftwareUpdate.h"
#include "Source_App/CAppUnpack.h"
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include "ReportRecorder.h"
#include "UpdateArchiveFixture.h"
#include "testsupport/TestTextCatalog.h"
#include "testsupport/TimeScale.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>

using namespace updatetest;

namespace {

constexpr E_ComErrorCode kOk = TOOL_ERROR_COM_NONE;
// Built from the update's own constant, so the fake's busy answer stays equal to the one the
// update compares with.
const E_ComErrorCode kBusy = comParamValueError(CAppSoftwareUpdate::kBusyAnswer);
constexpr E_ComErrorCode kBroken = TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT;

// What the update asks of the management, answered from a script.
class ScriptedManagement : public CAppSoftwareUpdateServices
{
public:
    // Only this call makes the scripted versions visible through deviceCatalog. A test that
    // changes deviceVersions sees the effect at the update's next read, and a reset optional then
    // yields a null catalog.
    void getSystemDataBackend() override
    {
        calls << "getSystemDataBackend";
        current = deviceVersions;
    }
    // The pointer leads into the fake's own optional, so the next getSystemDataBackend can change
    // or empty what it points to.
    CAppUpdateSWCatalog* deviceCatalog() override { return current ? &*current : nullptr; }
    E_ComErrorCode readGeneratorStatus(CComGeneratorStatus* s) override
    {
        calls << "readGeneratorStatus";
        *s = status;
        return statusResult;
    }
    int readSoftwareUpdateState() override
    {
        ++stateReads;
        // A lost connection answers 57 without consuming the script, but the read is still
        // counted.
        if (!connected)
            return 57;
        // The last entry is never removed, so it repeats for as long as the update asks: {2, 9, 7}
        // reads as 2, 9, 7, 7 and so on. A script with one entry is a device stuck in that state;
        // an empty one reads as 0.
        if (states.size() > 1) {
            const int s = states.front();
            states.pop_front();
            return s;
        }
        return states.empty() ? 0 : states.front();
    }
    void writeUpdateCommand(quint8 command) override
    {
        calls << QString("command %1").arg(command);
        if (onCommand)
            onCommand(command);
    }
    E_ComErrorCode startUploadSoftwareUpdate() override
    {
        calls << "upload";
        // The hook runs before the answer is picked, so a test can cancel the run while this call
        // is still on the stack.
        if (onUpload)
            onUpload();
        if (uploadAnswers.empty())
            return kOk;
        const E_ComErrorCode answer = uploadAnswers.front();
        // The last answer stays, as with the states: {kBusy} is busy for ever, {kBusy, kBusy, kOk}
        // is taken at the third try.
        if (uploadAnswers.size() > 1)
            uploadAnswers.pop_front();
        return answer;
    }
    E_ComErrorCode getDownloadProgressValue(int* progress) override
    {
        ++downloadReads;
        // Counted before the result is chosen, so failing reads after an abort are noticed too.
        if (aborted)
            ++readsAfterAbort;
        // On failure the output value is left untouched, so the update has to look at the result
        // before it uses the number.
        if (downloadResult != kOk)
            return downloadResult;
        // With no script the upload is complete at once with 100. Otherwise the last value
        // repeats, which makes any last value below 100 a stalled upload.
        if (downloads.size() > 1) {
            *progress = downloads.front();
            downloads.pop_front();
        } else {
            *progress = downloads.empty() ? 100 : downloads.front();
        }
        return kOk;
    }
    void abortUpload() override
    {
        calls << "abort";
        aborted = true;
    }
    void startSoftwareUpdate() override
    {
        calls << "start";
        if (onStart)
            onStart();
    }
    E_ComErrorCode getUpdateProgressValue(int* progress) override
    {
        *progress = updateProgress;
        return kOk;
    }
    int readComponentNumber() override { return component; }
    bool isConnected() override { return connected; }
    void requestState(const CAppStateDescriptor& state) override
    {
        calls << "requestState";
        requests.push_back(state);
    }

    // What the device would report at the next read; current holds what the last read delivered.
    std::optional<CAppUpdateSWCatalog> deviceVersions;
    std::optional<CAppUpdateSWCatalog> current;
    CComGeneratorStatus status;
    E_ComErrorCode statusResult = kOk;
    std::deque<int> states;
    std::deque<E_ComErrorCode> uploadAnswers;
    std::deque<int> downloads;
    E_ComErrorCode downloadResult = kOk;
    int updateProgress = 40;
    int component = 2;
    bool connected = true;
    int stateReads = 0;
    int downloadReads = 0;
    bool aborted = false;
    int readsAfterAbort = 0;
    // Calls in their order. The tests count with filter(), which matches parts of a text, so a new
    // entry containing "upload", "abort", "start" or "command" would change their counts.
    QStringList calls;
    std::vector<CAppStateDescriptor> requests;
    std::function<void(quint8)> onCommand;
    std::function<void()> onStart;
    // Runs inside the start of the upload (which lets the GUI turn).
    std::function<void()> onUpload;
};

// Both values are texts, so a test can also give a level that is no number, such as "five".
CAppUpdateSWCatalog versions(const QString& systemId, const QString& level)
{
    CAppUpdateSWCatalog catalog;
    const int index = catalog.addCatalog({});
    catalog.addVersion(index, CAppUpdateSWCatalog::kGeneratorSystemId, systemId);
    catalog.addVersion(index, CAppUpdateSWCatalog::kIntegrationLevel, level);
    return catalog;
}

QByteArray definitionWith(const QString& level, const QString& systemIds)
{
    // The two-argument arg() fills both places in one pass, so a percent sign in the level cannot
    // be taken for the second place. Lists such as "1, 2,3" go in as they are.
    return QStringLiteral("<?xml version=\"1.0\"?>\n<GenericUpdateInformation IntegrationLevel=\"%1\" "
                          "GeneratorSystemId=\"%2\"/>\n")
        .arg(level, systemIds)
        .toUtf8();
}

class SoftwareUpdateStateMachine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        testTextsSet("TOOL_PROCESS_TYPE_SW_UPDATE_SUCCESSFUL", "Update successful");
        testTextsSet("TOOL_PROCESS_TYPE_UPDATE_DSP", "Updating DSP");
        // The reader is set on the class, not on the object, so it outlives this update and
        // TearDown has to take it out again.
        CAppSoftwareUpdate::setUpdateFileReader(readDefinitionLists);
        update = std::make_unique<CAppSoftwareUpdate>(&fake);
        CAppSoftwareUpdate::Limits limits;
        // Short pauses and limits keep the tests fast, and their ratio matters. At one read per 10
        // ms a 300 ms limit allows about 30 reads and a 400 ms limit about 40, far below the
        // bounds of 100 and 200 that the tests use to detect spinning.
        limits.preCheckPauseMs = limits.uploadPollMs = limits.readyPollMs = limits.updatePollMs = 10;
        limits.preCheckLimitMs = limits.busyUploadLimitMs = limits.uploadStallLimitMs = 300;
        // Must stay clearly below the ready limit, so that a device still waiting for the archive
        // and one that never gets ready are two separate cases.
        limits.waitFirmwareGraceMs = 100;
        limits.readyLimitMs = limits.componentUpdateLimitMs = 400;
        update->setLimits(limits);
        QObject::connect(update.get(), &CAppSoftwareUpdate::signalStateChanged,
                         [this](CAppStateDescriptor s) { announced.push_back(s.getStateLayerFourSoftwareUpdate()); });
        QObject::connect(update.get(), &CAppSoftwareUpdate::signalSendVersionUpdate,
                         [this](CAppUpdateSWCatalog c) { archiveVersions.push_back(c); });
        QObject::connect(update.get(), &CAppSoftwareUpdate::signalSendProgressBarValue,
                         [this](CAppProgressInformation p) {
                             // The connection has no context object, so the lambda runs directly
                             // inside the signal. The request therefore already holds 802 when the
                             // update continues after sending an end record, and the run can
                             // return.
                             progress.push_back(p);
                             // The user closes the dialog once the end shows.
                             const int type = p.getProcessType();
                             if (type == 54 || type == 55 || type == 57)
                                 request.setStateLayerFourSoftwareUpdate(802);
                         });
        request.setStateLayerOne(kStateLayerOneConnected);
        actual.setStateLayerOne(kStateLayerOneConnected);
        info.setUnpackFolder(dir.path() + "/private/Zqswu");
        info.setTarFolderName("/temp_tar");
        info.setUpdateDefinitionFileName("UpdateFileDefinition.xml");
        // The starting point of the tests: control is held and the device has system id 2 and
        // level 5, so an archive for id 2 with level 6 is newer and fits.
        fake.status.setControlActive(true);
        fake.deviceVersions = versions("2", "5");
    }
    void TearDown() override
    {
        // The update holds a pointer to the fake and its signals write into the fixture's lists,
        // so it goes while both still exist.
        update.reset();
        CAppSoftwareUpdate::setUpdateFileReader(nullptr);
        testTextsClear();
    }

    int run(int value)
    {
        // The update gets a pointer to this same request, so whatever a timer or a signal handler
        // writes into it during a run is seen by the waiting code. The descriptor is kept between
        // calls; a test that changes layer one must restore it.
        request.setStateLayerFourSoftwareUpdate(value);
        update->changeStateLayerFourSoftwareUpdate(&request, &actual, nullptr);
        return actual.getStateLayerFourSoftwareUpdate();
    }
    QString archive(const QByteArray& definition, const QString& name = "fw_1.2.tar.bz2")
    {
        const QString path = dir.path() + "/" + name;
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(writeArchive(path, {file("system/UpdateFileDefinition.xml", definition),
                                        file("system/ctrl.tar.bz2", "program")}));
        return path;
    }
    void choose(const QString& path)
    {
        info.setUpdateFilePath(path);
        // Handing over the information again counts as a new choice, so it belongs before the
        // check: choosing another file afterwards voids the acceptance.
        update->setFileInformation(info);
    }
    // A checked and accepted archive (806), ready for the run.
    void accepted()
    {
        choose(archive(definitionWith("6", "2")));
        // A failing ASSERT leaves only this helper, and the calling test goes on. The step needs a
        // device with system id 2 and level 5, as set up by the fixture.
        ASSERT_EQ(run(804), 806);
        // Drops the check's own states, so that a test sees only what the start announces.
        announced.clear();
    }
    std::vector<int> types() const
    {
        // Repeated records of one type in a row count once, because their number depends on
        // timing. Records 51, 51, 4, 12, 12, 55 become {51, 4, 12, 55}; a type that comes back
        // later is listed again.
        std::vector<int> out;
        for (const CAppProgressInformation& p : progress)
            if (out.empty() || out.back() != p.getProcessType())
                out.push_back(p.getProcessType());
        return out;
    }
    std::vector<int> codes() const
    {
        std::vector<int> out;
        for (const RecordedReport& r : reports.reports)
            out.push_back(r.code);
        return out;
    }

    // Declared first and so destroyed last: the folder is still there while the other members are
    // taken down.
    QTemporaryDir dir;
    ScriptedManagement fake;
    ReportRecorder reports;
    std::unique_ptr<CAppSoftwareUpdate> update;
    CAppStateDescriptor request;
    CAppStateDescriptor actual;
    CAppFileInformation info;
    std::vector<int> announced;
    std::vector<CAppUpdateSWCatalog> archiveVersions;
    // Grows over all runs of a test, so it is cleared before a run whose records are compared.
    std::vector<CAppProgressInformation> progress;
};

// 804 and 807 are missing from both lists because they start work, the check and the run, and end
// in other states.
TEST_F(SoftwareUpdateStateMachine, EveryLayerFourValueIsConfirmedOrRefused)
{
    // Values confirmed as they are; 802 reads the device's versions first.
    for (int value : {801, 802, 803, 805, 806, 808, 809, 810, 811, 820, 822}) {
        SCOPED_TRACE(value);
        announced.clear();
        fake.calls.clear();
        EXPECT_EQ(run(value), value);
        EXPECT_EQ(announced, std::vector<int>{value});
        EXPECT_EQ(fake.calls.contains("getSystemDataBackend"), value == 802);
    }
    EXPECT_TRUE(reports.reports.empty());
    // Invalid values: the current state stays, layer one of the request is
    // reset and handed on, 20715 is reported once each.
    for (int value : {812, 815, 819, 821, 800, 823, 0, -1}) {
        SCOPED_TRACE(value);
        announced.clear();
        fake.requests.clear();
        reports.reports.clear();
        // A refused value leaves layer one of the request reset, so it is set again before the
        // next one.
        request.setStateLayerOne(kStateLayerOneConnected);
        // 822 is not among the refused values, so reading it back shows that the state was left
        // alone.
        actual.setStateLayerFourSoftwareUpdate(822);
        EXPECT_EQ(run(value), 822);
        EXPECT_TRUE(announced.empty());
        // ASSERT, because the next line reads the first element.
        ASSERT_EQ(fake.requests.size(), 1u);
        EXPECT_EQ(fake.requests[0].getStateLayerOne(), kStateLayerOneReset);
        EXPECT_EQ(codes(), std::vector<int>{TOOL_ERROR_GUI_DEFAULT_CASE_STATE_MACHINE});
    }
}

TEST_F(SoftwareUpdateStateMachine, CheckComparesLevelsAndEmptiesTheUnpackFolder)
{
    // The device stands at level 5: 6 is newer and gives 806, 5 is equal and gives 810, 4 is older
    // and gives 809. The ids form a comma list in which spaces do not count, so "1, 2,3" serves
    // device 2.
    const struct {
        const char* archiveLevel;
        const char* archiveIds;
        const char* deviceId;
        int result;
    } rows[] = {
        {"6", "2", "2", 806},
        {"5", "2", "2", 810},
        {"4", "2", "2", 809},
        {"6", "1, 2,3", "2", 806},
        // A system id in another letter case is the same id.
        {"6", "ab,Cd", "cD", 806},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.archiveIds);
        fake.deviceVersions = versions(row.deviceId, "5");
        choose(archive(definitionWith(row.archiveLevel, row.archiveIds)));
        archiveVersions.clear();
        announced.clear();
        EXPECT_EQ(run(804), row.result);
        // The check announces itself with 804 before its result.
        EXPECT_EQ(announced, (std::vector<int>{804, row.result}));
        ASSERT_EQ(archiveVersions.size(), 1u);
        EXPECT_EQ(archiveVersions[0].getVersion(0, CAppUpdateSWCatalog::kIntegrationLevel), row.archiveLevel);
        EXPECT_FALSE(QFileInfo::exists(info.getUnpackFolder())) << "removed before the result";
    }
    // An equal or older archive is an answer for the user, not an error, so it is not reported
    // either.
    EXPECT_TRUE(reports.reports.empty());
    EXPECT_TRUE(QFile::exists(dir.path() + "/fw_1.2.tar.bz2")) << "the archive itself stays";
}

TEST_F(SoftwareUpdateStateMachine, BadInputsFailTheCheckAndNothingIsUploaded)
{
    // An empty code list means that the check fails through state 808 alone. Codes are expected
    // only for missing device versions, an archive that cannot be unpacked and a member path that
    // leads outside.
    const struct {
        const char* name;
        std::function<QString()> prepare;
        std::vector<int> codes;
    } rows[] = {
        {"no device versions",
         [&] {
             fake.deviceVersions.reset();
             return archive(definitionWith("6", "2"));
         },
         {TOOL_ERROR_GUI_SOFTWARE_VERSION}},
        {"device level not a number",
         [&] {
             fake.deviceVersions = versions("2", "five");
             return archive(definitionWith("6", "2"));
         },
         {}},
        {"archive level not a number", [&] { return archive(definitionWith("6a", "2")); }, {}},
        {"two archive levels", [&] { return archive(definitionWith("6,7", "2")); }, {}},
        {"system id not served", [&] { return archive(definitionWith("6", "3,4")); }, {}},
        {"no system id", [&] {
             return archive("<GenericUpdateInformation IntegrationLevel=\"6\"/>");
         }, {}},
        {"no definition file", [&] {
             // This one unpacks well and only lacks the definition file, so it fails without the
             // unzipper's error.
             const QString path = dir.path() + "/empty.tar.bz2";
             EXPECT_TRUE(writeArchive(path, {file("system/other.txt", "x")}));
             return path;
         }, {}},
        {"not an archive", [&] {
             // The file object is destroyed on return, which closes and flushes it before the
             // check reads the path.
             const QString path = dir.path() + "/plain.tar.bz2";
             QFile f(path);
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("this is no archive");
             return path;
         }, {TOOL_ERROR_GUI_UNZIPPER}},
        {"member outside", [&] {
             const QString path = dir.path() + "/evil.tar.bz2";
             EXPECT_TRUE(writeArchive(path, {file("../UpdateFileDefinition.xml", definitionWith("6", "2"))}));
             return path;
         }, {TOOL_ERROR_GUI_WRONG_UPDATE_FILE}},
        {"missing archive", [&] { return dir.path() + "/gone.tar.bz2"; }, {TOOL_ERROR_GUI_UNZIPPER}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Set before prepare() runs, since two rows replace the versions and would otherwise spoil
        // the rows after them.
        fake.deviceVersions = versions("2", "5");
        choose(row.prepare());
        reports.reports.clear();
        archiveVersions.clear();
        EXPECT_EQ(run(804), 808);
        EXPECT_TRUE(archiveVersions.empty());
        EXPECT_EQ(codes(), row.codes);
        // Start after the failed check: refused, nothing goes.
        fake.calls.clear();
        progress.clear();
        // The refusal must come before the first progress record, so that no progress shows for a
        // run that never began.
        EXPECT_EQ(run(807), 808);
        EXPECT_FALSE(fake.calls.contains("upload"));
        EXPECT_TRUE(progress.empty());
    }
}

TEST_F(SoftwareUpdateStateMachine, StartNeedsTheLastCheckOfThatArchiveAccepted)
{
    // Apart from the first row, each step between check and start voids the acceptance, even one
    // that only confirms a state, such as 811.
    const struct {
        const char* name;
        std::function<void()> between;
        bool runs;
    } rows[] = {
        {"accepted", [] {}, true},
        {"reset after the check", [&] { run(801); }, false},
        {"another file chosen", [&] { choose(dir.path() + "/other.tar.bz2"); }, false},
        {"select again", [&] { run(803); }, false},
        {"error confirmed", [&] { run(811); }, false},
        {"check failed confirmed", [&] { run(808); }, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        accepted();
        row.between();
        fake.calls.clear();
        // The shortest good run: 2 lets the pre-check pass, 9 after the upload says the device is
        // ready for the start, and 7 ends the run with 55.
        fake.states = {2, 9, 7};
        progress.clear();
        run(807);
        EXPECT_EQ(fake.calls.contains("upload"), row.runs);
        if (!row.runs)
            EXPECT_EQ(actual.getStateLayerFourSoftwareUpdate(), 808);
    }
    // An older archive runs only after the user's yes (806).
    choose(archive(definitionWith("4", "2")));
    ASSERT_EQ(run(804), 809);
    fake.calls.clear();
    EXPECT_EQ(run(807), 808);
    EXPECT_FALSE(fake.calls.contains("upload"));
    // The refused start ended in 808, which voids the check, so the archive is checked again
    // before the user's yes.
    ASSERT_EQ(run(804), 809);
    ASSERT_EQ(run(806), 806);
    fake.states = {2, 9, 7};
    run(807);
    EXPECT_TRUE(fake.calls.contains("upload"));
    // One check, one run: the same archive again needs a new check.
    fake.calls.clear();
    request.setStateLayerFourSoftwareUpdate(801);
    // The run itself used up the acceptance, although neither the file nor the device versions
    // changed.
    EXPECT_EQ(run(807), 808);
    EXPECT_FALSE(fake.calls.contains("upload"));
}

TEST_F(SoftwareUpdateStateMachine, RefusalsWithoutControlOrWithOutputOnSendNoProgress)
{
    // Missing control decides before the output does: with both against the start the result is
    // 822, not 820.
    const struct {
        bool control;
        bool output;
        int result;
    } rows[] = {{false, false, 822}, {false, true, 822}, {true, true, 820}};
    for (const auto& row : rows) {
        accepted();
        fake.status.setControlActive(row.control);
        fake.status.setVuvudOn(row.output);
        progress.clear();
        fake.calls.clear();
        EXPECT_EQ(run(807), row.result);
        // The refused start is never announced as 807; only the resulting state goes out.
        EXPECT_EQ(announced, std::vector<int>{row.result});
        EXPECT_TRUE(progress.empty());
        EXPECT_FALSE(fake.calls.contains("upload"));
    }
    // A status read that fails: back to 801, reported.
    accepted();
    // Control and output are put right first, so that the failing read is the only thing left to
    // stop the start.
    fake.status.setControlActive(true);
    fake.status.setVuvudOn(false);
    fake.statusResult = kBroken;
    reports.reports.clear();
    EXPECT_EQ(run(807), 801);
    EXPECT_EQ(codes(), std::vector<int>{kBroken});
}

TEST_F(SoftwareUpdateStateMachine, RunsThroughToItsEnds)
{
    // In the success row 2 passes the pre-check, the upload gives 51, then 4, 6 and 12 show as
    // they come and 7 becomes 55; the 9 only triggers the start and sends no record. A state that
    // falls back, to 2 during the update or to 5 before ready, ends in 54.
    const struct {
        const char* name;
        std::deque<int> states;
        std::function<void()> prepare;
        std::vector<int> types;
    } rows[] = {
        {"success", {2, 4, 9, 6, 12, 12, 7}, [] {}, {51, 4, 6, 12, 55}},
        {"device fails in the update", {2, 9, 11, 2}, [] {}, {51, 11, 54}},
        {"device back in safe mode before ready", {2, 4, 5}, [] {}, {51, 4, 54}},
        {"connection lost in the update", {2, 9, 11}, [&] {
             // The last state 11 repeats, so the run is still waiting when the connection goes 30
             // ms after the start command.
             fake.onStart = [&] { QTimer::singleShot(30, [&] { fake.connected = false; }); };
         }, {51, 11, 57}},
        {"connection lost in the upload", {2}, [&] {
             // The progress stands at 30, but the loss after 30 ms comes long before the 300 ms
             // stall limit, so the end is 57 and not 54. The timer can fire only because the run
             // handles events while it pauses.
             fake.downloads = {10, 20, 30};
             fake.onStart = nullptr;
             QTimer::singleShot(30, [&] { fake.connected = false; });
         }, {51, 57}},
        {"upload read fails", {2}, [&] { fake.downloadResult = kBroken; }, {54}},
        {"unknown device state in the pre-check", {3}, [] {}, {54}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows change these settings in prepare() or by their timers, so they are restored
        // before every run.
        fake.connected = true;
        fake.downloadResult = kOk;
        fake.downloads = {20, 60, 100};
        fake.onStart = nullptr;
        accepted();
        fake.states = row.states;
        row.prepare();
        progress.clear();
        QElapsedTimer clock;
        clock.start();
        run(807);
        EXPECT_EQ(types(), row.types);
        EXPECT_LT(clock.elapsed(), 5000 * testTimeScale());
        // The run leaves the state to the user's 802 (here the request).
        EXPECT_EQ(request.getStateLayerFourSoftwareUpdate(), 802);
    }
    // The component's number follows the DSP's text.
    fake.connected = true;
    accepted();
    fake.states = {2, 9, 12, 7};
    progress.clear();
    run(807);
    bool dsp = false;
    // Searched through all records, because the position of the DSP's record depends on how many
    // others came before it.
    for (const CAppProgressInformation& p : progress)
        dsp = dsp || (p.getProcessType() == 12 && p.getText() == "Updating DSP [2]");
    EXPECT_TRUE(dsp);
    EXPECT_EQ(progress.back().getText(), "Update successful");
}

TEST_F(SoftwareUpdateStateMachine, PreCheckWritesTheSafeModeCommandOnceAndWaitsBounded)
{
    accepted();
    // Five reads in safe mode must lead to one command only: the pre-check has to remember that it
    // wrote it while the device is still changing over.
    fake.states = {5, 5, 5, 5, 5, 2, 9, 7};
    run(807);
    EXPECT_EQ(fake.calls.filter("command").size(), 1);
    EXPECT_EQ(fake.calls.filter("command")[0], "command 4");
    EXPECT_EQ(types().back(), 55);

    // State 0 waits like 8; neither waits forever.
    for (int waiting : {0, 8}) {
        SCOPED_TRACE(waiting);
        accepted();
        fake.states = {waiting, waiting, 2, 9, 7};
        progress.clear();
        run(807);
        EXPECT_EQ(types().back(), 55);
        accepted();
        // One entry repeats without end, so only the pre-check's own limit can finish this run.
        fake.states = {waiting};
        progress.clear();
        fake.stateReads = 0;
        QElapsedTimer clock;
        clock.start();
        run(807);
        // No 51 here: the upload never started.
        EXPECT_EQ(types(), std::vector<int>{54});
        // 300 ms is the pre-check limit of the fixture, so the run must not give up earlier.
        EXPECT_GE(clock.elapsed(), 300);
        // It paused between its reads: about one per 10 ms, not thousands.
        EXPECT_LT(fake.stateReads, 100);
    }
}

TEST_F(SoftwareUpdateStateMachine, UploadAsksBusyAgainAndNeverLoopsForever)
{
    // Busy twice, then taken.
    accepted();
    fake.uploadAnswers = {kBusy, kBusy, kOk};
    fake.states = {2, 9, 7};
    run(807);
    EXPECT_EQ(fake.calls.filter("upload").size(), 3);
    EXPECT_EQ(types().back(), 55);
    // Busy for ever: the upload's limit ends it.
    accepted();
    // Only the 300 ms limit for busy answers can end this, since the single entry repeats.
    fake.uploadAnswers = {kBusy};
    fake.states = {2};
    progress.clear();
    run(807);
    EXPECT_EQ(types(), (std::vector<int>{54}));
    // Another refusal: no second try.
    accepted();
    // Built by the same function as the busy answer but with another value, so the update must
    // tell the two apart by the value and not by the kind of error.
    fake.uploadAnswers = {comParamValueError(22)};
    fake.calls.clear();
    progress.clear();
    run(807);
    EXPECT_EQ(fake.calls.filter("upload").size(), 1);
    EXPECT_EQ(types(), (std::vector<int>{54}));
    // An empty list means kOk again, which the rows below need to get past the start of the
    // upload.
    fake.uploadAnswers.clear();

    // Progress past the maximum counts as done; progress that stands
    // still ends in 54; neither spins.
    const struct {
        // A test for exactly 100 would miss 101 and wait on. The 99 repeats without rising, so the
        // stall limit ends it.
        std::deque<int> downloads;
        int end;
    } rows[] = {{{50, 101}, 55}, {{50, 99}, 54}};
    for (const auto& row : rows) {
        accepted();
        fake.downloads = row.downloads;
        fake.states = {2, 9, 7};
        fake.downloadReads = 0;
        progress.clear();
        run(807);
        EXPECT_EQ(types().back(), row.end);
        EXPECT_LT(fake.downloadReads, 100);
    }
}

TEST_F(SoftwareUpdateStateMachine, AnUploadEndedEarlyIsAbortedInTheBackendOnce)
{
    // The upload never completes by itself here (it stands at 40 % until
    // its stall limit): what ends it early must stop the backend's transfer.
    const auto cancelByUser = [&] {
        // The user's 802 reaches the update while the run waits, as the
        // management hands it on.
        CAppStateDescriptor nested = request;
        // The nested call comes from a timer or from the upload hook while run(807) is still on
        // the stack. The update is entered a second time with the same request and state objects,
        // and the outer call must notice the change when it continues.
        nested.setStateLayerFourSoftwareUpdate(802);
        request = nested;
        update->changeStateLayerFourSoftwareUpdate(&request, &actual, nullptr);
    };
    // Ending by the user or by a changed request reports the abort code and sends no end record. A
    // lost link shows 57, a failed read or a stall shows 54, and layer one going away shows
    // neither a record nor a code.
    const struct {
        const char* name;
        std::function<void()> end;
        std::vector<int> codes;
        std::vector<int> types;
        // The state the run leaves (0: the run's own, not looked at).
        int finalState;
    } rows[] = {
        {"cancelled by the user", cancelByUser, {TOOL_ERROR_FILE_ABORT_ERROR}, {51}, 802},
        {"the run's request ends", [&] { request.setStateLayerFourSoftwareUpdate(802); }, {TOOL_ERROR_FILE_ABORT_ERROR},
         {51}, 0},
        {"the connection goes", [&] { request.setStateLayerOne(kStateLayerOneReset); }, {}, {51}, 0},
        {"the link is lost", [&] { fake.connected = false; }, {}, {51, 57}, 0},
        {"the progress read fails", [&] { fake.downloadResult = kBroken; }, {}, {51, 54}, 0},
        {"the progress stalls", [] {}, {}, {51, 54}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fake.connected = true;
        fake.downloadResult = kOk;
        accepted();
        request.setStateLayerOne(kStateLayerOneConnected);
        fake.states = {2, 9, 7};
        fake.downloads = {10, 20, 40};
        fake.calls.clear();
        // The fake never clears these by itself; left over from the row before, they would count
        // every read as one after the abort.
        fake.aborted = false;
        fake.readsAfterAbort = 0;
        reports.reports.clear();
        progress.clear();
        // 60 ms leaves time for some progress records and lies well inside the 300 ms stall limit,
        // so the row's own cause ends the upload. The stalling row does nothing here and waits for
        // that limit.
        QTimer::singleShot(60, row.end);
        run(807);
        EXPECT_EQ(fake.calls.filter("abort").size(), 1);
        EXPECT_EQ(fake.readsAfterAbort, 0) << "no progress read after the abort";
        EXPECT_EQ(fake.calls.filter("start").size(), 0) << "the device is not told to update";
        EXPECT_EQ(codes(), row.codes);
        EXPECT_EQ(types(), row.types);
        for (const CAppProgressInformation& p : progress) {
            EXPECT_NE(p.getProcessType(), 55);
            EXPECT_LT(p.getValue(), p.getMaximum()) << "no record claims the archive went whole";
        }
        if (row.finalState != 0)
            EXPECT_EQ(actual.getStateLayerFourSoftwareUpdate(), row.finalState);
        // A new run needs a new check.
        fake.calls.clear();
        // Layer one is set back to connected, so the refusal can come only from the used-up check.
        request.setStateLayerOne(kStateLayerOneConnected);
        EXPECT_EQ(run(807), 808);
        EXPECT_EQ(fake.calls.filter("upload").size(), 0);
    }
    // Cancelled while the upload starts: aborted and reported once too.
    accepted();
    request.setStateLayerOne(kStateLayerOneConnected);
    fake.connected = true;
    fake.downloadResult = kOk;
    fake.states = {2, 9, 7};
    fake.downloads = {10, 20, 40};
    fake.calls.clear();
    reports.reports.clear();
    progress.clear();
    // The cancel happens inside startUploadSoftwareUpdate, which then still answers kOk. The
    // update must look at the request again after that call, or it would go on polling a cancelled
    // transfer.
    fake.onUpload = cancelByUser;
    run(807);
    // Taken out before the next run, which would otherwise be cancelled as well.
    fake.onUpload = nullptr;
    EXPECT_EQ(fake.calls.filter("abort").size(), 1);
    EXPECT_EQ(codes(), std::vector<int>{TOOL_ERROR_FILE_ABORT_ERROR});
    // The cancel came before the first progress read, so not even a 51 was sent.
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(actual.getStateLayerFourSoftwareUpdate(), 802);

    // An upload that completes is not aborted.
    accepted();
    fake.connected = true;
    fake.downloadResult = kOk;
    fake.downloads = {50, 100};
    fake.states = {2, 9, 7};
    fake.calls.clear();
    reports.reports.clear();
    run(807);
    EXPECT_EQ(fake.calls.filter("abort").size(), 0);
    EXPECT_EQ(types().back(), 55);
    EXPECT_TRUE(reports.reports.empty());
}

TEST_F(SoftwareUpdateStateMachine, DeviceNeverReadyEndsInFailureAfterItsLimits)
{
    // "Waiting for the archive" right after the upload is "not yet" for a
    // while; then, or a device that never gets ready, ends in 54.
    const struct {
        // The first 2 belongs to the pre-check. In the first row two more follow, about 20 ms at a
        // 10 ms pause and so within the 100 ms grace, and then 9 arrives. A 2 that stays outlasts
        // the grace, a 4 that stays runs into the 400 ms ready limit.
        const char* name;
        std::deque<int> states;
        std::vector<int> types;
    } rows[] = {
        {"2 then ready within the grace", {2, 2, 2, 9, 7}, {51, 2, 55}},
        {"2 for ever", {2}, {51, 2, 54}},
        {"checking for ever", {2, 4}, {51, 4, 54}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        accepted();
        fake.states = row.states;
        fake.stateReads = 0;
        progress.clear();
        run(807);
        EXPECT_EQ(types(), row.types);
        EXPECT_LT(fake.stateReads, 200);
    }
    // The user's 802 ends a wait at once.
    accepted();
    fake.states = {2, 4};
    progress.clear();
    QTimer::singleShot(50, [&] { request.setStateLayerFourSoftwareUpdate(802); });
    QElapsedTimer clock;
    clock.start();
    run(807);
    // Less than the 400 ms ready limit, so it was the 802 that ended the wait; the missing end
    // record confirms it.
    EXPECT_LT(clock.elapsed(), 300);
    EXPECT_EQ(types(), (std::vector<int>{51, 4}));
}

TEST_F(SoftwareUpdateStateMachine, RemovalStaysInsideThePrivateUnpackFolder)
{
    // The unpack folder as the unpacking leaves it.
    choose(archive(definitionWith("6", "2")));
    // A check that fails on the system id leaves the unpacked files in place, which gives the test
    // a folder made by the real unpacking.
    fake.deviceVersions = versions("3", "5"); // not served: files stay
    ASSERT_EQ(run(804), 808);
    ASSERT_TRUE(QFileInfo::exists(info.getUnpackFolder() + "/temp_tar/UpdateFileDefinition.xml"));
    QDir().mkpath(dir.path() + "/program/bin");
    QFile keep(dir.path() + "/program/bin/program");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    // The link lies inside the unpack folder but leads to the program folder outside it, so a
    // comparison of path texts alone would let it through.
    QFile::link(dir.path() + "/program", info.getUnpackFolder() + "/temp_tar/link");
    const QString cwd = QDir::currentPath();
    // These cover an empty path, the working folder in two spellings, a sibling, the parent, a
    // path that begins with the unpack folder but climbs out by "..", and the link.
    for (const QString& path : {QString(), QString("."), cwd, dir.path() + "/program", dir.path(),
                                info.getUnpackFolder() + "/../..", info.getUnpackFolder() + "/temp_tar/link"}) {
        SCOPED_TRACE(path.toStdString());
        // Caught by hand and not with EXPECT_THROW, because the error code is checked too.
        try {
            update->removeDirWithContent(path);
            ADD_FAILURE() << "removed";
        } catch (const CException& failure) {
            EXPECT_EQ(failure.getErrorCode(), TOOL_ERROR_GUI_TEMP_FOLDER_NOT_DELETED);
        }
    }
    EXPECT_TRUE(QFile::exists(dir.path() + "/program/bin/program"));
    EXPECT_TRUE(QFileInfo::exists(info.getUnpackFolder() + "/temp_tar/UpdateFileDefinition.xml"));
    // Inside: removed, the link itself only, never what it points to.
    update->removeDirWithContent(info.getUnpackFolder());
    EXPECT_FALSE(QFileInfo::exists(info.getUnpackFolder()));
    EXPECT_TRUE(QFile::exists(dir.path() + "/program/bin/program"));
    // A plain folder that only looks like one: not marked, refused.
    QDir().mkpath(info.getUnpackFolder() + "/temp_tar");
    // The path is the right one, yet the folder was made by mkpath and not by the unpacking. The
    // refusal shows that the place alone is not enough for a removal.
    EXPECT_THROW(update->removeDirWithContent(info.getUnpackFolder()), CException);
    EXPECT_TRUE(QFileInfo::exists(info.getUnpackFolder() + "/temp_tar"));
}

TEST_F(SoftwareUpdateStateMachine, NoDebugCopyIsWrittenBesideTheProgram)
{
    choose(archive(definitionWith("6", "2")));
    // The whole check has to succeed first, or the missing folder would prove nothing. The path is
    // relative to the working folder, so a TestDir left there by something else fails the test
    // too.
    ASSERT_EQ(run(804), 806);
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/TestDir"));
}

} // namespace
