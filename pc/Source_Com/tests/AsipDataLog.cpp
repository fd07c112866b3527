// Data-log files parsed into channels, samples and nanosecond time stamps;
// the data-log model's appending, relative times, display units and gap
// marking.
#include "testsupport/DataLogWriter.h"
#include "fakes/ScriptedAsipMaster.h"

#include "Pkg_Com/Pkg_ComProtocols/Pkg_ComProtocolAsip/C_ComDataLog.h"
#include "Source_Com/CComBufferReader.h"
#include "Source_Com/ComErrorReport.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr E_ComErrorCode kDataLogOk = TOOL_ERROR_COM_NONE;

// Each channel is id, sub and type. The types differ, so a sample read with the wrong type or
// length also spoils the channels after it.
DataLogWriter threeChannels(int order)
{
    DataLogWriter w;
    w.byteOrder = order;
    w.channels = {{573, 1, 3}, {600, 2, 8}, {601, 1, 7}};
    return w;
}

TEST(AsipDataLog, FilesInBothByteOrdersGiveTheSameLog)
{
    for (int order : {1, 2}) {
        DataLogWriter w = threeChannels(order);
        w.header(2);
        // A stamp is given as seconds and microseconds and is stored in nanoseconds: 1 and 500
        // become 1,000,000,000 + 500 * 1000 = 1000500000.
        w.sample(1, 500, {-2, 1.5, 70000});
        // 4000000000 is above the signed 32-bit limit of 2147483647, so it shows whether type 7 is
        // read as unsigned. 1.5 and -0.25 are exact in binary, which allows comparing with ==.
        w.sample(1, 750, {3, -0.25, 4000000000.0});
        C_ComDataLog log;
        ASSERT_EQ(CComAsipMaster::parseDataLog(w.bytes, &log), kDataLogOk) << order;
        EXPECT_EQ(log.m_byteOrder, order);
        EXPECT_EQ(log.m_logType, 7);
        // This and the next header values are not set here; they come from the writer. The four
        // different bytes of 0x01020304 reveal a wrong byte order.
        EXPECT_EQ(log.m_triggerSetType, 2);
        EXPECT_EQ(log.m_triggerEventType, 0x01020304u);
        EXPECT_EQ(log.m_triggerOffset, 100);
        EXPECT_EQ(log.m_sampleRateNs, 250000u);
        EXPECT_EQ(log.m_triggerReserve, 9u);
        ASSERT_EQ(log.m_channels.size(), 3);
        EXPECT_EQ(log.m_channels.at(0).m_paramDef.getId(), 573);
        EXPECT_EQ(log.m_channels.at(1).m_paramDef.getSubId(), 2);
        EXPECT_EQ(log.m_channels.at(2).m_paramDef.getDataType(), CComVariant::uint32);
        EXPECT_EQ(log.m_timeStamps, (QVector<qint64>{1000500000, 1000750000}));
        EXPECT_EQ(log.m_channels.at(0).m_samples, (QVector<double>{-2, 3}));
        EXPECT_EQ(log.m_channels.at(1).m_samples, (QVector<double>{1.5, -0.25}));
        EXPECT_EQ(log.m_channels.at(2).m_samples, (QVector<double>{70000, 4000000000.0}));
        // A second parse leaves one copy.
        ASSERT_EQ(CComAsipMaster::parseDataLog(w.bytes, &log), kDataLogOk);
        // Without clearing the log first, the second parse would give six channels and four
        // stamps.
        EXPECT_EQ(log.m_channels.size(), 3);
        EXPECT_EQ(log.m_timeStamps.size(), 2);
    }
}

TEST(AsipDataLog, BooleanChannelsTakeOneByteAndLaterValuesStayInStep)
{
    DataLogWriter w;
    // The boolean is followed by a four-byte value. If it took more than one byte, the -7 would be
    // read from the wrong position.
    w.channels = {{10, 1, 1}, {11, 1, 4}};
    w.header(1);
    w.sample(5, 0, {1, -7});
    C_ComDataLog log;
    ASSERT_EQ(CComAsipMaster::parseDataLog(w.bytes, &log), kDataLogOk);
    EXPECT_EQ(log.m_channels.at(0).m_samples, (QVector<double>{1}));
    EXPECT_EQ(log.m_channels.at(1).m_samples, (QVector<double>{-7}));
}

