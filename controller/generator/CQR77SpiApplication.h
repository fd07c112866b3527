#ifndef CQR77_SPI_APPLICATION_H
#define CQR77_SPI_APPLICATION_H

// The SPI application: assembles the road to the master DSP board. A
// reactive object without a thread of its own (its statechart runs on the
// task given at creation, the framework's main task when none). Its
// default transition, in the caller's thread, creates the control-mode
// arbiter and the SPI link (which creates the supervision), registers its
// ready callbacks with both, wires them to each other, starts the link and
// then the arbiter, and logs 0x09000000. When both have announced
// themselves (evArbiterReady, evSpiLinkReady, in either order) it becomes
// Ready: its observers get status 1, 5128 becomes 1 and 0x09000001 is
// logged, always after the start's 0x09000000. A failed creation reports alarm place 48 (arbiter) or 49 (link),
// gives the observers status 2, and the application stays in Starting.
//
// States: Starting, ArbiterReady, LinkReady, Ready. Cleanup drops the
// relations and the observer list without destroying the arbiter or the
// link (CQR77SpiApplication_destroyObjects does that).

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"
#include "generator/CQR77ApplCallbackEntry.h"

struct CErrorHandler;
struct CLoggingManager;
struct CParameterManager;
struct CQR77ControlModeArbiter;
struct CQR77SafeModeHandler;
struct CQR77SpiLink;

enum QR77SpiApplicationState : std::int32_t {
    eSpiApplNone = 0,
    eSpiApplStarting = 1,
    eSpiApplArbiterReady = 2,
    eSpiApplLinkReady = 3,
    eSpiApplReady = 4
};

struct CQR77SpiApplication {
    RiCReactive ric_reactive;
    CErrorHandler* itsCErrorHandler;
    CLoggingManager* itsCLoggingManager;
    CParameterManager* itsCParameterManager;
    CQR77ControlModeArbiter* itsCQR77ControlModeArbiter;
    CQR77SpiLink* itsCQR77SpiLink;
    CQR77SafeModeHandler* itsCQR77SafeModeHandler;  // kept for the creator; not used here
    RiCList callbacks;                              // of CQR77SpiApplicationCallbackEntry
    std::atomic<std::int32_t> rootState;
    // Held while the default transition creates and starts the road, so that
    // Ready (on the application's task) follows the start's trace even when
    // the start runs in another thread.
    RiCOSMutex startLock;
};

// Allocates (zero-filled) and runs Init (statechart bound to the task, the
// main task when null; singletons fetched; the handler stored); null when
// out of memory.
CQR77SpiApplication* CQR77SpiApplication_Create(CQR77SafeModeHandler* safeModeHandler, RiCTask* task);
void CQR77SpiApplication_Init(CQR77SpiApplication* me, CQR77SafeModeHandler* safeModeHandler, RiCTask* task);
void CQR77SpiApplication_Cleanup(CQR77SpiApplication* me);
// Cleanup, then free; null does nothing.
void CQR77SpiApplication_Destroy(CQR77SpiApplication* me);
// Destroys the link (with its supervision) and the arbiter that the
// application created (end of a test or a program).
void CQR77SpiApplication_destroyObjects(CQR77SpiApplication* me);
// frameworkStartBehavior only: creates and starts the road in the caller's
// thread. 1 started; 0 null or started before.
int CQR77SpiApplication_startBehavior(CQR77SpiApplication* me);

// Adds (function, context) at the head of the observer list: 0; -1 and
// warning place 39 when either is null or no entry can be made.
int CQR77SpiApplication_registerCallback(CQR77SpiApplication* me, void* context, QR77ApplStatusCallback function);
// Calls the observers in list order until one answers non-zero.
int CQR77SpiApplication_notifyCallbacks(CQR77SpiApplication* me, std::uint8_t status);
// The ready callbacks registered with the arbiter and the link: each queues
// evArbiterReady or evSpiLinkReady to the application (whatever the status)
// and answers the send's result.
int CQR77SpiApplication_arbiterReadyCallback(void* application, std::uint8_t status);
int CQR77SpiApplication_linkReadyCallback(void* application, std::uint8_t status);
// Run by the default transition: creates, wires and starts the arbiter and the link.
void CQR77SpiApplication_createObjects(CQR77SpiApplication* me);

int CQR77SpiApplication_isIn(const CQR77SpiApplication* me, QR77SpiApplicationState state);
CQR77ControlModeArbiter* CQR77SpiApplication_getItsCQR77ControlModeArbiter(const CQR77SpiApplication* me);
CQR77SpiLink* CQR77SpiApplication_getItsCQR77SpiLink(const CQR77SpiApplication* me);
CQR77SafeModeHandler* CQR77SpiApplication_getItsCQR77SafeModeHandler(const CQR77SpiApplication* me);

// Test aid: the operations that create the arbiter and the link (null
// restores CQR77ControlModeArbiter_Create and CQR77SpiLink_Create), so a
// test can make either creation fail.
typedef CQR77ControlModeArbiter* (*QR77ArbiterCreator)(void);
typedef CQR77SpiLink* (*QR77SpiLinkCreator)(void);
void CQR77SpiApplication_setCreators(QR77ArbiterCreator arbiterCreator, QR77SpiLinkCreator linkCreator);

#endif
