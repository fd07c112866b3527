// SDO transfers between two nodes on one line: the client of line 0 (node
// 127) reads and writes the server of line 1 (node 5).

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/ByteOrder.h"
#include "canopen/Obd.h"
#include "canopen/SdoAbortCodes.h"
#include "canopen/SdoCommon.h"
#include "fakes/SdoNodes.h"

namespace {

// Runs the client's upload and download functions, first against the real server of node 5, then
// against a peer that plays node 9 and can answer wrongly, late or not at all. A test starts a
// transfer on a buffer of its own and then polls: 253 means running, 0 done, 1 aborted, 255 timed
// out, with details in the abort information. The channel must be configured for the server's node
// before a start, which both fixtures do in SetUp. The peer also reads along on the line, so the
// frames themselves can be compared.
struct SizeCase {
    std::uint8_t size;
    std::uint16_t index;
    std::uint8_t sub;
    std::uint8_t type;
};

// One entry of every size; 1, 2 and 4 bytes are objects of the real
// dictionary (the test firmware's), the others extra entries.
const SizeCase kSizes[] = {
    {1, 0x2000, 0, kObdInteger8},       {2, 0x4000, 0, kObdUnsigned16},
    {4, 0x3000, 0, kObdUnsigned32},     {7, kTestStrings, 1, kObdVisibleString},
    {10, kTestStrings, 2, kObdOctetString}, {15, kTestStrings, 3, kObdVisibleString},
};

class SdoTransfers : public SdoNodes {
protected:
    void SetUp() override
    {
        SdoNodes::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so without this check the
        // channel would be configured on nodes that did not come up.
        if (HasFatalFailure())
            return;
        ASSERT_EQ(0, SDO_ConfigureClientChannel(kClientLine, 1, kServerNode));
    }

