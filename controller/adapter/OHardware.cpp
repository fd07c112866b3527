/*
 * Keeps one process-wide record of the kill callback, the adapter and, for each of the two CAN
 * lines, a settings entry and its CANopen front. Line settings stay open to change until a
 * configuration is accepted or a start is tried, which sets the lock flag. The front operations
 * have to be installed before a line is first requested, because that request creates and starts
 * the front from the table entry. The adapter is also made on demand, with the kill callback
 * stored by then. Callers count lines from 1, the arrays from 0.
 */
#include "adapter/OHardware.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "adapter/core/OSignalHandler.h"

namespace {

struct HardwarePackage {
    KillCallbackFkt killCallbackFkt = nullptr;
    int killCallbackInstance = 0;
    // The defaults that OHardware_resetCanLines fills in, already before it runs.
    CanLineEntry lines[kCanLineCount] = {{0, "can0", kCanLineDefaultBaudCode, kCanLineDefaultNodeId},
                                         {1, "can1", kCanLineDefaultBaudCode, kCanLineDefaultNodeId}};
    CAdapter* adapter = nullptr;
    CCANopenFront* fronts[kCanLineCount] = {};
};

std::mutex g_packageMutex;                 // guards the line table, the fronts and g_frontOps
// One lock flag per line; with g_lockPerLine false a lock always covers both.
std::atomic<bool> g_lineConfigLocked[kCanLineCount] = {{false}, {false}};
std::atomic<bool> g_lockPerLine{false};
HardwarePackage g_package;
CanFrontOps g_frontOps{nullptr, nullptr};

bool lineLocked(std::uint8_t line) { return g_lineConfigLocked[line - 1].load(); }

// Locks the line (1 or 2), or both lines when they share one lock.
void lockLine(std::uint8_t line) {
    if (g_lockPerLine.load()) {
        g_lineConfigLocked[line - 1].store(true);
    } else {
        g_lineConfigLocked[0].store(true);
        g_lineConfigLocked[1].store(true);
    }
}

void fillLine(CanLineEntry* entry, std::uint8_t channel, const char* name) {
    *entry = CanLineEntry{};
    entry->channel = channel;
    // The entry was zeroed above and at most 15 characters are copied, so the name keeps its
    // terminator.
    std::strncpy(entry->interfaceName, name, sizeof entry->interfaceName - 1);
    entry->baudCode = kCanLineDefaultBaudCode;
    entry->nodeId = kCanLineDefaultNodeId;
}

}  // namespace

void OHardware_resetCanLines(void) {
    std::lock_guard<std::mutex> lock(g_packageMutex);
    g_package.fronts[0] = nullptr;
    g_package.fronts[1] = nullptr;
    fillLine(&g_package.lines[0], 0, "can0");
    fillLine(&g_package.lines[1], 1, "can1");
    g_lineConfigLocked[0].store(false);
    g_lineConfigLocked[1].store(false);
}

void OHardware_selectCanLineLocking(int perLine) { g_lockPerLine.store(perLine != 0); }

void OHardware_init(void) {
    {
        std::lock_guard<std::mutex> lock(g_packageMutex);
        g_package.killCallbackFkt = nullptr;
        g_package.killCallbackInstance = 0;
        g_package.adapter = nullptr;
    }
    // Runs after the block above has released the mutex, because the reset locks it again and one
    // thread must not lock a std::mutex twice.
    OHardware_resetCanLines();
}

void OHardware_setKillCallback(KillCallbackFkt fkt, int instance) {
    g_package.killCallbackFkt = fkt;
    g_package.killCallbackInstance = instance;
    if (g_package.adapter != nullptr) {
        // An existing adapter took its callback at creation, so a later one has to go to the
        // signal handler directly.
        OSignalHandler_setKillCallback(fkt, instance);
    }
}

CAdapter* OHardware_getAdapter(void) {
    if (g_package.adapter == nullptr) {
        g_package.adapter = CAdapter_Create(g_package.killCallbackFkt, g_package.killCallbackInstance);
    }
    return g_package.adapter;
}

void OHardware_destroyAdapter(void) {
    if (g_package.adapter != nullptr) {
        CAdapter_Destroy(g_package.adapter);
        g_package.adapter = nullptr;
    }
}

int OHardware_setCanLineConfig(std::uint8_t line, std::int32_t baudCode, std::uint8_t nodeId) {
    if (line != 1 && line != 2) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_packageMutex);
    // A refused call, for example with node id 0 or 128, changes neither entry nor lock, so a
    // valid call can still follow.
    if (nodeId >= 1 && nodeId <= 127 && !lineLocked(line)) {
        g_package.lines[line - 1].baudCode = baudCode;
        g_package.lines[line - 1].nodeId = nodeId;
        lockLine(line);
        return 1;
    }
    return 0;
}

CCANopenFront* OHardware_getCanLine(std::uint8_t line) {
    std::lock_guard<std::mutex> lock(g_packageMutex);
    if (line != 1 && line != 2) {
        return nullptr;
    }
    CCANopenFront*& front = g_package.fronts[line - 1];
    if (front == nullptr && g_frontOps.create != nullptr) {
        // The mutex is held during create and startLine, so neither may call a function here that
        // locks it, such as OHardware_getCanLineEntry. If create answers null, the slot stays
        // empty, the line is not locked by this call, and the next call tries again.
        front = g_frontOps.create(&g_package.lines[line - 1]);
        if (front != nullptr) {
            int started = g_frontOps.startLine != nullptr ? g_frontOps.startLine(front, &g_package.lines[line - 1]) : -1;
            // Locks after a failed start too; a missing startLine counts as failed (-1).
            lockLine(line);
            if (started != 0) {
                return nullptr;
            }
        }
    }
    return front;
}

int OHardware_getCanLineEntry(std::uint8_t line, CanLineEntry* entry) {
    std::lock_guard<std::mutex> lock(g_packageMutex);
    if ((line != 1 && line != 2) || entry == nullptr) {
        return -1;
    }
    *entry = g_package.lines[line - 1];
    return 0;
}

void OHardware_setCanFrontOps(const CanFrontOps* ops) {
    std::lock_guard<std::mutex> lock(g_packageMutex);
    // The operations are copied, so the caller's struct need not outlive the call.
    g_frontOps = ops != nullptr ? *ops : CanFrontOps{nullptr, nullptr};
}
