/*
 * Runs the own node of a CAN line: its NMT state, its reset sequence and its heartbeat.
 * NMT_ReceiveCommand puts a command into the line's single pending slot, and NMT_ProcessCommand,
 * called from the work step NMT_Process, carries it out. Start-up goes through NMT_StartNetwork
 * instead, but both ways drive the same step counter in NmtLine, one step per call, so the caller
 * repeats the call while it gets CO_PENDING. NMT_InstallStackServices gives the frame dispatch and
 * the object dictionary the functions they call back. Nothing is locked; the own state and the
 * master flag are atomic for readers in other tasks.
 */
#include "canopen/NmtOwnNode.h"

#include <atomic>
#include <cstring>

#include "base/ByteOrder.h"
#include "canopen/CRTTimer.h"
#include "canopen/DLLInterface.h"
#include "canopen/Emcy.h"
#include "canopen/NMTDispatch.h"
#include "canopen/NmtMaster.h"
#include "canopen/Obd.h"
#include "canopen/ObdHooks.h"
#include "canopen/Pdo.h"
#include "canopen/SdoAccess.h"
#include "canopen/SdoClient.h"
#include "canopen/SdoErrorNumbers.h"
#include "canopen/SdoServer.h"
#include "canopen/Sync.h"
#include "canopen/USRHooks.h"

