// The SDO server of line 1 (node 5) against requests a peer sends on the
// line: every bad request ends in the abort frame with its code.

#include <gtest/gtest.h>

#include <vector>

#include "canopen/Obd.h"
#include "canopen/SdoAbortCodes.h"
#include "fakes/SdoNodes.h"

namespace {

using Frame = std::vector<std::uint8_t>;

// Plays a peer that sends raw request frames to 0x605 and compares the server's answers on 0x585
// byte by byte. The table test first brings the server into a given state, then sends one bad
// request and expects its abort code, an idle server and unchanged entries. Other tests cover
// requests that succeed or get no answer, and the mapping from error numbers to abort codes. The
// last one sends its request from a separate tool process on the same simulated line.
class SdoServerRequests : public SdoNodes {
protected:
    // Sends the request and answers the server's response (8 bytes).
    Frame exchange(Frame request)
    {
        // Short requests are filled with zeros, so {0x60} goes out as 0x60 and seven zero bytes.
        request.resize(8, 0);
        peerSend(0x605, request);
        SimCanFrame f{};
        // Silence becomes an empty frame, which the callers can tell from an abort by its size.
        if (!peerReceive(0x585, &f))
            return {};
        return Frame(f.data, f.data + 8);
    }
};

// Answers 0 for everything that is not an abort frame; no case in the table expects 0, so a normal
// answer or silence fails the comparison.
std::uint32_t abortCodeOf(const Frame& f)
{
    if (f.size() != 8 || f[0] != 0x80)
        return 0;
    // The code is sent least significant byte first: 00 00 03 05 gives 0x05030000. The top byte is
    // widened before the shift because a value from 0x80 up would run into the sign bit of an int.
    return f[4] | f[5] << 8 | f[6] << 16 | static_cast<std::uint32_t>(f[7]) << 24;
}

struct BadCase {
    const char* what;
    std::vector<Frame> before;   // requests answered normally first
    Frame request;
    std::uint32_t abortCode;
};

// All cases share one server, so each must leave it idle for the next. In the first, 15 bytes are
// announced and one segment with toggle 0 is accepted; the same segment again is wrong because
// toggle 1 is due.
TEST_F(SdoServerRequests, BadRequestsAreAbortedWithTheirCodes)
{
    // Bytes 1 to 3 are the index, low byte first, and the sub-index. 0x2B is an expedited download
    // of two bytes: for the four-byte entry 0x3000 that is too short, but for 0x1000 the read-only
    // refusal comes first. The size 0x00, 0x01 is 256, whose low byte alone would look like 0.
    const BadCase cases[] = {
        {"repeated toggle", {{0x21, 0x00, 0x21, 3, 15}, {0x00, 1, 2, 3, 4, 5, 6, 7}}, {0x00, 1, 2, 3, 4, 5, 6, 7}, 0x05030000},
        {"segmented announce of 256", {}, {0x21, 0x00, 0x21, 3, 0x00, 0x01}, 0x06070012},
        {"segmented announce above the entry", {}, {0x21, 0x00, 0x21, 3, 16}, 0x06070012},
        {"short expedited number", {}, {0x2B, 0x00, 0x30, 0, 1, 2}, 0x06070013},
        {"read-only entry before any size check", {}, {0x2B, 0x00, 0x10, 0, 1, 2}, 0x06010002},
        {"write-only entry", {}, {0x40, 0x01, 0x21, 0}, 0x06010001},
        {"block upload size 0", {}, {0xA0, 0x00, 0x30, 0, 0}, 0x05040002},
        {"block upload size 128", {}, {0xA0, 0x00, 0x30, 0, 128}, 0x05040002},
        {"block download sequence 0", {{0xC2, 0x00, 0x21, 2, 10}}, {0x00, 1, 2, 3, 4, 5, 6, 7}, 0x05040003},
        {"command 7", {}, {0xE0, 0x00, 0x30, 0}, 0x05040001},
        {"upload segment without transfer", {}, {0x60}, 0x08000000},
        {"download segment without transfer", {}, {0x00, 1, 2, 3, 4, 5, 6, 7}, 0x05040001},
        {"no such object", {}, {0x40, 0x34, 0x12, 0}, 0x06020000},
        {"no such sub-index", {}, {0x40, 0x00, 0x10, 1}, 0x06090011},
        {"download of an entry above 15 bytes", {}, {0x21, 0x02, 0x21, 0, 16}, 0x08000021},
        {"upload of an entry above 15 bytes", {}, {0x40, 0x03, 0x21, 0}, 0x08000021},
        {"expedited without size to a 7-byte entry", {}, {0x22, 0x00, 0x21, 1, 'a', 'b', 'c', 'd'}, 0x06070010},
        {"block download end without transfer", {}, {0xC1}, 0x05040001},
        {"block upload acknowledgement without transfer", {}, {0xA2, 1, 3}, 0x05040001},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Frame& b : c.before) {
            // The preparing requests must succeed, otherwise the abort checked below could stem
            // from one of them.
            Frame answer = exchange(b);
            ASSERT_EQ(8u, answer.size());
            ASSERT_NE(0x80, answer[0]);
        }
        Frame answer = exchange(c.request);
        EXPECT_EQ(c.abortCode, abortCodeOf(answer));
        EXPECT_EQ(kSdoServerIdle, SDO_GetServerChannel(kServerLine, 0)->state);
    }
    // Nothing was stored by any of them.
    EXPECT_EQ(Frame(16, 0), Frame(sdoTestEntry(kTestSixteen, 0), sdoTestEntry(kTestSixteen, 0) + 16));
    // This entry was the target of the expedited case without a size, so an 'a' here would mean
    // that its data was stored before the refusal.
    EXPECT_EQ(Frame(7, 0), Frame(sdoTestEntry(kTestStrings, 1), sdoTestEntry(kTestStrings, 1) + 7));
}

