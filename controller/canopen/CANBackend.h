#ifndef CAN_BACKEND_H
#define CAN_BACKEND_H

// The two backends under the CAN driver's socket and interface calls (see
// CANDriver.h). Internal to the driver.

#include <cstdint>

#include "canopen/CANDriver.h"

struct CAN_Backend {
    const char* name;
    // Opens a socket of the line on the interface; the descriptor, or -1
    // after printing the failed step ("socket", "SIOCGIFINDEX", "bind").
    int (*open)(std::uint8_t line, CAN_LineRecord* record);
    // Opens a socket again after the line's socket failed: as open, but it
    // only joins an interface that is there (never sets one up); -1 while
    // the interface is down, without a message of its own.
    int (*rejoin)(std::uint8_t line, CAN_LineRecord* record);
    void (*close)(std::uint8_t line, int fd);
    // Takes one frame without waiting: 1 a frame, 0 none, -1 failed.
    int (*receive)(std::uint8_t line, int fd, CAN_Frame* frame);
    // Writes one frame: 0 written, -1 not.
    int (*send)(std::uint8_t line, int fd, const CAN_Frame* frame);
    // Interface state, as libsocketcan sets it: 0 done, -1 failed.
    int (*stop)(const char* ifname);
    int (*start)(const char* ifname);
    int (*setBitRate)(const char* ifname, std::uint32_t bitRate);
};

extern const CAN_Backend CAN_SocketCanBackend;
extern const CAN_Backend CAN_LineBackend;

// The backend the lines use (chosen by DLL_InitLines).
const CAN_Backend* CAN_GetBackend(void);

#endif
