// Mailboxes of the stack's run-time layer.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "canopen/CRTRuntime.h"
#include "fakes/RecordingHooks.h"
#include "sim/SimClock.h"
#include "testsupport/TimeScale.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sends numbered messages through the mailboxes and checks what arrives, in which order, after how
// long, and which run-time errors the hooks recorded. Most tests run on one thread with timeout 0,
// so a missing message shows as a timeout instead of a hang. Those about waiting add a second
// thread that posts, moves the simulated clock or sits in a receive, and join it before the
// mailbox is deleted. Upper time limits grow with testTimeScale() for slow hosts; lower ones stay
// exact, because a receive must not end early.
long msSince(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

struct Message {
    std::uint8_t bytes[44];
};

// Fills the message with the low byte of n and puts n itself, low byte first, into bytes 0 and 1.
// For 258 all bytes are 2 except byte 1, which is 1. Numbers above 65535 would not survive.
Message numbered(int n) {
    Message m{};
    std::memset(m.bytes, n & 0xFF, sizeof m.bytes);
    m.bytes[0] = static_cast<std::uint8_t>(n);
    m.bytes[1] = static_cast<std::uint8_t>(n >> 8);
    return m;
}

// The inverse of numbered(): 2 | 1 << 8 gives 258, as the shift binds tighter than the or.
int numberOf(const Message& m) { return m.bytes[0] | m.bytes[1] << 8; }

TEST(RuntimeMailbox, TimeoutZeroLooksOnlyAndTakesAWaitingMessage) {
    RecordingHooks hooks;
    CRT_Mailbox* mbx = CRT_CreateMailbox(4, sizeof(Message), "look");
    ASSERT_NE(mbx, nullptr);
    Message m{};
    {
        // A message comes a second after the look: a receive that waits for
        // one takes it, one that only looks has returned long before.
        std::mutex lock;
        std::condition_variable returned;
        bool done = false;
        std::thread late([&] {
            std::unique_lock<std::mutex> guard(lock);
            // The condition is checked before waiting, so a notify that came earlier is not
            // missed. If the receive below waited after all, done stays false, the message is
            // posted and the receive returns it, so the test fails instead of hanging.
            if (!returned.wait_for(guard, std::chrono::seconds(1) * testTimeScale(), [&] { return done; })) {
                Message post = numbered(1);
                CRT_SendMail(mbx, &post, sizeof post);
            }
        });
        EXPECT_EQ(CRT_ReceiveMail(mbx, &m, 0, sizeof m), CRT_MAIL_TIMEOUT) << "no wait for a message";
        {
            std::lock_guard<std::mutex> guard(lock);
            done = true;
        }
        returned.notify_all();
        late.join();
        // Empties the mailbox, or the receive after the next post would get message 1 instead of
        // 7.
        CRT_ReceiveMail(mbx, &m, 0, sizeof m);   // the late message, if it came
    }
    Message sent = numbered(7);
    CRT_SendMail(mbx, &sent, sizeof sent);
    EXPECT_EQ(CRT_ReceiveMail(mbx, &m, 0, sizeof m), CRT_MAIL_RECEIVED);
    EXPECT_EQ(std::memcmp(&m, &sent, sizeof m), 0);
    EXPECT_TRUE(hooks.runtimeErrors().empty());
    CRT_DeleteMailbox(mbx);
}

TEST(RuntimeMailbox, FifoFullMailboxLosesTheNewestAndRecordsIt) {
    struct Case {
        std::uint16_t capacity;
        int posts;
    } cases[] = {{100, 101}, {1, 3}, {25, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        RecordingHooks hooks;
        CRT_Mailbox* mbx = CRT_CreateMailbox(c.capacity, sizeof(Message), "fifo");
        ASSERT_NE(mbx, nullptr);
        for (int i = 0; i < c.posts; ++i) {
            Message m = numbered(i);
            CRT_SendMail(mbx, &m, sizeof m);
        }
        // One error is expected for each post that found no room: 101 posts into 100 slots give 1,
        // 3 into 1 give 2, 25 into 25 none.
        int lost = c.posts > c.capacity ? c.posts - c.capacity : 0;
        EXPECT_EQ(hooks.runtimeErrors(), std::vector<std::uint16_t>(lost, CRT_ERR_MAILBOX_POST));
        for (int i = 0; i < c.capacity && i < c.posts; ++i) {
            Message m{};
            ASSERT_EQ(CRT_ReceiveMail(mbx, &m, 0, sizeof m), CRT_MAIL_RECEIVED);
            EXPECT_EQ(numberOf(m), i);
            // The last byte shows that the whole message was copied, not just the number at its
            // start.
            EXPECT_EQ(m.bytes[43], i & 0xFF);
        }
        Message none{};
        EXPECT_EQ(CRT_ReceiveMail(mbx, &none, 0, sizeof none), CRT_MAIL_TIMEOUT);
        CRT_DeleteMailbox(mbx);
    }
}

TEST(RuntimeMailbox, IndexesWrapAfterCapacityRounds) {
    RecordingHooks hooks;
    CRT_Mailbox* mbx = CRT_CreateMailbox(5, sizeof(Message), "wrap");
    ASSERT_NE(mbx, nullptr);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 5; ++i) {
            // Numbers differ between rounds (20 to 24 in the last), so a message left in a slot
            // from an earlier round would be noticed.
            Message m = numbered(round * 10 + i);
            CRT_SendMail(mbx, &m, sizeof m);
            // The fifth post wraps the index to 0, which is checked after the loop.
            if (i < 4) {
                EXPECT_EQ(mbx->writeIndex, i + 1);
            }
        }
        EXPECT_EQ(mbx->writeIndex, 0);
        EXPECT_EQ(mbx->freeSlots, 0);
        for (int i = 0; i < 5; ++i) {
            Message m{};
            ASSERT_EQ(CRT_ReceiveMail(mbx, &m, 0, sizeof m), CRT_MAIL_RECEIVED);
            EXPECT_EQ(numberOf(m), round * 10 + i);
        }
        EXPECT_EQ(mbx->readIndex, 0);
        EXPECT_EQ(mbx->freeSlots, 5);
    }
    // Off-by-one positions wrap as well.
    Message m = numbered(1);
    // Both indexes stand at 0 here; one post and one receive move them to 1. The five posts then
    // fill slots 1, 2, 3, 4 and 0, which leaves writeIndex at 1 again.
    CRT_SendMail(mbx, &m, sizeof m);
    CRT_ReceiveMail(mbx, &m, 0, sizeof m);
    for (int i = 0; i < 5; ++i) CRT_SendMail(mbx, &m, sizeof m);
    EXPECT_EQ(mbx->writeIndex, 1);
    EXPECT_TRUE(hooks.runtimeErrors().empty());
    CRT_DeleteMailbox(mbx);
}

