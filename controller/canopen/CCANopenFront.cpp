/*
 * Starts the CANopen stack for one CAN line and turns calls of application tasks into command
 * messages for the stack's main task, whose confirmations come back through mailboxes. Start
 * parameters go into USR_Lines under the front's line number, which later calls use as their
 * index, so startLine must succeed before the methods that need a started line. A parameter
 * transfer takes two calls: sdoRequest fills a slot, posts the request and returns the slot
 * number, and sdoResult waits for the confirmation with the matching sequence number and hands
 * data and abort code back. The slots and the confirmation buffer are shared by the callers of a
 * front; lock and unlock let them take turns. In a two-line build startLine only prepares the
 * line, and startStack or startRootTask starts RootTask.
 */
#include "canopen/CCANopenFront.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "canopen/ObdIdentity.h"
#include "canopen/SdoAbortCodes.h"
#include "canopen/SdoErrorNumbers.h"
#include "framework/FrameworkMemory.h"

namespace {

constexpr std::uint32_t kAbortTimeout = 0x05040000;
constexpr std::uint32_t kAbortNoObject = 0x06020000;
constexpr std::uint32_t kAbortNoSubIndex = 0x06090011;
// Error number of a confirmation that brings no abort code; applyConfirmation reports it as a
// time-out all the same.
constexpr std::uint8_t kErrorNumberTimeout = 8;
// Bounded waits for confirmations of the main task (it confirms within a
// few ms; a lost confirmation must not hang the caller).
constexpr std::int32_t kConfirmWaitMs = 1000;
// isMaster waits up to 3 times 1000 ms; addNode uses the product, 3000 ms, for its single send.
constexpr int kConfirmSends = 3;
// How long a remote request waits for given-up transfers to leave the stack.
constexpr std::int32_t kGivenUpWaitMs = 5000;
// CCANopenSdoSlot::abandoned: given up by its caller, and then also waited for in vain.
constexpr std::uint8_t kGivenUp = 1;
// A slot with this mark stays occupied until its confirmation comes, but holdsRemoteRow no longer
// counts it, so it delays no further request.
constexpr std::uint8_t kGivenUpWaitedFor = 2;
// An access to the controller's own dictionary never travels on the bus: the
// main task carries it out at once and confirms it as soon as it runs. Its
// caller waits for that confirmation, not for the bus time-out it passed; the
// bound only keeps a stack that never confirms from hanging the caller.
constexpr std::int32_t kOwnDictionaryWaitMs = 10000;
constexpr std::int32_t kOwnDictionaryPollMs = 50;

// The model's value callback of each line, called through the master's.
// A call runs under the target's mutex, so a change of the callback waits
// for a call under way: once cleared, the instance is no longer reached.
struct ValueTarget {
    std::mutex mutex;  // guards function and instance, held during a call
    CANopenValueCallback function;
    void* instance;
};
// Static and indexed by line, so the address handed to the master stays valid after a front has
// been destroyed.
ValueTarget g_valueTargets[CRT_LINE_COUNT];

// Runs in the task that calls the master's callback. The application's function must not set or
// clear the value callback of its own line from here: the mutex is already held and is not
// recursive.
void valueTrampoline(void* instance, std::uint16_t parameter, const std::uint8_t* value, std::uint8_t size)
{
    ValueTarget* target = static_cast<ValueTarget*>(instance);
    std::lock_guard<std::mutex> lock(target->mutex);
    // Clearing leaves this trampoline registered with the master, so calls with an empty target do
    // arrive and end here.
    if (target->function && target->instance)
        target->function(target->instance, parameter, value, size);
}

// The master's line data is set to its defaults once, before the first
// line stores its start parameters.
bool g_lineDataReady = false;
#if KM_CAN_LINES == 2
// Set once RootTask was started. It is read together with USR_RootTaskExists, because the flag
// alone stays true after the stack has ended.
bool g_stackStarted = false;
#endif

// Returns what it stores, so a method can record its result and return it in one statement.
int setLast(CCANopenFront* me, int result)
{
    me->lastResult = result;
    return result;
}

struct OutputBlock {
    std::uint16_t first;
};
// Output network variables in the order of the binding table.
constexpr OutputBlock kCANopenFrontOutputBlocks[] = {{0xA480}, {0xA4C0}, {0xA540}, {0xA580}, {0xA640}, {0xA680}};
constexpr std::uint16_t kCANopenFrontObjectsPerBlock = 5;
// 5 objects with sub-indices 1 to 254 make 5 * 254 = 1270 entries per block.
constexpr std::uint16_t kEntriesPerBlock = 1270;

// The binding-table entry of an output variable, or -1.
int bindingEntry(std::uint16_t index, std::uint8_t subIndex)
{
    // Sub-indices 0 and 255 carry no variable; the entry numbers below count from sub-index 1.
    if (subIndex == 0 || subIndex == 255)
        return -1;
    // For example 0xA4C1 sub-index 3 lies in block 1: entry (0xA4C1 - 0xA4C0) * 254 + 3 - 1 = 256,
    // result 1270 + 256 = 1526.
    for (std::size_t b = 0; b < sizeof kCANopenFrontOutputBlocks / sizeof kCANopenFrontOutputBlocks[0]; ++b) {
        const std::uint16_t first = kCANopenFrontOutputBlocks[b].first;
        // A block covers five indices, such as 0xA480 to 0xA484; an index in the gap behind it,
        // such as 0xA485, matches no block and ends as -1.
        if (index < first || index >= first + kCANopenFrontObjectsPerBlock)
            continue;
        const int entry = (index - first) * 254 + subIndex - 1;
        // The last object with sub-index 254 gives 4 * 254 + 253 = 1269, the highest entry of a
        // block.
        if (entry >= kEntriesPerBlock)
            return -1;
        return static_cast<int>(b) * kEntriesPerBlock + entry;
    }
    return -1;
}

// True for a write to this node's own objects 0xA000 to 0xA47F, the range right below the first
// output block. sdoRequest completes such a write itself instead of posting it to the main task.
bool isOwnNodeShortcut(const CCANopenFront* me, const CCANopenSdoTransfer& t)
{
    return t.node == USR_Lines.nodeId[me->line] && t.index >= 0xA000 && t.index <= 0xA47F && t.subIndex != 0 &&
           t.direction == kSdoDirectionDownload;
}

// Keeps a copy of a command as the front's last one. The command itself is
// built and sent in the caller's own buffer (the stack's mailbox takes a
// copy): the line's manager registers and commands nodes in its task while
// parameter transfers of other tasks post their requests through the same
// front.
void noteCommand(CCANopenFront* me, const CCANopenCommandMessage& message)
{
    // Held for the copy alone, never while a command is sent or waited for, so one task's slow
    // command does not block another.
    std::lock_guard<std::mutex> lock(me->commandLock);
    me->command = message;
}

// Resets the state but leaves transfer, data and the caller's pointers, which the next sdoRequest
// overwrites. Read status and abortCode before calling this.
void freeSlot(CCANopenSdoSlot* slot)
{
    slot->inUse = 0;
    slot->abandoned = 0;
    slot->ownNode = 0;
    slot->status = 0;
    slot->abortCode = 0;
    slot->sequence = 0;
}

// Enters one confirmation into the busy slot of its sequence number; a
// slot its caller gave up is freed.
void applyConfirmation(CCANopenFront* me, const CCANopenSdoMessage& c)
{
    // Only a busy slot can match: finished slots and own-node slots, whose sequence is 0, are
    // passed over. A confirmation that fits no slot is dropped.
    for (CCANopenSdoSlot& slot : me->slots) {
        if (!slot.inUse || slot.ownNode || slot.status != kCoFrontSdoBusy || slot.sequence != c.sequence)
            continue;
        // The confirmation shows that the stack is done with the slot's buffer, so the slot can be
        // reused now; the result itself has no taker any more.
        if (slot.abandoned) {
            freeSlot(&slot);
            return;
        }
        // The order decides: result 0 is success whatever the other fields hold, then an abort
        // code counts, and the error number is looked at last.
        if (c.result == 0) {
            slot.status = kCoFrontOk;
            slot.abortCode = 0;
        } else if (c.abortCode != 0) {
            slot.status = c.abortCode == kAbortTimeout ? kCoFrontSdoTimeout : kCoFrontSdoAborted;
            slot.abortCode = c.abortCode;
        } else if (c.errorNumber == kErrorNumberTimeout) {
            // Given the abort code of a time-out too, so the caller sees the same pair whether the
            // stack reported the time-out by code or by number.
            slot.status = kCoFrontSdoTimeout;
            slot.abortCode = kAbortTimeout;
        } else {
            // An error without an abort code; status alone tells it from success, as both leave
            // the code at 0.
            slot.status = kCoFrontSdoError;
            slot.abortCode = 0;
        }
        return;
    }
}

// Takes confirmations with a wait of 0 until the mailbox yields none. Those of other slots are
// entered as well, since the whole front shares one mailbox.
void collectConfirmations(CCANopenFront* me)
{
    while (CRT_ReceiveMail(me->sdoResponse, &me->sdoConfirmation, 0, sizeof me->sdoConfirmation) ==
           CRT_MAIL_RECEIVED)
        applyConfirmation(me, me->sdoConfirmation);
}

// Transfers to the own node are left out because they do not use the client row of the remote
// ones. The comparison with kGivenUp, not just with non-zero, is what excludes slots already
// waited for in vain.
bool holdsRemoteRow(const CCANopenFront* me, const CCANopenSdoSlot& slot)
{
    return slot.inUse && slot.abandoned == kGivenUp && !slot.ownNode && slot.status == kCoFrontSdoBusy &&
           slot.transfer.node != USR_Lines.nodeId[me->line];
}

// The stack keeps one client row for the transfers to other nodes. A transfer
// whose caller gave up holds that row until the stack confirms it (at the
// transfer's own time-out at the latest, later on a busy host); a request sent
// before then would be refused at once. So a new remote request first waits
// for those confirmations, for at most kGivenUpWaitMs.
void awaitGivenUpTransfers(CCANopenFront* me)
{
    // A steady clock, so that setting the system time neither shortens nor stretches the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGivenUpWaitMs);
    for (;;) {
        // Looked at afresh after each mail, since the confirmation received may have belonged to
        // another slot, and several slots may be given up.
        bool holding = false;
        for (const CCANopenSdoSlot& slot : me->slots)
            holding = holding || holdsRemoteRow(me, slot);
        if (!holding)
            return;
        // Whole milliseconds, rounded down: with less than 1 ms to go the wait counts as over.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            // A stack that never confirms is not waited for twice.
            for (CCANopenSdoSlot& slot : me->slots)
                if (holdsRemoteRow(me, slot))
                    slot.abandoned = kGivenUpWaitedFor;
            return;
        }
        if (CRT_ReceiveMail(me->sdoResponse, &me->sdoConfirmation, static_cast<std::int32_t>(left),
                            sizeof me->sdoConfirmation) == CRT_MAIL_RECEIVED)
            applyConfirmation(me, me->sdoConfirmation);
    }
}

