#ifndef SIM_DEVICE_H
#define SIM_DEVICE_H

// The seam between device drivers and the board's devices for requests that
// are no plain read or write (ioctl). A device model registers itself for a
// board path ("/dev/rtc"); simDeviceIoctl then answers requests on any file
// descriptor that refers to that path's file under the board root. Requests
// on other descriptors go to ioctl(2) unchanged, as on the board.

#include <string>

// Answers one request of the model: the result ioctl(2) would give (-1 with
// errno set on failure).
typedef int (*SimIoctlHandler)(void* model, unsigned long request, void* argument);

// Registers (or replaces) the model of a board path.
void simDeviceRegister(const std::string& boardPath, SimIoctlHandler handler, void* model);

// Removes the model of a board path.
void simDeviceUnregister(const std::string& boardPath);

// ioctl on an open descriptor: the model's answer when the descriptor's file
// is a modelled board path, else ioctl(2).
int simDeviceIoctl(int osFd, unsigned long request, void* argument);

#endif
