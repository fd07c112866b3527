// The identity records in the external EEPROM: the chain walk of the check
// and of the write, byte for byte as the board keeps them, and corrupt
// chains that must end the walk without reading or writing past the chip.

#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "system/startup/CIdentityBlock.h"
#include "sim/SimEeprom.h"
#include "SystemServicesTestSupport.h"
#include "system/startup/SystemStartupDefs.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Identity of the test dictionary's defaults: device type 18, product code
// 4711, serial number 123456, hardware version 3.
const Bytes kIdentityData = {0x00, 0x00, 0x00, 0x12, 0x00, 0x00, 0x12, 0x67,
                             0x00, 0x01, 0xE2, 0x40, 0x00, 0x00, 0x00, 0x03};
// The record the board writes for it: magic, length 16, CRC-16/CCITT-FALSE
// over type, version and data (0x3EB7), type 1, version 1, data.
const Bytes kIdentityRecord = {0xAB, 0xCD, 0x00, 0x10, 0x3E, 0xB7, 0x00, 0x01, 0x00, 0x01,
                               0x00, 0x00, 0x00, 0x12, 0x00, 0x00, 0x12, 0x67, 0x00, 0x01,
                               0xE2, 0x40, 0x00, 0x00, 0x00, 0x03};

// A record with a correct CRC unless told otherwise.
Bytes record(std::uint16_t type, std::uint16_t version, const Bytes& data, bool goodCrc = true) {
    // Collects the bytes the CRC covers: type, version and data. Magic, length and the CRC itself
    // stay outside.
    Bytes covered;
    for (std::uint16_t word : {type, version}) {
        // High byte first, as in all words of a record: type 1 becomes 00 01.
        covered.push_back(static_cast<std::uint8_t>(word >> 8));
        covered.push_back(static_cast<std::uint8_t>(word));
    }
    for (std::uint8_t byte : data) {
        covered.push_back(byte);
    }
    // Starts at 0xFFFF and takes each byte from its highest bit, with no final inversion.
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t byte : covered) {
        crc ^= static_cast<std::uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit) {
            // The bit shifted out at the top decides whether the polynomial 0x1021 is applied, and
            // the cast drops it. For a first byte of 0x00 the first step turns 0xFFFF into 0xFFFE
            // and then, with the polynomial, into 0xEFDF.
            crc = (crc & 0x8000) != 0 ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                      : static_cast<std::uint16_t>(crc << 1);
        }
    }
    // Flips one bit in each CRC byte, so the result is sure to differ from the right one: 0x3EB7
    // becomes 0x3FB6.
    if (!goodCrc) {
        crc ^= 0x0101;
    }
    Bytes bytes;
    // The length word counts the data only, not type and version. A whole record is thus 10 bytes
    // longer than its data: 26 bytes for the identity, 14 for four bytes of data.
    for (std::uint16_t word : {std::uint16_t{0xABCD}, static_cast<std::uint16_t>(data.size()), crc}) {
        bytes.push_back(static_cast<std::uint8_t>(word >> 8));
        bytes.push_back(static_cast<std::uint8_t>(word));
    }
    for (std::uint8_t byte : covered) {
        bytes.push_back(byte);
    }
    return bytes;
}

// Joins records into a chain. The left side is taken by value and extended, so neither operand
// changes.
Bytes operator+(Bytes a, const Bytes& b) {
    for (std::uint8_t byte : b) {
        a.push_back(byte);
    }
    return a;
}

Bytes otherSerial() {
    Bytes data = kIdentityData;
    // Byte 11 is the lowest byte of the serial number: 0x0001E240 becomes 0x0001E241, which is
    // 123457 in place of 123456.
    data[11] = 0x41;
    return data;
}

// Limits the size of every file the process writes while it lives, so that
// a write beyond fails as on a chip that does not take it.
class FileSizeLimit {
public:
    // A write past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write return an error instead, so the signal is dealt with before the limit is set.
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        // Lowers only the soft limit; the hard limit stays, so the destructor can raise the soft
        // one again without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the steps in reverse order, so at no moment is the low limit in force with the
    // signal's earlier handling.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    // Not copyable, because the limit belongs to the whole process and a copy would restore it a
    // second time, too early or too late.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

// Writes a chip image, lets the block under test check it or write to it, and compares the
// resulting bytes. The expected identity comes from the parameter defaults, so the parameter
// manager is brought up before the block is initialised.
class IdentityBlock : public SystemServicesTest {
protected:
    void SetUp() override {
        SystemServicesTest::SetUp();
        ASSERT_NE(nullptr, CParameterManager_getInstance());
        CIdentityBlock_Init(&block);
    }

