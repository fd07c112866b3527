/*
 * Supplies an error handler with its list of known error numbers and their flags. A firmware may
 * install its own rows, held in two atomics shared by all handlers; otherwise the catalogue is
 * used. The fill copies numbers and flags into the handler, so a later install does not change a
 * handler already filled.
 */
#include "system/errors/CErrorDefinitionTable.h"

#include <atomic>

#include "system/errors/CErrorHandler.h"

namespace {

// The firmware's own table, when it installed one.
std::atomic<const ErrorDefinitionRow*> gInstalledRows{nullptr};
std::atomic<std::size_t> gInstalledCount{0};

}  // namespace

void CErrorDefinitionTable_install(const ErrorDefinitionRow* rows, std::size_t count) {
    // The count is stored before the release store of the pointer, so a fill whose acquire load
    // sees these rows also sees their count.
    gInstalledCount.store(rows != nullptr ? count : 0, std::memory_order_relaxed);
    gInstalledRows.store(count != 0 ? rows : nullptr, std::memory_order_release);
}

int CErrorDefinitionTable_fill(CErrorHandler* handler) {
    if (handler == nullptr) {
        return 0;
    }
    int row = 0;
    const ErrorDefinitionRow* installed = gInstalledRows.load(std::memory_order_acquire);
    if (installed != nullptr) {
        const std::size_t count = gInstalledCount.load(std::memory_order_relaxed);
        for (; row < kErrorDefinitionCount && static_cast<std::size_t>(row) < count; ++row) {
            handler->errorDefinitionIds[row] = installed[row].number;
            handler->errorDefinitionFlags[row] = installed[row].needsUnreport;
        }
    } else {
        std::size_t count = 0;
        const ErrorCatalogRow* rows = errorCatalog(&count);
        for (; row < kErrorDefinitionCount && static_cast<std::size_t>(row) < count; ++row) {
            handler->errorDefinitionIds[row] = rows[row].number;
            handler->errorDefinitionFlags[row] =
                rows[row].needsUnreport ? kErrorNeedsUnreport : kErrorNeedsNoUnreport;
        }
    }
    handler->errorDefinitionRows = row;
    // Clears the rows behind the last one used, so nothing from an earlier, longer fill remains.
    for (int unused = row; unused < kErrorDefinitionCount; ++unused) {
        handler->errorDefinitionIds[unused] = 0;
        handler->errorDefinitionFlags[unused] = kErrorNeedsNoUnreport;
    }
    return row;
}