    // The server's stored bytes of the entry.
    std::vector<std::uint8_t> stored(const SizeCase& c)
    {
        // Selects the entry for the server's line; the access record read next belongs to the
        // latest lookup.
        SDO_GetDictionary().lookup(kServerLine, c.index, c.sub);
        const OBD_AccessRecord* r = OBD_GetAccessRecord(kServerLine);
        // Returned as a copy, so later lookups and transfers do not change what the test compares.
        return std::vector<std::uint8_t>(r->data, r->data + r->size);
    }
};

// Without block mode, up to four bytes fit into one expedited frame, while 7, 10 and 15 bytes need
// segments. Each size is written, checked in the server's dictionary and read back, so a fault
// that cancels out in both directions still shows.
TEST_F(SdoTransfers, EverySizeGoesBothWaysExpeditedSegmentedAndBlock)
{
    for (const SizeCase& c : kSizes) {
        for (std::uint8_t block = 0; block <= 1; ++block) {
            SCOPED_TRACE(testing::Message() << "size " << int(c.size) << " block " << int(block));
            std::vector<std::uint8_t> value(c.size);
            // The second pass uses other bytes, 0x51 onwards instead of 0x41 onwards, so a block
            // download that stored nothing cannot pass on the value left by the first.
            for (std::uint8_t i = 0; i < c.size; ++i)
                value[i] = static_cast<std::uint8_t>(0x41 + i + block * 16);
            ASSERT_EQ(0, SDO_ClientStartDownload(kClientLine, 1, c.index, c.sub, c.size, c.type, value.data(), block));
            ASSERT_EQ(0, finishClient());
            // Values travel in the controller's byte order at both ends.
            EXPECT_EQ(value, stored(c));

            // Four filler bytes behind the value show whether the upload writes beyond the
            // announced size.
            std::vector<std::uint8_t> back(c.size + 4, 0xEE);
            std::uint8_t size = 0;
            ASSERT_EQ(0, SDO_ClientStartUpload(kClientLine, 1, c.index, c.sub, c.size, c.type, back.data(), block));
            ASSERT_EQ(0, finishClient(&size));
            EXPECT_EQ(c.size, size);
            EXPECT_EQ(value, std::vector<std::uint8_t>(back.begin(), back.begin() + c.size));
            EXPECT_EQ(std::vector<std::uint8_t>(4, 0xEE), std::vector<std::uint8_t>(back.begin() + c.size, back.end()));
        }
    }
}

TEST_F(SdoTransfers, NumbersAreLeastSignificantByteFirstOnTheBus)
{
    std::uint8_t value[4];
    // The buffer holds 12 34 56 78, while the frame must carry 78 56 34 12: the client turns
    // numbers round for the bus and the server turns them back.
    putBe32(value, 0x12345678);
    ASSERT_EQ(0, SDO_ClientStartDownload(kClientLine, 1, 0x3000, 0, 4, kObdUnsigned32, value, 0));
    SimCanFrame f{};
    ASSERT_TRUE(peerReceive(0x605, &f));
    // 0x23 is an expedited download with its size given and no unused bytes.
    EXPECT_EQ((std::vector<std::uint8_t>{0x23, 0x00, 0x30, 0x00, 0x78, 0x56, 0x34, 0x12}),
              std::vector<std::uint8_t>(f.data, f.data + 8));
    ASSERT_TRUE(peerReceive(0x585, &f));
    EXPECT_EQ(0x60, f.data[0]);
    ASSERT_EQ(0, finishClient());

    std::uint8_t u16[2];
    putBe16(u16, 0x1234);
    ASSERT_EQ(0, SDO_ClientStartDownload(kClientLine, 1, 0x4000, 0, 2, kObdUnsigned16, u16, 0));
    ASSERT_TRUE(peerReceive(0x605, &f));
    // Two of the four data bytes are unused, which makes the command 0x23 | 2 << 2 = 0x2B. The
    // last two bytes carry no data and are left out of the comparison.
    EXPECT_EQ((std::vector<std::uint8_t>{0x2B, 0x00, 0x40, 0x00, 0x34, 0x12}), std::vector<std::uint8_t>(f.data, f.data + 6));
    ASSERT_TRUE(peerReceive(0x585, &f));
    EXPECT_EQ(0x60, f.data[0]);
    ASSERT_EQ(0, finishClient());

    // The upload answer of the server.
    std::uint8_t back[4] = {};
    ASSERT_EQ(0, SDO_ClientStartUpload(kClientLine, 1, 0x3000, 0, 4, kObdUnsigned32, back, 0));
    ASSERT_TRUE(peerReceive(0x585, &f));
    // 0x43 is the upload counterpart: expedited, size given, all four bytes used.
    EXPECT_EQ((std::vector<std::uint8_t>{0x43, 0x00, 0x30, 0x00, 0x78, 0x56, 0x34, 0x12}),
              std::vector<std::uint8_t>(f.data, f.data + 8));
    ASSERT_EQ(0, finishClient());
    EXPECT_EQ(0x12345678u, getBe32(back));
}

TEST_F(SdoTransfers, FifteenByteStringUploadsInThreeSegmentsWithAlternatingToggle)
{
    // Written straight into the server's storage, so the test depends on no earlier download.
    std::memcpy(sdoTestEntry(kTestStrings, 3), "ABCDEFGHIJKLMNO", 15);
    std::uint8_t back[15] = {};
    ASSERT_EQ(0, SDO_ClientStartUpload(kClientLine, 1, kTestStrings, 3, 15, kObdVisibleString, back, 0));
    std::vector<std::uint8_t> requests, responses;
    SimCanFrame f{};
    // Four exchanges: the initiate and three segments of 7, 7 and 1 bytes.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(peerReceive(0x605, &f));
        requests.push_back(f.data[0]);
        ASSERT_TRUE(peerReceive(0x585, &f));
        responses.push_back(f.data[0]);
    }
    // After the initiate 0x40 the segment requests alternate the toggle bit 0x10, starting with 0.
    EXPECT_EQ((std::vector<std::uint8_t>{0x40, 0x60, 0x70, 0x60}), requests);
    // 0x41 announces a segmented transfer with its size. The last answer, 0x0D, is the end bit 1
    // plus 6 unused bytes (6 << 1 = 12), with the toggle back at 0.
    EXPECT_EQ((std::vector<std::uint8_t>{0x41, 0x00, 0x10, 0x0D}), responses);
    ASSERT_EQ(0, finishClient());
    EXPECT_EQ(0, std::memcmp(back, "ABCDEFGHIJKLMNO", 15));
}

