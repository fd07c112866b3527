#ifndef SEGMENT_IMAGE_H
#define SEGMENT_IMAGE_H

// The in-memory image of a storage segment and its block format
// (ParameterStorageFormat.h), shared by the file and the EEPROM segment.
// One record per parameter index, kept in ascending index order; a record's
// data are held as they are stored, big-endian, so a flush copies them as
// they are. Not locked: the segment holds its mutex around every use.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class SegmentImage {
public:
    struct Record {
        int dataType;
        std::vector<std::uint8_t> data;  // big-endian, CDataType_getSize(dataType) per element
    };

    // How a block's records end: a file holds records up to its end; an
    // EEPROM region holds exactly the stored count, followed by old bytes.
    enum class Extent { UpToEnd, StoredCount };

    // Creates or overwrites the record of the index from a parameter value of
    // elementCount elements in host order (a TIME96 element is 16 bytes, of
    // which the first 12 are stored): 0; 1 for index 0, a null source, a
    // data type without a size or no memory; 16 when the record has another
    // data type (nothing changes).
    int write(std::uint32_t index, int dataType, std::uint8_t elementCount, const void* source);

    // Copies the record of the index into the destination in host order (16
    // bytes per TIME96 element, the last 4 zero): 0; 1 for index 0, a null
    // destination or a record larger than capacity; 12 no record; 16 another
    // data type.
    int read(std::uint32_t index, int dataType, void* destination, std::uint32_t capacity) const;

    // The whole block with magic 0 and the given time stamp (TIME96 in host
    // order, null for all zero); the caller writes the magic last.
    std::vector<std::uint8_t> buildBlock(const std::uint8_t* time96) const;
    // Size of the block buildBlock would give.
    std::size_t blockSize() const;

    // Replaces the image by the records of a block (magic and version
    // checked): 0; 1 when the block is not valid, the image is then empty.
    // A block is valid when every record lies completely inside the data,
    // has a known data type and a size that is a whole number of values of
    // it, no index comes twice, and the number of records and the CRC equal
    // the stored ones.
    int parse(const std::uint8_t* data, std::size_t size, Extent extent);

    void clear() { records_.clear(); }
    std::size_t recordCount() const { return records_.size(); }
    const std::map<std::uint32_t, Record>& records() const { return records_; }

private:
    std::map<std::uint32_t, Record> records_;
};

// CRC-16 of the storage over any number of bytes, continuing crc.
std::uint16_t storageCrc(std::uint16_t crc, const std::uint8_t* data, std::size_t size);

#endif
