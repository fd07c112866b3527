#ifndef CAN_DRIVER_H
#define CAN_DRIVER_H

// CAN data link of the CANopen stack: binds each CAN line to a CAN
// interface ("can0" by default), receives frames in a task per line
// (DLL_RxTask), turns error frames into the line's status bits, queues
// received frames of registered COB-IDs in the line's receive ring and
// wakes the stack for each, sends frames, sets the bit rate and starts,
// stops and resets the controller.
//
// Two backends sit under the socket and interface calls, chosen by the
// environment variable KM09_CAN_BACKEND when the lines are initialised:
// "socketcan" uses a raw CAN socket and libsocketcan; anything else (the
// default) the user-space CAN line of the simulated board. Everything
// above the backend (receive task, ring, filter, status bits) is shared.
//
// The stack reaches the driver through the per-line operations of
// DLLInterface.h; the data below are shared with them.

#include <linux/can.h>
#include <net/if.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "canopen/CRTRuntime.h"

// Line status bits.
constexpr std::uint8_t CAN_STATUS_RX_OVERFLOW = 0x02;   // controller receive overflow
constexpr std::uint8_t CAN_STATUS_BUS_OFF = 0x04;
constexpr std::uint8_t CAN_STATUS_WARNING = 0x08;       // error warning or error passive
constexpr std::uint8_t CAN_STATUS_ACTIVE = 0x10;        // back to error active
constexpr std::uint8_t CAN_STATUS_RING_FULL = 0x40;     // a received frame was lost

// Length byte of a frame inside the stack: bits 0-3 data length, bit 4 remote.
constexpr std::uint8_t CAN_LENGTH_MASK = 0x0F;
constexpr std::uint8_t CAN_LENGTH_REMOTE = 0x10;

constexpr std::uint16_t DLL_RING_SIZE = 150;
constexpr std::uint16_t DLL_COB_ID_COUNT = 2048;
constexpr std::uint8_t DLL_REPLY_BUFFERS = 4;
constexpr std::uint8_t DLL_NO_REPLY_BUFFER = 255;

// Results of the driver operations.
constexpr std::uint8_t CAN_OK = 0;
constexpr std::uint8_t CAN_FAILED = 1;
constexpr std::uint8_t CAN_REJECTED = 2;
constexpr std::uint8_t CAN_BUS_OFF = 4;
constexpr std::uint8_t CAN_NOT_FINISHED = 255;

// A classic CAN frame as SocketCAN passes it (16 bytes).
struct CAN_Frame {
    std::uint32_t id;      // bits 0-28 identifier, 29 error, 30 remote, 31 extended
    std::uint8_t dlc;
    std::uint8_t pad[3];
    std::uint8_t data[8];
};
static_assert(sizeof(CAN_Frame) == sizeof(struct can_frame), "frame record as SocketCAN's");

// The SocketCAN binding of a line.
struct CAN_LineRecord {
    char* name;                  // the line's interface name slot (at most 5 characters)
    struct sockaddr_can address; // family CAN and the interface index
    std::atomic<int> socketDescriptor;  // -1 while no socket is open
    struct ifreq request;        // interface name and index lookup
};

// One entry of the receive ring.
struct DLL_RxEntry {
    std::uint16_t cobId;
    std::uint8_t length;   // bits 0-3 data length (0..8), bit 4 remote
    std::uint8_t data[8];
};

// A reply buffer of a remote-requestable COB-ID.
struct DLL_ReplyBuffer {
    std::uint8_t length;
    std::uint8_t data[8];
};

// Per-line data of the driver and of the CAN interface operations.
struct DLL_LineData {
    CAN_LineRecord* record;      // set by DLL_SetCanInterface
    CRT_Task* rxTask;            // null until DLL_StartRxTask made it
    std::mutex rxLock;           // guards the ring and the socket change
    std::mutex statusLock;       // guards status and warningState
    std::uint8_t lineNumber;
    std::int32_t resetStep;
    std::uint8_t firstReset;
    DLL_RxEntry ring[DLL_RING_SIZE];
    std::uint8_t ringFree;       // DLL_RING_SIZE when empty
    std::uint8_t ringRead;
    std::uint8_t ringWrite;
    std::atomic<std::uint8_t> filter[DLL_COB_ID_COUNT / 8];  // bit (n >> 8) of byte n & 0xFF
    std::uint8_t status;         // pending status bits
    std::uint8_t warningState;   // 1 after a reported warning, 0 after a reported return to active
    std::atomic<std::uint8_t> busActivity;
    std::uint8_t replyAllocation; // bit n: reply buffer n in use
    std::uint16_t handlerCode[DLL_COB_ID_COUNT];
    std::uint8_t replyBuffer[DLL_COB_ID_COUNT];
    DLL_ReplyBuffer reply[DLL_REPLY_BUFFERS];
    int wakePipe[2];             // makes the receive task look at a new socket
};

