/*
 * Binds the shared UIO interrupt code to the device named "of_powerfail": it supplies the names
 * and passes each call on to the embedded CUioIrq.
 */
#include "adapter/spi/CVuvudFail.h"

#include "framework/FrameworkMemory.h"

namespace {

// The entries follow the field order of CUioIrqNames. The table is static because CUioIrq_Init
// keeps its address.
const CUioIrqNames kVuvudFailNames = {
    "of_powerfail",
    "powerfail",
    "CVuvudFail",
    "CVuvudFail_open",
    "CVuvudFail_close",
    "CVuvudFail_afterSetCallback",
    "CVuvudFail_startBehavior",
};

}  // namespace

CVuvudFail* CVuvudFail_Create(Cfd* table) {
    auto* me = static_cast<CVuvudFail*>(frameworkAlloc(sizeof(CVuvudFail)));
    // A failed Init has already undone its own steps, so only the memory is freed. When the
    // allocation failed, the null falls through to the return.
    if (me != nullptr && CVuvudFail_Init(me, table) == 0) {
        frameworkFree(me);
        return nullptr;
    }
    return me;
}

int CVuvudFail_Init(CVuvudFail* me, Cfd* table) { return CUioIrq_Init(&me->irq, table, &kVuvudFailNames); }

void CVuvudFail_Cleanup(CVuvudFail* me) { CUioIrq_Cleanup(&me->irq); }

void CVuvudFail_Destroy(CVuvudFail* me) {
    if (me == nullptr) {
        return;
    }
    CVuvudFail_Cleanup(me);
    frameworkFree(me);
}

AdapterFd CVuvudFail_open(CVuvudFail* me, const char* address, int callbackFlag) {
    return CUioIrq_open(&me->irq, address, callbackFlag);
}

int CVuvudFail_close(void* instance, AdapterFd fd) { return CUioIrq_close(instance, fd); }

void CVuvudFail_afterSetCallback(void* instance, FileOp* record) { CUioIrq_afterSetCallback(instance, record); }

int CVuvudFail_startBehavior(CVuvudFail* me) { return CUioIrq_startBehavior(&me->irq); }
