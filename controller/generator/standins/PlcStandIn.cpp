// Stand-in of the simulated PLC (see generator/standins/PlcStandIn.h).

#include "generator/standins/PlcStandIn.h"

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "sim/SimBoard.h"
#include "sim/SimDpMaster.h"

namespace {

constexpr std::uint16_t kIdent = 0x0726;
constexpr std::uint8_t kConfiguration[] = {0xC0, 0x71, 0x71};  // 50 output and 50 input words
// 50 words of 2 bytes each, the same for both directions.
constexpr int kDataSize = 100;
constexpr long kStartUpTimeoutMs = 2000;

struct Plc {
    std::mutex mutex;
    std::condition_variable wake;
    std::thread thread;
    bool stopping = false;
};

Plc& plc() {
    static Plc instance;
    return instance;
}

// Opens the file anew on each call, so a changed setting takes effect in the next cycle. A missing
// or empty file fails the extraction and counts as not running.
bool runRequested() {
    std::ifstream setting(simBoardPath(kPlcStandInSetting));
    std::string word;
    return setting >> word && word == kPlcStandInRun;
}

void run() {
    Plc& me = plc();
    bool exchanging = false;
    std::uint8_t output[kDataSize] = {};
    std::uint8_t input[kDataSize];
    std::unique_lock<std::mutex> lock(me.mutex);
    while (!me.stopping) {
        // Setting and bus are handled unlocked, so PlcStandIn_stop can set its flag during a
        // start-up of up to 2000 ms.
        lock.unlock();
        if (!runRequested()) {
            exchanging = false;
        } else if (!exchanging) {
            exchanging = simDpMasterStartUp(kIdent, kConfiguration, sizeof kConfiguration, kStartUpTimeoutMs) == 1;
        } else {
            // A negative result drops back to start-up in the next cycle.
            exchanging = simDpMasterExchange(output, kDataSize, input, kDataSize) >= 0;
        }
        lock.lock();
        me.wake.wait_for(lock, std::chrono::milliseconds(kPlcStandInCycleMs), [&] { return me.stopping; });
    }
}

}  // namespace

int PlcStandIn_start(void) {
    Plc& me = plc();
    std::lock_guard<std::mutex> lock(me.mutex);
    if (me.thread.joinable()) {
        return 0;
    }
    // Registered once, after plc() has built the instance, so at exit the thread is joined before
    // the instance is destroyed.
    static const bool atExit = std::atexit(PlcStandIn_stop) == 0;
    if (!atExit) {
        return -1;
    }
    me.stopping = false;
    me.thread = std::thread(run);
    return 0;
}

void PlcStandIn_stop(void) {
    Plc& me = plc();
    {
        std::lock_guard<std::mutex> lock(me.mutex);
        if (!me.thread.joinable()) {
            return;
        }
        me.stopping = true;
    }
    me.wake.notify_one();
    // Joined without the mutex, which run needs to see the flag.
    me.thread.join();
}
