// The error image: the file that can hold the active errors with the
// needs-unreport flag across a restart.
//
// Layout, all words unsigned 32-bit big-endian, n = the handler's capacity:
//   0            check word: CRC-16 over every byte from offset 4 to the end,
//                in the low half; high half 0
//   4            format version 2
//   8            capacity n
//   12           slot table: n slot numbers (1..n), newest first, 0 ends it
//   12 + 4n + 28(s - 1)
//                record of slot s: state (0 reported, 1 withdrawn,
//                0xFFFFFFFF freed), seconds, microseconds, class, error
//                number, value, source
// The used slots are always 1..m for m used table positions.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "adapter/AdapterIo.h"
#include "system/errors/CErrorHandler.h"
#include "system/errors/ErrorHandlerLock.h"
#include "system/errors/ErrorHandlerPlatform.h"

namespace {

// Keeps the image file in step with reports and turns it back into active-list entries at a
// restore. An operation opens the file through a scoped ImageFile, reads header and slot table
// into an ImageHead, changes records and table, and closes it. CErrorHandler_checkImageCrc then
// reopens the file and renews the check word, so a change broken off halfway fails the next
// verification. CErrorHandler_writeImage and CErrorHandler_imageRemove verify before they change
// anything, while the add, re-report and unreport steps leave that to their caller.
// CErrorHandler_restoreImage checks the file and has CErrorHandler_loadImage replay it under the
// handler's mutex.
constexpr int kFlagReadWrite = 2;          // O_RDWR
constexpr int kFlagReadWriteCreate = 66;   // O_RDWR | O_CREAT
constexpr int kCreateMode = 448;           // 0700
constexpr int kSeekSet = 0;

// One open of the image file through the adapter's file device; closed when
// it goes out of scope.
class ImageFile {
public:
    explicit ImageFile(CErrorHandler* me) : me_(me) {}
    ~ImageFile() { close(); }
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    // The open flags travel in the address after a colon, as in "path:2". Without an adapter the
    // descriptor stays -1 and the open counts as failed. An object that is already open must be
    // closed first, because the descriptor is overwritten here.
    bool open() {
        char address[96];
        std::snprintf(address, sizeof(address), "%s:%i", me_->imagePath, kFlagReadWrite);
        fd_ = me_->itsAdapter == nullptr ? -1 : CAdapter_open(me_->itsAdapter, kHwFile, address, nullptr, nullptr);
        return fd_ >= 0;
    }

    // The flags create a missing file but do not truncate an existing one, whose bytes past the
    // new header would stay and count in the check word. That is why recreate removes the file
    // first.
    bool create() {
        char address[96];
        std::snprintf(address, sizeof(address), "%s:%i:%i", me_->imagePath, kFlagReadWriteCreate, kCreateMode);
        fd_ = me_->itsAdapter == nullptr ? -1 : CAdapter_open(me_->itsAdapter, kHwFile, address, nullptr, nullptr);
        return fd_ >= 0;
    }

    void close() {
        if (fd_ >= 0) {
            CAdapter_close(me_->itsAdapter, fd_);
            // Resetting the descriptor makes a second close harmless, so the destructor may follow
            // an explicit close.
            fd_ = -1;
        }
    }

    int size() { return CAdapter_getSize(me_->itsAdapter, fd_); }

    // Succeeds only when the seek lands exactly on the offset and the full count arrives; a short
    // read at the end of the file is a failure.
    bool readAt(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t count) {
        if (CAdapter_lseek(me_->itsAdapter, fd_, static_cast<int>(offset), kSeekSet) != static_cast<int>(offset)) {
            return false;
        }
        return adapterReadAll(me_->itsAdapter, fd_, buffer, static_cast<int>(count)) == static_cast<int>(count);
    }

