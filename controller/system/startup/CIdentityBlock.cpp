/*
 * Checks or rewrites the identity record in a chain of variable-length records in the external
 * EEPROM. Both operations first gather the four parameters as 16 bytes and then open the chip
 * through a guard object, which holds the storage lock until it leaves scope. They walk from
 * position 0, stepping over each record by its header and data length, until a suitable record or
 * the end of the chain. The check compares that record with the parameters; the write updates it
 * in place, retires unsuitable identity records on the way, or appends a new one.
 */
#include "system/startup/CIdentityBlock.h"

#include <cstdio>

#include "adapter/core/AdapterTypes.h"
#include "base/ByteOrder.h"
#include "adapter/CAdapter.h"
#include "base/CCrc16.h"
#include "model/CParameterManager.h"
#include "adapter/OHardware.h"
#include "model/ParameterStorageIo.h"
#include "system/startup/SystemStartupDefs.h"

namespace {

constexpr std::uint16_t kIdentityParameters[] = {kParamDeviceType, kParamProductCode, kParamSerialNumber,
                                                 kParamHardwareVersion};

// The four identity parameters as the record's 16 data bytes.
void identityData(CParameterManager* manager, std::uint8_t* data) {
    // Parameter i fills bytes 4*i to 4*i+3, high byte first: a product code of 0x0102, at index 1,
    // becomes 00 00 01 02 in bytes 4 to 7.
    for (std::size_t i = 0; i < 4; ++i) {
        std::uint32_t value = 0;
        CParameterManager_getValue(manager, kIdentityParameters[i], kSystemParameterSubindex, &value, sizeof value);
        putBe32(data + 4 * i, value);
    }
}

// CRC-16 over type, version and data, as they lie in the EEPROM.
std::uint16_t recordCrc(std::uint16_t type, std::uint16_t version, const std::uint8_t* data, std::uint16_t size) {
    // Type and version are put into the byte order of the chip first, so the sum matches the
    // stored bytes. Magic and length are not covered, which is why callers compare the length
    // themselves.
    std::uint8_t head[4];
    putBe16(head, type);
    putBe16(head + 2, version);
    std::uint16_t crc = CCrc16_updateBlock(CCrc16_init(), head, sizeof head);
    return CCrc16_finalize(CCrc16_updateBlock(crc, data, size));
}

// The external EEPROM, open for the life of the object and held under the
// storage's EEPROM lock from open to close.
class ExternalEeprom {
public:
    explicit ExternalEeprom(CAdapter* adapter) : adapter_(adapter) {
        // The lock is taken even when there is no adapter, so the unlock in the destructor has its
        // counterpart in each case. The destructor goes in reverse order, closing before it
        // unlocks.
        parameterStorageLockEeprom();
        fd_ = adapter_ == nullptr ? -1 : CAdapter_open(adapter_, kHwEepromEXT, "", nullptr, nullptr);
    }
    ~ExternalEeprom() {
        if (fd_ >= 0) {
            CAdapter_close(adapter_, fd_);
        }
        parameterStorageUnlockEeprom();
    }
    // A copy would close the same descriptor and release the lock a second time.
    ExternalEeprom(const ExternalEeprom&) = delete;
    ExternalEeprom& operator=(const ExternalEeprom&) = delete;

    bool opened() const { return fd_ >= 0; }

    // Exactly size bytes at offset, all on the chip; false otherwise.
    bool read(int offset, void* buffer, int size) {
        return fits(offset, size) && parameterStorageSeek(adapter_, fd_, offset) == 0 &&
               parameterStorageRead(adapter_, fd_, buffer, size) == size;
    }
    bool write(int offset, const void* data, int size) {
        return fits(offset, size) && parameterStorageSeek(adapter_, fd_, offset) == 0 &&
               parameterStorageWrite(adapter_, fd_, data, size) == size;
    }
    bool write16(int offset, std::uint16_t value) {
        std::uint8_t bytes[2];
        putBe16(bytes, value);
        return write(offset, bytes, sizeof bytes);
    }

    // Subtracting from the chip size avoids the overflow that offset + size could have. A block
    // that ends exactly on the last byte fits; a size larger than the chip makes the right side
    // negative and fails.
    static bool fits(int offset, int size) { return offset >= 0 && size >= 0 && offset <= kIdentityEepromSize - size; }

private:
    CAdapter* adapter_;
    AdapterFd fd_ = -1;
};

// Header of the record at a position of the chain.
struct RecordHeader {
    std::uint16_t magic = 0;
    std::uint16_t length = 0;
    std::uint16_t crc = 0;
    std::uint16_t type = 0;
    std::uint16_t version = 0;
};

enum class Step { Record, End };

// Reads the header at position: End when the chain ends there (end marker,
// foreign magic, a record that would run past the chip, a short read).
Step readHeader(ExternalEeprom& eeprom, int position, RecordHeader* header) {
    std::uint8_t bytes[kIdentityHeaderSize];
    // Only the bytes before the type field are read at first; the rest follows once magic and
    // length are plausible and the whole record lies on the chip. After End the header may be only
    // partly filled and must not be used.
    if (!eeprom.read(position, bytes, kIdentityTypeOffset)) {
        return Step::End;
    }
    header->magic = getBe16(bytes);
    header->length = getBe16(bytes + kIdentityLengthOffset);
    // The tests run from left to right, so the second read happens only for a record that fits. An
    // accepted record has at least one data byte, so each step moves the position forward and the
    // walk must end.
    if (header->magic != kIdentityMagic || header->length == 0 || header->length == kIdentityEmptyLength ||
        !ExternalEeprom::fits(position, kIdentityHeaderSize + header->length) ||
        !eeprom.read(position + kIdentityCrcOffset, bytes + kIdentityCrcOffset,
                     kIdentityHeaderSize - kIdentityCrcOffset)) {
        return Step::End;
    }
    header->crc = getBe16(bytes + kIdentityCrcOffset);
    header->type = getBe16(bytes + kIdentityTypeOffset);
    header->version = getBe16(bytes + kIdentityTypeOffset + 2);
    return Step::Record;
}

void fill(CIdentityBlock* me) {
    me->itsCAdapter = OHardware_getAdapter();
    me->itsCParameterManager = CParameterManager_getInstance();
}

}  // namespace

