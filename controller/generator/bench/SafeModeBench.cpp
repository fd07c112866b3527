// The safe-mode handler on the road to the simulated DSP board (real
// parameter manager and error handler, the framework's real clock), side by
// side with its floors in the same run:
// - SafeModeAlarmToSecured: from the board's alarm to the system secured
//   (the alarm in the status word, the error handler's alarm state, the
//   RF-off and interlock steps each confirmed by the board), against the sum
//   of its steps: the wait for the reply that carries the alarm, the SPI
//   round trips of the two requests (each from the handler's write of 5102
//   to the status word that confirms it) and the 100 ms repetitions the
//   handler needed (counters: alarm_to_secured_ms, steps_ms, ratio, repeats);
// - SafeModeStepLateness: how late the 100 ms repetitions (a board whose
//   replies stay away) and the 500 ms error-reset runs (an alarm that does
//   not clear) come, against a bare framework timer of the same period run
//   beside them (counters: mean lateness of each in µs, and their ratios).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "SpiRoadBenchSupport.h"
#include "framework/RiCOS.h"
#include "generator/CQR77SafeModeHandler.h"
#include "generator/QR77SafeModeDefs.h"
#include "system/errors/CErrorSnapshotItem.h"
#include "system/startup/CSystemStartup.h"

namespace {

using spi_bench::Clock;
using spi_bench::micros;
using spi_bench::Road;
using spi_bench::Ticker;

// What the handler wrote and the board confirmed, with their times.
struct Trace {
    std::mutex lock;
    std::condition_variable changed;
    Clock::time_point alarmSeen{};         // 5105 with the alarm bit
    Clock::time_point rfOffRequested{};    // 5102 written without bit 2
    Clock::time_point rfOffSeen{};         // 5105 without bit 2
    Clock::time_point openRequested{};     // 5102 written without bit 8
    Clock::time_point openSeen{};          // 5105 without bit 8
    bool alarm = false, rfOffAsked = false, rfOff = false, openAsked = false, open = false;
    std::vector<Clock::time_point> controlReads;  // the handler's reads of 5102
    bool recordReads = false;
    std::uint16_t status = 0;
};
Trace g_trace;

int onStatus(void* context, std::uint16_t index, std::uint8_t, void*, AccessLevel, std::uint8_t) {
    const Clock::time_point now = Clock::now();
    std::uint16_t status = 0;
    CParameterManager_getValueInternal(static_cast<Road*>(context)->pm(), index, 1, &status, sizeof status);
    std::lock_guard<std::mutex> lock(g_trace.lock);
    g_trace.status = status;
    if (!g_trace.alarm && (status & kSpiStatusAlarm) != 0) {
        g_trace.alarm = true;
        g_trace.alarmSeen = now;
    }
    if (g_trace.rfOffAsked && !g_trace.rfOff && (status & kSpiStatusRfOn) == 0) {
        g_trace.rfOff = true;
        g_trace.rfOffSeen = now;
    }
    if (g_trace.openAsked && !g_trace.open && (status & kSpiStatusInterlockClosed) == 0) {
        g_trace.open = true;
        g_trace.openSeen = now;
    }
    g_trace.changed.notify_all();
    return 0;
}

// Before the write, so ahead of the arbiter's observer that passes it on.
int onControlMode(void*, std::uint16_t, std::uint8_t, void* value, AccessLevel, std::uint8_t) {
    const Clock::time_point now = Clock::now();
    std::uint16_t mode = 0;
    std::memcpy(&mode, value, sizeof mode);
    std::lock_guard<std::mutex> lock(g_trace.lock);
    if (g_trace.alarm && !g_trace.rfOffAsked && (mode & kSpiRfOnRequest) == 0) {
        g_trace.rfOffAsked = true;
        g_trace.rfOffRequested = now;
    }
    if (g_trace.rfOffAsked && !g_trace.openAsked && (mode & kSpiCloseInterlockRequest) == 0) {
        g_trace.openAsked = true;
        g_trace.openRequested = now;
    }
    return 0;
}

// Only the handler reads 5102 at level 7: once at each step, run or repetition.
int onControlModeRead(void*, std::uint16_t, std::uint8_t, void*, AccessLevel, std::uint8_t) {
    const Clock::time_point now = Clock::now();
    {
        std::lock_guard<std::mutex> lock(g_trace.lock);
        if (g_trace.recordReads) {
            g_trace.controlReads.push_back(now);
        }
    }
    g_trace.changed.notify_all();
    return 0;
}

// The handler with a system start-up object that holds only its callback
// and the secured flag, its messages kept off the benchmark's output.
class Handler {
public:
    explicit Handler(Road* road) : road_(road) {
        std::fflush(stdout);
        savedStdout_ = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(null, 1);
        ::close(null);
        startup_ = static_cast<CSystemStartup*>(std::calloc(1, sizeof(CSystemStartup)));
        RiCOSMutex_init(&startup_->safeStateMutex);
        CParameterManager_addPostWriteObserver(road->pm(), kParamSpiStatus, road, onStatus);
        CParameterManager_addPreWriteObserver(road->pm(), kParamSpiControlMode, road, onControlMode);
        CParameterManager_addPreReadObserver(road->pm(), kParamSpiControlMode, road, onControlModeRead);
        withdrawStandingAlarms();
        me_ = CQR77SafeModeHandler_Create(road->pm(), CErrorHandler_getInstance(), startup_, nullptr);
        CQR77SafeModeHandler_startBehavior(me_);
        frameworkWaitAllIdle(5000);
    }
    ~Handler() {
        frameworkWaitAllIdle(5000);
        CParameterManager_removePostWriteObserver(road_->pm(), kParamSpiStatus, road_, onStatus);
        CQR77SafeModeHandler_Destroy(me_);
        RiCOSMutex_cleanup(&startup_->safeStateMutex);
        std::free(startup_);
        std::fflush(stdout);
        ::dup2(savedStdout_, 1);
        ::close(savedStdout_);
    }
    CQR77SafeModeHandler* get() const { return me_; }
    bool secured() const { return CSystemStartup_needsSafeStateCallback(startup_) == 0; }
    bool in(QR77SafeModeState state) const { return CQR77SafeModeHandler_isIn(me_, state) == 1; }
    // Waits (bounded) until the handler is in that state with every task idle.
    bool waitFor(QR77SafeModeState state, long timeoutMs) {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < end) {
            frameworkWaitAllIdle(1000);
            if (in(state)) {
                return true;
            }
            std::unique_lock<std::mutex> lock(g_trace.lock);
            g_trace.changed.wait_for(lock, std::chrono::milliseconds(kSafeModeStepPeriodMs / 10));
        }
        return false;
    }
    // Clears the standing alarms (the board's included) and unlocks the handler.
    bool reset() {
        simDspBoardSetAlarmCause(0);
        simDspBoardSetFault(eSimDspFaultNone);
        CQR77SafeModeHandler_requestErrorReset(me_);
        frameworkWaitAllIdle(2000);
        for (int i = 0; i < 50 && !in(eSafeModeOperating); ++i) {
            CErrorHandler_resetErrors(CErrorHandler_getInstance());
            if (waitFor(eSafeModeOperating, 2 * kSafeModeStepPeriodMs)) {
                break;
            }
            CQR77SafeModeHandler_requestErrorReset(me_);
        }
        return in(eSafeModeOperating);
    }
    // RF on again through the board.
    bool rfOn() {
        std::uint16_t mode = kSpiCloseInterlockRequest;
        CParameterManager_setValue(road_->pm(), kParamSpiControlMode, 1, &mode, sizeof mode);
        frameworkWaitAllIdle(2000);
        mode = kSpiCloseInterlockRequest | kSpiRfOnRequest;
        CParameterManager_setValue(road_->pm(), kParamSpiControlMode, 1, &mode, sizeof mode);
        std::unique_lock<std::mutex> lock(g_trace.lock);
        return g_trace.changed.wait_for(lock, std::chrono::seconds(2), [] {
            return (g_trace.status & (kSpiStatusRfOn | kSpiStatusInterlockClosed)) ==
                   (kSpiStatusRfOn | kSpiStatusInterlockClosed);
        });
    }

private:
    // The fresh board has no stored segments, whose alarms would keep the
    // generator in safe mode from the start.
    static void withdrawStandingAlarms() {
        CErrorHandler* eh = CErrorHandler_getInstance();
        frameworkWaitAllIdle(5000);
        if (RiCList* list = CErrorHandler_getErrorSnapshotList(eh, kErrorClassAlarm)) {
            while (void* item = frameworkListRemoveHead(list)) {
                auto* s = static_cast<CErrorSnapshotItem*>(item);
                CErrorHandler_unreportError(eh, kErrorClassAlarm, s->errorNumber, s->value, s->source);
                CErrorSnapshotItem_Destroy(s);
            }
            frameworkListDestroy(list);
        }
        frameworkWaitAllIdle(5000);
        CErrorHandler_resetErrors(eh);
        frameworkWaitAllIdle(5000);
    }

