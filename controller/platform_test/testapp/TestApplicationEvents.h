#ifndef TEST_APPLICATION_EVENTS_H
#define TEST_APPLICATION_EVENTS_H

// Event classes of the test application (ctrl_platform only): block 30201
// of the model event catalogue. Parameter observers and network call-backs,
// which run in foreign threads, hand their work to their object's own task
// with them. Each class has Init, Cleanup, Create (null when the framework's
// allocator fails) and Destroy, as every catalogue event.

#include <cstddef>

#include "base/ModelEvents.h"

#define KM_EV_IF_P(x)
#define KM_EV_IF_G(x)
#define KM_EV_IF_T(x) x
#include "base/ModelEventDeclarations.inc"
#undef KM_EV_IF_P
#undef KM_EV_IF_G
#undef KM_EV_IF_T

// The test application's rows of the catalogue, in catalogue order.
const ModelEventInfo* testApplicationEventCatalog(std::size_t* count);

#endif
