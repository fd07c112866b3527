/*
 * Simulates a set of CANopen slaves, plus one small SDO client, driven by a caller that hands in
 * frames, times in milliseconds and text commands. A received frame goes to the client and then to
 * the nodes in the order they were added, and a node sorts it by COB-ID into NMT, guarding, SDO,
 * SYNC or PDO handling. SDO writes, receive PDOs and the set command meet in storeValue, which
 * marks the transmit PDOs mapping the object; a later tick or SYNC sends them. Deadlines are
 * absolute times: SimCoSim_nextDue gives the nearest, SimCoSim_tick acts on those passed. Nodes
 * are added before SimCoSim_start, which boots them.
 */
#include "sim/SimCanopenSlave.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "sim/SimBoard.h"
#include "sim/SimCanopenObjects.h"
#include "sim/SimDspLogging.h"

namespace {

// Stands for "nothing scheduled". As the largest value it needs no special case: std::min passes
// over it and a test for "<= now" fails on it.
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// NMT states as the heartbeat carries them.
constexpr std::uint8_t kStateNotBooted = 0;
constexpr std::uint8_t kStateStopped = 4;
constexpr std::uint8_t kStateOperational = 5;
// The state values stay below 0x80, which leaves bit 7 of the node guarding answer free for the
// toggle bit.
constexpr std::uint8_t kStatePreOperational = 127;

// NMT command specifiers.
constexpr std::uint8_t kNmtStart = 0x01;
constexpr std::uint8_t kNmtStop = 0x02;
constexpr std::uint8_t kNmtPreOperational = 0x80;
constexpr std::uint8_t kNmtResetNode = 0x81;
constexpr std::uint8_t kNmtResetCommunication = 0x82;

// COB-ID bases and flags of the communication objects.
constexpr std::uint32_t kCobNmt = 0x000;
// This base and the two SDO bases below take the node id added: node 5 sends its heartbeat on
// 0x705, takes SDO requests on 0x605 and answers them on 0x585.
constexpr std::uint32_t kCobErrorControl = 0x700;
constexpr std::uint32_t kCobSdoRequest = 0x600;
constexpr std::uint32_t kCobSdoResponse = 0x580;
// Flags in the upper bits of a 32-bit COB-ID object, beside the 11-bit identifier. This one means
// disabled, and it also serves as the fallback for a missing COB-ID, so that an absent object
// counts as switched off.
constexpr std::uint32_t kCobInvalid = 0x80000000u;
constexpr std::uint32_t kCobNoRtr = 0x40000000u;
constexpr std::uint32_t kCobExtended = 0x20000000u;

// Objects with a meaning of their own.
constexpr std::uint16_t kObjErrorRegister = 0x1001;
constexpr std::uint16_t kObjErrorField = 0x1003;
constexpr std::uint16_t kObjSyncCobId = 0x1005;
constexpr std::uint16_t kObjEmcyCobId = 0x1014;
constexpr std::uint16_t kObjHeartbeat = 0x1017;
constexpr std::uint16_t kObjRpdoFirst = 0x1400;
constexpr std::uint16_t kObjRpdoMapFirst = 0x1600;
constexpr std::uint16_t kObjTpdoFirst = 0x1800;
constexpr std::uint16_t kObjTpdoMapFirst = 0x1A00;
// 0x1A00 + 511, the mapping object of the last possible transmit PDO.
constexpr std::uint16_t kObjPdoLast = 0x1BFF;
constexpr int kPdoCount = 512;

// Program download (CiA 302 part 3) and the system's component status.
constexpr std::uint16_t kObjProgramData = 0x1F50;
constexpr std::uint16_t kObjProgramControl = 0x1F51;
constexpr std::uint16_t kObjComponentStatus = 0x5F60;
constexpr std::uint8_t kProgramStop = 0;
constexpr std::uint8_t kProgramStart = 2;
constexpr std::uint8_t kProgramErase = 3;
constexpr std::uint32_t kBootLoaderBit = 0x80000000u;

// SDO abort codes.
constexpr std::uint32_t kAbortToggle = 0x05030000;
constexpr std::uint32_t kAbortTimeout = 0x05040000;
constexpr std::uint32_t kAbortCommand = 0x05040001;
constexpr std::uint32_t kAbortBlockSize = 0x05040002;
constexpr std::uint32_t kAbortSequence = 0x05040003;
constexpr std::uint32_t kAbortCrc = 0x05040004;
constexpr std::uint32_t kAbortMemory = 0x05040005;
constexpr std::uint32_t kAbortUnsupported = 0x06010000;
constexpr std::uint32_t kAbortWriteOnly = 0x06010001;
constexpr std::uint32_t kAbortReadOnly = 0x06010002;
constexpr std::uint32_t kAbortNoObject = 0x06020000;
constexpr std::uint32_t kAbortNotMappable = 0x06040041;
constexpr std::uint32_t kAbortMapTooLong = 0x06040042;
constexpr std::uint32_t kAbortLength = 0x06070010;
constexpr std::uint32_t kAbortLengthHigh = 0x06070012;
constexpr std::uint32_t kAbortLengthLow = 0x06070013;
constexpr std::uint32_t kAbortNoSub = 0x06090011;
constexpr std::uint32_t kAbortRange = 0x06090030;
constexpr std::uint32_t kAbortHardware = 0x06060000;
constexpr std::uint32_t kAbortDeviceState = 0x08000022;

// Emergency code of a receive PDO shorter than its mapping.
constexpr std::uint16_t kEmcyPdoLength = 0x8210;

// Takes the bits of a byte from the top. The running value is a parameter, so a sum can be
// continued over several pieces; no bytes leave it unchanged, and the single byte 0x01 from start
// 0 gives 0x1021.
std::uint16_t crc16Block(std::uint16_t crc, const std::uint8_t* data, std::size_t n) {
    // CRC-16 of CiA 301 block transfers: polynomial 0x1021, start 0, no reflection.
    for (std::size_t i = 0; i < n; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ (data[i] << 8));
        for (int b = 0; b < 8; ++b) {
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

// Least significant byte first: the bytes 17 10 give 0x1017. Two readable bytes are needed at p.
std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// The bytes are widened to unsigned before the shift, because a byte of 0x80 or more shifted by 24
// would not fit a signed int.
std::uint32_t get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Bytes of v above size are dropped and missing ones are zero: little(0x8210, 4) gives 10 82 00
// 00. size may be at most 8, since the shift has to stay below 64.
std::vector<std::uint8_t> little(std::uint64_t v, std::size_t size) {
    std::vector<std::uint8_t> out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
    return out;
}

// width counts the digits after "0x" and only pads; a larger number is printed in full. Eight
// digits, the most a 32-bit value has, fit the buffer with the prefix.
std::string hex(std::uint32_t v, int width) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%0*X", width, v);
    return b;
}

// Both parts are hexadecimal, so index 0x1018 with sub 10 reads "0x1018:0A".
std::string objectName(std::uint16_t index, std::uint8_t sub) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%04X:%02X", index, sub);
    return b;
}

// Bit copies between a PDO's 8 bytes and an object's value (both least
// significant bit first).
bool getBit(const std::vector<std::uint8_t>& v, std::size_t bit) {
    // Bits past the end of the value read as 0, so a mapping longer than the value is filled up
    // with zeros instead of reading outside the vector.
    return bit / 8 < v.size() && (v[bit / 8] >> (bit % 8) & 1) != 0;
}

// Bit 31, for example, is mask 0x80 in byte 3. Unlike getBit it checks no length: the caller must
// make sure that the byte exists.
void setBit(std::uint8_t* bytes, std::size_t bit, bool on) {
    std::uint8_t mask = static_cast<std::uint8_t>(1u << (bit % 8));
    if (on) bytes[bit / 8] |= mask;
    else bytes[bit / 8] = static_cast<std::uint8_t>(bytes[bit / 8] & ~mask);
}

// What the server expects next from its client. During kBlockDownload the first byte of a frame is
// a sequence number and not a command, so the phase has to be looked at before that byte is
// decoded.
enum class SdoPhase {
    kIdle,
    kDownloadSegments,
    kUploadSegments,
    kBlockDownload,     // sub-blocks arriving
    kBlockDownloadEnd,  // last segment seen, waiting for the end request
    kBlockUploadStart,  // initiate answered, waiting for the start request
    kBlockUpload,       // a sub-block sent, waiting for its confirmation
    kBlockUploadEnd,    // end sent, waiting for the client's end
};

// The one SDO transfer a node's server can have open. Assigning a fresh SdoTransfer closes it;
// index, sub, mode and download are filled in first, so that an abort or log line can name the
// access even when it is refused at once.
struct SdoTransfer {
    SdoPhase phase = SdoPhase::kIdle;
    bool download = false;
    // Word for the log line; it points at string literals and owns nothing.
    const char* mode = "";
    std::uint16_t index = 0;
    std::uint8_t sub = 0;
    // Download: the bytes collected so far, stored into the object once complete. Upload: a copy
    // taken at the initiate, so a change of the object in the meantime does not mix old and new
    // bytes.
    std::vector<std::uint8_t> data;
    std::size_t pos = 0;                 // upload: bytes sent (confirmed, in block mode)
    // Has a meaning only with sized set, since an announced size of 0 is possible too.
    std::size_t expected = 0;            // download: indicated size
    bool sized = false;
    // The toggle bit the next client segment must carry. It starts at 0 and flips with each
    // segment answered.
    bool toggle = false;
    bool crc = false;
    // Segments per sub-block, 1..127. For a download the server fixes it; for an upload the client
    // names it and may change it with each confirmation.
    std::uint8_t blockSize = 0;
    std::uint8_t lastSeq = 0;            // block download: last segment in order
    bool lastSegment = false;            // block download: the segment with the c bit came
    std::size_t blockStart = 0;          // block upload: first byte of the sub-block in flight
    std::uint8_t lastUsed = 0;           // block upload: data bytes in the last segment
    std::uint8_t blockSegments = 0;      // block upload: segments of the sub-block in flight
    bool blockHasLast = false;           // block upload: the sub-block in flight ends the data
    // Time of the last accepted step. nodeTick aborts the transfer once sdoTimeoutMs have passed
    // since then.
    std::uint64_t lastActivity = 0;
};

// Running state of one transmit PDO, kept beside the dictionary. It is created on first use with
// these defaults and thrown away by a boot.
struct TpdoState {
    std::uint32_t syncCount = 0;
    bool changed = false;        // type 0: a mapped object changed since the last SYNC
    bool pending = false;        // types 254/255: an event waits for the inhibit time
    std::uint64_t lastSent = 0;
    bool sentOnce = false;
    // When the event timer (sub-index 5) runs out; every send of the PDO sets it anew.
    std::uint64_t nextTimer = kNever;
    // For type 252: the data as they were at the last SYNC, sent on a later remote request.
    std::uint8_t sampled[8] = {};
    std::uint8_t sampledLength = 0;
    bool hasSample = false;
};

// An SDO answer held back by the delay command; due is an absolute time in milliseconds.
struct DelayedFrame {
    std::uint64_t due;
    SimCanFrame frame;
};

// How a node's boot loaders answer the program control.
enum class BootMode {
    kNormal,  // stop enters the boot loader, start leaves it
    kRefuse,  // stop is taken but the boot loader never comes
    kStay     // start is taken but the program never comes back
};

// The boot loader of one sub-component.
struct BootLoader {
    bool active = false;
    // Set by an erase and cleared by the next stop, so program data are accepted only after stop
    // and erase in that order.
    bool erased = false;
};

// One simulated slave. A boot discards its protocol state, such as the open SDO transfer, PDO
// timers and queued frames, while the settings made by commands (silent, blockAllowed, sdoDelayMs,
// sdoTimeoutMs, bootMode) outlive resets and restarts.
struct Node {
    std::uint8_t id = 0;
    BootMode bootMode = BootMode::kNormal;
    std::map<std::uint8_t, BootLoader> loaders;  // by sub-index of 0x1F51
    std::string objectsPath;
    SimCoDictionary dict;
    std::uint8_t state = kStateNotBooted;
    // A silent node still takes in frames and changes its objects and states; it just sends
    // nothing.
    bool silent = false;
    bool blockAllowed = true;
    // Applies to the SDO server's answers alone. Heartbeats, emergencies and PDOs are not held
    // back.
    std::uint32_t sdoDelayMs = 0;
    std::uint32_t sdoTimeoutMs = kSimCoSdoTimeoutMs;  // a silent client's transfer is aborted after it
    // Toggle bit of the next node guarding answer; 0 again after a boot.
    bool guardToggle = false;
    std::uint64_t nextHeartbeat = kNever;
    std::uint64_t powerOnAt = kNever;  // switched off by the command restart until then
    SdoTransfer sdo;
    std::map<int, TpdoState> tpdo;                       // by PDO number 0..511
    std::map<int, std::vector<std::uint8_t>> rpdoLatched;  // sync receive PDOs waiting for the SYNC
    std::vector<DelayedFrame> delayed;
    bool logging = false;        // serves DSP log records (SimDspLogging.h)
    std::uint32_t logCursor = 0; // uploads of the records since the count was read
    std::int64_t logOriginUs = 0;     // host time of the node's start: its log time without a synchronisation
    std::uint64_t logNewestUs = 0;    // stamp of the newest sample of the pass under way
};

struct MapEntry {
    std::uint16_t index;
    std::uint8_t sub;
    std::uint8_t bits;
};

// The one SDO upload the set makes as a client (command read).
struct ClientRead {
    bool active = false;
    std::uint8_t server = 0;
    std::uint16_t index = 0;
    std::uint8_t sub = 0;
    bool segments = false;  // the initiate was answered, segments follow
    // The toggle bit expected in the next segment from the server.
    bool toggle = false;
    std::size_t size = 0;
    bool sized = false;
    std::vector<std::uint8_t> data;
    // Absolute time at which SimCoSim_tick gives the read up; frames from the server that fit the
    // read push it back.
    std::uint64_t deadline = 0;
};

}  // namespace

