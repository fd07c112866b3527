/*
 * Connects the CANopen fronts to the parameter access and the device layer through two constant
 * tables of function pointers. The tables live as long as the program, so initialisation only
 * hands over their addresses. A line start turns the device layer's channel entry into the front's
 * start record; in the two-line build it then also starts the shared stack, unless the application
 * has taken over that step.
 */
#include "canopen/OCANopenPackage.h"

#include <atomic>

#include "adapter/OHardware.h"
#include "canopen/CCANopenFront.h"
#include "model/CANopenAccess.h"

namespace {

std::atomic<bool> g_rootTaskByApplication{false};

const CANopenFrontServices kFronts = {
    CCANopenFront_sdoRequest,           CCANopenFront_sdoResult,        CCANopenFront_getLastError,
    CCANopenFront_writeNetworkVariable, CCANopenFront_setValueCallback, CCANopenFront_lock,
    CCANopenFront_unlock,
};

// The device layer numbers its lines 1 and 2 (channel 0 and 1), the stack 0 and 1.
int startLineFromEntry(CCANopenFront* front, const CanLineEntry* entry)
{
    if (!front || !entry)
        return kCoFrontNullPointer;
    const CCANopenLineStart start{entry->channel, entry->interfaceName,
                                  static_cast<std::uint32_t>(entry->baudCode), entry->nodeId};
    const int result = CCANopenFront_startLine(front, &start);
#if KM_CAN_LINES == 2
    if (result != kCoFrontOk || g_rootTaskByApplication.load())
        return result;
    // RootTask serves both lines; the first line started starts it.
    const int stack = CCANopenFront_startStack(front);
    // The second line finds the stack already running, which counts as success.
    if (stack != kCoFrontOk && stack != kCoFrontAlreadyStarted)
        return stack;
    return kCoFrontOk;
#else
    return result;
#endif
}

CCANopenFront* createFront(const CanLineEntry* /*entry*/) { return CCANopenFront_Create(); }

const CanFrontOps kCoFrontOps = {createFront, startLineFromEntry};

}  // namespace

void OCANopenPackage_init(void)
{
    CANopenAccess_setFronts(&kFronts);
    OHardware_setCanFrontOps(&kCoFrontOps);
}

void OCANopenPackage_selectRootTaskByApplication(int on) { g_rootTaskByApplication.store(on != 0); }
