// A process killed at any moment while it writes history records must cost
// at most the record being written: every history file still loads at the
// next start with all the records written before it, none emptied. The
// writing process is this test program itself, started again as a child
// that only writes records to the four history files, in bursts, round and
// round.
//
// KM09_HISTORY_KILLS sets the number of kills (default 25; the full trial
// takes 100). The figures are printed at the end.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <random>
#include <string>

#include "HistoryTestSupport.h"
#include "sim/SimBoard.h"
#include "testsupport/KillTrialChild.h"

using namespace history_test;

namespace {

constexpr char kRootVariable[] = "KM09_HISTORY_CHILD_ROOT";
constexpr char kFdVariable[] = "KM09_HISTORY_CHILD_FD";
constexpr char kKillsVariable[] = "KM09_HISTORY_KILLS";
constexpr int kDefaultKills = 25;
constexpr std::uint32_t kBurst = 8;  // records of one history in a row

struct History {
    const char* path;
    std::uint32_t capacity;
    std::uint32_t size;
};

const History kHistories[] = {
    {kEventHistoryPath, kEventHistoryCapacity, kEventHistoryEntrySize},
    {kErrorHistoryPath, kErrorHistoryCapacity, kErrorHistoryEntrySize},
    {kParameterHistoryPath, kParameterHistoryCapacity, kParameterHistoryEntrySize},
    {kCyclicParameterHistoryPath, kCyclicParameterHistoryCapacity, kParameterHistoryEntrySize},
};
constexpr std::size_t kHistoryCount = sizeof kHistories / sizeof kHistories[0];

CCircularBuffer* open(const History& history) {
    return CCircularBuffer_Create(history.capacity, history.path, kHistoryFormatVersion, history.size);
}

// Number of the newest record in the ring (records count from 1), 0 when empty.
std::uint32_t newest(CCircularBuffer* buffer, const History& history) {
    std::vector<std::vector<std::uint8_t>> ring = ringOf(buffer, history.size);
    return ring.empty() ? 0 : be32(ring.front(), 0);
}

// What one written record tells the parent.
struct Progress {
    std::uint32_t history;
    std::uint32_t number;
};

// The child: continues every history from its newest record, bursts of
// records history by history, and tells the parent each completed one.
TEST(HistoryWriteChild, WriteLoop) {
    const char* dir = std::getenv(kRootVariable);
    const char* fdText = std::getenv(kFdVariable);
    if (dir == nullptr || fdText == nullptr) {
        GTEST_SKIP() << "runs only as the child of HistoryWriteSurvivesKill.EveryHistoryKeepsItsRecords";
    }
    ASSERT_EQ(1, frameworkInit());
    ASSERT_EQ(0, simBoardSetRoot(dir));
    const int progress = std::atoi(fdText);
    CCircularBuffer* buffers[kHistoryCount];
    std::uint32_t next[kHistoryCount];
    for (std::size_t h = 0; h < kHistoryCount; ++h) {
        buffers[h] = open(kHistories[h]);
        next[h] = newest(buffers[h], kHistories[h]) + 1;
    }
    for (;;) {
        for (std::size_t h = 0; h < kHistoryCount; ++h) {
            for (std::uint32_t i = 0; i < kBurst; ++i) {
                std::vector<std::uint8_t> entry = pattern(next[h], kHistories[h].size);
                void* block = frameworkAlloc(entry.size());
                std::memcpy(block, entry.data(), entry.size());
                CCircularBuffer_addItem(buffers[h], block, kHistories[h].size, 1);
                Progress done{static_cast<std::uint32_t>(h), next[h]++};
                if (::write(progress, &done, sizeof done) != static_cast<ssize_t>(sizeof done)) {
                    return;
                }
            }
        }
    }
}

// Reads the child's reports into completed until the deadline, the child's
// end or, with untilOne, the first report.
void drain(const KillTrialChild& child, std::chrono::steady_clock::time_point deadline, std::uint32_t* completed,
           std::uint32_t* reports, bool untilOne = false) {
    while (!(untilOne && *reports > 0)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd wait{child.progress, POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(std::max<long long>(0, left.count()))) <= 0) {
            return;
        }
        Progress done{};
        if (::read(child.progress, &done, sizeof done) != static_cast<ssize_t>(sizeof done)) {
            return;
        }
        if (done.history < kHistoryCount) {
            completed[done.history] = done.number;
            ++*reports;
        }
    }
}

