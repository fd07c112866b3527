/*
 * Keeps one CANopen object dictionary per CAN line and gives access to its entries. An access
 * takes two calls: OBD_Lookup routes the index to a table, the SDO channel parameters, the error
 * history or an installed hook and fills the line's single access record; OBD_Write then checks
 * and stores through that record, so no other lookup on the line may come in between. Numbers lie
 * in the entries as big-endian bytes. At line start the node id and process image must be set
 * first, then the table defaults are copied, then the COB-IDs that depend on the node id are
 * derived.
 */
#include "canopen/Obd.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "canopen/CRTRuntime.h"
#include "canopen/DLLInterface.h"
#include "canopen/Emcy.h"
#include "canopen/ObdHooks.h"
#include "canopen/ObdIdentity.h"
#include "canopen/ObdTables.h"
#include "canopen/SdoChannelParams.h"
#include "canopen/SdoErrorNumbers.h"
#include "canopen/Sync.h"
#include "canopen/USRHooks.h"
#include "base/ByteOrder.h"

namespace {

constexpr std::uint16_t kIndexErrorField = 0x1003;
constexpr std::uint16_t kIndexSyncCobId = 0x1005;
constexpr std::uint16_t kObdIndexCyclePeriod = 0x1006;
constexpr std::uint16_t kIndexGuardTime = 0x100C;
constexpr std::uint16_t kIndexEmcyCobId = 0x1014;
constexpr std::uint16_t kIndexHeartbeatTime = 0x1017;
constexpr std::uint16_t kIndexNmtStartup = 0x1F80;
constexpr std::uint16_t kIndexSdoServer = 0x1200;
constexpr std::uint16_t kIndexSdoClient = 0x1280;

constexpr std::uint32_t kCyclePeriodMax = 32767000;   // µs
constexpr std::uint32_t kCyclePeriodMin = 10000;      // µs; 0 is allowed (no SYNC)
constexpr std::uint32_t kObdCobIdReservedBits = 0x3FFFF800;   // bits 11-29
constexpr std::uint32_t kObdCobIdInvalid = 0x80000000;        // bit 31

constexpr std::uint8_t kServerChannelEntries = 2;
constexpr std::uint8_t kClientChannelEntries = 3;

constexpr std::uint32_t kSdoServerRxBase = 0x600;
constexpr std::uint32_t kSdoServerTxBase = 0x580;
constexpr std::uint32_t kSdoClientDefaultTx = 0x601;
constexpr std::uint32_t kSdoClientDefaultRx = 0x581;
constexpr std::uint32_t kEmcyCobIdBase = 0x80;

constexpr std::uint8_t kSdoFrameLength = 8;

constexpr std::uint8_t kBadLine = 12;

// The state of one line. The access record and the callback context exist once per line, so each
// lookup overwrites the result of the one before.
struct ObdLine {
    OBD_TableSet tables;
    // Indexed by OBD_Table. The counts are 0 until the init functions have counted the rows, and a
    // table with count 0 is searched as empty.
    std::uint16_t rowCount[3] = {0, 0, 0};
    OBD_AccessRecord record{};
    OBD_CallbackContext context{};
    std::uint8_t* processImage = nullptr;
    std::uint8_t nodeId = 0;
    // Progress of OBD_InitTables: 1 means the first table is done and the second is still to come.
    std::uint8_t initStep = 0;
    std::uint8_t channelEntries = 0;   // sub 0 of 0x1200 / 0x1280, set by the lookup
    SDO_ServerChannelParams server{};
    SDO_ClientChannelParams client{};
};

// Shared by all lines. Without a lookup or write hook the objects behind it answer as
// non-existent; a missing heartbeat hook is just skipped.
OBD_StackHooks g_hooks{};

// A line's dictionary is built at its first use: a program that runs one
// line never builds the other's.
ObdLine* obdLineOf(std::uint8_t line)
{
    static std::array<std::unique_ptr<ObdLine>, CRT_LINE_COUNT> all;
    static std::array<std::once_flag, CRT_LINE_COUNT> built;
    if (line >= CRT_LINE_COUNT)
        return nullptr;
    // If two tasks reach a line's first use together, one builds and the other waits, so neither
    // gets a pointer to half-built tables.
    std::call_once(built[line], [line] {
        all[line] = std::make_unique<ObdLine>();
        OBD_BuildTables(all[line]->tables, kObdBuildVariant, &OBD_AccessCallback);
    });
    return all[line].get();
}

// Holds the line's dictionary lock for a scope.
class ObdLock {
public:
    explicit ObdLock(std::uint8_t line) : line_(line) { CRT_LockObd(line_); }
    ~ObdLock() { CRT_UnlockObd(line_); }
    // A copy would unlock the line a second time when it is destroyed.
    ObdLock(const ObdLock&) = delete;
    ObdLock& operator=(const ObdLock&) = delete;

private:
    std::uint8_t line_;
};

// Distance from the start of the process image, cut to 16 bits. It names a place in the image only
// for data that lies inside it.
std::uint16_t imageOffset(const ObdLine& l, const std::uint8_t* data)
{
    std::uintptr_t base = reinterpret_cast<std::uintptr_t>(l.processImage);
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(data) - base);
}

