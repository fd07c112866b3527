// The data-visualisation helper against a scripted backend: parameter reads
// and writes, the data-log read (its own temporary file in the data folder,
// removed afterwards; names and time unit applied only on success), the
// transfer progress, and one table of what each operation does without a
// backend, while not connected, during a transfer and on device errors.
#include "DataVisuFakeBackend.h"
#include "DataVisuTestSupport.h"

#include "Pkg_Ui/Pkg_UiDataVisu/C_UiDataVisuHelper.h"
#include "Source_App/CAppManagement.h"
#include "Source_Com/ComExchangeInThread.h"
#include "Source_Com/PcConstants.h"
#include "testsupport/TestTextCatalog.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Two sub-ids of one parameter. The order matters to the first test, which compares the answered
// values by position.
CComParamDefList stateRequest()
{
    CComParamDefList request;
    request.append(CComParamDef(377, 1, CComVariant::sint32));
    request.append(CComParamDef(377, 2, CComVariant::sint32));
    return request;
}

CComParamValList command(qint32 value)
{
    CComParamValList values;
    values.append(CComParamVal(379, 1, CComVariant(value, CComVariant::sint32), 0));
    return values;
}

// The channels carry no description, so a name found in the helper's log later can only come from
// its channel definitions. Each channel has as many samples as there are time stamps.
C_ComDataLog twoChannelLog()
{
    C_ComDataLog log;
    log.m_timeStamps = {1000000000LL, 1000001000LL, 1000002000LL};
    C_ComDataLogChannel first(CComParamDef(5103, 1, CComVariant::uint16));
    first.m_samples = {1, 2, 3};
    C_ComDataLogChannel second(CComParamDef(5104, 1, CComVariant::uint16));
    second.m_samples = {4, 5, 6};
    log.m_channels = {first, second};
    return log;
}

// Lists files only. The tests mostly filter the result by "SoftOszi", so that other files in the
// data folder do not disturb them.
QStringList dataFolderEntries()
{
    return QDir(appDataFolderPath()).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

TEST(DataVisuHelper, AReadAnswersWithTheValuesAndTheObjectThatAsked)
{
    DataVisuFakeBackend backend;
    backend.set(377, 1, 3);
    backend.set(377, 2, 7);
    C_UiDataVisuHelper helper;
    helper.slotSetPBackend(&backend);
    DataVisuRequester view;
    // The request goes through a signal here because the answer has to name the object that asked;
    // the other tests call the slot directly and do not check it.
    QObject::connect(&view, &DataVisuRequester::signalRequestParams, &helper, &C_UiDataVisuHelper::slotRequestParams);
    HelperSignals<C_UiDataVisuHelper> got(&helper);

    emit view.signalRequestParams(stateRequest());
    // No event loop is needed: sender and helper live in the same thread, so the request is
    // answered before emit returns.
    ASSERT_EQ(got.params.size(), 1);
    const CComParamValList values = got.params.at(0);
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values.at(0).getValue().toSint32(), 3);
    EXPECT_EQ(values.at(1).getValue().toSint32(), 7);
    EXPECT_EQ(got.requesters.at(0), &view);
    ASSERT_EQ(backend.reads.size(), 1);
    EXPECT_EQ(backend.reads.at(0), stateRequest());
}

TEST(DataVisuHelper, AWriteThatSucceedsAnswersNothing)
{
    DataVisuReports reports;
    DataVisuFakeBackend backend;
    C_UiDataVisuHelper helper;
    helper.slotSetPBackend(&backend);
    HelperSignals<C_UiDataVisuHelper> got(&helper);
    helper.slotSendParams(command(3));
    ASSERT_EQ(backend.writes.size(), 1);
    EXPECT_EQ(backend.writes.at(0).at(0).getValue().toSint32(), 3);
    EXPECT_TRUE(got.params.isEmpty());
    EXPECT_TRUE(reports.shown().empty());
}