namespace {

// A 2-byte value in the dictionary; 0 or a failed lookup turns the heartbeat producer off.
constexpr std::uint16_t kNmtOwnNodeIndexHeartbeatTime = 0x1017;
constexpr std::uint16_t kIndexEmergencyCobId = 0x1014;

// CAN status bits that make a failure of the work step a mere report.
constexpr std::uint8_t kStatusExcusing = CAN_STATUS_BUS_OFF | 0x20 | 0x80;

// Start-up object: bit 0 = NMT master, bit 5 refused; with bit 0 clear only
// these values are accepted.
constexpr std::uint8_t kStartupMaster = 0x01;
constexpr std::uint8_t kStartupRefused = 0x20;
// Bit 5 is refused before this mask is applied, so in effect bit 0 alone survives it.
constexpr std::uint8_t kStartupMasterMask = 0x21;

// Reset phases.
constexpr std::uint8_t kPhaseIdle = 0;
// Running with no reset pending means that NMT_StartNetwork drives the sequence; with a reset
// pending, NMT_ProcessCommand does.
constexpr std::uint8_t kPhaseRunning = 1;

// Steps of the reset sequence.
enum ResetStep : std::uint8_t {
    // NMT_ResetSequence moves on with ++step, so the values must stay without gaps and in the
    // order of execution. kStepBootUp must stay last, because the default case of the switch
    // handles it.
    kStepTakeIds = 0,
    kStepResetController,
    kStepBitRate,
    kStepTables,
    kStepCommTable,
    kStepPdoSetup,
    kStepRpdoActivation,
    kStepSdoChannels,
    kStepSdoRequests,
    kStepNmtSetup,
    kStepNodeTable,
    kStepSpare,
    kStepBootUp,
};

// A byte that other tasks read while the main task writes it.
struct SharedByte {
    std::atomic<std::uint8_t> value;
    SharedByte(std::uint8_t v = 0) : value(v) {}
    // std::atomic cannot be copied, so the copy operations are written out; without them
    // NMT_ResetLines could not assign a fresh NmtLine. A copy is a load followed by a store, not
    // one atomic operation.
    SharedByte(const SharedByte& o) : value(o.value.load()) {}
    SharedByte& operator=(const SharedByte& o)
    {
        value = o.value.load();
        return *this;
    }
    SharedByte& operator=(std::uint8_t v)
    {
        value = v;
        return *this;
    }
    operator std::uint8_t() const { return value.load(); }
};

// State of one line. The configured ids are what NMT_StartNetwork was given; nodeId and bitRate
// are the ones in use, taken over at the first step of a reset sequence.
struct NmtLine {
    std::uint8_t configuredNodeId = 0;
    std::uint8_t configuredBitRate = 0;
    std::uint8_t nodeId = 0;
    std::uint8_t bitRate = 0;
    SharedByte ownState{NMT_STATE_INITIALISING};   // read by other tasks
    // One slot, not a queue: a later command replaces one that has not been carried out yet.
    std::uint8_t pending = NMT_OWN_NONE;
    std::uint8_t phase = kPhaseIdle;
    std::uint8_t step = kStepTakeIds;
    std::uint8_t bootUp[8] = {};
    std::uint16_t heartbeatCobId = 0;
    std::uint16_t producerTime = 0;
    // Counts only while producerState is NMT_PRODUCER_ON.
    std::uint16_t nextHeartbeat = 0;
    std::uint8_t heartbeatFromNow = 0;   // the next heartbeat starts the periods anew
    std::uint8_t producerState = NMT_PRODUCER_OFF;
    std::uint8_t startupValue = 0;
    std::uint8_t startupCopy[4] = {};   // big-endian, as the dictionary reads values
    std::uint8_t* processImage = nullptr;
    SharedByte master{0};   // NMT master flag, read by other tasks
};

NmtLine g_nmtOwnNodeLines[CRT_LINE_COUNT];

// Null for a line out of range; the callers turn that into an error or a neutral answer.
NmtLine* nmtOwnNodeLineOf(std::uint8_t line) { return line < CRT_LINE_COUNT ? &g_nmtOwnNodeLines[line] : nullptr; }

// Relaxed order is enough, as only the tick value itself is used and no other data is published
// with it.
std::uint16_t nmtOwnNodeNow() { return CRT_Tick.load(std::memory_order_relaxed); }

// Reads (and so clears) the CAN status, reports a non-zero one: 0 when the
// status excuses a failure (bus-off), else 1.
std::uint8_t failureCheck(std::uint8_t line)
{
    const std::uint8_t status = DLL_GetCanStatus(line);
    if (status != 0)
        USR_PostLineStatus(line, status);
    return (status & kStatusExcusing) != 0 ? CO_DONE : CO_FAILED;
}

// The lookup leaves its result in the line's access record, which is read straight afterwards. A
// missing object or one that is not 4 bytes long gives bit 31 set, which in CANopen marks the
// emergency COB-ID as not valid.
std::uint32_t emergencyCobIdValue(std::uint8_t line)
{
    OBD_Lookup(line, kIndexEmergencyCobId, 0);
    const OBD_AccessRecord* r = OBD_GetAccessRecord(line);
    if (!r || r->errorNumber != kSdoErrNone || !r->data || r->size != 4)
        return 0x80000000u;
    return getBe32(r->data);
}

void produceHeartbeat(std::uint8_t line, NmtLine& l)
{
    if (l.producerState != NMT_PRODUCER_ON || !CRT_TickReached(nmtOwnNodeNow(), l.nextHeartbeat))
        return;
    // The next one is due a period after this one was due, so a late step
    // does not stretch the period. The first one after a new producer time
    // goes out at once and the periods count from it; after a whole period
    // missed, they count from now as well.
    l.nextHeartbeat = CRT_TickAfter(l.nextHeartbeat, l.producerTime);
    // With a period of 100 and a heartbeat due at 1000, a step at 1003 sets the next one to 1100,
    // not 1103. A step at 1105 finds 1100 reached as well and sets 1205, so missed heartbeats are
    // not sent in a burst.
    if (l.heartbeatFromNow || CRT_TickReached(nmtOwnNodeNow(), l.nextHeartbeat))
        l.nextHeartbeat = CRT_TickAfter(nmtOwnNodeNow(), l.producerTime);
    l.heartbeatFromNow = 0;
    const std::uint8_t state = l.ownState;
    // A heartbeat that cannot be sent is not repeated.
    DLL_SendFrame(line, l.heartbeatCobId, 1, &state);
}

// Needs the node id from the first step and the dictionary values from the table steps, so it must
// run after both. NMT_LoadHeartbeatTime replaces the setting-up state with on or off before this
// returns.
void nmtSetup(std::uint8_t line, NmtLine& l)
{
    l.startupValue = kStartupMaster;
    l.master = 1;
    l.producerState = NMT_PRODUCER_SETTING_UP;
    NMT_LoadHeartbeatTime(line);
    l.heartbeatCobId = static_cast<std::uint16_t>(NMT_ERROR_CONTROL_BASE + l.nodeId);
}

// Applies a pending start, stop or pre-operational command to the own state in a single call. A
// command that does not fit the state, such as any of them while initialising or a start when
// already operational, changes nothing but is still used up. Emergencies are enabled in
// pre-operational and operational, transmit PDOs in operational alone; receive PDOs are not
// touched here.
std::uint8_t sendNmtStateChange(std::uint8_t line, NmtLine& l)
{
    switch (l.pending) {
    case NMT_OWN_START:
        if (l.ownState == NMT_STATE_PRE_OPERATIONAL || l.ownState == NMT_STATE_STOPPED) {
            l.ownState = NMT_STATE_OPERATIONAL;
            USR_PostLineStatus(line, NMT_STATUS_OPERATIONAL);
            EMCY_SetCobId(line, emergencyCobIdValue(line));
            PDO_ActivateAll(line, kPdoTransmit);
        }
        break;
    case NMT_OWN_STOP:
        if (l.ownState == NMT_STATE_OPERATIONAL || l.ownState == NMT_STATE_PRE_OPERATIONAL) {
            l.ownState = NMT_STATE_STOPPED;
            USR_PostLineStatus(line, NMT_STATUS_STOPPED);
            EMCY_ClearCobId(line);
            PDO_DeactivateAllTx(line);
        }
        break;
    case NMT_OWN_PRE_OPERATIONAL:
        if (l.ownState == NMT_STATE_OPERATIONAL || l.ownState == NMT_STATE_STOPPED) {
            l.ownState = NMT_STATE_PRE_OPERATIONAL;
            USR_PostLineStatus(line, NMT_STATUS_PRE_OPERATIONAL);
            EMCY_SetCobId(line, emergencyCobIdValue(line));
            PDO_DeactivateAllTx(line);
        }
        break;
    default:
        break;
    }
    l.pending = NMT_OWN_NONE;
    return CO_DONE;
}

}  // namespace

