/*
 * Appends bus traffic as text lines to a size-limited file and hides secret parameter values in
 * them. Switching on removes the old file, creates a new one through the adapter and remembers its
 * device and inode; each later line first compares these with what stands at the name. The adapter
 * performs open, write and close, while the checks on folder and file go straight to the host's
 * file system, so the logger keeps both a board path and a host path. The mutex covers the switch,
 * the descriptor and the whole course of a line. The formatter and the mask builder touch no
 * logger state and need no lock.
 */
#include "interfaces/CBusComLogger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "adapter/CAdapter.h"
#include "adapter/OHardware.h"
#include "adapter/files/CDate.h"
#include "base/CDataType.h"
#include "framework/FrameworkMemory.h"
#include "sim/SimBoard.h"

namespace {

const char* directionText(std::uint8_t direction) {
    switch (direction) {
    case BUS_LOG_IN:
        return "in : ";
    case BUS_LOG_OUT:
        return "out: ";
    case BUS_LOG_DATA_ON_BUS:
        return "data on bus: ";
    default:
        return "unknown direction: ";
    }
}

// The private folder: created with mode 0700 when missing; refused when it
// is no folder (a link included), belongs to someone else or is open to
// group or others.
bool privateFolderReady() {
    const std::string host = simBoardPath(kBusLogFolder);
    // EEXIST is let through because a folder from an earlier run is normal; the tests below then
    // decide whether it is acceptable.
    if (::mkdir(host.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info;
    // lstat looks at the name itself, so a link to a folder fails S_ISDIR. The mask 077 covers the
    // group and other bits: mode 0750 leaves 050 and is refused, 0700 leaves 0.
    if (::lstat(host.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0) {
        return false;
    }
    return true;
}

// Builds the open address for the file device as path, flags and mode joined by colons. Both
// numbers are printed in decimal, so mode 0600 appears as 384.
std::string address(const char* path, int flags, int mode) {
    char text[320];
    std::snprintf(text, sizeof text, "%s:%i:%i", path, flags, mode);
    return text;
}

// The open log file's identity (device and inode): true when known.
bool identify(CBusComLogger* me) {
    // me->fd is the adapter's descriptor, not one of the host; fstat needs the host descriptor
    // kept in the FileOp. Asking the open file instead of its name ties the identity to the file
    // really opened.
    FileOp* op = Cfd_getFileOp(CAdapter_getItsCfd(me->itsAdapter), me->fd);
    struct stat info;
    if (op == nullptr || op->fd < 0 || ::fstat(op->fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    me->fileDevice = static_cast<std::uint64_t>(info.st_dev);
    me->fileInode = static_cast<std::uint64_t>(info.st_ino);
    return true;
}

// True when the file at the name is still the one this logger created (not
// removed, not replaced, no link); its size in *size.
bool stillOurs(const CBusComLogger* me, std::uint32_t* size) {
    struct stat info;
    // Device and inode are compared together, since an inode number is unique only within its
    // device. The size comes from the same lstat and is capped at UINT32_MAX, so a huge file
    // cannot wrap round to a small size and pass the limit test.
    if (me->hostPath == nullptr || ::lstat(me->hostPath, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_dev) != me->fileDevice ||
        static_cast<std::uint64_t>(info.st_ino) != me->fileInode) {
        return false;
    }
    *size = info.st_size > static_cast<off_t>(UINT32_MAX) ? UINT32_MAX : static_cast<std::uint32_t>(info.st_size);
    return true;
}

// Runs with the mutex held. Setting fd to -1 makes a repeated call harmless, which the stop after
// a full file and the final cleanup rely on.
void closeFile(CBusComLogger* me) {
    if (me->fd >= 0 && me->itsAdapter != nullptr) {
        CAdapter_close(me->itsAdapter, me->fd);
    }
    me->fd = -1;
}

// Translates the board path once and keeps the result until cleanup. False means no memory; the
// pointer is then still null, so the next switch-on tries again.
bool hostPathReady(CBusComLogger* me) {
    if (me->hostPath != nullptr) {
        return true;
    }
    const std::string host = simBoardPath(me->filePath);
    me->hostPath = static_cast<char*>(frameworkAlloc(host.size() + 1));
    if (me->hostPath == nullptr) {
        return false;
    }
    std::memcpy(me->hostPath, host.c_str(), host.size() + 1);
    return true;
}

// Opens and closes the date device for each call. When it cannot be opened or gives a short
// record, both values stay 0 and the line is still written, stamped 0.000000.
void readTime(CAdapter* adapter, std::int64_t* seconds, long* microseconds) {
    *seconds = 0;
    *microseconds = 0;
    AdapterFd fd = CAdapter_open(adapter, kHwDate, "", nullptr, nullptr);
    if (fd < 0) {
        return;
    }
    std::uint8_t record[16] = {};
    if (CAdapter_read(adapter, fd, record, kDateRecordSize) >= kDateRecordSize) {
        std::int64_t s;
        std::uint32_t us;
        // The record holds 8 bytes of seconds followed by 4 bytes of microseconds; memcpy reads
        // them without any demand on alignment.
        std::memcpy(&s, record, 8);
        std::memcpy(&us, record + 8, 4);
        *seconds = s;
        *microseconds = static_cast<long>(us);
    }
    CAdapter_close(adapter, fd);
}

constexpr std::uint16_t kSecretIndexes[] = {332, 404, 405, 406};

bool isSecret(std::uint16_t index) {
    for (std::uint16_t secret : kSecretIndexes) {
        if (secret == index) {
            return true;
        }
    }
    return false;
}

// Marks from inclusive to to exclusive; an empty range marks nothing.
void markTo(std::uint8_t* mask, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        mask[i] = 1;
    }
}

}  // namespace

// --- life -------------------------------------------------------------------

CBusComLogger* CBusComLogger_Create(const char* filePath) {
    auto* me = static_cast<CBusComLogger*>(frameworkAlloc(sizeof(CBusComLogger)));
    if (me == nullptr) {
        return nullptr;
    }
    // Init sets every pointer, the descriptor and the mutex before its first failure return, so
    // Cleanup can run on a logger that is only half set up.
    if (CBusComLogger_Init(me, filePath) != 0) {
        CBusComLogger_Cleanup(me);
        frameworkFree(me);
        return nullptr;
    }
    return me;
}

int CBusComLogger_Init(CBusComLogger* me, const char* filePath) {
    me->active = 0;
    me->sizeLimit = 0;
    me->filePath = nullptr;
    me->hostPath = nullptr;
    me->fd = -1;
    me->fileDevice = 0;
    me->fileInode = 0;
    RiCOSMutex_init(&me->mutex);
    me->itsAdapter = OHardware_getAdapter();
    if (filePath == nullptr || filePath[0] == '\0') {
        return 1;
    }
    const std::size_t length = std::strlen(filePath);
    me->filePath = static_cast<char*>(frameworkAlloc(length + 1));
    if (me->filePath == nullptr) {
        return 1;
    }
    std::memcpy(me->filePath, filePath, length + 1);
    return 0;
}

void CBusComLogger_Cleanup(CBusComLogger* me) {
    // The lock lets a line in progress finish before the file closes. It does not protect later
    // callers: the paths and the mutex itself go next, so no other thread may use the logger from
    // here on.
    frameworkMutexLock(&me->mutex);
    closeFile(me);  // every line is written already: nothing is lost
    me->active = 0;
    frameworkMutexUnlock(&me->mutex);
    if (me->hostPath != nullptr) {
        frameworkFree(me->hostPath);
        me->hostPath = nullptr;
    }
    if (me->filePath != nullptr) {
        frameworkFree(me->filePath);
        me->filePath = nullptr;
    }
    me->itsAdapter = nullptr;
    RiCOSMutex_cleanup(&me->mutex);
}

void CBusComLogger_Destroy(CBusComLogger* me) {
    if (me == nullptr) {
        return;
    }
    CBusComLogger_Cleanup(me);
    frameworkFree(me);
}

// --- switching ----------------------------------------------------------------

int CBusComLogger_setLogging(CBusComLogger* me, std::uint32_t sizeLimit) {
    frameworkMutexLock(&me->mutex);
    int result = 0;
    if (me->active == 0) {
        me->sizeLimit = sizeLimit;
        // Failure is assumed until the file is open and identified, so each condition that fails
        // below simply leaves 1.
        result = 1;
        closeFile(me);
        if (me->filePath != nullptr && me->itsAdapter != nullptr && hostPathReady(me) && privateFolderReady()) {
            // Start from a new file of our own: whatever stands at the name
            // (an old log, or a link someone placed) is removed, not followed.
            ::unlink(me->hostPath);
            // O_EXCL makes the open fail if something appears at the name after the unlink, and
            // O_APPEND puts each write at the current end of the file.
            const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND;
            me->fd = CAdapter_open(me->itsAdapter, kHwFile, address(me->filePath, flags, 0600).c_str(), nullptr,
                                   nullptr);
            // Logging becomes active only with a known identity, because every line is checked
            // against it.
            if (me->fd >= 0 && identify(me)) {
                me->active = 1;
                result = 0;
            } else {
                closeFile(me);
            }
        }
    }
    frameworkMutexUnlock(&me->mutex);
    return result;
}

int CBusComLogger_stopLogging(CBusComLogger* me) {
    frameworkMutexLock(&me->mutex);
    me->active = 0;
    closeFile(me);
    frameworkMutexUnlock(&me->mutex);
    return 0;
}

// The answer can change without a stop call, since a line that reaches the limit also switches
// logging off.
int CBusComLogger_isLogging(CBusComLogger* me) {
    frameworkMutexLock(&me->mutex);
    const int active = me->active;
    frameworkMutexUnlock(&me->mutex);
    return active;
}

// --- lines --------------------------------------------------------------------

int CBusComLogger_formatLine(char* out, std::uint8_t direction, std::int64_t seconds, long microseconds,
                             const std::uint8_t* bytes, std::uint16_t count, const std::uint8_t* secretMask) {
    static const char kDigits[] = "0123456789abcdef";
    // %06li keeps leading zeros: 1500 microseconds print as .001500.
    int length = std::snprintf(out, kBusLogLineCapacity, "%s%lli.%06li : ", directionText(direction),
                               static_cast<long long>(seconds), microseconds);
    if (length < 0) {
        length = 0;
    }
    const int shown = count < kBusLogMaxBytes ? count : kBusLogMaxBytes;
    // One pass adds at most three characters, a blank and two digits. Starting at length 795 it
    // ends at 798, which leaves index 798 for the newline and 799 for the terminator. A full 261
    // bytes need 522 digits and 65 blanks.
    for (int i = 0; i < shown && length + 4 < kBusLogLineCapacity; ++i) {
        if (i != 0 && i % 4 == 0) {
            out[length++] = ' ';
        }
        // The mask is indexed like bytes, so it needs an entry for each byte shown.
        if (secretMask != nullptr && secretMask[i] != 0) {
            out[length++] = 'x';
            out[length++] = 'x';
        } else {
            out[length++] = kDigits[bytes[i] >> 4];
            out[length++] = kDigits[bytes[i] & 0x0F];
        }
    }
    out[length++] = '\n';
    out[length] = '\0';
    return length;
}

int CBusComLogger_logData(CBusComLogger* me, const std::uint8_t* bytes, std::uint16_t count,
                          std::uint8_t direction) {
    return CBusComLogger_logDataMasked(me, bytes, count, direction, nullptr);
}

int CBusComLogger_logDataMasked(CBusComLogger* me, const std::uint8_t* bytes, std::uint16_t count,
                                std::uint8_t direction, const std::uint8_t* secretMask) {
    frameworkMutexLock(&me->mutex);
    int result = 0;
    if (me->active != 0) {
        std::uint32_t size = 0;
        if (me->fd < 0 || me->itsAdapter == nullptr || !stillOurs(me, &size)) {
            result = 1;  // as a failed open: the line is lost, logging stays on
        } else {
            char line[kBusLogLineCapacity + 1];
            std::int64_t seconds;
            long microseconds;
            readTime(me->itsAdapter, &seconds, &microseconds);
            const int length = CBusComLogger_formatLine(line, direction, seconds, microseconds, bytes, count,
                                                        secretMask);
            // The sum is formed in 64 bits so it cannot overflow, and must stay below the limit.
            // With limit 1000 and 900 bytes in the file, a line of 99 is written, while one of 100
            // is dropped and ends logging.
            if (static_cast<std::uint64_t>(size) + static_cast<std::uint64_t>(length) < me->sizeLimit) {
                CAdapter_write(me->itsAdapter, me->fd, line, length);
            } else {
                me->active = 0;
                closeFile(me);
            }
        }
    }
    frameworkMutexUnlock(&me->mutex);
    return result;
}

// --- secrets --------------------------------------------------------------------

void CBusComLogger_maskServicePayload(const std::uint8_t* payload, std::size_t length, std::uint8_t* mask) {
    std::memset(mask, 0, length);
    if (length < 2) {
        return;
    }
    const std::uint8_t service = payload[1];
    // Only these services are parsed as item lists; for others the mask stays all zero.
    if (service != 1 && service != 2 && service != 26 && service != 27) {
        return;
    }
    std::size_t at = 2;
    while (at + 4 <= length) {
        // An item header takes four bytes: the index with its low byte first, one byte not used
        // here, and the flag. Bytes 0x96 0x01 give 0x0196, which is 406.
        const std::uint16_t index = static_cast<std::uint16_t>(payload[at] | (payload[at + 1] << 8));
        const std::uint8_t flag = payload[at + 3];
        at += 4;
        if (flag != 0x00) {
            continue;  // read request item, or a result without value
        }
        if (at >= length) {
            return;
        }
        const std::uint8_t type = payload[at++];
        std::size_t size;
        if (type == 95) {
            if (at >= length) {
                return;
            }
            // Type 95 carries its own length byte, which counts as part of the value. Length 5
            // gives size 6, so for a secret the length is masked along with the text.
            size = 1u + payload[at];
        } else {
            const int typeSize = CDataType_getSize(type);
            if (typeSize <= 0) {
                if (isSecret(index)) {
                    markTo(mask, at, length);
                }
                return;
            }
            size = static_cast<std::size_t>(typeSize);
        }
        // A value cut off by the end of a prefix is marked as far as it goes; at then passes
        // length and the loop ends.
        const std::size_t end = at + size < length ? at + size : length;
        if (isSecret(index)) {
            markTo(mask, at, end);
        }
        at += size;
    }
}

CAdapter* CBusComLogger_getItsAdapter(const CBusComLogger* me) { return me->itsAdapter; }
// Takes no lock and leaves fd alone. The descriptor belongs to the adapter that opened it, so
// change the adapter only while logging is off.
void CBusComLogger_setItsAdapter(CBusComLogger* me, CAdapter* adapter) { me->itsAdapter = adapter; }
