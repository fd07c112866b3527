/*
 * Brings up both lines of the stack on one simulated bus for each test and takes them down again.
 * SetUp starts the hub, sets the bit rates, adds the peer endpoint, installs dispatch handlers and
 * dictionary, and only then initialises the lines' dictionaries and SDO channels. The lookup and
 * write functions serve g_entries on the server line and pass the rest to the OBD functions.
 * Received frames are handled only while a helper such as pump, peerReceive or peerFrames calls
 * NMT_DispatchFrame, so a test that merely sleeps makes no progress on them.
 */
#include "fakes/SdoNodes.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "canopen/CANDriver.h"
#include "canopen/CRTRuntime.h"
#include "canopen/CRTTimer.h"
#include "canopen/DLLInterface.h"
#include "canopen/Emcy.h"
#include "canopen/NMTDispatch.h"
#include "canopen/Obd.h"
#include "canopen/ObdHooks.h"
#include "canopen/SdoCommon.h"
#include "canopen/Sync.h"
#include "canopen/USRHooks.h"

namespace {

// The hub and the peer take the rate in bit/s, the driver takes an index. Both constants must mean
// the same rate, or SetUp's wait for two endpoints at kRate fails.
constexpr std::uint32_t kRate = 125000;
constexpr std::uint8_t kRateIndex = 4;

struct TestEntry {
    std::uint16_t index;
    std::uint8_t sub;
    std::uint8_t type;
    std::uint8_t size;
    std::uint8_t access;
    std::uint8_t bytes[20];
};

TestEntry g_entries[] = {
    {kTestStrings, 1, kObdVisibleString, 7, kObdAccessReadable | kObdAccessWritable, {}},
    {kTestStrings, 2, kObdOctetString, 10, kObdAccessReadable | kObdAccessWritable, {}},
    {kTestStrings, 3, kObdVisibleString, 15, kObdAccessReadable | kObdAccessWritable, {}},
    {kTestWriteOnly, 0, kObdUnsigned32, 4, kObdAccessWritable, {}},
    {kTestSixteen, 0, kObdOctetString, 16, kObdAccessReadable | kObdAccessWritable, {}},
    {kTestTwenty, 0, kObdVisibleString, 20, kObdAccessReadable, {}},
};

TestEntry* findEntry(std::uint8_t line, std::uint16_t index, std::uint8_t sub)
{
    // The client line gets no test entries, so its accesses always go to the real dictionary.
    if (line != kServerLine)
        return nullptr;
    for (TestEntry& e : g_entries)
        if (e.index == index && e.sub == sub)
            return &e;
    return nullptr;
}

void testLookup(std::uint8_t line, std::uint16_t index, std::uint8_t sub)
{
    TestEntry* e = findEntry(line, index, sub);
    if (!e) {
        OBD_Lookup(line, index, sub);
        return;
    }
    OBD_AccessRecord& r = *OBD_GetAccessRecord(line);
    // Resets the whole record first, so that fields not set below carry nothing over from an
    // earlier lookup.
    r = OBD_AccessRecord{};
    r.dataType = e->type;
    r.access = e->access;
    r.kind = kObdKindPlain;
    r.size = e->size;
    r.data = e->bytes;
    r.object = e->bytes;
}

std::uint8_t testWrite(std::uint8_t line, std::uint16_t index, std::uint8_t sub, const std::uint8_t* source)
{
    TestEntry* e = findEntry(line, index, sub);
    if (!e)
        return OBD_Write(line, index, sub, source);
    const OBD_AccessRecord& r = *OBD_GetAccessRecord(line);
    if ((e->access & kObdAccessWritable) == 0)
        return kSdoErrReadOnly;
    // The length comes from the line's access record, capped by the entry. For the 7-byte string,
    // a record size of 3 replaces 3 bytes and leaves the other 4 as they were, while 9 is cut to
    // 7.
    std::memcpy(e->bytes, source, r.size <= e->size ? r.size : e->size);
    return 0;
}

std::uint8_t g_nodeStates[2] = {NMT_STATE_PRE_OPERATIONAL, NMT_STATE_PRE_OPERATIONAL};

void startLine(std::uint8_t line, std::uint8_t node, std::uint8_t* image)
{
    // The lock outlives the test, so later tests find it here and reuse it.
    if (!CRT_ObdSemaphore[line])
        CRT_ObdSemaphore[line] = CRT_CreateSemaphore(CRT_SEMAPHORE_BINARY, "OBDSemaphore");
    OBD_SetLineParameters(line, node, image);
    OBD_ResetInitStep(line);
    std::uint8_t r;
    // The tables are built in steps: CO_PENDING asks for another call, and any other result ends
    // the loop and is checked below.
    do {
        r = OBD_InitTables(line);
    } while (r == CO_PENDING);
    ASSERT_EQ(CO_DONE, r);
    ASSERT_EQ(CO_DONE, OBD_InitCommTable(line));
    SYNC_DisableProducer(line);
    ASSERT_EQ(CO_DONE, OBD_InitSdoServerParams(line));
    ASSERT_EQ(CO_DONE, OBD_InitSdoClientParams(line));
    ASSERT_EQ(CO_DONE, OBD_InitCommObjects(line));
    SDO_SetOwnNodeId(line, node);
    // 253 means the channels are not ready yet, so the call is repeated; only 0 is accepted as the
    // final result.
    do {
        r = SDO_InitChannels(line);
    } while (r == 253);
    ASSERT_EQ(0, r);
    ASSERT_EQ(0, SDO_ResetRequests(line));
}

}  // namespace

