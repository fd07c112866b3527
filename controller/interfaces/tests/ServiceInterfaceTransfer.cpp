// Data transfer through the real application layer: history read-outs in
// blocks with repeat, file read-outs, the application archive upload and
// its hand-over, the time-out, refusals, and the active-error lists.

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "ServiceInterfaceSupport.h"
#include "testsupport/TimeScale.h"

namespace {

// Low byte first, whatever the host's byte order: 600 becomes 58 02 00 00.
Bytes le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}
Bytes le64(std::int64_t v) {
    Bytes out;
    for (int i = 0; i < 8; ++i) {
        // The cast to unsigned comes before the shift, so a negative value is shifted as a plain
        // bit pattern.
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
    }
    return out;
}

// The fields are derived from i so that a record that is skipped, doubled or out of order shows up
// in the comparison. Entry 3 has the seconds 1003, the microseconds 3 and the values 3 and 103.
EventHistoryEntry eventEntry(int i) {
    return EventHistoryEntry{1000 + i, static_cast<std::uint32_t>(i), 0x10004u, i, 100 + i};
}
// The 24 bytes of one event on the wire: 8 for the seconds and 4 for each of the other four
// fields. It must follow eventEntry(), as the tests put that entry into the fake and expect this
// record back.
Bytes eventRecord(int i) {
    EventHistoryEntry e = eventEntry(i);
    return cat({le64(e.seconds), le32(e.microseconds), le32(e.eventCode), le32(static_cast<std::uint32_t>(e.value1)),
                le32(static_cast<std::uint32_t>(e.value2))});
}

// A request without data; the same six-byte form serves for first (3), next (4), repeat (5) and
// close (6).
Bytes block(std::uint8_t service, std::uint8_t kind, std::uint8_t handle) {
    return {0x00, service, kind, 0x00, handle, 0xFF};
}

