#ifndef CQR77_POWER_BRIDGE_H
#define CQR77_POWER_BRIDGE_H

// The power bridge: turns the PC's power button (parameter 111) into the RF
// request of the generator and gives the service status byte its power
// flag. The application root creates it before the interfaces start.
//
// - Post-write observer on 111 (runs in the writer's thread, under 111's
//   lock): 1 closes the interlock (5102 |= 0x0100) and then requests RF on
//   (5102 |= 0x0004); 0 clears the RF request (5102 &= ~0x0004). Both are
//   written at level 7 under the control-word lock (QR77ControlModeLock.h),
//   so that they meet no other read-modify-write of 5102 halfway. The
//   control-mode arbiter and the safe-mode handler keep their authority:
//   while the safe-mode lock (write-protect flag 0x02) is set, a 1 requests
//   nothing, prints "CQR77PowerBridge: safe mode, RF request refused" (when
//   the last press was not refused as well) and answers 17 (write
//   protected), which the writer gets as the result.
// - Status-bit-4 hook of the access-code calculator: 0 (bit set) while RF is
//   on, 5105 bit 2, read at the internal level.
// Called for any other index the observer reports warning 61501 place 33.

#include <atomic>
#include <cstdint>

#include "model/ParameterTypes.h"

struct CParameterManager;
struct CErrorHandler;
struct CAccessCodeCalculator;

struct CQR77PowerBridge {
    std::atomic<CParameterManager*> itsCParameterManager;
    std::atomic<CErrorHandler*> itsCErrorHandler;
    std::atomic<unsigned long> refusedRequests;  // RF requests refused in safe mode
    // Result of the last write of the power button (0 done): the refusal's
    // line is printed once per change of it, not for every repeated request.
    std::atomic<std::int32_t> buttonResult;
};

// Allocates (zero-filled); null when out of memory.
CQR77PowerBridge* CQR77PowerBridge_Create(void);
// Frees; null does nothing. Only once nothing can call its observer or hook.
void CQR77PowerBridge_Destroy(CQR77PowerBridge* me);
// Registers the status-bit-4 hook; 0 done, 1 refused (registration closed,
// or the slot taken), 1 also for a null bridge or calculator.
int CQR77PowerBridge_registerStatusHook(CQR77PowerBridge* me, CAccessCodeCalculator* calculator);
// Keeps the parameter manager and error handler and registers the observer
// on 111 with the manager.
void CQR77PowerBridge_connect(CQR77PowerBridge* me, CParameterManager* parameterManager, CErrorHandler* errorHandler);
// The post-write observer of 111 (context: the bridge). 0, or the result of
// the refused or failed write of 5102.
int CQR77PowerBridge_callback_ParameterCatalog(void* bridge, std::uint16_t index, std::uint8_t subindex, void* value,
                                               AccessLevel level, std::uint8_t interfaceId);
// The status-bit-4 hook (context: the bridge): 0 while 5105 bit 2 is set, else 1.
int CQR77PowerBridge_statusBit4(void* bridge);

#endif
