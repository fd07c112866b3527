#ifndef C_SERIAL_LINK_LAYER_H
#define C_SERIAL_LINK_LAYER_H

// The slave side of the service protocol on a serial line (RS232 or RS485).
//
// Request frame (master to slave):
//   0xAA, address (bits 0..6 the slave address 2..127, bit 7 odd parity),
//   length n (1..255), n payload bytes, CRC low, CRC high, 0x55
// The CRC is CRC-16 (0x1021, start 0xFFFF, no final xor) over start byte,
// address byte as received, length and payload. No byte stuffing.
// Response frame: 0xAA, 0x01, n, payload, CRC low, CRC high, 0x55.
// A good frame for this slave is acknowledged with 0x06 before its answer:
// the ACK goes out in one write with the answer when the request is handled
// within kSerialAckHoldMs, otherwise by itself once that time is up (the ACK
// guard thread, started with the first frame; it sleeps without a deadline
// once the line has been quiet for a second). A damaged frame is answered
// with 0x15 and the error code (SerialFrameError). On RS485 frames for
// other slaves of the bus are followed to their end and never answered.
// The answer is sent only when the application built it within 800 ms
// (timed on the framework's monotonic clock).
//
// The line runs at a fixed rate or searches the master's rate among
// 115200, 57600 and 9600 baud: bursts of stray bytes that arrive while a
// start byte is expected are classified by what a slower master's start
// byte looks like at the listening rate, and failed bursts cycle the rate.
//
// An active object: its own thread runs the whole statechart, every open,
// close and write (but the lone ACK of a slow request), and the
// application's request handler. The port's reader thread only logs
// received blocks, notes their arrival time and queues each block as one
// evServiceDataReceived, whose bytes the statechart takes in order (a
// block's payload bytes but a frame's last in one step; the
// clock read once per block; the 60 ms gaps measured by these time stamps
// with one gap timer, not a timer per state); it waits while more than
// kSerialMaxPendingBytes bytes wait in the queue, so a fast master is
// slowed down by the line instead of losing bytes.
//
// Calling order: Create; the application layer registers through the
// embedded ILinkLayer (CServiceApplicationLayer_setLinkLayer);
// setBusLogCallback; startBehavior; setSettings (again after every change
// of the interface's parameters). The port opens with the first accepted
// settings.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "framework/Framework.h"
#include "interfaces/CFrameBuffer.h"
#include "interfaces/ILinkLayer.h"

struct CAdapter;

// Bytes of the line protocol.
constexpr std::uint8_t kSerialStartByte = 0xAA;
constexpr std::uint8_t kSerialEndByte = 0x55;
constexpr std::uint8_t kSerialAck = 0x06;
constexpr std::uint8_t kSerialNak = 0x15;
constexpr std::uint8_t kSerialMasterAddress = 0x01;
// Longest response frame.
constexpr int kSerialMaxFrameSize = 261;
// Gap between two bytes of a frame after which the frame has ended, in ms.
constexpr long kSerialByteTimeoutMs = 60;
// Longest time the application may take for an answer, in ms.
constexpr std::uint64_t kSerialResponseLimitMs = 800;
// Longest time the ACK of a good frame waits to go out with its answer, in ms.
constexpr long kSerialAckHoldMs = 20;
// Time-out id of the gap timer of the waiting states.
constexpr int kSerialGapTimerId = 1;
// Received bytes that may wait in the queue before the reader waits.
constexpr int kSerialMaxPendingBytes = 4096;

// Line limits of the settings.
constexpr std::uint32_t kSerialMinBaudRate = 9600;
constexpr std::uint32_t kSerialMaxBaudRate = 115200;
constexpr std::uint8_t kSerialMinSlaveAddress = 2;
constexpr std::uint8_t kSerialMaxSlaveAddress = 127;
constexpr std::uint8_t kSerialRs232SlaveAddress = 2;

// Adapter hardware numbers of the two ports.
constexpr std::uint8_t kSerialServiceHardware = 5;
constexpr std::uint8_t kSerialCustomerHardware = 6;

