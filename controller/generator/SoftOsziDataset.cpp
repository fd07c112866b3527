/*
 * Turns a channel list and host-order parameter values into the bytes of a dataset, entirely in
 * memory and with no state kept between calls. One size lookup ties the parts together: the
 * header's record length is summed from it and a stored value fills exactly that many bytes. The
 * caller moves through a record itself, time stamp first, then the values in the order of the
 * channel table. Bytes are taken out by shifting, so the result is the same on any host.
 */
#include "generator/SoftOsziDataset.h"

#include <algorithm>
#include <cstring>

#include "base/CDataType.h"

void softOsziStore16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}

void softOsziStore32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * (3 - i)));
    }
}

void softOsziStore64(std::uint8_t* at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * (7 - i)));
    }
}

// A size of zero or less becomes 0, so an unknown type adds nothing to a record length instead of
// wrapping it to a huge unsigned number.
std::uint32_t softOsziValueSize(int dataType) {
    const int size = CDataType_getSize(dataType);
    return size > 0 ? static_cast<std::uint32_t>(size) : 0u;
}

bool softOsziRecordable(int dataType) {
    switch (dataType) {
    case IND:
    case SINT8:
    case SINT16:
    case SINT32:
    case UINT8:
    case UINT16:
    case UINT32:
    case FLOAT32:
    case FLOAT64:
    case VECTOR:
        return true;
    default:
        return false;
    }
}

// A UINT16 and a FLOAT32 channel give 12 + 2 + 4 = 18 bytes.
std::uint32_t softOsziRecordLength(const std::vector<SoftOsziChannel>& channels) {
    std::uint32_t length = kSoftOsziTimeStampSize;
    for (const SoftOsziChannel& channel : channels) {
        length += softOsziValueSize(channel.dataType);
    }
    return length;
}

std::vector<std::uint8_t> softOsziHeader(const std::vector<SoftOsziChannel>& channels) {
    // Two channels give 27 + 4 * 2 = 35 bytes. The zero fill supplies the reserved words and the
    // still unknown sample period, which are not set below.
    std::vector<std::uint8_t> block(kSoftOsziHeaderSize + kSoftOsziChannelEntrySize * channels.size(), 0);
    block[0] = kSoftOsziFormatByte;
    block[1] = kSoftOsziBigEndian;
    block[2] = kSoftOsziFormatByte;
    softOsziStore16(&block[kSoftOsziChannelCountOffset], static_cast<std::uint16_t>(channels.size()));
    softOsziStore16(&block[kSoftOsziRecordLengthOffset], static_cast<std::uint16_t>(softOsziRecordLength(channels)));
    softOsziStore32(&block[kSoftOsziRecordCountOffset], 0);
    std::uint8_t* entry = &block[kSoftOsziHeaderSize];
    for (const SoftOsziChannel& channel : channels) {
        softOsziStore16(entry, channel.index);
        entry[2] = channel.subindex;
        entry[3] = channel.dataType;
        entry += kSoftOsziChannelEntrySize;
    }
    return block;
}

void softOsziStoreTimeStamp(std::uint8_t* at, std::int64_t seconds, std::uint32_t microseconds) {
    // The cast keeps the bit pattern, so -1 second is stored as eight 0xFF bytes.
    softOsziStore64(at, static_cast<std::uint64_t>(seconds));
    softOsziStore32(at + 8, microseconds);
}

bool softOsziStoreValue(std::uint8_t* at, int dataType, const std::uint8_t* value, std::size_t valueSize) {
    if (!softOsziRecordable(dataType)) {
        return false;
    }
    const std::uint32_t size = softOsziValueSize(dataType);
    if (dataType == VECTOR) {
        // Clearing the whole field first keeps old bytes of a reused record buffer from showing
        // after a shorter text.
        std::memset(at, 0, size);
        // The length byte is not relied on alone: with value[0] = 10 but valueSize = 5, only the 4
        // characters present are copied, and 4 is also the length stored.
        const std::size_t length = valueSize == 0 ? 0 : std::min<std::size_t>({value[0], valueSize - 1,
                                                                               static_cast<std::size_t>(kVectorMaxLength)});
        std::memcpy(at, value + 1, length);
        at[kVectorLengthByte] = static_cast<std::uint8_t>(length);
        return true;
    }
    // a number in host order: its bytes from the most significant one on
    std::uint64_t number = 0;
    std::uint8_t bytes[8] = {};
    // The zeroed buffer bounds the read to what the caller has; on a little-endian host a single
    // byte 5 given for a UINT32 is thus stored as 5.
    std::memcpy(bytes, value, std::min<std::size_t>(size, valueSize));
    switch (size) {
    case 1:
        at[0] = bytes[0];
        return true;
    case 2: {
        std::uint16_t v;
        std::memcpy(&v, bytes, 2);
        softOsziStore16(at, v);
        return true;
    }
    case 4: {
        std::uint32_t v;
        std::memcpy(&v, bytes, 4);
        softOsziStore32(at, v);
        return true;
    }
    default:
        std::memcpy(&number, bytes, 8);
        softOsziStore64(at, number);
        return true;
    }
}
