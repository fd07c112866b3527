#ifndef C_ERROR_DEFINITION_TABLE_H
#define C_ERROR_DEFINITION_TABLE_H

// The error numbers the controller knows (the rows of base/ErrorCatalog.def),
// each with its needs-unreport flag.
// An error with the flag stays active until its reporter withdraws it and an
// error reset follows; one without it is cleared by a reset alone. Only
// errors with the flag belong in the error image.

#include <cstdint>

#include "base/ErrorNumbers.h"  // the numbers and their rows

struct CErrorHandler;

// Rows of the table.
constexpr int kErrorDefinitionCount = static_cast<int>(kErrorCatalogRows);

// Flag values of a row.
constexpr std::uint32_t kErrorNeedsNoUnreport = 0;
constexpr std::uint32_t kErrorNeedsUnreport = 1;

// Fills the handler's table (numbers ascending, flags beside them); answers
// the number of rows. A null handler fills nothing and answers 0.
int CErrorDefinitionTable_fill(CErrorHandler* handler);

#endif