// The lock covers just the copy, so that a task holding it never sees a value of several bytes
// half written. Checks on the value are done by the callers before this, outside the lock.
void storeBytes(std::uint8_t line, std::uint8_t* to, const std::uint8_t* from, std::size_t size)
{
    ObdLock lock(line);
    std::memcpy(to, from, size);
}

// Reserved bits count only while bit 31 is clear: 0x00000800 is refused, but 0x80000800 passes
// because the COB-ID is switched off anyway.
bool reservedCobIdBits(std::uint32_t value)
{
    return (value & kObdCobIdReservedBits) != 0 && (value & kObdCobIdInvalid) == 0;
}

std::uint8_t mostSignificantByte(const std::uint8_t* beValue) { return beValue[0]; }

void setFound(OBD_AccessRecord& r, std::uint8_t type, std::uint8_t access, std::uint8_t size, std::uint8_t* data)
{
    r.errorNumber = kSdoErrNone;
    r.dataType = type;
    r.access = access;
    r.size = size;
    r.data = data;
    r.object = data;
}

// Serves 0x1200 and 0x1280 from the line's parameter structures instead of a table; other indexes
// of the 0x12xx range do not exist. Sub 0 points to channelEntries, which both objects share, so
// its value must be read before the next lookup on the line.
void lookupSdoChannel(ObdLine& l, std::uint16_t index, std::uint8_t subIndex)
{
    OBD_AccessRecord& r = l.record;
    r.kind = kObdKindSdoChannel;
    r.accessCallback = nullptr;
    r.row = nullptr;
    if (index == kIndexSdoServer) {
        l.channelEntries = kServerChannelEntries;
        switch (subIndex) {
        case 0: setFound(r, kObdUnsigned8, kObdAccessReadable, 1, &l.channelEntries); return;
        case 1: setFound(r, kObdUnsigned32, kObdAccessReadable, 4, l.server.cobIdClientToServer); return;
        case 2: setFound(r, kObdUnsigned32, kObdAccessReadable, 4, l.server.cobIdServerToClient); return;
        default: r.errorNumber = kSdoErrNoSubIndex; return;
        }
    }
    if (index == kIndexSdoClient) {
        constexpr std::uint8_t rw = kObdAccessReadable | kObdAccessWritable;
        l.channelEntries = kClientChannelEntries;
        switch (subIndex) {
        case 0: setFound(r, kObdUnsigned8, kObdAccessReadable, 1, &l.channelEntries); return;
        case 1: setFound(r, kObdUnsigned32, rw, 4, l.client.cobIdClientToServer); return;
        case 2: setFound(r, kObdUnsigned32, rw, 4, l.client.cobIdServerToClient); return;
        case 3: setFound(r, kObdUnsigned8, rw, 1, &l.client.serverNodeId); return;
        default: r.errorNumber = kSdoErrNoSubIndex; return;
        }
    }
    r.errorNumber = kSdoErrNoObject;
}

