// The SDO client on CAN line 1 against simulated slaves: results and abort
// codes, lines that are missing, failed or coming up, the confirmation wait
// of 4 x time-out, late answers that must not reach the caller, and two
// clients of one node used from two threads at once, and the test aid that
// sets the time-out new clients start with.

#include "SimLineFixture.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "model/CParameter.h"
#include "update/CSdoClient.h"
#include "update/SdoTimeoutAid.h"
#include "testsupport/TimeScale.h"

namespace {

struct ClientDeleter {
    void operator()(CSdoClient* c) const { CSdoClient_Destroy(c); }
};
using ClientPtr = std::unique_ptr<CSdoClient, ClientDeleter>;

constexpr std::uint32_t kUnsigned32 = 7;
constexpr std::uint32_t kUnsigned16 = 6;

int readU32(CSdoClient* c, std::uint16_t index, std::uint8_t sub, std::uint8_t (&bytes)[4], std::uint8_t* size) {
    *size = 4;
    return CSdoClient_read(c, index, sub, kUnsigned32, 0, size, bytes, 4);
}

std::string hexCode(std::uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", code);
    return text;
}

long msSince(std::chrono::steady_clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

using SdoClientOnTheLine = SimLine;

TEST_F(SdoClientOnTheLine, ReadsWritesAndAbortsOfAPresentNode) {
    ClientPtr client(CSdoClient_Create(1, 5));
    ASSERT_NE(nullptr, client);
    EXPECT_EQ(100, CSdoClient_getTimeout(client.get()));
    EXPECT_EQ(recordingLog(), CSdoClient_getItsCLoggingManager(client.get()));

    std::uint8_t bytes[4] = {};
    std::uint8_t size = 0;
    EXPECT_EQ(0, readU32(client.get(), 0x1000, 0, bytes, &size));
    EXPECT_EQ(0u, CSdoClient_getAbortCode(client.get()));
    EXPECT_EQ(4, size);
    EXPECT_EQ((std::vector<std::uint8_t>{0x00, 0x02, 0x01, 0x91}), std::vector<std::uint8_t>(bytes, bytes + 4))
        << "controller byte order";
    EXPECT_EQ(front_, CSdoClient_getItsCCANopenFront(client.get()));

    EXPECT_EQ(13, readU32(client.get(), 0x2345, 0, bytes, &size));
    EXPECT_EQ(0x06020000u, CSdoClient_getAbortCode(client.get()));
    EXPECT_EQ(13, CSdoClient_getLastResult(client.get()));

    const std::uint8_t heartbeat[2] = {0x01, 0xF4};  // 500
    EXPECT_EQ(0, CSdoClient_write(client.get(), 0x1017, 0, kUnsigned16, 0, 2, heartbeat));
    EXPECT_EQ(0u, CSdoClient_getAbortCode(client.get()));
    EXPECT_EQ(13, CSdoClient_write(client.get(), 0x1000, 0, kUnsigned32, 0, 4, bytes)) << "read-only";
    EXPECT_EQ(0x06010002u, CSdoClient_getAbortCode(client.get()));
    EXPECT_EQ(0, readU32(client.get(), 0x1000, 0, bytes, &size));
    EXPECT_EQ(0u, CSdoClient_getAbortCode(client.get())) << "a success clears the abort code";
    EXPECT_TRUE(recordedEvents().empty()) << "the line ran all along";
}

TEST_F(SdoClientOnTheLine, ALineThatDoesNotExistAnswers22AtOnce) {
    ClientPtr client(CSdoClient_Create(3, 5));
    std::uint8_t bytes[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    std::uint8_t size = 9;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(22, readU32(client.get(), 0x1000, 0, bytes, &size));
    EXPECT_LT(msSince(start), 500 * testTimeScale()) << "no wait for a line";
    EXPECT_EQ(22, CSdoClient_getLastResult(client.get()));
    EXPECT_EQ(nullptr, CSdoClient_getItsCCANopenFront(client.get()));
    EXPECT_EQ(0xAA, bytes[0]);
    EXPECT_TRUE(recordedEvents().empty());
}

TEST_F(SdoClientOnTheLine, ALineThatFailedAnswers22AfterWaitAndFailTraces) {
    // The one-line stack refuses line 2: its front stays registered, not started.
    ClientPtr client(CSdoClient_Create(2, 5));
    std::uint8_t bytes[4] = {};
    std::uint8_t size = 0;
    EXPECT_EQ(22, readU32(client.get(), 0x1000, 0, bytes, &size)) << "the first start fails: no front";
    EXPECT_TRUE(recordedEvents().empty());
    EXPECT_EQ(22, readU32(client.get(), 0x1000, 0, bytes, &size)) << "the registered front reports failed";
    EXPECT_EQ((std::vector<std::uint32_t>{0x40000, 0x40001}), recordedEvents());
    EXPECT_EQ(nullptr, CSdoClient_getItsCCANopenFront(client.get()));
    // the front the device layer made for line 2 (and keeps, failed) goes
    // with the test; the fixture's reset of the device layer drops it
    CCANopenFront_Destroy(OHardware_getCanLine(2));
}

// The stack is stopped and the line left in its check state, where only the
// stack would move it on: the test decides when (and whether) it runs.
void holdLineInCheck() {
    USR_Terminate();
    USR_WaitTerminated();
    USR_Lines.lineState[0] = USR_LINE_CHECK;
}

TEST_F(SdoClientOnTheLine, ALineComingUpIsWaitedForWithOneWaitAndOneUpTrace) {
    holdLineInCheck();
    ClientPtr client(CSdoClient_Create(1, 5));
    CSdoClient_setTimeout(client.get(), 10);
    std::thread lineComesUp([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        USR_Lines.lineState[0] = USR_LINE_RUNNING;
    });
    std::uint8_t bytes[4] = {};
    std::uint8_t size = 0;
    const auto start = std::chrono::steady_clock::now();
    const int result = readU32(client.get(), 0x1000, 0, bytes, &size);
    const long took = msSince(start);
    lineComesUp.join();
    EXPECT_GE(took, 55) << "waited for the line";
    EXPECT_EQ(10, result) << "then the transfer was made (the stopped stack confirms nothing)";
    EXPECT_EQ(front_, CSdoClient_getItsCCANopenFront(client.get()));
    EXPECT_EQ((std::vector<std::uint32_t>{0x40000, 0x40002}), recordedEvents());
}

// A transfer that waits for its line does not hold the client: another
// user of the client (the network manager's task, the error handler's reset
// step) is not kept behind a wait of up to five seconds.
TEST_F(SdoClientOnTheLine, TheWaitForTheLineHoldsNotTheClientsTransferLock) {
    holdLineInCheck();
    ClientPtr client(CSdoClient_Create(1, 5));
    CSdoClient_setLineWaitLimit(static_cast<int>(scaledMs(400)));
    std::atomic<bool> waiting{true};
    std::thread reader([&] {
        std::uint8_t bytes[4] = {};
        std::uint8_t size = 0;
        readU32(client.get(), 0x1000, 0, bytes, &size);
        waiting.store(false);
    });
    ASSERT_TRUE(waitFor([] { return !recordedEvents().empty(); })) << "the reader waits for the line";
    const bool free = client->transferLock.try_lock();
    if (free)
        client->transferLock.unlock();
    EXPECT_TRUE(waiting.load());
    EXPECT_TRUE(free) << "the client's transfer lock is free during the wait";
    reader.join();
    CSdoClient_setLineWaitLimit(0);
}

TEST_F(SdoClientOnTheLine, ALineThatNeverComesUpIsGivenUpAfterTheLineWait) {
    holdLineInCheck();
    ClientPtr client(CSdoClient_Create(1, 5));
    CSdoClient_setLineWaitLimit(150);
    std::uint8_t bytes[4] = {};
    std::uint8_t size = 0;
    const auto start = std::chrono::steady_clock::now();
    const int result = readU32(client.get(), 0x1000, 0, bytes, &size);
    const long took = msSince(start);
    CSdoClient_setLineWaitLimit(0);
    EXPECT_EQ(22, result);
    EXPECT_GE(took, 145);
    EXPECT_LT(took, 1000 * testTimeScale());
    EXPECT_EQ(nullptr, CSdoClient_getItsCCANopenFront(client.get()));
    EXPECT_EQ((std::vector<std::uint32_t>{0x40000, 0x40001}), recordedEvents());
}

TEST_F(SdoClientOnTheLine, TheConfirmationWaitIsFourTimesTheTimeout) {
    // A stack that has stopped confirms nothing: the client waits its full
    // 4 x timeout and answers 10.
    USR_Terminate();
    USR_WaitTerminated();
    ClientPtr client(CSdoClient_Create(1, 5));
    for (std::uint16_t timeout : {50, 20}) {
        SCOPED_TRACE(timeout);
        CSdoClient_setTimeout(client.get(), timeout);
        std::uint8_t bytes[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        std::uint8_t size = 0xEE;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(10, readU32(client.get(), 0x1000, 0, bytes, &size));
        const long took = msSince(start);
        EXPECT_GE(took, 4 * timeout - 2);
        EXPECT_LT(took, 4 * timeout + 400 * testTimeScale());
        EXPECT_EQ(0xAA, bytes[0]);
        EXPECT_EQ(4, size) << "the caller's size is untouched by the given-up transfer";
    }
}

TEST_F(SdoClientOnTheLine, TheTimeOutAidOfTheEnvironmentIsTakenOnlyWithinItsRange) {
    struct Row {
        const char* text;  // null: unset
        std::uint16_t timeout;
    };
    const Row rows[] = {{nullptr, 100}, {"", 100},     {"2000", 2000}, {"32767", 32767},
                        {"32768", 100}, {"0", 100},   {"-5", 100},    {"12ms", 100}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text == nullptr ? "unset" : row.text);
        CSdoClient_setDefaultTimeout(0);
        if (row.text == nullptr) {
            ::unsetenv(kSdoTimeoutAidVariable);
        } else {
            ::setenv(kSdoTimeoutAidVariable, row.text, 1);
        }
        SdoTimeoutAid_take();
        ClientPtr client(CSdoClient_Create(1, 5));
        ASSERT_NE(nullptr, client);
        EXPECT_EQ(row.timeout, client->timeout);
    }
    ::unsetenv(kSdoTimeoutAidVariable);
    CSdoClient_setDefaultTimeout(0);
    CParameter_setSdoTimeout(0);
}

TEST_F(SdoClientOnTheLine, ALateAnswerNeverReachesTheCallerNorALaterRequest) {
    ClientPtr client(CSdoClient_Create(1, 5));
    CSdoClient_setTimeout(client.get(), 50);
    ASSERT_TRUE(command("delay 5 300"));  // after 4 x 50 ms
    std::uint8_t late[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    std::uint8_t lateSize = 4;
    const int result = readU32(client.get(), 0x1018, 1, late, &lateSize);
    EXPECT_NE(0, result);
    ASSERT_TRUE(command("delay 5 0"));
    // The late answer arrives while nothing waits for it any more.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ((std::vector<std::uint8_t>{0xAA, 0xAA, 0xAA, 0xAA}), std::vector<std::uint8_t>(late, late + 4));
    EXPECT_EQ(4, lateSize);

    // The reads after it are given time enough to be answered on a busy
    // host: what they show is whose answer they take, not how fast it came
    // (a 50 ms bound there failed them when the host was loaded).
    CSdoClient_setTimeout(client.get(), 2000);
    std::uint8_t bytes[4] = {};
    std::uint8_t size = 0;
    EXPECT_EQ(0, readU32(client.get(), 0x1000, 0, bytes, &size));
    EXPECT_EQ((std::vector<std::uint8_t>{0x00, 0x02, 0x01, 0x91}), std::vector<std::uint8_t>(bytes, bytes + 4))
        << "the next read gets its own answer, not the late 0x1018:01";
    EXPECT_EQ(0, readU32(client.get(), 0x1018, 1, bytes, &size));
    EXPECT_EQ(0x5A51u, (unsigned(bytes[2]) << 8) | bytes[3]);
}

// Two users of one node, each with a client of its own (as the network
// manager and a parameter relay have), transfer segmented and block domains
// from two threads at once. The line's SDO access lock lets one transfer at
// a time onto the node's SDO channel: every transfer succeeds and reads back
// exactly what its own thread wrote.
TEST_F(SdoClientOnTheLine, TwoClientsOfOneNodeFromTwoThreadsNeverMixTheirTransfers) {
    constexpr std::uint32_t kDomain = 0x0F;
    struct User {
        std::uint16_t index;
        std::uint8_t length;        // bytes: more than 4, so never expedited
        std::uint8_t blockTransfer;  // 0 segmented, 1 block
    };
    const User users[] = {{0x2010, 23, 0}, {0x2011, 61, 1}};
    constexpr int kRounds = 25;
    // The simulator's process, which a busy host may starve for longer than
    // the usual time-outs, still answers within this one: no transfer times
    // out, so no late answer of a given-up transfer meets the next one. The
    // node waits as long for the client's next frame of a transfer (its own
    // 1 s would abort a transfer of a starved test process with 0x05040000,
    // which the client reports as a time-out). Without the lock a request
    // that meets the other thread's transfer is refused by the stack's busy
    // client row at once, whatever the time-out.
    const auto patientTimeout =
        static_cast<std::uint16_t>(std::min<long>(scaledMs(5000), kSdoClientLongestTimeout));
    ASSERT_TRUE(command("patience 5 " + std::to_string(patientTimeout), "ok SDO transfers"));
    std::atomic<int> failures{0};
    std::vector<std::string> reports(2);
    auto run = [&](int who) {
        const User& u = users[who];
        ClientPtr client(CSdoClient_Create(1, 5));
        CSdoClient_setTimeout(client.get(), patientTimeout);
        for (int round = 0; round < kRounds; ++round) {
            std::vector<std::uint8_t> written(u.length);
            for (std::size_t i = 0; i < written.size(); ++i)
                written[i] = static_cast<std::uint8_t>(who << 7 | (round + static_cast<int>(i)) % 128);
            const int w = CSdoClient_write(client.get(), u.index, 0, kDomain, u.blockTransfer, u.length,
                                           written.data());
            const std::uint32_t writeAbort = CSdoClient_getAbortCode(client.get());
            std::vector<std::uint8_t> read(u.length + 8, 0xEE);
            std::uint8_t size = u.length;
            const int r = CSdoClient_read(client.get(), u.index, 0, kDomain, u.blockTransfer, &size, read.data(),
                                          static_cast<std::uint8_t>(read.size()));
            const std::uint32_t readAbort = CSdoClient_getAbortCode(client.get());
            read.resize(size);
            if (w != 0 || r != 0 || read != written) {
                failures.fetch_add(1);
                if (reports[who].empty())
                    reports[who] = "round " + std::to_string(round) + ": write " + std::to_string(w) + " (abort " +
                                   hexCode(writeAbort) + "), read " + std::to_string(r) + " (abort " +
                                   hexCode(readAbort) + "), " + std::to_string(size) + " bytes";
                break;  // a broken lock costs one wait, not one per round
            }
        }
    };
    std::thread first(run, 0);
    std::thread second(run, 1);
    first.join();
    second.join();
    EXPECT_EQ(0, failures.load()) << reports[0] << " | " << reports[1];
    // The simulator logs a block upload once the client's end has reached it,
    // which may be after the client has finished: the log is waited for.
    auto domainAccesses = [&] {
        std::vector<SdoAccess> found;
        for (const SdoAccess& a : sdoLog(5))
            if (a.index == 0x2010 || a.index == 0x2011)
                found.push_back(a);
        return found;
    };
    waitFor([&] { return domainAccesses().size() >= 2u * 2u * kRounds; }, static_cast<int>(scaledMs(5000)));
    const std::vector<SdoAccess> accesses = domainAccesses();
    for (const SdoAccess& a : accesses)
        EXPECT_TRUE(a.ok) << a;
    EXPECT_EQ(2u * 2u * kRounds, accesses.size()) << "every transfer reached the node once";
}

}  // namespace
