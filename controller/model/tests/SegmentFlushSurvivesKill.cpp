// A process killed in the middle of a flush must leave a segment file that
// still loads: the previous block stays valid until the new one is complete.
// The flushing process is this test program itself, started again as a
// child that only runs the flush loop.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "model/CFileSegment.h"
#include "StorageTestSupport.h"

namespace {

constexpr char kFlushPath[] = "./param/flash/KillSegment";
constexpr char kRootVariable[] = "KM09_FLUSH_CHILD_ROOT";
constexpr char kFdVariable[] = "KM09_FLUSH_CHILD_FD";
constexpr std::uint32_t kRecords = 200;
constexpr std::uint8_t kElements = 50;   // 200 records of 210 bytes: a block of about 42 KiB

// Writes every record with the round number as its values.
void fill(CFileSegment* me, std::uint32_t round) {
    std::vector<std::uint32_t> values(kElements, round);
    for (std::uint32_t index = 1; index <= kRecords; ++index) {
        CFileSegment_write(me, index, UINT32, kElements, values.data());
    }
}

// The child: flushes round after round and tells the parent each completed one.
TEST(SegmentFlushSurvivesKill, ChildFlushLoop) {
    const char* dir = std::getenv(kRootVariable);
    const char* fdText = std::getenv(kFdVariable);
    if (dir == nullptr || fdText == nullptr) {
        GTEST_SKIP() << "runs only as the child of SegmentFlushSurvivesKill.FileAlwaysLoads";
    }
    simBoardSetRoot(dir);
    const int progress = std::atoi(fdText);
    CFileSegment* me = CFileSegment_Create(kFlushPath, 0, 0);
    for (std::uint32_t round = 1;; ++round) {
        fill(me, round);
        if (CFileSegment_flush(me) == 0) {
            if (::write(progress, &round, sizeof round) != sizeof round) {
                break;
            }
        }
    }
    CFileSegment_Destroy(me);
}

struct Child {
    pid_t pid = -1;
    int progress = -1;
};

Child startChild(const std::string& root) {
    int pipeFds[2];
    EXPECT_EQ(0, ::pipe(pipeFds));
    Child child;
    child.pid = ::fork();
    if (child.pid == 0) {
        ::close(pipeFds[0]);
        int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::setenv(kRootVariable, root.c_str(), 1);
        ::setenv(kFdVariable, std::to_string(pipeFds[1]).c_str(), 1);
        ::execl("/proc/self/exe", "model_tests", "--gtest_filter=SegmentFlushSurvivesKill.ChildFlushLoop",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    child.progress = pipeFds[0];
    return child;
}

TEST(SegmentFlushSurvivesKill, FileAlwaysLoads) {
    BoardRoot root;
    std::mt19937 random(20240517);
    std::uniform_int_distribution<int> delayUs(0, 4000);
    for (int attempt = 0; attempt < 12; ++attempt) {
        Child child = startChild(root.dir());
        ASSERT_GT(child.pid, 0);
        // Wait for two complete flushes of this child, then kill it at an
        // arbitrary moment of the following ones.
        std::uint32_t completed = 0;
        for (int seen = 0; seen < 2; ++seen) {
            ASSERT_EQ(static_cast<ssize_t>(sizeof completed), ::read(child.progress, &completed, sizeof completed))
                << "the child stopped flushing";
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(child.pid, SIGKILL);
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        std::uint32_t later = 0;
        while (::read(child.progress, &later, sizeof later) == static_cast<ssize_t>(sizeof later)) {
            completed = later;
        }
        ::close(child.progress);

        CFileSegment* reader = CFileSegment_Create(kFlushPath, 0, 0);
        ASSERT_EQ(0, CFileSegment_load(reader)) << "attempt " << attempt << ": the segment no longer loads";
        std::vector<std::uint32_t> values(kElements);
        std::uint32_t round = 0;
        for (std::uint32_t index = 1; index <= kRecords; ++index) {
            ASSERT_EQ(0, CFileSegment_read(reader, index, UINT32, values.data(),
                                           static_cast<std::uint32_t>(values.size() * 4)));
            if (index == 1) {
                round = values[0];
            }
            for (std::uint32_t value : values) {
                ASSERT_EQ(round, value) << "a block mixes two flushes";
            }
        }
        EXPECT_GE(round, completed) << "the last completed flush must be the one on file, or a later one";
        CFileSegment_Destroy(reader);
    }
}

}  // namespace
