// The PDO engine on the user-space CAN line with a peer endpoint: RPDOs into
// the process image, TPDOs on timers, SYNC and remote requests (timer passes
// driven by hand), the PDO objects' write checks and the line start.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <thread>
#include <vector>

#include "ObdTestSupport.h"
#include "canopen/CRTTimer.h"
#include "canopen/Pdo.h"
#include "canopen/PdoTrigger.h"

namespace {

struct PdoCallback {
    std::uint16_t offset;
    std::uint8_t code;
    bool lockFree;
    bool operator==(const PdoCallback& o) const
    {
        return offset == o.offset && code == o.code && lockFree == o.lockFree;
    }
};

std::ostream& operator<<(std::ostream& os, const PdoCallback& c)
{
    // The cast to int matters: a uint8_t would be streamed as a character, not as a number.
    return os << "{" << c.offset << " code " << int(c.code) << (c.lockFree ? "" : " LOCKED") << "}";
}

// Hooks without captures cannot reach the fixture, so they record into a static list. It outlives
// a test, which is why SetUp() clears it.
std::vector<PdoCallback>& pdoCallbacks()
{
    static std::vector<PdoCallback> calls;
    return calls;
}

std::vector<std::uint16_t>& lineStatuses()
{
    static std::vector<std::uint16_t> statuses;
    return statuses;
}

// The lock is probed during the callback itself, so an expected {22861, 4, true} also demands that
// the engine calls back without holding the dictionary lock.
std::uint8_t recordPdoCallback(std::uint8_t line, std::uint16_t offset, std::uint8_t code)
{
    pdoCallbacks().push_back({offset, code, dictionaryLockFree(line)});
    return 0;
}

// Sub-index 1 lies at the offset named here and each further one follows by the entry size:
// kU16Out sub 2 is at 22860 + 2 = 22862, kU32Out sub 3 at 30480 + 8 = 30488, kU8Out sub 20 at
// 19050 + 19 = 19069.
constexpr std::uint16_t kU16Out = 0xA580;   // UNSIGNED16 outputs from offset 22860
constexpr std::uint16_t kU32Out = 0xA680;   // UNSIGNED32 outputs from offset 30480
constexpr std::uint16_t kU8Out = 0xA4C0;    // UNSIGNED8 outputs from offset 19050
constexpr std::uint16_t kU32In = 0xA200;    // UNSIGNED32 inputs from offset 12700

// Builds the mapping entry as the dictionary holds it: index in the upper 16 bits, then sub-index,
// then length in bits. entry(0xA580, 1, 16) gives 0xA5800110. The index is widened first because
// 0xA580 << 16 would overflow an int.
std::uint32_t entry(std::uint16_t index, std::uint8_t sub, std::uint8_t bits)
{
    return static_cast<std::uint32_t>(index) << 16 | static_cast<std::uint32_t>(sub) << 8 | bits;
}

class PdoLineTest : public DictionaryLine {
protected:
    void SetUp() override
    {
        DictionaryLine::SetUp();
        // A failed ASSERT in the base SetUp() only returns from that function, so the failure has
        // to be checked before the line is used.
        if (HasFatalFailure())
            return;
        pdoCallbacks().clear();
        lineStatuses().clear();
        // The sets are built again from the recorders and then extended, so the heartbeat,
        // own-state and error-reset recorders stay in place beside the real PDO functions.
        OBD_StackHooks stack = recordingStackHooks();
        stack.pdoLookup = &PDO_ObdLookup;
        stack.pdoWrite = &PDO_ObdWrite;
        OBD_SetStackHooks(&stack);
        NMT_DispatchHandlers dispatch = recordingDispatchHandlers();
        dispatch.pdoReceive = &PDO_Receive;
        // This replaces the counting handler, so hookRecorder().pdoSyncs no longer moves in these
        // tests. The own state still comes from hookRecorder().nmtState.
        dispatch.pdoOnSync = &PDO_OnSync;
        NMT_SetDispatchHandlers(&dispatch);
        USR_Hooks application = recordingApplicationHooks();
        application.accessCallback = &recordPdoCallback;
        application.postLineStatus = [](std::uint8_t, std::uint16_t status) { lineStatuses().push_back(status); };
        USR_SetHooks(&application);
        ASSERT_EQ(0, setup());
        ASSERT_EQ(0, writeNumber(0x1005, 0, 0x40000080));   // this node produces SYNC
        // Both counters are global. Passes counted before this point would otherwise be charged to
        // the PDO countdowns at the first tick of the test.
        CRT_InhibitElapsed[0] = 0;
        CRT_EventElapsed[0] = 0;
    }

