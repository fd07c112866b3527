#ifndef SIM_PCF8575_H
#define SIM_PCF8575_H

// Model of the board's PCF8575 I/O expander (I2C bus 0, address 0x20) as its
// driver offers it: two sysfs attribute files under the board root,
//   /sys/bus/i2c/devices/0-0020/read    the port value as decimal text ("65535\n")
//   /sys/bus/i2c/devices/0-0020/write   takes the port value to drive, as text
// The port value is set by the board (rotary switches) or a test; what the
// firmware wrote is read back from the write file.

#include <string>

constexpr const char kSimPcf8575ReadPath[] = "/sys/bus/i2c/devices/0-0020/read";
constexpr const char kSimPcf8575WritePath[] = "/sys/bus/i2c/devices/0-0020/write";

// Port value of a board with one 12 kW module, switch fields 0 otherwise
// and the four undriven-high port bits driven low.
constexpr unsigned kSimPcf8575DefaultPort = 0x0EFF;

// Creates both files when absent (the read file with the default port value).
void simPcf8575Prepare(void);

// Makes the read file give this port value (0..65535) as "%u\n".
void simPcf8575SetPort(unsigned value);

// The port value as the switches of a board give it: each 4-bit field is the
// complement of its switch position (a closed contact reads low), bits 12-15
// low. Module count in bits 8-11, Profibus address in bits 4-7, CAN bit-rate
// selector in bits 0-3.
unsigned simPcf8575PortForSwitches(unsigned modules, unsigned profibusAddress, unsigned canSelector);

// The write file's content, up to its first zero byte.
std::string simPcf8575Written(void);

#endif
