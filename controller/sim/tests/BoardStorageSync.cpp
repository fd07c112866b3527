// The board's fsync and sync reach the host unless the environment switches
// them off with KM09_BOARD_SYNC=0, as the test programs' environment does.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "sim/SimBoard.h"

namespace {

// Puts the variable back as the test program got it.
class BoardStorageSync : public ::testing::Test {
protected:
    void SetUp() override {
        const char* value = std::getenv(kSimBoardSyncEnv);
        had_ = value != nullptr;
        saved_ = had_ ? value : "";
    }
    void TearDown() override {
        if (had_) {
            setenv(kSimBoardSyncEnv, saved_.c_str(), 1);
        } else {
            unsetenv(kSimBoardSyncEnv);
        }
    }

private:
    bool had_ = false;
    std::string saved_;
};

TEST_F(BoardStorageSync, OnlyZeroSwitchesTheFileSyncOff) {
    // fsync of a pipe fails with EINVAL, so a call that reaches it shows
    int ends[2];
    ASSERT_EQ(0, ::pipe(ends));
    struct Case {
        const char* value;  // nullptr: unset
        bool off;
    };
    const Case cases[] = {{nullptr, false}, {"0", true}, {"1", false}, {"", false}, {"00", false}, {"no", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
        if (c.value == nullptr) {
            unsetenv(kSimBoardSyncEnv);
        } else {
            setenv(kSimBoardSyncEnv, c.value, 1);
        }
        errno = 0;
        const int result = simBoardSyncFile(ends[0]);
        if (c.off) {
            EXPECT_EQ(0, result);
        } else {
            EXPECT_EQ(-1, result);
            EXPECT_EQ(EINVAL, errno);
        }
    }
    ::close(ends[0]);
    ::close(ends[1]);
}

}  // namespace
