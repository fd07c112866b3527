/*
 * Builds a logging manager on a fake parameter store before each test, takes it and its four
 * histories apart afterwards, and turns read-out lists into plain vectors. SetUp() switches to the
 * test clock and fills the store before it creates the manager. A test can then write settings
 * with set(), move the clock with advance() and read samples with cyclic(). The reading helpers
 * take over the list they are given and destroy it with its items, so a list can be read only
 * once.
 */
#include "LoggingManagerTestSupport.h"

#include <algorithm>
#include <cstring>

#include "system/logging/CCyclicParameterHistory.h"
#include "base/CDataType.h"
#include "system/logging/CErrorHistory.h"
#include "system/logging/CErrorLogItem.h"
#include "system/logging/CEventHistory.h"
#include "system/logging/CEventLogItem.h"
#include "system/logging/CParameterHistory.h"
#include "system/logging/CParameterLogItem.h"
#include "system/logging/HistoryDefs.h"

namespace logging_test {

std::vector<ParameterSample> parameterSamples(RiCList* list) {
    std::vector<ParameterSample> out;
    if (list == nullptr) {
        return out;
    }
    while (void* head = frameworkListRemoveHead(list)) {
        auto* item = static_cast<CParameterLogItem*>(head);
        ParameterHistoryRecord record{};
        // A failure here is reported without leaving the loop, so this item and the rest of the
        // list are still destroyed.
        EXPECT_EQ(0, CParameterLogItem_getRecord(item, &record));
        std::uint8_t value[kParameterHistoryValueSize] = {};
        CParameterLogItem_copyValue(item, value);
        std::uint32_t number = 0;
        // At most 4 bytes reach number, which starts at zero. A 1-byte value sets its first byte
        // and leaves the other three 0; a longer value is cut to its first 4 bytes.
        std::memcpy(&number, value, std::min<std::uint32_t>(CParameterLogItem_getValueSize(item), sizeof number));
        out.push_back(ParameterSample{record.index, record.subindex, record.interfaceId, record.accessLevel, number});
        CParameterLogItem_Destroy(item);
    }
    frameworkListDestroy(list);
    return out;
}

std::vector<EventHistoryRecord> eventRecords(RiCList* list) {
    std::vector<EventHistoryRecord> out;
    if (list == nullptr) {
        return out;
    }
    while (void* head = frameworkListRemoveHead(list)) {
        auto* item = static_cast<CEventLogItem*>(head);
        EventHistoryRecord record{};
        EXPECT_EQ(0, CEventLogItem_getRecord(item, &record));
        out.push_back(record);
        CEventLogItem_Destroy(item);
    }
    frameworkListDestroy(list);
    return out;
}

std::vector<ErrorHistoryRecord> errorRecords(RiCList* list) {
    std::vector<ErrorHistoryRecord> out;
    if (list == nullptr) {
        return out;
    }
    while (void* head = frameworkListRemoveHead(list)) {
        auto* item = static_cast<CErrorLogItem*>(head);
        ErrorHistoryRecord record{};
        EXPECT_EQ(0, CErrorLogItem_getRecord(item, &record));
        out.push_back(record);
        CErrorLogItem_Destroy(item);
    }
    frameworkListDestroy(list);
    return out;
}

// An index without a sample has no entry. Samples of 1000, 1001 and 1000 give {1000: 2, 1001: 1}.
std::map<std::uint32_t, int> countByIndex(const std::vector<ParameterSample>& samples) {
    std::map<std::uint32_t, int> counts;
    for (const ParameterSample& s : samples) {
        ++counts[s.index];
    }
    return counts;
}

}  // namespace logging_test

using namespace logging_test;

namespace {

void addSetting(std::uint16_t index, int dataType, int count, const char* maximum) {
    FakeParameterDefinition definition{index, dataType};
    definition.count = count;
    definition.maximum = maximum;
    ASSERT_NE(nullptr, fakeParameterStore().add(definition));
}

void addTarget(std::uint16_t index, int dataType, AccessLevel readLevel) {
    FakeParameterDefinition definition{index, dataType};
    definition.readLevel = readLevel;
    definition.writeLevel = readLevel;
    ASSERT_NE(nullptr, fakeParameterStore().add(definition));
    // Only the numeric targets are given a value, so that 1000 holds 10000; nothing is written to
    // the text parameter.
    if (dataType == UINT32) {
        const std::uint32_t value = index * 10u;
        ASSERT_EQ(0, fakeParameterStore().write(index, 1, &value, sizeof value));
    }
}

}  // namespace

