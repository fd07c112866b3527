// Stand-ins for the services the error handler calls that are not built yet,
// as light as possible so that the figures show the handler itself. The
// parameter manager stamps every write of the overall state.
#include "ServiceStandIns.h"

#include "system/logging/CLoggingManager.h"
#include "model/CParameterManager.h"
#include "system/errors/ErrorHandlerTypes.h"
#include "system/errors/ErrorHandlerPlatform.h"

StateWriteProbe& stateWriteProbe() {
    static StateWriteProbe probe;
    return probe;
}

int CParameterManager_setValue(CParameterManager* /*me*/, std::uint16_t index, std::uint8_t /*subindex*/,
                               const void* /*data*/, std::uint16_t /*length*/) {
    if (index == kParamOverallErrorState) {
        StateWriteProbe& probe = stateWriteProbe();
        {
            std::lock_guard<std::mutex> lock(probe.mutex);
            probe.at = std::chrono::steady_clock::now();
            ++probe.count;
        }
        probe.written.notify_all();
    }
    return 0;
}

CLoggingManager* CLoggingManager_getInstance(void) { return nullptr; }
int CLoggingManager_activateLogger(CLoggingManager*, LoggerKind) { return 0; }
void CLoggingManager_logError(CLoggingManager*, std::int32_t, std::uint32_t, std::int32_t, std::uint32_t,
                              std::uint32_t, std::uint32_t) {}
