// Parameter reads and writes, limits, control access, the status byte and
// the index aliases of the PC program, through the real application layer.

#include <atomic>
#include <cstring>

#include "ServiceInterfaceSupport.h"

namespace {

// Low byte first, the order of the numbers in requests and answers: 60001 is 0xEA61 and becomes 61
// EA. The narrowing cast keeps the low 8 bits, so no mask is needed.
Bytes le16(std::uint16_t v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }
Bytes le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}
// A read of one item, closed by 0xFF. The service byte picks what is read: 0x01 the value, 0x1A
// the lower limit, 0x1B the upper limit. Reading index 6000 (0x1770), subindex 1, gives 00 01 70
// 17 01 FF.
Bytes readReq(std::uint16_t index, std::uint8_t sub, std::uint8_t service = 0x01) {
    return cat({{0x00, service}, le16(index), {sub, 0xFF}});
}
// Unlike a read, a write ends with the value itself, without a closing 0xFF. The caller must
// encode the value in the width that the type byte announces, since nothing here checks it; the
// conversion rows rely on choosing the two freely. A write of 100 as type 0x06 to subindex 1 ends
// in 01 00 06 64 00.
Bytes writeReq(std::uint16_t index, std::uint8_t sub, std::uint8_t type, const Bytes& value) {
    return cat({{0x00, 0x02}, le16(index), {sub, 0x00, type}, value});
}
// Answer of one item: status byte, service, index, subindex, then the rest.
Bytes answer(std::uint8_t status, std::uint8_t service, std::uint16_t index, std::uint8_t sub, const Bytes& rest) {
    return cat({{status, service}, le16(index), {sub}, rest});
}

// One request with its expected answer. The service byte of the answer is not stored because it
// must repeat byte 1 of the request, and the status byte follows from withControl.
struct AccessRow {
    const char* name;
    bool withControl;
    Bytes request;
    std::uint16_t index;   // of the answer
    std::uint8_t sub;
    // A read that succeeds gives 0x00, the type and the value. A write that succeeds gives 0xFF
    // alone, and a refusal gives a single code such as 0x05, 0x16, 0x25 (37) or 0x38.
    Bytes rest;            // after the subindex
};

