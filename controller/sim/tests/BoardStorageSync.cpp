// The board's fsync and sync reach the host unless the environment switches
// them off with KM09_BOARD_SYNC=0, as the test programs' environment does.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>

#include "sim/SimBoard.h"
#include "testsupport/ScopedEnvironment.h"

namespace {

TEST(BoardStorageSync, OnlyZeroSwitchesTheFileSyncOff) {
    ScopedEnvironment sync(kSimBoardSyncEnv);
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
        sync.set(c.value);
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
