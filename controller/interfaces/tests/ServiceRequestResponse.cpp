// Request bytes in, exact response bytes out, through handleRequest with a
// recording service interface: reads, writes, limit reads, data transfer,
// download and control access.
#include <functional>

#include "ServiceTestSupport.h"

namespace {

// Each table row prepares the recording fake, sends one request and names the exact response and
// interface calls expected; one parameterized test runs the rows. Two tests below cover a read-out
// over two requests and a layer with no usable interface. A request is 0x00, the service number
// and items; a response starts with a status byte instead. An item header is index low byte, high
// byte and subindex, then a flag in requests or a result in responses. Only a flag or result of
// 0x00 is followed by type code and value.
constexpr std::uint8_t kResponseStatus = 0x48;

// Values wrap past 255 through the cast; record24(101) runs from 101 to 124.
Bytes filled(std::size_t count, std::uint8_t first) {
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(first + i);
    }
    return out;
}

// A string value as it crosses the service interface: length byte, characters.
Bytes stringValue(std::size_t count, char c = 'x') {
    // The length has one byte, so count must stay at or below 255; 247 gives 248 bytes in all.
    Bytes out{static_cast<std::uint8_t>(count)};
    out.insert(out.end(), count, static_cast<std::uint8_t>(c));
    return out;
}

// A history record of 24 bytes whose bytes count up from first.
Bytes record24(std::uint8_t first) { return filled(24, first); }

// One row of the table. The name becomes part of a test name, so it must be unique and made of
// letters, digits or underscores; setUp must hold a callable, since the test calls it without a
// check.
struct Exchange {
    const char* name;
    std::function<void(RecordingServiceInterface&)> setUp;
    Bytes request;
    Bytes response;
    std::vector<ServiceCall> calls;  // in order; the block-size and read-size queries are not calls
};

ServiceCall read(int index, int subindex) {
    ServiceCall c;
    c.operation = "read";
    c.index = index;
    c.subindex = subindex;
    c.interfaceType = EthernetIFC;
    return c;
}

ServiceCall limit(int index, int subindex, int which) {
    ServiceCall c = read(index, subindex);
    c.operation = "limit";
    c.which = which;
    return c;
}

ServiceCall write(int index, int subindex, int typeCode, Bytes value) {
    ServiceCall c = read(index, subindex);
    c.operation = "write";
    c.typeCode = typeCode;
    c.value = std::move(value);
    return c;
}

ServiceCall control(const char* operation) {
    ServiceCall c;
    c.operation = operation;
    c.interfaceType = EthernetIFC;
    return c;
}

ServiceCall transfer(int type, const char* name, int handle, std::uint32_t size) {
    ServiceCall c;
    c.operation = "dataTransfer";
    c.interfaceType = EthernetIFC;
    c.transferType = type;
    c.name = name;
    c.handle = handle;
    c.size = size;
    return c;
}

// Types 3 to 6 work on an open handle and carry no object name or total size, so the fake is
// expected to record these two markers for them.
ServiceCall step(int type, int handle) { return transfer(type, "<none>", handle, 0xFFFFFFFFu); }

ServiceCall readBlock(int handle, int blockFlag) {
    ServiceCall c;
    c.operation = "readBlock";
    c.interfaceType = EthernetIFC;
    c.handle = handle;
    c.blockFlag = blockFlag;
    return c;
}

// The flag is 2 while more values follow in the same request; the last value gets the request's
// own flag.
ServiceCall writeBlock(int handle, int typeCode, int blockFlag, Bytes value) {
    ServiceCall c;
    c.operation = "writeBlock";
    c.interfaceType = EthernetIFC;
    c.handle = handle;
    c.typeCode = typeCode;
    c.blockFlag = blockFlag;
    c.value = std::move(value);
    return c;
}

// For rows that rely on the untouched fake: reads answer 5, writes and control requests 255, block
// reads 22.
void none(RecordingServiceInterface&) {}

