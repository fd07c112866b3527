/*
 * Operates a Profibus chip that is reached through a Linux UIO device. An open parses the address,
 * finds the device by its name, maps two windows, makes a stop pipe and opens the worker. The
 * reader is an active object: each step blocks until an interrupt or a byte in the stop pipe,
 * passes a work event to the worker and sends itself the event for the next step. A close clears
 * the callback, stops the reader, then the worker, and only then releases the chip. The reader and
 * the opening or closing thread share their state under stateMutex, and the object can be opened
 * again after a close.
 */
#include "adapter/profibus/CProfiBus.h"

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "adapter/core/AdapterPrint.h"
#include "adapter/profibus/CProfiBusWork.h"
#include "base/ModelEvents.h"
#include "framework/FrameworkActiveObject.h"
#include "sim/SimBoard.h"
#include "adapter/profibus/Vpc3.h"
#include "base/WriteNoSigpipe.h"
#include "base/DeveloperOutput.h"

namespace {

constexpr const char* kOpenName = "CProfiBus_open";
// The lengths count the optional prefix: four characters hold "0x7e", six hold "0x1234". A module
// field needs at least three, as in "0x1".
constexpr std::size_t kDpAddrMaxLength = 4;
constexpr std::size_t kIdentMaxLength = 6;
constexpr std::size_t kFieldMinLength = 3;
constexpr std::size_t kFieldMaxLength = 4;
constexpr long kByteMax = 255;
// Layout of the module list: two header bytes (the count, then 0), followed by one record of five
// bytes per module, its length and up to four values.
constexpr int kProfiBusModuleHeaderSize = 2;
constexpr int kProfiBusModuleRecordSize = 5;
constexpr int kModuleMinLength = 1;
constexpr int kModuleMaxLength = 4;

// Holds stateMutex for the length of a scope, so that early returns release it too. It covers what
// the reader shares with the opening and closing thread: state, opened, stopping, readFailed, the
// pipe ends and the UIO descriptor.
struct StateLock {
    explicit StateLock(CProfiBus* device) : me(device) { frameworkMutexLock(&me->stateMutex); }
    ~StateLock() { frameworkMutexUnlock(&me->stateMutex); }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;
    CProfiBus* me;
};

void parseError(const char* what) { adapterPrint("%s: Error during addr parsing; %s\n", kOpenName, what); }

// Base-16 conversion of a field (optional "0x"; stops at the first
// character that is no hexadecimal digit). false on an out-of-range value.
bool convertHex(const char* begin, std::size_t length, long* value) {
    // The field is copied because it ends at a colon and not at a zero byte. The buffer holds six
    // characters and the terminator, so callers must have checked the length before.
    char text[kIdentMaxLength + 1];
    std::memcpy(text, begin, length);
    text[length] = '\0';
    errno = 0;
    *value = std::strtol(text, nullptr, 16);
    return errno != ERANGE;
}

// A module_count, module_len or value field: 3 or 4 characters, 0..255.
bool byteField(const char* begin, std::size_t length, const char* tooLong, const char* notSet, long* value) {
    if (length > kFieldMaxLength) {
        parseError(tooLong);
        return false;
    }
    if (length < kFieldMinLength) {
        parseError(notSet);
        return false;
    }
    if (!convertHex(begin, length, value)) {
        parseError("could not convert module to long");
        return false;
    }
    if (*value > kByteMax || *value < 0) {
        parseError("module_count > 255");
        return false;
    }
    return true;
}

// Parses the address string into station address, ident number and a new
// module list. false after the message of the first rule that fails.
bool parseAddress(CProfiBus* me, const char* address) {
    const char* p = address;
    // As an example, "0x7e:0x1234:0x1:0x2:0x10:0x20" gives station 126, ident number 0x1234 and
    // one module of length 2 with the values 0x10 and 0x20. Its list takes 2 + 5 * 1 = 7 bytes,
    // which begin 1, 0, 2, 0x10, 0x20.
    const char* colon = std::strchr(p, ':');
    if (colon == nullptr) {
        parseError("no ident_nr");
        return false;
    }
    const char* dpAddr = p;
    std::size_t dpAddrLength = static_cast<std::size_t>(colon - p);
    if (dpAddrLength > kDpAddrMaxLength) {
        parseError("dp_addr_str to long");
        return false;
    }
    p = colon + 1;
    colon = std::strchr(p, ':');
    if (colon == nullptr) {
        parseError("no modules defined");
        return false;
    }
    const char* ident = p;
    std::size_t identLength = static_cast<std::size_t>(colon - p);
    if (identLength > kIdentMaxLength) {
        parseError("ident_nr_str to long");
        return false;
    }
    long station;
    long identNumber;
    if (!convertHex(dpAddr, dpAddrLength, &station)) {
        parseError("could not convert dp_addr to long");
        return false;
    }
    if (!convertHex(ident, identLength, &identNumber)) {
        parseError("could not convert ident_nr to long");
        return false;
    }
    p = colon + 1;
    colon = std::strchr(p, ':');
    if (colon == nullptr) {
        parseError("no modules defined");
        return false;
    }
    long count;
    if (!byteField(p, static_cast<std::size_t>(colon - p), "module_count_str to long", "module_count not set",
                   &count)) {
        return false;
    }
    // From here on the new list belongs to this function, so each failing return below has to free
    // it.
    auto* modules = static_cast<std::uint8_t*>(
        frameworkAlloc(static_cast<std::size_t>(kProfiBusModuleHeaderSize + kProfiBusModuleRecordSize * count)));
    if (modules == nullptr) {
        adapterPrint("%s: Error: can not alloc dpModulesPtr\n", kOpenName);
        return false;
    }
    modules[0] = static_cast<std::uint8_t>(count);
    modules[1] = 0;
    p = colon + 1;
    for (long i = 0; i < count; ++i) {
        std::uint8_t* record = modules + kProfiBusModuleHeaderSize + kProfiBusModuleRecordSize * i;
        colon = std::strchr(p, ':');
        if (colon == nullptr) {
            parseError("no module defined 1");
            frameworkFree(modules);
            return false;
        }
        long length;
        if (!byteField(p, static_cast<std::size_t>(colon - p), "module_len_str to long", "module_len not set",
                       &length)) {
            frameworkFree(modules);
            return false;
        }
        if (length < kModuleMinLength || length > kModuleMaxLength) {
            parseError("module_len not in 1..4");  // the record holds four bytes
            frameworkFree(modules);
            return false;
        }
        // The length tells how many of the four value bytes count; those behind it are not written
        // here.
        record[0] = static_cast<std::uint8_t>(length);
        p = colon + 1;
        for (long j = 0; j < length; ++j) {
            // Only the very last value of the last module runs to the end of the string. Each
            // other one must be followed by a colon, and text left over after the last value makes
            // that field too long.
            bool last = i == count - 1 && j == length - 1;
            const char* end;
            const char* next;
            if (last) {
                end = p + std::strlen(p);
                next = end;
            } else {
                end = std::strchr(p, ':');
                if (end == nullptr) {
                    parseError("no module defined 2");
                    frameworkFree(modules);
                    return false;
                }
                next = end + 1;
            }
            long value;
            if (!byteField(p, static_cast<std::size_t>(end - p), "module_val_str to long", "module_val not set",
                           &value)) {
                frameworkFree(modules);
                return false;
            }
            record[1 + j] = static_cast<std::uint8_t>(value);
            p = next;
        }
    }
    // The device's fields change only after the whole address has been accepted, so a failed parse
    // leaves the former ones in place. The old list is freed just before the new one replaces it.
    me->dpAddress = static_cast<std::uint8_t>(station & 0xFF);
    me->identNumber = static_cast<int>(identNumber);
    frameworkFree(me->dpModulesPtr);
    me->dpModulesPtr = modules;
    return true;
}

// The entries and the array come from scandir, which allocates them with malloc, so they go back
// through std::free and not through frameworkFree. The reset makes a second call harmless.
void freeDirList(CProfiBus* me) {
    for (int i = 0; i < me->dirCount; ++i) {
        std::free(me->dirList[i]);
    }
    std::free(me->dirList);
    me->dirList = nullptr;
    me->dirCount = 0;
}

unsigned long hexValue(const char* text) { return std::strtoul(text, nullptr, 16); }

// Maps both windows of the opened chip device.
bool mapChip(CProfiBus* me) {
    UioInfo* info = me->infoList;
    if (Vpc3Window_map(&me->chipWindow, info->fd, info->map0Size, 0) != 0) {
        adapterPrint("%s: Cannot map uio array 1.\n", kOpenName);
        return false;
    }
    // Each flag is set right after its own mapping. If the second mapping fails, the close that
    // follows unmaps the first window and leaves the other alone.
    info->map0Mapped = 1;
    // UIO selects a mapping by the file offset, counted in pages: offset 0 is map 0 and one page
    // is map 1.
    if (Vpc3Window_map(&me->resetWindow, info->fd, info->map1Size, static_cast<off_t>(getpagesize())) != 0) {
        adapterPrint("%s: Cannot map uio array 2.\n", kOpenName);
        return false;
    }
    info->map1Mapped = 1;
    return true;
}

// Finds the chip under "/sys/class/uio", opens and maps it. Devices of other
// names are passed over without reading their map files (the board's other
// UIO devices have none).
bool lookupChip(CProfiBus* me, FileOp* op) {
    // On a failure the scan and the info record stay allocated; CProfiBus_open then goes through
    // failOpen, and the close frees them.
    std::string classDir = simBoardPath(kUioClassDir);
    me->dirCount = scandir(classDir.c_str(), &me->dirList, nullptr, alphasort);
    // The listing includes "." and "..", so fewer than two entries means that the directory could
    // not be read properly. A negative result is set to 0 to keep the count valid for the later
    // release.
    if (me->dirCount < 2) {
        if (me->dirCount < 0) {
            me->dirCount = 0;
        }
        adapterPrint("%s: Error: No UIO device found\n", kOpenName);
        return false;
    }
    me->infoList = static_cast<UioInfo*>(frameworkAlloc(sizeof(UioInfo)));
    if (me->infoList == nullptr) {
        adapterPrint("%s: Error: No memory\n", kOpenName);
        return false;
    }
    uioInfoClear(me->infoList);
    for (int i = 0; i < me->dirCount; ++i) {
        const char* entry = me->dirList[i]->d_name;
        if (std::strcmp(entry, ".") == 0 || std::strcmp(entry, "..") == 0) {
            continue;
        }
        // Skips the three letters of "uio": the entry "uio3" gives the text "3" and the number 3.
        // An entry of three characters or fewer gives an empty text, which the check below
        // refuses, and that ends the whole search.
        const char* numberText = std::strlen(entry) > 3 ? entry + 3 : "";
        char* end = nullptr;
        errno = 0;
        long number = std::strtol(numberText, &end, 10);
        if (end == numberText || *end != '\0' || errno != 0 || number < 0 || number > 0x7FFFFFFFL) {
            adapterPrint("%s: Error during addr parsing; could not convert uionrstr to int\n", kOpenName);
            return false;
        }
        // Cleared for each candidate, so that nothing read for a device of another name remains in
        // the record.
        uioInfoClear(me->infoList);
        std::string namePath = std::string(kUioClassDir) + "/uio" + std::to_string(number) + "/name";
        if (uioLineFromFile(namePath.c_str(), me->infoList->name) != 0) {
            adapterPrint("%s: getUipInfo failed.\n", kOpenName);
            return false;
        }
        if (std::strcmp(me->infoList->name, kProfiBusUioName) != 0) {
            continue;
        }
        if (CProfiBus_getUipInfo(me, static_cast<int>(number)) != 0) {
            adapterPrint("%s: getUipInfo failed.\n", kOpenName);
            return false;
        }
        developerPrint("%s: profibus driver found on Dev %s\n", kOpenName, entry);
        developerPrint("%s:   Name:    %s\n", kOpenName, me->infoList->name);
        developerPrint("%s:   Version :%s\n", kOpenName, me->infoList->version);
        developerPrint("%s:   Events:  %lx\n", kOpenName, me->infoList->eventCount);
        std::string device = std::string(kUioDevicePrefix) + numberText;
        int uioFd = ::open(simBoardPath(device).c_str(), O_RDWR | O_CLOEXEC);
        if (uioFd < 0) {
            adapterPrint("%s: Cannot open uio.\n", kOpenName);
            return false;
        }
        {
            // The reader takes this descriptor from the info record under the same lock.
            StateLock lock(me);
            me->infoList->fd = uioFd;
        }
        // The record only shares the number. The release closes it once, through the info record,
        // and merely sets this field to -1.
        op->fd = uioFd;
        return mapChip(me);
    }
    adapterPrint("%s: profibus driver not found.\n", kOpenName);
    return false;
}

// Reuses the one event embedded in the device, so the loop allocates nothing per interrupt.
// Sending it anew for each step, instead of looping, lets stop and terminate events be dispatched
// in between.
void sendNextIrq(CProfiBus* me) { frameworkSendEvent(&me->reactive, &me->nextIrqEvent, nullptr); }

void sendStart(CProfiBus* me) {
    evDevStart* start = evDevStart_Create();
    frameworkSendEvent(&me->reactive, start == nullptr ? nullptr : &start->ric_event, nullptr);
}

// One reader step: wait for the next interrupt (the chip's interrupt
// handling runs in the read), then one DP cycle on the worker.
void nextIrq(CProfiBus* me) {
    FileOp* op = Cfd_getFileOp(me->itsCfd, me->fd);
    if (op == nullptr || op->read == nullptr || op->instance == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp failed\n", "nextIrq");
        StateLock lock(me);
        // Tells the dispatcher that waiting again is pointless. Without the mark the reader would
        // send itself the next step at once and spin on the same error.
        me->readFailed = 1;
        return;
    }
    char buffer[1];
    // The byte buffer is only there to satisfy the signature; CProfiBus_read leaves it alone. An
    // interrupt normally gives 4, the size of the UIO counter, while a stop or an error gives -1
    // and no work for the worker.
    if (op->read(op->instance, me->fd, buffer, 1) < 1) {
        return;
    }
    CProfiBusWork* worker = CProfiBus_getItsCProfiBusWork(me);
    if (worker == nullptr) {
        adapterPrint("%s: CProfiBus_getItsCProfiBusWork() failed.\n", "nextIrq");
        return;
    }
    evDevDoWork* work = evDevDoWork_Create();
    frameworkSendEvent(&worker->reactive, work == nullptr ? nullptr : &work->ric_event, nullptr);
}

int profiBusDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CProfiBus*>(owner);
    switch (id) {
    case evDevStart_id: {
        bool start = false;
        {
            StateLock lock(me);
            // Both the open and the setting of the callback can send a start. Only the first finds
            // the device stopped and opened, so a single chain of steps runs; one that is handled
            // after a close finds `opened` at 0 and is not consumed.
            if (me->state == kProfiBusStopped && me->opened == 1) {
                me->state = kProfiBusRunning;
                start = true;
            }
        }
        if (start) {
            sendNextIrq(me);
        }
        return start ? eventConsumed : eventNotConsumed;
    }
    case evDevNextIrq_id: {
        // A step still queued behind a stop ends here, which breaks the chain.
        if (CProfiBus_getState(me) != kProfiBusRunning) {
            return eventNotConsumed;
        }
        nextIrq(me);
        bool running;
        {
            StateLock lock(me);
            if (me->readFailed != 0) {
                me->readFailed = 0;
                me->state = kProfiBusStopped;  // nothing left to wait on
            }
            running = me->state == kProfiBusRunning;
        }
        if (running) {
            sendNextIrq(me);
        }
        return eventConsumed;
    }
    case evDevStop_id: {
        bool closing;
        {
            StateLock lock(me);
            if (me->state != kProfiBusTerminated) {
                me->state = kProfiBusStopped;
            }
            // The stop is also handled when a read failure has already stopped the reader: a close
            // that saw it running is waiting for the gate and must be released in either case.
            // Clearing the flag gives one signal per request.
            closing = me->stopping != 0;
            me->stopping = 0;
        }
        if (closing) {
            RiCOSSemaphore_signal(&me->gate);
        }
        return eventConsumed;
    }
    case evDevTerminate_id: {
        StateLock lock(me);
        me->state = kProfiBusTerminated;
        frameworkSetTerminate(&me->reactive);
        return eventConsumed;
    }
    default:
        return eventNotConsumed;
    }
}