// Status 0x00 without control, 0x08 with it; nothing else active.
std::vector<AccessRow> accessRows() {
    const std::uint16_t app = kTestApplicationParameter;
    // The numbers sit at the edges of the ranges. The upper limit 60 EA is 60000, so 60001 is the
    // first value refused. 0xFFFFFE0C is -500 as a signed 32-bit value and fits 16 signed bits,
    // but sent as unsigned it is 4294966796 and is refused. 0xFFFF7FFF is -32769, one below the
    // signed 16-bit range. The signed parameter's lower limit 0C FE is again -500, so the accepted
    // write lands exactly on the limit.
    return {
        {"ReadUnsigned16", false, readReq(app, 1), app, 1, {0x00, 0x06, 0x07, 0x00}},
        {"ReadElementCount", false, readReq(kTestArrayParameter, 0), kTestArrayParameter, 0, {0x00, 0x05, 0x04}},
        {"ReadUnknownIndex", false, readReq(6000, 1), 6000, 1, {0x05}},
        {"ReadIndexZero", false, readReq(0, 1), 0, 1, {0x05}},
        {"ReadCountOfUnknownIndex", false, readReq(6000, 0), 6000, 0, {0x05}},
        {"ReadBadSubindex", false, readReq(app, 2), app, 2, {0x25}},
        {"ReadAboveTheLevel", false, readReq(kTestSecretParameter, 1), kTestSecretParameter, 1, {0x25}},
        {"WriteWithoutControl", false, writeReq(app, 1, 0x06, le16(100)), app, 1, {0x16}},
        {"WriteSubindexZero", true, writeReq(app, 0, 0x06, le16(100)), app, 0, {0x38}},
        {"WriteUnknownIndex", true, writeReq(6000, 1, 0x06, le16(1)), 6000, 1, {0x05}},
        {"WriteDone", true, writeReq(app, 1, 0x06, le16(100)), app, 1, {0xFF}},
        {"WriteOutOfRange", true, writeReq(app, 1, 0x06, le16(60001)), app, 1, {0x25}},
        {"WriteAboveTheLevel", true, writeReq(kTestSecretParameter, 1, 0x06, le16(1)), kTestSecretParameter, 1, {0x25}},
        // integers of another size: converted when the value fits, else 37
        {"Integer32IntoUnsigned16", true, writeReq(app, 1, 0x04, le32(1000)), app, 1, {0xFF}},
        {"Integer32TooLargeForUnsigned16", true, writeReq(app, 1, 0x04, le32(70000)), app, 1, {0x25}},
        {"NegativeInteger8IntoUnsigned16", true, writeReq(app, 1, 0x02, {0xFF}), app, 1, {0x25}},
        {"Unsigned8IntoUnsigned16", true, writeReq(app, 1, 0x05, {0x20}), app, 1, {0xFF}},
        {"NegativeInteger32IntoInteger16", true, writeReq(kTestSignedParameter, 1, 0x04, le32(0xFFFFFE0Cu)),
         kTestSignedParameter, 1, {0xFF}},
        {"Integer32BelowInteger16Range", true, writeReq(kTestSignedParameter, 1, 0x04, le32(0xFFFF7FFFu)),
         kTestSignedParameter, 1, {0x25}},
        {"Unsigned32OfBitPatternNotSigned", true, writeReq(kTestSignedParameter, 1, 0x07, le32(0xFFFFFE0Cu)),
         kTestSignedParameter, 1, {0x25}},
        {"Integer32IntoUnsigned8Array", true, writeReq(kTestArrayParameter, 3, 0x04, le32(150)), kTestArrayParameter,
         3, {0xFF}},
        {"Integer32OutsideUnsigned8", true, writeReq(kTestArrayParameter, 3, 0x04, le32(300)), kTestArrayParameter, 3,
         {0x25}},
        // limits, in the parameter's type; the array's were given upper first
        {"LowerLimit", false, readReq(app, 1, 0x1A), app, 1, {0x00, 0x06, 0x00, 0x00}},
        {"UpperLimit", false, readReq(app, 1, 0x1B), app, 1, {0x00, 0x06, 0x60, 0xEA}},
        {"LowerLimitOrdered", false, readReq(kTestArrayParameter, 2, 0x1A), kTestArrayParameter, 2, {0x00, 0x05, 10}},
        {"UpperLimitOrdered", false, readReq(kTestArrayParameter, 2, 0x1B), kTestArrayParameter, 2, {0x00, 0x05, 200}},
        {"SignedLowerLimit", false, readReq(kTestSignedParameter, 1, 0x1A), kTestSignedParameter, 1,
         {0x00, 0x03, 0x0C, 0xFE}},
        {"TextHasAnEmptyLimit", false, readReq(kTestTextParameter, 1, 0x1B), kTestTextParameter, 1, {0x00, 0x5F, 0x00}},
        {"StampHasAZeroLimit", false, readReq(kTestStampParameter, 1, 0x1A), kTestStampParameter, 1,
         cat({{0x00, 0x41}, Bytes(12, 0)})},
        {"LimitOfUnknownIndex", false, readReq(6000, 1, 0x1A), 6000, 1, {0x05}},
        {"LimitAboveTheLevel", false, readReq(kTestSecretParameter, 1, 0x1B), kTestSecretParameter, 1, {0x25}},
        {"LimitOfSubindexZero", false, readReq(app, 0, 0x1B), app, 0, {0x25}},
        // aliases of indexes the dictionary has not
        {"Alias106ReadsZero", false, readReq(106, 1), 106, 1, {0x00, 0x07, 0x00, 0x00, 0x00, 0x00}},
        {"Alias381ReadsTheRoleOfLevel2", false, readReq(381, 1), 381, 1, {0x00, 0x05, 0x00}},
        {"Alias621StaysUnknown", false, readReq(621, 1), 621, 1, {0x05}},
        {"Alias459StaysUnknown", false, readReq(459, 1), 459, 1, {0x05}},
        {"Alias106IsNotWritable", true, writeReq(106, 1, 0x07, le32(1)), 106, 1, {0x25}},
    };
}

class ServiceAccessExchange : public ServiceInterfaceTest, public ::testing::WithParamInterface<AccessRow> {};