struct SimCoSim {
    // Must be set: frames are passed to it without a test for null, while log and output may stay
    // null.
    SimCoSendFunction send = nullptr;
    void* sendContext = nullptr;
    SimCoTextFunction log = nullptr;
    void* logContext = nullptr;
    SimCoTextFunction output = nullptr;
    void* outputContext = nullptr;
    std::vector<std::unique_ptr<Node>> nodes;
    ClientRead client;
};

namespace {

// The text lives for the duration of the call, so a callback that wants to keep it has to copy it.
void writeLog(SimCoSim* me, const std::string& line) {
    if (me->log != nullptr) me->log(me->logContext, line.c_str());
}

// The place where silence takes effect for a node's frames. Callers go on as if the frame had been
// sent, so toggle bits and timers advance for a silent node as well.
void sendNow(SimCoSim* me, Node* n, const SimCanFrame& f) {
    if (n->silent) return;
    me->send(me->sendContext, &f);
}

// Cuts the flag bits off, so the value of a COB-ID object can be passed as it stands: 0x40000181
// becomes identifier 0x181. Data bytes beyond dlc are left at zero.
SimCanFrame makeFrame(std::uint32_t cob, std::uint8_t dlc, const std::uint8_t* data) {
    SimCanFrame f{};
    f.id = cob & kSimCanSffMask;
    f.dlc = dlc;
    for (int i = 0; i < dlc && i < 8; ++i) f.data[i] = data[i];
    return f;
}

// ---- dictionary helpers -----------------------------------------------------

SimCoObject* findObject(Node* n, std::uint16_t index, std::uint8_t sub) {
    // The pointer leads into the dictionary itself, so writing through it changes the object. It
    // stays usable when other objects are added, because std::map does not move its entries.
    auto it = n->dict.find(simCoKey(index, sub));
    return it == n->dict.end() ? nullptr : &it->second;
}

// Finds the first object at or after sub 0, so the index counts as present even without a
// sub-index 0. Access checks use this to tell a missing sub-index from a missing object.
bool indexExists(const Node* n, std::uint16_t index) {
    auto it = n->dict.lower_bound(simCoKey(index, 0));
    return it != n->dict.end() && it->second.index == index;
}

std::uint32_t unsignedOf(const Node* n, std::uint16_t index, std::uint8_t sub, std::uint32_t fallback) {
    return static_cast<std::uint32_t>(simCoGetUnsigned(n->dict, index, sub, fallback));
}

// The four ranges adjoin with 512 indices each: 0x1400-0x15FF, 0x1600-0x17FF, 0x1800-0x19FF and
// 0x1A00-0x1BFF. The offset from the start of its range is the PDO number.
bool isRpdoComm(std::uint16_t i) { return i >= kObjRpdoFirst && i < kObjRpdoMapFirst; }
bool isRpdoMap(std::uint16_t i) { return i >= kObjRpdoMapFirst && i < kObjTpdoFirst; }
bool isTpdoComm(std::uint16_t i) { return i >= kObjTpdoFirst && i < kObjTpdoMapFirst; }
bool isTpdoMap(std::uint16_t i) { return i >= kObjTpdoMapFirst && i <= kObjPdoLast; }

// A PDO exists when its COB-ID (sub-index 1) does. PDO numbers count from 0 here, so transmit PDO
// 0 is 0x1800; the tpdo command counts from 1.
bool pdoExists(const Node* n, bool tx, int pdo) {
    std::uint16_t comm = static_cast<std::uint16_t>((tx ? kObjTpdoFirst : kObjRpdoFirst) + pdo);
    return n->dict.count(simCoKey(comm, 1)) != 0;
}

std::uint32_t pdoCob(const Node* n, bool tx, int pdo) {
    std::uint16_t comm = static_cast<std::uint16_t>((tx ? kObjTpdoFirst : kObjRpdoFirst) + pdo);
    return unsignedOf(n, comm, 1, kCobInvalid);
}

// A PDO without sub-index 2 is treated as type 255, event-driven.
std::uint8_t pdoType(const Node* n, bool tx, int pdo) {
    std::uint16_t comm = static_cast<std::uint16_t>((tx ? kObjTpdoFirst : kObjRpdoFirst) + pdo);
    return static_cast<std::uint8_t>(unsignedOf(n, comm, 2, 255));
}

bool pdoValid(const Node* n, bool tx, int pdo) {
    return pdoExists(n, tx, pdo) && (pdoCob(n, tx, pdo) & kCobInvalid) == 0;
}

// The numbers (0..511) of the valid PDOs of a kind, found through the
// dictionary (a node has few of the 512 possible).
std::vector<int> validPdos(const Node* n, bool tx) {
    // The result is a list of its own in ascending order, so callers can store values and change
    // PDO parameters while they go through it.
    std::uint16_t first = tx ? kObjTpdoFirst : kObjRpdoFirst;
    std::vector<int> out;
    // First key behind the range, for receive PDOs 0x1400 + 512 = 0x1600. The walk over the keys
    // takes sub-index 1 alone, so a PDO is listed once.
    auto end = n->dict.lower_bound(simCoKey(static_cast<std::uint16_t>(first + kPdoCount), 0));
    for (auto it = n->dict.lower_bound(simCoKey(first, 1)); it != end; ++it) {
        int pdo = it->second.index - first;
        if (it->second.sub == 1 && pdoValid(n, tx, pdo)) out.push_back(pdo);
    }
    return out;
}

// Unpacks the mapping in sub-index order, which is also the order of the bits in the frame. A
// count of 0 or a missing mapping object gives an empty list.
std::vector<MapEntry> pdoMapping(const Node* n, bool tx, int pdo) {
    std::uint16_t map = static_cast<std::uint16_t>((tx ? kObjTpdoMapFirst : kObjRpdoMapFirst) + pdo);
    std::vector<MapEntry> out;
    std::uint32_t count = unsignedOf(n, map, 0, 0);
    // A frame has 64 bits and an entry takes at least one, so more than 64 entries cannot be of
    // use; the limit also keeps s within a sub-index.
    for (std::uint32_t s = 1; s <= count && s <= 64; ++s) {
        std::uint32_t e = unsignedOf(n, map, static_cast<std::uint8_t>(s), 0);
        out.push_back({static_cast<std::uint16_t>(e >> 16), static_cast<std::uint8_t>(e >> 8),
                       static_cast<std::uint8_t>(e)});
    }
    return out;
}

// Indices that are data-type codes. A receive mapping can name them as placeholders for bits the
// node is to skip.
bool isDummy(std::uint16_t index) {
    return index >= 0x0001 && index <= 0x0007;
}

// Checks one mapping entry: 0 fine, else the abort code.
std::uint32_t checkMapEntry(Node* n, bool tx, std::uint32_t entry) {
    // An entry packs index, sub-index and bit length: 0x21000110 is object 0x2100 sub 1 with 16
    // bits.
    std::uint16_t index = static_cast<std::uint16_t>(entry >> 16);
    std::uint8_t sub = static_cast<std::uint8_t>(entry >> 8);
    std::uint8_t bits = static_cast<std::uint8_t>(entry);
    if (bits == 0 || bits > 64) return kAbortMapTooLong;
    if (!tx && isDummy(index)) {
        // For a placeholder the index itself is the type code, so it can be asked for its size:
        // 0x0006 is UNSIGNED16 and may stand for up to 16 bits.
        std::size_t size = simCoTypeSize(index);
        return size != 0 && bits <= 8 * size ? 0 : kAbortNotMappable;
    }
    SimCoObject* o = findObject(n, index, sub);
    if (o == nullptr) return indexExists(n, index) ? kAbortNoSub : kAbortNoObject;
    // The PDO parameters and mappings cannot themselves be carried in a PDO.
    if (index >= kObjRpdoFirst && index <= kObjPdoLast) return kAbortNotMappable;
    // The direction decides the access needed: a transmit PDO reads the object, a receive PDO
    // writes it, and a const object cannot be written even with the write bit set.
    if (tx && (o->access & kSimCoRead) == 0) return kAbortNotMappable;
    if (!tx && ((o->access & kSimCoWrite) == 0 || (o->access & kSimCoConst) != 0)) return kAbortNotMappable;
    std::size_t size = simCoTypeSize(o->type);
    // Strings and domains have no fixed size, so their present length is the limit. An empty one
    // cannot be mapped, as an entry has at least one bit.
    if (size == 0) size = o->value.size();
    if (bits > 8 * size) return kAbortNotMappable;
    return 0;
}

// The data of a transmit PDO from the objects it maps.
std::uint8_t buildTpdo(const Node* n, int pdo, std::uint8_t* bytes) {
    // Places the entries one after the other without gaps, the lowest bit of the first entry at
    // bit 0 of byte 0. bytes must hold 8 bytes, which are cleared first; the result is the length
    // to send.
    std::size_t bit = 0;
    std::fill(bytes, bytes + 8, 0);
    for (const MapEntry& e : pdoMapping(n, true, pdo)) {
        auto it = n->dict.find(simCoKey(e.index, e.sub));
        // Stands in for a missing object: its bits become zeros and the entries behind it keep
        // their places.
        static const std::vector<std::uint8_t> none;
        const std::vector<std::uint8_t>& v = it == n->dict.end() ? none : it->second.value;
        for (std::size_t b = 0; b < e.bits && bit < 64; ++b, ++bit) setBit(bytes, bit, getBit(v, b));
    }
    // Rounds up to whole bytes: 12 mapped bits make a frame of 2 bytes.
    return static_cast<std::uint8_t>((bit + 7) / 8);
}

std::size_t mappedBits(const std::vector<MapEntry>& map) {
    std::size_t bits = 0;
    for (const MapEntry& e : map) bits += e.bits;
    return bits;
}

// Sends data that are already built and keeps the books. A sample for type 252 comes this way too,
// so whatever made the PDO go, its event counts as served and its inhibit time and event timer
// start again from now.
void sendTpdo(SimCoSim* me, Node* n, int pdo, std::uint64_t now, const std::uint8_t* data, std::uint8_t length) {
    SimCanFrame f = makeFrame(pdoCob(n, true, pdo), length, data);
    sendNow(me, n, f);
    TpdoState& t = n->tpdo[pdo];
    t.lastSent = now;
    t.sentOnce = true;
    t.pending = false;
    std::uint32_t timer = unsignedOf(n, static_cast<std::uint16_t>(kObjTpdoFirst + pdo), 5, 0);
    t.nextTimer = timer != 0 ? now + timer : kNever;
}

// The data are read from the objects at the moment of sending. Several changes during an inhibit
// time therefore go out as one frame with the latest values.
void sendTpdoNow(SimCoSim* me, Node* n, int pdo, std::uint64_t now) {
    std::uint8_t bytes[8];
    std::uint8_t length = buildTpdo(n, pdo, bytes);
    sendTpdo(me, n, pdo, now, bytes, length);
}

// Earliest time the PDO may be sent again; 0, and so at once, when it has not been sent since the
// boot.
std::uint64_t inhibitEnd(const Node* n, int pdo, const TpdoState& t) {
    if (!t.sentOnce) return 0;
    std::uint32_t inhibit100us = unsignedOf(n, static_cast<std::uint16_t>(kObjTpdoFirst + pdo), 3, 0);
    // The object counts in steps of 100 microseconds and the simulation in milliseconds, so the
    // time is rounded up: 15 becomes (15 + 9) / 10 = 2 ms.
    return t.lastSent + (inhibit100us + 9) / 10;
}

// A mapped object changed: event-driven transmit PDOs that map it send
// (after their inhibit time), type 0 ones at the next SYNC.
void objectChanged(Node* n, std::uint16_t index, std::uint8_t sub) {
    // This sets marks and sends nothing: type 0 waits for receiveSync, types 254 and 255 for
    // nodeTick. The other types follow the SYNC or remote requests whether values change or not,
    // so they need no mark.
    for (int pdo : validPdos(n, true)) {
        bool maps = false;
        for (const MapEntry& e : pdoMapping(n, true, pdo)) maps = maps || (e.index == index && e.sub == sub);
        if (!maps) continue;
        std::uint8_t type = pdoType(n, true, pdo);
        TpdoState& t = n->tpdo[pdo];
        if (type == 0) {
            t.changed = true;
        } else if (type >= 254) {
            t.pending = true;
        }
    }
}

// Stores a value into an object (already checked) and tells the PDOs.
void storeValue(Node* n, SimCoObject* o, const std::vector<std::uint8_t>& value, std::uint64_t now) {
    // Compared before the old value is overwritten: writing the same value again is no event and
    // triggers no PDO.
    bool changed = o->value != value;
    o->value = value;
    // A new heartbeat time takes effect at once, counted from now instead of from the last
    // heartbeat; 0 switches it off.
    if (o->index == kObjHeartbeat && o->sub == 0) {
        std::uint32_t period = unsignedOf(n, kObjHeartbeat, 0, 0);
        n->nextHeartbeat = period != 0 && n->state != kStateNotBooted ? now + period : kNever;
    }
    // A write to any parameter of a transmit PDO starts its event timer and SYNC counting afresh,
    // so a timer set under the old parameters does not fire.
    if (isTpdoComm(o->index)) {
        TpdoState& t = n->tpdo[o->index - kObjTpdoFirst];
        std::uint32_t timer = unsignedOf(n, o->index, 5, 0);
        t.nextTimer = timer != 0 ? now + timer : kNever;
        t.syncCount = 0;
    }
    if (changed) objectChanged(n, o->index, o->sub);
}

// The rules of the PDO objects for a write by SDO: 0 allowed, else the abort code.
std::uint32_t checkPdoWrite(Node* n, const SimCoObject* o, const std::vector<std::uint8_t>& value) {
    // Called while the object still holds its old value, which lets the rules compare old and new.
    // A remapping that passes them goes in this order: disable the PDO, set the count to 0, write
    // the entries, set the count, enable the PDO.
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < value.size() && i < 8; ++i) v |= static_cast<std::uint64_t>(value[i]) << (8 * i);
    if (isRpdoComm(o->index) || isTpdoComm(o->index)) {
        bool tx = isTpdoComm(o->index);
        int pdo = o->index - (tx ? kObjTpdoFirst : kObjRpdoFirst);
        bool valid = pdoValid(n, tx, pdo);
        if (o->sub == 1) {
            std::uint32_t cob = static_cast<std::uint32_t>(v);
            // Nodes work with 11-bit identifiers, so a 29-bit one is refused.
            if ((cob & kCobExtended) != 0) return kAbortRange;
            std::uint32_t now = pdoCob(n, tx, pdo);
            // The identifier of an enabled PDO is fixed. To go from 0x181 to 0x182 a client first
            // writes 0x80000181, which disables the PDO, and then 0x182. Writing the same
            // identifier again is allowed.
            if (valid && (cob & kCobInvalid) == 0 && (cob & kSimCanSffMask) != (now & kSimCanSffMask)) return kAbortRange;
            // Identifier 0 belongs to the NMT commands, so no PDO can be enabled on it.
            if ((cob & kCobInvalid) == 0 && (cob & kSimCanSffMask) == 0) return kAbortRange;
        } else if (o->sub == 2) {
            // 241 to 251 are reserved transmission types. The next line also bars 252 and 253 from
            // receive PDOs, because these describe sending on a remote request.
            if (v >= 241 && v <= 251) return kAbortRange;
            if (!tx && v >= 252 && v <= 253) return kAbortRange;
        } else if (o->sub == 3 && tx && valid) {
            return kAbortRange;  // the inhibit time changes only while the PDO is disabled
        }
        return 0;
    }
    if (isRpdoMap(o->index) || isTpdoMap(o->index)) {
        bool tx = isTpdoMap(o->index);
        int pdo = o->index - (tx ? kObjTpdoMapFirst : kObjRpdoMapFirst);
        // A mapping can change only while its PDO is disabled, so a frame is not packed or
        // unpacked by a half-changed list.
        if (pdoValid(n, tx, pdo)) return kAbortUnsupported;
        // Writing the count puts the mapping into force, so this is where all the entries it
        // covers are checked again and their lengths added up: four of 16 bits fill the 64, one
        // more bit is refused. A count of 0 passes without a check.
        if (o->sub == 0) {
            if (v > 64) return kAbortMapTooLong;
            std::size_t bits = 0;
            for (std::uint64_t s = 1; s <= v; ++s) {
                SimCoObject* e = findObject(n, o->index, static_cast<std::uint8_t>(s));
                if (e == nullptr) return kAbortRange;
                std::uint32_t entry = unsignedOf(n, o->index, static_cast<std::uint8_t>(s), 0);
                std::uint32_t bad = checkMapEntry(n, tx, entry);
                if (bad != 0) return bad;
                bits += entry & 0xFF;
            }
            if (bits > 64) return kAbortMapTooLong;
            return 0;
        }
        // Entries can be written only after the count was set to 0.
        if (unsignedOf(n, o->index, 0, 0) != 0) return kAbortUnsupported;
        std::uint32_t entry = static_cast<std::uint32_t>(v);
        // Zero clears an entry and has no object to look up. Such an entry does not pass once the
        // count covers it, since its bit length is 0.
        return entry == 0 ? 0 : checkMapEntry(n, tx, entry);
    }
    return 0;
}