    bool writeAt(std::uint32_t offset, const std::uint8_t* data, std::uint32_t count) {
        if (CAdapter_lseek(me_->itsAdapter, fd_, static_cast<int>(offset), kSeekSet) != static_cast<int>(offset)) {
            return false;
        }
        return adapterWriteAll(me_->itsAdapter, fd_, data, static_cast<int>(count)) == static_cast<int>(count);
    }

private:
    CErrorHandler* me_;
    AdapterFd fd_ = -1;
};

// Header and slot table as read from the file.
struct ImageHead {
    std::uint32_t check = 0;
    std::uint32_t version = 0;
    std::uint32_t capacity = 0;
    std::vector<std::uint32_t> table;  // the handler's capacity n positions
};

std::uint32_t tableBytes(const CErrorHandler* me) { return 4 * me->imageCapacity; }

// Slots count from 1. With n = 40 the table takes 160 bytes, so slot 1 starts at 12 + 160 = 172
// and slot 3 at 172 + 56 = 228. Slot 0 would wrap around, so callers check validSlot first.
std::uint32_t recordOffset(const CErrorHandler* me, std::uint32_t slot) {
    return kErrorImageHeaderSize + tableBytes(me) + kErrorImageRecordSize * (slot - 1);
}

// Sizes the read by the handler's capacity, not by the one stored in the file. With a different
// stored capacity the table is not meaningful, so CErrorHandler_restoreImage compares the two
// before it loads records. A file shorter than header and table fails.
bool readHead(CErrorHandler* me, ImageFile& file, ImageHead* head) {
    std::vector<std::uint8_t> bytes(kErrorImageHeaderSize + tableBytes(me));
    if (!file.readAt(0, bytes.data(), static_cast<std::uint32_t>(bytes.size()))) {
        return false;
    }
    head->check = getBe32(&bytes[0]);
    head->version = getBe32(&bytes[4]);
    head->capacity = getBe32(&bytes[8]);
    head->table.assign(me->imageCapacity, 0);
    for (std::uint32_t i = 0; i < me->imageCapacity; ++i) {
        head->table[i] = getBe32(&bytes[kErrorImageHeaderSize + 4 * i]);
    }
    return true;
}

// Writes the table alone; the check word no longer fits afterwards until
// CErrorHandler_checkImageCrc runs in update mode.
bool writeTable(CErrorHandler* me, ImageFile& file, const std::vector<std::uint32_t>& table) {
    std::vector<std::uint8_t> bytes(tableBytes(me));
    for (std::uint32_t i = 0; i < me->imageCapacity; ++i) {
        putBe32(&bytes[4 * i], table[i]);
    }
    return file.writeAt(kErrorImageHeaderSize, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// A slot number that lies inside the file's record area.
bool validSlot(const CErrorHandler* me, std::uint32_t slot) { return slot >= 1 && slot <= me->imageCapacity; }

bool readRecord(CErrorHandler* me, ImageFile& file, std::uint32_t slot, ErrorImageRecord* record) {
    std::uint8_t bytes[kErrorImageRecordSize];
    // The slot is tested before the offset is computed, so a damaged table entry ends as a failed
    // read and not as a seek to a wrong place.
    if (!validSlot(me, slot) || !file.readAt(recordOffset(me, slot), bytes, kErrorImageRecordSize)) {
        return false;
    }
    record->state = getBe32(&bytes[0]);
    record->seconds = static_cast<std::int32_t>(getBe32(&bytes[4]));
    record->microseconds = getBe32(&bytes[8]);
    record->errorClass = static_cast<ErrorClass>(getBe32(&bytes[12]));
    record->errorNumber = getBe32(&bytes[16]);
    record->value = getBe32(&bytes[20]);
    record->source = getBe32(&bytes[24]);
    return true;
}

bool writeRecord(CErrorHandler* me, ImageFile& file, std::uint32_t slot, const ErrorImageRecord& record) {
    std::uint8_t bytes[kErrorImageRecordSize];
    putBe32(&bytes[0], record.state);
    putBe32(&bytes[4], static_cast<std::uint32_t>(record.seconds));
    putBe32(&bytes[8], record.microseconds);
    putBe32(&bytes[12], static_cast<std::uint32_t>(record.errorClass));
    putBe32(&bytes[16], record.errorNumber);
    putBe32(&bytes[20], record.value);
    putBe32(&bytes[24], record.source);
    // An invalid slot writes nothing and reports failure, as in readRecord.
    return validSlot(me, slot) && file.writeAt(recordOffset(me, slot), bytes, kErrorImageRecordSize);
}

// The class is not part of the key, so a report that returns with another class still finds its
// record.
bool sameKey(const ErrorImageRecord& a, std::uint32_t errorNumber, std::uint32_t value, std::uint32_t source) {
    return a.errorNumber == errorNumber && a.value == value && a.source == source;
}

// Position of the used table entry whose record has the key; -1 when none,
// -2 when a record could not be read.
int findPosition(CErrorHandler* me, ImageFile& file, const ImageHead& head, std::uint32_t errorNumber,
                 std::uint32_t value, std::uint32_t source) {
    // Used positions are contiguous from the front, so the first 0 ends the search. A read failure
    // is kept apart from "not found", or a re-report could add a second record for the same key.
    for (std::uint32_t p = 0; p < me->imageCapacity && head.table[p] != 0; ++p) {
        ErrorImageRecord stored{};
        if (!readRecord(me, file, head.table[p], &stored)) {
            return -2;
        }
        if (sameKey(stored, errorNumber, value, source)) {
            return static_cast<int>(p);
        }
    }
    return -1;
}

// Deletes by name through the C library and not through the adapter, hence the path conversion by
// simBoardPath. The result is ignored.
void removeFile(CErrorHandler* me) { std::remove(simBoardPath(me->imagePath).c_str()); }

int recreate(CErrorHandler* me) {
    removeFile(me);
    return CErrorHandler_createImage(me);
}

}  // namespace

// Writes header and an all-zero table, 172 bytes for n = 40. No record area is reserved; the file
// grows as slots are first written.
int CErrorHandler_createImage(CErrorHandler* me) {
    if (me == nullptr) {
        return 0;
    }
    std::vector<std::uint8_t> bytes(kErrorImageHeaderSize + tableBytes(me), 0);
    putBe32(&bytes[0], 0);
    putBe32(&bytes[4], kErrorImageVersion);
    putBe32(&bytes[8], me->imageCapacity);
    {
        ImageFile file(me);
        if (!file.create()) {
            return 0;
        }
        if (!file.writeAt(0, bytes.data(), static_cast<std::uint32_t>(bytes.size()))) {
            // Closes before removing, so that no descriptor stays open on the half-written file
            // that is being deleted.
            file.close();
            removeFile(me);
            return 0;
        }
    }
    return CErrorHandler_checkImageCrc(me, eErrorImageCrcUpdate);
}

// Computes the CRC over the file's actual length, which grows with the slots written so far. In
// verify mode 0 means either a mismatch or a file that could not be opened or read; callers cannot
// tell these apart.
int CErrorHandler_checkImageCrc(CErrorHandler* me, ErrorImageCrcMode mode) {
    if (me == nullptr) {
        return 0;
    }
    ImageFile file(me);
    if (!file.open()) {
        return 0;
    }
    std::uint8_t check[4];
    if (!file.readAt(0, check, sizeof(check))) {
        return 0;
    }
    const int size = file.size();
    // Also catches a negative size, which would otherwise turn into a huge length in the
    // subtraction below.
    if (size < 4) {
        return 0;
    }
    std::vector<std::uint8_t> body(static_cast<std::size_t>(size) - 4);
    if (!body.empty() && !file.readAt(4, body.data(), static_cast<std::uint32_t>(body.size()))) {
        return 0;
    }
    std::uint16_t crc = CCrc16_init();
    for (std::size_t done = 0; done < body.size();) {
        // The block function takes a 16-bit length, so the body is fed in pieces of at most 65535
        // bytes: 70000 bytes go in as 65535 and then 4465.
        const std::size_t piece = std::min<std::size_t>(body.size() - done, 0xFFFF);
        crc = CCrc16_updateBlock(crc, body.data() + done, static_cast<std::uint16_t>(piece));
        done += piece;
    }
    const std::uint32_t word = CCrc16_finalize(crc);
    if (mode == eErrorImageCrcVerify) {
        // All 32 bits are compared, so a stored word with a non-zero high half is rejected as
        // well.
        return getBe32(check) == word ? 1 : 0;
    }
    putBe32(check, word);
    return file.writeAt(0, check, sizeof(check)) ? 1 : 0;
}

int CErrorHandler_writeImage(CErrorHandler* me, ErrorReportKind kind, ErrorClass errorClass,
                             std::uint32_t errorNumber, std::uint32_t value, std::uint32_t source,
                             std::int32_t seconds, std::uint32_t microseconds, ErrorImageOperation operation) {
    if (me == nullptr) {
        return 0;
    }
    const ErrorImageRecord record{kind, seconds, microseconds, errorClass, errorNumber, value, source};
    {
        // This scope only probes whether the file opens. If not, an empty image is created, which
        // then passes the verification below and takes the record.
        ImageFile file(me);
        if (!file.open()) {
            file.close();
            CErrorHandler_createImage(me);
        }
    }
    if (CErrorHandler_checkImageCrc(me, eErrorImageCrcVerify) == 0) {
        recreate(me);
        return 0;
    }
    if (operation == eErrorImageAdd) {
        return CErrorHandler_imageAdd(me, &record);
    }
    // The kind selects the step only for a modify; an add stores it unchanged as the record's
    // state.
    return kind == eErrorReport ? CErrorHandler_imageRereport(me, &record) : CErrorHandler_imageUnreport(me, &record);
}

// Puts the record at the front of the table without looking for an existing one with the same key;
// CErrorHandler_imageRereport does that search before it comes here.
int CErrorHandler_imageAdd(CErrorHandler* me, const ErrorImageRecord* record) {
    if (me == nullptr || record == nullptr || me->imageCapacity == 0) {
        return 0;
    }
    {
        ImageFile file(me);
        ImageHead head;
        if (!file.open() || !readHead(me, file, &head)) {
            return 0;
        }
        // Read before the shift pushes it out: it is the oldest record's slot when the table is
        // full, otherwise 0.
        const std::uint32_t droppedOut = head.table[me->imageCapacity - 1];
        std::uint32_t highest = 0;
        for (std::uint32_t slot : head.table) {
            highest = std::max(highest, slot);
        }
        // Runs from the back so that each entry is copied before it is overwritten.
        for (std::uint32_t p = me->imageCapacity - 1; p > 0; --p) {
            head.table[p] = head.table[p - 1];
        }
        // Used slots are 1..m, so the highest one also tells whether the table is full. With n =
        // 4, table 2,1,0,0 becomes 3,2,1,0 and slot 3 is written. A full table 4,3,2,1 becomes
        // 1,4,3,2, and slot 1, the oldest record, is overwritten.
        head.table[0] = highest == head.capacity ? droppedOut : highest + 1;
        if (!writeRecord(me, file, head.table[0], *record) || !writeTable(me, file, head.table)) {
            return 0;
        }
    }
    return CErrorHandler_checkImageCrc(me, eErrorImageCrcUpdate);
}

// Rewrites the record in its own slot and moves that slot number to the front, so the table stays
// newest first without moving other records. Class and time are taken from the new report.
int CErrorHandler_imageRereport(CErrorHandler* me, const ErrorImageRecord* record) {
    if (me == nullptr || record == nullptr) {
        return 0;
    }
    {
        ImageFile file(me);
        ImageHead head;
        if (!file.open() || !readHead(me, file, &head)) {
            return 0;
        }
        const int position = findPosition(me, file, head, record->errorNumber, record->value, record->source);
        if (position == -2) {
            return 0;
        }
        if (position == -1) {
            // CErrorHandler_imageAdd opens the file itself, so this one is closed first.
            file.close();
            return CErrorHandler_imageAdd(me, record);
        }
        const std::uint32_t slot = head.table[static_cast<std::uint32_t>(position)];
        ErrorImageRecord reported = *record;
        reported.state = eErrorReport;
        // Only the entries ahead of the found one move back. Table 3,2,1,0 with the key in slot 1
        // becomes 1,3,2,0.
        for (auto p = static_cast<std::uint32_t>(position); p > 0; --p) {
            head.table[p] = head.table[p - 1];
        }
        head.table[0] = slot;
        if (!writeRecord(me, file, slot, reported) || !writeTable(me, file, head.table)) {
            return 0;
        }
    }
    return CErrorHandler_checkImageCrc(me, eErrorImageCrcUpdate);
}

// Marks the record withdrawn but leaves its slot and table position alone, so a restore can still
// bring the entry back in its withdrawn state.
int CErrorHandler_imageUnreport(CErrorHandler* me, const ErrorImageRecord* record) {
    if (me == nullptr || record == nullptr) {
        return 0;
    }
    {
        ImageFile file(me);
        ImageHead head;
        if (!file.open() || !readHead(me, file, &head)) {
            return 0;
        }
        const int position = findPosition(me, file, head, record->errorNumber, record->value, record->source);
        if (position == -2) {
            return 0;
        }
        if (position == -1) {
            // Nothing to withdraw counts as done. The file is unchanged, so its check word still
            // holds.
            return 1;
        }
        ErrorImageRecord withdrawn = *record;
        withdrawn.state = eErrorUnreport;
        if (!writeRecord(me, file, head.table[static_cast<std::uint32_t>(position)], withdrawn)) {
            return 0;
        }
    }
    return CErrorHandler_checkImageCrc(me, eErrorImageCrcUpdate);
}

// Deletes a record and closes the gap, so that the used slots remain 1..m, which
// CErrorHandler_imageAdd needs to choose the next slot. Removing an absent key succeeds without a
// change.
int CErrorHandler_imageRemove(CErrorHandler* me, std::uint32_t errorNumber, std::uint32_t value,
                              std::uint32_t source) {
    if (me == nullptr) {
        return 0;
    }
    {
        ImageFile probe(me);
        if (!probe.open()) {
            probe.close();
            CErrorHandler_createImage(me);
        }
    }
    if (CErrorHandler_checkImageCrc(me, eErrorImageCrcVerify) == 0) {
        recreate(me);
        return 0;
    }
    {
        ImageFile file(me);
        ImageHead head;
        if (!file.open() || !readHead(me, file, &head)) {
            return 0;
        }
        const int found = findPosition(me, file, head, errorNumber, value, source);
        if (found == -2) {
            return 0;
        }
        if (found == -1) {
            return 1;
        }
        const auto position = static_cast<std::uint32_t>(found);
        const std::uint32_t slot = head.table[position];
        std::uint32_t count = 0;
        for (std::uint32_t p = 0; p < me->imageCapacity && head.table[p] != 0; ++p) {
            // Slots above the removed one will move down by one, so their numbers are lowered and
            // counted. Removing slot 2 from 4,3,2,1 gives 3,2,2,1 with count 2; the shift below
            // drops the removed position and leaves 3,2,1,0.
            if (head.table[p] > slot) {
                --head.table[p];
                ++count;
            }
        }
        for (std::uint32_t p = position; p + 1 < me->imageCapacity; ++p) {
            head.table[p] = head.table[p + 1];
        }
        head.table[me->imageCapacity - 1] = 0;
        if (!writeTable(me, file, head.table)) {
            return 0;
        }
        // Goes upward so that each copy lands on a slot that is free or already moved. In the
        // example slot 3 goes to 2, then 4 to 3. Removing the highest slot gives count 0 and no
        // copies.
        for (std::uint32_t s = slot + 1; s <= slot + count; ++s) {
            ErrorImageRecord moved{};
            if (!readRecord(me, file, s, &moved) || !writeRecord(me, file, s - 1, moved)) {
                return 0;
            }
        }
        // The last slot formerly in use, 4 in the example, is marked freed. The file does not
        // shrink; the next add reuses the slot.
        const ErrorImageRecord freed{kErrorImageFreedState, 0, 0, 0, 0, 0, 0};
        if (!writeRecord(me, file, slot + count, freed)) {
            return 0;
        }
    }
    return CErrorHandler_checkImageCrc(me, eErrorImageCrcUpdate);
}

int CErrorHandler_discardOldImage(CErrorHandler* me) {
    if (me == nullptr) {
        return 0;
    }
    return recreate(me);
}

// A missing file is no failure: an empty image is created and there is nothing to replay.
int CErrorHandler_restoreImage(CErrorHandler* me) {
    if (me == nullptr) {
        return 0;
    }
    bool bad = false;
    ImageHead head;
    {
        ImageFile file(me);
        if (!file.open()) {
            return CErrorHandler_createImage(me);
        }
        bad = !readHead(me, file, &head);
    }
    if (!bad && CErrorHandler_checkImageCrc(me, eErrorImageCrcVerify) == 0) {
        bad = true;
    }
    if (!bad) {
        if (head.version == 0 || head.version == 1) {
            // Versions 0 and 1 are not converted; the file is replaced by an empty one. If that
            // works, the load below finds an empty table and succeeds.
            bad = CErrorHandler_discardOldImage(me) == 0;
        } else if (head.version > kErrorImageVersion) {
            bad = true;
        } else if (head.capacity != me->imageCapacity) {
            // Another capacity moves the record area: it starts at 172 for n = 40 but at 212 for n
            // = 50, so the records could not be found.
            bad = true;
        }
    }
    if (bad) {
        return recreate(me);
    }
    if (CErrorHandler_loadImage(me) == 0) {
        // Entries replayed before the unreadable record stay in the active list; only the file is
        // emptied.
        return recreate(me);
    }
    return 1;
}

int CErrorHandler_loadImage(CErrorHandler* me) {
    if (me == nullptr) {
        return 0;
    }
    int result = 1;
    {
        ImageFile file(me);
        ImageHead head;
        if (!file.open() || !readHead(me, file, &head)) {
            return 0;
        }
        if (head.table[0] == 0) {
            return 1;
        }
        ErrorHandlerLock lock(me);
        // Replays from the oldest to the newest, because the active list is kept newest first and
        // ends up in the table's order. Unused positions lie at the back and are skipped. The
        // decrement in the condition lets the unsigned index run from n - 1 down to 0.
        for (std::uint32_t p = me->imageCapacity; p-- > 0;) {
            if (head.table[p] == 0) {
                continue;
            }
            ErrorImageRecord record{};
            if (!readRecord(me, file, head.table[p], &record) ||
                (record.state != eErrorReport && record.state != eErrorUnreport)) {
                result = 0;
                break;
            }
            CErrorHandler_addOrModifyErrorEntry(me, eErrorReport, record.errorClass, record.errorNumber,
                                                record.value, record.source, record.seconds,
                                                record.microseconds, 0);
            // A withdrawn record is replayed in two steps, so that the entry exists before the
            // unreport reaches it.
            if (record.state == eErrorUnreport) {
                CErrorHandler_addOrModifyErrorEntry(me, eErrorUnreport, record.errorClass, record.errorNumber,
                                                    record.value, record.source, record.seconds,
                                                    record.microseconds, 0);
            }
        }
    }
    // Runs after the scope has released the mutex, as publishing requires, and also after a failed
    // replay, so the parameters match the entries that did get in.
    CErrorHandler_publishErrorState(me);
    return result;
}

void CErrorHandler_deleteImage(CErrorHandler* me) {
    if (me == nullptr) {
        return;
    }
    // The mutex is held from the test of the power-failure flag to the removal. The flag itself is
    // set without the mutex, so it can still change in between.
    ErrorHandlerLock lock(me);
    if (me->vuvudFail.load() != 0) {
        return;
    }
    ImageFile file(me);
    // Opening serves as the test for existence; a file that cannot be opened is left alone.
    if (file.open()) {
        file.close();
        removeFile(me);
    }
}