void LoggingManagerTest::SetUp() {
    HistoryFileTest::SetUp();
    frameworkUseTestClock(1);
    store().reset();
    // The element types must match the widths that set() writes: 16 bits for ids, 8 for sub-ids,
    // 32 for cycle times.
    addSetting(kParamLogSetIds, UINT16, kCyclicSlotCount, nullptr);
    addSetting(kParamLogSetSubIds, UINT8, kCyclicSlotCount, nullptr);
    addSetting(kParamLogSetCycleTime, UINT32, 1, "100000");
    addSetting(kParamLogSingleIds, UINT16, kCyclicSlotCount, nullptr);
    addSetting(kParamLogSingleSubIds, UINT8, kCyclicSlotCount, nullptr);
    addSetting(kParamLogSingleCycleTimes, UINT32, kCyclicSlotCount, "100000");
    for (std::uint16_t index : {kOpen1, kOpen2, kOpen3}) {
        addTarget(index, UINT32, 1);
    }
    addTarget(kService, UINT32, 5);
    addTarget(kUserPassword, VECTOR, 6);
    // Its level is as low as that of the open parameters, so the level alone would not keep it
    // from being sampled.
    addTarget(kAccessCodes, UINT32, 1);
    manager = CLoggingManager_Create(nullptr);
    ASSERT_NE(nullptr, manager);
    ASSERT_EQ(store().handle(), manager->itsParameterManager);
    ASSERT_EQ(1, CLoggingManager_startBehavior(manager));
}

void LoggingManagerTest::TearDown() {
    settle();
    // Null when SetUp() failed before the manager was created, as TearDown() runs even then.
    if (manager != nullptr) {
        // The histories are destroyed separately from the manager, so their pointers are saved
        // before it goes. Each is then dropped, and settle() lets pending work end before the
        // objects are destroyed.
        CEventHistory* event = manager->itsEventHistory;
        CErrorHistory* error = manager->itsErrorHistory;
        CParameterHistory* parameter = manager->itsParameterHistory;
        CCyclicParameterHistory* cyclic = manager->itsCyclicParameterHistory;
        CLoggingManager_Destroy(manager);
        CEventHistory_clear(event, eHistoryDrop);
        CErrorHistory_clear(error, eHistoryDrop);
        CParameterHistory_clear(parameter, eHistoryDrop);
        CCyclicParameterHistory_clear(cyclic, eHistoryDrop);
        settle();
        CEventHistory_Destroy(event);
        CErrorHistory_Destroy(error);
        CParameterHistory_Destroy(parameter);
        CCyclicParameterHistory_Destroy(cyclic);
    }
    settle();
    frameworkUseTestClock(0);
    store().reset();
    HistoryFileTest::TearDown();
}

// The store is given exactly the element's size, so value is narrowed to it first: 300 written to
// a sub-id arrives as 44.
int LoggingManagerTest::set(AccessLevel level, std::uint16_t index, std::uint8_t n, std::uint32_t value) {
    switch (index) {
    case kParamLogSetIds:
    case kParamLogSingleIds: {
        const auto element = static_cast<std::uint16_t>(value);
        return store().writeAs(level, 1, index, n, &element, sizeof element);
    }
    case kParamLogSetSubIds:
    case kParamLogSingleSubIds: {
        const auto element = static_cast<std::uint8_t>(value);
        return store().writeAs(level, 1, index, n, &element, sizeof element);
    }
    default:
        return store().writeAs(level, 1, index, n, &value, sizeof value);
    }
}

// The lock is needed because other threads may be reading from the store at the same moment.
int LoggingManagerTest::reads() {
    std::lock_guard<std::mutex> lock(store().mutex);
    return store().reads;
}

void LoggingManagerTest::advance(long ms) {
    frameworkTestClockAdvance(ms);
    settle();
}

std::vector<ParameterSample> LoggingManagerTest::cyclic(int selector) {
    return parameterSamples(CLoggingManager_getLogItems(manager, eCyclicParameterLogger, selector));
}
