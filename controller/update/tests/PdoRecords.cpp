// PDO records: initial values, mapping slots by sub-index, the packed
// mapping value and the validity bit.

#include <gtest/gtest.h>

#include <memory>

#include "update/CCANopenPdo.h"
#include "update/CCANopenPdoMapping.h"

namespace {

// Lets unique_ptr release the record through its own destroy function, also when an ASSERT leaves
// the test early.
struct PdoDeleter {
    void operator()(CCANopenPdo* pdo) const { CCANopenPdo_Destroy(pdo); }
};
using PdoPtr = std::unique_ptr<CCANopenPdo, PdoDeleter>;

TEST(PdoRecords, ANewPdoIsInvalidWithTypeTwoFiftyFiveAndNoMapping) {
    PdoPtr pdo(CCANopenPdo_Create(7));
    ASSERT_NE(nullptr, pdo);
    EXPECT_EQ(7, CCANopenPdo_getNumber(pdo.get()));
    // The top bit of the COB-ID marks a PDO as not valid, so a new record starts switched off and
    // isValid answers 0 below.
    EXPECT_EQ(0x80000000u, CCANopenPdo_getCobId(pdo.get()));
    EXPECT_EQ(255, CCANopenPdo_getTransmissionType(pdo.get()));
    EXPECT_EQ(2, CCANopenPdo_getHighestSubIndex(pdo.get()));
    EXPECT_EQ(0, CCANopenPdo_getEventTimer(pdo.get()));
    EXPECT_EQ(0, CCANopenPdo_getMappingCount(pdo.get()));
    EXPECT_EQ(0, CCANopenPdo_isValid(pdo.get()));
}

TEST(PdoRecords, MappingsAtOneAndThreeCountThreeAndLeaveAGap) {
    PdoPtr pdo(CCANopenPdo_Create(1));
    CCANopenPdo_setMapping(pdo.get(), 1, 0x60000108);
    CCANopenPdo_setMapping(pdo.get(), 3, 0x64110210);
    // Two mappings are set, yet the count is 3: it is the highest sub-index in use, and slot 2
    // counts although it is empty.
    EXPECT_EQ(3, CCANopenPdo_getMappingCount(pdo.get()));
    // An empty slot reads as 0, the same as a stored value of 0. Asking for the entry, as on the
    // next line, tells the two apart.
    EXPECT_EQ(0u, CCANopenPdo_getMapping(pdo.get(), 2));
    EXPECT_EQ(nullptr, CCANopenPdo_getMappingEntry(pdo.get(), 2));
    EXPECT_EQ(0x64110210u, CCANopenPdo_getMapping(pdo.get(), 3));

    // Sub-index 1 again changes the record in place.
    const CCANopenPdoMapping* first = CCANopenPdo_getMappingEntry(pdo.get(), 1);
    CCANopenPdo_setMapping(pdo.get(), 1, 0x62000208);
    // The same address shows that the record was changed and not replaced, so a pointer to the
    // entry outlives a second setMapping on its sub-index.
    EXPECT_EQ(first, CCANopenPdo_getMappingEntry(pdo.get(), 1));
    EXPECT_EQ(0x62000208u, CCANopenPdo_getMapping(pdo.get(), 1));

    CCANopenPdo_deleteMappings(pdo.get());
    EXPECT_EQ(0, CCANopenPdo_getMappingCount(pdo.get()));
}

// Setting outside 1 to 8 does nothing, and reading there answers 0 without an error.
TEST(PdoRecords, SubIndexesOutsideOneToEightAreIgnored) {
    PdoPtr pdo(CCANopenPdo_Create(1));
    for (std::uint8_t sub : {0, 9, 255})
        CCANopenPdo_setMapping(pdo.get(), sub, 0x60000108);
    EXPECT_EQ(0, CCANopenPdo_getMappingCount(pdo.get()));
    for (std::uint8_t sub : {0, 9})
        EXPECT_EQ(0u, CCANopenPdo_getMapping(pdo.get(), sub));
    CCANopenPdo_setMapping(pdo.get(), 8, 0x60000108);
    // Sub-index 8 is the upper limit and still accepted. One mapping there gives a count of 8.
    EXPECT_EQ(8, CCANopenPdo_getMappingCount(pdo.get()));
}

// The object index takes the upper 16 bits, the sub-index the next 8 and the size the lowest 8.
// 0xA5800210 splits into 0xA580, 0x02 and 0x10, which is 16 bits.
TEST(PdoRecords, APackedMappingValueSplitsIntoItsFieldsAndBack) {
    const struct {
        std::uint32_t value;
        std::uint16_t index;
        std::uint8_t sub;
        std::uint8_t bits;
    } cases[] = {
        {0x60000108, 0x6000, 0x01, 8},
        {0xA5800210, 0xA580, 0x02, 16},
        {0xFFFFFF20, 0xFFFF, 0xFF, 32},
        {0x00000000, 0, 0, 0},
    };
    for (const auto& c : cases) {
        CCANopenPdoMapping* m = CCANopenPdoMapping_Create(c.value);
        ASSERT_NE(nullptr, m);
        EXPECT_EQ(c.index, CCANopenPdoMapping_getObjectIndex(m));
        EXPECT_EQ(c.sub, CCANopenPdoMapping_getObjectSubIndex(m));
        EXPECT_EQ(c.bits, CCANopenPdoMapping_getSizeInBits(m));
        EXPECT_EQ(c.value, CCANopenPdoMapping_getValue(m));
        CCANopenPdoMapping_Destroy(m);
    }
    // Starting from 0, each setter must change its own field and leave the others: 0x2000, 3 and
    // 16 (0x10) combine to 0x20000310.
    CCANopenPdoMapping* m = CCANopenPdoMapping_Create(0);
    CCANopenPdoMapping_setObjectIndex(m, 0x2000);
    CCANopenPdoMapping_setObjectSubIndex(m, 3);
    CCANopenPdoMapping_setSizeInBits(m, 16);
    EXPECT_EQ(0x20000310u, CCANopenPdoMapping_getValue(m));
    CCANopenPdoMapping_Destroy(m);
}

// A set top bit means not valid, so the flag is the inverse of the bit. Validating 0x80000185
// clears it to 0x185 and answers the earlier state, 0; invalidating sets it again, answers 1 and
// leaves the lower bits alone.
TEST(PdoRecords, ValidityIsTheCobIdsTopBitAndTheSetterAnswersThePreviousOne) {
    PdoPtr pdo(CCANopenPdo_Create(1));
    CCANopenPdo_setCobId(pdo.get(), 0x80000185);
    EXPECT_EQ(0, CCANopenPdo_setValid(pdo.get(), 1));
    EXPECT_EQ(0x185u, CCANopenPdo_getCobId(pdo.get()));
    EXPECT_EQ(1, CCANopenPdo_isValid(pdo.get()));
    EXPECT_EQ(1, CCANopenPdo_setValid(pdo.get(), 0));
    EXPECT_EQ(0x80000185u, CCANopenPdo_getCobId(pdo.get()));
}

}  // namespace
