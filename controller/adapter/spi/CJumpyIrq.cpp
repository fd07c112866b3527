/*
 * Gives the general UIO interrupt class the identity of one device. Each call is forwarded to the
 * embedded CUioIrq, which does the work; this code adds only the name table and the allocation.
 */
#include "adapter/spi/CJumpyIrq.h"

#include "framework/FrameworkMemory.h"

namespace {

// The entries are matched by position, so their order must follow the fields of CUioIrqNames.
const CUioIrqNames kJumpyIrqNames = {
    "jumpy_km09",
    "jumpy",
    "CJumpyIrq",
    "CJumpyIrq_open",
    "CJumpyIrq_close",
    "CJumpyIrq_afterSetCallback",
    "CJumpyIrq_startBehavior",
};

}  // namespace

CJumpyIrq* CJumpyIrq_Create(Cfd* table) {
    auto* me = static_cast<CJumpyIrq*>(frameworkAlloc(sizeof(CJumpyIrq)));
    // Init reports failure as 0, not -1.
    if (me != nullptr && CJumpyIrq_Init(me, table) == 0) {
        frameworkFree(me);
        return nullptr;
    }
    return me;
}

int CJumpyIrq_Init(CJumpyIrq* me, Cfd* table) { return CUioIrq_Init(&me->irq, table, &kJumpyIrqNames); }

void CJumpyIrq_Cleanup(CJumpyIrq* me) { CUioIrq_Cleanup(&me->irq); }

void CJumpyIrq_Destroy(CJumpyIrq* me) {
    if (me == nullptr) {
        return;
    }
    CJumpyIrq_Cleanup(me);
    frameworkFree(me);
}

AdapterFd CJumpyIrq_open(CJumpyIrq* me, const char* address, int callbackFlag) {
    return CUioIrq_open(&me->irq, address, callbackFlag);
}

// The untyped pointer is passed on unchanged, which works only while irq stays the first member.
int CJumpyIrq_close(void* instance, AdapterFd fd) { return CUioIrq_close(instance, fd); }

void CJumpyIrq_afterSetCallback(void* instance, FileOp* record) { CUioIrq_afterSetCallback(instance, record); }

int CJumpyIrq_startBehavior(CJumpyIrq* me) { return CUioIrq_startBehavior(&me->irq); }
