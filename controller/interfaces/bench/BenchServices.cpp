// The services around the interface manager for the benchmark program: a
// dictionary with the rows it writes and reads (401, 402, 406, 408) and one
// application parameter, an error handler and a logging manager that do
// nothing, and no CANopen line.

#include "base/CDataType.h"
#include "model/CParameterDictionary.h"
#include "model/CParameterManager.h"
#include "model/ParameterTypes.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"
#include "update/CCANopenNetworkManager.h"

namespace {

// Columns as ParameterDefinition: index, type, count, segment, name, kind,
// read level, write level, mapping, remote mode, limit count, linked,
// write-lock mask, writable without control, always notify, recipe
// excluded, minimum, maximum, default.
constexpr ParameterSegment kNone = ParameterSegment::None;
const ParameterDefinition kBenchDictionary[] = {
    {401, UINT8, 1, kNone, "P401", eSetPoint, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "255", "0"},
    {402, VECTOR, 15, kNone, "P402", eSetPoint, 1, 1, nullptr, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr, "No Interface"},
    {406, UINT16, 1, kNone, "P406", eSetPoint, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "65535", "0"},
    {408, UINT8, 1, kNone, "P408", eSetPoint, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "1", "0"},
    {5000, UINT16, 1, kNone, "P5000", eSetPoint, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 1, "0", "60000", "7"},
};

}  // namespace

static std::uint16_t createTestParameters(CParameterManager* manager) {
    return CParameterDictionary_build(manager, kBenchDictionary, sizeof kBenchDictionary / sizeof kBenchDictionary[0]);
}

// The dictionary of this program, installed when it starts.
static const ParameterDictionarySource kTestDictionary = {createTestParameters};
[[maybe_unused]] static const bool kTestDictionaryInstalled =
    (CParameterDictionary_setSource(&kTestDictionary), true);

CErrorHandler* CErrorHandler_getInstance(void) { return nullptr; }
int CErrorHandler_reportError(CErrorHandler*, ErrorClass, std::uint32_t, std::uint32_t, std::uint32_t) { return 1; }
int CErrorHandler_unreportError(CErrorHandler*, ErrorClass, std::uint32_t, std::uint32_t, std::uint32_t) { return 1; }
CLoggingManager* CLoggingManager_getInstance(void) { return nullptr; }
void CLoggingManager_logEvent(CLoggingManager*, std::uint32_t, std::int32_t, std::int32_t) {}
void CLoggingManager_logParameterChange(CLoggingManager*, std::int32_t, std::int32_t, std::uint16_t, std::uint8_t) {}

CCANopenNetworkManager* CCANopenNetworkManager_getInstanceOfLine1(void) { return nullptr; }
CCANopenNetworkManager* CCANopenNetworkManager_getInstanceOfLine2(void) { return nullptr; }
CCANopenMasterNode* CCANopenNetworkManager_getMasterNode(CCANopenNetworkManager*) { return nullptr; }
std::uint8_t CCANopenNetworkManager_getSlaveState(CCANopenNetworkManager*, std::uint8_t) { return 5; }
std::uint8_t CCANopenMasterNode_getNodeId(CCANopenMasterNode*) { return 0; }

// What the service interface asks besides: no errors, a history of events
// of the size the benchmark sets, an updater that takes the calls.
#include "framework/FrameworkList.h"
#include "framework/FrameworkMemory.h"
#include "system/logging/CEventLogItem.h"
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

// The software updater: none installed, so the archive calls do nothing.
