/*
 * Runs a controller program as a child process and lets a test wait for what it prints. The
 * constructor spawns the child on a pipe and starts a reader thread, which appends to text_ under
 * textLock_ and signals textGrown_. The waits for ports and for text are conditions checked on
 * that shared text. endWith reaps the child and marks it gone in pid_; the destructor kills one
 * that is still there, joins the thread and only then closes the pipe and removes the temporary
 * folder.
 */
#include "testsupport/CtrlGeneratorProcess.h"

#include "testsupport/TimeScale.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include "testsupport/SpawnTied.h"
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;

#ifndef KM_CTRL_GENERATOR_PATH
#define KM_CTRL_GENERATOR_PATH ""
#endif

std::string makeTempFolder() {
    const char* base = std::getenv("KM09_TEST_TMPDIR");
    std::error_code ec;
    fs::path folder = base != nullptr && base[0] != '\0' ? fs::path(base) : fs::temp_directory_path(ec);
    std::string pattern = (folder / "km09-generator-XXXXXX").string();
    // mkdtemp writes the real name over the six X in place, so the pattern has to be a writable
    // string and is itself the result.
    if (mkdtemp(pattern.data()) == nullptr) {
        return std::string();
    }
    return pattern;
}

}  // namespace

std::string CtrlGeneratorProcess::patientSdoTimeout() {
    constexpr long kPatientMs = 2000;
    constexpr long kLongestMs = 0x7FFF;
    // The cap holds after the stretching: a stretched value of 40000 would be passed on as 32767.
    return "KM09_SDO_TIMEOUT_MS=" + std::to_string(std::min(scaledMs(kPatientMs), kLongestMs));
}

std::string CtrlGeneratorProcess::programPath() {
    const char* chosen = std::getenv("KM_CTRL_GENERATOR");
    if (chosen != nullptr && chosen[0] != '\0') {
        return chosen;
    }
    const std::string built = KM_CTRL_GENERATOR_PATH;
    if (!built.empty()) {
        return built;
    }
    std::error_code ec;
    // Resolved from the running executable's own link, so the test's working directory plays no
    // part.
    return (fs::read_symlink("/proc/self/exe", ec).parent_path() / "ctrl_generator").string();
}

CtrlGeneratorProcess::CtrlGeneratorProcess(const std::vector<std::string>& arguments,
                                           const std::vector<std::string>& environment)
    : CtrlGeneratorProcess(programPath(), arguments, environment) {}

CtrlGeneratorProcess::CtrlGeneratorProcess(const std::string& program, const std::vector<std::string>& arguments,
                                           const std::vector<std::string>& environment) {
    int out[2];
    // With O_CLOEXEC other children of the test don't inherit the pipe; an inherited write end
    // would hold off its end of file. On failure pid_ stays -1 and no thread starts.
    if (pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    std::vector<std::string> args = arguments;
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        // The pointers refer to the strings in args, which must not grow or go away before the
        // spawn; the same holds for env and envp below.
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env = environment;
    env.emplace_back("TSAN_OPTIONS=atexit_sleep_ms=0");  // a sanitizer build must not linger at exit
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string entryText = *entry;
        // Only inherited entries are filtered, so a KM09_BOARD_ROOT the caller passes still
        // reaches the program while the test's own does not.
        if (entryText.rfind("KM09_BOARD_ROOT=", 0) != 0 && entryText.rfind("TSAN_OPTIONS=", 0) != 0) {
            env.push_back(entryText);
        }
    }
    std::vector<char*> envp;
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    pid_ = spawnTiedToThread(argv.data(), envp.data(), {{out[1], STDOUT_FILENO}});
    // While this process held the write end, the reader would never see the end of the output.
    close(out[1]);
    output_ = out[0];
    // Started last because the thread uses output_. After a failed spawn the pipe has no writer,
    // so the thread ends at once and the waits don't run to their time limit.
    reader_ = std::thread([this] { readOutput(); });
}

CtrlGeneratorProcess::~CtrlGeneratorProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) {
        {
            // Killing the child need not end the pipe, since a process it started may still hold
            // the write end. The flag ends the loop after at most one poll period.
            std::lock_guard<std::mutex> guard(textLock_);
            stopReading_ = true;
        }
        reader_.join();
    }
    if (output_ >= 0) {
        // Closed only after the join; otherwise the thread could poll a descriptor number already
        // reused for something else.
        close(output_);
    }
    if (!tempFolder_.empty()) {
        std::error_code ec;
        fs::remove_all(tempFolder_, ec);
    }
}

