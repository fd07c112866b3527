/*
 * Gives the parameter storage its access to board files, the EEPROM and the clock. The open
 * functions return an adapter descriptor, which read, write, seek, size and close then take
 * together with the same adapter. Replacing, looking up and removing files go another way:
 * simBoardPath translates the board path and the host's file functions act on the result. Of the
 * two mutexes, the clock read takes its own, while the EEPROM one is left to the caller, who locks
 * before the open and unlocks after the close.
 */
#include "model/ParameterStorageIo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "adapter/core/AdapterTypes.h"
#include "adapter/AdapterIo.h"
#include "adapter/CAdapter.h"
#include "base/CDataType.h"
#include "adapter/OHardware.h"
#include "sim/SimBoard.h"

namespace {

// The clock device delivers a record of 16 bytes: the TIME96 and 4 spare bytes.
constexpr int kClockRecordSize = 16;
constexpr std::size_t kAddressSize = 320;

std::mutex gEepromMutex;
// The clock device hands out one descriptor and sets it up at every open,
// which is not safe from two threads at once: the storage's flushes and
// saves take turns.
std::mutex gClockMutex;

// "/a/b" gives "/a", "/b" gives "/" and a bare "b" gives ".", so the result can be opened as a
// folder in each case.
std::string folderOf(const std::string& hostPath) {
    std::size_t slash = hostPath.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : hostPath.substr(0, slash);
}

// Opens a descriptor just for the sync and closes it whatever the outcome. The flags let one
// function serve files and, with O_DIRECTORY, folders.
int syncHostFile(const std::string& hostPath, int flags) {
    int fd = ::open(hostPath.c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    int result = simBoardSyncFile(fd);
    ::close(fd);
    return result;
}

}  // namespace

CAdapter* parameterStorageAdapter(void) { return OHardware_getAdapter(); }

StorageHandle parameterStorageOpenFile(CAdapter* adapter, const std::string& boardPath, int flags, int mode) {
    if (adapter == nullptr) {
        return kNoStorageHandle;
    }
    char address[kAddressSize];
    int length = std::snprintf(address, sizeof address, "%s:%i:%i", boardPath.c_str(), flags, mode);
    // snprintf returns the length the whole text needs, so 320 or more means it was cut. A cut
    // address would name another file or lose its flags, so the open is refused.
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof address) {
        return kNoStorageHandle;
    }
    AdapterFd fd = CAdapter_open(adapter, kHwFile, address, nullptr, nullptr);
    return fd < 0 ? kNoStorageHandle : fd;
}

StorageHandle parameterStorageOpenEeprom(CAdapter* adapter) {
    if (adapter == nullptr) {
        return kNoStorageHandle;
    }
    AdapterFd fd = CAdapter_open(adapter, kHwEepromKM09, "", nullptr, nullptr);
    return fd < 0 ? kNoStorageHandle : fd;
}

int parameterStorageRead(CAdapter* adapter, StorageHandle handle, void* buffer, int size) {
    return adapterReadAll(adapter, handle, buffer, size);
}

int parameterStorageWrite(CAdapter* adapter, StorageHandle handle, const void* data, int length) {
    return adapterWriteAll(adapter, handle, data, length);
}

int parameterStorageSeek(CAdapter* adapter, StorageHandle handle, int offset) {
    // Landing anywhere but on the requested offset counts as a failure too.
    return CAdapter_lseek(adapter, handle, offset, SEEK_SET) == offset ? 0 : -1;
}

int parameterStorageSize(CAdapter* adapter, StorageHandle handle) {
    int size = CAdapter_getSize(adapter, handle);
    return size < 0 ? -1 : size;
}

int parameterStorageClose(CAdapter* adapter, StorageHandle handle) {
    if (handle < 0) {
        return -1;
    }
    return CAdapter_close(adapter, handle) == 0 ? 0 : -1;
}

// The mutex is not recursive: a thread that already holds it must not lock again, and the thread
// that locked must be the one to unlock. The EEPROM open does not check that it is held.
void parameterStorageLockEeprom(void) { gEepromMutex.lock(); }

void parameterStorageUnlockEeprom(void) { gEepromMutex.unlock(); }

int parameterStorageReplaceFile(const std::string& fresh, const std::string& target) {
    const std::string from = simBoardPath(fresh);
    const std::string to = simBoardPath(target);
    // The sync comes first so that the target's name never passes to a file whose data are not yet
    // committed. If it fails, the rename is not tried and the old target stays.
    if (syncHostFile(from, O_RDONLY) != 0 || ::rename(from.c_str(), to.c_str()) != 0) {
        return -1;
    }
    // The rename itself is durable once the folder is.
    syncHostFile(folderOf(to), O_RDONLY | O_DIRECTORY);
    return 0;
}

bool parameterStorageFileAbsent(const std::string& boardPath) {
    struct stat info {};
    // Only ENOENT proves absence; a refused access, for example, gives false. lstat does not
    // follow links, so a dangling link counts as present.
    return ::lstat(simBoardPath(boardPath).c_str(), &info) != 0 && errno == ENOENT;
}

int parameterStorageRemoveFile(const std::string& boardPath) {
    const std::string host = simBoardPath(boardPath);
    if (::unlink(host.c_str()) != 0 && errno != ENOENT) {
        return -1;
    }
    return 0;
}

int parameterStorageRemoveGenerations(const std::string& prefix) {
    const std::string host = simBoardPath(prefix);
    const std::string folder = folderOf(host);
    // The dot belongs to the match: for ".../set1" the start is "set1.", which takes "set1.3" but
    // neither "set10.3" nor "set1" itself.
    const std::string start = host.substr(folder.size() + 1) + ".";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return errno == ENOENT ? 0 : -1;
    }
    int result = 0;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // One file that cannot be removed does not stop the loop; the others still go and the
        // result becomes -1.
        if (name.compare(0, start.size(), start) == 0 && ::unlink((folder + "/" + name).c_str()) != 0 &&
            errno != ENOENT) {
            result = -1;
        }
    }
    ::closedir(dir);
    return result;
}

void parameterStorageSyncAll(void) { simBoardSyncAll(); }

int parameterStorageReadClock(CAdapter* adapter, std::uint8_t* time96) {
    std::memset(time96, 0, kTime96Size);
    if (adapter == nullptr) {
        return 1;
    }
    std::lock_guard<std::mutex> turn(gClockMutex);
    AdapterFd clock = CAdapter_open(adapter, kHwDate, "", nullptr, nullptr);
    if (clock < 0) {
        return 1;
    }
    std::uint8_t record[kClockRecordSize] = {};
    int got = CAdapter_read(adapter, clock, record, kClockRecordSize);
    // Closed before the length is checked, so a short read gives the descriptor back too.
    CAdapter_close(adapter, clock);
    if (got < kTime96Size) {
        return 1;
    }
    std::memcpy(time96, record, kTime96Size);
    return 0;
}
