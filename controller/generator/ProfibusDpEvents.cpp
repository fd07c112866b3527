/*
 * Fills caller-provided events in place: a shared helper sets the header, then each Init stores
 * two pointers. The buffers behind them are not copied, so they must stay valid until the dispatch
 * returns.
 */
#include "generator/ProfibusDpEvents.h"

namespace {

void initHeader(CModelEvent* event, std::int16_t id) {
    frameworkEventInit(event, id, nullptr);
    // Assigned after frameworkEventInit, so these values hold whatever that call left in the two
    // fields.
    event->destroy = nullptr;
    event->deleteAfterDispatch = 0;  // lives on the dispatcher's stack
}

}  // namespace

void evPbOutputDataReceived_Init(evPbOutputDataReceived* me, std::uint8_t* request, std::uint8_t* response) {
    initHeader(&me->ric_event, evPbOutputDataReceived_id);
    me->request = request;
    me->response = response;
}

void evPbInputDataRequest_Init(evPbInputDataRequest* me, std::uint8_t* request, std::uint8_t* input) {
    initHeader(&me->ric_event, evPbInputDataRequest_id);
    me->request = request;
    me->input = input;
}

void evPbStateInfo_Init(evPbStateInfo* me, std::uint8_t* state, std::uint8_t* answer) {
    initHeader(&me->ric_event, evPbStateInfo_id);
    me->state = state;
    me->answer = answer;
}
