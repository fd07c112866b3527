// The error handler and the logging manager as the parameters report to
// them (OSystemServicesPackage.h).

#include "model/ModelServices.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"
#include "system/services/OSystemServicesPackage.h"

namespace {

const ModelSystemServices kModelServices = {
    CErrorHandler_getInstance,   CErrorHandler_reportError, CErrorHandler_unreportError,
    CLoggingManager_getInstance, CLoggingManager_logEvent,  CLoggingManager_logParameterChange,
};

}  // namespace

void OSystemServicesPackage_installModelServices(void) { ModelServices_setSystem(&kModelServices); }