std::vector<Exchange> exchanges() {
    std::vector<Exchange> rows;
    // --- read parameters ---
    rows.push_back({"ReadOneUnsigned32", [](RecordingServiceInterface& f) { f.setValue(573, 1, 7, {0xA0, 0x86, 0x01, 0x00}); },
                    {0x00, 0x01, 0x3D, 0x02, 0x01, 0xFF},
                    {kResponseStatus, 0x01, 0x3D, 0x02, 0x01, 0x00, 0x07, 0xA0, 0x86, 0x01, 0x00},
                    {read(573, 1)}});
    rows.push_back({"ReadUnknownIndexAnswersResultOnly", none,
                    {0x00, 0x01, 0x6A, 0x00, 0x01, 0xFF},
                    {kResponseStatus, 0x01, 0x6A, 0x00, 0x01, 0x05},
                    {read(106, 1)}});
    // The unknown index 0x9999 gets its result 5 in place and does not stop item 300 (0x2C + 1 *
    // 256) after it.
    rows.push_back({"ReadSeveralItemsInOrder",
                    [](RecordingServiceInterface& f) {
                        f.setValue(105, 1, 4, {0x02, 0x00, 0x00, 0x00});
                        f.setValue(8, 2, 5, {0x7F});
                        f.setValue(300, 3, 6, {0x34, 0x12});
                    },
                    {0x00, 0x01, 0x69, 0x00, 0x01, 0xFF, 0x08, 0x00, 0x02, 0xFF, 0x99, 0x99, 0x01, 0xFF,
                     0x2C, 0x01, 0x03, 0xFF},
                    {kResponseStatus, 0x01, 0x69, 0x00, 0x01, 0x00, 0x04, 0x02, 0x00, 0x00, 0x00, 0x08, 0x00, 0x02,
                     0x00, 0x05, 0x7F, 0x99, 0x99, 0x01, 0x05, 0x2C, 0x01, 0x03, 0x00, 0x06, 0x34, 0x12},
                    {read(105, 1), read(8, 2), read(0x9999, 1), read(300, 3)}});
    rows.push_back({"ReadEmptyString", [](RecordingServiceInterface& f) { f.setValue(550, 1, 95, {0x00}); },
                    {0x00, 0x01, 0x26, 0x02, 0x01, 0xFF},
                    {kResponseStatus, 0x01, 0x26, 0x02, 0x01, 0x00, 0x5F, 0x00},
                    {read(550, 1)}});
    // 2 header bytes, 3 item bytes, result, type code, length byte and 247 characters make exactly
    // 255.
    rows.push_back({"ReadString247FillsTheWholeFrame",
                    [](RecordingServiceInterface& f) { f.setValue(550, 1, 95, stringValue(247)); },
                    {0x00, 0x01, 0x26, 0x02, 0x01, 0xFF},
                    cat({{kResponseStatus, 0x01, 0x26, 0x02, 0x01, 0x00, 0x5F}, stringValue(247)}),
                    {read(550, 1)}});
    rows.push_back({"ReadTimeStamp65", [](RecordingServiceInterface& f) { f.setValue(20, 1, 65, filled(12, 1)); },
                    {0x00, 0x01, 0x14, 0x00, 0x01, 0xFF},
                    cat({{kResponseStatus, 0x01, 0x14, 0x00, 0x01, 0x00, 0x41}, filled(12, 1)}),
                    {read(20, 1)}});
    rows.push_back({"ReadRefusedByTheInterface",
                    [](RecordingServiceInterface& f) { f.values[{404, 2}] = ReadAnswer{37, 0, {}}; },
                    {0x00, 0x01, 0x94, 0x01, 0x02, 0xFF},
                    {kResponseStatus, 0x01, 0x94, 0x01, 0x02, 0x25},
                    {read(404, 2)}});

    // --- write parameters ---
    rows.push_back({"WriteOneUnsigned16", none,
                    {0x00, 0x02, 0x2C, 0x01, 0x02, 0x00, 0x06, 0x34, 0x12},
                    {kResponseStatus, 0x02, 0x2C, 0x01, 0x02, 0xFF},
                    {write(300, 2, 6, {0x34, 0x12})}});
    // A refused write does not stop the next one: all three are called and each answers 22 (0x16).
    // The items take 9, 6 and 13 bytes, so finding the next header depends on the size of each
    // type code.
    rows.push_back({"WriteSeveralItemsEachAnswered", [](RecordingServiceInterface& f) { f.writeResult = 22; },
                    {0x00, 0x02, 0xC4, 0x01, 0x01, 0x00, 0x04, 0x1F, 0x00, 0x00, 0x00,
                     0x4D, 0x00, 0x01, 0x00, 0x02, 0xFE, 0x3A, 0x00, 0x00, 0x00, 0x11, 1, 2, 3, 4, 5, 6, 7, 8},
                    {kResponseStatus, 0x02, 0xC4, 0x01, 0x01, 0x16, 0x4D, 0x00, 0x01, 0x16, 0x3A, 0x00, 0x00, 0x16},
                    {write(452, 1, 4, {0x1F, 0x00, 0x00, 0x00}), write(77, 1, 2, {0xFE}),
                     write(58, 0, 17, {1, 2, 3, 4, 5, 6, 7, 8})}});
    rows.push_back({"WriteEmptyString", none,
                    {0x00, 0x02, 0x26, 0x02, 0x01, 0x00, 0x5F, 0x00},
                    {kResponseStatus, 0x02, 0x26, 0x02, 0x01, 0xFF},
                    {write(550, 1, 95, {0x00})}});
    rows.push_back({"WriteString247FillsTheWholeRequest", none,
                    cat({{0x00, 0x02, 0x26, 0x02, 0x01, 0x00, 0x5F}, stringValue(247, 'A')}),
                    {kResponseStatus, 0x02, 0x26, 0x02, 0x01, 0xFF},
                    {write(550, 1, 95, stringValue(247, 'A'))}});

    // --- lower and upper limits ---
    rows.push_back({"ReadLowerLimit",
                    [](RecordingServiceInterface& f) { f.limits[{573, 1, READ_LOWER_LIMIT}] = {0, 7, {0xE8, 0x03, 0x00, 0x00}}; },
                    {0x00, 0x1A, 0x3D, 0x02, 0x01, 0xFF},
                    {kResponseStatus, 0x1A, 0x3D, 0x02, 0x01, 0x00, 0x07, 0xE8, 0x03, 0x00, 0x00},
                    {limit(573, 1, READ_LOWER_LIMIT)}});
    // Four items mix the outcomes: a number, an empty string, the interface's result 37 and index
    // 106, which has no limit in the fake and answers 5.
    rows.push_back({"ReadUpperLimitsOneAnswerPerItem",
                    [](RecordingServiceInterface& f) {
                        f.limits[{573, 1, READ_UPPER_LIMIT}] = {0, 7, {0xA0, 0x86, 0x01, 0x00}};
                        f.limits[{550, 1, READ_UPPER_LIMIT}] = {0, 95, {0x00}};
                        f.limits[{409, 1, READ_UPPER_LIMIT}] = {37, 0, {}};
                    },
                    {0x00, 0x1B, 0x3D, 0x02, 0x01, 0xFF, 0x26, 0x02, 0x01, 0xFF, 0x99, 0x01, 0x01, 0xFF,
                     0x6A, 0x00, 0x01, 0xFF},
                    {kResponseStatus, 0x1B, 0x3D, 0x02, 0x01, 0x00, 0x07, 0xA0, 0x86, 0x01, 0x00, 0x26, 0x02, 0x01,
                     0x00, 0x5F, 0x00, 0x99, 0x01, 0x01, 0x25, 0x6A, 0x00, 0x01, 0x05},
                    {limit(573, 1, READ_UPPER_LIMIT), limit(550, 1, READ_UPPER_LIMIT), limit(409, 1, READ_UPPER_LIMIT),
                     limit(106, 1, READ_UPPER_LIMIT)}});

    // --- control access ---
    rows.push_back({"RequestControl", none,
                    {0x00, 0x05, 0x01, 0x00, 0x00, 0xFF},
                    {kResponseStatus, 0x05, 0x01, 0x00, 0x00, 0xFF},
                    {control("requestControl")}});
    rows.push_back({"RequestControlHeldElsewhere", [](RecordingServiceInterface& f) { f.requestControlResult = 64; },
                    {0x00, 0x05, 0x01, 0x00, 0x00, 0xFF},
                    {kResponseStatus, 0x05, 0x01, 0x00, 0x00, 0x40},
                    {control("requestControl")}});
    rows.push_back({"ReleaseControlNotHeld", [](RecordingServiceInterface& f) { f.releaseControlResult = 22; },
                    {0x00, 0x05, 0x02, 0x00, 0x00, 0xFF},
                    {kResponseStatus, 0x05, 0x02, 0x00, 0x00, 0x16},
                    {control("releaseControl")}});

    // --- data transfer ---
    rows.push_back({"SelectReadOpensAndGivesTheSize",
                    [](RecordingServiceInterface& f) {
                        f.selectResult = 0;
                        // The handle returns in the third item byte, where the request had 0;
                        // later steps use it to name the transfer.
                        f.selectHandle = 11;
                        // Sent as type 0x40 in four bytes, low byte first: 48 becomes 0x30, 0x00,
                        // 0x00, 0x00.
                        f.selectSize = 48;
                    },
                    cat({{0x00, 0x03, 0x01, 0x00, 0x00, 0x00, 0x5F, 0x0B}, textBytes("Histo.Event")}),
                    {kResponseStatus, 0x03, 0x01, 0x00, 0x0B, 0x00, 0x40, 0x30, 0x00, 0x00, 0x00},
                    {transfer(1, "Histo.Event", 0, 0)}});
    rows.push_back({"SelectReadOfAnUnknownObject",
                    [](RecordingServiceInterface& f) {
                        f.selectResult = 54;
                        f.selectHandle = 0;
                    },
                    cat({{0x00, 0x03, 0x01, 0x00, 0x00, 0x00, 0x5F, 0x04}, textBytes("Nope")}),
                    {kResponseStatus, 0x03, 0x01, 0x00, 0x00, 0x36},
                    {transfer(1, "Nope", 0, 0)}});
    // A second value after the name gives the size: 0xE8 + 3 * 256 = 1000. The answer holds handle
    // 129 (0x81) and result 255, with no value.
    rows.push_back({"SelectWriteGivesNameAndSize",
                    [](RecordingServiceInterface& f) {
                        f.selectResult = 255;
                        f.selectHandle = 129;
                    },
                    cat({{0x00, 0x03, 0x02, 0x00, 0x00, 0x00, 0x5F, 0x0F}, textBytes("Bin.Application"),
                         {0x00, 0x40, 0xE8, 0x03, 0x00, 0x00}}),
                    {kResponseStatus, 0x03, 0x02, 0x00, 0x81, 0xFF},
                    {transfer(2, "Bin.Application", 0, 1000)}});
    rows.push_back({"FirstBlockReadsUntilTheLastRecord",
                    [](RecordingServiceInterface& f) {
                        // Each entry is result, type code, value and flag, where 2 means more
                        // follow and 1 marks the last. The flag of the last record delivered goes
                        // into the second item byte, so the response carries 0x01.
                        f.blocks = {{0, 82, record24(1), 2}, {0, 82, record24(101), 1}};
                    },
                    {0x00, 0x03, 0x03, 0x00, 0x0B, 0xFF},
                    cat({{kResponseStatus, 0x03, 0x03, 0x01, 0x0B, 0x00, 0x52}, record24(1), {0x00, 0x52}, record24(101)}),
                    {step(3, 11), readBlock(11, 0), readBlock(11, 2)}});
    // Result 22 on the second read ends the response but is not reported, because one record is
    // already in it; the flag byte stays 2 from that record.
    rows.push_back({"NextBlockStopsWhenTheInterfaceStops",
                    [](RecordingServiceInterface& f) {
                        f.blocks = {{0, 82, record24(1), 2}, {22, 0, {}, 2}};
                    },
                    {0x00, 0x03, 0x04, 0x02, 0x0B, 0xFF},
                    cat({{kResponseStatus, 0x03, 0x04, 0x02, 0x0B, 0x00, 0x52}, record24(1)}),
                    {step(4, 11), readBlock(11, 2), readBlock(11, 2)}});
    // Here the first read already fails, so its result 22 (0x16) ends the answer with no value.
    rows.push_back({"RepeatBlockWithNothingDueAnswersTheResult", none,
                    {0x00, 0x03, 0x05, 0x00, 0x0B, 0xFF},
                    {kResponseStatus, 0x03, 0x05, 0x00, 0x0B, 0x16},
                    {step(5, 11), readBlock(11, 0)}});
    rows.push_back({"BlockStepRefusedByTheInterface", [](RecordingServiceInterface& f) { f.dataTransferResult = 53; },
                    {0x00, 0x03, 0x04, 0x00, 0x0C, 0xFF},
                    {kResponseStatus, 0x03, 0x04, 0x00, 0x0C, 0x35},
                    {step(4, 12)}});
    // One value fills the frame: 5 header bytes, result, type code and 248 value bytes make 255.
    // The second block is not even read, so it is still due for the next request.
    rows.push_back({"FileChunkOf248BytesOnePerResponse",
                    [](RecordingServiceInterface& f) {
                        f.blocks = {{0, 95, stringValue(247, 'f'), 2}, {0, 95, stringValue(247, 'g'), 2}};
                    },
                    {0x00, 0x03, 0x03, 0x00, 0x0B, 0xFF},
                    cat({{kResponseStatus, 0x03, 0x03, 0x02, 0x0B, 0x00, 0x5F}, stringValue(247, 'f')}),
                    {step(3, 11), readBlock(11, 0)}});
    // The request flag 1 belongs to the last value only; passing it with the first would tell the
    // interface that the transfer ends after 'abc'.
    rows.push_back({"BlockWriteGivesEveryValueButTheLastFlag2",
                    [](RecordingServiceInterface& f) { f.dataTransferResult = 255; },
                    {0x00, 0x03, 0x04, 0x01, 0x81, 0x00, 0x5F, 0x03, 'a', 'b', 'c', 0x00, 0x5F, 0x01, 'd',
                     0x00, 0x07, 0x01, 0x02, 0x03, 0x04},
                    {kResponseStatus, 0x03, 0x04, 0x00, 0x81, 0xFF},
                    {step(4, 129), writeBlock(129, 95, 2, {0x03, 'a', 'b', 'c'}), writeBlock(129, 95, 2, {0x01, 'd'}),
                     writeBlock(129, 7, 1, {0x01, 0x02, 0x03, 0x04})}});
    // The first value is accepted with 255, the second refused with 55 (0x37), and the third is
    // not passed on. The refused one still has flag 2 because a value follows it in the request.
    rows.push_back({"BlockWriteStopsAtTheFirstRefusedValue",
                    [](RecordingServiceInterface& f) { f.writeBlockResults = {255, 55}; },
                    {0x00, 0x03, 0x03, 0x00, 0x81, 0x00, 0x05, 0x01, 0x00, 0x05, 0x02, 0x00, 0x05, 0x03},
                    {kResponseStatus, 0x03, 0x03, 0x00, 0x81, 0x37},
                    {step(3, 129), writeBlock(129, 5, 2, {0x01}), writeBlock(129, 5, 2, {0x02})}});
    rows.push_back({"CloseTransfer", none,
                    {0x00, 0x03, 0x06, 0x00, 0x0B, 0xFF},
                    {kResponseStatus, 0x03, 0x06, 0x00, 0x0B, 0xFF},
                    {step(6, 11)}});

    // --- download ---
    rows.push_back({"DownloadErrorListRecords",
                    [](RecordingServiceInterface& f) { f.blocks = {{0, 80, record24(7), 1}}; },
                    {0x00, 0x04, 0x03, 0x00, 0x04, 0xFF},
                    cat({{kResponseStatus, 0x04, 0x03, 0x01, 0x04, 0x00, 0x50}, record24(7)}),
                    {step(3, 4), readBlock(4, 0)}});
    return rows;
}

