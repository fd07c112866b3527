/*
 * Feeds the board's watchdog through a small active object and reboots the board when a registered
 * client stops reporting. Open, write and close run on the caller's thread: they work on the
 * device file and the client map, and change the running state only by queueing events. The
 * device's own thread handles those events and its timer, and each timeout runs one pass that
 * feeds the driver and then looks for an expired client. The map is shared by both sides under the
 * mutex, and an atomic flag tells the passes that the file was closed on purpose. The file must be
 * open before the start event is queued, because handling that event already feeds the driver.
 */
#include "adapter/watchdog/CWatchdog.h"

#include <fcntl.h>

#include <string>
#include <vector>

#include "adapter/core/AdapterPrint.h"
#include "base/ModelEvents.h"
#include "framework/FrameworkActiveObject.h"
#include "sim/SimCommand.h"

namespace {

constexpr int kKeepAliveTimerId = 1;
const char kRebootCommand[] = "reboot";

// Holds the client mutex for the length of a scope, so each early return in the functions below
// releases it. Copying is deleted because a copy would unlock the same mutex a second time.
struct ClientsLock {
    explicit ClientsLock(CWatchdog* device) : me(device) { frameworkMutexLock(&me->mutex); }
    ~ClientsLock() { frameworkMutexUnlock(&me->mutex); }
    ClientsLock(const ClientsLock&) = delete;
    ClientsLock& operator=(const ClientsLock&) = delete;
    CWatchdog* me;
};

void startTimer(CWatchdog* me) {
    frameworkScheduleTimeout(&me->task, kWatchdogKeepAlivePeriodMs, kKeepAliveTimerId, &me->reactive);
}

void cancelTimer(CWatchdog* me) { frameworkCancelTimeout(&me->task, kKeepAliveTimerId, &me->reactive); }

// Statechart of the device, driven by queued events and the timer. An event that does not fit the
// current state falls through to eventNotConsumed and changes nothing, so a second evDevStart
// while running cannot arm a second timer.
int watchdogDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CWatchdog*>(owner);
    switch (id) {
    case evDevStart_id:
        if (me->rootState == eWatchdogStopped) {
            // The first feed happens at once instead of one period later; the timer then paces the
            // following passes.
            triggerWatchdog(me);
            startTimer(me);
            me->rootState = eWatchdogRunning;
            return eventConsumed;
        }
        break;
    case RiC_TIMEOUT_EVENT_ID:
        // The state test drops a timeout that is handled after a stop, and the id test ignores
        // timeouts other than the keep-alive one.
        if (me->rootState == eWatchdogRunning && frameworkCurrentTimeoutId(&me->reactive) == kKeepAliveTimerId) {
            triggerWatchdog(me);
            // Each pass arms the next one, so passes continue only as long as this line is
            // reached. Arming comes after the pass, which means passes cannot overlap and the time
            // a pass takes is added to the 500 ms.
            startTimer(me);
            return eventConsumed;
        }
        break;
    case evDevStop_id:
        if (me->rootState == eWatchdogRunning) {
            cancelTimer(me);
            me->rootState = eWatchdogStopped;
            return eventConsumed;
        }
        break;
    case evDevTerminate_id:
        if (me->rootState == eWatchdogStopped || me->rootState == eWatchdogRunning) {
            // Only the running state has a timer pending; in the stopped state there is nothing to
            // cancel.
            if (me->rootState == eWatchdogRunning) {
                cancelTimer(me);
            }
            me->rootState = eWatchdogTerminated;
            frameworkSetTerminate(&me->reactive);
            return eventConsumed;
        }
        break;
    default:
        break;
    }
    return eventNotConsumed;
}

void watchdogInitialTransition(void* owner) { static_cast<CWatchdog*>(owner)->rootState = eWatchdogStopped; }

// Teardown order matters. The reactive part and the task go first so that no keep-alive pass walks
// the map while its clients are being destroyed, and the mutex goes after the map it guards.
// Clients still registered are destroyed directly here, not through a queued evDevTerminate.
void CWatchdog_Cleanup(CWatchdog* me) {
    frameworkReactiveCleanup(&me->reactive);
    frameworkTaskCleanup(&me->task);
    if (me->triggerClients != nullptr) {
        for (auto& entry : *me->triggerClients) {
            CWatchdogTC_Destroy(entry.second);
        }
        delete me->triggerClients;
        me->triggerClients = nullptr;
    }
    if (me->itsCDFile != nullptr) {
        CDFile_destroyMe(me->itsCDFile, CDFile_getFd(me->itsCDFile));
        me->itsCDFile = nullptr;
    }
    RiCOSMutex_cleanup(&me->mutex);
    me->itsCfd = nullptr;
}

// The device object belongs to the adapter: a terminated statechart does not
// destroy it.
const RiCReactiveVtbl kWatchdogVtbl =
    frameworkReactiveTable<watchdogDispatchEvent, watchdogInitialTransition, nullptr, CWatchdog_Cleanup>;

}  // namespace

