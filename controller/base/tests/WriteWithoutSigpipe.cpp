// Writes into a pipe whose reader has gone end in EPIPE, never in SIGPIPE.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "base/WriteNoSigpipe.h"

namespace {

TEST(WriteWithoutSigpipe, ClosedReaderGivesEpipeAndLeavesNoPendingSignal) {
    struct sigaction defaultAction {};
    struct sigaction previous {};
    defaultAction.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &defaultAction, &previous);  // a raised SIGPIPE would end the test program

    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    close(fds[0]);
    errno = 0;
    EXPECT_EQ(-1, writeNoSigpipe(fds[1], "x", 1));
    EXPECT_EQ(EPIPE, errno);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(0, sigismember(&pending, SIGPIPE));
    close(fds[1]);

    ASSERT_EQ(0, pipe(fds));
    EXPECT_EQ(3, writeNoSigpipe(fds[1], "abc", 3));
    char buffer[3];
    EXPECT_EQ(3, read(fds[0], buffer, 3));
    close(fds[0]);
    close(fds[1]);
    sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace
