/*
 * Runs the process data objects of each CAN line: it keeps their parameters, compiles them into
 * byte-offset maps and moves frame bytes to and from the line's process image. PDO_Setup is called
 * until it reports CO_DONE; it loads the defaults and compiles the maps in small steps, after
 * which PDO_ActivateAll registers the COB-IDs. In operation PDO_Receive, PDO_OnSync and
 * PDO_SendPending work from the compiled maps and their flags, while the two tick methods run the
 * countdowns. Object dictionary writes enter through PDO_ObdWrite, which recompiles a PDO when the
 * changed parameter affects its map.
 */
#include "canopen/Pdo.h"

#include <algorithm>
#include <iterator>
#include <cstring>

#include "base/ByteOrder.h"
#include "canopen/CRTRuntime.h"
#include "canopen/CRTTimer.h"
#include "canopen/DLLInterface.h"
#include "canopen/Emcy.h"
#include "canopen/NMTDispatch.h"
#include "canopen/PdoTrigger.h"
#include "canopen/SdoErrorNumbers.h"
#include "canopen/USRHooks.h"

namespace {

// Bit 31 set means the PDO does not exist: compile then leaves kPdoFlagValid clear, and without
// that flag it is neither registered nor sent.
constexpr std::uint32_t kPdoCobIdInvalid = 0x80000000u;
// Bit 30 set means no remote requests are allowed, so the remote-only types 252 and 253 are
// refused with it.
constexpr std::uint32_t kCobIdNoRemote = 0x40000000u;
// Bits 11 to 29, which must be zero in a valid COB-ID; this includes bit 29, the extended-frame
// mark, so only 11-bit identifiers are accepted.
constexpr std::uint32_t kCobIdReservedBits = 0x3FFFF800u;
constexpr std::uint16_t kRxCommBase = 0x1400;
constexpr std::uint16_t kRxMapBase = 0x1600;
constexpr std::uint16_t kTxCommBase = 0x1800;
constexpr std::uint16_t kTxMapBase = 0x1A00;
constexpr std::uint8_t kMaxFrameBits = 64;

// The parameters are what the object dictionary shows and changes; the maps are compiled from them
// and are what the frame paths read. A new COB-ID, transmission type or mapping therefore has no
// effect on traffic until compile has run again.
struct PdoLine {
    PDO_RxParam rxParam[kPdoCount];
    PDO_TxParam txParam[kPdoCount];
    PDO_RxMap rxMap[kPdoCount];
    PDO_TxMap txMap[kPdoCount];
    // Not owned; null selects the generator defaults.
    const PDO_DefaultTables* defaults = nullptr;
    std::uint8_t setupStep = 0;
    // Next PDO for PDO_CopyMappingDefaults. Both directions share it, so one direction must be
    // finished before the other is started.
    std::uint16_t copyCounter = 0;
    // Indexed by PDO_Direction, like buildCounter, so the receive and transmit builds keep
    // separate progress.
    bool buildStarted[2] = {};
    std::uint16_t buildCounter[2] = {};
    std::uint8_t value[4] = {};          // value of the last looked-up PDO object (big-endian)
};

PdoLine g_pdoLines[CRT_LINE_COUNT];

PdoLine* pdoLineOf(std::uint8_t line)
{
    return line < CRT_LINE_COUNT ? &g_pdoLines[line] : nullptr;
}

// The member tables points into the arrays of the same object. The object must stay where it was
// built, as a copy would still point at the arrays of the first one.
struct GeneratorTables {
    PDO_CommDefault rxComm[kPdoCount];
    PDO_CommDefault txComm[kPdoCount];
    PDO_MapDefault rxMap[kPdoCount];
    PDO_MapDefault txMap[kPdoCount];
    PDO_DefaultTables tables;

