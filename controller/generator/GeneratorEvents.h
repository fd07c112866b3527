#ifndef GENERATOR_EVENTS_H
#define GENERATOR_EVENTS_H

// Event classes of the generator packages (ctrl_generator only).

#include <cstddef>

#include "base/ModelEvents.h"

#define KM_EV_IF_P(x)
#define KM_EV_IF_G(x) x
#include "base/ModelEventDeclarations.inc"
#undef KM_EV_IF_P
#undef KM_EV_IF_G

// The generator rows of the catalogue, in catalogue order.
const ModelEventInfo* generatorEventCatalog(std::size_t* count);

#endif
