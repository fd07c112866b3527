// The simulated PLC (see sim/SimPlc.h).

#include "sim/SimPlc.h"


#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "sim/SimBoard.h"
#include "sim/SimCommandSocket.h"
#include "sim/SimDpMaster.h"
#include "sim/SimVpc3.h"
#include "sim/Vpc3Registers.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kConfiguration[] = {0xC0, 0x71, 0x71};  // 50 output and 50 input words
constexpr long kStartUpTimeoutMs = 2000;
constexpr int kMdfEndData = 7;  // the error reset's L
constexpr int kMdfSelector = 0;
constexpr int kMdfCommand = 4;
constexpr std::size_t kCommandLineLimit = 512;

// A request on its way through the handshake.
struct Job {
    // The requester and the queue share a job through a shared_ptr: simPlcRequest waits for done
    // and then reads answer, although finish has already taken the job off the queue.
    SimPlcRequest request;
    Clock::time_point deadline;
    SimPlcAnswer answer;
    bool done = false;
    bool internal = false;  // the error reset after synchronisation
};

// The states are passed from left to right. In reset and resetEcho the master sends run marker 0,
// in run and synchronised kSimPlcRunning; a lost slave, a timeout or a failed exchange leads back
// to reset.
enum class Sync { reset, resetEcho, run, synchronised };
// While the step is not idle, the job at the head of the queue is the one in flight, so nothing
// may be put in front of it, and it leaves only through finish.
enum class Step { idle, announce, submit, fetch, confirm };

// The one PLC, shared by its thread and the functions that callers use. While the thread runs, it
// alone moves sync, step and the toggles, so it can release the mutex during an exchange and still
// find them unchanged afterwards.
struct Plc {
    std::mutex mutex;  // guards everything below
    std::condition_variable wake;     // the PLC's thread: stop, a new job
    std::condition_variable changed;  // waiters: a package, a job done
    std::thread thread;
    bool stopping = false;
    SimPlcState state;
    bool errorResetOnSync = true;
    bool errorResetDue = false;  // once per start of data exchange
    long cycleOverride = 0;
    std::uint8_t stateInfo[4] = {};
    std::deque<std::shared_ptr<Job>> jobs;
    SimPlcAnswer lastAnswer;
    // the master's side of the handshake (the thread's)
    Sync sync = Sync::reset;
    Step step = Step::idle;
    std::uint8_t requestToggle = kSimPlcSyncToggle;
    std::uint8_t responseToggle = kSimPlcRunning;
    std::uint8_t seenResponseToggle = 0;
    std::uint8_t sequence = 0;
    std::uint8_t record[kSimPlcRecordSize] = {};
    bool spoil = false;
};

Plc& plc() {
    static Plc instance;
    return instance;
}

// A toggle changes by complementing the whole byte, so two flips give the first value back.
std::uint8_t flip(std::uint8_t b) { return static_cast<std::uint8_t>(~b); }

// The check bytes are computed again from the received record and compared with the two sent
// beside it; a length above kSimPlcRecordMaxData makes checkOk false without that comparison.
void takeResponse(SimPlcAnswer& answer, const std::uint8_t* input) {
    std::memcpy(answer.record, input + kSimPlcRecord, kSimPlcRecordSize);
    std::uint8_t c1 = 0;
    std::uint8_t c2 = 0;
    answer.checkOk = simPlcCheckBytes(answer.record, &c1, &c2) && c1 == input[kSimPlcCheck1] &&
                     c2 == input[kSimPlcCheck2];
}

// Ends the job at the head: its answer is the response record of `input`
// (null: as it stands).
void finish(Plc& me, int result, const std::uint8_t* input) {
    // This copy keeps the job alive after pop_front, since an internal job has no other owner.
    std::shared_ptr<Job> job = me.jobs.front();
    me.jobs.pop_front();
    job->answer.result = result;
    if (input != nullptr) {
        takeResponse(job->answer, input);
    }
    if (result == 1) {
        ++me.state.answered;
        if (job->internal) {
            ++me.state.errorResets;
        }
    } else if (result == 0) {
        ++me.state.refused;
    }
    job->done = true;
    me.lastAnswer = job->answer;
    me.step = Step::idle;
    me.changed.notify_all();
}