// Both sides are compared as hex text, so a mismatch prints the whole answer and not just the
// first differing byte.
TEST_P(ServiceAccessExchange, AnswersAtTheInterfaceLevel) {
    const AccessRow& row = GetParam();
    std::uint8_t status = 0x00;
    // Control has to be taken before the request runs: a write without it is answered 0x16,
    // whatever the index or value would have given. Holding it also sets 0x08 in the status byte
    // of the answer.
    if (row.withControl) {
        takeControl();
        status = 0x08;
    }
    EXPECT_EQ(hex(answer(status, row.request[1], row.index, row.sub, row.rest)), hex(run(row.request)));
}

// The row names become test names, so they must be unique and consist of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Rows, ServiceAccessExchange, ::testing::ValuesIn(accessRows()),
                         [](const ::testing::TestParamInfo<AccessRow>& info) { return std::string(info.param.name); });

// The exchange rows check only the answers; here the parameter is read back directly to prove what
// was stored.
TEST_F(ServiceInterfaceTest, ConvertedWritesStoreTheValueInTheParameterType) {
    takeControl();
    run(writeReq(kTestApplicationParameter, 1, 0x04, le32(1000)));
    EXPECT_EQ(1000, getParameter<std::uint16_t>(kTestApplicationParameter));
    run(writeReq(kTestSignedParameter, 1, 0x04, le32(0xFFFFFE0Cu)));
    EXPECT_EQ(-500, getParameter<std::int16_t>(kTestSignedParameter));
    // refused: nothing truncated into the parameter
    run(writeReq(kTestApplicationParameter, 1, 0x04, le32(65536 + 5)));
    // The low 16 bits of 65541 are 5, which lies within the limits 0 to 60000. A truncating
    // conversion would therefore pass the limit check and show up here as 5 instead of the earlier
    // 1000.
    EXPECT_EQ(1000, getParameter<std::uint16_t>(kTestApplicationParameter));
}

// 247 is the length at which both messages reach 255 bytes: the write has 7 bytes before the
// value, the answer to the read has 5 plus 0x00 and the type, and each adds the length byte and
// 247 characters.
TEST_F(ServiceInterfaceTest, TextsOfAnyLengthUpTo247GoBothWays) {
    takeControl();
    for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{247}}) {
        // A text travels as a length byte followed by its characters, so the empty text is a
        // single zero byte and not an empty value.
        Bytes text = cat({{static_cast<std::uint8_t>(length)}, Bytes(length, 'q')});
        ASSERT_EQ(hex(answer(0x08, 0x02, kTestTextParameter, 1, {0xFF})),
                  hex(run(writeReq(kTestTextParameter, 1, 0x5F, text))))
            << length;
        EXPECT_EQ(hex(answer(0x08, 0x01, kTestTextParameter, 1, cat({{0x00, 0x5F}, text}))),
                  hex(run(readReq(kTestTextParameter, 1))))
            << length;
    }
}

// A stamp has a fixed size of 12 bytes and is sent without a length byte, unlike a text.
TEST_F(ServiceInterfaceTest, TimeStampOf12BytesReadsBackTheSame) {
    takeControl();
    Bytes stamp = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x40, 0x42, 0x0F, 0x00};
    ASSERT_EQ(hex(answer(0x08, 0x02, kTestStampParameter, 1, {0xFF})),
              hex(run(writeReq(kTestStampParameter, 1, 0x41, stamp))));
    EXPECT_EQ(hex(answer(0x08, 0x01, kTestStampParameter, 1, cat({{0x00, 0x41}, stamp}))),
              hex(run(readReq(kTestStampParameter, 1))));
}