// A write the management's gate refuses (here: clicked from the events of
// an exchange that waits) is not sent: every value comes back at once with
// the refusal, and no box is shown. With the gate open it goes out.
TEST(DataVisuHelper, AWriteTheManagementsGateRefusesIsNotSentAndComesBackWithTheRefusal)
{
    DataVisuReports reports;
    CAppManagement management;
    DataVisuFakeBackend backend;
    C_UiDataVisuHelper helper;
    helper.slotSetPBackend(&backend);
    HelperSignals<C_UiDataVisuHelper> got(&helper);
    {
        // The gate refuses writes for as long as this object lives, so the inner braces decide
        // when it opens again.
        const ComExchangeInThread waiting;
        helper.slotSendParams(command(3));
    }
    EXPECT_TRUE(backend.writes.isEmpty());
    ASSERT_EQ(got.params.size(), 1);
    ASSERT_EQ(got.params.at(0).size(), 1);
    EXPECT_EQ(got.params.at(0).at(0).getErrorCode(), TOOL_ERROR_COM_WAITING_FOR_ANSWER);
    // The management keeps the reason too, and it has to be the same code that the value came back
    // with.
    EXPECT_EQ(management.lastRefusal(), TOOL_ERROR_COM_WAITING_FOR_ANSWER);
    EXPECT_TRUE(reports.shown().empty());

    helper.slotSendParams(command(4));
    ASSERT_EQ(backend.writes.size(), 1);
    // The value 4 shows that this is the new command and not the refused 3 sent late.
    EXPECT_EQ(backend.writes.at(0).at(0).getValue().toSint32(), 4);
}

// One row: the backend's situation, then what each of the four device
// operations gives.
struct NoWayRow {
    const char* name;
    bool withBackend;
    CComAbstractBackend::E_ComConnectionState connection;
    bool transferActive;
    int deviceResult; // of every backend operation
    // parameter read
    bool readReachesDevice;
    // False in each row of the table: a read that is dropped or fails sends no values at all,
    // unlike a write, which returns its values with an error code.
    bool readAnswered;
    // parameter write: its answer's error code (0: no answer)
    bool writeReachesDevice;
    int writeAnswerCode;
    // data log
    int dataLogResult;
    // progress
    bool progressAnswered;
    // codes shown by the message handler (5 is muted there)
    std::vector<int> shown;
};

TEST(DataVisuHelper, EveryOperationChecksBackendAndConnectionAndPassesFailuresOnTable)
{
    const auto connected = CComAbstractBackend::e_Connected;
    // Code 5 is the answer without a connection, given by the helper itself, since nothing reaches
    // the device in those rows. The last column covers the four operations together: 264 and 10500
    // appear twice, 389 and 5122 once, and 5 not at all.
    const NoWayRow rows[] = {
        {"no backend", false, connected, false, 0, false, false, false, 5, 5, false, {}},
        {"not connected", true, CComAbstractBackend::e_NotConnected, false, 0, false, false, false, 5, 5, false, {}},
        {"connection lost", true, CComAbstractBackend::e_ConnectionLost, false, 0, false, false, false, 5, 5, false,
         {}},
        {"transfer running: reads dropped, the backend answers the rest", true, connected, true, 5122, false, false,
         true, 5122, 5122, false, {5122}},
        {"read time-out", true, connected, false, TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT, true, false, true, 389, 389,
         false, {389}},
        {"link busy with another exchange: the read dropped silently", true, connected, false,
         TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS, true, false, true, 5122, 5122, false, {5122}},
        {"other device error", true, connected, false, TOOL_ERROR_ETHERNET_OPEN_FILE_NOT_POSSIBLE, true, false, true,
         264, 264, false, {264, 264}},
        {"block size error of the log", true, connected, false, TOOL_ERROR_DATA_LOG_BLOCK_SIZE_ERROR, true, false,
         true, 10500, 10500, false, {10500, 10500}},
    };
    for (const NoWayRow& row : rows) {
        SCOPED_TRACE(row.name);
        DataVisuReports reports;
        DataVisuFakeBackend backend;
        backend.connection = row.connection;
        backend.transferActive = row.transferActive;
        // One result serves all four operations, so a row describes the state of the link and not
        // of a single call.
        backend.readResult = backend.writeResult = backend.dataLogResult = backend.progressResult =
            static_cast<E_ComErrorCode>(row.deviceResult);
        // Filled even for the rows whose device result is 0: if the helper read the log without a
        // connection, the channels would turn up in it and the check below would fail.
        backend.dataLog = twoChannelLog();
        C_UiDataVisuHelper helper;
        if (row.withBackend)
            helper.slotSetPBackend(&backend);
        HelperSignals<C_UiDataVisuHelper> got(&helper);

        helper.slotRequestParams(stateRequest());
        EXPECT_EQ(backend.reads.size(), row.readReachesDevice ? 1 : 0);
        EXPECT_EQ(got.params.size(), row.readAnswered ? 1 : 0);

        helper.slotSendParams(command(1));
        EXPECT_EQ(backend.writes.size(), row.writeReachesDevice ? 1 : 0);
        // Answers to the read and to the write arrive in the same list, so the expected counts are
        // added. The size is asserted because last() needs an entry.
        ASSERT_EQ(got.params.size(), (row.readAnswered ? 1 : 0) + (row.writeAnswerCode ? 1 : 0));
        if (row.writeAnswerCode) {
            const CComParamValList answer = got.params.last();
            ASSERT_EQ(answer.size(), 1);
            EXPECT_EQ(answer.at(0).getId(), 379);
            EXPECT_EQ(answer.at(0).getErrorCode(), row.writeAnswerCode);
        }

        helper.slotReqestDataLog();
        // Unlike a parameter read, the log request is answered in each row, also when it fails;
        // the signal carries the result code.
        EXPECT_EQ(got.logs, QList<int>{row.dataLogResult});
        EXPECT_TRUE(helper.getDataLog()->m_channels.isEmpty()); // nothing taken from a failed read

        helper.slotReqDataLogTransferStatus();
        EXPECT_EQ(got.progress.size(), row.progressAnswered ? 1 : 0);

        EXPECT_EQ(reports.codes(), row.shown);
        EXPECT_TRUE(dataFolderEntries().filter(QStringLiteral("SoftOszi")).isEmpty());
    }
}