void failAll(Plc& me) {
    while (!me.jobs.empty()) {
        finish(me, -1, nullptr);
    }
}

void queueErrorReset(Plc& me) {
    auto job = std::make_shared<Job>();
    job->internal = true;
    job->request.kind = kSimPlcMdfKind;
    job->request.length = kMdfEndData;
    job->request.data[kMdfSelector] = 1;
    job->request.data[kMdfCommand] = kSimPlcMdfEnd;
    job->deadline = Clock::now() + std::chrono::milliseconds(kSimPlcRequestTimeoutMs);
    // The reset goes ahead of waiting requests. That works only because follow has just set step
    // to idle, so no job in flight is displaced from the head.
    me.jobs.push_front(job);
}

// One step of the master's side after a package came back (under the lock).
void follow(Plc& me, const std::uint8_t* in) {
    // The input belongs to the output built before this call, so whatever changes here goes out
    // with the next package, and the handshake moves at most one step per package.
    switch (me.sync) {
    case Sync::reset:
        if (in[kSimPlcRunMarker] == 0 && in[kSimPlcRequestAck] == 0) {
            me.sync = Sync::resetEcho;
        }
        return;
    case Sync::resetEcho:
        // buildOutput sends the same bytes in this state as in reset; the slave's echo of
        // kSimPlcSyncToggle is what lets the run marker rise.
        if (in[kSimPlcRequestAck] == kSimPlcSyncToggle) {
            me.sync = Sync::run;
        }
        return;
    case Sync::run:
        if (in[kSimPlcRunMarker] == kSimPlcRunning && in[kSimPlcSlaveResponseToggle] == 0) {
            me.sync = Sync::synchronised;
            me.state.synchronised = true;
            ++me.state.synchronisations;
            // Both toggles start from the values buildOutput has been sending during the
            // synchronisation, so entering this state does not look like a request.
            me.requestToggle = kSimPlcSyncToggle;
            me.responseToggle = kSimPlcRunning;
            me.step = Step::idle;
            // errorResetDue is set by a start of data exchange, so a new synchronisation after a
            // mere timeout queues no second reset.
            if (me.errorResetOnSync && me.errorResetDue) {
                me.errorResetDue = false;
                queueErrorReset(me);
            }
            me.changed.notify_all();
        }
        return;
    case Sync::synchronised:
        break;
    }
    if (in[kSimPlcRunMarker] != kSimPlcRunning) {  // the slave synchronises again
        me.sync = Sync::reset;
        me.state.synchronised = false;
        failAll(me);
        return;
    }
    // A step other than idle means the queue has a head, so front is valid. Only that job fails
    // here; those behind it stay queued for the next synchronisation.
    if (me.step != Step::idle && Clock::now() > me.jobs.front()->deadline) {
        // no answer in time: the slave is synchronised again, so that the
        // next request starts from a known state
        finish(me, -1, nullptr);
        me.sync = Sync::reset;
        me.state.synchronised = false;
        return;
    }
    // The slave's copy of the response toggle is always the complement of
    // its own response toggle: the master's byte equal to the slave's
    // response toggle is a change the slave answers.
    const std::uint8_t slaveResponse = in[kSimPlcSlaveResponseToggle];
    switch (me.step) {
    case Step::idle:
        if (!me.jobs.empty()) {
            const SimPlcRequest& r = me.jobs.front()->request;
            std::memset(me.record, 0, sizeof me.record);
            me.record[1] = ++me.sequence;
            me.record[kSimPlcRecordKind] = r.kind;
            me.record[kSimPlcRecordLength] = r.length;
            std::memcpy(me.record + kSimPlcRecordHeader, r.data, sizeof r.data);
            me.spoil = r.spoilCheck;
            // The first flip announces the request, and the second, in announce, submits it. The
            // toggle thus starts every request at kSimPlcSyncToggle, goes to the complement and
            // comes back.
            me.requestToggle = flip(me.requestToggle);
            me.step = Step::announce;
        }
        break;
    case Step::announce:
        if (in[kSimPlcRequestAck] == me.requestToggle) {
            me.requestToggle = flip(me.requestToggle);
            me.step = Step::submit;
        }
        break;
    case Step::submit:
        if (in[kSimPlcRequestAck] == me.requestToggle) {
            // The status is looked at only once the second flip is acknowledged, and a refusal
            // ends the job with the record of this same package.
            if (in[kSimPlcRecord + kSimPlcRecordStatus] == kSimPlcRefused) {
                finish(me, 0, in);  // the slave waits for the next request
                break;
            }
            // Remembering the slave's toggle makes its next change the sign that the response
            // record is there to read.
            me.seenResponseToggle = slaveResponse;
            me.responseToggle = slaveResponse;  // fetch
            me.step = Step::fetch;
        }
        break;
    case Step::fetch:
        if (slaveResponse != me.seenResponseToggle) {
            // The record is copied now, since finish is called without input in the confirm step
            // and leaves the answer as it is.
            takeResponse(me.jobs.front()->answer, in);
            me.seenResponseToggle = slaveResponse;
            me.responseToggle = slaveResponse;  // confirm
            me.step = Step::confirm;
        }
        break;
    case Step::confirm:
        if (slaveResponse != me.seenResponseToggle) {
            me.responseToggle = slaveResponse;  // release: the slave answers no more
            finish(me, 1, nullptr);
        }
        break;
    }
}