void profiBusInitialTransition(void* owner) {
    auto* me = static_cast<CProfiBus*>(owner);
    StateLock lock(me);
    me->state = kProfiBusStopped;
}

// No destroy: the adapter owns the device and destroys it.
const RiCReactiveVtbl kProfiBusVtbl =
    frameworkReactiveTable<profiBusDispatchEvent, profiBusInitialTransition, nullptr, CProfiBus_Cleanup, nullptr>;

// Stops a running reader and waits until it has stopped.
void stopReader(CProfiBus* me, const char* who) {
    bool wait = false;
    {
        StateLock lock(me);
        // Check, request and wake-up happen under one lock, so the reader cannot change its state
        // between them. If it is not running, nothing is sent and there is nothing to wait for.
        me->opened = 0;  // a start still queued finds the device closed
        if (me->state == kProfiBusRunning) {
            me->stopping = 1;
            // Sent before the byte is written, so the stop is already in the queue when the reader
            // wakes. The reader may still add its next step, but that comes after the stop and
            // finds the state stopped.
            frameworkSendEvent(&me->reactive, &me->stopEvent, nullptr);
            if (me->pipeFd[0] >= 0 && me->pipeFd[1] >= 0) {
                if (writeNoSigpipe(me->pipeFd[1], "1", 1) != 1) {
                    adapterPrint("%s: Error: write() failed\n", who);
                }
            } else {
                adapterPrint("%s: Error: me->pipeFd should not be < 0\n", who);
            }
            wait = true;
        }
    }
    if (wait) {
        // The lock is released before the wait, because the reader needs it to handle the stop and
        // to signal the gate.
        RiCOSSemaphore_wait(&me->gate, -1);
    }
}