// ---------------------------------------------------------------- reset sequence

void NMT_ClearResetPhase(std::uint8_t line)
{
    // Besides the line's own step, the dictionary, PDO and SDO set-ups keep step counters between
    // calls. All are put back together, or a new sequence would enter one of them halfway. The
    // pending command is left as it is.
    NmtLine* l = nmtOwnNodeLineOf(line);
    if (!l)
        return;
    l->phase = kPhaseIdle;
    l->step = kStepTakeIds;
    OBD_ResetInitStep(line);
    PDO_ResetSetupStep(line);
    SDO_ResetInitStep(line);
}

std::uint8_t NMT_ResetSequence(std::uint8_t line, bool communicationOnly, std::uint8_t nodeId,
                               std::uint8_t bitRateIndex)
{
    // Carries out the current step and returns. A step that is pending or fails returns before the
    // counter moves, so the next call repeats that same step. When no step has to wait, the 13
    // steps take 13 calls: twelve answer CO_PENDING and the last one CO_DONE.
    NmtLine* l = nmtOwnNodeLineOf(line);
    if (!l)
        return NMT_BAD_ARGUMENT;
    std::uint8_t r = 0;
    switch (l->step) {
    case kStepTakeIds:
        // NMT_KEEP takes the configured value, so a reset by command returns to the ids given to
        // NMT_StartNetwork.
        l->nodeId = nodeId == NMT_KEEP ? l->configuredNodeId : nodeId;
        l->bitRate = bitRateIndex == NMT_KEEP ? l->configuredBitRate : bitRateIndex;
        l->ownState = NMT_STATE_INITIALISING;
        // The dictionary and the SDO service work with the node id in use.
        OBD_SetLineParameters(line, l->nodeId, l->processImage);
        SDO_SetOwnNodeId(line, l->nodeId);
        break;
    case kStepResetController:
        r = DLL_ResetController(line, DLL_RESET_FULL);
        if (r == CAN_NOT_FINISHED)
            return CO_PENDING;
        if (r != CAN_OK)
            return NMT_START_CAN_FAILED;
        break;
    case kStepBitRate:
        r = DLL_SetBitRate(line, l->bitRate);
        if (r == CAN_NOT_FINISHED)
            return CO_PENDING;
        if (r != CAN_OK)
            return NMT_START_CAN_FAILED;
        break;
    case kStepTables:
        // A communication reset leaves out the full table initialisation and goes on with the
        // communication table of the next step.
        if (!communicationOnly) {
            r = OBD_InitTables(line);
            if (r == CO_PENDING)
                return CO_PENDING;
            if (r != CO_DONE)
                return NMT_START_TABLES_FAILED;
        }
        // Done on both paths, so that the next full initialisation begins at its first step.
        OBD_ResetInitStep(line);
        break;
    case kStepCommTable:
        OBD_InitCommTable(line);
        // PDO_Setup works over several calls, so its counter has to be at the start before the
        // next step polls it.
        PDO_ResetSetupStep(line);
        break;
    case kStepPdoSetup:
        r = PDO_Setup(line);
        if (r == CO_PENDING)
            return CO_PENDING;
        if (r != CO_DONE)
            return NMT_START_TABLES_FAILED;
        break;
    case kStepRpdoActivation:
        // Receive PDOs are activated here already; transmit PDOs wait until the node becomes
        // operational.
        if (PDO_ActivateAll(line, kPdoReceive) != 0)
            return NMT_START_RPDO_FAILED;
        // Prepares the counter of SDO_InitChannels, which the next step polls.
        SDO_ResetInitStep(line);
        break;
    case kStepSdoChannels:
        r = SDO_InitChannels(line);
        if (r == CO_PENDING)
            return CO_PENDING;
        if (r != 0)
            return NMT_START_SDO_CHANNELS_FAILED;
        break;
    case kStepSdoRequests:
        if (SDO_ResetRequests(line) != 0)
            return NMT_START_SDO_REQUESTS_FAILED;
        break;
    case kStepNmtSetup:
        nmtSetup(line, *l);
        break;
    case kStepNodeTable:
        NMT_ClearNodeTable(line);
        break;
    case kStepSpare:
        break;
    default: {
        l->bootUp[0] = 0;
        // The set-up step left the heartbeat due at once. Moving it on by one producer time keeps
        // a heartbeat from following directly behind the boot-up frame.
        l->nextHeartbeat = CRT_TickAfter(nmtOwnNodeNow(), l->producerTime);
        DLL_StartController(line);
        // The boot-up message is one zero byte on the heartbeat COB-ID, and the controller has to
        // be started before it. If sending fails, the step stays, so the next call starts the
        // controller and sends again; the node becomes pre-operational only after a frame was
        // accepted.
        if (DLL_SendFrame(line, l->heartbeatCobId, 1, l->bootUp) != CAN_OK)
            return NMT_START_CAN_FAILED;
        l->master = (l->startupValue & kStartupMaster) != 0 ? 1 : 0;
        l->ownState = NMT_STATE_PRE_OPERATIONAL;
        l->step = kStepTakeIds;
        l->phase = kPhaseIdle;
        return CO_DONE;
    }
    }
    ++l->step;
    return CO_PENDING;
}