// Outside synchronised the toggles are held at their start values and no record is sent, so a job
// still in the queue cannot disturb the synchronisation. The state info goes out in every package.
void buildOutput(Plc& me, std::uint8_t* out) {
    std::memset(out, 0, kSimPlcPackageSize);
    const bool running = me.sync == Sync::run || me.sync == Sync::synchronised;
    out[kSimPlcRunMarker] = running ? kSimPlcRunning : 0;
    out[kSimPlcRequestToggle] = me.sync == Sync::synchronised ? me.requestToggle : kSimPlcSyncToggle;
    out[kSimPlcResponseToggle] = me.sync == Sync::synchronised ? me.responseToggle : kSimPlcRunning;
    if (me.sync == Sync::synchronised && me.step != Step::idle) {
        std::memcpy(out + kSimPlcRecord, me.record, kSimPlcRecordSize);
        std::uint8_t c1 = 0;
        std::uint8_t c2 = 0;
        // A record with too large a length goes out with both check bytes 0.
        if (simPlcCheckBytes(me.record, &c1, &c2)) {
            // Spoiling changes the sum alone, by 1 with wrap-around: 0xFF becomes 0x00.
            out[kSimPlcCheck1] = static_cast<std::uint8_t>(c1 + (me.spoil ? 1 : 0));
            out[kSimPlcCheck2] = c2;
        }
    }
    std::memcpy(out + kSimPlcStateInfo, me.stateInfo, sizeof me.stateInfo);
}

