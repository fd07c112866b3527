/*
 * Passes a registration on to the link layer's own table only when all pointers it needs are
 * present, so an implementation can store them without checking again.
 */
#include "interfaces/ILinkLayer.h"

int ILinkLayer_setApplicationCallbacks(ILinkLayer* me, CServiceApplicationLayer* applicationLayer,
                                       ServiceRequestHandler requestHandler,
                                       LinkStateCallback linkStateCallback) {
    if (me == nullptr || me->vtbl == nullptr || me->vtbl->setApplicationCallbacks == nullptr ||
        applicationLayer == nullptr || requestHandler == nullptr || linkStateCallback == nullptr) {
        return 1;
    }
    return me->vtbl->setApplicationCallbacks(me, applicationLayer, requestHandler, linkStateCallback);
}