std::uint8_t NMT_StartNetwork(std::uint8_t line, std::uint8_t options, std::uint8_t* processImage,
                              std::uint8_t nodeId, std::uint8_t bitRateIndex)
{
    NmtLine* l = nmtOwnNodeLineOf(line);
    if (!l)
        return NMT_BAD_ARGUMENT;
    // The first call only checks and stores the arguments and sets the phase; the following calls
    // each run one step. While the phase is running, the node id, bit rate, options and process
    // image passed in are ignored in favour of the stored ones. Once the sequence has finished,
    // the phase is idle again and another call would begin a new start.
    if (l->phase == kPhaseIdle) {
        if (nodeId == 0 || nodeId >= 128)
            return NMT_BAD_ARGUMENT;
        l->processImage = processImage;
        l->configuredNodeId = nodeId;
        l->configuredBitRate = bitRateIndex;
        l->phase = kPhaseRunning;
        l->step = kStepTakeIds;
        l->master = (options & NMT_OPTION_MASTER) != 0 ? 1 : 0;
        if (options & NMT_OPTION_SYNC_PRODUCER)
            SYNC_EnableProducer(line);
        else
            SYNC_DisableProducer(line);
        return (options & NMT_OPTIONS_UNSUPPORTED) != 0 ? NMT_BAD_ARGUMENT : CO_PENDING;
    }
    if (l->phase == kPhaseRunning)
        return NMT_ResetSequence(line, false, l->configuredNodeId, l->configuredBitRate);
    return CO_PENDING;
}