// Unmaps the chip, closes the UIO device and the pipe, frees record and scan.
void releaseChip(CProfiBus* me, FileOp* op, const char* who) {
    // Serves a complete close as well as an open that failed halfway: the mapping flags, the null
    // checks and the -1 values show what was really acquired. Both threads must have stopped
    // before, since the windows are gone afterwards.
    Vpc3_detach();
    if (me->infoList != nullptr && me->infoList->map0Mapped != 0) {
        if (Vpc3Window_unmap(&me->chipWindow) != 0) {
            adapterPrint("%s: Error: munmap profibus_mapped_addr failed\n", who);
        }
        me->infoList->map0Mapped = 0;
    }
    if (me->infoList != nullptr && me->infoList->map1Mapped != 0) {
        if (Vpc3Window_unmap(&me->resetWindow) != 0) {
            adapterPrint("%s: Error: munmap profibus_reset_addr failed\n", who);
        }
        me->infoList->map1Mapped = 0;
    }
    me->chipWindow = Vpc3Window{};
    me->resetWindow = Vpc3Window{};
    StateLock lock(me);
    if (me->infoList != nullptr) {
        if (me->infoList->fd >= 0 && ::close(me->infoList->fd) != 0) {
            adapterPrint("%s: Error: close me->infoList->fd failed\n", who);
        }
        me->infoList->fd = -1;
        frameworkFree(me->infoList);
        me->infoList = nullptr;
    }
    freeDirList(me);
    if (op != nullptr) {
        op->fd = -1;
    }
    if (me->pipeFd[1] >= 0 && ::close(me->pipeFd[1]) != 0) {
        adapterPrint("%s: Error: close pipeFd[1] failed\n", who);
    }
    // After a normal stop the reader has closed this end itself and left -1 here, so it is not
    // closed twice.
    if (me->pipeFd[0] >= 0 && ::close(me->pipeFd[0]) != 0) {
        adapterPrint("%s: Error: close pipeFd[0] failed\n", who);
    }
    me->pipeFd[0] = -1;
    me->pipeFd[1] = -1;
}

