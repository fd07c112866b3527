// Dictionary writes: the checks by object and type, the access callback
// around the store, the SDO client channel parameters and the COB-ID objects.

#include "ObdTestSupport.h"

#include "canopen/SdoChannelParams.h"

namespace {

// Runs the cases one after another on the same line, so a row starts from whatever the rows before
// it have stored. An accepted write must read back as written, a refused one must leave the old
// bytes.
TEST_F(DictionaryLine, WriteChecksByObject)
{
    // Values sit on both sides of the limits. 0x1006 takes 0 or 10000 to 32767000; below that the
    // result is 6, above it 5. 0x1017 takes at most 0x7FFF. A COB-ID of 0x800 no longer fits in 11
    // bits and gives 23, unless bit 31 switches the object off. 0x1003 accepts only 0, and only on
    // sub-index 0. Objects that cannot be written give 29.
    const WriteCase cases[] = {
        {0x1006, 0, 5000, 6},
        {0x1006, 0, 9999, 6},
        {0x1006, 0, 0, 0},
        {0x1006, 0, 10000, 0},
        {0x1006, 0, 32767000, 0},
        {0x1006, 0, 32767001, 5},
        {0x1006, 0, 0xFFFFFFFF, 5},
        {0x1005, 0, 0x00000800, 23},
        {0x1005, 0, 0x20000080, 23},
        {0x1005, 0, 0x80000800, 0},
        {0x1005, 0, 0x40000080, 0},
        {0x1014, 0, 0x00000800, 23},
        {0x1014, 0, 0x80000800, 0},
        {0x1014, 0, 0x00000085, 0},
        {0x1017, 0, 0x8000, 5},
        {0x1017, 0, 0xFFFF, 5},
        {0x1017, 0, 0x7FFF, 0},
        {0xA200, 1, 1, 29},          // input variable
        {0xA000, 0, 1, 29},
        {0x1000, 0, 1, 29},
        {0x1001, 0, 1, 29},
        {0x1018, 1, 1, 29},
        {0x5000, 0, 1, 29},
        {0x5F84, 0, 1, 29},
        {0x1200, 1, 0x600, 29},
        {0x1280, 0, 3, 29},
        {0x1280, 3, 0, 23},
        {0x1280, 3, 128, 23},
        {0x1280, 3, 5, 0},
        {0x1280, 1, 0x00000800, 23},
        {0x1280, 1, 0x80000800, 0},
        {0x1003, 0, 1, 23},
        {0x1003, 1, 0, 23},
        {0x1003, 2, 0, 23},
        {0x1003, 0, 0, 0},
        {0x1F26, 5, 0x20260101, 0},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.index << " sub " << int(c.sub) << " := " << c.value);
        std::vector<std::uint8_t> before = read(c.index, c.sub);
        EXPECT_EQ(c.result, writeNumber(c.index, c.sub, c.value));
        // For 0x1003 only the result code is compared, not the value afterwards.
        if (c.index == 0x1003)
            continue;
        std::uint32_t after = readNumber(c.index, c.sub);
        if (c.result == 0) {
            // The expected value is cut to the size of the object: two bytes give (1 << 16) - 1 =
            // 0xFFFF. Four bytes are handled apart because shifting a 32-bit value by 32 is
            // undefined.
            EXPECT_EQ(c.value & (before.size() == 4 ? 0xFFFFFFFF : (1u << (8 * before.size())) - 1), after);
        } else {
            EXPECT_EQ(before, read(c.index, c.sub));
        }
    }
    // Accepted and refused writes alike must have released the dictionary lock.
    EXPECT_TRUE(dictionaryLockFree(0));
}

