// The services around the interface manager for the benchmark program: a
// dictionary with the rows it writes and reads (401, 402, 406, 408) and one
// application parameter, an error handler and a logging manager that do
// nothing, and no CANopen line.

#include <cstdio>
#include <cstring>

#include "canopen/CCANopenFront.h"
#include "model/CParameterDictionary.h"
#include "model/CParameterManager.h"
#include "system/CErrorHandler.h"
#include "system/CLoggingManager.h"
#include "update/CCANopenNetworkManager.h"

namespace {

CParameter* make(std::uint16_t index, int type, int count, const char* minimum, const char* maximum,
                 const char* defaultValue) {
    CParameter* parameter = CParameter_Create(index, type, count);
    char name[16];
    std::snprintf(name, sizeof name, "P%u", index);
    const int limits = minimum != nullptr ? 2 : 0;
    CParameter_setAttributes(parameter, name, eSetPoint, 1, 1, nullptr, 0, limits, 0, 0, 0, 0, 1);
    std::uint8_t literal[kVectorSize] = {};
    const std::uint16_t size = CParameter_getElementSize(parameter);
    if (limits == 2) {
        CDataType_parseLiteral(type, minimum, literal);
        CParameter_addLimit(parameter, literal, size);
        CDataType_parseLiteral(type, maximum, literal);
        CParameter_addLimit(parameter, literal, size);
    }
    std::memset(literal, 0, sizeof literal);
    CDataType_parseLiteral(type, defaultValue, literal);
    CParameter_setDefault(parameter, literal, size);
    return parameter;
}

}  // namespace

std::uint16_t CParameterDictionary_createParameters(CParameterManager* manager) {
    std::uint16_t count = 0;
    CParameter* parameters[] = {
        make(401, UINT8, 1, "0", "255", "0"),
        make(402, VECTOR, 15, nullptr, nullptr, "No Interface"),
        make(406, UINT16, 1, "0", "65535", "0"),
        make(408, UINT8, 1, "0", "1", "0"),
        make(5000, UINT16, 1, "0", "60000", "7"),
    };
    for (CParameter* parameter : parameters) {
        if (parameter != nullptr && CParameter_isIncomplete(parameter) == 0) {
            CParameterManager_addParameter(manager, CParameter_getIndex(parameter), parameter);
            ++count;
        }
    }
    return count;
}

CErrorHandler* CErrorHandler_getInstance(void) { return nullptr; }
int CErrorHandler_reportError(CErrorHandler*, ErrorClass, std::uint32_t, std::uint32_t, std::uint32_t) { return 1; }
int CErrorHandler_unreportError(CErrorHandler*, ErrorClass, std::uint32_t, std::uint32_t, std::uint32_t) { return 1; }
CLoggingManager* CLoggingManager_getInstance(void) { return nullptr; }
void CLoggingManager_logEvent(CLoggingManager*, std::uint32_t, std::int32_t, std::int32_t) {}
void CLoggingManager_logParameterChange(CLoggingManager*, std::int32_t, std::int32_t, std::uint16_t, std::uint8_t) {}

int CCANopenFront_sdoRequest(CCANopenFront*, const CCANopenSdoRequest*) { return -1; }
int CCANopenFront_sdoResult(CCANopenFront*, int, int, std::uint32_t*) { return kSdoResultBadSlot; }
int CCANopenFront_getLastError(CCANopenFront*) { return 2; }
int CCANopenFront_writeNetworkVariable(CCANopenFront*, std::uint16_t, std::uint8_t, std::uint16_t) { return 2; }
int CCANopenFront_setValueCallback(CCANopenFront*, void*, CANopenValueCallback) { return 2; }
void CCANopenFront_lock(CCANopenFront*) {}
void CCANopenFront_unlock(CCANopenFront*) {}
CCANopenNetworkManager* CCANopenNetworkManager_getInstanceOfLine1(void) { return nullptr; }
CCANopenNetworkManager* CCANopenNetworkManager_getInstanceOfLine2(void) { return nullptr; }
CCANopenMasterNode* CCANopenNetworkManager_getMasterNode(CCANopenNetworkManager*) { return nullptr; }
std::uint8_t CCANopenNetworkManager_getSlaveState(CCANopenNetworkManager*, std::uint8_t) { return 5; }
std::uint8_t CCANopenMasterNode_getNodeId(CCANopenMasterNode*) { return 0; }

// What the service interface asks besides: no errors, a history of events
// of the size the benchmark sets, an updater that takes the calls.
#include "framework/FrameworkList.h"
#include "framework/FrameworkMemory.h"
#include "system/CEventLogItem.h"
#include "update/CGenericSoftwareUpdater.h"

std::size_t gBenchEventCount = 0;

ErrorCounters CErrorHandler_getErrorCounters(CErrorHandler*) { return ErrorCounters{}; }
RiCList* CErrorHandler_getErrorSnapshotList(CErrorHandler*, ErrorClass) { return nullptr; }
int CErrorHandler_resetErrors(CErrorHandler*) { return 0; }

RiCList* CLoggingManager_getLogItems(CLoggingManager*, LoggerKind kind, std::int32_t) {
    if (kind != eEventLogger || gBenchEventCount == 0) {
        return nullptr;
    }
    RiCList* list = frameworkListCreate();
    for (std::size_t i = 0; i < gBenchEventCount; ++i) {
        EventHistoryEntry entry{static_cast<std::int32_t>(i), 0, 0x10004u, 1, static_cast<std::int32_t>(i)};
        auto* bytes = static_cast<std::uint8_t*>(frameworkAlloc(kEventHistoryEntrySize));
        EventHistoryEntry_toBytes(&entry, bytes);
        frameworkListAdd(list, CEventLogItem_Create(bytes));
    }
    return list;
}

void CGenericSoftwareUpdater_serviceTransferStarted(CGenericSoftwareUpdater*) {}
void CGenericSoftwareUpdater_serviceTransferFinished(CGenericSoftwareUpdater*) {}
