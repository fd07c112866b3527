#include "interfaces/CEthernetHandler.h"

#include <mutex>
#include <string>

namespace {

std::mutex gAddressMutex;
std::string gListenAddress = kCustomerDefaultAddress;

}  // namespace

void CEthernetHandler_setListenAddress(const char* address) {
    std::lock_guard<std::mutex> lock(gAddressMutex);
    gListenAddress = address != nullptr ? address : kCustomerDefaultAddress;
}
