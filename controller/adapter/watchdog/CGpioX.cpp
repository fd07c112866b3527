/*
 * Drives a GPIO line through its sysfs files. Open checks an address such as "207:in\n", exports
 * the line afresh, writes its direction and opens its value file through a CDFile. It then enters
 * the functions below in the table's FileOp record of that descriptor, with the object as their
 * instance. Close depends on the address stored by open, because it takes the line number to
 * unexport from there. An object has one address and one CDFile, so it serves one line at a time.
 */
#include "adapter/watchdog/CGpioX.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "adapter/core/AdapterPrint.h"
#include "framework/FrameworkMemory.h"
#include "sim/SimBoard.h"

namespace {

const char kGpioFolder[] = "/sys/class/gpio";
const char kExportPath[] = "/sys/class/gpio/export";
const char kUnexportPath[] = "/sys/class/gpio/unexport";

// The direction texts of an address (behind the number and its ":") and
// what each writes into the line's direction file.
struct GpioDirection {
    // Includes the final newline, since the whole rest of the address is compared: "in" without it
    // does not match.
    const char* addressText;
    const char* fileText;
};
const GpioDirection kDirections[] = {
    {"in\n", "in"},
    {"out:low\n", "low"},
    {"out:high\n", "high"},
};

// Messages of one sysfs file write.
struct SysfsMessages {
    // Each text is a print format with a single %s, which takes the name of the calling function.
    const char* open;
    const char* write;
    const char* close;
};

// Minus errno of the failed call; -EIO when the call left no errno (a
// short write), so that a failure never looks like a descriptor.
int minusErrno() { return errno > 0 ? -errno : -EIO; }

// Any stat failure counts as absent, not just a missing file. The path passes through simBoardPath
// as in writeSysfs, so both look at the same file.
bool boardPathExists(const std::string& boardPath) {
    struct stat info {};
    return ::stat(simBoardPath(boardPath).c_str(), &info) == 0;
}

// Writes text into a sysfs file as one write. 0, or minus errno after the
// message of the failing step; a failed close is an error when closeFails.
int writeSysfs(const std::string& boardPath, int flags, const std::string& text, const SysfsMessages& messages,
               const char* who, bool closeFails) {
    // Without O_TRUNC a plain file would keep the tail of a longer text: "in" over "high" would
    // leave "ingh". There is no O_CREAT, so a missing file is an error.
    int osFd = ::open(simBoardPath(boardPath).c_str(), flags | O_TRUNC | O_CLOEXEC);
    if (osFd < 0) {
        // Taken before the print, which may change errno.
        int result = minusErrno();
        adapterPrint(messages.open, who);
        return result;
    }
    // A short write sets no errno. Clearing it first keeps an old value from being reported, and
    // minusErrno then answers -EIO.
    errno = 0;
    ssize_t written = ::write(osFd, text.data(), text.size());
    if (written != static_cast<ssize_t>(text.size())) {
        int result = minusErrno();
        adapterPrint(messages.write, who);
        ::close(osFd);
        return result;
    }
    if (::close(osFd) != 0) {
        int result = minusErrno();
        adapterPrint(messages.close, who);
        if (closeFails) {
            return result;
        }
    }
    return 0;
}

// Compares the whole text, so anything behind a known direction makes it unknown. The result
// points into the constant table and is not to be freed.
const GpioDirection* directionOf(const char* text) {
    for (const GpioDirection& direction : kDirections) {
        if (std::strcmp(text, direction.addressText) == 0) {
            return &direction;
        }
    }
    return nullptr;
}

// The number becomes part of a path and of the export text, so only digits pass; a sign, blank or
// slash is refused. An address like ":in\n" yields an empty number and fails here too.
bool isLineNumber(const std::string& number) {
    if (number.empty()) {
        return false;
    }
    for (char c : number) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// "207" and "value" give "/sys/class/gpio/gpio207/value".
std::string linePath(const std::string& number, const char* attribute) {
    return std::string(kGpioFolder) + "/gpio" + number + "/" + attribute;
}

// The line number of the stored address (empty when it has none).
std::string storedNumber(const CGpioX* me) {
    const char* colon = std::strchr(me->address, ':');
    return colon == nullptr ? std::string() : std::string(me->address, static_cast<std::size_t>(colon - me->address));
}

// Fills the afterSetCallback slot with a function that does nothing, as a line needs no step after
// a callback is set.
void noAfterSetCallback(void* /*instance*/, FileOp* /*record*/) {}

}  // namespace

CGpioX* CGpioX_Create(Cfd* table) {
    auto* me = static_cast<CGpioX*>(frameworkAlloc(sizeof(CGpioX)));
    if (me == nullptr) {
        return nullptr;
    }
    me->itsCfd = table;
    me->itsCDFile = CDFile_Create(table);
    // The object is returned even without a CDFile; open, read, write and close each check for it
    // and answer kAdapterError.
    if (me->itsCDFile == nullptr) {
        adapterPrint("%s: Error: CDFile_Create() failed\n", "Init");
    }
    return me;
}

void CGpioX_Destroy(CGpioX* me) {
    if (me == nullptr) {
        return;
    }
    if (me->itsCDFile != nullptr) {
        CDFile_destroyMe(me->itsCDFile, CDFile_getFd(me->itsCDFile));
        me->itsCDFile = nullptr;
    }
    frameworkFree(me);
}

CDFile* CGpioX_getItsCDFile(const CGpioX* me) { return me == nullptr ? nullptr : me->itsCDFile; }

// Length of the text before the first colon, 3 for "207:out:low\n". A leading colon gives 0, which
// is no error here; null or no colon gives -1.
int CGpioX_getGpioAddrLength(const char* address) {
    const char* colon = address == nullptr ? nullptr : std::strchr(address, ':');
    if (colon == nullptr) {
        adapterPrint("%s: Error: parsing of addr failed (no :)\n", "CGpioX_getGpioAddrLength");
        return -1;
    }
    return static_cast<int>(colon - address);
}

// Length up to the second colon, so number and first direction word together: 7 for
// "207:out:low\n". "207:in\n" has no second colon and gives -1 with a message.
int CGpioX_getGpioAddrDirectionLength(const char* address) {
    const char* first = address == nullptr ? nullptr : std::strchr(address, ':');
    const char* second = first == nullptr ? nullptr : std::strchr(first + 1, ':');
    if (second == nullptr) {
        adapterPrint("%s: Error: parsing of AddrDirection failed (no :)\n", "CGpioX_getGpioAddrDirectionLength");
        return -1;
    }
    return static_cast<int>(second - address);
}

AdapterFd CGpioX_open(CGpioX* me, const char* address, int callbackFlag) {
    const char* who = "CGpioX_open";
    // Refused rather than cut short: the buffer must also hold the terminating zero.
    if (address == nullptr || std::strlen(address) >= sizeof me->address) {
        adapterPrint("%s: Error: wrong addrstr:<%s>\n", who, address == nullptr ? "" : address);
        return kAdapterError;
    }
    // Kept because CGpioX_close needs the number later, when the caller's text may be gone.
    std::strncpy(me->address, address, sizeof me->address - 1);
    me->address[sizeof me->address - 1] = '\0';
    CDFile* file = CGpioX_getItsCDFile(me);
    if (file == nullptr) {
        adapterPrint("%s: Error: CGpioX_getItsCDFile() failed\n", who);
        return kAdapterError;
    }
    int numberLength = CGpioX_getGpioAddrLength(me->address);
    if (numberLength < 0) {
        return kAdapterError;
    }
    std::string number(me->address, static_cast<std::size_t>(numberLength));
    if (!isLineNumber(number)) {
        adapterPrint("%s: Error: wrong addrstr:<%s>\n", who, me->address);
        return kAdapterError;
    }
    // the direction is checked before any file is touched
    const char* directionText = me->address + numberLength + 1;
    // For "207:out:low\n" the text behind the first colon is "out:low\n", which selects the file
    // text "low".
    const GpioDirection* direction = directionOf(directionText);
    if (direction == nullptr) {
        adapterPrint("%s: Error: wrong addrstr:<%s>\n", who, directionText);
        return kAdapterError;
    }

    const std::string directionPath = linePath(number, "direction");
    // The direction file exists only while the line is exported. sysfs refuses to export a line
    // twice, so an exported one is released first.
    bool wasExported = boardPathExists(directionPath);
    if (wasExported) {
        int result = writeSysfs(kUnexportPath, O_WRONLY, number + "\n",
                                SysfsMessages{"%s: Error: open() unmap_gpio failed\n",
                                              "%s: Error: write unexport failed\n",
                                              "%s: Warning: close() unmap_gpio failed\n"},
                                who, true);
        // Failed file steps answer minus errno, address errors kAdapterError; callers have to test
        // for a negative result, not for one value.
        if (result != 0) {
            return result;
        }
    }
    // Both forms name the same line, as the kernel accepts a number with or without a final
    // newline.
    int result = writeSysfs(kExportPath, O_WRONLY, wasExported ? number + "\n" : number,
                            SysfsMessages{"%s: Error: open() export failed\n", "%s: Error: write export failed\n",
                                          "%s: Warning: close() map_gpio failed\n"},
                            who, true);
    if (result != 0) {
        return result;
    }
    // A successful write to the export file is not taken as proof: the line's own folder must have
    // appeared before its files are used.
    if (!boardPathExists(directionPath)) {
        adapterPrint("%s: Error: can not map gpio%s\n", who, number.c_str());
        return kAdapterError;
    }
    // "low" and "high" make the line an output and set its level in the same step, so it never
    // drives the opposite level in between.
    result = writeSysfs(directionPath, O_RDWR, direction->fileText,
                        SysfsMessages{"%s: Error: open() direction failed\n", "%s: Error: write direction failed\n",
                                      "%s: Warning: close() direction failed\n"},
                        who, true);
    if (result != 0) {
        return result;
    }

    // Opened for reading and writing whatever the direction, so inputs and outputs share the same
    // path from here on.
    AdapterFd fd = CDFile_open(file, linePath(number, "value").c_str(), O_RDWR, callbackFlag);
    if (fd < 0) {
        adapterPrint("%s: Error: CDFile_open() failed\n", who);
        return fd;
    }
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", who);
        return fd;
    }
    // Read, write, lseek and close cast this pointer back to CGpioX, so it has to be set together
    // with their slots.
    op->instance = me;
    op->write = CGpioX_write;
    op->read = CGpioX_read;
    op->close = CGpioX_close;
    op->afterSetCallback = noAfterSetCallback;
    op->lseek = CGpioX_lseek;
    // A line offers neither a size nor an ioctl, so these slots are null.
    op->getSize = nullptr;
    op->ioctl = nullptr;
    return fd;
}