    GeneratorTables()
    {
        for (std::uint16_t n = 0; n < kPdoCount; ++n) {
            // Mode 3 with base 0: COB-ID 0x80000000, invalid until configured.
            rxComm[n] = {static_cast<std::uint16_t>(kRxCommBase + n), 0xC000, 2,
                         static_cast<std::uint8_t>(n < 4 ? 1 : 255), 0, 0};
            // The highest sub-index is 5 here but 2 on receive, so with these defaults the inhibit
            // time and the event timer exist for transmit PDOs only.
            txComm[n] = {static_cast<std::uint16_t>(kTxCommBase + n), 0xC000, 5, 255, 0, 0};
            rxMap[n] = PDO_MapDefault{0x16, static_cast<std::uint8_t>(n), 0, 0, {}, nullptr};
            txMap[n] = PDO_MapDefault{0x1A, static_cast<std::uint8_t>(n), 0, 0, {}, nullptr};
        }
        tables = {rxComm, txComm, rxMap, txMap};
    }
};

const PDO_DefaultTables& defaultsOf(const PdoLine& l)
{
    return l.defaults ? *l.defaults : PDO_GeneratorDefaults();
}

// Tells which types have their bytes reversed between image and frame: numbers lie big-endian in
// the image and travel little-endian in the frame. Other types keep their byte order.
bool isNumber(std::uint8_t dataType)
{
    return dataType == kObdInteger16 || dataType == kObdInteger32 || dataType == kObdUnsigned16 ||
           dataType == kObdUnsigned32 || dataType == kObdReal32;
}

// The top two bits select the mode, the low eleven hold the base. With node 5, 0x0180 gives 0x185,
// 0x4080 gives 0x80 without the node, and 0x8200 gives 0x80000205, which is prepared but invalid.
// A descriptor of 0 means no PDO at all and must be caught first, or mode 0 would turn it into the
// bare node number.
std::uint32_t cobIdFromDescriptor(std::uint16_t descriptor, std::uint8_t nodeId)
{
    if (descriptor == 0)
        return kPdoCobIdInvalid;
    const std::uint32_t base = descriptor & 0x7FFu;
    switch (descriptor >> 14) {
    case 0: return base + nodeId;
    case 1: return base;
    case 2: return (base + nodeId) | kPdoCobIdInvalid;
    default: return base | kPdoCobIdInvalid;
    }
}

// Without a registered state handler the line counts as not operational.
bool lineOperational(std::uint8_t line)
{
    const NMT_DispatchHandlers h = NMT_GetDispatchHandlers();
    return h.ownState != nullptr && h.ownState(line) == NMT_STATE_OPERATIONAL;
}

// Gives the part that both directions share, so parameter code is written once. The caller must
// keep n below kPdoCount.
PDO_RxParam& paramOf(PdoLine& l, PDO_Direction d, std::uint8_t n)
{
    return d == kPdoReceive ? static_cast<PDO_RxParam&>(l.rxParam[n]) : static_cast<PDO_RxParam&>(l.txParam[n]);
}

// The low byte of a mapping entry is the object's length in bits: 0x60000110 is index 0x6000,
// sub-index 1, 16 bits. Only the first count entries are summed; entries behind them may hold old
// values.
std::uint16_t frameBits(const PDO_RxParam& p)
{
    std::uint16_t bits = 0;
    for (std::uint8_t k = 0; k < p.count && k < kPdoMaxEntries; ++k)
        bits = static_cast<std::uint16_t>(bits + (p.entries[k] & 0xFF));
    return bits;
}

// Compiles the map record of PDO n from its parameters.
std::uint8_t compile(std::uint8_t line, PdoLine& l, PDO_Direction d, PDO_How how, std::uint8_t n)
{
    // What is redone depends on how. A full build sets flags and offsets anew, a communication
    // change renews the COB-ID, length and flags but keeps the offsets, and a mapping change
    // renews the offsets while leaving the transmission-type flags as they were.
    const PDO_RxParam& p = paramOf(l, d, n);
    const PDO_MapDefault& def = (d == kPdoReceive ? defaultsOf(l).rxMap : defaultsOf(l).txMap)[n];
    PDO_RxMap* rx = d == kPdoReceive ? &l.rxMap[n] : nullptr;
    PDO_TxMap* tx = d == kPdoTransmit ? &l.txMap[n] : nullptr;
    std::uint16_t* offsets = rx ? rx->byteOffset : tx->byteOffset;
    std::uint8_t& flagsRef = rx ? rx->flags : tx->flags;

    if (how != kPdoCommunicationChanged) {
        // kPdoNoOffset marks a frame byte without a variable. Zero would not do, because it is the
        // offset of the first image byte.
        std::fill(offsets, offsets + kPdoMaxEntries, kPdoNoOffset);
        if (rx)
            std::fill(std::begin(rx->callback), std::end(rx->callback), nullptr);
    }
    const std::uint16_t cobId = static_cast<std::uint16_t>(p.cobId & 0xFFFF);
    const std::uint8_t length = static_cast<std::uint8_t>(std::min<std::uint16_t>(frameBits(p), kMaxFrameBits) / 8);
    if (rx) {
        rx->cobId = cobId;
        rx->length = length;
    } else {
        tx->cobId = cobId;
        tx->length = length;
    }

    std::uint8_t flags;
    // Block mode survives only while the default mapping is in place. After a mapping change the
    // bytes are moved one by one, and each receive object uses its own access callback.
    if (how == kPdoBuildAll)
        flags = def.callback ? kPdoFlagBlock : 0;   // block mode only with a PDO callback
    else if (how == kPdoMappingChanged)
        flags = static_cast<std::uint8_t>(flagsRef & ~kPdoFlagBlock);
    else
        flags = flagsRef;
    const bool valid = (p.cobId & kPdoCobIdInvalid) == 0;
    // An invalid PDO keeps at most its block flag, so a later valid COB-ID brings the block mode
    // back, unless the mapping has been changed in the meantime.
    if (!valid)
        flags = how == kPdoMappingChanged ? 0 : static_cast<std::uint8_t>(flags & kPdoFlagBlock);
    // A mapping change skips this part, as the transmission type has not changed. The flags are
    // rebuilt from the block flag alone, which also drops a pending receive or transmit request.
    if (valid && how != kPdoMappingChanged) {
        const std::uint8_t type = p.transmissionType;
        flags = static_cast<std::uint8_t>((flags & kPdoFlagBlock) | kPdoFlagValid);
        // Type 0 becomes synchronous but not cyclic, so PDO_OnSync sends it only after a transmit
        // request. Types 1 to 240 are cyclic, 252 and 253 only refresh the remote answer, and 254
        // and 255 follow events and the event timer.
        if (type <= 240 || type == 252)
            flags |= kPdoFlagSynchronous;
        if (tx) {
            tx->syncReload = type;
            tx->syncCounter = type;
            if (type == 252 || type == 253)
                flags |= kPdoFlagRemoteOnly;
            else if (type >= 1 && type <= 240)
                flags |= kPdoFlagCyclic;
            else if (type >= 254)
                flags |= kPdoFlagEventDriven;
        }
    }
    flagsRef = flags;
    if (how == kPdoCommunicationChanged)
        return kSdoErrNone;

    // Requests noted under the old mapping are dropped, since they refer to other bytes.
    flagsRef = static_cast<std::uint8_t>(flagsRef & ~(kPdoFlagReceived | kPdoFlagTransmitRequest));
    const std::uint8_t* base = OBD_GetProcessImage(line);
    std::uint8_t position = 0;        // first frame byte of the object
    // Image offset of the first object found, needed for block mode because the byte list may be
    // reversed. For a 4-byte number at offset 100 the list starts with 103, but the block copy has
    // to start at 100.
    std::uint16_t blockBase = kPdoNoOffset;
    // kPdoMaxEntries limits both the number of entries and the number of frame bytes, so the loop
    // also ends once the frame is full.
    for (std::uint8_t k = 0; k < p.count && k < kPdoMaxEntries && position < kPdoMaxEntries; ++k) {
        const std::uint32_t e = p.entries[k];
        const std::uint8_t bytes = static_cast<std::uint8_t>((e & 0xFF) / 8);
        // The lookup fills the one access record of the line, so r must be used up before the next
        // entry is looked up.
        OBD_Lookup(line, static_cast<std::uint16_t>(e >> 16), static_cast<std::uint8_t>(e >> 8));
        const OBD_AccessRecord* r = OBD_GetAccessRecord(line);
        // An object that does not exist (or lies outside the image) keeps its
        // frame bytes without a variable, so the objects behind it stay in place.
        if (r->errorNumber != kSdoErrNone || !base || !r->data || r->data < base ||
            r->data + r->size > base + kObdProcessImageSize) {
            position = static_cast<std::uint8_t>(position + bytes);
            continue;
        }
        const std::uint16_t o = static_cast<std::uint16_t>(r->data - base);
        if (rx) {
            // In byte mode the callback is filed under the object's first frame byte and the other
            // bytes of the object stay without one. This way callRxCallbacks calls it once per
            // object and not once per byte.
            if (!def.callback || !(flagsRef & kPdoFlagBlock)) {
                rx->callback[position] = r->accessCallback;
                flagsRef = static_cast<std::uint8_t>(flagsRef & ~kPdoFlagBlock);
            } else {
                rx->callback[0] = def.callback;
            }
        } else if (PDO_TriggerAdd(line, o, n) != kSdoErrNone) {
            return kSdoErrLocalControl;
        }
        if (blockBase == kPdoNoOffset)
            blockBase = o;
        // The mapped length may differ from the object's size; the smaller one limits the list, so
        // no offset points beyond the object.
        const std::uint8_t listed = std::min<std::uint8_t>(r->size, bytes);
        // A 32-bit number at image offset 100 that starts at frame byte 2 gives offsets[2..5] =
        // 103, 102, 101, 100, while a byte string there gives 100, 101, 102, 103.
        for (std::uint8_t b = 0; b < listed && position + b < kPdoMaxEntries; ++b) {
            offsets[position + b] = static_cast<std::uint16_t>(
                isNumber(r->dataType) ? o + r->size - 1 - b : o + b);
        }
        position = static_cast<std::uint8_t>(position + bytes);
    }
    // Block mode copies the frame as one piece: it starts at the first
    // object's first byte.
    if ((flagsRef & kPdoFlagBlock) && blockBase != kPdoNoOffset)
        offsets[0] = blockBase;
    return kSdoErrNone;
}

// A block PDO has one callback for the whole frame, which gets the PDO number counted from 1.
// Otherwise each object's callback gets the image offset belonging to its first frame byte.
void callRxCallbacks(std::uint8_t line, const PDO_RxMap& m)
{
    if (m.flags & kPdoFlagBlock) {
        if (m.callback[0])
            m.callback[0](line, static_cast<std::uint16_t>(m.pdoNumber + 1), kObdCallbackPdoReceived);
        return;
    }
    for (std::uint8_t k = 0; k < m.length && k < kPdoMaxEntries; ++k) {
        if (m.callback[k])
            m.callback[k](line, m.byteOffset[k], kObdCallbackPdoReceived);
    }
}

// Covers the unset offset as well as a block that would run past the image end. When it fails, a
// received block is not stored and a transmitted one goes out as zeros.
bool blockFits(std::uint16_t start, std::uint8_t length)
{
    return start != kPdoNoOffset && static_cast<std::uint32_t>(start) + length <= kObdProcessImageSize;
}

// Finds the default row j of the object (its record number), or -1.
int recordOf(const PdoLine& l, std::uint16_t index)
{
    const PDO_DefaultTables& t = defaultsOf(l);
    // Clearing the low nine bits gives the object group: 0x1605 becomes 0x1600. An index of a
    // foreign group leaves the loop on its first pass. The record number is found by comparing
    // table rows, so it need not equal the low part of the index.
    const std::uint16_t kindBase = static_cast<std::uint16_t>(index & 0xFE00);
    for (int j = 0; j < kPdoCount; ++j) {
        switch (kindBase) {
        case kRxCommBase:
            if (t.rxComm[j].index == index) return j;
            break;
        case kTxCommBase:
            if (t.txComm[j].index == index) return j;
            break;
        case kRxMapBase:
            if ((t.rxMap[j].indexHigh << 8 | t.rxMap[j].indexLow) == index) return j;
            break;
        case kTxMapBase:
            if ((t.txMap[j].indexHigh << 8 | t.txMap[j].indexLow) == index) return j;
            break;
        default:
            return -1;
        }
    }
    return -1;
}

// The PDO is taken off the driver before the build, because unregistering needs the old COB-ID and
// valid flag that the build overwrites. If the build fails, the PDO stays unregistered.
std::uint8_t reconfigure(std::uint8_t line, PDO_Direction d, std::uint8_t n, PDO_How how)
{
    if (d == kPdoReceive)
        PDO_DisableRx(line, n);
    else
        PDO_DisableTx(line, n);
    const std::uint8_t result = PDO_Build(line, d, how, n);
    if (result != kSdoErrNone)
        return result;
    if (d == kPdoReceive)
        return PDO_EnableRx(line, n);
    // Transmit PDOs are registered only in the operational state; otherwise the compiled map waits
    // for PDO_ActivateAll.
    return lineOperational(line) ? PDO_EnableTx(line, n) : kSdoErrNone;
}

std::uint8_t writeCommunication(std::uint8_t line, PdoLine& l, PDO_Direction d, std::uint8_t n,
                                std::uint8_t sub, const std::uint8_t* source)
{
    PDO_RxParam& p = paramOf(l, d, n);
    switch (sub) {
    case 0:
        return kSdoErrReadOnly;
    case 1: {
        const std::uint32_t v = getBe32(source);
        if (v == 0)
            return kSdoErrParameterIncompatible;
        // The reserved bits are checked only for a valid COB-ID, so an invalid one may carry them.
        if ((v & kCobIdReservedBits) != 0 && (v & kPdoCobIdInvalid) == 0)
            return kSdoErrInvalidValue;
        // A valid COB-ID changes only through an invalid one.
        if ((p.cobId & kPdoCobIdInvalid) == 0 && (v & kPdoCobIdInvalid) == 0)
            return kSdoErrInvalidValue;
        // To move a PDO from 0x185 to 0x205, a master first writes 0x80000185, which unregisters
        // it, and then 0x205, which registers it again. Writing 0x205 directly is refused above.
        p.cobId = v;
        return reconfigure(line, d, n, kPdoCommunicationChanged);
    }
    case 2: {
        const std::uint8_t type = source[0];
        // CANopen reserves the types 241 to 251.
        if (type >= 241 && type <= 251)
            return kSdoErrInvalidValue;
        if ((type == 252 || type == 253) && (p.cobId & kCobIdNoRemote) != 0)
            return kSdoErrInvalidValue;
        p.transmissionType = type;
        // The COB-ID and the length stay the same, so the registration can remain and only the
        // flags and the SYNC counter are rebuilt.
        return PDO_Build(line, d, kPdoCommunicationChanged, n);
    }
    case 3:
    case 5: {
        // Neither time is part of the map, so nothing is recompiled. A running countdown goes on,
        // and the new value is loaded at its next restart.
        const std::uint16_t v = getBe16(source);
        if (v >= 0x8000)
            return kSdoErrValueTooHigh;
        (sub == 3 ? p.inhibitTime : p.eventTimer) = v;
        return kSdoErrNone;
    }
    default:
        return kSdoErrNoSubIndex;
    }
}

// A remapping has to follow a fixed order: make the COB-ID invalid, write 0 to sub-index 0, write
// the entries, write the new count, then make the COB-ID valid again. The checks below enforce
// that entries change only while the count is 0 and the count only while the PDO is invalid.
std::uint8_t writeMapping(std::uint8_t line, PdoLine& l, PDO_Direction d, std::uint16_t index, std::uint8_t n,
                          std::uint8_t sub, const std::uint8_t* source)
{
    PDO_RxParam& p = paramOf(l, d, n);
    if (sub == 0) {
        const std::uint8_t c = source[0];
        if ((p.cobId & kPdoCobIdInvalid) == 0)
            return kSdoErrUnsupportedAccess;
        if (c > kPdoMaxEntries)
            return kSdoErrValueTooHigh;
        // The sum is taken over the new count before it is stored. Four 16-bit entries fill the
        // frame with 64 bits; another 8-bit entry would make 72 and is refused, with the old count
        // left in place.
        std::uint16_t bits = 0;
        for (std::uint8_t k = 0; k < c; ++k)
            bits = static_cast<std::uint16_t>(bits + (p.entries[k] & 0xFF));
        if (bits > kMaxFrameBits)
            return kSdoErrPdoLengthExceeded;
        for (std::uint8_t k = 0; k < c; ++k) {
            // An entry that was never filled may not be counted in.
            if (p.entries[k] == 0)
                return kSdoErrLengthMismatch;
        }
        p.count = c;
        return reconfigure(line, d, n, kPdoMappingChanged);
    }
    if (sub > kPdoMaxEntries)
        return kSdoErrNoSubIndex;
    if (p.count != 0)
        return kSdoErrUnsupportedAccess;
    const std::uint32_t v = getBe32(source);
    const std::uint8_t bits = static_cast<std::uint8_t>(v & 0xFF);
    // The maps work on whole bytes, so an object of, say, 4 bits cannot be mapped.
    if (bits % 8 != 0)
        return kSdoErrNotMappable;
    const std::uint8_t check = OBD_CheckMappable(line, index, static_cast<std::uint16_t>(v >> 16),
                                                 static_cast<std::uint8_t>(v >> 8), bits / 8);
    // A length that does not match the object keeps its own error number; other reasons are
    // reported as not mappable.
    if (check == kSdoErrParameterIncompatible)
        return check;
    if (check != kSdoErrNone)
        return kSdoErrNotMappable;
    p.entries[sub - 1] = v;
    return kSdoErrNone;
}

}  // namespace