// Undoes a partial open through the ordinary close, which is why CProfiBus_open stores the new
// descriptor in the device before anything else can fail.
AdapterFd failOpen(CProfiBus* me, AdapterFd fd) {
    CProfiBus_close(me, fd);
    return kAdapterError;
}

}  // namespace

CProfiBus* CProfiBus_Create(Cfd* table) {
    auto* me = static_cast<CProfiBus*>(frameworkAlloc(sizeof(CProfiBus)));
    if (me == nullptr) {
        return nullptr;
    }
    if (CProfiBus_Init(me, table) == 0) {
        frameworkFree(me);
        return nullptr;
    }
    return me;
}

int CProfiBus_Init(CProfiBus* me, Cfd* table) {
    me->dpModulesPtr = nullptr;
    me->dpAddress = kProfiBusDefaultAddress;
    me->fd = -1;
    me->identNumber = kProfiBusDefaultIdent;
    me->infoList = nullptr;
    me->dirList = nullptr;
    me->dirCount = 0;
    me->pipeFd[0] = -1;
    me->pipeFd[1] = -1;
    me->itsCfd = table;
    me->state = kProfiBusStopped;
    me->opened = 0;
    me->stopping = 0;
    me->readFailed = 0;
    if (RiCOSMutex_init(&me->stateMutex) == 0 || RiCOSSemaphore_init(&me->gate, 0, 1) == 0) {
        adapterPrint("%s: Error: RiCOSMutex_init() failed\n", "Init");
        return 0;
    }
    if (frameworkTaskInitEx(&me->task, "CProfiBus", 0, 0, 0) == 0) {
        RiCOSSemaphore_cleanup(&me->gate);
        RiCOSMutex_cleanup(&me->stateMutex);
        return 0;
    }
    frameworkReactiveInit(&me->reactive, me, &me->task, &kProfiBusVtbl);
    frameworkEventInit(&me->nextIrqEvent, evDevNextIrq_id, nullptr);
    // Both events are members of the device, so the framework must not free them after dispatch.
    // Having them ready also means that a stop cannot fail for lack of memory.
    me->nextIrqEvent.deleteAfterDispatch = 0;
    frameworkEventInit(&me->stopEvent, evDevStop_id, nullptr);
    me->stopEvent.deleteAfterDispatch = 0;
    me->itsCProfiBusWork = CProfiBusWork_Create(table);
    if (me->itsCProfiBusWork == nullptr) {
        adapterPrint("%s: Error: CProfiBusWork_Create() failed\n", "Init");
        frameworkReactiveCleanup(&me->reactive);
        frameworkTaskCleanup(&me->task);
        RiCOSSemaphore_cleanup(&me->gate);
        RiCOSMutex_cleanup(&me->stateMutex);
        return 0;
    }
    CProfiBusWork_setItsCProfiBus(me->itsCProfiBusWork, me);
    return 1;
}

