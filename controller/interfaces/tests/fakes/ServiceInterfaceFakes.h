#ifndef SERVICE_INTERFACE_FAKES_H
#define SERVICE_INTERFACE_FAKES_H

// What the service interface object asks of the error handler, the logging
// manager and the software updater, answered from tables a test fills: the
// active errors, the four histories, and a record of the updater calls (with
// the size of the archive at the moment it was announced).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/HistoryEntries.h"

struct ActiveErrorRow {
    std::int32_t errorClass;  // 0 warning, 1 alarm, 3 information
    std::uint32_t number;
    std::uint32_t value;
    std::uint32_t source;
    std::int32_t seconds;
};

struct UpdaterCall {
    std::string name;          // "started" or "finished"
    long archiveSize;          // size of the archive on the board then, -1 when missing
};

struct ServiceFakes {
    std::mutex mutex;
    std::vector<EventHistoryEntry> events;
    std::vector<ErrorHistoryEntry> errorHistory;
    std::vector<ParameterHistoryEntry> parameterHistory;
    std::vector<ParameterHistoryEntry> cyclicHistory;
    std::vector<ActiveErrorRow> activeErrors;
    int resets = 0;
    std::vector<UpdaterCall> updaterCalls;
    std::string archiveBoardPath;  // looked at by the updater calls
    std::atomic<int> updaterTakesArchive{1};  // the updater's answer to acceptsArchive

    void clear();
    std::vector<UpdaterCall> calls();

    // An updater slow to answer: while held, acceptsArchive waits (in the
    // thread of the request) until the hold is released.
    void holdUpdater();
    void releaseUpdater();
    // Waits at most timeoutMs until an acceptsArchive call waits in the hold;
    // true then.
    bool waitForHeldUpdaterCall(long timeoutMs);
    // acceptsArchive: waits out the hold, then answers updaterTakesArchive.
    int answerAcceptsArchive();

private:
    std::condition_variable holdChanged;  // with mutex: updaterHeld, heldCalls
    bool updaterHeld = false;
    int heldCalls = 0;
};

ServiceFakes& serviceFakes();

#endif