TEST(AsipDataLog, SizesThatDoNotMatchAreRefusedWithoutReadingPastTheData)
{
    struct Row {
        const char* what;
        std::function<QByteArray()> bytes;
    };
    // The data must have exactly the size that header, channel entries and samples add up to; one
    // byte too many is refused like one too few. In the wrapping row the product 0xFFFFFFFF *
    // 0xFFFF needs 48 bits, so a 32-bit size would be far too small. Type 95 is a string whose
    // length varies, so no record size can be worked out for it.
    const Row rows[] = {
        {"one byte more", [] { DataLogWriter w = threeChannels(1); w.header(1); w.sample(1, 0, {1, 2, 3}); return w.bytes + 'x'; }},
        {"one byte less", [] { DataLogWriter w = threeChannels(1); w.header(1); w.sample(1, 0, {1, 2, 3}); w.bytes.chop(1); return w.bytes; }},
        {"record size below the channel types", [] { DataLogWriter w = threeChannels(1); w.header(1, 12); w.sample(1, 0, {1, 2, 3}); return w.bytes; }},
        {"sample count that wraps 32 bits", [] { DataLogWriter w = threeChannels(1); w.header(0xFFFFFFFFu, 0xFFFF); return w.bytes; }},
        {"header cut short", [] { DataLogWriter w = threeChannels(1); w.header(1); return w.bytes.left(20); }},
        {"channel entries cut short", [] { DataLogWriter w = threeChannels(1); w.header(0); return w.bytes.left(30); }},
        {"unknown byte order", [] { DataLogWriter w = threeChannels(1); w.header(0); w.bytes[1] = 3; return w.bytes; }},
        {"channel type without size", [] { DataLogWriter w; w.channels = {{1, 1, 95}}; w.header(1, 13); w.sample(1, 0, {}); w.bytes.append('\0'); return w.bytes; }},
        {"empty file", [] { return QByteArray(); }},
    };
    for (const Row& row : rows) {
        C_ComDataLog log;
        const QByteArray bytes = row.bytes();
        EXPECT_EQ(CComAsipMaster::parseDataLog(bytes, &log), TOOL_ERROR_DATA_LOG_BLOCK_SIZE_ERROR) << row.what;
        // A refused file must not leave half-filled channels behind.
        EXPECT_TRUE(log.m_channels.isEmpty()) << row.what;
        EXPECT_TRUE(log.m_timeStamps.isEmpty()) << row.what;
    }
}

TEST(AsipDataLog, EdgeShapesAndBadArguments)
{
    // No samples is a valid log: the channels are there, each with an empty sample list.
    DataLogWriter none = threeChannels(2);
    none.header(0);
    C_ComDataLog log;
    ASSERT_EQ(CComAsipMaster::parseDataLog(none.bytes, &log), kDataLogOk);
    EXPECT_EQ(log.m_channels.size(), 3);
    EXPECT_TRUE(log.m_channels.first().m_samples.isEmpty());

    // Without channels a record consists of its time stamp alone, and that is accepted too.
    DataLogWriter stampsOnly;
    stampsOnly.header(2);
    stampsOnly.sample(1, 0, {});
    stampsOnly.sample(2, 0, {});
    ASSERT_EQ(CComAsipMaster::parseDataLog(stampsOnly.bytes, &log), kDataLogOk);
    EXPECT_EQ(log.m_timeStamps.size(), 2);

    EXPECT_EQ(CComAsipMaster::parseDataLog(none.bytes, nullptr), TOOL_ERROR_PROTOCOL_UNINITIALIZED_POINTER);
    EXPECT_EQ(CComAsipMaster::parseDataLogFile("/nonexistent/SoftOszi", &log), TOOL_ERROR_ETHERNET_OPEN_FILE_NOT_POSSIBLE);
    EXPECT_TRUE(log.m_channels.isEmpty());

    // Read high byte first, ff fe is 0xFFFE: -2 as the signed type 3 and 65534 as the unsigned
    // type 6.
    const QByteArray bytes = QByteArray::fromHex("fffe");
    CComBufferReaderAsip a(&bytes);
    EXPECT_EQ(a.readValue(3, 1), -2.0);
    CComBufferReaderAsip b(&bytes);
    EXPECT_EQ(b.readValue(6, 1), 65534.0);
    // Type 7 needs four bytes but two are left. The reader then returns 0, sets its overrun flag
    // and does not move, so callers must check overrun() to tell this from a real 0.
    CComBufferReaderAsip c(&bytes);
    EXPECT_EQ(c.readValue(7, 1), 0.0);
    EXPECT_TRUE(c.overrun());
    EXPECT_EQ(c.position(), 0);
}

