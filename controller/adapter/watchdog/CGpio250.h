#ifndef CGPIO250_H
#define CGPIO250_H

// Hardware 20: GPIO line 250 of the board (signal output 2 (status lamp), opened "out:low").
// Opened with "in", "out:low" or "out:high"; the line is driven through
// CGpioX with the address "250:" + direction + "\n".

#include "adapter/core/AdapterTypes.h"
#include "adapter/watchdog/CGpioX.h"
#include "adapter/core/Cfd.h"

struct CGpio250 {
    CGpioX* itsCGpioX;
    Cfd* itsCfd;
};

// Allocates and initialises (creates its CGpioX); null when out of memory.
CGpio250* CGpio250_Create(Cfd* table);
// Destroys its CGpioX and frees. Null does nothing.
void CGpio250_Destroy(CGpio250* me);
// Opens the line with the direction "in", "out:low" or "out:high": the
// result of CGpioX_open, or -1 without a CGpioX.
AdapterFd CGpio250_open(CGpio250* me, const char* address, int callbackFlag);
CGpioX* CGpio250_getItsCGpioX(const CGpio250* me);

#endif
