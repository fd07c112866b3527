/*
 * Ties the general SPI object to one fixed bus address and one fixed set of transfer settings.
 * Open is the only operation of its own; the file record it sets up points to the inner SPI
 * object, so later writes, reads and closes go there directly.
 */
#include "adapter/spi/CSpiTest.h"

#include "adapter/core/AdapterPrint.h"
#include "framework/FrameworkMemory.h"

namespace {

// Bus number and chip select as they appear in the device file's name.
const char kBusAddress[] = "3.0";
// Applied after opening, in this order.
const SpiInstanceSettings kSettings = {/*fullDuplex*/ 1, /*bitsPerWord*/ 16, /*speedHz*/ 1000000, /*mode*/ 0,
                                       /*lsbFirst*/ 0};

}  // namespace

CSpiTest* CSpiTest_Create(Cfd* table) {
    auto* me = static_cast<CSpiTest*>(frameworkAlloc(sizeof(CSpiTest)));
    if (me != nullptr) {
        CSpiTest_Init(me, table);
    }
    return me;
}

void CSpiTest_Init(CSpiTest* me, Cfd* table) {
    me->itsCfd = table;
    me->itsCSpiX = CSpiX_Create(table);
    if (me->itsCSpiX == nullptr) {
        adapterPrint("%s: Error: CSpiX_Create() failed\n", "Init");
    }
}

void CSpiTest_Cleanup(CSpiTest* me) {
    CSpiX_Destroy(me->itsCSpiX);
    // Keeps a repeated Cleanup from destroying the same object twice.
    me->itsCSpiX = nullptr;
}

void CSpiTest_Destroy(CSpiTest* me) {
    if (me == nullptr) {
        return;
    }
    CSpiTest_Cleanup(me);
    frameworkFree(me);
}

CSpiX* CSpiTest_getItsCSpiX(const CSpiTest* me) { return me == nullptr ? nullptr : me->itsCSpiX; }

AdapterFd CSpiTest_open(CSpiTest* me, const char* /*address*/, int callbackFlag) {
    CSpiX* spi = CSpiTest_getItsCSpiX(me);
    if (spi == nullptr) {
        adapterPrint("%s: Error: CSpiTest_getItsCSpiX() failed\n", "CSpiTest_open");
        return kAdapterError;
    }
    // The last argument only names this function in messages about refused settings.
    return CSpiX_openInstance(spi, kBusAddress, callbackFlag, &kSettings, "CSpiTest_open");
}