// ---------------------------------------------------------------- own commands

void NMT_ReceiveCommand(std::uint8_t line, const std::uint8_t* data)
{
    // Only notes the command; NMT_ProcessCommand acts on it later. Expects two bytes: the command,
    // then the node id, where 0 addresses every node.
    NmtLine* l = nmtOwnNodeLineOf(line);
    if (!l || !data)
        return;
    if (data[1] != 0 && data[1] != l->nodeId)
        return;
    switch (data[0]) {
    case NMT_CS_START: l->pending = NMT_OWN_START; break;
    case NMT_CS_STOP: l->pending = NMT_OWN_STOP; break;
    case NMT_CS_PRE_OPERATIONAL: l->pending = NMT_OWN_PRE_OPERATIONAL; break;
    case NMT_CS_RESET_NODE:
        // Puts the phase back to idle, so a reset already under way starts over from its first
        // step instead of going on in the middle.
        NMT_ClearResetPhase(line);
        l->pending = NMT_OWN_RESET_NODE;
        break;
    case NMT_CS_RESET_COMMUNICATION:
        NMT_ClearResetPhase(line);
        l->pending = NMT_OWN_RESET_COMMUNICATION;
        break;
    // An unknown command byte also drops a command that is still waiting.
    default: l->pending = NMT_OWN_NONE; break;
    }
}

std::uint8_t NMT_ProcessCommand(std::uint8_t line)
{
    // State changes are finished within one call. A reset takes many: the first reports it to the
    // application and sets the phase, and each later one runs a step of the sequence.
    NmtLine* l = nmtOwnNodeLineOf(line);
    if (!l)
        return CO_FAILED;
    if (l->pending != NMT_OWN_RESET_NODE && l->pending != NMT_OWN_RESET_COMMUNICATION)
        return sendNmtStateChange(line, *l);
    const bool communicationOnly = l->pending == NMT_OWN_RESET_COMMUNICATION;
    if (l->phase == kPhaseIdle) {
        USR_PostLineStatus(line, communicationOnly ? NMT_STATUS_RESET_COMMUNICATION : NMT_STATUS_RESET_NODE);
        l->phase = kPhaseRunning;
        l->step = kStepTakeIds;
        return CO_PENDING;
    }
    const std::uint8_t r = NMT_ResetSequence(line, communicationOnly, NMT_KEEP, NMT_KEEP);
    if (r == CO_PENDING)
        return CO_PENDING;
    if (r != CO_DONE)
        return CO_FAILED;
    // Cleared on success only. After a failed step the reset stays pending and the phase stays
    // running, so the next call tries the failed step again.
    l->pending = NMT_OWN_NONE;
    return CO_DONE;
}

// ---------------------------------------------------------------- work step

