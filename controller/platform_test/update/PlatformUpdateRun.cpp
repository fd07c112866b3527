// The update run of ctrl_platform: the controller's own program first,
// then node by node the DSP and the programmable logic of the slaves of
// line 1, with the run's progress tracker.
//
// The run's steps and the tracker's events: the run's reset is the
// tracker's reset (CUpdateProgress_startRun, done at once so that no
// registration can be lost to it), its run the start of timing
// (evProgressStop), its stop the end of timing with the time and the rate
// (evProgressResume: types 5 and 6), its end the tracker's end
// (evProgressTerminate).

#include <cstdio>

#include "base/ErrorNumbers.h"
#include "base/ModelEvents.h"
#include "framework/Framework.h"
#include "model/CParameterManager.h"
#include "model/ParameterElementValues.h"
#include "platform_test/update/PlatformSoftwareUpdater.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"
#include "update/CANopenNetworkDefs.h"
#include "update/CUpdateComponent.h"
#include "update/CUpdateProgress.h"
#include "update/UpdateDefs.h"

namespace {

constexpr std::uint8_t kDspSubIndex = 1;
// Longest wait for the tracker to take what the run sent it (ms).
constexpr long kTrackerSettleMs = 30000;
// The first value of the history's component events, the same for every kind of updater.
constexpr std::int32_t kComponentEventValue = eUpdateStateIntelHex;
constexpr std::uint8_t kFirstLogicSubIndex = 2;

void writeU32(PlatformSoftwareUpdater* me, std::uint16_t index, std::uint32_t value) {
    ParameterElement_writeU32(me->itsCParameterManager, index, 1, value);
}

void logComponent(PlatformSoftwareUpdater* me, std::uint32_t code, std::uint8_t number) {
    CLoggingManager_logEvent(me->itsCLoggingManager, code, kComponentEventValue, number);
}

void line(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// One component due for update: its updater runs; a failure counts against the run.
void runUpdater(PlatformSoftwareUpdater* me, CUpdater* updater, CUpdateComponent* component) {
    me->itsCUpdater = updater;
    if (CGenericSoftwareUpdater_updateFile(me, updater, component) == 0) {
        me->dueComponentsFailed += 1;
    }
}

// A component marked for update whose updater could not be had.
void noUpdater(PlatformSoftwareUpdater* me, const CUpdateComponent* component) {
    if (component != nullptr && component->shallComponentBeeUpdated == 1) {
        me->dueComponentsFailed += 1;
    }
}

void updateController(PlatformSoftwareUpdater* me) {
    CUpdateComponent* component = CGenericSoftwareUpdater_getUpdatableComponentForMaster(me);
    if (component == nullptr) {
        line("CGenericSoftwareUpdater_getUpdatableComponentForMaster failed [pComponent=NULL]");
        return;
    }
    if (CGenericSoftwareUpdater_updateComponentInformation(me, component) == 0) {
        line("CGenericSoftwareUpdater_updateComponentInformation for Master failed");
        return;
    }
    CUpdater* updater = CGenericSoftwareUpdater_getLocalTarBzUpdater(me, component);
    if (updater == nullptr) {
        noUpdater(me, component);
        line("CGenericSoftwareUpdater_getLocalTarBzUpdater failed [pLocalTarBzUpdater=NULL]");
        return;
    }
    CGenericSoftwareUpdater_setUpdateState(me, eUpdateStateController);
    line("MPC is updating now !!! ");
    const std::uint32_t failedBefore = me->dueComponentsFailed;
    runUpdater(me, updater, component);
    if (me->dueComponentsFailed != failedBefore) {
        line("CGenericSoftwareUpdater_updateFile [CLocalTarBzUpdater] failed");
    }
}

// The node's components; subIndex keeps the sub-index last looked at in the run.
void updateNode(PlatformSoftwareUpdater* me, std::uint8_t nodeId, unsigned* subIndex) {
    std::uint8_t count = CGenericSoftwareUpdater_getNrOfUpdatableComponents(me, nodeId);
    std::printf("numberOfUpdatableComponents before DSPUpdate = %i [nodeId=%i]\n", count, nodeId);
    if (count == 0) {
        std::printf("CGenericSoftwareUpdater_getNrOfUpdatableComponents is not > 0 [pComponent=NULL, nodeId=%i, "
                    "subIndex=%i, numberOfUpdatableComponents=%i]\n",
                    nodeId, *subIndex, count);
        return;
    }
    *subIndex = kDspSubIndex;
    CUpdateComponent* dsp = CGenericSoftwareUpdater_getUpdatableComponentForSlave(me, nodeId, kDspSubIndex);
    if (dsp == nullptr) {
        std::printf("CGenericSoftwareUpdater_getUpdatableComponentForSlave failed [pComponent=NULL, nodeId=%i, "
                    "subIndex=%i]\n",
                    nodeId, *subIndex);
        return;
    }
    if (CGenericSoftwareUpdater_updateComponentInformation(me, dsp) == 0) {
        std::printf("CGenericSoftwareUpdater_updateComponentInformation for Slave (DSP) failed [nodeId=%i, "
                    "subIndex=%i]\n",
                    nodeId, *subIndex);
        return;
    }
    CUpdater* hex = CGenericSoftwareUpdater_getIntelHexUpdater(me, dsp);
    if (hex == nullptr) {
        noUpdater(me, dsp);
        std::printf("CGenericSoftwareUpdater_getIntelHexUpdater failed [pIntelHexUpdater=NULL, nodeId=%i, "
                    "subIndex=%i]\n",
                    nodeId, *subIndex);
    } else {
        CGenericSoftwareUpdater_setUpdateState(me, eUpdateStateIntelHex);
        std::printf("DSP is updating now !!! [nodeId=%i, subIndex=%i]\n", nodeId, *subIndex);
        std::fflush(stdout);
        const std::uint32_t failedBefore = me->dueComponentsFailed;
        runUpdater(me, hex, dsp);
        if (me->dueComponentsFailed != failedBefore) {
            std::printf("CGenericSoftwareUpdater_updateFile failed [CIntelHexUpdater, nodeId=%i, subIndex=%i]\n",
                        nodeId, *subIndex);
        }
    }
    count = CGenericSoftwareUpdater_getNrOfUpdatableComponents(me, nodeId);
    std::printf("numberOfUpdatableComponents after DSPUpdate = %i [nodeId=%i]\n", count, nodeId);
    if (count <= 1) {
        std::printf("CGenericSoftwareUpdater_getNrOfUpdatableComponents is not > 1 [pComponent=NULL, nodeId=%i, "
                    "subIndex=%i, numberOfUpdatableComponents=%i]\n",
                    nodeId, *subIndex, count);
        return;
    }
    for (unsigned sub = kFirstLogicSubIndex; sub <= count; ++sub) {
        *subIndex = sub;
        const auto subIndex8 = static_cast<std::uint8_t>(sub);
        CUpdateComponent* logic = CGenericSoftwareUpdater_getUpdatableComponentForSlave(me, nodeId, subIndex8);
        if (logic == nullptr) {
            std::printf("CGenericSoftwareUpdater_getUpdatableComponentForSlave failed [pComponent=NULL, nodeId=%i, "
                        "subIndex=%i]\n",
                        nodeId, sub);
            continue;
        }
        if (CGenericSoftwareUpdater_updateComponentInformation(me, logic) == 0) {
            std::printf("CGenericSoftwareUpdater_updateComponentInformation for Slave (CPLD, FPGA) failed [nodeId=%i, "
                        "subIndex=%i]\n",
                        nodeId, sub);
            continue;
        }
        CUpdater* binary = CGenericSoftwareUpdater_getBinaryUpdater(me, logic);
        if (binary == nullptr) {
            noUpdater(me, logic);
            std::printf("CGenericSoftwareUpdater_getBinaryUpdater failed [pBinaryUpdater=NULL, nodeId=%i, "
                        "subIndex=%i]\n",
                        nodeId, sub);
            continue;
        }
        CGenericSoftwareUpdater_setUpdateState(me, eUpdateStateBinary);
        std::printf("CPLD/FPGA is updating now !!! [nodeId=%i, subIndex=%i]\n", nodeId, sub);
        std::fflush(stdout);
        const std::uint32_t failedBefore = me->dueComponentsFailed;
        runUpdater(me, binary, logic);
        if (me->dueComponentsFailed != failedBefore) {
            std::printf("CGenericSoftwareUpdater_updateFile failed [CBinaryUpdater, nodeId=%i, subIndex=%i]\n", nodeId,
                        sub);
            return;  // the rest of the node's logic waits for a run that gets this one in
        }
    }
}

}  // namespace

void CGenericSoftwareUpdater_updateAllComponents(PlatformSoftwareUpdater* me) {
    std::uint32_t level = 0;
    if (CParameterManager_getValue(me->itsCParameterManager, kParamIntegrationLevel, 1, &level, sizeof level) == 0) {
        me->previousIntegrationLevel = level;
    }
    writeU32(me, kParamIntegrationLevel, 0);
    me->dueComponentsFailed = 0;
    CGenericSoftwareUpdater_releaseUpdaters(me);  // nothing is left of an earlier run; the counts start at 0

    CUpdateProgress* progress = CUpdateProgress_Create(0);
    me->itsCUpdateProgress = progress;
    if (progress != nullptr) {
        CUpdateProgress_setCallback(progress, me, CGenericSoftwareUpdater_progressCallback);
        CUpdateProgress_startBehavior(progress);
        CUpdateProgress_startRun(progress);  // reset
    } else {
        line("CGenericSoftwareUpdater_updateAllComponents failed (INSIDE): [pProgress = NULL, no progress shown]");
    }
    writeU32(me, kParamTotalDownloadAmount, progress != nullptr ? CUpdateProgress_getTotalBytes(progress) : 0);
    if (progress != nullptr) {
        CUpdateProgress_send(progress, evProgressStop_id);  // run: timing starts
    }
    CGenericSoftwareUpdater_resetComponentParameters(me);

    updateController(me);
    unsigned subIndex = 0;
    for (unsigned id = 1; id <= kHighestNodeId; ++id) {
        updateNode(me, static_cast<std::uint8_t>(id), &subIndex);
    }
    std::fflush(stdout);

    const bool complete = me->dueComponentsFailed == 0 && me->abortRequested.load() == 0;
    if (complete) {
        writeU32(me, kParamIntegrationLevel, me->integrationLevel);
    } else {
        writeU32(me, kParamIntegrationLevel, me->previousIntegrationLevel);
        std::printf("CGenericSoftwareUpdater_updateAllComponents failed (INSIDE): [%lu component(s) not updated, "
                    "abortRequested = %i, integration level kept = %lu]\n",
                    static_cast<unsigned long>(me->dueComponentsFailed), me->abortRequested.load(),
                    static_cast<unsigned long>(me->previousIntegrationLevel));
        std::fflush(stdout);
        CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassAlarm, kErrorUpdateAborted, 0, 0);
    }
    if (progress != nullptr) {
        // The tracker has taken every count before the stop, and has shown
        // time and rate before its end: once it has ended, nothing of this
        // run calls back into the manager any more.
        frameworkTaskWaitIdle(&progress->ric_task, kTrackerSettleMs);
        CUpdateProgress_send(progress, evProgressResume_id);  // stop: time and rate
        frameworkTaskWaitIdle(&progress->ric_task, kTrackerSettleMs);
        CUpdateProgress_send(progress, evProgressTerminate_id);  // end: the tracker frees itself
    }
    me->itsCUpdateProgress = nullptr;
    CGenericSoftwareUpdater_releaseUpdaters(me);
}

