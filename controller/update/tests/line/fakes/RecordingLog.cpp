/*
 * Keeps the codes of logged events in memory, in order and under one mutex, and hands tests a
 * copy; the manager pointer is just the address of a char, compared but never dereferenced, and
 * events for another instance are dropped.
 */
#include "fakes/RecordingLog.h"

#include <mutex>

#include "system/logging/CLoggingManager.h"

namespace {
std::mutex gLock;
std::vector<std::uint32_t> gEvents;
char gManager;
}  // namespace

CLoggingManager* recordingLog(void) { return reinterpret_cast<CLoggingManager*>(&gManager); }

std::vector<std::uint32_t> recordedEvents(void) {
    std::lock_guard<std::mutex> g(gLock);
    return gEvents;
}

void clearRecordedEvents(void) {
    std::lock_guard<std::mutex> g(gLock);
    gEvents.clear();
}

CLoggingManager* CLoggingManager_getInstance(void) { return recordingLog(); }

void CLoggingManager_logEvent(CLoggingManager* me, std::uint32_t code, std::int32_t /*value1*/, std::int32_t /*value2*/) {
    if (me != recordingLog())
        return;
    std::lock_guard<std::mutex> g(gLock);
    gEvents.push_back(code);
}