CWatchdog* CWatchdog_Create(Cfd* table) {
    auto* me = static_cast<CWatchdog*>(frameworkAlloc(sizeof(CWatchdog)));
    if (me == nullptr) {
        return nullptr;
    }
    me->itsCfd = table;
    // Stays at this value until the default transition sets eWatchdogStopped; until then the
    // dispatcher consumes no event.
    me->rootState = eWatchdogNone;
    me->fileClosed.store(false);
    me->itsCDFile = CDFile_Create(table);
    if (me->itsCDFile == nullptr) {
        adapterPrint("%s: Error: CDFile_Create() failed\n", "Init");
    }
    if (RiCOSMutex_init(&me->mutex) == 0) {
        adapterPrint("%s: Error: RiCOSMutex_init() failed\n", "Init");
        CDFile_Destroy(me->itsCDFile);
        frameworkFree(me);
        return nullptr;
    }
    me->triggerClients = new std::map<std::uintptr_t, CWatchdogTC*>();
    if (frameworkTaskInitEx(&me->task, "CWatchdog", 0, 0, 0) == 0) {
        CWatchdog_Destroy(me);
        return nullptr;
    }
    frameworkReactiveInit(&me->reactive, me, &me->task, &kWatchdogVtbl);
    return me;
}

void CWatchdog_Destroy(CWatchdog* me) { frameworkDestroy(me, CWatchdog_Cleanup); }

CDFile* CWatchdog_getItsCDFile(const CWatchdog* me) { return me == nullptr ? nullptr : me->itsCDFile; }

int CWatchdog_startBehavior(CWatchdog* me) {
    // The statechart and thread survive a close, so on a later open this returns 1 and the
    // evDevStart sent by the open is enough to resume the passes.
    if (me->reactive.behaviorStarted) {
        return 1;
    }
    int started = frameworkStartBehavior(&me->reactive);
    if (started == 1 && frameworkTaskStart(&me->task) != 1) {
        return 0;
    }
    return started;
}

AdapterFd CWatchdog_open(CWatchdog* me, const char* /*address*/, int callbackFlag) {
    CDFile* file = CWatchdog_getItsCDFile(me);
    if (file == nullptr) {
        adapterPrint("%s: Error: CWatchdog_getItsCDFile() failed\n", "CWatchdog_open");
        return kAdapterError;
    }
    // One device object serves one open at a time; a second open is refused before the file is
    // touched.
    if (CDFile_isReading(file)) {
        adapterPrint("%s: Error: CWatchdog allready opened!!!\n", "CWatchdog_open");
        return kAdapterError;
    }
    AdapterFd fd = CDFile_open(file, kWatchdogDevicePath, O_RDWR, callbackFlag);
    if (fd < 0) {
        return fd;
    }
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CWatchdog_open");
        return kAdapterError;
    }
    // Must be cleared before evDevStart is queued, otherwise the first pass after a reopen would
    // return early without feeding the driver.
    me->fileClosed.store(false);
    // The write and close handlers cast this instance pointer back to CWatchdog, so it has to be
    // the device and not its CDFile.
    op->instance = me;
    op->write = CWatchdog_write;
    op->read = nullptr;
    op->close = CWatchdog_close;
    op->afterSetCallback = nullptr;
    op->lseek = nullptr;
    op->getSize = nullptr;
    op->ioctl = nullptr;
    if (CWatchdog_startBehavior(me) != 1) {
        op->state = -1;
        adapterPrint("%s: Error: CWatchdog_startBehavior() failed\n", "CWatchdog_open");
    } else {
        op->state = 0;
        evDevStart* start = evDevStart_Create();
        frameworkSendEvent(&me->reactive, start == nullptr ? nullptr : &start->ric_event, nullptr);
    }
    return fd;
}

