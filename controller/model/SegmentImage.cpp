/*
 * Keeps parameter values in a map by index, already in big-endian form, and turns that map into a
 * block with a CRC and back. Writing and reading a value convert it element by element, while
 * building and parsing a block copy the stored bytes unchanged. The CRC covers the records but not
 * the block header, and both directions compute it through storageCrc. A refused write leaves the
 * map as it was; a refused parse leaves it empty.
 */
#include "model/SegmentImage.h"

#include <cstring>
#include <new>

#include "base/ByteOrder.h"
#include "base/CCrc16.h"
#include "base/CDataType.h"
#include "model/ParameterStorageFormat.h"
#include "model/ParameterTypes.h"

namespace {

// Bytes one element takes in a parameter's value.
std::size_t hostElementSize(int dataType) {
    // TIME96 is the one type whose host element is wider than its stored form, 16 bytes against
    // 12, so source and stored offsets must be stepped separately.
    return dataType == TIME96 ? static_cast<std::size_t>(kTime96ElementSize)
                              : static_cast<std::size_t>(CDataType_getSize(dataType));
}

}  // namespace

// The CRC routine takes a 16-bit length, so longer data go in pieces: 70000 bytes are fed as 65535
// and then 4465. Without the split the cast would drop the upper bits of the length.
std::uint16_t storageCrc(std::uint16_t crc, const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kPiece = 0xFFFF;
    while (size > 0) {
        std::size_t piece = size < kPiece ? size : kPiece;
        crc = CCrc16_updateBlock(crc, data, static_cast<std::uint16_t>(piece));
        data += piece;
        size -= piece;
    }
    return crc;
}

