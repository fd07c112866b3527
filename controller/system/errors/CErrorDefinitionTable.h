#ifndef C_ERROR_DEFINITION_TABLE_H
#define C_ERROR_DEFINITION_TABLE_H

// The error numbers the controller knows (the rows of base/ErrorCatalog.def),
// each with its needs-unreport flag.
// An error with the flag stays active until its reporter withdraws it and an
// error reset follows; one without it is cleared by a reset alone. Only
// errors with the flag belong in the error image.

#include <cstddef>
#include <cstdint>

#include "base/ErrorNumbers.h"  // the numbers and their rows

struct CErrorHandler;

// Rows of the table.
constexpr int kErrorDefinitionCount = static_cast<int>(kErrorCatalogRows);

// Flag values of a row.
constexpr std::uint32_t kErrorNeedsNoUnreport = 0;
constexpr std::uint32_t kErrorNeedsUnreport = 1;

// One row of a firmware's own table: the number and its flag.
struct ErrorDefinitionRow {
    std::uint32_t number;
    std::uint32_t needsUnreport;  // kErrorNeedsUnreport or kErrorNeedsNoUnreport
};

// Installs the firmware's own table of known numbers for every handler
// created afterwards, in the firmware's order (ctrl_platform installs its
// own at start; ctrl_generator installs none). Rows beyond
// kErrorDefinitionCount are not used. Null (or 0 rows) goes back to the
// catalogue. The rows must outlive their use.
void CErrorDefinitionTable_install(const ErrorDefinitionRow* rows, std::size_t count);

// Fills the handler's table from the installed rows, else from the
// catalogue (numbers ascending, flags beside them), replacing whatever it
// held; answers the number of rows. A null handler fills nothing and answers
// 0.
int CErrorDefinitionTable_fill(CErrorHandler* handler);

#endif