const PDO_DefaultTables& PDO_GeneratorDefaults()
{
    // Built on the first call and shared by the lines that have no tables of their own.
    static const GeneratorTables tables;
    return tables.tables;
}

// Keeps the pointer, so the tables must outlive their use by the line. Parameters already loaded
// stay as they are until the next setup, but recordOf searches the new tables at once.
void PDO_SetDefaultTables(std::uint8_t line, const PDO_DefaultTables* tables)
{
    if (PdoLine* l = pdoLineOf(line))
        l->defaults = tables;
}

PDO_RxParam* PDO_GetRxParam(std::uint8_t line, std::uint16_t n)
{
    PdoLine* l = pdoLineOf(line);
    return l && n < kPdoCount ? &l->rxParam[n] : nullptr;
}

PDO_TxParam* PDO_GetTxParam(std::uint8_t line, std::uint16_t n)
{
    PdoLine* l = pdoLineOf(line);
    return l && n < kPdoCount ? &l->txParam[n] : nullptr;
}

PDO_RxMap* PDO_GetRxMap(std::uint8_t line, std::uint16_t n)
{
    PdoLine* l = pdoLineOf(line);
    return l && n < kPdoCount ? &l->rxMap[n] : nullptr;
}

PDO_TxMap* PDO_GetTxMap(std::uint8_t line, std::uint16_t n)
{
    PdoLine* l = pdoLineOf(line);
    return l && n < kPdoCount ? &l->txMap[n] : nullptr;
}

