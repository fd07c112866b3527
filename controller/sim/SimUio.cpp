#include "sim/SimUio.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <vector>

#include "sim/SimBoard.h"
#include "base/WriteNoSigpipe.h"

namespace fs = std::filesystem;

namespace {

std::mutex g_uioMutex;  // orders the models' file updates and interrupts

// The programs of one board (the line hub, the slave simulator, the
// firmware) each make the board's devices when they start: a lock file
// beside the device folder (not in it: drivers scan the folder) orders
// their look-ups and additions, so that one never removes the files of a
// device another is still writing. Without the lock file it goes on alone.
class BoardDevicesLock {
public:
    BoardDevicesLock() {
        const std::string path = simBoardPath(kSimUioClassDir) + ".lock";
        std::error_code ec;
        fs::create_directories(fs::path(path).parent_path(), ec);
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~BoardDevicesLock() {
        if (fd_ >= 0) {
            close(fd_);  // ends the lock
        }
    }
    BoardDevicesLock(const BoardDevicesLock&) = delete;
    BoardDevicesLock& operator=(const BoardDevicesLock&) = delete;

private:
    int fd_ = -1;
};

std::string deviceDir(int number) { return simBoardPath(kSimUioClassDir) + "/uio" + std::to_string(number); }
std::string deviceFile(int number) { return simBoardPath("/dev/uio" + std::to_string(number)); }

bool simUioWriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// Replaces the file's text as a whole: a driver that reads the file while
// the model counts an interrupt (sysfs gives it the old or the new count,
// never a part) finds the old text or the new one, not the empty file that
// a rewrite in place leaves between its truncation and its write.
bool simUioReplaceText(const std::string& path, const std::string& text) {
    const std::string next = path + ".next";
    if (!simUioWriteText(next, text)) {
        unlink(next.c_str());
        return false;
    }
    if (rename(next.c_str(), path.c_str()) != 0) {
        unlink(next.c_str());
        return false;
    }
    return true;
}

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Device numbers in directory order (as a driver scans them).
std::vector<int> deviceNumbers() {
    std::vector<int> numbers;
    std::string dir = simBoardPath(kSimUioClassDir);
    dirent** entries = nullptr;
    int count = scandir(dir.c_str(), &entries, nullptr, alphasort);
    for (int i = 0; i < count; ++i) {
        const char* name = entries[i]->d_name;
        char* end = nullptr;
        if (std::strncmp(name, "uio", 3) == 0 && name[3] != '\0') {
            long number = std::strtol(name + 3, &end, 10);
            if (*end == '\0' && number >= 0) {
                numbers.push_back(static_cast<int>(number));
            }
        }
        std::free(entries[i]);
    }
    std::free(entries);
    return numbers;
}

int findLocked(const std::string& name) {
    for (int number : deviceNumbers()) {
        if (firstLine(deviceDir(number) + "/name") == name) {
            return number;
        }
    }
    return -1;
}

// The device's files are all there: its name and its FIFO (written last).
bool presentLocked(const std::string& name, int number) {
    struct stat fifo {};
    return firstLine(deviceDir(number) + "/name") == name && stat(deviceFile(number).c_str(), &fifo) == 0 &&
           S_ISFIFO(fifo.st_mode);
}

int addLocked(const std::string& name, int number, const std::string& version, const SimUioMap* maps, int mapCount) {
    if (number < 0) {
        std::vector<int> used = deviceNumbers();
        number = 0;
        while (std::find(used.begin(), used.end(), number) != used.end()) {
            ++number;
        }
    }
    std::error_code ec;
    std::string dir = deviceDir(number);
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    bool ok = !ec && simUioWriteText(dir + "/name", name + "\n") && simUioWriteText(dir + "/version", version + "\n") &&
              simUioWriteText(dir + "/event", "0\n");
    for (int k = 0; ok && maps != nullptr && k < mapCount; ++k) {
        std::string mapDir = dir + "/maps/map" + std::to_string(k);
        fs::create_directories(mapDir, ec);
        char text[32];
        std::snprintf(text, sizeof text, "0x%08lx\n", maps[k].address);
        ok = !ec && simUioWriteText(mapDir + "/addr", text);
        std::snprintf(text, sizeof text, "0x%08lx\n", maps[k].size);
        ok = ok && simUioWriteText(mapDir + "/size", text);
    }
    std::string fifo = deviceFile(number);
    struct stat existing {};
    if (lstat(fifo.c_str(), &existing) == 0 && !S_ISFIFO(existing.st_mode)) {
        unlink(fifo.c_str());
    }
    if (mkfifo(fifo.c_str(), 0666) != 0 && errno != EEXIST) {
        ok = false;
    }
    if (!ok) {
        std::printf("simUioAddDevice: Error: cannot create the files of uio%d\n", number);
        return -1;
    }
    return number;
}

int raiseLocked(int number) {
    std::string eventPath = deviceDir(number) + "/event";
    unsigned long count = 0;
    {
        std::ifstream in(eventPath);
        if (!in.is_open()) {
            return -1;
        }
        in >> count;  // an unreadable count starts again from 0
    }
    ++count;
    simUioReplaceText(eventPath, std::to_string(count) + "\n");

    int fifo = open(deviceFile(number).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fifo < 0) {
        return errno == ENXIO ? 0 : -1;  // ENXIO: no driver holds it open
    }
    int waiting = 0;
    int result = 1;
    if (ioctl(fifo, FIONREAD, &waiting) != 0) {
        result = -1;
    } else if (waiting == 0) {
        std::uint32_t value = static_cast<std::uint32_t>(count);  // the kernel hands it over in host order
        if (writeNoSigpipe(fifo, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) {
            result = -1;
        }
    }
    close(fifo);
    return result;
}

}  // namespace

int simUioAddDevice(const std::string& name, int number, const std::string& version, const SimUioMap* maps,
                    int mapCount) {
    std::lock_guard<std::mutex> lock(g_uioMutex);
    BoardDevicesLock board;
    return addLocked(name, number, version, maps, mapCount);
}

int simUioFindOrAddDevice(const std::string& name, int number, const std::string& version, const SimUioMap* maps,
                          int mapCount) {
    std::lock_guard<std::mutex> lock(g_uioMutex);
    BoardDevicesLock board;
    const int found = findLocked(name);
    if (found >= 0 && presentLocked(name, found)) {
        return found;
    }
    return addLocked(name, found >= 0 ? found : number, version, maps, mapCount);
}

void simUioRemoveDevice(int number) {
    std::lock_guard<std::mutex> lock(g_uioMutex);
    std::error_code ec;
    fs::remove_all(deviceDir(number), ec);
    unlink(deviceFile(number).c_str());
}

int simUioFind(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_uioMutex);
    return findLocked(name);
}

int simUioRaise(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_uioMutex);
    int number = findLocked(name);
    return number < 0 ? -1 : raiseLocked(number);
}

int simUioRaiseNumber(int number) {
    std::lock_guard<std::mutex> lock(g_uioMutex);
    return raiseLocked(number);
}

unsigned long simUioEventCount(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_uioMutex);
    int number = findLocked(name);
    if (number < 0) {
        return 0;
    }
    return std::strtoul(firstLine(deviceDir(number) + "/event").c_str(), nullptr, 10);
}

void simUioPrepare(void) {
    std::lock_guard<std::mutex> lock(g_uioMutex);
    BoardDevicesLock board;
    std::error_code ec;
    fs::create_directories(simBoardPath(kSimUioClassDir), ec);
    const struct {
        const char* name;
        int number;
    } defaults[] = {{kSimUioPowerFailName, kSimUioPowerFailNumber}, {kSimUioJumpyName, kSimUioJumpyNumber}};
    for (const auto& device : defaults) {
        if (!presentLocked(device.name, device.number)) {
            addLocked(device.name, device.number, "1.0", nullptr, 0);
        }
    }
}