// ---- NMT ----------------------------------------------------------------------

void resetObjects(Node* n, bool communicationOnly) {
    // Values are put back directly and not through storeValue, so no PDO is marked and no timer
    // set. A boot has to follow, which builds the timers from the restored values. A communication
    // reset touches 0x1000 to 0x1FFF only.
    for (auto& kv : n->dict) {
        SimCoObject& o = kv.second;
        if (communicationOnly && (o.index < 0x1000 || o.index > 0x1FFF)) continue;
        o.value = o.initial;
    }
}

// Starts the node with the objects as they are; whoever wants initial values calls resetObjects
// first. Queued answers and the open SDO transfer are dropped without an abort frame, as after a
// real restart.
void boot(SimCoSim* me, Node* n, std::uint64_t now) {
    n->sdo = SdoTransfer{};
    n->loaders.clear();
    n->tpdo.clear();
    n->rpdoLatched.clear();
    n->delayed.clear();
    n->guardToggle = false;
    n->state = kStatePreOperational;
    std::uint8_t zero = 0;
    // The boot-up message is a heartbeat frame with state 0, though the node is already
    // pre-operational at this point.
    sendNow(me, n, makeFrame(kCobErrorControl + n->id, 1, &zero));
    std::uint32_t period = unsignedOf(n, kObjHeartbeat, 0, 0);
    n->nextHeartbeat = period != 0 ? now + period : kNever;
}

// Repeating the present state does nothing, so a second start command to an operational node
// neither restarts its timers nor sends the event-driven PDOs again.
void setState(Node* n, std::uint8_t state, std::uint64_t now) {
    if (n->state == state) return;
    n->state = state;
    if (state == kStateOperational) {
        // The timers start on entry, so time spent in another state does not count. This also
        // creates the TpdoState entries that nodeTick goes through.
        for (int pdo : validPdos(n, true)) {
            TpdoState& t = n->tpdo[pdo];
            std::uint8_t type = pdoType(n, true, pdo);
            std::uint32_t timer = unsignedOf(n, static_cast<std::uint16_t>(kObjTpdoFirst + pdo), 5, 0);
            t.nextTimer = timer != 0 ? now + timer : kNever;
            t.syncCount = 0;
            if (type >= 254) t.pending = true;  // event-driven PDOs show their data once on entry
        }
    } else {
        // SDO requests are not served in the stopped state, so an open transfer could not
        // continue. The switch between pre-operational and operational leaves it alone.
        if (state == kStateStopped) n->sdo = SdoTransfer{};
        // Data latched for a SYNC belong to the operational phase they arrived in and must not be
        // applied in a later one.
        n->rpdoLatched.clear();
    }
}

void nmtCommand(SimCoSim* me, Node* n, std::uint8_t cs, std::uint64_t now) {
    // A node that is off hears no NMT command either; its restart time alone brings it back.
    if (n->state == kStateNotBooted) return;
    switch (cs) {
        case kNmtStart:
            setState(n, kStateOperational, now);
            break;
        case kNmtStop:
            setState(n, kStateStopped, now);
            break;
        case kNmtPreOperational:
            setState(n, kStatePreOperational, now);
            break;
        case kNmtResetNode:
            // Reset before boot, because boot takes the heartbeat time from the dictionary.
            resetObjects(n, false);
            boot(me, n, now);
            break;
        case kNmtResetCommunication:
            resetObjects(n, true);
            boot(me, n, now);
            break;
        default:
            break;
    }
}

// ---- SDO server -----------------------------------------------------------------

void sdoSend(SimCoSim* me, Node* n, const std::uint8_t* bytes, std::uint64_t now) {
    // bytes must hold 8 bytes; SDO frames have that length whatever they carry.
    SimCanFrame f = makeFrame(kCobSdoResponse + n->id, 8, bytes);
    if (n->sdoDelayMs == 0) {
        sendNow(me, n, f);
    } else {
        // Only the frame waits; the transfer state has moved on as if it were sent. nodeTick sends
        // queued frames that are due in the order they were queued, so the segments of a block
        // stay in sequence.
        n->delayed.push_back({now + n->sdoDelayMs, f});
    }
}

// An abort of 0 means success and prints the data, at most 32 bytes of them: "sdo node 5 write
// 0x1017:00 expedited 2 bytes: F4 01 ok". It reads the transfer, so it has to be called before the
// transfer is reset.
void logAccess(SimCoSim* me, Node* n, const SdoTransfer& t, std::uint32_t abort, const std::string& why = "") {
    std::ostringstream os;
    os << "sdo node " << static_cast<int>(n->id) << ' ' << (t.download ? "write " : "read ")
       << objectName(t.index, t.sub) << ' ' << t.mode;
    if (abort == 0) {
        os << ' ' << t.data.size() << " bytes";
        if (!t.data.empty()) {
            os << ':';
            std::size_t shown = std::min<std::size_t>(t.data.size(), 32);
            for (std::size_t i = 0; i < shown; ++i) {
                char b[4];
                std::snprintf(b, sizeof b, " %02X", t.data[i]);
                os << b;
            }
            if (shown < t.data.size()) os << " ...";
        }
        os << " ok";
    } else {
        os << " abort " << hex(abort, 8);
        if (!why.empty()) os << " (" << why << ')';
    }
    writeLog(me, os.str());
}

// Sends the abort frame and nothing more: no log line and no change to an open transfer. That
// makes it fit for refusing a request that opened none.
void sdoAbort(SimCoSim* me, Node* n, std::uint16_t index, std::uint8_t sub, std::uint32_t code, std::uint64_t now) {
    std::uint8_t b[8] = {0x80};
    put16(b + 1, index);
    b[3] = sub;
    put32(b + 4, code);
    sdoSend(me, n, b, now);
}

// Ends the transfer in progress with an abort frame and a log line.
void abortTransfer(SimCoSim* me, Node* n, std::uint32_t code, std::uint64_t now, const std::string& why = "") {
    // The reset comes last because the frame and the log line take object and data from the
    // transfer. Callers return straight after this call, since their reference now shows an idle
    // transfer.
    SdoTransfer& t = n->sdo;
    sdoAbort(me, n, t.index, t.sub, code, now);
    logAccess(me, n, t, code, why);
    t = SdoTransfer{};
}

// Can the object be read? 0 yes, else the abort code.
std::uint32_t checkRead(Node* n, std::uint16_t index, std::uint8_t sub, SimCoObject** out) {
    // *out is set only when the result is 0, so a caller must look at the code before using the
    // pointer. The same holds for checkWritable.
    SimCoObject* o = findObject(n, index, sub);
    if (o == nullptr) return indexExists(n, index) ? kAbortNoSub : kAbortNoObject;
    if ((o->access & kSimCoRead) == 0) return kAbortWriteOnly;
    *out = o;
    return 0;
}

// Can the object be written? 0 yes, else the abort code.
std::uint32_t checkWritable(Node* n, std::uint16_t index, std::uint8_t sub, SimCoObject** out) {
    SimCoObject* o = findObject(n, index, sub);
    if (o == nullptr) return indexExists(n, index) ? kAbortNoSub : kAbortNoObject;
    // The const bit wins over the write bit.
    if ((o->access & kSimCoWrite) == 0 || (o->access & kSimCoConst) != 0) return kAbortReadOnly;
    *out = o;
    return 0;
}