    void TearDown() override
    {
        // PdoDefaults hands over tables that are members of the fixture, so the engine is detached
        // from them before the fixture is destroyed.
        PDO_SetDefaultTables(0, nullptr);
        PDO_TriggerRemove(0, 0);
        // The base TearDown() clears the stack and application hooks but not the dispatch
        // handlers.
        NMT_SetDispatchHandlers(nullptr);
        DictionaryLine::TearDown();
    }

    // Calls PDO_Setup() until it no longer answers CO_PENDING. After 5000 pending answers it gives
    // up and returns CO_PENDING, so a start that never ends fails the caller's check and does not
    // hang the test.
    std::uint8_t setup()
    {
        std::uint8_t result;
        int calls = 0;
        do {
            result = PDO_Setup(0);
        } while (result == CO_PENDING && ++calls < 5000);
        return result;
    }

    // Maps the PDO through the dictionary and makes it valid with the COB-ID.
    void configure(bool transmit, std::uint8_t n, std::uint16_t cobId, std::uint8_t type,
                   const std::vector<std::uint32_t>& entries, std::uint32_t cobFlags = 0)
    {
        // The mapping object lies 0x200 above the communication object: TPDO 1 has 0x1801 and
        // 0x1A01, RPDO 5 has 0x1405 and 0x1605.
        const std::uint16_t comm = static_cast<std::uint16_t>((transmit ? 0x1800 : 0x1400) + n);
        const std::uint16_t map = static_cast<std::uint16_t>(comm + 0x200);
        // Bit 31 makes the PDO invalid first, because a valid PDO refuses changes of its mapping
        // and of its COB-ID.
        ASSERT_EQ(0, writeNumber(comm, 1, 0x80000000u | cobFlags | cobId));
        // Entries can only be changed while the count is 0; with a count set, their write is
        // refused with 4.
        ASSERT_EQ(0, writeNumber(map, 0, 0));
        for (std::size_t k = 0; k < entries.size(); ++k)
            ASSERT_EQ(0, writeNumber(map, static_cast<std::uint8_t>(k + 1), entries[k]));
        // The count comes after the entries because its write checks them together: a zero entry
        // or a sum above 64 bits is refused here.
        ASSERT_EQ(0, writeNumber(map, 0, static_cast<std::uint32_t>(entries.size())));
        ASSERT_EQ(0, writeNumber(comm, 2, type));
        // Bit 31 is clear now, so this last write puts the PDO into use with mapping and type
        // already in place.
        ASSERT_EQ(0, writeNumber(comm, 1, cobFlags | cobId));
    }

    // Call it after configure(), so that the activation finds the transmit PDOs already valid.
    // Tests that only receive set the NMT state alone.
    void operational()
    {
        hookRecorder().nmtState = NMT_STATE_OPERATIONAL;
        ASSERT_EQ(0, PDO_ActivateAll(0, kPdoTransmit));
    }

    // One pass of the timer task and of the line processing.
    std::uint8_t timerPass()
    {
        // The countdowns are ticked before the send, so a PDO whose inhibit time ends in this pass
        // goes out in the same pass. With 50 ms, a send in pass 1 is followed by one in pass 51,
        // not 52.
        USR_TimerPass();
        PDO_TickInhibit(0);
        PDO_TickEventTimer(0);
        return PDO_SendPending(0);
    }

    // Dispatches the next frames the peer sent (count of them).
    void dispatchFromPeer(int count)
    {
        // waitRxIndications() compares with the total since the line was opened, so the expected
        // number has to add up over all calls in a test.
        dispatched_ += count;
        ASSERT_TRUE(waitRxIndications(0, dispatched_));
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(NMT_DISPATCH_DONE, NMT_DispatchFrame(0));
    }

    int dispatched_ = 0;

    // Frames the peer received, by COB-ID.
    std::map<std::uint32_t, std::vector<SimCanFrame>> framesById(int waitMs = 100)
    {
        // The wait applies to each frame anew, so collecting ends after waitMs of silence. Looking
        // up a COB-ID that never came yields an empty vector, which lets tests compare its size
        // directly.
        std::map<std::uint32_t, std::vector<SimCanFrame>> out;
        for (const SimCanFrame& f : peerFrames(waitMs))
            out[f.id].push_back(f);
        return out;
    }