// Ten bytes make segments of 7 and 3. The server allows blocks of three, but the last-segment mark
// ends the block early, so the acknowledgement comes after two.
TEST_F(SdoTransfers, TenByteBlockDownloadIsAcknowledgedAfterItsSecondSegment)
{
    std::uint8_t value[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(0, SDO_ClientStartDownload(kClientLine, 1, kTestStrings, 2, 10, kObdOctetString, value, 1));
    SimCanFrame f{};
    // Asking for 0x585 passes over the client's initiate and segments on 0x605. That is why the
    // next 0x605 frame taken below is the end frame.
    ASSERT_TRUE(peerReceive(0x585, &f));
    EXPECT_EQ((std::vector<std::uint8_t>{0xA0, 0x00, 0x21, 0x02, 0x03}), std::vector<std::uint8_t>(f.data, f.data + 5));
    ASSERT_TRUE(peerReceive(0x585, &f));
    // The 2 is the last segment received in order, the 3 the size offered for a next block.
    EXPECT_EQ((std::vector<std::uint8_t>{0xA2, 0x02, 0x03}), std::vector<std::uint8_t>(f.data, f.data + 3));
    ASSERT_TRUE(peerReceive(0x605, &f));   // end frame: 3 bytes in the last segment
    // Three of seven bytes are used, so 4 are reported as unused: 0xC1 | 4 << 2 is 0xD1.
    EXPECT_EQ(0xC1 | 4 << 2, f.data[0]);
    ASSERT_TRUE(peerReceive(0x585, &f));
    EXPECT_EQ(0xA1, f.data[0]);
    ASSERT_EQ(0, finishClient());
    EXPECT_EQ(0, std::memcmp(value, sdoTestEntry(kTestStrings, 2), 10));
}

// The client against a scripted server (the peer as node 9).
class SdoScriptedServer : public SdoNodes {
protected:
    // Node 9 has no server of its own, so only the test answers on this channel.
    void SetUp() override
    {
        SdoNodes::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(0, SDO_ConfigureClientChannel(kClientLine, 1, 9));
    }

    // Takes the client's next frame to node 9; an empty result means that none came.
    std::vector<std::uint8_t> request()
    {
        SimCanFrame f{};
        if (!peerReceive(0x609, &f))
            return {};
        return std::vector<std::uint8_t>(f.data, f.data + 8);
    }

    // Answers as node 9, 0x580 + 9, filled with zeros to a full frame of eight bytes.
    void answer(std::vector<std::uint8_t> frame)
    {
        frame.resize(8, 0);
        peerSend(0x589, frame);
    }
};

// Thirty bytes are four full segments and one of two bytes, so they come as a block of three and a
// block of two.
TEST_F(SdoScriptedServer, BlockUploadOfThirtyBytesInBlocksOfThree)
{
    std::vector<std::uint8_t> buffer(30, 0);
    ASSERT_EQ(0, SDO_ClientStartUpload(kClientLine, 1, 0x2200, 1, 30, kObdOctetString, buffer.data(), 1));
    // The client asks for at most three segments per block, in byte 4.
    EXPECT_EQ((std::vector<std::uint8_t>{0xA0, 0x00, 0x22, 0x01, 0x03, 0x00, 0x00, 0x00}), request());
    answer({0xC2, 0x00, 0x22, 0x01, 30});
    EXPECT_EQ((std::vector<std::uint8_t>{0xA3, 0, 0, 0, 0, 0, 0, 0}), request());
    // Counts on through all segments, so byte i of the received data must be i whatever block it
    // came in.
    std::uint8_t next = 0;
    auto segment = [&](std::uint8_t seq) {
        std::vector<std::uint8_t> f{seq};
        for (int i = 0; i < 7; ++i)
            f.push_back(next++);
        answer(f);
    };
    segment(1);
    segment(2);
    segment(3);
    // Only the full block is acknowledged; the request is the first one since the start command
    // 0xA3.
    EXPECT_EQ((std::vector<std::uint8_t>{0xA2, 3, 3, 0, 0, 0, 0, 0}), request());
    // Segment numbers begin at 1 again in each block; 0x82 is number 2 with the last-segment bit.
    segment(1);
    segment(0x82);
    EXPECT_EQ((std::vector<std::uint8_t>{0xA2, 2, 3, 0, 0, 0, 0, 0}), request());
    // The last segment was sent with 28 to 34, but 5 of its bytes are declared unused here, after
    // the segment itself. The client must therefore drop 30 to 34, which would not fit the buffer.
    answer({0xC1 | (5 << 2)});   // 2 bytes in the last segment
    EXPECT_EQ((std::vector<std::uint8_t>{0xA1, 0, 0, 0, 0, 0, 0, 0}), request());
    std::uint8_t size = 0;
    ASSERT_EQ(0, finishClient(&size));
    EXPECT_EQ(30, size);
    for (std::uint8_t i = 0; i < 30; ++i)
        EXPECT_EQ(i, buffer[i]);
}

TEST_F(SdoScriptedServer, BadServerAnswersEndTheTransfer)
{
    // The poll result is 1 for every kind of abort; the client's own number and the abort code
    // tell the reasons apart.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> response;
        std::uint8_t result;         // poll result
        std::uint8_t clientResult;   // abort info
        std::uint32_t abortCode;     // abort info
        bool clientAborts;           // the client sends an abort with abortCode
    };
    // 0x2C, 0x01 is 300, low byte first, more than the two bytes asked for and more than a
    // one-byte size can hold. The server's abort is the one case where the reported code comes
    // from the answer and not from the client.
    const Case cases[] = {
        {"announces 300 bytes", {0x41, 0, 0x22, 1, 0x2C, 0x01, 0, 0}, 1, 5, 0x06070010, true},
        {"server abort", {0x80, 0, 0x22, 1, 0x00, 0x00, 0x02, 0x06}, 1, 7, 0x06020000, false},
        {"expedited 4 bytes into a 2-byte buffer", {0x43, 0, 0x22, 1, 1, 2, 3, 4}, 1, 5, 0x06070010, true},
        {"unknown command", {0xE0, 0, 0x22, 1}, 1, 2, 0x05040001, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        // Only two bytes are offered although the array has four, so the other two serve as guard.
        ASSERT_EQ(0, SDO_ClientStartUpload(kClientLine, 1, 0x2200, 1, 2, kObdOctetString, buffer, 0));
        EXPECT_EQ(0x40, request()[0]);
        answer(c.response);
        // The client's abort is taken off the line here, before the transfer's result is asked
        // for; after a server abort none is awaited.
        if (c.clientAborts) {
            std::vector<std::uint8_t> abort = request();
            ASSERT_EQ(8u, abort.size());
            EXPECT_EQ(0x80, abort[0]);
            EXPECT_EQ(c.abortCode, abort[4] | abort[5] << 8 | abort[6] << 16 | static_cast<std::uint32_t>(abort[7]) << 24);
        }
        EXPECT_EQ(c.result, finishClient());
        std::uint32_t code = 0;
        std::uint8_t result = 0;
        // The reason can still be fetched after the poll has reported the end.
        ASSERT_EQ(0, SDO_ClientGetAbortInfo(kClientLine, 1, &code, &result));
        EXPECT_EQ(c.clientResult, result);
        EXPECT_EQ(c.abortCode, code);
        // Nothing is written past the caller's buffer.
        EXPECT_EQ(0xEE, buffer[2]);
        EXPECT_EQ(0xEE, buffer[3]);
        // Leftover frames would be taken for the first request of the next case.
        drainPeer();
    }
}

// 0x42 is expedited but does not say how many bytes count. All four data bytes of the frame are
// taken, the reported size is 4, and the rest of the ten-byte buffer keeps its filler.
TEST_F(SdoScriptedServer, ExpeditedAnswerWithoutSizeCopiesOnlyFourBytes)
{
    std::vector<std::uint8_t> buffer(10, 0xEE);
    ASSERT_EQ(0, SDO_ClientStartUpload(kClientLine, 1, 0x2200, 1, 10, kObdOctetString, buffer.data(), 0));
    request();
    answer({0x42, 0, 0x22, 1, 'a', 'b', 'c', 'd'});
    std::uint8_t size = 0;
    ASSERT_EQ(0, finishClient(&size));
    EXPECT_EQ(4, size);
    EXPECT_EQ((std::vector<std::uint8_t>{'a', 'b', 'c', 'd', 0xEE, 0xEE}), std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 6));
}

