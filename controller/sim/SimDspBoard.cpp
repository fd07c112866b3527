/*
 * Plays the board's side of the SPI link: respond takes each transfer, checks the frame, updates
 * the shared state and builds the reply from it. The functions that raise causes, faults or
 * triggers only change that state, so the controller learns of them with its next transfer. The
 * control socket's text commands go through the same functions on another thread, which is why
 * g_lock covers state and hook alike. Functions ending in Locked expect the caller to hold it.
 */
#include "sim/SimDspBoard.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

#include "sim/SimBoard.h"
#include "sim/SimCommandSocket.h"
#include "sim/SimDspLogging.h"
#include "sim/SimSpi.h"

namespace {

// The frames as the board sees them.
constexpr int kFrameLength = 12;
constexpr std::size_t kDspCommandLineLimit = 256;  // the longest command line of the control socket
constexpr std::uint16_t kRequestHeader = 0x0104;
constexpr std::uint16_t kReplyHeader = 0x0204;
constexpr std::uint16_t kWrongReplyHeader = 0x0205;
constexpr std::uint16_t kControlErrorReset = 0x0003;
constexpr std::uint16_t kControlRfOn = 0x0004;
constexpr std::uint16_t kControlCloseInterlock = 0x0100;
constexpr std::uint16_t kLoggingBits = 0x0018;
constexpr std::uint16_t kLoggingStart = 0x0008;    // logging command 1
constexpr std::uint16_t kLoggingStop = 0x0010;     // logging command 2
constexpr std::uint16_t kLoggingTrigger = 0x0018;  // logging command 3
constexpr std::uint16_t kSyncBit = 0x0400;
constexpr std::uint16_t kStatusAlarm = 0x0001;
constexpr std::uint16_t kStatusWarning = 0x0002;
constexpr std::uint16_t kStatusRfOn = 0x0004;
constexpr std::uint16_t kStatusLoggingTriggered = 0x0020;
constexpr std::uint16_t kStatusInterlockClosed = 0x0100;

std::mutex g_lock;  // guards the state and the hook
std::condition_variable g_requestSeen;
SimDspBoardState g_state{};
SimDspRequestHook g_hook = nullptr;
// Kept between requests so that applyLocked can tell a command that has just changed from one the
// controller merely repeats.
std::uint16_t g_lastLogging = 0;  // logging bits of the last well-formed request
std::uint16_t g_lastSync = 0;     // sync bit of the last well-formed request
void* g_hookContext = nullptr;

std::uint16_t word(const std::uint8_t* frame, int n) {
    return static_cast<std::uint16_t>(frame[2 * n] << 8 | frame[2 * n + 1]);
}

void putWord(std::uint8_t* frame, int n, std::uint16_t value) {
    frame[2 * n] = static_cast<std::uint8_t>(value >> 8);
    frame[2 * n + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

// Word 5 holds the result and stays out. For 0x0104, 0x0104, 0x0064, 0, 0 the first two words
// cancel and the check word is 0x0064.
std::uint16_t checkWord(const std::uint8_t* frame) {
    std::uint16_t check = 0;
    for (int n = 0; n < 5; ++n) {
        check = static_cast<std::uint16_t>(check ^ word(frame, n));
    }
    return check;
}

// The length is tested first, so a short request is never read past its end.
bool wellFormed(const std::uint8_t* request, int length) {
    return length == kFrameLength && word(request, 0) == kRequestHeader && checkWord(request) == word(request, 5);
}

// The order of steps matters: RF needs the interlock of this same request, and the actual values
// need the new RF state.
void applyLocked(const std::uint8_t* request) {
    SimDspBoardState& s = g_state;
    s.controlWord = word(request, 1);
    s.nominalPI = word(request, 2);
    s.nominalPR = word(request, 3);
    if ((s.controlWord & kControlErrorReset) == kControlErrorReset) {
        // An alarm whose cause is still active survives; a later request must carry the reset bits
        // once the cause is gone.
        if (s.alarmCause == 0) {
            s.alarm = 0;
        }
        if (s.warningCause == 0) {
            s.warning = 0;
        }
    }
    s.interlockClosed = (s.controlWord & kControlCloseInterlock) != 0 ? 1 : 0;
    // Control 0x0104 gives RF on, 0x0004 alone leaves it off, and dropping the interlock bit
    // switches RF off in the same request.
    s.rfOn = s.interlockClosed != 0 && (s.controlWord & kControlRfOn) != 0 ? 1 : 0;
    // the modules' logging as the board passes the command on: a stop or a
    // new start clears the trigger report, a trigger command makes the
    // modules fire
    const std::uint16_t logging = s.controlWord & kLoggingBits;
    // Start acts only on its change: a repeated start leaves the report standing, so a trigger
    // from simDspBoardTriggerLogging stays visible while logging runs. Clear and stop act on every
    // request.
    if (logging == 0 || logging == kLoggingStop || (logging == kLoggingStart && g_lastLogging != kLoggingStart)) {
        s.loggingTriggered = 0;
    } else if (logging == kLoggingTrigger && g_lastLogging != kLoggingTrigger) {
        s.loggingTriggered = 1;
    }
    g_lastLogging = logging;
    // the sync request passed on to the modules as it rises: their log clocks start here
    const std::uint16_t sync = s.controlWord & kSyncBit;
    // The rising-edge test stands first, so a sync bit held over many requests writes the file
    // once. The write happens under g_lock, before the reply is built; a failure is only printed
    // and the reply still confirms the bit.
    if (sync != 0 && g_lastSync == 0 && simDspLogNoteSync() != 0) {
        std::printf("SimDspBoard: the modules' synchronisation was not noted in %s\n",
                    simBoardPath(kSimDspLogSyncFile).c_str());
    }
    g_lastSync = sync;
    s.actualPI = s.rfOn != 0 ? s.nominalPI : 0;
    s.actualPR = s.rfOn != 0 ? s.nominalPR : 0;
}

std::uint16_t statusLocked() {
    const SimDspBoardState& s = g_state;
    // Logging and sync bits are echoed, the rest comes from the state. Control 0x010C, newly sent
    // with no alarm or warning, gives 0x0008 echoed plus RF 0x0004 and interlock 0x0100, again
    // 0x010C.
    std::uint16_t status = static_cast<std::uint16_t>(s.controlWord & (kLoggingBits | kSyncBit));
    if (s.alarm != 0) status |= kStatusAlarm;
    if (s.warning != 0) status |= kStatusWarning;
    if (s.rfOn != 0) status |= kStatusRfOn;
    if (s.loggingTriggered != 0) status |= kStatusLoggingTriggered;
    if (s.interlockClosed != 0) status |= kStatusInterlockClosed;
    return status;
}

int respond(void* /*context*/, const std::uint8_t* tx, std::uint8_t* rx, int length) {
    SimDspRequestHook hook = nullptr;
    void* hookContext = nullptr;
    int result = 0;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        SimDspBoardState& s = g_state;
        // Counted before any fault is looked at, so simDspBoardWaitRequests also wakes for failed
        // and unanswered transfers.
        ++s.requests;
        // Copied under the lock and called after its release: the hook may then call this board's
        // functions, which take the same non-recursive mutex.
        hook = g_hook;
        hookContext = g_hookContext;
        if (s.fault == eSimDspFaultTransfer) {
            result = -1;
        } else if (s.fault != eSimDspFaultAbsent) {
            if (wellFormed(tx, length)) {
                applyLocked(tx);
            } else {
                ++s.badRequests;
            }
            s.statusWord = statusLocked();
            // A bad request of the right length is answered too, from the state the last good one
            // left; for another length nothing is written to rx.
            if (length == kFrameLength) {
                putWord(rx, 0, s.fault == eSimDspFaultHeader ? kWrongReplyHeader : kReplyHeader);
                putWord(rx, 1, s.statusWord);
                putWord(rx, 2, s.actualPI);
                putWord(rx, 3, s.actualPR);
                putWord(rx, 4, 0);
                std::uint16_t check = checkWord(rx);
                // Inverting every bit guarantees a mismatch, e.g. 0x0206 becomes 0xFDF9.
                putWord(rx, 5, s.fault == eSimDspFaultCheckWord ? static_cast<std::uint16_t>(~check) : check);
            }
        }
    }
    g_requestSeen.notify_all();
    if (hook != nullptr) {
        hook(hookContext, tx, length);
    }
    return result;
}

// Clears causes, fault and counts but keeps the hook. With the edge memory gone, a sync bit the
// controller still holds counts as a new rise and is noted again.
void resetLocked() {
    SimDspRequestHook hook = g_hook;
    void* context = g_hookContext;
    g_state = SimDspBoardState{};
    g_lastLogging = 0;
    g_lastSync = 0;
    g_hook = hook;
    g_hookContext = context;
}

// --- the control socket -------------------------------------------------------------

SimCommandSocket g_commandSocket{kSimDspBoardSocket, "simDspBoardServe", simDspBoardCommand, kDspCommandLineLimit,
                                 simDspBoardStopServing};

bool parseOnOff(const std::string& word, int* value) {
    if (word == "on") {
        *value = 1;
        return true;
    }
    if (word == "off") {
        *value = 0;
        return true;
    }
    return false;
}

const char* faultName(SimDspFault fault) {
    switch (fault) {
    case eSimDspFaultAbsent: return "absent";
    case eSimDspFaultTransfer: return "fail";
    case eSimDspFaultCheckWord: return "checkword";
    case eSimDspFaultHeader: return "header";
    default: return "none";
    }
}

}  // namespace

void simDspBoardInstall(void) {
    // Reset comes before joining the bus, so the first transfer already meets a cleared board.
    simDspBoardReset();
    simSpiSetResponder(respond, nullptr);
}

void simDspBoardRemove(void) { simSpiSetResponder(nullptr, nullptr); }

void simDspBoardReset(void) {
    std::lock_guard<std::mutex> lock(g_lock);
    resetLocked();
}

void simDspBoardSetAlarmCause(int active) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_state.alarmCause = active != 0 ? 1 : 0;
    if (active != 0) {
        g_state.alarm = 1;
    }
}

