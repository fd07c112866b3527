// The Profibus DP application's class-local events: each Init fills the
// header (its id from 31000, no destination, no destroy operation) and the
// two payload fields with the buffers' host addresses; a dispatch with
// frameworkTakeTrigger reaches the statechart in the caller's thread before
// it returns, and the event on the caller's stack is neither queued nor
// freed (the address sanitizer would report a free of stack memory).

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "framework/Framework.h"
#include "generator/ProfibusDpEvents.h"

namespace {

// A statechart that notes what it was dispatched and from which thread,
// and writes into the buffers the payload names.
struct Receiver {
    RiCReactive reactive;
    std::int16_t lastId = 0;
    std::thread::id thread;
    int dispatched = 0;
};

int receive(void* owner, std::int16_t id) {
    auto* me = static_cast<Receiver*>(owner);
    me->lastId = id;
    me->thread = std::this_thread::get_id();
    ++me->dispatched;
    CModelEvent* event = frameworkCurrentEvent(&me->reactive);
    if (id == evPbOutputDataReceived_id) {
        auto* e = reinterpret_cast<evPbOutputDataReceived*>(event);
        e->response[0] = static_cast<std::uint8_t>(e->request[0] + 1);
    } else if (id == evPbInputDataRequest_id) {
        auto* e = reinterpret_cast<evPbInputDataRequest*>(event);
        e->input[0] = static_cast<std::uint8_t>(e->request[0] + 2);
    } else if (id == evPbStateInfo_id) {
        auto* e = reinterpret_cast<evPbStateInfo*>(event);
        e->answer[0] = static_cast<std::uint8_t>(e->state[0] + 3);
    } else {
        return eventNotConsumed;
    }
    return eventConsumed;
}

const RiCReactiveVtbl kReceiverVtbl = {receive, nullptr, nullptr, nullptr, nullptr};

class ProfibusDpEventDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(1, frameworkInit());
        ASSERT_EQ(1, frameworkReactiveInit(&receiver.reactive, &receiver, nullptr, &kReceiverVtbl));
    }
    void TearDown() override { frameworkReactiveCleanup(&receiver.reactive); }

    // Dispatches the event and checks that the statechart saw it at once, in this thread.
    void dispatch(CModelEvent* event, std::int16_t id) {
        const int before = receiver.dispatched;
        EXPECT_EQ(eventConsumed, frameworkTakeTrigger(&receiver.reactive, event));
        EXPECT_EQ(before + 1, receiver.dispatched);
        EXPECT_EQ(id, receiver.lastId);
        EXPECT_EQ(std::this_thread::get_id(), receiver.thread);
        EXPECT_EQ(1, frameworkTaskWaitIdle(frameworkMainTask(), 0)) << "nothing was queued";
    }

    static void expectHeader(const CModelEvent& header, std::int16_t id) {
        EXPECT_EQ(id, header.id);
        EXPECT_EQ(nullptr, header.destination);
        EXPECT_EQ(nullptr, header.destroy);
        EXPECT_EQ(0, header.deleteAfterDispatch);
    }

    Receiver receiver;
    std::uint8_t request[16] = {};
    std::uint8_t other[16] = {};
};

TEST_F(ProfibusDpEventDispatch, InitFillsHeaderAndPayloads) {
    evPbOutputDataReceived output;
    evPbOutputDataReceived_Init(&output, request + 7, other + 7);
    expectHeader(output.ric_event, 31000);
    EXPECT_EQ(request + 7, output.request);
    EXPECT_EQ(other + 7, output.response);

    evPbInputDataRequest input;
    evPbInputDataRequest_Init(&input, request + 7, other);
    expectHeader(input.ric_event, 31001);
    EXPECT_EQ(request + 7, input.request);
    EXPECT_EQ(other, input.input);

    evPbStateInfo state;
    evPbStateInfo_Init(&state, request, other);
    expectHeader(state.ric_event, 31002);
    EXPECT_EQ(request, state.state);
    EXPECT_EQ(other, state.answer);
}

TEST_F(ProfibusDpEventDispatch, DispatchRunsInTheCallersThreadBeforeItReturns) {
    request[7] = 10;
    evPbOutputDataReceived output;
    evPbOutputDataReceived_Init(&output, request + 7, other + 7);
    dispatch(&output.ric_event, evPbOutputDataReceived_id);
    EXPECT_EQ(11, other[7]) << "the answer is there when the dispatch returns";

    evPbInputDataRequest input;
    evPbInputDataRequest_Init(&input, request + 7, other);
    dispatch(&input.ric_event, evPbInputDataRequest_id);
    EXPECT_EQ(12, other[0]);

    request[0] = 20;
    evPbStateInfo state;
    evPbStateInfo_Init(&state, request, other + 1);
    dispatch(&state.ric_event, evPbStateInfo_id);
    EXPECT_EQ(23, other[1]);

    // the same event again: it was not consumed away or freed by the first dispatch
    dispatch(&state.ric_event, evPbStateInfo_id);
    EXPECT_EQ(evPbStateInfo_id, state.ric_event.id);
}

}  // namespace
