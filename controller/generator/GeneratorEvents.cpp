/*
 * Expands the event definitions, keeping KM_EV_IF_G parts and dropping KM_EV_IF_P ones, and
 * returns their catalogue.
 */
#include "generator/GeneratorEvents.h"

#define KM_EV_IF_P(x)
#define KM_EV_IF_G(x) x
#include "base/ModelEventDefinitions.inc"

const ModelEventInfo* generatorEventCatalog(std::size_t* count) {
    if (count != nullptr) {
        *count = sizeof kCatalog / sizeof kCatalog[0];
    }
    return kCatalog;
}