// Code of a NAK (errorFlag); 1 is the start value and never sent.
enum SerialFrameError : std::int32_t {
    SERIAL_ERROR_NONE = 1,
    SERIAL_ERROR_FORMAT = 2,   // length 0, or no 0x55 after the CRC
    SERIAL_ERROR_CRC = 3,      // received CRC differs from the computed one
    SERIAL_ERROR_TIMEOUT = 4   // 60 ms without the next byte inside a frame
};

// Rate guesses of the automatic search.
enum SerialRateGuess : std::uint8_t {
    SERIAL_GUESS_57600 = 1,
    SERIAL_GUESS_9600 = 2,
    SERIAL_GUESS_NONE = 3
};

constexpr int kSerialFlexRateCount = 3;
constexpr int kSerialSettingsTextSize = 16;

// Traffic callback: (instance, interface number, bytes, count, direction
// 0 received, 1 sent).
typedef int (*SerialBusLogFunction)(void* instance, std::uint8_t interfaceNumber, const std::uint8_t* bytes,
                                    std::uint16_t count, std::int32_t direction);

// States of the statechart.
enum CSerialLinkLayerState : std::int32_t {
    CSerialLinkLayer_noState = 0,
    CSerialLinkLayer_waitForSettings,
    CSerialLinkLayer_fixWaitStart,
    CSerialLinkLayer_fixWaitAddress,
    CSerialLinkLayer_flexWaitStart,
    CSerialLinkLayer_flexWaitAddress,
    CSerialLinkLayer_flexStrayBytes,
    CSerialLinkLayer_waitLength,
    CSerialLinkLayer_receivePayload,
    CSerialLinkLayer_receiveCrc,
    CSerialLinkLayer_waitEndByte,
    CSerialLinkLayer_resynchronise,
    CSerialLinkLayer_waitLineSilence
};

struct CSerialLinkLayer {
    RiCTask task;
    RiCReactive reactive;
    ILinkLayer linkLayer;              // handed to the application layer
    std::mutex mutex;                  // requested settings against the open procedure; the callbacks
    std::uint8_t interfaceNumber;      // 0 service, 1 customer
    std::uint8_t hardwareNumber;       // 5 or 6
    const char* name;                  // "ServiceIFC" or "CustomerIFC"
    void* busLogInstance;
    SerialBusLogFunction busLogFunction;
    CServiceApplicationLayer* applicationLayer;
    ServiceRequestHandler requestHandler;
    LinkStateCallback linkStateCallback;
    std::int32_t portDescriptor;       // -1 while closed
    const char* flexRates[kSerialFlexRateCount];
    std::uint8_t rateIndex;
    std::uint16_t computedCrc;
    std::uint16_t receivedCrc;
    std::int32_t errorFlag;
    std::uint8_t remainingBytes;
    std::uint8_t crcBytesLeft;
    // requested settings (guarded by mutex) and those in use
    std::uint8_t fixedRateMode;        // 1 fixed, 0 automatic search
    char fixedRateSettings[kSerialSettingsTextSize];
    char baudRate[kSerialSettingsTextSize];
    std::int32_t requestedRs485Mode;
    std::int32_t rs485Mode;
    std::uint8_t requestedSlaveAddress;
    std::uint8_t slaveAddress;
    std::uint8_t reopenRequested;
    std::uint8_t addressedToMe;
    // automatic search
    std::uint32_t strayByteCount;
    std::uint8_t rateSwitchRequested;
    std::uint8_t previousRateIndex;
    std::uint8_t rateGuess;
    std::uint8_t guessEnabled;
    std::uint8_t searchErrorCount;
    std::uint8_t requestedMaxSlaveAddress;
    std::uint8_t maxSlaveAddress;
    CAdapter* itsCAdapter;
    CFrameBuffer requestFrame;
    CFrameBuffer responseFrame;
    std::int32_t state;                // CSerialLinkLayerState, link layer's thread only
    std::uint8_t usingSearch;          // the operating state runs the automatic search
    std::uint64_t lastByteMs;          // framework time of the last byte in a timed state
    std::uint64_t eventMs;             // framework time of the event being handled
    bool gapTimerArmed;                // the gap timer is pending (one at most)
    std::atomic<std::uint64_t> lastArrivalMs;  // framework time of the last block the reader queued
    // reader flow control
    std::mutex pendingMutex;           // the reader's wait for room
    std::condition_variable pendingDrained;
    std::atomic<int> pendingBytes;     // queued, not yet dispatched
    std::atomic<int> pendingHighWater; // most bytes ever queued at once
    std::atomic<bool> readerWaiting;   // the reader waits for room
    bool portClosing;                  // the reader must not wait (pendingMutex)
    std::atomic<unsigned long> bytesReceived;  // bytes dispatched by the statechart
    std::atomic<unsigned long> bytesLost;      // bytes the queue refused
    std::atomic<unsigned long> bytesFlushed;   // bytes dropped at a full queue while the port closed
    // ACK guard: writes a held ACK whose request runs longer than kSerialAckHoldMs
    std::mutex ackMutex;               // the held ACK and its write against the answer's write
    std::condition_variable ackWake;
    std::thread ackGuard;              // started with the first good frame
    bool ackHeld;                      // an ACK not yet written (ackMutex)
    bool ackGuardSleeping;             // the guard waits without a deadline (ackMutex)
    bool ackGuardStop;                 // (ackMutex)
    std::uint64_t ackHeldSince;        // steady-clock ms of the held ACK (ackMutex)
};

