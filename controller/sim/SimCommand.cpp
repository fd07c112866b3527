/*
 * Decides by name whether a command is only noted down, run as a child process, or answered as
 * unknown, and appends the outcome to a bounded log. For a noted command the answer comes from a
 * table of set results or from a callback that replaces it. For a run command the arguments are
 * first mapped to board paths, then the child is spawned, its output drained and its exit status
 * collected. The log and both tables share one mutex, which is held only for short lookups and
 * updates, not while a command or callback runs.
 */
#include "sim/SimCommand.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "sim/SimBoard.h"

extern char** environ;

namespace {

const std::set<std::string> kRecordedOnly = {
    "reboot", "halt", "poweroff", "shutdown", "mount", "umount", "ifconfig", "route", "ip",
    "modprobe", "insmod", "rmmod", "date", "hwclock", "tftp", "sync"};

const std::set<std::string> kRunInRoot = {"rm", "cp", "mv", "mkdir", "dd", "tar", "bzip2"};

constexpr int kUnknownCommandStatus = 127;
const char kRebootCommand[] = "reboot";

std::atomic<bool> g_rebootEndsProcess{false};

std::mutex g_logMutex;  // guards g_log and g_results
std::deque<SimCommandRecord> g_log;  // the last kSimCommandLogLimit commands
std::map<std::string, int> g_results;
// Read and written under g_logMutex as well.
std::map<std::string, SimCommandAction> g_actions;

// Takes g_logMutex, which is not recursive, so the caller must not hold it.
void record(const std::vector<std::string>& argv, bool executed, int status) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.push_back(SimCommandRecord{argv, executed, status});
    // Each call adds one entry, so dropping one is enough to stay within the limit.
    if (g_log.size() > kSimCommandLogLimit) {
        g_log.pop_front();
    }
}

// Maps the board path an argument holds; other arguments stay as they are.
// False for an option with a path glued to it ("-C/dir"), which cannot be
// mapped safely.
bool mapArgument(const std::string& arg, std::string* mapped) {
    std::size_t slash = arg.find('/');
    if (slash == std::string::npos) {
        *mapped = arg;
        return true;
    }
    // Only an equals sign before the first slash marks a name=value argument: "of=/tmp/x" keeps
    // "of=" and maps "/tmp/x", while "/tmp/a=b" is mapped whole as a path.
    std::size_t equals = arg.find('=');
    if (equals != std::string::npos && equals < slash) {
        *mapped = arg.substr(0, equals + 1) + simBoardPath(arg.substr(equals + 1));
        return true;
    }
    // Reached only without an equals sign before the slash, so "--file=/x" has already been mapped
    // above.
    if (arg[0] == '-') {
        return false;
    }
    *mapped = simBoardPath(arg);
    return true;
}

// The argument vector with its board paths mapped; false when one cannot be.
bool mapArguments(const std::vector<std::string>& argv, std::vector<std::string>* mapped) {
    // The command name stays unmapped because posix_spawnp looks it up on the host's PATH.
    mapped->push_back(argv[0]);
    for (std::size_t i = 1; i < argv.size(); ++i) {
        std::string arg;
        if (!mapArgument(argv[i], &arg)) {
            std::printf("simRunCommand: Error: argument cannot be mapped: %s\n", argv[i].c_str());
            return false;
        }
        mapped->push_back(arg);
    }
    return true;
}