// Pure check, nothing is stored. Null pointers are tested before the fields behind them are read,
// and the already-started test comes last, so bad parameters are reported as such even on a
// running front.
int startChecks(CCANopenFront* me, const CCANopenLineStart* start)
{
    if (!start)
        return kCoFrontNullPointer;
    if (start->line >= CRT_LINE_COUNT)
        return kCoFrontBadLine;
    if (!start->interfaceName)
        return kCoFrontNullPointer;
    // Five characters and the terminating zero fill a name slot of 6 bytes: "can0" passes,
    // "vcan10" does not.
    if (std::strlen(start->interfaceName) >= 6)
        return kCoFrontBadInterface;
    // Accepts the indices 0 and 2 to 8.
    if (start->bitRateIndex == 1 || start->bitRateIndex > 8)
        return kCoFrontBadBitRate;
    // CANopen node numbers run from 1 to 127.
    if (start->nodeId == 0 || start->nodeId >= 128)
        return kCoFrontBadNodeId;
    if (me->started)
        return kCoFrontAlreadyStarted;
    return kCoFrontOk;
}

// Must run before RootTask is started, because it may reset the whole line data, and it sets
// me->line, which failStart needs.
void storeStart(CCANopenFront* me, const CCANopenLineStart* start)
{
#if KM_CAN_LINES == 2
    // A stack that was started and has since been ended starts afresh.
    if (g_stackStarted && !USR_RootTaskExists()) {
        // Dropping both flags makes the block below set the defaults again, so nothing of the
        // ended stack remains. The second line then finds the data ready and keeps what the first
        // one stored.
        g_stackStarted = false;
        g_lineDataReady = false;
    }
#endif
    // One line: every start starts RootTask, so the master's data starts afresh.
    if (!g_lineDataReady || CRT_LINE_COUNT == 1) {
        // Sets the defaults for all lines. In a two-line build a second run between two line
        // starts would wipe the first line's parameters, which is what g_lineDataReady prevents.
        USR_InitLineData();
        USR_InstallHooks();
        g_lineDataReady = true;
    }
    me->line = start->line;
    USR_Lines.nodeId[me->line] = start->nodeId;
    USR_Lines.bitRateIndex[me->line] = static_cast<std::uint8_t>(start->bitRateIndex);
    // The zero after a five-character name comes from this clearing, since the copy below stops
    // after five characters without adding one.
    std::memset(USR_Lines.interfaceName[me->line], 0, sizeof USR_Lines.interfaceName[me->line]);
    std::strncpy(USR_Lines.interfaceName[me->line], start->interfaceName, 5);
}

