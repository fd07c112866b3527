#ifndef CGPIO207_H
#define CGPIO207_H

// Hardware 23: GPIO line 207 of the board (the power-fail input, opened "in").
// Opened with "in", "out:low" or "out:high"; the line is driven through
// CGpioX with the address "207:" + direction + "\n".

#include "adapter/core/AdapterTypes.h"
#include "adapter/watchdog/CGpioX.h"
#include "adapter/core/Cfd.h"

struct CGpio207 {
    CGpioX* itsCGpioX;
    Cfd* itsCfd;
};

// Allocates and initialises (creates its CGpioX); null when out of memory.
CGpio207* CGpio207_Create(Cfd* table);
// Destroys its CGpioX and frees. Null does nothing.
void CGpio207_Destroy(CGpio207* me);
// Opens the line with the direction "in", "out:low" or "out:high": the
// result of CGpioX_open, or -1 without a CGpioX.
AdapterFd CGpio207_open(CGpio207* me, const char* address, int callbackFlag);
CGpioX* CGpio207_getItsCGpioX(const CGpio207* me);

#endif