class HistoryWriteSurvivesKill : public HistoryFileTest {};

TEST_F(HistoryWriteSurvivesKill, EveryHistoryKeepsItsRecords) {
    const char* killsText = std::getenv(kKillsVariable);
    const int kills = killsText != nullptr && std::atoi(killsText) > 0 ? std::atoi(killsText) : kDefaultKills;
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> delayUs(0, 6000);
    std::uint32_t onFile[kHistoryCount] = {};
    int tornFiles = 0;
    int emptied = 0;
    std::uint32_t lost = 0;
    std::uint32_t written = 0;
    for (int kill = 0; kill < kills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        KillTrialChild child = startKillTrialChild("system_tests", "HistoryWriteChild.WriteLoop",
                                                   {{kRootVariable, root}}, kFdVariable);
        ASSERT_GT(child.pid, 0);
        // the child runs, then it is killed at an arbitrary moment of its bursts
        std::uint32_t completed[kHistoryCount];
        std::copy(std::begin(onFile), std::end(onFile), std::begin(completed));
        std::uint32_t reports = 0;
        drain(child, std::chrono::steady_clock::now() + std::chrono::seconds(30), completed, &reports, true);
        ASSERT_GT(reports, 0u) << "the child wrote nothing";
        drain(child, std::chrono::steady_clock::now() + std::chrono::microseconds(delayUs(random)), completed,
              &reports);
        ::kill(child.pid, SIGKILL);
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        drain(child, std::chrono::steady_clock::now(), completed, &reports);
        ::close(child.progress);
        written += reports;

        for (std::size_t h = 0; h < kHistoryCount; ++h) {
            const History& history = kHistories[h];
            SCOPED_TRACE(history.path);
            if (!crcMatches(bytes(history.path))) {
                ++tornFiles;
            }
            CCircularBuffer* buffer = open(history);
            ASSERT_NE(nullptr, buffer);
            std::vector<std::vector<std::uint8_t>> ring = ringOf(buffer, history.size);
            CCircularBuffer_Destroy(buffer);
            EXPECT_FALSE(exists((std::string(history.path) + kHistoryUndoSuffix).c_str()));
            EXPECT_TRUE(crcMatches(bytes(history.path)));
            const std::uint32_t last = ring.empty() ? 0 : be32(ring.front(), 0);
            // the record in hand when the kill came may be lost, no other
            if (last == 0 && completed[h] > 0) {
                ++emptied;
            }
            if (last < completed[h]) {
                lost += completed[h] - last;
            }
            EXPECT_GE(last, completed[h]) << "records reported written are gone";
            EXPECT_LE(last, completed[h] + 1);
            EXPECT_EQ(std::min(last, history.capacity), ring.size()) << "the history lost older records";
            for (std::size_t i = 0; i < ring.size(); ++i) {
                ASSERT_EQ(pattern(last - static_cast<std::uint32_t>(i), history.size), ring[i])
                    << "entry " << i << " is not the record written";
            }
            onFile[h] = last;
        }
    }
    // files a kill cut off in the middle of a record failed their check and
    // were put back as they were before that record
    std::printf("history kill trial: %d kills, %u records written, %d files cut off in a record, "
                "%d histories emptied, %u reported records lost\n",
                kills, written, tornFiles, emptied, lost);
    EXPECT_EQ(0, emptied);
    EXPECT_EQ(0u, lost);
    EXPECT_GT(written, 0u);
}

}  // namespace
