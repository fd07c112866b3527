#ifndef CQR77_CONTROL_MODE_ARBITER_H
#define CQR77_CONTROL_MODE_ARBITER_H

// The control-mode arbiter: an active object (own thread and queue, one
// state, Ready) between the generator's control parameters and the SPI
// link. It merges 5102 AND 0x0B07, 5143 AND 0x0018 and 5144 AND 0x0400 into
// one control word (the masks do not overlap: each source owns its bits),
// writes it to 5180 and hands it to the link (evSetControlWord); 5100 and
// 5101 go to the link as nominal values (evSetNominalPI/PR). Its post-write
// observer of these five parameters only queues an event; the parameter is
// read again (level 9) when the event is handled.
//
// From each good reply (evActualValuesReceived) it writes, in this order:
// 5103 and 5104 when the actual value differs from the value last written,
// 5181 always, 5105 (status AND 0x0B07), 5146 (AND 0x0018), 5147 (AND
// 0x0400) and 5145 (AND 0x0020) when they differ from the value last
// written. A value counts as written only once its write succeeded, so a
// refused write is tried again with the next reply; the first failed write
// is reported and ends the handling of that reply. The board's alarm (status
// bit 0) raises alarm place 63 when it comes and withdraws it when it goes.
//
// Status byte announced at the start: 1 when Init read 5102, 5143, 5144,
// 5100 and 5101; 2 when a read failed (the rest are skipped; the control
// word is merged only from the first three reads).
//
// The control word and the nominal values are written only on the
// arbiter's thread; the link reads them (16-bit atomic loads) through the
// references of its events.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"
#include "generator/CQR77ApplCallbackEntry.h"
#include "model/ParameterTypes.h"

struct CErrorHandler;
struct CParameterManager;
struct CQR77SpiLink;

enum QR77ArbiterState : std::int32_t { eArbiterNone = 0, eArbiterReady = 1 };

struct CQR77ControlModeArbiter {
    RiCTask ric_task;
    RiCReactive ric_reactive;
    std::uint8_t status;
    std::uint16_t controlWord;     // read by the link's thread: atomic loads and stores
    std::uint16_t controlModeBits;
    std::uint16_t loggingCmdBits;
    std::uint16_t syncBits;
    std::uint16_t nominalPI;       // read by the link's thread: atomic loads and stores
    std::uint16_t nominalPR;
    std::uint16_t lastActualPI;    // values last written to 5103, 5104
    std::uint16_t lastActualPR;
    std::uint16_t statusTotal;     // the last status word received
    std::uint16_t lastStatusBits;  // values last written to 5105, 5146, 5145, 5147
    std::uint16_t lastLoggingCmdCnf;
    std::uint16_t lastLoggingTriggered;
    std::uint16_t lastSyncCnf;
    std::uint8_t boardAlarm;       // 1 while alarm place 63 is reported
    CErrorHandler* itsCErrorHandler;
    CParameterManager* itsCParameterManager;
    CQR77SpiLink* itsCQR77SpiLink;
    RiCList callbacks;             // of CQR77ControlModeArbiterCallbackEntry
    std::atomic<std::int32_t> rootState;
};

// Allocates (zero-filled) and runs Init (the initial reads at level 7);
// null when out of memory.
CQR77ControlModeArbiter* CQR77ControlModeArbiter_Create(void);
void CQR77ControlModeArbiter_Init(CQR77ControlModeArbiter* me);
// Removes its observers of the five parameters (waiting for a writer that is
// inside one), then stops the thread and drops the relations. The parameter
// manager must still exist.
void CQR77ControlModeArbiter_Cleanup(CQR77ControlModeArbiter* me);
// Cleanup, then free; null does nothing.
void CQR77ControlModeArbiter_Destroy(CQR77ControlModeArbiter* me);
// Takes its post-write observers back from the five parameters, waiting for
// a writer that is inside one; from then on writes queue nothing to it.
// Again or before the start: nothing.
void CQR77ControlModeArbiter_unregisterObservers(CQR77ControlModeArbiter* me);
// Default transition (observers of 5100, 5101, 5102, 5143, 5144; status
// announced; Ready; evSpiLinkStart to the link when set), then the thread.
// 1 started; 0 null or started before.
int CQR77ControlModeArbiter_startBehavior(CQR77ControlModeArbiter* me);

// Adds (function, context) at the head of the observer list: 0; -1 and
// warning place 39 when either is null or no entry can be made.
int CQR77ControlModeArbiter_registerCallback(CQR77ControlModeArbiter* me, void* context,
                                             QR77ApplStatusCallback function);
int CQR77ControlModeArbiter_notifyCallbacks(CQR77ControlModeArbiter* me, std::uint8_t status);

// Sets the two-way relation (see CQR77SpiLink_setItsCQR77ControlModeArbiter).
void CQR77ControlModeArbiter_setItsCQR77SpiLink(CQR77ControlModeArbiter* me, CQR77SpiLink* link);
// One side only; for the partner's setter.
void CQR77ControlModeArbiter__setItsCQR77SpiLink(CQR77ControlModeArbiter* me, CQR77SpiLink* link);
CQR77SpiLink* CQR77ControlModeArbiter_getItsCQR77SpiLink(const CQR77ControlModeArbiter* me);
CErrorHandler* CQR77ControlModeArbiter_getItsCErrorHandler(const CQR77ControlModeArbiter* me);
CParameterManager* CQR77ControlModeArbiter_getItsCParameterManager(const CQR77ControlModeArbiter* me);

// The post-write observer of 5100, 5101, 5102, 5143 and 5144: queues the
// matching event; warning place 29 for any other index. Always 0.
int CQR77ControlModeArbiter_callback_ParameterCatalog(void* arbiter, std::uint16_t index, std::uint8_t subindex,
                                                      void* value, AccessLevel level, std::uint8_t interfaceId);
// Sends evSpiLinkStart with references to the control word and nominal values.
void CQR77ControlModeArbiter_startSpiLink(CQR77ControlModeArbiter* me);
// Spreads one good reply over the parameters (see above).
void CQR77ControlModeArbiter_updateActualValues(CQR77ControlModeArbiter* me, std::uint16_t status,
                                                std::uint16_t actualPI, std::uint16_t actualPR);
// 1 once the statechart started (Ready).
int CQR77ControlModeArbiter_isReady(const CQR77ControlModeArbiter* me);
// The merged control word.
std::uint16_t CQR77ControlModeArbiter_getControlWord(const CQR77ControlModeArbiter* me);

#endif