// Closing first stops both threads and releases the chip; after that the task and the worker can
// be taken down. The second check of the descriptor matters only when the close returned early, as
// a completed one leaves -1.
void CProfiBus_Cleanup(CProfiBus* me) {
    if (me->fd >= 0) {
        CProfiBus_close(me, me->fd);
    }
    frameworkReactiveCleanup(&me->reactive);
    frameworkTaskCleanup(&me->task);
    CProfiBusWork_Destroy(me->itsCProfiBusWork);
    me->itsCProfiBusWork = nullptr;
    if (me->fd >= 0 && Cfd_removeFd(me->itsCfd, me->fd) != 0) {
        adapterPrint("%s: Error: Cfd_removeFd failed\n", "Cleanup");
    }
    me->fd = -1;
    frameworkFree(me->dpModulesPtr);
    me->dpModulesPtr = nullptr;
    RiCOSSemaphore_cleanup(&me->gate);
    RiCOSMutex_cleanup(&me->stateMutex);
    me->itsCfd = nullptr;
}

void CProfiBus_Destroy(CProfiBus* me) { frameworkDestroy(me, CProfiBus_Cleanup); }

int CProfiBus_getUipInfo(CProfiBus* me, int number) {
    std::string dir = std::string(kUioClassDir) + "/uio" + std::to_string(number);
    UioInfo* info = me->infoList;
    int result = 0;
    // A line that cannot be read does not end the collection: the remaining ones are still read,
    // the number concerned keeps its former value, and the result is the error of the last
    // failure. So 0 means that each line was read.
    auto line = [&result](const std::string& path, char* buffer) {
        int got = uioLineFromFile(path.c_str(), buffer);
        if (got != 0) {
            result = got;
        }
        return got == 0;
    };
    char text[kUioTextSize];
    line(dir + "/name", info->name);
    line(dir + "/version", info->version);
    if (line(dir + "/maps/map0/addr", text)) {
        info->map0Address = hexValue(text);
    }
    if (line(dir + "/maps/map0/size", text)) {
        info->map0Size = hexValue(text);
    }
    if (line(dir + "/maps/map1/addr", text)) {
        info->map1Address = hexValue(text);
    }
    if (line(dir + "/maps/map1/size", text)) {
        info->map1Size = hexValue(text);
    }
    if (line(dir + "/event", text)) {
        info->eventCount = hexValue(text);
    }
    return result;
}

