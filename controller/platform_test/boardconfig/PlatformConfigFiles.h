#ifndef PLATFORM_CONFIG_FILES_H
#define PLATFORM_CONFIG_FILES_H

// The board files of ctrl_platform, written from the mapping rows of its
// dictionary (PlatformParameterDictionary.h), so that the slave assignment
// lists, the simulated slaves and the dictionary cannot disagree.
//
// The rows bound to the controller's own node of a line (node 1 on "can0",
// node 7 on "can1") address the controller's own process image; one
// simulated slave per line (node 2 on "can0", node 10 on "can1") exchanges
// those values with it by PDO:
//
// - a row of remote mode 1 (a value the line receives, objects 0xA4C0 and
//   0xA580) is mapped by a receive PDO of the master; the slave sends it in
//   a transmit PDO of the same COB-ID from its object 0x8000 below the
//   master's (0x24C0, 0x2580), same sub-index and size;
// - a row of remote mode 0 (a value the controller writes, objects 0xA040
//   and 0xA100) is mapped by a transmit PDO of the master; the slave
//   receives it in a receive PDO into its object 0x8000 below (0x2040,
//   0x2100);
// - a row bound to another node names a slave object, which that node's
//   objects file carries with the row's default (node 2, 0x5000).
//
// PDOs hold up to 64 bits of values in the order of (object, sub-index),
// transmission type 255. COB-IDs: the n-th PDO (0-based) of a direction
// takes the predefined COB-ID of the slave (0x180/0x280/0x380/0x480 + node
// for the slave's transmit PDOs, 0x200/0x300/0x400/0x500 + node for its
// receive PDOs) for n < 4, and from n = 4 on the same bases + 0x40 + n/4 - 1,
// ids that no node of these lines (all below 0x40) has.
//
// Files: "network.xml" (line 1) and "network2.xml" (line 2) for
// <root>/opt/ZQ/prog/config, "node2.objects" and "node10.objects" for
// canopen-slave-sim.

#include <cstdint>
#include <string>

constexpr std::uint8_t kPlatformSystemCanSlaveNode = 2;   // the simulated slave of "can0"
constexpr std::uint8_t kPlatformModuleCanSlaveNode = 10;  // the simulated slave of "can1"
constexpr unsigned kPlatformSlaveHeartbeatMs = 500;
// The slave's value object of a master process-image object: this much below it.
constexpr std::uint16_t kPlatformSlaveObjectOffset = 0x8000;

// File name of the slave assignment list of line 1 ("network.xml") or 2 ("network2.xml").
std::string PlatformConfigFiles_assignmentName(int line);
// The slave assignment list of line 1 or 2; empty for another line.
std::string PlatformConfigFiles_assignmentList(int line);
// The simulated slave of line 1 or 2 (2 or 10; 0 for another line).
int PlatformConfigFiles_slaveNode(int line);
// File name ("node<N>.objects") and contents of the objects file of the
// slave of line 1 or 2; empty contents for another line.
std::string PlatformConfigFiles_objectsName(int line);
std::string PlatformConfigFiles_slaveObjects(int line);

// Writes both assignment lists into configDir and both objects files into
// objectsDir (both are created): 0, or 1 when a folder or file cannot be
// written (a line on standard error names it).
int PlatformConfigFiles_write(const std::string& configDir, const std::string& objectsDir);

#endif