// Each pass does one thing: hold the packages, drop the exchange, start the slave up or exchange
// one package. After a failed exchange a later pass starts the slave up again.
void run() {
    Plc& me = plc();
    std::uint8_t output[kSimPlcPackageSize];
    std::uint8_t input[kSimPlcPackageSize];
    Clock::time_point next = Clock::now();
    std::unique_lock<std::mutex> lock(me.mutex);
    while (!me.stopping) {
        long cycleMs = kSimPlcDefaultCycleMs;
        lock.unlock();
        // The setting is read again in every pass, so an edit of the file takes effect without a
        // restart; the mutex is free during the file access.
        const bool runSetting = simPlcReadSetting(&cycleMs);
        lock.lock();
        if (me.cycleOverride > 0) {
            cycleMs = me.cycleOverride;
        }
        me.state.cycleMs = cycleMs;
        me.state.running = runSetting && !me.state.stopped;
        if (runSetting && me.state.stopped) {
            // packages stopped: the slave stays parameterised, the handshake where it stands
        } else if (!me.state.running) {
            me.state.exchanging = false;
            me.state.synchronised = false;
            me.sync = Sync::reset;
            failAll(me);
        } else if (!me.state.exchanging) {
            failAll(me);
            lock.unlock();
            const bool up = simDpMasterStartUp(kSimPlcIdent, kConfiguration, sizeof kConfiguration,
                                               kStartUpTimeoutMs) == 1;
            lock.lock();
            me.state.exchanging = up;
            me.errorResetDue = up;
            me.sync = Sync::reset;
            me.state.synchronised = false;
        } else {
            buildOutput(me, output);
            lock.unlock();
            const int got = simDpMasterExchange(output, kSimPlcPackageSize, input, kSimPlcPackageSize);
            lock.lock();
            // A short package counts as a failure just like an error code, because follow reads
            // bytes at fixed places of a whole package.
            if (got != kSimPlcPackageSize) {
                me.state.exchanging = false;
                me.state.synchronised = false;
                me.sync = Sync::reset;
                failAll(me);
            } else {
                std::memcpy(me.state.input, input, sizeof input);
                ++me.state.packages;
                follow(me, input);
                me.changed.notify_all();
            }
        }
        // The next start is counted from the planned one, not from the end of the work: with a
        // cycle of 10 ms and 4 ms of work the wait is 6 ms.
        next += std::chrono::milliseconds(cycleMs);
        const Clock::time_point now = Clock::now();
        if (next < now) {
            next = now;  // late: no burst of packages to catch up
        }
        me.wake.wait_until(lock, next, [&] { return me.stopping; });
    }
    failAll(me);
}

SimCommandSocket g_commandSocket{kSimPlcSocket, "simPlcServe", simPlcCommand, kCommandLineLimit, simPlcStopServing};

std::string hex(const std::uint8_t* bytes, int count) {
    std::string text;
    char b[4];
    for (int i = 0; i < count; ++i) {
        std::snprintf(b, sizeof b, "%02x", bytes[i]);
        text += b;
    }
    return text;
}

std::string describe(const SimPlcAnswer& a) {
    if (a.result < 0) {
        return "error no answer";
    }
    std::ostringstream out;
    // A length above the maximum is still printed as received, but no data is shown, so nothing
    // beyond the record is read.
    const int length = a.record[kSimPlcRecordLength] <= kSimPlcRecordMaxData ? a.record[kSimPlcRecordLength] : 0;
    out << "ok " << (a.result == 1 ? "answered" : "refused") << " status=" << int(a.record[kSimPlcRecordStatus])
        << " check=" << (a.checkOk ? "good" : "bad") << " length=" << int(a.record[kSimPlcRecordLength])
        << " data=" << hex(a.record + kSimPlcRecordHeader, length);
    return out.str();
}

bool parseByte(const std::string& word, std::uint8_t* value) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(word.c_str(), &end, 16);
    // The whole word has to be hexadecimal: 1f gives 31, while 100, 1g and an empty word are
    // rejected and leave the value alone.
    if (word.empty() || *end != '\0' || v > 0xFF) {
        return false;
    }
    *value = static_cast<std::uint8_t>(v);
    return true;
}

}  // namespace

