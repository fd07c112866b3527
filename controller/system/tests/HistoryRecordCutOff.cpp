// A history file left in the middle of a record (the program ended between
// the writes of one record) is put back at the next start as it was before
// that record: every cut point of a record, for the first record, a record
// behind the last one and a record over the oldest of a wrapped file. A file
// damaged otherwise is still replaced by an empty one, with a message, also
// when an undo record lies beside it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "HistoryTestSupport.h"
#include "testsupport/StdoutCapture.h"

using namespace history_test;

namespace {

constexpr char kPath[] = "./log/EventHistory.log";
constexpr std::uint32_t kCapacity = kEventHistoryCapacity;
constexpr std::uint32_t kSize = kEventHistoryEntrySize;
// The pattern number must lie outside those already in the file, or the new record could not be
// told from an old one.
constexpr std::uint32_t kNewRecord = 5000;

std::vector<std::uint8_t> be(std::uint32_t value) {
    std::vector<std::uint8_t> bytes(4);
    putBe32(bytes, 0, value);
    return bytes;
}

// A sound file with records 1..records, written by the rules.
std::vector<std::uint8_t> fileWith(std::uint32_t records) {
    std::vector<std::uint8_t> file = emptyFile(kHistoryFormatVersion, kCapacity);
    if (records == 0) {
        return file;
    }
    putBe32(file, 12, kSize);
    // The header takes 24 bytes and the slots follow it. The file grows by one slot per record and
    // stops at kCapacity slots.
    file.resize(24 + std::min(records, kCapacity) * kSize);
    for (std::uint32_t n = 1; n <= records; ++n) {
        std::vector<std::uint8_t> entry = pattern(n, kSize);
        // Records beyond the capacity go over the oldest ones: number kCapacity + 1 lands in slot
        // 0 again, and kCapacity + 5 in slot 4.
        std::copy(entry.begin(), entry.end(), file.begin() + 24 + ((n - 1) % kCapacity) * kSize);
    }
    // The wrapped word is set as soon as the last slot is filled, not at the first overwrite. With
    // exactly kCapacity records it is 1 and next is 0.
    putBe32(file, 16, records >= kCapacity ? 1 : 0);
    putBe32(file, 20, records % kCapacity);
    // The CRC covers the fields set above, so it has to be worked out last.
    fixCrc(file);
    return file;
}

struct Change {
    std::size_t at;
    std::vector<std::uint8_t> bytes;
};

void apply(std::vector<std::uint8_t>& file, const Change& change) {
    // A write behind the end makes the file longer, as it does when a record is added to a file
    // that is not full.
    if (file.size() < change.at + change.bytes.size()) {
        file.resize(change.at + change.bytes.size());
    }
    std::copy(change.bytes.begin(), change.bytes.end(), file.begin() + static_cast<long>(change.at));
}

// The writes of one record in the writer's order, the CRC word last, and the
// undo record kept before them.
struct CutRecord {
    std::vector<Change> writes;
    std::vector<std::uint8_t> undo;
};

// Builds the steps from the old file's header, so the same function serves all situations. The
// order matters: each prefix of writes is one state in which the program may have ended, and the
// CRC matches the new content only after the last step.
CutRecord recordOn(const std::vector<std::uint8_t>& old) {
    Header h = header(old);
    CutRecord record;
    const std::size_t slotAt = 24 + std::size_t(h.next) * kSize;
    // A slot wholly inside the file holds an old record that will be lost. With 3 records the slot
    // starts exactly at the end of the file, so nothing is overwritten.
    const bool overwrite = slotAt + kSize <= old.size();
    // An empty file has record size 0; its first record has to enter the size before anything
    // else.
    if (h.recordSize == 0) {
        record.writes.push_back({12, be(kSize)});
    }
    record.writes.push_back({slotAt, pattern(kNewRecord, kSize)});
    const std::uint32_t next = h.next + 1 == kCapacity ? 0 : h.next + 1;
    // This word is written once in the life of a file, when the last slot is filled for the first
    // time; later rounds find it already set.
    if (next == 0 && h.wrapped == 0) {
        record.writes.push_back({16, be(1)});
    }
    record.writes.push_back({20, be(next)});
    // The finished file is put together here only to get its CRC, the first four bytes, for the
    // last write.
    std::vector<std::uint8_t> full = old;
    for (const Change& change : record.writes) {
        apply(full, change);
    }
    fixCrc(full);
    record.writes.push_back({0, std::vector<std::uint8_t>(full.begin(), full.begin() + 4)});

    std::vector<std::uint8_t>& undo = record.undo;
    // The fixed part has 40 bytes: CRC at 0, old file length at 4, slot offset at 8, number of
    // saved slot bytes at 12 and the old 24-byte header from 16. The saved slot follows only when
    // a record is overwritten.
    undo.resize(40);
    putBe32(undo, 4, static_cast<std::uint32_t>(old.size()));
    putBe32(undo, 8, static_cast<std::uint32_t>(slotAt));
    putBe32(undo, 12, overwrite ? kSize : 0);
    std::copy(old.begin(), old.begin() + 24, undo.begin() + 16);
    if (overwrite) {
        undo.insert(undo.end(), old.begin() + static_cast<long>(slotAt),
                    old.begin() + static_cast<long>(slotAt + kSize));
    }
    fixCrc(undo);
    return record;
}

struct Situation {
    const char* what;
    std::uint32_t records;
};

const Situation kSituations[] = {
    {"first record of an empty file", 0},
    {"record behind the last", 3},
    {"record that fills the last slot", kCapacity - 1},
    {"record over the oldest of a wrapped file", kCapacity + 5},
};

}  // namespace