std::uint8_t NMT_Process(std::uint8_t line, std::uint8_t flags)
{
    // Order of a pass: a waiting command, then received frames, then the periodic work, with the
    // last two chosen by flags. While a reset is under way it returns CO_PENDING early, so no
    // frames are dispatched and no heartbeat is sent until the sequence is done.
    NmtLine* l = nmtOwnNodeLineOf(line);
    if (!l)
        return CO_FAILED;
    std::uint8_t r = NMT_ProcessCommand(line);
    // During bus-off, for example, a failure is answered with CO_DONE; the application still gets
    // the status through USR_PostLineStatus.
    if (r == CO_FAILED)
        return failureCheck(line);
    if (r == CO_PENDING)
        return CO_PENDING;

    if (flags & NMT_PROCESS_FRAMES) {
        for (;;) {
            const std::uint8_t d = NMT_DispatchFrame(line);
            if (d == NMT_DISPATCH_EMPTY)
                break;
            if (d != NMT_DISPATCH_DONE)
                return failureCheck(line);
            // The frame just dispatched may have been an NMT command. It is carried out before the
            // next frame is taken, so that later frames meet the new state and a second command
            // cannot overwrite the first in the pending slot. A reset ends the loop here.
            r = NMT_ProcessCommand(line);
            if (r == CO_FAILED)
                return failureCheck(line);
            if (r == CO_PENDING)
                return CO_PENDING;
        }
    }
    if (!(flags & NMT_PROCESS_CYCLIC))
        return CO_DONE;

    r = NMT_ProcessCommand(line);
    if (r == CO_FAILED)
        return failureCheck(line);
    if (r == CO_PENDING)
        return CO_PENDING;

    // The result is ignored on purpose: nothing has failed, the call just picks up the CAN status
    // and reports it if it is not zero.
    failureCheck(line);
    NMT_CheckHeartbeatConsumers(line);
    produceHeartbeat(line, *l);
    SDO_ClientTick(line);
    SDO_ServerTick(line);
    PDO_TickInhibit(line);
    PDO_TickEventTimer(line);
    // Comes after the inhibit and event timers have been advanced, and only in the operational
    // state, the one in which transmit PDOs are active.
    if (l->ownState == NMT_STATE_OPERATIONAL && PDO_SendPending(line) == CO_FAILED)
        return failureCheck(line);
    return CO_DONE;
}

std::uint16_t NMT_CyclicFirstDuePass(std::uint8_t line, std::uint16_t first, std::uint16_t period,
                                     std::uint16_t limit)
{
    // Tells a sleeping main task which pass k, at first + k x period, is the first with periodic
    // work here. Rows of the node table are not looked at; NMT_MasterFirstDuePass answers for
    // those.
    const NmtLine* l = nmtOwnNodeLineOf(line);
    if (!l)
        return limit;
    // Work that is waiting or in progress has no due time to calculate with, so the very next pass
    // must run.
    if (l->pending != NMT_OWN_NONE || l->phase != kPhaseIdle || l->producerState == NMT_PRODUCER_SETTING_UP ||
        DLL_CanStatusPending(line) || SDO_ClientBusy(line) || SDO_ServerBusy(line))
        return 0;
    std::uint16_t due = limit;
    // With first 1000, period 10 and a heartbeat due at 1035, pass 3 (1030) is too early and pass
    // 4 (1040) sends it. The result is handed on as the limit for the PDOs, so the earlier of the
    // two wins.
    if (l->producerState == NMT_PRODUCER_ON)
        due = CRT_FirstPassReaching(first, period, l->nextHeartbeat, due);
    return PDO_FirstDuePass(line, first, period, l->ownState == NMT_STATE_OPERATIONAL, due);
}

// ---------------------------------------------------------------- restart, status

std::uint8_t NMT_RestartController(std::uint8_t line)
{
    // Resets and starts the CAN controller alone: node state, tables and the steps of the reset
    // sequence stay as they are. On CO_PENDING the caller has to call again.
    const std::uint8_t r = DLL_ResetController(line, DLL_RESET_SHORT);
    if (r == CAN_NOT_FINISHED)
        return CO_PENDING;
    if (r != CAN_OK)
        return NMT_START_CAN_FAILED;
    return DLL_StartController(line) == CAN_OK ? CO_DONE : NMT_START_CAN_FAILED;
}