// Resets the parameters and empties the maps, but leaves the mapping entries to
// PDO_CopyMappingDefaults. Because the valid flags are cleared too, PDO_DisableRx and
// PDO_DisableTx find nothing to unregister afterwards.
void PDO_InitCommParams(std::uint8_t line)
{
    PdoLine* l = pdoLineOf(line);
    if (!l)
        return;
    const PDO_DefaultTables& t = defaultsOf(*l);
    const std::uint8_t nodeId = OBD_GetNodeId(line);
    for (std::uint16_t j = 0; j < kPdoCount; ++j) {
        for (int d = 0; d < 2; ++d) {
            const PDO_CommDefault& c = (d == 0 ? t.rxComm : t.txComm)[j];
            PDO_RxParam& p = paramOf(*l, static_cast<PDO_Direction>(d), static_cast<std::uint8_t>(j));
            p.cobId = cobIdFromDescriptor(c.cobIdDescriptor, nodeId);
            p.highestSubIndex = c.highestSubIndex;
            p.transmissionType = c.transmissionType;
            p.inhibitTime = c.inhibitTime;
            p.eventTimer = c.eventTimer;
            // The low nine bits of the index are the PDO number from 0, so 0x1805 gives 5. A row
            // without a descriptor gets -1, which becomes 0 when a block callback is given the
            // number plus one.
            const std::int16_t number =
                c.cobIdDescriptor == 0 ? std::int16_t{-1} : static_cast<std::int16_t>(c.index & 0x1FF);
            if (d == 0) {
                l->rxMap[j] = PDO_RxMap{};
                l->rxMap[j].pdoNumber = number;
                std::fill(std::begin(l->rxMap[j].byteOffset), std::end(l->rxMap[j].byteOffset), kPdoNoOffset);
            } else {
                l->txParam[j].inhibitCountdown = 0;
                l->txParam[j].eventCountdown = 0;
                l->txMap[j] = PDO_TxMap{};
                l->txMap[j].pdoNumber = number;
                std::fill(std::begin(l->txMap[j].byteOffset), std::end(l->txMap[j].byteOffset), kPdoNoOffset);
            }
        }
    }
}

