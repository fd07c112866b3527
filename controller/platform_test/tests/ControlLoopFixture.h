#ifndef CONTROL_LOOP_FIXTURE_H
#define CONTROL_LOOP_FIXTURE_H

// The platform's real parameter manager on a temporary board (see
// PlatformDictionaryFixture.h), installed as the process's manager, with
// the framework's timeouts on the virtual clock; plus helpers that record
// the writes of a parameter through an observer of the test's own.

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "PlatformDictionaryFixture.h"
#include "system/services/OSystemServicesPackage.h"

// One observed access: index and value (the first byte or first two bytes).
struct ControlLoopAccess {
    std::uint16_t index;
    std::uint32_t value;
};

inline bool operator==(const ControlLoopAccess& a, const ControlLoopAccess& b) {
    return a.index == b.index && a.value == b.value;
}

// Records the accesses it observes, from any thread; answers `result`.
class ControlLoopRecorder {
public:
    explicit ControlLoopRecorder(std::size_t size, int result = 0) : size_(size), result_(result) {}

    static int callback(void* context, std::uint16_t index, std::uint8_t, void* value, AccessLevel, std::uint8_t) {
        auto* me = static_cast<ControlLoopRecorder*>(context);
        std::uint32_t v = 0;
        if (me->size_ == 1) {
            v = *static_cast<const std::uint8_t*>(value);
        } else {
            std::uint16_t two = 0;
            std::memcpy(&two, value, sizeof two);
            v = two;
        }
        std::lock_guard<std::mutex> lock(me->mutex_);
        me->seen_.push_back({index, v});
        return me->result_;
    }

    std::vector<ControlLoopAccess> seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    std::size_t count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_.size();
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.clear();
    }

private:
    std::size_t size_;
    int result_;
    std::mutex mutex_;
    std::vector<ControlLoopAccess> seen_;
};

class ControlLoopTest : public PlatformDictionaryTest {
protected:
    void SetUp() override {
        PlatformDictionaryTest::SetUp();
        ASSERT_NE(nullptr, manager);
        packageSingletonSet(eSlotParameterManager, manager);
        frameworkUseTestClock(1);
    }

    void TearDown() override {
        frameworkUseTestClock(0);
        packageSingletonSet(eSlotParameterManager, nullptr);
        PlatformDictionaryTest::TearDown();
    }

    std::uint16_t value16(std::uint16_t index) {
        std::uint16_t value = 0;
        EXPECT_EQ(0, CParameterManager_getValueInternal(manager, index, 1, &value, sizeof value)) << index;
        return value;
    }
    std::uint8_t value8(std::uint16_t index) {
        std::uint8_t value = 0;
        EXPECT_EQ(0, CParameterManager_getValueInternal(manager, index, 1, &value, sizeof value)) << index;
        return value;
    }
    int write16(std::uint16_t index, std::uint16_t value) {
        return CParameterManager_setValue(manager, index, 1, &value, sizeof value);
    }
    int write16Internal(std::uint16_t index, std::uint16_t value) {
        return CParameterManager_setValueInternal(manager, index, 1, &value, sizeof value);
    }
    // Waits (seconds at most) until every task is idle.
    void settle() { ASSERT_EQ(1, frameworkWaitAllIdle(10000)); }
};

#endif
