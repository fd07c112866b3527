#ifndef C_UTIL_PARAMETER_ACCESS_ERROR_H
#define C_UTIL_PARAMETER_ACCESS_ERROR_H

// The report of a failed parameter access (a CUtil routine kept apart from
// the others in base/CUtil.h because it needs the error handler).

#include <cstdint>

#include "base/ErrorNumbers.h"

struct CErrorHandler;

// Reports warning kErrorSoftwareFault with value 1 and a source that names the failed
// parameter result (2 -> 35, 3 -> 36, 4 -> 5, 5 -> 34, 11 -> 32, 12 -> 7,
// 14 -> 31, 15 -> 4, any other -> 6) to the error handler; the report's result.
int CUtil_reportParameterAccessError(int result, CErrorHandler* errorHandler);

#endif