// The size rule of a download of size bytes: 0 fine, else the abort code.
std::uint32_t checkSize(const SimCoObject* o, std::size_t size) {
    // A type with a fixed size must be met exactly: one byte for an UNSIGNED16 is too short, three
    // are too long. Strings and domains may have any length up to the limit, 0 included.
    std::size_t typeSize = simCoTypeSize(o->type);
    if (typeSize == 0) return size > kSimCoMaxValueSize ? kAbortMemory : 0;
    if (size > typeSize) return kAbortLengthHigh;
    if (size < typeSize) return kAbortLengthLow;
    return 0;
}

// ---- boot loaders ----
//
// A sub-component j has a boot loader when the node has 0x1F51 sub j. Stop
// (0) enters it and sets bit 31 of 0x5F60 sub j, erase (3) empties the
// image file, program data to 0x1F50 sub j are appended to it, start (2)
// leaves the boot loader and clears the bit. The image of node N, sub j is
// the board file /sim/canopen/nodeN_j.image.

std::string imagePath(const Node* n, std::uint8_t sub) {
    return simBoardPath("/sim/canopen/node" + std::to_string(n->id) + "_" + std::to_string(sub) + ".image");
}

void setBootLoaderBit(Node* n, std::uint8_t sub, bool on) {
    SimCoObject* status = findObject(n, kObjComponentStatus, sub);
    // A node without a 4-byte status object still has its boot loaders; the state is just not
    // visible there.
    if (status == nullptr || status->value.size() != 4) return;
    setBit(status->value.data(), 31, on);
}

// The boot loader's part of a write: 0 go on, else the abort code.
std::uint32_t bootLoaderWrite(Node* n, std::uint16_t index, std::uint8_t sub, const std::vector<std::uint8_t>& data) {
    // Writes that do not concern a boot loader pass with 0 and are stored like others. Sub-index 0
    // holds the count in these objects and addresses no component.
    if (sub == 0 || (index != kObjProgramControl && index != kObjProgramData) ||
        findObject(n, kObjProgramControl, sub) == nullptr) {
        return 0;
    }
    BootLoader& loader = n->loaders[sub];
    if (index == kObjProgramData) {
        // Data need a boot loader that was entered and then erased; otherwise they would be
        // appended to the image of an earlier download.
        if (!loader.active || !loader.erased) return kAbortDeviceState;
        // One SDO download is one piece of the image, so a client can deliver it in several
        // downloads. Their order is the order in the file.
        std::ofstream image(imagePath(n, sub), std::ios::binary | std::ios::app);
        image.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        return image ? 0 : kAbortHardware;
    }
    // An empty write becomes 0xFF, which matches none of the commands below, so data[0] is not
    // read from an empty vector.
    const std::uint8_t command = data.empty() ? 0xFF : data[0];
    // In kRefuse a stop falls through to the 0 at the end: the client gets a good answer, but the
    // status bit stays clear. In kStay a start is taken the same way and the bit stays set.
    if (command == kProgramStop && n->bootMode != BootMode::kRefuse) {
        loader.active = true;
        loader.erased = false;
        setBootLoaderBit(n, sub, true);
    } else if (command == kProgramErase) {
        if (!loader.active) return kAbortDeviceState;
        // A failure to make the directory is not looked at here, because opening the file then
        // fails too and reports it.
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(imagePath(n, sub)).parent_path(), ignored);
        std::ofstream image(imagePath(n, sub), std::ios::binary | std::ios::trunc);
        if (!image) return kAbortHardware;
        loader.erased = true;
    } else if (command == kProgramStart && loader.active && n->bootMode != BootMode::kStay) {
        loader.active = false;
        setBootLoaderBit(n, sub, false);
    }
    return 0;
}

// Writes a whole downloaded value: 0 done, else the abort code.
std::uint32_t finishDownload(Node* n, std::uint16_t index, std::uint8_t sub,
                             const std::vector<std::uint8_t>& data, std::uint64_t now) {
    // The common end of expedited, segmented and block downloads. The checks run from general to
    // special and the first refusal is the answer; nothing is stored unless all of them pass.
    SimCoObject* o = nullptr;
    std::uint32_t bad = checkWritable(n, index, sub, &o);
    if (bad == 0) bad = checkSize(o, data.size());
    // Reading data[0] relies on the size check before it, which has refused an empty value for a
    // boolean.
    if (bad == 0 && o->type == kSimCoBoolean && data[0] > 1) bad = kAbortRange;
    if (bad == 0) bad = checkPdoWrite(n, o, data);
    // Has to be the last check, because it already acts: it changes the boot loader or writes to
    // the image file. A refusal after it would leave that done while the client is told the write
    // failed.
    if (bad == 0) bad = bootLoaderWrite(n, index, sub, data);
    if (bad != 0) return bad;
    storeValue(n, o, data, now);
    return 0;
}

// An expedited write is finished here in one frame. Any other opens a segmented transfer, and its
// object is checked already now so that the client does not send a long value in vain.
void initiateDownload(SimCoSim* me, Node* n, const std::uint8_t* d, std::uint64_t now) {
    SdoTransfer& t = n->sdo;
    t = SdoTransfer{};
    t.download = true;
    t.index = get16(d + 1);
    t.sub = d[3];
    t.lastActivity = now;
    bool expedited = (d[0] & 0x02) != 0;
    bool sized = (d[0] & 0x01) != 0;
    SimCoObject* o = nullptr;
    std::uint32_t bad = checkWritable(n, t.index, t.sub, &o);
    if (expedited) {
        t.mode = "expedited";
        std::size_t size = 4;
        if (sized) {
            // Bits 2 and 3 count the unused bytes: 0x2B has 2 there, so 4 - 2 = 2 data bytes.
            size = 4 - ((d[0] >> 2) & 0x03);
        } else if (bad == 0) {
            // Without an indicated size the type decides how many of the 4 bytes count. A type
            // longer than 4 bytes cannot come this way, and a string or domain takes all four.
            std::size_t typeSize = simCoTypeSize(o->type);
            if (typeSize > 4) bad = kAbortLength;
            else if (typeSize != 0) size = typeSize;
        }
        t.data.assign(d + 4, d + 4 + size);
        if (bad == 0) bad = finishDownload(n, t.index, t.sub, t.data, now);
        if (bad != 0) {
            abortTransfer(me, n, bad, now);
            return;
        }
        std::uint8_t b[8] = {0x60};
        put16(b + 1, t.index);
        b[3] = t.sub;
        sdoSend(me, n, b, now);
        logAccess(me, n, t, 0);
        t = SdoTransfer{};
        return;
    }
    t.mode = "segmented";
    t.sized = sized;
    t.expected = sized ? get32(d + 4) : 0;
    // Refuses a wrong announced size before any data flow. The size that really arrived is checked
    // again at the end.
    if (bad == 0 && sized) bad = checkSize(o, t.expected);
    if (bad != 0) {
        abortTransfer(me, n, bad, now);
        return;
    }
    // No object pointer is kept for the segments; finishDownload looks the object up again.
    t.phase = SdoPhase::kDownloadSegments;
    std::uint8_t b[8] = {0x60};
    put16(b + 1, t.index);
    b[3] = t.sub;
    sdoSend(me, n, b, now);
}

// Adds up to 7 bytes to the value. The object keeps its old value until the last segment, so an
// aborted download changes nothing.
void downloadSegment(SimCoSim* me, Node* n, const std::uint8_t* d, std::uint64_t now) {
    SdoTransfer& t = n->sdo;
    bool toggle = (d[0] & 0x10) != 0;
    // A toggle bit that did not change means a repeated or lost segment, and adding its bytes
    // would spoil the value.
    if (toggle != t.toggle) {
        abortTransfer(me, n, kAbortToggle, now);
        return;
    }
    // Bits 1 to 3 count the unused bytes: 0x09 has 4 there, so 3 bytes are data, and its bit 0
    // marks the last segment.
    std::size_t used = 7 - ((d[0] >> 1) & 0x07);
    // Holds for downloads without an announced size too, so the collected data cannot grow without
    // end.
    if (t.data.size() + used > kSimCoMaxValueSize) {
        abortTransfer(me, n, kAbortMemory, now);
        return;
    }
    t.data.insert(t.data.end(), d + 1, d + 1 + used);
    bool last = (d[0] & 0x01) != 0;
    if (last) {
        std::uint32_t bad = t.sized && t.data.size() != t.expected ? kAbortLength : 0;
        // The value is stored before the last segment is confirmed. A client that gets the
        // confirmation can rely on the new value, and one that does not gets the abort code in its
        // place.
        if (bad == 0) bad = finishDownload(n, t.index, t.sub, t.data, now);
        if (bad != 0) {
            abortTransfer(me, n, bad, now);
            return;
        }
    }
    // The answer repeats the toggle bit of the segment just received; the bit flips only after
    // that.
    std::uint8_t b[8] = {static_cast<std::uint8_t>(0x20 | (t.toggle ? 0x10 : 0))};
    sdoSend(me, n, b, now);
    t.toggle = !t.toggle;
    t.lastActivity = now;
    if (last) {
        logAccess(me, n, t, 0);
        t = SdoTransfer{};
    }
}

// The log records of a logging node: the count restarts them, each record
// upload takes the next one, newest first (SimDspLogging.h).
void loggingUpload(Node* n, std::uint16_t index, std::uint8_t sub, std::vector<std::uint8_t>* data) {
    if (!n->logging || index != kSimDspLogRecordObject) return;
    // Reading the count starts a new pass, and the client still gets the count itself, as data is
    // left alone.
    if (sub == kSimDspLogCountSub) {
        n->logCursor = 0;
        return;
    }
    if (sub != kSimDspLogRecordSub) return;
    const auto count = static_cast<std::uint32_t>(simCoGetUnsigned(n->dict, kSimDspLogRecordObject, kSimDspLogCountSub));
    // No records: the upload is empty, and the division by count below is avoided.
    if (count == 0) {
        data->clear();
        return;
    }
    const auto code = static_cast<std::uint32_t>(simCoGetUnsigned(n->dict, kSimDspLogCycleTimeObject, 0));
    // Successive uploads walk backwards and begin again at the end: with 3 records they give
    // record 2, 1, 0 and then 2 once more.
    const std::uint32_t k = n->logCursor++ % count;
    // The time is taken once per pass and kept, so all the stamps of a pass refer to the same
    // newest sample however long the uploads take.
    if (k == 0) {  // the newest record: the records end now
        n->logNewestUs = simDspLogSinceSyncUs(n->logOriginUs);
    }
    const int record = static_cast<int>(count - 1 - k);
    *data = simDspLogRecord(n->id, code, record,
                            simDspLogRecordStampUs(code, record, static_cast<int>(count), n->logNewestUs));
}

// Answers an upload request with an expedited or a segmented initiate.
void answerUpload(SimCoSim* me, Node* n, std::uint64_t now) {
    // Expects index, sub and data to be filled in. Both the normal upload and a block upload that
    // falls back for a small value end here.
    SdoTransfer& t = n->sdo;
    std::uint8_t b[8] = {0};
    put16(b + 1, t.index);
    b[3] = t.sub;
    // An empty value has to go segmented, because the two length bits of an expedited answer can
    // express 1 to 4 bytes but not 0.
    if (!t.data.empty() && t.data.size() <= 4) {
        t.mode = "expedited";
        // The unused bytes go into bits 2 and 3: a value of 2 bytes gives 0x43 | 2 << 2 = 0x4B.
        b[0] = static_cast<std::uint8_t>(0x43 | ((4 - t.data.size()) << 2));
        std::copy(t.data.begin(), t.data.end(), b + 4);
        sdoSend(me, n, b, now);
        logAccess(me, n, t, 0);
        t = SdoTransfer{};
        return;
    }
    t.mode = "segmented";
    // 0x41 announces a segmented upload with its full size in the last four bytes. The data follow
    // as the client asks for them.
    b[0] = 0x41;
    put32(b + 4, static_cast<std::uint32_t>(t.data.size()));
    t.phase = SdoPhase::kUploadSegments;
    t.lastActivity = now;
    sdoSend(me, n, b, now);
}

void initiateUpload(SimCoSim* me, Node* n, const std::uint8_t* d, std::uint64_t now) {
    SdoTransfer& t = n->sdo;
    t = SdoTransfer{};
    t.index = get16(d + 1);
    t.sub = d[3];
    // Shown in the log when the object cannot be read; answerUpload puts the real mode in its
    // place.
    t.mode = "initiate";
    SimCoObject* o = nullptr;
    std::uint32_t bad = checkRead(n, t.index, t.sub, &o);
    if (bad != 0) {
        abortTransfer(me, n, bad, now);
        return;
    }
    t.data = o->value;
    // For a log record this replaces the copied value, which is empty, with the next record; for
    // other objects the copy stays.
    loggingUpload(n, t.index, t.sub, &t.data);
    answerUpload(me, n, now);
}

