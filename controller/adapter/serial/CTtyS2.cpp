/*
 * Ties the common serial port class to the board port named S2. The object owns one CTtyX, made at
 * creation, and open only passes the settings text on to it; parsing and device work happen there.
 */
#include "adapter/serial/CTtyS2.h"

#include "adapter/core/AdapterPrint.h"
#include "framework/FrameworkMemory.h"

CTtyS2* CTtyS2_Create(Cfd* table) {
    auto* me = static_cast<CTtyS2*>(frameworkAlloc(sizeof(CTtyS2)));
    if (me == nullptr) {
        return nullptr;
    }
    me->itsCfd = table;
    me->itsCTtyX = CTtyX_Create(table);
    if (me->itsCTtyX == nullptr) {
        adapterPrint("%s: Error: CTtyX_Create() failed\n", "Init");
    }
    return me;
}

void CTtyS2_Destroy(CTtyS2* me) {
    if (me == nullptr) {
        return;
    }
    CTtyX_Destroy(me->itsCTtyX);
    me->itsCTtyX = nullptr;
    frameworkFree(me);
}

CTtyX* CTtyS2_getItsCTtyX(const CTtyS2* me) { return me == nullptr ? nullptr : me->itsCTtyX; }

AdapterFd CTtyS2_open(CTtyS2* me, const char* address, int callbackFlag) {
    // The getter gives null for a null object and for one without a CTtyX, so this one check
    // covers both.
    CTtyX* port = CTtyS2_getItsCTtyX(me);
    if (port == nullptr) {
        adapterPrint("%s: Error: CTtyS2_getItsCTtyX() failed\n", "CTtyS2_open");
        return kAdapterError;
    }
    return CTtyX_openPort(port, "S2", address, callbackFlag, "CTtyS2_open");
}