// Keeps mailboxes that exist already, so a start can be repeated after a failure without making
// them twice. On false the first one may exist; Cleanup deletes it.
bool createMailboxes(CCANopenFront* me)
{
    if (!me->commandResponse)
        me->commandResponse =
            CRT_CreateMailbox(kCoFrontMailboxSlots, sizeof(CCANopenCommandMessage), "CANopenCmdRespMbx");
    if (!me->commandResponse)
        return false;
    if (!me->sdoResponse)
        me->sdoResponse = CRT_CreateMailbox(kCoFrontMailboxSlots, sizeof(CCANopenSdoMessage), "CANopenCSDORespMbx");
    return me->sdoResponse != nullptr;
}

// Leaves started at 0, so the same front may try startLine again. Usable only after storeStart has
// set the line number.
int failStart(CCANopenFront* me, const char* why)
{
    USR_Lines.lineState[me->line] = USR_LINE_FAILED;
    std::printf("CCANopenFront_startLine: Error: line %u: %s\n", me->line, why);
    std::fflush(stdout);
    return setLast(me, kCoFrontEnvironment);
}

// Records kCoFrontNotStarted on failure and leaves the last result alone on success; callers
// return me->lastResult right after a failure.
int requireStarted(CCANopenFront* me)
{
    if (!me->started)
        return setLast(me, kCoFrontNotStarted);
    return kCoFrontOk;
}

// The cast keeps the bit pattern, so -1 is stored as 0xFFFFFFFF.
int setNumber(CCANopenFront* me, OBD_IdentityNumber which, std::int32_t value)
{
    if (requireStarted(me) != kCoFrontOk)
        return me->lastResult;
    OBD_SetIdentityNumber(me->line, which, static_cast<std::uint32_t>(value));
    return setLast(me, kCoFrontOk);
}

int setText(CCANopenFront* me, OBD_IdentityText which, const char* text)
{
    // Tested first: a null text gives kCoFrontNullPointer even on a front that was not started.
    if (!text)
        return setLast(me, kCoFrontNullPointer);
    if (requireStarted(me) != kCoFrontOk)
        return me->lastResult;
    OBD_SetIdentityText(me->line, which, text);
    return setLast(me, kCoFrontOk);
}

// One callback of the line: its functions and instances per line.
template <typename F>
struct CallbackSlot {
    // Both point to arrays with one element per line, indexed with me->line.
    std::atomic<F>* functions;
    std::atomic<void*>* instances;
};

// Registers a function and its instance with the master, or removes them when both are null.
// Success returns kCoFrontOk without touching the last result. Unlike setValueCallback it takes no
// lock and does not wait for a call under way.
template <typename F>
int setCallback(CCANopenFront* me, CallbackSlot<F> slot, F function, void* instance)
{
    if (requireStarted(me) != kCoFrontOk)
        return me->lastResult;
    // Cleared first, so the master never calls a new function with an old instance.
    slot.functions[me->line] = nullptr;
    slot.instances[me->line] = instance;
    // Stored last: whoever sees the new function finds its instance already in place.
    slot.functions[me->line] = function;
    return kCoFrontOk;
}

template <typename F>
int clearCallback(CCANopenFront* me, CallbackSlot<F> slot)
{
    // F is named explicitly because it cannot be deduced from nullptr.
    return setCallback<F>(me, slot, nullptr, nullptr);
}