class ServiceExchange : public ServiceLayerTest, public ::testing::WithParamInterface<Exchange> {};

// Calls are checked as well as bytes, so a layer that asks for one block too many fails even if
// its response is right.
TEST_P(ServiceExchange, AnswersExactBytesAndCallsTheInterfaceInOrder) {
    const Exchange& row = GetParam();
    row.setUp(fake);
    // Set after setUp, so a row cannot change the status byte its response begins with.
    fake.status = kResponseStatus;
    Bytes response = run(row.request);
    EXPECT_EQ(hex(row.response), hex(response));
    // Ends the test on a count mismatch, as the loop could otherwise index past the recorded
    // calls.
    ASSERT_EQ(row.calls.size(), fake.calls.size());
    for (std::size_t i = 0; i < row.calls.size(); ++i) {
        EXPECT_EQ(row.calls[i], fake.calls[i]) << "call " << i << " " << fake.calls[i].operation << " index "
                                               << fake.calls[i].index << " handle " << fake.calls[i].handle
                                               << " flag " << fake.calls[i].blockFlag << " name "
                                               << fake.calls[i].name;
    }
}

INSTANTIATE_TEST_SUITE_P(Services, ServiceExchange, ::testing::ValuesIn(exchanges()),
                         [](const ::testing::TestParamInfo<Exchange>& info) { return std::string(info.param.name); });

