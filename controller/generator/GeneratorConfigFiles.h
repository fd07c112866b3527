#ifndef GENERATOR_CONFIG_FILES_H
#define GENERATOR_CONFIG_FILES_H

// The module configuration files of the simulated generator and the
// objects files of its simulated CAN slaves, written from the device
// families' tables (GeneratorDeviceFamilies.h):
//
// - "qr77_12kw.xml" .. "qr77_96kw.xml": the slave assignment list of a
//   generator with 1..8 power modules: the master as node 1, the master DSP
//   as node 2, module DSPs 10..9+n and high-voltage supplies 20..19+n. Each
//   slave sends its process-image values in up to four transmit PDOs (COB-IDs
//   0x180, 0x280, 0x380, 0x480 + node, transmission type 255), and the master
//   receives each on a receive PDO of the same COB-ID whose mapping puts every
//   value onto the A580/A480 subindex of its process-image parameter.
// - "node<N>.objects" for nodes 2, 10..17 and 20..27: the objects file of
//   canopen-slave-sim for that node: the objects of its SDO parameters, the
//   values it sends (UNSIGNED16 on 0x2000, INTEGER8 on 0x2001) and its
//   transmit PDOs, enabled, as the assignment list sets them up.

#include <string>

// File name of the module configuration of a generator with modules (1..8) modules.
std::string GeneratorConfigFiles_assignmentName(int modules);
// The slave assignment list of a generator with modules (1..8) modules; empty for another count.
std::string GeneratorConfigFiles_assignmentList(int modules);
// File name and contents of the objects file of a slave node (2, 10..17,
// 20..27); empty contents for another node.
std::string GeneratorConfigFiles_objectsName(int nodeId);
std::string GeneratorConfigFiles_slaveObjects(int nodeId);

// Writes the eight module configurations into configDir and the objects
// files of all 17 slave nodes into objectsDir (both are created): 0, or 1
// when a folder or file cannot be written (a line on standard error names it).
int GeneratorConfigFiles_write(const std::string& configDir, const std::string& objectsDir);

#endif