CallbackSlot<CCANopenEmergencyCallback> emergencySlot()
{
    return {USR_Lines.emergencyCallback, USR_Lines.emergencyInstance};
}
CallbackSlot<CCANopenNodeStateCallback> nodeStateSlot()
{
    return {USR_Lines.nodeStateCallback, USR_Lines.nodeStateInstance};
}
CallbackSlot<CCANopenLineStatusCallback> lineStatusSlot()
{
    return {USR_Lines.lineStatusCallback, USR_Lines.lineStatusInstance};
}
#if KM_CAN_LINES == 2
CallbackSlot<USR_NetVarAccessCallback> readAccessSlot()
{
    return {USR_Lines.readAccessCallback, USR_Lines.readAccessInstance};
}
CallbackSlot<USR_NetVarAccessCallback> writeAccessSlot()
{
    return {USR_Lines.writeAccessCallback, USR_Lines.writeAccessInstance};
}
#endif

}  // namespace

CCANopenFront* CCANopenFront_Create(void)
{
    void* memory = frameworkAlloc(sizeof(CCANopenFront));
    if (!memory)
        return nullptr;
    std::memset(memory, 0, sizeof(CCANopenFront));
    // Constructed in place because members such as the mutex need a constructor; zeroed bytes
    // alone do not make one. The null mailbox pointers tell createMailboxes to make them.
    CCANopenFront* me = new (memory) CCANopenFront{};
    CCANopenFront_Init(me);
    return me;
}

// Makes the semaphore here, so lock and unlock work before the line is started. Needs a Cleanup
// before it is repeated, as a new semaphore replaces the pointer to the old one.
void CCANopenFront_Init(CCANopenFront* me)
{
    me->started = 0;
    me->lastResult = kCoFrontOk;
    me->lastAbortCode = 0;
    for (CCANopenSdoSlot& slot : me->slots)
        freeSlot(&slot);
    me->sdoAccess = CRT_CreateSemaphore(CRT_SEMAPHORE_BINARY, "SDOAccess");
}

// No transfer may be outstanding: the stack was given the address of sdoResponse and of the slot's
// data buffer with the request and uses both until it confirms.
void CCANopenFront_Cleanup(CCANopenFront* me)
{
    CRT_DeleteSemaphore(me->sdoAccess);
    me->sdoAccess = nullptr;
    CRT_DeleteMailbox(me->commandResponse);
    me->commandResponse = nullptr;
    CRT_DeleteMailbox(me->sdoResponse);
    me->sdoResponse = nullptr;
}

void CCANopenFront_Destroy(CCANopenFront* me)
{
    if (!me)
        return;
    CCANopenFront_Cleanup(me);
    frameworkFree(me);
}

// With one line this blocks until the line has left its start state or the wait runs out. With two
// lines it only stores the parameters and makes the mailboxes; the start of RootTask follows
// separately.
int CCANopenFront_startLine(CCANopenFront* me, const CCANopenLineStart* start)
{
    const int checked = startChecks(me, start);
    if (checked != kCoFrontOk)
        return setLast(me, checked);
    // Before RootTask is started, so that the task finds the node number, bit rate and interface
    // name in place.
    storeStart(me, start);
#if KM_CAN_LINES == 1
    if (!USR_StartRootTask())
        return failStart(me, "RootTask not started");
#endif
    if (!createMailboxes(me))
        return failStart(me, "confirmation mailboxes not made");
#if KM_CAN_LINES == 1
    // RootTask leaves state 0 once it has sent the network start; a start-up
    // that stops on the way never does, so the wait is bounded.
    int waited = 0;
    // Any other state ends the wait, a failed one too; isRunning and isFailed tell the caller
    // which it was.
    while (USR_Lines.lineState[me->line].load() == USR_LINE_START) {
        // Counts sleeps of 1 ms rather than clock time, so on a busy host the wait can last longer
        // than the limit.
        if (waited >= kCoFrontStartWaitMs)
            return failStart(me, "the line did not start within 5 s");
        CRT_Sleep(1);
        ++waited;
    }
#endif
    // Set last, so the methods that require a started line refuse until the mailboxes exist and
    // the start has gone through.
    me->started = 1;
    me->lastAbortCode = 0;
    return setLast(me, kCoFrontOk);
}

#if KM_CAN_LINES == 2
// To be called after startLine of the lines in use, whose parameters must be stored before
// RootTask runs. Unlike startRootTask it reports a running stack as kCoFrontAlreadyStarted and
// records its result in the front.
int CCANopenFront_startStack(CCANopenFront* me)
{
    if (g_stackStarted && USR_RootTaskExists())
        return setLast(me, kCoFrontAlreadyStarted);
    // Reached with the flag unset when no line has been stored yet; the master then starts on
    // defaults.
    if (!g_lineDataReady) {
        USR_InitLineData();
        USR_InstallHooks();
        g_lineDataReady = true;
    }
    if (!USR_StartRootTask()) {
        // One RootTask serves all lines, so its failure is shown on each of them, also to the
        // fronts that did not make this call.
        for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line)
            USR_Lines.lineState[line] = USR_LINE_FAILED;
        return setLast(me, kCoFrontEnvironment);
    }
    g_stackStarted = true;
    return setLast(me, kCoFrontOk);
}

// Needs no front and records no last result. It may be repeated: a stack that already runs counts
// as success.
int CCANopenFront_startRootTask(void* /*unused*/)
{
    if (g_stackStarted && USR_RootTaskExists())
        return kCoFrontOk;
    if (!g_lineDataReady) {
        USR_InitLineData();
        USR_InstallHooks();
        g_lineDataReady = true;
    }
    if (!USR_StartRootTask()) {
        for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line)
            USR_Lines.lineState[line] = USR_LINE_FAILED;
        return kCoFrontEnvironment;
    }
    g_stackStarted = true;
    return kCoFrontOk;
}
#else
// With one line startLine starts RootTask, so this only tells whether the task exists.
int CCANopenFront_startRootTask(void* /*unused*/)
{
    return USR_RootTaskExists() ? kCoFrontOk : kCoFrontEnvironment;
}
#endif

