/*
 * Defines the test application's own event rows of the model catalogue and hands out their table.
 */
#include "platform_test/testapp/TestApplicationEvents.h"

#define KM_EV_IF_P(x)
#define KM_EV_IF_G(x)
#define KM_EV_IF_T(x) x
#include "base/ModelEventDefinitions.inc"

const ModelEventInfo* testApplicationEventCatalog(std::size_t* count) {
    if (count != nullptr) {
        *count = sizeof kCatalog / sizeof kCatalog[0];
    }
    return kCatalog;
}
