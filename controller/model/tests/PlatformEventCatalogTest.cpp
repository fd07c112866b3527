// The platform event catalogue against the table of platform events, and
// the four operations of the event classes.
#include <cstring>
#include <set>

#include "EventCatalogCheck.h"
#include "base/ModelEvents.h"

namespace {

// Checks the platform event catalogue and the event objects built from it. One test holds the rows
// of modelEventCatalog against the table below, and another derives the id rules from those rows
// alone, without the table. The remaining tests take a few event classes through Create, Cleanup
// and Destroy and look at the header and payload in between. In a table row the third text lists
// the payload types separated by blanks, with "-" for an event that carries none. An event made
// here is not dispatched, so each test destroys its own.
const ExpectedEvent kPlatformEvents[] = {
    {21801, "evDevAcceptNext", "-"},
    {21802, "evDevReadNext", "-"},
    {21803, "evReserved21803", "-"},
    {21804, "evDevCallbackSet", "-"},
    {21805, "evDevTerminate", "-"},
    {21806, "evDevNextIrq", "-"},
    {21807, "evDevStop", "-"},
    {21808, "evDevStart", "-"},
    {21809, "evDevDoWork", "-"},
    {21810, "evDevTrigger", "-"},
    {20601, "evLoadNetworkAssignment", "constchar*"},
    {20602, "evNetworkConfigure", "-"},
    {20603, "evNetworkOperational", "-"},
    {20604, "evNetworkRestart", "-"},
    {20605, "evNetworkPreOperational", "-"},
    {20606, "evNodeNotOperational", "-"},
    {20607, "evNodeOperational", "-"},
    {17201, "evUpdatePrepare", "-"},
    {17202, "evUpdateSourceServiceInterface", "-"},
    {17203, "evUpdateFileReceived", "-"},
    {17204, "evUpdateAbort", "-"},
    {17205, "evUpdateSystemSecured", "-"},
    {17206, "evUpdateSourceLocal", "-"},
    {17207, "evUpdateSourceUsb", "-"},
    {17208, "evUpdateSourceTftp", "-"},
    {17209, "evProgressTerminate", "-"},
    {17210, "evProgressValue", "int32_t int32_t"},
    {17211, "evProgressStart", "-"},
    {17212, "evProgressStop", "-"},
    {17213, "evProgressResume", "-"},
    {17214, "evProgressValueRunning", "int32_t int32_t"},
    {17215, "evUpdateStart", "-"},
    {17216, "evUpdateFetchUsb", "-"},
    {17217, "evUpdateFetchTftp", "-"},
    {17218, "evUpdateRequest", "-"},
    {17219, "evUpdateIndicationChanged", "int32_t int32_t"},
    {17220, "evUpdateNetworkBooted", "-"},
    {30401, "evReserved30401", "int32_t void*"},
    {30402, "evReserved30402", "int32_t void*"},
    {30403, "evReserved30403", "int32_t void* void*"},
    {30404, "evServiceDataReceived", "uint8_t* int32_t"},
    {30405, "evReserved30405", "-"},
    {30406, "evInterfaceSettingsChanged", "int32_t"},
    {30407, "evDataTransferWritten", "constchar* constchar*"},
    {30408, "evServiceConnectionClosed", "-"},
    {30409, "evServiceInterfaceTerminate", "-"},
    {30410, "evSupervisionStart", "-"},
    {30411, "evSupervisionStop", "-"},
    {30412, "evSupervisionRetrigger", "-"},
    {30413, "evBusLogSettingsChanged", "int32_t"},
    {30414, "evCustomerByteReceived", "uint8_t"},
    {201, "evServiceRequest", "-"},
    {202, "evCustomerConnectionClosed", "-"},
    {203, "evSerialByteReceived", "uint8_t"},
    {204, "evSerialSettingsChanged", "-"},
    {205, "evAppLayerTerminate", "-"},
    {22801, "evWdClientSuspend", "-"},
    {22802, "evWdClientTrigger", "-"},
    {22803, "evSoftShutdown", "-"},
    {22804, "evWdClientTerminate", "-"},
    {22805, "evWdClientStart", "int32_t"},
    {22806, "evWdStrokeClient", "int32_t"},
    {22807, "evReserved22807", "-"},
    {22808, "evWdDeactivated", "-"},
    {16801, "evSignalOff", "-"},
    {16802, "evSignalOn", "-"},
    {16803, "evSignalFlash", "-"},
    {16804, "evSignalBlink", "-"},
    {16805, "evCounterStart", "-"},
    {16806, "evCounterStop", "-"},
    {16807, "evVuvudOnTimeReset", "-"},
    {16808, "evVuvudCycleCountReset", "-"},
    {16809, "evOperatingHourReset", "-"},
    {26001, "evVuvudFailSignal", "-"},
    {26002, "evVuvudFailSignalQuiet", "-"},
    {26003, "evEraseMemory", "uint8_t"},
    {1, "evBufferStoreItem", "void* int32_t"},
    {2, "evEventHistoryEntry", "EventHistoryEntry"},
    {3, "evErrorHistoryEntry", "ErrorHistoryEntry"},
    {4, "evCyclicLogStart", "-"},
    {5, "evMsCycleLogStart", "-"},
    {6, "evCyclicLogStop", "-"},
    {7, "evMsCycleLogStop", "-"},
    {8, "evBufferTerminate", "-"},
    {9, "evParameterHistoryEntry", "ParameterHistoryEntry"},
    {10, "evCyclicParamSetChanged", "uint16_t uint8_t"},
    {22601, "evErrorReset", "-"},
    {22602, "evReserved22602", "-"},
    {22603, "evErrorReport", "int32_t int32_t int32_t int32_t int32_t int32_t"},
    {22604, "evErrorUnreport", "int32_t int32_t int32_t int32_t int32_t int32_t"},
};

// The expected length is computed from the array, so a row added to the table needs no second
// change here. The id rules are checked separately in the next test.
TEST(PlatformEventCatalogue, MatchesTheTableRowByRow) {
    std::size_t count = 0;
    const ModelEventInfo* rows = modelEventCatalog(&count);
    checkCatalogue(rows, count, kPlatformEvents, sizeof kPlatformEvents / sizeof kPlatformEvents[0]);
}

// Works on the catalogue's own order: each row is compared with the one before it, so rows of one
// block have to stand together with rising ids.
TEST(PlatformEventCatalogue, IdsAreUniqueAndConsecutiveInTheirBlock) {
    std::size_t count = 0;
    const ModelEventInfo* rows = modelEventCatalog(&count);
    std::set<int> ids;
    for (std::size_t i = 0; i < count; ++i) {
        // The second member of insert's result is false when the id is already in the set, so a
        // duplicate fails at its later row and is reported by name.
        EXPECT_TRUE(ids.insert(rows[i].id).second) << rows[i].name;
        EXPECT_EQ(0, std::strncmp(rows[i].name, "ev", 2)) << rows[i].name;
        // Gives the first id of the 200-wide block an id lies in. For 21804, 21803 / 200 is 109,
        // and 109 * 200 + 1 is 21801. Subtracting 1 first keeps 200 in the block starting at 1,
        // while 201 opens the next one.
        int base = (rows[i].id - 1) / 200 * 200 + 1;
        // A row opens a block when the row before it has another base. After id 10 (base 1) comes
        // 22601 with base 22601, so it must equal its base; 22602 must then be 22601 + 1. A gap
        // therefore fails, which is why the evReserved rows have to stay in the catalogue.
        bool first = i == 0 || (rows[i - 1].id - 1) / 200 * 200 + 1 != base;
        EXPECT_EQ(first ? base : rows[i - 1].id + 1, rows[i].id) << rows[i].name;
        // Ids from this constant upward do not belong in the catalogue; a new block has to stay
        // below it.
        EXPECT_LT(rows[i].id, kClassLocalEventBase);
    }
}

// All six arguments differ, so two swapped fields would show up. 999999 and 61309 do not fit a
// signed 16-bit field, and -5 shows that the sign is kept.
TEST(ModelEvent, CreateSetsHeaderAndCopiesThePayload) {
    evErrorReport* report = evErrorReport_Create(1700000000, 999999, 1, 61309, -5, 66);
    ASSERT_NE(nullptr, report);
    EXPECT_EQ(22603, report->ric_event.id);
    // The flag is set by Create itself, before the event has been sent anywhere. This event stays
    // with the test, which therefore calls Destroy by hand.
    EXPECT_EQ(1, report->ric_event.deleteAfterDispatch);
    EXPECT_EQ(0, report->ric_event.reserved);
    EXPECT_EQ(nullptr, report->ric_event.destination);
    // The header carries its own destroy function, so code that holds only the header can release
    // the event without knowing its class.
    EXPECT_NE(nullptr, report->ric_event.destroy);
    EXPECT_EQ(1700000000, report->timeSeconds);
    EXPECT_EQ(999999, report->timeMicroseconds);
    EXPECT_EQ(1, report->errorClass);
    EXPECT_EQ(61309, report->errorNumber);
    EXPECT_EQ(-5, report->value);
    EXPECT_EQ(66, report->source);
    evErrorReport_Destroy(report);
}

TEST(ModelEvent, RecordPayloadIsCopiedByteForByte) {
    ParameterHistoryEntry entry{};
    entry.kind = 6;
    entry.index = 5105;
    // Multiplying by 7 gives neighbouring bytes different values, so a shifted copy would be
    // noticed. The cast wraps from index 37 on: 37 * 7 is 259, stored as 3.
    for (int i = 0; i < kParameterHistoryValueSize; ++i) {
        entry.value[i] = static_cast<std::uint8_t>(i * 7);
    }
    evParameterHistoryEntry* event = evParameterHistoryEntry_Create(entry);
    entry.value[0] = 0xFF;  // the event keeps its own copy
    ASSERT_NE(nullptr, event);
    // Byte 0 was 0 * 7 = 0 when the event was created, so 0 here and not 0xFF proves that the
    // later change did not reach the event.
    EXPECT_EQ(0, event->entry.value[0]);
    // The comparison starts at byte 1 because byte 0 of the source was overwritten after the copy.
    EXPECT_EQ(0, std::memcmp(&entry.value[1], &event->entry.value[1], kParameterHistoryValueSize - 1));
    EXPECT_EQ(5105U, event->entry.index);
    evParameterHistoryEntry_Destroy(event);

    EventHistoryEntry history{1, 2, 0x40003, -1, 7};
    evEventHistoryEntry* copied = evEventHistoryEntry_Create(history);
    EXPECT_EQ(0, std::memcmp(&history, &copied->entry, sizeof history));
    evEventHistoryEntry_Destroy(copied);
}

// The values sit where a wrong field type would change them. 565 cut to one byte would read 53,
// and 255, 0xA5 and 0xFE would turn negative in a signed byte.
TEST(ModelEvent, SmallPayloadsKeepTheirWidth) {
    evCyclicParamSetChanged* changed = evCyclicParamSetChanged_Create(565, 255);
    EXPECT_EQ(565, changed->index);
    EXPECT_EQ(255, changed->subindex);
    evCyclicParamSetChanged_Destroy(changed);
    evEraseMemory* erase = evEraseMemory_Create(0xA5);
    EXPECT_EQ(0xA5, erase->selector);
    evEraseMemory_Destroy(erase);
    evSerialByteReceived* byte = evSerialByteReceived_Create(0xFE);
    EXPECT_EQ(0xFE, byte->byte);
    evSerialByteReceived_Destroy(byte);
}

// Cleanup resets the header but does not release the memory: the fields are still read afterwards,
// and Destroy has to follow.
TEST(ModelEvent, CleanupMarksTheEventConsumed) {
    evDevReadNext* event = evDevReadNext_Create();
    RiCReactive someone{};
    // Create leaves the destination null, so it is set to some object first; otherwise the null
    // check after Cleanup would prove nothing.
    event->ric_event.destination = &someone;
    evDevReadNext_Cleanup(event);
    EXPECT_EQ(-1, event->ric_event.id);
    EXPECT_EQ(nullptr, event->ric_event.destination);
    evDevReadNext_Destroy(event);
}

// The event stores the pointer, not the bytes behind it, so the buffer remains the caller's to
// free, before or after the event goes.
TEST(ModelEvent, DestroyLeavesPointedToDataAlone) {
    std::uint8_t* buffer = static_cast<std::uint8_t*>(frameworkAlloc(4));
    buffer[0] = 42;
    evServiceDataReceived* event = evServiceDataReceived_Create(buffer, 4);
    EXPECT_EQ(buffer, event->data);
    EXPECT_EQ(4, event->length);
    // the destroy operation stored in the header is the class's Destroy
    event->ric_event.destroy(&event->ric_event);
    // Reading the buffer after the event is gone, and then freeing it, works only because
    // destroying the event did not free it too.
    EXPECT_EQ(42, buffer[0]);
    frameworkFree(buffer);
    evServiceDataReceived_Destroy(nullptr);  // does nothing
}

TEST(ModelEvent, CreateYieldsNoEventWhenMemoryIsShort) {
    frameworkSetErrorHook([](const char*) {});
    // Armed directly before Create, so that no other framework allocation in between uses up the
    // failure.
    frameworkTestFailAllocations(1);
    EXPECT_EQ(nullptr, evDevTerminate_Create());
    // The hook is set through a free function and would outlast this test, so it is taken out
    // again.
    frameworkSetErrorHook(nullptr);
    // With all three arguments null the send returns 0 instead of touching a missing event.
    EXPECT_EQ(0, frameworkSendEvent(nullptr, nullptr, nullptr));
}

}  // namespace