// sdoRequest and sdoResult do not take this semaphore themselves. Tasks that share a front must
// hold it around those calls, because slots and the confirmation buffer have no other guard.
void CCANopenFront_lock(CCANopenFront* me) { CRT_TakeSemaphore(me->sdoAccess); }
void CCANopenFront_unlock(CCANopenFront* me) { CRT_GiveSemaphore(me->sdoAccess); }

// Meaningful right after a failed call: checks that succeed, such as isRunning returning 1, leave
// an older result in place.
int CCANopenFront_getLastError(CCANopenFront* me) { return me->lastResult; }
// Set by sdoResult when a transfer has finished and cleared by startLine; a transfer given up as
// busy leaves the earlier code.
std::uint32_t CCANopenFront_getLastAbortCode(CCANopenFront* me) { return me->lastAbortCode; }

const char* CCANopenFront_getResultText(CCANopenFront* /*me*/, int result)
{
    // Indexed directly by the result code, so the order must follow the result values. The 22
    // texts cover 0 to 21.
    static const char* const kTexts[] = {
        "operation successully executed",
        "the CANopen stack is already initialized",
        "the CANopen stack has not been initialized yet",
        "the CANopen stack is not ready for operation",
        "the CANopen stack is in error state",
        "the CANopen master function is not active on this node",
        "an invalid CAN line number was passed",
        "an invalid SocketCAN interface name was passed",
        "an invalid baud rate was passed",
        "an invalid node-id was passed",
        "a SDO transfer is still busy",
        "a SDO error occurred",
        "a SDO time-out occurred",
        "the SDO transfer was aborted",
        "no SDO handle is available",
        "an invalid SDO handle was passed",
        "a NMT error occurred",
        "an error in the generic operation environment occurred",
        "an internal error occurred",
        "the selected feature is not supported",
        "an invalid argument was passed",
        "a NULL-pointer was passed",
    };
    if (result < 0 || result >= static_cast<int>(sizeof kTexts / sizeof kTexts[0]))
        return "an unspecific error occurred";
    return kTexts[result];
}

// Never returns null: a code not in the table gives the closing text, and 0 gives the success
// text.
const char* CCANopenFront_getSdoAbortText(CCANopenFront* /*me*/, std::uint32_t abortCode)
{
    struct Text {
        std::uint32_t code;
        const char* text;
    };
    static const Text kTexts[] = {
        {0, "SDO successful transmitted"},
        {0x05030000, "toggle bit not alternated"},
        {0x05040000, "SDO protocol timed out"},
        {0x05040001, "client/server command specifier not valid or unknown"},
        {0x05040002, "invalid block size (block mode only)"},
        {0x05040003, "invalid sequence number (block mode only)"},
        {0x05040004, "CRC error (block mode only)"},
        {0x05040005, "out of memory"},
        {0x06010000, "unsupported access to an object"},
        {0x06010001, "attempt to read a write only object"},
        {0x06010002, "attempt to write a read only object"},
        {0x06020000, "object does not exist in the object dictionary"},
        {0x06040041, "object cannot be mapped to the PDO"},
        {0x06040042, "the number and length of the objects to be mapped would exceed PDO length"},
        {0x06040043, "general parameter incompatibility reason"},
        {0x06040047, "general internal incompatibility in the device"},
        {0x06060000, "access failed due to an hardware error"},
        {0x06070010, "data type does not match, length of service parameter does not match"},
        {0x06070012, "data type does not match, length of service parameter too high"},
        {0x06070013, "data type does not match, length of service parameter too low"},
        {0x06090011, "sub-index does not exist"},
        {0x06090030, "value range of parameter exceeded (only for write access)"},
        {0x06090031, "value of parameter written too high"},
        {0x06090032, "value of parameter written too low"},
        {0x06090033, "maximum value is less than minimum value"},
        {0x08000000, "general error"},
        {0x08000020, "data cannot be transferred or stored to the application"},
        {0x08000021, "data cannot be transferred or stored to the application because of local control"},
        {0x08000022,
         "data cannot be transferred or stored to the application because of the present device state"},
        {0x08000023, "object dictionary dynamic generation fails or no object dictionary is present"},
    };
    for (const Text& t : kTexts) {
        if (t.code == abortCode)
            return t.text;
    }
    return "(unknown SDO abort code)";
}

int CCANopenFront_isStarted(CCANopenFront* me)
{
    if (me->started)
        return 1;
    setLast(me, kCoFrontNotStarted);
    return 0;
}

// Succeeds only in state USR_LINE_RUNNING. On 0 the last result tells a front that was not started
// from a line still starting up or failed, which both give kCoFrontNotReady.
int CCANopenFront_isRunning(CCANopenFront* me)
{
    if (!me->started) {
        setLast(me, kCoFrontNotStarted);
        return 0;
    }
    if (USR_Lines.lineState[me->line].load() != USR_LINE_RUNNING) {
        setLast(me, kCoFrontNotReady);
        return 0;
    }
    return 1;
}

// A front that was not started counts as failed. A line still starting up is neither failed nor
// running, so this is not the opposite of isRunning.
int CCANopenFront_isFailed(CCANopenFront* me)
{
    if (!me->started) {
        setLast(me, kCoFrontNotStarted);
        return 1;
    }
    if (USR_Lines.lineState[me->line].load() == USR_LINE_FAILED) {
        setLast(me, kCoFrontLineFailed);
        return 1;
    }
    return 0;
}

// Skips the started check and leaves the last result alone.
std::uint8_t CCANopenFront_getLineState(CCANopenFront* me) { return USR_Lines.lineState[me->line].load(); }

