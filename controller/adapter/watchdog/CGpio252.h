#ifndef CGPIO252_H
#define CGPIO252_H

// Hardware 19: GPIO line 252 of the board (signal output 1 (status lamp), opened "out:low").
// Opened with "in", "out:low" or "out:high"; the line is driven through
// CGpioX with the address "252:" + direction + "\n".

#include "adapter/core/AdapterTypes.h"
#include "adapter/watchdog/CGpioX.h"
#include "adapter/core/Cfd.h"

struct CGpio252 {
    CGpioX* itsCGpioX;
    Cfd* itsCfd;
};

// Allocates and initialises (creates its CGpioX); null when out of memory.
CGpio252* CGpio252_Create(Cfd* table);
// Destroys its CGpioX and frees. Null does nothing.
void CGpio252_Destroy(CGpio252* me);
// Opens the line with the direction "in", "out:low" or "out:high": the
// result of CGpioX_open, or -1 without a CGpioX.
AdapterFd CGpio252_open(CGpio252* me, const char* address, int callbackFlag);
CGpioX* CGpio252_getItsCGpioX(const CGpio252* me);

#endif