// Covers the receive PDO parameters (0x1400 to 0x17FF) and the transmit PDO parameters (0x1800 to
// 0x1BFF).
bool isPdoObject(std::uint16_t index) { return index >= 0x1400 && index <= 0x1BFF; }

std::uint8_t writeSdoChannel(std::uint8_t line, ObdLine& l, std::uint8_t subIndex, const std::uint8_t* source)
{
    const OBD_AccessRecord& r = l.record;
    // The lookup marks every server entry and sub 0 as read-only, so what passes this test is sub
    // 1, 2 or 3 of the client channel. That is why the code below can use l.client without looking
    // at the index.
    if ((r.access & kObdAccessWritable) == 0)
        return kSdoErrReadOnly;
    if (subIndex == 3) {
        if (source[0] < 1 || source[0] > 127)
            return kSdoErrInvalidValue;
        storeBytes(line, r.data, source, 1);
        return kSdoErrNone;
    }
    std::uint32_t value = getBe32(source);
    if (reservedCobIdBits(value))
        return kSdoErrInvalidValue;
    const bool off = mostSignificantByte(source) == 0x80;
    if (subIndex == 2) {
        // The new COB-ID is registered before anything changes, so that a
        // refused registration leaves the channel as it was.
        std::uint32_t old = getBe32(l.client.cobIdServerToClient);
        bool oldOn = mostSignificantByte(l.client.cobIdServerToClient) != 0x80;
        std::uint16_t oldCobId = static_cast<std::uint16_t>(old);
        std::uint16_t newCobId = static_cast<std::uint16_t>(value);
        // The old COB-ID leaves the dispatch before the new one is tried. If the new one is
        // refused, the old one is registered again and the function returns before the stored
        // value is touched. Switching the channel off only unregisters.
        if (oldOn)
            DLL_UnregisterCobId(line, oldCobId);
        if (!off && DLL_RegisterCobId(line, newCobId, kSdoFrameLength, DLL_KIND_PLAIN, kSdoClientHandler) != 0) {
            if (oldOn)
                DLL_RegisterCobId(line, oldCobId, kSdoFrameLength, DLL_KIND_PLAIN, kSdoClientHandler);
            return kSdoErrInternalIncompatible;
        }
        storeBytes(line, r.data, source, 4);
        return kSdoErrNone;
    }
    storeBytes(line, r.data, source, 4);
    // Keeps the send COB-ID ready in native form, with 0 for a channel that is off: writing
    // 0x00000601 gives 0x601, writing 0x80000601 gives 0.
    l.client.txCobId = off ? 0 : static_cast<std::uint16_t>(value);
    return kSdoErrNone;
}

// Fills the line's callback context and runs the entry's callback, if it has one. The code tells
// the callback whether it is called before or after the store; its result is passed on as an SDO
// error number.
std::uint8_t callback(std::uint8_t line, ObdLine& l, std::uint16_t index, std::uint8_t subIndex,
                      const std::uint8_t* source, std::uint8_t code)
{
    OBD_AccessRecord& r = l.record;
    if (!r.accessCallback)
        return kSdoErrNone;
    l.context.index = static_cast<std::int16_t>(index);
    l.context.subIndex = subIndex;
    l.context.variable = r.data;
    l.context.source = source;
    return r.accessCallback(line, imageOffset(l, r.data), code);
}

