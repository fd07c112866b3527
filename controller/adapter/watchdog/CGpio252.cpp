/*
 * Opens one fixed GPIO line by completing the caller's direction to a full address for CGpioX. The
 * CGpioX is created and destroyed with this object.
 */
#include "adapter/watchdog/CGpio252.h"

#include <string>

#include "adapter/core/AdapterPrint.h"
#include "framework/FrameworkMemory.h"

namespace {
const char kGpio252LinePrefix[] = "252:";
}  // namespace

CGpio252* CGpio252_Create(Cfd* table) {
    auto* me = static_cast<CGpio252*>(frameworkAlloc(sizeof(CGpio252)));
    if (me == nullptr) {
        return nullptr;
    }
    me->itsCfd = table;
    me->itsCGpioX = CGpioX_Create(table);
    if (me->itsCGpioX == nullptr) {
        // Only printed: the caller gets an object whose open fails until it is created anew.
        adapterPrint("%s: Error: CGpioX_Create() failed\n", "Init");
    }
    return me;
}

void CGpio252_Destroy(CGpio252* me) {
    if (me == nullptr) {
        return;
    }
    CGpioX_Destroy(me->itsCGpioX);
    me->itsCGpioX = nullptr;
    frameworkFree(me);
}

CGpioX* CGpio252_getItsCGpioX(const CGpio252* me) { return me == nullptr ? nullptr : me->itsCGpioX; }

AdapterFd CGpio252_open(CGpio252* me, const char* address, int callbackFlag) {
    CGpioX* line = CGpio252_getItsCGpioX(me);
    if (line == nullptr) {
        adapterPrint("%s: Error: CGpio252_getItsCGpioX() failed\n", "CGpio252_open");
        return kAdapterError;
    }
    // "out:high" becomes "252:out:high\n". CGpioX_open copies the text into its own buffer, so
    // this local string may end with the call.
    std::string full = std::string(kGpio252LinePrefix) + (address == nullptr ? "" : address) + "\n";
    return CGpioX_open(line, full.c_str(), callbackFlag);
}
