/*
 * Opens a file through the adapter's file device and asks for its size; the caller's outputs are
 * written only after both calls succeed, so a failure leaves them untouched.
 */
#include "update/UpdateFileAccess.h"

#include <fcntl.h>

#include <cstring>
#include <string>

#include "adapter/CAdapter.h"

bool updateOpenFile(CAdapter* adapter, const char* path, std::int32_t* fd, std::int32_t* size) {
    // A ':' would end the path in the device's address ("path:flags:mode").
    if (adapter == nullptr || path == nullptr || std::strchr(path, ':') != nullptr) {
        return false;
    }
    // O_RDONLY is 0 on Linux, so "/a.bin" becomes "/a.bin:0", with no mode part.
    const std::string address = std::string(path) + ":" + std::to_string(O_RDONLY);
    const AdapterFd opened = CAdapter_open(adapter, kHwFile, address.c_str(), nullptr, nullptr);
    if (opened < 0) {
        return false;
    }
    const int length = CAdapter_getSize(adapter, opened);
    if (length < 0) {
        CAdapter_close(adapter, opened);
        return false;
    }
    *fd = opened;
    *size = length;
    return true;
}
