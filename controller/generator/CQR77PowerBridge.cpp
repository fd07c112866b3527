/*
 * Turns a write of the power button into request bits of the control word and tells the status
 * byte whether RF is on. The observer picks the off or the on path and hands bit masks to one
 * shared helper, which edits the word under a lock. The hook may be registered before the bridge
 * is connected and then answers that RF is off. The pointers are atomic because observer and hook
 * run in their callers' threads.
 */
#include "generator/CQR77PowerBridge.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/ErrorNumbers.h"
#include "base/ResultChange.h"
#include "framework/FrameworkMemory.h"
#include "generator/GeneratorSupportDefs.h"
#include "generator/QR77ApplicationDefs.h"
#include "generator/QR77ControlModeLock.h"
#include "generator/QR77SpiDefs.h"
#include "interfaces/CAccessCodeCalculator.h"
#include "model/CParameterManager.h"
#include "model/CUtilParameterAccessError.h"
#include "system/errors/CErrorHandler.h"

namespace {

// Sets and clears bits of 5102 in one read-modify-write; 0 or the result
// of the failed access.
int changeControlMode(CQR77PowerBridge* me, std::uint16_t set, std::uint16_t clear) {
    CParameterManager* parameters = me->itsCParameterManager.load();
    // Held from the read to the write, so that another holder of this lock cannot change the word
    // in between and lose its bits.
    std::lock_guard<std::mutex> lock(QR77ControlModeLock_get());
    std::uint16_t word = 0;
    int result = CParameterManager_getValue(parameters, kParamSpiControlMode, kParamSubindex, &word, sizeof word);
    if (result != 0) {
        return result;
    }
    // Clear wins over set. With 0x0104 in the word, clear = 0x0004 gives 0x0100; with 0x0100
    // already there, set = 0x0100 changes nothing and the write is left out.
    const std::uint16_t changed = static_cast<std::uint16_t>((word | set) & ~clear);
    if (changed == word) {
        return 0;
    }
    return CParameterManager_setValue(parameters, kParamSpiControlMode, kParamSubindex, &changed, sizeof changed);
}

int switchOn(CQR77PowerBridge* me) {
    // the interlock first, then the RF request, as two writes
    int result = changeControlMode(me, kSpiCloseInterlockRequest, 0);
    // A failed interlock request ends here, so RF is not requested without it.
    if (result == 0) {
        result = changeControlMode(me, kSpiRfOnRequest, 0);
    }
    return result;
}

}  // namespace

CQR77PowerBridge* CQR77PowerBridge_Create(void) {
    return static_cast<CQR77PowerBridge*>(frameworkAlloc(sizeof(CQR77PowerBridge)));
}

void CQR77PowerBridge_Destroy(CQR77PowerBridge* me) {
    frameworkFree(me);
}

int CQR77PowerBridge_registerStatusHook(CQR77PowerBridge* me, CAccessCodeCalculator* calculator) {
    if (me == nullptr || calculator == nullptr) {
        return 1;
    }
    return CAccessCodeCalculator_setStatusBit4Hook(calculator, me, CQR77PowerBridge_statusBit4);
}

void CQR77PowerBridge_connect(CQR77PowerBridge* me, CParameterManager* parameterManager,
                              CErrorHandler* errorHandler) {
    if (me == nullptr || parameterManager == nullptr) {
        return;
    }
    // Both pointers are in place before the observer is registered, since a write of 111 can call
    // it from then on and it uses them.
    me->itsCErrorHandler.store(errorHandler);
    me->itsCParameterManager.store(parameterManager);
    CParameterManager_addPostWriteObserver(parameterManager, kParamGeneratorVuvudState, me,
                                           CQR77PowerBridge_callback_ParameterCatalog);
}

int CQR77PowerBridge_callback_ParameterCatalog(void* bridge, std::uint16_t index, std::uint8_t /*subindex*/,
                                               void* value, AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CQR77PowerBridge*>(bridge);
    if (me == nullptr) {
        return 0;
    }
    if (index != kParamGeneratorVuvudState || value == nullptr) {
        CErrorHandler_reportError(me->itsCErrorHandler.load(), kErrorClassWarning, kErrorSoftwareFault,
                                  kSoftwareFaultValue, ePlaceRootUnknownObserver);
        return 0;
    }
    std::uint32_t button = 0;
    std::memcpy(&button, value, sizeof button);
    CParameterManager* parameters = me->itsCParameterManager.load();
    int result = 0;
    // Off is tested before the safe-mode lock, so it goes through while locked; each other value
    // of the button takes the on path.
    if (button == kPowerButtonOff) {
        result = changeControlMode(me, 0, kSpiRfOnRequest);
    } else if ((CParameterManager_getWriteProtectFlags(parameters) & kSafeModeLockFlag) != 0) {
        me->refusedRequests.fetch_add(1);
        result = eParamWriteProtected;
        if (resultChanged(me->buttonResult, result)) {
            std::printf("CQR77PowerBridge: safe mode, RF request refused\n");
        }
        return result;
    } else {
        result = switchOn(me);
    }
    // Keeps this outcome too, so that a refusal after it counts as a change and is printed again.
    resultChanged(me->buttonResult, result);
    return result;
}

int CQR77PowerBridge_statusBit4(void* bridge) {
    auto* me = static_cast<CQR77PowerBridge*>(bridge);
    // A missing manager and a failed read both answer 1, so RF counts as off whenever it is not
    // known to be on.
    CParameterManager* parameters = me == nullptr ? nullptr : me->itsCParameterManager.load();
    if (parameters == nullptr) {
        return 1;
    }
    std::uint16_t status = 0;
    if (CParameterManager_getValueInternal(parameters, kParamSpiStatus, kParamSubindex, &status, sizeof status) != 0) {
        return 1;
    }
    return (status & kSpiStatusRfOn) != 0 ? 0 : 1;
}
