// SDO accesses through SDO_ProcessRequest: remote ones over the client
// channel of line 0 (node 127) to node 5 on line 1, local ones in line 0's
// own dictionary.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/ByteOrder.h"
#include "canopen/Obd.h"
#include "fakes/SdoNodes.h"

namespace {

// Drives SDO_ProcessRequest by passing the same transfer record again and again and reading the
// result: 253 means still waiting or running, 0 done, 255 timed out, other numbers a refusal.
// Remote cases also read the slot state, the assignment count and the client channel's entry
// 0x1280, to show that the channel is given back on success, time-out and refusal alike. Local
// accesses finish within one call. The last test calls the assign and release functions directly.
// Record and buffers belong to the test and stay alive across all calls of one request.
class SdoAccess : public SdoNodes {
protected:
    std::uint32_t clientEntry(std::uint8_t sub)
    {
        // The lookup selects the entry whose record the next call hands out for this line, so the
        // two calls belong together in this order.
        OBD_Lookup(kClientLine, 0x1280, sub);
        const OBD_AccessRecord* r = OBD_GetAccessRecord(kClientLine);
        // Only for entries of one or four bytes, such as the node number (sub 3) and the two
        // COB-IDs (subs 1 and 2): every size other than 1 is read as four bytes.
        return r->size == 1 ? r->data[0] : getBe32(r->data);
    }

