// Seeded random requests (mutated valid requests and plain noise) through
// the application layer: every answer keeps the rules of the harness, and
// the whole run finishes in bounded time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

#include "../fuzz/ServiceRequestFuzzHarness.h"
#include "ServiceTestSupport.h"

namespace {

// A worker thread builds each input from one random generator and hands it to the application
// layer, while the test thread only polls for completion until a deadline. The two share the
// progress counter, the finished flag, the input in flight and the failure text. The worker stops
// at the first broken rule, and the counter must reach this number for the test to pass.
constexpr int kInputs = 120000;
// Covers the whole run, not one input: 60 s over 120000 inputs is 0.5 ms each on average.
constexpr auto kHangLimit = std::chrono::seconds(60);

// Valid requests of every service to start mutations from.
std::vector<Bytes> seeds() {
    return {
        {0x00, 0x01, 0x01, 0x00, 0x01, 0xFF, 0x04, 0x00, 0x01, 0xFF, 0x02, 0x00, 0x01, 0xFF},
        {0x00, 0x01, 0x05, 0x00, 0x01, 0xFF, 0x04, 0x00, 0x01, 0xFF},
        {0x00, 0x02, 0x01, 0x00, 0x01, 0x00, 0x07, 1, 2, 3, 4, 0x02, 0x00, 0x01, 0x00, 0x5F, 0x02, 'h', 'i'},
        {0x00, 0x1A, 0x01, 0x00, 0x01, 0xFF, 0x04, 0x00, 0x01, 0xFF},
        {0x00, 0x1B, 0x01, 0x00, 0x01, 0xFF, 0x04, 0x00, 0x01, 0xFF},
        {0x00, 0x05, 0x01, 0x00, 0x00, 0xFF},
        {0x00, 0x03, 0x01, 0x00, 0x00, 0x00, 0x5F, 0x04, 'N', 'a', 'm', 'e'},
        {0x00, 0x03, 0x02, 0x00, 0x00, 0x00, 0x5F, 0x01, 'B', 0x00, 0x40, 0x10, 0x00, 0x00, 0x00},
        {0x00, 0x03, 0x03, 0x00, 0x0B, 0xFF},
        {0x00, 0x03, 0x04, 0x02, 0x81, 0x00, 0x5F, 0x02, 'a', 'b', 0x00, 0x52, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
         13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24},
        {0x00, 0x03, 0x06, 0x00, 0x0B, 0xFF},
        {0x00, 0x04, 0x03, 0x00, 0x04, 0xFF},
    };
}

// All randomness comes from the one generator, so an added or removed draw changes the inputs
// after it. The result never exceeds 255 bytes and may be empty.
Bytes nextInput(std::mt19937& random, const std::vector<Bytes>& starts) {
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes input;
    if (random() % 4 == 0) {  // noise, often with a valid start
        input.resize(random() % 256);
        for (auto& b : input) {
            b = static_cast<std::uint8_t>(byte(random));
        }
        // Random bytes would rarely pass the checks of start byte and service number, so about
        // half of the noise gets a matching pair.
        if (input.size() >= 2 && random() % 2 == 0) {
            input[0] = 0x00;
            const std::uint8_t services[] = {1, 2, 3, 4, 5, 26, 27};
            input[1] = services[random() % 7];
        }
        return input;
    }
    input = starts[random() % starts.size()];
    const int mutations = 1 + static_cast<int>(random() % 4);
    for (int m = 0; m < mutations; ++m) {
        switch (random() % 5) {
        case 0:  // change a byte
            // An earlier cut may have left nothing, and a remainder by zero is undefined.
            if (!input.empty()) {
                input[random() % input.size()] = static_cast<std::uint8_t>(byte(random));
            }
            break;
        case 1:  // cut the end
            if (!input.empty()) {
                input.resize(random() % input.size());
            }
            break;
        case 2:  // append bytes
            for (int n = static_cast<int>(random() % 8); n > 0 && input.size() < 255; --n) {
                input.push_back(static_cast<std::uint8_t>(byte(random)));
            }
            break;
        case 3:  // repeat the items up to the frame's size
            // Doubles what follows the two header bytes, n to 2n - 2: 14 bytes grow to 26, 50, 98
            // and 194, where the next step, 386, would pass 255.
            while (input.size() > 2 && input.size() * 2 - 2 <= 255 && random() % 3 != 0) {
                // The copy is needed because a vector must not insert a range of itself.
                Bytes items(input.begin() + 2, input.end());
                input.insert(input.end(), items.begin(), items.end());
            }
            break;
        default:  // a type code or length of interest
            // Positions start at 2, so this step leaves the start byte and the service number
            // alone.
            if (input.size() > 6) {
                const std::uint8_t interesting[] = {0, 9, 10, 15, 17, 64, 65, 84, 85, 95, 0xFF, 0xF7, 0xF8};
                input[2 + random() % (input.size() - 2)] = interesting[random() % sizeof interesting];
            }
            break;
        }
    }
    return input;
}

TEST(ServiceRequestFuzz, RandomRequestsKeepTheFrameAndTheReplyRules) {
    RecordingServiceInterface fake;
    fuzzPrepareInterface(fake);
    CServiceApplicationLayer* layer = CServiceApplicationLayer_Create(EthernetIFC);
    ASSERT_NE(nullptr, layer);
    CServiceApplicationLayer_setServiceInterface(layer, fake.table());
    ASSERT_EQ(1, CServiceApplicationLayer_startBehavior(layer));

    std::atomic<bool> finished{false};
    std::atomic<int> done{0};
    std::string failure;
    Bytes current;
    std::mutex currentLock;
    std::thread worker([&] {
        std::mt19937 random(20261213u);
        const std::vector<Bytes> starts = seeds();
        for (int i = 0; i < kInputs; ++i) {
            Bytes input = nextInput(random, starts);
            {
                // The lock ends before the request runs; if it were held across the request, a
                // hang would also block the report below.
                std::lock_guard<std::mutex> lock(currentLock);
                current = input;
            }
            CServiceApplicationLayer_setByteOrderFlag(layer, static_cast<std::uint8_t>(i & 1));
            const char* broken = nullptr;
            if (!fuzzOneRequest(layer, fake, input.data(), input.size(), &broken)) {
                failure = std::string(broken) + " for input " + hex(input);
                break;
            }
            // Set after the input has passed, so during a hung request it is the zero-based number
            // of the input in flight.
            done = i + 1;
            if (done % 512 == 0) {
                // a link layer never sends this fast: let the supervision
                // take the queued restarts before its queue overruns
                frameworkTaskWaitIdle(&layer->task, 5000);
            }
        }
        finished = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
    while (!finished && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!finished) {
        std::lock_guard<std::mutex> lock(currentLock);
        std::fprintf(stderr, "hang after %d inputs, at input %s\n", done.load(), hex(current).c_str());
        // _Exit need not flush open streams, so the message is pushed out first.
        std::fflush(stderr);
        std::_Exit(1);  // the worker cannot be stopped
    }
    // Joining first makes the worker's write to failure visible here and lets the layer be
    // destroyed with no request running.
    worker.join();
    EXPECT_EQ("", failure);
    EXPECT_EQ(kInputs, done.load());
    CServiceApplicationLayer_Destroy(layer);
}

}  // namespace
