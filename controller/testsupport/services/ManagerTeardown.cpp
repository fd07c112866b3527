/*
 * Takes down a manager together with the objects reached through it. Both functions work in the
 * same order: they collect the pointers through the manager's getters while it still exists,
 * destroy the manager, and then destroy what they collected. Afterwards the test must not use or
 * destroy any of those objects again.
 */
#include "testsupport/services/ManagerTeardown.h"

#include <cstdint>
#include <vector>

#include "framework/Framework.h"
#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"
#include "model/CParameter.h"
#include "model/CParameterManager.h"
#include "system/logging/CCircularBuffer.h"
#include "system/logging/CCyclicParameterHistory.h"
#include "system/logging/CErrorHistory.h"
#include "system/logging/CEventHistory.h"
#include "system/logging/CLoggingManager.h"
#include "system/logging/CParameterHistory.h"

void testDestroyParameterManager(CParameterManager* manager) {
    if (manager == nullptr) {
        return;
    }
    std::vector<CParameter*> parameters;
    // The counter is wider than the 16-bit index, so the loop would still end if the count were
    // 65536. Index 0 is not looked up, and indexes without a parameter are skipped.
    for (std::uint32_t index = 1; index < kParameterIndexCount; ++index) {
        if (CParameter* p = CParameterManager_findParameter(manager, static_cast<std::uint16_t>(index))) {
            parameters.push_back(p);
        }
    }
    CFileSegment* files[] = {CParameterManager_getPowerFailSegment(manager), CParameterManager_getSramSegment(manager),
                             CParameterManager_getFlashSegment(manager)};
    CEepromSegment* regions[] = {CParameterManager_getEepromRegion1(manager),
                                 CParameterManager_getEepromRegion2(manager),
                                 CParameterManager_getEepromRegion3(manager)};
    CParameterManager_Destroy(manager);
    // Parameters go before the segments, because each may have been given one of these segments as
    // its storage.
    for (CParameter* p : parameters) {
        CParameter_Destroy(p);
    }
    for (CFileSegment* segment : files) {
        CFileSegment_Destroy(segment);
    }
    for (CEepromSegment* segment : regions) {
        CEepromSegment_Destroy(segment);
    }
}

void testDestroyLoggingManager(CLoggingManager* manager) {
    if (manager == nullptr) {
        return;
    }
    CEventHistory* event = CLoggingManager_getItsEventHistory(manager);
    CErrorHistory* error = CLoggingManager_getItsErrorHistory(manager);
    CParameterHistory* parameter = CLoggingManager_getItsParameterHistory(manager);
    CCyclicParameterHistory* cyclic = CLoggingManager_getItsCyclicParameterHistory(manager);
    // Each buffer is reachable only through its history here, so the pointers are taken before the
    // histories are destroyed.
    CCircularBuffer* buffers[] = {
        CEventHistory_getItsCircularBuffer(event), CErrorHistory_getItsCircularBuffer(error),
        CParameterHistory_getItsCircularBuffer(parameter), CCyclicParameterHistory_getItsCircularBuffer(cyclic)};
    CLoggingManager_Destroy(manager);
    // A task still running could be using a history, so the wait comes before the first of them is
    // destroyed.
    frameworkWaitAllIdle(5000);
    CEventHistory_Destroy(event);
    CErrorHistory_Destroy(error);
    CParameterHistory_Destroy(parameter);
    CCyclicParameterHistory_Destroy(cyclic);
    // The buffers go last, when no history is left that refers to them.
    for (CCircularBuffer* buffer : buffers) {
        CCircularBuffer_Destroy(buffer);
    }
}