// The steps build on each other and must stay in this order. Byte 2 of the request is 0x01 to take
// control and 0x02 to give it back. Repeating either one is answered 0x16 and leaves the status
// byte as it was.
TEST_F(ServiceInterfaceTest, ControlAccessTakenAndGivenBackOnce) {
    EXPECT_EQ(Bytes({0x08, 0x05, 0x01, 0x00, 0x00, 0xFF}), run({0x00, 0x05, 0x01, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(Bytes({0x08, 0x05, 0x01, 0x00, 0x00, 0x16}), run({0x00, 0x05, 0x01, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(Bytes({0x00, 0x05, 0x02, 0x00, 0x00, 0xFF}), run({0x00, 0x05, 0x02, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(Bytes({0x00, 0x05, 0x02, 0x00, 0x00, 0x16}), run({0x00, 0x05, 0x02, 0x00, 0x00, 0xFF}));
    // another interface holds it
    ASSERT_EQ(0, CInterfaceManager_requestControl(manager, other));
    // A request while another interface is in control gets 0x40, not the 0x16 of a repeated one.
    // The status stays 0x00 because bit 0x08 stands for the caller's own control, not for control
    // held by someone else.
    EXPECT_EQ(Bytes({0x00, 0x05, 0x01, 0x00, 0x00, 0x40}), run({0x00, 0x05, 0x01, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(Bytes({0x00, 0x05, 0x02, 0x00, 0x00, 0x16}), run({0x00, 0x05, 0x02, 0x00, 0x00, 0xFF}));
}

TEST_F(ServiceInterfaceTest, StatusByteShowsErrorsAndControl) {
    struct Case {
        std::vector<ActiveErrorRow> active;
        bool control;
        std::uint8_t expected;
    };
    // The bits add up: the last case joins the 0xC0 of the row starting with 1, the 0x40 of the
    // other row, which is already contained in it, and 0x08 for control, giving 0xC8.
    const Case cases[] = {
        {{}, false, 0x00},
        {{{0, 61314, 0, 0, 1}}, false, 0x40},
        {{{3, 61400, 0, 0, 1}}, false, 0x40},
        {{{1, 61313, 0, 4, 1}}, false, 0xC0},
        {{{1, 61313, 0, 4, 1}, {0, 61314, 0, 0, 1}}, true, 0xC8},
    };
    for (const Case& c : cases) {
        {
            // The list of active errors is shared, so it is replaced under its mutex. The block
            // ends before the request runs, so that the lock is not held while the answer is made.
            std::lock_guard<std::mutex> lock(serviceFakes().mutex);
            serviceFakes().activeErrors = c.active;
        }
        // Control may be left over from the case before, so each case starts by giving it back.
        // The result is ignored because in the first case there is nothing to release.
        CInterfaceManager_releaseControl(manager, id);
        if (c.control) {
            CInterfaceManager_requestControl(manager, id);
        }
        EXPECT_EQ(c.expected, run(readReq(kTestApplicationParameter, 1))[0]);
    }
}

// The observer runs before each read attempt, so its call count is the number of attempts made.
TEST_F(ServiceInterfaceTest, ReadsKeepRetryingABusyParameterFor100Attempts) {
    struct Busy {
        std::atomic<int> calls{0};
        int busyFor = 0;
    };
    Busy busy;
    busy.busyFor = 3;
    ASSERT_EQ(0, CParameterManager_addPreReadObserver(
                     parameters, kTestSignedParameter, &busy,
                     [](void* context, std::uint16_t, std::uint8_t, void*, AccessLevel, std::uint8_t) {
                         auto* b = static_cast<Busy*>(context);
                         // 13 is the result that makes the read try again. With busyFor at 3,
                         // calls 1 to 3 return 13 and call 4 returns 0, hence the four calls
                         // expected below.
                         return ++b->calls <= b->busyFor ? 13 : 0;
                     }));
    EXPECT_EQ(hex(answer(0x00, 0x01, kTestSignedParameter, 1, {0x00, 0x03, 0x00, 0x00})),
              hex(run(readReq(kTestSignedParameter, 1))));
    EXPECT_EQ(4, busy.calls.load());
    busy.calls = 0;
    // Far more than the number of attempts, so the parameter never becomes free and the read has
    // to give up with 0x25 after exactly 100 calls.
    busy.busyFor = 1000;
    EXPECT_EQ(hex(answer(0x00, 0x01, kTestSignedParameter, 1, {0x25})), hex(run(readReq(kTestSignedParameter, 1))));
    EXPECT_EQ(100, busy.calls.load());
}

// Any value written to index 77 is acknowledged with 0xFF, so the answer does not tell whether a
// reset happened; only the counter of the fake does.
TEST_F(ServiceInterfaceTest, ErrorResetCommandResetsOnlyOn170) {
    takeControl();
    EXPECT_EQ(hex(answer(0x08, 0x02, 77, 1, {0xFF})), hex(run(writeReq(77, 1, 0x04, le32(5)))));
    EXPECT_EQ(0, serviceFakes().resets);
    EXPECT_EQ(hex(answer(0x08, 0x02, 77, 1, {0xFF})), hex(run(writeReq(77, 1, 0x04, le32(170)))));
    EXPECT_EQ(1, serviceFakes().resets);
    // the same value again resets again
    run(writeReq(77, 1, 0x04, le32(170)));
    // The reset hangs on the write itself, not on a change of the stored value.
    EXPECT_EQ(2, serviceFakes().resets);
    // without control access nothing is written and nothing reset
    run({0x00, 0x05, 0x02, 0x00, 0x00, 0xFF});
    EXPECT_EQ(hex(answer(0x00, 0x02, 77, 1, {0x16})), hex(run(writeReq(77, 1, 0x04, le32(170)))));
    EXPECT_EQ(2, serviceFakes().resets);
}

TEST_F(ServiceInterfaceTest, LogOnAliasesWorkOnlyAtTheOwnId) {
    // 380 the caller's id, 381 its role (level 2 -> role 0)
    EXPECT_EQ(hex(answer(0x00, 0x01, 380, 1, {0x00, 0x05, id})), hex(run(readReq(380, 1))));
    // 385[id] = role 1 -> 407[id] = level 3; no control access needed
    EXPECT_EQ(hex(answer(0x00, 0x02, 385, id, {0xFF})), hex(run(writeReq(385, id, 0x04, le32(1)))));
    EXPECT_EQ(3, getParameter<std::uint8_t>(kParamRequestedRole, id));
    // roles 0, 2, 3, 4 and an unknown one
    const std::pair<std::uint32_t, std::uint8_t> roles[] = {{0, 2}, {2, 4}, {3, 1}, {4, 5}, {9, 0}};
    // The roles do not run in the order of the levels. Each expected level differs from the one
    // before it (3, then 2, 4, 1, 5, 0), so a write that was silently ignored would be noticed.
    // The unknown role 9 is not refused but stores level 0.
    for (const auto& [role, level] : roles) {
        run(writeReq(385, id, 0x04, le32(role)));
        EXPECT_EQ(level, getParameter<std::uint8_t>(kParamRequestedRole, id)) << role;
    }
    // 332[id] reads 404[id], writes the low 16 bits into 405[id]
    ASSERT_EQ(0, setParameter<std::uint16_t>(kParamReferenceCode, 0xBEEF, id));
    EXPECT_EQ(hex(answer(0x00, 0x01, 332, id, {0x00, 0x06, 0xEF, 0xBE})), hex(run(readReq(332, id))));
    // This alias drops the high half without an error: 0x00071234 is acknowledged and 0x1234
    // stored, whereas an ordinary 16-bit parameter refuses a value that does not fit.
    EXPECT_EQ(hex(answer(0x00, 0x02, 332, id, {0xFF})), hex(run(writeReq(332, id, 0x04, le32(0x00071234)))));
    EXPECT_EQ(0x1234, getParameter<std::uint16_t>(kParamAccessCode, id));
    // another interface's subindex: 37, nothing written
    ASSERT_EQ(0, setParameter<std::uint8_t>(kParamRequestedRole, 0, other));
    EXPECT_EQ(hex(answer(0x00, 0x02, 385, other, {0x25})), hex(run(writeReq(385, other, 0x04, le32(4)))));
    // The level was set to 0 beforehand, and role 4 would have stored 5, so an unchanged 0 shows
    // that the refused write had no effect.
    EXPECT_EQ(0, getParameter<std::uint8_t>(kParamRequestedRole, other));
    EXPECT_EQ(hex(answer(0x00, 0x01, 332, other, {0x25})), hex(run(readReq(332, other))));
    EXPECT_EQ(hex(answer(0x00, 0x02, 332, other, {0x25})), hex(run(writeReq(332, other, 0x04, le32(1)))));
    // the role follows the level reached
    logOnWithRightCode(id, 4);
    // Level 4 reads back as role 2, the reverse of the mapping used for writing to 385.
    EXPECT_EQ(hex(answer(0x00, 0x01, 381, 1, {0x00, 0x05, 0x02})), hex(run(readReq(381, 1))));
}

// The size of an answer must be known without reading the parameter, because a read would call the
// observers and could have side effects. The counter therefore has to stay at zero through all the
// size queries.
TEST_F(ServiceInterfaceTest, ReadSizeAsksNoObserver) {
    std::atomic<int> calls{0};
    ASSERT_EQ(0, CParameterManager_addPreReadObserver(
                     parameters, kTestTextParameter, &calls,
                     [](void* context, std::uint16_t, std::uint8_t, void*, AccessLevel, std::uint8_t) {
                         ++*static_cast<std::atomic<int>*>(context);
                         return 0;
                     }));
    takeControl();
    run(writeReq(kTestTextParameter, 1, 0x5F, {0x03, 'a', 'b', 'c'}));
    // Three characters and the length byte. The sizes below count the value alone, without status,
    // index or type: an element count takes 1 byte, the empty limit of a text only its length
    // byte, an alias the size of the type it answers with, and an unknown index 0.
    EXPECT_EQ(4, CServiceInterface_getReadSize(si, kTestTextParameter, 1, READ_VALUE, EthernetIFC));
    EXPECT_EQ(2, CServiceInterface_getReadSize(si, kTestApplicationParameter, 1, READ_VALUE, EthernetIFC));
    EXPECT_EQ(12, CServiceInterface_getReadSize(si, kTestStampParameter, 1, READ_VALUE, EthernetIFC));
    EXPECT_EQ(1, CServiceInterface_getReadSize(si, kTestArrayParameter, 0, READ_VALUE, EthernetIFC));
    EXPECT_EQ(1, CServiceInterface_getReadSize(si, kTestTextParameter, 1, READ_UPPER_LIMIT, EthernetIFC));
    EXPECT_EQ(4, CServiceInterface_getReadSize(si, 106, 1, READ_VALUE, EthernetIFC));
    EXPECT_EQ(0, CServiceInterface_getReadSize(si, 6000, 1, READ_VALUE, EthernetIFC));
    EXPECT_EQ(0, calls.load());
    // a multi-read whose answer would pass 255 bytes is refused before any read
    run(writeReq(kTestTextParameter, 1, 0x5F, cat({{100}, Bytes(100, 'z')})));
    // Three reads of a 101-byte text make 303 value bytes, beyond the 255 of one answer; two of
    // them would be only 202.
    Bytes twoLong = cat({{0x00, 0x01}, le16(kTestTextParameter), {0x01, 0xFF}, le16(kTestTextParameter), {0x01, 0xFF},
                         le16(kTestTextParameter), {0x01, 0xFF}});
    Bytes reply = run(twoLong);
    // A refusal of the whole request puts 0xFE where the service byte of a normal answer stands.
    EXPECT_EQ(0xFE, reply[1]) << hex(reply);
    EXPECT_EQ(0, calls.load()) << "no read ran";
}

TEST_F(ServiceInterfaceTest, LinkDownReportsTheSerialWarnings) {
    struct Case {
        std::int32_t type;
        std::int32_t state;
        std::vector<std::uint32_t> expected;
    };
    // State 0 is the link going down. Only the two serial types report it, each with its own
    // number; the Ethernet type stays silent, and so does a link that comes up.
    const Case cases[] = {{ServiceIFC, 0, {61317}}, {CustomerIFC, 0, {61318}}, {EthernetIFC, 0, {}}, {ServiceIFC, 1, {}}};
    for (const Case& c : cases) {
        // The recorder is shared by the cases, so without clearing it the warning of one case
        // would be counted in the next.
        testRecorder().clear();
        CServiceInterface* serial = CServiceInterface_Create(c.type, "SerialProbe", other, nullptr);
        ASSERT_NE(nullptr, serial);
        CServiceInterface_setItsCErrorHandler(serial, testErrorHandler());
        CServiceInterface_notifyLinkState(serial, c.state);
        std::vector<std::uint32_t> seen;
        for (const RecordedError& e : testRecorder().errorLog()) {
            EXPECT_EQ(0, e.errorClass);
            EXPECT_EQ(0u, e.source);
            seen.push_back(e.number);
        }
        // The whole list is compared, so a second or unexpected report fails as well as a missing
        // one.
        EXPECT_EQ(c.expected, seen) << c.type << "/" << c.state;
        CServiceInterface_Destroy(serial);
    }
}

}  // namespace
