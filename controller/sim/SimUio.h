#ifndef SIM_UIO_H
#define SIM_UIO_H

// Model of the board's user-space I/O (UIO) interrupt devices. A device N
// is, under the board root:
//   /sys/class/uio/uioN/name, version, event   first lines as the kernel gives
//                                               them (event: decimal count)
//   /sys/class/uio/uioN/maps/mapK/addr, size    only for devices given maps
//   /dev/uioN                                   a FIFO
//
// An interrupt counts up the device's event file and, while a driver holds
// /dev/uioN open, makes one 4-byte read of it complete (the event count, in
// host order). As in the kernel, interrupts that come while a completed
// read is still waiting to be taken are counted but complete no further read,
// and interrupts that come while nobody holds the device open only count.
//
// The board has, from simUioPrepare on, "of_powerfail" as uio1 and
// "jumpy_km09" as uio2 (uio0 is left to the Profibus chip, whose lookup needs
// every device in front of it to carry maps). Any other device, of any name,
// is added with simUioAddDevice.

#include <string>

constexpr const char kSimUioClassDir[] = "/sys/class/uio";
constexpr const char kSimUioPowerFailName[] = "of_powerfail";
constexpr const char kSimUioJumpyName[] = "jumpy_km09";
constexpr int kSimUioPowerFailNumber = 1;
constexpr int kSimUioJumpyNumber = 2;

// Memory window of a device (its maps/mapK files).
struct SimUioMap {
    unsigned long address;
    unsigned long size;
};

// Adds (or replaces) device `number` with its name, version, event count 0,
// the given maps (map0, map1, ...) and its FIFO. number -1 takes the lowest
// free number. Returns the number, or -1 when the files cannot be made.
int simUioAddDevice(const std::string& name, int number = -1, const std::string& version = "1.0",
                    const SimUioMap* maps = nullptr, int mapCount = 0);

// The device with this name when all its files are there (its number),
// else adds it as simUioAddDevice does (at the number it was found at, if
// any); the look-up and the addition are one step for all programs of the
// board, so two that start together make the device once.
int simUioFindOrAddDevice(const std::string& name, int number = -1, const std::string& version = "1.0",
                          const SimUioMap* maps = nullptr, int mapCount = 0);

// Removes device `number` (its sysfs folder and FIFO).
void simUioRemoveDevice(int number);

// Number of the first device (in directory order) with this name; -1 none.
int simUioFind(const std::string& name);

// Raises one interrupt on the device with this name (simUioRaiseNumber: by
// number). 1 when a driver holds the device open (the interrupt completes a
// read now or is merged into one still waiting), 0 when nobody holds it open
// (only counted), -1 for an unknown device.
int simUioRaise(const std::string& name);
int simUioRaiseNumber(int number);

// The event count of the device with this name; 0 for an unknown device.
unsigned long simUioEventCount(const std::string& name);

// Creates the board's default devices (keeps existing ones and their counts).
void simUioPrepare(void);

#endif
