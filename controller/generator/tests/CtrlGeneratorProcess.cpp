#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "generator/GeneratorParameterDictionary.h"
#include "model/ParameterManagerDefs.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char kWarnings[] =
    "Init: WARNING: CAdapter_open() killCallback not set!!!\n"
    "Init: WARNING: CAdapter_open() killCallbackInstance not set!!!\n";

// The ctrl_generator program beside this test program.
std::string programPath() { return (fs::read_symlink("/proc/self/exe").parent_path() / "ctrl_generator").string(); }

// ctrl_generator started on a board root of its own, its standard output read
// through a pipe.
class GeneratorProcess {
public:
    GeneratorProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args = arguments;
        args.insert(args.begin(), programPath());
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> env = environment;
        env.emplace_back("TSAN_OPTIONS=atexit_sleep_ms=0");  // a sanitizer build must not linger at exit
        for (char** entry = environ; *entry != nullptr; ++entry) {
            std::string entryText = *entry;
            if (entryText.rfind("KM09_BOARD_ROOT=", 0) != 0 && entryText.rfind("TSAN_OPTIONS=", 0) != 0) {
                env.push_back(entryText);
            }
        }
        std::vector<char*> envp;
        for (std::string& entry : env) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        output_ = out[0];
    }
    ~GeneratorProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) {
            close(output_);
        }
    }
    GeneratorProcess(const GeneratorProcess&) = delete;
    GeneratorProcess& operator=(const GeneratorProcess&) = delete;

    bool started() const { return pid_ > 0; }

    // Reads output until it contains text (true) or the time is up.
    bool waitForOutput(const std::string& text, int timeoutMs = 10000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (text_.find(text) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) {
                return false;
            }
        }
        return true;
    }

    // Waits until the program catches the signal (its handler is installed
    // right after the warnings are printed).
    bool waitUntilCatching(int signalNumber, int timeoutMs = 10000) {
        const unsigned long long bit = 1ULL << (signalNumber - 1);
        for (int waited = 0; waited < timeoutMs; ++waited) {
            std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
            std::string line;
            while (std::getline(status, line)) {
                if (line.rfind("SigCgt:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) & bit) != 0) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Sends the signal and waits for the end: the exit status, or -1 when the
    // process did not exit normally in time.
    int endWith(int signalNumber) {
        if (signalNumber != 0) {
            kill(pid_, signalNumber);
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
            if (!readSome(10)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));  // output closed, exit under way
            }
        }
        if (done != pid_) {
            return -1;
        }
        pid_ = -1;
        while (readSome(100)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& text() const { return text_; }

private:
    bool readSome(int timeoutMs) {
        pollfd ready{output_, POLLIN, 0};
        if (poll(&ready, 1, timeoutMs) <= 0) {
            return false;
        }
        char buffer[4096];
        ssize_t got = read(output_, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        text_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    pid_t pid_ = -1;
    int output_ = -1;
    std::string text_;
};

class CtrlGenerator : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "km09-generator-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        ASSERT_NE(made, nullptr);
        root = made;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string root;
};

TEST_F(CtrlGenerator, StartsOnTheBoardAndEndsCleanlyOnSigtermAndSigint) {
    struct Case {
        int signalNumber;
        std::string message;
    };
    const Case cases[] = {
        {SIGTERM, "OSignalHandler_signalHandler: SIGTERM/SIGINT (15) received!!!\n"},
        {SIGINT, "OSignalHandler_signalHandler: SIGTERM/SIGINT (2) received!!!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signalNumber);
        GeneratorProcess program({"--root", root}, {});
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(program.waitForOutput(kWarnings)) << program.text();
        ASSERT_TRUE(program.waitUntilCatching(c.signalNumber));
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(program.endWith(c.signalNumber), 0);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 0.9);  // no kill callback: at once
        // The platform services' threads may print between the two lines.
        const std::size_t received = program.text().find(c.message);
        EXPECT_NE(received, std::string::npos) << program.text();
        EXPECT_NE(program.text().find("OSignalHandler_signalHandler: Error: unable to call "
                                      "killCallbackFkt....exiting!!!\n",
                                      received == std::string::npos ? 0 : received),
                  std::string::npos)
            << program.text();
    }
    EXPECT_TRUE(fs::is_directory(root + "/opt/ZQ/prog/param/flash"));
    EXPECT_TRUE(fs::exists(root + "/sys/bus/i2c/devices/0-0050/eeprom"));
}

// Reads a board file of the program's board root; empty when missing.
std::string boardText(const std::string& root, const std::string& boardPath) {
    std::ifstream in(root + boardPath);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text;
}

// The stand-in root brings the platform services up through the system
// start-up object (parameter manager, interface manager, error handler,
// logging manager, software watchdog, software updater, factory reset,
// operating-hour counter), then the RF-on time counter and the signal
// outputs; SIGTERM still ends the program at once.
TEST_F(CtrlGenerator, StartsThePlatformServicesAndEndsCleanlyOnSigterm) {
    GeneratorProcess program({"--root", root}, {});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.waitForOutput("CSoftwareWatchdog: statechart [watchdog registered to adapter -> monitor system]"))
        << program.text();
    ASSERT_TRUE(program.waitUntilCatching(SIGTERM));
    // The event history holds "controller started" (header and one entry),
    // the error history the first reports (among them the identity alarm of
    // the blank external EEPROM); both status outputs are driven at their
    // resting level.
    const std::string log = root + "/opt/ZQ/prog/log/";
    bool up = false;
    for (int waited = 0; waited < 10000 && !up; ++waited) {
        std::error_code ec;
        up = fs::file_size(log + "EventHistory.log", ec) >= 44 && fs::file_size(log + "ErrorHistory.log", ec) >= 48 &&
             boardText(root, "/sys/class/gpio/gpio252/direction").rfind("in", 0) != 0 &&
             boardText(root, "/sys/class/gpio/gpio250/direction").rfind("in", 0) != 0 &&
             boardText(root, "/sys/class/gpio/gpio252/value").rfind("1", 0) == 0;
        if (!up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_TRUE(up) << "histories written and status outputs driven";
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(program.endWith(SIGTERM), 0);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.9);
    EXPECT_NE(program.text().find("OSignalHandler_signalHandler: SIGTERM/SIGINT (15) received!!!\n"),
              std::string::npos)
        << program.text();
}

TEST_F(CtrlGenerator, TakesTheBoardRootFromTheEnvironment) {
    GeneratorProcess program({}, {"KM09_BOARD_ROOT=" + root});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.waitForOutput(kWarnings)) << program.text();
    ASSERT_TRUE(program.waitUntilCatching(SIGTERM));
    EXPECT_EQ(program.endWith(SIGTERM), 0);
    EXPECT_TRUE(fs::exists(root + "/dev/rtc"));
}

TEST_F(CtrlGenerator, RefusesUnknownArguments) {
    GeneratorProcess program({"--reboot-host"}, {"KM09_BOARD_ROOT=" + root});
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.endWith(0), 2);  // no signal: it ends by itself
    EXPECT_FALSE(fs::exists(root + "/dev"));
}

// The program builds its dictionary without dropping a row; until every
// device family is in the table the count falls short and the error history
// holds the warning that the dictionary is incomplete.
TEST_F(CtrlGenerator, BuildsItsDictionaryAndWarnsWhileFamiliesAreMissing) {
    GeneratorProcess program({"--root", root}, {});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.waitForOutput("CSoftwareWatchdog: statechart [watchdog registered to adapter -> monitor system]"))
        << program.text();
    ASSERT_TRUE(program.waitUntilCatching(SIGTERM));
    // error record: seconds, microseconds, class, number, value, source (big-endian)
    const std::uint32_t number = kErrorDictionaryIncomplete;
    const std::string warning = {0, 0, 0, 0, 0, 0, static_cast<char>(number >> 8), static_cast<char>(number & 0xFF),
                                 0, 0, 0, 0, 0, 0, 0, 0};
    const bool incomplete = kGeneratorParameterDictionarySize < kGeneratorDictionaryEntries;
    bool reported = false;
    for (int waited = 0; waited < 5000 && incomplete && !reported; ++waited) {
        reported = boardText(root, "/opt/ZQ/prog/log/ErrorHistory.log").find(warning) != std::string::npos;
        if (!reported) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_EQ(incomplete, reported);
    EXPECT_EQ(program.endWith(SIGTERM), 0);
    EXPECT_EQ(program.text().find("CParameterDictionary: Error"), std::string::npos) << program.text();
}

}  // namespace
