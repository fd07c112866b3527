/*
 * Counterpart for port S1: the object owns a CTtyX, and opening means handing that CTtyX the port
 * name, the settings text and the caller's name for messages. The table passed to Create is stored
 * and also given to the CTtyX.
 */
#include "adapter/serial/CTtyS1.h"

#include "adapter/core/AdapterPrint.h"
#include "framework/FrameworkMemory.h"

CTtyS1* CTtyS1_Create(Cfd* table) {
    auto* me = static_cast<CTtyS1*>(frameworkAlloc(sizeof(CTtyS1)));
    if (me == nullptr) {
        return nullptr;
    }
    me->itsCfd = table;
    me->itsCTtyX = CTtyX_Create(table);
    // Only a message here; the object survives without a port and CTtyS1_open then returns
    // kAdapterError.
    if (me->itsCTtyX == nullptr) {
        adapterPrint("%s: Error: CTtyX_Create() failed\n", "Init");
    }
    return me;
}

void CTtyS1_Destroy(CTtyS1* me) {
    if (me == nullptr) {
        return;
    }
    CTtyX_Destroy(me->itsCTtyX);
    me->itsCTtyX = nullptr;
    frameworkFree(me);
}

CTtyX* CTtyS1_getItsCTtyX(const CTtyS1* me) { return me == nullptr ? nullptr : me->itsCTtyX; }

AdapterFd CTtyS1_open(CTtyS1* me, const char* address, int callbackFlag) {
    CTtyX* port = CTtyS1_getItsCTtyX(me);
    if (port == nullptr) {
        adapterPrint("%s: Error: CTtyS1_getItsCTtyX() failed\n", "CTtyS1_open");
        return kAdapterError;
    }
    return CTtyX_openPort(port, "S1", address, callbackFlag, "CTtyS1_open");
}
