#ifndef SIM_CANOPEN_SLAVE_H
#define SIM_CANOPEN_SLAVE_H

// Simulated CANopen slaves: the nodes of the program canopen-slave-sim, any
// number of them in one process, each with its own object dictionary loaded
// from an objects file (SimCanopenObjects.h). It is written on its own, from
// the CANopen frame layouts, and shares no code with the controller's
// CANopen stack, so that each checks the other.
//
// Each node is an NMT slave: after the start it sends its boot-up message
// (0x700 + node, 0x00) and is pre-operational; NMT commands on COB-ID 0x000
// (start 0x01, stop 0x02, pre-operational 0x80, reset node 0x81, reset
// communication 0x82; node 0 = all) change its state; a reset restores the
// objects (reset node: all, reset communication: 0x1000-0x1FFF) and boots
// again. It sends its heartbeat every 0x1017 ms (state 0x04, 0x05 or 0x7F) and
// answers node guarding requests (remote frame on 0x700 + node) with its
// state and the toggle bit, which starts at 0 after every boot.
//
// SDO server on 0x600 + node (requests) and 0x580 + node (responses):
// expedited, segmented and block download and upload (block with or without
// CRC, the client's choice; the protocol switch threshold of a block upload
// is honoured). Block transfers can be refused per node: the request is then
// aborted with 0x05040001 and the client falls back to a segmented transfer.
// A transfer that the client leaves alone for kSimCoSdoTimeoutMs (per node:
// the command patience) is aborted with 0x05040000. Every SDO access ends as one line of the access log.
//
// PDOs come from the node's own objects: receive PDOs 0x1400-0x15FF with
// mappings 0x1600-0x17FF, transmit PDOs 0x1800-0x19FF with mappings
// 0x1A00-0x1BFF, written by SDO as CiA 301 asks (a mapping changes only while
// its PDO is disabled and its sub-index 0 is 0; the mapping is checked when
// sub-index 0 is written; the COB-ID of a valid PDO changes only through
// disabling it). PDOs run only in the operational state. Transmit types:
// 0 (on the SYNC after a change), 1-240 (every n-th SYNC), 252 (sampled at
// SYNC, sent on request), 253 (on request), 254/255 (on a change of a mapped
// object, with the inhibit time of sub-index 3, and every sub-index 5 ms).
// Receive PDOs of types 0-240 take effect at the next SYNC, 254/255 at once.
//
// As a client the set reads objects of other nodes (the master's identity,
// say) by SDO upload, one read at a time.
//
// On command a node sends an emergency (0x1014, default 0x80 + node; the
// error register goes to 0x1001 and the code into 0x1003 when the file has
// it), falls silent (sends nothing at all until told otherwise, as if cut
// from the bus), refuses block transfers, or delays its SDO answers.
//
// Boot loaders (program download of CiA 302 part 3): a node that has
// object 0x1F51 sub j has a boot loader for its sub-component j. Writing 0
// to 0x1F51 sub j stops the program and enters the boot loader (bit 31 of
// 0x5F60 sub j set), 3 erases the image, 2 leaves the boot loader and starts
// the program (bit 31 clear). In the boot loader after an erase, each write
// to the DOMAIN 0x1F50 sub j is appended to the image, the board file
// /sim/canopen/nodeN_j.image; program data or an erase outside the boot
// loader are aborted with 0x08000022. A reset or boot leaves every boot
// loader. On command a node's boot loaders refuse to come, or its program
// refuses to start again.
//
// Time is passed in by the caller (milliseconds of any monotonic clock), so
// tests drive it by hand.

#include <cstdint>
#include <string>

#include "sim/SimCanLine.h"

// Idle time after which the SDO server gives a transfer up, ms.
constexpr std::uint32_t kSimCoSdoTimeoutMs = 1000;
// Block size the SDO server asks for in a block download.
constexpr std::uint8_t kSimCoBlockSize = 127;

struct SimCoSim;

// Puts a frame on the line.
using SimCoSendFunction = void (*)(void* context, const SimCanFrame* frame);
// Takes one line of text: an access-log line or the outcome of a command.
using SimCoTextFunction = void (*)(void* context, const char* line);

// A set of simulated nodes that send through send. Never null.
SimCoSim* SimCoSim_Create(SimCoSendFunction send, void* context);

// Ends every node. Null does nothing.
void SimCoSim_Destroy(SimCoSim* me);

// Where the access log goes (one line per SDO transfer); null: nowhere.
void SimCoSim_setLog(SimCoSim* me, SimCoTextFunction log, void* context);

// Where the outcome of a command that finishes later (read) goes; null:
// nowhere.
void SimCoSim_setOutput(SimCoSim* me, SimCoTextFunction output, void* context);

// Adds a node (1..127) with the objects of the file. 0 done; -1 with *error
// set: bad node id, node already there, or the file is bad (file and line
// named).
int SimCoSim_addNode(SimCoSim* me, int node, const std::string& objectsPath, std::string* error);

// Number of nodes.
int SimCoSim_nodeCount(const SimCoSim* me);

// Boots every node: boot-up messages, pre-operational, heartbeats from now.
void SimCoSim_start(SimCoSim* me, std::uint64_t nowMs);

// Hands a frame from the line to every node.
void SimCoSim_receive(SimCoSim* me, const SimCanFrame* frame, std::uint64_t nowMs);

// Runs what is due at nowMs: heartbeats, timed PDOs, delayed answers, SDO
// time-outs.
void SimCoSim_tick(SimCoSim* me, std::uint64_t nowMs);

// The time of the next thing due (heartbeat, timer, delayed answer,
// time-out); UINT64_MAX when nothing is.
std::uint64_t SimCoSim_nextDue(const SimCoSim* me);

// Runs one command line and answers with one line ("ok ..." or
// "error: ..."); read answers "" when it starts and its outcome follows
// through the output function:
//   emcy NODE CODE [REGISTER [B0 B1 B2 B3 B4]]  send an emergency
//   silence NODE on|off                         fall silent / speak again
//   block NODE on|off                           allow / refuse block transfers
//   delay NODE MS                               delay the SDO answers
//   patience NODE MS                            abort a transfer whose client stays
//                                               silent for MS (1..600000) instead of
//                                               kSimCoSdoTimeoutMs
//   set NODE INDEX SUB VALUE                    change an object (as the device would)
//   get NODE INDEX SUB                          show an object's value
//   tpdo NODE N                                 send transmit PDO N (1..512) now
//   state NODE                                  show the NMT state
//   read SERVER INDEX SUB                       read an object of another node by
//                                               SDO (expedited or segmented; the
//                                               server's default SDO COB-IDs):
//                                               "ok read SERVER INDEX:SUB N bytes: .."
//                                               with the value, or "error: read ..."
//   bootloader NODE normal|refuse|stay          boot loaders come and go / never come
//                                               after a stop / never leave after a start
//   restart NODE [MS]                           power the node off (it falls silent and
//                                               answers nothing) and on again after MS
//                                               (0..600000, default 0): every object back
//                                               to its objects file's value, boot-up,
//                                               pre-operational
//   help                                        list the commands
// NODE is a node id of the set. Numbers as in the objects file.
std::string SimCoSim_command(SimCoSim* me, const std::string& line, std::uint64_t nowMs);

// NMT state of a node: 0 not booted, 4 stopped, 5 operational, 127
// pre-operational; -1 no such node.
int SimCoSim_state(const SimCoSim* me, int node);

#endif