    CCANopenSdoTransfer upload(std::uint8_t node, std::uint16_t index, std::uint8_t sub, std::uint8_t* data,
                               std::uint8_t size, std::uint8_t type, std::uint8_t* sizeOut)
    {
        CCANopenSdoTransfer t{};
        t.node = node;
        t.channel = 1;
        t.direction = kSdoDirectionUpload;
        t.index = index;
        t.subIndex = sub;
        t.size = size;
        t.dataType = type;
        t.data = data;
        // Counted in ticks; the tests about time-outs overwrite it.
        t.timeout = 500;
        t.sizeOut = sizeOut;
        return t;
    }
};

TEST_F(SdoAccess, ReadOfANodeAssignsTheChannelRunsAndReleasesIt)
{
    std::uint8_t value[4] = {};
    putBe32(value, 0xCAFE0001);
    OBD_Lookup(kServerLine, 0x3000, 0);
    ASSERT_EQ(0, OBD_Write(kServerLine, 0x3000, 0, value));

    std::uint8_t buffer[4] = {};
    std::uint8_t size = 0;
    CCANopenSdoTransfer t = upload(kServerNode, 0x3000, 0, buffer, 4, kObdUnsigned32, &size);
    // The first call only parks the request in slot 0, the second gets the channel. Both answer
    // 253, so the slot state read in between is what tells the two steps apart.
    EXPECT_EQ(253, SDO_ProcessRequest(kClientLine, &t));   // waiting
    EXPECT_EQ(kSdoSlotWaiting, SDO_GetSlotState(kClientLine, 0));
    EXPECT_EQ(253, SDO_ProcessRequest(kClientLine, &t));   // assigned and started
    // 0x600 + 5 gives 0x605 for the requests and 0x580 + 5 gives 0x585 for the answers; both carry
    // 0x40000000 while the channel is assigned.
    EXPECT_EQ(0x40000605u, clientEntry(1));
    EXPECT_EQ(0x40000585u, clientEntry(2));
    EXPECT_EQ(kServerNode, clientEntry(3));
    SimCanFrame f{};
    ASSERT_TRUE(peerReceive(0x605, &f));
    EXPECT_EQ(0x40, f.data[0]);
    // One result is kept for each call; only the last one tells how the transfer ended.
    std::vector<std::uint8_t> results = runAccess(t);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(0, results.back());
    EXPECT_EQ(4, size);
    EXPECT_EQ(0xCAFE0001u, getBe32(buffer));
    // Bit 31 marks a COB-ID as not valid, so a released channel can neither send nor receive.
    EXPECT_EQ(0x80000000u, clientEntry(1));
    EXPECT_EQ(0x80000000u, clientEntry(2));
    // The count reads -1, not 0, once the channel has been released.
    EXPECT_EQ(-1, SDO_GetAssignmentCount(kClientLine));
    EXPECT_EQ(kSdoSlotIdle, SDO_GetSlotState(kClientLine, 0));
}

TEST_F(SdoAccess, ReadOfTheOwnNodeNeverTouchesTheBus)
{
    std::uint8_t buffer[8];
    // The filler makes a write beyond the two bytes of the entry visible.
    std::memset(buffer, 0xEE, sizeof buffer);
    std::uint8_t size = 0;
    // Frames already waiting at the peer would spoil the check at the end that the bus stayed
    // quiet.
    drainPeer();
    // 0x1017 is UNSIGNED16: a wider buffer gets only its two bytes.
    CCANopenSdoTransfer t = upload(kClientNode, 0x1017, 0, buffer, 8, kObdUnsigned16, &size);
    EXPECT_EQ(0, SDO_ProcessRequest(kClientLine, &t));
    EXPECT_EQ(2, size);
    EXPECT_EQ(0xEE, buffer[2]);
    // The second way to reach the own dictionary is by channel number; it works although the node
    // is 0.
    t.channel = kSdoOwnDictionary;
    t.node = 0;
    EXPECT_EQ(0, SDO_ProcessRequest(kClientLine, &t));
    EXPECT_TRUE(peerFrames(50).empty());
}

// The number comes back from the first call, without the 253 steps of a remote access. 0x1017
// holds two bytes, so four are too long (8); 0x1006 holds four, so two are too short (9).
TEST_F(SdoAccess, LocalAccessesGiveTheDictionarysErrorNumbers)
{
    struct Case {
        const char* what;
        std::uint8_t direction;
        std::uint16_t index;
        std::uint8_t size;
        std::uint8_t result;
    };
    const Case cases[] = {
        {"no object", kSdoDirectionUpload, 0x1234, 4, 14},
        {"read-only", kSdoDirectionDownload, 0x1000, 4, 29},
        {"too long", kSdoDirectionDownload, 0x1017, 4, 8},
        {"too short", kSdoDirectionDownload, 0x1006, 2, 9},
        {"fine", kSdoDirectionDownload, 0x1017, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In the controller's byte order the first two bytes are 100, the value that the last case
        // writes to 0x1017.
        std::uint8_t data[4] = {0, 100, 0, 0};
        CCANopenSdoTransfer t{};
        t.channel = kSdoOwnDictionary;
        t.direction = c.direction;
        t.index = c.index;
        t.size = c.size;
        t.data = data;
        EXPECT_EQ(c.result, SDO_ProcessRequest(kClientLine, &t));
    }
}

// The local result is 28; the server reports the same kind of refusal on the bus as abort code
// 0x06010001.
TEST_F(SdoAccess, LocalReadOfAWriteOnlyEntryIsRefused)
{
    std::uint8_t buffer[4] = {};
    CCANopenSdoTransfer t{};
    t.channel = kSdoOwnDictionary;
    t.direction = kSdoDirectionUpload;
    t.index = kTestWriteOnly;
    t.size = 4;
    t.data = buffer;
    EXPECT_EQ(28, SDO_ProcessRequest(kServerLine, &t));
}

TEST_F(SdoAccess, ExclusiveAccessWaitsWhileAnotherNodeHoldsTheChannel)
{
    // Taken directly, without a request, so that the channel stays busy until the test releases
    // it.
    ASSERT_EQ(0, SDO_AssignClientChannel(kClientLine, 1, 9));
    std::uint8_t buffer[4];
    // 0x80 in the node number asks for exclusive use, so the owner is 0x85 and not 5. The null
    // size pointer is allowed: no length is reported then.
    CCANopenSdoTransfer t = upload(0x80 | kServerNode, 0x3000, 0, buffer, 4, kObdUnsigned32, nullptr);
    EXPECT_EQ(253, SDO_ProcessRequest(kClientLine, &t));
    // A busy channel is no error: the request keeps its slot and answers 253 for as long as it is
    // called.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(253, SDO_ProcessRequest(kClientLine, &t));
    EXPECT_EQ(kSdoSlotWaiting, SDO_GetSlotState(kClientLine, 0));
    // Node 9 gives the channel up; the exclusive access uses it as
    // configured, so it is configured for node 5 first.
    ASSERT_EQ(0, SDO_ReleaseClientChannel(kClientLine, 1, 9));
    ASSERT_EQ(0, SDO_ConfigureClientChannel(kClientLine, 1, kServerNode));
    std::vector<std::uint8_t> results = runAccess(t);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(0, results.back());
    EXPECT_EQ(-1, SDO_GetAssignmentCount(kClientLine));
    // 2 means that nobody holds the channel, so the finished request has already released it under
    // 0x85.
    EXPECT_EQ(2, SDO_ReleaseClientChannel(kClientLine, 1, 0x85));
}

TEST_F(SdoAccess, SilentNodeTimesOutAndTheChannelIsReleased)
{
    std::uint8_t buffer[4];
    CCANopenSdoTransfer t = upload(9, 0x3000, 0, buffer, 4, kObdUnsigned32, nullptr);
    // The limit is exact: after 29 ticks the request still answers 253, with the 30th it answers
    // 255.
    t.timeout = 30;
    EXPECT_EQ(253, SDO_ProcessRequest(kClientLine, &t));
    EXPECT_EQ(253, SDO_ProcessRequest(kClientLine, &t));
    EXPECT_EQ(0x40000609u, clientEntry(1));
    advanceTicks(29);
    EXPECT_EQ(253, SDO_ProcessRequest(kClientLine, &t));
    advanceTicks(1);
    EXPECT_EQ(255, SDO_ProcessRequest(kClientLine, &t));
    SimCanFrame f{};
    // Both frames have the same identifier, so the initiate must be taken first to reach the abort
    // behind it.
    ASSERT_TRUE(peerReceive(0x609, &f));   // the initiate
    ASSERT_TRUE(peerReceive(0x609, &f));   // the time-out abort
    EXPECT_EQ(0x80, f.data[0]);
    EXPECT_EQ(0x80000000u, clientEntry(1));
    EXPECT_EQ(-1, SDO_GetAssignmentCount(kClientLine));
    EXPECT_EQ(kSdoSlotIdle, SDO_GetSlotState(kClientLine, 0));
}

// A bad channel is refused by the first call. A bad time-out is found only by the second, the call
// that also gets the channel, so the last two checks show that neither channel nor slot stays
// occupied.
TEST_F(SdoAccess, BadChannelsAndTimeOutsAreRefused)
{
    std::uint8_t buffer[4];
    CCANopenSdoTransfer t = upload(kServerNode, 0x3000, 0, buffer, 4, kObdUnsigned32, nullptr);
    t.channel = 0;
    EXPECT_EQ(12, SDO_ProcessRequest(kClientLine, &t));
    t.channel = 2;
    EXPECT_EQ(12, SDO_ProcessRequest(kClientLine, &t));
    t.channel = 1;
    // As a signed 16-bit number this is negative, and SDO_ClientSetTimeout refuses it with 12 as
    // well.
    t.timeout = 0x8000;
    EXPECT_EQ(253, SDO_ProcessRequest(kClientLine, &t));
    EXPECT_EQ(12, SDO_ProcessRequest(kClientLine, &t));
    EXPECT_EQ(-1, SDO_GetAssignmentCount(kClientLine));
    EXPECT_EQ(kSdoSlotIdle, SDO_GetSlotState(kClientLine, 0));
}

TEST_F(SdoAccess, AssignmentAndReleaseRules)
{
    EXPECT_EQ(12, SDO_AssignClientChannel(kClientLine, 2, 7));
    EXPECT_EQ(0, SDO_AssignClientChannel(kClientLine, 0x81, 7));   // own dictionary: nothing to assign
    EXPECT_EQ(0, SDO_AssignClientChannel(kClientLine, 1, 7));
    // A held channel is not given out twice, not even to the node that holds it, with or without
    // the exclusive bit.
    EXPECT_EQ(253, SDO_AssignClientChannel(kClientLine, 1, 7));
    EXPECT_EQ(253, SDO_AssignClientChannel(kClientLine, 1, 0x87));
    // Only the holder can release: node 8 is turned away and the assignment of node 7 survives, as
    // the next release shows.
    EXPECT_EQ(12, SDO_ReleaseClientChannel(kClientLine, 1, 8));
    EXPECT_EQ(0, SDO_ReleaseClientChannel(kClientLine, 1, 7));
    // The exclusive bit is part of the owner's number, so the release below passes 0x87 too.
    EXPECT_EQ(0, SDO_AssignClientChannel(kClientLine, 1, 0x87));
    EXPECT_EQ(253, SDO_AssignClientChannel(kClientLine, 1, 8));
    EXPECT_EQ(0, SDO_ReleaseClientChannel(kClientLine, 1, 0x87));
    EXPECT_EQ(2, SDO_ReleaseClientChannel(kClientLine, 1, 0x87));
    EXPECT_EQ(12, SDO_ConfigureClientChannel(kClientLine, 2, 7));
}

}  // namespace