TEST_F(SdoScriptedServer, RepeatedToggleOfTheServerIsAborted)
{
    std::uint8_t value[10] = {};
    ASSERT_EQ(0, SDO_ClientStartDownload(kClientLine, 1, 0x2200, 1, 10, kObdOctetString, value, 0));
    // The initiate announces the size, 10, in the data bytes; the data itself follows in segments.
    EXPECT_EQ((std::vector<std::uint8_t>{0x21, 0x00, 0x22, 0x01, 10, 0, 0, 0}), request());
    answer({0x60, 0, 0x22, 1});
    // A first segment of seven bytes: toggle 0, nothing unused, more to follow.
    EXPECT_EQ(0x00, request()[0]);
    answer({0x30});   // toggle 1 to the segment sent with toggle 0
    std::vector<std::uint8_t> abort = request();
    // The abort names the object of the running transfer, 0x2200 sub-index 1, although the wrong
    // answer carried no index. The code is 0x05030000, low byte first.
    EXPECT_EQ((std::vector<std::uint8_t>{0x80, 0x00, 0x22, 0x01, 0x00, 0x00, 0x03, 0x05}), abort);
    EXPECT_EQ(1, finishClient());
    std::uint32_t code = 0;
    std::uint8_t result = 0;
    SDO_ClientGetAbortInfo(kClientLine, 1, &code, &result);
    EXPECT_EQ(3, result);
}