// Answers one request with the next 7 bytes at most. The protocol has no confirmation of the last
// segment, so the transfer is closed as soon as that one is sent.
void uploadSegment(SimCoSim* me, Node* n, const std::uint8_t* d, std::uint64_t now) {
    SdoTransfer& t = n->sdo;
    bool toggle = (d[0] & 0x10) != 0;
    if (toggle != t.toggle) {
        abortTransfer(me, n, kAbortToggle, now);
        return;
    }
    std::size_t used = std::min<std::size_t>(7, t.data.size() - t.pos);
    // Also true for an empty value, which gets one segment with no data, first byte 0x0F.
    bool last = t.pos + used == t.data.size();
    std::uint8_t b[8] = {0};
    // Ten bytes go as 0x00 with 7 data bytes, then as 0x10 | 4 << 1 | 1 = 0x19 with the other 3.
    b[0] = static_cast<std::uint8_t>((t.toggle ? 0x10 : 0) | ((7 - used) << 1) | (last ? 1 : 0));
    std::copy(t.data.begin() + static_cast<std::ptrdiff_t>(t.pos),
              t.data.begin() + static_cast<std::ptrdiff_t>(t.pos + used), b + 1);
    sdoSend(me, n, b, now);
    t.pos += used;
    t.toggle = !t.toggle;
    t.lastActivity = now;
    if (last) {
        logAccess(me, n, t, 0);
        t = SdoTransfer{};
    }
}

// ---- block download ----

void blockDownloadInitiate(SimCoSim* me, Node* n, const std::uint8_t* d, std::uint64_t now) {
    SdoTransfer& t = n->sdo;
    t = SdoTransfer{};
    t.download = true;
    t.mode = "block";
    t.index = get16(d + 1);
    t.sub = d[3];
    t.lastActivity = now;
    // Tested after index and sub are filled in, so that the abort frame and the log name the
    // object.
    if (!n->blockAllowed) {
        abortTransfer(me, n, kAbortCommand, now, "block transfer refused");
        return;
    }
    // Bit 2 says that the client can do the CRC, bit 1 that bytes 4 to 7 hold the size. The answer
    // returns the CRC bit, so both sides agree on whether the end request is checked.
    t.crc = (d[0] & 0x04) != 0;
    t.sized = (d[0] & 0x02) != 0;
    t.expected = t.sized ? get32(d + 4) : 0;
    SimCoObject* o = nullptr;
    std::uint32_t bad = checkWritable(n, t.index, t.sub, &o);
    if (bad == 0 && t.sized) bad = checkSize(o, t.expected);
    if (bad != 0) {
        abortTransfer(me, n, bad, now);
        return;
    }
    t.phase = SdoPhase::kBlockDownload;
    t.blockSize = kSimCoBlockSize;
    t.lastSeq = 0;
    std::uint8_t b[8] = {static_cast<std::uint8_t>(0xA0 | (t.crc ? 0x04 : 0))};
    put16(b + 1, t.index);
    b[3] = t.sub;
    b[4] = t.blockSize;
    sdoSend(me, n, b, now);
}

void blockDownloadSegment(SimCoSim* me, Node* n, const std::uint8_t* d, std::uint64_t now) {
    SdoTransfer& t = n->sdo;
    // The low 7 bits are the sequence number within the sub-block, 1 to 127, and bit 7 marks the
    // last segment of the value.
    std::uint8_t seq = d[0] & 0x7F;
    bool last = (d[0] & 0x80) != 0;
    if (seq == 0) {
        // 0x80 is an abort; any other frame with sequence 0 is out of protocol.
        if (d[0] == 0x80) {
            logAccess(me, n, t, get32(d + 4), "aborted by the client");
            t = SdoTransfer{};
        } else {
            abortTransfer(me, n, kAbortSequence, now);
        }
        return;
    }
    t.lastActivity = now;
    // Only the next segment in order is taken. After a gap the rest of the sub-block is passed
    // over, and the confirmation with lastSeq tells the client where to go on: if 1, 2 and 4
    // arrive, 2 is confirmed and the client repeats from its third segment.
    if (seq == t.lastSeq + 1) {
        // The limit leaves room for one more segment, because the unused bytes of the last one are
        // still counted here. finishDownload checks the exact size once they are cut off.
        if (t.data.size() >= kSimCoMaxValueSize + 7) {
            abortTransfer(me, n, kAbortMemory, now);
            return;
        }
        // Seven bytes are taken even from the last segment; how many of them count is known only
        // from the end request.
        t.data.insert(t.data.end(), d + 1, d + 8);
        t.lastSeq = seq;
        // Noted only if the segment was taken. A last segment behind a gap leaves this unset, and
        // the transfer waits for the repetition.
        if (last) t.lastSegment = true;
    }
    // A sub-block ends with its highest sequence number or with the last segment. That is the
    // moment to answer; the segments before it get no answer.
    if (seq >= t.blockSize || last) {
        std::uint8_t b[8] = {0xA2, t.lastSeq, t.blockSize};
        sdoSend(me, n, b, now);
        // The next sub-block, new or repeated, is numbered from 1 again.
        t.lastSeq = 0;
        if (t.lastSegment) t.phase = SdoPhase::kBlockDownloadEnd;
    }
}

void blockDownloadEnd(SimCoSim* me, Node* n, const std::uint8_t* d, std::uint64_t now) {
    SdoTransfer& t = n->sdo;
    // Checks the command and subcommand bits and leaves out bits 2 to 4, which hold the count of
    // unused bytes.
    if ((d[0] & 0xE3) != 0xC1) {
        abortTransfer(me, n, kAbortCommand, now);
        return;
    }
    std::size_t unused = (d[0] >> 2) & 0x07;
    if (unused > t.data.size()) unused = t.data.size();
    // With 0xD1 the count is 4, so 3 bytes of the last segment stay. The cut comes first because
    // CRC, size check and object all concern the value without the filling.
    t.data.resize(t.data.size() - unused);
    if (t.crc && crc16Block(0, t.data.data(), t.data.size()) != get16(d + 1)) {
        abortTransfer(me, n, kAbortCrc, now);
        return;
    }
    // An announced size has to match in the end, even if the object's type would accept another
    // length.
    std::uint32_t bad = t.sized && t.data.size() != t.expected ? kAbortLength : 0;
    if (bad == 0) bad = finishDownload(n, t.index, t.sub, t.data, now);
    if (bad != 0) {
        abortTransfer(me, n, bad, now);
        return;
    }
    std::uint8_t b[8] = {0xA1};
    sdoSend(me, n, b, now);
    logAccess(me, n, t, 0);
    t = SdoTransfer{};
}

// ---- block upload ----

void blockUploadSendBlock(SimCoSim* me, Node* n, std::uint64_t now) {
    SdoTransfer& t = n->sdo;
    // The position is remembered and pos itself left alone until the client confirms, so a
    // sub-block can be sent again in part or in whole.
    t.blockStart = t.pos;
    t.blockSegments = 0;
    t.blockHasLast = false;
    std::size_t at = t.pos;
    // Sends the whole sub-block in one go without waiting. A value of 20 bytes with a block size
    // of 2 goes as segments 1 and 2, and after the confirmation as 0x81 with the last 6 bytes.
    for (std::uint8_t seq = 1; seq <= t.blockSize; ++seq) {
        std::size_t used = std::min<std::size_t>(7, t.data.size() - at);
        bool last = at + used == t.data.size();
        std::uint8_t b[8] = {static_cast<std::uint8_t>((last ? 0x80 : 0) | seq)};
        std::copy(t.data.begin() + static_cast<std::ptrdiff_t>(at),
                  t.data.begin() + static_cast<std::ptrdiff_t>(at + used), b + 1);
        sdoSend(me, n, b, now);
        at += used;
        t.blockSegments = seq;
        if (last) {
            // The end frame has to say how many bytes of the last segment were filling, so the
            // count is kept until then.
            t.lastUsed = static_cast<std::uint8_t>(used);
            t.blockHasLast = true;
            break;
        }
    }
    t.phase = SdoPhase::kBlockUpload;
    t.lastActivity = now;
}

void blockUploadInitiate(SimCoSim* me, Node* n, const std::uint8_t* d, std::uint64_t now) {
    SdoTransfer& t = n->sdo;
    t = SdoTransfer{};
    t.mode = "block";
    t.index = get16(d + 1);
    t.sub = d[3];
    t.lastActivity = now;
    // Refused in the same way as a block download, to let a client's fallback to segmented
    // transfers be tried.
    if (!n->blockAllowed) {
        abortTransfer(me, n, kAbortCommand, now, "block transfer refused");
        return;
    }
    if ((d[0] & 0x03) != 0) {
        abortTransfer(me, n, kAbortCommand, now);
        return;
    }
    t.crc = (d[0] & 0x04) != 0;
    t.blockSize = d[4];
    std::uint8_t threshold = d[5];
    // A sequence number has 7 bits and starts at 1, so a sub-block has 1 to 127 segments.
    if (t.blockSize == 0 || t.blockSize > 127) {
        abortTransfer(me, n, kAbortBlockSize, now);
        return;
    }
    SimCoObject* o = nullptr;
    std::uint32_t bad = checkRead(n, t.index, t.sub, &o);
    if (bad != 0) {
        abortTransfer(me, n, bad, now);
        return;
    }
    t.data = o->value;
    // Called once, before the choice of protocol below, so that one upload takes one log record
    // whichever way it is answered.
    loggingUpload(n, t.index, t.sub, &t.data);
    // The client names the size up to which it prefers a normal upload; 0 means that it does not
    // want the switch.
    if (threshold != 0 && t.data.size() <= threshold) {
        answerUpload(me, n, now);  // protocol switch: the value is small
        return;
    }
    // Announces the size and, if the client asked for it, the CRC. No data go out before the
    // client's start request.
    std::uint8_t b[8] = {static_cast<std::uint8_t>(0xC2 | (t.crc ? 0x04 : 0))};
    put16(b + 1, t.index);
    b[3] = t.sub;
    put32(b + 4, static_cast<std::uint32_t>(t.data.size()));
    t.phase = SdoPhase::kBlockUploadStart;
    sdoSend(me, n, b, now);
}

void blockUploadRequest(SimCoSim* me, Node* n, const std::uint8_t* d, std::uint64_t now) {
    // Handles the client's side of a block upload by phase: the start request, the confirmation of
    // a sub-block and the final end. Anything that does not fit the phase aborts the transfer.
    SdoTransfer& t = n->sdo;
    std::uint8_t cs = d[0] & 0x03;
    if (t.phase == SdoPhase::kBlockUploadStart) {
        if (d[0] != 0xA3) {
            abortTransfer(me, n, kAbortCommand, now);
            return;
        }
        blockUploadSendBlock(me, n, now);
        return;
    }
    if (t.phase == SdoPhase::kBlockUpload) {
        if (cs != 2) {
            abortTransfer(me, n, kAbortCommand, now);
            return;
        }
        std::uint8_t ack = d[1];
        std::uint8_t nextSize = d[2];
        if (nextSize == 0 || nextSize > 127) {
            abortTransfer(me, n, kAbortBlockSize, now);
            return;
        }
        // The client cannot have received more segments than were sent.
        if (ack > t.blockSegments) {
            abortTransfer(me, n, kAbortSequence, now);
            return;
        }
        // A confirmation below the number sent moves back to the first segment missing: from byte
        // 14 with 2 confirmed, sending goes on at 28. If the short last segment is confirmed, pos
        // may lie beyond the data; it is not used again, as the branch below then ends the
        // transfer.
        t.pos = t.blockStart + static_cast<std::size_t>(ack) * 7;
        t.blockSize = nextSize;
        t.lastActivity = now;
        if (ack == t.blockSegments && t.blockHasLast) {
            // The end frame carries the count of unused bytes, so a last segment with 6 data bytes
            // gives 0xC1 | 1 << 2 = 0xC5. The CRC covers the whole value and not just the last
            // sub-block.
            std::uint8_t b[8] = {static_cast<std::uint8_t>(0xC1 | ((7 - t.lastUsed) << 2))};
            put16(b + 1, t.crc ? crc16Block(0, t.data.data(), t.data.size()) : 0);
            sdoSend(me, n, b, now);
            t.phase = SdoPhase::kBlockUploadEnd;
            return;
        }
        blockUploadSendBlock(me, n, now);
        return;
    }
    if (t.phase == SdoPhase::kBlockUploadEnd) {
        if (d[0] != 0xA1) {
            abortTransfer(me, n, kAbortCommand, now);
            return;
        }
        logAccess(me, n, t, 0);
        t = SdoTransfer{};
        return;
    }
    abortTransfer(me, n, kAbortCommand, now);
}

