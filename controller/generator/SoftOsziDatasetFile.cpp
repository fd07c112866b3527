/*
 * Opens, creates, fills and removes dataset files through the adapter, which takes a path and its
 * open flags as one address string. Removal goes past the adapter, straight to the host file
 * behind the board path. A new dataset is created, then given its header; the record count and
 * sample period are patched in later by seeking. The descriptor stays with the caller.
 */
#include "generator/SoftOsziDatasetFile.h"

#include <unistd.h>

#include <cstdio>

#include "adapter/CAdapter.h"
#include "sim/SimBoard.h"

namespace {

constexpr int kFileDevice = 4;
constexpr int kSeekSet = 0;

}  // namespace

int softOsziOpenExisting(CAdapter* adapter, const char* path) {
    char address[128];
    // The flags go in as decimal text: 02 | 0400000 gives "path:131074".
    std::snprintf(address, sizeof address, "%s:%i", path, kSoftOsziOpenFlags);
    return CAdapter_open(adapter, kFileDevice, address, nullptr, nullptr);
}

bool softOsziClose(CAdapter* adapter, int* fd) {
    if (*fd == kSoftOsziNoFd) {
        return false;
    }
    // The descriptor is given up whatever the close returns, so a second call finds -1 and does
    // nothing.
    const int result = CAdapter_close(adapter, *fd);
    *fd = kSoftOsziNoFd;
    return result == 0;
}

int softOsziCreate(CAdapter* adapter, const char* path, bool removeAnyEntry) {
    const int existing = softOsziOpenExisting(adapter, path);
    if (existing >= 0) {
        CAdapter_close(adapter, existing);
    }
    // The exclusive create below fails while anything is left at the path, so the old entry has to
    // go first.
    if (existing >= 0 || removeAnyEntry) {
        ::unlink(simBoardPath(path).c_str());
    }
    char address[128];
    std::snprintf(address, sizeof address, "%s:%i:%i", path, kSoftOsziCreateFlags, kSoftOsziCreateMode);
    return CAdapter_open(adapter, kFileDevice, address, nullptr, nullptr);
}

bool softOsziRemove(CAdapter* adapter, const char* path, int* fd) {
    // The caller's descriptor is closed and reset even when no file is then found and false is
    // returned.
    softOsziClose(adapter, fd);
    const int existing = softOsziOpenExisting(adapter, path);
    if (existing < 0) {
        return false;
    }
    CAdapter_close(adapter, existing);
    ::unlink(simBoardPath(path).c_str());
    return true;
}

bool softOsziWriteAll(CAdapter* adapter, int fd, const void* data, std::size_t length) {
    // A short count and a negative error both compare unequal; the rest is not retried.
    return CAdapter_write(adapter, fd, data, static_cast<int>(length)) == static_cast<int>(length);
}

bool softOsziWriteHeader(CAdapter* adapter, int fd, const std::vector<SoftOsziChannel>& channels) {
    const std::vector<std::uint8_t> block = softOsziHeader(channels);
    return softOsziWriteAll(adapter, fd, block.data(), block.size());
}

namespace {

bool writeHeaderWord(CAdapter* adapter, int fd, std::uint32_t offset, std::uint32_t value) {
    std::uint8_t word[4];
    softOsziStore32(word, value);
    // The position is left just behind the word, at 23 + 4 = 27 for the record count, so seek
    // before appending more records.
    return CAdapter_lseek(adapter, fd, static_cast<int>(offset), kSeekSet) >= 0 &&
           softOsziWriteAll(adapter, fd, word, sizeof word);
}

}  // namespace

bool softOsziWriteRecordCount(CAdapter* adapter, int fd, std::uint32_t records) {
    return writeHeaderWord(adapter, fd, kSoftOsziRecordCountOffset, records);
}

bool softOsziWriteSamplePeriod(CAdapter* adapter, int fd, std::uint32_t nanoseconds) {
    return writeHeaderWord(adapter, fd, kSoftOsziSamplePeriodOffset, nanoseconds);
}