    Road* road_;
    CSystemStartup* startup_ = nullptr;
    CQR77SafeModeHandler* me_ = nullptr;
    int savedStdout_ = -1;
};

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void SafeModeAlarmToSecured(benchmark::State& state) {
    Road road;
    if (!road.ready()) {
        state.SkipWithError("the SPI application did not become ready");
        return;
    }
    Handler handler(&road);
    if (!handler.in(eSafeModeOperating) || !handler.rfOn()) {
        state.SkipWithError("the handler did not start operating with RF on");
        return;
    }
    double total = 0;
    double steps = 0;
    long repeats = 0;
    long count = 0;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> lock(g_trace.lock);
            g_trace.alarm = g_trace.rfOffAsked = g_trace.rfOff = g_trace.openAsked = g_trace.open = false;
        }
        const Clock::time_point start = Clock::now();
        simDspBoardSetAlarmCause(1);
        {
            std::unique_lock<std::mutex> lock(g_trace.lock);
            if (!g_trace.changed.wait_for(lock, std::chrono::seconds(5), [] { return g_trace.open; })) {
                const std::string why = "the interlock did not open (alarm " + std::to_string(g_trace.alarm) +
                                        ", RF off asked " + std::to_string(g_trace.rfOffAsked) + ", RF off " +
                                        std::to_string(g_trace.rfOff) + ", open asked " +
                                        std::to_string(g_trace.openAsked) + ", iteration " +
                                        std::to_string(count) + ")";
                state.SkipWithError(why.c_str());
                break;
            }
        }
        if (!handler.waitFor(eSafeModeSecured, 5000) || !handler.secured()) {
            state.SkipWithError("the handler did not reach the secured state");
            break;
        }
        double sum;
        {
            std::lock_guard<std::mutex> lock(g_trace.lock);
            // the status word that confirms the open interlock; the handler's
            // secured step follows it by one event
            const Clock::time_point secured = g_trace.openSeen;
            const long repeated = CQR77SafeModeHandler_getMainsOffRetryCount(handler.get()) +
                                  handler.get()->interlockRetryCount;
            sum = millis(g_trace.alarmSeen - start) + millis(g_trace.rfOffSeen - g_trace.rfOffRequested) +
                  millis(g_trace.openSeen - g_trace.openRequested) +
                  static_cast<double>(repeated * kSafeModeStepPeriodMs);
            const double trip = millis(secured - start);
            state.SetIterationTime(trip / 1e3);
            total += trip;
            repeats += repeated;
        }
        steps += sum;
        ++count;
        state.PauseTiming();
        const bool again = handler.reset() && handler.rfOn();
        state.ResumeTiming();
        if (!again) {
            state.SkipWithError("the handler did not come back to operating");
            break;
        }
    }
    if (count > 0) {
        state.counters["alarm_to_secured_ms"] = total / static_cast<double>(count);
        state.counters["steps_ms"] = steps / static_cast<double>(count);
        state.counters["ratio"] = total / std::max(steps, 1e-9);
        state.counters["repeats"] = static_cast<double>(repeats) / static_cast<double>(count);
    }
}
BENCHMARK(SafeModeAlarmToSecured)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// Mean lateness of the spacings against the period, in µs.
double latenessMicros(const std::vector<Clock::time_point>& times, long periodMs) {
    if (times.size() < 2) {
        return 0;
    }
    double sum = 0;
    for (std::size_t i = 1; i < times.size(); ++i) {
        sum += micros(times[i] - times[i - 1]) - static_cast<double>(periodMs) * 1000.0;
    }
    return sum / static_cast<double>(times.size() - 1);
}

