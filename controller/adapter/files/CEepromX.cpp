/*
 * Turns a short I2C address text into the path of the driver's file and opens it through an owned
 * CDFile, whose descriptor is handed to the caller.
 */
#include "adapter/files/CEepromX.h"

#include <fcntl.h>

#include <string>

#include "adapter/core/AdapterPrint.h"
#include "framework/FrameworkMemory.h"

namespace {

const char kDevicePrefix[] = "/sys/bus/i2c/devices/0-00";
const char kDeviceSuffix[] = "/eeprom";

void CEepromX_Cleanup(CEepromX* me) {
    if (me->itsCDFile != nullptr) {
        // CDFile_destroyMe needs the file's own descriptor, so that is fetched first.
        CDFile_destroyMe(me->itsCDFile, CDFile_getFd(me->itsCDFile));
        me->itsCDFile = nullptr;
    }
}

}  // namespace

CEepromX* CEepromX_Create(Cfd* table) {
    auto* me = static_cast<CEepromX*>(frameworkAlloc(sizeof(CEepromX)));
    if (me == nullptr) {
        return nullptr;
    }
    me->itsCfd = table;
    me->itsCDFile = CDFile_Create(table);
    // Without a CDFile the object is still returned; CEepromX_open then reports the error.
    if (me->itsCDFile == nullptr) {
        adapterPrint("%s: Error: CDFile_Create() failed\n", "Init");
    }
    return me;
}

void CEepromX_Destroy(CEepromX* me) {
    if (me == nullptr) {
        return;
    }
    CEepromX_Cleanup(me);
    frameworkFree(me);
}

CDFile* CEepromX_getItsCDFile(const CEepromX* me) { return me == nullptr ? nullptr : me->itsCDFile; }

AdapterFd CEepromX_open(CEepromX* me, const char* address, int callbackFlag) {
    CDFile* file = CEepromX_getItsCDFile(me);
    if (file == nullptr) {
        adapterPrint("%s: Error: CEepromX_getItsCDFile() failed\n", "CEepromX_open");
        return kAdapterError;
    }
    // "50" gives "/sys/bus/i2c/devices/0-0050/eeprom". The address must not be null, because it is
    // appended to a std::string.
    std::string path = std::string(kDevicePrefix) + address + kDeviceSuffix;
    return CDFile_open(file, path.c_str(), O_RDWR | O_SYNC, callbackFlag);
}