    std::uint8_t* image() { return image_.data(); }
};

TEST_F(PdoLineTest, RpdoStoresTheFrameBigEndianAndCallsBackAtEachVariablesLastByte)
{
    // 16 + 32 + 8 bits make 7 frame bytes.
    configure(false, 5, 0x205, 255, {entry(kU16Out, 1, 16), entry(kU32Out, 1, 32), entry(kU8Out, 1, 8)});
    // An RPDO is registered with its plain number as handler code; a TPDO has 0x1000 added, as in
    // 0x1004 for TPDO 4.
    ASSERT_EQ(5, registeredHandler(0x205));
    const PDO_RxMap* m = PDO_GetRxMap(0, 5);
    EXPECT_EQ(7, m->length);
    // Entry k names the image offset for frame byte k. The frame is little-endian and the image
    // big-endian, so offsets run backwards within a variable: 0x34 goes to 22861 and 0x12 to
    // 22860, which reads as 0x1234.
    EXPECT_EQ((std::vector<std::uint16_t>(m->byteOffset, m->byteOffset + 7)),
              (std::vector<std::uint16_t>{22861, 22860, 30483, 30482, 30481, 30480, 19050}));
    hookRecorder().nmtState = NMT_STATE_OPERATIONAL;

    const std::uint8_t frame[7] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x9A};
    peerSend(0, 0x205, 7, frame);
    dispatchFromPeer(1);
    EXPECT_EQ(0x1234, getBe16(image() + 22860));
    EXPECT_EQ(0x12345678u, getBe32(image() + 30480));
    EXPECT_EQ(0x9A, image()[19050]);
    // The reported offset is the variable's highest one, start + size - 1: 22860 + 1 and 30480 +
    // 3. The single byte at 19050 reports its own offset.
    EXPECT_EQ(pdoCallbacks(), (std::vector<PdoCallback>{{22861, 4, true}, {30483, 4, true}, {19050, 4, true}}));
    // The dictionary reads the same values.
    EXPECT_EQ(0x1234u, readNumber(kU16Out, 1));
    EXPECT_EQ(0x12345678u, readNumber(kU32Out, 1));
}

TEST_F(PdoLineTest, SynchronousRpdoStoresAtOnceButCallsBackAtTheNextSync)
{
    configure(false, 0, 0x201, 1, {entry(kU16Out, 2, 16)});
    hookRecorder().nmtState = NMT_STATE_OPERATIONAL;
    const std::uint8_t frame[2] = {0xCD, 0xAB};
    peerSend(0, 0x201, 2, frame);
    dispatchFromPeer(1);
    EXPECT_EQ(0xABCD, getBe16(image() + 22862)) << "stored on reception";
    EXPECT_TRUE(pdoCallbacks().empty()) << "no callback before the SYNC";

    // Producing the SYNC also runs this node's own SYNC processing, so the peer does not have to
    // send one.
    EXPECT_EQ(0, SYNC_Produce(0));
    EXPECT_EQ(pdoCallbacks(), (std::vector<PdoCallback>{{22863, 4, true}}));
    EXPECT_EQ(0, SYNC_Produce(0));
    EXPECT_EQ(1u, pdoCallbacks().size()) << "one reception, one callback";
}

