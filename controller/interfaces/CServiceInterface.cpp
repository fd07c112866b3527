// The service interface object: life, statechart, the data-transfer object
// table, data transfer and the active-error lists. Parameter and control
// access are in CServiceInterfaceAccess.cpp.

#include "interfaces/CServiceInterface.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/CDataType.h"
#include "base/DeveloperOutput.h"
#include "base/HistoryEntries.h"
#include "base/ModelEvents.h"
#include "framework/FrameworkActiveObject.h"
#include "framework/FrameworkMemory.h"
#include "interfaces/CAccessCodeCalculator.h"
#include "interfaces/CInterfaceManager.h"
#include "interfaces/CServiceApplicationLayer.h"
#include "interfaces/ServiceProtocol.h"
#include "model/CParameterManager.h"
#include "sim/SimBoard.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CErrorLogItem.h"
#include "system/errors/CErrorSnapshotItem.h"
#include "system/logging/CEventLogItem.h"
#include "system/logging/CLoggingManager.h"
#include "system/logging/CParameterLogItem.h"
#include "update/CGenericSoftwareUpdater.h"

// Operations of the access part (CServiceInterfaceAccess.cpp).
extern const IServiceInterfaceVtbl kServiceInterfaceVtbl;

namespace {

// Both handles are fixed values, so at most one data transfer is open per interface: openHandle
// holds one of these two, or 0 when nothing is open. The handles 1 to 4 are kept apart for the
// active-error lists, which have positions of their own.
constexpr std::uint8_t kReadHandle = 11;
constexpr std::uint8_t kWriteHandle = 129;
// Data bytes in one file block. A length byte goes in front, so a full block takes 248 bytes, and
// any length up to this limit fits into that one byte.
constexpr int kChunkMax = 247;
constexpr std::size_t kMaxNameLength = 32;
// selectWrite and the statechart both compare against this name, and the table row must carry
// exactly the same spelling; otherwise the archive could be neither selected nor installed.
constexpr const char kArchiveName[] = "Bin.Application";

// --- data-transfer object table --------------------------------------------

DataTransferObject gObjects[kDataTransferObjectCount];
// The table is shared by all service interfaces. The once flag lets a single caller fill it, while
// the atomic flag lets readers check for a filled table without going through call_once.
std::once_flag gObjectsOnce;
std::atomic<bool> gObjectsFilled{false};

// Each row gives name, path, data type code and direction: 1 can be read, 2 can be written, 3
// would allow both. The rows with the path "notUsed" are served from the logging manager, and
// their names must match those in kSources of selectRead.
const DataTransferObject kObjectRows[kDataTransferObjectCount] = {
    {"Histo.Ind", "notUsed", 80, 1},
    {"Histo.Alarm", "notUsed", 80, 1},
    {"Histo.Warn", "notUsed", 80, 1},
    {"Histo.Info", "notUsed", 80, 1},
    {"Histo.Event", "notUsed", 82, 1},
    {"Histo.Param", "notUsed", 83, 1},
    {"Log.CyclicParam", "notUsed", 83, 1},
    {"SoftOszi", "/tmp/GenericReadFile", 95, 1},
    {"Bin.Application", "/opt/ZQ/prog/UpdateFiles/System.tar.bz2", 95, 2},
    {"Bin.Kernel", "/dev/mtd2", 95, 2},
    {"Bin.Oftree", "/dev/mtd6", 95, 2},
    {"Bin.RootFS", "/dev/mtd0", 95, 2},
    {"Bus.SerialServiceInterface", "/tmp/busLog/ServiceIfc.busLog", 95, 1},
    {"Bus.SerialCustomerInterface", "/tmp/busLog/CustomerIfc.busLog", 95, 1},
    {"Bus.EthernetServiceInterface0", "/tmp/busLog/EthernetIfc0.busLog", 95, 1},
    {"Bus.EthernetServiceInterface1", "/tmp/busLog/EthernetIfc1.busLog", 95, 1},
    {"Bus.EthernetServiceInterface2", "/tmp/busLog/EthernetIfc2.busLog", 95, 1},
    {"Bus.EthernetServiceInterface3", "/tmp/busLog/EthernetIfc3.busLog", 95, 1},
    {"Bus.EthernetServiceInterface4", "/tmp/busLog/EthernetIfc4.busLog", 95, 1},
};

// --- framework glue ---------------------------------------------------------------

const RiCReactiveVtbl kServiceInterfaceReactiveVtbl =
    frameworkReactiveTable<CServiceInterface_dispatchEvent, CServiceInterface_initialTransition,
                           CServiceInterface_Destroy, CServiceInterface_Cleanup>;

// --- private folder and files ---------------------------------------------------------

bool validName(const char* name) {
    if (name == nullptr) {
        return false;
    }
    // The name becomes part of the transfer file names, which is why its length is limited: 32
    // characters pass, 33 are refused, and so is an empty name.
    std::size_t length = std::strlen(name);
    if (length == 0 || length > kMaxNameLength) {
        return false;
    }
    // Slash and dot are not in the accepted set, so a name can't lead out of the private folder
    // when it is appended to a path. The ranges are compared directly and don't depend on the
    // locale.
    for (std::size_t i = 0; i < length; ++i) {
        char c = name[i];
        bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The private folder of the transfer files: created 0700 when missing; an
// existing one must be our own directory (not a link), and is set to 0700.
bool preparePrivateFolder(std::string* folder) {
    *folder = simBoardPath(kServiceTransferFolder);
    std::error_code error;
    // An error here is not looked at, because the mkdir below fails by itself when the parent is
    // missing.
    std::filesystem::create_directories(std::filesystem::path(*folder).parent_path(), error);
    // EEXIST is no failure: the folder normally remains from an earlier run or another interface.
    // What really stands there is checked next.
    if (::mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    // lstat looks at the entry itself, so a symbolic link fails the directory test even when it
    // points to a proper directory.
    struct stat info {};
    if (::lstat(folder->c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        return false;
    }
    if ((info.st_mode & 0777) != 0700 && ::chmod(folder->c_str(), 0700) != 0) {
        return false;
    }
    return true;
}

// A new empty file, created exclusively without following links (0600); a
// stale file of the same name in the private folder is removed first.
int createPrivateFile(const std::string& path) {
    ::unlink(path.c_str());
    // O_EXCL makes the open fail if something takes the name again after the unlink. The file is
    // opened for reading too, since the read copy is filled and later read back through this same
    // descriptor.
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// Copies the whole of source (an open descriptor, read from offset 0) into
// target: 0, or the errno of the failure.
int copyDescriptor(int source, int target) {
    std::vector<char> buffer(65536);
    // pread works with this position and not with the descriptor's own offset, so the copy starts
    // at byte 0 whatever was done with the source before.
    off_t position = 0;
    for (;;) {
        ssize_t got = ::pread(source, buffer.data(), buffer.size(), position);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        ssize_t done = 0;
        // write may take fewer bytes than offered. If 65536 bytes were read and 40000 are taken,
        // the next round offers the remaining 25536 from where the last one stopped.
        while (done < got) {
            ssize_t put = ::write(target, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            done += put;
        }
        // Moves on only after the whole piece is written, so no part of the source is skipped.
        position += got;
    }
}

// Copies the written archive (host path) to the object's board path: into a
// private temporary file beside the target, synced, then renamed over it,
// so the target is either the old file or the whole new one. 0, or errno.
int copyArchive(const std::string& from, const std::string& to) {
    int source = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0) {
        return errno;
    }
    std::error_code error;
    // The error is left aside: if the folder can't be made, creating the temporary file fails and
    // delivers the errno.
    std::filesystem::create_directories(std::filesystem::path(to).parent_path(), error);
    // The temporary file has to lie in the target's folder, because rename replaces a file in one
    // step only within one file system.
    std::string temporary = to + ".part";
    int target = createPrivateFile(temporary);
    if (target < 0) {
        // Saved before the close, which may set errno itself.
        int failure = errno;
        ::close(source);
        return failure;
    }
    int result = copyDescriptor(source, target);
    // The data must be on the medium before the rename. The other way round, a power loss could
    // leave the final name on a file whose content was never stored.
    if (result == 0 && simBoardSyncFile(target) != 0) {
        result = errno;
    }
    // A late write error may show only at close, so it counts too, but it does not replace an
    // earlier failure.
    if (::close(target) != 0 && result == 0) {
        result = errno;
    }
    ::close(source);
    if (result == 0 && ::rename(temporary.c_str(), to.c_str()) != 0) {
        result = errno;
    }
    if (result != 0) {
        ::unlink(temporary.c_str());
    }
    return result;
}

// --- read-out lists ------------------------------------------------------------------

void destroyHistoryItem(std::int32_t kind, void* item) {
    // The kind tells which class the untyped pointer belongs to, so it must still be the kind the
    // list was fetched with. The default branch serves the parameter history and the cyclic log,
    // which both hold CParameterLogItem objects.
    switch (kind) {
    case TRANSFER_EVENT_HISTORY:
        CEventLogItem_Destroy(static_cast<CEventLogItem*>(item));
        break;
    case TRANSFER_ERROR_HISTORY:
        CErrorLogItem_Destroy(static_cast<CErrorLogItem*>(item));
        break;
    default:
        CParameterLogItem_Destroy(static_cast<CParameterLogItem*>(item));
        break;
    }
}

// Frees the items and the list of a history read-out. It uses transferKind to pick the destructor
// and so has to run before clearTransfer resets it. Without a list it just empties the vector, so
// a repeated call does no harm.
void freeReadOutList(CServiceInterface* me) {
    if (me->readOutList != nullptr) {
        // the items from the end, then the list (one pass; a removal by
        // value per item would walk the list each time)
        for (auto item = me->readOutItems->rbegin(); item != me->readOutItems->rend(); ++item) {
            destroyHistoryItem(me->transferKind, *item);
        }
        frameworkListRemoveAll(me->readOutList);
        frameworkListDestroy(me->readOutList);
        me->readOutList = nullptr;
    }
    me->readOutItems->clear();
}

// Drops the snapshot list and sets errorListHandle to 0, after which a next or repeat request is
// answered with kItemHandleNotOpen until a first block fetches a new list.
void freeErrorList(CServiceInterface* me) {
    if (me->errorList != nullptr) {
        for (auto item = me->errorItems->rbegin(); item != me->errorItems->rend(); ++item) {
            CErrorSnapshotItem_Destroy(static_cast<CErrorSnapshotItem*>(*item));
        }
        frameworkListRemoveAll(me->errorList);
        frameworkListDestroy(me->errorList);
        me->errorList = nullptr;
    }
    me->errorItems->clear();
    me->errorListPosition = 0;
    me->savedErrorListPosition = 0;
    me->errorListHandle = 0;
    me->errorListType = 0;
}

// Gives the list's items an index, so that a read position is a plain number that can be saved and
// restored for a repeated block. Just the pointers are copied: list and vector name the same
// items, which must be destroyed once.
void listToVector(RiCList* list, std::vector<void*>* items) {
    items->clear();
    RiCIterator iterator;
    for (frameworkListIterFirst(list, &iterator); !frameworkListIterAtEnd(&iterator);
         frameworkListIterNext(&iterator)) {
        items->push_back(frameworkListIterValue(&iterator));
    }
}

std::uint32_t paramValueSize(void* item) {
    return CParameterLogItem_getValueSize(static_cast<CParameterLogItem*>(item));
}

// Packs records field by field in host order (the application layer turns
// each field to the wire's order by the type code).
struct Packer {
    // Next byte to write. Each call moves it on by the size of the field, without a bounds check,
    // so the caller's buffer must have room for the whole record. memcpy is used because the
    // output need not be aligned for the field.
    std::uint8_t* out;
    void u32(std::uint32_t v) { std::memcpy(out, &v, 4); out += 4; }
    void i64(std::int64_t v) { std::memcpy(out, &v, 8); out += 8; }
};

// Bytes of a packed record on the wire: an event or error record (64-bit
// seconds and four 32-bit words), a parameter record (64-bit seconds and six).
constexpr int kEventRecordWireSize = 24;
constexpr int kErrorRecordWireSize = 24;
// The field count behind it: 8 + 6 * 4 = 32, against 8 + 4 * 4 = 24 for the two records above. It
// covers the fixed part only; the logged value follows in a block of its own.
constexpr int kParameterRecordWireSize = 32;

// The fields packed here and in the two functions below must add up to the wire sizes above, since
// CServiceInterface_getNextBlockSize announces those sizes before the record is packed.
void packEvent(const EventHistoryRecord& r, std::uint8_t* out) {
    Packer p{out};
    p.i64(r.seconds); p.u32(r.microseconds); p.u32(r.eventCode); p.u32(r.value1); p.u32(r.value2);
}

void packError(const ErrorHistoryRecord& r, std::uint8_t* out) {
    Packer p{out};
    p.i64(r.seconds); p.u32(r.microseconds); p.u32(r.errorCode); p.u32(r.value); p.u32(r.source);
}

void packParameter(const ParameterHistoryRecord& r, std::uint8_t* out) {
    Packer p{out};
    p.i64(r.seconds); p.u32(r.microseconds); p.u32(r.interfaceId); p.u32(r.accessLevel); p.u32(r.index);
    p.u32(r.subindex); p.u32(r.dataType);
}

// --- transfer end ----------------------------------------------------------------------

void closeFile(int* fd) {
    // -1 marks "no file". The descriptor is set back to it after closing, so a second call does
    // nothing and can't close a number that has been given out again.
    if (*fd >= 0) {
        ::close(*fd);
        *fd = -1;
    }
}

// Forgets the transfer and its selection but releases nothing: open files and a fetched list have
// to be dealt with first, through endTransfer or by the caller itself. readFd and writeFd are not
// touched.
void clearTransfer(CServiceInterface* me) {
    me->transferKind = TRANSFER_NONE;
    // Each position has a saved twin that marks where the current block began. A repeat request
    // goes back to it.
    me->listPosition = me->savedListPosition = 0;
    me->recordSent = me->savedRecordSent = 0;
    me->offset = me->savedOffset = 0;
    me->openHandle = 0;
    me->transferType = 0;
    me->totalSize = 0;
    me->selectedName = nullptr;
    me->selectedPath = nullptr;
    me->selectedType = 0;
    me->selectedDirection = 0;
}

// Ends an open transfer and removes its files (caller holds the lock).
void endTransfer(CServiceInterface* me) {
    // openHandle and transferKind decide what is released, so both must be set even when a
    // transfer is broken off halfway through its selection. With handle 0 there is nothing to
    // release and just the fields are reset.
    if (me->openHandle == kReadHandle) {
        if (me->transferKind == TRANSFER_FILE_READ) {
            closeFile(&me->readFd);
            ::unlink(me->readFileName->c_str());
        } else {
            freeReadOutList(me);
        }
    } else if (me->openHandle == kWriteHandle) {
        // A partly written file is useless without its remainder, so it is closed and deleted.
        closeFile(&me->writeFd);
        ::unlink(me->writeFileName->c_str());
    }
    clearTransfer(me);
}

}  // namespace

// --- data-transfer objects ---------------------------------------------------------------

int CServiceInterface_initDataTransferObjects(void) {
    // Returns 1 to the one caller whose call filled the table and 0 to every later one; 0 is thus
    // not a failure.
    int filled = 0;
    std::call_once(gObjectsOnce, [&filled] {
        for (int i = 0; i < kDataTransferObjectCount; ++i) {
            gObjects[i] = kObjectRows[i];
        }
        // The release store comes after the last row is copied and pairs with the acquire loads in
        // the functions below: whoever sees true also sees complete rows.
        gObjectsFilled.store(true, std::memory_order_release);
        filled = 1;
    });
    return filled;
}

// Looks the name up and copies the row into the selected fields, returning 1. On 0 the fields keep
// their former content, so callers must not use them then.
int CServiceInterface_selectDataTransferObject(CServiceInterface* me, const char* name) {
    if (name == nullptr || !gObjectsFilled.load(std::memory_order_acquire)) {
        return 0;
    }
    for (const DataTransferObject& row : gObjects) {
        // An unusable row is passed over, as if its name were not in the table: one with a missing
        // text, a type code that CDataType_checkCode doesn't answer with 0, or a direction outside
        // 1 to 3.
        if (row.name == nullptr || row.path == nullptr || CDataType_checkCode(row.dataType) != 0 ||
            row.direction < 1 || row.direction > 3) {
            continue;
        }
        if (std::strcmp(row.name, name) == 0) {
            // The pointers refer to string constants of the table, so they stay valid after the
            // transfer and need no freeing.
            me->selectedName = row.name;
            me->selectedPath = row.path;
            me->selectedType = row.dataType;
            me->selectedDirection = row.direction;
            return 1;
        }
    }
    return 0;
}

// Gives null for a row outside the table and also as long as the table has not been filled.
const DataTransferObject* CServiceInterface_dataTransferObject(int row) {
    if (row < 0 || row >= kDataTransferObjectCount || !gObjectsFilled.load(std::memory_order_acquire)) {
        return nullptr;
    }
    return &gObjects[row];
}

// --- life ---------------------------------------------------------------------------------------

CServiceInterface* CServiceInterface_Create(std::int32_t interfaceType, const char* name, InterfaceId interfaceId,
                                            RiCTask* task) {
    // Checked before any memory is taken, because Init puts the name into file paths without
    // testing it again.
    if (!validName(name)) {
        return nullptr;
    }
    auto* me = static_cast<CServiceInterface*>(frameworkAlloc(sizeof(CServiceInterface)));
    if (me == nullptr) {
        return nullptr;
    }
    // Init sets every field that Cleanup reads even when it reports failure, so the half-made
    // object can go through the normal cleanup before its memory is returned.
    if (CServiceInterface_Init(me, interfaceType, name, interfaceId, task) == 0) {
        CServiceInterface_Cleanup(me);
        frameworkFree(me);
        return nullptr;
    }
    frameworkSetStatusFlag(&me->reactive, 1);
    return me;
}

int CServiceInterface_Init(CServiceInterface* me, std::int32_t interfaceType, const char* name,
                           InterfaceId interfaceId, RiCTask* task) {
    IServiceInterface_Init(&me->iface, &kServiceInterfaceVtbl);
    frameworkReactiveInit(&me->reactive, me, task, &kServiceInterfaceReactiveVtbl);
    clearTransfer(me);
    me->errorList = nullptr;
    me->readOutList = nullptr;
    // The object's memory comes raw from frameworkAlloc and no constructor runs for it. Strings,
    // vectors and the mutex are therefore held by pointer, made with new here and deleted in
    // Cleanup.
    me->errorItems = new std::vector<void*>();
    me->readOutItems = new std::vector<void*>();
    me->errorListPosition = me->savedErrorListPosition = 0;
    me->errorListHandle = 0;
    me->errorListType = 0;
    me->transferLock = new std::mutex();
    me->archivePending.store(0);
    me->copyThread = nullptr;
    // -1 means that no copy has ended yet, 0 that the archive was copied, and any other value is
    // the errno of the failure.
    me->lastCopyResult.store(-1);
    me->rootState = 0;
    me->activeState = 0;
    // No state is active until the initial transition runs; until then dispatchEvent consumes
    // nothing, since rootState is 0.
    me->leafState = CServiceInterface_noState;
    me->interfaceType = interfaceType;
    me->interfaceId = interfaceId;
    me->name = new std::string(name != nullptr ? name : "");
    me->itsCParameterManager = CParameterManager_getInstance();
    me->itsCErrorHandler = CErrorHandler_getInstance();
    me->itsCGenericSoftwareUpdater = CGenericSoftwareUpdater_getInstance();
    me->itsCLoggingManager = CLoggingManager_getInstance();
    me->itsCAccessCodeCalculator = CAccessCodeCalculator_getInstance();
    me->itsCInterfaceManager = CInterfaceManager_getInstance();
    CServiceInterface_initDataTransferObjects();
    std::string folder;
    // A failure is remembered rather than returned at once, so that the fields below are still set
    // and Cleanup finds them in order.
    bool folderOk = preparePrivateFolder(&folder);
    // The interface name keeps the files of several interfaces apart: an interface called "Eth0"
    // uses writeTempFileEth0 and readTempFileEth0. Interfaces that live at the same time therefore
    // need different names.
    me->writeFileName = new std::string(folder + "/writeTempFile" + *me->name);
    me->readFileName = new std::string(folder + "/readTempFile" + *me->name);
    me->readFd = -1;
    me->writeFd = -1;
    return folderOk ? 1 : 0;
}

// Waits for a running copy, ends an open transfer and then deletes the members. The order matters,
// because each step still uses what the later ones take away.
void CServiceInterface_Cleanup(CServiceInterface* me) {
    if (me->copyThread != nullptr) {
        // The copy thread holds pointers to the reactive part and to lastCopyResult of this
        // object, so it must have ended before either goes. The call can block for as long as the
        // copy takes.
        me->copyThread->join();
        delete me->copyThread;
        me->copyThread = nullptr;
        // The statechart ended before it heard of the copy: the archive is
        // in place all the same when the copy succeeded.
        if (me->leafState == CServiceInterface_InstallingArchive && me->lastCopyResult.load() == 0) {
            CGenericSoftwareUpdater_serviceTransferFinished(me->itsCGenericSoftwareUpdater);
        }
    }
    // The pointer is null after a first cleanup, so a second one skips this part. The guard's
    // block ends before the mutex is deleted further down.
    if (me->transferLock != nullptr) {
        std::lock_guard<std::mutex> guard(*me->transferLock);
        // Must come before the file names are deleted, since it removes the open transfer's file
        // by its name.
        endTransfer(me);
        freeErrorList(me);
    }
    frameworkReactiveCleanup(&me->reactive);
    delete me->transferLock;
    me->transferLock = nullptr;
    delete me->errorItems;
    me->errorItems = nullptr;
    delete me->readOutItems;
    me->readOutItems = nullptr;
    delete me->name;
    me->name = nullptr;
    delete me->writeFileName;
    me->writeFileName = nullptr;
    delete me->readFileName;
    me->readFileName = nullptr;
    // The managers are not owned by the interface: the pointers are dropped, the objects stay.
    me->itsCParameterManager = nullptr;
    me->itsCErrorHandler = nullptr;
    me->itsCGenericSoftwareUpdater = nullptr;
    me->itsCLoggingManager = nullptr;
    me->itsCAccessCodeCalculator = nullptr;
    me->itsCInterfaceManager = nullptr;
}

void CServiceInterface_Destroy(CServiceInterface* me) {
    if (me != nullptr) {
        CServiceInterface_Cleanup(me);
    }
    frameworkFree(me);
}

int CServiceInterface_startBehavior(CServiceInterface* me) { return frameworkStartBehavior(&me->reactive); }

void CServiceInterface_terminate(CServiceInterface* me) {
    if (me != nullptr) {
        // The end is asked for by an event and carried out in CServiceInterface_dispatchEvent, so
        // the state variables are changed there and not under a handler that may be at work.
        frameworkSendEvent(&me->reactive, &evServiceInterfaceTerminate_Create()->ric_event, nullptr);
    }
}

// The interface is embedded in the object, so the pointer is valid exactly as long as the object
// and must not be freed by the receiver.
IServiceInterface* CServiceInterface_getIServiceInterface(CServiceInterface* me) { return &me->iface; }

void CServiceInterface_connect(CServiceInterface* me, CServiceApplicationLayer* applicationLayer) {
    CServiceApplicationLayer_setServiceInterface(applicationLayer, &me->iface);
}

CParameterManager* CServiceInterface_getItsCParameterManager(const CServiceInterface* me) {
    return me->itsCParameterManager;
}
// Replaces the instance that Init took from getInstance. As with the other setters below,
// ownership does not pass and the previous object is not freed.
void CServiceInterface_setItsCParameterManager(CServiceInterface* me, CParameterManager* p) {
    me->itsCParameterManager = p;
}
CErrorHandler* CServiceInterface_getItsCErrorHandler(const CServiceInterface* me) { return me->itsCErrorHandler; }
// With null, a first-block request for an error list still succeeds but yields no list.
void CServiceInterface_setItsCErrorHandler(CServiceInterface* me, CErrorHandler* p) { me->itsCErrorHandler = p; }
CLoggingManager* CServiceInterface_getItsCLoggingManager(const CServiceInterface* me) {
    return me->itsCLoggingManager;
}
// With null, the histories and the cyclic log are reported as empty by selectRead.
void CServiceInterface_setItsCLoggingManager(CServiceInterface* me, CLoggingManager* p) {
    me->itsCLoggingManager = p;
}
CAccessCodeCalculator* CServiceInterface_getItsCAccessCodeCalculator(const CServiceInterface* me) {
    return me->itsCAccessCodeCalculator;
}
void CServiceInterface_setItsCAccessCodeCalculator(CServiceInterface* me, CAccessCodeCalculator* p) {
    me->itsCAccessCodeCalculator = p;
}
CInterfaceManager* CServiceInterface_getItsCInterfaceManager(const CServiceInterface* me) {
    return me->itsCInterfaceManager;
}
// With null, the interface counts as not in control, so every write selection is refused.
void CServiceInterface_setItsCInterfaceManager(CServiceInterface* me, CInterfaceManager* p) {
    me->itsCInterfaceManager = p;
}
CGenericSoftwareUpdater* CServiceInterface_getItsCGenericSoftwareUpdater(const CServiceInterface* me) {
    return me->itsCGenericSoftwareUpdater;
}
void CServiceInterface_setItsCGenericSoftwareUpdater(CServiceInterface* me, CGenericSoftwareUpdater* p) {
    me->itsCGenericSoftwareUpdater = p;
}

// --- statechart ----------------------------------------------------------------------------------

void CServiceInterface_initialTransition(void* owner) {
    auto* me = static_cast<CServiceInterface*>(owner);
    // rootState 1 is what dispatchEvent asks for before it looks at any event, so this has to run
    // first.
    me->rootState = 1;
    me->activeState = CServiceInterface_Idle;
    me->leafState = CServiceInterface_Idle;
}

namespace {

// The copy thread's report to the statechart: an event of this class only.
constexpr std::int16_t kArchiveCopiedId = kClassLocalEventBase + 1;
// The event header has to stay the first member: the statechart gets a CModelEvent pointer and
// casts it back to this type to reach the result.
struct ArchiveCopied {
    CModelEvent ric_event;
    std::int32_t result;  // 0 copied, else the errno of the failure
};

// Builds the report with the framework's allocator and sets a destroy function that returns the
// memory to the same place. Gives null when no memory is left.
CModelEvent* archiveCopiedCreate(std::int32_t result) {
    auto* event = static_cast<ArchiveCopied*>(frameworkAlloc(sizeof(ArchiveCopied)));
    if (event == nullptr) {
        return nullptr;
    }
    frameworkEventInit(&event->ric_event, kArchiveCopiedId, nullptr);
    event->ric_event.destroy = [](CModelEvent* e) { frameworkFree(e); };
    event->result = result;
    return &event->ric_event;
}

// Called on entry to InstallingArchive. The copying runs in a thread of its own, so the event
// handler returns at once; the thread reports back with an ArchiveCopied event.
void startArchiveCopy(CServiceInterface* me, const char* targetPath) {
    // Announced before the thread exists, so the updater hears of the start ahead of any report
    // that the transfer is finished.
    CGenericSoftwareUpdater_serviceTransferStarted(me->itsCGenericSoftwareUpdater);
    std::string from = *me->writeFileName;
    std::string to = simBoardPath(targetPath);
    // The thread gets its own copies of the paths but plain pointers into this object. That holds
    // because finishArchive and Cleanup join the thread before the object goes away.
    RiCReactive* reactive = &me->reactive;
    std::atomic<int>* result = &me->lastCopyResult;
    // Clears the result of an earlier copy, which might otherwise be taken for the result of this
    // one.
    result->store(-1);
    me->copyThread = new std::thread([from, to, reactive, result] {
        int copied = copyArchive(from, to);
        ::unlink(from.c_str());
        // Stored before the event is sent: if the statechart has ended and never handles the
        // event, Cleanup still finds the result after its join.
        result->store(copied);
        frameworkSendEvent(reactive, archiveCopiedCreate(copied), nullptr);
    });
}

// Completes the installation in the statechart and returns to Idle, whatever the result was. The
// updater is told of a finished transfer only when the copy returned 0.
void finishArchive(CServiceInterface* me, int copied) {
    if (me->copyThread != nullptr) {
        // A short wait when the event came from the thread, as sending that event is the last
        // thing it does.
        me->copyThread->join();
        delete me->copyThread;
        me->copyThread = nullptr;
    }
    if (copied == 0) {
        CGenericSoftwareUpdater_serviceTransferFinished(me->itsCGenericSoftwareUpdater);
    } else {
        std::printf("\n CServiceInterface: archive copy ERROR [%s, %s] \n", me->name->c_str(), std::strerror(copied));
    }
    // From here on selectWrite no longer answers kItemBusy on account of this archive.
    me->archivePending.store(0);
    me->activeState = CServiceInterface_Idle;
    me->leafState = CServiceInterface_Idle;
}

}  // namespace

int CServiceInterface_dispatchEvent(void* owner, std::int16_t eventId) {
    auto* me = static_cast<CServiceInterface*>(owner);
    // Before the initial transition and after the termination no event is taken.
    if (me->rootState != 1) {
        return eventNotConsumed;
    }
    switch (eventId) {
    case evServiceInterfaceTerminate_id:
        me->rootState = 0;
        me->activeState = 0;
        // The leaf state stays InstallingArchive while a copy runs, so that
        // the cleanup still announces a copy that succeeds.
        if (me->leafState != CServiceInterface_InstallingArchive) {
            me->leafState = CServiceInterface_noState;
        }
        frameworkSetTerminate(&me->reactive);
        return eventConsumed;
    case evDataTransferWritten_id: {
        // While one archive is being installed a second is not started, since copyThread and the
        // file for writing exist only once.
        if (me->leafState != CServiceInterface_Idle) {
            return eventNotConsumed;
        }
        auto* event = reinterpret_cast<evDataTransferWritten*>(frameworkCurrentEvent(&me->reactive));
        // A missing event or another object's name starts no copy. The pending mark must then be
        // taken back, or later archives would be answered with kItemBusy for good.
        if (event != nullptr && event->objectName != nullptr && std::strcmp(event->objectName, kArchiveName) == 0) {
            me->activeState = CServiceInterface_InstallingArchive;
            me->leafState = CServiceInterface_InstallingArchive;
            startArchiveCopy(me, event->targetPath);
        } else {
            me->archivePending.store(0);
        }
        return eventConsumed;
    }
    case kArchiveCopiedId: {
        if (me->leafState != CServiceInterface_InstallingArchive) {
            return eventNotConsumed;
        }
        auto* event = reinterpret_cast<ArchiveCopied*>(frameworkCurrentEvent(&me->reactive));
        // Without its event the result is unknown, so it is treated as an I/O error and the
        // updater is not told that an archive is in place.
        finishArchive(me, event != nullptr ? event->result : EIO);
        return eventConsumed;
    }
    default:
        return eventNotConsumed;
    }
}

int CServiceInterface_IS_IN_Idle(const CServiceInterface* me) { return me->leafState == CServiceInterface_Idle; }
int CServiceInterface_IS_IN_InstallingArchive(const CServiceInterface* me) {
    return me->leafState == CServiceInterface_InstallingArchive;
}
// Can be asked without the transfer lock, as the value is atomic. It is 1 from the closing of a
// completely written archive until its copy has succeeded or failed.
int CServiceInterface_isArchivePending(const CServiceInterface* me) { return me->archivePending.load(); }

// --- data transfer ----------------------------------------------------------------------------------

namespace {

// A missing manager counts as "not in control", so that nothing can be written when the question
// can't be answered.
bool notInControl(CServiceInterface* me) {
    return me->itsCInterfaceManager == nullptr ||
           CInterfaceManager_isNotInControl(me->itsCInterfaceManager, me->interfaceId) != 0;
}

// Adds up the sizes of the fetched items. -1 stands for a missing or empty list, which selectRead
// turns into 0. The sum has 64 bits so that selectRead can notice a total too large for the
// protocol's 32-bit size.
std::int64_t loggingFileSize(CServiceInterface* me) {
    if (me->readOutList == nullptr || me->readOutItems->empty()) {
        return -1;
    }
    std::int64_t sum = 0;
    for (void* item : *me->readOutItems) {
        switch (me->transferKind) {
        case TRANSFER_EVENT_HISTORY:
            sum += CEventLogItem_getSize(static_cast<CEventLogItem*>(item));
            break;
        case TRANSFER_ERROR_HISTORY:
            sum += CErrorLogItem_getSize(static_cast<CErrorLogItem*>(item));
            break;
        default:
            // A logged parameter consists of its record and a value of varying length, so both
            // parts are counted.
            sum += CParameterLogItem_getSize(static_cast<CParameterLogItem*>(item)) + paramValueSize(item);
            break;
        }
    }
    // every read of a history or list says it: for developers only
    developerPrint("CServiceInterface: getLoggingfileSize() [%s, fileSize= %ld [Byte], listItems= %lu]\n",
                   me->name->c_str(), static_cast<long>(sum), static_cast<unsigned long>(me->readOutItems->size()));
    return sum;
}

// Copies the object's file into the private read copy: kItemRead,
// kItemObjectUnknown when the file is missing, kItemBusy on another failure;
// the copy's size in *size.
int copyReadFile(CServiceInterface* me, std::int64_t* size) {
    // The transfer works on a copy so that its announced size and content stay the same over many
    // blocks, even if the source, such as a bus log, is changed meanwhile.
    std::string source = simBoardPath(me->selectedPath);
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return errno == ENOENT ? kItemObjectUnknown : kItemBusy;
    }
    int out = createPrivateFile(*me->readFileName);
    if (out < 0) {
        ::close(in);
        return kItemBusy;
    }
    int copied = copyDescriptor(in, out);
    ::close(in);
    if (copied != 0) {
        ::close(out);
        ::unlink(me->readFileName->c_str());
        return kItemBusy;
    }
    struct stat info {};
    *size = ::fstat(out, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
    // The descriptor now belongs to the transfer and is closed by endTransfer. Its file offset
    // stands at the end after copying, which doesn't matter because the blocks are read with
    // pread.
    me->readFd = out;
    return kItemRead;
}

// Looks up the object, fetches its history list or file copy, and opens the transfer with the
// total size. The handle is given out at the very end, so it stays 0 on any other outcome.
int selectRead(CServiceInterface* me, const char* name, std::uint8_t* handle, std::uint32_t* size) {
    *handle = 0;
    // Tested before the object is looked up, because the lookup overwrites the selected fields
    // that a running transfer still needs.
    if (me->openHandle != 0) {
        return kItemTransferOpen;
    }
    if (name == nullptr || CServiceInterface_selectDataTransferObject(me, name) == 0) {
        return kItemObjectUnknown;
    }
    // Reading needs direction 1 or 3. A refused object is also deselected, so no trace of it is
    // left for the next request.
    if (me->selectedDirection != 1 && me->selectedDirection != 3) {
        clearTransfer(me);
        return kItemObjectNotAccessible;
    }
    std::lock_guard<std::mutex> guard(*me->transferLock);
    // Links an object name to the logger that holds its data. The four error histories share one
    // logger and differ just in the selector.
    struct Source {
        const char* name;
        std::int32_t kind;
        LoggerKind logger;
        std::int32_t selector;
    };
    static const Source kSources[] = {
        {"Histo.Ind", TRANSFER_ERROR_HISTORY, eErrorHistoryLogger, 1},
        {"Histo.Alarm", TRANSFER_ERROR_HISTORY, eErrorHistoryLogger, 2},
        {"Histo.Warn", TRANSFER_ERROR_HISTORY, eErrorHistoryLogger, 3},
        {"Histo.Info", TRANSFER_ERROR_HISTORY, eErrorHistoryLogger, 4},
        {"Histo.Event", TRANSFER_EVENT_HISTORY, eEventLogger, 0},
        {"Histo.Param", TRANSFER_PARAMETER_HISTORY, eParameterLogger, 0},
        {"Log.CyclicParam", TRANSFER_CYCLIC_LOG, eCyclicParameterLogger, 5},
    };
    int result = 0;
    std::int64_t total = -1;
    std::int32_t kind = TRANSFER_NONE;
    for (const Source& source : kSources) {
        if (std::strcmp(source.name, me->selectedName) == 0) {
            kind = source.kind;
            me->transferKind = kind;
            // The list handed over is freed by freeReadOutList together with its items.
            // transferKind is set before this, so the items can be destroyed correctly on every
            // later way out.
            me->readOutList = me->itsCLoggingManager != nullptr
                                  ? CLoggingManager_getLogItems(me->itsCLoggingManager, source.logger, source.selector)
                                  : nullptr;
            if (me->readOutList != nullptr) {
                listToVector(me->readOutList, me->readOutItems);
                total = loggingFileSize(me);
                // An empty list comes back as -1 and would be taken for a size error below; 0
                // leads to the "empty" answer instead.
                if (total < 0) {
                    total = 0;
                }
            } else {
                total = 0;
            }
            break;
        }
    }
    // The name is not one of the lists, so the object must be a file, and files are transferred as
    // VECTOR only.
    if (kind == TRANSFER_NONE) {
        if (me->selectedType == VECTOR) {
            kind = TRANSFER_FILE_READ;
            me->transferKind = kind;
            result = copyReadFile(me, &total);
        } else {
            result = 54;
        }
    }
    if (result != 0) {
        std::printf("\n CServiceInterface: dataTransferSelectRead() ERROR [%s, read out error] \n", me->name->c_str());
        me->transferKind = kind;
        // The handle is set just so that endTransfer recognises a read transfer and releases what
        // was fetched up to here.
        me->openHandle = kReadHandle;
        endTransfer(me);
        return result;
    }
    // The size goes out as 32 bits: 4294967295 is still accepted, 4294967296 is not. A negative
    // total means that the size of the file copy could not be found out.
    if (total < 0 || total > 0xFFFFFFFFll) {
        std::printf("\n CServiceInterface: dataTransferSelectRead() ERROR [%s, list/file size error] \n",
                    me->name->c_str());
        me->openHandle = kReadHandle;
        endTransfer(me);
        return kItemObjectUnknown;
    }
    // Nothing to send is a regular result: the transfer is ended at once, the handle stays 0, and
    // kItemDone tells the caller that no blocks follow.
    if (total == 0) {
        std::printf("\n CServiceInterface: dataTransferSelectRead() [%s, list/file is empty] \n", me->name->c_str());
        me->openHandle = kReadHandle;
        endTransfer(me);
        return kItemDone;
    }
    me->listPosition = me->savedListPosition = 0;
    me->recordSent = me->savedRecordSent = 0;
    me->offset = me->savedOffset = 0;
    me->openHandle = kReadHandle;
    me->transferType = me->selectedType;
    me->totalSize = static_cast<std::uint32_t>(total);
    *handle = kReadHandle;
    *size = me->totalSize;
    return kItemRead;
}

// Checks control, a free transfer slot, the object, its size, the access level and the updater
// before it creates the receiving file. Each refusal after the lookup clears the selection again.
int selectWrite(CServiceInterface* me, const char* name, std::uint8_t* handle, std::uint32_t size) {
    *handle = 0;
    if (notInControl(me)) {
        return kItemRefused;
    }
    if (me->openHandle != 0) {
        return kItemTransferOpen;
    }
    if (name == nullptr || CServiceInterface_selectDataTransferObject(me, name) == 0) {
        return kItemObjectUnknown;
    }
    if (me->selectedDirection != 2 && me->selectedDirection != 3) {
        clearTransfer(me);
        return kItemObjectNotAccessible;
    }
    // The size must be known beforehand: it is the measure by which writeBlock finds the last
    // block and closeTransfer finds a complete file. A caller that gave none arrives here with 0.
    if (size == 0 || size > kServiceMaxWriteSize) {
        clearTransfer(me);
        return kItemObjectNotAccessible;
    }
    std::lock_guard<std::mutex> guard(*me->transferLock);
    // Objects whose names begin with these four characters need a higher access level, in addition
    // to being in control. Without a manager the level can't be read and the request is refused.
    const bool binary = std::strncmp(me->selectedName, "Bin.", 4) == 0;
    if (binary && (me->itsCInterfaceManager == nullptr ||
                   CInterfaceManager_getAccessLevel(me->itsCInterfaceManager, me->interfaceId) <
                       kServiceBinaryWriteLevel)) {
        clearTransfer(me);
        return kItemRefused;
    }
    if (me->selectedType != VECTOR) {
        clearTransfer(me);
        return kItemObjectUnknown;
    }
    if (std::strcmp(me->selectedName, kArchiveName) != 0) {
        // flash images are not taken through a service interface
        clearTransfer(me);
        return kItemRefused;
    }
    // The previous archive still lies in the file for writing until it has been copied, and a new
    // transfer would delete it.
    if (me->archivePending.load() != 0) {
        clearTransfer(me);
        return kItemBusy;
    }
    // 1 means the updater would take an archive now. A negative answer is passed on as busy, so
    // the client may try later; 0 or any other value becomes a refusal.
    const int taken = CGenericSoftwareUpdater_acceptsArchive(me->itsCGenericSoftwareUpdater);
    if (taken != 1) {
        // busy with the last archive, or it would leave this one unused (an
        // archive is ready, or a run is on)
        clearTransfer(me);
        return taken < 0 ? kItemBusy : kItemRefused;
    }
    int fd = createPrivateFile(*me->writeFileName);
    if (fd < 0) {
        clearTransfer(me);
        return kItemRefused;
    }
    // State is changed only after the file exists, so a failed creation leaves no open transfer
    // behind.
    me->writeFd = fd;
    me->transferKind = TRANSFER_ARCHIVE_WRITE;
    me->offset = me->savedOffset = 0;
    me->listPosition = me->savedListPosition = 0;
    me->openHandle = kWriteHandle;
    me->transferType = me->selectedType;
    me->totalSize = size;
    *handle = kWriteHandle;
    return kItemDone;
}

// Moves the position in an active-error list; the records themselves are fetched through
// readErrorListBlock. The list has its own handle and position, so it can be read while a data
// transfer is open.
int errorListBlock(CServiceInterface* me, std::int32_t transferType, std::uint8_t handle) {
    // Every first block fetches a fresh snapshot, and the next requests then walk through that
    // unchanged list. The old one is freed here because there is no close for these handles.
    if (transferType == TRANSFER_FIRST_BLOCK) {
        freeErrorList(me);
        // Indexed by the handle: 1 selects class 0, 2 class 1, 3 class 3 and 4 all classes. Entry
        // 0 is a filler, as transferBlock lets only 1 to 4 through.
        static const ErrorClass kClassOfHandle[] = {0, 0, 1, 3, kErrorClassAll};
        if (me->itsCErrorHandler != nullptr) {
            me->errorList = CErrorHandler_getErrorSnapshotList(me->itsCErrorHandler, kClassOfHandle[handle]);
        }
        if (me->errorList != nullptr) {
            listToVector(me->errorList, me->errorItems);
            me->errorListHandle = handle;
            me->errorListType = STRUCT_IND;
        }
        return kItemDone;
    }
    if (handle != me->errorListHandle || me->errorListHandle == 0) {
        return kItemHandleNotOpen;
    }
    // Next accepts the record read last by saving the position behind it; repeat returns to the
    // saved one. With the first record read, the position is 1 and the saved one 0: next saves 1,
    // repeat goes back to 0.
    if (transferType == TRANSFER_NEXT_BLOCK) {
        me->savedErrorListPosition = me->errorListPosition;
    } else {
        me->errorListPosition = me->savedErrorListPosition;
    }
    return kItemDone;
}

// Sets the position for the coming block and moves no data itself: readBlock or writeBlock has to
// follow. A position advances there, and its saved twin changes here.
int transferBlock(CServiceInterface* me, std::int32_t transferType, std::uint8_t handle) {
    if (handle >= 1 && handle <= 4) {
        return errorListBlock(me, transferType, handle);
    }
    if (handle != kReadHandle && handle != kWriteHandle) {
        return kItemHandleNotOpen;
    }
    std::lock_guard<std::mutex> guard(*me->transferLock);
    if (me->openHandle == 0 || handle != me->openHandle) {
        return kItemHandleNotOpen;
    }
    // Control can pass to another interface during a long transfer, so it is asked for with every
    // block and not only at the selection.
    if (handle == kWriteHandle && notInControl(me)) {
        return kItemRefused;
    }
    switch (transferType) {
    case TRANSFER_FIRST_BLOCK:
        me->listPosition = me->savedListPosition = 0;
        me->recordSent = me->savedRecordSent = 0;
        me->offset = me->savedOffset = 0;
        break;
    case TRANSFER_NEXT_BLOCK:
        me->savedListPosition = me->listPosition;
        // Saved along with the list position because one logged parameter takes two blocks, and a
        // repeat must return to the right half.
        me->savedRecordSent = me->recordSent;
        me->savedOffset = me->offset;
        break;
    // Reached for a repeated block. In a file read, the first block moves the offset to 247, next
    // saves 247 and the second block moves on to 494; a repeat then sets it back to 247.
    default:
        std::printf("\n CServiceInterface: dataTransferBlock() [%s, data, RepeatBlock] \n", me->name->c_str());
        me->listPosition = me->savedListPosition;
        me->recordSent = me->savedRecordSent;
        me->offset = me->savedOffset;
        break;
    }
    return handle == kReadHandle ? kItemRead : kItemDone;
}

// Ends a read at once. A written archive is checked for completeness, stored, offered to the
// updater once more and then passed to the statechart, which copies it into place.
int closeTransfer(CServiceInterface* me, std::uint8_t handle) {
    if (handle != kReadHandle && handle != kWriteHandle) {
        return kItemHandleNotOpen;
    }
    std::lock_guard<std::mutex> guard(*me->transferLock);
    if (me->openHandle == 0 || handle != me->openHandle) {
        return kItemHandleNotOpen;
    }
    if (handle == kReadHandle) {
        endTransfer(me);
        return kItemDone;
    }
    // This refusal leaves the transfer open, so it can still be closed later or ended by the
    // connection timeout.
    if (notInControl(me)) {
        return kItemRefused;
    }
    // Fewer bytes than announced, say 988 of 1000, means a broken archive: the file is deleted and
    // never reaches the statechart.
    if (me->offset != me->totalSize) {
        endTransfer(me);
        return kItemWriteIncomplete;
    }
    int failure = 0;
    if (me->writeFd >= 0 && simBoardSyncFile(me->writeFd) != 0) {
        failure = 1;
    }
    // The copy thread opens the file by its name, so the descriptor used for writing is no longer
    // needed once the data is synced.
    closeFile(&me->writeFd);
    if (failure != 0) {
        ::unlink(me->writeFileName->c_str());
        clearTransfer(me);
        return kItemWriteIncomplete;
    }
    if (me->transferKind == TRANSFER_ARCHIVE_WRITE &&
        CGenericSoftwareUpdater_acceptsArchive(me->itsCGenericSoftwareUpdater) != 1) {
        // the updater took another archive meanwhile: this one would stay unused
        ::unlink(me->writeFileName->c_str());
        clearTransfer(me);
        return kItemRefused;
    }
    if (me->transferKind == TRANSFER_ARCHIVE_WRITE) {
        // Set before the event is sent. The statechart may handle the event at once and reset the
        // mark; setting it afterwards could then leave it at 1 with no copy to clear it.
        me->archivePending.store(1);
        evDataTransferWritten* event = evDataTransferWritten_Create(me->selectedName, me->selectedPath);
        if (event == nullptr || frameworkSendEvent(&me->reactive, &event->ric_event, me) == 0) {
            // The statechart cannot take it: nothing will be installed.
            me->archivePending.store(0);
            ::unlink(me->writeFileName->c_str());
            clearTransfer(me);
            return kItemRefused;
        }
    }
    // The fields are reset without endTransfer because the file must survive: it now belongs to
    // the copy thread, which deletes it after copying.
    clearTransfer(me);
    return kItemDone;
}

}  // namespace

void CServiceInterface_connectionTimeout(CServiceInterface* me) {
    std::lock_guard<std::mutex> guard(*me->transferLock);
    // With no open transfer there is nothing to do. This also holds for an archive already closed
    // and handed over, whose installation goes on after the connection is lost.
    if (me->openHandle == 0) {
        return;
    }
    std::printf("\n CServiceInterface: connectionTimeout() [%s, timeout in dataTransfer] \n", me->name->c_str());
    endTransfer(me);
}

int CServiceInterface_dataTransfer(CServiceInterface* me, std::int32_t /*interfaceType*/, std::int32_t transferType,
                                   const char* name, std::uint8_t* handle, std::uint32_t* size) {
    // The handle serves both ways: a selection writes it, the block and close requests read it.
    // Without it no request can be carried out.
    if (handle == nullptr) {
        return kItemTransferOpen;
    }
    switch (transferType) {
    case TRANSFER_SELECT_READ: {
        // A reader may do without the size, but selectRead writes it regardless, so it needs a
        // place to go.
        std::uint32_t dummy = 0;
        return selectRead(me, name, handle, size != nullptr ? size : &dummy);
    }
    case TRANSFER_SELECT_WRITE:
        return selectWrite(me, name, handle, size != nullptr ? *size : 0);
    case TRANSFER_FIRST_BLOCK:
    case TRANSFER_NEXT_BLOCK:
    case TRANSFER_REPEAT_BLOCK:
        return transferBlock(me, transferType, *handle);
    case TRANSFER_CLOSE:
        return closeTransfer(me, *handle);
    default:
        return kItemDone;
    }
}

// Tells how many bytes the next readBlock will need, without moving any position; 0 means that
// nothing more is to come or that the handle doesn't fit.
int CServiceInterface_getNextBlockSize(CServiceInterface* me, std::int32_t /*interfaceType*/, std::uint8_t handle) {
    if (handle >= 1 && handle <= 4) {
        if (me->errorListHandle == handle && me->errorListPosition < me->errorItems->size()) {
            return kErrorRecordWireSize;
        }
        return 0;
    }
    std::lock_guard<std::mutex> guard(*me->transferLock);
    if (handle != kReadHandle || me->openHandle != kReadHandle) {
        return 0;
    }
    switch (me->transferKind) {
    case TRANSFER_EVENT_HISTORY:
        return me->listPosition < me->readOutItems->size() ? kEventRecordWireSize : 0;
    case TRANSFER_ERROR_HISTORY:
        return me->listPosition < me->readOutItems->size() ? kErrorRecordWireSize : 0;
    case TRANSFER_PARAMETER_HISTORY:
    case TRANSFER_CYCLIC_LOG:
        if (me->listPosition >= me->readOutItems->size()) {
            return 0;
        }
        // recordSent tells which half of the item is due: 0 the fixed record, 1 the logged value
        // with its own length.
        return me->recordSent == 0 ? kParameterRecordWireSize
                                   : static_cast<int>(paramValueSize((*me->readOutItems)[me->listPosition]));
    case TRANSFER_FILE_READ:
        // An upper limit with the length byte included, not the exact size. A file of 500 bytes
        // goes out as 247, 247 and 6 bytes, yet 248 is reported each time; the first byte of the
        // block gives the true length.
        return me->offset < me->totalSize ? kChunkMax + 1 : 0;
    default:
        return 0;
    }
}

namespace {

int readErrorListBlock(CServiceInterface* me, std::int32_t* typeCode, std::uint8_t* value, std::uint8_t handle,
                       std::int32_t* moreFlag) {
    if (me->errorList == nullptr || me->errorListHandle == 0) {
        return kItemDone;
    }
    if (handle != me->errorListHandle) {
        return kItemHandleNotOpen;
    }
    // Reading past the last record is refused, whereas a missing list is answered above with
    // kItemDone.
    if (me->errorListPosition >= me->errorItems->size()) {
        return kItemRefused;
    }
    ErrorHistoryRecord record{};
    CErrorSnapshotItem_getRecord(static_cast<CErrorSnapshotItem*>((*me->errorItems)[me->errorListPosition]), &record);
    packError(record, value);
    *typeCode = STRUCT_IND;
    // The position moves on with the read, and the flag then looks at what is left: 2 while more
    // records follow, 1 for the last. Three records give 2, 2, 1.
    ++me->errorListPosition;
    *moreFlag = me->errorListPosition < me->errorItems->size() ? 2 : 1;
    return kItemRead;
}

int readFileChunk(CServiceInterface* me, std::uint8_t* value, std::int32_t* moreFlag) {
    if (me->readFd < 0) {
        return kItemRefused;
    }
    // Can't fall below zero, because the caller has already checked that the offset is smaller
    // than the total.
    std::uint32_t want = me->totalSize - me->offset;
    if (want > static_cast<std::uint32_t>(kChunkMax)) {
        want = kChunkMax;
    }
    ssize_t got;
    do {
        got = ::pread(me->readFd, value + 1, want, static_cast<off_t>(me->offset));
    } while (got < 0 && errno == EINTR);
    // Getting 0 bytes means that the file is shorter than announced. It is refused, since an empty
    // block would leave the offset in place and the transfer would never end.
    if (got <= 0) {
        return kItemRefused;
    }
    // The block starts with its length, at most 247. The offset advances by the bytes really read,
    // so a short read just makes this block smaller.
    value[0] = static_cast<std::uint8_t>(got);
    me->offset += static_cast<std::uint32_t>(got);
    *moreFlag = me->offset < me->totalSize ? 2 : 1;
    return kItemRead;
}

}  // namespace

int CServiceInterface_readBlock(CServiceInterface* me, std::int32_t /*interfaceType*/, std::int32_t* typeCode,
                                std::uint8_t* value, std::uint8_t handle, std::int32_t* moreFlag) {
    if (handle >= 1 && handle <= 4) {
        return readErrorListBlock(me, typeCode, value, handle, moreFlag);
    }
    // Turns away the write handle and other larger numbers; 0 and 5 to 10 go on and fail at the
    // comparison with the open handle.
    if (handle > kReadHandle) {
        return kItemRefused;
    }
    std::lock_guard<std::mutex> guard(*me->transferLock);
    if (me->openHandle == 0 || handle != me->openHandle) {
        return kItemHandleNotOpen;
    }
    *typeCode = me->transferType;
    const std::size_t count = me->readOutItems->size();
    switch (me->transferKind) {
    case TRANSFER_EVENT_HISTORY:
    case TRANSFER_ERROR_HISTORY: {
        if (me->readOutList == nullptr) {
            return kItemDone;
        }
        if (me->listPosition >= count) {
            return kItemRefused;
        }
        void* item = (*me->readOutItems)[me->listPosition];
        if (me->transferKind == TRANSFER_EVENT_HISTORY) {
            EventHistoryRecord record{};
            CEventLogItem_getRecord(static_cast<CEventLogItem*>(item), &record);
            packEvent(record, value);
            *typeCode = STRUCT_EVENT;
        } else {
            ErrorHistoryRecord record{};
            CErrorLogItem_getRecord(static_cast<CErrorLogItem*>(item), &record);
            packError(record, value);
            *typeCode = STRUCT_IND;
        }
        ++me->listPosition;
        *moreFlag = me->listPosition < count ? 2 : 1;
        return kItemRead;
    }
    case TRANSFER_PARAMETER_HISTORY:
    case TRANSFER_CYCLIC_LOG: {
        if (me->readOutList == nullptr) {
            return kItemDone;
        }
        if (me->listPosition >= count) {
            return kItemRefused;
        }
        auto* item = static_cast<CParameterLogItem*>((*me->readOutItems)[me->listPosition]);
        // A logged parameter goes out in two blocks, first the record and then the value. Take two
        // items, the first with a value and the second without: the blocks are record, value,
        // record, with the flags 2, 2, 1.
        if (me->recordSent == 0) {
            ParameterHistoryRecord record{};
            CParameterLogItem_getRecord(item, &record);
            packParameter(record, value);
            *typeCode = STRUCT_PARAM_LOG;
            if (CParameterLogItem_getValueSize(item) == 0) {
                // nothing logged with it: the next item follows
                ++me->listPosition;
                *moreFlag = me->listPosition < count ? 2 : 1;
            } else {
                // The list position stays on this item until its value has been sent, so the next
                // read finds the same item again.
                me->recordSent = 1;
                *moreFlag = 2;
            }
            return kItemRead;
        }
        // The value is sent in the parameter's own data type, which replaces the transfer's type
        // code for this block.
        CParameterLogItem_copyValue(item, value);
        *typeCode = static_cast<std::int32_t>(CParameterLogItem_getDataType(item));
        me->recordSent = 0;
        ++me->listPosition;
        *moreFlag = me->listPosition < count ? 2 : 1;
        return kItemRead;
    }
    case TRANSFER_FILE_READ:
        if (me->offset >= me->totalSize || me->selectedType != VECTOR || me->transferType != VECTOR) {
            return kItemRefused;
        }
        return readFileChunk(me, value, moreFlag);
    default:
        return kItemRefused;
    }
}

// Takes one block of the archive: a length byte, then the data. The offset moves on only when the
// whole block is stored, so a refused block changes no position.
int CServiceInterface_writeBlock(CServiceInterface* me, std::int32_t /*interfaceType*/, std::int32_t* typeCode,
                                 const std::uint8_t* value, std::uint8_t handle, std::int32_t* lastFlag) {
    if (handle != kWriteHandle) {
        return kItemRefused;
    }
    std::lock_guard<std::mutex> guard(*me->transferLock);
    if (me->openHandle == 0 || handle != me->openHandle) {
        return kItemHandleNotOpen;
    }
    if (notInControl(me) || me->offset >= me->totalSize) {
        return kItemRefused;
    }
    if (me->selectedType != VECTOR || typeCode == nullptr || *typeCode != VECTOR) {
        return kItemRefused;
    }
    const std::uint32_t length = value[0];
    // Accepts 1 to 247 bytes and nothing beyond the announced size. With 6 bytes left, a block of
    // 7 is refused as a whole and not cut.
    if (length == 0 || length > static_cast<std::uint32_t>(kChunkMax) || me->offset + length > me->totalSize) {
        return kItemRefused;
    }
    // The block that reaches the announced size must also be marked as the last one, so that
    // sender and receiver agree on where the file ends.
    if (me->offset + length == me->totalSize && (lastFlag == nullptr || *lastFlag != 1)) {
        return kItemRefused;
    }
    if (me->writeFd < 0) {
        return kItemRefused;
    }
    ssize_t put;
    do {
        // Writes at the transfer's offset and not at the file's own, so a block sent again after a
        // repeat request overwrites the earlier bytes instead of being appended.
        put = ::pwrite(me->writeFd, value + 1, length, static_cast<off_t>(me->offset));
    } while (put < 0 && errno == EINTR);
    // A partial write counts as failed. The offset stays where it was, and a new attempt covers
    // the same place.
    if (put != static_cast<ssize_t>(length)) {
        return kItemRefused;
    }
    me->offset += length;
    return kItemDone;
}