    // The chip: the chain from address 0, the rest erased (0xFF).
    void chip(const Bytes& chain, std::uint8_t erased = 0xFF) {
        // Always writes the full chip, so nothing remains from the case before. The chain must not
        // be longer than the chip, as the copy does not check it.
        Bytes all(kSimEepromSize, erased);
        std::copy(chain.begin(), chain.end(), all.begin());
        writeBoardFile(kSimEepromExtPath, all);
    }
    Bytes chipBytes() { return readBoardFile(kSimEepromExtPath); }
    // Does not check its range: from + count must lie within bytes. The casts turn the unsigned
    // offsets into the signed type of iterator arithmetic.
    static Bytes slice(const Bytes& bytes, std::size_t from, std::size_t count) {
        return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + count));
    }

    CIdentityBlock block{};
};

TEST_F(IdentityBlock, CheckFindsTheFirstIdentityRecordOfTheRightFormat) {
    struct Case {
        const char* name;
        Bytes chain;
        std::uint8_t erased;
        int expected;
    };
    // In the "passed over" cases a matching record stands behind one that does not count, so a
    // match proves that the walk went on. "First decides" has the same first record as "bad CRC
    // passed over" except for its valid CRC, and there the matching record behind it is no longer
    // considered.
    const Case cases[] = {
        {"empty chip", {}, 0xFF, kIdentityNotMatching},
        {"zeroed chip", {}, 0x00, kIdentityNotMatching},
        {"matching record", kIdentityRecord, 0xFF, kIdentityMatches},
        {"other serial number", record(1, 1, otherSerial()), 0xFF, kIdentityNotMatching},
        {"bad CRC passed over", record(1, 1, otherSerial(), false) + kIdentityRecord, 0xFF, kIdentityMatches},
        {"other type passed over", record(7, 1, {1, 2, 3, 4}) + kIdentityRecord, 0xFF, kIdentityMatches},
        {"version 2 passed over", record(1, 2, kIdentityData) + kIdentityRecord, 0xFF, kIdentityMatches},
        {"wrong length passed over", record(1, 1, Bytes(8, 0)) + kIdentityRecord, 0xFF, kIdentityMatches},
        {"first decides", record(1, 1, otherSerial()) + kIdentityRecord, 0xFF, kIdentityNotMatching},
        {"only version 2", record(1, 2, kIdentityData), 0xFF, kIdentityNotMatching},
        {"foreign magic ends the chain", record(7, 1, {1, 2}) + Bytes{0x12, 0x34, 0x00, 0x10} + kIdentityRecord,
         0xFF, kIdentityNotMatching},
        {"length past the chip", Bytes{0xAB, 0xCD, 0xFF, 0xF0}, 0x00, kIdentityNotMatching},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chip(c.chain, c.erased);
        EXPECT_EQ(c.expected, CIdentityBlock_check(&block));
    }
}

TEST_F(IdentityBlock, CheckAnswers22AndWriteOneWhenTheChipDoesNotOpen) {
    std::filesystem::remove(host(kSimEepromExtPath));
    // The check has an answer of its own for a chip that does not open, while the write reports
    // its general failure.
    EXPECT_EQ(kIdentityEepromNotOpened, CIdentityBlock_check(&block));
    EXPECT_EQ(kIdentityNotWritten, CIdentityBlock_write(&block));
    EXPECT_FALSE(boardFileExists(kSimEepromExtPath));
}

TEST_F(IdentityBlock, WriteOnAnEmptyChipAppendsTheRecordAtAddressZero) {
    // Neither 0xFF nor 0x00 bytes form the magic 0xABCD, so the chain is empty in both cases and
    // its end is address 0.
    for (std::uint8_t erased : {std::uint8_t{0xFF}, std::uint8_t{0x00}}) {
        SCOPED_TRACE(int(erased));
        chip({}, erased);
        EXPECT_EQ(kIdentityNotMatching, CIdentityBlock_check(&block));
        EXPECT_EQ(kIdentityWritten, CIdentityBlock_write(&block));
        Bytes after = chipBytes();
        EXPECT_EQ(kIdentityRecord, slice(after, 0, kIdentityRecord.size()));
        EXPECT_EQ(erased, after[kIdentityRecord.size()]) << "nothing written behind the record";
        EXPECT_EQ(static_cast<std::size_t>(kSimEepromSize), after.size());
        EXPECT_EQ(kIdentityMatches, CIdentityBlock_check(&block));
    }
}