TEST(AsipDataLog, ReadDataLogDownloadsSoftOsziAndKeepsTheFile)
{
    DataLogWriter w = threeChannels(1);
    w.header(1);
    w.sample(2, 0, {1, 2, 3});
    ScriptedAsipMaster master;
    // The object name is the key under which the download finds these bytes.
    master.objects["SoftOszi"] = w.bytes;
    QTemporaryDir dir;
    C_ComDataLog log;
    EXPECT_EQ(master.readDataLog(dir.filePath("oszi"), &log), kDataLogOk);
    EXPECT_EQ(master.downloads, QStringList({"SoftOszi"}));
    // The downloaded file stays at the caller's path after it has been parsed.
    EXPECT_TRUE(QFile::exists(dir.filePath("oszi")));
    EXPECT_EQ(log.m_timeStamps, (QVector<qint64>{2000000000}));
    EXPECT_EQ(master.readDataLog(dir.filePath("oszi"), nullptr), TOOL_ERROR_PROTOCOL_UNINITIALIZED_POINTER);
}

TEST(DataLogModel, DisplayUnitsFromTheSpan)
{
    // Base 99000 is the default and means that none was stored, so the unit follows from the span:
    // 10 s gives milliseconds, 30 s seconds, 5 minutes minutes and 5 hours hours. The step from
    // microseconds to milliseconds lies between 2000.999 ms and 2001 ms. Zero and negative spans
    // give 1.
    struct Row {
        qint64 span;
        qint64 base;
        qint64 unit;
    } rows[] = {
        {10000000000LL, 99000, 1000000},        {30000000000LL, 99000, 1000000000},
        {18000000000000LL, 99000, 3600000000000LL}, {300000000000LL, 99000, 60000000000LL},
        {2000999000LL, 99000, 1000},           {2001000000LL, 99000, 1000000},
        {2000000, 99000, 1},                   {0, 99000, 1},
        {0, 1000000000, 1000000000},           {3600000000000LL, 1000000000, 1000000000},
        {-5, 99000, 1},
        // A stored base is the shown unit, also for spans of weeks.
        {30LL * 86400 * 1000000000LL, 1000000000, 1000000000}, {3000000000000000LL, 1000, 1000},
    };
    for (const Row& row : rows) {
        C_ComDataLog log;
        log.m_timeBase = row.base;
        log.m_timeStamps = {0, row.span};
        EXPECT_EQ(log.getDisplayTimeUnit(), row.unit) << row.span << " base " << row.base;
    }
    C_ComDataLog empty;
    EXPECT_EQ(empty.getDisplayTimeUnit(), 1);
    EXPECT_EQ(empty.m_timeBase, 99000);
}

TEST(DataLogModel, RelativeTimes)
{
    C_ComDataLog log;
    double trigger = -1;
    // With no stamps the trigger is still written, replacing the -1 by 0.
    EXPECT_TRUE(log.getVectTimeStampsRelative(1, &trigger).isEmpty());
    EXPECT_EQ(trigger, 0.0);
    log.m_timeStamps = {0, 500, 500};
    log.m_triggerOffset = 100;
    EXPECT_EQ(log.getVectTimeStampsRelative(1, &trigger), (QVector<double>{0, 500, 500}));
    EXPECT_EQ(trigger, 0.0);
    // Times count from the first stamp in units of the stored base: (4000000000 - 1000000000) /
    // 1000000000 = 3. The trigger offset is scaled likewise to 0.5.
    log.m_timeStamps = {1000000000, 2000000000, 4000000000};
    log.m_timeBase = 1000000000;
    log.m_triggerOffset = 500000000;
    EXPECT_EQ(log.getVectTimeStampsRelative(C_ComDataLog::kUseStoredTimeBase, &trigger), (QVector<double>{0, 1, 3}));
    EXPECT_EQ(trigger, 0.5);
    // Integer division cuts toward zero, so -1999 becomes -1 and not -2.
    log.m_timeStamps = {-1999, 1999};
    log.divideTimeStampsBy1000();
    EXPECT_EQ(log.m_timeStamps, (QVector<qint64>{-1, 1}));
}

CComParamVal val(int id, double value)
{
    // The stored number is twice the argument, so halves survive the cast: val(1, 1.5) holds 3.
    // Expected samples below are doubled accordingly.
    return CComParamVal(id, 1, CComVariant(static_cast<qint32>(value * 2), CComVariant::sint32), 0);
}