// Handles one PDO per call and returns CO_PENDING until the last one is done. The entries are
// checked first and stored only when the whole row has passed, so a bad row leaves the parameters
// of its PDO untouched.
std::uint8_t PDO_CopyMappingDefaults(std::uint8_t line, PDO_Direction direction)
{
    PdoLine* l = pdoLineOf(line);
    if (!l)
        return kSdoErrLocalControl;
    const std::uint8_t n = static_cast<std::uint8_t>(l->copyCounter);
    const PDO_MapDefault& row = (direction == kPdoReceive ? defaultsOf(*l).rxMap : defaultsOf(*l).txMap)[n];
    PDO_RxParam& p = paramOf(*l, direction, n);
    l->copyCounter = 0;   // a failing row starts the copy over on the next call
    if (row.count > kPdoMaxEntries)
        return kSdoErrLocalControl;
    std::uint16_t bits = 0;
    const std::uint8_t* base = OBD_GetProcessImage(line);
    for (std::uint8_t k = 0; k < row.count; ++k) {
        const PDO_MapDefaultEntry& e = row.entries[k];
        // An entry with index 0 is neither looked up nor added to the frame length, but it is
        // still copied below.
        if (e.index == 0)
            continue;
        OBD_Lookup(line, e.index, e.subIndex);
        const OBD_AccessRecord* r = OBD_GetAccessRecord(line);
        if (r->errorNumber != kSdoErrNone || !(r->access & kObdAccessMappable))
            return kSdoErrLocalControl;
        // The frame bytes of an entry must be the object's own bytes inside
        // the process image, or the compiled list would point elsewhere.
        if (e.bits % 8 != 0 || e.bits / 8 != r->size || !base || r->data < base ||
            r->data + r->size > base + kObdProcessImageSize)
            return kSdoErrLocalControl;
        bits = static_cast<std::uint16_t>(bits + e.bits);
        if (bits > kMaxFrameBits)
            return kSdoErrLocalControl;
    }
    // Entries behind the row's count are zeroed, so a later, larger count is refused until they
    // have been written. Index 0x6000, sub-index 1 and 16 bits are packed as 0x60000110.
    for (std::uint8_t k = 0; k < kPdoMaxEntries; ++k) {
        const PDO_MapDefaultEntry& e = row.entries[k];
        p.entries[k] = k < row.count ? static_cast<std::uint32_t>(e.index) << 16 |
                                           static_cast<std::uint32_t>(e.subIndex) << 8 | e.bits
                                     : 0;
    }
    p.count = row.count;
    if (n + 1 >= kPdoCount)
        return CO_DONE;
    l->copyCounter = static_cast<std::uint16_t>(n + 1);
    return CO_PENDING;
}

// A full build ignores n: its first call only starts the run, and each further call compiles one
// PDO, so it takes kPdoCount + 1 calls. The other two kinds compile PDO n at once and never return
// CO_PENDING.
std::uint8_t PDO_Build(std::uint8_t line, PDO_Direction direction, PDO_How how, std::uint8_t n)
{
    PdoLine* l = pdoLineOf(line);
    if (!l)
        return kSdoErrLocalControl;
    if (how == kPdoBuildAll) {
        if (!l->buildStarted[direction]) {
            l->buildStarted[direction] = true;
            l->buildCounter[direction] = 0;
            if (direction == kPdoTransmit)
                PDO_TriggerRemove(line, 0);
            return CO_PENDING;
        }
        const std::uint8_t k = static_cast<std::uint8_t>(l->buildCounter[direction]);
        const std::uint8_t result = compile(line, *l, direction, how, k);
        // The end and a failure both clear the start mark, so the next full build begins again at
        // PDO 0.
        if (result != kSdoErrNone || k + 1 >= kPdoCount) {
            l->buildStarted[direction] = false;
            return result;
        }
        l->buildCounter[direction] = static_cast<std::uint16_t>(k + 1);
        return CO_PENDING;
    }
    // The old triggers go before compile adds those of the new mapping, or changes of variables no
    // longer mapped would still name this PDO. The number passed here counts from 1, while
    // PDO_TriggerAdd takes n itself.
    if (how == kPdoMappingChanged && direction == kPdoTransmit)
        PDO_TriggerRemove(line, static_cast<std::uint16_t>(n + 1));
    return compile(line, *l, direction, how, n);
}

// Makes the next PDO_Setup start from the beginning; parameters and maps are left alone until
// then.
void PDO_ResetSetupStep(std::uint8_t line)
{
    if (PdoLine* l = pdoLineOf(line)) {
        l->setupStep = 0;
        l->buildStarted[0] = l->buildStarted[1] = false;
    }
}

// A step machine that does a small piece of work per call, so the caller is never held for all
// PDOs. An undisturbed run takes 4 * kPdoCount + 4 calls. The order matters, because compile reads
// the COB-IDs from step 0 and the entries from steps 1 and 2.
std::uint8_t PDO_Setup(std::uint8_t line)
{
    PdoLine* l = pdoLineOf(line);
    if (!l)
        return CO_FAILED;
    std::uint8_t result = CO_PENDING;
    switch (l->setupStep) {
    case 0:
        if (OBD_InitSdoServerParams(line) != CO_DONE || OBD_InitSdoClientParams(line) != CO_DONE ||
            OBD_InitCommObjects(line) != CO_DONE)
            return CO_FAILED;
        PDO_InitCommParams(line);
        l->copyCounter = 0;
        l->buildStarted[0] = l->buildStarted[1] = false;
        l->setupStep = 1;
        return CO_PENDING;
    case 1:
    case 2:
        result = PDO_CopyMappingDefaults(line, l->setupStep == 1 ? kPdoReceive : kPdoTransmit);
        break;
    case 3:
    case 4:
        result = PDO_Build(line, l->setupStep == 3 ? kPdoReceive : kPdoTransmit, kPdoBuildAll, 0);
        break;
    default:
        EMCY_ResetHistory(line, false);
        l->setupStep = 0;
        return CO_DONE;
    }
    if (result == CO_PENDING)
        return CO_PENDING;
    // PDO_Build finishes with kSdoErrNone, which is compared with CO_DONE here, so the two must
    // have the same value. After a failure the next call starts over at step 0.
    if (result != CO_DONE) {
        l->setupStep = 0;
        l->buildStarted[0] = l->buildStarted[1] = false;
        return kSdoErrLocalControl;
    }
    ++l->setupStep;
    return CO_PENDING;
}