// Starts the command in the program directory and waits for it; with an
// output, its standard output is collected there.
int spawnInRoot(std::vector<std::string> mapped, std::string* output) {
    // These pointers refer to the strings in mapped, which must not be changed or destroyed before
    // the spawn.
    std::vector<char*> args;
    for (std::string& arg : mapped) {
        args.push_back(arg.data());
    }
    args.push_back(nullptr);

    std::string dir = simBoardProgramDir();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    // With /dev/null as its input, a command that reads gets end of file instead of waiting or
    // taking the firmware's own input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    int pipeEnds[2] = {-1, -1};
    if (output != nullptr) {
        // O_CLOEXEC keeps both pipe ends out of the child after its exec; the copy that dup2 makes
        // as standard output does not carry the flag and stays open.
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return -1;
        }
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    }
    // the command starts with default signal handling, whatever the firmware set
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // Text still in the firmware's buffer goes out before anything the child writes to the same
    // output.
    std::fflush(stdout);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (output != nullptr) {
        // The parent's write end has to be closed before reading, or the read below would never
        // see end of file.
        close(pipeEnds[1]);
        if (rc == 0) {
            char chunk[4096];
            // The pipe is drained before waitpid: a child that fills it blocks until someone
            // reads, so waiting first could hang both sides.
            for (;;) {
                const ssize_t got = read(pipeEnds[0], chunk, sizeof chunk);
                if (got > 0) {
                    output->append(chunk, static_cast<std::size_t>(got));
                } else if (got == 0 || errno != EINTR) {
                    break;
                }
            }
        }
        close(pipeEnds[0]);
    }
    // posix_spawnp returns the error number itself, so the message uses rc and not errno.
    if (rc != 0) {
        std::printf("simRunCommand: Error: cannot start %s: %s\n", args[0], std::strerror(rc));
        return -1;
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
        // An interrupted wait is repeated, as giving up here would leave the child unreaped and
        // its status lost.
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

}  // namespace

int simRunCommand(const std::vector<std::string>& argv) { return simRunCommandOutput(argv, nullptr); }

int simRunCommandOutput(const std::vector<std::string>& argv, std::string* output) {
    if (output != nullptr) {
        output->clear();
    }
    // Returns ahead of any record, so such a call adds no log entry; output has already been
    // emptied.
    if (argv.empty() || argv[0].empty()) {
        return -1;
    }
    const std::string& name = argv[0];
    if (kRecordedOnly.count(name) != 0) {
        int status = 0;
        SimCommandAction action;
        {
            std::lock_guard<std::mutex> lock(g_logMutex);
            auto found = g_results.find(name);
            if (found != g_results.end()) {
                status = found->second;
            }
            // The action is copied while the lock is held, so another thread may replace or remove
            // it during the call below. Its return value overwrites a status found in g_results.
            auto acting = g_actions.find(name);
            if (acting != g_actions.end()) {
                action = acting->second;
            }
        }
        if (action) {
            status = action(argv);  // outside the lock: the action may run commands itself
        }
        record(argv, false, status);
        // Comes after the action and the record, so both still happen when the process ends here.
        if (name == kRebootCommand && g_rebootEndsProcess.load()) {
            std::printf("simRunCommand: reboot: the board restarts, the program ends with %d\n",
                        kSimRebootExitStatus);
            std::fflush(nullptr);
            _exit(kSimRebootExitStatus);
        }
        return status;
    }
    if (kRunInRoot.count(name) == 0) {
        std::printf("simRunCommand: Error: command not available on the simulated board: %s\n",
                    name.c_str());
        record(argv, false, kUnknownCommandStatus);
        return kUnknownCommandStatus;
    }
    std::vector<std::string> mapped;
    // One argument that cannot be mapped stops the whole command before anything is started.
    if (!mapArguments(argv, &mapped)) {
        record(argv, false, -1);
        return -1;
    }
    int status = spawnInRoot(std::move(mapped), output);
    record(argv, true, status);
    return status;
}

std::vector<SimCommandRecord> simCommandLog(void) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    return std::vector<SimCommandRecord>(g_log.begin(), g_log.end());
}

void simCommandLogClear(void) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.clear();
}

void simSetCommandResult(const std::string& name, int status) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    // Any negative status removes the entry, so a negative answer can only come from an action.
    if (status < 0) {
        g_results.erase(name);
    } else {
        g_results[name] = status;
    }
}

void simSetCommandAction(const std::string& name, SimCommandAction action) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (action) {
        g_actions[name] = std::move(action);
    } else {
        g_actions.erase(name);
    }
}

void simSetRebootEndsProcess(bool on) { g_rebootEndsProcess.store(on); }

bool simRebootEndsProcess(void) { return g_rebootEndsProcess.load(); }