TEST_F(SdoScriptedServer, SilenceTimesOutWithAnAbort)
{
    std::uint8_t buffer[4];
    ASSERT_EQ(0, SDO_ClientSetTimeout(kClientLine, 1, 40));
    ASSERT_EQ(0, SDO_ClientStartUpload(kClientLine, 1, 0x2200, 1, 4, kObdUnsigned32, buffer, 0));
    request();
    // One tick before the limit the transfer is still running; the next tick ends it.
    advanceTicks(39);
    EXPECT_EQ(253, SDO_ClientPoll(kClientLine, 1, nullptr));
    advanceTicks(1);
    EXPECT_EQ(255, SDO_ClientPoll(kClientLine, 1, nullptr));
    // The poll that finds the time-out also sends the abort, with code 0x05040000.
    std::vector<std::uint8_t> abort = request();
    EXPECT_EQ((std::vector<std::uint8_t>{0x80, 0x00, 0x22, 0x01, 0x00, 0x00, 0x04, 0x05}), abort);
    // 255 is reported once; from then on the transfer counts as aborted.
    EXPECT_EQ(1, SDO_ClientPoll(kClientLine, 1, nullptr));
    // 12 refuses both a negative time-out and a channel that the client does not have.
    EXPECT_EQ(12, SDO_ClientSetTimeout(kClientLine, 1, static_cast<std::int16_t>(0x8000)));
    EXPECT_EQ(12, SDO_ClientSetTimeout(kClientLine, 2, 100));
}