TEST(RuntimeMailbox, LengthsAboveTheMessageSizeCopyOnlyTheMessageSize) {
    RecordingHooks hooks;
    CRT_Mailbox* mbx = CRT_CreateMailbox(2, 4, "small");
    ASSERT_NE(mbx, nullptr);
    std::uint8_t big[16];
    std::memset(big, 0xAB, sizeof big);
    // Passes 16 bytes to a mailbox whose messages have 4; the receive below also asks for 16. Byte
    // 3 is the last one that may change, and byte 4 must keep the zero set before.
    CRT_SendMail(mbx, big, sizeof big);
    std::uint8_t out[16];
    std::memset(out, 0, sizeof out);
    ASSERT_EQ(CRT_ReceiveMail(mbx, out, 0, sizeof out), CRT_MAIL_RECEIVED);
    EXPECT_EQ(out[3], 0xAB);
    EXPECT_EQ(out[4], 0x00);
    CRT_DeleteMailbox(mbx);
}

TEST(RuntimeMailbox, TimedReceiveEndsOnTimeAndWakesForAPost) {
    RecordingHooks hooks;
    CRT_Mailbox* mbx = CRT_CreateMailbox(2, sizeof(Message), "timed");
    ASSERT_NE(mbx, nullptr);
    // 1001 ms is one second and one millisecond, so the conversion of the timeout into seconds and
    // a remainder is tested too.
    for (int timeout : {30, 150, 1001}) {
        SCOPED_TRACE(timeout);
        Message m{};
        auto start = Clock::now();
        EXPECT_EQ(CRT_ReceiveMail(mbx, &m, timeout, sizeof m), CRT_MAIL_TIMEOUT);
        long waited = msSince(start);
        EXPECT_GE(waited, timeout);
        EXPECT_LT(waited, timeout + 500 * testTimeScale());
    }
    std::thread poster([mbx] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        Message m = numbered(3);
        CRT_SendMail(mbx, &m, sizeof m);
    });
    Message m{};
    auto start = Clock::now();
    // With -1 the receive has no time limit, so only the post can end it.
    EXPECT_EQ(CRT_ReceiveMail(mbx, &m, -1, sizeof m), CRT_MAIL_RECEIVED);
    EXPECT_EQ(numberOf(m), 3);
    EXPECT_LT(msSince(start), 2000 * testTimeScale());
    poster.join();
    EXPECT_TRUE(hooks.runtimeErrors().empty());
    CRT_DeleteMailbox(mbx);
}