// A new link layer for interface 0 (service, port hardware 5) or 1
// (customer, hardware 6); null when memory is short.
CSerialLinkLayer* CSerialLinkLayer_Create(std::uint8_t interfaceNumber);
// Stops the thread, closes a port still open (so that its reader never
// calls a freed object) and frees the object. Null ignored.
void CSerialLinkLayer_Destroy(CSerialLinkLayer* me);

// Stores the traffic callback; 1 when either is missing (nothing stored).
int CSerialLinkLayer_setBusLogCallback(CSerialLinkLayer* me, void* instance, SerialBusLogFunction function);
// The ILinkLayer operation: stores the three; 1 when any is missing.
int CSerialLinkLayer_setApplicationCallbacks(CSerialLinkLayer* me, CServiceApplicationLayer* applicationLayer,
                                             ServiceRequestHandler requestHandler,
                                             LinkStateCallback linkStateCallback);
// The embedded table for CServiceApplicationLayer_setLinkLayer.
ILinkLayer* CSerialLinkLayer_getILinkLayer(CSerialLinkLayer* me);

// The adapter used for the port (OHardware_getAdapter when none is set
// before the start).
void CSerialLinkLayer_setItsCAdapter(CSerialLinkLayer* me, CAdapter* adapter);

// Takes the initial transition (waitForSettings) and starts the thread; 1 started.
int CSerialLinkLayer_startBehavior(CSerialLinkLayer* me);

// Requests new line settings: baud rate 9600..115200 (used in fixed mode),
// fixed-rate flag 0/1, RS485 flag 0/1, slave address 2..maxSlaveAddress
// (exactly 2 on RS232), highest slave address 2..127. 0 accepted (the port
// is reopened with them), 1 refused (nothing changed).
int CSerialLinkLayer_setSettings(CSerialLinkLayer* me, std::uint32_t baudRate, std::uint8_t fixedRateFlag,
                                 std::int32_t rs485Flag, std::uint8_t slaveAddress, std::uint8_t maxSlaveAddress);

// Receive callback of the port (reader thread): logs and queues the bytes;
// takes the buffer (0).
int CSerialLinkLayer_receiveCallback(void* instance, void* data, int count);

// Statechart operations for the framework.
int CSerialLinkLayer_dispatchEvent(void* me, std::int16_t eventId);
void CSerialLinkLayer_initialTransition(void* me);

// Test aids: bytes the statechart has taken so far; the state.
unsigned long CSerialLinkLayer_getBytesReceived(const CSerialLinkLayer* me);
std::int32_t CSerialLinkLayer_getState(const CSerialLinkLayer* me);

#endif