int CGenericSoftwareUpdater_updateFile(PlatformSoftwareUpdater* me, CUpdater* updater, CUpdateComponent* component) {
    if (updater == nullptr) {
        return 0;
    }
    const std::uint8_t number = CUpdater_getComponentNumber(updater);
    if (me->abortRequested.load() == 1) {
        logComponent(me, eUpdateEventComponentFailed, number);
        CUpdater_release(updater);
        return 0;
    }
    logComponent(me, eUpdateEventComponentStarts, number);
    if (CUpdater_prepare(updater) != 0 || CUpdater_transfer(updater) != 0 || CUpdater_finish(updater) != 0) {
        logComponent(me, eUpdateEventComponentFailed, number);
        CUpdater_release(updater);
        return 0;
    }
    if (component == nullptr) {
        component = CGenericSoftwareUpdater_getComponent(me, number);
    }
    if (component != nullptr) {
        CUpdateComponent_setActSwVersion(component, component->newSoftwareVersion);
        CUpdateComponent_setUpdateIndication(component, 0);
    }
    logComponent(me, eUpdateEventComponentEnded, number);
    CUpdater_release(updater);
    return 1;
}

void CGenericSoftwareUpdater_progressCallback(void* context, std::int32_t type, std::uint32_t value) {
    CUpdateProgress_printFigure(type, value);
    if (type == eProgressDoneBytes) {
        writeU32(static_cast<PlatformSoftwareUpdater*>(context), kParamCurrentDownloadAmount, value);
    }
}