TEST_F(IdentityBlock, WriteInvalidatesOtherVersionsAndAppendsBehindThem) {
    const Bytes version2 = record(1, 2, kIdentityData);
    const Bytes shortOne = record(1, 1, Bytes(8, 0x77));
    const Bytes foreign = record(9, 1, {5, 6, 7, 8});
    // The chain holds 14 bytes of another type, 26 bytes of version 2 and 18 bytes of the short
    // record, so the new record is expected at address 58.
    chip(foreign + version2 + shortOne);
    EXPECT_EQ(kIdentityWritten, CIdentityBlock_write(&block));
    Bytes after = chipBytes();
    EXPECT_EQ(foreign, slice(after, 0, foreign.size())) << "other types stay";
    Bytes invalid2 = version2;
    // Byte 7 is the low byte of the type. Magic and length stay as they were, so a walk can still
    // step over the invalidated record to the one behind it.
    invalid2[7] = 0;  // type 0, nothing else changed
    EXPECT_EQ(invalid2, slice(after, foreign.size(), version2.size()));
    Bytes invalidShort = shortOne;
    invalidShort[7] = 0;
    EXPECT_EQ(invalidShort, slice(after, foreign.size() + version2.size(), shortOne.size()));
    const std::size_t end = foreign.size() + version2.size() + shortOne.size();
    EXPECT_EQ(kIdentityRecord, slice(after, end, kIdentityRecord.size()));
    EXPECT_EQ(0xFF, after[end + kIdentityRecord.size()]);
    EXPECT_EQ(kIdentityMatches, CIdentityBlock_check(&block));
}

TEST_F(IdentityBlock, WriteRewritesDataAndCrcOfADifferingRecordInPlace) {
    const Bytes tail = record(9, 1, {1, 2, 3, 4});
    // Type, version and length already fit, only the serial number and the CRC differ. The record
    // can therefore be corrected where it stands, and the tail behind it keeps its address 26.
    chip(record(1, 1, otherSerial(), false) + tail);
    EXPECT_EQ(kIdentityNotMatching, CIdentityBlock_check(&block));
    EXPECT_EQ(kIdentityWritten, CIdentityBlock_write(&block));
    Bytes after = chipBytes();
    EXPECT_EQ(kIdentityRecord, slice(after, 0, kIdentityRecord.size()));
    EXPECT_EQ(tail, slice(after, kIdentityRecord.size(), tail.size())) << "the rest of the chain stays";
    EXPECT_EQ(kIdentityMatches, CIdentityBlock_check(&block));
}

TEST_F(IdentityBlock, WriteReportsFailureWhenTheChipDoesNotTakeTheBytes) {
    chip({});
    {
        // Eight bytes are fewer than the 26 of a record. The inner block ends the limit before
        // chip() writes the whole image again.
        FileSizeLimit limit(8);
        EXPECT_EQ(kIdentityNotWritten, CIdentityBlock_write(&block));
    }
    EXPECT_EQ(kIdentityNotMatching, CIdentityBlock_check(&block));
    chip(record(1, 2, kIdentityData));
    {
        // The type to be cleared lies in bytes 6 and 7, behind a limit of 4, so already the
        // invalidation cannot be written.
        FileSizeLimit limit(4);
        EXPECT_EQ(kIdentityNotWritten, CIdentityBlock_write(&block)) << "the invalidation failed";
    }
}

// A chain of valid records that fills the chip and whose last record would
// run past it: both walks end there, read nothing past the chip, and the
// write finds no room and writes nothing.
TEST_F(IdentityBlock, ChainRunningPastTheChipEndsTheWalkWithoutTouchingBeyond) {
    Bytes chain;
    const Bytes filler = record(9, 1, {0});  // 11 bytes
    // Stops with 8 to 18 bytes left: enough for the 6 bytes of the header below, but too few for
    // another filler with 8 bytes to spare.
    while (chain.size() + filler.size() <= static_cast<std::size_t>(kSimEepromSize) - 8) {
        chain = chain + filler;
    }
    chain = chain + Bytes{0xAB, 0xCD, 0x00, 0x20, 0x00, 0x00};  // header of a record longer than what is left
    // An identity record needs 26 bytes, so this guarantees that none fits behind the chain,
    // whatever size the chip has.
    ASSERT_LT(static_cast<std::size_t>(kSimEepromSize) - chain.size(), 26U);
    chip(chain, 0x00);
    const Bytes before = chipBytes();
    EXPECT_EQ(kIdentityNotMatching, CIdentityBlock_check(&block));
    EXPECT_EQ(kIdentityNotWritten, CIdentityBlock_write(&block)) << "no room for a record";
    EXPECT_EQ(before, chipBytes());
}

TEST_F(IdentityBlock, CorruptLengthTakesTheNewRecordInItsPlace) {
    // The first record takes 12 bytes. The second has the right magic but claims 0xFFFE bytes of
    // data, so the chain ends at address 12 and the new record is written there.
    chip(record(9, 1, {1, 2}) + Bytes{0xAB, 0xCD, 0xFF, 0xFE, 0x11, 0x22});
    EXPECT_EQ(kIdentityNotMatching, CIdentityBlock_check(&block));
    EXPECT_EQ(kIdentityWritten, CIdentityBlock_write(&block));
    Bytes after = chipBytes();
    EXPECT_EQ(kIdentityRecord, slice(after, 12, kIdentityRecord.size()));
    EXPECT_EQ(static_cast<std::size_t>(kSimEepromSize), after.size());
    EXPECT_EQ(kIdentityMatches, CIdentityBlock_check(&block));
}

}  // namespace
