#include "ParameterStorageIo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "CDataType.h"
#include "ParameterStorageFormat.h"

namespace {

constexpr char kProgramDir[] = "/opt/ZQ/prog";
constexpr char kEepromPath[] = "/sys/bus/i2c/devices/0-0050/eeprom";
constexpr int kEepromSize = 65536;

std::mutex gRootMutex;
std::string gRoot = "/tmp/km09-board";

std::string root() {
    std::lock_guard<std::mutex> guard(gRootMutex);
    return gRoot;
}

// Resolves "." and ".." by text so that no path climbs out of the root.
std::string normalise(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t next = path.find('/', at);
        if (next == std::string::npos) {
            next = path.size();
        }
        std::string part = path.substr(at, next - at);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = next + 1;
    }
    std::string result;
    for (const std::string& part : parts) {
        result += "/" + part;
    }
    return result.empty() ? "/" : result;
}

void makeParents(const std::string& hostPath) {
    for (std::size_t at = 1; (at = hostPath.find('/', at)) != std::string::npos; ++at) {
        ::mkdir(hostPath.substr(0, at).c_str(), 0755);
    }
}

int hostFlags(int flags) {
    int result = 0;
    switch (flags & 3) {
    case 0:
        result = O_RDONLY;
        break;
    case 1:
        result = O_WRONLY;
        break;
    default:
        result = O_RDWR;
        break;
    }
    if ((flags & 0x40) != 0) {
        result |= O_CREAT;
    }
    if ((flags & 0x200) != 0) {
        result |= O_TRUNC;
    }
    if ((flags & 0x1000) != 0) {
        result |= O_DSYNC;
    }
    return result | O_CLOEXEC;
}

int syncFolderOf(const std::string& hostPath) {
    std::size_t slash = hostPath.rfind('/');
    std::string folder = slash == 0 ? std::string("/") : hostPath.substr(0, slash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    int result = ::fsync(fd);
    ::close(fd);
    return result;
}

}  // namespace

CAdapter* parameterStorageAdapter(void) { return nullptr; }

void parameterStorageSetRoot(const std::string& dir) {
    std::lock_guard<std::mutex> guard(gRootMutex);
    gRoot = dir;
}

std::string parameterStorageHostPath(const std::string& boardPath) {
    std::string absolute = boardPath;
    if (absolute.empty() || absolute[0] != '/') {
        absolute = std::string(kProgramDir) + "/" + absolute;
    }
    return root() + normalise(absolute);
}

StorageHandle parameterStorageOpenFile(CAdapter*, const std::string& boardPath, int flags, int mode) {
    std::string host = parameterStorageHostPath(boardPath);
    if ((flags & 0x40) != 0) {
        makeParents(host);
    }
    int fd;
    do {
        fd = ::open(host.c_str(), hostFlags(flags), static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? kNoStorageHandle : fd;
}

StorageHandle parameterStorageOpenEeprom(CAdapter*) {
    std::string host = parameterStorageHostPath(kEepromPath);
    struct stat info {};
    if (::stat(host.c_str(), &info) != 0) {
        makeParents(host);
        int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            std::vector<char> erased(kEepromSize, static_cast<char>(0xFF));
            ssize_t written = ::write(fd, erased.data(), erased.size());
            ::close(fd);
            if (written != kEepromSize) {
                return kNoStorageHandle;
            }
        }
    }
    int fd = ::open(host.c_str(), O_RDWR | O_DSYNC | O_CLOEXEC);
    return fd < 0 ? kNoStorageHandle : fd;
}

int parameterStorageRead(CAdapter*, StorageHandle handle, void* buffer, int size) {
    int done = 0;
    while (done < size) {
        ssize_t result = ::read(handle, static_cast<char*>(buffer) + done, static_cast<std::size_t>(size - done));
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result < 0) {
            return -1;
        }
        if (result == 0) {
            break;
        }
        done += static_cast<int>(result);
    }
    return done;
}

int parameterStorageWrite(CAdapter*, StorageHandle handle, const void* data, int length) {
    int done = 0;
    while (done < length) {
        ssize_t result =
            ::write(handle, static_cast<const char*>(data) + done, static_cast<std::size_t>(length - done));
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0) {
            return done > 0 ? done : -1;
        }
        done += static_cast<int>(result);
    }
    return done;
}

int parameterStorageSeek(CAdapter*, StorageHandle handle, int offset) {
    return ::lseek(handle, offset, SEEK_SET) == offset ? 0 : -1;
}

int parameterStorageSize(CAdapter*, StorageHandle handle) {
    struct stat info {};
    if (::fstat(handle, &info) != 0) {
        return -1;
    }
    return static_cast<int>(info.st_size);
}

int parameterStorageClose(CAdapter*, StorageHandle handle) {
    if (handle < 0) {
        return -1;
    }
    return ::close(handle) == 0 ? 0 : -1;
}

int parameterStorageReplaceFile(const std::string& fresh, const std::string& target) {
    std::string from = parameterStorageHostPath(fresh);
    std::string to = parameterStorageHostPath(target);
    int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    int synced = ::fsync(fd);
    ::close(fd);
    if (synced != 0 || ::rename(from.c_str(), to.c_str()) != 0) {
        return -1;
    }
    syncFolderOf(to);
    return 0;
}

int parameterStorageRemoveFile(const std::string& boardPath) {
    std::string host = parameterStorageHostPath(boardPath);
    if (::unlink(host.c_str()) != 0 && errno != ENOENT) {
        return -1;
    }
    return 0;
}

int parameterStorageRemoveGenerations(const std::string& prefix) {
    std::string host = parameterStorageHostPath(prefix);
    std::size_t slash = host.rfind('/');
    std::string folder = host.substr(0, slash);
    std::string start = host.substr(slash + 1) + ".";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return errno == ENOENT ? 0 : -1;
    }
    int result = 0;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.compare(0, start.size(), start) == 0) {
            if (::unlink((folder + "/" + name).c_str()) != 0 && errno != ENOENT) {
                result = -1;
            }
        }
    }
    ::closedir(dir);
    return result;
}

void parameterStorageSyncAll(void) { ::sync(); }

int parameterStorageReadClock(CAdapter*, std::uint8_t* time96) {
    struct timeval now {};
    if (::gettimeofday(&now, nullptr) != 0) {
        return 1;
    }
    std::int64_t seconds = now.tv_sec;
    std::uint32_t microseconds = static_cast<std::uint32_t>(now.tv_usec);
    std::memcpy(time96, &seconds, sizeof seconds);
    std::memcpy(time96 + sizeof seconds, &microseconds, sizeof microseconds);
    return 0;
}