void CIdentityBlock_Init(CIdentityBlock* me) {
    // The check compares with the constant kIdentityVersion while the write uses this field; if
    // the two differed, the check would skip the record just written.
    me->version = kIdentityVersion;
    me->itsCAdapter = nullptr;
    me->itsCParameterManager = nullptr;
}

void CIdentityBlock_Cleanup(CIdentityBlock* me) {
    me->itsCAdapter = nullptr;
    me->itsCParameterManager = nullptr;
}

int CIdentityBlock_check(CIdentityBlock* me) {
    fill(me);
    std::uint8_t expected[kIdentityDataSize];
    identityData(me->itsCParameterManager, expected);
    ExternalEeprom eeprom(me->itsCAdapter);
    if (!eeprom.opened()) {
        return kIdentityEepromNotOpened;
    }
    int position = 0;
    RecordHeader header;
    while (readHeader(eeprom, position, &header) == Step::Record) {
        const int next = position + kIdentityHeaderSize + header.length;
        // Other types and formats are stepped over, not treated as an error, as the chain may hold
        // further records.
        if (header.type != kIdentityTypeIdentity || header.version != kIdentityVersion ||
            header.length != kIdentityDataSize) {
            position = next;
            continue;
        }
        std::uint8_t data[kIdentityDataSize];
        if (!eeprom.read(position + kIdentityDataOffset, data, kIdentityDataSize)) {
            break;
        }
        // A damaged record does not decide anything: the walk goes on, and a later intact one can
        // still match.
        if (recordCrc(header.type, header.version, data, kIdentityDataSize) != header.crc) {
            position = next;
            continue;
        }
        for (std::size_t i = 0; i < kIdentityDataSize; ++i) {
            if (data[i] != expected[i]) {
                // The first intact record is final; one further on is not looked at, even if it
                // would match.
                return kIdentityNotMatching;
            }
        }
        return kIdentityMatches;
    }
    return kIdentityNotMatching;
}

int CIdentityBlock_write(CIdentityBlock* me) {
    fill(me);
    std::uint8_t data[kIdentityDataSize];
    identityData(me->itsCParameterManager, data);
    // One sum serves both ways of writing, since the updated and the appended record carry the
    // same type, version and data.
    const std::uint16_t crc = recordCrc(kIdentityTypeIdentity, me->version, data, kIdentityDataSize);
    ExternalEeprom eeprom(me->itsCAdapter);
    if (!eeprom.opened()) {
        return kIdentityNotWritten;
    }
    int position = 0;
    RecordHeader header;
    while (readHeader(eeprom, position, &header) == Step::Record) {
        const int next = position + kIdentityHeaderSize + header.length;
        if (header.type != kIdentityTypeIdentity) {
            position = next;
            continue;
        }
        // Such a record cannot take the data in place, as another length would shift all that
        // follow. Only its type changes; magic and length stay, so later walks can still step over
        // it.
        if (header.version != me->version || header.length != kIdentityDataSize) {
            // no longer counts; its own bytes are the only ones touched
            if (!eeprom.write16(position + kIdentityTypeOffset, kIdentityTypeInvalid)) {
                return kIdentityNotWritten;
            }
            position = next;
            continue;
        }
        // The stored CRC is not tested before, so a damaged record of the right format is repaired
        // here. The data goes first and the CRC last: if the data write fails, the new CRC is not
        // written for an incomplete record.
        const bool written = eeprom.write(position + kIdentityDataOffset, data, kIdentityDataSize) &&
                             eeprom.write16(position + kIdentityCrcOffset, crc);
        return written ? kIdentityWritten : kIdentityNotWritten;
    }
    // the end of the chain: a new record here, nothing behind it
    std::uint8_t record[kIdentityHeaderSize + kIdentityDataSize];
    // The record is built completely in memory and written with one call. The walk also ends at a
    // foreign magic, so whatever lies at this position is overwritten.
    putBe16(record, kIdentityMagic);
    putBe16(record + kIdentityLengthOffset, kIdentityDataSize);
    putBe16(record + kIdentityCrcOffset, crc);
    putBe16(record + kIdentityTypeOffset, kIdentityTypeIdentity);
    putBe16(record + kIdentityTypeOffset + 2, me->version);
    for (std::size_t i = 0; i < kIdentityDataSize; ++i) {
        record[kIdentityDataOffset + i] = data[i];
    }
    // The range test within write refuses a record that no longer fits, and nothing is written
    // then.
    return eeprom.write(position, record, sizeof record) ? kIdentityWritten : kIdentityNotWritten;
}