// Does nothing for an invalid PDO. The caller must keep n below kPdoCount, as only the line is
// checked.
std::uint8_t PDO_EnableRx(std::uint8_t line, std::uint8_t n)
{
    PdoLine* l = pdoLineOf(line);
    if (!l)
        return kSdoErrGeneral;
    PDO_RxMap& m = l->rxMap[n];
    if (!(m.flags & kPdoFlagValid))
        return kSdoErrNone;
    // The handler code carries the PDO number, which PDO_Receive takes back from its low nine
    // bits; those bits of DLL_HANDLER_RPDO must therefore be zero.
    if (DLL_RegisterCobId(line, m.cobId, m.length, DLL_KIND_PLAIN,
                          static_cast<std::uint16_t>(DLL_HANDLER_RPDO + n)) != 0) {
        // Without the flag PDO_Receive ignores the PDO, and PDO_DisableRx does not unregister a
        // COB-ID that was refused.
        m.flags = static_cast<std::uint8_t>(m.flags & ~kPdoFlagValid);
        return kSdoErrGeneral;
    }
    return kSdoErrNone;
}

// The valid flag stays set, so PDO_EnableRx can register the PDO again without a new build.
void PDO_DisableRx(std::uint8_t line, std::uint8_t n)
{
    PdoLine* l = pdoLineOf(line);
    if (l && (l->rxMap[n].flags & kPdoFlagValid))
        DLL_UnregisterCobId(line, l->rxMap[n].cobId);
}

std::uint8_t PDO_EnableTx(std::uint8_t line, std::uint8_t n)
{
    PdoLine* l = pdoLineOf(line);
    if (!l)
        return kSdoErrGeneral;
    PDO_TxMap& m = l->txMap[n];
    if (!(m.flags & kPdoFlagValid))
        return kSdoErrNone;
    // With both countdowns at zero the first request is not held back, and a PDO with an event
    // timer becomes due at the next event tick.
    l->txParam[n].inhibitCountdown = 0;
    l->txParam[n].eventCountdown = 0;
    // A refused registration only costs the remote answers.
    DLL_RegisterCobId(line, m.cobId, m.length, DLL_KIND_REMOTE_REPLY,
                      static_cast<std::uint16_t>(DLL_HANDLER_TPDO_REMOTE + n));
    // Loads the current values as the remote answer without sending a frame.
    PDO_Transmit(line, n, false);
    return kSdoErrNone;
}

void PDO_DisableTx(std::uint8_t line, std::uint8_t n)
{
    PdoLine* l = pdoLineOf(line);
    if (l && (l->txMap[n].flags & kPdoFlagValid))
        DLL_UnregisterCobId(line, l->txMap[n].cobId);
}

// The first receive PDO that cannot be registered ends the activation, with the earlier ones left
// registered. Results of transmit PDOs are not looked at.
std::uint8_t PDO_ActivateAll(std::uint8_t line, PDO_Direction direction)
{
    if (!pdoLineOf(line))
        return CO_FAILED;
    for (std::uint16_t n = 0; n < kPdoCount; ++n) {
        if (direction == kPdoReceive) {
            if (PDO_EnableRx(line, static_cast<std::uint8_t>(n)) != kSdoErrNone)
                return CO_FAILED;
        } else {
            PDO_EnableTx(line, static_cast<std::uint8_t>(n));
        }
    }
    return CO_DONE;
}

void PDO_DeactivateAllTx(std::uint8_t line)
{
    for (std::uint16_t n = 0; n < kPdoCount; ++n)
        PDO_DisableTx(line, static_cast<std::uint8_t>(n));
}

// Bytes are stored in the image at once, also for a synchronous PDO; only its callbacks wait for
// the SYNC. Several frames before one SYNC thus lead to one round of callbacks with the latest
// values.
std::uint8_t PDO_Receive(std::uint8_t line, std::uint16_t handlerCode, std::uint8_t length, const std::uint8_t* data)
{
    PdoLine* l = pdoLineOf(line);
    const std::uint16_t n = handlerCode & 0x1FF;
    if (!l || n >= kPdoCount || !data)
        return CO_FAILED;
    PDO_RxMap& m = l->rxMap[n];
    if (!(m.flags & kPdoFlagValid))
        return CO_FAILED;
    // A short frame is reported and dropped whole, so no object is half updated, and it still
    // counts as handled. Surplus bytes of a longer frame are ignored.
    if (length < m.length) {
        USR_PostLineStatus(line, kPdoLineStatusShortFrame);
        return CO_DONE;
    }
    std::uint8_t* image = OBD_GetProcessImage(line);
    if (!image)
        return CO_FAILED;
    const std::uint8_t count = std::min<std::uint8_t>(m.length, kPdoMaxEntries);
    CRT_LockObd(line);
    if (m.flags & kPdoFlagBlock) {
        if (blockFits(m.byteOffset[0], count))
            std::memcpy(image + m.byteOffset[0], data, count);
    } else {
        for (std::uint8_t k = 0; k < count; ++k) {
            // Gaps in the mapping hold kPdoNoOffset, which has to lie outside the image for this
            // test to skip them.
            if (m.byteOffset[k] < kObdProcessImageSize)
                image[m.byteOffset[k]] = data[k];
        }
    }
    // The lock is released before the callbacks run, so they do not run inside it.
    CRT_UnlockObd(line);
    if (m.flags & kPdoFlagSynchronous)
        m.flags |= kPdoFlagReceived;
    else
        callRxCallbacks(line, m);
    return CO_DONE;
}

// Collects the frame from the image and always renews the remote answer; sendNow decides whether
// it also goes onto the bus. The valid flag is not checked here, so callers do that first.
std::uint8_t PDO_Transmit(std::uint8_t line, std::uint8_t n, bool sendNow)
{
    PdoLine* l = pdoLineOf(line);
    const std::uint8_t* image = OBD_GetProcessImage(line);
    if (!l || !image)
        return CO_FAILED;
    const PDO_TxMap& m = l->txMap[n];
    const std::uint8_t count = std::min<std::uint8_t>(m.length, kPdoMaxEntries);
    // Frame bytes without a variable are sent as zero.
    std::uint8_t frame[kPdoMaxEntries] = {};
    // The lock covers just the copying, so the frame holds one consistent state of the image and
    // the driver is called without the lock.
    CRT_LockObd(line);
    if (m.flags & kPdoFlagBlock) {
        if (blockFits(m.byteOffset[0], count))
            std::memcpy(frame, image + m.byteOffset[0], count);
    } else {
        for (std::uint8_t k = 0; k < count; ++k) {
            if (m.byteOffset[k] < kObdProcessImageSize)
                frame[k] = image[m.byteOffset[k]];
        }
    }
    CRT_UnlockObd(line);
    DLL_SetRemoteReplyData(line, m.cobId, count, frame);
    if (sendNow && DLL_SendFrame(line, m.cobId, count, frame) != 0)
        return CO_FAILED;
    return CO_DONE;
}

