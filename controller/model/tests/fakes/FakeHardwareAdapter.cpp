// The adapter getter of the hardware package for the model tests. The real
// getter lives beside the real OHardware_getCanLine, which the model tests
// replace by their CANopen stand-in (FakeCANopen.cpp), so the tests hand out
// the real adapter facade themselves: created once, with no kill callback.

#include "adapter/CAdapter.h"
#include "adapter/OHardware.h"

CAdapter* OHardware_getAdapter(void) {
    static CAdapter* adapter = CAdapter_Create(nullptr, 0);
    return adapter;
}
