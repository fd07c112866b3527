// Stand-ins, each compiled only while the real service is not in the build.
#include "FakePlatform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#ifdef ERROR_IMAGE_SIM_BOARD_DECLARED
namespace {
// Guards g_root, which is set by the test and read at each path mapping.
std::mutex g_rootMutex;
std::string g_root;

// Creates each parent in turn and ignores the results, so directories that exist already do no
// harm. For "/tmp/a/b" the calls are "/", "/tmp", "/tmp/a" and, after the loop, "/tmp/a/b".
void makeDirs(const std::string& path) {
    for (std::size_t pos = 1; pos != std::string::npos; pos = path.find('/', pos + 1)) {
        mkdir(path.substr(0, pos).c_str(), 0755);
    }
    mkdir(path.c_str(), 0755);
}
}  // namespace

int simBoardSetRoot(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_rootMutex);
    g_root = dir;
    makeDirs(dir + "/opt/ZQ/prog/log");
    return 0;
}

// Relative board paths live in the program directory under the root.
std::string simBoardPath(const std::string& boardPath) {
    std::lock_guard<std::mutex> lock(g_rootMutex);
    // "./log/x" and "log/x" both end in /opt/ZQ/prog/log/x under the root, while "/etc/x" becomes
    // /etc/x under the root.
    if (boardPath.compare(0, 2, "./") == 0) {
        return g_root + "/opt/ZQ/prog/" + boardPath.substr(2);
    }
    return g_root + (boardPath.empty() || boardPath[0] != '/' ? "/opt/ZQ/prog/" : "") + boardPath;
}
#endif

#ifdef ERROR_IMAGE_ADAPTER_DECLARED
namespace {
std::mutex g_fdMutex;
std::map<int, int> g_fds;  // adapter descriptor -> host descriptor
// Only counts up, so a closed descriptor is not given out again and its later use finds no entry.
int g_nextFd = 0;

int hostFd(int fd) {
    std::lock_guard<std::mutex> lock(g_fdMutex);
    auto it = g_fds.find(fd);
    return it == g_fds.end() ? -1 : it->second;
}
}  // namespace

CAdapter* OHardware_getAdapter(void) {
    // Only its address matters, as a handle that is not null; the adapter functions below ignore
    // it.
    static int adapter;
    return reinterpret_cast<CAdapter*>(&adapter);
}

// File device: "path:flags[:mode]".
AdapterFd CAdapter_open(CAdapter* /*me*/, int hardware, const char* address, AdapterCallbackFkt /*callbackFkt*/,
                        void* /*callbackInstance*/) {
    if (hardware != kHwFile || address == nullptr) {
        return -1;
    }
    std::string text(address);
    std::size_t first = text.find(':');
    if (first == std::string::npos) {
        return -1;
    }
    // Without a mode, second is npos and the length below becomes very large, which substr cuts at
    // the end of the text. Both numbers are decimal: "log/e.bin:66:420" opens with flags 66
    // (O_RDWR and O_CREAT on Linux) and mode 0644.
    std::size_t second = text.find(':', first + 1);
    int flags = std::atoi(text.substr(first + 1, second - first - 1).c_str());
    int mode = second == std::string::npos ? 0 : std::atoi(text.substr(second + 1).c_str());
    int host = ::open(simBoardPath(text.substr(0, first)).c_str(), flags, mode);
    if (host < 0) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(g_fdMutex);
    int fd = g_nextFd++;
    g_fds[fd] = host;
    return fd;
}

int CAdapter_close(CAdapter* /*me*/, AdapterFd fd) {
    std::lock_guard<std::mutex> lock(g_fdMutex);
    // Closing the same descriptor twice gives -1 the second time, without touching a host
    // descriptor.
    auto it = g_fds.find(fd);
    if (it == g_fds.end()) {
        return -1;
    }
    ::close(it->second);
    g_fds.erase(it);
    return 0;
}

int CAdapter_read(CAdapter* /*me*/, AdapterFd fd, void* buffer, int size) {
    int host = hostFd(fd);
    return host < 0 ? -1 : static_cast<int>(::read(host, buffer, static_cast<std::size_t>(size)));
}

int CAdapter_write(CAdapter* /*me*/, AdapterFd fd, const void* data, int length) {
    int host = hostFd(fd);
    return host < 0 ? -1 : static_cast<int>(::write(host, data, static_cast<std::size_t>(length)));
}

int CAdapter_lseek(CAdapter* /*me*/, AdapterFd fd, int offset, int whence) {
    int host = hostFd(fd);
    return host < 0 ? -1 : static_cast<int>(::lseek(host, offset, whence));
}

// Uses fstat, so the read and write position stays where it was.
int CAdapter_getSize(CAdapter* /*me*/, AdapterFd fd) {
    int host = hostFd(fd);
    struct stat info {};
    if (host < 0 || fstat(host, &info) != 0) {
        return -1;
    }
    return static_cast<int>(info.st_size);
}
#endif
