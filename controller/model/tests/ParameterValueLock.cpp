// Values are never seen half written: level 9 takes no parameter lock, but
// every level copies the value under the parameter's short value lock. A
// reader sees a written value only once the write's observers are done.
// Also observers registered while other threads access the parameter.

#include <atomic>
#include <chrono>
#include <thread>

#include "ParameterTestSupport.h"
#include "testsupport/TimeScale.h"

namespace {

using ParameterValueLock = ParameterTest;

constexpr int kRounds = 20000;

// Writes alternately an element of all 0x11 and one of all 0x22 bytes while
// another thread reads; every read must see one of them whole.
void hammer(CParameter* p, AccessLevel writeLevel, AccessLevel readLevel, std::uint8_t countByte) {
    const std::uint16_t size = CParameter_getElementSize(p);
    std::vector<std::uint8_t> first(size, 0x11), second(size, 0x22);
    if (countByte != 0) {  // a text carries its count in the last byte
        first.back() = countByte;
        second.back() = countByte;
    }
    ASSERT_EQ(eParamDone, CParameter_write(p, 1, kAccessLevelInternal, 0, second.data(), size));
    std::atomic<bool> done{false};
    std::atomic<int> writeFailures{0};
    std::atomic<int> lastFailure{0};
    std::thread writer([&] {
        for (int i = 0; i < kRounds; ++i) {
            const std::vector<std::uint8_t>& value = (i % 2 == 0) ? first : second;
            int r = CParameter_write(p, 1, writeLevel, 0, value.data(), size);
            if (r != eParamDone) {
                lastFailure = r;
                ++writeFailures;
            }
        }
        done = true;
    });
    int torn = 0;
    int reads = 0;
    std::vector<std::uint8_t> buffer(size);
    while (!done || reads < 100) {
        ASSERT_EQ(eParamDone, CParameter_read(p, 1, readLevel, 0, buffer.data(), size));
        ++reads;
        const std::size_t body = countByte != 0 ? size - 1u : size;
        for (std::size_t i = 1; i < body; ++i) {
            if (buffer[i] != buffer[0]) {
                ++torn;
                break;
            }
        }
    }
    writer.join();
    EXPECT_EQ(0, writeFailures.load()) << "last result " << lastFailure.load();
    EXPECT_EQ(0, torn) << "of " << reads << " reads";
}

struct LockCase {
    const char* what;
    AccessLevel writeLevel;
    AccessLevel readLevel;
};

const LockCase kLockCases[] = {
    {"write 9, read 9", 9, 9},
    {"write 7, read 9", 7, 9},
    {"write 9, read 7", 9, 7},
    {"write 7, read 7", 7, 7},
};

TEST_F(ParameterValueLock, TextIsNeverTorn) {
    ParamDef def;
    def.type = VECTOR;
    def.defaultValue = "start";
    CParameter* p = make(def);
    for (const LockCase& c : kLockCases) {
        SCOPED_TRACE(c.what);
        hammer(p, c.writeLevel, c.readLevel, kVectorMaxLength);
    }
}

TEST_F(ParameterValueLock, TimeStampIsNeverTorn) {
    ParamDef def;
    def.type = TIME96;
    def.defaultValue = "0";
    CParameter* p = make(def);
    for (const LockCase& c : kLockCases) {
        SCOPED_TRACE(c.what);
        hammer(p, c.writeLevel, c.readLevel, 0);
    }
}

TEST_F(ParameterValueLock, SegmentRecordFollowsTheLastWrite) {
    // two writers at levels 7 and 9: the record in the segment always equals
    // the value that the parameter holds at the end
    FakeStorageSegment segment;
    ParamDef def;
    def.type = VECTOR;
    def.defaultValue = "start";
    def.segment = segment.segment();
    CParameter* p = make(def);
    std::vector<std::uint8_t> a(kVectorSize, 'a'), b(kVectorSize, 'b');
    a.back() = b.back() = kVectorMaxLength;
    std::thread other([&] {
        for (int i = 0; i < kRounds / 4; ++i) {
            CParameter_write(p, 1, kAccessLevelInternal, 0, (i % 2 ? a : b).data(), kVectorSize);
        }
    });
    for (int i = 0; i < kRounds / 4; ++i) {
        CParameter_write(p, 1, kAccessLevelApplication, 0, (i % 2 ? b : a).data(), kVectorSize);
    }
    other.join();
    std::vector<std::uint8_t> value(kVectorSize);
    ASSERT_EQ(eParamDone, CParameter_read(p, 1, kAccessLevelInternal, 0, value.data(), kVectorSize));
    EXPECT_EQ(value, segment.recordOf(100));
}

TEST_F(ParameterValueLock, ReaderAtAnInterfaceLevelWaitsForTheWritesObservers) {
    CParameter* p = make(ParamDef{});
    Gate gate;
    ASSERT_EQ(0, CParameter_addPostWriteObserver(p, &gate, Gate::callback));
    const std::uint16_t written = 9;
    std::thread writer([&] { CParameter_write(p, 1, kAccessLevelApplication, 0, &written, sizeof written); });
    ASSERT_TRUE(gate.waitInside(std::chrono::seconds(10)));
    std::atomic<bool> readDone{false};
    std::uint16_t seen = 0;
    std::thread reader([&] {
        CParameter_read(p, 1, 3, 0, &seen, sizeof seen);
        readDone = true;
    });
    // The observer still runs: the read must not have come back meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(scaledMs(50)));
    EXPECT_FALSE(readDone.load());
    gate.openUp();
    writer.join();
    reader.join();
    EXPECT_EQ(written, seen);
}

int countCall(void* context, std::uint16_t, std::uint8_t, void*, AccessLevel, std::uint8_t) {
    static_cast<std::atomic<int>*>(context)->fetch_add(1);
    return 0;
}

TEST_F(ParameterValueLock, ObserversMayBeAddedWhileOthersAccess) {
    CParameter* p = make(ParamDef{});
    std::atomic<int> calls{0};
    std::atomic<bool> done{false};
    std::thread accessor([&] {
        std::uint16_t value = 0;
        while (!done) {
            CParameter_read(p, 1, kAccessLevelApplication, 0, &value, sizeof value);
        }
    });
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(0, CParameter_addPreReadObserver(p, &calls, countCall));
        ASSERT_EQ(0, CParameter_addPostReadObserver(p, &calls, countCall));
    }
    done = true;
    accessor.join();
    calls = 0;
    std::uint16_t value = 0;
    ASSERT_EQ(eParamDone, CParameter_read(p, 1, kAccessLevelApplication, 0, &value, sizeof value));
    EXPECT_EQ(400, calls.load());
}

}  // namespace
