/*
 * Carries out open, read, write, seek, size and close on the operating-system descriptor kept in a
 * record's fd. An open stores the descriptor there, the other calls use it, and the close puts -1
 * back. Failures are reported under the caller's name and answered with a negative value, except
 * that a write reports how far it got.
 */
#include "adapter/files/FileDeviceIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "adapter/core/AdapterPrint.h"
#include "adapter/files/CFile.h"
#include "sim/SimBoard.h"

// The record's fd is written only on success, so a caller that set it to -1 beforehand can clean
// up after a failure without closing anything.
int fileDeviceOpen(const char* who, FileOp* record, const char* address) {
    char path[kFileAddressPartMax + 1];
    int flags = 0;
    int mode = 0;
    if (CFile_parseAddress(who, address, path, &flags, &mode) != 0) {
        return kAdapterError;
    }
    std::string host = simBoardPath(path);
    int osFd = ::open(host.c_str(), simBoardOpenFlags(flags) | O_CLOEXEC, static_cast<mode_t>(mode));
    if (osFd < 0) {
        // A file that is not there (yet) is the caller's to judge: a recipe
        // or segment never written is no fault. Anything else, and a file
        // that could not be made, is said once, with the file.
        const int error = errno;
        if (error != ENOENT || (flags & O_CREAT) != 0) {
            adapterPrint("%s: Error: open(%s) failed: %s\n", who, path, std::strerror(error));
        }
        return kAdapterError;
    }
    record->fd = osFd;
    return 0;
}

int fileDeviceRead(const char* who, FileOp* record, void* buffer, int size) {
    if (size < 0) {
        return kAdapterError;
    }
    ssize_t result;
    // A signal that arrives before any data is no failure, so the read is repeated. A result of 0
    // is the end of the file and is passed on without a message.
    do {
        result = ::read(record->fd, buffer, static_cast<std::size_t>(size));
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        adapterPrint("%s: Error: read failed\n", who);
    }
    return static_cast<int>(result);
}

int fileDeviceWrite(const char* who, FileOp* record, const void* data, int length) {
    if (record->fd == -1) {
        adapterPrint("%s: Error no fileFd\n", who);
        return kAdapterError;
    }
    const char* bytes = static_cast<const char*>(data);
    int written = 0;
    // One write may take only part of the data. With 100 bytes of which 60 are taken, the next
    // turn offers the 40 from offset 60; if that fails, the answer is 60, so callers must compare
    // the result with the length.
    while (written < length) {
        ssize_t result = ::write(record->fd, bytes + written, static_cast<std::size_t>(length - written));
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0) {
            adapterPrint("%s: Error: write failed\n", who);
            break;
        }
        written += static_cast<int>(result);
    }
    return written;
}

int fileDeviceLseek(const char* who, FileOp* record, int offset, int whence) {
    off_t position = ::lseek(record->fd, offset, whence);
    if (position < 0) {
        adapterPrint("%s: Error: lseek failed\n", who);
        return kAdapterError;
    }
    return static_cast<int>(position);
}

int fileDeviceGetSize(const char* who, FileOp* record) {
    struct stat info {};
    if (fstat(record->fd, &info) != 0) {
        adapterPrint("%s: Error: fstat() failed\n", who);
        return kAdapterError;
    }
    return static_cast<int>(info.st_size);
}

void fileDeviceCloseFile(const char* who, FileOp* record) {
    if (record != nullptr && record->fd >= 0) {
        if (::close(record->fd) != 0) {
            adapterPrint("%s: Error: close failed\n", who);
        }
        // Reset even after a failed close, because Linux has released the number by then and a
        // second close could hit a file opened since. It also makes a repeated call do nothing.
        record->fd = -1;
    }
}
