#ifndef C_SERVICE_APPLICATION_LAYER_H
#define C_SERVICE_APPLICATION_LAYER_H

// The protocol core of one service interface (serial service, serial
// customer, or one TCP connection). Its link layer hands it each complete
// request payload; it checks the request, runs the item handler of the
// service once per item through the IServiceInterface behind it and builds
// the response (ServiceProtocol.h gives the payload). Its own thread only
// supervises requests: when none has come for requestTimeout ms after the
// last answer it calls IServiceInterface connectionTimeout, and again every
// requestTimeout ms.
//
// Calling order of an interface builder: create the interface object;
// CServiceApplicationLayer_Create; setServiceInterface; setLinkLayer; start
// the interface object; startBehavior; then start the link layer.
//
// Request handling, the check and the item handlers run in the link layer's
// thread, one request at a time; the value buffer needs no lock. A request
// only notes the time of its answer (lastRequestMs): the supervision's
// timeout, when due, re-arms itself for what is left of requestTimeout after
// the last answer, so nothing is queued or allocated per request. A request
// and the supervision's look at the idle time with its connectionTimeout call
// exclude each other (requestLock): a request in hand is no idle time, and a
// transfer that a request opens is never ended on a look taken before it.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "framework/Framework.h"
#include "interfaces/IServiceInterface.h"
#include "interfaces/ServiceProtocol.h"

struct CFrameBuffer;
struct ILinkLayer;

// Supervision time without a request, in ms.
constexpr std::int32_t kServiceRequestTimeoutMs = 5000;
// Id of the supervision time-out.
constexpr int kServiceRequestTimeoutId = 1;

// States of the statechart.
enum CServiceApplicationLayerState : std::int32_t {
    CServiceApplicationLayer_noState = 0,
    CServiceApplicationLayer_waitingForRequest = 1
};

struct CServiceApplicationLayer {
    RiCTask task;                       // own thread and event queue
    RiCReactive reactive;               // statechart
    std::int32_t requestTimeout;        // ms
    std::mutex* requestLock;            // held while a request is handled, and by the supervision
                                        // from its look at lastRequestMs to the end of its call
    std::atomic<std::uint64_t> lastRequestMs;  // framework clock of the last answer (under requestLock)
    std::uint8_t valueBuffer[kServiceValueBufferSize];
    std::int32_t interfaceType;         // InterfaceType
    std::uint8_t byteOrderFlag;         // 1: convert values between host order and the wire's
    const char* name;                   // "ServiceIFC", "CustomerIFC", "EthernetIFC" or null
    ILinkLayer* itsILinkLayer;
    IServiceInterface* itsIServiceInterface;
    std::int32_t rootState;
    std::int32_t activeState;
};

// A new application layer for the interface type (InterfaceType); null when
// memory is short. The framework destroys it once it has terminated.
CServiceApplicationLayer* CServiceApplicationLayer_Create(std::int32_t interfaceType);
// Cleanup, then frees it; null is ignored.
void CServiceApplicationLayer_Destroy(CServiceApplicationLayer* me);
// Own task and statechart, the request lock, no relations, requestTimeout
// 5000, the byte-order flag from the host, the name from the type. 1 done, 0
// when the framework refused the task or memory is short.
int CServiceApplicationLayer_Init(CServiceApplicationLayer* me, std::int32_t interfaceType);
// Ends the statechart and the task, frees the request lock and clears both
// relations.
void CServiceApplicationLayer_Cleanup(CServiceApplicationLayer* me);

// Stores the interface object that serves the items (null: none, then
// requests get no response). A record without a complete operation table
// counts as none.
void CServiceApplicationLayer_setServiceInterface(CServiceApplicationLayer* me,
                                                  IServiceInterface* serviceInterface);
// Stores the link layer and registers this object's request handler and
// link-state callback with it: the registration's result (0 done); 1 without
// a link layer.
int CServiceApplicationLayer_setLinkLayer(CServiceApplicationLayer* me, ILinkLayer* linkLayer);

// Plain accessors of the two relations.
IServiceInterface* CServiceApplicationLayer_getItsIServiceInterface(const CServiceApplicationLayer* me);
void CServiceApplicationLayer_setItsIServiceInterface(CServiceApplicationLayer* me,
                                                      IServiceInterface* serviceInterface);
