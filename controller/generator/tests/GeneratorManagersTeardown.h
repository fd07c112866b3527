// Shared by the generator's fixtures that run the real parameter manager and
// logging manager on the framework's main task: waiting until that task
// dispatches, and tearing both managers down with everything they made.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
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

namespace generator_test {

struct MainLoopProbe {
    RiCReactive reactive;
    std::atomic<bool> ran{false};
};

inline int mainLoopProbeDispatch(void* owner, std::int16_t) {
    static_cast<MainLoopProbe*>(owner)->ran = true;
    return eventConsumed;
}

// Returns once the main task has dispatched an event and gone idle.
inline void waitForMainLoop() {
    static const RiCReactiveVtbl vtbl = {mainLoopProbeDispatch, nullptr, nullptr, nullptr, nullptr};
    MainLoopProbe probe;
    frameworkReactiveInit(&probe.reactive, &probe, nullptr, &vtbl);
    auto* event = static_cast<CModelEvent*>(frameworkAlloc(sizeof(CModelEvent)));
    frameworkEventInit(event, 1, nullptr);
    event->deleteAfterDispatch = 0;
    ASSERT_EQ(1, frameworkSendEvent(&probe.reactive, event, nullptr));
    for (int i = 0; i < 5000 && !probe.ran; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(probe.ran);
    ASSERT_EQ(1, frameworkTaskWaitIdle(frameworkMainTask(), 5000));
    frameworkFree(event);
}

// The logging manager, the histories it made and the buffers their
// activations made (a history leaves its buffer when destroyed; the error
// handler's start-up activates the error history).
inline void destroyLoggingManager(CLoggingManager* lm) {
    CEventHistory* event = CLoggingManager_getItsEventHistory(lm);
    CErrorHistory* error = CLoggingManager_getItsErrorHistory(lm);
    CParameterHistory* parameter = CLoggingManager_getItsParameterHistory(lm);
    CCyclicParameterHistory* cyclic = CLoggingManager_getItsCyclicParameterHistory(lm);
    CCircularBuffer* buffers[] = {
        CEventHistory_getItsCircularBuffer(event), CErrorHistory_getItsCircularBuffer(error),
        CParameterHistory_getItsCircularBuffer(parameter), CCyclicParameterHistory_getItsCircularBuffer(cyclic)};
    CLoggingManager_Destroy(lm);
    frameworkWaitAllIdle(5000);
    CEventHistory_Destroy(event);
    CErrorHistory_Destroy(error);
    CParameterHistory_Destroy(parameter);
    CCyclicParameterHistory_Destroy(cyclic);
    for (CCircularBuffer* buffer : buffers) {
        CCircularBuffer_Destroy(buffer);
    }
}

// The parameter manager, its parameters and its segments; pm is left null.
inline void destroyParameterManager(CParameterManager*& pm) {
    std::vector<CParameter*> parameters;
    for (std::uint32_t index = 1; index < kParameterIndexCount; ++index) {
        if (CParameter* p = CParameterManager_findParameter(pm, static_cast<std::uint16_t>(index))) {
            parameters.push_back(p);
        }
    }
    CFileSegment* files[] = {CParameterManager_getPowerFailSegment(pm), CParameterManager_getSramSegment(pm),
                             CParameterManager_getFlashSegment(pm)};
    CEepromSegment* regions[] = {CParameterManager_getEepromRegion1(pm), CParameterManager_getEepromRegion2(pm),
                                 CParameterManager_getEepromRegion3(pm)};
    CParameterManager_Destroy(pm);
    for (CParameter* p : parameters) {
        CParameter_Destroy(p);
    }
    for (CFileSegment* s : files) {
        CFileSegment_Destroy(s);
    }
    for (CEepromSegment* s : regions) {
        CEepromSegment_Destroy(s);
    }
    pm = nullptr;
}

}  // namespace generator_test