std::uint8_t* sdoTestEntry(std::uint16_t index, std::uint8_t sub)
{
    TestEntry* e = findEntry(kServerLine, index, sub);
    return e ? e->bytes : nullptr;
}

void SdoNodes::SetUp()
{
    // The entries are static and would otherwise keep what an earlier test wrote.
    for (TestEntry& e : g_entries)
        std::memset(e.bytes, 0, sizeof e.bytes);
    g_nodeStates[0] = g_nodeStates[1] = NMT_STATE_PRE_OPERATIONAL;
    // Has to come before DLL_InitLines, so that a backend named in the environment does not
    // replace the simulated bus.
    unsetenv("KM09_CAN_BACKEND");
    ASSERT_EQ(DLL_InitLines(), 0);
    DLL_SetRxCallback([](std::uint8_t) {});
    std::snprintf(CAN_LineNames[1], sizeof CAN_LineNames[1], "can0");
    std::string error;
    hub_ = SimCanHub_start("can0", -1, kRate, &error);
    ASSERT_NE(hub_, nullptr) << error;
    for (std::uint8_t line = 0; line < 2; ++line) {
        // A reset that answers 255 is tried again, 20 times at most; the bit rate is set
        // afterwards.
        for (int i = 0; i < 20 && DLL_ResetController(line, DLL_RESET_FULL) == 255; ++i) {
        }
        ASSERT_EQ(DLL_SetBitRate(line, kRateIndex), 0);
    }
    ASSERT_EQ(SimCanHub_waitEndpoints(hub_, "ctrl", 2, kRate, 3000), 1);
    peer_ = SimCanEndpoint_open("can0", "peer");
    ASSERT_NE(peer_, nullptr);
    SimCanEndpoint_setBitRate(peer_, kRate);
    SimCanEndpoint_setStarted(peer_, 1);
    for (std::uint8_t line = 0; line < 2; ++line) {
        while (DLL_GetCanStatus(line) != 0) {
        }
    }
    USR_SetHooks(nullptr);
    OBD_SetStackHooks(nullptr);
    NMT_DispatchHandlers handlers{};
    // The mask keeps the index within the two states, and both start as pre-operational.
    handlers.ownState = [](std::uint8_t line) { return g_nodeStates[line & 1]; };
    handlers.sdoServerReceive = &SDO_ServerReceive;
    handlers.sdoClientReceive = &SDO_ClientReceive;
    NMT_SetDispatchHandlers(&handlers);
    SDO_Dictionary dictionary{&testLookup, &testWrite};
    SDO_SetDictionary(&dictionary);
    // The stack works on these buffers through raw pointers, so they must not be resized or freed
    // until TearDown has passed a null image for each line.
    images_[0].assign(kObdProcessImageSize, 0);
    images_[1].assign(kObdProcessImageSize, 0);
    startLine(kClientLine, kClientNode, images_[0].data());
    startLine(kServerLine, kServerNode, images_[1].data());
}