TEST_F(DictionaryLine, OutputWriteCallsTheCallbackBeforeAndAfterTheStore)
{
    const std::uint8_t value[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    // OBD_Write works on the access record that the lookup has filled, so the lookup has to come
    // first.
    OBD_Lookup(0, 0xA680, 1);
    ASSERT_EQ(0, OBD_Write(0, 0xA680, 1, value));

    const auto& calls = hookRecorder().callbacks;
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(kObdCallbackBeforeWrite, calls[0].code);
    EXPECT_EQ(kObdCallbackAfterWrite, calls[1].code);
    // Both calls get the same arguments; only the code and the contents of the variable differ.
    for (const RecordedCallback& call : calls) {
        EXPECT_EQ(0, call.line);
        EXPECT_EQ(30480, call.offset);
        // The callback receives the index as a signed 16-bit number, so 0xA680 arrives as -22912
        // and the expected value needs the same cast.
        EXPECT_EQ(static_cast<std::int16_t>(0xA680), call.index);
        EXPECT_EQ(1, call.subIndex);
        EXPECT_EQ(image_.data() + 30480, call.variable);
        // The source is the caller's own buffer, compared by address, not a copy of it.
        EXPECT_EQ(value, call.source);
        // The lock is not held while the callback runs, so the application may use the dictionary
        // from inside it.
        EXPECT_TRUE(call.lockFree);
    }
    // The recorder keeps the bytes as they were at the time of the call, which shows on which side
    // of the store each call was made.
    EXPECT_EQ((std::vector<std::uint8_t>{0, 0, 0, 0}), calls[0].variableBytes);   // not yet stored
    EXPECT_EQ((std::vector<std::uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}), calls[1].variableBytes);
}

TEST_F(DictionaryLine, CallbackRefusalIsTheResultAndBeforeTheStoreNothingIsStored)
{
    struct Case {
        std::uint8_t before, after, result;
        std::uint32_t stored;
    };
    const Case cases[] = {
        {20, 0, 20, 0},          // refused before the store: nothing stored
        {0, 16, 16, 0x01020304}, // refused after the store: the store stays
        {0, 0, 0, 0x01020304},
    };
    for (const Case& c : cases) {
        // Clears the variable while both answers are still 0, so that a stored value can only come
        // from the write under test.
        ASSERT_EQ(0, writeNumber(0xA684, 254, 0));
        hookRecorder().answerBeforeWrite = c.before;
        hookRecorder().answerAfterWrite = c.after;
        // The clearing write has called the callback too, so its records are dropped before
        // counting.
        hookRecorder().callbacks.clear();
        EXPECT_EQ(c.result, writeNumber(0xA684, 254, 0x01020304));
        EXPECT_EQ(c.stored, readNumber(0xA684, 254));
        // A refusal before the store ends the write, and the second call is not made. With 20
        // there is one call, with 16 after the store there are two.
        EXPECT_EQ(c.before ? 1u : 2u, hookRecorder().callbacks.size());
        hookRecorder().answerBeforeWrite = hookRecorder().answerAfterWrite = 0;
    }
}

TEST_F(DictionaryLine, CycleperiodWriteReachesTheApplicationCallbackWithItsIndex)
{
    // 100000 lies within the accepted range of 0x1006, so the write gets as far as the second
    // callback.
    ASSERT_EQ(0, writeNumber(0x1006, 0, 100000));
    const auto& calls = hookRecorder().callbacks;
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(static_cast<std::int16_t>(0x1006), calls[1].index);
    EXPECT_EQ(kObdCallbackAfterWrite, calls[1].code);
    // 0x1005 has no callback.
    hookRecorder().callbacks.clear();
    ASSERT_EQ(0, writeNumber(0x1005, 0, 0x80));
    EXPECT_TRUE(hookRecorder().callbacks.empty());
}

// One made-up entry: size is the length set in the access record, and result 0 means that value
// must appear in the buffer unchanged.
struct EntryCase {
    const char* what;
    std::uint8_t type;
    std::uint8_t size;
    std::vector<std::uint8_t> value;
    std::uint8_t result;
};

