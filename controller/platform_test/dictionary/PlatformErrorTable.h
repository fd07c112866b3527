#ifndef PLATFORM_ERROR_TABLE_H
#define PLATFORM_ERROR_TABLE_H

// The error numbers that ctrl_platform knows, each with its needs-unreport
// flag, in the order in which its error handler looks them up. The numbers
// belong to the components that report them (base/ErrorCatalog.def names
// them); this table only lists them. A report of a number outside it is
// accepted with flag 0 after the handler's "unkown error" message.

#include <cstddef>

#include "system/errors/CErrorDefinitionTable.h"

constexpr std::size_t kPlatformErrorTableRows = 55;

extern const ErrorDefinitionRow kPlatformErrorTable[kPlatformErrorTableRows];

#endif
