#ifndef ETH_SOCKET_IO_H
#define ETH_SOCKET_IO_H

// Socket work shared by the TCP client (CEthC) and the TCP server (CEthS,
// CEthSC) devices; `who` is the calling operation's name for the messages.

#include <netinet/in.h>

#include <cstdint>

// Longest IP text and port text of an address string "ip:port".
constexpr int kEthIpTextMax = 255;
constexpr int kEthPortTextMax = 5;

// A parsed address string.
struct EthAddress {
    char ip[kEthIpTextMax + 1];  // dotted-quad text, may be empty
    std::uint16_t port;          // network byte order
};

// Splits "ip:port" at the first ':'. The port is converted as a decimal
// number (leading digits; none gives 0) and taken modulo 65536. 0 ok; -1
// after "<who>: Error during addr parsing; no :" / "ipstr to long" /
// "portstr to long".
int ethParseAddress(const char* who, const char* address, EthAddress* parsed);

// Converts the address's IP text into an IPv4 socket address: 1 ok; 0 when
// the text is no dotted-quad address (the address is then INADDR_NONE).
int ethSocketAddress(const EthAddress* parsed, sockaddr_in* socketAddress);

// A new IPv4 stream socket (close-on-exec), or -1.
int ethNewSocket(void);

// Sends all bytes, each send going on where the previous stopped. A peer
// that has gone raises no SIGPIPE. Returns length, or -1: after
// "<who>: Error no socketnr" (socketFd < 0); for a peer that closed
// (EPIPE, ECONNRESET) after developer output only (base/DeveloperOutput.h);
// for another failure after "<who>: Error: send failed".
int ethSendAll(const char* who, int socketFd, const void* data, int length);

// One receive of at most length bytes (a signal does not end it): the bytes
// received, 0 when the peer closed, or -1 with errno kept: for a peer that
// reset the connection (ECONNRESET) after developer output only, for
// another failure after "<who>: Error: recv failed".
int ethReceive(const char* who, int socketFd, void* buffer, int length);

// Whether a failed send or receive's errno says the peer went away (EPIPE,
// ECONNRESET): the end of a connection, no fault of this side.
bool ethPeerWentAway(int error);

// Wakes every thread blocked in a receive or accept on the socket: a
// connection then reads the end of the stream, a listening socket fails its
// accept. The socket stays open.
void ethWakeSocket(int socketFd);

// Closes the socket when open and sets it to -1; "<who>: Error: close failed"
// when closing fails.
void ethCloseSocket(const char* who, int* socketFd);

#endif
