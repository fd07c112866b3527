// Value and field texts formed in several threads at once each come out
// whole and right (the thread-sanitizer stage checks for shared state).

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "GPF/paramFile.h"

using namespace GPF;

namespace {

// Each thread formats its own three objects and compares the texts with expectations built from
// its own numbers, so text leaking over from another thread shows as a mismatch.
TEST(ValueTextsFromManyThreads, EachThreadGetsItsOwnText) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 2000;
    std::atomic<int> wrong {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong] {
            paramFileData number;
            number.m_dataType = SDT_CODE_SINT32;
            number.m_length = 4;
            paramFileData real;
            real.m_dataType = SDT_CODE_FLOAT64;
            real.m_length = 8;
            paramFileData stamp;
            stamp.m_dataType = SDT_CODE_TIME96;
            stamp.m_length = 12;
            for (int i = 0; i < kRounds; ++i) {
                // Differs for every thread and round because i stays below 100000: thread 2 in
                // round 5 gives -200005.
                const std::int32_t value = -(t * 100000 + i);
                std::uint8_t bytes[12] = {};
                putLittle(bytes, static_cast<std::uint32_t>(value), 4);
                number.setValue(bytes, 4);
                // Quarters are exact in binary, so -200005 becomes -50001.25 without rounding.
                const double d = value / 4.0;
                std::memcpy(bytes, &d, 8);
                real.setValue(bytes, 8);
                // Moves one day per round, with separate day ranges for the threads: thread 2 in
                // round 5 uses day 4005, which is 346032000 seconds.
                putLittle(bytes, static_cast<std::uint64_t>(86400) * (t * kRounds + i), 8);
                putLittle(bytes + 8, 0, 4);
                stamp.setValue(bytes, 12);
                char buffer[64];
                number.getValueText(buffer, sizeof buffer);
                // Checks both forms, the caller's buffer and the returned string.
                if (std::to_string(value) != buffer || number.getValueText() != buffer) {
                    ++wrong;
                }
                char expected[64];
                std::snprintf(expected, sizeof expected, "%lf", d);
                if (real.getFieldText(GPF_FIELD_VALUE) != expected) {
                    ++wrong;
                }
                SDT_Time96 time = stamp.getTimeStamp();
                // The emptiness check is needed because two empty texts would compare equal.
                if (stamp.getValueText() != SDT::time96ToText(time) || stamp.getValueText().empty()) {
                    ++wrong;
                }
            }
        });
    }
    // The threads hold a reference to wrong, so they must end before it is read and goes out of
    // scope.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(0, wrong.load());
}

}  // namespace