int SegmentImage::write(std::uint32_t index, int dataType, std::uint8_t elementCount, const void* source) {
    const std::size_t stored = static_cast<std::size_t>(CDataType_getSize(dataType));
    if (index == 0 || source == nullptr || stored == 0 || elementCount == 0) {
        return 1;
    }
    auto found = records_.find(index);
    if (found != records_.end() && found->second.dataType != dataType) {
        return eParamSegmentTypeClash;
    }
    const std::size_t host = hostElementSize(dataType);
    std::vector<std::uint8_t> data;
    try {
        // The new value is built completely before the map is touched, so running out of memory
        // cannot damage an existing record.
        data.resize(stored * elementCount);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(source);
    for (std::size_t element = 0; element < elementCount; ++element) {
        // For two TIME96 elements the source is read at offsets 0 and 16 and stored at 0 and 12,
        // 24 bytes in all.
        valueToBigEndian(dataType, bytes + element * host, data.data() + element * stored);
    }
    if (found != records_.end()) {
        // The swap also replaces the length, so a record may change its element count but not its
        // data type.
        found->second.data.swap(data);
        return 0;
    }
    try {
        records_.emplace(index, Record{dataType, std::move(data)});
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

int SegmentImage::read(std::uint32_t index, int dataType, void* destination, std::uint32_t capacity) const {
    if (index == 0 || destination == nullptr) {
        return 1;
    }
    auto found = records_.find(index);
    if (found == records_.end()) {
        return eParamUnknownIndex;
    }
    const Record& record = found->second;
    if (record.dataType != dataType) {
        return eParamSegmentTypeClash;
    }
    const std::size_t stored = static_cast<std::size_t>(CDataType_getSize(dataType));
    const std::size_t host = hostElementSize(dataType);
    // The stored size cannot be 0 here, as write and parse both refuse types without a size.
    const std::size_t elements = record.data.size() / stored;
    // Compared in host bytes: two TIME96 elements need a capacity of 32 although 24 bytes are
    // stored. Nothing has been copied yet when this fails.
    if (elements * host > capacity) {
        return 1;
    }
    auto* bytes = static_cast<std::uint8_t*>(destination);
    // Clears the bytes the conversion does not fill, such as the last 4 of a TIME96 element.
    std::memset(bytes, 0, elements * host);
    for (std::size_t element = 0; element < elements; ++element) {
        valueFromBigEndian(dataType, record.data.data() + element * stored, bytes + element * host);
    }
    return 0;
}

std::size_t SegmentImage::blockSize() const {
    std::size_t size = kSegmentHeaderSize;
    for (const auto& entry : records_) {
        size += kSegmentRecordHeaderSize + entry.second.data.size();
    }
    return size;
}

std::vector<std::uint8_t> SegmentImage::buildBlock(const std::uint8_t* time96) const {
    std::vector<std::uint8_t> block;
    block.reserve(blockSize());
    BeWriter out(block);
    out.u16(0);  // the magic comes last
    out.u16(kSegmentVersion);
    if (time96 != nullptr) {
        out.value(TIME96, time96);
    } else {
        out.zeros(kTime96Size);
    }
    out.zeros(kSegmentStampSize - kTime96Size);
    out.u16(0);  // CRC, below
    out.u16(static_cast<std::uint16_t>(records_.size()));
    for (const auto& entry : records_) {
        out.u32(entry.first);
        out.u32(static_cast<std::uint32_t>(entry.second.dataType));
        out.u16(static_cast<std::uint16_t>(entry.second.data.size()));
        out.bytes(entry.second.data.data(), entry.second.data.size());
    }
    std::uint16_t crc = CCrc16_finalize(
        storageCrc(CCrc16_init(), block.data() + kSegmentHeaderSize, block.size() - kSegmentHeaderSize));
    // The CRC can only be filled in once the records are in place; its field directly follows the
    // time stamp.
    putBe16(block.data() + kSegmentStampOffset + kSegmentStampSize, crc);
    return block;
}

int SegmentImage::parse(const std::uint8_t* data, std::size_t size, Extent extent) {
    records_.clear();
    BeReader in(data, size);
    std::uint16_t magic = 0;
    std::uint16_t version = 0;
    std::uint16_t storedCrc = 0;
    std::uint16_t count = 0;
    if (!in.u16(magic) || !in.u16(version) || magic != kSegmentMagic || version != kSegmentVersion ||
        !in.skip(kSegmentStampSize) || !in.u16(storedCrc) || !in.u16(count)) {
        return 1;
    }
    std::uint16_t crc = CCrc16_init();
    std::size_t read = 0;
    bool valid = true;
    while (valid) {
        // With UpToEnd, up to 3 leftover bytes end the loop quietly, while 4 to 9 are taken as a
        // record whose 10 header bytes are incomplete, which makes the block invalid. With
        // StoredCount, whatever follows the last record is not looked at.
        if (extent == Extent::StoredCount ? read == count : in.remaining() < 4) {
            break;
        }
        const std::uint8_t* start = data + in.position();
        std::uint32_t index = 0;
        std::uint32_t dataType = 0;
        std::uint16_t recordSize = 0;
        if (!in.u32(index) || !in.u32(dataType) || !in.u16(recordSize)) {
            valid = false;
            break;
        }
        const int code = static_cast<int>(dataType);
        const int valueSize = CDataType_getSize(code);
        // The zero test must stay ahead of the remainder, which would otherwise divide by zero.
        // The length is checked against the remaining data before any value byte is used.
        if (valueSize == 0 || recordSize == 0 || recordSize % valueSize != 0 || in.remaining() < recordSize ||
            records_.count(index) != 0) {
            valid = false;
            break;
        }
        const std::uint8_t* value = data + in.position();
        in.skip(recordSize);
        crc = storageCrc(crc, start, kSegmentRecordHeaderSize + recordSize);
        try {
            records_.emplace(index, Record{code, std::vector<std::uint8_t>(value, value + recordSize)});
        } catch (const std::bad_alloc&) {
            valid = false;
            break;
        }
        ++read;
    }
    // The count lies outside the CRC, so it is compared by itself; this catches a file holding
    // more or fewer records than its header says.
    if (!valid || read != count || CCrc16_finalize(crc) != storedCrc) {
        records_.clear();
        return 1;
    }
    return 0;
}