bool simPlcCheckBytes(const std::uint8_t* record, std::uint8_t* check1, std::uint8_t* check2) {
    if (record[kSimPlcRecordLength] > kSimPlcRecordMaxData) {
        return false;
    }
    // n covers header and data and also seeds both check bytes: with n = 10 the sum starts at 10
    // and the XOR at 0xA5 ^ 0x0A = 0xAF.
    const int n = record[kSimPlcRecordLength] + kSimPlcRecordHeader;
    std::uint8_t sum = static_cast<std::uint8_t>(n);
    std::uint8_t x = static_cast<std::uint8_t>(0xA5 ^ n);
    for (int i = 0; i < n; ++i) {
        sum = static_cast<std::uint8_t>(sum + record[i]);
        x = static_cast<std::uint8_t>(x ^ record[i]);
    }
    *check1 = sum;
    *check2 = x;
    return true;
}

bool simPlcReadSetting(long* cycleMs) {
    std::ifstream setting(simBoardPath(kSimPlcSetting));
    std::string word;
    if (!(setting >> word) || word != kSimPlcRun) {
        return false;
    }
    long ms = kSimPlcDefaultCycleMs;
    if (setting >> ms) {
        ms = ms < kSimPlcMinCycleMs ? kSimPlcMinCycleMs : ms > kSimPlcMaxCycleMs ? kSimPlcMaxCycleMs : ms;
    } else {
        // A failed extraction may have overwritten ms, with 0 for a word that is no number, so the
        // default is put back.
        ms = kSimPlcDefaultCycleMs;
    }
    *cycleMs = ms;
    return true;
}

int simPlcStart(void) {
    Plc& me = plc();
    std::lock_guard<std::mutex> lock(me.mutex);
    if (me.thread.joinable()) {
        return 0;
    }
    // The handler is registered once, and after plc() has built the instance: exit then runs
    // simPlcStop before the instance is destroyed, whose thread must no longer be joinable by
    // then.
    static const bool atExit = std::atexit(simPlcStop) == 0;
    if (!atExit) {
        return -1;
    }
    me.stopping = false;
    // State and counters begin anew, while the cycle override, the state info and errorResetOnSync
    // keep their values from before.
    me.state = SimPlcState{};
    me.sync = Sync::reset;
    me.step = Step::idle;
    me.thread = std::thread(run);
    return 0;
}

void simPlcStop(void) {
    Plc& me = plc();
    {
        std::lock_guard<std::mutex> lock(me.mutex);
        if (!me.thread.joinable()) {
            return;
        }
        me.stopping = true;
    }
    // The mutex is released before the join, because the thread needs it to see stopping and to
    // end its jobs.
    me.wake.notify_one();
    me.thread.join();
}

void simPlcSetStopped(bool stopped) {
    std::lock_guard<std::mutex> lock(plc().mutex);
    plc().state.stopped = stopped;
}

void simPlcSetErrorResetOnSync(bool enabled) {
    std::lock_guard<std::mutex> lock(plc().mutex);
    plc().errorResetOnSync = enabled;
}

void simPlcSetStateInfo(const std::uint8_t info[4]) {
    std::lock_guard<std::mutex> lock(plc().mutex);
    std::memcpy(plc().stateInfo, info, sizeof plc().stateInfo);
}

void simPlcSetCycleMs(long cycleMs) {
    std::lock_guard<std::mutex> lock(plc().mutex);
    // Used from the next pass on; 0 or less hands the cycle back to the setting.
    plc().cycleOverride = cycleMs;
}

SimPlcState simPlcState(void) {
    std::lock_guard<std::mutex> lock(plc().mutex);
    return plc().state;
}

int simPlcWaitSynchronised(long timeoutMs) {
    Plc& me = plc();
    std::unique_lock<std::mutex> lock(me.mutex);
    return me.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return me.state.synchronised; })
               ? 1
               : 0;
}

int simPlcWaitPackages(unsigned long since, unsigned long count, long timeoutMs) {
    Plc& me = plc();
    std::unique_lock<std::mutex> lock(me.mutex);
    // packages is a running total: since = 40 and count = 3 wait for it to reach 43.
    return me.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return me.state.packages >= since + count; })
               ? 1
               : 0;
}

