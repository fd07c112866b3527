#ifndef PROFIBUS_ADAPTER_FAKE_H
#define PROFIBUS_ADAPTER_FAKE_H

// Stand-in of the adapter facade for the DP link: the rotary switch
// (hardware 15) answers a set value or fails, the Profibus device (13)
// keeps its configuration string and receive callback and records every
// input package written; each step can be made to fail.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "adapter/core/AdapterTypes.h"

struct FakeProfibusAdapter {
    std::uint32_t switchValue = 4;
    bool switchOpenFails = false;
    bool switchReadFails = false;
    bool deviceOpenFails = false;
    bool noAdapter = false;
    std::string configuration;      // of the last open of hardware 13
    AdapterCallbackFkt receive = nullptr;
    void* instance = nullptr;
    int deviceOpen = 0;             // opened minus closed
    int switchOpen = 0;
    std::mutex lock;                // guards written
    std::vector<std::vector<std::uint8_t>> written;  // input packages, in order
};

FakeProfibusAdapter& fakeProfibusAdapter();
void fakeProfibusAdapterReset();

#endif
