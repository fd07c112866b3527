#ifndef CQR77_ROTARY_SWITCH_H
#define CQR77_ROTARY_SWITCH_H

// The board's rotary switches, read through the I/O expander at I2C address
// 0x20. Switch word: the bitwise complement (32 bits) of the port value, so
// that a closed contact (input held low) reads as a set bit; bits 0-3, 4-7
// and 8-11 are the three 4-bit switch fields. Before every read the port
// value 4095 is written: the 12 switch bits become inputs, the 4 high bits
// are driven low.

#include <cstdint>

#include "adapter/core/AdapterTypes.h"
#include "adapter/spi/CPcf8575.h"
#include "adapter/core/Cfd.h"

// Port value written before every read.
constexpr unsigned kRotarySwitchInputs = 0x0FFF;

// The switch fields of the switch word.
constexpr std::uint32_t kSwitchCanSelectorMask = 0x00F;  // system CAN bit-rate selector
constexpr int kSwitchCanSelectorShift = 0;
constexpr std::uint32_t kSwitchProfibusMask = 0x0F0;  // Profibus DP station address
constexpr int kSwitchProfibusShift = 4;
constexpr std::uint32_t kSwitchModulesMask = 0xF00;  // number of 12 kW power modules
constexpr int kSwitchModulesShift = 8;

struct CQr77RotarySwitch {
    CPcf8575* itsCPcf8575;
    Cfd* itsCfd;
};

// Allocates (zero-filled) and initialises; null when out of memory.
CQr77RotarySwitch* CQr77RotarySwitch_Create(Cfd* table);
// Creates the expander ("Init: Error: CPcf8575_Create() failed").
void CQr77RotarySwitch_Init(CQr77RotarySwitch* me, Cfd* table);
void CQr77RotarySwitch_Cleanup(CQr77RotarySwitch* me);
void CQr77RotarySwitch_Destroy(CQr77RotarySwitch* me);
CPcf8575* CQr77RotarySwitch_getItsCPcf8575(const CQr77RotarySwitch* me);

// Opens the expander's files. Its result, or -1.
int CQr77RotarySwitch_open(CQr77RotarySwitch* me, int callbackFlag);
// Writes 4095, reads the port value text and stores the switch word. 0, or
// -1 after a message with "CQr77RotarySwitch_read".
int CQr77RotarySwitch_read(CQr77RotarySwitch* me, std::uint32_t* switchWord);
// Closes the expander's files. 0 or -1.
int CQr77RotarySwitch_close(CQr77RotarySwitch* me);
// The descriptor of the expander's read file, or -1.
AdapterFd CQr77RotarySwitch_getFd(CQr77RotarySwitch* me);

#endif
