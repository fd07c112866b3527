/*
 * Gives one GPIO line its own open call on top of CGpioX. The object owns a CGpioX, and opening
 * sends it the line number, the caller's direction and a newline as one address.
 */
#include "adapter/watchdog/CGpio250.h"

#include <string>

#include "adapter/core/AdapterPrint.h"
#include "framework/FrameworkMemory.h"

namespace {
const char kGpio250LinePrefix[] = "250:";
}  // namespace

CGpio250* CGpio250_Create(Cfd* table) {
    auto* me = static_cast<CGpio250*>(frameworkAlloc(sizeof(CGpio250)));
    if (me == nullptr) {
        return nullptr;
    }
    me->itsCfd = table;
    me->itsCGpioX = CGpioX_Create(table);
    if (me->itsCGpioX == nullptr) {
        // Not fatal here: the object lives on without a CGpioX and its open answers kAdapterError.
        adapterPrint("%s: Error: CGpioX_Create() failed\n", "Init");
    }
    return me;
}

void CGpio250_Destroy(CGpio250* me) {
    if (me == nullptr) {
        return;
    }
    CGpioX_Destroy(me->itsCGpioX);
    me->itsCGpioX = nullptr;
    frameworkFree(me);
}

CGpioX* CGpio250_getItsCGpioX(const CGpio250* me) { return me == nullptr ? nullptr : me->itsCGpioX; }

AdapterFd CGpio250_open(CGpio250* me, const char* address, int callbackFlag) {
    CGpioX* line = CGpio250_getItsCGpioX(me);
    if (line == nullptr) {
        adapterPrint("%s: Error: CGpio250_getItsCGpioX() failed\n", "CGpio250_open");
        return kAdapterError;
    }
    // "out:low" becomes "250:out:low\n"; the newline is needed, as CGpioX compares the direction
    // with it included.
    std::string full = std::string(kGpio250LinePrefix) + (address == nullptr ? "" : address) + "\n";
    return CGpioX_open(line, full.c_str(), callbackFlag);
}
