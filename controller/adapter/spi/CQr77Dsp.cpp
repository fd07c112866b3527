/*
 * Sets up one SPI device with a fixed bus address and fixed transfer settings. The object owns a
 * CSpiX, created in Init and destroyed in Cleanup, and open passes it the constants together with
 * the name to use in messages.
 */
#include "adapter/spi/CQr77Dsp.h"

#include "adapter/core/AdapterPrint.h"
#include "framework/FrameworkMemory.h"

namespace {

const char kQr77DspBusAddress[] = "3.0";
// Applied after opening, in this order.
const SpiInstanceSettings kQr77DspSettings = {/*fullDuplex*/ 1, /*bitsPerWord*/ 16, /*speedHz*/ 1000000, /*mode*/ 2,
                                       /*lsbFirst*/ 0};

}  // namespace

CQr77Dsp* CQr77Dsp_Create(Cfd* table) {
    auto* me = static_cast<CQr77Dsp*>(frameworkAlloc(sizeof(CQr77Dsp)));
    if (me != nullptr) {
        CQr77Dsp_Init(me, table);
    }
    return me;
}

void CQr77Dsp_Init(CQr77Dsp* me, Cfd* table) {
    me->itsCfd = table;
    me->itsCSpiX = CSpiX_Create(table);
    if (me->itsCSpiX == nullptr) {
        adapterPrint("%s: Error: CSpiX_Create() failed\n", "Init");
    }
}

// Clearing the pointer makes a later open fail with a message instead of using the destroyed
// object.
void CQr77Dsp_Cleanup(CQr77Dsp* me) {
    CSpiX_Destroy(me->itsCSpiX);
    me->itsCSpiX = nullptr;
}

void CQr77Dsp_Destroy(CQr77Dsp* me) {
    if (me == nullptr) {
        return;
    }
    CQr77Dsp_Cleanup(me);
    frameworkFree(me);
}

CSpiX* CQr77Dsp_getItsCSpiX(const CQr77Dsp* me) { return me == nullptr ? nullptr : me->itsCSpiX; }

AdapterFd CQr77Dsp_open(CQr77Dsp* me, const char* /*address*/, int callbackFlag) {
    // Null stands for a missing object as well as for a CSpiX that could not be created.
    CSpiX* spi = CQr77Dsp_getItsCSpiX(me);
    if (spi == nullptr) {
        adapterPrint("%s: Error: CQr77Dsp_getItsCSpiX() failed\n", "CQr77Dsp_open");
        return kAdapterError;
    }
    return CSpiX_openInstance(spi, kQr77DspBusAddress, callbackFlag, &kQr77DspSettings, "CQr77Dsp_open");
}
