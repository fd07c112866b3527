// The road to the DSP board stopped while its parameters go on being
// written: once stopped, writes of the control mode and the nominal values
// reach nothing of it any more, also while a writer is busy during the stop.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "SpiRoadFixture.h"

using SpiRoadStoppedMidTest = SpiRoadFixture;

namespace {

// Ends the objects first, then the record that holds them. The pointer comes in by reference, so
// the fixture's app is null afterwards and nothing later can pick up the destroyed application.
void stop(CQR77SpiApplication*& app) {
    CQR77SpiApplication_destroyObjects(app);
    CQR77SpiApplication_Destroy(app);
    app = nullptr;
}

}  // namespace

TEST_F(SpiRoadStoppedMidTest, WritesAfterTheStopReachNoneOfItsObjects) {
    startApplication();
    ASSERT_EQ(0, set<std::uint16_t>(kParamSpiControlMode, kSpiCloseInterlockRequest));
    settle();
    // Shows that the road carried a value before the stop; otherwise the unchanged count below
    // would prove nothing.
    ASSERT_EQ(kSpiCloseInterlockRequest, simDspBoardState().controlWord);
    stop(app);
    settle();
    // Counted after settle(), so that a request still under way during the stop belongs to the
    // baseline.
    const unsigned long before = requests();
    struct Write {
        std::uint16_t index;
        std::uint16_t value;
    };
    const Write writes[] = {{kParamSpiNominalValuePI, 34}, {kParamSpiNominalValuePR, 17},
                            {kParamSpiControlMode, kSpiRfOnRequest}, {kParamSpiLoggingCmd, 0x0008},
                            {kParamSpiSync, 0x0400}};
    for (const Write& w : writes) {
        SCOPED_TRACE(w.index);
        EXPECT_EQ(0, set<std::uint16_t>(w.index, w.value));
        settle();
    }
    // Ten request periods give a cyclic sender that outlived the stop time to show itself.
    advance(10 * kSpiRequestPeriodMs);
    EXPECT_EQ(before, requests()) << "nothing is sent once the road is stopped";
    // Still the value from before the stop, although kSpiRfOnRequest was written since.
    EXPECT_EQ(kSpiCloseInterlockRequest, get16(kParamSpiControlModeTotal));
    EXPECT_EQ(0, placeCount(eSpiPlaceUnknownObserver));
    EXPECT_EQ(0u, simDspBoardState().badRequests);
}

TEST_F(SpiRoadStoppedMidTest, AWriterBusyDuringTheStopGoesOnUnharmed) {
    constexpr int kWritesEachSide = 300;
    startApplication();
    std::promise<void> underWay;
    std::atomic<bool> stopped{false};
    std::atomic<int> failures{0};
    std::thread writer([&] {
        int before = 0;
        int after = 0;
        // Runs until 300 rounds have ended with the stop flag seen, however many came before. The
        // mask keeps bits 0 to 2 and 8, so 0x0108 is written as 0x0100.
        for (std::uint16_t value = 1; after < kWritesEachSide; ++value) {
            if (set<std::uint16_t>(kParamSpiControlMode, static_cast<std::uint16_t>(value & 0x0107)) != 0 ||
                set<std::uint16_t>(kParamSpiNominalValuePI, static_cast<std::uint16_t>(value % 1000)) != 0) {
                ++failures;
            }
            if (stopped) {
                // The first round counted here may have begun before the stop returned; the later
                // ones start after it.
                ++after;
            } else if (++before == kWritesEachSide) {
                // Reached once, as before only grows; a second set_value() would throw.
                underWay.set_value();
            }
        }
    });
    underWay.get_future().wait();
    stop(app);  // while the writer goes on
    stopped = true;
    writer.join();
    settle();
    EXPECT_EQ(0, failures.load());
}
