/*
 * Keeps one host folder as the root of the simulated board and turns board paths into host paths
 * below it. Callers mostly enter through simBoardPath, which cleans the path as text and puts the
 * root in front; the root is settled by simBoardSetRoot or, failing that, by the first path that
 * needs it. Setting a root makes the folders first and then the device models' files. The sync
 * helpers at the end stand apart from the root and obey one environment variable.
 */
#include "sim/SimBoard.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "sim/SimEeprom.h"
#include "sim/SimGpio.h"
#include "sim/SimPcf8575.h"
#include "sim/SimRtc.h"
#include "sim/SimSerial.h"
#include "sim/SimSpi.h"
#include "sim/SimUio.h"
#include "sim/SimVpc3.h"
#include "sim/SimWatchdog.h"

namespace fs = std::filesystem;

namespace {

std::mutex g_rootMutex;  // guards g_root
std::string g_root;      // absolute, without trailing slash; empty until set

// Folders every board has; the program directory's own folders included.
const char* const kBoardFolders[] = {
    "dev",
    "sys",
    "tmp",
    "mnt/usb-stick",
    "opt/ZQ/prog/param/flash",
    "opt/ZQ/prog/param/sram",
    "opt/ZQ/prog/log",
    "opt/ZQ/prog/config",
    "opt/ZQ/prog/UpdateFiles",
};

// Host pseudo-devices that act on nothing; they keep their own path.
const char* const kPassThrough[] = {"/dev/null", "/dev/zero", "/dev/random", "/dev/urandom"};

// Resolves "." and ".." of an absolute path by text; ".." never climbs above "/".
std::string normaliseAbsolute(const std::string& path) {
    // The parts work as a stack: ".." pops the last one, and empty parts from double slashes are
    // skipped. "/dev/../tmp//x/." becomes "/tmp/x", and "/" becomes an empty string, so root plus
    // result never gains a stray slash.
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        std::string part = path.substr(pos, slash - pos);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = slash + 1;
    }
    std::string result;
    for (const std::string& part : parts) {
        result += '/';
        result += part;
    }
    return result;
}

// The caller holds g_rootMutex. g_root is assigned after the last step that can fail, so a failed
// call leaves the former root in force.
int setRootLocked(const std::string& dir) {
    if (dir.empty()) {
        std::printf("simBoardSetRoot: Error: no board root given\n");
        return -1;
    }
    std::error_code ec;
    fs::path root = fs::absolute(dir, ec);
    if (ec) {
        std::printf("simBoardSetRoot: Error: bad board root %s\n", dir.c_str());
        return -1;
    }
    for (const char* folder : kBoardFolders) {
        fs::create_directories(root / folder, ec);
        if (ec) {
            std::printf("simBoardSetRoot: Error: cannot create %s: %s\n", (root / folder).c_str(),
                        ec.message().c_str());
            return -1;
        }
    }
    // The path must exist for canonical to resolve its symbolic links, hence the folders come
    // first. If it still fails, the absolute path cleaned as text is used.
    fs::path canonical = fs::canonical(root, ec);
    g_root = ec ? root.lexically_normal().string() : canonical.string();
    while (g_root.size() > 1 && g_root.back() == '/') {
        g_root.pop_back();
    }
    return 0;
}

}  // namespace

std::string simBoardDefaultRoot() {
    const char* home = std::getenv("HOME");
    std::string base;
    // An empty HOME counts as unset; otherwise the root would become "/.km09-board" on the host.
    if (home != nullptr && home[0] != '\0') {
        base = home;
    } else if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        base = pw->pw_dir;
    } else {
        base = "/tmp/km09-" + std::to_string(getuid());
    }
    return base + "/.km09-board";
}

std::string simBoardResolveRoot(int argc, char** argv) {
    const std::string option = kSimBoardRootOption;
    // The first match wins. A trailing "--root" without value returns an empty string, which
    // setRootLocked rejects, instead of falling back to the environment.
    for (int i = 1; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
        std::string arg = argv[i];
        if (arg == option) {
            return (i + 1 < argc && argv[i + 1] != nullptr) ? std::string(argv[i + 1]) : std::string();
        }
        // The comparison includes the "=", so "--root=/tmp/b" yields "/tmp/b" while "--rootless"
        // does not match.
        if (arg.compare(0, option.size() + 1, option + "=") == 0) {
            return arg.substr(option.size() + 1);
        }
    }
    const char* env = std::getenv(kSimBoardRootEnv);
    if (env != nullptr && env[0] != '\0') {
        return env;
    }
    return simBoardDefaultRoot();
}

int simBoardSetRoot(const std::string& dir) {
    {
        std::lock_guard<std::mutex> lock(g_rootMutex);
        if (setRootLocked(dir) != 0) {
            return -1;
        }
    }
    // Runs after the lock is released: simBoardRoot takes the same non-recursive mutex, so a model
    // that maps a path here would otherwise block forever.
    simBoardPrepareModels();
    return 0;
}

std::string simBoardRoot() {
    {
        std::lock_guard<std::mutex> lock(g_rootMutex);
        if (!g_root.empty()) {
            return g_root;
        }
    }
    // With no arguments the option loop is skipped and the environment or default decides. The
    // lock must be free here, because simBoardSetRoot takes it.
    simBoardSetRoot(simBoardResolveRoot(0, nullptr));
    std::lock_guard<std::mutex> lock(g_rootMutex);
    return g_root;
}

std::string simBoardPath(const std::string& boardPath) {
    if (boardPath.empty()) {
        return boardPath;
    }
    std::string absolute =
        boardPath[0] == '/' ? boardPath : std::string(kSimProgramDir) + "/" + boardPath;
    // "./log/a" becomes "/opt/ZQ/prog/./log/a", then "/opt/ZQ/prog/log/a". The device comparison
    // follows this step, so "/dev/../dev/null" passes through as well.
    std::string normal = normaliseAbsolute(absolute);
    for (const char* device : kPassThrough) {
        if (normal == device) {
            return normal;
        }
    }
    std::string result = simBoardRoot() + normal;
    // Normalising drops a trailing slash, so it is put back for callers that append a file name.
    // For "/" the result stays the bare root.
    if (boardPath.back() == '/' && !normal.empty()) {
        result += '/';
    }
    return result;
}

std::string simBoardProgramDir() { return simBoardPath(kSimProgramDir); }

int simBoardEnterProgramDir() {
    std::string dir = simBoardProgramDir();
    if (chdir(dir.c_str()) != 0) {
        std::printf("simBoardEnterProgramDir: Error: chdir %s: %s\n", dir.c_str(), std::strerror(errno));
        return -1;
    }
    return 0;
}

void simBoardPrepareModels() {
    simEepromPrepare();
    simRtcPrepare();
    simSpiPrepare();
    simUioPrepare();
    simVpc3Prepare();
    simPcf8575Prepare();
    simWatchdogPrepare();
    simGpioPrepare();
    simSerialPrepare();
}

namespace {

bool boardSyncsOff() {
    // Read at each call, so a change of the environment takes effect at once. Just the exact text
    // "0" switches the syncs off.
    const char* value = std::getenv(kSimBoardSyncEnv);
    return value != nullptr && std::strcmp(value, "0") == 0;
}

}  // namespace

int simBoardSyncFile(int fd) { return boardSyncsOff() ? 0 : ::fsync(fd); }

void simBoardSyncAll() {
    if (!boardSyncsOff()) {
        ::sync();
    }
}

int simBoardOpenFlags(int flags) { return boardSyncsOff() ? (flags & ~(O_SYNC | O_DSYNC)) : flags; }

