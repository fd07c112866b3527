#ifndef I_LINK_LAYER_H
#define I_LINK_LAYER_H

// The operation table that a link layer (serial or TCP) offers to register
// the application layer it serves. The link layer embeds an ILinkLayer,
// points it at its table and hands its address to
// CServiceApplicationLayer_setLinkLayer.
//
// With the callbacks stored, the link layer calls, in its own thread and one
// request at a time:
//   requestHandler(application layer, request, response) with the complete
//     request payload and a response buffer it has emptied; it sends the
//     response when it holds at least one byte, else nothing;
//   linkStateCallback(application layer, state) with 0 when it could not
//     open its device.

#include <cstdint>

struct ILinkLayer;
struct CFrameBuffer;
struct CServiceApplicationLayer;

typedef void (*ServiceRequestHandler)(CServiceApplicationLayer* applicationLayer, CFrameBuffer* request,
                                      CFrameBuffer* response);
typedef void (*LinkStateCallback)(CServiceApplicationLayer* applicationLayer, std::int32_t state);

struct ILinkLayerVtbl {
    // Stores the three (all given); 0 done.
    int (*setApplicationCallbacks)(ILinkLayer* me, CServiceApplicationLayer* applicationLayer,
                                   ServiceRequestHandler requestHandler, LinkStateCallback linkStateCallback);
};

struct ILinkLayer {
    const ILinkLayerVtbl* vtbl;
};

// Registers the application layer with the link layer: 1 when the link
// layer, its table, the application layer or either callback is missing
// (nothing stored), else the link layer's result (0 stored).
int ILinkLayer_setApplicationCallbacks(ILinkLayer* me, CServiceApplicationLayer* applicationLayer,
                                       ServiceRequestHandler requestHandler,
                                       LinkStateCallback linkStateCallback);

#endif
