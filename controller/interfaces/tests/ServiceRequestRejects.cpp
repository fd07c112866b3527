// Requests that break the protocol are answered with the 6-byte error reply
// (status byte, 0xFE, code, 0x00, 0x00, 0xFF) and reach no item of the
// service interface.
#include "ServiceTestSupport.h"

namespace {

constexpr std::uint8_t kStatus = 0x88;

struct Reject {
    const char* name;
    Bytes request;
    std::uint8_t code;
};

Bytes errorReply(std::uint8_t code) { return {kStatus, 0xFE, code, 0x00, 0x00, 0xFF}; }

Bytes selectHeader(std::uint8_t type, std::uint8_t high, std::uint8_t subindex, std::uint8_t flag,
                   std::uint8_t typeCode, const std::string& name) {
    Bytes out{0x00, 0x03, type, high, subindex, flag, typeCode, static_cast<std::uint8_t>(name.size())};
    Bytes text = textBytes(name);
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

const Reject kRejects[] = {
    // too short, cut off
    {"Empty", {}, 4},
    {"FiveBytes", {0x00, 0x01, 0x64, 0x00, 0x01}, 4},
    {"WriteEndsBeforeTypeCode", {0x00, 0x02, 0x64, 0x00, 0x01, 0x00}, 4},
    {"WriteEndsAfterTypeCode", {0x00, 0x02, 0x64, 0x00, 0x01, 0x00, 0x07}, 4},
    {"WriteDataOneByteShort", {0x00, 0x02, 0x64, 0x00, 0x01, 0x00, 0x07, 0x01, 0x02, 0x03}, 4},
    {"WriteStringEndsBeforeLength", {0x00, 0x02, 0x64, 0x00, 0x01, 0x00, 0x5F}, 4},
    {"WriteStringShorterThanItsLength", {0x00, 0x02, 0x64, 0x00, 0x01, 0x00, 0x5F, 0x05, 'a', 'b', 'c'}, 4},
    // byte 0, service number
    {"StartByteNotZero", {0x01, 0x01, 0x64, 0x00, 0x01, 0xFF}, 3},
    {"ServiceZero", {0x00, 0x00, 0x64, 0x00, 0x01, 0xFF}, 1},
    {"ServiceSix", {0x00, 0x06, 0x64, 0x00, 0x01, 0xFF}, 1},
    {"ServiceTwentyFive", {0x00, 0x19, 0x64, 0x00, 0x01, 0xFF}, 1},
    {"ServiceTwentyEight", {0x00, 0x1C, 0x64, 0x00, 0x01, 0xFF}, 1},
    {"ServiceFE", {0x00, 0xFE, 0x64, 0x00, 0x01, 0xFF}, 1},
    // flags the service does not allow
    {"ReadWithValue", {0x00, 0x01, 0x64, 0x00, 0x01, 0x00, 0x05, 0x01}, 2},
    {"LimitWithValue", {0x00, 0x1A, 0x64, 0x00, 0x01, 0x00, 0x05, 0x01}, 2},
    {"WriteWithoutValue", {0x00, 0x02, 0x64, 0x00, 0x01, 0xFF}, 2},
    {"DownloadWithValue", {0x00, 0x04, 0x03, 0x00, 0x04, 0x00, 0x05, 0x01}, 2},
    {"ControlWithValue", {0x00, 0x05, 0x01, 0x00, 0x00, 0x00, 0x05, 0x01}, 2},
    {"FlagNeitherValueNorNone", {0x00, 0x01, 0x64, 0x00, 0x01, 0x7F}, 2},
    // type codes of size 0
    {"TypeZero", {0x00, 0x02, 0x64, 0x00, 0x01, 0x00, 0x00, 0x41}, 2},
    {"VisibleString9", {0x00, 0x02, 0x64, 0x00, 0x01, 0x00, 0x09, 0x41}, 2},
    {"OctetString10", {0x00, 0x02, 0x64, 0x00, 0x01, 0x00, 0x0A, 0x41}, 2},
    {"Domain15", {0x00, 0x02, 0x64, 0x00, 0x01, 0x00, 0x0F, 0x41}, 2},
    {"Type18", {0x00, 0x02, 0x64, 0x00, 0x01, 0x00, 0x12, 0x41}, 2},
    {"Type96", {0x00, 0x02, 0x64, 0x00, 0x01, 0x00, 0x60, 0x41}, 2},
    // bytes left over, wrong item counts
    {"ReadOneByteLeftOver", {0x00, 0x01, 0x64, 0x00, 0x01, 0xFF, 0x07}, 2},
    {"ReadLeftOverFF", {0x00, 0x01, 0x64, 0x00, 0x01, 0xFF, 0xFF}, 2},
    {"ReadSecondItemCutOff", {0x00, 0x01, 0x64, 0x00, 0x01, 0xFF, 0x65, 0x00}, 2},
    {"WriteLeftOverZeroIsCutOff", {0x00, 0x02, 0x64, 0x00, 0x01, 0x00, 0x05, 0x01, 0x00}, 4},
    {"ControlTwoItems", {0x00, 0x05, 0x01, 0x00, 0x00, 0xFF, 0x02, 0x00, 0x00, 0xFF}, 2},
    // item handlers: control access
    {"ControlIndexThree", {0x00, 0x05, 0x03, 0x00, 0x00, 0xFF}, 2},
    {"ControlSubindexOne", {0x00, 0x05, 0x01, 0x00, 0x01, 0xFF}, 2},
    {"ControlIndexHighByte", {0x00, 0x05, 0x01, 0x01, 0x00, 0xFF}, 2},
    // data transfer
    {"TransferTypeZero", {0x00, 0x03, 0x00, 0x00, 0x0B, 0xFF}, 2},
    {"TransferTypeSeven", {0x00, 0x03, 0x07, 0x00, 0x0B, 0xFF}, 2},
    {"SelectReadSubindexOne", selectHeader(1, 0, 1, 0, 0x5F, "Histo.Event"), 2},
    {"SelectReadHighByte", selectHeader(1, 1, 0, 0, 0x5F, "Histo.Event"), 2},
    {"SelectReadNoValue", {0x00, 0x03, 0x01, 0x00, 0x00, 0xFF}, 2},
    {"SelectReadNotAString", {0x00, 0x03, 0x01, 0x00, 0x00, 0x00, 0x05, 0x41}, 2},
    {"SelectWriteWithoutSize", selectHeader(2, 0, 0, 0, 0x5F, "Bin.Application"), 2},
    {"SelectWriteSizeOfOtherType", cat({selectHeader(2, 0, 0, 0, 0x5F, "Bin.Application"), {0x00, 0x07, 1, 0, 0, 0}}), 2},
    {"BlockHandleFiveInService3", {0x00, 0x03, 0x03, 0x00, 0x05, 0xFF}, 2},
    {"BlockHandleZeroInService3", {0x00, 0x03, 0x04, 0x00, 0x00, 0xFF}, 2},
    {"BlockFlagThree", {0x00, 0x03, 0x04, 0x03, 0x0B, 0xFF}, 2},
    {"CloseHandleZero", {0x00, 0x03, 0x06, 0x00, 0x00, 0xFF}, 2},
    {"CloseHighByte", {0x00, 0x03, 0x06, 0x01, 0x0B, 0xFF}, 2},
    {"CloseWithValue", {0x00, 0x03, 0x06, 0x00, 0x0B, 0x00, 0x05, 0x01}, 2},
    // download
    {"DownloadHandleEleven", {0x00, 0x04, 0x03, 0x00, 0x0B, 0xFF}, 2},
    {"DownloadHandleZero", {0x00, 0x04, 0x03, 0x00, 0x00, 0xFF}, 2},
    {"DownloadTypeOne", {0x00, 0x04, 0x01, 0x00, 0x04, 0xFF}, 2},
    {"DownloadTypeSix", {0x00, 0x04, 0x06, 0x00, 0x04, 0xFF}, 2},
};

class ServiceReject : public ServiceLayerTest, public ::testing::WithParamInterface<Reject> {};

TEST_P(ServiceReject, AnswersTheErrorReplyAndCallsNoItem) {
    const Reject& row = GetParam();
    fake.status = kStatus;
    fake.selectResult = 0;
    EXPECT_EQ(hex(errorReply(row.code)), hex(run(row.request)));
    EXPECT_TRUE(fake.calls.empty()) << fake.calls.size() << " calls, first: " << fake.calls.front().operation;
}

INSTANTIATE_TEST_SUITE_P(BadInput, ServiceReject, ::testing::ValuesIn(kRejects),
                         [](const ::testing::TestParamInfo<Reject>& info) { return std::string(info.param.name); });

// The answer would pass 255 bytes: the request is refused before any item
// runs, so no read (and no read observer behind it) has had an effect.
TEST_F(ServiceLayerTest, OverlongAnswerIsRefusedBeforeAnyItemRuns) {
    fake.status = kStatus;
    fake.setValue(550, 1, 95, Bytes(1 + 247, 'x'));
    fake.values[{550, 1}].value[0] = 247;
    fake.setValue(404, 1, 6, {0x12, 0x34});
    // 247 characters fill the frame alone; one more item passes it
    EXPECT_EQ(hex(errorReply(4)), hex(run({0x00, 0x01, 0x94, 0x01, 0x01, 0xFF, 0x26, 0x02, 0x01, 0xFF})));
    EXPECT_TRUE(fake.callsOf("read").empty());

    // 28 reads of UNSIGNED32 answer 2 + 28 * 9 = 254 bytes; 29 would answer 263
    for (int i = 1; i <= 29; ++i) {
        fake.setValue(1000 + i, 1, 7, {1, 2, 3, 4});
    }
    Bytes request{0x00, 0x01};
    for (int i = 1; i <= 28; ++i) {
        request.insert(request.end(), {static_cast<std::uint8_t>((1000 + i) & 0xFF),
                                       static_cast<std::uint8_t>((1000 + i) >> 8), 0x01, 0xFF});
    }
    EXPECT_EQ(254u, run(request).size());
    EXPECT_EQ(28u, fake.callsOf("read").size());
    fake.calls.clear();
    request.insert(request.end(), {static_cast<std::uint8_t>(1029 & 0xFF), static_cast<std::uint8_t>(1029 >> 8), 0x01, 0xFF});
    EXPECT_EQ(hex(errorReply(4)), hex(run(request)));
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(ServiceLayerTest, OverlongLimitAnswerIsRefusedBeforeAnyItemRuns) {
    fake.status = kStatus;
    Bytes longText(1 + 200, 'y');
    longText[0] = 200;
    fake.limits[{550, 1, READ_LOWER_LIMIT}] = {0, 95, longText};
    fake.limits[{551, 1, READ_LOWER_LIMIT}] = {0, 95, longText};
    EXPECT_EQ(hex(errorReply(4)), hex(run({0x00, 0x1A, 0x26, 0x02, 0x01, 0xFF, 0x27, 0x02, 0x01, 0xFF})));
    EXPECT_TRUE(fake.calls.empty());
}

// A value that grew between the size query and the read still gives the
// error reply, never a cut answer.
TEST_F(ServiceLayerTest, ValueLargerThanAnnouncedStillGivesErrorReply) {
    fake.status = kStatus;
    fake.setValue(1, 1, 7, {1, 2, 3, 4});
    Bytes text(1 + 247, 'z');
    text[0] = 247;
    fake.setValue(2, 1, 95, text);
    fake.values[{2, 1}].value.resize(1);  // the size query sees an empty string ...
    fake.values[{2, 1}].value[0] = 0;
    ASSERT_EQ(8u + 9u, run({0x00, 0x01, 0x01, 0x00, 0x01, 0xFF, 0x02, 0x00, 0x01, 0xFF}).size());
    fake.values[{2, 1}].value = text;  // ... then the read delivers 247 characters
    // the fake answers the size query from the same table, so force the race:
    struct Shrunk {
        static int size(IServiceInterface*, std::uint16_t, std::uint8_t, std::int32_t, std::uint8_t) { return 1; }
    };
    IServiceInterfaceVtbl racing = *fake.table()->vtbl;
    racing.getReadSize = Shrunk::size;
    const IServiceInterfaceVtbl* original = fake.table()->vtbl;
    fake.table()->vtbl = &racing;
    EXPECT_EQ(hex(errorReply(4)), hex(run({0x00, 0x01, 0x01, 0x00, 0x01, 0xFF, 0x02, 0x00, 0x01, 0xFF})));
    fake.table()->vtbl = original;
}

TEST_F(ServiceLayerTest, BlockReadWithoutRoomForTheFirstValueGivesErrorReply) {
    fake.status = kStatus;
    fake.nextBlockSize = 251;  // more than the 250 bytes left after the item header
    EXPECT_EQ(hex(errorReply(4)), hex(run({0x00, 0x03, 0x03, 0x00, 0x0B, 0xFF})));
    EXPECT_TRUE(fake.callsOf("readBlock").empty());
}

}  // namespace
