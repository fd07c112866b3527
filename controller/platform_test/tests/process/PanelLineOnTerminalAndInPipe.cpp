// ctrl_platform's panel line on its console: on a terminal (a pseudo-
// terminal here) the line is rewritten in place at the panel's rate and
// ended with a line feed before any other output; into a pipe it comes as
// whole lines, each only when its text changed. The program runs on a bare
// temporary board until its first set point (77, after 10 s) is reached,
// then ends on SIGTERM.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform_test/testapp/CPanel.h"
#include "testsupport/SpawnTied.h"
#include "testsupport/TestBoardRoot.h"
#include "testsupport/TimeScale.h"

extern char** environ;

namespace panelconsole {

constexpr char kPanelStart[] = "CPanel: setpoint@";
constexpr char kSetPointReached[] = "actualvalue@1002(  77)";
constexpr char kClearToEnd[] = "\033[K";

struct Console {
    const char* name;
    bool terminal;
};

// The program's output, read from fd until the text holds `until` (then
// SIGTERM) and on to its end.
std::string runPlatform(int readEnd, pid_t pid, long* runMs) {
    std::string text;
    const auto start = std::chrono::steady_clock::now();
    const auto limit = start + std::chrono::milliseconds(scaledMs(60000));
    bool ended = false;
    for (;;) {
        pollfd ready{readEnd, POLLIN, 0};
        const int got = poll(&ready, 1, 100);
        if (got > 0) {
            char buffer[4096];
            const ssize_t n = read(readEnd, buffer, sizeof buffer);
            if (n <= 0) {
                break;  // end of output (a pseudo-terminal says EIO)
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
        if (!ended && (text.find(kSetPointReached) != std::string::npos || std::chrono::steady_clock::now() > limit)) {
            *runMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                         .count();
            kill(pid, SIGTERM);
            ended = true;
        }
        if (ended && got == 0 && waitpid(pid, nullptr, WNOHANG) == pid) {
            break;
        }
    }
    return text;
}

class PanelLineOnTerminalAndInPipe : public ::testing::TestWithParam<Console> {
protected:
    void SetUp() override {
        folder = testMakeTempFolder("km09-panel-console");
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string folder;
};

TEST_P(PanelLineOnTerminalAndInPipe, ShowsTheLineAsTheConsoleWants) {
    const Console& console = GetParam();
    int readEnd = -1;
    int writeEnd = -1;
    if (console.terminal) {
        readEnd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(readEnd, 0);
        ASSERT_EQ(0, grantpt(readEnd));
        ASSERT_EQ(0, unlockpt(readEnd));
        writeEnd = open(ptsname(readEnd), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(writeEnd, 0);
        termios settings{};
        ASSERT_EQ(0, tcgetattr(writeEnd, &settings));
        cfmakeraw(&settings);  // the bytes as written, no line-feed translation
        ASSERT_EQ(0, tcsetattr(writeEnd, TCSANOW, &settings));
    } else {
        int ends[2];
        ASSERT_EQ(0, pipe2(ends, O_CLOEXEC));
        readEnd = ends[0];
        writeEnd = ends[1];
    }
    const std::string board = folder + "/board";
    std::vector<std::string> arguments = {KM_CTRL_PLATFORM_PATH, "--root", board, "--service-port", "0",
                                          "--customer-port", "0"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = spawnTiedToThread(argv.data(), environ, {{writeEnd, 1}, {writeEnd, 2}});
    close(writeEnd);
    ASSERT_GT(pid, 0);
    long runMs = 0;
    const std::string text = runPlatform(readEnd, pid, &runMs);
    close(readEnd);
    ASSERT_NE(std::string::npos, text.find(kSetPointReached)) << text;

    // every panel line with what comes right before and after it
    int lines = 0;
    std::string last;
    for (std::size_t at = text.find(kPanelStart); at != std::string::npos; at = text.find(kPanelStart, at + 1)) {
        ++lines;
        const std::size_t end = text.find_first_of(console.terminal ? "\033\r\n" : "\r\n", at);
        ASSERT_NE(std::string::npos, end) << text.substr(at);
        const std::string line = text.substr(at, end - at);
        const std::string context = text.substr(at > 40 ? at - 40 : 0, end - at + 80);
        if (console.terminal) {
            EXPECT_TRUE(at > 0 && text[at - 1] == '\r') << "rewritten in place: " << context;
            ASSERT_EQ(0, text.compare(end, sizeof kClearToEnd - 1, kClearToEnd)) << context;
            const std::size_t after = end + sizeof kClearToEnd - 1;
            if (after < text.size()) {
                EXPECT_TRUE(text[after] == '\r' || text[after] == '\n') << "nothing runs into it: " << context;
                EXPECT_FALSE(text.compare(after, 2, "\n\r") == 0 && text.compare(after + 2, 7, "CPanel:") == 0)
                    << "no line feed between two panel lines: " << context;
            }
        } else {
            // (another part's text may leave blanks at the start of a line)
            const std::size_t lineStart = text.find_last_not_of(' ', at - 1);
            EXPECT_TRUE(lineStart == std::string::npos || text[lineStart] == '\n') << "a whole line: " << context;
            EXPECT_EQ('\n', text[end]) << context;
            EXPECT_NE(last, line) << "a line only on change";
        }
        last = line;
    }
    // the actual value moves on every 10 ms step: shown at the panel's rate
    // (and at once for a new set point)
    EXPECT_GE(lines, 2) << text;
    EXPECT_LE(lines, runMs / kPanelConsoleLinePeriodMs + 4) << text;
    if (!console.terminal) {
        EXPECT_EQ(std::string::npos, text.find('\r')) << "no carriage return into a pipe";
    }
}

const Console kConsoles[] = {{"Terminal", true}, {"Pipe", false}};

INSTANTIATE_TEST_SUITE_P(Consoles, PanelLineOnTerminalAndInPipe, ::testing::ValuesIn(kConsoles),
                         [](const ::testing::TestParamInfo<Console>& info) { return std::string(info.param.name); });

}  // namespace panelconsole
