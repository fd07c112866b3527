#ifndef CQR77_SPI_LINK_H
#define CQR77_SPI_LINK_H

// The SPI link to the master DSP board: an active object (own thread and
// queue) that exchanges 12-byte frames (CQR77SpiFrame.h) over hardware 11.
// Once opened with evSpiLinkStart it sends a request 10 ms after the last
// handled event, and at once on evSetControlWord, evSetNominalPI and
// evSetNominalPR. Every transfer brings a reply, which reaches
// CQR77SpiLink_receiveCallback inside the write, on the link's thread:
// - a good reply (12 bytes, right check word, reply header 0x0204) tells the
//   supervision that the board answers (evSpiAlive); anything else, an
//   all-zero reply of an absent board included, does not;
// - with the arbiter set, a reply of another length than 12 is reported
//   (place 37); a 12-byte reply that differs from the last one is stored and
//   checked on the link's thread (evSpiFrameReceived): 5118/5120 get its
//   header and check word, 5122/5121 flag a wrong check word or header
//   (places 42/43), and the 12th failed check since the start or the last
//   such alarm raises alarm place 44. A good reply's status word, actual PI
//   and actual PR go to the arbiter together (evActualValuesReceived, the
//   three words copied into the event).
// After each successful send 5117 and 5119 get the request's header and
// check word; a failed transfer reports alarm place 45.
//
// Status byte announced to the observers at the start: 1 when Init created
// the supervision, 2 when not (place 67; the link works on without it).
// States: Idle, Running. Cleanup closes the device (so that a later link
// can open it) and clears the relations (the arbiter's side too) and the
// observer list; it does not destroy the supervision (call
// CQR77SpiLink_destroySupervision for that).

#include <atomic>
#include <cstdint>

#include "adapter/core/AdapterTypes.h"
#include "framework/Framework.h"
#include "generator/CQR77ApplCallbackEntry.h"
#include "generator/CQR77SpiFrame.h"

struct CAdapter;
struct CErrorHandler;
struct CParameterManager;
struct CQR77ControlModeArbiter;
struct CQR77SpiSupervision;

enum QR77SpiLinkState : std::int32_t { eSpiLinkNone = 0, eSpiLinkIdle = 1, eSpiLinkRunning = 2 };

struct CQR77SpiLink {
    RiCTask ric_task;
    RiCReactive ric_reactive;
    std::uint8_t status;
    std::uint8_t failureCounter;
    CQR77SpiFrame lastReply;      // the last reply that differed from its predecessor
    CQR77SpiFrame requestFrame;   // the request last built
    std::uint16_t pendingControlWord;
    std::uint16_t pendingNominalPI;
    std::uint16_t pendingNominalPR;
    std::uint16_t actualStatus;
    std::uint16_t actualPI;
    std::uint16_t actualPR;
    AdapterFd fd;                 // -1 until opened
    CAdapter* itsCAdapter;
    CErrorHandler* itsCErrorHandler;
    CParameterManager* itsCParameterManager;
    CQR77SpiSupervision* itsCQR77SpiSupervision;
    CQR77ControlModeArbiter* itsCQR77ControlModeArbiter;
    RiCList callbacks;            // of CQR77SpiLinkCallbackEntry
    std::atomic<std::int32_t> rootState;
    std::atomic<std::uint32_t> requestsSent;  // successful sends since creation
};

// Allocates (zero-filled) and runs Init; null when out of memory. Init makes
// the link active, binds the statechart, fetches the error handler and the
// parameter manager and creates and starts the supervision (alarm place 67
// and status 2 when it cannot).
CQR77SpiLink* CQR77SpiLink_Create(void);
void CQR77SpiLink_Init(CQR77SpiLink* me);
void CQR77SpiLink_Cleanup(CQR77SpiLink* me);
// Cleanup, then free; null does nothing.
void CQR77SpiLink_Destroy(CQR77SpiLink* me);
// Destroys the supervision the link created (end of a test or a program).
void CQR77SpiLink_destroySupervision(CQR77SpiLink* me);
// Default transition (announces the status byte, enters Idle), then starts
// the thread. 1 started; 0 null or started before.
int CQR77SpiLink_startBehavior(CQR77SpiLink* me);

// Adds (function, context) at the head of the observer list: 0; -1 and
// warning place 39 when either is null or no entry can be made.
int CQR77SpiLink_registerCallback(CQR77SpiLink* me, void* context, QR77ApplStatusCallback function);
// Calls the observers in list order until one answers non-zero; the last answer.
int CQR77SpiLink_notifyCallbacks(CQR77SpiLink* me, std::uint8_t status);

// Sets the two-way relation (the arbiter's side too; a previous partner of
// either side loses its reference).
void CQR77SpiLink_setItsCQR77ControlModeArbiter(CQR77SpiLink* me, CQR77ControlModeArbiter* arbiter);
// One side only; for the partner's setter.
void CQR77SpiLink__setItsCQR77ControlModeArbiter(CQR77SpiLink* me, CQR77ControlModeArbiter* arbiter);
CQR77ControlModeArbiter* CQR77SpiLink_getItsCQR77ControlModeArbiter(const CQR77SpiLink* me);
CQR77SpiSupervision* CQR77SpiLink_getItsCQR77SpiSupervision(const CQR77SpiLink* me);
CAdapter* CQR77SpiLink_getItsCAdapter(const CQR77SpiLink* me);
CErrorHandler* CQR77SpiLink_getItsCErrorHandler(const CQR77SpiLink* me);
CParameterManager* CQR77SpiLink_getItsCParameterManager(const CQR77SpiLink* me);

// Receive callback of hardware 11 (buffer from frameworkAlloc): always takes
// the buffer over, frees it and answers 0.
int CQR77SpiLink_receiveCallback(void* link, void* data, int length);

// Opens hardware 11 (on evSpiLinkStart): takes the three values, fetches
// the adapter (warning place 40 without one), opens (warning place 41).
void CQR77SpiLink_open(CQR77SpiLink* me, std::uint16_t controlWord, std::uint16_t nominalPI,
                       std::uint16_t nominalPR);
// Builds and writes one request. 0 sent; -1 the transfer failed (alarm place 45).
int CQR77SpiLink_sendFrame(CQR77SpiLink* me);
// Checks the stored last reply (5118, 5120, 5121, 5122). 0 good; -1 failed.
int CQR77SpiLink_checkFrame(CQR77SpiLink* me);
// Checks the last reply, counts a failure or passes a good reply's values on.
void CQR77SpiLink_processFrame(CQR77SpiLink* me);

int CQR77SpiLink_isIn(const CQR77SpiLink* me, QR77SpiLinkState state);
// The descriptor of hardware 11; -1 before the opening or when it failed.
AdapterFd CQR77SpiLink_getFd(const CQR77SpiLink* me);

#endif
