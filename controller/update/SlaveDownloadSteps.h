#ifndef SLAVE_DOWNLOAD_STEPS_H
#define SLAVE_DOWNLOAD_STEPS_H

// The steps that the Intel-HEX and the binary updater share: program
// control writes, waiting for a sub-component's boot loader or program, the
// boot-loader flag in parameter 38 and the error reports. Every SDO
// transfer carries its own time-out; the node's SDO client, shared with the
// network manager, keeps its own.

#include <cstdint>

struct CErrorHandler;
struct CSdoClient;
struct CUpdateProgress;

// The SDO time-out of a step: the definition's value, or the client's own
// when the definition gave none (0).
std::uint16_t slaveStepTimeout(CSdoClient* client, std::uint32_t definitionTimeout);

// Writes an UNSIGNED8 or UNSIGNED32 object with the time-out. Result code of the client.
int slaveWriteU8(CSdoClient* client, std::uint16_t timeout, std::uint16_t index, std::uint8_t subIndex,
                 std::uint8_t value);
int slaveWriteU32(CSdoClient* client, std::uint16_t timeout, std::uint16_t index, std::uint8_t subIndex,
                  std::uint32_t value);
// Writes size bytes of program data to 0x1F50 sub subIndex, block transfer allowed.
int slaveWriteProgramData(CSdoClient* client, std::uint16_t timeout, std::uint8_t subIndex, const void* data,
                          std::uint8_t size);

// Up to 20 reads of 0x5F60 sub subIndex: true at the first read with bit
// 31 set (bootLoader) or clear (!bootLoader); failed reads use an attempt.
bool slaveWaitForState(CSdoClient* client, std::uint8_t subIndex, bool bootLoader);

// Parameter 38 of the component.
void slavePublishBootLoader(std::uint8_t componentNumber, std::uint8_t active);
// Reports an update error (class information) with the component as source.
void slaveReport(CErrorHandler* errors, std::uint32_t number, std::uint32_t value, std::uint8_t componentNumber);
// Queues evProgressValue (type, value) to the tracker; nothing without one.
void slaveProgress(CUpdateProgress* progress, std::int32_t type, std::int32_t value);

// --- the download of one sub-component, over a reader of its file ---------------------------

// The sub-component being downloaded and what reports on it.
struct SlaveDownloadTarget {
    CSdoClient* client;               // null: the steps fail
    CErrorHandler* errors;
    CUpdateProgress* progress;
    std::uint8_t subIndex;
    std::uint8_t componentNumber;
    std::uint32_t timeoutForErase;    // ms (0: the client's own)
    std::uint32_t timeoutForTransfer; // ms, program data and the start command (0: the client's own)
};

// One piece of the file as the reader gives it.
struct SlavePiece {
    const void* data;
    int length;                       // -1: unreadable
    bool send;                        // false: nothing to send (a blank line)
    std::int32_t readBytes;           // bytes of the file the piece took, for the tracker
};

// The file in pieces: the Intel-HEX file line by line, the binary file block by block.
struct SlavePieceReader {
    void* context;
    SlavePiece (*read)(void* context, bool first);
    bool (*isAtEnd)(void* context);
};

// After the stop command: waits for the boot loader (parameter 38 then 1;
// else 0 and 61106 reported) and erases with the erase time-out. 0 done, 1 failed.
int slaveEraseInBootLoader(const SlaveDownloadTarget& target);
// Sends every piece to 0x1F50 with the transfer time-out and counts its
// bytes into the tracker; an unreadable piece reports 61113 (value 1).
// Null pieces or client: not ready. 0 done, 1 failed (61108 reported).
int slaveTransferPieces(const SlaveDownloadTarget& target, const SlavePieceReader* pieces);
// The start command, one updated component for the tracker, and the wait
// for the program: parameter 38 becomes 0; else 1 and 61109 reported. 0 done, 1 failed.
int slaveStartProgram(const SlaveDownloadTarget& target);

#endif