// One open at a time: a second one is refused while the device holds a descriptor. Each failure
// after the record is filled goes through failOpen, so the device is left closed and ready for
// another try.
AdapterFd CProfiBus_open(CProfiBus* me, const char* address, int callbackFlag) {
    if (me->fd >= 0) {
        adapterPrint("%s: Error: device already open\n", kOpenName);
        return kAdapterError;
    }
    AdapterFd fd = Cfd_getNewFd(me->itsCfd);
    if (fd < 0) {
        adapterPrint("%s: Error: Cfd_getNewFd() failed\n", kOpenName);
        return kAdapterError;
    }
    me->fd = fd;
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", kOpenName);
        return failOpen(me, fd);
    }
    op->instance = me;
    op->write = CProfiBus_write;
    op->read = CProfiBus_read;
    op->close = CProfiBus_close;
    op->afterSetCallback = CProfiBus_afterSetCallback;
    op->lseek = nullptr;
    op->getSize = CProfiBus_getSize;
    op->ioctl = CProfiBus_ioctl;

    if (!parseAddress(me, address == nullptr ? "" : address) || !lookupChip(me, op)) {
        return failOpen(me, fd);
    }
    int stopPipe[2];
    // The reader waits without a time limit, so it needs a second descriptor that a close can make
    // readable. This pipe is made anew for each open.
    if (pipe2(stopPipe, O_CLOEXEC) != 0) {
        adapterPrint("%s: Error: pipe() failed\n", kOpenName);
        return failOpen(me, fd);
    }
    {
        StateLock lock(me);
        me->pipeFd[0] = stopPipe[0];
        me->pipeFd[1] = stopPipe[1];
    }
    CProfiBusWork* worker = CProfiBus_getItsCProfiBusWork(me);
    if (worker == nullptr) {
        adapterPrint("%s: CProfiBus_getItsCProfiBusWork() failed.\n", kOpenName);
    } else if (CProfiBusWork_open(worker) != 0) {
        adapterPrint("%s: CProfiBusWork_open() failed.\n", kOpenName);
        return failOpen(me, fd);
    }
    {
        StateLock lock(me);
        // Set last, when the chip, the pipe and the worker are in place, because a start is
        // accepted only from this point on.
        me->opened = 1;
    }
    if (callbackFlag == 1) {
        sendStart(me);
    }
    return fd;
}