TEST_F(SdoServerRequests, AbortCarriesIndexAndSubIndexOfTheRequest)
{
    Frame answer = exchange({0x40, 0x01, 0x21, 0});
    // Bytes 1 to 3 repeat the request's index 0x2101 and sub-index 0; the last four are
    // 0x06010001, low byte first.
    EXPECT_EQ((Frame{0x80, 0x01, 0x21, 0x00, 0x01, 0x00, 0x01, 0x06}), answer);
}

// Two characters are accepted for an entry of 15 bytes, while a number must come with its full
// length, as the short expedited case above shows.
TEST_F(SdoServerRequests, ShortStringDownloadPassesTheSizeCheck)
{
    EXPECT_EQ((Frame{0x60, 0x00, 0x21, 3, 0, 0, 0, 0}), exchange({0x2B, 0x00, 0x21, 3, 'h', 'i'}));
    EXPECT_EQ('h', sdoTestEntry(kTestStrings, 3)[0]);
    EXPECT_EQ('i', sdoTestEntry(kTestStrings, 3)[1]);
}

TEST_F(SdoServerRequests, BlockDownloadWithALostSegmentIsRepeatedFromTheLastGoodOne)
{
    EXPECT_EQ(0xA0, exchange({0xC2, 0x00, 0x21, 3, 15})[0]);
    // Sent without waiting for an answer: the server acknowledges only at the end of a block.
    peerSend(0x605, {0x01, 'a', 'b', 'c', 'd', 'e', 'f', 'g'});
    // segment 2 lost; the last one (3) arrives: the acknowledgement names 1
    Frame ack = exchange({0x83, 'o', 0, 0, 0, 0, 0, 0});
    EXPECT_EQ((Frame{0xA2, 1, 3, 0, 0, 0, 0, 0}), ack);
    // Numbering starts again at 1 after the acknowledgement, so the lost segment goes out as 1 and
    // the final one as 2 with the last-segment bit, 0x82.
    peerSend(0x605, {0x01, 'h', 'i', 'j', 'k', 'l', 'm', 'n'});
    ack = exchange({0x82, 'o', 0, 0, 0, 0, 0, 0});
    EXPECT_EQ((Frame{0xA2, 2, 3, 0, 0, 0, 0, 0}), ack);
    // The last segment holds only the 'o', so 6 of its 7 bytes are unused: 0xC1 | 6 << 2 is 0xD9.
    EXPECT_EQ(0xA1, exchange({0xC1 | 6 << 2})[0]);
    EXPECT_EQ(Frame({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o'}),
              Frame(sdoTestEntry(kTestStrings, 3), sdoTestEntry(kTestStrings, 3) + 15));
}

TEST_F(SdoServerRequests, ServerWithInvalidCobIdIgnoresRequests)
{
    // The request below is a proper read of 0x1000, so the silence can only come from this COB-ID.
    SDO_GetServerChannel(kServerLine, 0)->txCobId = 0;
    peerSend(0x605, {0x40, 0x00, 0x10, 0, 0, 0, 0, 0});
    SimCanFrame f{};
    EXPECT_FALSE(peerReceive(0x585, &f, 100));
}

// Several numbers share one code, such as 15 and 21. The waiting and time-out results 253 and 255
// have no code and give 0, like 0 and 1.
TEST(SdoAbortCodes, TableOfErrorNumbers)
{
    struct Case {
        std::uint8_t number;
        std::uint32_t code;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {31, 0}, {253, 0}, {255, 0}, {2, 0x08000000}, {13, 0x05030000},
                          {15, 0x08000021}, {21, 0x08000021}, {16, 0x08000022}, {22, 0x08000022},
                          {29, 0x06010002}, {30, 0x05040005}};
    for (const Case& c : cases)
        EXPECT_EQ(c.code, SDO_GetAbortCode(c.number)) << int(c.number);
    // The byte form is already in frame order, lowest byte first: 0x05030000 becomes 00 00 03 05.
    const std::uint8_t* b = SDO_GetAbortCodeBytes(13);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ((Frame{0x00, 0x00, 0x03, 0x05}), Frame(b, b + 4));
}

}  // namespace

#include "testsupport/ChildProcess.h"

namespace {

TEST_F(SdoServerRequests, CanlineToolRequestIsAbortedOnTheLine)
{
    std::string rootArg = "--root=" + root_.dir();
    // Started before the sender, since it can print only frames that pass while it is attached.
    // The count of 2 lets it end by itself after the request and the answer.
    ChildProcess dump({KM_CANLINE_TOOL, rootArg, "-n", "2", "dump", "can0"});
    // Starting the process is not enough; the request may go out only once the tool has joined the
    // line.
    ASSERT_EQ(SimCanHub_waitEndpoints(hub_, "canline", 1, 125000, 5000), 1);
    // The data is a read of index 0x2101, sub-index 0, the write-only entry, so the answer must be
    // the abort 0x06010001.
    ChildProcess send({KM_CANLINE_TOOL, rootArg, "send", "can0", "605#4001210000000000"});
    ASSERT_EQ(send.wait(5000), 0);
    // The request waits in line 1's ring until it is dispatched.
    settle(100);
    std::string line;
    ASSERT_TRUE(dump.readLine(&line, 3000));
    EXPECT_EQ(line, "  can0  605   [8]  40 01 21 00 00 00 00 00");
    ASSERT_TRUE(dump.readLine(&line, 3000));
    EXPECT_EQ(line, "  can0  585   [8]  80 01 21 00 01 00 01 06");
    EXPECT_EQ(dump.wait(3000), 0);
}

}  // namespace