TEST(DataVisuHelper, TheRecordingGoesThroughAUniqueFileInTheDataFolderThatIsRemovedAfterParsing)
{
    // There are two codes for "no error" here, and the temporary file has to be gone after both as
    // well as after a failure.
    const struct {
        const char* name;
        E_ComErrorCode result;
    } rows[] = {{"success", TOOL_ERROR_COM_NONE},
                {"file-transfer none code", TOOL_ERROR_FILE_TRANSFER_NONE},
                {"failure", TOOL_ERROR_DATA_LOG_BLOCK_SIZE_ERROR}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DataVisuFakeBackend backend;
        backend.dataLogResult = row.result;
        backend.dataLog = twoChannelLog();
        QStringList seenInside;
        // Runs inside the read, when the file must exist. Each read overwrites the list, so after
        // two reads it holds what the second one saw.
        backend.duringDataLog = [&] { seenInside = dataFolderEntries(); };
        C_UiDataVisuHelper helper;
        helper.slotSetPBackend(&backend);
        // A user file of the object's name in the current folder stays as it is.
        QFile own(QStringLiteral("SoftOszi"));
        ASSERT_TRUE(own.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Differs from the "downloaded" that the backend writes, so the content check below would
        // notice if the read had gone to this file.
        own.write("mine");
        own.close();

        // Read twice to compare the two paths: a fixed file name would give the same one again.
        helper.slotReqestDataLog();
        helper.slotReqestDataLog();
        ASSERT_EQ(backend.dataLogPaths.size(), 2);
        EXPECT_NE(backend.dataLogPaths.at(0), backend.dataLogPaths.at(1));
        for (int i = 0; i < 2; ++i) {
            const QFileInfo file(backend.dataLogPaths.at(i));
            EXPECT_EQ(file.absolutePath(), QDir(appDataFolderPath()).absolutePath());
            EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("SoftOszi_")));
            EXPECT_TRUE(backend.dataLogFileWasThere.at(i)); // reserved before the read
            EXPECT_FALSE(file.exists());                    // and gone after it
        }
        // One file during the second read means that the first read's file had already been
        // removed by then.
        EXPECT_EQ(seenInside.size(), 1);
        EXPECT_TRUE(dataFolderEntries().filter(QStringLiteral("SoftOszi")).isEmpty());
        ASSERT_TRUE(own.open(QIODevice::ReadOnly));
        EXPECT_EQ(own.readAll(), QByteArray("mine"));
        own.close();
        // Removed so that neither the next row nor a later test finds it in the current folder.
        own.remove();
    }
}

