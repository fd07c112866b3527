#ifndef HISTORY_EVENT_CODES_H
#define HISTORY_EVENT_CODES_H

#include <cstdint>

// The codes of the event history, one constant per row of
// HistoryEventCatalog.def (component * 65536 + number).
#define KM_HISTORY_EVENT(code, name) constexpr std::uint32_t name = (code);
#include "base/HistoryEventCatalog.def"
#undef KM_HISTORY_EVENT

#endif