extern DLL_LineData DLL_Lines[CRT_LINE_COUNT];
extern CAN_LineRecord CAN_LineRecords[CRT_LINE_COUNT];
extern char CAN_LineNames[CRT_LINE_COUNT][6];

// Bit-rate table, indexed by the bit-rate index 0..8.
struct CAN_BitRateRow {
    std::uint32_t bitRate;
    std::uint8_t usable;
};
constexpr std::uint8_t CAN_BIT_RATE_ROWS = 9;
extern const CAN_BitRateRow CAN_BitRateTable[CAN_BIT_RATE_ROWS];

// true when the COB-ID's bit of the receive filter is set.
inline bool DLL_IsRegistered(std::uint8_t line, std::uint16_t cobId) {
    return (DLL_Lines[line].filter[cobId & 0xFF].load(std::memory_order_relaxed) >> ((cobId >> 8) & 7) & 1) != 0;
}

// For every line: no receive task, the name slot ("can0", "can1"), the line
// record handed to the driver; picks the backend. Locks and wake-up pipes
// are made once. A receive task that already runs is kept. Result 0.
std::uint8_t DLL_InitLines(void);

// Registers the receive indication, called with the line number for every
// queued frame (with the receive lock held).
void DLL_SetRxCallback(void (*indication)(std::uint8_t line));

// Opens the line's socket on its interface, closing the previous one under
// the receive lock, then starts the receive task. 0 done; 1 the socket, the
// interface lookup or the bind failed (the system error was printed with
// the prefix "socket", "SIOCGIFINDEX" or "bind").
std::uint8_t DLL_OpenSocket(std::uint8_t line);

// Closes the line's socket, if any, under the receive lock.
void CAN_CloseSocket(std::uint8_t line);

// Creates the line's receive task once (needs a receive indication). 0 the
// task could not be made, else 1.
std::uint8_t DLL_StartRxTask(std::uint8_t line);

// Ends the receive task of each line that has one (also one waiting for a
// lost line to return), waits until it has left its loop, frees its record
// and closes the line's socket; the line's next DLL_OpenSocket starts a task
// again. For test fixtures that make the lines anew for each case: the
// firmware's receive tasks live as long as the process.
void DLL_CleanupLines(void);

// Entries of the receive tasks of line 0 and line 1.
void DLL_RxTaskEntry(void);
void DLL_RxTask1Entry(void);

// Take / release the line's receive lock.
void DLL_LockRx(std::uint8_t line);
void DLL_UnlockRx(std::uint8_t line);

// Prints that it is not implemented.
void DLL_UsrCanIntDeInstall(void);

// The receive loop of a line; returns only when DLL_CleanupLines ends the
// line's task.
void CAN_RxLoop(std::uint8_t line);

// Handles one received frame as the receive loop does (error frame to
// status bits; registered data or remote frame into the ring, then the
// receive indication). Takes the receive lock.
void CAN_HandleFrame(std::uint8_t line, const CAN_Frame* frame);

// Sends a frame: COB-ID (0..2047), length byte (bits 0-3 data length, at
// most 8 bytes are sent; bit 4 remote), data (may be null: zeros). 0 handed
// to the socket; 4 refused because the line is bus-off; 1 COB-ID above 2047.
std::uint8_t CAN_Send(std::uint8_t line, std::uint16_t cobId, std::uint8_t length, const std::uint8_t* data,
                      std::uint8_t kind);

// CAN_Send of a remote frame of that data length, without data.
std::uint8_t CAN_SendRemote(std::uint8_t line, std::uint16_t cobId, std::uint8_t length, std::uint8_t kind);

// Stops the interface, sets the bit rate of the table row, starts it and
// opens the socket. 0 done; 1 an interface call or the socket failed; 2 the
// index is not usable (nothing touched).
std::uint8_t CAN_SetBitRate(std::uint8_t line, std::uint8_t bitRateIndex);

// Starts the interface: 0, or 1 when that failed.
std::uint8_t CAN_Start(std::uint8_t line);

// Stops, then starts the interface: 0, or 1 when either failed.
std::uint8_t CAN_Restart(std::uint8_t line);

// One step of the stepwise controller reset (quick: 1 only empties the
// ring). 0 done; 255 call again; 1 no line record.
std::uint8_t CAN_ResetController(std::uint8_t lineNumber, CAN_LineRecord* record, std::uint8_t quick);

// Empty hooks of the reset and the status read.
std::uint8_t CAN_ResetHook(std::uint8_t line);
std::uint8_t CAN_StatusHook(std::uint8_t line);

#endif