// Entries of types and sizes that the firmware's tables do not have, put in
// the access record as a writable entry of its own buffer.
TEST_F(DictionaryLine, WriteByTypeAndSize)
{
    // Text may hold characters from space to tilde and zero bytes; 0x1F, 0x7F and 0x80 just
    // outside that range give 23. Octet strings and domains take any byte of these cases. Numbers
    // of three or eight bytes are refused with 7.
    const EntryCase cases[] = {
        {"text", kObdVisibleString, 4, {'a', ' ', '~', 0}, 0},
        {"text with DEL", kObdVisibleString, 4, {'a', 0x7F, 'b', 'c'}, 23},
        {"text with control", kObdVisibleString, 4, {'a', 0x1F, 'b', 'c'}, 23},
        {"text with 0x80", kObdVisibleString, 4, {0x80, 'a', 'b', 'c'}, 23},
        {"octets", kObdOctetString, 4, {0x7F, 0x00, 0xFF, 0x01}, 0},
        {"domain", kObdDomain, 3, {1, 2, 3}, 0},
        {"three-byte number", kObdUnsigned32, 3, {1, 2, 3}, 7},
        {"eight-byte number", kObdUnsigned32, 8, {1, 2, 3, 4, 5, 6, 7, 8}, 7},
        {"real", kObdReal32, 4, {0x3F, 0x80, 0, 0}, 0},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.what);
        // None of the values contains 0xAA, so a buffer still full of it proves that a refused
        // write stored nothing.
        std::vector<std::uint8_t> buffer(c.size, 0xAA);
        // A real object supplies a successful lookup; the fields set below then replace its type,
        // size and storage.
        OBD_Lookup(0, 0x1F81, 1);
        OBD_AccessRecord* r = OBD_GetAccessRecord(0);
        r->dataType = c.type;
        r->size = c.size;
        r->data = buffer.data();
        // Without a callback the result comes from the type and size check alone.
        r->accessCallback = nullptr;
        EXPECT_EQ(c.result, OBD_Write(0, 0x1F81, 1, c.value.data()));
        EXPECT_EQ(c.result == 0 ? c.value : std::vector<std::uint8_t>(c.size, 0xAA), buffer);
    }
    EXPECT_TRUE(dictionaryLockFree(0));
}

// Follows the receive COB-ID of the client channel through being set, changed and switched off.
// registeredHandler gives -1 for a COB-ID without an entry.
TEST_F(DictionaryLine, ClientChannelServerToClientCobIdIsRegisteredForReception)
{
    ASSERT_EQ(0, writeNumber(0x1280, 2, 0x585));
    EXPECT_EQ(kSdoClientHandler, registeredHandler(0x585));

    ASSERT_EQ(0, writeNumber(0x1280, 2, 0x586));
    // The change must remove the old entry, or responses on 0x585 would still go to the client.
    EXPECT_EQ(-1, registeredHandler(0x585));
    EXPECT_EQ(kSdoClientHandler, registeredHandler(0x586));

    // A response of the server on the new COB-ID reaches the ring with the
    // client channel's handler code.
    const std::uint8_t response[8] = {0x60, 0x00, 0x10, 0x00, 0, 0, 0, 0};
    peerSend(0, 0x586, 8, response);
    ASSERT_TRUE(waitRxIndications(0, 1));
    std::uint16_t handler = 0;
    std::uint8_t length = 0;
    const std::uint8_t* data = DLL_GetNextFrame(0, &handler, &length);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(kSdoClientHandler, handler);
    EXPECT_EQ(8, length);
    DLL_ReleaseFrame(0);

    // Switched off: the old COB-ID goes, none comes.
    ASSERT_EQ(0, writeNumber(0x1280, 2, 0x80000587));
    // Bit 31 switches the channel off: 0x587 is not registered, yet the value is stored with the
    // bit and reads back whole.
    EXPECT_EQ(-1, registeredHandler(0x586));
    EXPECT_EQ(-1, registeredHandler(0x587));
    EXPECT_EQ(0x80000587u, readNumber(0x1280, 2));
}

