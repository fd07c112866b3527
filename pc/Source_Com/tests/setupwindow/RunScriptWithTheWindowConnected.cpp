// scripts/run.sh from this build on a display, as a user starts it: a fresh
// board with free ports (0), the window that the script starts connected by
// pressing Connect (tests/setupwindow/connect_window.py, through the
// accessibility bus), then the run ends one way of the table: Ctrl-C, or
// the firmware ending by itself (killed, or ended by a SIGTERM that is not
// the script's). The window connects to the port the firmware bound
// (state.ini, the script's line and the window's own TCP connection); a
// Ctrl-C ends it quietly with status 0; a firmware that ends by itself is
// named in one line of the script (how it ended and where its output is),
// with a status that is not 0. Whatever the end, nothing the script started
// runs on (the CAN line's hub and slaves, the window, the firmware).
#include "testsupport/ChildProcess.h"
#include "testsupport/TimeScale.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The start's limit: the build step finding the tree up to date, the
// factory set-up, the plant to system ready.
constexpr int kWindowRunStartLimitMs = 240000;
// Pressing Connect to the connected title, in s before the time scale.
constexpr int kWindowRunConnectLimitS = 60;
// The script's end after the row's cause.
constexpr int kWindowRunEndLimitMs = 60000;

enum class RunEnd { CtrlC, FirmwareKilled, FirmwareTerminated };

struct RunEndCase {
    const char* name;
    RunEnd end;
    int status;            // the script's exit status
    const char* lastWord;  // the script's line on the firmware's end (regex), nullptr: none
    const char* others;    // the other lines the end may print (regex)
};

const char kRunEndLastWord[] = "run\\.sh: ctrl_generator ended by itself \\(%s\\); its output is in (.+); the rest "
                               "stops too \\(scripts/run\\.sh starts it all again\\)";
const RunEndCase kRunEnds[] = {
    // an end the user asked for: the firmware's own line on SIGINT alone
    {"CtrlC", RunEnd::CtrlC, 0, nullptr, "OSignalHandler_signalHandler: SIGTERM/SIGINT \\([0-9]+\\) received!!!"},
    // the window may report the link it lost before it is ended
    {"FirmwareKilled", RunEnd::FirmwareKilled, 128 + SIGKILL, "killed by signal 9, SIGKILL", ".*Gui disconnected.*"},
    {"FirmwareTerminated", RunEnd::FirmwareTerminated, 1, "exit status 0",
     "OSignalHandler_signalHandler: SIGTERM/SIGINT \\([0-9]+\\) received!!!|.*Gui disconnected.*"},
};

// A failed row names itself.
void PrintTo(const RunEndCase& row, std::ostream* out) { *out << row.name; }

// A process as /proc shows it: its parent, its name and its start (pid
// numbers come again).
struct ProcessEntry {
    pid_t pid = 0;
    pid_t parent = 0;
    std::string name;
    char state = '?';
    unsigned long long start = 0;
};

bool readProcess(pid_t pid, ProcessEntry* entry)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(file, text))
        return false;
    const std::size_t open = text.find('(');
    const std::size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    entry->pid = pid;
    entry->name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 2));
    std::vector<std::string> fields;
    std::string field;
    while (rest >> field)
        fields.push_back(field);
    // from the state on: state, parent, ..., the start time is the 20th
    if (fields.size() < 20)
        return false;
    entry->state = fields[0].empty() ? '?' : fields[0][0];
    entry->parent = pid_t(std::stol(fields[1]));
    entry->start = std::stoull(fields[19]);
    return true;
}

// Every process below `root` (its children, theirs, ...).
std::vector<ProcessEntry> descendantsOf(pid_t root)
{
    std::vector<ProcessEntry> all;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* item = readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(item->d_name, &end, 10);
            ProcessEntry entry;
            if (end != item->d_name && *end == '\0' && readProcess(pid_t(pid), &entry))
                all.push_back(entry);
        }
        closedir(proc);
    }
    std::vector<ProcessEntry> found;
    std::vector<pid_t> parents{root};
    for (std::size_t next = 0; next < parents.size(); ++next) {
        for (const ProcessEntry& entry : all) {
            if (entry.parent == parents[next]) {
                found.push_back(entry);
                parents.push_back(entry.pid);
            }
        }
    }
    return found;
}

// Whether the process still runs (the same one: its start unchanged; a
// zombie has ended).
bool stillRuns(const ProcessEntry& process)
{
    ProcessEntry now;
    return readProcess(process.pid, &now) && now.start == process.start && now.state != 'Z';
}

