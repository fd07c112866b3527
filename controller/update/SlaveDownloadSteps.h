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

#endif
