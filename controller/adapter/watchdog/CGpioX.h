#ifndef CGPIOX_H
#define CGPIOX_H

// One GPIO line of the board through the Linux sysfs interface under
// "/sys/class/gpio": the shared implementation behind the line devices
// CGpio252, CGpio250 and CGpio207. An open exports the line (unexporting it
// first when a previous run left it exported), sets its direction and opens
// its value file as a device file; a close closes the value file and
// unexports the line.
//
// Address: the line number in decimal, ":", a direction and a newline:
//   "<N>:in\n"        input
//   "<N>:out:low\n"   output, driven low from the start
//   "<N>:out:high\n"  output, driven high from the start
// at most 15 characters. An address that breaks these rules is refused
// before any file is touched.
//
// Values are the characters "0" and "1": a read after seeking to 0 gives the
// line's level, a write of one character sets it.

#include "adapter/core/AdapterTypes.h"
#include "adapter/core/CDFile.h"
#include "adapter/core/Cfd.h"

constexpr int kGpioAddressSize = 16;  // 15 characters and the terminating zero

struct CGpioX {
    char address[kGpioAddressSize];  // the full address of the last open
    CDFile* itsCDFile;               // the value file and the adapter fd
    Cfd* itsCfd;
};

// Allocates and initialises (creates the CDFile); null when out of memory.
CGpioX* CGpioX_Create(Cfd* table);
// Closes and destroys the CDFile (releasing its descriptor) and frees. Null
// does nothing.
void CGpioX_Destroy(CGpioX* me);

// Exports and configures the line and opens its value file. The adapter fd;
// -1 for a bad address or a line that does not appear; minus errno when a
// sysfs file cannot be opened, written or closed; the negative result of
// the value file's open.
AdapterFd CGpioX_open(CGpioX* me, const char* address, int callbackFlag);
// Reads the value file (the level as "0" or "1"). Bytes read or -1.
int CGpioX_read(void* instance, AdapterFd fd, void* buffer, int length);
// Writes one character "0" or "1" (length 1) at the start of the value file.
// The result of the write (1), or -1 for a bad fd, length or character.
int CGpioX_write(void* instance, AdapterFd fd, const void* data, int length);
// Seeks in the value file; the new position or -1.
int CGpioX_lseek(void* instance, AdapterFd fd, int offset, int whence);
// Closes the value file and unexports the line. 0 or -1.
int CGpioX_close(void* instance, AdapterFd fd);
// Position of the first ":" in the address (the length of the number), or -1.
int CGpioX_getGpioAddrLength(const char* address);
// Position of the second ":" in the address, or -1.
int CGpioX_getGpioAddrDirectionLength(const char* address);
CDFile* CGpioX_getItsCDFile(const CGpioX* me);

#endif