// Checks and stores a value of size 2 or 4; 0 or the error number.
std::uint8_t writeNumber(std::uint8_t line, std::uint16_t index, std::uint8_t size, std::uint8_t* to,
                         const std::uint8_t* source)
{
    if (size == 2) {
        auto value = static_cast<std::int16_t>(getBe16(source));
        // Read as signed, a time above 32767 turns negative: 33000 is 0x80E8, becomes -32536 and
        // is refused as too high.
        if ((index == kIndexHeartbeatTime || index == kIndexGuardTime) && value < 0)
            return kSdoErrValueTooHigh;
        storeBytes(line, to, source, 2);
        // The producer reloads its time from the dictionary, so the hook must run after the store;
        // called earlier it would pick up the old time.
        if (index == kIndexHeartbeatTime && g_hooks.nmtLoadHeartbeatTime)
            g_hooks.nmtLoadHeartbeatTime(line);
        return kSdoErrNone;
    }
    // The range and bit checks come before SYNC or EMCY is touched, so a value they refuse changes
    // nothing. A cycle period of 5000, for example, is turned down as too low, while 0 is
    // accepted.
    std::uint32_t value = getBe32(source);
    if (index == kObdIndexCyclePeriod) {
        if (value > kCyclePeriodMax)
            return kSdoErrValueTooHigh;
        if (value != 0 && value < kCyclePeriodMin)
            return kSdoErrValueTooLow;
    }
    if (index == kIndexSyncCobId || index == kIndexEmcyCobId) {
        if (reservedCobIdBits(value))
            return kSdoErrInvalidValue;
    }
    if (index == kIndexSyncCobId) {
        std::uint32_t old = getBe32(to);
        // The old COB-ID has to be cleared while the entry still holds it, because the store
        // further down overwrites it. On a refusal the function returns before that store.
        SYNC_ClearCobId(line, old);
        if (SYNC_SetCobId(line, value) != 0) {
            // Keep the SYNC working on the value that stays stored.
            SYNC_SetCobId(line, old);
            return kSdoErrInternalIncompatible;
        }
    } else if (index == kIndexEmcyCobId) {
        EMCY_SetCobId(line, value);
    }
    storeBytes(line, to, source, 4);
    return kSdoErrNone;
}

// Writes a table entry in a fixed order: access right, callback before the write, value checks and
// store, callback after the write. The caller must supply as many source bytes as the entry's
// size, since no length is passed.
std::uint8_t writeEntry(std::uint8_t line, ObdLine& l, std::uint16_t index, std::uint8_t subIndex,
                        const std::uint8_t* source)
{
    OBD_AccessRecord& r = l.record;
    if ((r.access & kObdAccessWritable) == 0)
        return kSdoErrReadOnly;
    std::uint8_t result = callback(line, l, index, subIndex, source, kObdCallbackBeforeWrite);
    if (result != kSdoErrNone)
        return result;

    switch (r.dataType) {
    case kObdVisibleString:
        // The whole string is checked before the first byte is stored. Zero bytes are allowed at
        // any position, so a shorter text can be padded to the entry's size.
        for (std::uint8_t i = 0; i < r.size; ++i) {
            if (source[i] != 0 && (source[i] < 0x20 || source[i] > 0x7E))
                return kSdoErrInvalidValue;
        }
        storeBytes(line, r.data, source, r.size);
        break;
    case kObdOctetString:
    case kObdDomain:
        storeBytes(line, r.data, source, r.size);
        break;
    default:
        if (r.size == 1) {
            storeBytes(line, r.data, source, 1);
        } else if (r.size == 2 || r.size == 4) {
            result = writeNumber(line, index, r.size, r.data, source);
            if (result != kSdoErrNone)
                return result;
        } else {
            return kSdoErrLengthMismatch;
        }
        break;
    }
    // The value is already stored here, so an error from this callback reaches the writer but does
    // not undo the write.
    return callback(line, l, index, subIndex, source, kObdCallbackAfterWrite);
}

