/*
 * Binds one serial port object to the fixed port name S0. Create makes the CTtyX that does the
 * work, open passes the settings text on to it, and Destroy releases it before the memory that
 * holds its pointer.
 */
#include "adapter/serial/CTtyS0.h"

#include "adapter/core/AdapterPrint.h"
#include "framework/FrameworkMemory.h"

CTtyS0* CTtyS0_Create(Cfd* table) {
    auto* me = static_cast<CTtyS0*>(frameworkAlloc(sizeof(CTtyS0)));
    if (me == nullptr) {
        return nullptr;
    }
    me->itsCfd = table;
    me->itsCTtyX = CTtyX_Create(table);
    // If this fails, the object is still returned, and CTtyS0_open later reports the missing port.
    if (me->itsCTtyX == nullptr) {
        adapterPrint("%s: Error: CTtyX_Create() failed\n", "Init");
    }
    return me;
}

void CTtyS0_Destroy(CTtyS0* me) {
    if (me == nullptr) {
        return;
    }
    CTtyX_Destroy(me->itsCTtyX);
    me->itsCTtyX = nullptr;
    frameworkFree(me);
}

CTtyX* CTtyS0_getItsCTtyX(const CTtyS0* me) { return me == nullptr ? nullptr : me->itsCTtyX; }

AdapterFd CTtyS0_open(CTtyS0* me, const char* address, int callbackFlag) {
    CTtyX* port = CTtyS0_getItsCTtyX(me);
    if (port == nullptr) {
        adapterPrint("%s: Error: CTtyS0_getItsCTtyX() failed\n", "CTtyS0_open");
        return kAdapterError;
    }
    return CTtyX_openPort(port, "S0", address, callbackFlag, "CTtyS0_open");
}