// The sign of the count selects the operation, and the data pointer serves only as a map key. For
// example, a count of 2000 registers a client with a 2000 ms time-out; if it is never triggered it
// expires after 2000 ms, and the next keep-alive pass, normally within a further 500 ms, notices
// it.
int CWatchdog_write(void* instance, AdapterFd /*fd*/, const void* data, int count) {
    auto* me = static_cast<CWatchdog*>(instance);
    const auto key = reinterpret_cast<std::uintptr_t>(data);
    if (count > 0) {
        // The new client is created before the lock is taken and before the old one is looked up,
        // so a failed creation leaves an existing registration in force.
        CWatchdogTC* client = CWatchdogTC_Create(key, static_cast<std::uint32_t>(count));
        if (client == nullptr) {
            adapterPrint("%s: Error: CWatchdogTC_Create() failed\n", "CWatchdog_write");
            return kAdapterError;
        }
        ClientsLock lock(me);
        auto found = me->triggerClients->find(key);
        if (found != me->triggerClients->end()) {
            // a second registration under a key replaces the first client
            CWatchdogTC_terminate(found->second);
            found->second = client;
        } else {
            me->triggerClients->emplace(key, client);
        }
        return 0;
    }
    if (count == 0 || count == -1) {
        // events go out under the lock: a client in the map is never ended
        // by anyone else meanwhile
        ClientsLock lock(me);
        auto found = me->triggerClients->find(key);
        if (found == me->triggerClients->end()) {
            adapterPrint(count == 0
                             ? "%s: Error: CWatchdog_getItsCWatchdogTC_Key failed. Can not trigger the class!!!\n"
                             : "%s: Error: CWatchdog_getItsCWatchdogTC_Key failed. Can not remove the class!!!\n",
                         "CWatchdog_write");
            return kAdapterError;
        }
        if (count == 0) {
            CWatchdogTC_trigger(found->second);
        } else {
            CWatchdogTC_terminate(found->second);
            // The entry is removed in the same locked section as the terminate request, because
            // the client destroys itself once it has handled the event and the pointer must not be
            // used again.
            me->triggerClients->erase(found);
        }
        return 0;
    }
    adapterPrint("%s: Error: count < -1... dont understand???\n", "CWatchdog_write");
    return kAdapterError;
}

// Clients are ended first, so their silence after the close cannot cause a reboot. If closing the
// file then fails, the function returns before the flag and evDevStop, and the passes go on with
// an empty map.
int CWatchdog_close(void* instance, AdapterFd /*fd*/) {
    auto* me = static_cast<CWatchdog*>(instance);
    {
        ClientsLock lock(me);
        for (auto& entry : *me->triggerClients) {
            if (entry.second == nullptr) {
                adapterPrint("%s: Error: RiCMap_next/first returns NULL :-(\n", "CWatchdog_close");
                continue;
            }
            CWatchdogTC_terminate(entry.second);
        }
        // The map only drops its pointers; each client is freed by the framework after it handles
        // evDevTerminate.
        me->triggerClients->clear();
    }
    CDFile* file = CWatchdog_getItsCDFile(me);
    if (file == nullptr) {
        adapterPrint("%s: Error: CWatchdog_getItsCDFile() failed\n", "CWatchdog_close");
        return kAdapterError;
    }
    AdapterFd own = CDFile_getFd(file);
    if (Cfd_getFileOp(me->itsCfd, own) == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CWatchdog_close");
        return kAdapterError;
    }
    if (own < 0) {
        return kAdapterError;
    }
    if (CDFile_close(file, own) != 0) {
        adapterPrint("%s: Error: CDFile_close() failed\n", "CWatchdog_close");
        return kAdapterError;
    }
    // Set before evDevStop is queued, so a timeout handled ahead of that event finds the flag and
    // returns quietly.
    me->fileClosed.store(true);
    evDevStop* stop = evDevStop_Create();
    frameworkSendEvent(&me->reactive, stop == nullptr ? nullptr : &stop->ric_event, nullptr);
    return 0;
}

// Runs on the device's thread from the start event and from each timeout. A failed keep-alive
// request is only reported; the clients are still checked.
void triggerWatchdog(CWatchdog* me) {
    if (me->fileClosed.load()) {
        return;  // closed on purpose: nothing to feed
    }
    CDFile* file = CWatchdog_getItsCDFile(me);
    int unused = 0;
    if (file == nullptr || CDFile_ioctl(file, CDFile_getFd(file), kWatchdogKeepAliveRequest, &unused) < 0) {
        adapterPrint("%s: Error: CDFile_ioctl() failed\n", "triggerWatchdog");
    }
    bool expired = false;
    {
        ClientsLock lock(me);
        for (auto& entry : *me->triggerClients) {
            if (entry.second == nullptr) {
                adapterPrint("%s: Error: RiCMap_next/first returns NULL :-(\n", "triggerWatchdog");
                continue;
            }
            if (!CWatchdogTC_isSupervising(entry.second)) {
                expired = true;
                // One expired client is enough, so the rest of the map is not examined.
                break;
            }
        }
    }
    // The command runs after the lock is released, so callers of write and close are not held up
    // by it. An expired client stays in the map, so a later pass issues the command again unless
    // the client has been triggered or removed.
    if (expired) {
        simRunCommand(std::vector<std::string>{kRebootCommand});
    }
}

AdapterFd CWatchdog_getFd(CWatchdog* me) {
    CDFile* file = CWatchdog_getItsCDFile(me);
    if (file == nullptr) {
        adapterPrint("%s: Error: CWatchdog_getItsCDFile() failed\n", "CWatchdog_getFd");
        return kAdapterError;
    }
    return CDFile_getFd(file);
}

// Expired clients are counted too, since expiry alone does not take an entry out of the map.
int CWatchdog_clientCount(CWatchdog* me) {
    ClientsLock lock(me);
    return static_cast<int>(me->triggerClients->size());
}
