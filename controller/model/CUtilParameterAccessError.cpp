// The report of a failed parameter access. Kept apart from the other
// routines so that only its callers need the error handler.

#include "model/CUtilParameterAccessError.h"
#include "model/ModelServices.h"
#include "model/ParameterTypes.h"

namespace {

// Value of every parameter access report.
constexpr std::uint32_t kParameterAccessErrorValue = 1;

struct AccessErrorSource {
    int result;
    std::uint32_t source;
};

const AccessErrorSource kAccessErrorSources[] = {
    {eParamShortCopy, 35},        {eParamBadReadRequest, 36},
    {eParamLevelTooLow, 5},       {eParamIncomplete, 34},
    {eParamIndexZero, 32},        {eParamUnknownIndex, 7},
    {eParamRemoteNotStarted, 31}, {eParamRemoteAborted, 4},
};
constexpr std::uint32_t kOtherAccessErrorSource = 6;

}  // namespace

int CUtil_reportParameterAccessError(int result, CErrorHandler* errorHandler) {
    std::uint32_t source = kOtherAccessErrorSource;
    for (const AccessErrorSource& entry : kAccessErrorSources) {
        if (entry.result == result) {
            source = entry.source;
            break;
        }
    }
    return ModelServices_reportError(errorHandler, kErrorClassWarning, kErrorSoftwareFault,
                                     kParameterAccessErrorValue, source);
}
