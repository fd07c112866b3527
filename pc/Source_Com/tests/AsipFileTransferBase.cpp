// The block loops of the file-transfer thread against a scripted device.
#include "fakes/EndRecorder.h"
#include "fakes/ScriptedTransferThread.h"

#include "Source_Com/ComErrorReport.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <future>
#include <memory>

namespace {

// Runs whole downloads and uploads of the transfer thread and checks what was sent, what landed in
// the local file and how the end was published. A test wraps a function that turns requests into
// replies in a ScriptedTransferThread, starts it with selectRead or selectWrite, waits with
// waitForEnd and then compares. Scripts go by the request's kind byte: 1 and 2 select, 3 and 4
// move blocks, 6 closes. Device and the answer builders supply matching replies, and Reports
// collects what reaches the error reporter.
constexpr quint8 kHandle = 0x0B;
constexpr E_ComErrorCode kTransferOk = TOOL_ERROR_COM_NONE;

QByteArray transferHexBytes(const char* text) { return QByteArray::fromHex(text); }

// Seven fixed bytes, the fifth being the handle 0x0B, then the announced size as four bytes,
// lowest first: 600 is 0x258 and becomes 58 02 00 00. The size is passed in, so a test can
// announce a length that differs from what it sends later.
QByteArray selectReadAnswer(int size)
{
    QByteArray a = transferHexBytes("400301000B0040");
    for (int i = 0; i < 4; ++i)
        a.append(char((size >> (8 * i)) & 0xFF));
    return a;
}

// Answers hold the kind at index 2, the flag at 3, the handle at 4, the length at 7 and the data
// from 8 on; in requests these indices are one higher. Flag 1 marks the last block, 2 says more
// follows. The length is a single byte, so data must not exceed 255 bytes.
QByteArray blockAnswer(int kind, int flag, const QByteArray& data, quint8 handle = kHandle)
{
    QByteArray a;
    a.append(char(0x40)).append(char(3)).append(char(kind)).append(char(flag)).append(char(handle));
    a.append(char(0)).append(char(0x5F)).append(char(data.size())).append(data);
    return a;
}

QByteArray closeAnswer() { return transferHexBytes("400306000BFF"); }

// Starts 3, 10, 17 and repeats only after 256 bytes. Neighbouring blocks of 247 bytes therefore
// differ, and a lost, repeated or swapped one shows up in the comparison.
QByteArray transferPattern(int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(char((i * 7 + 3) & 0xFF));
    return bytes;
}

int kindOf(const QByteArray& request) { return request.size() > 3 ? quint8(request.at(3)) : -1; }

// A device serving one object in blocks of at most 247 bytes.
struct Device {
    QByteArray content;
    // Bytes handed out so far. Nothing sets it back, not even a close, so one Device serves one
    // download.
    int offset = 0;
    ScriptedTransferThread::Reply operator()(const QByteArray& request)
    {
        switch (kindOf(request)) {
        case 1:
            return {kTransferOk, selectReadAnswer(content.size())};
        case 3:
        case 4: {
            // mid() shortens the last piece by itself: 600 bytes go out as 247, 247 and 106. The
            // offset moves before the flag is chosen, so content of exactly 247 bytes gets flag 1
            // at once and no empty block follows.
            const QByteArray chunk = content.mid(offset, 247);
            offset += chunk.size();
            return {kTransferOk, blockAnswer(kindOf(request), offset >= content.size() ? 1 : 2, chunk)};
        }
        case 6:
            return {kTransferOk, closeAnswer()};
        default:
            return {TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT, QByteArray()};
        }
    }
};

// record is static and has no object to store into, so the lists are statics inside functions.
// They outlive a test, which is why the fixture empties them first.
struct Reports {
    static QList<int>& codes()
    {
        static QList<int> list;
        return list;
    }
    static QStringList& texts()
    {
        static QStringList list;
        return list;
    }
    static void record(const QString&, const QString&, qint64, int code, const QString& text)
    {
        codes().append(code);
        texts().append(text);
    }
};

// Gives a test its own temporary folder and routes error reports into Reports. The reporter is not
// bound to the fixture object, so TearDown has to take it out again or it would stay set for later
// tests.
class FileTransferBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Reports::codes().clear();
        Reports::texts().clear();
        comSetErrorReporter(&Reports::record);
    }
    void TearDown() override { comSetErrorReporter(nullptr); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    static QByteArray readAll(const QString& file)
    {
        QFile f(file);
        // The placeholder keeps a missing file from passing as an empty one; at 9 bytes it also
        // fails a size check against 0.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The QFile closes at the end of the scope, so the bytes are written out before a transfer
    // opens the file. A failed ASSERT leaves only this helper, not the calling test.
    static void writeFile(const QString& file, const QByteArray& bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir dir;
};

TEST_F(FileTransferBase, DownloadWritesEveryBlockClosesAndSignalsTheResult)
{
    for (int size : {0, 1, 246, 247, 248, 600}) {
        Device device{transferPattern(size)};
        // std::ref makes the thread use this very device, not a copy. Declared first, the device
        // is destroyed after the thread that calls it.
        ScriptedTransferThread thread(std::ref(device));
        EndRecorder ends(&thread, &CComAsipFileTransferThread_Abstr::signalFileTransferEnd);
        ASSERT_EQ(thread.selectRead("Histo.Event", path("down.bin")), kTransferOk) << size;
        ASSERT_TRUE(thread.waitForEnd(5000));
        // -2 is neither a running value nor an end value, so a call that left it untouched would
        // be noticed.
        int progress = -2;
        EXPECT_EQ(thread.fileTransferStatus(&progress), kTransferOk) << size;
        EXPECT_EQ(progress, 100);
        EXPECT_EQ(readAll(path("down.bin")), device.content) << size;
        const QList<QByteArray> sent = thread.sent();
        EXPECT_EQ(kindOf(sent.last()), 6) << size;
        // One select, one close and the size divided by 247, rounded up: 0 gives 2 requests, 247
        // gives 3, 248 gives 4 and 600 gives 5.
        EXPECT_EQ(sent.size(), 2 + (size + 246) / 247) << size;
        EXPECT_EQ(thread.attached, 1);
        EXPECT_EQ(thread.detached, 1);
        ASSERT_EQ(ends.size(), 1);
        EXPECT_EQ(ends.codes().first(), kTransferOk);
    }
    EXPECT_TRUE(Reports::codes().isEmpty());
}

// The second block times out, yet the close after it succeeds. That success must not replace the
// time-out as the result.
TEST_F(FileTransferBase, ALoopFailureStaysTheResultAfterACleanClose)
{
    Device device{transferPattern(600)};
    int blocks = 0;
    ScriptedTransferThread thread([&](const QByteArray& request) -> ScriptedTransferThread::Reply {
        // The count goes up only for kind 4, the requests after the first block. The failing one
        // does not reach the device, so just 247 bytes were delivered by then.
        if (kindOf(request) == 4 && ++blocks == 1)
            return {TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT, QByteArray()};
        return device(request);
    });
    EndRecorder ends(&thread, &CComAsipFileTransferThread_Abstr::signalFileTransferEnd);
    ASSERT_EQ(thread.selectRead("SoftOszi", path("cut.bin")), kTransferOk);
    ASSERT_TRUE(thread.waitForEnd(5000));
    int progress = 0;
    EXPECT_EQ(thread.fileTransferStatus(&progress), TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
    EXPECT_EQ(progress, -1);
    EXPECT_EQ(kindOf(thread.sent().last()), 6) << "the device's handle is closed all the same";
    EXPECT_EQ(readAll(path("cut.bin")), device.content.left(247)) << "bytes received so far stay";
    ASSERT_EQ(ends.size(), 1);
    EXPECT_EQ(ends.codes().first(), TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
    EXPECT_TRUE(Reports::codes().isEmpty()) << "a socket time-out is not shown";
}

// An owner that sees the end of a transfer uses the link at once (its next
// request, a disconnect): the link must be back by then, whatever the end.
TEST_F(FileTransferBase, TheEndIsPublishedOnlyOnceTheLinkIsBack)
{
    const QByteArray data = transferPattern(300);
    writeFile(path("up.bin"), data);
    struct Row {
        const char* what;
        bool upload;
        const char* local;
        std::function<ScriptedTransferThread::Reply(const QByteArray&)> device;
        E_ComErrorCode code;
        int progress;
    };
    const Row rows[] = {
        {"download", false, "down.bin", Device{data}, kTransferOk, 100},
        {"download cut by a time-out", false, "cut.bin",
         [&](const QByteArray& r) -> ScriptedTransferThread::Reply {
             if (kindOf(r) == 4)
                 return {TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT, QByteArray()};
             // A fresh Device at offset 0 for each request is enough here, since the only block
             // request that gets this far is the first.
             return Device{data}(r);
         },
         TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT, -1},
        {"device ended it (65)", false, "ended.bin",
         [&](const QByteArray& r) -> ScriptedTransferThread::Reply {
             if (kindOf(r) == 3)
                 return {kTransferOk, transferHexBytes("40030301" "0B41")};
             return Device{data}(r);
         },
         TOOL_ERROR_PARAM_VALUE_TRANSFER_FINALIZE_ERROR, 100},
        {"close refused (22)", false, "refused.bin",
         [device = std::make_shared<Device>(Device{data})](const QByteArray& r) -> ScriptedTransferThread::Reply {
             // Both blocks must arrive in this row, so its requests share one Device whose offset
             // moves on; the shared_ptr lets a lambda that is not mutable change it. The refused
             // close, 0x16 or 22, then turns progress to -1 although all the data came.
             if (kindOf(r) == 6)
                 return {kTransferOk, transferHexBytes("400306000B16")};
             return (*device)(r);
         },
         TOOL_ERROR_PARAM_VALUE_REFUSED_INSTRUCTION, -1},
        {"local file cannot be made", false, "no-folder/x.bin", Device{data},
         TOOL_ERROR_ETHERNET_OPEN_FILE_NOT_POSSIBLE, -1},
        {"upload", true, "up.bin",
         [](const QByteArray& r) -> ScriptedTransferThread::Reply {
             if (kindOf(r) == 2)
                 return {kTransferOk, transferHexBytes("400302000BFF")};
             if (kindOf(r) == 6)
                 return {kTransferOk, closeAnswer()};
             return {kTransferOk, transferHexBytes("4003") + QByteArray(1, char(kindOf(r))) + transferHexBytes("010BFF")};
         },
         kTransferOk, 100},
    };
    for (const Row& row : rows) {
        ScriptedTransferThread thread(row.device);
        const E_ComErrorCode selected = row.upload ? thread.selectWrite(path(row.local), "Bin.Application")
                                                   : thread.selectRead("Histo.Event", path(row.local));
        // Even the row whose local folder does not exist gets past the select, so its open error
        // comes from the running transfer and not from this call.
        ASSERT_EQ(selected, kTransferOk) << row.what;
        ASSERT_TRUE(thread.waitForEnd(5000)) << row.what;
        EXPECT_EQ(thread.detached, 1) << row.what;
        // -1 and 100 are the two values that announce an end. The lower bound catches a failure
        // published too early, the upper one a success.
        EXPECT_GE(thread.progressAtDetach, 0) << row.what << ": the end was out before the link came back";
        EXPECT_LE(thread.progressAtDetach, 99) << row.what << ": the end was out before the link came back";
        int progress = -2;
        EXPECT_EQ(thread.fileTransferStatus(&progress), row.code) << row.what;
        EXPECT_EQ(progress, row.progress) << row.what;
    }
}

TEST_F(FileTransferBase, BadBlocksEndTheDownloadWithTheirCode)
{
    struct Row {
        const char* what;
        std::function<QByteArray(int kind)> block; // answer to the first block request
        E_ComErrorCode code;
        int progress;
        int fileBytes;
        // True when the last request has to be the close. Only the row in which the device itself
        // ended the transfer expects none.
        bool closed;
    };
    const QByteArray data = transferPattern(300);
    // A block with handle 0x0C instead of 0x0B is dropped whole, so the file stays empty. A last
    // flag after 100 of the 300 announced bytes is an error too, but those 100 bytes stay in the
    // file.
    const Row rows[] = {
        {"handle mismatch", [&](int k) { return blockAnswer(k, 2, data.left(247), 0x0C); },
         TOOL_ERROR_ETHERNET_DATA_FOR_WRONG_FILE_HANDLE, -1, 0, true},
        {"last flag too early", [&](int k) { return blockAnswer(k, 1, data.left(100)); }, TOOL_ERROR_ETHERNET_WRONG_FILE_SIZE,
         -1, 100, true},
        {"device ended it (65)", [](int) { return transferHexBytes("4003030" "10B41"); },
         TOOL_ERROR_PARAM_VALUE_TRANSFER_FINALIZE_ERROR, 100, 0, false},
        {"refused (22)", [](int) { return transferHexBytes("400303010B16"); }, TOOL_ERROR_PARAM_VALUE_REFUSED_INSTRUCTION, -1, 0,
         true},
    };
    for (const Row& row : rows) {
        ScriptedTransferThread thread([&](const QByteArray& request) -> ScriptedTransferThread::Reply {
            switch (kindOf(request)) {
            case 1:
                return {kTransferOk, selectReadAnswer(data.size())};
            case 6:
                return {kTransferOk, closeAnswer()};
            default:
                return {kTransferOk, row.block(kindOf(request))};
            }
        });
        EndRecorder ends(&thread, &CComAsipFileTransferThread_Abstr::signalFileTransferEnd);
        ASSERT_EQ(thread.selectRead("Histo.Event", path("bad.bin")), kTransferOk) << row.what;
        ASSERT_TRUE(thread.waitForEnd(5000));
        int progress = 0;
        EXPECT_EQ(thread.fileTransferStatus(&progress), row.code) << row.what;
        EXPECT_EQ(progress, row.progress) << row.what;
        EXPECT_EQ(readAll(path("bad.bin")).size(), row.fileBytes) << row.what;
        EXPECT_EQ(kindOf(thread.sent().last()) == 6, row.closed) << row.what;
        ASSERT_EQ(ends.size(), 1) << row.what;
        EXPECT_EQ(ends.codes().first(), row.code) << row.what;
    }
    // Every failure reached the message handler with the file names.
    ASSERT_EQ(Reports::codes().size(), 4);
    EXPECT_TRUE(Reports::texts().first().contains("Transfer file to or from generator failed:\n- local file: "));
    EXPECT_TRUE(Reports::texts().first().contains("\n- remote file: Histo.Event"));
}

// The select announces 100 bytes, but the block brings 200. The surplus is cut off and the
// transfer still ends as a size error, with the first 100 bytes kept.
TEST_F(FileTransferBase, NothingIsWrittenPastTheAnnouncedSize)
{
    const QByteArray data = transferPattern(200);
    ScriptedTransferThread thread([&](const QByteArray& request) -> ScriptedTransferThread::Reply {
        switch (kindOf(request)) {
        case 1:
            return {kTransferOk, selectReadAnswer(100)};
        case 6:
            return {kTransferOk, closeAnswer()};
        default:
            return {kTransferOk, blockAnswer(kindOf(request), 1, data)};
        }
    });
    ASSERT_EQ(thread.selectRead("Histo.Event", path("size.bin")), kTransferOk);
    ASSERT_TRUE(thread.waitForEnd(5000));
    EXPECT_EQ(thread.fileTransferStatus(nullptr), TOOL_ERROR_ETHERNET_WRONG_FILE_SIZE);
    EXPECT_EQ(readAll(path("size.bin")), data.left(100));
}

TEST_F(FileTransferBase, BusyAnswersAreRepeatedABoundedNumberOfTimes)
{
    int busy = 0;
    ScriptedTransferThread thread([&](const QByteArray& request) -> ScriptedTransferThread::Reply {
        switch (kindOf(request)) {
        case 1:
            return {kTransferOk, selectReadAnswer(10)};
        case 6:
            return {kTransferOk, closeAnswer()};
        default:
            ++busy;
            return {kTransferOk, transferHexBytes("400303020B42")};
        }
    });
    thread.setBusyRepeat(1, 5);
    ASSERT_EQ(thread.selectRead("SoftOszi", path("busy.bin")), kTransferOk);
    ASSERT_TRUE(thread.waitForEnd(5000));
    EXPECT_EQ(thread.fileTransferStatus(nullptr), TOOL_ERROR_PARAM_VALUE_EMPTY_FILE);
    // The first request plus the five repeats set above. Once they are used up, the transfer ends
    // with the empty-file code.
    EXPECT_EQ(busy, 6);

    // A device that is busy twice and then answers delivers the whole file.
    Device device{transferPattern(10)};
    int answers = 0;
    ScriptedTransferThread patient([&](const QByteArray& request) -> ScriptedTransferThread::Reply {
        // The first two kind 3 requests are answered busy without touching the device, so its
        // offset is still 0 when a later one gets through.
        if (kindOf(request) == 3 && ++answers <= 2)
            return {kTransferOk, transferHexBytes("400303020B42")};
        return device(request);
    });
    patient.setBusyRepeat(1, 5);
    ASSERT_EQ(patient.selectRead("SoftOszi", path("busy2.bin")), kTransferOk);
    ASSERT_TRUE(patient.waitForEnd(5000));
    EXPECT_EQ(patient.fileTransferStatus(nullptr), kTransferOk);
    EXPECT_EQ(readAll(path("busy2.bin")), device.content);
}

// The flag has to be 1 on the block that takes the rest of the file, even a full one: 247 bytes go
// as one block with flag 1, 248 as 247 bytes with flag 2 and 1 byte with flag 1. An empty file
// sends no block, only select and close.
TEST_F(FileTransferBase, UploadBlocksCarryTheLastFlagWhenTheRestFits)
{
    struct Row {
        int size;
        QList<int> flags; // of the block requests in order
    } rows[] = {{0, {}}, {1, {1}}, {246, {1}}, {247, {1}}, {248, {2, 1}}, {494, {2, 1}}, {495, {2, 2, 1}}};
    for (const Row& row : rows) {
        const QByteArray content = transferPattern(row.size);
        writeFile(path("up.bin"), content);
        QByteArray received;
        ScriptedTransferThread thread([&](const QByteArray& request) -> ScriptedTransferThread::Reply {
            switch (kindOf(request)) {
            case 2:
                return {kTransferOk, transferHexBytes("400302000BFF")};
            case 6:
                return {kTransferOk, closeAnswer()};
            default: {
                // LL 00 03 k fl hh 00 5F n data
                received.append(request.mid(9));
                return {kTransferOk, transferHexBytes("4003") + QByteArray(1, char(kindOf(request))) + transferHexBytes("010BFF")};
            }
            }
        });
        ASSERT_EQ(thread.selectWrite(path("up.bin"), "Bin.Application"), kTransferOk) << row.size;
        ASSERT_TRUE(thread.waitForEnd(5000));
        EXPECT_EQ(thread.fileTransferStatus(nullptr), kTransferOk) << row.size;
        QList<int> flags;
        for (const QByteArray& r : thread.sent())
            if (kindOf(r) == 3 || kindOf(r) == 4)
                flags.append(quint8(r.at(4)));
        EXPECT_EQ(flags, row.flags) << row.size;
        EXPECT_EQ(received, content) << row.size;
        EXPECT_EQ(kindOf(thread.sent().last()), 6);
    }
}

// Aborted by its owner before all of it went, a transfer never counts as
// complete: it ends with the abort code (20502) and progress -1, the
// device's handle is closed, and it is left to the owner to tell the user.
TEST_F(FileTransferBase, AnAbortedTransferEndsAsAbortedAndIsNotReportedHere)
{
    constexpr E_ComErrorCode kAborted = static_cast<E_ComErrorCode>(20502);
    for (bool upload : {false, true}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        // SetUp runs once for both passes, so reports of the first would otherwise still be there
        // in the second.
        Reports::codes().clear();
        writeFile(path("up.bin"), transferPattern(3000));
        // 3000 bytes need 13 blocks, 12 full ones and one of 36, so an abort at the third comes
        // well before the end.
        Device device{transferPattern(3000)};
        // The script must exist before the thread it aborts. The pointer is filled in below,
        // before a select sends the first request.
        ScriptedTransferThread* self = nullptr;
        int blocks = 0;
        ScriptedTransferThread thread([&](const QByteArray& request) -> ScriptedTransferThread::Reply {
            const int kind = kindOf(request);
            // The abort arrives while the third block request is being answered, and that request
            // still gets its normal answer. The loop has to notice the abort by itself before it
            // asks for a fourth block.
            if ((kind == 3 || kind == 4) && ++blocks == 3)
                self->abortFileTransfer();
            if (!upload)
                return device(request);
            if (kind == 2)
                return {kTransferOk, transferHexBytes("400302000BFF")};
            if (kind == 6)
                return {kTransferOk, closeAnswer()};
            return {kTransferOk, transferHexBytes("4003") + QByteArray(1, char(kind)) + transferHexBytes("010BFF")};
        });
        self = &thread;
        EndRecorder ends(&thread, &CComAsipFileTransferThread_Abstr::signalFileTransferEnd);
        ASSERT_EQ(upload ? thread.selectWrite(path("up.bin"), "Bin.Application")
                         : thread.selectRead("Histo.Event", path("down.bin")),
                  kTransferOk);
        ASSERT_TRUE(thread.waitForEnd(5000));
        int progress = -2;
        EXPECT_EQ(thread.fileTransferStatus(&progress), kAborted);
        EXPECT_EQ(progress, -1);
        EXPECT_EQ(blocks, 3) << "no block after the abort";
        EXPECT_EQ(kindOf(thread.sent().last()), 6) << "the device's handle is closed";
        ASSERT_EQ(ends.size(), 1);
        EXPECT_EQ(ends.codes().first(), kAborted);
        EXPECT_TRUE(Reports::codes().isEmpty());
    }
}

TEST_F(FileTransferBase, SelectRefusalsAndFailures)
{
    // A missing local file: nothing is sent.
    ScriptedTransferThread missing([](const QByteArray&) { return ScriptedTransferThread::Reply{kTransferOk, QByteArray()}; });
    // The script would answer a request with success, so the refusal can only come from the check
    // of the local file.
    EXPECT_EQ(missing.selectWrite(path("none.bin"), "Bin.Application"), TOOL_ERROR_ETHERNET_FILE_DOES_NOT_EXISTS);
    EXPECT_TRUE(missing.sent().isEmpty());

    // An empty object (255 without a handle): no thread, progress -1.
    ScriptedTransferThread empty(
        [](const QByteArray&) { return ScriptedTransferThread::Reply{kTransferOk, transferHexBytes("40030100" "00FF")}; });
    EXPECT_EQ(empty.selectRead("Histo.Alarm", path("e.bin")), TOOL_ERROR_PARAM_VALUE_EMPTY_FILE);
    int progress = 0;
    empty.fileTransferStatus(&progress);
    EXPECT_EQ(progress, -1);
    EXPECT_EQ(empty.attached, 0);

    // A second select while a transfer runs gives 266 and changes nothing.
    std::promise<void> open;
    // Holds back the answer to the first block, so the transfer is certain to be running when the
    // second select comes. It must be opened before waitForEnd, as the transfer cannot finish
    // until then.
    const std::shared_future<void> gate = open.get_future().share();
    Device device{transferPattern(600)};
    ScriptedTransferThread slow([&](const QByteArray& request) {
        if (kindOf(request) == 3)
            gate.wait();
        return device(request);
    });
    ASSERT_EQ(slow.selectRead("SoftOszi", path("slow.bin")), kTransferOk);
    EXPECT_EQ(slow.selectRead("Histo.Event", path("other.bin")), TOOL_ERROR_ETHERNET_FILE_TRANSFER_IN_PROGRESS);
    EXPECT_EQ(slow.getRemoteName(), QString("SoftOszi"));
    open.set_value();
    ASSERT_TRUE(slow.waitForEnd(5000));
    EXPECT_EQ(slow.fileTransferStatus(nullptr), kTransferOk);
    EXPECT_EQ(readAll(path("slow.bin")), device.content);
}

TEST_F(FileTransferBase, AnAbortLeftFromAFailedSelectDoesNotStopTheNextTransfer)
{
    Device device{transferPattern(600)};
    bool failSelect = true;
    ScriptedTransferThread* self = nullptr;
    ScriptedTransferThread thread([&](const QByteArray& request) -> ScriptedTransferThread::Reply {
        // The select fails with 0x36, which is 54, after the abort was requested, so no transfer
        // starts that could use the abort up.
        if (kindOf(request) == 1 && failSelect) {
            // The abort arrives while the select is under way (progress 0).
            self->abortFileTransfer();
            return {kTransferOk, transferHexBytes("40030100" "0036")};
        }
        return device(request);
    });
    self = &thread;
    EXPECT_EQ(thread.selectRead("Nope", path("x.bin")), TOOL_ERROR_PARAM_VALUE_UNKNOWN_FILE_NAME);
    failSelect = false;
    ASSERT_EQ(thread.selectRead("SoftOszi", path("next.bin")), kTransferOk);
    ASSERT_TRUE(thread.waitForEnd(5000));
    // No block was asked for during the failed select, so the device still had all 600 bytes to
    // give. A leftover abort would have cut the file short.
    EXPECT_EQ(readAll(path("next.bin")), device.content);
}

} // namespace