TEST(DataLogModel, AppendingBlocks)
{
    // -99 stands for a channel that does not exist. The lookup passes type none and still finds
    // sint32 channels, so id and sub are what counts.
    auto samples = [](C_ComDataLog& log, int id) {
        QVector<double>* s = log.getChannelSamples(CComParamDef(id, 1, CComVariant::none));
        return s ? *s : QVector<double>{-99};
    };
    // Each channel must keep one sample per time stamp. Id 3 first appears in the second block and
    // gets a 0 for stamp 10. Id 1 is absent from the second block: with fill it gets a 0, without
    // it the whole channel is dropped.
    for (bool fill : {true, false}) {
        C_ComDataLog log;
        CComParamValList first, second;
        first << val(1, 1.5) << val(2, 2);
        second << val(2, 3) << val(3, 4) << val(2, 9);
        log.appendValues(first, false, fill, 10);
        log.appendValues(second, false, fill, 20);
        EXPECT_EQ(log.m_timeStamps, (QVector<qint64>{10, 20}));
        EXPECT_EQ(samples(log, 2), (QVector<double>{4, 6})) << "the second value of id 2 is skipped";
        EXPECT_EQ(samples(log, 3), (QVector<double>{0, 8}));
        if (fill)
            EXPECT_EQ(samples(log, 1), (QVector<double>{3, 0}));
        else
            EXPECT_EQ(samples(log, 1), (QVector<double>{-99})) << "channel removed";
    }
    C_ComDataLog log;
    CComParamValList unknown;
    unknown << val(7, 1);
    // The first flag limits appending to channels that already exist. As none matches, no stamp is
    // added either, which keeps stamps and samples equal in number.
    log.appendValues(unknown, true, true, 5);
    EXPECT_TRUE(log.m_channels.isEmpty());
    EXPECT_TRUE(log.m_timeStamps.isEmpty());
}

TEST(DataLogModel, ReceivedBlocksAndZeroStamps)
{
    C_ComDataLog log;
    CComParamValList values;
    values << val(1, 1);
    // The two stamp types count differently: the second field of CComTim96 is in microseconds, so
    // 500 adds 500000 ns, while that of CComTim48 is in nanoseconds and the 7 is added as it is.
    log.appendReceivedValues(values, false, true, CComTim96{1, 500});
    log.appendReceivedValues(values, false, true, CComTim48{3, 7});
    EXPECT_EQ(log.m_timeStamps.at(0), 1000500000);
    EXPECT_EQ(log.m_timeStamps.at(1), 3000000007);
    const qint64 before = QDateTime::currentMSecsSinceEpoch() * 1000000;
    // A zero stamp is replaced by the current time, so the result cannot be earlier than the
    // moment noted just before.
    log.appendReceivedValues(values, false, true, CComTim48{0, 0});
    log.appendReceivedValues(values, false, true, CComTim96{0, 0});
    EXPECT_GE(log.m_timeStamps.at(2), before) << "full seconds, not 16 bits";
    EXPECT_GE(log.m_timeStamps.at(3), before);
}

TEST(DataLogModel, GapsAreMarkedAndBadLogsReported)
{
    // Static so that the lambda can use it without a capture; cleared because it keeps its
    // contents if the test is run again in the same process.
    static QList<int> codes;
    codes.clear();
    comSetErrorReporter([](const QString&, const QString&, qint64, int code, const QString&) { codes.append(code); });
    C_ComDataLog log;
    log.m_sampleRateNs = 1000;
    C_ComDataLogChannel channel(CComParamDef(1, 1, CComVariant::float64));
    channel.m_samples = {1, 2, 3};
    log.m_channels.append(channel);
    // The gap limit is 2000 periods as the relative-time steps count them.
    const qint64 far = 1000 + 3000000000000LL;
    // The gap is closed by two extra stamps, one period after its start and one before its end:
    // 1000 + 1000 = 2000 and far - 1000. Both get the sample 0.
    log.m_timeStamps = {0, 1000, far};
    log.correctBlanking();
    EXPECT_EQ(log.m_timeStamps, (QVector<qint64>{0, 1000, 2000, far - 1000, far}));
    EXPECT_EQ(log.m_channels.first().m_samples, (QVector<double>{1, 2, 0, 0, 3}));

    // Now four samples stand against five stamps. Such a log is reported once with 20751 and left
    // unchanged; the single entry in codes also shows that the first call reported nothing.
    log.m_channels.first().m_samples.removeLast();
    const QVector<qint64> stamps = log.m_timeStamps;
    log.correctBlanking();
    EXPECT_EQ(codes, (QList<int>{20751}));
    EXPECT_EQ(log.m_timeStamps, stamps);
    // The reporter is shared by the whole process, so it is removed before other tests run.
    comSetErrorReporter(nullptr);
}

} // namespace