// Walks the rows up to the terminator with index 0xFFFF and copies each default into its variable.
// The caller holds the line's lock.
std::uint8_t copyDefaults(const OBD_Row* row)
{
    for (; row->index != 0xFFFF; ++row) {
        // A row with either of these access bits needs a variable. The copy stops at the first row
        // that lacks one; rows before it have their defaults already.
        if ((row->access & (kObdAccessMappable | 0x02)) != 0 && !row->variable)
            return CO_FAILED;
        // A row without a default keeps the current content of its variable, and a row without a
        // variable has nowhere to copy to.
        if (!row->defaultValue || !row->variable)
            continue;
        std::size_t size = 0;
        switch (row->dataType) {
        case kObdInteger8: case kObdUnsigned8: size = 1; break;
        case kObdInteger16: case kObdUnsigned16: size = 2; break;
        case kObdInteger32: case kObdUnsigned32: case kObdReal32: size = 4; break;
        case kObdVisibleString: case kObdOctetString: case kObdDomain: size = row->size; break;
        default: break;
        }
        std::memcpy(row->variable, row->defaultValue, size);
    }
    return CO_DONE;
}

// Linear search that stops at the terminator, so it works before the rows are counted. It returns
// the first row of the index, whatever its sub-index.
const OBD_Row* findCommRow(const ObdLine& l, std::uint16_t index)
{
    for (const OBD_Row* row = l.tables.rows[kObdCommTable].data(); row->index != 0xFFFF; ++row) {
        if (row->index == index)
            return row;
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- hooks

void OBD_SetStackHooks(const OBD_StackHooks* hooks)
{
    // A null pointer removes all hooks.
    g_hooks = hooks ? *hooks : OBD_StackHooks{};
}

const OBD_StackHooks& OBD_GetStackHooks() { return g_hooks; }

// ---------------------------------------------------------------- line set-up

void OBD_SetLineParameters(std::uint8_t line, std::uint8_t nodeId, std::uint8_t* processImage)
{
    ObdLine* l = obdLineOf(line);
    if (!l)
        return;
    // The later init functions derive COB-IDs from this node id, so it must be set before they
    // run; a change made afterwards does not update COB-IDs already derived.
    ObdLock lock(line);
    l->nodeId = nodeId;
    l->processImage = processImage;
    OBD_BindProcessImage(l->tables, processImage);
}

std::uint8_t* OBD_GetProcessImage(std::uint8_t line)
{
    ObdLine* l = obdLineOf(line);
    return l ? l->processImage : nullptr;
}

std::uint8_t OBD_GetNodeId(std::uint8_t line)
{
    ObdLine* l = obdLineOf(line);
    return l ? l->nodeId : 0;
}

// The terminator is not counted, so table[n] is still a valid row. OBD_SearchTable relies on that.
std::uint16_t OBD_CountRows(const OBD_Row* table)
{
    std::uint16_t n = 0;
    while (table[n].index != 0xFFFF)
        ++n;
    return n;
}

std::uint8_t OBD_CopyDefaults(std::uint8_t line, OBD_Table table)
{
    ObdLine* l = obdLineOf(line);
    if (!l)
        return CO_FAILED;
    ObdLock lock(line);
    return copyDefaults(l->tables.rows[table].data());
}

// Works in two calls. The first counts the rows of both tables, copies the defaults of the
// network-variable table and answers CO_PENDING; the second copies the other table and returns the
// final result. A failure in the first call leaves the step at 0, so the next call begins again.
std::uint8_t OBD_InitTables(std::uint8_t line)
{
    ObdLine* l = obdLineOf(line);
    if (!l)
        return CO_FAILED;
    if (l->initStep == 0) {
        l->rowCount[kObdNetVarTable] = OBD_CountRows(l->tables.rows[kObdNetVarTable].data());
        l->rowCount[kObdManufTable] = OBD_CountRows(l->tables.rows[kObdManufTable].data());
        if (OBD_CopyDefaults(line, kObdNetVarTable) != CO_DONE)
            return CO_FAILED;
        l->initStep = 1;
        return CO_PENDING;
    }
    // Reset before the copy, so the next run starts at the first table whether this copy succeeds
    // or fails.
    l->initStep = 0;
    return OBD_CopyDefaults(line, kObdManufTable);
}

// Drops a half-finished OBD_InitTables; without this the next call would go straight to the second
// table.
void OBD_ResetInitStep(std::uint8_t line)
{
    ObdLine* l = obdLineOf(line);
    if (l)
        l->initStep = 0;
}

std::uint8_t OBD_InitCommTable(std::uint8_t line)
{
    ObdLine* l = obdLineOf(line);
    if (!l)
        return CO_FAILED;
    l->rowCount[kObdCommTable] = OBD_CountRows(l->tables.rows[kObdCommTable].data());
    OBD_CopyDefaults(line, kObdCommTable);
    return CO_DONE;
}

// Derives both COB-IDs from the node id: node 5 receives requests on 0x605 and answers on 0x585.
std::uint8_t OBD_InitSdoServerParams(std::uint8_t line)
{
    ObdLine* l = obdLineOf(line);
    if (!l)
        return CO_FAILED;
    ObdLock lock(line);
    putBe32(l->server.cobIdClientToServer, kSdoServerRxBase + l->nodeId);
    putBe32(l->server.cobIdServerToClient, kSdoServerTxBase + l->nodeId);
    return CO_DONE;
}

// The client channel starts with the fixed COB-IDs of a server with node id 1, independent of the
// own node id. txCobId must match the stored send COB-ID, as writeSdoChannel keeps it. The receive
// COB-ID is only stored here, not registered.
std::uint8_t OBD_InitSdoClientParams(std::uint8_t line)
{
    ObdLine* l = obdLineOf(line);
    if (!l)
        return CO_FAILED;
    ObdLock lock(line);
    putBe32(l->client.cobIdClientToServer, kSdoClientDefaultTx);
    putBe32(l->client.cobIdServerToClient, kSdoClientDefaultRx);
    l->client.serverNodeId = l->nodeId;
    l->client.txCobId = static_cast<std::uint16_t>(kSdoClientDefaultTx);
    return CO_DONE;
}

// Needs the communication table's defaults in place, because SYNC is set up from the value stored
// in 0x1005. Run before them, it would also risk its 0x1014 value being overwritten by a default.
std::uint8_t OBD_InitCommObjects(std::uint8_t line)
{
    ObdLine* l = obdLineOf(line);
    if (!l)
        return CO_FAILED;
    for (const OBD_Row* row = l->tables.rows[kObdCommTable].data(); row->index != 0xFFFF; ++row) {
        if (row->index == kIndexSyncCobId && row->variable) {
            if (SYNC_SetCobId(line, getBe32(row->variable)) != 0)
                return CO_FAILED;
        } else if (row->index == kIndexEmcyCobId && row->variable) {
            std::uint8_t value[4];
            // The emergency COB-ID follows the node id and replaces whatever the entry held: node
            // 5 gets 0x85.
            putBe32(value, kEmcyCobIdBase + l->nodeId);
            storeBytes(line, row->variable, value, sizeof value);
            EMCY_SetCobId(line, getBe32(value));
        }
    }
    ObdLock lock(line);
    l->server.clientNodeId = l->nodeId;
    putBe32(l->server.cobIdClientToServer, kSdoServerRxBase + l->nodeId);
    putBe32(l->server.cobIdServerToClient, kSdoServerTxBase + l->nodeId);
    return CO_DONE;
}

// ---------------------------------------------------------------- lookup

std::uint8_t OBD_SearchTable(const OBD_Row* table, std::uint16_t rowCount, std::uint16_t index,
                             std::uint8_t subIndex, OBD_AccessRecord* record)
{
    // Binary search that needs rows sorted by index, then sub-index. It starts at the largest
    // power of two not above rowCount and halves the step each round. With 5 rows the first probe
    // is row 3; going up gives p = 6, which is row 5, the terminator. Its index 0xFFFF sends the
    // search down again, to row 4.
    std::uint32_t step = 1;
    if (rowCount > 0x8000) {
        step = 0x8000;
    } else {
        while (step * 2 <= rowCount)
            step *= 2;
    }
    if (rowCount == 0)
        step = 1;
    std::int32_t p = static_cast<std::int32_t>(step);
    std::uint8_t error = kSdoErrNoObject;
    for (;;) {
        std::int32_t half = static_cast<std::int32_t>(step / 2);
        step = static_cast<std::uint32_t>(half);
        // A probe past the end is held at the terminator row, so the table must have one directly
        // after its counted rows.
        std::int32_t i = p - 1 < rowCount ? p - 1 : rowCount;
        if (i < 0)
            i = 0;
        const OBD_Row& row = table[i];
        if (row.index == index) {
            // The index exists, so if the search ends without a match the error is a missing
            // sub-index, not a missing object.
            error = kSdoErrNoSubIndex;
            if (row.subIndex == subIndex) {
                record->errorNumber = kSdoErrNone;
                record->dataType = row.dataType;
                record->access = row.access;
                record->size = row.size;
                record->accessCallback = row.accessCallback;
                record->row = &row;
                // An entry without a variable is read directly from its default value.
                record->data = row.variable ? row.variable : row.defaultValue;
                return kSdoErrNone;
            }
            p = row.subIndex < subIndex ? p + half : p - half;
        } else {
            p = row.index < index ? p + half : p - half;
        }
        if (half == 0)
            break;
    }
    record->errorNumber = error;
    return error;
}

void OBD_Lookup(std::uint8_t line, std::uint16_t index, std::uint8_t subIndex)
{
    ObdLine* l = obdLineOf(line);
    if (!l)
        return;
    OBD_AccessRecord& r = l->record;
    // The record still holds the previous object. Without this reset a branch that does not set
    // the callback would leave the old one in place. The error number is left to the branch taken.
    r.kind = kObdKindPlain;
    r.access = kObdAccessReadable;
    r.accessCallback = nullptr;
    r.row = nullptr;

    // Most objects are routed by the high byte alone: 0x6040 goes to the network-variable table,
    // 0x2001 to the manufacturer table. What no test claims, such as 0x1017, ends in the
    // communication table.
    const std::uint8_t high = static_cast<std::uint8_t>(index >> 8);
    if (index == kIndexErrorField) {
        EMCY_ErrorFieldLookup(line, subIndex);
    } else if (index == kIndexNmtStartup) {
        if (g_hooks.nmtStartupLookup)
            g_hooks.nmtStartupLookup(line, subIndex);
        else
            r.errorNumber = kSdoErrNoObject;
    } else if (high == 0x12) {
        lookupSdoChannel(*l, index, subIndex);
    } else if (high >= 0x20 && high <= 0x5F) {
        OBD_SearchTable(l->tables.rows[kObdManufTable].data(), l->rowCount[kObdManufTable], index, subIndex, &r);
    } else if (high >= 0x60) {
        OBD_SearchTable(l->tables.rows[kObdNetVarTable].data(), l->rowCount[kObdNetVarTable], index, subIndex, &r);
    } else if (isPdoObject(index)) {
        if (g_hooks.pdoLookup)
            g_hooks.pdoLookup(line, index, subIndex);
        else
            r.errorNumber = kSdoErrNoObject;
    } else {
        OBD_SearchTable(l->tables.rows[kObdCommTable].data(), l->rowCount[kObdCommTable], index, subIndex, &r);
    }
}

// ---------------------------------------------------------------- write

std::uint8_t OBD_Write(std::uint8_t line, std::uint16_t index, std::uint8_t subIndex, const std::uint8_t* source)
{
    // Uses the record as the last OBD_Lookup left it and does not search again, so index and
    // sub-index must be the ones just looked up. An error found by that lookup is returned
    // unchanged.
    ObdLine* l = obdLineOf(line);
    if (!l)
        return kBadLine;
    if (!source)
        return kSdoErrGeneral;
    const OBD_AccessRecord& r = l->record;
    if (r.errorNumber != kSdoErrNone)
        return r.errorNumber;
    // The kind set during the lookup selects the PDO path, not the index.
    if ((r.kind & (kObdKindPdoCommunication | kObdKindPdoMapping)) != 0)
        return g_hooks.pdoWrite ? g_hooks.pdoWrite(line, index, subIndex, source) : kSdoErrNoObject;
    if (r.kind == kObdKindSdoChannel)
        return writeSdoChannel(line, *l, subIndex, source);
    if (index == kIndexErrorField) {
        // The error history accepts a single kind of write, the value 0 to sub 0, which clears it.
        if (subIndex != 0 || source[0] != 0)
            return kSdoErrInvalidValue;
        EMCY_ResetHistory(line, true);
        return kSdoErrNone;
    }
    if (index == kIndexNmtStartup) {
        // The written value arrives in the controller's byte order.
        return g_hooks.nmtStartupWrite ? g_hooks.nmtStartupWrite(line, getBe32(source)) : kSdoErrNoObject;
    }
    return writeEntry(line, *l, index, subIndex, source);
}

// ---------------------------------------------------------------- accessors

OBD_AccessRecord* OBD_GetAccessRecord(std::uint8_t line)
{
    // This and the following accessors return pointers into the line's live state without holding
    // its lock; a line out of range gives null, or 0 for the row count.
    ObdLine* l = obdLineOf(line);
    return l ? &l->record : nullptr;
}

OBD_CallbackContext* OBD_GetCallbackContext(std::uint8_t line)
{
    ObdLine* l = obdLineOf(line);
    return l ? &l->context : nullptr;
}

const OBD_Row* OBD_GetTable(std::uint8_t line, OBD_Table table)
{
    ObdLine* l = obdLineOf(line);
    return l ? l->tables.rows[table].data() : nullptr;
}

std::uint16_t OBD_GetRowCount(std::uint8_t line, OBD_Table table)
{
    ObdLine* l = obdLineOf(line);
    return l ? l->rowCount[table] : 0;
}

SDO_ServerChannelParams* SDO_GetServerChannelParams(std::uint8_t line)
{
    ObdLine* l = obdLineOf(line);
    return l ? &l->server : nullptr;
}

SDO_ClientChannelParams* SDO_GetClientChannelParams(std::uint8_t line)
{
    ObdLine* l = obdLineOf(line);
    return l ? &l->client : nullptr;
}

// ---------------------------------------------------------------- identity

std::uint8_t OBD_SetIdentityNumber(std::uint8_t line, OBD_IdentityNumber which, std::uint32_t value)
{
    ObdLine* l = obdLineOf(line);
    if (!l || which >= kObdIdentityNumberCount)
        return kBadLine;
    ObdLock lock(line);
    putBe32(l->tables.identityNumbers[which], value);
    return CO_DONE;
}

std::uint8_t OBD_SetIdentityText(std::uint8_t line, OBD_IdentityText which, const char* text)
{
    ObdLine* l = obdLineOf(line);
    if (!l || which >= kObdIdentityTextCount || !text)
        return kBadLine;
    // One byte longer than the longest text and filled with zeros, so the stored text stays
    // terminated even when strnlen cuts it to kObdIdentityTextSize.
    std::uint8_t value[kObdIdentityTextSize + 1] = {};
    std::size_t n = strnlen(text, kObdIdentityTextSize);
    std::memcpy(value, text, n);
    ObdLock lock(line);
    // Copying the whole buffer also wipes the tail of a longer text set earlier.
    std::memcpy(l->tables.identityTexts[which], value, sizeof value);
    return CO_DONE;
}

// Used by the emergency service: the variable of 0x1001 gets the error register.
void OBD_StoreErrorRegister(std::uint8_t line, std::uint8_t value)
{
    ObdLine* l = obdLineOf(line);
    if (!l)
        return;
    const OBD_Row* row = findCommRow(*l, 0x1001);
    if (row && row->variable)
        storeBytes(line, row->variable, &value, 1);
}
