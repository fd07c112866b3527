#ifndef SYSTEM_EVENT_QUEUE_H
#define SYSTEM_EVENT_QUEUE_H

// Queues a new model event (ev<Name>_Create) to a statechart: 0 queued, 1
// not (no event, no destination, or the destination refused it; the event
// is destroyed then).

#include "framework/Framework.h"

template <typename Event>
int systemQueueEvent(RiCReactive* destination, Event* event) {
    if (event == nullptr) {
        return 1;
    }
    if (destination == nullptr) {
        event->ric_event.destroy(&event->ric_event);
        return 1;
    }
    return frameworkSendEvent(destination, &event->ric_event, nullptr) == 1 ? 0 : 1;
}

#endif