void SdoNodes::TearDown()
{
    // Dictionary and handlers are detached first, then each line drops its image, is reset and
    // closes its socket. The peer and the hub go last, when neither line uses the bus any more.
    SDO_SetDictionary(nullptr);
    NMT_SetDispatchHandlers(nullptr);
    for (std::uint8_t line = 0; line < 2; ++line) {
        OBD_SetLineParameters(line, 0, nullptr);
        // Registrations of the SDO channels go with the line.
        for (int i = 0; i < 20 && DLL_ResetController(line, DLL_RESET_FULL) == 255; ++i) {
        }
        CAN_CloseSocket(line);
    }
    DLL_CleanupLines();
    std::snprintf(CAN_LineNames[1], sizeof CAN_LineNames[1], "can1");
    SimCanEndpoint_close(peer_);
    SimCanHub_stop(hub_);
}

bool SdoNodes::pump(const std::function<bool()>& pred, int timeoutMs)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Both lines are emptied before pred is asked, so pred sees the effect of all frames that
        // had arrived. Time is checked after pred, so even a timeout of 0 gives one full pass.
        for (std::uint8_t line = 0; line < 2; ++line)
            while (NMT_DispatchFrame(line) != NMT_DISPATCH_EMPTY) {
            }
        if (pred())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void SdoNodes::settle(int ms)
{
    // A predicate that never holds makes pump dispatch for the whole time.
    pump([] { return false; }, ms);
}

void SdoNodes::peerSend(std::uint32_t id, std::vector<std::uint8_t> data)
{
    SimCanFrame f{};
    f.id = id;
    // The dlc is the full size of data, while at most 8 bytes are copied: 9 bytes give dlc 9 and 8
    // data bytes.
    f.dlc = static_cast<std::uint8_t>(data.size());
    std::memcpy(f.data, data.data(), data.size() > 8 ? 8 : data.size());
    ASSERT_EQ(SimCanEndpoint_send(peer_, &f), 0);
}

bool SdoNodes::peerReceive(std::uint32_t id, SimCanFrame* frame, int timeoutMs)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        for (std::uint8_t line = 0; line < 2; ++line)
            while (NMT_DispatchFrame(line) != NMT_DISPATCH_EMPTY) {
            }
        SimCanFrame f{};
        // Frames with another id are consumed and lost here, so a test must ask for frames in the
        // order in which they are sent.
        while (SimCanEndpoint_receive(peer_, &f, 1) == 1) {
            if (f.id == id) {
                *frame = f;
                return true;
            }
        }
        if (std::chrono::steady_clock::now() >= end)
            return false;
    }
}

std::vector<SimCanFrame> SdoNodes::peerFrames(int ms)
{
    std::vector<SimCanFrame> frames;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        for (std::uint8_t line = 0; line < 2; ++line)
            while (NMT_DispatchFrame(line) != NMT_DISPATCH_EMPTY) {
            }
        SimCanFrame f{};
        while (SimCanEndpoint_receive(peer_, &f, 1) == 1)
            frames.push_back(f);
    }
    return frames;
}

void SdoNodes::drainPeer()
{
    SimCanFrame f{};
    while (SimCanEndpoint_receive(peer_, &f, 0) == 1) {
    }
}

std::uint8_t SdoNodes::finishClient(std::uint8_t* sizeOut, int timeoutMs)
{
    // Stays 253, the value for a transfer still running, when the time runs out; a caller can tell
    // a timeout by it.
    std::uint8_t result = 253;
    pump([&] {
        result = SDO_ClientPoll(kClientLine, 1, sizeOut);
        return result != 253;
    }, timeoutMs);
    return result;
}

std::vector<std::uint8_t> SdoNodes::runAccess(const CCANopenSdoTransfer& access, int timeoutMs)
{
    std::vector<std::uint8_t> results;
    pump([&] {
        std::uint8_t r = SDO_ProcessRequest(kClientLine, &access);
        // A run of 253 is stored once: calls answering 253, 253, 253, 0 give {253, 0}. An access
        // that never ends gives {253}.
        if (results.empty() || results.back() != r || r != 253)
            results.push_back(r);
        return r != 253;
    }, timeoutMs);
    return results;
}

void SdoNodes::advanceTicks(int ms)
{
    // Runs the timer passes directly, one per millisecond asked for, so stack time moves on
    // without the test waiting.
    for (int i = 0; i < ms; ++i)
        USR_TimerPass();
}
