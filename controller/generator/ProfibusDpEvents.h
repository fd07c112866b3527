#ifndef PROFIBUS_DP_EVENTS_H
#define PROFIBUS_DP_EVENTS_H

// The Profibus DP application's class-local events: the DP link hands the
// application a received request, asks it for the input data to send back
// and passes it the DP state. They mean something only to the Profibus DP
// application (class-local ids from kClassLocalEventBase) and are never
// queued: a dispatch operation builds one on its stack, fills it with Init
// and hands it to the application's statechart with frameworkTakeTrigger,
// which handles it before the call returns. No destroy operation is set,
// so the framework never frees one.
//
// The payload fields are the addresses of buffers that belong to the DP
// link, valid for the time of the dispatch only (host pointers).

#include <cstdint>

#include "framework/ModelEvent.h"

enum ProfibusDpEventId : std::int16_t {
    evPbOutputDataReceived_id = kClassLocalEventBase,      // 31000
    evPbInputDataRequest_id = kClassLocalEventBase + 1,    // 31001
    evPbStateInfo_id = kClassLocalEventBase + 2            // 31002
};

// A received DP request (from its byte 7 on) and the response buffer (from its byte 7 on).
struct evPbOutputDataReceived {
    CModelEvent ric_event;
    std::uint8_t* request;
    std::uint8_t* response;
};

// The DP request being answered (from its byte 7 on) and the buffer for the input data to send.
struct evPbInputDataRequest {
    CModelEvent ric_event;
    std::uint8_t* request;
    std::uint8_t* input;
};

// The DP state information and the status answer area.
struct evPbStateInfo {
    CModelEvent ric_event;
    std::uint8_t* state;
    std::uint8_t* answer;
};

// Each Init sets the header (its id, no destination, no destroy operation,
// not deleted after a dispatch) and stores the two payload fields.
void evPbOutputDataReceived_Init(evPbOutputDataReceived* me, std::uint8_t* request, std::uint8_t* response);
void evPbInputDataRequest_Init(evPbInputDataRequest* me, std::uint8_t* request, std::uint8_t* input);
void evPbStateInfo_Init(evPbStateInfo* me, std::uint8_t* state, std::uint8_t* answer);

#endif
