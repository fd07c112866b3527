#ifndef SIM_EEPROM_H
#define SIM_EEPROM_H

// Model of the board's two I2C EEPROMs: the driver's sysfs files
// "/sys/bus/i2c/devices/0-0050/eeprom" (board EEPROM) and ".../0-0056/eeprom"
// (external EEPROM) as ordinary files of the chip's size under the board root.
// A new chip reads 0xFF everywhere. Unlike the driver, a file does not stop a
// write beyond the chip's end.

constexpr int kSimEepromSize = 65536;
constexpr const char kSimEepromBoardPath[] = "/sys/bus/i2c/devices/0-0050/eeprom";
constexpr const char kSimEepromExtPath[] = "/sys/bus/i2c/devices/0-0056/eeprom";

// Creates both EEPROM files when absent (content kept otherwise).
void simEepromPrepare();

// Erases both EEPROMs to 0xFF (test aid).
void simEepromErase();

#endif