void NMT_GetLineStatus(std::uint8_t line, std::uint8_t* out)
{
    // Answers 1 for bus-off or warning, 0 when the bus shows activity, CO_PENDING otherwise.
    // Reading the status clears it, even when out is null, so a later failureCheck does not see
    // these bits again.
    const std::uint8_t status = DLL_GetCanStatus(line);
    std::uint8_t answer;
    if (status & (CAN_STATUS_BUS_OFF | CAN_STATUS_WARNING))
        answer = 1;
    else
        answer = DLL_GetBusActivity(line) == 1 ? 0 : CO_PENDING;
    if (out)
        *out = answer;
}

// ---------------------------------------------------------------- heartbeat, 0x1F80

void NMT_LoadHeartbeatTime(std::uint8_t line)
{
    // Called by the set-up step and, through the hook, by the object dictionary. The new time
    // takes effect at once: the next heartbeat is due now and the periods count from it.
    NmtLine* l = nmtOwnNodeLineOf(line);
    if (!l)
        return;
    OBD_Lookup(line, kNmtOwnNodeIndexHeartbeatTime, 0);
    const OBD_AccessRecord* r = OBD_GetAccessRecord(line);
    l->producerTime = r && r->errorNumber == kSdoErrNone && r->data && r->size == 2 ? getBe16(r->data) : 0;
    l->nextHeartbeat = nmtOwnNodeNow();
    l->heartbeatFromNow = 1;
    // A time of 0 must switch the producer off; with a period of 0 a heartbeat would be due at
    // every step.
    l->producerState = l->producerTime != 0 ? NMT_PRODUCER_ON : NMT_PRODUCER_OFF;
}

void NMT_StartupLookup(std::uint8_t line, std::uint8_t subIndex)
{
    // Fills the line's access record by hand, because this object has no row in a dictionary
    // table; hence the null object and row. Only sub-index 0 exists.
    NmtLine* l = nmtOwnNodeLineOf(line);
    OBD_AccessRecord* r = OBD_GetAccessRecord(line);
    if (!l || !r)
        return;
    if (subIndex != 0) {
        r->errorNumber = kSdoErrNoSubIndex;
        return;
    }
    // The record keeps a pointer, so the bytes must outlive this call and are held in the line.
    // They are a copy: a startupValue of 1 reads as 00 00 00 01, and changes go through
    // NMT_StartupWrite.
    putBe32(l->startupCopy, l->startupValue);
    r->errorNumber = kSdoErrNone;
    r->dataType = kObdUnsigned32;
    r->access = kObdAccessReadable | kObdAccessWritable;
    r->kind = kObdKindPlain;
    r->size = 4;
    r->accessCallback = nullptr;
    r->data = l->startupCopy;
    r->object = nullptr;
    r->row = nullptr;
}

std::uint8_t NMT_StartupWrite(std::uint8_t line, std::uint32_t value)
{
    NmtLine* l = nmtOwnNodeLineOf(line);
    if (!l)
        return kSdoErrGeneral;
    // Only the low byte is looked at. With bit 0 set the other accepted bits are dropped, so 0x0D
    // is stored as 0x01; with bit 0 clear, 0, 2 and 8 are stored unchanged and 4 is refused.
    std::uint8_t b = static_cast<std::uint8_t>(value);
    if (b & kStartupRefused)
        return kSdoErrGeneral;
    if (b & kStartupMaster)
        b &= kStartupMasterMask;
    else if (b != 0 && b != 2 && b != 8)
        return kSdoErrGeneral;
    // Only the stored value changes here; the master flag is left alone.
    l->startupValue = b;
    return kSdoErrNone;
}

// ---------------------------------------------------------------- accessors

std::uint8_t NMT_GetOwnState(std::uint8_t line)
{
    NmtLine* l = nmtOwnNodeLineOf(line);
    // A line out of range reads as initialising, the state in which NMT commands have no effect.
    return l ? static_cast<std::uint8_t>(l->ownState) : NMT_STATE_INITIALISING;
}

