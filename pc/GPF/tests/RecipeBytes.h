#ifndef GPF_TESTS_RECIPEBYTES_H
#define GPF_TESTS_RECIPEBYTES_H

// Binary recipe files for tests, built byte by byte (big-endian), with the
// entry checksum computed by the bitwise CRC-16 definition.

#include <cstdint>
#include <string>
#include <vector>

struct EntryBytes {
    std::int32_t index;
    std::uint8_t subIndex;
    std::int32_t type;
    std::string value;        // as the file holds it
    int lengthField = -1;     // -1: the value's size
};

inline void putBe(std::string& out, std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

inline std::uint16_t bitwiseCrc(const std::string& bytes, std::uint16_t crc = 0xFFFF) {
    for (unsigned char byte : bytes) {
        crc ^= static_cast<std::uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

inline std::string entryImage(const EntryBytes& entry) {
    std::string out;
    putBe(out, static_cast<std::uint32_t>(entry.index), 4);
    putBe(out, entry.subIndex, 1);
    putBe(out, static_cast<std::uint32_t>(entry.type), 4);
    putBe(out, static_cast<std::uint16_t>(entry.lengthField >= 0 ? entry.lengthField : static_cast<int>(entry.value.size())), 2);
    out += entry.value;
    return out;
}

struct RecipeBytes {
    std::vector<EntryBytes> entries;
    std::uint32_t deviceType = 18;
    std::uint32_t productCode = 4711;
    std::int64_t seconds = 1336053727;
    std::uint32_t microseconds = 125040;
    int checksum = -1;        // -1: computed over the entries
    int count = -1;           // -1: the number of entries
    std::uint16_t magic = 0x1234;
    std::uint16_t version = 1;

    std::string body() const {
        std::string out;
        for (const EntryBytes& entry : entries) {
            out += entryImage(entry);
        }
        return out;
    }
    std::string bytes() const {
        std::string out;
        putBe(out, magic, 2);
        putBe(out, version, 2);
        putBe(out, deviceType, 4);
        putBe(out, productCode, 4);
        putBe(out, static_cast<std::uint64_t>(seconds), 8);
        putBe(out, microseconds, 4);
        putBe(out, 0, 4);
        putBe(out, static_cast<std::uint16_t>(checksum >= 0 ? checksum : bitwiseCrc(body())), 2);
        putBe(out, static_cast<std::uint16_t>(count >= 0 ? count : static_cast<int>(entries.size())), 2);
        return out + body();
    }
};

inline std::string be(std::uint64_t value, int count) {
    std::string out;
    putBe(out, value, count);
    return out;
}

// One entry of every data type the binary reader converts (FILE_SIZE and
// the structures have no byte-order rule and are dropped by it).
inline std::vector<EntryBytes> everyKindOfEntry() {
    return {
        {1, 1, 1, be(1, 1)},                          // IND
        {2, 1, 2, be(0xFF, 1)},                       // SINT8 -1
        {3, 1, 3, be(0xFFFE, 2)},                     // SINT16 -2
        {4, 1, 4, be(0xFFFFFFF9u, 4)},                // SINT32 -7
        {5, 1, 5, be(200, 1)},                        // UINT8
        {5, 2, 6, be(0x1234, 2)},                     // UINT16
        {6, 2, 7, be(0xFFFFFFFFu, 4)},                // UINT32 max
        {7, 1, 7, be(0x80000000u, 4)},                // UINT32 2^31
        {8, 1, 8, be(0x3FC00000u, 4)},                // FLOAT32 1.5
        {9, 1, 17, be(0xC004000000000000ull, 8)},     // FLOAT64 -2.5
        {11, 1, 65, be(1336053727, 8) + be(125040, 4)},   // TIME96
        {14, 1, 95, std::string("recipe text")},      // VECTOR
        {70000, 255, 6, be(7, 2)},                    // large index, last sub-index
    };
}

#endif
