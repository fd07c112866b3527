/*
 * Maps a hardware number to the names and the create, destroy and open functions of its device.
 * The dispatcher fetches a row through the lookup at the end and calls the device by untyped
 * pointers, so it needs no knowledge of the device types. A row's position is its hardware number.
 * The creation order is a separate list of these numbers, so devices can be created in another
 * order than the table has.
 */
#include "adapter/AdapterDevices.h"

#include "adapter/files/CDate.h"
#include "adapter/files/CEepromEXT.h"
#include "adapter/files/CEepromKM09.h"
#include "adapter/tcp/CEthC.h"
#include "adapter/tcp/CEthS.h"
#include "adapter/files/CFile.h"
#include "adapter/watchdog/CGpio207.h"
#include "adapter/watchdog/CGpio250.h"
#include "adapter/watchdog/CGpio252.h"
#include "adapter/spi/CJumpyIrq.h"
#include "adapter/profibus/CProfiBus.h"
#include "adapter/spi/CQr77Dsp.h"
#include "adapter/spi/CQr77NodeIdDeviceCan.h"
#include "adapter/spi/CQr77NodeIdProfiBus.h"
#include "adapter/spi/CQr77NodeIdSystemCan.h"
#include "adapter/spi/CQr77NrOfModules.h"
#include "adapter/CSimHW.h"
#include "adapter/spi/CSpiTest.h"
#include "adapter/serial/CTtyS0.h"
#include "adapter/serial/CTtyS1.h"
#include "adapter/serial/CTtyS2.h"
#include "adapter/spi/CVuvudFail.h"
#include "adapter/watchdog/CWatchdog.h"

// Number 22 comes before 21. A number listed twice would meet an occupied slot and be reported as
// already alive; one left out would never get an object. The 3 may stay in the list because the
// dispatcher skips it.
const int kAdapterCreationOrder[kAdapterHardwareCount] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 21, 23};

namespace {

// Adapts a class's typed operations to the table's untyped ones.
template <typename T, T* (*Create)(Cfd*), void (*Destroy)(T*),
          AdapterFd (*Open)(T*, const char*, int)>
struct DeviceOps {
    // The functions are template arguments, so each instantiation is a plain function that fits
    // the table's pointer types. The casts below hold only for a pointer that create of the same
    // row returned.
    static void* create(Cfd* table) { return Create(table); }
    static void destroy(void* device) { Destroy(static_cast<T*>(device)); }
    static AdapterFd open(void* device, const char* address, int callbackFlag) {
        return Open(static_cast<T*>(device), address, callbackFlag);
    }
};

// Pasting builds the names, so CEthC needs CEthC_Create, CEthC_Destroy and CEthC_open. The three
// values must keep the order of the struct's fields.
#define KM_DEVICE(T) \
    DeviceOps<T, T##_Create, T##_Destroy, T##_open>::create, \
    DeviceOps<T, T##_Create, T##_Destroy, T##_open>::destroy, \
    DeviceOps<T, T##_Create, T##_Destroy, T##_open>::open
// The dispatcher tests create before it prints a name, which lets such a row hold null names.
#define KM_NOT_BUILT nullptr, nullptr, nullptr

// One row per hardware number; rows are kept apart so that each device
// class can be filled in on its own.
const AdapterDeviceClass kDevices[kAdapterHardwareCount] = {
    // 0
    {"CSimHW", "SimHW", "simHW", KM_DEVICE(CSimHW)},

    // 1
    {"CEthC", "EthC", "ethC", KM_DEVICE(CEthC)},

    // 2
    {"CEthS", "EthS", "ethS", KM_DEVICE(CEthS)},

    // 3: no device
    {nullptr, nullptr, nullptr, KM_NOT_BUILT},

    // 4
    {"CFile", "CFile", "file", KM_DEVICE(CFile)},

    // 5
    {"CTtyS0", "CTtyS0", "ttyS0", KM_DEVICE(CTtyS0)},

    // 6
    {"CTtyS1", "CTtyS1", "ttyS1", KM_DEVICE(CTtyS1)},

    // 7
    {"CTtyS2", "CTtyS2", "ttyS2", KM_DEVICE(CTtyS2)},

    // 8
    {"CEepromKM09", "CEepromKM09", "eepromKM09", KM_DEVICE(CEepromKM09)},

    // 9
    {"CEepromEXT", "CEepromEXT", "eepromEXT", KM_DEVICE(CEepromEXT)},

    // 10
    {"CSpiTest", "CSpiTest", "spiTest", KM_DEVICE(CSpiTest)},

    // 11
    {"CQr77Dsp", "CQr77Dsp", "qr77Dsp", KM_DEVICE(CQr77Dsp)},

    // 12
    {"CJumpyIrq", "CJumpyIrq", "jumpyIrq", KM_DEVICE(CJumpyIrq)},

    // 13
    {"CProfiBus", "CProfiBus", "profiBus", KM_DEVICE(CProfiBus)},

    // 14
    {"CDate", "CDate", "date", KM_DEVICE(CDate)},

    // 15
    {"CQr77NodeIdProfiBus", "CQr77NodeIdProfiBus", "qr77NodeIdProfiBus", KM_DEVICE(CQr77NodeIdProfiBus)},

    // 16
    {"CQr77NodeIdDeviceCan", "CQr77NodeIdDeviceCan", "qr77NodeIdDeviceCan", KM_DEVICE(CQr77NodeIdDeviceCan)},

    // 17
    {"CQr77NodeIdSystemCan", "CQr77NodeIdSystemCan", "qr77NodeIdSystemCan", KM_DEVICE(CQr77NodeIdSystemCan)},

    // 18
    {"CWatchdog", "CWatchdog", "watchdog", KM_DEVICE(CWatchdog)},

    // 19
    {"CGpio252", "CGpio252", "gpio252", KM_DEVICE(CGpio252)},

    // 20
    {"CGpio250", "CGpio250", "gpio250", KM_DEVICE(CGpio250)},

    // 21
    {"CVuvudFail", "CVuvudFail", "vuvudFail", KM_DEVICE(CVuvudFail)},

    // 22
    {"CQr77NrOfModules", "CQr77CQr77NrOfModules", "numberModules", KM_DEVICE(CQr77NrOfModules)},

    // 23
    {"CGpio207", "CGpio207", "gpio207", KM_DEVICE(CGpio207)},
};

}  // namespace

const AdapterDeviceClass* adapterDeviceClass(int hardware) {
    // The number is used as an index, so both ends are checked: 23 gives the last row, 24 and -1
    // give null.
    if (hardware < 0 || hardware >= kAdapterHardwareCount || hardware == kHwNone3) {
        return nullptr;
    }
    return &kDevices[hardware];
}