void sdoRequest(SimCoSim* me, Node* n, const SimCanFrame& f, std::uint64_t now) {
    // SDO works in these two states; in others a request gets no answer, not even an abort.
    if (n->state != kStatePreOperational && n->state != kStateOperational) return;
    if (f.dlc != 8 || (f.id & kSimCanRtrFlag) != 0) {
        // SDO frames carry 8 bytes; anything else is no request.
        writeLog(me, "sdo node " + std::to_string(n->id) + " ignored a " +
                         ((f.id & kSimCanRtrFlag) != 0 ? std::string("remote frame") : std::to_string(f.dlc) + "-byte frame"));
        return;
    }
    const std::uint8_t* d = f.data;
    SdoTransfer& t = n->sdo;
    // Has to come before the command is decoded: segment 0x21 of a block download would otherwise
    // look like the start of a new download.
    if (t.phase == SdoPhase::kBlockDownload) {
        blockDownloadSegment(me, n, d, now);
        return;
    }
    // The client's command sits in the top three bits.
    std::uint8_t ccs = d[0] >> 5;
    if (ccs == 4) {  // abort from the client
        // An abort gets no answer, and without an open transfer it has no effect.
        if (t.phase != SdoPhase::kIdle) {
            logAccess(me, n, t, get32(d + 4), "aborted by the client");
            t = SdoTransfer{};
        }
        return;
    }
    // In an open transfer the command that continues it goes to its handler. Everything else falls
    // out of the switch and is judged below as an error or as a new request.
    switch (t.phase) {
        case SdoPhase::kDownloadSegments:
            if (ccs == 0) {
                downloadSegment(me, n, d, now);
                return;
            }
            break;
        case SdoPhase::kUploadSegments:
            if (ccs == 3) {
                uploadSegment(me, n, d, now);
                return;
            }
            break;
        case SdoPhase::kBlockDownloadEnd:
            if (ccs == 6) {
                blockDownloadEnd(me, n, d, now);
                return;
            }
            break;
        case SdoPhase::kBlockUploadStart:
        case SdoPhase::kBlockUpload:
        case SdoPhase::kBlockUploadEnd:
            if (ccs == 5) {
                blockUploadRequest(me, n, d, now);
                return;
            }
            break;
        default:
            break;
    }
    // These commands cannot begin a transfer, so they are a fault of the open one. The four
    // excepted can begin one and take its place.
    if (t.phase != SdoPhase::kIdle && ccs != 1 && ccs != 2 && ccs != 5 && ccs != 6) {
        abortTransfer(me, n, kAbortCommand, now);
        return;
    }
    if (t.phase != SdoPhase::kIdle) {
        // A new request ends the transfer that was still open.
        logAccess(me, n, t, kAbortCommand, "replaced by a new request");
        t = SdoTransfer{};
    }
    switch (ccs) {
        case 1:
            initiateDownload(me, n, d, now);
            break;
        case 2:
            initiateUpload(me, n, d, now);
            break;
        case 5:
            // Low bits of 0 mean an initiate. Other values continue a block upload, and none is
            // open at this point, so they are refused without a log line.
            if ((d[0] & 0x03) == 0) blockUploadInitiate(me, n, d, now);
            else sdoAbort(me, n, get16(d + 1), d[3], kAbortCommand, now);
            break;
        case 6:
            if ((d[0] & 0x01) == 0) blockDownloadInitiate(me, n, d, now);
            else sdoAbort(me, n, get16(d + 1), d[3], kAbortCommand, now);
            break;
        default:
            sdoAbort(me, n, get16(d + 1), d[3], kAbortCommand, now);
            break;
    }
}

// ---- EMCY, PDOs, SYNC ------------------------------------------------------------

std::string sendEmergency(SimCoSim* me, Node* n, std::uint16_t code, std::uint8_t reg, const std::uint8_t* extra) {
    // The error register and the error history change even when the frame cannot be sent. The
    // result is empty after sending, otherwise the reason why nothing was sent.
    if (SimCoObject* o = findObject(n, kObjErrorRegister, 0)) {
        if (!o->value.empty()) o->value[0] = reg;
    }
    // Code 0 reports that an error has gone and is not an entry of its own.
    if (code != 0 && indexExists(n, kObjErrorField)) {
        // Newest first in sub-index 1; sub-index 0 counts the entries.
        std::uint8_t capacity = 0;
        while (findObject(n, kObjErrorField, static_cast<std::uint8_t>(capacity + 1)) != nullptr && capacity < 254) ++capacity;
        if (capacity > 0) {
            // Starts at the oldest entry, so that a value is copied on before it is overwritten;
            // with a full list the oldest one drops out.
            for (std::uint8_t s = capacity; s > 1; --s) {
                findObject(n, kObjErrorField, s)->value = findObject(n, kObjErrorField, static_cast<std::uint8_t>(s - 1))->value;
            }
            SimCoObject* first = findObject(n, kObjErrorField, 1);
            // The entry takes the width of its type, or 4 bytes if that has no fixed size: 0x8210
            // is kept as 10 82 00 00.
            first->value = little(static_cast<std::uint32_t>(code), simCoTypeSize(first->type) ? simCoTypeSize(first->type) : 4);
            if (SimCoObject* count = findObject(n, kObjErrorField, 0)) {
                std::uint64_t c = simCoGetUnsigned(n->dict, kObjErrorField, 0, 0);
                // The count stops at the number of sub-indices the dictionary has for entries.
                if (c < capacity) count->value = little(c + 1, count->value.size());
            }
        }
    }
    if (n->state != kStatePreOperational && n->state != kStateOperational) return "not sent: the node is not pre-operational or operational";
    std::uint32_t cob = unsignedOf(n, kObjEmcyCobId, 0, kCobInvalid);
    if ((cob & kCobInvalid) != 0) return "not sent: the emergency COB-ID is disabled";
    std::uint8_t b[8] = {0};
    put16(b, code);
    b[2] = reg;
    // Bytes 0 and 1 hold the code, byte 2 the error register and bytes 3 to 7 the extra data, so
    // extra must have 5 bytes.
    for (int i = 0; i < 5; ++i) b[3 + i] = extra[i];
    sendNow(me, n, makeFrame(cob, 8, b));
    return "";
}

// Unpacks a frame into the objects, the reverse of buildTpdo. data must have 8 bytes, and
// receiveRpdo has made sure that the mapped bits fit the frame.
void applyRpdo(Node* n, int pdo, const std::uint8_t* data, std::uint64_t now) {
    std::size_t bit = 0;
    for (const MapEntry& e : pdoMapping(n, false, pdo)) {
        // Skipped entries still move the bit position on; otherwise the entries after them would
        // read the wrong bits.
        if (isDummy(e.index)) {
            bit += e.bits;
            continue;
        }
        SimCoObject* o = findObject(n, e.index, e.sub);
        if (o == nullptr) {
            bit += e.bits;
            continue;
        }
        // Works on a copy, so that storeValue can compare old and new. Bits that the mapping does
        // not cover keep their value: 8 mapped bits change the low byte of an UNSIGNED16 and leave
        // the high one.
        std::vector<std::uint8_t> v = o->value;
        // A string or domain takes the length of its mapping, 24 bits making 3 bytes.
        if (simCoTypeSize(o->type) == 0) v.resize((e.bits + 7) / 8);
        for (std::size_t b = 0; b < e.bits; ++b, ++bit) {
            bool on = (data[bit / 8] >> (bit % 8) & 1) != 0;
            if (b / 8 < v.size()) setBit(v.data(), b, on);
        }
        storeValue(n, o, v, now);
    }
}

void receiveRpdo(SimCoSim* me, Node* n, int pdo, const SimCanFrame& f, std::uint64_t now) {
    std::size_t bits = mappedBits(pdoMapping(n, false, pdo));
    std::size_t length = std::min<std::size_t>(f.dlc, 8);  // a length code above 8 still means 8 bytes
    // A frame too short for its mapping is not used in part: the objects stay as they are and an
    // emergency goes out. A longer frame is fine, its surplus being ignored.
    if (length * 8 < bits) {
        std::uint8_t extra[5] = {0};
        // Adds bit 4 to the error register and keeps the bits already set there.
        sendEmergency(me, n, kEmcyPdoLength, static_cast<std::uint8_t>(unsignedOf(n, kObjErrorRegister, 0, 0) | 0x10), extra);
        return;
    }
    std::uint8_t type = pdoType(n, false, pdo);
    // Types 0 to 240 take effect with the next SYNC. A second frame before that SYNC replaces the
    // first, so the latest data count.
    if (type <= 240) {
        n->rpdoLatched[pdo] = std::vector<std::uint8_t>(f.data, f.data + 8);
        return;
    }
    applyRpdo(n, pdo, f.data, now);
}

void receiveSync(SimCoSim* me, Node* n, std::uint64_t now) {
    if (n->state != kStateOperational) return;
    // The latch is emptied before the data are applied, so that they are used for this SYNC alone.
    // The clear is needed because a map that was moved from has no defined content.
    auto latched = std::move(n->rpdoLatched);
    n->rpdoLatched.clear();
    // Received data are applied first, so a transmit PDO sent at this same SYNC already carries
    // them, and a type 0 PDO sees the change.
    for (auto& kv : latched) applyRpdo(n, kv.first, kv.second.data(), now);
    for (int pdo : validPdos(n, true)) {
        std::uint8_t type = pdoType(n, true, pdo);
        TpdoState& t = n->tpdo[pdo];
        if (type == 0) {
            if (t.changed) {
                t.changed = false;
                sendTpdoNow(me, n, pdo, now);
            }
        } else if (type <= 240) {
            // Type n sends at every nth SYNC: with type 3 the counter runs 1, 2, 3, and the third
            // one sends.
            if (++t.syncCount >= type) {
                t.syncCount = 0;
                sendTpdoNow(me, n, pdo, now);
            }
        } else if (type == 252) {
            // Takes the sample and sends nothing; remoteRequestTpdo delivers it later. Type 253
            // needs nothing here, since it is read fresh at the request.
            t.sampledLength = buildTpdo(n, pdo, t.sampled);
            t.hasSample = true;
        }
    }
}

void remoteRequestTpdo(SimCoSim* me, Node* n, int pdo, std::uint64_t now) {
    if (n->state != kStateOperational) return;
    // Bit 30 of the COB-ID forbids remote requests, and such a request is left unanswered.
    if ((pdoCob(n, true, pdo) & kCobNoRtr) != 0) return;
    TpdoState& t = n->tpdo[pdo];
    if (pdoType(n, true, pdo) == 252) {
        // Before the first SYNC there is no sample, and then the request gets no answer. For the
        // other types the present values are sent.
        if (t.hasSample) sendTpdo(me, n, pdo, now, t.sampled, t.sampledLength);
        return;
    }
    sendTpdoNow(me, n, pdo, now);
}

void nodeReceive(SimCoSim* me, Node* n, const SimCanFrame& f, std::uint64_t now) {
    // Error frames and frames with 29-bit identifiers are not for these nodes, and masking the
    // latter to 11 bits could match a wrong COB-ID.
    if ((f.id & (kSimCanErrFlag | kSimCanEffFlag)) != 0) return;
    std::uint32_t cob = f.id & kSimCanSffMask;
    bool rtr = (f.id & kSimCanRtrFlag) != 0;
    if (cob == kCobNmt) {
        // The second byte addresses a node, 0 meaning all of them.
        if (!rtr && f.dlc == 2 && (f.data[1] == 0 || f.data[1] == n->id)) nmtCommand(me, n, f.data[0], now);
        return;
    }
    if (n->state == kStateNotBooted) return;
    if (cob == kCobErrorControl + n->id) {
        // Node guarding: a remote frame asks for the state. An operational node answers 0x05 and
        // 0x85 in turn, which lets the master notice a lost answer.
        if (rtr) {
            std::uint8_t b = static_cast<std::uint8_t>((n->guardToggle ? 0x80 : 0) | n->state);
            sendNow(me, n, makeFrame(cob, 1, &b));
            n->guardToggle = !n->guardToggle;
        }
        return;
    }
    if (cob == kCobSdoRequest + n->id) {
        sdoRequest(me, n, f, now);
        return;
    }
    // SYNC is recognised by the node's own object 0x1005, with 0x80 handed on as the fallback, so
    // nodes can follow different SYNC identifiers.
    std::uint32_t syncCob = unsignedOf(n, kObjSyncCobId, 0, 0x80);
    if (!rtr && cob == (syncCob & kSimCanSffMask)) receiveSync(me, n, now);
    if (n->state != kStateOperational) return;
    // The remote flag picks the direction: a remote frame asks for a transmit PDO, a data frame
    // fills a receive PDO. All PDOs with a matching identifier are served, not just the first.
    for (int pdo : validPdos(n, rtr)) {
        if (rtr) {
            if ((pdoCob(n, true, pdo) & kSimCanSffMask) == cob) remoteRequestTpdo(me, n, pdo, now);
        } else if ((pdoCob(n, false, pdo) & kSimCanSffMask) == cob) {
            receiveRpdo(me, n, pdo, f, now);
        }
    }
}