SimPlcAnswer simPlcRequest(const SimPlcRequest& request, long timeoutMs) {
    Plc& me = plc();
    auto job = std::make_shared<Job>();
    job->request = request;
    // Time spent in the queue behind other jobs counts towards the deadline.
    job->deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(me.mutex);
    if (!me.state.synchronised || !me.thread.joinable()) {
        return SimPlcAnswer{};
    }
    me.jobs.push_back(job);
    // the PLC's thread ends the job in every case, at the latest a cycle after its deadline
    me.changed.wait(lock, [&] { return job->done; });
    return job->answer;
}

SimPlcAnswer simPlcLastAnswer(void) {
    std::lock_guard<std::mutex> lock(plc().mutex);
    // finish stores each ended job's answer here, so this may be the answer of the internal error
    // reset and not of a request.
    return plc().lastAnswer;
}

std::string simPlcCommand(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "status") {
        const SimPlcState s = simPlcState();
        std::ostringstream out;
        out << "ok running=" << s.running << " stopped=" << s.stopped << " exchanging=" << s.exchanging
            << " synchronised=" << s.synchronised << " cycle_ms=" << s.cycleMs << " packages=" << s.packages
            << " synchronisations=" << s.synchronisations << " answered=" << s.answered << " refused=" << s.refused
            << " errorresets=" << s.errorResets << " station=" << int(simVpc3Peek(kVpc3StationAddress))
            << " state_answer=" << hex(s.input + kSimPlcStateInfo, 4);
        return out.str();
    }
    if (command == "request" || command == "spoil" || command == "length") {
        SimPlcRequest request;
        request.spoilCheck = command == "spoil";
        std::string word;
        std::uint8_t length = 0;
        if (command == "length" && (!(words >> word) || !parseByte(word, &length))) {
            return "error length L KIND [BYTE...]";
        }
        if (!(words >> word) || !parseByte(word, &request.kind)) {
            return "error request KIND [BYTE...]";
        }
        int count = 0;
        while (words >> word) {
            // The count is tested first, so a byte too many is rejected before it would be written
            // past the limit.
            if (count == kSimPlcRecordMaxData || !parseByte(word, &request.data[count])) {
                return "error at most 80 data bytes, hexadecimal";
            }
            ++count;
        }
        // "request 10 01 02" gives kind 0x10 and length 2; "length" takes L as given, so the
        // record can claim a length that differs from its data.
        request.length = command == "length" ? length : static_cast<std::uint8_t>(count);
        return describe(simPlcRequest(request, kSimPlcRequestTimeoutMs));
    }
    if (command == "answer") {
        return describe(simPlcLastAnswer());
    }
    if (command == "stop" || command == "resume") {
        simPlcSetStopped(command == "stop");
        return "ok";
    }
    if (command == "state") {
        std::uint8_t info[4];
        std::string word;
        for (std::uint8_t& b : info) {
            if (!(words >> word) || !parseByte(word, &b)) {
                return "error state B0 B1 B2 B3";
            }
        }
        simPlcSetStateInfo(info);
        return "ok";
    }
    if (command == "help") {
        return "ok status | request KIND [BYTE...] | spoil KIND [BYTE...] | length L KIND [BYTE...] | answer | "
               "stop | resume | state B0 B1 B2 B3";
    }
    return "error unknown command (help lists them)";
}

// Serving and stopping work on the same g_commandSocket, whose handler is simPlcCommand.
int simPlcServe(void) { return SimCommandSocket_serve(&g_commandSocket); }

void simPlcStopServing(void) { SimCommandSocket_stop(&g_commandSocket); }

std::string simPlcSend(const std::string& root, const std::string& line) {
    return simCommandSocketSend(root, kSimPlcSocket, line);
}