// Names and time unit are applied when a read succeeds. With nanoseconds the first stamp becomes
// 1000000000 / 1000 = 1000000, otherwise it stays as it came; after a failed read the log remains
// empty.
TEST(DataVisuHelper, ASuccessfulReadNamesTheChannelsAndTakesNanosecondsToMicroseconds)
{
    testTextsSet(QStringLiteral("LBL_PI"), QStringLiteral("Forward power"));
    testTextsSet(QStringLiteral("LBL_W"), QStringLiteral("W"));
    const struct {
        const char* name;
        bool nanoseconds;
        E_ComErrorCode result;
        qint64 firstStamp; // 0: the log stays empty
        QString firstName;
    } rows[] = {
        {"microseconds", false, TOOL_ERROR_COM_NONE, 1000000000LL, QStringLiteral("Forward power (W)")},
        {"nanoseconds", true, TOOL_ERROR_COM_NONE, 1000000LL, QStringLiteral("Forward power (W)")},
        {"failed read", true, TOOL_ERROR_DATA_LOG_BLOCK_SIZE_ERROR, 0, QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DescriptionTab description(904, row.nanoseconds);
        // Only the first of the two channels is described; the second must still arrive in the
        // log.
        description.addChannel(5103, 1, CComVariant::uint16, QStringLiteral("LBL_PI"), QStringLiteral("LBL_W"));
        DataVisuFakeBackend backend;
        backend.dataLog = twoChannelLog();
        backend.dataLogResult = row.result;
        C_UiDataVisuHelper helper;
        // Set before the read, because the read is what puts the names into the log.
        helper.setChannelDefinitions(&description.tab);
        helper.slotSetPBackend(&backend);
        HelperSignals<C_UiDataVisuHelper> got(&helper);
        helper.slotReqestDataLog();
        EXPECT_EQ(got.logs, QList<int>{row.result});
        const C_ComDataLog* log = helper.getDataLog();
        // The log of a failed read has no first stamp or channel to look at, so the row ends here.
        if (!row.firstStamp) {
            EXPECT_TRUE(log->m_timeStamps.isEmpty());
            continue;
        }
        ASSERT_EQ(log->m_channels.size(), 2);
        EXPECT_EQ(log->m_timeStamps.at(0), row.firstStamp);
        EXPECT_EQ(log->m_channels.at(0).m_paramDef.getDescription(), row.firstName);
    }
}

TEST(DataVisuHelper, ProgressIsPassedOnAsTheBackendReportsIt)
{
    DataVisuFakeBackend backend;
    C_UiDataVisuHelper helper;
    helper.slotSetPBackend(&backend);
    HelperSignals<C_UiDataVisuHelper> got(&helper);
    // 250 and -1 lie outside a percentage and still have to come through unchanged: the helper
    // neither limits nor drops them.
    const QList<int> percents{0, 42, 100, 250, -1};
    for (int percent : percents) {
        backend.progress = percent;
        helper.slotReqDataLogTransferStatus();
    }
    EXPECT_EQ(got.progress, percents);
}

TEST(DataVisuHelper, ABackendThatGoesAwayIsNotCalledAgain)
{
    // Held by pointer so that the test can destroy the backend while the helper is still in use.
    auto backend = std::make_unique<DataVisuFakeBackend>();
    C_UiDataVisuHelper helper;
    helper.slotSetPBackend(backend.get());
    // The helper is not told by a call; it has to notice by itself that the backend is gone, and
    // getBackend then returns null.
    backend.reset();
    HelperSignals<C_UiDataVisuHelper> got(&helper);
    helper.slotRequestParams(stateRequest());
    helper.slotReqestDataLog();
    // The same split as without a backend in the table above: the parameter read is dropped in
    // silence, the log request answers with the disconnected code.
    EXPECT_TRUE(got.params.isEmpty());
    EXPECT_EQ(got.logs, QList<int>{TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED});
    EXPECT_EQ(helper.getBackend(), nullptr);
}

} // namespace