void NMT_SetMasterFlag(std::uint8_t line)
{
    if (NmtLine* l = nmtOwnNodeLineOf(line))
        l->master = 1;
}

void NMT_ClearMasterFlag(std::uint8_t line)
{
    if (NmtLine* l = nmtOwnNodeLineOf(line))
        l->master = 0;
}

// The flag lives in an atomic byte, so other tasks may ask while the main task changes it.
std::uint8_t NMT_IsMaster(std::uint8_t line)
{
    NmtLine* l = nmtOwnNodeLineOf(line);
    return l ? static_cast<std::uint8_t>(l->master) : 0;
}

std::uint8_t NMT_GetMasterFlag(std::uint8_t line, std::uint8_t* out)
{
    if (!out)
        return NMT_BAD_ARGUMENT;
    *out = NMT_IsMaster(line);
    return CO_DONE;
}

std::uint8_t NMT_GetNodeId(std::uint8_t line)
{
    NmtLine* l = nmtOwnNodeLineOf(line);
    // The id in use, which stays 0 until the first step of a sequence has run.
    return l ? l->nodeId : 0;
}

std::uint8_t NMT_GetBitRateIndex(std::uint8_t line)
{
    NmtLine* l = nmtOwnNodeLineOf(line);
    return l ? l->bitRate : 0;
}

std::uint8_t NMT_GetPendingCommand(std::uint8_t line)
{
    NmtLine* l = nmtOwnNodeLineOf(line);
    return l ? l->pending : NMT_OWN_NONE;
}

std::uint8_t NMT_GetProducerState(std::uint8_t line)
{
    NmtLine* l = nmtOwnNodeLineOf(line);
    return l ? l->producerState : NMT_PRODUCER_OFF;
}

std::uint16_t NMT_GetProducerTime(std::uint8_t line)
{
    NmtLine* l = nmtOwnNodeLineOf(line);
    return l ? l->producerTime : 0;
}

std::uint8_t NMT_GetStartupValue(std::uint8_t line)
{
    NmtLine* l = nmtOwnNodeLineOf(line);
    return l ? l->startupValue : 0;
}

void NMT_ResetLines(void)
{
    // Returns every line to its defaults, including the process image pointer and the configured
    // ids, so NMT_StartNetwork has to supply them again. NMT_ClearResetPhase is still needed,
    // since the step counters of the dictionary, PDO and SDO set-ups lie outside NmtLine.
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
        g_nmtOwnNodeLines[line] = NmtLine{};
        NMT_ClearResetPhase(line);
    }
}

// ---------------------------------------------------------------- assembly

void NMT_InstallStackServices(void)
{
    // NMT_DispatchFrame, called in the work step, hands frames to the PDO, SDO and node table code
    // through these pointers.
    NMT_DispatchHandlers dispatch{};
    dispatch.ownState = &NMT_GetOwnState;
    dispatch.pdoReceive = &PDO_Receive;
    dispatch.pdoOnSync = &PDO_OnSync;
    dispatch.sdoServerReceive = &SDO_ServerReceive;
    dispatch.sdoClientReceive = &SDO_ClientReceive;
    dispatch.receiveErrorControl = &NMT_ReceiveErrorControl;
    dispatch.receiveEmergency = &NMT_ReceiveEmergency;
    NMT_SetDispatchHandlers(&dispatch);

    // The dictionary passes accesses to the PDO objects and the start-up object on through these
    // hooks, and has the heartbeat time loaded again through the last one.
    OBD_StackHooks hooks{};
    hooks.pdoLookup = &PDO_ObdLookup;
    hooks.pdoWrite = &PDO_ObdWrite;
    hooks.nmtStartupLookup = &NMT_StartupLookup;
    hooks.nmtStartupWrite = &NMT_StartupWrite;
    hooks.nmtLoadHeartbeatTime = &NMT_LoadHeartbeatTime;
    OBD_SetStackHooks(&hooks);
}