TEST_F(DictionaryLine, RefusedRegistrationIs18AndKeepsTheChannelAsItWas)
{
    ASSERT_EQ(0, writeNumber(0x1280, 2, 0x585));
    // Takes 0x590 first, so that the registration made by the following write must fail.
    ASSERT_EQ(0, DLL_RegisterCobId(0, 0x590, 8, DLL_KIND_PLAIN, 0x0001));   // taken by another service
    EXPECT_EQ(18, writeNumber(0x1280, 2, 0x590));
    // After the refusal the old value is still stored and still received, and the entry of the
    // other service keeps its handler.
    EXPECT_EQ(0x585u, readNumber(0x1280, 2));
    EXPECT_EQ(kSdoClientHandler, registeredHandler(0x585));
    EXPECT_EQ(0x0001, registeredHandler(0x590));
}

TEST_F(DictionaryLine, ClientChannelTransmitCobIdFollowsSubIndexOne)
{
    // The pointer is fetched once and read after each write, so the writes must update this same
    // block in place.
    SDO_ClientChannelParams* client = SDO_GetClientChannelParams(0);
    ASSERT_NE(nullptr, client);
    EXPECT_EQ(0x601, client->txCobId);
    ASSERT_EQ(0, writeNumber(0x1280, 1, 0x605));
    EXPECT_EQ(0x605, client->txCobId);
    ASSERT_EQ(0, writeNumber(0x1280, 1, 0x80000605));
    // With bit 31 set the transmit COB-ID becomes 0, which stands for a channel that does not
    // send.
    EXPECT_EQ(0, client->txCobId);
    ASSERT_EQ(0, writeNumber(0x1280, 3, 5));
    EXPECT_EQ(5, client->serverNodeId);
}

TEST_F(DictionaryLine, SyncCobIdWriteWithdrawsTheOldAndAppliesTheNew)
{
    // Producer line: bit 30 makes it send on the COB-ID.
    EXPECT_EQ(-1, SYNC_GetCobId(0));
    ASSERT_EQ(0, writeNumber(0x1005, 0, 0x40000080));
    EXPECT_EQ(0x80, SYNC_GetCobId(0));
    // Without bit 30 the line no longer produces, so there is no COB-ID to send on and the result
    // is -1.
    ASSERT_EQ(0, writeNumber(0x1005, 0, 0x00000081));
    EXPECT_EQ(-1, SYNC_GetCobId(0));

    // Consumer line: the COB-ID is registered for reception.
    for (std::uint16_t cobId : {0x80, 0x81})
        DLL_UnregisterCobId(0, cobId);
    // Starts the line again after both COB-IDs were removed, so the entry for 0x80 found next can
    // only come from this start.
    startDictionaryLine(0, image_.data(), false);
    EXPECT_EQ(DLL_HANDLER_SYNC, registeredHandler(0x80));
    ASSERT_EQ(0, writeNumber(0x1005, 0, 0x90));
    EXPECT_EQ(-1, registeredHandler(0x80));
    EXPECT_EQ(DLL_HANDLER_SYNC, registeredHandler(0x90));

    // A refused registration: 18, the old COB-ID stays stored and received.
    ASSERT_EQ(0, DLL_RegisterCobId(0, 0x95, 8, DLL_KIND_PLAIN, 0x0001));    // taken by another service
    EXPECT_EQ(18, writeNumber(0x1005, 0, 0x95));
    EXPECT_EQ(0x90u, readNumber(0x1005, 0));
    EXPECT_EQ(DLL_HANDLER_SYNC, registeredHandler(0x90));
    EXPECT_EQ(0x0001, registeredHandler(0x95));
}

TEST_F(DictionaryLine, EmergencyCobIdIsSetAtStartAndByWrites)
{
    // The default is 0x80 plus the node number, set when the line starts and before any write.
    EXPECT_EQ(0x80 + kTestNodeId, EMCY_GetCobId(0));
    ASSERT_EQ(0, writeNumber(0x1014, 0, 0x85));
    EXPECT_EQ(0x85, EMCY_GetCobId(0));
    ASSERT_EQ(0, writeNumber(0x1014, 0, 0x80000085));
    // Bit 31 switches the object off, which shows as COB-ID 0.
    EXPECT_EQ(0, EMCY_GetCobId(0));
}

