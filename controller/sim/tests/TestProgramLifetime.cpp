// Programs a test starts (hubs, simulations, the firmware) must not outlive
// a test process that crashes: they hold its output open, and the test
// runner then waits for them until the test's time limit.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/SpawnTied.h"
#include "testsupport/TimeScale.h"

namespace {

// Whether the process has ended: gone, or a zombie its new parent has not
// reaped yet.
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const std::size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z';
}

}  // namespace

TEST(TestProgramLifetime, AProgramEndsWhenTheProcessThatStartedItDiesWithoutCleaningUp) {
    // Everything the middle process uses is made before the fork: after it,
    // only calls that are safe in the child of a threaded process.
    std::string sleep = "/bin/sleep", seconds = "120";
    std::vector<char*> argv{sleep.data(), seconds.data(), nullptr};
    const std::vector<std::pair<int, int>> none;
    int report[2];
    ASSERT_EQ(0, pipe(report));
    const pid_t middle = fork();
    ASSERT_GE(middle, 0);
    if (middle == 0) {
        const pid_t program = spawnTiedToThread(argv.data(), environ, none);
        ssize_t written = write(report[1], &program, sizeof program);
        (void)written;
        _exit(0);  // as a crash would: no destructor kills the program
    }
    close(report[1]);
    pid_t program = -1;
    const ssize_t n = read(report[0], &program, sizeof program);
    close(report[0]);
    waitpid(middle, nullptr, 0);
    ASSERT_EQ(static_cast<ssize_t>(sizeof program), n);
    ASSERT_GT(program, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(10000));
    while (!ended(program) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool programEnded = ended(program);
    if (!programEnded) kill(program, SIGKILL);
    EXPECT_TRUE(programEnded) << "the program outlived the process that started it";
}

TEST(TestProgramLifetime, AProgramThatCannotBeStartedIsReportedWithItsReason) {
    std::string missing = "/nonexistent/program";
    std::vector<char*> argv{missing.data(), nullptr};
    errno = 0;
    EXPECT_EQ(-1, spawnTiedToThread(argv.data(), environ, {}));
    EXPECT_EQ(ENOENT, errno);
}