// A record takes 26 bytes in the response: result, type code and 24 data bytes. After 5 header
// bytes 250 remain, and 250 / 26 gives 9 whole records with 16 bytes unused; the 12 records
// therefore need two responses, 9 and 3.
TEST_F(ServiceLayerTest, HistoryReadOutDeliversNineRecordsPerResponse) {
    for (int i = 0; i < 12; ++i) {
        fake.blocks.push_back({0, 82, record24(static_cast<std::uint8_t>(i)), i == 11 ? 1 : 2});
    }
    Bytes first = run({0x00, 0x03, 0x03, 0x00, 0x0B, 0xFF});
    ASSERT_EQ(5u + 9u * 26u, first.size());
    EXPECT_EQ(2, first[3]);  // more to come
    // Exactly nine reads: a tenth would take a record there is no room to send.
    EXPECT_EQ(9u, fake.callsOf("readBlock").size());
    Bytes second = run({0x00, 0x03, 0x04, 0x02, 0x0B, 0xFF});
    ASSERT_EQ(5u + 3u * 26u, second.size());
    EXPECT_EQ(1, second[3]);  // the last one delivered
    // The third record starts at 5 + 2 * 26 = 57. Its first data byte 11 shows that it is the
    // twelfth record queued, so none was skipped or sent twice.
    EXPECT_EQ(Bytes({0x00, 0x52, 11}), Bytes(second.begin() + 5 + 2 * 26, second.begin() + 5 + 2 * 26 + 3));
}

TEST_F(ServiceLayerTest, WithoutAServiceInterfaceNoResponseAtAll) {
    CServiceApplicationLayer_setServiceInterface(layer, nullptr);
    EXPECT_TRUE(run({0x00, 0x01, 0x64, 0x00, 0x01, 0xFF}).empty());
    // This request is malformed too, yet not even the error reply is sent without an interface.
    EXPECT_TRUE(run({0x01, 0x01}).empty());
    // An interface object with a null function table counts as none, so both pointers have to be
    // checked before a call.
    IServiceInterface incomplete{nullptr};
    CServiceApplicationLayer_setServiceInterface(layer, &incomplete);
    EXPECT_TRUE(run({0x00, 0x01, 0x64, 0x00, 0x01, 0xFF}).empty());
}

}  // namespace