void nodeTick(SimCoSim* me, Node* n, std::uint64_t now) {
    // Due answers go out before the timeout check below; the others stay queued in their order.
    if (!n->delayed.empty()) {
        std::vector<DelayedFrame> keep;
        for (const DelayedFrame& d : n->delayed) {
            if (d.due <= now) sendNow(me, n, d.frame);
            else keep.push_back(d);
        }
        n->delayed.swap(keep);
    }
    // The restart time has come: the node starts as after power-on, with the initial values of all
    // its objects. Clearing powerOnAt makes it happen once.
    if (n->state == kStateNotBooted && n->powerOnAt <= now) {
        n->powerOnAt = kNever;
        resetObjects(n, false);
        boot(me, n, now);
    }
    if (n->state == kStateNotBooted) return;
    if (n->nextHeartbeat <= now) {
        std::uint8_t b = n->state;
        sendNow(me, n, makeFrame(kCobErrorControl + n->id, 1, &b));
        std::uint32_t period = unsignedOf(n, kObjHeartbeat, 0, 0);
        // Keep the rhythm; after a long pause start again from now.
        std::uint64_t next = n->nextHeartbeat + period;
        // Due at 1000 with a period of 500, a tick at 1003 sets 1500, so small delays do not add
        // up. A tick as late as 1700 sets 2200 instead of sending the missed heartbeats in a
        // burst.
        n->nextHeartbeat = period == 0 ? kNever : (next <= now ? now + period : next);
    }
    if (n->sdo.phase != SdoPhase::kIdle && now >= n->sdo.lastActivity + n->sdoTimeoutMs) {
        abortTransfer(me, n, kAbortTimeout, now, "the client stayed silent");
    }
    if (n->state != kStateOperational) return;
    // Visits the PDOs that have a state entry; setState makes one for each valid PDO on entry, and
    // storeValue for one set up later.
    for (auto& kv : n->tpdo) {
        int pdo = kv.first;
        TpdoState& t = kv.second;
        if (!pdoValid(n, true, pdo)) continue;
        std::uint8_t type = pdoType(n, true, pdo);
        // Event timer and inhibit time matter here for types 254 and 255 only; the synchronous
        // ones are sent by receiveSync.
        if (type < 254) continue;
        // The end of the event timer counts as an event like a changed value, so it also waits for
        // the inhibit time.
        if (t.nextTimer <= now) t.pending = true;
        if (t.pending && inhibitEnd(n, pdo, t) <= now) sendTpdoNow(me, n, pdo, now);
    }
}

std::uint64_t nodeNextDue(const Node* n) {
    // Mirrors nodeTick: whatever the tick does at a certain time has to be counted here too, or a
    // caller sleeping until this time would wake too late. A time in the past means due now.
    std::uint64_t due = kNever;
    for (const DelayedFrame& d : n->delayed) due = std::min(due, d.due);
    // A node that is off has nothing to do but wait for its restart.
    if (n->state == kStateNotBooted) return std::min(due, n->powerOnAt);
    due = std::min(due, n->nextHeartbeat);
    if (n->sdo.phase != SdoPhase::kIdle) due = std::min(due, n->sdo.lastActivity + n->sdoTimeoutMs);
    if (n->state == kStateOperational) {
        for (const auto& kv : n->tpdo) {
            if (!pdoValid(n, true, kv.first) || pdoType(n, true, kv.first) < 254) continue;
            due = std::min(due, kv.second.nextTimer);
            if (kv.second.pending) due = std::min(due, inhibitEnd(n, kv.first, kv.second));
        }
    }
    return due;
}

// ---- SDO client (command read) ----------------------------------------------------

void clientOutput(SimCoSim* me, const std::string& line) {
    if (me->output != nullptr) me->output(me->outputContext, line.c_str());
}

// Goes out directly, so the silence of a simulated node does not affect the client.
void clientSend(SimCoSim* me, const std::uint8_t* b) {
    SimCanFrame f = makeFrame(kCobSdoRequest + me->client.server, 8, b);
    me->send(me->sendContext, &f);
}

std::string clientName(const ClientRead& c) {
    return "read " + std::to_string(c.server) + " " + objectName(c.index, c.sub);
}

void clientDone(SimCoSim* me, const std::string& outcome) {
    // The result is reported while the read is still marked active; a read command given from
    // within the output callback is therefore refused as still running.
    clientOutput(me, outcome);
    me->client = ClientRead{};
}

void clientFinish(SimCoSim* me) {
    // Gives the bytes and, where possible, a reading of them: "ok read 5 0x1017:00 2 bytes: F4 01
    // = 500 (0x01F4)". Up to 4 bytes are read as a number, longer values as text if they are
    // printable ASCII.
    ClientRead& c = me->client;
    std::ostringstream os;
    os << "ok " << clientName(c) << ' ' << c.data.size() << " bytes:";
    for (std::uint8_t b : c.data) {
        char h[4];
        std::snprintf(h, sizeof h, " %02X", b);
        os << h;
    }
    if (!c.data.empty() && c.data.size() <= 4) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < c.data.size(); ++i) v |= static_cast<std::uint32_t>(c.data[i]) << (8 * i);
        os << " = " << v << " (" << hex(v, static_cast<int>(2 * c.data.size())) << ')';
    } else if (!c.data.empty()) {
        std::size_t end = c.data.size();
        while (end > 0 && c.data[end - 1] == 0) --end;  // a fixed-size name ends in zeros
        // A value of zeros alone leaves nothing to show as text, and a single byte outside the
        // printable range drops the text altogether.
        bool text = end > 0 && std::all_of(c.data.begin(), c.data.begin() + static_cast<std::ptrdiff_t>(end),
                                           [](std::uint8_t ch) { return ch >= 0x20 && ch < 0x7F; });
        if (text) os << " = \"" << std::string(c.data.begin(), c.data.begin() + static_cast<std::ptrdiff_t>(end)) << '"';
    }
    clientDone(me, os.str());
}

void clientAbort(SimCoSim* me, std::uint32_t code, const std::string& why) {
    // Tells the server to give up and then reports the reason. The frame goes first, because
    // clientDone clears the server number and the object.
    ClientRead& c = me->client;
    std::uint8_t b[8] = {0x80};
    put16(b + 1, c.index);
    b[3] = c.sub;
    put32(b + 4, code);
    clientSend(me, b);
    clientDone(me, "error: " + clientName(c) + " " + why);
}

void clientReceive(SimCoSim* me, const SimCanFrame& f, std::uint64_t now) {
    ClientRead& c = me->client;
    // The client sees all frames of the bus, so those of other nodes, other kinds or short length
    // are passed over without ending the read.
    if (!c.active || (f.id & (kSimCanRtrFlag | kSimCanErrFlag | kSimCanEffFlag)) != 0 ||
        (f.id & kSimCanSffMask) != kCobSdoResponse + c.server || f.dlc < 8) {
        return;
    }
    const std::uint8_t* d = f.data;
    std::uint8_t scs = d[0] >> 5;
    if (scs == 4) {
        clientDone(me, "error: " + clientName(c) + " abort " + hex(get32(d + 4), 8));
        return;
    }
    // A long value may take longer than the timeout in total; only the gap between two answers is
    // limited.
    c.deadline = now + kSimCoSdoTimeoutMs;
    if (!c.segments) {
        if (scs != 2) {
            clientAbort(me, kAbortCommand, "protocol fault in the answer");
            return;
        }
        // An answer for another object may be a late one to an earlier request, and its data must
        // not be taken for this read.
        if (get16(d + 1) != c.index || d[3] != c.sub) {
            clientAbort(me, kAbortCommand, "answered for another object");
            return;
        }
        if ((d[0] & 0x02) != 0) {
            // Without the size bit the number of used bytes is unknown, so all four are taken.
            std::size_t n = (d[0] & 0x01) != 0 ? 4 - ((d[0] >> 2) & 0x03) : 4;
            c.data.assign(d + 4, d + 4 + n);
            clientFinish(me);
            return;
        }
        c.sized = (d[0] & 0x01) != 0;
        c.size = c.sized ? get32(d + 4) : 0;
        if (c.size > kSimCoMaxValueSize) {
            clientAbort(me, kAbortMemory, "value too long");
            return;
        }
        c.segments = true;
        // Asks for the first segment with toggle bit 0; the data are collected one request and one
        // answer at a time.
        std::uint8_t b[8] = {0x60};
        clientSend(me, b);
        return;
    }
    // Command 0 is an upload segment. A wrong toggle bit gets its own abort code, as it points to
    // a lost or repeated segment.
    if (scs != 0 || ((d[0] & 0x10) != 0) != c.toggle) {
        clientAbort(me, scs != 0 ? kAbortCommand : kAbortToggle, "protocol fault in the answer");
        return;
    }
    std::size_t used = 7 - ((d[0] >> 1) & 0x07);
    if (c.data.size() + used > kSimCoMaxValueSize) {
        clientAbort(me, kAbortMemory, "value too long");
        return;
    }
    c.data.insert(c.data.end(), d + 1, d + 1 + used);
    c.toggle = !c.toggle;
    if ((d[0] & 0x01) != 0) {
        // No abort frame is sent here, because with its last segment the server has finished the
        // transfer.
        if (c.sized && c.data.size() != c.size) {
            clientDone(me, "error: " + clientName(c) + " size " + std::to_string(c.data.size()) + " differs from the " +
                               std::to_string(c.size) + " announced");
            return;
        }
        clientFinish(me);
        return;
    }
    // The toggle has just flipped, so the second request is 0x70, the third 0x60 again.
    std::uint8_t b[8] = {static_cast<std::uint8_t>(0x60 | (c.toggle ? 0x10 : 0))};
    clientSend(me, b);
}

// ---- commands ---------------------------------------------------------------------

bool parseNumber(const std::string& text, unsigned long long max, unsigned long long* out) {
    // strtoull would take a minus sign and wrap the number around, so signs are refused first.
    // *out keeps its value on failure.
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 takes 0x for hexadecimal and a leading 0 for octal: "0x10" is 16 and "010" is 8.
    // errno is cleared before, since strtoull sets it only on overflow or error.
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (*end != '\0' || errno != 0 || v > max) return false;
    *out = v;
    return true;
}

const char* stateName(std::uint8_t state) {
    switch (state) {
        case kStateStopped: return "stopped";
        case kStateOperational: return "operational";
        case kStatePreOperational: return "pre-operational";
        default: return "not booted";
    }
}

const char kHelp[] =
    "ok commands: emcy NODE CODE [REGISTER [B0..B4]] | silence NODE on|off | block NODE on|off | "
    "delay NODE MS | patience NODE MS | set NODE INDEX SUB VALUE | get NODE INDEX SUB | tpdo NODE N | state NODE | "
    "read SERVER INDEX SUB | bootloader NODE normal|refuse|stay | restart NODE [MS]";

}  // namespace

// The caller owns the result and gives it back to SimCoSim_Destroy. Until log and output are set,
// their lines are dropped.
SimCoSim* SimCoSim_Create(SimCoSendFunction send, void* context) {
    SimCoSim* me = new SimCoSim;
    me->send = send;
    me->sendContext = context;
    return me;
}

void SimCoSim_Destroy(SimCoSim* me) {
    delete me;
}

void SimCoSim_setLog(SimCoSim* me, SimCoTextFunction log, void* context) {
    me->log = log;
    me->logContext = context;
}

void SimCoSim_setOutput(SimCoSim* me, SimCoTextFunction output, void* context) {
    me->output = output;
    me->outputContext = context;
}