TEST_F(DictionaryLine, HeartbeatTimeWriteRestartsTheProducerAfterTheStore)
{
    ASSERT_EQ(0, writeNumber(0x1017, 0, 250));
    EXPECT_EQ(1, hookRecorder().heartbeatReloads);
    EXPECT_EQ(5, writeNumber(0x1017, 0, 0x9000));
    // 0x9000 is above the limit of 0x7FFF. The refused write must not restart the producer, so the
    // count stays at 1 and the time at 250.
    EXPECT_EQ(1, hookRecorder().heartbeatReloads);
    EXPECT_EQ(250u, readNumber(0x1017, 0));
}

TEST_F(DictionaryLine, CodeServedObjectsOfOtherUnitsGoThroughTheirHooks)
{
    // Static because the lambdas below become plain function pointers and cannot capture local
    // variables.
    static std::uint8_t startup[4];
    static std::uint32_t written;
    OBD_StackHooks hooks = recordingStackHooks();
    // The hook fills the access record itself, as a table search would do for other objects.
    // Sub-indices other than 0 get error 3.
    hooks.nmtStartupLookup = [](std::uint8_t line, std::uint8_t sub) {
        OBD_AccessRecord* r = OBD_GetAccessRecord(line);
        r->errorNumber = sub == 0 ? 0 : 3;
        r->dataType = kObdUnsigned32;
        r->access = 0x0C;
        r->size = 4;
        // Written anew on every lookup, so a read gives 1 whatever was written before; the written
        // value is checked through the other hook.
        putBe32(startup, 1);
        r->data = startup;
    };
    hooks.nmtStartupWrite = [](std::uint8_t, std::uint32_t value) -> std::uint8_t {
        written = value;
        // The hook's answer becomes the result of the write: 0x21 contains bit 0x20 and gives 2,
        // while 8 gives 0.
        return (value & 0x20) ? 2 : 0;
    };
    OBD_SetStackHooks(&hooks);
    EXPECT_EQ(1u, readNumber(0x1F80, 0));
    EXPECT_EQ(0, writeNumber(0x1F80, 0, 8));
    EXPECT_EQ(8u, written);
    EXPECT_EQ(2, writeNumber(0x1F80, 0, 0x21));
    // Sub-index 1 already fails in the lookup hook, and its error 3 is passed on as the result.
    EXPECT_EQ(3, writeNumber(0x1F80, 1, 0));
}

TEST_F(DictionaryLine, WriteAfterAFailedLookupStoresNothing)
{
    ASSERT_EQ(0, writeNumber(0xA680, 1, 0x11111111));
    const std::uint8_t value[4] = {0x22, 0x22, 0x22, 0x22};
    // Both ends of the sub-index range are tried, as a missing object must give 14 whatever the
    // sub-index.
    for (std::uint8_t sub : {0, 255}) {
        OBD_Lookup(0, 0xA685, sub);                 // no such object
        // The write returns the error left by the lookup, without using the data pointer of an
        // earlier access.
        EXPECT_EQ(14, OBD_Write(0, 0xA685, sub, value));
    }
    OBD_Lookup(0, 0xA680, 255);                     // no such sub-index
    EXPECT_EQ(3, OBD_Write(0, 0xA680, 255, value));
    // The last valid access was to this variable, so a write through an outdated record would show
    // here.
    EXPECT_EQ(0x11111111u, readNumber(0xA680, 1));
}

TEST_F(DictionaryLine, AccessesOfALineTheBuildLacksChangeNothing)
{
    const std::uint8_t value[4] = {0, 0, 0, 1};
    OBD_Lookup(CRT_LINE_COUNT, 0x1005, 0);
    // The number just past the last line gives 12 for a write, null for the record and CO_FAILED
    // for the start.
    EXPECT_EQ(12, OBD_Write(CRT_LINE_COUNT, 0x1005, 0, value));
    EXPECT_EQ(nullptr, OBD_GetAccessRecord(CRT_LINE_COUNT));
    EXPECT_EQ(CO_FAILED, OBD_InitTables(CRT_LINE_COUNT));
}

} // namespace