TEST_F(PdoLineTest, ShortRpdoIsDroppedAndReportedLongerOneIsTaken)
{
    configure(false, 7, 0x207, 255, {entry(kU32Out, 3, 32)});
    hookRecorder().nmtState = NMT_STATE_OPERATIONAL;
    const std::uint8_t frame[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    peerSend(0, 0x207, 3, frame);
    // The dispatcher still answers done for a frame that is too short; the drop shows only in the
    // posted line status and the untouched image.
    dispatchFromPeer(1);
    EXPECT_EQ(lineStatuses(), std::vector<std::uint16_t>{0x8000});
    EXPECT_EQ(0u, getBe32(image() + 30488));
    EXPECT_TRUE(pdoCallbacks().empty());

    peerSend(0, 0x207, 8, frame);
    dispatchFromPeer(1);
    EXPECT_EQ(0x04030201u, getBe32(image() + 30488));
    EXPECT_EQ(1u, lineStatuses().size());
    EXPECT_EQ(0x04030201u, getBe32(image() + 30488));
    // Offset 30492 is sub-index 4, directly behind the mapped variable, where frame bytes 5 to 8
    // would land if the length were not limited by the mapping.
    EXPECT_EQ(0u, getBe32(image() + 30492)) << "surplus bytes ignored";
}

TEST_F(PdoLineTest, InvalidOrUnknownRpdoIsIgnored)
{
    const std::uint8_t frame[8] = {};
    // PDO_Receive() is called directly, as an unconfigured PDO has no COB-ID through which a frame
    // could reach it. PDO 0 is also invalid here, so the null data pointer comes together with an
    // invalid PDO.
    EXPECT_EQ(1, PDO_Receive(0, 3, 8, frame));
    EXPECT_EQ(1, PDO_Receive(0, 0x1FF, 8, frame));
    EXPECT_EQ(1, PDO_Receive(0, 0, 8, nullptr));
}

TEST_F(PdoLineTest, EventTpdoWithInhibitTimeSendsAtMostEvery50Ms)
{
    configure(true, 1, 0x181, 254, {entry(kU32Out, 2, 32)});
    // The inhibit time counts in 100 µs, so 500 is 50 ms or 50 passes. The event timer below
    // counts in ms.
    ASSERT_EQ(0, writeNumber(0x1801, 3, 500));
    ASSERT_EQ(0, writeNumber(0x1801, 5, 100));
    operational();
    // Every pass writes its number into the variable and asks for a send.
    for (std::uint32_t pass = 1; pass <= 160; ++pass) {
        // The pass number travels as the payload, so each received frame tells in which pass its
        // data was taken.
        putBe32(image() + 30484, pass);
        PDO_TriggerByAddress(0, image() + 30484);
        ASSERT_EQ(0, timerPass());
    }
    std::vector<std::uint32_t> sentAt;
    auto frames = framesById();
    for (const SimCanFrame& f : frames[0x181]) {
        EXPECT_EQ(4, f.dlc);
        sentAt.push_back(static_cast<std::uint32_t>(f.data[0]) | f.data[1] << 8 | f.data[2] << 16 |
                         static_cast<std::uint32_t>(f.data[3]) << 24);
    }
    // The frame after the first carries 51, not 2: requests during the inhibit time are merged and
    // the newest value is sent. The next one would be 201, beyond the 160 passes.
    EXPECT_EQ(sentAt, (std::vector<std::uint32_t>{1, 51, 101, 151}));
}

TEST_F(PdoLineTest, EventTimerAloneSendsFromTheFirstPassThenEvery100Ms)
{
    configure(true, 2, 0x182, 255, {entry(kU16Out, 3, 16)});
    ASSERT_EQ(0, writeNumber(0x1802, 5, 100));
    operational();
    std::vector<int> sentAt;
    for (int pass = 1; pass <= 250; ++pass) {
        ASSERT_EQ(0, timerPass());
        // A send is recognised by its traces: the event countdown stands freshly reloaded at 100
        // and no request is left. One pass later it has already dropped below 100. No inhibit time
        // is set, so that countdown stays 0.
        if (PDO_GetTxParam(0, 2)->eventCountdown == 100 && PDO_GetTxParam(0, 2)->inhibitCountdown == 0 &&
            !(PDO_GetTxMap(0, 2)->flags & kPdoFlagTransmitRequest))
            sentAt.push_back(pass);
    }
    EXPECT_EQ(sentAt, (std::vector<int>{1, 101, 201}));
    auto frames = framesById();
    EXPECT_EQ(3u, frames[0x182].size());
}

TEST_F(PdoLineTest, CyclicTpdosFollowTheSyncsAndOneNotDueDoesNotStopTheOthers)
{
    // The PDO that is rarely due has the lower number on purpose: if it ended the loop over the
    // PDOs, TPDO 3 would miss SYNCs.
    configure(true, 2, 0x182, 3, {entry(kU8Out, 2, 8)});
    configure(true, 3, 0x183, 1, {entry(kU8Out, 3, 8)});
    operational();
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(0, SYNC_Produce(0));
    auto frames = framesById();
    EXPECT_EQ(6u, frames[0x080].size());
    EXPECT_EQ(6u, frames[0x183].size()) << "every SYNC";
    // Type 3 over six SYNCs gives 6 / 3 = 2 frames.
    EXPECT_EQ(2u, frames[0x182].size()) << "every third SYNC";
}

TEST_F(PdoLineTest, AcyclicSynchronousTpdoGoesAtTheSyncAfterARequest)
{
    configure(true, 6, 0x186, 0, {entry(kU8Out, 6, 8)});
    operational();
    // No request is pending yet, so this SYNC must not send the PDO. Together with the last SYNC,
    // after the request is used up, it makes the expected count exactly one.
    ASSERT_EQ(0, SYNC_Produce(0));
    image()[19055] = 0x5A;
    PDO_TriggerByAddress(0, image() + 19055);
    ASSERT_EQ(0, timerPass());   // not for synchronous PDOs
    ASSERT_EQ(0, SYNC_Produce(0));
    ASSERT_EQ(0, SYNC_Produce(0));
    auto frames = framesById();
    ASSERT_EQ(1u, frames[0x186].size());
    EXPECT_EQ(0x5A, frames[0x186][0].data[0]);
}

TEST_F(PdoLineTest, RefusedSendEndsTheSyncProcessingWith1)
{
    configure(true, 3, 0x183, 1, {entry(kU8Out, 3, 8)});
    operational();
    makeBusOff();
    // PDO_OnSync() is called directly because SYNC_Produce() would first have to send its own
    // frame on the refusing line.
    EXPECT_EQ(1, PDO_OnSync(0));
    endBusOff();
    EXPECT_EQ(0, PDO_OnSync(0));
}

TEST_F(PdoLineTest, RemoteRequestIsAnsweredWithTheLatestData)
{
    configure(true, 4, 0x184, 253, {entry(kU32Out, 5, 32)});
    operational();
    EXPECT_EQ(0x1004, registeredHandler(0x184));
    putBe32(image() + 30496, 0xA1B2C3D4);
    PDO_TriggerByAddress(0, image() + 30496);
    ASSERT_EQ(0, timerPass());
    EXPECT_TRUE(framesById(50).empty()) << "remote-only PDOs are not sent by themselves";

    // This is the first frame the stack receives in the test, so the wait below uses a total of 1
    // and bypasses dispatched_.
    peerSend(0, 0x184 | CAN_RTR_FLAG, 4);
    ASSERT_TRUE(waitRxIndications(0, 1));
    NMT_DispatchFrame(0);
    SimCanFrame answer{};
    ASSERT_TRUE(peerReceive(0, &answer));
    EXPECT_EQ(0x184u, answer.id);
    ASSERT_EQ(4, answer.dlc);
    EXPECT_EQ((std::vector<std::uint8_t>(answer.data, answer.data + 4)),
              (std::vector<std::uint8_t>{0xD4, 0xC3, 0xB2, 0xA1}));
}

TEST_F(PdoLineTest, TpdosLeaveTheLineOnStop)
{
    configure(true, 4, 0x184, 255, {entry(kU8Out, 1, 8)});
    operational();
    EXPECT_EQ(0x1004, registeredHandler(0x184));
    PDO_DeactivateAllTx(0);
    EXPECT_EQ(-1, registeredHandler(0x184));
}

TEST_F(PdoLineTest, PdoObjectsReadBack)
{
    configure(true, 9, 0x189, 254, {entry(kU32Out, 7, 32), entry(kU8Out, 7, 8)});
    EXPECT_EQ(0x189u, readNumber(0x1809, 1));
    EXPECT_EQ(5u, readNumber(0x1809, 0));
    EXPECT_EQ(254u, readNumber(0x1809, 2));
    EXPECT_EQ(2u, readNumber(0x1A09, 0));
    EXPECT_EQ(entry(kU8Out, 7, 8), readNumber(0x1A09, 2));
    EXPECT_EQ(2u, readNumber(0x1400, 0));
    // These are defaults, as neither RPDO was configured: RPDO 0 is synchronous, RPDO 4
    // event-driven, and the COB-ID below carries bit 31 for invalid.
    EXPECT_EQ(1u, readNumber(0x1400, 2));
    EXPECT_EQ(255u, readNumber(0x1404, 2));
    EXPECT_EQ(0x80000000u, readNumber(0x1400, 1));
    for (auto [index, sub] : std::vector<std::pair<std::uint16_t, std::uint8_t>>{
             {0x1400, 3}, {0x1400, 5}, {0x1800, 4}, {0x1800, 6}, {0x1600, 9}}) {
        OBD_Lookup(0, index, sub);
        // 3 is the answer for a missing sub-index of an existing object, 14 in the next loop for
        // an index with no object.
        EXPECT_EQ(3, OBD_GetAccessRecord(0)->errorNumber) << std::hex << index << " " << int(sub);
    }
    for (std::uint16_t index : {0x1500, 0x1700, 0x1900, 0x1B00}) {
        OBD_Lookup(0, index, 0);
        EXPECT_EQ(14, OBD_GetAccessRecord(0)->errorNumber) << std::hex << index;
    }
    // The trigger index follows the mapping.
    std::vector<std::uint16_t> keys;
    // last is the position of the last entry, not a count, hence the <=.
    for (std::uint16_t p = 0; p <= PDO_GetTriggerIndex(0)->last; ++p)
        keys.push_back(PDO_GetTriggerIndex(0)->entries[p].key);
    // The keys are image offsets in ascending order, although the U32 was mapped first: 19050 + 6
    // and 30480 + 24, both for sub-index 7.
    EXPECT_EQ(keys, (std::vector<std::uint16_t>{19056, 30504}));
}

// One write with its expected result; what names the row in a failure message. The allowed writes
// use the same type with result 0.
struct BadWrite {
    const char* what;
    std::uint16_t index;
    std::uint8_t sub;
    std::uint32_t value;
    std::uint8_t result;
};

TEST_F(PdoLineTest, WriteChecksOfThePdoObjects)
{
    // RPDO 0 valid on 0x201 with one U16; TPDO 0 invalid with bit 30 and one U32.
    configure(false, 0, 0x201, 255, {entry(kU16Out, 1, 16)});
    configure(true, 0, 0x181, 254, {entry(kU32In, 1, 32)});
    // Bit 31 keeps TPDO 0 invalid and bit 30 forbids remote requests, which is what makes types
    // 252 and 253 fail below.
    ASSERT_EQ(0, writeNumber(0x1800, 1, 0xC0000181));
    // TPDO 1 gets three entries but keeps count 0, so the row that writes count 3 meets 32 + 32 +
    // 8 = 72 bits.
    ASSERT_EQ(0, writeNumber(0x1A01, 1, entry(kU32In, 2, 32)));
    ASSERT_EQ(0, writeNumber(0x1A01, 2, entry(kU32In, 3, 32)));
    ASSERT_EQ(0, writeNumber(0x1A01, 3, entry(kU8Out, 3, 8)));
    const BadWrite cases[] = {
        {"COB-ID change of a valid PDO", 0x1400, 1, 0x202, 23},
        {"same COB-ID again while valid", 0x1400, 1, 0x201, 23},
        {"COB-ID 0", 0x1401, 1, 0, 12},
        {"reserved bits of a valid COB-ID", 0x1401, 1, 0x00000801, 23},
        {"highest sub-index", 0x1400, 0, 3, 29},
        {"mapping count while valid", 0x1600, 0, 1, 4},
        {"mapping entry while mapped", 0x1600, 1, entry(kU16Out, 2, 16), 4},
        {"count above 8", 0x1A00, 0, 9, 5},
        {"more than 64 bits", 0x1A01, 0, 3, 11},  // 32 + 32 + 8
        {"zero entry", 0x1A02, 0, 1, 7},
        {"length not whole bytes", 0x1A03, 1, entry(kU32In, 1, 12), 10},
        {"object not mappable", 0x1A03, 1, entry(0x1017, 0, 16), 10},
        {"object missing", 0x1A03, 1, entry(0xA005, 1, 32), 10},
        {"sub-index 0 of an array", 0x1A03, 1, entry(kU32In, 0, 8), 10},
        {"input into an RPDO", 0x1603, 1, entry(kU32In, 1, 32), 10},
        {"size differs from length", 0x1A03, 1, entry(kU32In, 1, 16), 12},
        {"transmission type 241", 0x1801, 2, 241, 23},
        {"transmission type 245", 0x1801, 2, 245, 23},
        {"transmission type 251", 0x1801, 2, 251, 23},
        {"type 252 without remote requests", 0x1800, 2, 252, 23},
        {"type 253 without remote requests", 0x1800, 2, 253, 23},
        {"inhibit time 0x8000", 0x1801, 3, 0x8000, 5},
        {"event timer 0x8000", 0x1801, 5, 0x8000, 5},
        {"inhibit time of an RPDO", 0x1401, 3, 10, 3},
        {"sub-index 4", 0x1801, 4, 0, 3},
        {"mapping sub-index 9", 0x1A01, 9, 0, 3},
    };
    for (const BadWrite& c : cases) {
        // readNumber() yields 0 for an entry that does not exist, so in the rows with a missing
        // sub-index both reads are 0 and only the result code tells something.
        std::uint32_t before = readNumber(c.index, c.sub);
        EXPECT_EQ(c.result, writeNumber(c.index, c.sub, c.value)) << c.what;
        EXPECT_EQ(before, readNumber(c.index, c.sub)) << c.what << ": value kept";
    }
    // The counterparts that are allowed.
    const BadWrite good[] = {
        {"type 252 with remote requests", 0x1801, 2, 252, 0},
        {"type 240", 0x1801, 2, 240, 0},
        {"inhibit 0x7FFF", 0x1801, 3, 0x7FFF, 0},
        {"output into an RPDO", 0x1603, 1, entry(kU16Out, 9, 16), 0},
        {"input into a TPDO", 0x1A03, 1, entry(kU32In, 9, 32), 0},
        {"output into a TPDO", 0x1A03, 2, entry(kU8Out, 9, 8), 0},
        {"invalid COB-ID with reserved bits", 0x1401, 1, 0x80000801, 0},
        {"count of the two entries", 0x1A03, 0, 2, 0},
        {"invalid, then a new valid COB-ID", 0x1400, 1, 0x80000201, 0},
    };
    // These rows take effect and build on each other: the count of 0x1A03 needs its two entries
    // written before, and the last row frees RPDO 0 for the new COB-ID below.
    for (const BadWrite& c : good)
        EXPECT_EQ(c.result, writeNumber(c.index, c.sub, c.value)) << c.what;
    EXPECT_EQ(-1, registeredHandler(0x201)) << "the invalid PDO left the line";
    EXPECT_EQ(0, writeNumber(0x1400, 1, 0x202));
    // Handler code 0 is RPDO 0; an unregistered COB-ID would give -1.
    EXPECT_EQ(0, registeredHandler(0x202));
}

TEST_F(PdoLineTest, AMappedObjectThatIsGoneKeepsItsFrameBytesEmpty)
{
    // Parameters set by hand as a firmware table could leave them: the first
    // object does not exist.
    PDO_RxParam* p = PDO_GetRxParam(0, 20);
    // The fields are set past the dictionary, whose write check would refuse the missing object
    // with 10.
    p->cobId = 0x214;
    p->count = 2;
    p->entries[0] = entry(0xA005, 1, 16);
    p->entries[1] = entry(kU8Out, 20, 8);
    // The mapping is compiled before the communication part, the order configure() also follows.
    ASSERT_EQ(0, PDO_Build(0, kPdoReceive, kPdoMappingChanged, 20));
    ASSERT_EQ(0, PDO_Build(0, kPdoReceive, kPdoCommunicationChanged, 20));
    const PDO_RxMap* m = PDO_GetRxMap(0, 20);
    EXPECT_EQ(3, m->length);
    EXPECT_EQ((std::vector<std::uint16_t>(m->byteOffset, m->byteOffset + 3)),
              (std::vector<std::uint16_t>{kPdoNoOffset, kPdoNoOffset, 19069}));
    // A marker at offset 0 shows whether the missing object was taken for a variable at the start
    // of the image.
    image()[0] = 0x77;
    const std::uint8_t frame[3] = {0xAA, 0xBB, 0xCC};
    EXPECT_EQ(0, PDO_Receive(0, 20, 3, frame));
    EXPECT_EQ(0xCC, image()[19069]) << "the object behind stays at its frame byte";
    EXPECT_EQ(0x77, image()[0]) << "nothing written for the missing object";
}

TEST_F(PdoLineTest, ElapsedCountersLoseNoTickOfTheTimerTask)
{
    configure(true, 8, 0x188, 255, {entry(kU8Out, 8, 8)});
    // Set by hand so that the countdown cannot reach 0 within the 20000 passes; a countdown that
    // stops at 0 would hide lost ticks.
    PDO_GetTxParam(0, 8)->inhibitCountdown = 30000;
    std::atomic<bool> done{false};
    std::thread timer([&] {
        for (int i = 0; i < 20000; ++i)
            USR_TimerPass();
        done = true;
    });
    // Takes the elapsed ticks while the other thread is adding them, so that reading and clearing
    // the counter collides with its increments.
    while (!done)
        PDO_TickInhibit(0);
    timer.join();
    // Collects passes counted after the loop's last call. 30000 - 20000 leaves 10000; a lost tick
    // would leave more.
    PDO_TickInhibit(0);
    EXPECT_EQ(10000, PDO_GetTxParam(0, 8)->inhibitCountdown);
}

// Default tables of a test firmware: the generator's rows with one row changed.
struct DefaultsCase {
    const char* what;
    bool transmit;
    std::vector<PDO_MapDefaultEntry> entries;
    // 0xFF spreads the entries over PDOs 10, 11 and so on with one each. Other values are taken as
    // they stand and may differ from the number of entries.
    std::uint8_t count;           // 0: entries.size()
    std::uint8_t result;
};

// SetUp() has already started the line with the generator's tables. Each test then calls load()
// and setup() to start it again with changed rows.
class PdoDefaults : public PdoLineTest {
protected:
    void load(const DefaultsCase& c)
    {
        const PDO_DefaultTables& g = PDO_GeneratorDefaults();
        // All rows are copied anew on each load, so nothing of an earlier case in the same test is
        // left over.
        std::copy(g.rxComm, g.rxComm + kPdoCount, rxComm_);
        std::copy(g.txComm, g.txComm + kPdoCount, txComm_);
        std::copy(g.rxMap, g.rxMap + kPdoCount, rxMap_);
        std::copy(g.txMap, g.txMap + kPdoCount, txMap_);
        PDO_MapDefault* maps = c.transmit ? txMap_ : rxMap_;
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            // one entry per PDO from PDO 10 on when the case names one per PDO
            PDO_MapDefault& row = maps[c.count == 0xFF ? 10 + i : 10];
            if (c.count == 0xFF) {
                row.entries[0] = c.entries[i];
                row.count = 1;
            } else {
                row.entries[i] = c.entries[i];
            }
        }
        // With 0xFF each row got its count in the loop. The case of nine objects passes 8 entries
        // and count 9, so the wrong count is reached without writing a ninth entry.
        if (c.count != 0xFF)
            maps[10].count = c.count ? c.count : static_cast<std::uint8_t>(c.entries.size());
        // TPDO 10 valid on 0x18A, event-driven
        txComm_[10].cobIdDescriptor = 0x4000 | 0x18A;
        tables_ = {rxComm_, txComm_, rxMap_, txMap_};
        PDO_SetDefaultTables(0, &tables_);
    }

    // The tables are members, not locals of load(), because tables_ points to them and setup()
    // reads them after load() has returned.
    PDO_CommDefault rxComm_[kPdoCount];
    PDO_CommDefault txComm_[kPdoCount];
    PDO_MapDefault rxMap_[kPdoCount];
    PDO_MapDefault txMap_[kPdoCount];
    PDO_DefaultTables tables_;
};

