#ifndef QR77_SWITCH_DEVICE_H
#define QR77_SWITCH_DEVICE_H

// What the four rotary-switch devices (Profibus address, device CAN, system
// CAN bit rate, module count) have in common: each owns a switch reader and
// an adapter descriptor taken at its first open and kept until the device is
// destroyed; open and close open and close the reader's expander files.

#include <cstdint>

#include "adapter/core/AdapterTypes.h"
#include "adapter/spi/CQr77NodeIdX.h"
#include "adapter/core/Cfd.h"

// The device's names in its messages.
struct Qr77SwitchDeviceNames {
    const char* openName;        // "CQr77NodeIdProfiBus_open"
    const char* readName;        // "CQr77NodeIdProfiBus_read"
    const char* closeName;       // "CQr77NodeIdProfiBus_close"
    const char* missingMessage;  // "%s: Error: CQr77NodeIdProfiBus_getItsCQr77NodeIdX() failed\n"
};

// The fields every switch device has, in its order.
struct Qr77SwitchDeviceFields {
    AdapterFd* fd;
    CQr77NodeIdX** itsCQr77NodeIdX;
    Cfd* itsCfd;
};

// Creates the reader ("Init: Error: CQr77NodeIdX_Create() failed"), fd -1.
void qr77SwitchDeviceInit(const Qr77SwitchDeviceFields& device, Cfd* table);
// Closes the reader's files, gives the descriptor back ("Cleanup: Error:
// Cfd_removeFd failed"), destroys the reader.
void qr77SwitchDeviceCleanup(const Qr77SwitchDeviceFields& device);
// Opens the reader's files, takes the descriptor at the first open, fills
// its record (instance, read, close). The descriptor or -1.
AdapterFd qr77SwitchDeviceOpen(const Qr77SwitchDeviceFields& device, const Qr77SwitchDeviceNames& names, void* instance,
                               FileOpRead read, FileOpClose close);
// Closes the reader's files; the descriptor stays. 0 or -1.
int qr77SwitchDeviceClose(const Qr77SwitchDeviceFields& device, const Qr77SwitchDeviceNames& names);
// The switch word: 0, or -1 after the messages (the device's own
// "CQr77RotarySwitch_read() failed" line with its read name when
// reportFailure is true).
int qr77SwitchDeviceReadWord(const Qr77SwitchDeviceFields& device, const Qr77SwitchDeviceNames& names,
                             bool reportFailure, std::uint32_t* switchWord);

#endif
