// The error handler and the logging manager as the parameters report to
// them (OSystemServicesPackage.h).

#include "model/ModelServices.h"
#include "system/CErrorHandler.h"
#include "system/CLoggingManager.h"
#include "system/OSystemServicesPackage.h"

namespace {

const ModelSystemServices kModelServices = {
    CErrorHandler_getInstance,   CErrorHandler_reportError, CErrorHandler_unreportError,
    CLoggingManager_getInstance, CLoggingManager_logEvent,  CLoggingManager_logParameterChange,
};

}  // namespace

void OSystemServicesPackage_installModelServices(void) { ModelServices_setSystem(&kModelServices); }