TEST_F(PdoDefaults, BadDefaultMappingsOrAFullTriggerIndexFailTheLineStartWith15)
{
    const PDO_MapDefaultEntry u32{kU32Out, 1, 32};
    const DefaultsCase cases[] = {
        {"nine objects", true, std::vector<PDO_MapDefaultEntry>(8, {kU8Out, 1, 8}), 9, 15},
        {"missing object", false, {{0xA005, 1, 8}}, 0, 15},
        {"not mappable", true, {{kU8Out, 0, 8}}, 0, 15},
        {"more than 64 bits", true, {u32, u32, {kU8Out, 1, 8}}, 0, 15},
        {"length differs from size", true, {{kU32Out, 1, 16}}, 0, 15},
        {"a fourth TPDO of one variable", true, {u32, u32, u32, u32}, 0xFF, 15},
        {"three TPDOs of one variable", true, {u32, u32, u32}, 0xFF, 0},
        {"a good mapping", true, {u32, {kU8Out, 1, 8}, {kU16Out, 1, 16}}, 0, 0},
    };
    // Failing and good cases alternate on one line, so each start also has to cope with what the
    // one before left behind.
    for (const DefaultsCase& c : cases) {
        load(c);
        EXPECT_EQ(c.result, setup()) << c.what;
    }
    // The good mapping (last case) is compiled from the defaults.
    const PDO_TxMap* m = PDO_GetTxMap(0, 10);
    EXPECT_EQ(kPdoFlagValid | kPdoFlagEventDriven, m->flags);
    EXPECT_EQ(0x18A, m->cobId);
    EXPECT_EQ(7, m->length);
    // For a TPDO the map names the image offset each frame byte is taken from, again highest
    // offset first within a variable.
    EXPECT_EQ((std::vector<std::uint16_t>(m->byteOffset, m->byteOffset + 7)),
              (std::vector<std::uint16_t>{30483, 30482, 30481, 30480, 19050, 22861, 22860}));
    // One trigger entry for each of the three mapped variables.
    EXPECT_EQ(3, PDO_GetTriggerIndex(0)->last + 1);
}