void simDspBoardSetWarningCause(int active) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_state.warningCause = active != 0 ? 1 : 0;
    if (active != 0) {
        g_state.warning = 1;
    }
}

void simDspBoardTriggerLogging(void) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_state.loggingTriggered = 1;
}

void simDspBoardSetFault(SimDspFault fault) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_state.fault = fault;
}

SimDspBoardState simDspBoardState(void) {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_state;
}

int simDspBoardWaitRequests(unsigned long count, long timeoutMs) {
    std::unique_lock<std::mutex> lock(g_lock);
    // The count runs from the last reset, not from this call: to wait for one more transfer, pass
    // the present requests plus 1. A count already reached returns 1 at once.
    return g_requestSeen.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [count] { return g_state.requests >= count; })
               ? 1
               : 0;
}

void simDspBoardSetRequestHook(SimDspRequestHook hook, void* context) {
    // A transfer under way may have copied the old hook already and call it after this returns, so
    // the old context must stay valid until then.
    std::lock_guard<std::mutex> lock(g_lock);
    g_hook = hook;
    g_hookContext = context;
}

std::string simDspBoardCommand(const std::string& line) {
    std::istringstream in(line);
    std::string command;
    std::string argument;
    in >> command >> argument;
    int on = 0;
    if (command == "status") {
        SimDspBoardState s = simDspBoardState();
        char text[256];
        std::snprintf(text, sizeof text,
                      "ok control=0x%04X nominal=%u/%u status=0x%04X actual=%u/%u interlock=%u rf=%u alarm=%u "
                      "warning=%u fault=%s requests=%lu bad=%lu",
                      s.controlWord, s.nominalPI, s.nominalPR, s.statusWord, s.actualPI, s.actualPR,
                      s.interlockClosed, s.rfOn, s.alarm, s.warning, faultName(s.fault), s.requests, s.badRequests);
        return text;
    }
    // An argument other than on or off fails the test and falls through to the error answer at the
    // end.
    if (command == "alarm" && parseOnOff(argument, &on)) {
        simDspBoardSetAlarmCause(on);
        return "ok";
    }
    if (command == "warning" && parseOnOff(argument, &on)) {
        simDspBoardSetWarningCause(on);
        return "ok";
    }
    if (command == "trigger" && argument.empty()) {
        simDspBoardTriggerLogging();
        return "ok";
    }
    if (command == "fault") {
        for (SimDspFault f : {eSimDspFaultNone, eSimDspFaultAbsent, eSimDspFaultTransfer, eSimDspFaultCheckWord,
                              eSimDspFaultHeader}) {
            // Matching against faultName keeps the words accepted here the same as those the
            // status line prints.
            if (argument == faultName(f)) {
                simDspBoardSetFault(f);
                return "ok";
            }
        }
    }
    if (command == "reset" && argument.empty()) {
        simDspBoardReset();
        return "ok";
    }
    if (command == "help") {
        return "ok commands: status | alarm on|off | warning on|off | trigger | "
               "fault none|absent|fail|checkword|header | reset";
    }
    return "error unknown command: " + line;
}

int simDspBoardServe(void) { return SimCommandSocket_serve(&g_commandSocket); }

void simDspBoardStopServing(void) { SimCommandSocket_stop(&g_commandSocket); }