std::unique_ptr<CtrlGeneratorProcess> CtrlGeneratorProcess::startOnTemporaryBoard(
    const std::vector<std::string>& extraArguments, const std::vector<std::string>& environment) {
    const std::string folder = makeTempFolder();
    if (folder.empty()) {
        return nullptr;
    }
    const std::string root = folder + "/board";
    std::vector<std::string> arguments = {"--root", root, "--service-port", "0", "--customer-port", "0"};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    auto process = std::make_unique<CtrlGeneratorProcess>(arguments, environment);
    // The program already runs by now. From here on the destructor owns the folder.
    process->tempFolder_ = folder;
    process->root_ = root;
    return process;
}

std::string CtrlGeneratorProcess::serialFarEnd(int port) const {
    return root_ + "/dev/ttyPSC" + std::to_string(port) + ".far";
}

int CtrlGeneratorProcess::defaultWaitMs() { return static_cast<int>(scaledMs(10000)); }

std::uint16_t CtrlGeneratorProcess::servicePort(int timeoutMs) { return portAfter(kServicePortLine, timeoutMs); }

std::uint16_t CtrlGeneratorProcess::customerPort(int timeoutMs) { return portAfter(kCustomerPortLine, timeoutMs); }

// The number counts only once its line feed has come, as a line can arrive in two reads: "40"
// followed by "123\n" must give 40123, not 40. A value above 65535 gives 0, like a missing line.
std::uint16_t CtrlGeneratorProcess::portAfter(const std::string& prefix, int timeoutMs) {
    unsigned long port = 0;
    const bool printed = waitForText(
        [&](const std::string& output) {
            const std::size_t at = output.find(prefix);
            if (at == std::string::npos || output.find('\n', at) == std::string::npos) {
                return false;
            }
            port = std::strtoul(output.c_str() + at + prefix.size(), nullptr, 10);
            return true;
        },
        timeoutMs);
    return printed && port <= 65535 ? static_cast<std::uint16_t>(port) : 0;
}

bool CtrlGeneratorProcess::waitForOutput(const std::string& text, int timeoutMs) {
    // Searches everything since the start, so text printed before the call is found at once.
    return waitForText([&](const std::string& output) { return output.find(text) != std::string::npos; },
                       timeoutMs);
}

bool CtrlGeneratorProcess::waitUntilCatching(int signalNumber, int timeoutMs) {
    // Signal n is bit n - 1 of the mask in the SigCgt line: SIGTERM, 15, is 0x4000. A signal sent
    // before its handler is installed would take its default action instead.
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

int CtrlGeneratorProcess::endWith(int signalNumber) {
    if (pid_ <= 0) {
        return -1;
    }
    if (signalNumber != 0) {
        kill(pid_, signalNumber);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (done != pid_) {
        // Still running at the deadline: pid_ is kept, so the destructor kills and reaps it.
        return -1;
    }
    // The process is reaped and its id may be reused, so nothing may signal it again.
    pid_ = -1;
    // the rest of its output, up to the end of the pipe
    {
        std::unique_lock<std::mutex> guard(textLock_);
        // The exit can be seen before the thread has read the last bytes. Waiting for outputEnded_
        // makes text() complete afterwards; the limit covers a pipe held open elsewhere.
        textGrown_.wait_for(guard, std::chrono::seconds(2), [this] { return outputEnded_; });
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string CtrlGeneratorProcess::text() const {
    std::lock_guard<std::mutex> guard(textLock_);
    return text_;
}

bool CtrlGeneratorProcess::waitForText(const std::function<bool(const std::string&)>& found, int timeoutMs) {
    std::unique_lock<std::mutex> guard(textLock_);
    // The end of the output also ends the wait, as nothing more can come; found is then asked
    // again to tell success from that end. It runs with textLock_ held, so it must not call
    // text().
    return textGrown_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                               [&] { return found(text_) || outputEnded_; }) &&
           found(text_);
}

void CtrlGeneratorProcess::readOutput() {
    char buffer[4096];
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(textLock_);
            if (stopReading_) {
                break;
            }
        }
        pollfd ready{output_, POLLIN, 0};
        // The short time-out brings the loop back to stopReading_ even when the program prints
        // nothing.
        const int polled = poll(&ready, 1, 50);
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled < 0) {
            break;
        }
        if (polled == 0) {
            continue;
        }
        const ssize_t got = read(output_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        std::lock_guard<std::mutex> guard(textLock_);
        text_.append(buffer, static_cast<std::size_t>(got));
        textGrown_.notify_all();
    }
    std::lock_guard<std::mutex> guard(textLock_);
    // Set on each way out of the loop, so that no waiter sits out its time for output that cannot
    // come.
    outputEnded_ = true;
    textGrown_.notify_all();
}