class HistoryRecordCutOff : public HistoryFileTest {
protected:
    // The ring is copied out before the buffer is destroyed, and the destruction comes before the
    // callers look at the file.
    std::vector<std::vector<std::uint8_t>> load() {
        CCircularBuffer* buffer = CCircularBuffer_Create(kCapacity, kPath, kHistoryFormatVersion, kSize);
        std::vector<std::vector<std::uint8_t>> ring = ringOf(buffer, kSize);
        CCircularBuffer_Destroy(buffer);
        return ring;
    }
    std::string undoPath() const { return std::string(kPath) + kHistoryUndoSuffix; }
};

TEST_F(HistoryRecordCutOff, FileIsPutBackAsBeforeTheRecord) {
    for (const Situation& situation : kSituations) {
        const std::vector<std::uint8_t> old = fileWith(situation.records);
        const CutRecord record = recordOn(old);
        // Both ends are included: 0 is an end just after the undo record was kept, and the full
        // count is an end before it was removed. A record behind the last has three writes, slot,
        // next and CRC, and so four cut points.
        for (std::size_t done = 0; done <= record.writes.size(); ++done) {
            SCOPED_TRACE(std::string(situation.what) + ", writes done: " + std::to_string(done));
            std::vector<std::uint8_t> cut = old;
            for (std::size_t i = 0; i < done; ++i) {
                apply(cut, record.writes[i]);
            }
            write(kPath, cut);
            write(undoPath().c_str(), record.undo);
            StdoutCapture out;
            std::vector<std::vector<std::uint8_t>> ring = load();
            EXPECT_EQ(std::string::npos, out.text().find("replaced")) << out.text();
            const bool complete = done == record.writes.size();
            const std::uint32_t newest = complete ? kNewRecord : situation.records;
            // A finished record adds one to the ring only while there is room; with kCapacity + 5
            // records the size stays at kCapacity either way.
            ASSERT_EQ(std::min(situation.records + (complete ? 1 : 0), kCapacity), ring.size());
            if (!ring.empty()) {
                EXPECT_EQ(pattern(newest, kSize), ring.front());
            }
            // The record before the new one is at index 1 when the write was finished, otherwise
            // at the front. After a finished first record the ring has a single entry and there is
            // no older one to compare.
            if (ring.size() > 1 || (!complete && !ring.empty())) {
                EXPECT_EQ(pattern(situation.records, kSize), ring[complete ? 1 : 0]);
            }
            std::vector<std::uint8_t> expected = old;
            // With the CRC word written the file is valid, so the new record must be kept and the
            // undo record beside it must not be applied.
            if (complete) {
                expected = cut;
            }
            EXPECT_EQ(expected, bytes(kPath));
            EXPECT_FALSE(exists(undoPath().c_str()));
        }
    }
}

TEST_F(HistoryRecordCutOff, WriterLeavesNoUndoRecord) {
    write(kPath, fileWith(kCapacity + 5));
    CCircularBuffer* buffer = CCircularBuffer_Create(kCapacity, kPath, kHistoryFormatVersion, kSize);
    std::vector<std::uint8_t> entry = pattern(kNewRecord, kSize);
    void* block = frameworkAlloc(kSize);
    std::memcpy(block, entry.data(), kSize);
    CCircularBuffer_addItem(buffer, block, kSize, 1);
    // The file is checked only after Destroy, so the added record has to be written out by then.
    CCircularBuffer_Destroy(buffer);
    EXPECT_FALSE(exists(undoPath().c_str()));
    std::vector<std::uint8_t> expected = fileWith(kCapacity + 5);
    // The list of writes is made once, from the file as it was, before the loop starts to change
    // expected.
    for (const Change& change : recordOn(expected).writes) {
        apply(expected, change);
    }
    EXPECT_EQ(expected, bytes(kPath));
}

TEST_F(HistoryRecordCutOff, DamagedFileIsReplacedWithAMessage) {
    struct Damage {
        const char* what;
        bool withUndo;
        void (*damage)(std::vector<std::uint8_t>& file);
    };
    // The first two flip one bit in the third record. The undo record covers only the header and
    // the slot of the ninth record, so putting it back cannot mend that bit. The last one cuts the
    // file to 3 of its 8 records, and the undo record does not contain the lost ones.
    const Damage damages[] = {
        {"record byte, no undo record", false, [](std::vector<std::uint8_t>& f) { f[24 + 2 * kSize + 3] ^= 0x10; }},
        {"record byte, undo record of the next record beside it", true,
         [](std::vector<std::uint8_t>& f) { f[24 + 2 * kSize + 3] ^= 0x10; }},
        {"records cut off, undo record beside it", true,
         [](std::vector<std::uint8_t>& f) { f.resize(24 + 3 * kSize); }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        std::vector<std::uint8_t> file = fileWith(8);
        // Made from the sound file before the damage, so the undo record itself is valid and only
        // the file is at fault.
        const CutRecord record = recordOn(file);
        damage.damage(file);
        write(kPath, file);
        if (damage.withUndo) {
            write(undoPath().c_str(), record.undo);
        }
        StdoutCapture out;
        std::vector<std::vector<std::uint8_t>> ring = load();
        EXPECT_TRUE(ring.empty());
        EXPECT_EQ(emptyFile(kHistoryFormatVersion, kCapacity), bytes(kPath));
        EXPECT_NE(std::string::npos,
                  out.text().find("CCircularBuffer: init() ERROR [for ./log/EventHistory.log, bad file replaced"))
            << out.text();
        // The undo record belongs to the replaced file and has to go with it; applied to the new
        // empty file later, it would bring back an old header.
        EXPECT_FALSE(exists(undoPath().c_str()));
    }
}