int CProfiBus_close(void* instance, AdapterFd fd) {
    auto* me = static_cast<CProfiBus*>(instance);
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr || fd != me->fd) {
        adapterPrint("%s: Error: Cfd_getFileOp failed\n", "CProfiBus_close");
        return kAdapterError;
    }
    CProfiBusWork* worker = CProfiBus_getItsCProfiBusWork(me);
    // A close waits for the reader and stops the worker. Called from one of these two threads it
    // would wait for itself, so it is refused and the device stays open.
    if (frameworkIsOwnTask(&me->task) || (worker != nullptr && frameworkIsOwnTask(&worker->task))) {
        adapterPrint("%s: Error: close from the device's own thread\n", "CProfiBus_close");
        return kAdapterError;
    }
    frameworkMutexLock(&op->mutex);
    op->callbackFkt = nullptr;
    frameworkMutexUnlock(&op->mutex);

    // The reader goes first because it is the one that sends work to the worker; stopped the other
    // way round, it could still hand over a new cycle.
    stopReader(me, "CProfiBus_close");
    if (worker == nullptr) {
        adapterPrint("%s: CProfiBus_getItsCProfiBusWork() failed.\n", "CProfiBus_close");
    } else {
        CProfiBusWork_stop(worker);
    }
    // neither thread touches the chip any more
    releaseChip(me, op, "CProfiBus_close");
    frameworkFree(me->dpModulesPtr);
    me->dpModulesPtr = nullptr;
    if (Cfd_removeFd(me->itsCfd, fd) != 0) {
        adapterPrint("%s: Error: Cfd_removeFd failed\n", "CProfiBus_close");
    }
    me->fd = -1;
    return 0;
}

// Takes a full block or nothing. Shorter data is refused, and for longer data the answer is still
// kProfiBusDataSize.
int CProfiBus_write(void* /*instance*/, AdapterFd /*fd*/, const void* data, int length) {
    if (data == nullptr || length < kProfiBusDataSize) {
        adapterPrint("%s: Error: write of %d bytes refused, %d needed\n", "CProfiBus_write",
                     data == nullptr ? 0 : length, kProfiBusDataSize);
        return kAdapterError;
    }
    Vpc3_writeInputs(static_cast<const std::uint8_t*>(data));
    return kProfiBusDataSize;
}

int CProfiBus_read(void* instance, AdapterFd fd, void* /*buffer*/, int /*length*/) {
    auto* me = static_cast<CProfiBus*>(instance);
    if (Cfd_getFileOp(me->itsCfd, fd) == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CProfiBus_read");
        return kAdapterError;
    }
    int uioFd;
    int stopFd;
    {
        // The descriptors are copied under the lock and the wait runs without it; otherwise a
        // close could not get the lock to request the stop.
        StateLock lock(me);
        uioFd = me->infoList != nullptr ? me->infoList->fd : -1;
        stopFd = me->pipeFd[0];
    }
    if (uioFd < 0 || stopFd < 0) {
        adapterPrint("%s: Error: select() failed\n", "CProfiBus_read");
        StateLock lock(me);
        me->readFailed = 1;
        return kAdapterError;
    }
    fd_set readable;
    int ready;
    do {
        // select overwrites the set, so it is built again for each try, also after a signal. Its
        // first argument is the higher descriptor plus one: 9 for the descriptors 7 and 8.
        FD_ZERO(&readable);
        FD_SET(uioFd, &readable);
        FD_SET(stopFd, &readable);
        ready = select((uioFd > stopFd ? uioFd : stopFd) + 1, &readable, nullptr, nullptr, nullptr);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        adapterPrint("%s: Error: select() failed\n", "CProfiBus_read");
        StateLock lock(me);
        me->readFailed = 1;
        return kAdapterError;
    }
    // Looked at before the interrupt, so a stop wins when both are ready. The read end is closed
    // and marked -1 under the lock, which keeps the later release from closing it again.
    // readFailed stays 0, as the queued stop event ends the reader.
    if (FD_ISSET(stopFd, &readable)) {
        char stop;
        StateLock lock(me);
        if (::read(stopFd, &stop, 1) < 0) {
            adapterPrint("%s: Error: read failed\n", "CProfiBus_read");
        }
        if (::close(stopFd) != 0) {
            adapterPrint("%s: Error: close pipeFd[0] failed\n", "CProfiBus_read");
        }
        me->pipeFd[0] = -1;
        return kAdapterError;
    }
    if (FD_ISSET(uioFd, &readable)) {
        std::uint32_t count;
        ssize_t got = ::read(uioFd, &count, sizeof count);
        if (got < 0) {
            adapterPrint("%s: Error: read failed\n", "CProfiBus_read");
        }
        // The chip's interrupt handling runs in the reader's thread, before the worker is given
        // its cycle.
        Vpc3_isr();
        return static_cast<int>(got);
    }
    adapterPrint("%s: Error: unknown select return\n", "CProfiBus_read");
    return kAdapterError;
}