// Whether process `pid` holds an established TCP connection to port `port`
// of the loopback address.
bool connectedTo(pid_t pid, int port)
{
    const std::string base = "/proc/" + std::to_string(pid);
    std::vector<std::string> sockets;
    if (DIR* fds = opendir((base + "/fd").c_str())) {
        while (dirent* item = readdir(fds)) {
            char target[128] = {};
            const std::string link = base + "/fd/" + item->d_name;
            const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
            if (length > 0 && std::string(target).rfind("socket:[", 0) == 0)
                sockets.push_back(std::string(target + 8, std::size_t(length) - 9));
        }
        closedir(fds);
    }
    char remote[32];
    std::snprintf(remote, sizeof remote, "0100007F:%04X", unsigned(port));
    std::ifstream table(base + "/net/tcp");
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, peer, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> peer >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        const bool established = state == "01";
        if (established && peer == remote && std::find(sockets.begin(), sockets.end(), inode) != sockets.end())
            return true;
    }
    return false;
}

// scripts/run.sh running, its lines read as they come.
class RunScript
{
public:
    explicit RunScript(const std::vector<std::string>& command) : m_script(command, false, true)
    {
        m_reader = std::thread([this] {
            std::string line;
            while (!m_ended) {
                if (m_script.readLine(&line, 100)) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_lines.push_back(line);
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the output may have ended
                }
            }
        });
    }
    ~RunScript() { finish(); }
    RunScript(const RunScript&) = delete;
    RunScript& operator=(const RunScript&) = delete;

    pid_t pid() const { return m_script.pid(); }
    // The lines from `from` on.
    std::vector<std::string> lines(std::size_t from = 0) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::vector<std::string>(m_lines.begin() + long(std::min(from, m_lines.size())), m_lines.end());
    }
    std::string text(std::size_t from = 0) const
    {
        std::string all;
        for (const std::string& line : lines(from))
            all += line + "\n";
        return all;
    }
    // The first match of `pattern` among the lines (its groups), waiting up to limitMs.
    bool waitFor(const std::string& pattern, int limitMs, std::smatch* match = nullptr) const
    {
        const std::regex shape(pattern);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(limitMs));
        do {
            for (const std::string& line : lines()) {
                std::smatch found;
                if (std::regex_match(line, found, shape)) {
                    if (match)
                        *match = found;
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }
    // The script's exit status once it ended (-1: not within limitMs, or by a signal).
    int finish(int limitMs = 0)
    {
        if (m_status == kRunning && m_script.started())
            m_status = m_script.wait(limitMs);
        m_ended = true;
        if (m_reader.joinable())
            m_reader.join();
        // what the output held at the end
        std::string line;
        while (m_script.readLine(&line, 100)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(line);
        }
        return m_status;
    }

private:
    static constexpr int kRunning = -2;
    ChildProcess m_script;
    std::thread m_reader;
    std::atomic<bool> m_ended{false};
    int m_status = kRunning;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

std::string fileText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void screenshot(const std::string& name)
{
    const QByteArray folder = qgetenv("KM_SCREENSHOT_DIR");
    if (folder.isEmpty() || !QDir().mkpath(QString::fromLocal8Bit(folder)))
        return;
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
        QString::fromLocal8Bit(folder) + QStringLiteral("/RunScriptWithTheWindowConnected_%1.png")
                                             .arg(QString::fromStdString(name))));
}

class RunScriptWithTheWindowConnected : public ::testing::TestWithParam<RunEndCase>
{
protected:
    void TearDown() override
    {
        // a failed step leaves nothing behind either
        for (const ProcessEntry& process : m_started) {
            if (stillRuns(process))
                kill(process.pid, SIGKILL);
        }
    }
    std::vector<ProcessEntry> m_started;
};