// Only notes the wish. Synchronous PDOs are served by PDO_OnSync, the others by PDO_SendPending,
// and several requests before that lead to one frame.
void PDO_RequestTransmit(std::uint8_t line, std::uint8_t n)
{
    if (PdoLine* l = pdoLineOf(line))
        l->txMap[n].flags |= kPdoFlagTransmitRequest;
}

// The order gives the application one SYNC cycle: received values are announced first, then the
// SYNC hook runs, and only after that are the transmit PDOs sampled. What the callbacks and the
// hook write to the image is therefore in the frames of the same SYNC.
std::uint8_t PDO_OnSync(std::uint8_t line)
{
    PdoLine* l = pdoLineOf(line);
    if (!l)
        return CO_FAILED;
    constexpr std::uint8_t kPendingSync = kPdoFlagValid | kPdoFlagSynchronous | kPdoFlagReceived;
    for (PDO_RxMap& m : l->rxMap) {
        if ((m.flags & kPendingSync) == kPendingSync)
            callRxCallbacks(line, m);
    }
    for (PDO_RxMap& m : l->rxMap)
        m.flags = static_cast<std::uint8_t>(m.flags & ~kPdoFlagReceived);
    USR_SyncIndication(line);
    for (std::uint16_t n = 0; n < kPdoCount; ++n) {
        PDO_TxMap& m = l->txMap[n];
        if ((m.flags & (kPdoFlagValid | kPdoFlagSynchronous)) != (kPdoFlagValid | kPdoFlagSynchronous))
            continue;
        const std::uint8_t k = static_cast<std::uint8_t>(n);
        if (m.flags & kPdoFlagCyclic) {
            // With type 3 the counter goes from 3 to 2 on the first SYNC and to 1 on the second;
            // the third sends and reloads 3. Type 1 sends on each SYNC.
            if (m.syncCounter > 1) {
                --m.syncCounter;
                continue;
            }
            m.syncCounter = m.syncReload;
            if (PDO_Transmit(line, k, true) != CO_DONE)
                return CO_FAILED;
        } else if (m.flags & kPdoFlagTransmitRequest) {
            m.flags = static_cast<std::uint8_t>(m.flags & ~kPdoFlagTransmitRequest);
            // Type 252 only has its remote answer refreshed at the SYNC.
            if (m.flags & kPdoFlagRemoteOnly)
                PDO_Transmit(line, k, false);
            else if (PDO_Transmit(line, k, true) != CO_DONE)
                return CO_FAILED;
        }
    }
    return CO_DONE;
}

// Tells a caller how long it can wait before a PDO needs service, without changing any countdown.
// The result is 0 if something is due now and limit if nothing falls due earlier. Pending requests
// count only when sending is set.
std::uint16_t PDO_FirstDuePass(std::uint8_t line, std::uint16_t first, std::uint16_t period, bool sending,
                               std::uint16_t limit)
{
    const PdoLine* l = pdoLineOf(line);
    // (with no pass left to look at, the PDOs are not walked)
    if (!l || limit == 0)
        return limit;
    constexpr std::uint8_t kMask = kPdoFlagValid | kPdoFlagSynchronous | kPdoFlagTransmitRequest;
    // The tick first: an elapsed count read after it is never too small.
    const std::uint16_t now = CRT_Tick.load(std::memory_order_relaxed);
    const std::uint16_t elapsed = CRT_EventElapsed[line].load();
    std::uint16_t due = limit;
    for (std::uint16_t n = 0; n < kPdoCount; ++n) {
        const PDO_TxMap& m = l->txMap[n];
        const PDO_TxParam& p = l->txParam[n];
        if (sending && (m.flags & kMask) == (kPdoFlagValid | kPdoFlagTransmitRequest))
            return 0;
        if (!(m.flags & kPdoFlagEventDriven) || p.eventTimer == 0)
            continue;
        if (elapsed >= p.eventCountdown)
            return 0;
        // The elapsed ticks have not been taken off the countdown yet. With a countdown of 50, 20
        // ticks elapsed and the tick at 1000, the timer runs out at tick 1030. The best pass so
        // far is handed on as the new limit.
        due = CRT_FirstPassReaching(first, period, static_cast<std::uint16_t>(now + (p.eventCountdown - elapsed)), due);
    }
    return due;
}

void PDO_TickInhibit(std::uint8_t line)
{
    PdoLine* l = pdoLineOf(line);
    if (!l)
        return;
    // Reading and clearing in one atomic step keeps ticks that are added at the same moment from
    // being lost.
    const std::uint16_t elapsed = CRT_InhibitElapsed[line].exchange(0);
    for (PDO_TxParam& p : l->txParam) {
        // The countdown stops at zero: 5 left with 8 elapsed gives 0 and not a wrapped value near
        // 65535.
        if (p.inhibitCountdown != 0)
            p.inhibitCountdown = elapsed < p.inhibitCountdown ? static_cast<std::uint16_t>(p.inhibitCountdown - elapsed) : 0;
    }
}

// Turns expired event timers into transmit requests; the frames themselves are sent by
// PDO_SendPending.
void PDO_TickEventTimer(std::uint8_t line)
{
    PdoLine* l = pdoLineOf(line);
    if (!l)
        return;
    const std::uint16_t elapsed = CRT_EventElapsed[line].exchange(0);
    for (std::uint16_t n = 0; n < kPdoCount; ++n) {
        PDO_TxParam& p = l->txParam[n];
        if (!(l->txMap[n].flags & kPdoFlagEventDriven) || p.eventTimer == 0)
            continue;
        if (elapsed < p.eventCountdown) {
            p.eventCountdown = static_cast<std::uint16_t>(p.eventCountdown - elapsed);
        } else {
            l->txMap[n].flags |= kPdoFlagTransmitRequest;
            // The overshoot is not carried over: a timer of 100 that is served 30 ticks late
            // starts again at 100, and a long delay gives one request, not several.
            p.eventCountdown = p.eventTimer;
        }
    }
}