int CGpioX_read(void* instance, AdapterFd fd, void* buffer, int length) {
    auto* me = static_cast<CGpioX*>(instance);
    CDFile* file = CGpioX_getItsCDFile(me);
    if (file == nullptr) {
        adapterPrint("%s: Error: CGpioX_getItsCDFile() failed\n", "CGpioX_read");
        return kAdapterError;
    }
    if (fd < 0) {
        adapterPrint("%s: Error: wrong fd has been given\n", "CGpioX_read");
        return kAdapterError;
    }
    // The record is looked up only to confirm that the table knows fd; the reading itself is left
    // to CDFile_read, whose result is passed on.
    if (Cfd_getFileOp(me->itsCfd, fd) == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CGpioX_read");
        return kAdapterError;
    }
    return CDFile_read(file, fd, buffer, length);
}

int CGpioX_write(void* instance, AdapterFd fd, const void* data, int length) {
    auto* me = static_cast<CGpioX*>(instance);
    CDFile* file = CGpioX_getItsCDFile(me);
    if (file == nullptr) {
        adapterPrint("%s: Error: CGpioX_getItsCDFile() failed\n", "CGpioX_write");
        return kAdapterError;
    }
    if (fd < 0) {
        adapterPrint("%s: Error: wrong fd has been given\n", "CGpioX_write");
        return kAdapterError;
    }
    // Exactly one character is taken, so "1\n" with length 2 is refused.
    if (length != 1) {
        adapterPrint("%s: Error: given length is wrong (not 1)\n", "CGpioX_write");
        return kAdapterError;
    }
    const char* value = static_cast<const char*>(data);
    // The level is the character '0' or '1'; a byte of value 0 or 1 is refused.
    if (value == nullptr || (value[0] != '0' && value[0] != '1')) {
        adapterPrint("%s: Error: given value is wrong\n", "CGpioX_write");
        return kAdapterError;
    }
    // the attribute takes a write at any offset; at the start a plain file
    // holds just the level
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    // op->fd is the operating system's descriptor, while fd is the table's. Without a record the
    // rewind is skipped and CDFile_write alone decides the result.
    if (op != nullptr && op->fd >= 0) {
        ::lseek(op->fd, 0, SEEK_SET);
    }
    int written = CDFile_write(file, fd, value, 1);
    if (written != 1) {
        adapterPrint("%s: Error: Only %i from %i written!\n", "CGpioX_write", written, 1);
    }
    // Passed on unchanged after the message, so the caller sees success only as 1.
    return written;
}

