/*
 * Builds the event operations and the catalogue table, keeping what KM_EV_IF_P wraps and dropping
 * what KM_EV_IF_G wraps.
 */
#include "base/ModelEvents.h"

#define KM_EV_IF_P(x) x
#define KM_EV_IF_G(x)
#include "base/ModelEventDefinitions.inc"

const ModelEventInfo* modelEventCatalog(std::size_t* count) {
    if (count != nullptr) {
        *count = sizeof kCatalog / sizeof kCatalog[0];
    }
    return kCatalog;
}
