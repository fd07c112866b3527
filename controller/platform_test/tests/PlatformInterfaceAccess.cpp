// What an interface session may do with ctrl_platform's rows: reads and
// writes at the session's level through the parameter manager's interface
// path (as the service interface calls it), the limits that the limit
// services answer, and the refusals by range, level, control access and
// write lock. The sessions are a stand-in table: each row gives its level
// and whether the interface holds control access.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "PlatformDictionaryFixture.h"
#include "base/CDataType.h"
#include "model/ParameterTypes.h"

namespace {

// Each row is replayed through the parameter manager's interface path: parameter 451 is set first,
// then the two globals, which the callbacks below report as the session's state, and then the
// row's read or write is made. A write is judged by the bytes stored before and after it, so a
// refusal must also leave the value alone. The rows run in order on one dictionary, and an
// accepted write can be seen by the rows after it. A second test reads the limits straight from
// the parameters.
std::atomic<int> gSessionLevel{1};
// Both settings are atomic, so a callback may read them from another thread without a data race.
std::atomic<bool> gInControl{true};

// Stands for the interface manager; only its address is handed round.
int gSessionsToken = 0;
CInterfaceManager* sessionsStandIn() { return reinterpret_cast<CInterfaceManager*>(&gSessionsToken); }
// The sense is inverted: 0 means the session holds control, 1 that it does not. Manager and slot
// are ignored, so every slot gets the same answer.
int notInControl(CInterfaceManager*, std::uint8_t) { return gInControl.load() ? 0 : 1; }
int sessionLevel(CInterfaceManager*, std::uint8_t) { return gSessionLevel.load(); }

// The initialisers are positional, and the last two functions have the same signature: swapping
// them would compile and report levels as control.
const ModelInterfaceServices kSessions = {sessionsStandIn, notInControl, sessionLevel};

constexpr std::uint8_t kInterface = 4;  // a service-port slot

enum Operation { Read, Write };

// One access and its expected outcome. Level and control go into the globals above, the other
// fields straight into the calls.
struct AccessRow {
    Operation operation;
    std::uint16_t index;
    std::uint8_t subindex;
    int level;
    bool control;
    // Written for every row, also when 0, so that the flags of one row do not carry over to the
    // next.
    std::uint8_t writeProtect;  // parameter 451 before the access
    // For a write this needs exactly the parameter's element size, even when a refusal is
    // expected. A refused read leaves it empty, as its buffer is not compared.
    std::vector<std::uint8_t> value;  // written, or expected when read (host order)
    int result;
};

// The explicit type fixes the width: v<std::uint16_t>(500) gives two bytes, while a plain 500
// would be deduced as int and give the size of an int.
template <typename T>
std::vector<std::uint8_t> v(T value) {
    std::vector<std::uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Order and values matter. After 1001 is set to 500, the refused writes use other values (501,
// 1001, 502 to 504), so one that slipped through would show. Likewise 35.200 is set to 1 at level
// 3 before level 2 tries 0.
const AccessRow kAccessRows[] = {
    // reads by read level
    {Read, 1, 1, 1, true, 0, v<std::uint32_t>(0), eParamDone},
    {Read, 338, 1, 1, true, 0, {}, eParamLevelTooLow},
    {Read, 338, 1, 2, true, 0, std::vector<std::uint8_t>(kTime96ElementSize, 0), eParamDone},
    {Read, 462, 1, 2, true, 0, {}, eParamLevelTooLow},
    {Read, 462, 1, 3, true, 0, v<std::uint8_t>(0), eParamDone},
    {Read, 460, 1, 3, true, 0, {}, eParamLevelTooLow},
    {Read, 460, 1, 4, true, 0, v<std::uint8_t>(0), eParamDone},
    {Read, 406, 1, 1, true, 0, {}, eParamLevelTooLow},
    {Read, 2005, 1, 1, false, 0, v<std::uint16_t>(0), eParamDone},
    {Read, 1002, 1, 1, false, 0, v<std::uint16_t>(1000), eParamDone},
    {Read, 31, 201, 5, true, 0, {}, eParamBadSubindex},
    // writes by write level and range
    {Write, 1001, 1, 2, true, 0, v<std::uint16_t>(500), eParamDone},
    {Write, 1001, 1, 1, true, 0, v<std::uint16_t>(501), eParamLevelTooLow},
    {Write, 1001, 1, 2, true, 0, v<std::uint16_t>(1001), eParamOutOfRange},
    {Write, 1204, 1, 1, true, 0, v<std::uint32_t>(122), eParamOutOfRange},
    {Write, 1204, 1, 1, true, 0, v<std::uint32_t>(432), eParamDone},
    {Write, 2000, 1, 2, true, 0, v<std::uint16_t>(65335), eParamDone},
    {Write, 2000, 1, 2, true, 0, v<std::uint16_t>(65336), eParamOutOfRange},
    {Write, 2005, 1, 5, true, 0, v<std::uint16_t>(1), eParamLevelTooLow},
    {Write, 1005, 1, 5, true, 0, std::vector<std::uint8_t>(kTime96ElementSize, 0), eParamLevelTooLow},
    {Write, 35, 200, 3, true, 0, v<std::uint8_t>(1), eParamDone},
    {Write, 35, 200, 2, true, 0, v<std::uint8_t>(0), eParamLevelTooLow},
    {Write, 35, 1, 3, true, 0, v<std::uint8_t>(2), eParamOutOfRange},
    {Write, 610, 1, 2, true, 0, v<std::uint8_t>(1), eParamLevelTooLow},
    {Write, 610, 1, 3, true, 0, v<std::uint8_t>(1), eParamDone},
    {Write, 6001, 1, 1, true, 0, v<std::uint8_t>(255), eParamDone},
    {Write, 7008, 1, 1, true, 0, v<std::uint8_t>(7), eParamDone},
    // control access
    {Write, 1001, 1, 5, false, 0, v<std::uint16_t>(502), eParamNotInControl},
    {Write, 379, 1, 1, false, 0, v<std::int32_t>(2), eParamDone},
    {Write, 379, 1, 1, false, 0, v<std::int32_t>(0), eParamOutOfRange},
    // the set point's write lock: bits 0 and 3 of 451
    {Write, 1001, 1, 5, true, 0x01, v<std::uint16_t>(503), eParamWriteProtected},
    {Write, 1001, 1, 5, true, 0x08, v<std::uint16_t>(504), eParamWriteProtected},
    {Write, 1001, 1, 5, true, 0x02, v<std::uint16_t>(505), eParamDone},
    {Write, 1100, 1, 1, true, 0x09, v<std::uint32_t>(7), eParamDone},
    // no session sets or lifts the flags themselves, whatever its level
    {Write, 451, 1, 5, true, 0x00, v<std::uint8_t>(0x09), eParamLevelTooLow},
    {Write, 451, 1, 5, true, 0x09, v<std::uint8_t>(0x00), eParamLevelTooLow},
};

class PlatformInterfaceAccess : public PlatformDictionaryTest {
protected:
    void SetUp() override {
        ModelServices_setInterfaces(&kSessions);
        PlatformDictionaryTest::SetUp();
        CParameterManager_setItsInterfaceManager(manager, sessionsStandIn());
    }
    void TearDown() override {
        PlatformDictionaryTest::TearDown();
        ModelServices_setInterfaces(nullptr);
        // The globals outlive the fixture, so the next test would otherwise start with the last
        // row's level and control.
        gSessionLevel = 1;
        gInControl = true;
    }
};

TEST_F(PlatformInterfaceAccess, RowsReadWrittenAndRefusedAtTheSessionsLevel) {
    for (const AccessRow& row : kAccessRows) {
        SCOPED_TRACE(std::string(row.operation == Read ? "read " : "write ") + std::to_string(row.index) + "." +
                     std::to_string(row.subindex) + " at level " + std::to_string(row.level));
        // This goes through setValue because the interface path refuses 451 even at level 5, as
        // the table's last rows show.
        ASSERT_EQ(0, CParameterManager_setValue(manager, 451, 1, &row.writeProtect, 1));
        gSessionLevel = row.level;
        gInControl = row.control;
        CParameter* p = parameter(row.index);
        ASSERT_NE(nullptr, p);
        const auto size = static_cast<std::uint16_t>(CParameter_getElementSize(p));
        if (row.operation == Read) {
            // The 0xEE fill tells a real zero from an untouched buffer: the first row expects four
            // zero bytes and would fail if nothing were copied.
            std::vector<std::uint8_t> buffer(size, 0xEE);
            EXPECT_EQ(row.result, CParameterManager_getValueFromInterface(manager, row.index, row.subindex, kInterface,
                                                                          buffer.data(), size));
            if (row.result == eParamDone) {
                EXPECT_EQ(row.value, buffer);
            }
            continue;
        }
        // The calls below pass size as the length, so a shorter row value would be read past its
        // end. A mismatch ends the whole test, not just this row.
        ASSERT_EQ(size, row.value.size());
        std::vector<std::uint8_t> before(size);
        // The internal read takes no interface slot, so the stored bytes can be fetched whatever
        // level the row gives the session.
        ASSERT_EQ(0, CParameterManager_getValueInternal(manager, row.index, row.subindex, before.data(), size));
        EXPECT_EQ(row.result, CParameterManager_setValueFromInterface(manager, row.index, row.subindex, kInterface,
                                                                      row.value.data(), size));
        std::vector<std::uint8_t> after(size);
        ASSERT_EQ(0, CParameterManager_getValueInternal(manager, row.index, row.subindex, after.data(), size));
        // An accepted write must store the row's bytes exactly; after a refusal the earlier bytes
        // must still be there.
        EXPECT_EQ(row.result == eParamDone ? row.value : before, after);
    }
}

// The limits as the limit services read them: one element of the type,
// zero for a parameter without limits.
struct LimitRow {
    std::uint16_t index;
    // Its length sets the size of the result buffer and must match the element size; upper has to
    // be equally wide.
    std::vector<std::uint8_t> lower;
    std::vector<std::uint8_t> upper;
};

TEST_F(PlatformInterfaceAccess, LimitsAsTheLimitServicesReadThem) {
    const LimitRow rows[] = {
        {1001, v<std::uint16_t>(0), v<std::uint16_t>(1000)},
        {1204, v<std::uint32_t>(123), v<std::uint32_t>(432)},
        {2000, v<std::uint16_t>(0), v<std::uint16_t>(65335)},
        {2012, v<std::uint8_t>(0), v<std::uint8_t>(255)},
        {3004, v<std::int8_t>(-128), v<std::int8_t>(127)},
        {3007, v<float>(-1E+37f), v<float>(1E+37f)},
        {379, v<std::int32_t>(1), v<std::int32_t>(3)},
        {551, v<std::uint32_t>(9600), v<std::uint32_t>(115200)},
        {552, v<std::uint8_t>(2), v<std::uint8_t>(127)},
        {3000, v<std::uint8_t>(0), v<std::uint8_t>(0)},  // no limits
    };
    for (const LimitRow& row : rows) {
        CParameter* p = parameter(row.index);
        ASSERT_NE(nullptr, p) << row.index;
        std::vector<std::uint8_t> lower(row.lower.size(), 0xEE);
        std::vector<std::uint8_t> upper(row.upper.size(), 0xEE);
        // CParameter_getLimit is given no buffer length, so the width has to be settled before it
        // writes.
        ASSERT_EQ(row.lower.size(), CParameter_getElementSize(p)) << row.index;
        // The second argument picks the limit: 1 for the lower, 2 for the upper. Parameter 3000,
        // without limits, must also return 0 and overwrite the 0xEE fill with zero.
        EXPECT_EQ(0, CParameter_getLimit(p, 1, lower.data()));
        EXPECT_EQ(0, CParameter_getLimit(p, 2, upper.data()));
        EXPECT_EQ(row.lower, lower) << row.index;
        EXPECT_EQ(row.upper, upper) << row.index;
    }
}

}  // namespace
