// Request supervision on the test clock: connectionTimeout 5000 ms after the
// last request and every 5000 ms after that; requests closer together never
// let it fire. Termination ends the supervision.
#include <thread>

#include "ServiceTestSupport.h"
#include "base/ModelEvents.h"

namespace {

// Runs a real layer with its own task against the recording service interface. The test clock is
// switched on before the layer starts, so the supervision counts test time from its first period.
class RequestSupervision : public ::testing::Test {
protected:
    void SetUp() override {
        frameworkUseTestClock(1);
        layer = CServiceApplicationLayer_Create(EthernetIFC);
        ASSERT_NE(nullptr, layer);
        CServiceApplicationLayer_setServiceInterface(layer, fake.table());
        ASSERT_EQ(1, CServiceApplicationLayer_startBehavior(layer));
    }
    void TearDown() override {
        // The termination test hands its layer to the framework and leaves null here; destroying
        // it again would free it twice.
        if (layer != nullptr) {
            CServiceApplicationLayer_Destroy(layer);
        }
        frameworkUseTestClock(0);
    }

    // One read request; returns once the layer has taken the restart.
    void request() {
        runRequest(layer, {0x00, 0x01, 0x64, 0x00, 0x01, 0xFF});
        // The restart is handled on the layer's own task. Without this wait a test could advance
        // the clock while the old period is still running.
        ASSERT_EQ(1, frameworkTaskWaitIdle(&layer->task, 2000));
    }

    RecordingServiceInterface fake;
    CServiceApplicationLayer* layer = nullptr;
};

TEST_F(RequestSupervision, FiresFiveSecondsAfterTheLastRequestThenEveryFiveSeconds) {
    request();
    frameworkTestClockAdvance(4999);
    EXPECT_EQ(0, fake.connectionTimeouts.load());
    frameworkTestClockAdvance(1);
    EXPECT_EQ(1, fake.connectionTimeouts.load());
    frameworkTestClockAdvance(4999);
    EXPECT_EQ(1, fake.connectionTimeouts.load());
    frameworkTestClockAdvance(1);
    EXPECT_EQ(2, fake.connectionTimeouts.load());
    // One jump from 10000 to 25000 ms passes the expiries at 15000, 20000 and 25000, so the count
    // goes from 2 to 5.
    frameworkTestClockAdvance(15000);
    EXPECT_EQ(5, fake.connectionTimeouts.load());
}

TEST_F(RequestSupervision, ArmedFromTheStartWithoutAnyRequest) {
    frameworkTestClockAdvance(5000);
    EXPECT_EQ(1, fake.connectionTimeouts.load());
}

TEST_F(RequestSupervision, RequestsEveryFourSecondsNeverLetItFire) {
    for (int i = 0; i < 10; ++i) {
        request();
        frameworkTestClockAdvance(4000);
    }
    EXPECT_EQ(0, fake.connectionTimeouts.load());
    // The last request was already 4000 ms ago, so 1000 ms more completes the 5000.
    frameworkTestClockAdvance(1000);
    EXPECT_EQ(1, fake.connectionTimeouts.load());
}

TEST_F(RequestSupervision, ErrorRepliesRestartItToo) {
    frameworkTestClockAdvance(4000);
    // Only two bytes, too few for a full request. At 8000 ms in total the first period would have
    // expired at 5000 had this not restarted it.
    runRequest(layer, {0x07, 0x01});
    ASSERT_EQ(1, frameworkTaskWaitIdle(&layer->task, 2000));
    frameworkTestClockAdvance(4000);
    EXPECT_EQ(0, fake.connectionTimeouts.load());
}

TEST_F(RequestSupervision, TerminateEndsTheObjectAndItsSupervision) {
    // the framework destroys the object itself; wait for its thread to go
    CServiceApplicationLayer* ending = layer;
    // Cleared before the event is sent, so TearDown leaves the object alone even if an assertion
    // below ends the test early.
    layer = nullptr;
    evAppLayerTerminate* terminate = evAppLayerTerminate_Create();
    ASSERT_NE(nullptr, terminate);
    ASSERT_EQ(1, frameworkSendEvent(&ending->reactive, &terminate->ric_event, nullptr));
    // Gives up after 200 rounds, so a thread that never goes idle cannot hang the test.
    for (int i = 0; i < 200 && frameworkWaitAllIdle(10) == 0; ++i) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Covers four periods; a supervision still running would have reported four timeouts.
    frameworkTestClockAdvance(20000);
    EXPECT_EQ(0, fake.connectionTimeouts.load());
}

}  // namespace
