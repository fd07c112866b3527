#ifndef C_CANOPEN_NETWORK_SCAN_H
#define C_CANOPEN_NETWORK_SCAN_H

// Read-back of a node's configuration from its object dictionary, for the
// network scan (CCANopenNetworkManager_scanNetwork). Each answers 0, -1 when
// the node's SDO client cannot be created, or the negative code of the
// object access that failed; on a failure the fields it fills are cleared.
// An object the node does not have (abort 0x06020000) counts as absent.

#include <cstdint>

struct CCANopenMasterNode;
struct CCANopenSlaveNode;

// PDO slots read per direction: 1..3 are raised to 4, more than 512 lowered to 512.
constexpr std::uint16_t kCANopenPdoMinimumSlots = 4;
constexpr std::uint16_t kCANopenPdoMaximumSlots = 512;
// The number of PDO slots of one direction the read-back reads for a limit.
std::uint16_t CCANopenSlaveNode_pdoSlotsToRead(std::uint16_t limit);
// CCANopenNetworkManager_verifyNetwork without master.
constexpr int kVerifyNoMaster = -99;

// Identity, start-up value, heartbeat and SYNC period of the controller's
// own dictionary; both PDO lists emptied. -10 0x1000, -20 0x5000 (an abort
// leaves 0), -30..-60 0x1018, -70/-71 0x1F80 (absent: 1), -80 0x1017, -90 0x1006.
int CCANopenMasterNode_readConfiguration(CCANopenMasterNode* master);
// Identity of the slave (0x5000 only when 0x1000 reads 0); NMT settings and
// PDO lists cleared. -10, -20, -30..-60.
int CCANopenSlaveNode_readIdentity(CCANopenSlaveNode* slave);
// Keep-alive from 0x1F80, heartbeat 0x1017, 0x1010/0x1011 entries, 0x1020
// (2 or absent), block transfer from a block read of 0x1008.
int CCANopenSlaveNode_readNmtConfiguration(CCANopenSlaveNode* slave);
// The slave's receive PDOs 0x1400.. and transmit PDOs 0x1800.. with their
// mappings, up to the given numbers of slots (0: none of that direction).
int CCANopenSlaveNode_readPdoConfiguration(CCANopenSlaveNode* slave, std::uint16_t maxReceivePdos,
                                           std::uint16_t maxTransmitPdos);

#endif