// Sends the requested PDOs that do not wait for a SYNC, lowest number first. The request is
// cleared before the sampling, so a change that arrives during it can set a new one.
std::uint8_t PDO_SendPending(std::uint8_t line)
{
    PdoLine* l = pdoLineOf(line);
    if (!l)
        return CO_FAILED;
    constexpr std::uint8_t kMask = kPdoFlagValid | kPdoFlagSynchronous | kPdoFlagTransmitRequest;
    for (std::uint16_t n = 0; n < kPdoCount; ++n) {
        PDO_TxMap& m = l->txMap[n];
        PDO_TxParam& p = l->txParam[n];
        if ((m.flags & kMask) != (kPdoFlagValid | kPdoFlagTransmitRequest))
            continue;
        const std::uint8_t k = static_cast<std::uint8_t>(n);
        m.flags = static_cast<std::uint8_t>(m.flags & ~kPdoFlagTransmitRequest);
        if (m.flags & kPdoFlagRemoteOnly) {
            PDO_Transmit(line, k, false);
            continue;
        }
        // The event timer measures the time since the last handling, so a PDO sent because of a
        // change restarts it too.
        p.eventCountdown = p.eventTimer;
        if (p.inhibitCountdown == 0) {
            // Ten units of inhibit time make one count of the countdown: 25 gives 2, and values
            // below 10 give no inhibition.
            p.inhibitCountdown = static_cast<std::uint16_t>(p.inhibitTime / 10);
            if (PDO_Transmit(line, k, true) != CO_DONE)
                return CO_FAILED;
        } else {
            // The request is put back for a later pass. Meanwhile a remote request already gets
            // the current values.
            m.flags |= kPdoFlagTransmitRequest;
            PDO_Transmit(line, k, false);
        }
    }
    return CO_DONE;
}

// Checks a candidate for a mapping in the direction given by mappingIndex: from 0x1A00 on the
// object must be readable, below that writable. The check replaces the contents of the line's
// access record.
std::uint8_t OBD_CheckMappable(std::uint8_t line, std::uint16_t mappingIndex, std::uint16_t index,
                               std::uint8_t subIndex, std::uint8_t lengthBytes)
{
    OBD_Lookup(line, index, subIndex);
    const OBD_AccessRecord* r = OBD_GetAccessRecord(line);
    if (!r || r->errorNumber != kSdoErrNone)
        return kSdoErrNoSubIndex;
    if (!(r->access & kObdAccessMappable))
        return kSdoErrNotMappable;
    const bool transmit = mappingIndex >= kTxMapBase;
    if (!(r->access & (transmit ? kObdAccessReadable : kObdAccessWritable)))
        return kSdoErrNotMappable;
    const std::uint8_t* base = OBD_GetProcessImage(line);
    // compile stores offsets into the image, so the object must lie in it completely.
    if (!base || r->data < base || r->data + r->size > base + kObdProcessImageSize)
        return kSdoErrNotMappable;
    if (r->size != lengthBytes)
        return kSdoErrParameterIncompatible;
    return kSdoErrNone;
}

// Fills the line's access record for a PDO object. The data pointer leads to a big-endian copy in
// a buffer that the next lookup overwrites; changes must go through PDO_ObdWrite, since writing to
// the copy would not reach the parameter.
void PDO_ObdLookup(std::uint8_t line, std::uint16_t index, std::uint8_t subIndex)
{
    PdoLine* l = pdoLineOf(line);
    OBD_AccessRecord* r = OBD_GetAccessRecord(line);
    if (!l || !r)
        return;
    r->accessCallback = nullptr;
    r->row = nullptr;
    // Set in advance, so an index without a table row leaves with this error.
    r->errorNumber = kSdoErrNoObject;
    const int j = recordOf(*l, index);
    if (j < 0)
        return;
    const bool transmit = index >= kTxCommBase;
    // Bit 9 separates the mapping objects 0x1600 and 0x1A00 from the communication objects 0x1400
    // and 0x1800.
    const bool mapping = (index & 0x0200) != 0;
    PDO_RxParam& p = paramOf(*l, transmit ? kPdoTransmit : kPdoReceive, static_cast<std::uint8_t>(j));
    r->kind = static_cast<std::uint8_t>((mapping ? kObdKindPdoMapping : kObdKindPdoCommunication) |
                                        (transmit ? kObdKindPdoTransmit : kObdKindPdoReceive));
    r->access = kObdAccessReadable | kObdAccessWritable;
    r->object = &p;
    r->data = l->value;
    std::memset(l->value, 0, sizeof l->value);
    auto u8 = [&](std::uint8_t v) { r->dataType = kObdUnsigned8; r->size = 1; l->value[0] = v; };
    auto u16 = [&](std::uint16_t v) { r->dataType = kObdUnsigned16; r->size = 2; putBe16(l->value, v); };
    auto u32 = [&](std::uint32_t v) { r->dataType = kObdUnsigned32; r->size = 4; putBe32(l->value, v); };
    r->errorNumber = kSdoErrNone;
    if (mapping) {
        if (subIndex == 0)
            u8(p.count);
        else if (subIndex <= kPdoMaxEntries)
            u32(p.entries[subIndex - 1]);
        else
            r->errorNumber = kSdoErrNoSubIndex;
        return;
    }
    switch (subIndex) {
    case 0: u8(p.highestSubIndex); r->access = kObdAccessReadable; break;
    case 1: u32(p.cobId); break;
    case 2: u8(p.transmissionType); break;
    case 3:
        // A sub-index above the highest one of the record does not exist, although the field
        // behind it does.
        if (p.highestSubIndex >= 3) u16(p.inhibitTime);
        else r->errorNumber = kSdoErrNoSubIndex;
        break;
    case 5:
        if (p.highestSubIndex >= 5) u16(p.eventTimer);
        else r->errorNumber = kSdoErrNoSubIndex;
        break;
    default: r->errorNumber = kSdoErrNoSubIndex; break;
    }
}

// The source is big-endian and comes without a length: it must hold four bytes for a COB-ID or
// mapping entry, two for a time and one for a count or transmission type.
std::uint8_t PDO_ObdWrite(std::uint8_t line, std::uint16_t index, std::uint8_t subIndex, const std::uint8_t* source)
{
    PdoLine* l = pdoLineOf(line);
    if (!l || !source)
        return kSdoErrGeneral;
    const int j = recordOf(*l, index);
    if (j < 0)
        return kSdoErrNoObject;
    const PDO_Direction d = index >= kTxCommBase ? kPdoTransmit : kPdoReceive;
    const std::uint8_t n = static_cast<std::uint8_t>(j);
    if (index & 0x0200)
        return writeMapping(line, *l, d, index, n, subIndex, source);
    if ((subIndex == 3 || subIndex == 5) && paramOf(*l, d, n).highestSubIndex < subIndex)
        return kSdoErrNoSubIndex;
    return writeCommunication(line, *l, d, n, subIndex, source);
}