TEST(RuntimeMailbox, SettingTheBoardClockChangesNoTimedReceive) {
    RecordingHooks hooks;
    CRT_Mailbox* mbx = CRT_CreateMailbox(2, sizeof(Message), "clock");
    ASSERT_NE(mbx, nullptr);
    struct timeval now;
    simClockNow(&now);
    // The clock moves while the receive waits. A deadline kept on that clock would pass at once on
    // the step forward, and lie an hour away on the step back.
    for (long step : {3600L, -3600L}) {
        SCOPED_TRACE(step);
        std::thread stepper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Both steps count from the time read once at the start, so the second moves the clock
            // from an hour ahead to an hour behind.
            struct timeval moved = now;
            moved.tv_sec += step;
            simClockSet(&moved);
        });
        Message m{};
        auto start = Clock::now();
        EXPECT_EQ(CRT_ReceiveMail(mbx, &m, 300, sizeof m), CRT_MAIL_TIMEOUT);
        long waited = msSince(start);
        EXPECT_GE(waited, 300);
        EXPECT_LT(waited, 1000 * testTimeScale());
        stepper.join();
    }
    // The simulated clock is shared, so later tests would otherwise run with the moved time.
    simClockReset();
    CRT_DeleteMailbox(mbx);
}

TEST(RuntimeMailbox, DeletingAMailboxAReceiverWaitsOnIsRefused) {
    RecordingHooks hooks;
    CRT_Mailbox* mbx = CRT_CreateMailbox(2, sizeof(Message), "busy");
    ASSERT_NE(mbx, nullptr);
    std::thread receiver([mbx] {
        Message m{};
        CRT_ReceiveMail(mbx, &m, 5000, sizeof m);
    });
    // Waits up to about a second until the receiver is counted as waiting; a delete before that
    // would meet an idle mailbox and not be refused.
    for (int i = 0; i < 500; ++i) {
        pthread_mutex_lock(&mbx->mutex);
        bool waiting = mbx->waiters != 0;
        pthread_mutex_unlock(&mbx->mutex);
        if (waiting) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    CRT_DeleteMailbox(mbx);
    EXPECT_EQ(hooks.runtimeErrors(), std::vector<std::uint16_t>{CRT_ERR_MAILBOX_DELETE});
    Message m = numbered(1);
    CRT_SendMail(mbx, &m, sizeof m);  // still usable: the receiver takes it
    receiver.join();
    // The receiver has been joined, so nobody waits any more and this delete must add no second
    // error.
    CRT_DeleteMailbox(mbx);
    EXPECT_EQ(hooks.runtimeErrors().size(), 1u);
}

}  // namespace