int CProfiBus_getSize(void* /*instance*/, FileOp* /*record*/) { return kProfiBusDataSize; }

int CProfiBus_ioctl(void* /*instance*/, AdapterFd /*fd*/, unsigned long request, void* argument) {
    if (request != kProfiBusIoctlGetModule) {
        adapterPrint("%s: Error: Unknown ioctl.\n", "CProfiBus_ioctl");
        return kAdapterError;
    }
    if (argument == nullptr) {
        adapterPrint("%s: Error: no buffer\n", "CProfiBus_ioctl");
        return kAdapterError;
    }
    std::uint8_t module[kProfiBusModuleRecordSize];
    // The length is checked before it serves as the loop bound below, because the record has room
    // for four values only.
    if (Vpc3_getCurrentModule(module) == 0 || module[0] < kModuleMinLength || module[0] > kModuleMaxLength) {
        adapterPrint("%s: Error: Unknown dpModule->len.\n", "CProfiBus_ioctl");
        return kAdapterError;
    }
    auto* text = static_cast<char*>(argument);
    // Writes the length and then the values, so a module with the values 0x10 and 0x20 becomes
    // "0x2:0x10:0x20". The caller's buffer must hold kProfiBusModuleTextSize characters.
    int written = std::snprintf(text, kProfiBusModuleTextSize, "0x%x", module[0]);
    // snprintf answers the length it wanted to write, so `written` can reach the buffer size when
    // the text is cut off. The check ends the loop before the remaining size would become zero or
    // negative.
    for (int i = 1; i <= module[0] && written > 0 && written < kProfiBusModuleTextSize; ++i) {
        written += std::snprintf(text + written, static_cast<std::size_t>(kProfiBusModuleTextSize - written), ":0x%x",
                                 module[i]);
    }
    return 0;
}

void CProfiBus_afterSetCallback(void* instance, FileOp* record) {
    auto* me = static_cast<CProfiBus*>(instance);
    // State -1 means that no reader was started for this record. A successful start leaves 0, so
    // replacing the callback later sends no second start.
    if (record->state != -1) {
        return;
    }
    frameworkMutexLock(&record->mutex);
    if (record->callbackFkt != nullptr && record->instance != nullptr) {
        record->state = 0;
        if (CProfiBus_startBehavior(me) != 1) {
            record->state = -1;
            adapterPrint("%s: Error: CProfiBus_startBehavior() failed\n", "CProfiBus_afterSetCallback");
        } else {
            sendStart(me);  // also when the callback comes after an open without one
        }
    }
    frameworkMutexUnlock(&record->mutex);
}

int CProfiBus_startBehavior(CProfiBus* me) {
    // The device and its task outlive a close. At the next open the behaviour is already running,
    // and the start event alone sets the reader going again.
    if (me->reactive.behaviorStarted) {
        return 1;
    }
    int started = frameworkStartBehavior(&me->reactive);
    if (started == 1) {
        frameworkTaskStart(&me->task);
    }
    return started;
}

CProfiBusWork* CProfiBus_getItsCProfiBusWork(const CProfiBus* me) { return me->itsCProfiBusWork; }
Cfd* CProfiBus_getItsCfd(const CProfiBus* me) { return me->itsCfd; }

int CProfiBus_getState(CProfiBus* me) {
    StateLock lock(me);
    return me->state;
}
