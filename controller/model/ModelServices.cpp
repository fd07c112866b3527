/*
 * Forwards the model's calls for error reports, history entries and interface access to function
 * tables that other subsystems install at run time. Two process-wide pointers, one per table, are
 * the only state; a setter swaps a pointer and every other function loads it, then either calls
 * the matching table entry or answers with a fallback. Calls made before installation therefore
 * return harmlessly but are not kept for later.
 */
#include "model/ModelServices.h"

namespace {

// Atomic because one thread may install a table while others call through it: a caller that sees
// the new pointer also sees the table contents written before the store.
std::atomic<const ModelSystemServices*> systemTable{nullptr};
std::atomic<const ModelInterfaceServices*> interfaceTable{nullptr};

// Same value the table's own report functions give for "not queued", so callers need no separate
// case for a missing table.
constexpr int kNotQueued = 1;
constexpr int kLowestAccessLevel = 1;
constexpr int kNotInControl = 1;

}  // namespace

void ModelServices_setSystem(const ModelSystemServices* table) { systemTable.store(table); }

void ModelServices_setInterfaces(const ModelInterfaceServices* table) { interfaceTable.store(table); }

CErrorHandler* ModelServices_getErrorHandler(void) {
    // Loaded once into a local, so the null test and the call use the same table even if a setter
    // runs in between.
    const ModelSystemServices* table = systemTable.load();
    return table == nullptr ? nullptr : table->getErrorHandler();
}

int ModelServices_reportError(CErrorHandler* handler, ErrorClass errorClass, std::uint32_t errorNumber,
                              std::uint32_t value, std::uint32_t source) {
    const ModelSystemServices* table = systemTable.load();
    return table == nullptr ? kNotQueued : table->reportError(handler, errorClass, errorNumber, value, source);
}

int ModelServices_unreportError(CErrorHandler* handler, ErrorClass errorClass, std::uint32_t errorNumber,
                                std::uint32_t value, std::uint32_t source) {
    const ModelSystemServices* table = systemTable.load();
    return table == nullptr ? kNotQueued : table->unreportError(handler, errorClass, errorNumber, value, source);
}

CLoggingManager* ModelServices_getLoggingManager(void) {
    const ModelSystemServices* table = systemTable.load();
    return table == nullptr ? nullptr : table->getLoggingManager();
}

void ModelServices_logEvent(CLoggingManager* manager, std::uint32_t code, std::int32_t value1, std::int32_t value2) {
    // With no result to return, a dropped entry is invisible to the caller.
    if (const ModelSystemServices* table = systemTable.load()) {
        table->logEvent(manager, code, value1, value2);
    }
}

void ModelServices_logParameterChange(CLoggingManager* manager, std::int32_t interfaceId, std::int32_t accessLevel,
                                      std::uint16_t index, std::uint8_t subindex) {
    if (const ModelSystemServices* table = systemTable.load()) {
        table->logParameterChange(manager, interfaceId, accessLevel, index, subindex);
    }
}

CInterfaceManager* ModelServices_getInterfaceManager(void) {
    const ModelInterfaceServices* table = interfaceTable.load();
    return table == nullptr ? nullptr : table->getInterfaceManager();
}

int ModelServices_isNotInControl(CInterfaceManager* manager, std::uint8_t interfaceId) {
    const ModelInterfaceServices* table = interfaceTable.load();
    // The sense is inverted: 1 means no control, so a missing table denies control instead of
    // granting it.
    return table == nullptr ? kNotInControl : table->isNotInControl(manager, interfaceId);
}

int ModelServices_getAccessLevel(CInterfaceManager* manager, std::uint8_t interfaceId) {
    const ModelInterfaceServices* table = interfaceTable.load();
    return table == nullptr ? kLowestAccessLevel : table->getAccessLevel(manager, interfaceId);
}