namespace {

// A node with the logging objects of a module DSP (cycle time and record
// count) serves its log records as well.
void addLogging(Node* n) {
    auto count = n->dict.find(simCoKey(kSimDspLogRecordObject, kSimDspLogCountSub));
    // Both objects have to come from the objects file; without them the node stays an ordinary
    // slave.
    if (n->dict.count(simCoKey(kSimDspLogCycleTimeObject, 0)) == 0 || count == n->dict.end()) return;
    n->logging = true;
    n->logOriginUs = simDspLogHostNowUs();
    // A count of 0 in the file is replaced by the default, in as many bytes as the type has. It
    // goes into initial as well, so a reset brings back the default and not 0.
    if (simCoGetUnsigned(n->dict, kSimDspLogRecordObject, kSimDspLogCountSub) == 0) {
        std::vector<std::uint8_t> value(simCoTypeSize(count->second.type), 0);
        for (std::size_t i = 0; i < value.size() && i < 2; ++i) {
            value[i] = static_cast<std::uint8_t>(kSimDspLogDefaultRecords >> (8 * i));
        }
        count->second.value = value;
        count->second.initial = value;
    }
    // The object needs no value of its own, since loggingUpload makes the record when it is read.
    // It has to exist all the same, or checkRead would refuse the upload; an entry from the file
    // is replaced.
    SimCoObject records;
    records.index = kSimDspLogRecordObject;
    records.sub = kSimDspLogRecordSub;
    records.type = kSimCoDomain;
    records.access = kSimCoRead;
    n->dict[simCoKey(kSimDspLogRecordObject, kSimDspLogRecordSub)] = records;
}

}  // namespace

// Returns 0, or -1 with *error set. A node joins the set only after its file was loaded, so a
// failure leaves the set as it was.
int SimCoSim_addNode(SimCoSim* me, int node, const std::string& objectsPath, std::string* error) {
    if (node < 1 || node > 127) {
        *error = "node id " + std::to_string(node) + " is not 1..127";
        return -1;
    }
    // Two nodes with the same id would both answer on the same COB-IDs.
    for (const auto& n : me->nodes) {
        if (n->id == node) {
            *error = "node " + std::to_string(node) + " is given twice";
            return -1;
        }
    }
    auto n = std::make_unique<Node>();
    n->id = static_cast<std::uint8_t>(node);
    n->objectsPath = objectsPath;
    if (simCoLoadObjects(objectsPath, n->id, &n->dict, error) != 0) return -1;
    // Needs the loaded dictionary, because it looks there for the logging objects.
    addLogging(n.get());
    me->nodes.push_back(std::move(n));
    return 0;
}

int SimCoSim_nodeCount(const SimCoSim* me) {
    return static_cast<int>(me->nodes.size());
}

// Sends the boot-up messages and leaves the nodes pre-operational, with the values from their
// files. A node added later stays off until the restart command.
void SimCoSim_start(SimCoSim* me, std::uint64_t nowMs) {
    for (auto& n : me->nodes) boot(me, n.get(), nowMs);
}

// Frames sent by the set itself go to the send function and are not passed to its other nodes
// here.
void SimCoSim_receive(SimCoSim* me, const SimCanFrame* frame, std::uint64_t nowMs) {
    clientReceive(me, *frame, nowMs);
    for (auto& n : me->nodes) nodeReceive(me, n.get(), *frame, nowMs);
}

// Does what is due and nothing else, so an early or repeated call does no harm.
void SimCoSim_tick(SimCoSim* me, std::uint64_t nowMs) {
    if (me->client.active && me->client.deadline <= nowMs) clientAbort(me, kAbortTimeout, "timed out");
    for (auto& n : me->nodes) nodeTick(me, n.get(), nowMs);
}

// Tells the caller how long it may wait. The time may already be past, for example 0 for an
// event-driven PDO not sent before, which means that a tick is due at once. With nothing scheduled
// it is the largest 64-bit number, so adding to it would overflow.
std::uint64_t SimCoSim_nextDue(const SimCoSim* me) {
    std::uint64_t due = me->client.active ? me->client.deadline : kNever;
    for (const auto& n : me->nodes) due = std::min(due, nodeNextDue(n.get()));
    return due;
}

// Gives the state as the heartbeat carries it, for example 5 for operational, or -1 for a node
// that is not in the set.
int SimCoSim_state(const SimCoSim* me, int node) {
    for (const auto& n : me->nodes) {
        if (n->id == node) return n->state;
    }
    return -1;
}

std::string SimCoSim_command(SimCoSim* me, const std::string& line, std::uint64_t nowMs) {
    // Returns a line starting with "ok" or "error:". A read that was started is the exception: it
    // returns an empty string, and its result comes later through the output function.
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    if (w.empty()) return "error: empty command";
    const std::string& cmd = w[0];
    if (cmd == "help") return kHelp;
    // Handled before the node lookup below, because its number names a server on the bus and not a
    // node of this set.
    if (cmd == "read") {
        unsigned long long server = 0, index = 0, sub = 0;
        if (w.size() != 4 || !parseNumber(w[1], 127, &server) || server == 0 || !parseNumber(w[2], 0xFFFF, &index) ||
            !parseNumber(w[3], 0xFF, &sub)) {
            return "error: usage: read SERVER INDEX SUB";
        }
        for (const auto& p : me->nodes) {
            if (p->id == server) return "error: node " + w[1] + " is simulated here";
        }
        // There is one client state, and a second request would overwrite the running one.
        if (me->client.active) return "error: a read is still running";
        ClientRead& c = me->client;
        c = ClientRead{};
        c.active = true;
        c.server = static_cast<std::uint8_t>(server);
        c.index = static_cast<std::uint16_t>(index);
        c.sub = static_cast<std::uint8_t>(sub);
        c.deadline = nowMs + kSimCoSdoTimeoutMs;
        // 0x40 requests an upload; clientReceive takes over from the answer on.
        std::uint8_t b[8] = {0x40};
        put16(b + 1, c.index);
        b[3] = c.sub;
        clientSend(me, b);
        return "";
    }
    if (w.size() < 2) return "error: " + cmd + " needs a node (try help)";
    unsigned long long id = 0;
    Node* n = nullptr;
    // Node 0 passes the number check but matches no node, so it is reported as missing.
    if (parseNumber(w[1], 127, &id)) {
        for (auto& p : me->nodes) {
            if (p->id == id) n = p.get();
        }
    }
    if (n == nullptr) return "error: no node " + w[1];
    // Demands exactly three words. The variable is written only when the word is valid.
    auto onOff = [&](bool* out) {
        if (w.size() != 3 || (w[2] != "on" && w[2] != "off")) return false;
        *out = w[2] == "on";
        return true;
    };
    auto object = [&](std::size_t at, std::uint16_t* index, std::uint8_t* sub) {
        // Reads the two words from position at on; further words are left for the command to
        // judge, as set has its value there.
        unsigned long long i = 0, s = 0;
        if (w.size() <= at + 1 || !parseNumber(w[at], 0xFFFF, &i) || !parseNumber(w[at + 1], 0xFF, &s)) return false;
        *index = static_cast<std::uint16_t>(i);
        *sub = static_cast<std::uint8_t>(s);
        return true;
    };
    if (cmd == "emcy") {
        unsigned long long code = 0, reg = 0;
        std::uint8_t extra[5] = {0};
        const char* usage = "error: usage: emcy NODE CODE [REGISTER [B0 B1 B2 B3 B4]]";
        // The five extra bytes are given all together or not at all, hence 3, 4 or 9 words. What
        // is left out is 0.
        if ((w.size() != 3 && w.size() != 4 && w.size() != 9) || !parseNumber(w[2], 0xFFFF, &code) ||
            (w.size() >= 4 && !parseNumber(w[3], 0xFF, &reg))) {
            return usage;
        }
        for (std::size_t i = 0; w.size() == 9 && i < 5; ++i) {
            unsigned long long b = 0;
            if (!parseNumber(w[4 + i], 0xFF, &b)) return usage;
            extra[i] = static_cast<std::uint8_t>(b);
        }
        std::string why = sendEmergency(me, n, static_cast<std::uint16_t>(code), static_cast<std::uint8_t>(reg), extra);
        return why.empty() ? "ok emcy sent" : "error: " + why;
    }
    if (cmd == "silence") {
        bool on = false;
        if (!onOff(&on)) return "error: usage: silence NODE on|off";
        n->silent = on;
        // Answers still queued are dropped, or they would come out late once the node speaks
        // again.
        if (on) n->delayed.clear();
        return on ? "ok silent" : "ok speaking";
    }
    if (cmd == "block") {
        bool on = false;
        if (!onOff(&on)) return "error: usage: block NODE on|off";
        n->blockAllowed = on;
        return on ? "ok block transfers allowed" : "ok block transfers refused";
    }
    if (cmd == "delay") {
        unsigned long long ms = 0;
        if (w.size() != 3 || !parseNumber(w[2], 600000, &ms)) return "error: usage: delay NODE MS";
        // Answers already queued keep the time they were given.
        n->sdoDelayMs = static_cast<std::uint32_t>(ms);
        return "ok SDO answers delayed by " + std::to_string(ms) + " ms";
    }
    if (cmd == "patience") {
        unsigned long long ms = 0;
        // 0 is refused because a transfer would then time out at the first tick after it was
        // opened.
        if (w.size() != 3 || !parseNumber(w[2], 600000, &ms) || ms == 0) return "error: usage: patience NODE MS";
        n->sdoTimeoutMs = static_cast<std::uint32_t>(ms);
        return "ok SDO transfers of a silent client aborted after " + std::to_string(ms) + " ms";
    }
    if (cmd == "set" || cmd == "get") {
        std::uint16_t index = 0;
        std::uint8_t sub = 0;
        if (!object(2, &index, &sub)) return "error: usage: " + cmd + " NODE INDEX SUB" + (cmd == "set" ? " VALUE" : "");
        // Both commands act from inside the device: the access bits and the PDO rules for SDO
        // writes are not applied, so the value behind a read-only object can be set and PDOs react
        // to it.
        SimCoObject* o = findObject(n, index, sub);
        if (o == nullptr) return "error: no object " + objectName(index, sub);
        if (cmd == "get") return "ok " + objectName(index, sub) + " = " + simCoFormatValue(o->type, o->value);
        // The value is the rest of the line after the sub-index.
        std::size_t pos = 0;
        // Steps over the four words before the value in the original line, because splitting it
        // into words would lose the blanks inside a text. Without a value the text is empty, which
        // simCoParseValue then judges.
        for (int word = 0; word < 4; ++word) {
            pos = line.find_first_not_of(" \t", pos);
            pos = line.find_first_of(" \t", pos);
            if (pos == std::string::npos) break;
        }
        std::string text = pos == std::string::npos ? "" : line.substr(pos);
        std::vector<std::uint8_t> value;
        std::string why;
        if (!simCoParseValue(o->type, text, n->id, &value, &why)) return "error: " + why;
        storeValue(n, o, value, nowMs);
        SimCoSim_tick(me, nowMs);  // event-driven PDOs go at once
        return "ok " + objectName(index, sub) + " = " + simCoFormatValue(o->type, o->value);
    }
    if (cmd == "tpdo") {
        unsigned long long k = 0;
        if (w.size() != 3 || !parseNumber(w[2], kPdoCount, &k) || k == 0) return "error: usage: tpdo NODE N (1..512)";
        // The command counts from 1: N = 1 is PDO 0, with its parameters at 0x1800.
        int pdo = static_cast<int>(k) - 1;
        if (!pdoValid(n, true, pdo)) return "error: transmit PDO " + w[2] + " is not valid";
        if (n->state != kStateOperational) return "error: the node is not operational";
        // Sent on demand whatever its transmission type and without waiting for the inhibit time,
        // though the send starts that time anew.
        sendTpdoNow(me, n, pdo, nowMs);
        return "ok transmit PDO " + w[2] + " sent";
    }
    if (cmd == "state") {
        return "ok " + std::to_string(n->state) + " " + stateName(n->state);
    }
    if (cmd == "bootloader") {
        if (w.size() != 3 || (w[2] != "normal" && w[2] != "refuse" && w[2] != "stay")) {
            return "error: usage: bootloader NODE normal|refuse|stay";
        }
        // Changes how the next stop or start is answered; a boot loader already active stays so.
        n->bootMode = w[2] == "refuse" ? BootMode::kRefuse : w[2] == "stay" ? BootMode::kStay : BootMode::kNormal;
        return "ok boot loaders " + w[2];
    }
    if (cmd == "restart") {
        unsigned long long ms = 0;
        if ((w.size() != 2 && w.size() != 3) || (w.size() == 3 && !parseNumber(w[2], 600000, &ms))) {
            return "error: usage: restart NODE [MS]";
        }
        // Off: nothing sent, nothing answered, what was under way forgotten.
        n->state = kStateNotBooted;
        n->sdo = SdoTransfer{};
        n->delayed.clear();
        n->loaders.clear();
        n->tpdo.clear();
        n->rpdoLatched.clear();
        n->nextHeartbeat = kNever;
        // The dictionary keeps its present values while the node is off; nodeTick puts the initial
        // ones back at power-on. Another restart before then simply sets a new time.
        n->powerOnAt = nowMs + ms;
        SimCoSim_tick(me, nowMs);  // on again at once for MS 0
        return "ok node " + w[1] + " restarts in " + std::to_string(ms) + " ms";
    }
    return "error: unknown command " + cmd + " (try help)";
}