ILinkLayer* CServiceApplicationLayer_getItsILinkLayer(const CServiceApplicationLayer* me);
void CServiceApplicationLayer_setItsILinkLayer(CServiceApplicationLayer* me, ILinkLayer* linkLayer);

// Takes the initial transition (arms the supervision) and starts the own
// thread; 1 when started.
int CServiceApplicationLayer_startBehavior(CServiceApplicationLayer* me);

// Builds the response to one complete request in response (emptied first).
// Without a service interface the response stays empty: nothing is sent.
void CServiceApplicationLayer_handleRequest(CServiceApplicationLayer* me, CFrameBuffer* request,
                                            CFrameBuffer* response);
// Passes the link layer's state (0: it could not open its device) to the
// service interface, when one is set.
void CServiceApplicationLayer_notifyLinkState(CServiceApplicationLayer* me, std::int32_t state);

// Steps of request handling. checkRequest: 0 or a ServiceError, and the
// number of items (0 with an error). checkResponseRoom: 0, or
// SERVICE_ERROR_SIZE when the answer to a checked request would pass 255
// bytes; it asks the service interface for the size of each value read and
// runs no item. buildErrorReply: the 6-byte error reply (status byte 0
// until handleRequest puts the status in).
int CServiceApplicationLayer_checkRequest(CServiceApplicationLayer* me, CFrameBuffer* request, int* itemCount);
int CServiceApplicationLayer_checkResponseRoom(CServiceApplicationLayer* me, CFrameBuffer* request,
                                               int itemCount);
void CServiceApplicationLayer_buildErrorReply(CServiceApplicationLayer* me, CFrameBuffer* response,
                                              std::uint8_t code);

// Item handlers (one item of a checked request each, taken from request,
// answered into response): 0, SERVICE_ERROR_FORMAT for an item the handler
// refuses (the interface object was not called for it), SERVICE_ERROR_SIZE
// when the response had no room.
int CServiceApplicationLayer_readItem(CServiceApplicationLayer* me, CFrameBuffer* request, CFrameBuffer* response);
int CServiceApplicationLayer_limitItem(CServiceApplicationLayer* me, CFrameBuffer* request, CFrameBuffer* response,
                                       std::int32_t which);
int CServiceApplicationLayer_writeItem(CServiceApplicationLayer* me, CFrameBuffer* request, CFrameBuffer* response);
int CServiceApplicationLayer_dataTransferItem(CServiceApplicationLayer* me, CFrameBuffer* request,
                                              CFrameBuffer* response);
int CServiceApplicationLayer_downloadItem(CServiceApplicationLayer* me, CFrameBuffer* request,
                                          CFrameBuffer* response);
int CServiceApplicationLayer_controlAccessItem(CServiceApplicationLayer* me, CFrameBuffer* request,
                                               CFrameBuffer* response);
int CServiceApplicationLayer_selectRead(CServiceApplicationLayer* me, CFrameBuffer* request, CFrameBuffer* response);
int CServiceApplicationLayer_selectWrite(CServiceApplicationLayer* me, CFrameBuffer* request, CFrameBuffer* response);
int CServiceApplicationLayer_closeTransfer(CServiceApplicationLayer* me, CFrameBuffer* request,
                                           CFrameBuffer* response);
// transferType 3..5; handles firstHandle..lastHandle are accepted.
int CServiceApplicationLayer_blockTransfer(CServiceApplicationLayer* me, CFrameBuffer* request, CFrameBuffer* response,
                                           std::int32_t transferType, std::uint8_t firstHandle,
                                           std::uint8_t lastHandle);
int CServiceApplicationLayer_readBlocks(CServiceApplicationLayer* me, CFrameBuffer* response, std::uint8_t handle,
                                        std::int32_t requestBlockFlag);
int CServiceApplicationLayer_writeBlocks(CServiceApplicationLayer* me, CFrameBuffer* request, CFrameBuffer* response,
                                         std::uint8_t handle, std::int32_t requestBlockFlag);

// Statechart operations for the framework.
int CServiceApplicationLayer_dispatchEvent(void* me, std::int16_t eventId);
void CServiceApplicationLayer_initialTransition(void* me);

// Test aid: sets the byte-order flag (1: convert every value between host
// order and the wire's low-byte-first order, as on the big-endian board).
void CServiceApplicationLayer_setByteOrderFlag(CServiceApplicationLayer* me, std::uint8_t flag);

#endif