TEST_F(PdoDefaults, AStartAfterAFailedOneBeginsAgain)
{
    load({"missing object", false, {{0xA005, 1, 8}}, 0, 15});
    ASSERT_EQ(15, setup());
    load({"a good mapping", true, {{kU32Out, 1, 32}}, 0, 0});
    EXPECT_EQ(0, setup());
    // 4 bytes are the one U32 of the second load, so the length comes from the new mapping.
    EXPECT_EQ(4, PDO_GetTxMap(0, 10)->length);
}

TEST_F(PdoDefaults, BlockModePdoCopiesTheFrameAsOnePieceAndCallsThePdoCallback)
{
    load({"two bytes", false, {{kU8Out, 1, 8}, {kU8Out, 2, 8}}, 0, 0});
    // Set after load(), which overwrites the rows, and before setup(), which compiles them.
    rxMap_[10].callback = &recordPdoCallback;
    rxComm_[10].cobIdDescriptor = 0x4000 | 0x20A;
    ASSERT_EQ(0, setup());
    const PDO_RxMap* m = PDO_GetRxMap(0, 10);
    // Two neighbouring single bytes need no reversal, so the frame can be copied in one piece.
    ASSERT_TRUE(m->flags & kPdoFlagBlock);
    const std::uint8_t frame[2] = {0x11, 0x22};
    EXPECT_EQ(0, PDO_Receive(0, 10, 2, frame));
    EXPECT_EQ(0x11, image()[19050]);
    EXPECT_EQ(0x22, image()[19051]);
    // There is one call for the whole frame, not one per variable, and its offset argument is 11
    // for PDO 10, not an image offset such as 19050.
    EXPECT_EQ(pdoCallbacks(), (std::vector<PdoCallback>{{11, 4, true}}));
}

}  // namespace