// Asks the main task, which writes the answer through the pointer in the message, so a call can
// block for up to three seconds. Repeated sends do no harm, as the command only queries.
int CCANopenFront_isMaster(CCANopenFront* me)
{
    if (!CCANopenFront_isRunning(me))
        return 0;
    std::uint8_t master = 0;
    CCANopenCommandMessage message{};
    message.command = CRT_CMD_IS_MASTER;
    message.line = me->line;
    message.p.query.out = &master;
    noteCommand(me, message);
    const std::uint8_t result = CRT_SendCommandAndWait(&message, me->commandResponse, kConfirmWaitMs, kConfirmSends);
    if (result == CO_DONE && master == 1) {
        setLast(me, kCoFrontOk);
        return 1;
    }
    // A confirmed answer other than 1 means not master; without a confirmation the role is unknown
    // and the result is kCoFrontInternal.
    setLast(me, result == CO_DONE ? kCoFrontNotMaster : kCoFrontInternal);
    return 0;
}

// Parameters are checked before the master query, so bad ones cost no round trip to the main task.
int CCANopenFront_addNode(CCANopenFront* me, const CCANopenNodeConfig* node)
{
    if (!node)
        return setLast(me, kCoFrontNullPointer);
    if (node->nodeId == 0 || node->nodeId >= 128)
        return setLast(me, kCoFrontBadNodeId);
    if (!CCANopenFront_isMaster(me))
        return me->lastResult;
    CCANopenCommandMessage message{};
    message.command = CRT_CMD_ADD_NODE;
    message.line = me->line;
    message.p.addNode.nodeId = node->nodeId;
    message.p.addNode.lifeTimeFactor = 0;
    // The message has 16 bits for the time; higher bits of the configured value are dropped.
    message.p.addNode.time = static_cast<std::uint16_t>(node->supervisionTime);
    message.p.addNode.mode = 3;
    noteCommand(me, message);
    // Sent once: a second send would find the node present.
    const std::uint8_t result =
        CRT_SendCommandAndWait(&message, me->commandResponse, kConfirmWaitMs * kConfirmSends, 1);
    // A lost confirmation also ends as kCoFrontNmtError, so the node may have been added even
    // then.
    return setLast(me, result == CO_DONE ? kCoFrontOk : kCoFrontNmtError);
}

int CCANopenFront_nmtCommand(CCANopenFront* me, std::uint32_t command, std::uint8_t nodeId, std::uint16_t delayMs)
{
    // Refuses 128 and above. 0 is let through: in CANopen network management it addresses all
    // nodes.
    if (nodeId & 0x80)
        return setLast(me, kCoFrontBadNodeId);
    if (!CCANopenFront_isMaster(me))
        return me->lastResult;
    std::int16_t code = 0;
    std::uint8_t sub = 0;
    // Two commands of the main task cover the five requests: state changes with sub-codes 0 to 2,
    // resets with 3 and 4. An unknown request returns before anything is sent.
    switch (command) {
    case kCoFrontNmtStart: code = CRT_CMD_NMT_STATE; sub = 1; break;
    case kCoFrontNmtStop: code = CRT_CMD_NMT_STATE; sub = 2; break;
    case kCoFrontNmtPreOperational: code = CRT_CMD_NMT_STATE; sub = 0; break;
    case kCoFrontNmtResetNode: code = CRT_CMD_NMT_RESET; sub = 3; break;
    case kCoFrontNmtResetCommunication: code = CRT_CMD_NMT_RESET; sub = 4; break;
    default:
        return setLast(me, kCoFrontNmtError);
    }
    CCANopenCommandMessage message{};
    message.command = code;
    message.line = me->line;
    message.p.nmt.nodeId = nodeId;
    message.p.nmt.subCode = sub;
    noteCommand(me, message);
    // Posted without waiting, so kCoFrontOk means handed over, not carried out by the node.
    CRT_SendCommand(&message);
    setLast(me, kCoFrontOk);
    // Blocks the caller after the command has been posted, so what the caller does next comes at
    // least that much later.
    if (delayMs != 0)
        CRT_Sleep(delayMs);
    return kCoFrontOk;
}

