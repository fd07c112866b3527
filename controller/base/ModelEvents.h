#ifndef MODEL_EVENTS_H
#define MODEL_EVENTS_H

// Event classes of the platform packages, shared by both firmwares.

#include <cstddef>

#include "base/HistoryEntries.h"
#include "base/ModelEventMacros.h"

#define KM_EV_IF_P(x) x
#define KM_EV_IF_G(x)
#include "base/ModelEventDeclarations.inc"
#undef KM_EV_IF_P
#undef KM_EV_IF_G

// The platform rows of the catalogue, in catalogue order.
const ModelEventInfo* modelEventCatalog(std::size_t* count);

#endif