TEST_P(RunScriptWithTheWindowConnected, TheWindowConnectsAndTheEndLeavesNothingRunning)
{
    const RunEndCase& row = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string root = folder.filePath("board").toStdString();
    const std::string runFolder = folder.filePath("run").toStdString();
    ASSERT_FALSE(qgetenv("DISPLAY").isEmpty()) << "the test runs on a display";
    // a user's environment on the display (the window on the desktop's
    // accessibility bus), developer output off, free ports, no login
    // session's runtime folder (as for root on a bare display)
    RunScript script({"/usr/bin/env", "-u", "KM09_VERBOSE", "-u", "XDG_RUNTIME_DIR", "KM_BUILD_DIR=" KM_BUILD_DIR_PATH,
                      "KM09_BOARD_ROOT=" + root, "KM09_RUN_DIR=" + runFolder, "KM09_SERVICE_PORT=0",
                      "KM09_CUSTOMER_PORT=0", "KM09_SDO_TIMEOUT_MS=" + std::to_string(scaledMs(2000)),
                      "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", "QT_ACCESSIBILITY=1", KM_SOURCE_DIR "/scripts/run.sh"});
    ASSERT_GT(script.pid(), 0);

    // the window gets the port the firmware bound
    std::smatch bound;
    ASSERT_TRUE(script.waitFor("CEthernetServiceHandler: listening on port ([0-9]+)", kWindowRunStartLimitMs, &bound))
        << script.text();
    const int port = std::stoi(bound[1]);
    ASSERT_GT(port, 0);
    std::smatch started;
    ASSERT_TRUE(script.waitFor("run\\.sh: Pulsaro_Vuvud started in (.+) \\(connection: 127\\.0\\.0\\.1:([0-9]+), press "
                               "Connect\\)",
                               kWindowRunStartLimitMs, &started))
        << script.text();
    EXPECT_EQ(started[1], runFolder);
    EXPECT_EQ(std::stoi(started[2]), port) << script.text();
    const std::string settings = fileText(runFolder + "/state.ini");
    EXPECT_NE(settings.find("--Port=" + std::to_string(port) + "\n"), std::string::npos) << settings;
    ASSERT_TRUE(script.waitFor("CQR77Application: system ready", kWindowRunStartLimitMs)) << script.text();

    // what the script started: the CAN line's hub and slaves, the copy of
    // the firmware's output, the window and the firmware
    m_started = descendantsOf(script.pid());
    std::map<std::string, pid_t> byName;
    for (const ProcessEntry& process : m_started)
        byName[process.name] = process.pid;
    for (const char* name : {"canline-hub", "canopen-slave-s", "Pulsaro_Vuvud", "ctrl_generator"})
        ASSERT_EQ(byName.count(name), 1u) << name << " is not running\n" << script.text();

    // Connect pressed as a user does, and the window connected
    ChildProcess connector({"/usr/bin/python3", KM_CONNECT_WINDOW, std::to_string(byName["Pulsaro_Vuvud"]), "127.0.0.1",
                          std::to_string(scaledMs(kWindowRunConnectLimitS * 1000) / 1000)},
                         false, true);
    std::string said;
    std::string line;
    while (connector.readLine(&line, int(scaledMs(4 * kWindowRunConnectLimitS * 1000))))
        said += line + "\n";
    EXPECT_EQ(connector.wait(10000), 0) << said << script.text();
    EXPECT_NE(said.find("connected: "), std::string::npos) << said;
    EXPECT_TRUE(std::regex_search(said, std::regex("\nSystem status, [^\n]+\n"))) << said;
    EXPECT_TRUE(connectedTo(byName["Pulsaro_Vuvud"], port))
        << "the window holds no connection to the service port " << port;
    screenshot(std::string(row.name) + "_connected");

    const std::size_t before = script.lines().size();
    // nothing of Qt's own before the window's message handler is in place
    // (such as its complaint about a missing runtime folder)
    for (const std::string& printed : script.lines())
        EXPECT_FALSE(std::regex_search(printed, std::regex("^Q[A-Za-z]+: "))) << "\"" << printed << "\"";
    switch (row.end) {
    case RunEnd::CtrlC:
        kill(script.pid(), SIGINT); // the terminal's Ctrl-C reaches the script's process group alone
        break;
    case RunEnd::FirmwareKilled:
        kill(byName["ctrl_generator"], SIGKILL);
        break;
    case RunEnd::FirmwareTerminated:
        kill(byName["ctrl_generator"], SIGTERM);
        break;
    }
    const int status = script.finish(kWindowRunEndLimitMs);
    const std::string end = script.text(before);
    EXPECT_EQ(status, row.status) << end;

    // the end in the terminal: the script's one line on a firmware that
    // ended by itself, and nothing else but the row's other lines (no
    // lost-link warning of the window after a Ctrl-C, no note of bash's on
    // a job, nothing of the window's own end)
    char lastWord[512] = {};
    if (row.lastWord)
        std::snprintf(lastWord, sizeof lastWord, kRunEndLastWord, row.lastWord);
    int lastWords = 0;
    for (const std::string& printed : script.lines(before)) {
        std::smatch found;
        if (row.lastWord && std::regex_match(printed, found, std::regex(lastWord))) {
            ++lastWords;
            EXPECT_EQ(found[1], root + "/sim/ctrl_generator.log");
            EXPECT_NE(fileText(found[1]).find("CQR77Application: system ready"), std::string::npos)
                << "the log holds no output of the firmware";
        } else {
            EXPECT_TRUE(std::regex_match(printed, std::regex(row.others))) << "\"" << printed << "\"\n" << end;
        }
    }
    EXPECT_EQ(lastWords, row.lastWord ? 1 : 0) << end;

    // nothing the script started runs on
    for (const ProcessEntry& process : m_started)
        EXPECT_FALSE(stillRuns(process)) << process.name << " (" << process.pid << ") runs on\n" << end;
}

INSTANTIATE_TEST_SUITE_P(Ends, RunScriptWithTheWindowConnected, ::testing::ValuesIn(kRunEnds),
                         [](const ::testing::TestParamInfo<RunEndCase>& info) { return std::string(info.param.name); });

} // namespace