// Returns the slot number for sdoResult, or -1 with the reason in the last result. Data to write
// are copied, so that buffer may go once this returns; the buffer and size pointer of a read must
// stay valid until sdoResult, which fills them.
int CCANopenFront_sdoRequest(CCANopenFront* me, const CCANopenSdoRequest* request)
{
    if (!request) {
        setLast(me, kCoFrontNullPointer);
        return -1;
    }
    if (!CCANopenFront_isRunning(me))
        return -1;
    // Confirmations not collected by their callers free their slots here.
    collectConfirmations(me);
    // The lowest free slot is taken. Given-up slots still count as used until their confirmation
    // arrives, so many of them can lead to kCoFrontNoSlot.
    int n = 0;
    while (n < kCoFrontSdoSlots && me->slots[n].inUse)
        ++n;
    if (n == kCoFrontSdoSlots) {
        setLast(me, kCoFrontNoSlot);
        return -1;
    }
    CCANopenSdoSlot& slot = me->slots[n];
    freeSlot(&slot);
    slot.inUse = 1;
    // Anything other than kSdoRead is treated as a write.
    const bool download = request->direction != kSdoRead;
    CCANopenSdoTransfer& t = slot.transfer;
    t = CCANopenSdoTransfer{};
    t.node = request->nodeId;
    t.channel = 1;
    t.direction = download ? kSdoDirectionDownload : kSdoDirectionUpload;
    t.index = request->index;
    t.subIndex = request->subindex;
    t.size = request->size;
    t.dataType = static_cast<std::uint8_t>(request->dataType & 0xFF);
    // The stack works on the slot's buffer, not the caller's, so a late answer cannot write into
    // memory the caller has released since.
    t.data = slot.data;
    t.timeout = request->timeout;
    t.sizeOut = &slot.receivedSize;
    // Needs both conditions: flags 1 with data type 9 sets it, flags 1 with data type 8 does not.
    // The whole dataType is compared, while the transfer carries its low byte.
    t.blockFlag = (request->flags != 0 && request->dataType > 8) ? 1 : 0;
    std::memset(slot.data, 0, sizeof slot.data);
    // A write without data goes out as zeros, as the buffer was just cleared.
    if (download && request->data)
        std::memcpy(slot.data, request->data, request->size);
    // Null for a write, where nothing is copied back.
    slot.callerData = download ? nullptr : request->data;
    // Despite its name, request->status is where sdoResult stores the number of bytes read.
    slot.callerSize = request->status;
    slot.receivedSize = 0;

    if (isOwnNodeShortcut(me, t)) {
        CCANopenCommandMessage message{};
        const std::uint8_t number = USR_WriteOwnNetworkVariable(me->line, &message, &t);
        if (number == 0)
            noteCommand(me, message);
        // Marks the slot as finished here: applyConfirmation passes it over and sdoResult does not
        // wait for mail.
        slot.ownNode = 1;
        slot.sequence = 0;
        if (number == 0) {
            slot.status = kCoFrontOk;
            slot.abortCode = 0;
        } else {
            // A refusal is passed on, not reported as done.
            slot.status = kCoFrontSdoError;
            // Two error numbers get their abort code directly; SDO_GetAbortCode translates the
            // rest.
            slot.abortCode = number == kSdoErrNoObject    ? kAbortNoObject
                             : number == kSdoErrNoSubIndex ? kAbortNoSubIndex
                                                           : SDO_GetAbortCode(number);
        }
        // Success even for a refused write, because the request itself was accepted; the refusal
        // comes out of sdoResult.
        setLast(me, kCoFrontOk);
        return n;
    }
    // (A stack that is ending confirms nothing more: not waited for.)
    if (t.node != USR_Lines.nodeId[me->line] && USR_CheckStart() == 0)
        awaitGivenUpTransfers(me);
    CCANopenCommandMessage message{};
    message.command = CRT_CMD_SDO_ACCESS;
    message.line = me->line;
    // No command confirmation is asked for; the outcome arrives in the SDO mailbox named in the
    // transfer part of the message.
    message.response = nullptr;
    message.p.sdo.transfer = t;
    message.p.sdo.sdoResponse = me->sdoResponse;
    slot.status = kCoFrontSdoBusy;
    slot.abortCode = 0;
    CRT_SendCommand(&message);
    noteCommand(me, message);
    // The number is read back from the message after the send. An early confirmation stays in the
    // mailbox until this front collects it, so with the lock held it cannot be matched before this
    // is set.
    slot.sequence = message.sequence;
    setLast(me, kCoFrontOk);
    return n;
}

// A slot number is good for one outcome: a finished transfer frees the slot, a busy one is given
// up, and a further call with that number is refused. Only the return for a line that is not
// running leaves the slot as it was. waitMs bounds the whole wait, not each mail.
int CCANopenFront_sdoResult(CCANopenFront* me, int slotNumber, int waitMs, std::uint32_t* abortCode)
{
    if (!CCANopenFront_isRunning(me))
        return me->lastResult;
    if (slotNumber < 0 || slotNumber >= kCoFrontSdoSlots || !me->slots[slotNumber].inUse ||
        me->slots[slotNumber].abandoned)
        return setLast(me, kCoFrontBadSlot);
    CCANopenSdoSlot& slot = me->slots[slotNumber];
    if (!slot.ownNode) {
        // A negative time counts as 0: only confirmations already queued are considered.
        const std::int32_t wait = waitMs < 0 ? 0 : waitMs;
        const bool ownDictionary = slot.transfer.node == USR_Lines.nodeId[me->line];
        const auto start = std::chrono::steady_clock::now();
        const auto callerDeadline = start + std::chrono::milliseconds(wait);
        // With waitMs 200 a transfer to another node ends at 200 ms, while one to the own
        // dictionary may go on to 10000 ms. With waitMs 15000 both end at 15000 ms.
        const auto deadline =
            ownDictionary && wait < kOwnDictionaryWaitMs ? start + std::chrono::milliseconds(kOwnDictionaryWaitMs)
                                                         : callerDeadline;
        // Before the first look at the clock, so a result that is already there is found even with
        // a wait of 0.
        collectConfirmations(me);
        while (slot.status == kCoFrontSdoBusy) {
            const auto now = std::chrono::steady_clock::now();
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
            if (left <= 0)
                break;
            if (now >= callerDeadline) {
                // Past the caller's time-out only a running stack is waited for.
                if (!CCANopenFront_isRunning(me))
                    break;
                left = std::min<decltype(left)>(left, kOwnDictionaryPollMs);
            }
            if (CRT_ReceiveMail(me->sdoResponse, &me->sdoConfirmation, static_cast<std::int32_t>(left),
                                sizeof me->sdoConfirmation) == CRT_MAIL_RECEIVED)
                applyConfirmation(me, me->sdoConfirmation);
        }
    }
    if (slot.status == kCoFrontSdoBusy) {
        // Given up: the stack still owns the slot's data until it confirms.
        slot.abandoned = kGivenUp;
        // The abort code of the caller and the last abort code stay untouched, as there is no
        // outcome yet.
        return setLast(me, kCoFrontSdoBusy);
    }
    me->lastAbortCode = slot.abortCode;
    if (abortCode)
        *abortCode = slot.abortCode;
    if (slot.status == kCoFrontOk && slot.transfer.direction == kSdoDirectionUpload) {
        // The smaller of received and requested size: 2 bytes received for a request of 4 give 2,
        // 8 received give 4, so the caller's buffer is not overrun.
        const std::uint8_t n = slot.receivedSize < slot.transfer.size ? slot.receivedSize : slot.transfer.size;
        if (slot.callerData)
            std::memcpy(slot.callerData, slot.data, n);
        if (slot.callerSize)
            *slot.callerSize = n;
    }
    // Taken before freeSlot, which sets the status to 0.
    const int result = slot.status;
    freeSlot(&slot);
    return setLast(me, result);
}