// The late answer of a transfer that timed out (the slave was slow, the
// client aborted and went on) must not pass for the answer of the next one.
TEST_F(SdoScriptedServer, ALateAnswerForAnotherObjectIsDroppedAndTheTransferWaitsForItsOwn)
{
    struct Case {
        const char* what;
        bool upload;
        std::vector<std::uint8_t> late;   // answers an earlier request
        std::vector<std::uint8_t> own;
    };
    // The late answers have a valid command for the running transfer and differ only in index or
    // sub-index, so those three bytes are all the client can go by.
    const Case cases[] = {
        {"upload, other index", true, {0x43, 0x00, 0x10, 0x00, 1, 2, 3, 4}, {0x43, 0x00, 0x22, 0x01, 5, 6, 7, 8}},
        {"upload, other sub-index", true, {0x43, 0x00, 0x22, 0x02, 1, 2, 3, 4}, {0x43, 0x00, 0x22, 0x01, 5, 6, 7, 8}},
        {"download, other index", false, {0x60, 0x00, 0x10, 0x00}, {0x60, 0x00, 0x22, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint8_t value[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        ASSERT_EQ(0, c.upload ? SDO_ClientStartUpload(kClientLine, 1, 0x2200, 1, 4, kObdOctetString, value, 0)
                              : SDO_ClientStartDownload(kClientLine, 1, 0x2200, 1, 4, kObdOctetString, value, 0));
        ASSERT_EQ(8u, request().size());
        answer(c.late);
        EXPECT_TRUE(peerFrames().empty()) << "neither a next request nor an abort";
        // The dropped frame neither ends the transfer nor counts as a failure.
        EXPECT_EQ(253, SDO_ClientPoll(kClientLine, 1, nullptr)) << "still waiting";
        answer(c.own);
        std::uint8_t size = 0;
        ASSERT_EQ(0, finishClient(&size));
        if (c.upload) {
            // 5 to 8 come from the transfer's own answer; 1 to 4 would be the late one's data.
            EXPECT_EQ(4, size);
            EXPECT_EQ((std::vector<std::uint8_t>{5, 6, 7, 8}), std::vector<std::uint8_t>(value, value + 4));
        }
        drainPeer();
    }

    // A dropped answer gives no more time: the transfer ends at its deadline.
    std::uint8_t buffer[4];
    ASSERT_EQ(0, SDO_ClientSetTimeout(kClientLine, 1, 40));
    ASSERT_EQ(0, SDO_ClientStartUpload(kClientLine, 1, 0x2200, 1, 4, kObdOctetString, buffer, 0));
    request();
    // 30 and 10 ticks make up the limit of 40. If the late answer restarted the time, the transfer
    // would run until tick 70 and the last poll would give 253.
    advanceTicks(30);
    answer({0x43, 0x00, 0x10, 0x00, 1, 2, 3, 4});
    // Lets the client handle the late answer at tick 30, before the clock moves on.
    settle();
    advanceTicks(10);
    EXPECT_EQ(255, SDO_ClientPoll(kClientLine, 1, nullptr));
}

TEST_F(SdoScriptedServer, AnAnswerWithoutATransferIsDroppedAndLeavesTheLastResult)
{
    std::uint8_t value[4] = {};
    ASSERT_EQ(0, SDO_ClientStartUpload(kClientLine, 1, 0x2200, 1, 4, kObdOctetString, value, 0));
    request();
    answer({0x43, 0x00, 0x22, 0x01, 1, 2, 3, 4});
    // The first answer must have ended the transfer before the second arrives.
    settle();
    // Index and sub-index match here, so only the missing transfer can make the client drop it. If
    // it were accepted, the nines would overwrite the caller's buffer.
    answer({0x43, 0x00, 0x22, 0x01, 9, 9, 9, 9});   // the answer to a repeated request, after the end
    EXPECT_TRUE(peerFrames().empty()) << "no abort";
    std::uint8_t size = 0;
    // Polled directly, since there is nothing left to run: result and size must be those of the
    // first answer.
    EXPECT_EQ(0, SDO_ClientPoll(kClientLine, 1, &size)) << "the finished transfer stays done";
    EXPECT_EQ(4, size);
    EXPECT_EQ((std::vector<std::uint8_t>{1, 2, 3, 4}), std::vector<std::uint8_t>(value, value + 4));
}

}  // namespace