int CGpioX_lseek(void* instance, AdapterFd fd, int offset, int whence) {
    auto* me = static_cast<CGpioX*>(instance);
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CGpioX_lseek");
        return kAdapterError;
    }
    // Goes straight to the operating system's descriptor, past the CDFile; offset and whence have
    // their usual lseek meaning.
    off_t position = ::lseek(op->fd, offset, whence);
    if (position < 0) {
        adapterPrint("%s: Error: lseek failed\n", "CGpioX_lseek");
        return kAdapterError;
    }
    return static_cast<int>(position);
}

// Ignores the given descriptor and closes the one its CDFile holds. The value file is closed
// before the line is unexported; if that close fails, the function returns early and the line
// stays exported.
int CGpioX_close(void* instance, AdapterFd /*fd*/) {
    auto* me = static_cast<CGpioX*>(instance);
    const char* who = "CGpioX_close";
    CDFile* file = CGpioX_getItsCDFile(me);
    if (file == nullptr) {
        adapterPrint("%s: Error: CSpi_getItsCDFile() failed\n", who);
        return kAdapterError;
    }
    AdapterFd own = CDFile_getFd(file);
    if (Cfd_getFileOp(me->itsCfd, own) == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", who);
        return kAdapterError;
    }
    if (own < 0) {
        return kAdapterError;
    }
    if (CDFile_close(file, own) != 0) {
        adapterPrint("%s: Error: CDFile_close() failed\n", who);
        return kAdapterError;
    }
    // Here closeFails is false: a failed close of the unexport file prints its warning but still
    // counts as success, unlike in CGpioX_open.
    int result = writeSysfs(kUnexportPath, O_WRONLY, storedNumber(me) + "\n",
                            SysfsMessages{"%s: Error: open() failed\n", "%s: Error: write failed\n",
                                          "%s: Warning: close() unmap_gpio failed\n"},
                            who, false);
    // The errno value is dropped, so close answers just 0 or kAdapterError.
    return result == 0 ? 0 : kAdapterError;
}
