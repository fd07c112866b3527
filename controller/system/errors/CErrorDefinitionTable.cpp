#include "system/errors/CErrorDefinitionTable.h"

#include "system/errors/CErrorHandler.h"

int CErrorDefinitionTable_fill(CErrorHandler* handler) {
    if (handler == nullptr) {
        return 0;
    }
    std::size_t count = 0;
    const ErrorCatalogRow* rows = errorCatalog(&count);
    int row = 0;
    for (; row < kErrorDefinitionCount && static_cast<std::size_t>(row) < count; ++row) {
        handler->errorDefinitionIds[row] = rows[row].number;
        handler->errorDefinitionFlags[row] = rows[row].needsUnreport ? kErrorNeedsUnreport : kErrorNeedsNoUnreport;
    }
    return row;
}
