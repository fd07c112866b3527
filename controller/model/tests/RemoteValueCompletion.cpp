// An interface's access of a parameter in one call: what it gives back for
// each outcome, and a remote value that is not there yet, which the caller
// waits for on its completion instead of asking again on a timer.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "StorageTestSupport.h"

namespace {

// Plays an interface session that reads and writes parameters through the manager, and checks how
// a value that is still busy is waited for. A counting observer stands in for the remote source,
// so the tests see both the result and how often the source was asked. The later tests use the
// parameter's completion count directly: a caller notes the count, waits for it to move on, and
// asks again when it has. Elapsed time then separates a wait that was woken from one that ran out.
constexpr std::uint8_t kCompletionOperator = 3;  // interface id of a level-3 session
// One minute, in microseconds. It is twice the 30-second limit the tests check, so a wait that
// runs out cannot pass for one that was woken.
constexpr std::uint32_t kCompletionLongWaitUs = 60u * 1000u * 1000u;

// A read observer standing for a remote source: it answers 13 while the
// value is not there, counting the asks.
struct CompletionRemoteSource {
    std::atomic<int> asks{0};
    std::atomic<int> busyFor{0};   // asks answered 13

    // The ask is counted before it is compared. With busyFor 3, asks 1 to 3 answer 13 and ask 4
    // answers done; with 0 the first ask succeeds. The context pointer brings the source into this
    // static callback.
    static int observe(void* context, std::uint16_t, std::uint8_t, void*, AccessLevel, std::uint8_t) {
        auto* source = static_cast<CompletionRemoteSource*>(context);
        return ++source->asks <= source->busyFor ? eParamRemoteTimeout : eParamDone;
    }
};

class RemoteValueCompletion : public ManagerTest {
protected:
    // Level and control are given to the interface before the manager is created, so the manager
    // never meets the fake without them.
    void SetUp() override {
        ManagerTest::SetUp();
        fakeInterfaceManager().levels = {{kCompletionOperator, 3}};
        fakeInterfaceManager().controlHolder = kCompletionOperator;
        createManager();
    }
};

// Each row is one call with its expected answer. The rows share one manager and run in order, so
// what a write leaves behind is seen by what follows it.
TEST_F(RemoteValueCompletion, ReadsAndWritesGiveResultTypeAndSizeInOneCall) {
    ASSERT_EQ(0, set<std::uint16_t>(kTestConfig, 42));
    CompletionRemoteSource source;
    // Only reads of kTestReal and writes of kTestSetPoint reach the source, so the rows on other
    // parameters expect 0 asks. The observer keeps the address of the local source.
    ASSERT_EQ(0, CParameterManager_addPreReadObserver(manager, kTestReal, &source, CompletionRemoteSource::observe));
    ASSERT_EQ(0, CParameterManager_addPreWriteObserver(manager, kTestSetPoint, &source,
                                                       CompletionRemoteSource::observe));
    struct Case {
        const char* what;
        bool write;
        std::uint16_t index;
        std::uint8_t subindex;
        std::uint16_t capacity;  // of the read buffer; the write's length
        int busyFor;             // asks the remote source answers 13
        ParameterAccess expected;
        int asks;                // asks the source saw
    };
    // Type and size are filled in even for many refusals, and are 0 only when no parameter was
    // found. A refused read still gives the element's size, 4 for the buffer of 3, while a write
    // gives back the length it was sent, 4 for the UINT16 out of range. The reads of kTestConfig
    // must stand before the row that writes it, since they expect 42.
    const Case cases[] = {
        {"index 0", false, 0, 1, 8, 0, {eParamIndexZero, 0, 0}, 0},
        {"no such parameter", false, 9999, 1, 8, 0, {eParamUnknownIndex, 0, 0}, 0},
        {"element count", false, kTestArray, 0, 8, 0, {eParamDone, UINT16, 1}, 0},
        {"value", false, kTestConfig, 1, 8, 0, {eParamDone, UINT16, 2}, 0},
        {"bad subindex", false, kTestConfig, 2, 8, 0, {eParamBadSubindex, UINT16, 2}, 0},
        {"buffer too small: not read", false, kTestReal, 1, 3, 0, {eParamBadReadRequest, FLOAT32, 4}, 0},
        {"remote value after three busy answers", false, kTestReal, 1, 8, 3, {eParamDone, FLOAT32, 4}, 4},
        {"remote value never there", false, kTestReal, 1, 8, 1000, {eParamRemoteTimeout, FLOAT32, 4},
         kRemoteBusyAsks},
        {"write: index 0", true, 0, 1, 2, 0, {eParamIndexZero, 0, 0}, 0},
        {"write: no such parameter", true, 9999, 1, 2, 0, {eParamUnknownIndex, 0, 0}, 0},
        {"write", true, kTestConfig, 1, 2, 0, {eParamDone, UINT16, 2}, 0},
        {"write: level too low", true, kTestServiceConfig, 1, 1, 0, {eParamLevelTooLow, UINT8, 1}, 0},
        {"write: out of range", true, kTestConfig, 1, 4, 0, {eParamOutOfRange, UINT16, 4}, 0},
        {"write: remote after two busy answers", true, kTestSetPoint, 1, 4, 2, {eParamDone, SINT32, 4}, 3},
        {"write: remote never there", true, kTestSetPoint, 1, 4, 1000, {eParamRemoteTimeout, SINT32, 4},
         kRemoteBusyAsks},
    };
    for (const Case& c : cases) {
        source.asks = 0;
        source.busyFor = c.busyFor;
        // Set up anew for each row, so no row can pass on bytes left by an earlier read. For the
        // write rows its first byte 7 with zeros behind it is the value sent.
        std::uint8_t buffer[8] = {7};
        const ParameterAccess got =
            c.write ? CParameterManager_writeFromInterface(manager, c.index, c.subindex, kCompletionOperator, buffer,
                                                           c.capacity)
                    : CParameterManager_readFromInterface(manager, c.index, c.subindex, kCompletionOperator, buffer,
                                                          c.capacity);
        EXPECT_EQ(c.expected.result, got.result) << c.what;
        EXPECT_EQ(c.expected.dataType, got.dataType) << c.what;
        EXPECT_EQ(c.expected.size, got.size) << c.what;
        // The count also shows where a call stopped: 0 asks for the small buffer means it was
        // refused before the source was bothered.
        EXPECT_EQ(c.asks, source.asks.load()) << c.what;
        if (!c.write && c.index == kTestConfig && got.result == eParamDone) {
            std::uint16_t value = 0;
            std::memcpy(&value, buffer, 2);
            EXPECT_EQ(42, value) << c.what;
        }
        // Subindex 0 gives the number of elements in a single byte, although the reported type is
        // that of the elements.
        if (!c.write && c.subindex == 0 && got.result == eParamDone) {
            EXPECT_EQ(4, buffer[0]) << c.what;
        }
    }
    // an interface without control access
    fakeInterfaceManager().controlHolder = 0;
    std::uint16_t value = 5;
    EXPECT_EQ(eParamNotInControl,
              CParameterManager_writeFromInterface(manager, kTestConfig, 1, kCompletionOperator, &value, 2).result);
    // The 7 comes from the "write" row. Neither the later row of 4 bytes nor the refused 5 has
    // changed it.
    EXPECT_EQ(7, get<std::uint16_t>(kTestConfig)) << "the value of the write case";
}

TEST_F(RemoteValueCompletion, ACompletionFromAnotherThreadWakesTheWaiter) {
    CParameter* parameter = CParameterManager_findParameter(manager, kTestConfig);
    ASSERT_NE(nullptr, parameter);
    // The count must be taken before the thread starts. A completion that comes before the wait
    // begins then still differs from the noted count; read later, the count could already include
    // it and the wait would run its full minute.
    const std::uint32_t seen = CParameter_getCompletionCount(parameter);
    std::thread remote([&] {
        std::uint16_t arrived = 77;
        CParameterManager_setValueInternal(manager, kTestConfig, 1, &arrived, 2);
    });
    const auto start = std::chrono::steady_clock::now();
    // 1 means that a completion came, 0 that the time ran out.
    EXPECT_EQ(1, CParameter_waitForCompletion(parameter, seen, kCompletionLongWaitUs));
    remote.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "woken, not timed out";
    EXPECT_EQ(77, get<std::uint16_t>(kTestConfig));
    // another parameter's completion does not end the wait; the wait runs out
    CParameter* other = CParameterManager_findParameter(manager, kTestArray);
    ASSERT_NE(nullptr, other);
    const std::uint32_t otherSeen = CParameter_getCompletionCount(other);
    const auto quietStart = std::chrono::steady_clock::now();
    // The time is in microseconds, so 20000 is the 20 ms that the next check demands as a minimum.
    EXPECT_EQ(0, CParameter_waitForCompletion(other, otherSeen, 20000));
    EXPECT_GE(std::chrono::steady_clock::now() - quietStart, std::chrono::milliseconds(20));
}

TEST_F(RemoteValueCompletion, ABusyValueIsAskedAgainWhenItCompletesNotOnATimer) {
    CParameter* parameter = CParameterManager_findParameter(manager, kTestConfig);
    ASSERT_NE(nullptr, parameter);
    // The first ask finds the value busy and has a remote thread deliver it;
    // the second ask comes at its completion. Asked again only after the
    // minute-long wait, the test would run into its time-out.
    std::atomic<bool> delivered{false};
    // Declared outside the lambda because the first ask starts the thread but the test joins it at
    // the end.
    std::thread remote;
    int asks = 0;
    auto ask = [&] {
        if (++asks == 1) {
            remote = std::thread([&] {
                // The flag is set before the signal, so the ask woken by it finds the value there.
                // The other way round, the second ask could still answer busy and start another
                // minute of waiting.
                delivered = true;
                CParameter_signalCompletion(parameter);
            });
            return eParamRemoteTimeout;
        }
        return delivered ? eParamDone : eParamRemoteTimeout;
    };
    const auto start = std::chrono::steady_clock::now();
    // Up to three asks are allowed, but two must do: busy, then done. The completion may even come
    // before the first ask has returned, and it must not be lost then.
    EXPECT_EQ(eParamDone, CParameter_askUntilCompleteWith(parameter, 3, kCompletionLongWaitUs, ask));
    remote.join();
    EXPECT_EQ(2, asks);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST_F(RemoteValueCompletion, AValueThatNeverCompletesAnswers13AfterTheLastAsk) {
    CParameter* parameter = CParameterManager_findParameter(manager, kTestConfig);
    ASSERT_NE(nullptr, parameter);
    int asks = 0;
    // Nothing signals a completion here, so every wait between two asks lasts its full time.
    auto ask = [&] {
        ++asks;
        return eParamRemoteTimeout;
    };
    const auto start = std::chrono::steady_clock::now();
    // No wait follows the last ask: five asks have four gaps of 10000 microseconds, hence at least
    // 40 ms. Only a lower limit is checked, since a loaded machine may take longer.
    EXPECT_EQ(eParamRemoteTimeout, CParameter_askUntilCompleteWith(parameter, 5, 10000, ask));
    EXPECT_EQ(5, asks);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40)) << "four waits of 10 ms";
}

}  // namespace
