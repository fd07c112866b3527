#ifndef CANOPEN_NODE_ACCESS_H
#define CANOPEN_NODE_ACCESS_H

// Typed object access of the node records through their SDO client: values
// in host order here, in the controller's byte order on the line; no block
// transfer. Each answers the client's result code (0 done).

#include <cstdint>
#include <vector>

struct CSdoClient;
struct CCANopenPdo;

// CANopen data-type codes used by the node records.
constexpr std::uint32_t kCANopenTypeUnsigned8 = 5;
constexpr std::uint32_t kCANopenTypeUnsigned16 = 6;
constexpr std::uint32_t kCANopenTypeUnsigned32 = 7;

int CANopenNode_readU8(CSdoClient* client, std::uint16_t index, std::uint8_t subIndex, std::uint8_t* value);
int CANopenNode_readU16(CSdoClient* client, std::uint16_t index, std::uint8_t subIndex, std::uint16_t* value);
int CANopenNode_readU32(CSdoClient* client, std::uint16_t index, std::uint8_t subIndex, std::uint32_t* value);
int CANopenNode_writeU8(CSdoClient* client, std::uint16_t index, std::uint8_t subIndex, std::uint8_t value);
int CANopenNode_writeU16(CSdoClient* client, std::uint16_t index, std::uint8_t subIndex, std::uint16_t value);
int CANopenNode_writeU32(CSdoClient* client, std::uint16_t index, std::uint8_t subIndex, std::uint32_t value);

// Writes one PDO's configuration: invalidate, the mapping when withMapping
// (count 0, entries 1..count, count), the event timer of a transmit PDO
// whose highest sub-index is 5, the transmission type, the COB-ID. 0, or -1
// at the first failure.
int CANopenNode_configurePdo(CSdoClient* client, const CCANopenPdo* pdo, int receive, int withMapping);

// Destroys every PDO of a list and empties it.
void CANopenNode_destroyPdos(std::vector<CCANopenPdo*>& list);
// Removes the PDO from the list (the caller gets it back): 0, or -1 when it
// is not in the list.
int CANopenNode_removePdo(std::vector<CCANopenPdo*>& list, CCANopenPdo* pdo);
// The i-th PDO of the list, null out of range.
CCANopenPdo* CANopenNode_pdoAt(const std::vector<CCANopenPdo*>& list, int i);

#endif
