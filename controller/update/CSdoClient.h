#ifndef C_SDO_CLIENT_H
#define C_SDO_CLIENT_H

// The blocking SDO client of one CANopen node on one CAN line: the
// controller's own object dictionary (the master node) or a slave's. Every
// transfer goes to the CANopen front of the line under the front's SDO
// access lock, which the parameters' remote transfers take too, so all
// clients of a line (also several of one node) transfer one at a time and
// the segments of two transfers never mix on a node's channel; the client
// waits up to 4 x timeout ms for the confirmation and answers one result
// code. The wait for the line comes before the client's transfer lock. A plain record without a task or lock of its own: its transfers run
// in the caller's thread.
//
// Data pass through unchanged: numeric values are in the controller's byte
// order (big-endian), as the front delivers and expects them.

#include <cstdint>
#include <mutex>

#include "base/HistoryEventCodes.h"

struct CCANopenFront;
struct CLoggingManager;

// Result codes besides the front's (0 done, 2 not started, 3 line not
// running, 10 no confirmation within the wait, 11 failed, 12 SDO time-out,
// 13 aborted by the node, 14 no free slot, 15 bad slot, 21 no request).
constexpr int kSdoClientDone = 0;
constexpr int kSdoClientNoConfirmation = 10;
constexpr int kSdoClientAborted = 13;
constexpr int kSdoClientNoLine = 22;  // the line is missing, failed or did not come up

// Abort code of an object that does not exist.
constexpr std::uint32_t kSdoAbortNoObject = 0x06020000;

// Trace codes of the event history (component 4, base/HistoryEventCatalog.def).
constexpr std::uint32_t kSdoTraceLineWait = kTraceLineWait;      // the line is not running yet
constexpr std::uint32_t kSdoTraceLineFailed = kTraceLineFailed;  // the line failed (or never came up)
constexpr std::uint32_t kSdoTraceLineUp = kTraceLineUp;          // the line came up after a wait

constexpr std::uint8_t kSdoClientUnset = 255;
constexpr std::uint16_t kSdoClientDefaultTimeout = 100;
// Longest SDO time-out the stack's time base holds, ms.
constexpr int kSdoClientLongestTimeout = 0x7FFF;
// Longest wait for a line that is neither running nor failed.
constexpr int kSdoClientLineWaitMs = 5000;

struct CSdoClient {
    std::uint8_t line;                  // 1 or 2; 255 until initialised
    std::uint32_t abortCode;            // of the last finished transfer, 0 without abort
    std::int32_t lastResult;            // result of the last transfer
    std::uint8_t nodeId;                // 1..127; 255 until initialised
    std::uint16_t timeout;              // SDO time-out of every request, ms
    CCANopenFront* itsCCANopenFront;    // the line's front, refreshed by every transfer; not owned
    CLoggingManager* itsCLoggingManager;  // receives the trace codes; not owned
    // One transfer of this client at a time: the network manager's task and
    // the error handler's reset step share a node's client, and each transfer
    // sets the fields above.
    std::mutex transferLock;
};

// A new client of (line, nodeId) with time-out 100 (or the one of
// CSdoClient_setDefaultTimeout) and the logging manager
// singleton; null when out of memory.
CSdoClient* CSdoClient_Create(std::uint8_t line, std::uint8_t nodeId);
void CSdoClient_Init(CSdoClient* me, std::uint8_t line, std::uint8_t nodeId);
void CSdoClient_Cleanup(CSdoClient* me);
// Forgets the front and the logging manager without touching them.
void CSdoClient_cleanUpRelations(CSdoClient* me);
// Cleanup, then frees. Null does nothing.
void CSdoClient_Destroy(CSdoClient* me);

// Uploads object (index, subIndex) into buffer (bufferSize bytes of room).
// The stack stores the number of bytes received in *sizeInOut, which DOMAIN
// readers preset with the length they ask for. blockTransfer 1 allows a
// block transfer for data types above 8. Result code (above).
int CSdoClient_read(CSdoClient* me, std::uint16_t index, std::uint8_t subIndex, std::uint32_t dataType,
                    std::uint8_t blockTransfer, std::uint8_t* sizeInOut, void* buffer, std::uint8_t bufferSize);
// Downloads size bytes from data to object (index, subIndex). Result code.
int CSdoClient_write(CSdoClient* me, std::uint16_t index, std::uint8_t subIndex, std::uint32_t dataType,
                     std::uint8_t blockTransfer, std::uint8_t size, const void* data);

// The same with the SDO time-out of this one transfer (ms) in place of the
// client's own, which stays as it is: for a user that needs a longer
// time-out while other users share the client.
int CSdoClient_readWithTimeout(CSdoClient* me, std::uint16_t timeout, std::uint16_t index, std::uint8_t subIndex,
                               std::uint32_t dataType, std::uint8_t blockTransfer, std::uint8_t* sizeInOut,
                               void* buffer, std::uint8_t bufferSize);
int CSdoClient_writeWithTimeout(CSdoClient* me, std::uint16_t timeout, std::uint16_t index, std::uint8_t subIndex,
                                std::uint32_t dataType, std::uint8_t blockTransfer, std::uint8_t size,
                                const void* data);

std::uint32_t CSdoClient_getAbortCode(const CSdoClient* me);
std::int32_t CSdoClient_getLastResult(const CSdoClient* me);
std::uint16_t CSdoClient_getTimeout(const CSdoClient* me);
void CSdoClient_setTimeout(CSdoClient* me, std::uint16_t timeout);
std::uint8_t CSdoClient_getLine(const CSdoClient* me);
std::uint8_t CSdoClient_getNodeId(const CSdoClient* me);

CCANopenFront* CSdoClient_getItsCCANopenFront(const CSdoClient* me);
void CSdoClient_setItsCCANopenFront(CSdoClient* me, CCANopenFront* front);
CLoggingManager* CSdoClient_getItsCLoggingManager(const CSdoClient* me);
void CSdoClient_setItsCLoggingManager(CSdoClient* me, CLoggingManager* manager);

// The front of the client's line once it runs; null when there is none,
// when it reports failed or when it is not running within the line wait
// (kSdoClientLineWaitMs). Logs 0x40000 when it has to wait, then 0x40001 on
// giving up or 0x40002 when the line came up.
CCANopenFront* CSdoClient_waitForLine(CSdoClient* me);

// Test aid: the longest line wait in ms for every client (0 or less: the
// default kSdoClientLineWaitMs).
void CSdoClient_setLineWaitLimit(int ms);

// Test aid: the SDO time-out in ms that clients created from now on start
// with, also those that the network manager makes on a reload (0 or less,
// or above kSdoClientLongestTimeout: the default kSdoClientDefaultTimeout).
void CSdoClient_setDefaultTimeout(int ms);

#endif
