#ifndef SIM_CAN_LINE_H
#define SIM_CAN_LINE_H

// The CAN line in user space. There is no kernel CAN on this machine, so a
// CAN interface ("can0", "can1") is a hub that carries frames between the
// endpoints that joined it.
//
// Hub: one per interface name, listening on a Unix socket in the board root
// (board path "/var/run/canline/<name>"). It runs inside any process (a
// test, the simulated board) or as its own program, canline-hub. A socket
// file that no hub answers any more is stale and is replaced by the next
// hub. The hub also serves the socketcand raw-mode text protocol on a
// loopback TCP port, so CAN tools that speak socketcand join the line.
//
// Endpoint: a connection to the hub; it stands for one CAN controller. It
// has a started flag and a bit rate (both set as libsocketcan sets them on
// a SocketCAN interface); a frame goes from one endpoint to every other
// endpoint when both are started and run at the same bit rate. The sender
// never gets its own frame back. An endpoint that does not read loses
// frames and gets a receive-overflow error frame once it reads again; the
// line never waits for it. Bus-off and controller-status error frames can
// be injected into chosen endpoints.
//
// Frames travel as the 16-byte record of classic SocketCAN (SimCanFrame),
// forwarded unchanged.

#include <cstdint>
#include <string>

// Identifier word bits and error classes, as SocketCAN defines them.
constexpr std::uint32_t kSimCanEffFlag = 0x80000000u;   // extended format
constexpr std::uint32_t kSimCanRtrFlag = 0x40000000u;   // remote frame
constexpr std::uint32_t kSimCanErrFlag = 0x20000000u;   // error frame
constexpr std::uint32_t kSimCanSffMask = 0x000007FFu;
constexpr std::uint32_t kSimCanEffMask = 0x1FFFFFFFu;
constexpr std::uint32_t kSimCanErrCtrl = 0x00000004u;    // controller problem, status in data[1]
constexpr std::uint32_t kSimCanErrBusOff = 0x00000040u;  // bus-off
constexpr std::uint8_t kSimCanCtrlRxOverflow = 0x01;     // controller status: receive overflow

// A classic CAN frame: identifier word, data length code, padding, data.
struct SimCanFrame {
    std::uint32_t id;
    std::uint8_t dlc;
    std::uint8_t pad[3];
    std::uint8_t data[8];
};
static_assert(sizeof(SimCanFrame) == 16, "classic CAN frame record is 16 bytes");

// Interface names: 1 to 15 characters of letters, digits, '_', '-' and '.'.
bool simCanValidName(const std::string& name);

// Host path of the hub socket of an interface.
std::string simCanSocketPath(const std::string& name);

// ---- hub -------------------------------------------------------------------

struct SimCanHub;

// Starts the hub of an interface in this process, with its own thread.
// socketcandPort: loopback TCP port of the socketcand server, 0 for any
// free port, -1 for none. toolBitRate: the bit rate of the socketcand
// clients' endpoints. Null when a hub of that name already answers, the
// name is not valid or a socket cannot be made (*error says which).
SimCanHub* SimCanHub_start(const char* name, int socketcandPort, std::uint32_t toolBitRate, std::string* error);

// Stops the hub: every endpoint sees the line gone; the socket file goes.
void SimCanHub_stop(SimCanHub* me);

// The socketcand TCP port (0 when none).
int SimCanHub_socketcandPort(const SimCanHub* me);

// Waits up to timeoutMs until count endpoints with that name (null: any
// name) are started at that bit rate (0: any rate). 1 reached, 0 not.
int SimCanHub_waitEndpoints(SimCanHub* me, const char* name, int count, std::uint32_t bitRate, int timeoutMs);

// Waits up to timeoutMs until no more than count such endpoints are left
// (the hub sees an endpoint's close on its own thread). 1 reached, 0 not.
int SimCanHub_waitEndpointsAtMost(SimCanHub* me, const char* name, int count, std::uint32_t bitRate, int timeoutMs);

// Makes sure a hub of the name answers: when none does, starts one in this
// process (kept until the process ends). 0 a hub answers, -1 failed.
int simCanEnsureHub(const char* name);

// ---- endpoint --------------------------------------------------------------

struct SimCanEndpoint;

// Joins the line of an interface under a name (used to target injected
// error frames; need not be unique). Starts stopped, bit rate 0. Null when
// no hub answers (errno set).
SimCanEndpoint* SimCanEndpoint_open(const char* ifname, const char* name);

// Leaves the line. Null does nothing.
void SimCanEndpoint_close(SimCanEndpoint* me);

// Descriptor that becomes readable when a frame arrives or the hub goes.
int SimCanEndpoint_fd(const SimCanEndpoint* me);

// Started flag and bit rate (bit/s); in effect when the call returns.
// 0 done, -1 the hub is gone.
int SimCanEndpoint_setStarted(SimCanEndpoint* me, int started);
int SimCanEndpoint_setBitRate(SimCanEndpoint* me, std::uint32_t bitRate);

// Puts a frame on the line. 0 done; -1 the endpoint is stopped (ENETDOWN)
// or the hub is gone (EPIPE).
int SimCanEndpoint_send(SimCanEndpoint* me, const SimCanFrame* frame);

// Takes the next frame: 1 a frame, 0 none within timeoutMs (-1 waits
// without limit, 0 only looks), -1 the hub is gone.
int SimCanEndpoint_receive(SimCanEndpoint* me, SimCanFrame* frame, int timeoutMs);

// Sends an error frame of the class (kSimCanErrBusOff, or kSimCanErrCtrl
// with the controller status byte) to every endpoint named target, or to
// every other endpoint when target is null or empty. 0 done, -1 hub gone.
int SimCanEndpoint_inject(SimCanEndpoint* me, const char* target, std::uint32_t errorClass, std::uint8_t ctrlStatus);

#endif