// Records the handler's reads of 5102 beside a bare timer of the same
// period until `reads` have come (or 20 s).
void measure(long periodMs, std::size_t reads, const char* tickerName, double* steps, double* timer) {
    Ticker ticker{};
    ticker.periodMs = periodMs;
    spi_bench::tickerRun(&ticker, tickerName);
    {
        std::unique_lock<std::mutex> lock(g_trace.lock);
        g_trace.changed.wait_for(lock, std::chrono::seconds(20), [reads] { return g_trace.controlReads.size() >= reads; });
        g_trace.recordReads = false;
        *steps = latenessMicros(g_trace.controlReads, periodMs);
    }
    {
        std::unique_lock<std::mutex> lock(ticker.lock);
        ticker.ticked.wait_for(lock, std::chrono::seconds(20), [&ticker, reads] { return ticker.ticks.size() >= reads; });
    }
    spi_bench::tickerStop(&ticker);
    std::lock_guard<std::mutex> lock(ticker.lock);
    *timer = latenessMicros(ticker.ticks, periodMs);
}

void SafeModeStepLateness(benchmark::State& state) {
    Road road;
    if (!road.ready()) {
        state.SkipWithError("the SPI application did not become ready");
        return;
    }
    Handler handler(&road);
    if (!handler.in(eSafeModeOperating) || !handler.rfOn()) {
        state.SkipWithError("the handler did not start operating with RF on");
        return;
    }
    constexpr std::size_t kRepeats = 20;       // 100 ms repetitions recorded
    constexpr std::size_t kResetRuns = 12;     // every run of an error reset
    double step100 = 0, timer100 = 0, step500 = 0, timer500 = 0;
    for (auto _ : state) {
        // replies stay away: the RF-off step runs out, then the interlock
        // request is repeated every 100 ms
        simDspBoardSetFault(eSimDspFaultTransfer);
        CQR77SafeModeHandler_requestSafeShutdown(handler.get());
        if (!handler.waitFor(eSafeModeOpeningInterlock, 5000)) {
            state.SkipWithError("the handler did not reach the interlock step");
            break;
        }
        {
            std::lock_guard<std::mutex> lock(g_trace.lock);
            g_trace.controlReads.clear();
            g_trace.recordReads = true;
        }
        measure(kSafeModeStepPeriodMs, kRepeats, "SafeModeTicker100", &step100, &timer100);
        // the board back with an alarm that does not clear: twelve reset runs 500 ms apart
        simDspBoardSetAlarmCause(1);
        simDspBoardSetFault(eSimDspFaultNone);
        if (!handler.waitFor(eSafeModeSecured, 5000)) {
            state.SkipWithError("the handler did not reach the secured state");
            break;
        }
        {
            std::lock_guard<std::mutex> lock(g_trace.lock);
            g_trace.controlReads.clear();
            g_trace.recordReads = true;
        }
        CQR77SafeModeHandler_requestErrorReset(handler.get());
        measure(kSafeModeResetPeriodMs, kResetRuns, "SafeModeTicker500", &step500, &timer500);
    }
    state.counters["step100_late_us"] = step100;
    state.counters["timer100_late_us"] = timer100;
    state.counters["ratio100"] = step100 / std::max(timer100, 1.0);
    state.counters["step500_late_us"] = step500;
    state.counters["timer500_late_us"] = timer500;
    state.counters["ratio500"] = step500 / std::max(timer500, 1.0);
}
BENCHMARK(SafeModeStepLateness)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
