/*
 * Turns a ParamDef into a finished parameter through make(), and TearDown destroys it again.
 * Observers get a Recorder or a Gate as their context: recorders append to one call log in the
 * fixture, so the order between several observers can be compared, while a gate holds the calling
 * thread until the test lets it go. writeAs() and readAs() pass values through the parameter's own
 * write and read. Parameters keep plain pointers to their recorders, so the fixture owns both and
 * destroys the parameters first.
 */
#ifndef PARAMETER_TEST_SUPPORT_H
#define PARAMETER_TEST_SUPPORT_H

// Fixture for parameter tests: builds complete parameters the way the
// dictionary does (attributes, limits and default from literals), a fake
// manager holding them, the fake CANopen lines, and an observer recorder.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "model/CParameter.h"
#include "fakes/FakeCANopen.h"
#include "fakes/FakeParameterManager.h"
#include "fakes/FakeStorageSegment.h"

// The defaults describe a writable UINT16 scalar at index 100 with limits 0 to 1000 and value 5,
// so a test sets just the fields it is about. Limits and default are text that make() parses for
// the chosen type, so all of them must fit that type: a SINT8 needs a maximum lower than "1000".
struct ParamDef {
    std::uint16_t index = 100;
    int type = UINT16;
    int count = 1;
    const char* minimum = "0";
    const char* maximum = "1000";
    const char* defaultValue = "5";
    int kind = eSetPoint;
    AccessLevel readLevel = 1;
    AccessLevel writeLevel = 1;
    const char* mapping = nullptr;
    int remoteMode = eRemoteSdo;
    // 0 means no linked parameter.
    std::uint16_t linked = 0;
    std::uint8_t writeLockMask = 0;
    int alwaysNotify = 0;
    StorageSegment* segment = nullptr;
};

// One observer call as the recorder saw it.
struct ObserverCall {
    std::string observer;
    std::uint16_t index;
    std::uint8_t subindex;
    // A copy made during the call, so it stays valid when the caller's buffer changes or goes
    // away.
    std::vector<std::uint8_t> value;
    AccessLevel level;
    std::uint8_t interfaceId;
};

// Context of a recording observer: appends each call to a shared log and
// answers `result`; `action` (if set) runs inside the call.
struct Recorder {
    std::string name;
    std::vector<ObserverCall>* log;
    // The callback copies this many bytes from the value pointer, so it must not exceed the
    // element size. 2 fits UINT16, while an observer on a UINT8 needs 1.
    std::size_t valueSize = 2;
    // Anything but 0 becomes the result of the write and keeps the observers after this one from
    // being called. From a pre-write observer it also prevents the change.
    int result = 0;
    std::function<void(void*)> action;

    static int callback(void* context, std::uint16_t index, std::uint8_t subindex, void* value, AccessLevel level,
                        std::uint8_t interfaceId) {
        auto* me = static_cast<Recorder*>(context);
        const auto* bytes = static_cast<const std::uint8_t*>(value);
        // Logged before the action runs, so calls that the action itself sets off appear after
        // this one.
        me->log->push_back(ObserverCall{me->name, index, subindex,
                                        std::vector<std::uint8_t>(bytes, bytes + me->valueSize), level,
                                        interfaceId});
        // Calling an empty std::function would throw.
        if (me->action) {
            me->action(value);
        }
        return me->result;
    }
};

// An observer that holds the caller inside it until opened.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    // Both flags are guarded by the lock and never go back to false, so a gate serves one test
    // run: once open, later callers pass straight through.
    bool inside = false;
    bool open = false;

    static int callback(void* context, std::uint16_t, std::uint8_t, void*, AccessLevel, std::uint8_t) {
        auto* me = static_cast<Gate*>(context);
        std::unique_lock<std::mutex> guard(me->lock);
        me->inside = true;
        me->changed.notify_all();
        // Waiting releases the lock, which is what lets openUp() take it. The condition also
        // covers a wake-up without cause and a gate that was opened earlier.
        me->changed.wait(guard, [me] { return me->open; });
        return 0;
    }
    // True once a caller is inside, false when none came within the limit.
    bool waitInside(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> guard(lock);
        // The flag is tested before sleeping, so a caller that arrived earlier is found at once.
        return changed.wait_for(guard, limit, [this] { return inside; });
    }
    void openUp() {
        {
            // Setting the flag under the lock means a caller between its test and its sleep cannot
            // miss the notification.
            std::lock_guard<std::mutex> guard(lock);
            open = true;
        }
        changed.notify_all();
    }
};

class ParameterTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeParameterManager::install();
        fakeCANopenReset();
        CParameter_selectPlatformVariant(0);
    }

    // Parameters are destroyed while the fake manager is still installed. Variant and CANopen fake
    // are global, so they are put back for the next test.
    void TearDown() override {
        for (CParameter* parameter : created_) {
            CParameter_Destroy(parameter);
        }
        FakeParameterManager::uninstall();
        CParameter_selectPlatformVariant(0);
        fakeCANopenReset();
    }

    // A complete parameter entered in the fake manager, or a failed test.
    CParameter* make(const ParamDef& def) {
        CParameter* parameter = CParameter_Create(def.index, def.type, def.count);
        EXPECT_NE(nullptr, parameter);
        // An ASSERT needs a function that returns void, so the failure is recorded by EXPECT and
        // the caller gets a null pointer.
        if (parameter == nullptr) {
            return nullptr;
        }
        // Registered before the set-up steps, so the parameter is destroyed even when one of them
        // fails.
        created_.push_back(parameter);
        CParameter_setSegment(parameter, def.segment);
        // These three types take no limits. The attribute 2 or 0 below must match the number of
        // addLimit calls that follow, minimum first and then maximum.
        const bool numeric = def.type != IND && def.type != TIME96 && def.type != VECTOR;
        const std::string name = "P" + std::to_string(def.index);
        EXPECT_EQ(0, CParameter_setAttributes(parameter, name.c_str(), def.kind, def.readLevel, def.writeLevel,
                                              def.mapping, def.remoteMode, numeric ? 2 : 0, def.linked,
                                              def.writeLockMask, 0, def.alwaysNotify, 1));
        std::uint8_t literal[kVectorSize] = {};
        const auto size = CParameter_getElementSize(parameter);
        if (numeric) {
            EXPECT_EQ(0, CDataType_parseLiteral(def.type, def.minimum, literal));
            EXPECT_EQ(0, CParameter_addLimit(parameter, literal, size));
            EXPECT_EQ(0, CDataType_parseLiteral(def.type, def.maximum, literal));
            EXPECT_EQ(0, CParameter_addLimit(parameter, literal, size));
        }
        // Removes what the maximum left in the shared buffer before the default is parsed.
        std::memset(literal, 0, sizeof literal);
        EXPECT_EQ(0, CDataType_parseLiteral(def.type, def.defaultValue, literal));
        EXPECT_EQ(0, CParameter_setDefault(parameter, literal, size));
        EXPECT_EQ(0, CParameter_isIncomplete(parameter));
        // From here on the parameter can be found by its index, so a linked parameter has to be
        // made before the first read of the one that refers to it.
        manager_.adopt(parameter);
        return parameter;
    }

    // Keeps a parameter built by the test itself for destruction.
    void own(CParameter* parameter) { created_.push_back(parameter); }

    // Each recorder lives in its own allocation, so the pointer given to a parameter stays valid
    // when the vector grows.
    Recorder* recorder(const std::string& name, int result = 0, std::size_t valueSize = 2) {
        recorders_.push_back(std::make_unique<Recorder>());
        Recorder* r = recorders_.back().get();
        r->name = name;
        r->log = &calls_;
        r->result = result;
        r->valueSize = valueSize;
        return r;
    }

    std::vector<std::string> observerNames() const {
        std::vector<std::string> names;
        for (const ObserverCall& call : calls_) {
            names.push_back(call.observer);
        }
        return names;
    }

    FakeParameterManager manager_;
    std::vector<ObserverCall> calls_;

private:
    std::vector<CParameter*> created_;
    std::vector<std::unique_ptr<Recorder>> recorders_;
};

// The size passed on is that of T, so T has to be the element's type. Name it explicitly:
// writeAs(p, 9) would deduce int and pass four bytes for a UINT16.
template <typename T>
int writeAs(CParameter* parameter, T value, AccessLevel level = kAccessLevelApplication, std::uint8_t subindex = 1,
            std::uint8_t interfaceId = 0) {
    return CParameter_write(parameter, subindex, level, interfaceId, &value, sizeof value);
}

// With a result pointer the caller judges the return code. Without one, anything but 0 fails the
// test. The value starts at zero.
template <typename T>
T readAs(CParameter* parameter, AccessLevel level = kAccessLevelApplication, std::uint8_t subindex = 1,
         int* result = nullptr) {
    T value{};
    int r = CParameter_read(parameter, subindex, level, 0, &value, sizeof value);
    if (result != nullptr) {
        *result = r;
    } else {
        EXPECT_EQ(0, r) << "read of " << CParameter_getIndex(parameter) << "." << int(subindex);
    }
    return value;
}

#endif