// Binds an output variable to a parameter by storing the parameter index in the line's binding
// table. Objects outside the output blocks give kCoFrontBadArgument and change nothing.
int CCANopenFront_writeNetworkVariable(CCANopenFront* me, std::uint16_t index, std::uint8_t subindex,
                                       std::uint16_t parameterIndex)
{
    if (requireStarted(me) != kCoFrontOk)
        return me->lastResult;
    const int entry = bindingEntry(index, subindex);
    if (entry < 0)
        return setLast(me, kCoFrontBadArgument);
    CRT_LockObd(me->line);
    // Written under the dictionary lock of the line, so a task holding that lock sees the binding
    // unchanged throughout.
    USR_NetVarBinding[me->line][entry] = parameterIndex;
    CRT_UnlockObd(me->line);
    return setLast(me, kCoFrontOk);
}

int CCANopenFront_clearNetworkVariable(CCANopenFront* me, std::uint16_t index, std::uint8_t subindex)
{
    // Parameter index 0 stands for no binding.
    return CCANopenFront_writeNetworkVariable(me, index, subindex, 0);
}

// Because of the mutex this waits for a callback under way, so after clearing, the caller may
// dispose of the instance.
int CCANopenFront_setValueCallback(CCANopenFront* me, void* instance, CANopenValueCallback function)
{
    if (requireStarted(me) != kCoFrontOk)
        return me->lastResult;
    ValueTarget* target = &g_valueTargets[me->line];
    std::lock_guard<std::mutex> lock(target->mutex);
    target->function = function;
    target->instance = instance;
    if (function && instance) {
        // The instance goes first, so the master cannot call the trampoline without its target.
        // When clearing, both stay registered and the emptied target stops the call.
        USR_Lines.valueInstance[me->line] = target;
        USR_Lines.valueCallback[me->line] = valueTrampoline;
    }
    return kCoFrontOk;
}

int CCANopenFront_clearValueCallback(CCANopenFront* me) { return CCANopenFront_setValueCallback(me, nullptr, nullptr); }

// Like the other setters that use setCallback, needs a started line and replaces an earlier
// registration.
int CCANopenFront_setEmergencyCallback(CCANopenFront* me, void* instance, CCANopenEmergencyCallback function)
{
    return setCallback(me, emergencySlot(), function, instance);
}
int CCANopenFront_clearEmergencyCallback(CCANopenFront* me) { return clearCallback(me, emergencySlot()); }
int CCANopenFront_setNodeStateCallback(CCANopenFront* me, void* instance, CCANopenNodeStateCallback function)
{
    return setCallback(me, nodeStateSlot(), function, instance);
}
int CCANopenFront_clearNodeStateCallback(CCANopenFront* me) { return clearCallback(me, nodeStateSlot()); }
int CCANopenFront_setLineStatusCallback(CCANopenFront* me, void* instance, CCANopenLineStatusCallback function)
{
    return setCallback(me, lineStatusSlot(), function, instance);
}
int CCANopenFront_clearLineStatusCallback(CCANopenFront* me) { return clearCallback(me, lineStatusSlot()); }
#if KM_CAN_LINES == 2
// The access callbacks exist only in the two-line build, as do their slots in USR_Lines.
int CCANopenFront_setReadAccessCallback(CCANopenFront* me, void* instance, USR_NetVarAccessCallback function)
{
    return setCallback(me, readAccessSlot(), function, instance);
}
int CCANopenFront_clearReadAccessCallback(CCANopenFront* me) { return clearCallback(me, readAccessSlot()); }
int CCANopenFront_setWriteAccessCallback(CCANopenFront* me, void* instance, USR_NetVarAccessCallback function)
{
    return setCallback(me, writeAccessSlot(), function, instance);
}
int CCANopenFront_clearWriteAccessCallback(CCANopenFront* me) { return clearCallback(me, writeAccessSlot()); }
#endif

// The identity setters below work per line and so need a started front; before that they store
// nothing and return kCoFrontNotStarted.
int CCANopenFront_setDeviceType(CCANopenFront* me, std::int32_t value) { return setNumber(me, kObdDeviceType, value); }
int CCANopenFront_setDeviceTypeZQ(CCANopenFront* me, std::int32_t value)
{
    return setNumber(me, kObdDeviceTypeMaker, value);
}
int CCANopenFront_setDeviceName(CCANopenFront* me, const char* text) { return setText(me, kObdDeviceName, text); }
int CCANopenFront_setHardwareVersion(CCANopenFront* me, const char* text)
{
    return setText(me, kObdHardwareVersion, text);
}
int CCANopenFront_setSoftwareVersion(CCANopenFront* me, const char* text)
{
    return setText(me, kObdSoftwareVersion, text);
}
int CCANopenFront_setVendorId(CCANopenFront* me, std::int32_t value) { return setNumber(me, kObdVendorId, value); }
int CCANopenFront_setProductCode(CCANopenFront* me, std::int32_t value)
{
    return setNumber(me, kObdProductCode, value);
}
int CCANopenFront_setRevisionNumber(CCANopenFront* me, std::int32_t value)
{
    return setNumber(me, kObdRevisionNumber, value);
}
// The parameter is signed but stored unsigned: a serial number of 3000000000 is passed as
// -1294967296.
int CCANopenFront_setSerialNumber(CCANopenFront* me, std::int32_t value)
{
    return setNumber(me, kObdSerialNumber, value);
}