// A file that cannot be opened reads as an empty string, so compare with expected content that is
// not empty.
std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeWholeFile(const std::string& path, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

// Holds the framework's main task until released, so that events queued to
// it wait.
class MainTaskBlocker {
public:
    // Returns only after the main task has entered the handler. From then on, whatever is queued
    // to that task waits until release().
    MainTaskBlocker() {
        // Static, so the table outlives the blocker; the lambdas capture nothing and can therefore
        // stand as plain function pointers. The blocker itself reaches the handler as the owner
        // argument.
        static const RiCReactiveVtbl vtbl = {
            [](void* owner, std::int16_t) {
                auto* me = static_cast<MainTaskBlocker*>(owner);
                me->entered_.store(true);
                while (!me->released_.load()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                return static_cast<int>(eventConsumed);
            },
            [](void*) {}, [](void*) {}, [](void*) {}, [](void*) {}};
        frameworkReactiveInit(&reactive_, this, nullptr, &vtbl);
        auto* event = static_cast<CModelEvent*>(frameworkAlloc(sizeof(CModelEvent)));
        frameworkEventInit(event, 1, nullptr);
        // The event comes from frameworkAlloc, so its destroy hook has to give it back with
        // frameworkFree.
        event->destroy = [](CModelEvent* e) { frameworkFree(e); };
        frameworkSendEvent(&reactive_, event, nullptr);
        while (!entered_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void release() { released_.store(true); }
    // The order matters: the handler must be let go first, then the main task has to run dry, and
    // only then may the reactive be cleaned up, because the handler still reads this object's
    // members until it returns.
    ~MainTaskBlocker() {
        release();
        frameworkTaskWaitIdle(frameworkMainTask(), 2000);
        frameworkReactiveCleanup(&reactive_);
    }

private:
    RiCReactive reactive_{};
    // Set by the main task and polled by the constructing thread; released_ goes the other way.
    // Both cross threads, hence the atomics.
    std::atomic<bool> entered_{false};
    std::atomic<bool> released_{false};
};

class ServiceTransferTest : public ServiceInterfaceTest {
protected:
    // Control access and level 4: what an archive upload needs.
    void becomeUploader() {
        takeControl();
        logOnWithRightCode(id, 4);
        ASSERT_EQ(4, level(id));
    }

    // Uploads data in 247-byte chunks; the response of each step.
    std::vector<Bytes> upload(const std::string& data) {
        // One reply for the select, one per chunk and one for the close: 1088 bytes give 1 + 5 + 1
        // = 7. Nothing is asserted here, so a test can also look at refused steps.
        std::vector<Bytes> replies;
        replies.push_back(run(selectWriteRequest("Bin.Application", static_cast<std::uint32_t>(data.size()))));
        std::size_t at = 0;
        bool first = true;
        while (at < data.size()) {
            std::size_t n = std::min<std::size_t>(247, data.size() - at);
            // Computed from what is left, so a full chunk can be the last one too. With 494 bytes
            // the second chunk starts at 247, and 247 + 247 = 494 sets the flag; no empty chunk
            // follows.
            bool last = at + n == data.size();
            // The kind is 3 for the opening chunk and 4 afterwards; the flag is 1 on the last
            // chunk and 2 while more follow.
            replies.push_back(run(chunkRequest(first ? 3 : 4, last ? 1 : 2,
                                               Bytes(data.begin() + static_cast<long>(at),
                                                     data.begin() + static_cast<long>(at + n)))));
            at += n;
            first = false;
        }
        replies.push_back(run(block(0x03, 0x06, 0x81)));
        return replies;
    }

    std::string archivePath() { return simBoardPath("/opt/ZQ/prog/UpdateFiles/System.tar.bz2"); }
};

// Repeats after 256 bytes, not after 247, so two neighbouring full chunks differ and a swapped or
// doubled one is noticed. The bytes begin 7, 138, 13 and include zeros, which shows that the data
// is not handled as text.
std::string sample(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    }
    return data;
}

// --- histories ---------------------------------------------------------------------

TEST_F(ServiceTransferTest, EventHistoryReadsOutInBlocksWithRepeat) {
    // Twelve records of 24 bytes make 288, which is the 20 01 00 00 in the select's reply. The
    // item prefixes sent later are not counted in it.
    for (int i = 0; i < 12; ++i) {
        serviceFakes().events.push_back(eventEntry(i));
    }
    EXPECT_EQ(hex(Bytes{0x00, 0x03, 0x01, 0x00, 0x0B, 0x00, 0x40, 0x20, 0x01, 0x00, 0x00}),
              hex(run(selectRequest(1, "Histo.Event"))));
    // With its two-byte prefix a record takes 26 bytes, so nine of them and the five-byte header
    // make 239; a tenth would make 265. The flag 2 says that more follows.
    Bytes first = {0x00, 0x03, 0x03, 0x02, 0x0B};
    for (int i = 0; i < 9; ++i) {
        first = cat({first, {0x00, 0x52}, eventRecord(i)});
    }
    EXPECT_EQ(hex(first), hex(run(block(0x03, 0x03, 0x0B))));
    // the response was lost: the same nine again
    Bytes repeat = first;
    // The reply echoes the kind of its request, so this byte is the one difference from the first
    // block.
    repeat[2] = 0x05;
    EXPECT_EQ(hex(repeat), hex(run(block(0x03, 0x05, 0x0B))));
    // The three remaining records follow with flag 1, the end of the read-out. The repeat before
    // it must not have moved the position, or records would be skipped here.
    Bytes next = {0x00, 0x03, 0x04, 0x01, 0x0B};
    for (int i = 9; i < 12; ++i) {
        next = cat({next, {0x00, 0x52}, eventRecord(i)});
    }
    EXPECT_EQ(hex(next), hex(run(block(0x03, 0x04, 0x0B))));
    EXPECT_EQ(hex(Bytes{0x00, 0x03, 0x06, 0x00, 0x0B, 0xFF}), hex(run(block(0x03, 0x06, 0x0B))));
    // The close has freed the handle, so a further block request finds no transfer and gets 0x35.
    EXPECT_EQ(hex(Bytes{0x00, 0x03, 0x04, 0x00, 0x0B, 0x35}), hex(run(block(0x03, 0x04, 0x0B))));
}

// The announced size counts the records and their values, again without the item prefixes. A wrong
// size shows at the select, before any data is read.
TEST_F(ServiceTransferTest, EachHistoryAnnouncesTheSizeOfItsRecords) {
    {
        ServiceFakes& f = serviceFakes();
        // The third field is the class: 1 alarm, 0 warning, 3 information. The four entries of 24
        // bytes thus give 96 in Histo.Ind, which takes in every class, and 24, 48 and 24 in the
        // lists of one class.
        f.errorHistory = {{1, 0, 1, 61313, 0, 4}, {2, 0, 0, 61314, 0, 0}, {3, 0, 0, 61315, 0, 0},
                          {4, 0, 3, 61400, 0, 0}};
        ParameterHistoryEntry number{};
        number.index = 5000;
        number.subindex = 1;
        number.dataType = UINT16;
        ParameterHistoryEntry text{};
        text.index = 5001;
        text.subindex = 1;
        text.dataType = VECTOR;
        text.value[0] = 2;  // a text is logged as its length byte and characters
        text.value[1] = 'h';
        text.value[2] = 'i';
        f.parameterHistory = {number, text};
        f.cyclicHistory = {number};
    }
    struct Case {
        const char* name;
        std::uint32_t size;
    };
    const Case cases[] = {{"Histo.Ind", 96},  {"Histo.Alarm", 24},     {"Histo.Warn", 48},
                          {"Histo.Info", 24}, {"Histo.Param", 32 + 2 + 32 + 3}, {"Log.CyclicParam", 34}};
    for (const Case& c : cases) {
        Bytes reply = run(selectRequest(1, c.name));
        EXPECT_EQ(hex(cat({{0x00, 0x03, 0x01, 0x00, 0x0B, 0x00, 0x40}, le32(c.size)})), hex(reply)) << c.name;
        // An open transfer would make the next select fail with 0x34, so each round has to close
        // its own.
        run(block(0x03, 0x06, 0x0B));
    }
    // an empty history: 255, nothing opened
    EXPECT_EQ(hex(Bytes{0x00, 0x03, 0x01, 0x00, 0x00, 0xFF}), hex(run(selectRequest(1, "Histo.Event"))));
    EXPECT_EQ(hex(Bytes{0x00, 0x03, 0x03, 0x00, 0x0B, 0x35}), hex(run(block(0x03, 0x03, 0x0B))));
}

// A parameter history entry goes out as two items, the record and then its value, and a block may
// end between them. A repeat has to go back to the start of the last block, not to the start of
// the current entry or item.
TEST_F(ServiceTransferTest, RepeatBetweenARecordAndItsValueDeliversTheSameAgain) {
    ParameterHistoryEntry text{};
    text.index = 5001;
    text.subindex = 1;
    text.dataType = VECTOR;
    // The length byte and 247 characters fill 248 bytes of the value field.
    text.value[0] = 247;
    std::memset(text.value + 1, 'w', 247);
    serviceFakes().parameterHistory = {text, text};
    ASSERT_EQ(0x0B, run(selectRequest(1, "Histo.Param"))[4]);
    // the record fits, its 248-byte value no longer does
    Bytes first = run(block(0x03, 0x03, 0x0B));
    // Header, then the prefix and the 32-byte record; the flag 2 announces the value that is still
    // to come.
    ASSERT_EQ(5u + 34u, first.size()) << hex(first);
    EXPECT_EQ(0x02, first[3]);
    EXPECT_EQ(0x53, first[6]);
    Bytes again = run(block(0x03, 0x05, 0x0B));
    // Compared from the flag on, as the kind in byte 2 is 3 in one reply and 5 in the other.
    EXPECT_EQ(hex(Bytes(first.begin() + 3, first.end())), hex(Bytes(again.begin() + 3, again.end())));
    Bytes value = run(block(0x03, 0x04, 0x0B));
    // The value follows alone in a block of 255 bytes. Its own length byte, 247, comes right after
    // the type 0x5F.
    ASSERT_EQ(5u + 2u + 248u, value.size());
    EXPECT_EQ(0x5F, value[6]);
    EXPECT_EQ(247, value[7]);
    EXPECT_EQ(0x02, value[3]) << "the second item follows";
}

// --- files ----------------------------------------------------------------------------

TEST_F(ServiceTransferTest, FileReadOutInChunksOf247) {
    // 600 bytes split into 247, 247 and 106, hence three blocks with the flags 2, 2 and 1.
    const std::string data = sample(600);
    writeWholeFile(simBoardPath("/tmp/GenericReadFile"), data);
    EXPECT_EQ(hex(cat({{0x00, 0x03, 0x01, 0x00, 0x0B, 0x00, 0x40}, le32(600)})), hex(run(selectRequest(1, "SoftOszi"))));
    // the original may change now: the read-out works on its copy
    writeWholeFile(simBoardPath("/tmp/GenericReadFile"), "changed");
    std::string got;
    std::vector<std::uint8_t> flags;
    for (int kind : {3, 4, 4}) {
        Bytes reply = run(block(0x03, static_cast<std::uint8_t>(kind), 0x0B));
        // Fatal, because the lines below index byte 7 and copy as many bytes as it says.
        ASSERT_GE(reply.size(), 8u) << hex(reply);
        flags.push_back(reply[3]);
        EXPECT_EQ(0x5F, reply[6]);
        got.append(reply.begin() + 8, reply.begin() + 8 + reply[7]);
    }
    EXPECT_EQ(std::vector<std::uint8_t>({2, 2, 1}), flags);
    EXPECT_EQ(data, got);
    run(block(0x03, 0x06, 0x0B));
    // The close has removed the private copy.
    EXPECT_TRUE(folderFiles().empty());
    // a missing file is unknown
    std::filesystem::remove(simBoardPath("/tmp/GenericReadFile"));
    EXPECT_EQ(hex(Bytes{0x00, 0x03, 0x01, 0x00, 0x00, 0x36}), hex(run(selectRequest(1, "SoftOszi"))));
}

// --- the application archive ---------------------------------------------------------

TEST_F(ServiceTransferTest, ArchiveUploadEndsOnTheBoardAndTheUpdaterHearsBoth) {
    becomeUploader();
    // Four full chunks and one of 100 bytes, 1088 in all.
    const std::string data = sample(247 * 4 + 100);
    std::vector<Bytes> replies = upload(data);
    EXPECT_EQ(hex(Bytes{0x08, 0x03, 0x02, 0x00, 0x81, 0xFF}), hex(replies.front()));
    // Leaves out the first and last reply, which belong to the select and the close and are
    // compared in full.
    for (std::size_t i = 1; i + 1 < replies.size(); ++i) {
        EXPECT_EQ(0xFF, replies[i].back()) << i << ": " << hex(replies[i]);
    }
    EXPECT_EQ(hex(Bytes{0x08, 0x03, 0x06, 0x00, 0x81, 0xFF}), hex(replies.back()));
    // The close is answered before the archive has been handed over, so neither the file nor the
    // updater's calls may be looked at until the main task and the statechart have come to rest.
    ASSERT_TRUE(settleStatechart());
    EXPECT_EQ(data, readWholeFile(archivePath()));
    std::vector<UpdaterCall> calls = serviceFakes().calls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("started", calls[0].name);
    EXPECT_EQ("finished", calls[1].name);
    EXPECT_EQ(static_cast<long>(data.size()), calls[1].archiveSize) << "the archive is whole when announced";
    EXPECT_TRUE(folderFiles().empty()) << "the write file is gone";
}

// No short chunk marks the end here: the second full chunk has to carry the last flag itself.
TEST_F(ServiceTransferTest, UploadOfExactlyAMultipleOf247) {
    becomeUploader();
    const std::string data = sample(247 * 2);
    std::vector<Bytes> replies = upload(data);
    EXPECT_EQ(0xFF, replies.back().back());
    ASSERT_TRUE(settleStatechart());
    EXPECT_EQ(data, readWholeFile(archivePath()));
}

// The copy to the updater's folder takes place after the close was answered. Its failure therefore
// shows in the updater's calls: "started" without "finished".
TEST_F(ServiceTransferTest, FailedArchiveCopyIsNeverReportedAsReceived) {
    becomeUploader();
    // the updater folder cannot be made: a file stands where it should be
    std::filesystem::remove_all(simBoardPath("/opt/ZQ/prog/UpdateFiles"));
    writeWholeFile(simBoardPath("/opt/ZQ/prog/UpdateFiles"), "not a folder");
    ASSERT_TRUE(std::filesystem::is_regular_file(simBoardPath("/opt/ZQ/prog/UpdateFiles")));
    std::vector<Bytes> replies = upload(sample(300));
    // The upload as such was complete, so the close still reports success.
    EXPECT_EQ(0xFF, replies.back().back());
    ASSERT_TRUE(settleStatechart());
    std::vector<UpdaterCall> calls = serviceFakes().calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("started", calls[0].name);
    // The write file is removed after a failed copy as well, and the interface returns to Idle;
    // otherwise the next upload could not start.
    EXPECT_TRUE(folderFiles().empty());
    // a new upload is taken again
    std::filesystem::remove(simBoardPath("/opt/ZQ/prog/UpdateFiles"));
    replies = upload(sample(10));
    ASSERT_TRUE(settleStatechart());
    EXPECT_EQ(sample(10), readWholeFile(archivePath()));
    EXPECT_EQ("finished", serviceFakes().calls().back().name);
}

// The archive counts as pending from the accepted close until the main task has worked on it.
// Blocking that task holds the state open long enough to try a second select.
TEST_F(ServiceTransferTest, UploadWhileTheArchiveIsPendingIsBusy) {
    becomeUploader();
    {
        MainTaskBlocker blocker;
        // The requests are answered although the main task stands still, so the upload gets as far
        // as its close.
        upload(sample(50));
        EXPECT_EQ(1, CServiceInterface_isArchivePending(si));
        // 0x42 is the busy answer, and the handle byte stays 0 as no transfer was opened.
        EXPECT_EQ(hex(Bytes{0x08, 0x03, 0x02, 0x00, 0x00, 0x42}), hex(run(selectWriteRequest("Bin.Application", 50))));
        blocker.release();
    }
    ASSERT_TRUE(settleStatechart());
    EXPECT_EQ(hex(Bytes{0x08, 0x03, 0x02, 0x00, 0x81, 0xFF}), hex(run(selectWriteRequest("Bin.Application", 50))));
}

// The updater is asked twice, at the select and again at the close, since its answer can change
// while the chunks come in. In both cases the archive already on the board must stay as it was.
TEST_F(ServiceTransferTest, AnArchiveTheUpdaterWouldLeaveUnusedIsRefused) {
    becomeUploader();
    writeWholeFile(archivePath(), "the archive the updater checked");
    // at the select: nothing is written; busy while the updater works on the last one
    serviceFakes().updaterTakesArchive.store(0);
    // The updater's 0 becomes the refusal 0x16, its -1 becomes busy, 0x42.
    EXPECT_EQ(hex(Bytes{0x08, 0x03, 0x02, 0x00, 0x00, 0x16}), hex(run(selectWriteRequest("Bin.Application", 50))));
    serviceFakes().updaterTakesArchive.store(-1);
    EXPECT_EQ(hex(Bytes{0x08, 0x03, 0x02, 0x00, 0x00, 0x42}), hex(run(selectWriteRequest("Bin.Application", 50))));
    // at the close, when the updater took an archive meanwhile: the upload is dropped
    serviceFakes().updaterTakesArchive.store(1);
    EXPECT_EQ(hex(Bytes{0x08, 0x03, 0x02, 0x00, 0x81, 0xFF}), hex(run(selectWriteRequest("Bin.Application", 10))));
    EXPECT_EQ(0xFF, run(chunkRequest(3, 1, Bytes(10, 0x55))).back());
    serviceFakes().updaterTakesArchive.store(0);
    // All ten bytes have arrived, yet the close is refused; the write file goes and the updater
    // gets no call.
    EXPECT_EQ(0x16, run(block(0x03, 0x06, 0x81)).back());
    ASSERT_TRUE(settleStatechart());
    EXPECT_EQ("the archive the updater checked", readWholeFile(archivePath()));
    EXPECT_TRUE(serviceFakes().calls().empty()) << "the updater hears of no archive";
    EXPECT_TRUE(folderFiles().empty()) << "the write file is gone";
    // once it waits for one again, an archive is taken
    serviceFakes().updaterTakesArchive.store(1);
    upload(sample(20));
    ASSERT_TRUE(settleStatechart());
    EXPECT_EQ(sample(20), readWholeFile(archivePath()));
}

// Runs on the framework's test clock, so the five seconds are stepped and not waited for.
TEST_F(ServiceTransferTest, IdleTransferEndsAfterFiveSecondsAndItsFileIsGone) {
    becomeUploader();
    run(selectWriteRequest("Bin.Application", 1000));
    run(chunkRequest(3, 2, Bytes(247, 1)));
    ASSERT_EQ(1u, folderFiles().size());
    // The application layer's task has to finish its work on the last request before the clock
    // moves, so that the idle time is counted from a settled state.
    ASSERT_EQ(1, frameworkTaskWaitIdle(&app->task, 2000));
    // 4999 ms must leave the file alone; the one further millisecond reaches the limit of 5000.
    frameworkTestClockAdvance(4999);
    frameworkTaskWaitIdle(&app->task, 2000);
    EXPECT_EQ(1u, folderFiles().size()) << "not before 5 s";
    frameworkTestClockAdvance(1);
    frameworkTaskWaitIdle(&app->task, 2000);
    EXPECT_TRUE(folderFiles().empty());
    // Ending the transfer freed its handle as well, so a late chunk is answered with 0x35.
    EXPECT_EQ(hex(Bytes{0x08, 0x03, 0x04, 0x00, 0x81, 0x35}), hex(run(chunkRequest(4, 2, Bytes(10, 1)))));
    // a read copy goes the same way
    writeWholeFile(simBoardPath("/tmp/GenericReadFile"), "abc");
    run(selectRequest(1, "SoftOszi"));
    ASSERT_EQ(1u, folderFiles().size());
    ASSERT_EQ(1, frameworkTaskWaitIdle(&app->task, 2000));
    frameworkTestClockAdvance(5000);
    frameworkTaskWaitIdle(&app->task, 2000);
    EXPECT_TRUE(folderFiles().empty());
}

// Checks the race between the supervision and a select on its way. The fake updater is held so
// that the clock can be moved at exactly that moment.
TEST_F(ServiceTransferTest, AnUploadSelectedAsTheSupervisionComesDueIsKept) {
    // The supervision comes due while the select of an upload is in hand
    // (the updater is slow to answer it, as on a busy host). It must not end
    // the upload the select opens: the idle time counts from the select's
    // answer.
    becomeUploader();
    ASSERT_EQ(1, frameworkTaskWaitIdle(&app->task, 2000));
    const std::string data = sample(300);
    serviceFakes().holdUpdater();
    Bytes selected;
    // A thread of its own, because the select blocks inside the held updater call while this
    // thread moves the clock.
    std::thread selecting([&] { selected = run(selectWriteRequest("Bin.Application", 300)); });
    const bool held = serviceFakes().waitForHeldUpdaterCall(scaledMs(20000));
    // 6000 ms is past the limit of 5000, so the supervision is due before the select has been
    // answered.
    frameworkTestClockAdvance(6000);
    // Release and join come before any fatal assertion: an early return with the thread still
    // joinable would end the whole program. That is why the result of the wait is kept in held and
    // asserted afterwards.
    serviceFakes().releaseUpdater();
    selecting.join();
    ASSERT_TRUE(held) << "the select did not reach the updater";
    ASSERT_EQ(1, frameworkTaskWaitIdle(&app->task, scaledMs(20000)));
    ASSERT_EQ(hex(Bytes{0x08, 0x03, 0x02, 0x00, 0x81, 0xFF}), hex(selected));
    // The upload goes on as 247 + 53 = 300 bytes; 0x35 here would mean that the supervision had
    // closed it.
    ASSERT_EQ(hex(Bytes{0x08, 0x03, 0x03, 0x00, 0x81, 0xFF}),
              hex(run(chunkRequest(3, 2, Bytes(data.begin(), data.begin() + 247)))))
        << "the supervision ended the upload its select opened";
    EXPECT_EQ(hex(Bytes{0x08, 0x03, 0x04, 0x00, 0x81, 0xFF}),
              hex(run(chunkRequest(4, 1, Bytes(data.begin() + 247, data.end())))));
    EXPECT_EQ(hex(Bytes{0x08, 0x03, 0x06, 0x00, 0x81, 0xFF}), hex(run(block(0x03, 0x06, 0x81))));
    ASSERT_TRUE(settleStatechart());
    EXPECT_TRUE(readWholeFile(archivePath()) == data);
    // an upload left 5 s after its last answer still ends
    run(selectWriteRequest("Bin.Application", 300));
    // Second half: the protection covers the select in progress, not the upload for good. After
    // 5000 idle milliseconds the next chunk finds no transfer.
    ASSERT_EQ(1, frameworkTaskWaitIdle(&app->task, 2000));
    frameworkTestClockAdvance(5000);
    frameworkTaskWaitIdle(&app->task, 2000);
    EXPECT_EQ(hex(Bytes{0x08, 0x03, 0x03, 0x00, 0x81, 0x35}), hex(run(chunkRequest(3, 2, Bytes(10, 1)))));
}

// --- refusals ----------------------------------------------------------------------------

TEST_F(ServiceTransferTest, SelectRefusals) {
    // Both read sources hold data, so the refusals below come from the name, the direction or the
    // access and not from an empty source.
    writeWholeFile(simBoardPath("/tmp/GenericReadFile"), "abc");
    serviceFakes().events.push_back(eventEntry(1));
    struct Case {
        const char* what;
        Bytes request;
        std::uint8_t result;
    };
    // without control access and at level 2
    const Case before[] = {
        {"write without control", selectWriteRequest("Bin.Application", 10), 0x16},
        {"name in other case", selectRequest(1, "histo.event"), 0x36},
        {"name with trailing blank", selectRequest(1, "Histo.Event "), 0x36},
        {"a path is no name", selectRequest(1, "notUsed"), 0x36},
        {"read of the archive", selectRequest(1, "Bin.Application"), 0x37},
        {"read of a flash image", selectRequest(1, "Bin.Kernel"), 0x37},
    };
    // In these tables 0x16 stands for refused access, 0x36 for a name the table does not hold and
    // 0x37 for a known object with the wrong direction or a size out of range.
    for (const Case& c : before) {
        Bytes reply = run(c.request);
        EXPECT_EQ(c.result, reply.back()) << c.what << ": " << hex(reply);
    }
    // From here on control access is held, so what is still refused with 0x16 comes from the
    // level.
    takeControl();
    const Case atLevel2[] = {
        {"archive below level 4", selectWriteRequest("Bin.Application", 10), 0x16},
        {"write of a history", selectWriteRequest("Histo.Event", 10), 0x37},
        {"write of unknown", selectWriteRequest("Bin.Other", 10), 0x36},
    };
    for (const Case& c : atLevel2) {
        Bytes reply = run(c.request);
        EXPECT_EQ(c.result, reply.back()) << c.what << ": " << hex(reply);
    }
    logOnWithRightCode(id, 4);
    // Level 4 is enough for the archive but not for the images. The last two rows try the sizes
    // just outside the range; 10485761 is 10 * 1024 * 1024 + 1.
    const Case atLevel4[] = {
        {"kernel image", selectWriteRequest("Bin.Kernel", 10), 0x16},
        {"device tree image", selectWriteRequest("Bin.Oftree", 10), 0x16},
        {"root file system image", selectWriteRequest("Bin.RootFS", 10), 0x16},
        {"size 0", selectWriteRequest("Bin.Application", 0), 0x37},
        {"size above 10 MiB", selectWriteRequest("Bin.Application", 10485761), 0x37},
    };
    for (const Case& c : atLevel4) {
        Bytes reply = run(c.request);
        EXPECT_EQ(c.result, reply.back()) << c.what << ": " << hex(reply);
    }
    EXPECT_TRUE(folderFiles().empty()) << "no refused select left a file";
    // Exactly 10 MiB is still taken. Byte 4 of the reply is the handle, 0x81 for a write and 0x0B
    // for a read.
    EXPECT_EQ(0x81, run(selectWriteRequest("Bin.Application", 10485760))[4]);
    // a second select of either direction
    EXPECT_EQ(0x34, run(selectWriteRequest("Bin.Application", 10)).back());
    EXPECT_EQ(0x34, run(selectRequest(1, "Histo.Event")).back());
    // Closes the upload, though none of its bytes were sent, so that the same checks can be made
    // with a read open.
    run(block(0x03, 0x06, 0x81));
    EXPECT_EQ(0x0B, run(selectRequest(1, "Histo.Event"))[4]);
    EXPECT_EQ(0x34, run(selectRequest(1, "SoftOszi")).back());
    EXPECT_EQ(0x34, run(selectWriteRequest("Bin.Application", 10)).back());
    // block on a handle that is no transfer's
    EXPECT_EQ(0x35, run(block(0x03, 0x04, 0x0C)).back());
}

// A refused chunk must neither be written nor move the offset, and the upload stays open after it.
// The transfer ends here only with the close.
TEST_F(ServiceTransferTest, ChunkRefusalsLeaveTheOffsetAndNoPartialFile) {
    becomeUploader();
    ASSERT_EQ(0xFF, run(selectWriteRequest("Bin.Application", 10)).back());
    // Eleven bytes do not fit into the announced ten.
    EXPECT_EQ(0x16, run(chunkRequest(3, 1, Bytes(11, 'a'))).back()) << "past the size";
    EXPECT_EQ(0x16, run(chunkRequest(3, 2, Bytes(10, 'a'))).back()) << "reaches the size without the last flag";
    // Taken as first chunk, which shows that the two refused ones left the offset at 0. Four of
    // ten bytes are now written.
    EXPECT_EQ(0xFF, run(chunkRequest(3, 2, Bytes(4, 'a'))).back());
    // not of type 95
    EXPECT_EQ(0x16, run({0x00, 0x03, 0x04, 0x02, 0x81, 0x00, 0x07, 1, 2, 3, 4}).back());
    // without control access: neither chunk nor close
    ASSERT_EQ(0, CInterfaceManager_releaseControl(manager, id));
    EXPECT_EQ(0x16, run(chunkRequest(4, 2, Bytes(2, 'b'))).back());
    EXPECT_EQ(0x16, run(block(0x03, 0x06, 0x81)).back());
    takeControl();
    // short close: 65, file removed, transfer closed
    EXPECT_EQ(hex(Bytes{0x08, 0x03, 0x06, 0x00, 0x81, 0x41}), hex(run(block(0x03, 0x06, 0x81))));
    EXPECT_TRUE(folderFiles().empty());
    EXPECT_EQ(0x35, run(chunkRequest(4, 1, Bytes(6, 'a'))).back());
    // Nothing may reach the updater after a short close, so the main task gets its chance to do so
    // before the calls are checked.
    ASSERT_TRUE(settleStatechart());
    EXPECT_TRUE(serviceFakes().calls().empty());
    EXPECT_FALSE(std::filesystem::exists(archivePath()));
}

// A chunk refused for its flag can be sent again as kind 5 with the right flag. The repeat is
// written at the unchanged offset, so the file holds the five bytes once and not twice.
TEST_F(ServiceTransferTest, ResentChunkWithTheLastFlagIsTaken) {
    becomeUploader();
    run(selectWriteRequest("Bin.Application", 5));
    EXPECT_EQ(0x16, run(chunkRequest(3, 2, Bytes(5, 'z'))).back());
    EXPECT_EQ(0xFF, run(chunkRequest(5, 1, Bytes(5, 'z'))).back());
    // The five bytes are in, so a single further one would pass the announced size.
    EXPECT_EQ(0x16, run(chunkRequest(4, 1, Bytes(1, 'z'))).back()) << "already complete";
    EXPECT_EQ(0xFF, run(block(0x03, 0x06, 0x81)).back());
    ASSERT_TRUE(settleStatechart());
    EXPECT_EQ("zzzzz", readWholeFile(archivePath()));
}

// --- files in the private folder ------------------------------------------------------------

TEST_F(ServiceTransferTest, TransferFilesArePrivateAndNoLinkIsFollowed) {
    struct stat info {};
    // lstat looks at the entry itself: had the folder been a link, stat would have reported its
    // target.
    ASSERT_EQ(0, ::lstat(folder().c_str(), &info));
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(0700u, info.st_mode & 0777);
    // a link planted under the write file's name is replaced, its target untouched
    const std::string victim = simBoardPath("/victim");
    writeWholeFile(victim, "keep me");
    // The write file's name ends with the name given to CServiceInterface_Create, so the link has
    // to be planted under exactly this one.
    const std::string planted = folder() + "/writeTempFileEthernetIfc0";
    ASSERT_EQ(0, ::symlink(victim.c_str(), planted.c_str()));
    becomeUploader();
    ASSERT_EQ(0xFF, run(selectWriteRequest("Bin.Application", 3)).back());
    ASSERT_EQ(0xFF, run(chunkRequest(3, 1, {'a', 'b', 'c'})).back());
    // Now a regular file: the link was removed and a new file created in its place, readable and
    // writable by the owner alone.
    ASSERT_EQ(0, ::lstat(planted.c_str(), &info));
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(0600u, info.st_mode & 0777);
    EXPECT_EQ("keep me", readWholeFile(victim));
    run(block(0x03, 0x06, 0x81));
    ASSERT_TRUE(settleStatechart());
    EXPECT_EQ("abc", readWholeFile(archivePath()));
    // The archive on the board has the same 0600 mode as the write file.
    ASSERT_EQ(0, ::stat(archivePath().c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777);
}

// Ends the interface in the middle of an upload, with 100 of 1000 bytes written. The destroy
// itself must remove the file, as no close and no time-out will come.
TEST_F(ServiceTransferTest, DestroyingTheInterfaceEndsItsTransfer) {
    becomeUploader();
    run(selectWriteRequest("Bin.Application", 1000));
    run(chunkRequest(3, 2, Bytes(100, 1)));
    ASSERT_EQ(1u, folderFiles().size());
    CServiceApplicationLayer_Destroy(app);
    // Null tells TearDown that the object is gone; the same goes for si below.
    app = nullptr;
    CServiceInterface_Destroy(si);
    si = nullptr;
    EXPECT_TRUE(folderFiles().empty());
}

// The other way to end an interface, here with a read open: after terminate the object belongs to
// the framework, which frees it on its own.
TEST_F(ServiceTransferTest, TerminatedInterfaceEndsItsReadCopy) {
    writeWholeFile(simBoardPath("/tmp/GenericReadFile"), "abc");
    run(selectRequest(1, "SoftOszi"));
    ASSERT_EQ(1u, folderFiles().size());
    CServiceApplicationLayer_Destroy(app);
    app = nullptr;
    CServiceInterface_terminate(si);
    si = nullptr;  // the framework frees it
    // The removal of the copy may still be on its way, so the main task is run dry before the
    // folder is looked at.
    frameworkTaskWaitIdle(frameworkMainTask(), 2000);
    EXPECT_TRUE(folderFiles().empty());
}

// --- active-error lists -------------------------------------------------------------------

TEST_F(ServiceTransferTest, ErrorListsBySnapshotOfOneClass) {
    // Each entry starts with the class, then the error number; its last field is the time in
    // seconds. There are two warnings, one alarm and no information.
    serviceFakes().activeErrors = {{0, 61314, 0, 0, 10}, {1, 61313, 0, 4, 11}, {0, 61315, 2, 0, 12}};
    EXPECT_EQ(0x35, run(block(0x04, 0x04, 0x02)).back()) << "next before first";
    Bytes alarms = run(block(0x04, 0x03, 0x02));
    // The single alarm on the wire: time 11, then the code 12000000 + 100000 + 61313 = 12161313,
    // then the two values 0 and 4.
    Bytes record = cat({le64(11), le32(0), le32(12000000 + 100000 + 61313), le32(0), le32(4)});
    // The status byte carries 0xC0 here because errors are active; the other tests run without
    // any.
    EXPECT_EQ(hex(cat({{0x00 | 0xC0, 0x04, 0x03, 0x01, 0x02, 0x00, 0x50}, record})), hex(alarms));
    Bytes warnings = run(block(0x04, 0x03, 0x01));
    // Two records of 24 bytes with their two-byte prefixes: 5 + 52 = 57 bytes.
    EXPECT_EQ(5u + 2 * 26u, warnings.size());
    // One list is held at a time: reading the first block of handle 1 has taken the place of the
    // alarms.
    EXPECT_EQ(0x35, run(block(0x04, 0x04, 0x02)).back()) << "the list of handle 2 was replaced";
    EXPECT_EQ(0x35, run(block(0x04, 0x03, 0x05)).back());
    // A valid class without entries is answered with 0xFF and keeps its handle byte, unlike the
    // unknown handle 5 above, which gets 0x35.
    EXPECT_EQ(hex(Bytes{0xC0, 0x04, 0x03, 0x00, 0x03, 0xFF}), hex(run(block(0x04, 0x03, 0x03))))
        << "no information active";
}

// --- the table ----------------------------------------------------------------------------------

TEST(DataTransferObjects, TableOfNineteenFilledOnce) {
    CServiceInterface_initDataTransferObjects();
    // 0 means that there was nothing left to fill. The first call's result is not checked, as an
    // earlier test in the same process may have filled the table.
    EXPECT_EQ(0, CServiceInterface_initDataTransferObjects());
    // In table order; a row that is added or moved needs the same change here and in the index 8
    // used below.
    const char* names[] = {"Histo.Ind", "Histo.Alarm", "Histo.Warn", "Histo.Info", "Histo.Event", "Histo.Param",
                           "Log.CyclicParam", "SoftOszi", "Bin.Application", "Bin.Kernel", "Bin.Oftree", "Bin.RootFS",
                           "Bus.SerialServiceInterface", "Bus.SerialCustomerInterface",
                           "Bus.EthernetServiceInterface0", "Bus.EthernetServiceInterface1",
                           "Bus.EthernetServiceInterface2", "Bus.EthernetServiceInterface3",
                           "Bus.EthernetServiceInterface4"};
    for (int i = 0; i < kDataTransferObjectCount; ++i) {
        const DataTransferObject* row = CServiceInterface_dataTransferObject(i);
        ASSERT_NE(nullptr, row);
        EXPECT_STREQ(names[i], row->name);
    }
    // The first index past the end gives null, so a caller can walk the table until then.
    EXPECT_EQ(nullptr, CServiceInterface_dataTransferObject(kDataTransferObjectCount));
    // The path is kept without the simulated board's root, which the tests add with
    // simBoardPath().
    EXPECT_STREQ("/opt/ZQ/prog/UpdateFiles/System.tar.bz2", CServiceInterface_dataTransferObject(8)->path);
    // 2 is the write direction, the same number a select for writing carries; this is why a read
    // of Bin.Application is refused.
    EXPECT_EQ(2, CServiceInterface_dataTransferObject(8)->direction);
}

}  // namespace
